// j_dic_build: the text passes of the Japanese dictionary builder and the compile steps that
// turn their result into the dictionary, the classifiers and the tokenizer file.
#include "qvcjk/japanese/j_dic_build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcjk/euc/euc.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_conjugate.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/u_classifier.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "zade/tsort.h"

namespace {

constexpr const char *kSource = "qvcjk/japanese/j_utkzo";
constexpr int32_t kFileHeader = 106;
constexpr int32_t kFsoFileType = 543;
constexpr int32_t kEucJp = 75;
constexpr uint32_t kWordBlock = 65536;                  // lines per block of the automaton builder
constexpr uint64_t kNormalizationChunk = 10000000;      // bytes the final sort holds at once

#define J_DIC_RAISE(function, ...) \
    pup_throw_exception_format(QV_ERR_ERROR, kSource, __LINE__, function, __VA_ARGS__)

// A stream closed when the scope ends; release() hands it over.
struct file_guard {
    FILE *file = nullptr;
    explicit file_guard(FILE *f) : file(f) {}
    file_guard(const file_guard &) = delete;
    file_guard &operator=(const file_guard &) = delete;
    ~file_guard()
    {
        if (file != nullptr)
            p_fclose(file);
    }
    // Closes now; false when a buffered write failed.
    bool close()
    {
        const bool failed = file != nullptr && (ferror(file) != 0 || p_fclose(file) != 0);
        file = nullptr;
        return !failed;
    }
};

// A fixed-name output, created owner-only or truncated; never through a symbolic link.
FILE *open_output(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file;
}

FILE *open_input(const char *path)
{
    return path == nullptr ? nullptr : fopen(path, "rb");
}

// One line without its LF (and CR); false at the end of the stream.
bool read_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    while ((c = getc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool write_text(FILE *file, std::string_view text)
{
    return fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Reports the two cases every text pass shares; true when both files opened.
bool open_pass(const char *function, const char *output, const char *input, file_guard &in, file_guard &out)
{
    in.file = open_input(input);
    if (in.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", input != nullptr ? input : "(null)");
        return false;
    }
    out.file = output != nullptr ? open_output(output) : nullptr;
    if (out.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", output != nullptr ? output : "(null)");
        return false;
    }
    return true;
}

bool finish_pass(const char *function, const char *output, file_guard &in, file_guard &out, bool written)
{
    const bool read_ok = ferror(in.file) == 0;
    in.close();
    if (!out.close() || !written) {
        J_DIC_RAISE(function, "%s: write error\n", output);
        return false;
    }
    if (!read_ok) {
        J_DIC_RAISE(function, "read error\n");
        return false;
    }
    return true;
}

// Lines whose key occurs once in input order, then one line of each repeated key in the
// order of the key's last occurrence. key(line) gives false for a line to drop.
template <class Key>
bool write_unique_lines(FILE *in, FILE *out, Key key)
{
    std::vector<std::string> lines;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::pair<uint32_t, size_t>> seen;   // key: count, last line
    seen.reserve(J_DIC_HASH_BUCKETS / 16);
    std::string line, k;
    while (read_line(in, line)) {
        if (!key(line, k))
            continue;
        auto &entry = seen[k];
        entry.first++;
        entry.second = lines.size();
        lines.push_back(line);
        keys.push_back(k);
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; i++)
        if (seen[keys[i]].first == 1)
            ok = write_text(out, lines[i]) && write_text(out, "\n");
    for (size_t i = 0; i < lines.size() && ok; i++) {
        const auto &entry = seen[keys[i]];
        if (entry.first > 1 && entry.second == i)
            ok = write_text(out, lines[i]) && write_text(out, "\n");
    }
    return ok;
}

// The "N<ending>" of a dictionary line: a character count, or one with a decimal when the
// byte count is odd.
void append_count(std::string &out, size_t bytes)
{
    char number[32];
    if (bytes % 2 == 0)
        snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(bytes / 2));
    else
        snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / 2.0);
    out += number;
}

// The bytes of surface and base that count as their common prefix: whole characters (two
// bytes) while both have them; a base of odd length compares one byte at each even position.
size_t common_prefix(std::string_view surface, std::string_view base)
{
    size_t prefix = 0;
    if (base.size() % 2 == 0) {
        while (prefix + 1 < surface.size() && prefix + 1 < base.size() && surface[prefix] == base[prefix] &&
               surface[prefix + 1] == base[prefix + 1])
            prefix += 2;
        return prefix;
    }
    for (size_t i = 0; i < surface.size() && i < base.size(); i += 2) {
        if (surface[i] != base[i])
            break;
        prefix = i + 1;
    }
    return prefix;
}

// The dictionary line of one generated form line.
void append_dictionary_line(std::string &out, const jp_form_line &f, int suru)
{
    const std::string_view x(f.surface, f.surface_length), b(f.base, f.base_length),
        k(f.word_base, f.word_base_length), p(f.pos, f.pos_length), t(f.tag, f.tag_length);
    out.append(x).append(", ");
    if (t == "ROOT") {
        if (x == k) {
            out.append("0; ").append(p).append("|ROOT\n");
        } else {
            append_count(out, x.size());
            out.append(k).append("; ").append(p).append("|ROOT\n");
        }
    } else if (t == "BS") {
        if (suru != 0 && p == "VSN")
            out.append("2; VSN|BS\n");
        else
            out.append("0; ").append(p).append("|BS\n");
    } else if (x == b) {
        out.append("0; ").append(p).append("|").append(t).append("|\n");
    } else {
        const size_t prefix = common_prefix(x, b);
        append_count(out, x.size() - prefix);
        out.append(b.substr(prefix)).append("; ").append(p).append("|").append(t).append("\n");
    }
}

// A dictionary line's surface, "N<ending>" and analysis text (after "; ").
struct dictionary_line {
    std::string_view surface, number, rest;
};
bool split_dictionary_line(std::string_view line, dictionary_line &d)
{
    const size_t comma = line.find(", ");
    if (comma == std::string_view::npos)
        return false;
    const size_t semicolon = line.find("; ", comma + 2);
    if (semicolon == std::string_view::npos)
        return false;
    d.surface = line.substr(0, comma);
    d.number = line.substr(comma + 2, semicolon - comma - 2);
    d.rest = line.substr(semicolon + 2);
    return true;
}

std::string join(const char *dir, const char *name)
{
    return std::string(dir) + name;
}

// path, converted from EUC-JP to UCS-2 into target.
bool convert_to_ucs2(const char *function, const std::string &target, const std::string &source, const chmap *map)
{
    file_guard in(open_input(source.c_str()));
    if (in.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", source.c_str());
        return false;
    }
    file_guard out(open_output(target));
    if (out.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", target.c_str());
        return false;
    }
    const int converted = touni_file_chmap(out.file, in.file, kEucJp, map);
    if (!out.close() || converted == 0) {
        J_DIC_RAISE(function, "%s: write error\n", target.c_str());
        return false;
    }
    return true;
}

chmap *load_map(const char *function, const char *path)
{
    chmap *map = path != nullptr ? load_chmap(path) : nullptr;
    if (map == nullptr)
        J_DIC_RAISE(function, "can't open file %s\n", path != nullptr ? path : "(null)");
    return map;
}

// The saved automaton file: header 106, 543, then the stream form.
bool save_automaton(const char *function, const std::string &path, fso *f)
{
    file_guard out(open_output(path));
    if (out.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", path.c_str());
        return false;
    }
    const int saved = save_fso_std(out.file, f);
    if (!out.close() || saved == 0) {
        J_DIC_RAISE(function, "%s: write error\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- text passes

int addverb_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(open_input(input));
    file_guard out(in.file != nullptr && output != nullptr ? open_output(output) : nullptr);
    if (in.file == nullptr || out.file == nullptr) {
        J_DIC_RAISE("addverb_japanese_utkzo", "can't open files\n");
        return 0;
    }
    std::unordered_set<std::string> seen;
    seen.reserve(J_DIC_HASH_BUCKETS / 16);
    std::string line, key;
    bool ok = true;
    while (ok && read_line(in.file, line)) {
        const std::string_view l(line);
        const size_t comma = l.find(", ");
        const size_t semicolon = comma == std::string_view::npos ? comma : l.find("; ", comma + 2);
        if (semicolon == std::string_view::npos)
            continue;
        const size_t space = l.find(' ', semicolon + 2);
        if (space == std::string_view::npos)
            continue;
        const std::string_view third = l.substr(semicolon + 2, space - semicolon - 2);
        const std::string_view rest = l.substr(space + 1);
        if (third.find(':') == std::string_view::npos || !rest.starts_with("pat"))
            continue;
        key.assign(l.substr(0, comma)).append(l.substr(comma + 2, semicolon - comma - 2)).append(third).append(rest);
        if (seen.insert(key).second)
            ok = write_text(out.file, l) && write_text(out.file, "\n");
    }
    return finish_pass("addverb_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int jpdic_japanese_utkzo(const char *output, const char *input, int suru)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("jpdic_japanese_utkzo", output, input, in, out))
        return 0;
    std::string line, text;
    bool ok = true;
    while (ok && read_line(in.file, line)) {
        jp_form_line f;
        if (split_jp_form_line(&f, line.data(), line.size()) == 0)
            continue;
        text.clear();
        append_dictionary_line(text, f, suru);
        ok = write_text(out.file, text);
    }
    return finish_pass("jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int uniq_jpdic_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("uniq_jpdic_japanese_utkzo", output, input, in, out))
        return 0;
    const bool ok = write_unique_lines(in.file, out.file, [](const std::string &line, std::string &key) {
        dictionary_line d;
        if (!split_dictionary_line(line, d))
            return false;
        key.assign(d.surface).append(d.number).append(d.rest);
        return true;
    });
    return finish_pass("uniq_jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int cluster_jpdic_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("cluster_jpdic_japanese_utkzo", output, input, in, out))
        return 0;
    std::vector<std::string> lines;
    std::unordered_map<std::string, std::vector<size_t>> groups;   // surface: its lines
    std::vector<std::string> order;                                // surfaces, by first line
    groups.reserve(J_DIC_HASH_BUCKETS / 16);
    std::string line;
    while (read_line(in.file, line)) {
        const size_t comma = line.find(", ");
        if (comma == std::string::npos)
            continue;
        auto &group = groups[line.substr(0, comma)];
        group.push_back(lines.size());
        if (group.size() == 1)
            order.push_back(line.substr(0, comma));
        lines.push_back(line);
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; i++)
        if (groups[lines[i].substr(0, lines[i].find(", "))].size() == 1)
            ok = write_text(out.file, lines[i]) && write_text(out.file, "\n");
    for (size_t g = 0; g < order.size() && ok; g++) {
        const std::vector<size_t> &group = groups[order[g]];
        for (size_t k = 0; group.size() > 1 && k < group.size(); k++)
            ok = ok && write_text(out.file, lines[group[k]]) && write_text(out.file, "\n");
    }
    return finish_pass("cluster_jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int uniq_entry_jpdic_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("uniq_entry_jpdic_japanese_utkzo", output, input, in, out))
        return 0;
    std::string line, surface, entry;
    bool ok = true, open_group = false;
    while (ok && read_line(in.file, line)) {
        dictionary_line d;
        if (!split_dictionary_line(line, d))
            continue;
        if (open_group && d.surface == surface) {
            entry += ',';
        } else {
            if (open_group)
                ok = write_text(out.file, entry) && write_text(out.file, "\n");
            surface.assign(d.surface);
            entry.assign(d.surface).append(" ");
            open_group = true;
        }
        entry.append(d.number).append(";").append(d.rest);
    }
    if (ok && open_group)
        ok = write_text(out.file, entry) && write_text(out.file, "\n");
    return finish_pass("uniq_entry_jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int awk_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("awk_japanese_utkzo", output, input, in, out))
        return 0;
    std::string line;
    bool ok = true;
    while (ok && read_line(in.file, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            ok = write_text(out.file, std::string_view(line).substr(space + 1)) && write_text(out.file, "\n");
    }
    return finish_pass("awk_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int uniq_infotype_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("uniq_infotype_japanese_utkzo", output, input, in, out))
        return 0;
    const bool ok = write_unique_lines(in.file, out.file, [](const std::string &line, std::string &key) {
        const size_t semicolon = line.find(';');
        if (semicolon == std::string::npos || line.find('|', semicolon + 1) == std::string::npos)
            return false;
        key = line;
        return true;
    });
    return finish_pass("uniq_infotype_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int line_num_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("line_num_japanese_utkzo", output, input, in, out))
        return 0;
    std::string line;
    bool ok = true;
    for (unsigned long number = 1; ok && read_line(in.file, line);) {
        if (line.empty())
            continue;
        ok = fprintf(out.file, "%lu %s\n", number++, line.c_str()) > 0;
    }
    return finish_pass("line_num_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

int inf_num_japanese_utkzo(const char *output, const char *numbered, const char *work_dir)
{
    static const char *const function = "inf_num_japanese_utkzo";
    std::unordered_map<std::string, std::string> numbers;   // info string: its number
    {
        file_guard in(open_input(numbered));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "can't open file %s\n", numbered != nullptr ? numbered : "(null)");
            return 0;
        }
        std::string line;
        while (read_line(in.file, line)) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                numbers.emplace(line.substr(space + 1), line.substr(0, space));
        }
    }
    if (work_dir == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    const std::string entries = join(work_dir, J_DIC_UNIQ_ENTRY);
    file_guard in(nullptr), out(nullptr);
    if (!open_pass(function, output, entries.c_str(), in, out))
        return 0;
    std::string line;
    bool ok = true;
    while (ok && read_line(in.file, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const auto at = numbers.find(line.substr(space + 1));
        if (at != numbers.end())
            ok = write_text(out.file, std::string_view(line).substr(0, space)) && write_text(out.file, ",") &&
                 write_text(out.file, at->second) && write_text(out.file, "\n");
    }
    return finish_pass(function, output, in, out, ok) ? 1 : 0;
}

int sort_mkconjnv_japanese_utkzo(const char *work_dir)
{
    static const char *const function = "sort_mkconjnv_japanese_utkzo";
    if (work_dir == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    const std::string input = join(work_dir, J_DIC_MKCONJNV), output = join(work_dir, J_DIC_MKCONJNV_SRT);
    file_guard in(nullptr), out(nullptr);
    if (!open_pass(function, output.c_str(), input.c_str(), in, out))
        return 0;
    std::unordered_map<std::string, size_t> group_of;   // base form: its group
    std::vector<std::string> groups;
    groups.reserve(1024);
    std::string line;
    while (read_line(in.file, line)) {
        jp_form_line f;
        if (split_jp_form_line(&f, line.data(), line.size()) == 0)
            continue;
        const std::string base(f.word_base, f.word_base_length);
        const auto [at, fresh] = group_of.emplace(base, groups.size());
        if (fresh)
            groups.emplace_back();
        std::string &group = groups[at->second];
        // K, ":", a space, then what followed ": " (part of speech and tag), X and B.
        group.append(base).append(": ").append(f.pos, static_cast<size_t>(f.tag + f.tag_length - f.pos));
        group.append(" ").append(f.surface, f.surface_length).append(", ").append(f.base, f.base_length).append(";\n");
    }
    bool ok = true;
    for (size_t g = 0; g < groups.size() && ok; g++)
        ok = write_text(out.file, groups[g]);
    return finish_pass(function, output.c_str(), in, out, ok) ? 1 : 0;
}

int makenormalization_japanese_utkzo(const char *work_dir)
{
    static const char *const function = "makenormalization_japanese_utkzo";
    if (work_dir == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    const std::string input = join(work_dir, J_DIC_MKCONJNV_SRT), presort = join(work_dir, J_DIC_NORM_PRESORT),
                      sorted = join(work_dir, J_DIC_NORM_EUC);
    {
        file_guard in(nullptr), out(nullptr);
        if (!open_pass(function, presort.c_str(), input.c_str(), in, out))
            return 0;
        std::unordered_set<std::string> met;
        std::string line, base, group;
        size_t members = 0;
        bool ok = true;
        auto flush = [&]() {
            if (members >= 2)
                ok = ok && write_text(out.file, group) && write_text(out.file, "\n");
        };
        while (ok && read_line(in.file, line)) {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            const size_t root = line.find("ROOT ", colon + 2);
            if (root == std::string::npos)
                continue;
            const size_t comma = line.find(',', root + 5);
            if (comma == std::string::npos)
                continue;
            const std::string_view k = std::string_view(line).substr(0, colon);
            const std::string surface = line.substr(root + 5, comma - root - 5);
            if (members == 0 || k != base) {
                flush();
                base.assign(k);
                group.assign(k);
                members = 1;
            }
            if (surface != base && met.insert(surface).second) {
                group.append(",").append(surface);
                members++;
            }
        }
        flush();
        if (!finish_pass(function, presort.c_str(), in, out, ok))
            return 0;
    }
    // The sort writes through its own opener: make sure a planted link is not followed.
    {
        file_guard out(open_output(sorted));
        if (out.file == nullptr) {
            J_DIC_RAISE(function, "can't open file %s\n", sorted.c_str());
            return 0;
        }
    }
    if (t_sort(presort.c_str(), sorted.c_str(), TSORT_MODE_BYTES, 0, 1, kNormalizationChunk) != 0) {
        J_DIC_RAISE(function, "%s: cannot sort\n", presort.c_str());
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- compile steps

int make_base_fso_japanese_utkzo(const char *work_dir, const char *chmap_file)
{
    static const char *const function = "make_base_fso_japanese_utkzo";
    if (work_dir == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    chmap *map = load_map(function, chmap_file);
    if (map == nullptr)
        return 0;
    const std::string uni = join(work_dir, J_DIC_INF_NUM_UNI);
    const bool converted = convert_to_ucs2(function, uni, join(work_dir, J_DIC_INF_NUM), map);
    rm_chmap(map, map->top.owner);
    if (!converted)
        return 0;
    fso *f = nullptr;
    {
        file_guard in(open_input(uni.c_str()));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "can't open file %s\n", uni.c_str());
            return 0;
        }
        // The word-list builder gives the minimal, pruned deterministic automaton directly.
        f = dicnum_unicode_fso(in.file, u',', kWordBlock, WORDLIST_NUMBERED);
    }
    if (f == nullptr) {
        J_DIC_RAISE(function, "The dictionary automaton could not be built.\n");
        return 0;
    }
    bool ok = save_automaton(function, join(work_dir, J_DIC_FSO), f);
    if (ok) {
        mul_dir_4 *direct = fso_to_mul_dir_4(f, 0);
        fso *g = direct != nullptr ? mul_dir_4_to_fsobject(direct) : nullptr;
        if (g == nullptr) {
            J_DIC_RAISE(function, "The dictionary automaton could not be compressed.\n");
            ok = false;
        } else {
            ok = save_automaton(function, join(work_dir, J_DIC_DIR_FSO), g);
            rm_fsobject(g);
        }
    }
    rm_fsobject(f);
    return ok ? 1 : 0;
}

int build_jmd_japanese_utkzo(const char *work_dir, const char *chmap_file, const char *euc_file)
{
    static const char *const function = "build_jmd_japanese_utkzo";
    if (work_dir == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    chmap *map = load_map(function, chmap_file);
    if (map == nullptr)
        return 0;
    const std::string uni = join(work_dir, J_DIC_INFOTYPE_UNI);
    const bool converted = convert_to_ucs2(function, uni, join(work_dir, J_DIC_INFOTYPE), map);
    rm_chmap(map, map->top.owner);
    if (!converted)
        return 0;

    fso *f = nullptr;
    {
        const std::string path = join(work_dir, J_DIC_DIR_FSO);
        file_guard in(open_input(path.c_str()));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "can't open file %s\n", path.c_str());
            return 0;
        }
        qv_read_int32_t(in.file);   // the header word 106
        if (qv_read_int32_t(in.file) != kFsoFileType) {
            J_DIC_RAISE(function, "Unknwon file type in dictionary");
            return 0;
        }
        if ((f = read_fsobject(in.file)) == nullptr)
            return 0;
    }

    // The info strings: the UCS-2 lines (high byte first) of the converted file.
    std::vector<d_ustring *> infos;
    bool ok = true;
    {
        file_guard in(open_input(uni.c_str()));
        ok = in.file != nullptr;
        if (!ok)
            J_DIC_RAISE(function, "can't open file %s\n", uni.c_str());
        d_ustring *s = nullptr;
        for (int high; ok && (high = getc(in.file)) != EOF;) {
            const int low = getc(in.file);
            if (low == EOF)
                break;   // a dangling byte is no character
            const auto unit = static_cast<uint16_t>(high << 8 | low);
            if (unit == u'\n') {
                if (s != nullptr)
                    infos.push_back(s);
                s = nullptr;
                continue;
            }
            if (unit == u'\r')
                continue;
            if (s == nullptr && (s = init_d_ustring(64)) == nullptr)
                ok = false;
            else
                ok = d_ustring_add_char(s, unit) != 0;
        }
        if (s != nullptr && ok)
            infos.push_back(s);
        else
            free_d_ustring(s);
        ok = ok && ferror(in.file) == 0;
    }

    euc_table *euc = nullptr;
    if (ok) {
        file_guard in(open_input(euc_file));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "Unable to open euc table file");
            ok = false;
        } else if ((euc = build_euc_table(in.file)) == nullptr) {
            ok = false;
        }
    }
    j_mdic *d = ok ? build_j_mdic(f, infos.data(), static_cast<uint32_t>(infos.size()), euc) : nullptr;
    for (d_ustring *s : infos)
        free_d_ustring(s);
    rm_euc_table(euc);   // the dictionary holds its own use
    if (d == nullptr) {
        rm_fsobject(f);   // otherwise the dictionary's
        if (ok)
            J_DIC_RAISE(function, "The dictionary could not be built.\n");
        return 0;
    }
    const std::string path = join(work_dir, J_DIC_JMD);
    file_guard out(open_output(path));
    ok = out.file != nullptr;
    if (!ok)
        J_DIC_RAISE(function, "can't open file %s\n", path.c_str());
    else if (!(qv_write_int32_t(out.file, kFileHeader) && write_j_mdic(out.file, d)) || !out.close()) {
        J_DIC_RAISE(function, "%s: write error\n", path.c_str());
        ok = false;
    }
    rm_j_mdic(d);
    return ok ? 1 : 0;
}

int make_comp_fil_nor_japanese_utkzo(const char *output, const char *freq_list, const char *compound_list,
                                     const char *filter_list, const char *normalization_list,
                                     const char *latin_tokenizer, const char *work_dir)
{
    static const char *const function = "make_comp_fil_nor_japanese_utkzo";
    if (work_dir == nullptr || output == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    const char *const lists[] = {freq_list, compound_list, filter_list, normalization_list};
    const char *const names[] = {J_DIC_FREQ_CL, J_DIC_COMPOUND_CL, J_DIC_FILTER_CL, J_DIC_NORMALIZATION_CL};
    for (int i = 0; i < 4; i++) {
        // The builder reports an unreadable list only through a null result: check first.
        {
            file_guard probe(open_input(lists[i]));
            if (probe.file == nullptr) {
                J_DIC_RAISE(function, "can't open file %s\n", lists[i] != nullptr ? lists[i] : "(null)");
                return 0;
            }
        }
        classifier *cl = build_classifier_with_strings(lists[i], '/', ',', 0);
        if (cl == nullptr) {
            J_DIC_RAISE(function, "%s: the list could not be compiled\n", lists[i]);
            return 0;
        }
        const std::string path = join(work_dir, names[i]);
        file_guard out(open_output(path));
        const bool written = out.file != nullptr && qv_write_int32_t(out.file, kFileHeader) &&
                             qv_write_int32_t(out.file, J_DIC_CLASSIFIER_FILE_TAG) && write_classifier(out.file, cl) && out.close();
        rm_classifier(cl, cl->top.owner);
        if (!written) {
            J_DIC_RAISE(function, "%s: write error\n", path.c_str());
            return 0;
        }
    }

    tokenizer_o *latin = nullptr;
    if (latin_tokenizer != nullptr && (latin = load_tokenizer_o(latin_tokenizer)) == nullptr)
        return 0;
    j_mdic *d = load_j_mdic(join(work_dir, J_DIC_JMD).c_str());
    if (d == nullptr) {
        if (latin != nullptr)
            rm_tokenizer_o(latin, latin->owner);
        return 0;
    }
    u_classifier *j_mdic::*const slots[] = {&j_mdic::freq, &j_mdic::compound, &j_mdic::filter, &j_mdic::normalize};
    for (int i = 0; i < 4; i++) {
        u_classifier *u = load_u_classifier(join(work_dir, names[i]).c_str());
        if (u == nullptr) {
            if (latin != nullptr)
                rm_tokenizer_o(latin, latin->owner);
            rm_j_mdic(d);
            return 0;
        }
        u->count++;   // the dictionary's use
        d->*slots[i] = u;
    }
    if (latin != nullptr) {
        add_count_tokenizer_o(latin);
        d->latin_tkzo = latin;
    }
    u_tokenizer_o *tokenizer = spjmdic_to_u_tokenizer_o(d);
    if (tokenizer == nullptr) {
        J_DIC_RAISE(function, "The tokenizer could not be made.\n");
        rm_j_mdic(d);
        return 0;
    }
    rm_j_mdic(d);   // the tokenizer holds its own use
    const int saved = save_u_tokenizer_o(output, tokenizer);
    rm_j_utkzo(tokenizer, tokenizer->owner);
    return saved != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- the whole build

int build_japanese_utkzo(const char *output, const char *word_list, const char *forms, const char *chmap_file,
                         const char *euc_file, const char *freq_list, const char *compound_list,
                         const char *filter_list, const char *normalization_list, const char *latin_tokenizer,
                         const char *work_dir, int suru)
{
    d_string *private_dir = nullptr;
    const char *dir = work_dir;
    if (dir == nullptr || *dir == 0) {
        private_dir = init_d_string(100);
        dir = private_dir != nullptr ? qv_tempdir_in(nullptr, private_dir) : nullptr;
        if (dir == nullptr || *dir == 0) {
            J_DIC_RAISE("build_japanese_utkzo", "The work directory could not be made.\n");
            free_d_string(private_dir);
            return 0;
        }
    }
    const auto at = [dir](const char *name) { return join(dir, name); };
    const std::string addverb = at(J_DIC_ADDVERB), forms_out = at(J_DIC_MKCONJNV), jpdic = at(J_DIC_JPDIC),
                      uniq = at(J_DIC_UNIQ_JPDIC), cluster = at(J_DIC_CLUSTER_JPDIC), entry = at(J_DIC_UNIQ_ENTRY),
                      awk = at(J_DIC_AWK), infotype = at(J_DIC_INFOTYPE), numbered = at(J_DIC_LINE_NUM),
                      inf_num = at(J_DIC_INF_NUM);
    // Inputs read only at the end are checked now, before minutes of work.
    bool ok = true;
    for (const char *input : {chmap_file, euc_file, freq_list, compound_list, filter_list, normalization_list,
                              latin_tokenizer != nullptr ? latin_tokenizer : chmap_file}) {
        file_guard probe(open_input(input));
        if (probe.file == nullptr) {
            J_DIC_RAISE("build_japanese_utkzo", "can't open file %s\n", input != nullptr ? input : "(null)");
            ok = false;
            break;
        }
    }
    ok = ok && addverb_japanese_utkzo(addverb.c_str(), word_list) != 0;
    ok = ok && mkconjnv_japanese_utkzo(forms_out.c_str(), addverb.c_str(), forms, dir, suru) != 0;
    ok = ok && jpdic_japanese_utkzo(jpdic.c_str(), forms_out.c_str(), suru) != 0;
    ok = ok && uniq_jpdic_japanese_utkzo(uniq.c_str(), jpdic.c_str()) != 0;
    ok = ok && cluster_jpdic_japanese_utkzo(cluster.c_str(), uniq.c_str()) != 0;
    ok = ok && uniq_entry_jpdic_japanese_utkzo(entry.c_str(), cluster.c_str()) != 0;
    ok = ok && awk_japanese_utkzo(awk.c_str(), entry.c_str()) != 0;
    ok = ok && uniq_infotype_japanese_utkzo(infotype.c_str(), awk.c_str()) != 0;
    ok = ok && line_num_japanese_utkzo(numbered.c_str(), infotype.c_str()) != 0;
    ok = ok && inf_num_japanese_utkzo(inf_num.c_str(), numbered.c_str(), dir) != 0;
    ok = ok && make_base_fso_japanese_utkzo(dir, chmap_file) != 0;
    ok = ok && build_jmd_japanese_utkzo(dir, chmap_file, euc_file) != 0;
    ok = ok && sort_mkconjnv_japanese_utkzo(dir) != 0;
    ok = ok && makenormalization_japanese_utkzo(dir) != 0;
    ok = ok && make_comp_fil_nor_japanese_utkzo(output, freq_list, compound_list, filter_list, normalization_list,
                                                latin_tokenizer, dir) != 0;
    if (private_dir != nullptr) {
        qv_remove_tempdir(dir);
        free_d_string(private_dir);
    }
    return ok ? 1 : 0;
}
