// mecab-ipadic's EUC-JP CSV sources as the Japanese builder's inputs: a word list
// ("A, B; C:D pat") and a conjugation forms file. Each conjugated word (its base form, type
// and part of speech) becomes one word line; words of one conjugation type whose endings
// agree share a class, whose stem drops 1 character (classes "IPA<n>"), 2 (the two-character
// class names, する's class being SURU1) or 3 (AXDA). Nouns of サ変接続 get the part of
// speech NV so that they take SURU1's forms. Words that fit no class are listed form by form
// without a class. Bytes stay EUC-JP throughout. Header-only test and benchmark support.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvcjk/japanese/j_conjugate.h"

namespace j_ipadic {

inline const char kIpadicDir[] = "/usr/share/mecab/dic/ipadic";

// What the converter made of the sources.
struct ipadic_lists {
    std::string words;              // the word list
    std::string forms;              // the forms file
    size_t entries = 0;             // CSV entries used
    size_t classes = 0;             // classes of the forms file
    size_t conjugated_words = 0;    // words given a class
    size_t listed_form_by_form = 0; // conjugated words that fit no class
};

// EUC-JP byte texts of the tags and classes the converter recognises.
inline const char kSuru[] = "\xA4\xB9\xA4\xEB";                              // する
inline const char kSuruType[] = "\xA5\xB5\xCA\xD1\xA1\xA6\xA5\xB9\xA5\xEB";  // サ変・スル
inline const char kNoun[] = "\xCC\xBE\xBB\xEC";                              // 名詞
inline const char kSahenNoun[] = "\xA5\xB5\xCA\xD1\xC0\xDC\xC2\xB3";         // サ変接続

inline size_t euc_chars(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); n++)
        i += static_cast<unsigned char>(s[i]) == 0x8F ? 3 : static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
    return n;
}

// The bytes of s's first chars characters.
inline size_t euc_prefix_bytes(std::string_view s, size_t chars)
{
    size_t i = 0;
    while (chars-- > 0 && i < s.size())
        i += static_cast<unsigned char>(s[i]) == 0x8F ? 3 : static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
    return std::min(i, s.size());
}

// Texts the builder's line forms cannot carry.
inline bool fits_word_line(std::string_view headword, std::string_view base, std::string_view pos)
{
    auto bad = [](std::string_view s) {
        return s.empty() || s.find(", ") != s.npos || s.find("; ") != s.npos || s.find_first_of(":|\r\n") != s.npos;
    };
    return !bad(headword) && !bad(base) && !bad(pos) && headword[0] != '#' && base.find(',') == base.npos &&
           pos.find_first_of(", ;") == pos.npos;
}

namespace detail {

struct form {
    std::string surface;
    std::string tag;   // ipadic's conjugated form
    bool operator==(const form &) const = default;
};

struct group {
    std::string base, type, pos;
    std::vector<form> forms;
};

struct made_class {
    std::string name;
    std::vector<std::pair<std::string, std::string>> endings;   // (ending, tag)
};

inline void split_csv(std::string_view line, std::vector<std::string_view> *fields)
{
    fields->clear();
    size_t from = 0;
    for (size_t comma; (comma = line.find(',', from)) != line.npos; from = comma + 1)
        fields->push_back(line.substr(from, comma - from));
    fields->push_back(line.substr(from));
}

}  // namespace detail

// Converts CSV texts (EUC-JP, mecab-ipadic's 13 columns) in the order given.
inline ipadic_lists convert_ipadic_csv(const std::vector<std::string> &texts)
{
    using namespace detail;
    ipadic_lists out;
    std::vector<std::string> lines;          // word lines; a group's line is filled at the end
    std::vector<std::pair<size_t, size_t>> group_slots;   // (line, group)
    std::vector<group> groups;
    std::unordered_map<std::string, size_t> group_index;  // base \t type \t pos
    std::unordered_map<std::string, bool> seen_lines;
    std::vector<std::string_view> f;
    auto plain_line = [&](std::string_view surface, std::string_view base, std::string_view pos) {
        std::string line = std::string(surface) + ", " + std::string(base) + "; " + std::string(pos) + ": pat\n";
        if (seen_lines.emplace(line, true).second)
            lines.push_back(std::move(line));
    };
    for (const std::string &text : texts) {
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == text.npos)
                end = text.size();
            std::string_view line(text.data() + at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            split_csv(line, &f);
            if (f.size() < 13 || f[0].empty() || line.find('"') != line.npos)
                continue;
            std::string pos;
            for (size_t i = 4; i < 8; i++)
                if (f[i] != "*")
                    pos += (pos.empty() ? "" : "-") + std::string(f[i]);
            if (f[4] == kNoun && f[5] == kSahenNoun)
                pos = "NV";
            const std::string_view base = f[10] == "*" ? f[0] : f[10];
            if (!fits_word_line(f[0], base, pos))
                continue;
            out.entries++;
            if (f[8] == "*") {
                plain_line(f[0], base, pos);
                continue;
            }
            std::string key = std::string(base) + '\t' + std::string(f[8]) + '\t' + pos;
            auto [it, fresh] = group_index.emplace(std::move(key), groups.size());
            if (fresh) {
                groups.push_back({std::string(base), std::string(f[8]), pos, {}});
                group_slots.emplace_back(lines.size(), groups.size() - 1);
                lines.emplace_back();
            }
            form fm{std::string(f[0]), std::string(f[9])};
            std::vector<form> &forms = groups[it->second].forms;
            if (std::find(forms.begin(), forms.end(), fm) == forms.end())
                forms.push_back(std::move(fm));
        }
    }

    // Classes by (type, characters dropped, endings); names as the generator's stem rules need.
    std::map<std::string, size_t> class_index;
    std::vector<made_class> classes;
    static const char *const kTwo[] = {"VK", "VKI", "SURU2", "ZURU", "AXBE", "SVM", "SVU", "SVE1", "SVE2", "RU"};
    size_t next_two = 0, next_plain = 0;
    bool three_used = false, suru1_used = false;
    for (auto [slot, g] : group_slots) {
        const group &gr = groups[g];
        size_t prefix = gr.base.size();
        for (const form &fm : gr.forms) {
            size_t n = 0;
            while (n < prefix && n < fm.surface.size() && fm.surface[n] == gr.base[n])
                n++;
            prefix = n;
        }
        const size_t base_chars = euc_chars(gr.base);
        size_t prefix_chars = euc_chars(std::string_view(gr.base).substr(0, prefix));
        if (euc_prefix_bytes(gr.base, prefix_chars) > prefix)
            prefix_chars--;   // the common bytes end inside a character
        const size_t drop = std::max<size_t>(1, base_chars - prefix_chars);
        const bool is_suru = gr.base == kSuru && gr.type == kSuruType;
        const char *rule = drop == 1 ? "IPA" : drop == 2 ? (is_suru ? "SURU1" : "VK") : drop == 3 ? "AXDA" : nullptr;
        const size_t stem =
            rule == nullptr ? 0 : stem_length_jp_conj(rule, strlen(rule), gr.base.data(), gr.base.size());
        bool fits = rule != nullptr && stem == euc_prefix_bytes(gr.base, base_chars - drop);
        std::vector<std::pair<std::string, std::string>> endings;
        for (const form &fm : gr.forms) {
            if (fm.surface.compare(0, stem, gr.base, 0, stem) != 0 || fm.surface.size() < stem)
                fits = false;
            if (!fits)
                break;
            std::string ending = fm.surface.substr(stem);
            if (ending.find(';') != ending.npos || ending.find("stem") != ending.npos)
                fits = false;
            endings.emplace_back(std::move(ending), fm.tag);
        }
        std::sort(endings.begin(), endings.end());
        std::string key = gr.type + '\t' + std::to_string(drop) + (is_suru ? "\ts" : "");
        for (const auto &[ending, tag] : endings)
            key += '\t' + ending + '\n' + tag;
        size_t cls = classes.size();
        if (fits) {
            if (auto known = class_index.find(key); known != class_index.end()) {
                cls = known->second;
            } else if (drop == 1) {
                classes.push_back({"IPA" + std::to_string(++next_plain), std::move(endings)});
            } else if (drop == 2 && is_suru && !suru1_used) {
                suru1_used = true;
                classes.push_back({"SURU1", std::move(endings)});
            } else if (drop == 2 && !is_suru && next_two < std::size(kTwo)) {
                classes.push_back({kTwo[next_two++], std::move(endings)});
            } else if (drop == 3 && !three_used) {
                three_used = true;
                classes.push_back({"AXDA", std::move(endings)});
            } else {
                fits = false;
            }
            if (fits && cls == classes.size() - 1)
                class_index.emplace(std::move(key), cls);
        }
        if (!fits) {
            out.listed_form_by_form++;
            std::string joined;
            for (const form &fm : gr.forms) {
                std::string line = fm.surface + ", " + gr.base + "; " + gr.pos + ": pat\n";
                if (seen_lines.emplace(line, true).second)
                    joined += line;
            }
            lines[slot] = std::move(joined);
            continue;
        }
        out.conjugated_words++;
        lines[slot] = gr.base + ", " + gr.base + "; " + gr.pos + ":" + classes[cls].name + " pat\n";
    }
    for (const std::string &line : lines)
        out.words += line;
    for (const made_class &c : classes) {
        out.forms += c.name + "\n";
        for (const auto &[ending, tag] : c.endings)
            out.forms += "," + ending + ";" + tag + "\n";
        out.forms += "$\n";
    }
    out.classes = classes.size();
    return out;
}

// The paths of dir's CSV files in name order; none when dir is absent.
inline std::vector<std::string> ipadic_csv_paths(const char *dir = kIpadicDir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0)
                names.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The CSV files of dir in name order; empty lists when there are none.
inline ipadic_lists read_ipadic_lists(const char *dir = kIpadicDir)
{
    std::vector<std::string> texts;
    for (const std::string &name : ipadic_csv_paths(dir)) {
        std::string bytes;
        if (FILE *file = fopen(name.c_str(), "rb")) {
            char buffer[1 << 15];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, n);
            fclose(file);
        }
        texts.push_back(std::move(bytes));
    }
    return convert_ipadic_csv(texts);
}

}  // namespace j_ipadic
