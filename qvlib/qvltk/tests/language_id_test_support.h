// Shared fixtures of the word-list identifier's tests: word automata from lists, small
// identifiers over generated words, and a character-class tokenizer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace lid_test {

using Words = lid_words::Words;

using lid_words::words_fso;

struct Language {
    int32_t number;
    Words words;
};

// The identifier over the languages, the automata released again.
inline language_id *build(const std::vector<Language> &languages)
{
    lid_words::Languages given;
    for (const Language &l : languages)
        given.emplace_back(l.number, l.words);
    return lid_words::build_identifier(given);
}

// n three-letter words after the letter: "eaa", "eab", ...
inline Words generated(char letter, size_t n)
{
    Words words;
    for (size_t i = 0; i < n; i++)
        words.push_back(std::string(1, letter) + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26));
    return words;
}

// The set of a word as language numbers; empty when it is not accepted.
inline std::vector<int32_t> languages_of(const language_id *lid, const char *word)
{
    uint32_t n = 0;
    const int32_t *set = languages_of_set_language_id(lid, set_of_word_language_id(lid, word), &n);
    return set == nullptr ? std::vector<int32_t>{} : std::vector<int32_t>(set, set + n);
}

// A tokenizer of the class text, released at the end.
struct ClassTokenizer {
    explicit ClassTokenizer(const char *classes) : tk(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(classes)))
    {
    }
    ~ClassTokenizer() { rm_tokenizer_o(tk, tk->owner); }
    ClassTokenizer(const ClassTokenizer &) = delete;
    ClassTokenizer &operator=(const ClassTokenizer &) = delete;
    tokenizer_o *tk;
};

class LanguageIdTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

}  // namespace lid_test
