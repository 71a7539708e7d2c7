// chinese_utf8_builder: word lists, templates and regular expressions compiled into the
// UTF-8 Chinese dictionary.
#include "qvcjk/chinese/chinese_utf8_builder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/chinese/utf8_build_common.h"
#include "qvcjk/u_tokenizer_file.h"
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

constexpr uint64_t kSortChunk = 10000000;        // bytes the sort holds at once
const char kCombinedName[] = "tmp.combined.txt";
const char kCombinedSortName[] = "tmp.combined.sort.txt";
const char kSortedName[] = "dictionary.sort.txt";

// Hands every non-empty line of the stream to take, cut at its last ',' into word and info,
// until take returns false; a line without ',' is reported with message and skipped.
template <class Take>
void for_each_entry(FILE *file, const char *message, Take &&take)
{
    std::string text;
    if (read_all_utf8_build(file, text))
        for_each_utf8_build_entry(text, message, false, take);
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

// The expressions of the list united, each final state typed id + 1; false after an
// error that ends the build (memory).
bool compile_expressions(const char *path, utf8_build_infos &numbers, fso **result)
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
        type_finals_utf8_build(f, numbers.id_of(info));
        *result = united_of_utf8_build(*result, f);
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
    utf8_build_infos numbers;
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
            utf8_build_groups groups;
            auto take = [&](const std::string &word, const std::string &info) {
                groups.add(word, info, numbers, combined);
                return true;
            };
            for_each_entry(file, "can't parse the line in dictionary: %s\n", take);
            groups.finish(numbers, combined);
            p_fclose(file);
        }
    }
    free_d_string(sorted);
    if (!ok)
        return nullptr;
    if (template_list != nullptr && template_list[0] != 0) {
        if (FILE *file = fopen(template_list, "rb")) {
            auto take = [&](const std::string &word, const std::string &info) {
                put_numbered_utf8_build(combined, word, numbers.id_of(info));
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
        const std::string kept = first_of_each_key_utf8_build(combined);
        if (!write_work_file_utf8_build(work, kCombinedSortName, kept))
            return nullptr;
        words_file = kCombinedSortName;
    }
    fso *words = combined.empty() ? nullptr : numbered_automaton_utf8_build(work, words_file);
    if (!combined.empty() && words == nullptr)
        return nullptr;

    fso *expressions = nullptr;
    if (regex_list != nullptr && regex_list[0] != 0 && !compile_expressions(regex_list, numbers, &expressions)) {
        rm_fsobject(words);
        return nullptr;
    }
    fso *automaton = nullptr;
    if (words != nullptr && expressions != nullptr)
        automaton = united_of_utf8_build(words, expressions);
    else if (words != nullptr || expressions != nullptr)
        automaton = minimal_of_utf8_build(words != nullptr ? words : expressions);
    if (predefined != nullptr && predefined->automaton != nullptr) {
        fso *base = predefined->automaton;
        fso *u = automaton != nullptr ? union_fso(automaton, base) : editable_copy_of(base);
        rm_fsobject(automaton);
        automaton = u != nullptr ? minimal_of_utf8_build(u) : nullptr;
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
    const size_t at = last_comma_utf8_build(line, length);
    if (at == length)
        return 0;
    *comma = at;
    return 1;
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
