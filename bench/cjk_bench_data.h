// Inputs of the Chinese and Japanese segmentation benchmark, read from Debian packages:
// jieba's word list (python3-jieba), mecab-ipadic's EUC-JP sources, the Chinese fortunes
// (fortunes-zh), the Japanese manual pages (manpages-ja, roff stripped to text lines), a
// long Chinese text without punctuation made from the fortunes, and the hand-segmented
// sentences of bench/data. Texts are kept as UCS-2 (characters outside the BMP dropped)
// with the UTF-8 form of the same characters, so every engine reads the same text.
#pragma once

#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvcjk/tests/j_ipadic_support.h"
#include "qvuni/utf_convert.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace cjk_bench {

inline const char kJiebaDict[] = "/usr/lib/python3/dist-packages/jieba/dict.txt";
inline const char kIpadicDir[] = "/usr/share/mecab/dic/ipadic";
inline const char kFortunesDir[] = "/usr/share/games/fortunes";
inline const char kManJaDir[] = "/usr/share/man/ja/man1";

// ---------------------------------------------------------------- text forms

inline std::string read_file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A gzip file's bytes through zlib; empty when it cannot be read.
inline std::string read_gzip_bytes(const std::string &path)
{
    std::string bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char buffer[1 << 15];
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    gzclose(file);
    return bytes;
}

// UTF-8 to UCS-2; four-byte characters (outside the BMP) are dropped, as UCS-2 cannot hold them.
inline std::u16string ucs2_of(const std::string &utf8)
{
    std::u16string units;
    units.reserve(utf8.size());
    const char *p = utf8.data(), *end = p + utf8.size();
    while (p < end) {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead >= 0xF0) {
            p++;
            while (p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
                p++;
            continue;
        }
        int width = 1;
        const uint16_t unit = utf8_uni_with_len(&width, p, static_cast<uint64_t>(end - p));
        p += width > 0 ? width : 1;
        if (unit != 0)
            units.push_back(static_cast<char16_t>(unit));
    }
    return units;
}

inline std::string utf8_of(const std::u16string &units)
{
    std::string bytes;
    bytes.reserve(units.size() * 3);
    char buffer[4];
    for (char16_t unit : units)
        bytes.append(buffer, static_cast<size_t>(uni2utf8(buffer, static_cast<uint16_t>(unit))));
    return bytes;
}

inline bool is_space_unit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000; }

// Sentence and other punctuation, ASCII and CJK, that the long text leaves out.
inline bool is_punctuation_unit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
    return (c >= 0x2010 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE6F) ||
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65) || c == 0x00B7 || c == 0x2026;
}

// One input of the run: pieces segmented one call each (paragraphs, lines or sentences).
struct text_set {
    std::string name;
    std::vector<std::u16string> pieces;
    std::vector<std::string> utf8;   // the same pieces in UTF-8
    size_t utf8_bytes = 0;
    size_t units = 0;
};

inline void add_piece(text_set *set, std::u16string piece)
{
    if (piece.empty())
        return;
    set->utf8.push_back(utf8_of(piece));
    set->utf8_bytes += set->utf8.back().size();
    set->units += piece.size();
    set->pieces.push_back(std::move(piece));
}

// ---------------------------------------------------------------- word lists

struct jieba_word {
    std::string word;   // UTF-8
    uint32_t frequency;
    std::string pos;    // part of speech, e.g. "n", "nr", "v"
};

// Lines "word frequency pos"; lines of another shape are skipped.
inline std::vector<jieba_word> read_jieba_words(const char *path = kJiebaDict)
{
    std::vector<jieba_word> words;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (a == 0 || b == std::string::npos || b + 1 >= line.size())
            continue;
        std::string pos = line.substr(b + 1);
        while (!pos.empty() && (pos.back() == '\r' || pos.back() == ' '))
            pos.pop_back();
        words.push_back({line.substr(0, a), static_cast<uint32_t>(strtoul(line.c_str() + a + 1, nullptr, 10)), pos});
    }
    return words;
}

// One surface form of mecab-ipadic with all its analyses.
struct ipadic_word {
    std::u16string surface;
    std::string info;   // analyses "N ending;pos|form" joined by ","
    int32_t cost;       // the least word cost of its entries
};

// The analysis of one ipadic entry in the dictionary's form: the count of characters to take
// off the surface, the ending that gives the base form, ";", the part of speech (its levels
// joined by "-"), "|" and the conjugated form; empty when the count needs two digits or the
// ending begins with a digit (the info reader would take it for the count).
inline std::string ipadic_analysis(const std::u16string &surface, const std::u16string &base,
                                   const std::vector<std::string> &fields)
{
    size_t common = 0;
    while (common < surface.size() && common < base.size() && surface[common] == base[common])
        common++;
    const size_t cut = surface.size() - common;
    const std::string ending = utf8_of(base.substr(common));
    if (cut > 9 || (!ending.empty() && ending[0] >= '0' && ending[0] <= '9'))
        return {};
    std::string pos;
    for (size_t i = 4; i < 8 && i < fields.size(); i++)
        if (fields[i] != "*")
            pos += (pos.empty() ? "" : "-") + fields[i];
    const std::string form = fields.size() > 9 && fields[9] != "*" ? fields[9] : "";
    return std::to_string(cut) + ending + ";" + pos + "|" + form;
}

// Every surface form of the ipadic CSV sources (EUC-JP, decoded with glibc iconv), in the
// order first met; the analyses of equal surfaces are joined, repeats left out.
inline std::vector<ipadic_word> read_ipadic_words(const char *dir = kIpadicDir, size_t *skipped = nullptr)
{
    const std::vector<std::string> files = j_ipadic::ipadic_csv_paths(dir);
    std::vector<ipadic_word> words;
    std::unordered_map<std::u16string, size_t> index;
    size_t left_out = 0;
    for (const std::string &path : files) {
        bool ok = false;
        const std::string text = jp_test::iconv_convert(read_file_bytes(path), "EUC-JP", "UTF-8", &ok);
        std::istringstream lines(text);
        std::vector<std::string> fields;
        for (std::string line; std::getline(lines, line);) {
            fields.clear();
            size_t from = 0;
            for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
                fields.push_back(line.substr(from, comma - from));
            fields.push_back(line.substr(from));
            if (fields.size() < 11 || fields[0].empty())
                continue;
            const std::u16string surface = ucs2_of(fields[0]);
            const std::u16string base = fields[10] == "*" ? surface : ucs2_of(fields[10]);
            const std::string analysis = ipadic_analysis(surface, base, fields);
            if (analysis.empty() || surface.empty()) {
                left_out++;
                continue;
            }
            const int32_t cost = static_cast<int32_t>(strtol(fields[3].c_str(), nullptr, 10));
            auto [at, fresh] = index.emplace(surface, words.size());
            if (fresh) {
                words.push_back({surface, analysis, cost});
                continue;
            }
            ipadic_word &w = words[at->second];
            w.cost = std::min(w.cost, cost);
            // Entries that differ only in their connection ids repeat an analysis.
            const std::string quoted = "," + w.info + ",";
            if (quoted.find("," + analysis + ",") == std::string::npos)
                w.info += "," + analysis;
        }
    }
    if (skipped != nullptr)
        *skipped = left_out;
    return words;
}

// ipadic's word cost (lower is likelier, mostly 0..15000) as the frequency score of the
// Japanese cost model (higher is likelier, scores from 10000 on cost nothing).
inline uint32_t ipadic_frequency_score(int32_t cost)
{
    const int32_t score = 10000 - cost / 2;
    return static_cast<uint32_t>(std::clamp(score, 1, 9999));
}

// ---------------------------------------------------------------- texts

// The fortunes of fortunes-zh: ANSI colour sequences removed, each fortune one paragraph
// with its wrapped lines joined (a space only between two Latin characters).
inline text_set read_chinese_fortunes(const char *dir = kFortunesDir)
{
    text_set set;
    set.name = "fortunes-zh";
    for (const char *name : {"chinese", "song100", "tang300"}) {
        const std::string bytes = read_file_bytes(std::string(dir) + "/" + name);
        std::istringstream lines(bytes);
        std::u16string paragraph;
        for (std::string line; std::getline(lines, line);) {
            if (line == "%") {
                add_piece(&set, std::move(paragraph));
                paragraph.clear();
                continue;
            }
            std::string clean;
            for (size_t i = 0; i < line.size(); i++) {
                if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                    i += 2;
                    while (i < line.size() && !(line[i] >= '@' && line[i] <= '~'))
                        i++;
                    continue;
                }
                clean += line[i];
            }
            std::u16string units = ucs2_of(clean);
            size_t a = 0, b = units.size();
            while (a < b && is_space_unit(units[a]))
                a++;
            while (b > a && is_space_unit(units[b - 1]))
                b--;
            if (a == b)
                continue;
            if (!paragraph.empty() && paragraph.back() < 0x80 && units[a] < 0x80)
                paragraph += u' ';
            paragraph.append(units, a, b - a);
        }
        add_piece(&set, std::move(paragraph));
    }
    return set;
}

// The fortunes without punctuation or line structure, concatenated up to bytes UTF-8 bytes:
// one text, one sentence for a cutter that looks for sentence marks.
inline text_set unpunctuated_chinese(const text_set &fortunes, size_t bytes = 1000000)
{
    text_set set;
    set.name = "zh, 1 MB unpunctuated";
    std::u16string text;
    size_t size = 0;
    char buffer[4];
    for (size_t round = 0; size < bytes && round < 8 && !fortunes.pieces.empty(); round++)
        for (const std::u16string &piece : fortunes.pieces) {
            for (char16_t c : piece) {
                if (is_punctuation_unit(c))
                    continue;
                if (is_space_unit(c)) {
                    if (text.empty() || text.back() == u' ')
                        continue;
                    c = u' ';
                }
                text += c;
                size += static_cast<size_t>(uni2utf8(buffer, static_cast<uint16_t>(c)));
                if (size >= bytes)
                    break;
            }
            if (size >= bytes)
                break;
        }
    add_piece(&set, std::move(text));
    return set;
}

// The text of one roff line: font, size and special-character escapes removed, "\-" as "-",
// "\e" as "\", a "\"" comment cut off.
inline std::string roff_text(const std::string &line)
{
    std::string out;
    const size_t n = line.size();
    auto skip_name = [&](size_t i) {   // i at the name after an escape letter; returns the index after it
        if (i >= n)
            return n;
        if (line[i] == '(')
            return std::min(n, i + 3);
        if (line[i] == '[') {
            const size_t close = line.find(']', i);
            return close == std::string::npos ? n : close + 1;
        }
        return i + 1;
    };
    for (size_t i = 0; i < n;) {
        if (line[i] != '\\') {
            out += line[i++];
            continue;
        }
        if (++i >= n)
            break;
        const char e = line[i++];
        switch (e) {
        case '"': return out;
        case '-': out += '-'; break;
        case 'e': case '\\': out += '\\'; break;
        case ' ': case '0': case '~': out += ' '; break;
        case 'f': case '*': case 'n': case 'g': i = skip_name(i); break;
        case '(': i = std::min(n, i + 2); break;
        case '[': { const size_t close = line.find(']', i); i = close == std::string::npos ? n : close + 1; break; }
        case 's':
            if (i < n && (line[i] == '+' || line[i] == '-'))
                i++;
            if (i < n && line[i] == '(')
                i = std::min(n, i + 3);
            else
                while (i < n && line[i] >= '0' && line[i] <= '9')
                    i++;
            break;
        case '&': case '|': case '^': case ',': case '/': case '%': case ':': case 'c': case '}': case '{': break;
        default: out += e; break;
        }
    }
    return out;
}

// The text lines of a manual page: requests left out except the heading, font and tag
// macros, whose arguments are kept without their quotes.
inline std::vector<std::string> man_page_lines(const std::string &source)
{
    static const char *const kept[] = {"SH", "SS", "B", "I", "BR", "IR", "RB", "RI", "BI", "IB", "SM", "SB",
                                       "IP", "Nd", "Sh", "Ss", "Dl", "D1"};
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        std::string text;
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            const size_t name_end = std::min(line.find_first_of(" \t"), line.size());
            const std::string name = line.substr(1, name_end - 1);
            if (std::none_of(std::begin(kept), std::end(kept), [&](const char *k) { return name == k; }))
                continue;
            for (char c : roff_text(line.substr(name_end)))
                if (c != '"')
                    text += c;
        } else {
            text = roff_text(line);
        }
        const size_t a = text.find_first_not_of(" \t");
        if (a == std::string::npos)
            continue;
        lines.push_back(text.substr(a, text.find_last_not_of(" \t") - a + 1));
    }
    return lines;
}

// Lines of the Japanese section-1 manual pages, page after page in name order, up to bytes
// UTF-8 bytes; each line one piece.
inline text_set read_japanese_man_pages(size_t bytes = 600000, const char *dir = kManJaDir)
{
    text_set set;
    set.name = "manpages-ja";
    std::vector<std::string> pages;
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
                pages.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
    }
    std::sort(pages.begin(), pages.end());
    for (const std::string &page : pages) {
        for (const std::string &line : man_page_lines(read_gzip_bytes(page)))
            add_piece(&set, ucs2_of(line));
        if (set.utf8_bytes >= bytes)
            break;
    }
    return set;
}

// ---------------------------------------------------------------- hand-segmented sentences

// Sentences with their words separated by spaces; lines beginning with "#" and empty lines
// are left out. The pieces are the sentences without the spaces; gold[i] holds the end
// (exclusive, in characters) of every word of sentence i.
struct segmented_set {
    text_set text;
    std::vector<std::vector<uint32_t>> gold;
};

inline segmented_set read_segmented(const std::string &path, const char *name)
{
    segmented_set set;
    set.text.name = name;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::u16string units = ucs2_of(line);
        std::u16string joined;
        std::vector<uint32_t> ends;
        for (char16_t c : units) {
            if (c == u' ' || c == u'\r') {
                if (!joined.empty() && (ends.empty() || ends.back() != joined.size()))
                    ends.push_back(static_cast<uint32_t>(joined.size()));
                continue;
            }
            joined += c;
        }
        if (joined.empty())
            continue;
        if (ends.empty() || ends.back() != joined.size())
            ends.push_back(static_cast<uint32_t>(joined.size()));
        add_piece(&set.text, std::move(joined));
        set.gold.push_back(std::move(ends));
    }
    return set;
}

}  // namespace cjk_bench
