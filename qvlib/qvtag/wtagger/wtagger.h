// wtagger: the weighted word tagger: a word dictionary turns a sentence lattice (expanded by
// an optional bottom-up word grammar) into tag alternatives, a weighted tag automaton scores
// them and the best path gives each word its tags. The record, its life cycle, stream form
// and settings; tagging is in wtagger_tag.h, the matcher form in wtagger_matcher.h, images
// in wtagger_image.h. A built, read or mapped tagger is read-only and shared by threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct botup_gram_word;
struct fso;
struct lingp_info;
struct tokenizer_o;
struct wdic;

constexpr int32_t WTAGGER_TYPE = 430238;            // type word of the record and of the file header
constexpr int32_t WTAGGER_VERSION = 3;              // the layout write_wtagger writes
constexpr int32_t WTAGGER_GRAMMAR_TAG = 3930843;    // a word grammar follows
constexpr int32_t WTAGGER_ABSENT = 100000000;       // no grammar

// The tagger, fields in image order (32 bytes). Each part holds a use for the record.
struct wtagger {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag; -1 in a header rebuilt over an image
    struct wdic *dictionary;        // words, lexicon alphabet, tokenizer, word separator
    fso *model;                     // weighted tag automaton over the lexicon alphabet
    botup_gram_word *grammar;       // or null
};
static_assert(sizeof(wtagger) == 32);
static_assert(offsetof(wtagger, dictionary) == 8 && offsetof(wtagger, model) == 16);
static_assert(offsetof(wtagger, grammar) == 24);

// Life cycle.
// A new tagger over the three parts (grammar may be null), a use taken of each whose owner
// is 0. With a grammar the dictionary is relabelled onto band 0 of the grammar's pattern
// automaton (unify_alph_wdic) and that alphabet is the lexicon's; the model is made to use
// the lexicon alphabet. Null when dictionary or model is null (argument warning), after a
// unification error or without memory.
wtagger *build_wtagger(wdic *dictionary, fso *model, botup_gram_word *grammar);
// With 2 uses or more the count drops when owner matches; otherwise, whatever the owner, the
// parts are released (owner 0) and the record freed. Null passes. Not for a header rebuilt
// over an image (rm_offset_wtagger).
void rm_wtagger(wtagger *t, int32_t owner);

// Access (borrowed).
tokenizer_o *get_tokenizer_o_wtagger(const wtagger *t);   // the dictionary's tokenizer, or null

// Marks the lexicon alphabet's size, and drops every letter added since the mark. Tagging no
// longer adds letters there (its letters go to a per-thread overlay); these stay for callers
// that add letters themselves. Nothing for a null tagger.
void set_point_wtagger(wtagger *t);
void reset_wtagger(wtagger *t);

// Streams. Record layout (little-endian int32):
//   430238 type, 3 version, the dictionary (write_wdic), the model (its write slot),
//   3930843 then write_botup_gram_word | 100000000.
// Version 2 has a tokenizer record before the grammar marker, version 1 a tokenizer record
// and no grammar; both are read, their tokenizer skipped.
// 1, or 0 on a write error.
int write_wtagger(FILE *file, const wtagger *t);
// A new tagger (each part with one use). Null after "Incorrect file type.", "Unknown
// version.", "Truncated wtagger stream.", "Unknown wtagger grammar marker (%d)." or a
// part reader's error; nothing read is left behind.
wtagger *read_wtagger(FILE *file);
// Writes path ("wb"): the file header (1, 430238) and the record; 1, or 0 after "I can't
// open %s for writing.\n" or a write error (the partial file removed).
int save_wtagger(const char *path, const wtagger *t);
// Opens path "rb"; a tagger when the header's type is 430238, else null (also when the file
// cannot be opened). The file is closed.
wtagger *load_wtagger(const char *path);
// The tagger the settings name (get_wtagger_lingp_info). Null after "No wtagger
// specified.", "I can't open the wtagger %s.", "Unknown wtagger file type in %s." or the
// reader's error (all code 0).
wtagger *get_specified_wtagger_lingp_info(const lingp_info *settings);
