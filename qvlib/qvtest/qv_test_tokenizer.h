// A small tokenizer kind for tests of what consumes tokens: words are runs of bytes
// between blanks and the marks ". , ! ? ;", each mark is a token of its own of type
// TOKEN_PUNCT, and ". ! ?" end a sentence. Nothing else decides, so a test can count the
// words, marks and sentences of its text by eye. Memory only: it has no file form.
#pragma once

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace qv_test {

inline bool is_blank_test_words(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
inline bool is_mark_test_words(char c) { return c != 0 && strchr(".,!?;", c) != nullptr; }

inline token *next_test_words(tokenizer_o *, token *t, const char *text)
{
    int32_t pos = t->progress;
    while (is_blank_test_words(text[pos]))
        pos++;
    if (text[pos] == 0)
        return nullptr;
    int32_t end = pos;
    if (is_mark_test_words(text[pos])) {
        t->type = TOKEN_PUNCT;
    } else {
        while (text[end + 1] != 0 && !is_blank_test_words(text[end + 1]) && !is_mark_test_words(text[end + 1]))
            end++;
        t->type = TOKEN_DEFAULT;
    }
    t->start = pos;
    t->end = end;
    t->sentence_end = text[pos] == '.' || text[pos] == '!' || text[pos] == '?';
    strncpy_d_string(t->text, text + pos, static_cast<uint64_t>(end - pos + 1));
    t->progress = end + 1;
    return t;
}

// The word of text after from for the kinds that cut at blanks (' ') alone: blanks skipped,
// then [*start, *end) up to the next blank, where each byte of marks is a word by itself and
// ends the one before it. false at the text's end.
inline bool blank_word_test_words(const char *text, int32_t from, const char *marks, int32_t *start, int32_t *end)
{
    int32_t pos = from;
    while (text[pos] == ' ')
        pos++;
    if (text[pos] == 0)
        return false;
    int32_t last = pos + 1;
    if (strchr(marks, text[pos]) == nullptr)
        while (text[last] != 0 && text[last] != ' ' && strchr(marks, text[last]) == nullptr)
            last++;
    *start = pos;
    *end = last;
    return true;
}

// t made the whole word [start, end) of text, the next one read after it.
inline token *take_word_test_words(token *t, const char *text, int32_t start, int32_t end)
{
    t->start = start;
    t->end = end - 1;
    strncpy_d_string(t->text, text + start, static_cast<uint64_t>(end - start));
    t->progress = end;
    return t;
}

// The slots of a tokenizer kind that only cuts words: `Next` reads the token after
// t->progress, the first token starts the text over, and tokens carry nothing of their own
// to free or copy. Kinds that do can replace the token slots afterwards.
template <token *(*Next)(tokenizer_o *, token *, const char *)>
tokenizer_o_slots plain_tokenizer_slots()
{
    return {
        .first_token = [](tokenizer_o *tk, token *t, const char *text) {
            t->progress = 0;
            return Next(tk, t, text);
        },
        .next_token = Next,
        .rm = [](tokenizer_o *tk, int32_t owner) {
            if (release_use_tokenizer_o(tk, owner))
                qv_free(tk);
        },
        .getToken = [](tokenizer_o *) { return init_token(); },
        .rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); },
        .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
    };
}

// A new tokenizer object of the test kind (count 1); release with rm_tokenizer_o.
inline tokenizer_o *make_test_words_tokenizer()
{
    tokenizer_o *tk = init_tokenizer_o_of_kind(0x7e57, plain_tokenizer_slots<next_test_words>());
    if (tk != nullptr)
        tk->count = 1;
    return tk;
}

}  // namespace qv_test
