// rux_build_feed: where the index build takes its documents from, and the small collection
// the build is run on until the full index builder delivers documents itself: an in-memory
// list (other feeds fill the same slots). Text is cut into contexts at
// '.', '!', '?' and blank lines, and into tokens at every byte that is not a letter, a digit
// or part of a multi-byte character; tokens are lowercased byte by byte.
#pragma once

#include <cstdint>

struct d_string;
struct tokenizer_o;
struct rux_build_feed;

// One document (one field part of a collection document), valid until the next call.
struct rux_feed_doc {
    const char *url;               // non-null: the document opens a new virtual document
    uint32_t date;                 // of the new virtual document
    const char *info;              // its info text ("name=value" lines), or null
    uint32_t field;                // standard field number
    const char *text;              // the field's text, NUL-ended
    uint32_t nb_bools;             // Boolean terms of the new virtual document
    const char *const *bool_fields;
    const char *const *bool_values;
};

// The feed: a slot record. next fills doc and gives 1, or 0 at the end of the collection.
struct rux_build_feed {
    int (*next)(rux_build_feed *feed, rux_feed_doc *doc);
    void (*rewind)(rux_build_feed *feed);   // back to the first document
    void (*free)(rux_build_feed *feed);
    void *state;
    uint32_t nb_std_fields;        // the configured standard field names
    char **std_fields;
    int32_t wildcard_field;        // field whose words go to the wildcard word list; -1: none
    tokenizer_o *tokenizer;        // the collection's tokenizer the index keeps (owned; one use per index)
};

void rm_rux_build_feed(rux_build_feed *feed);   // null passes through

// The in-memory list. Field names are copied; -1 as wildcard field: none. Null when no memory.
rux_build_feed *init_memory_rux_build_feed(const char *const *std_fields, uint32_t nb_std_fields,
                                           int32_t wildcard_field);
// Appends a document; url null continues the current virtual document (the first document
// must carry one). 1, or 0 when no memory or when the first document has no URL.
int add_doc_memory_rux_build_feed(rux_build_feed *feed, const char *url, uint32_t date, uint32_t field,
                                  const char *text);
// Adds a Boolean term to the last virtual document added. 1, or 0 when there is none.
int add_bool_memory_rux_build_feed(rux_build_feed *feed, const char *field, const char *value);

// The contexts and tokens of a text. Calls on_context(arg) before the tokens of each
// context that has any, and on_token(arg, word, length) for each token (word lowercased,
// not NUL-ended).
void tokenize_rux_build_feed(const char *text, void (*on_context)(void *arg),
                             void (*on_token)(void *arg, const char *word, uint32_t length), void *arg);
