// Tagging with the pattern tagger: a string (through the wrapped tagger, or cut with the
// tokenizer and tagged sentence by sentence with the own-form patterns), a sentence, a
// file, or a sentence turned into a chain automaton of syntax-class members. The caller's
// encoding comes from an htagger_context; per-call state from a per-thread htagger_engine.
#pragma once

#include <cstdint>
#include <cstdio>

struct dt_engine;
struct fso;
struct hash_string;
struct hntagger_engine;
struct htag_info;
struct htagger;
struct htagger_result;
struct match_infos;
struct mrph_engine;
struct sent_info;
struct sent_info_tags;
struct sentence_tkzo;
struct tokenizer_o;

struct htagger_context {
    int32_t encoding;                // caller's encoding; 0: the text is used unchanged
};

struct htagger_engine {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    struct mrph_engine *mrph_engine;        // strings, integer tables, sentences
    match_infos *matches;            // matches of the current sentence
    htag_info *info;                 // working record of the current sentence
    struct hntagger_engine *hntagger_engine;    // for wrapped taggers
    struct dt_engine *dt_engine;            // container scratch
};

htagger_context *init_htagger_context();
void free_htagger_context(htagger_context *context);
void set_encoding_htagger_context(htagger_context *context, int32_t encoding);
int32_t get_encoding_htagger_context(const htagger_context *context);

htagger_engine *init_htagger_engine();
void rm_htagger_engine(htagger_engine *engine, int32_t owner);
void set_case_insensitive_htagger_engine(htagger_engine *engine, int flag);   // wrapped taggers only
// Binds the engine's working record to a tagger's tokenizer, taking a use of it (counted
// atomically: engines of several threads bind to one shared tokenizer), or with null lets
// it go. The record's sentences hold tokens of the tokenizer they were cut with, so they go
// with it and fresh ones come. 1, or 0 when memory ran out (nothing changed).
int bind_tokenizer_htagger_engine(htagger_engine *engine, tokenizer_o *tokenizer);

// The number of words. lexicon, tokenizer (replaces the tagger's for this call) and
// sentence_tokenizer (wrapped taggers only) may be null.
uint32_t tag_string_htagger(htagger_result *result, const char *text, hash_string *lexicon,
                            const htagger *tagger, htagger_engine *engine, tokenizer_o *tokenizer,
                            const sentence_tkzo *sentence_tokenizer);
uint32_t tag_string_with_context_htagger(htagger_result *result, const char *text, hash_string *lexicon,
                                         const htagger *tagger, const htagger_context *context,
                                         htagger_engine *engine, tokenizer_o *tokenizer,
                                         const sentence_tkzo *sentence_tokenizer);
// Own form: the tags of the sentence's words; 1.
int tag_sent_info_htagger(sent_info_tags *tags, const sent_info *sentence, hash_string *lexicon,
                          const htagger *tagger, htagger_engine *engine);
// One line "word(tag,root) ..." per input line with words; 1, or 0 for a wrapped tagger or
// when the output could not be written whole.
int tag_file_htagger(FILE *out, FILE *in, hash_string *lexicon, const htagger *tagger);
// The sentence as a chain of its words' class members ("year" beside "num" up to 3000);
// the number of words.
uint32_t tag_fso_htagger(fso *automaton, const sent_info *sentence, hash_string *lexicon,
                         const htagger *tagger, htagger_engine *engine);
