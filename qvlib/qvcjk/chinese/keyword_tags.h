// keyword_tags: the most characteristic words of a UTF-8 text, picked as its tags. The text
// is walked paragraph by paragraph and sentence by sentence, each sentence cut by a tagging
// tokenizer; each distinct word is scored by its part-of-speech tags (through a weights file
// or built-in rules favouring proper nouns and capitalised Latin words) and by how many
// paragraphs and sentences it reaches. Offered to embedding hosts. The tagger and its weights
// are read-only while tagging; each thread brings its own engine and result.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_strings;
struct dt_engine;
struct dl_tab;
struct sheap;
struct token;
struct tokenizer_o;

constexpr int32_t CTAG_NO_LIMIT = 100000000;   // a tags-wanted count at or above it keeps every word

struct ctag {
    tokenizer_o *tokenizer;    // one use held
    d_strings *weight_names;   // tag-name prefixes, in file order
    dl_tab *weights;           // parallel to the names
    uint32_t nb_weights;
};

struct ctag_context {
    int32_t nb_tags;   // tags wanted; 0 after creation
};

// One word's running score; the selection compares these.
struct ctag_cell {
    int32_t score;
    const char *word;   // into the engine's word list, valid during one call
};

struct ctag_engine {
    dt_engine *pools;
    sheap *heap;
    ctag_cell *cells;
    uint32_t cell_room;
};

struct ctag_result {
    d_strings *words;
    dl_tab *scores;   // parallel to the words
    uint32_t count;
};

// Life cycles; init_ gives null when memory ran out. free_ctag releases the tokenizer (its
// rm slot), the names and the weights. Null passes every free_.
ctag *init_ctag();
void free_ctag(ctag *tagger);
ctag_context *init_ctag_context();
void free_ctag_context(ctag_context *context);
ctag_engine *init_ctag_engine();
void free_ctag_engine(ctag_engine *engine);
ctag_result *init_ctag_result();
void free_ctag_result(ctag_result *result);
void clear_ctag_result(ctag_result *result);

// Stores the tokenizer and takes one use of it (a previous one is released).
void set_tokenizer_ctag(ctag *tagger, tokenizer_o *tokenizer);
// Appends the weights of the file: lines "tag,weight", the tag before the first ',', the
// decimal weight after it; empty lines and lines without ',' ignored. Nothing when the file
// cannot be opened. 1, or 0 when it could not be opened or memory ran out.
int load_tag_weight_ctag(ctag *tagger, const char *path);
// The same over length bytes of text (no terminator needed). A weight past the int32 range
// keeps the nearest bound.
int parse_tag_weight_ctag(ctag *tagger, const char *text, size_t length);
// The reading both keyword taggers share: the "tag,weight" lines of length bytes of text
// appended to the parallel tables names and weights, which hold *count entries (raised per
// entry). 1, or 0 when memory ran out; the tables stay paired either way.
int append_tag_weight_lines(d_strings *names, dl_tab *weights, uint32_t *count, const char *text, size_t length);

// The tag text of a token: the tagging tokenizer's tag of the word just given, or for other
// kinds the token's categories; "" when it has none.
const char *token_tags_ctag(const tokenizer_o *tokenizer, const token *t);

// Fills result (cleared first) with the best words of text, by decreasing score, words of
// equal score in byte order of their text; cut at the first score 0. The words kept.
uint32_t compute_tags_ctag(ctag_result *result, const char *text, const ctag_context *context, const ctag *tagger,
                           ctag_engine *engine);

// Over two ctag_cell pointers: < 0 when a ranks below b (lower score, or equal score and a
// text that sorts after b's).
int my_compare(const void *a, const void *b);
