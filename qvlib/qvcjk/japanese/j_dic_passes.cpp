// j_dic_passes: the text passes of the Japanese dictionary builder, from the filtered word
// list to the numbered entries and the normalization groups. Every pass reads one file to
// its end and writes one; the duplicate and grouping passes hold their keys and lines.
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcjk/japanese/j_conjugate.h"
#include "qvcjk/japanese/j_dic_build.h"
#include "qvcjk/japanese/j_dic_files.h"
#include "zade/tsort.h"

using j_dic_files::file_guard;
using j_dic_files::finish_pass;
using j_dic_files::join;
using j_dic_files::open_input;
using j_dic_files::open_output;
using j_dic_files::open_pass;
using j_dic_files::read_line;
using j_dic_files::write_text;

namespace {

constexpr uint64_t kNormalizationChunk = 10000000;   // bytes the final sort holds at once

// Lines whose key occurs once in input order, then one line of each repeated key in the
// order of the key's last occurrence. key(line) gives false for a line to drop.
template <class Key>
bool write_unique_lines(FILE *in, FILE *out, Key key)
{
    // Both fields are settled only once the whole input is read, because a later line can still
    // turn a unique key into a repeated one. That is why writing waits until the reading loop has
    // ended.
    struct seen_key {
        uint32_t count = 0;   // lines of the key
        size_t last = 0;      // its last line
    };
    std::vector<std::string> lines;
    std::vector<const seen_key *> keys;   // each line's key (map nodes do not move)
    std::unordered_map<std::string, seen_key> seen;
    // A starting size, not a limit: more keys make the map rehash, which leaves the pointers held
    // in keys valid.
    seen.reserve(J_DIC_HASH_BUCKETS / 16);
    std::string line, k;
    while (read_line(in, line)) {
        // k is reused from line to line, so a key function has to overwrite it, not append to it.
        // A dropped line enters neither vector, which keeps keys[i] the entry of lines[i].
        if (!key(line, k))
            continue;
        // A new key starts with a zero count. last takes lines.size() before the line is pushed,
        // which is the index the line is about to get.
        seen_key &entry = seen[k];
        entry.count++;
        entry.last = lines.size();
        keys.push_back(&entry);
        lines.push_back(line);
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; i++)
        if (keys[i]->count == 1)
            ok = write_text(out, lines[i]) && write_text(out, "\n");
    for (size_t i = 0; i < lines.size() && ok; i++)
        if (keys[i]->count > 1 && keys[i]->last == i)
            ok = write_text(out, lines[i]) && write_text(out, "\n");
    return ok;
}

// The "N<ending>" of a dictionary line: a character count, or one with a decimal when the
// byte count is odd.
void append_count(std::string &out, size_t bytes)
{
    char number[32];
    // Six bytes give "3", five give "2.5" and none gives "0". Halves are exact in a double, so one
    // decimal loses nothing.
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
        // Testing prefix + 1 against both sizes keeps the second byte of the pair in range when
        // the surface has an odd length. Only whole pairs are added, so the result here is even.
        while (prefix + 1 < surface.size() && prefix + 1 < base.size() && surface[prefix] == base[prefix] &&
               surface[prefix + 1] == base[prefix + 1])
            prefix += 2;
        return prefix;
    }
    // With a base of 5 bytes and a surface of 6 that agree at positions 0 and 2 but differ at 4,
    // the result is 3. Apart from 0, results on this path are odd, and they never exceed either
    // length.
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
    // Views onto the text f points to, with nothing copied, so that text must stay unchanged until
    // the line has been built.
    const std::string_view x(f.surface, f.surface_length), b(f.base, f.base_length),
        k(f.word_base, f.word_base_length), p(f.pos, f.pos_length), t(f.tag, f.tag_length);
    out.append(x).append(", ");
    // The order of the cases matters: ROOT and BS are settled before surface and base are
    // compared. ROOT measures the surface against the word base k, the later cases against b.
    if (t == "ROOT") {
        if (x == k) {
            out.append("0; ").append(p).append("|ROOT\n");
        } else {
            // No common prefix is sought here: the count covers the whole surface and the whole of
            // k follows as the ending. A 4-byte surface gives "2" and then k.
            append_count(out, x.size());
            out.append(k).append("; ").append(p).append("|ROOT\n");
        }
    } else if (t == "BS") {
        // Here the count is 2 with an empty ending, so two characters come off and nothing is put
        // back. With suru at 0, a VSN line takes the "0" form like any other part of speech.
        if (suru != 0 && p == "VSN")
            out.append("2; VSN|BS\n");
        else
            out.append("0; ").append(p).append("|BS\n");
    } else if (x == b) {
        out.append("0; ").append(p).append("|").append(t).append("|\n");
    } else {
        // The prefix is never longer than x or b, so the subtraction cannot wrap and substr cannot
        // throw. For a surface of 8 bytes and a base of 6 that share the first 4, the count is (8
        // - 4) / 2 = 2 and the ending is the base's last 2 bytes.
        const size_t prefix = common_prefix(x, b);
        append_count(out, x.size() - prefix);
        out.append(b.substr(prefix)).append("; ").append(p).append("|").append(t).append("\n");
    }
}

// A dictionary line's surface, "N<ending>" and analysis text (after "; ").
struct dictionary_line {
    // The views point into the line that was split and are good only until that line is changed or
    // read over. Callers copy what they need beyond that.
    std::string_view surface, number, rest;
};
bool split_dictionary_line(std::string_view line, dictionary_line &d)
{
    const size_t comma = line.find(", ");
    if (comma == std::string_view::npos)
        return false;
    // The search starts after the comma, and only the first "; " divides, so the analysis text may
    // hold more of them. "ab, 1x; V|T" has its comma at 2 and semicolon at 6, giving "ab", "1x"
    // and "V|T". On failure d is left as it was.
    const size_t semicolon = line.find("; ", comma + 2);
    if (semicolon == std::string_view::npos)
        return false;
    d.surface = line.substr(0, comma);
    d.number = line.substr(comma + 2, semicolon - comma - 2);
    d.rest = line.substr(semicolon + 2);
    return true;
}

}  // namespace

// Keeps the lines whose field after "; " contains a colon and is followed by a space and text
// starting with "pat". Kept lines go out unchanged and in input order, and of lines with the same
// key the first one stays, whereas write_unique_lines keeps the last.
int addverb_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(open_input(input));
    // The output is not opened unless the input was, so a missing input does not touch an existing
    // output file.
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
        // When there is no comma the search is skipped, because npos + 2 would wrap round to 1 and
        // look for "; " near the start of the line.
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

// Works line by line without holding the file. Lines that split_jp_form_line rejects leave no
// trace in the output, and suru changes only how append_dictionary_line writes VSN lines tagged
// BS.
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
        // append_dictionary_line adds to the end of text, newline included, so without this the
        // earlier lines would be written again.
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
    // The key is built from copies, since d only points into line. A line without both separators
    // is dropped, not passed through.
    const bool ok = write_unique_lines(in.file, out.file, [](const std::string &line, std::string &key) {
        dictionary_line d;
        if (!split_dictionary_line(line, d))
            return false;
        key.assign(d.surface).append(d.number).append(d.rest);
        return true;
    });
    return finish_pass("uniq_jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

// Brings lines of the same surface together. Surfaces a, b, a, c come out as b, c, a, a: single
// lines first in input order, then the larger groups by their first line, each in input order.
// uniq_entry_jpdic_japanese_utkzo depends on such adjacency.
int cluster_jpdic_japanese_utkzo(const char *output, const char *input)
{
    file_guard in(nullptr), out(nullptr);
    if (!open_pass("cluster_jpdic_japanese_utkzo", output, input, in, out))
        return 0;
    std::vector<std::string> lines;
    std::unordered_map<std::string, std::vector<size_t>> groups;   // surface: its lines
    std::vector<const std::vector<size_t> *> order;                // surfaces, by first line
    std::vector<const std::vector<size_t> *> group_of;             // each line's group
    groups.reserve(J_DIC_HASH_BUCKETS / 16);
    std::string line, surface;
    while (read_line(in.file, line)) {
        const size_t comma = line.find(", ");
        if (comma == std::string::npos)
            continue;
        surface.assign(line, 0, comma);
        // The address of this vector is stored in order and group_of. It stays valid while the map
        // grows, because rehashing does not move the elements.
        std::vector<size_t> &group = groups[surface];
        group.push_back(lines.size());
        // A size of 1 straight after the push means this is the surface's first line, so a surface
        // enters order once.
        if (group.size() == 1)
            order.push_back(&group);
        group_of.push_back(&group);
        lines.push_back(line);
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; i++)
        if (group_of[i]->size() == 1)
            ok = write_text(out.file, lines[i]) && write_text(out.file, "\n");
    for (size_t g = 0; g < order.size() && ok; g++) {
        const std::vector<size_t> &group = *order[g];
        // The size test skips the single-line groups, which the loop above has already written.
        for (size_t k = 0; group.size() > 1 && k < group.size(); k++)
            ok = ok && write_text(out.file, lines[group[k]]) && write_text(out.file, "\n");
    }
    return finish_pass("cluster_jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

// Joins neighbouring lines of one surface into one entry: "ab, 0; N|BS" and "ab, 1x; V|T" become
// "ab 0;N|BS,1x;V|T". Only the previous surface is remembered, so one that returns after another
// surface starts a second entry.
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
        // open_group tells "no entry yet" from an entry with an empty surface, which a line
        // starting with ", " would give. Without it, such a first line would be taken as a
        // continuation.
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
    // An entry is written when the next surface arrives, so the last one has to be written here.
    // Input without a usable line leaves the output empty.
    if (ok && open_group)
        ok = write_text(out.file, entry) && write_text(out.file, "\n");
    return finish_pass("uniq_entry_jpdic_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

// Strips the surface from an entry: "ab 0;N|BS" becomes "0;N|BS". The cut is at the first space,
// the same place where inf_num_japanese_utkzo cuts, so the two info strings match.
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
    // The whole line is the key, so only identical info strings count as repeats. A line needs a
    // ';' with a '|' somewhere after it to be kept.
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
        // Empty lines are skipped before the counter moves, so the numbers run from 1 without
        // gaps.
        if (line.empty())
            continue;
        ok = fprintf(out.file, "%lu %s\n", number++, line.c_str()) > 0;
    }
    return finish_pass("line_num_japanese_utkzo", output, in, out, ok) ? 1 : 0;
}

// Replaces the info string of an entry by its number: with "7 0;N|BS" in the numbered file, the
// entry "ab 0;N|BS" becomes "ab,7". The numbers are loaded into memory first, then the entry file
// in work_dir is read line by line.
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
            // emplace does not replace an existing key, so if an info string occurs twice its
            // first number stands.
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
        // The match is exact over everything after the first space, so the same analyses in
        // another order count as a different string. An entry whose string has no number is left
        // out without an error.
        const auto at = numbers.find(line.substr(space + 1));
        if (at != numbers.end())
            ok = write_text(out.file, std::string_view(line).substr(0, space)) && write_text(out.file, ",") &&
                 write_text(out.file, at->second) && write_text(out.file, "\n");
    }
    return finish_pass(function, output, in, out, ok) ? 1 : 0;
}

// Groups the form lines by word base; nothing is compared for order. Groups come out by the first
// appearance of their base, with their lines in input order, and the whole output text is held in
// memory until the input ends.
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
        // A new base is given the index groups.size(), which exists only after the emplace_back
        // below, so the two steps must stay together. A known base keeps its old index.
        const auto [at, fresh] = group_of.emplace(base, groups.size());
        if (fresh)
            groups.emplace_back();
        // This reference is good only for the current line, since a later emplace_back may move
        // the strings. The length taken from f.pos to the end of f.tag needs both to lie in one
        // buffer, with pos first.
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

// Builds lines "K,X1,X2" from a base and the differing surfaces of its ROOT lines, then has t_sort
// put them in order. It reads the file sort_mkconjnv_japanese_utkzo writes, so that pass has to
// run first.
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
        // Never cleared between groups, so a surface joins only the first group that takes it and
        // is passed over in later ones.
        std::unordered_set<std::string> met;
        std::string line, base, group;
        size_t members = 0;
        bool ok = true;
        auto flush = [&]() {
            // A count of 1 is the base alone, which has nothing to be grouped with, and 0 is the
            // state before the first usable line. Neither is written.
            if (members >= 2)
                ok = ok && write_text(out.file, group) && write_text(out.file, "\n");
        };
        while (ok && read_line(in.file, line)) {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            // The 5 used below is the length of "ROOT ". From "k: V ROOT x, b;" the base is "k"
            // and the surface "x", which ends at the comma. Lines with other tags are skipped.
            const size_t root = line.find("ROOT ", colon + 2);
            if (root == std::string::npos)
                continue;
            const size_t comma = line.find(',', root + 5);
            if (comma == std::string::npos)
                continue;
            const std::string_view k = std::string_view(line).substr(0, colon);
            const std::string surface = line.substr(root + 5, comma - root - 5);
            // A change of base ends a group, which works because the lines of one base are
            // adjacent in the input. The members test lets the first line open a group even if its
            // base is empty, like the initial value of base.
            if (members == 0 || k != base) {
                flush();
                base.assign(k);
                group.assign(k);
                members = 1;
            }
            // The comparison with base comes first, so a base's own spelling is not entered in met
            // by its own group.
            if (surface != base && met.insert(surface).second) {
                group.append(",").append(surface);
                members++;
            }
        }
        flush();
        // t_sort opens the presort file by name, so the pass must be finished and its result
        // checked before sorting starts.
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
    // Success is 0 here, the reverse of the passes in this file, which return 1.
    if (t_sort(presort.c_str(), sorted.c_str(), TSORT_MODE_BYTES, 0, 1, kNormalizationChunk) != 0) {
        J_DIC_RAISE(function, "%s: cannot sort\n", presort.c_str());
        return 0;
    }
    return 1;
}
