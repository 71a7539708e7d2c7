// A tokenizer that reads each token's tags from the text: "word/TAG,TAG" between blanks,
// the tags landing in the token's categories, so a case states its words and tags in one line.
#pragma once

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/tokenizer_o.h"

namespace keyword_tags_support {

inline token *next_tagged_word(tokenizer_o *, token *t, const char *text)
{
    int32_t pos = 0, end = 0;
    if (!qv_test::blank_word_test_words(text, t->progress, "", &pos, &end))
        return nullptr;
    const char *slash = static_cast<const char *>(memchr(text + pos, '/', static_cast<size_t>(end - pos)));
    const int32_t word_end = slash != nullptr ? static_cast<int32_t>(slash - text) : end;
    strncpy_d_string(t->text, text + pos, static_cast<uint64_t>(word_end - pos));
    clear_d_string(t->categories);
    if (slash != nullptr)
        strncpy_d_string(t->categories, slash + 1, static_cast<uint64_t>(end - word_end - 1));
    t->start = pos;
    t->end = end - 1;
    t->progress = end;
    return t;
}

// The plain test slots, with tokens that bring a categories string of their own.
inline tokenizer_o *tagged_word_tokenizer()
{
    static const tokenizer_o_slots slots = [] {
        tokenizer_o_slots s = qv_test::plain_tokenizer_slots<next_tagged_word>();
        s.getToken = [](tokenizer_o *) {
            token *t = init_token();
            if (t != nullptr)
                t->categories = init_d_string(20);
            return t;
        };
        s.rmToken = [](tokenizer_o *, token *t, int32_t owner) {
            free_d_string(t->categories);
            t->categories = nullptr;
            rm_token(t, owner);
        };
        s.cpToken = nullptr;
        return s;
    }();
    return init_tokenizer_o_of_kind(0x7a95, slots);
}

}  // namespace keyword_tags_support
