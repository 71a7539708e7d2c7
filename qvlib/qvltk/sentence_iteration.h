// sentence_iteration: sentences cut with nothing but a word tokenizer. A sentence runs from
// its first token to the first token the tokenizer marks as ending a sentence, cut at a
// token starting 1000 bytes or more into it (unless the token says no_length_cut), and
// keeps a closing quotation mark with the sentence it closes. The first sentence starts at
// offset 0; later ones at their first token, so bytes between sentences belong to none.
// Also lines, the first sentence end of a text and sentences read from a file across lines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvltk/sentence_tkzo.h"

struct d_string;
struct dl_tab;
struct ltk_engine;
struct sentence_token;
struct tokenizer_o;

// The first and next sentence of the NUL-terminated text into t (start, end as the last
// byte, text); t, or null when no token is left. Every call of a pass takes the same text.
// The engine is not used.
sentence_token *first_sentence_token(sentence_token *t, const char *text, tokenizer_o *tk, ltk_engine *engine);
sentence_token *next_sentence_token(sentence_token *t, const char *text, tokenizer_o *tk, ltk_engine *engine);
// Lines instead of sentences: each ends at its LF (included) or the text's last byte.
sentence_token *first_line_sentence_token(sentence_token *t, const char *text);
sentence_token *next_line_sentence_token(sentence_token *t, const char *text);
// Cell index + i of out becomes t's start + local[i], for i below n (offsets inside the
// sentence made offsets in the text). 1, or 0 when out could not grow.
int map_local_to_global_sentence_token(dl_tab *out, uint32_t index, const int32_t *local, uint32_t n,
                                       const sentence_token *t);
// The last byte of the first token that ends a sentence, or 0 when none does.
int32_t end_sentence_tokenizer_o(const char *text, tokenizer_o *tk, ltk_engine *engine);
// The next sentence of the file into sentence (rebuilt each call), lines joined by a space.
// line and position (0 at the start) carry the reading between calls. 1 with a sentence;
// the text after the file's last sentence end comes as a last sentence; 0 at the end.
int fgets_sentence_tokenizer_o(d_string *sentence, FILE *file, d_string *line, int32_t *position, tokenizer_o *tk,
                               ltk_engine *engine);
// Every sentence of in, each followed by "\n", onto out. 0.
int tokenize_sentences_file_tokenizer_o(FILE *out, FILE *in, tokenizer_o *tk);

// Every sentence (or, by_lines, every line) of text in order, each given to visit with its
// cursor; visit answers false to stop. False when visit refused one or the cursor could not
// be made.
template <typename Visit>
bool for_each_sentence_token(const char *text, tokenizer_o *tk, bool by_lines, Visit visit)
{
    sentence_token *s = init_sentence_token(tk);
    if (s == nullptr)
        return false;
    bool ok = true;
    for (sentence_token *at = by_lines ? first_line_sentence_token(s, text) : first_sentence_token(s, text, tk, nullptr);
         at != nullptr && ok;
         at = by_lines ? next_line_sentence_token(s, text) : next_sentence_token(s, text, tk, nullptr))
        ok = visit(at);
    rm_sentence_token(tk, s, 0);
    return ok;
}
