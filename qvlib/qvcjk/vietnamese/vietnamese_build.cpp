// vietnamese_build: the Vietnamese tokenizer builder (see the header).
#include "qvcjk/vietnamese/vietnamese_build.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "zade/tsort.h"

namespace {

constexpr uint32_t kWordListBlock = 65536;   // lines per block of the numbered list
constexpr uint64_t kSortChunk = 10000000;    // bytes the sort holds at once
constexpr int32_t kRegexFinalType = 5;       // final type of a compiled expression
const char kSortedName[] = "tmp.sort.txt";
const char kCombinedName[] = "tmp.combined.txt";
const char kCombinedSortName[] = "tmp.combined.sort.txt";

// Info strings by number; an equal string keeps the number it got first.
struct info_numbers {
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> infos;

    uint32_t id_of(const std::string &info)
    {
        auto [it, added] = ids.emplace(info, static_cast<uint32_t>(infos.size()));
        if (added)
            infos.push_back(info);
        return it->second;
    }
};

// The whole content of a stream; false when it did not read.
bool read_all(FILE *file, std::string &out)
{
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0)
        out.append(block, n);
    return ferror(file) == 0;
}

// Hands each non-empty line of text to take as (key, info); a line without ',' raises message
// with the line and stops: false then, or when take says so.
template <class Take>
bool for_each_entry(const std::string &text, const char *message, Take &&take)
{
    size_t offset = 0;
    vietnamese_build_line line;
    std::string key, info;
    while (next_vietnamese_build_line(text.data(), text.size(), &offset, &line) == 1) {
        if (line.comma == line.length) {
            const std::string whole(text, line.start, line.length);
            QV_RAISE(QV_ERR_ERROR, message, whole.c_str());
            return false;
        }
        key.assign(text, line.start, line.comma);
        info.assign(text, line.start + line.comma + 1, line.length - line.comma - 1);
        if (!take(key, info))
            return false;
    }
    return true;
}

// "key,number\n" as the numbered list reads it back: the last ',' ends the key, and a
// backslash in the key is escaped so that it stays itself.
void put_numbered(std::string &out, const std::string &key, uint32_t id)
{
    for (char c : key) {
        if (c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(',');
    out += std::to_string(id);
    out.push_back('\n');
}

// f minimised, then its pruned copy; f is given back. Null when the copy could not be made.
fso *minimal_of(fso *f)
{
    gmnm_fso(f, 1, nullptr, nullptr, nullptr);
    fso *g = prune_fso(f, PRUNE_INTO_RESULT);
    rm_fsobject(f);
    return g;
}

// The minimal union of a and b (either may be null, both are given back).
fso *united_of(fso *a, fso *b)
{
    if (a == nullptr || b == nullptr)
        return a != nullptr ? a : b;
    fso *u = union_fso(a, b);
    rm_fsobject(a);
    rm_fsobject(b);
    return u != nullptr ? minimal_of(u) : nullptr;
}

// The whole file at path (null: none); false when it is missing or does not read.
bool read_list(const char *path, std::string &out)
{
    if (path == nullptr || path[0] == 0)
        return false;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    const bool ok = read_all(file, out);
    p_fclose(file);
    return ok;
}

// The dictionary sorted into the working directory and numbered into combined; false after
// an error that ends the build.
bool dictionary_pass(const char *path, const build_workdir &work, info_numbers &numbers, std::string &combined)
{
    d_string *sorted = init_d_string(256);
    if (sorted == nullptr)
        return false;
    // Made first, so that the sort writes a fresh file of ours and never follows a link.
    FILE *place = open_file_build_workdir(&work, kSortedName, sorted, "wb");
    bool made = place != nullptr;
    if (place != nullptr)
        made = p_fclose(place) == 0;
    std::string text;
    const bool have = made && t_sort(path, get_buff_d_string(sorted), TSORT_MODE_BYTES, 0, 1, kSortChunk) == 0;
    free_d_string(sorted);
    if (!made)
        return false;
    if (!have) {
        // A missing list is skipped; a sort that failed on a list that is there ends the build.
        FILE *input = fopen(path, "rb");
        if (input != nullptr)
            p_fclose(input);
        return input == nullptr;
    }
    FILE *file = open_file_build_workdir(&work, kSortedName, nullptr, "rb");
    if (file == nullptr)
        return true;
    const bool read = read_all(file, text);
    p_fclose(file);
    if (!read)
        return false;

    std::string word, tags;
    bool open = false;
    auto finish = [&]() {
        if (open)
            put_numbered(combined, word, numbers.id_of(tags));
        open = false;
    };
    auto take = [&](const std::string &key, const std::string &tag) {
        numbers.id_of(tag);
        if (open && key == word) {
            tags.push_back(',');
            tags += tag;
            return true;
        }
        finish();
        word = key;
        tags = tag;
        open = true;
        return true;
    };
    if (!for_each_entry(text, "can't parse the line in dictionary: %s\n", take))
        return false;
    finish();
    return true;
}

// Writes text to the file base of the working directory; false when it could not.
bool write_work_file(const build_workdir &work, const char *base, const std::string &text)
{
    FILE *out = open_file_build_workdir(&work, base, nullptr, "wb");
    if (out == nullptr)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    return p_fclose(out) == 0 && ok;
}

// The automaton of the numbered list file base (types number + 1); null when it cannot be
// read or built.
fso *numbered_automaton(const build_workdir &work, const char *base)
{
    FILE *file = open_file_build_workdir(&work, base, nullptr, "rb");
    if (file == nullptr)
        return nullptr;
    // The last ',' ends the key, so that a key holding ',' stays whole.
    at_l13 *a = dicnum_aut(file, ',', kWordListBlock, DICT_WORD_LAST_SEP);
    p_fclose(file);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// The expressions of the list united, each plain final state typed number + 1; false after an
// error that ends the build.
bool expression_pass(const std::string &text, info_numbers &numbers, fso **result)
{
    bool ok = true;
    auto take = [&](const std::string &expression, const std::string &info) {
        fso *f = regex_to_fso_treg(expression.c_str(), nullptr, nullptr, nullptr);
        if (f == nullptr) {
            // A parse fault stays silent in the compiler; the line is named here.
            const std::string line = expression + "," + info;
            QV_RAISE(QV_ERR_ERROR, "can't parse the line in regex: %s\n", line.c_str());
            ok = false;
            return false;
        }
        const uint32_t id = numbers.id_of(info);
        const uint32_t states = nbStates_fsobject(f);
        for (uint32_t s = 0; s < states; s++)
            if (stateType_fsobject(f, s) == kRegexFinalType)
                setStateType_fsobject(f, s, static_cast<int32_t>(id + 1));
        *result = united_of(*result, f);
        ok = *result != nullptr;
        return ok;
    };
    return for_each_entry(text, "can't parse the line in regex: %s\n", take) && ok;
}

vietnamese_tkzo *build(const char *dictionary_path, const char *template_path, const char *regex_path,
                       const build_workdir &work)
{
    info_numbers numbers;
    std::string combined;   // the numbered lines, dictionary words first
    if (dictionary_path != nullptr && dictionary_path[0] != 0 &&
        !dictionary_pass(dictionary_path, work, numbers, combined))
        return nullptr;
    std::string text;
    if (read_list(template_path, text)) {
        auto take = [&](const std::string &key, const std::string &info) {
            put_numbered(combined, key, numbers.id_of(info));
            return true;
        };
        if (!for_each_entry(text, "can't parse the line in template: %s\n", take))
            return nullptr;
    }
    if (!write_work_file(work, kCombinedName, combined)) {
        QV_RAISE(QV_ERR_ERROR, "can't open tmp.combined.txt");
        return nullptr;
    }

    // The first line of every key wins: a dictionary word over a template.
    std::string kept;
    std::unordered_set<std::string> seen;
    for (size_t start = 0; start < combined.size();) {
        const size_t end = combined.find('\n', start);
        const size_t comma = combined.rfind(',', end);
        if (seen.insert(combined.substr(start, comma - start)).second)
            kept.append(combined, start, end + 1 - start);
        start = end + 1;
    }
    if (!write_work_file(work, kCombinedSortName, kept))
        return nullptr;
    fso *words = kept.empty() ? nullptr : numbered_automaton(work, kCombinedSortName);
    if (!kept.empty() && words == nullptr)
        return nullptr;

    fso *expressions = nullptr;
    text.clear();
    if (read_list(regex_path, text) && !expression_pass(text, numbers, &expressions)) {
        rm_fsobject(words);
        rm_fsobject(expressions);
        return nullptr;
    }
    fso *automaton = nullptr;
    if (words != nullptr && expressions != nullptr) {
        automaton = united_of(words, expressions);
        if (automaton == nullptr)
            return nullptr;
    } else {
        automaton = words != nullptr ? words : expressions;
    }

    vietnamese_tkzo *t = init_vietnamese_tkzo();
    if (t == nullptr) {
        rm_fsobject(automaton);
        return nullptr;
    }
    t->automaton = automaton;
    for (const std::string &info : numbers.infos)
        if (d_strings_add_str(t->infos, info.c_str()) == 0) {
            rm_vietnamese_tkzo(t, 0);
            return nullptr;
        }
    t->nb_infos = static_cast<int32_t>(numbers.infos.size());
    if (prepare_vietnamese_tkzo(t) == 0) {
        rm_vietnamese_tkzo(t, 0);
        return nullptr;
    }
    return t;
}

}  // namespace

int next_vietnamese_build_line(const char *buffer, size_t size, size_t *offset, vietnamese_build_line *line)
{
    size_t at = *offset;
    while (at < size) {
        const void *lf = memchr(buffer + at, '\n', size - at);
        const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char *>(lf) - buffer) : size;
        size_t last = end;
        while (last > at && buffer[last - 1] == '\r')
            last--;
        const size_t start = at;
        at = end < size ? end + 1 : size;
        if (last == start)
            continue;
        line->start = start;
        line->length = last - start;
        line->comma = line->length;
        for (size_t k = line->length; k > 0; k--)
            if (buffer[start + k - 1] == ',') {
                line->comma = k - 1;
                break;
            }
        *offset = at;
        return 1;
    }
    *offset = at;
    return 0;
}

vietnamese_tkzo *build_vietnamese_tkzo(const char *dictionary_path, const char *template_path,
                                       const char *regex_path, const char *work_dir)
{
    build_workdir work;
    if (open_build_workdir(&work, work_dir) == 0)
        return nullptr;
    vietnamese_tkzo *t = build(dictionary_path, template_path, regex_path, work);
    close_build_workdir(&work);
    return t;
}
