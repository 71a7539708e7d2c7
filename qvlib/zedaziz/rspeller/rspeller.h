// rspeller: the dictionary speller that the query speller keeps under each dictionary key.
// It wraps one thread speller and adds the word lists that steer its corrections
// (variations, frequencies of words and of multi-word compounds, predefined compound
// corrections, a blacklist of suggestions). Made from a one-line configuration or its file
// (type 9872383), then read-only and shared by the query threads; each run brings its own
// context (per query) and engine (per thread). The spelling run is rspeller_spell.h, its
// result rspeller_result.h, its memory images rspeller_image.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct classifier;
struct classifier_engine;
struct d2_strings;
struct df_tab;
struct dt_engine;
struct fso;
struct long_info_heap;
struct plmr;
struct sent_info_engine;
struct thread_speller;
struct thread_speller_engine;
struct tokenizer_o;

constexpr int32_t RSPELLER_TYPE = 9872383;             // file header type and the body's first word
constexpr int32_t RSPELLER_VERSION = 3;                // written with time stamp 0 or from 20030729
constexpr int32_t RSPELLER_VERSION_SINCE = 20030729;   // below it: version 2 with a blacklist, else 1
constexpr int32_t RSPELLER_BLACKLIST_TAG = 1;          // version 3: a stored blacklist follows
constexpr uint32_t RSPELLER_DEFAULT_ENCODING = 3;      // ISO-8859-1
constexpr int32_t RSPELLER_MAPPED_OWNER = -1;          // a record rebuilt over a memory image
constexpr uint32_t RSPELLER_ENGINE_ROOM = 100;         // first room of the engine's tables

// In the order of its 144-byte memory image. Every object held has one use taken for it.
struct rspeller {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id; -1 over a memory image
    void *image_base;                    // address an image was laid out for
    void *image_map;                     // start of the mapping it was rebuilt from
    uint64_t image_length;
    plmr *image_pool;                    // region holding the rebuilt records
    uint32_t encoding;                   // encoding id of the dictionary; 3 ISO-8859-1
    uint32_t padding0;
    thread_speller *ts;                  // finite-state speller, accepted words, predefined corrections
    classifier *variations;              // word -> variants "a:b", or null
    classifier *reserved_list1;          // never filled; carried by images
    classifier *simple_freq;             // word -> decimal frequency, or null
    classifier *user_simple_freq;        // the same from the user, or null
    classifier *compound_freq;           // word or suggestion -> "w/_x;f:...", or null
    classifier *user_compound_freq;      // the same from the user, or null
    classifier *reserved_list2;          // never filled; released and carried by images
    classifier *compound_predefined;     // '/'-joined pattern -> replacements "a:b", or null
    int32_t has_blacklist;               // 1 when a blacklist was loaded or read
    uint32_t padding1;
    classifier *blacklist;               // '/'-joined patterns of rejected suggestions, or null
    uint32_t restrict_whitespace;        // 1: a suggestion with a blank needs a compound entry
    uint32_t padding2;
};
static_assert(sizeof(rspeller) == 144, "rspeller is its 144-byte image record");
static_assert(offsetof(rspeller, encoding) == 40 && offsetof(rspeller, ts) == 48);
static_assert(offsetof(rspeller, variations) == 56 && offsetof(rspeller, compound_predefined) == 112);
static_assert(offsetof(rspeller, has_blacklist) == 120 && offsetof(rspeller, blacklist) == 128);
static_assert(offsetof(rspeller, restrict_whitespace) == 136);

// Per-query settings; the query speller context holds one. Its 24 bytes are its image.
struct rspeller_context {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id
    uint32_t min_word_length;            // words of at most this many bytes are not spelled
    int32_t simple_spelling;             // not 0: no variations, frequencies or compounds
    int32_t enable_merges;               // not 0: adjacent words are tried joined
    int32_t correct_to_phrase;           // not 0: accepted words get suggestions too (spell mode)
};
static_assert(sizeof(rspeller_context) == 24);

// Per-thread scratch of a spelling run; never shared.
struct rspeller_engine {
    uint32_t count;                      // use count
    int32_t owner;                       // the thread id that may release it
    long_info_heap *queue;               // max heap ordering candidates by priority
    dt_engine *pool;                     // every scratch string and table of a run
    sent_info_engine *sentences;         // the tokenized text
    thread_speller_engine *ts_engine;    // word checks and corrections; accept_numbers set by the caller
    df_tab *costs;                       // costs of the suggestions
    d2_strings *compounds;               // compound candidates
    classifier_engine *cl_engine;        // every pattern match
    fso *empty_automaton;                // an empty string automaton, unused by the run
};

// ---------------------------------------------------------------- dictionary speller
rspeller *init_rspeller();   // zero-filled, encoding 3, count 0; null when memory ran out
// Nothing unless owner is the record's; from a use count of 2 one use less; otherwise the
// thread speller and every list present are given back (each under its own owner) and the
// record freed. A record over an image (owner -1) mapped by its path goes with its mapping;
// one rebuilt inside another image, or attached from shared memory, stays for that image's
// release. Null passes.
void rm_rspeller(rspeller *rs, int32_t owner);
// The tokenizer of the finite-state speller inside the thread speller (borrowed), or null.
tokenizer_o *get_tkzo_rspeller(const rspeller *rs);

// ---------------------------------------------------------------- configuration
// One configuration line "name : item, item, ...": the name (up to ':', a tab or a blank) is
// not used; every item is a key below with its value (to the next ',' or the end of the
// line; a later key replaces an earlier one) or, for anything else, the data path.
//   EXCLUDED_WORDS=  USER_DIC=  BLACKLISTED_SUGG=  SIMPLE_FREQ=  USER_SIMPLE_FREQ=
//   COMPOUND_FREQ=  USER_COMPOUND_FREQ=  PREDEFINED=  VARIATIONS=  COMP_PREDEFINED=
//   USER_VARIATIONS= and USER_PHRASES= (read and ignored)
//   RESTRICT_WHITESPACE_TO_COMPOUND=c (the flag is 1 when c is '1'; one character taken;
//   without the item the flag of a dictionary speller file stays)
//   HYPHENATED_WORDS (the speller tokenizer keeps hyphens from then on: process-wide)
// With a base directory (null: none), a value without '/' and '\' is a name in it. The data
// path names a dictionary speller file (".rs"), a memory image (".srs", mapped)
// or a thread speller file (anything else, owner 0); lists the line names replace those of
// a dictionary speller file. Lists named ".cl" are classifier files; USER_SIMPLE_FREQ,
// USER_COMPOUND_FREQ, PREDEFINED and COMP_PREDEFINED of any other name are compiled from
// their text ('/' between words, ',' before the information).
// A new record (count 0), or null: a line without ':' after its name raises "Ignoring
// invalid line in config file. %s" (an error); a line without a data path, or whose data
// path or any named list cannot be loaded, raises the error of the part, then "No data path
// in the dictionary speller line. %s" or "Cannot load %s for the dictionary speller line.
// %s" (the path and the line), and leaves nothing allocated.
rspeller *load_from_line_rspeller(const char *line, const char *directory);
// The first line of the file given to load_from_line_rspeller with the file's directory
// (none for a bare name). Null after "%s: cannot open file\n" or the line's errors.
rspeller *load_config_rspeller(const char *path);

// ---------------------------------------------------------------- files
// Layouts by compatibility date (the process-wide write time stamp, 0 the newest):
//   version 3 (0 or from 20030729): the encoding, a marked blacklist;
//   versions 1 and 2 (before 20030729): no encoding; 2 when there is a blacklist, stored
//   bare after the flag, else 1 without one.
int32_t rspeller_version_for_time_stamp(int32_t time_stamp, bool has_blacklist);
// Body layout (little-endian int32):
//   9872383, version, [v3: encoding],
//   the stored speller of the thread speller (32098 ...),
//   the variations, simple frequency and compound frequency lists (20398493 ... each; an
//   absent list is written as an empty classifier and read back as absent),
//   restrict-whitespace flag,
//   [v2: the blacklist] [v3: 1 and the blacklist, or 100000000].
// The user lists, the predefined lists and the accepted words are not stored: a
// configuration line adds them. A file adds the header (version 1, 9872383) first.
// 1, or 0 on a write error or after "A dictionary speller without a finite-state speller
// cannot be written.".
int write_rspeller(FILE *stream, const rspeller *rs);
// A new record (count 0) holding what it read, or null after "Incorrect file type (%u)\n",
// "Unknown format version (%u)\n", "Truncated dictionary speller file.\n", "Corrupt
// dictionary speller file: blacklist tag %d\n" or the error of a part.
rspeller *read_rspeller(FILE *stream);
// Null after "%s: cannot open file\n", "%s: unknown file type (%u)\n" or read_rspeller's errors.
rspeller *load_rspeller(const char *path);
// Header and body into a new file; 1, or 0 after "%s: cannot open file\n" or a write error.
int save_rspeller(const char *path, const rspeller *rs);

// ---------------------------------------------------------------- context
rspeller_context *init_rspeller_context();   // zero-filled; null when memory ran out
// Nothing unless owner matches; from a use count of 2 one use less; else freed (one rebuilt
// over an image, owner -1, only when it came from the heap). Null passes.
void rm_rspeller_context(rspeller_context *context, int32_t owner);
// Simple spelling, merges and correct to phrase back to 0; the minimum word length stays.
void clear_rspeller_context(rspeller_context *context);

// ---------------------------------------------------------------- engine
// A new engine, each part with one use taken: max heap and cost and compound tables of
// room 100, scratch pool, sentence records, thread-speller engine, classifier engine and an
// empty string automaton. Null when memory ran out.
rspeller_engine *init_rspeller_engine();
// Nothing unless owner matches; from a use count of 2 one use less; else every part is
// given back and the record freed. Null passes.
void rm_rspeller_engine(rspeller_engine *engine, int32_t owner);
