// Test and benchmark support of the Thai tokenizer: a thai_utkzo from (word, parts) pairs,
// the parts being the info string of the word ("" for a plain word: its own length), with
// punctuation strings for the sentence tokenizer and the validator made from the words (or
// from another list). Header-only and free of GoogleTest. The kinds must be registered first
// (register_qvcjk_kinds).
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/thai/thai_sent_utkzo.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/thai/thai_validator.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/temp_files.h"
#include "qvuni/u_tokenizer.h"

namespace thai_support {

struct entry {
    std::u16string word;
    std::string parts;   // "2/3"; empty: the word's own length
};

// The punctuation automaton of the strings (each accepting with type 1); null on failure.
inline fso *punctuation_fso(const std::vector<std::u16string> &marks)
{
    std::vector<std::pair<std::u16string, uint32_t>> lines;
    for (const auto &m : marks)
        lines.emplace_back(m, 0);
    return qv_cmdic::numbered_word_fso(lines);
}

inline thai_validator *validator_of(const std::vector<std::u16string> &words)
{
    thai_validator *v = init_thai_validator();
    if (v == nullptr)
        return nullptr;
    for (const auto &w : words) {
        std::u16string z = w;
        add_valid_word_thai_validator(v, reinterpret_cast<const uint16_t *>(z.c_str()));
    }
    return v;
}

// A tokenizer over the entries; the validator from valid_words, or from the entries' words
// when valid_words is null. Info strings are not checked (a test may want a damaged one).
// Null on failure.
inline thai_utkzo *make_thai_utkzo(const std::vector<entry> &entries, const std::vector<std::u16string> &marks = {},
                                   const std::vector<std::u16string> *valid_words = nullptr)
{
    thai_utkzo *tk = init_thai_utkzo();
    if (tk == nullptr)
        return nullptr;
    std::unordered_map<std::string, uint32_t> numbers;
    std::vector<std::pair<std::u16string, uint32_t>> lines;
    std::vector<std::u16string> words;
    for (const auto &e : entries) {
        const std::string parts = e.parts.empty() ? std::to_string(e.word.size()) : e.parts;
        auto [it, added] = numbers.emplace(parts, static_cast<uint32_t>(numbers.size()));
        if (added)
            d_strings_add_str(tk->infos, parts.c_str());
        lines.emplace_back(e.word, it->second);
        words.push_back(e.word);
    }
    tk->nb_infos = static_cast<int32_t>(numbers.size());
    tk->dictionary = qv_cmdic::numbered_word_fso(lines);
    tk->sentences = init_thai_sent_utkzo();
    if (tk->sentences != nullptr)
        tk->sentences->punctuation = punctuation_fso(marks.empty() ? std::vector<std::u16string>{u"\u0E2F\u0E2F"} : marks);
    tk->validator = validator_of(valid_words != nullptr ? *valid_words : words);
    if (tk->dictionary == nullptr || tk->sentences == nullptr || tk->sentences->punctuation == nullptr ||
        tk->validator == nullptr) {
        rm_thai_utkzo(tk, 0);
        return nullptr;
    }
    index_thai_utkzo(tk);
    return tk;
}

// Every word of text, as "first-last:text" joined by " | " (texts in UTF-8).
inline std::string words_of(u_tokenizer_o *shell, utoken *token, const std::u16string &text)
{
    std::string out;
    const auto *t16 = reinterpret_cast<const uint16_t *>(text.c_str());
    for (utoken *t = first_token_u_tokenizer_o(shell, token, t16); t != nullptr;
         t = next_token_u_tokenizer_o(shell, token, t16)) {
        if (!out.empty())
            out += " | ";
        std::u16string w(reinterpret_cast<const char16_t *>(t->text->buff), t->text->length);
        out += std::to_string(t->start) + "-" + std::to_string(t->end) + ":" + j_mdic_test::utf8_of(w);
    }
    return out;
}

// A fresh private temporary directory (owner-only, under the caller's temporary directory),
// for the unknown-words file; empty when none can be made.
inline std::string private_tempdir()
{
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return std::string();
    const char *made = qv_tempdir_in(nullptr, name);
    std::string dir = made != nullptr ? made : "";
    free_d_string(name);
    return dir;
}

}  // namespace thai_support
