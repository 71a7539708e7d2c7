// sentence_tkzo: cuts a text into sentences and hands them out one at a time in a reusable
// sentence token. Word mode assembles sentences from a word tokenizer's tokens (the
// tokenizer says where a sentence ends; sentence_iteration.h walks them); break mode
// matches a phrase matcher of sentence-break strings once over the text and hands out
// the stretches between its occurrences. Stored inside many other files (".stkzo" on its
// own), with a memory image.
//
// A built sentence tokenizer is read-only and shared between threads; a sentence token and
// the ltk_engine handed to the iteration belong to one thread. Use counts are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct fpat;
struct image_extent;
struct ltk_engine;
struct plmr;
struct token;
struct tokenizer_o;

constexpr int32_t SENTENCE_TKZO_TYPE = 9238743;         // record tag and ".stkzo" file type
constexpr int32_t SENTENCE_TKZO_TOKENIZER_MARK = 8872393;
constexpr int32_t SENTENCE_TKZO_MATCHER_MARK = 23984738;
constexpr int32_t SENTENCE_TKZO_KEEP_BREAKS_SINCE = 20041207;   // a set date before it writes version 2
constexpr uint32_t SENTENCE_TEXT_ROOM = 1000;
constexpr uint32_t SENTENCE_TABLE_ROOM = 100;
constexpr uint32_t SENTENCE_MAX_DISTANCE = 1000;   // word mode cuts at a token starting this far in
constexpr int32_t SENTENCE_BREAK_NEVER = 3;        // information number of entries that never end a sentence
constexpr int32_t SENTENCE_BREAK_INFO = 5;         // given to every break of a configuration string

struct sentence_tkzo {
    int32_t count;                // use count
    int32_t owner;                // owner tag; -1 on a record rebuilt over an image
    tokenizer_o *word_tokenizer;  // word mode when present; counted
    fpat *break_matcher;          // break mode; counted
    int32_t keep_breaks;          // 1: a break belongs to the sentence it ends
    int32_t on_heap;              // 1 on a record rebuilt without a caller's region; 0 in images
};
// The record opens its memory image as laid out here; the pointers then hold places.
static_assert(sizeof(sentence_tkzo) == 32);
static_assert(offsetof(sentence_tkzo, word_tokenizer) == 8 && offsetof(sentence_tkzo, break_matcher) == 16);
static_assert(offsetof(sentence_tkzo, keep_breaks) == 24);

struct sentence_token {
    int32_t count;
    int32_t owner;
    uint32_t start;            // first byte of the sentence in the text
    uint32_t end;              // word mode: its last byte; break mode: one past it
    d_string *text;            // the sentence's bytes
    token *word_token;         // word mode: the last token taken; null in break mode
    uint32_t current_break;    // break mode: the occurrence ending the current sentence
    uint32_t break_count;      // break mode: occurrences in the text
    d_string *skipped;         // break mode: bytes between the previous sentence and this one
    dl_tab *break_positions;   // break mode: first and last byte of each occurrence
    dl_tab *break_infos;       // break mode: information number of each occurrence
    uint32_t text_length;      // break mode
    int32_t no_length_cut;     // word mode: nonzero lifts the 1000-byte cut
    token *scan_token;         // word mode: the token a pass walks with, made on first use and kept
};

// ---------------------------------------------------------------- construction
sentence_tkzo *init_sentence_tkzo();   // all fields 0; null when memory ran out
// Word and break mode over one object, taking a use of it; null when memory ran out.
sentence_tkzo *build_sentence_tkzo(tokenizer_o *word_tokenizer);
sentence_tkzo *build_fpat_sentence_tkzo(fpat *matcher);
// Break mode over a matcher of the numbered dictionary at path; null when none was built.
sentence_tkzo *build_from_config_fpat_sentence_tkzo(const char *path);
sentence_tkzo *build_from_config_sentence_tkzo(const char *path);
// Break mode over the break strings of config cut at separator (null: ","); a backslash
// before a, b, f, n, r or t is that control byte, before anything else both bytes stay.
// Null after "Unable to build sentence tokenizer".
sentence_tkzo *build_from_config_str_sentence_tkzo(const char *config, const char *separator);
// The entries a configuration string holds, as build_from_config_str_sentence_tkzo cuts them
// (appended to entries); 1, or 0 when memory ran out.
int split_config_str_sentence_tkzo(d_strings *entries, const char *config, const char *separator);
void add_count_sentence_tkzo(sentence_tkzo *st);
// Nothing unless owner matches; above a count of 1 the count drops; otherwise the tokenizer
// and matcher are released with owner and the record freed. Null passes.
void rm_sentence_tkzo(sentence_tkzo *st, int32_t owner);
// Glue dashes inside words when the word tokenizer is of the grammar kind; else nothing.
void set_glue_dashes_sentence_tkzo(sentence_tkzo *st);

// ---------------------------------------------------------------- files
// The record (layout in sentence_tkzo_io.cpp): version 2 under a set compatibility date
// before 20041207, else 3. 1, or 0 on a write error or an embedded object's failure.
int write_sentence_tkzo(FILE *file, const sentence_tkzo *st);
// A record of version 1, 2 or 3 (its sub-objects with one use taken); null after
// "Incorrect file type", "Unknown version", a cut record or a sub-object's own error.
sentence_tkzo *read_sentence_tkzo(FILE *file);
// A ".stkzo" file: null after "Unable to open %s." or "Incorrect file type in %s.".
sentence_tkzo *load_sentence_tkzo(const char *path);
// The ".stkzo" file: header (version 1, SENTENCE_TKZO_TYPE) and record; 1 or 0.
int save_sentence_tkzo(const char *path, const sentence_tkzo *st);

// ---------------------------------------------------------------- sentence tokens
// A token fit for the mode; null when memory ran out.
sentence_token *get_token_sentence_tkzo(const sentence_tkzo *st);
sentence_token *init_sentence_token(tokenizer_o *word_tokenizer);
void rm_token_sentence_tkzo(sentence_token *t, const sentence_tkzo *st, int32_t owner);
void rm_sentence_token(tokenizer_o *word_tokenizer, sentence_token *t, int32_t owner);
void free_tkz_sentence_token(tokenizer_o *word_tokenizer, sentence_token *t, int32_t owner);

// ---------------------------------------------------------------- iteration
// The first and next sentences of a NUL-terminated text; the token, or null at the end
// (or for an empty text). engine is the caller's per-thread pool (word mode; break mode
// takes null).
sentence_token *first_token_sentence_tkzo(sentence_token *t, const char *text, const sentence_tkzo *st,
                                          ltk_engine *engine);
sentence_token *next_token_sentence_tkzo(sentence_token *t, const char *text, const sentence_tkzo *st,
                                         ltk_engine *engine);
// Break mode only (word mode: null after "Cannot handle a sentence tokenizer with an embedded
// word tokenizer"). length QV_NONE: up to the NUL; maximum QV_NONE: no limit. The next forms
// ignore length: the first call's holds. A sentence cut at the maximum is continued from
// the byte at the cut.
sentence_token *first_token_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                 const sentence_tkzo *st, ltk_engine *engine);
sentence_token *first_token_maxlen_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                        uint32_t maximum, const sentence_tkzo *st,
                                                        ltk_engine *engine);
sentence_token *next_token_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                const sentence_tkzo *st, ltk_engine *engine);
sentence_token *next_token_maxlen_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                       uint32_t maximum, const sentence_tkzo *st,
                                                       ltk_engine *engine);
// The break-mode walk over break_positions and break_infos as the matcher left them
// (break_count of them): what the first and next calls do after matching.
sentence_token *first_break_sentence_token(sentence_token *t, const char *text, uint32_t length, uint32_t maximum,
                                           int32_t keep_breaks);
sentence_token *next_break_sentence_token(sentence_token *t, const char *text, uint32_t maximum,
                                          int32_t keep_breaks);

const char *get_buff_sentence_token(const sentence_token *t);
const char *get_skipped_string_sentence_token(const sentence_token *t);   // "" in word mode
uint32_t get_start_sentence_token(const sentence_token *t);
uint32_t get_end_sentence_token(const sentence_token *t);

// Whole texts. Cells 2i and 2i + 1 of positions: start and end of sentence i (end as the
// mode reports it); the number of sentences, 0 for a null sentence tokenizer.
uint32_t get_char_pos_sentence_tkzo(dl_tab *positions, const sentence_tkzo *st, const char *text);
// String i of sentences: the text of sentence i (appended); the number of sentences.
uint32_t split_sentence_tkzo(d_strings *sentences, const sentence_tkzo *st, const char *text);

// ---------------------------------------------------------------- memory image
// The 32-byte record (places instead of pointers), then at multiples of 8 the tokenizer's
// image and the matcher's image, each when present.
uint64_t mem_sentence_tkzo(const sentence_tkzo *st);
uint64_t serialize_sentence_tkzo(void *buffer, const sentence_tkzo *st);   // zero-filled, mem_ bytes; bytes used
uint64_t serialize_to_file_sentence_tkzo(FILE *file, const sentence_tkzo *st);   // 0 on failure
// A record rebuilt over the image (from pool when given; owner -1) with its tokenizer and
// matcher rebuilt over theirs. Null after the corruption error or when no memory.
sentence_tkzo *offset_pointers_sentence_tkzo_with_plmr(const void *image, const image_extent *extent, plmr *pool);
sentence_tkzo *offset_pointers_sentence_tkzo(const void *image, const image_extent *extent);
// Gives back what relocation took outside any region for the word tokenizer (through its
// rm_client_shmem slot), then frees a record rebuilt without a caller's region with its
// region; a record in a caller's region stays there. Records not over an image: nothing.
void rm_client_shmem_sentence_tkzo(sentence_tkzo *st);
