// Test and benchmark support of the UTF-8 Chinese dictionary tokenizer: an English
// tokenizer (an automaton tokenizer: letters type 2, digits type 4, punctuation type 5) and
// a chinese_utf8_dictionary from (word, info) pairs, fit for tens of thousands of words (the
// benchmark builds one from a large word list). Header-only and free of GoogleTest.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"

namespace chinese_utf8_support {

// Token patterns of the English tokenizer, one "expression,type" a line.
inline const char kEnglishPatterns[] = "[A-Za-z']+,2\n[0-9]+,4\n[.:),;!?(\"-],5\n";

// A new English tokenizer (its caller holds it at use count 0); null on failure.
inline tokenizer_o *english_tokenizer()
{
    d_string *name = init_d_string(64);
    FILE *out = nullptr;
    tokenizer_o *tk = nullptr;
    if (name != nullptr && qv_tempfile(name, &out, nullptr) == 0) {
        const bool written = fputs(kEnglishPatterns, out) >= 0;
        if (fclose(out) == 0 && written) {
            aut_tokenizer *at = build_aut_tokenizer(nullptr, get_buff_d_string(name));
            tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        }
        remove(get_buff_d_string(name));
    }
    free_d_string(name);
    return tk;
}

using entry = std::pair<std::string, std::string>;   // UTF-8 word, UTF-8 info string

// The dictionary automaton of the words: word i's final type is the number of its info + 1.
// Equal info strings share one number. direct: the direct-access form (the fast one). Null
// on failure.
inline fso *automaton_of(const std::vector<entry> &entries, d_strings *infos, uint32_t *nb_infos, bool direct)
{
    std::unordered_map<std::string, uint32_t> numbers;
    at_l13_stack *stack = init_at_l13_stack();
    if (stack == nullptr)
        return nullptr;
    bool ok = true;
    for (const entry &e : entries) {
        auto [it, added] = numbers.emplace(e.second, static_cast<uint32_t>(numbers.size()));
        if (added && d_strings_add_str(infos, e.second.c_str()) == 0)
            ok = false;
        add_word_at_l13_stack(stack, e.first.c_str(), it->second + 1, 0);
    }
    *nb_infos = static_cast<uint32_t>(numbers.size());
    at_l13 *a = ok ? at_l13_stack_to_at_l13(stack) : nullptr;
    if (a != nullptr)
        a->count++;   // kept past the stack
    rm_at_l13_stack(stack, 0);
    if (a == nullptr)
        return nullptr;
    a->count--;
    if (!direct)
        return at_l13_to_fsobject(a);
    at_dir_13 *d = at_l13_to_at_dir_13(a, nullptr, 0);
    free_at_l13(a);
    return d != nullptr ? at_dir_13_to_fsobject(d) : nullptr;
}

// A dictionary of the entries with the English tokenizer; null on failure.
inline chinese_utf8_dictionary *dictionary_of(const std::vector<entry> &entries, bool decompound = false,
                                              bool direct = true)
{
    chinese_utf8_dictionary *d = init_chinese_utf8_dictionary();
    if (d == nullptr)
        return nullptr;
    d->automaton = automaton_of(entries, d->infos, &d->nb_infos, direct);
    d->english = english_tokenizer();
    if (d->english != nullptr)
        d->english->count++;   // the dictionary's use
    d->do_decompound = decompound ? 1 : 0;
    if (d->automaton == nullptr || d->english == nullptr) {
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    return d;
}

// The same as a segmenter (use count 0); null on failure.
inline u_tokenizer_o *segmenter_of(const std::vector<entry> &entries, bool decompound = false)
{
    chinese_utf8_dictionary *d = dictionary_of(entries, decompound);
    if (d == nullptr)
        return nullptr;
    u_tokenizer_o *tk = init_u_tokenizer_o_chinese_utf8_dictionary(d);
    if (tk == nullptr)
        rm_chinese_utf8_dictionary(d, 0);
    return tk;
}

// The entries of a word list of lines "word frequency part-of-speech" (the part of speech is
// the info, empty when absent); lines that hold no word are skipped.
inline std::vector<entry> entries_of_word_list(FILE *file)
{
    std::vector<entry> out;
    char line[4096];
    while (fgets(line, sizeof line, file) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t space = text.find(' ');
        std::string word = text.substr(0, space);
        if (word.empty())
            continue;
        std::string info;
        if (space != std::string::npos) {
            const size_t second = text.find(' ', space + 1);
            if (second != std::string::npos)
                info = text.substr(second + 1);
        }
        out.emplace_back(std::move(word), std::move(info));
    }
    return out;
}

// The UCS-2 units of a UTF-8 text, and the UTF-8 bytes of 0-terminated units.
inline std::u16string ucs2_of(const std::string &utf8)
{
    d_ustring *u = init_d_ustring(16);
    utf8_to_ucs2_d_ustring(u, utf8.c_str());
    std::u16string out(reinterpret_cast<const char16_t *>(get_buff_d_ustring(u)), last_c_d_ustring(u));
    free_d_ustring(u);
    return out;
}

inline std::string utf8_of(const uint16_t *units)
{
    d_string *s = init_d_string(16);
    ucs2_to_utf8_d_string(s, units);
    std::string out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

// The tokens of passes walks over text with one fresh token, as "start-end:type " each: what
// a thread sharing the segmenter answers.
inline std::string token_spans(u_tokenizer_o *segmenter, const std::u16string &text, int passes)
{
    utoken *token = get_token_u_tokenizer_o(segmenter);
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    std::string answer;
    for (int pass = 0; pass < passes; pass++)
        for (utoken *t = first_token_u_tokenizer_o(segmenter, token, units); t != nullptr;
             t = next_token_u_tokenizer_o(segmenter, token, units))
            answer += std::to_string(t->start) + "-" + std::to_string(t->end) + ":" + std::to_string(t->type) + " ";
    rm_token_u_tokenizer_o(segmenter, token, 0);
    return answer;
}

}  // namespace chinese_utf8_support
