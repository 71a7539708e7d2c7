// sentence_walk: the sentence and token loop of the dictionary taggers that tag sentence by
// sentence: the sentence tokenizer cuts the text, the word tokenizer each sentence, and every
// token is handed on with its positions in the whole text. Without a sentence tokenizer the
// text is one sentence.
#pragma once

#include <cstdint>

struct sentence_tkzo;
struct token;
struct tokenizer_o;

// What the loop hands on. token_: one token; start and end are its first and last byte in the
// whole text. sentence_end: after the last token of a sentence. Either may return false to
// stop the walk.
class sentence_walker {
  public:
    virtual ~sentence_walker() = default;
    virtual bool token_(const token *t, int32_t start, int32_t end) = 0;
    virtual bool sentence_end() { return true; }
};

// Walks every token of every sentence of text. false when memory ran out (raised) or a
// walker's call stopped the walk.
bool walk_sentences(const char *text, const sentence_tkzo *sentences, tokenizer_o *tokenizer, sentence_walker &walker);
