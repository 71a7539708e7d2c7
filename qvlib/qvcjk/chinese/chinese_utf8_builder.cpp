// chinese_utf8_builder: word lists, templates and regular expressions compiled into the
// UTF-8 Chinese dictionary.
#include "qvcjk/chinese/chinese_utf8_builder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "zade/tsort.h"

namespace {

constexpr uint32_t kWordListBlock = 65536;       // lines per block of the numbered list
constexpr uint64_t kSortChunk = 10000000;        // bytes the sort holds at once
constexpr int32_t kRegexFinalType = 5;           // final type of a compiled expression
const char kCombinedName[] = "tmp.combined.txt";
const char kCombinedSortName[] = "tmp.combined.sort.txt";
const char kSortedName[] = "dictionary.sort.txt";

// Info strings by id; the ids of equal strings are one.
struct info_numbers {
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> infos;

    // The next id, whether or not the string was met: the predefined words' ids stay as they
    // are even where two of their infos are equal (the first one is shared from then on).
    void add(const std::string &info)
    {
        ids.emplace(info, static_cast<uint32_t>(infos.size()));
        infos.push_back(info);
    }

    uint32_t id_of(const std::string &info)
    {
        auto [it, added] = ids.emplace(info, static_cast<uint32_t>(infos.size()));
        if (added)
            infos.push_back(info);
        return it->second;
    }
};

// Reads the lines of a stream one at a time, line ends removed.
bool next_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    while ((c = getc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Hands every non-empty line of the stream to take, cut at its last ',' into word and info,
// until take returns false; a line without ',' is reported with message and skipped.
template <class Take>
void for_each_entry(FILE *file, const char *message, Take &&take)
{
    std::string line, word, info;
    while (next_line(file, line)) {
        if (line.empty())
            continue;
        size_t comma = 0;
        if (split_chinese_utf8_entry(line.data(), line.size(), &comma) == 0) {
            QV_RAISE(QV_ERR_ERROR, message, line.c_str());
            continue;
        }
        word.assign(line, 0, comma);
        info.assign(line, comma + 1, std::string::npos);
        if (!take(word, info))
            return;
    }
}

// "word,id\n" as the numbered list reads it back: the last ',' ends the word, and a
// backslash in the word is escaped so that it stays itself.
void put_numbered(std::string &out, const std::string &word, uint32_t id)
{
    for (char c : word) {
        if (c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(',');
    out += std::to_string(id);
    out.push_back('\n');
}

// The word of a numbered line: the text before its last ','.
std::string word_of_numbered(const std::string &line)
{
    const size_t comma = line.rfind(',');
    return comma == std::string::npos ? line : line.substr(0, comma);
}

// f minimised, then its pruned copy; f is given back. Null when the copy could not be made.
fso *minimal_of(fso *f)
{
    gmnm_fso(f, 0, nullptr, nullptr, nullptr);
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

// f in the direct-access form, which segments several times faster than the list form it
// is built in; f is given back. Types above 65535 need the wide cells, else they would be
// cut. f itself when it is of another kind; null when no memory.
fso *direct_of(fso *f, uint32_t largest_type)
{
    if (f->type != static_cast<uint32_t>(AT_L13_TYPE))
        return f;
    at_dir_13 *a = at_l13_to_at_dir_13(static_cast<at_l13 *>(f->surface), nullptr, largest_type > 65535 ? 1 : 0);
    rm_fsobject(f);
    if (a == nullptr)
        return nullptr;
    fso *g = at_dir_13_to_fsobject(a);
    if (g == nullptr)
        rm_at_dir_13(a, 0);
    return g;
}

// A pruned copy of f that minimising can edit: a stored dictionary's automaton is in the
// direct-access form, which cannot be edited, so the copy is of the list form. Null when
// the copy could not be made.
fso *editable_copy_of(fso *f)
{
    if (f->type == static_cast<uint32_t>(AT_L13_TYPE))
        return prune_fso(f, PRUNE_INTO_RESULT);
    fso *g = init_fso_from_fso_model(f, 1);
    if (g != nullptr && prune_fso_buff(g, f, nullptr, PRUNE_INTO_RESULT) != 1) {
        rm_fsobject(g);
        g = nullptr;
    }
    return g;
}

// The automaton of a numbered list file (types id + 1); null when it cannot be read or built.
fso *numbered_automaton(const build_workdir &work, const char *base)
{
    FILE *file = open_file_build_workdir(&work, base, nullptr, "rb");
    if (file == nullptr)
        return nullptr;
    at_l13 *a = dicnum_aut(file, ',', kWordListBlock, DICT_WORD_LAST_SEP);
    p_fclose(file);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// The expressions of the list united, each final state typed id + 1; false after an
// error that ends the build (memory).
bool compile_expressions(const char *path, info_numbers &numbers, fso **result)
{
    *result = nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return true;
    bool ok = true;
    auto take = [&](const std::string &expression, const std::string &info) {
        fso *f = regex_to_fso_treg(expression.c_str(), nullptr, nullptr, nullptr);
        if (f == nullptr)
            return true;   // the compiler has said why
        const uint32_t id = numbers.id_of(info);
        const uint32_t states = nbStates_fsobject(f);
        for (uint32_t s = 0; s < states; s++)
            if (stateType_fsobject(f, s) == kRegexFinalType)
                setStateType_fsobject(f, s, static_cast<int32_t>(id + 1));
        *result = united_of(*result, f);
        ok = *result != nullptr;
        return ok;
    };
    for_each_entry(file, "can't parse the line in regex: %s\n", take);
    p_fclose(file);
    return ok;
}

chinese_utf8_dictionary *build(const char *dictionary_list, const char *template_list, const char *regex_list,
                               const chinese_utf8_dictionary *predefined, const char *english_path,
                               const build_workdir &work, const char *sorted_path)
{
    info_numbers numbers;
    if (predefined != nullptr) {
        // A stored count beyond the stored strings names nothing more.
        const uint32_t n = std::min(predefined->nb_infos, get_nb_strings_d_strings(predefined->infos));
        for (uint32_t k = 0; k < n; k++)
            numbers.add(get_at_d_strings(nullptr, predefined->infos, k));
    }

    d_string *sorted = init_d_string(256);
    if (sorted == nullptr)
        return nullptr;
    std::string combined;   // the numbered lines
    bool ok = true;
    if (dictionary_list != nullptr && dictionary_list[0] != 0) {
        if (sorted_path != nullptr && sorted_path[0] != 0) {
            ok = strcpy_d_string(sorted, sorted_path) != 0;
        } else if (FILE *place = open_file_build_workdir(&work, kSortedName, sorted, "wb")) {
            p_fclose(place);
        } else {
            ok = false;
        }
        FILE *file = nullptr;
        if (ok && t_sort(dictionary_list, get_buff_d_string(sorted), TSORT_MODE_BYTES, 0, 1, kSortChunk) == 0)
            file = fopen(get_buff_d_string(sorted), "rb");
        if (file != nullptr) {
            std::string word, info;
            bool open = false;
            auto finish = [&]() {
                if (open)
                    put_numbered(combined, word, numbers.id_of(info));
                open = false;
            };
            auto take = [&](const std::string &w, const std::string &i) {
                if (open && w == word) {
                    info.push_back(',');
                    info += i;
                    return true;
                }
                finish();
                word = w;
                info = i;
                open = true;
                return true;
            };
            for_each_entry(file, "can't parse the line in dictionary: %s\n", take);
            finish();
            p_fclose(file);
        }
    }
    free_d_string(sorted);
    if (!ok)
        return nullptr;
    if (template_list != nullptr && template_list[0] != 0) {
        if (FILE *file = fopen(template_list, "rb")) {
            auto take = [&](const std::string &word, const std::string &info) {
                put_numbered(combined, word, numbers.id_of(info));
                return true;
            };
            for_each_entry(file, "can't parse the line in template: %s\n", take);
            p_fclose(file);
        }
    }
    FILE *out = open_file_build_workdir(&work, kCombinedName, nullptr, "wb");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't open tmp.combined.txt");
        return nullptr;
    }
    ok = fwrite(combined.data(), 1, combined.size(), out) == combined.size();
    if (p_fclose(out) != 0 || !ok)
        return nullptr;

    // The first line of every word wins: a word of the list over a template line.
    const char *words_file = kCombinedName;
    if (predefined == nullptr) {
        std::string kept;
        std::unordered_set<std::string> seen;
        size_t start = 0;
        while (start < combined.size()) {
            const size_t end = combined.find('\n', start);
            const std::string line = combined.substr(start, end - start);
            if (seen.insert(word_of_numbered(line)).second) {
                kept += line;
                kept.push_back('\n');
            }
            start = end + 1;
        }
        FILE *sorted_out = open_file_build_workdir(&work, kCombinedSortName, nullptr, "wb");
        if (sorted_out == nullptr)
            return nullptr;
        ok = fwrite(kept.data(), 1, kept.size(), sorted_out) == kept.size();
        if (p_fclose(sorted_out) != 0 || !ok)
            return nullptr;
        words_file = kCombinedSortName;
    }
    fso *words = combined.empty() ? nullptr : numbered_automaton(work, words_file);
    if (!combined.empty() && words == nullptr)
        return nullptr;

    fso *expressions = nullptr;
    if (regex_list != nullptr && regex_list[0] != 0 && !compile_expressions(regex_list, numbers, &expressions)) {
        rm_fsobject(words);
        return nullptr;
    }
    fso *automaton = nullptr;
    if (words != nullptr && expressions != nullptr)
        automaton = united_of(words, expressions);
    else if (words != nullptr || expressions != nullptr)
        automaton = minimal_of(words != nullptr ? words : expressions);
    if (predefined != nullptr && predefined->automaton != nullptr) {
        fso *base = predefined->automaton;
        fso *u = automaton != nullptr ? union_fso(automaton, base) : editable_copy_of(base);
        rm_fsobject(automaton);
        automaton = u != nullptr ? minimal_of(u) : nullptr;
    }
    // Every type is an info's id + 1, the predefined ones included.
    if (automaton == nullptr ||
        (automaton = direct_of(automaton, static_cast<uint32_t>(numbers.infos.size()))) == nullptr)
        return nullptr;

    chinese_utf8_dictionary *d = init_chinese_utf8_dictionary();
    tokenizer_o *english = d != nullptr ? load_tokenizer_o(english_path) : nullptr;
    if (english == nullptr) {
        rm_fsobject(automaton);
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    d->automaton = automaton;
    d->english = english;
    take_shared_use(english->count);
    d->do_decompound = 0;
    for (const std::string &info : numbers.infos)
        if (d_strings_add_str(d->infos, info.c_str()) == 0) {
            rm_chinese_utf8_dictionary(d, 0);
            return nullptr;
        }
    d->nb_infos = static_cast<uint32_t>(numbers.infos.size());
    return d;
}

}  // namespace

int split_chinese_utf8_entry(const char *line, size_t length, size_t *comma)
{
    for (size_t k = length; k > 0; k--)
        if (line[k - 1] == ',') {
            *comma = k - 1;
            return 1;
        }
    return 0;
}

chinese_utf8_dictionary *build_chinese_utf8_dictionary(const char *dictionary_list, const char *template_list,
                                                       const char *regex_list, const char *english_path,
                                                       const char *work_dir, const char *sorted_path)
{
    return build_chinese_utf8_dictionary_with_predefined_dic(dictionary_list, template_list, regex_list, nullptr,
                                                             english_path, work_dir, sorted_path);
}

chinese_utf8_dictionary *build_chinese_utf8_dictionary_with_predefined_dic(
    const char *dictionary_list, const char *template_list, const char *regex_list, const char *predefined_path,
    const char *english_path, const char *work_dir, const char *sorted_path)
{
    if (QV_FAILED(english_path != nullptr))
        return nullptr;
    u_tokenizer_o *predefined = nullptr;
    if (predefined_path != nullptr && predefined_path[0] != 0) {
        predefined = load_u_tokenizer_o(predefined_path);
        if (predefined == nullptr)
            return nullptr;
        if (get_chinese_utf8_dictionary(predefined) == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type\n", predefined_path);
            rm_u_tokenizer_o(predefined, predefined->owner);
            return nullptr;
        }
    }
    build_workdir work;
    chinese_utf8_dictionary *d = nullptr;
    if (open_build_workdir(&work, work_dir) != 0) {
        d = build(dictionary_list, template_list, regex_list,
                  predefined != nullptr ? get_chinese_utf8_dictionary(predefined) : nullptr, english_path, work,
                  sorted_path);
        close_build_workdir(&work);
    }
    if (predefined != nullptr)
        rm_u_tokenizer_o(predefined, predefined->owner);
    return d;
}
