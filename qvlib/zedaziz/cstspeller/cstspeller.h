// cstspeller: the context-sensitive speller, which finds real-word errors: correctly spelled
// words that are the wrong member of a confusion set where they stand. The text is tagged,
// rules over a window of words and tags vote for the member they prefer, and the winner is
// suggested with a confidence. A built or read speller is read-only and shared by threads;
// each call takes its scratch from a per-thread cstspeller_engine. Modules: cstspeller.h
// (records, life cycle, files, matching), cstspeller_build.h (rules into a speller),
// cstspeller_result.h (what a match produced), cstspeller_match.h (the matching steps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct cstspeller_internal;
struct cstspeller_result;
struct d_string;
struct dt_engine;
struct fso;
struct hash_long;
struct htagger;
struct htagger_engine;
struct sentence_tkzo;
struct static_d_strings;
struct static_dl2_tab;
struct tokenizer_o;

constexpr int32_t CSTSPELLER_TYPE = 989762231;       // record and file type
constexpr int32_t CSTSPELLER_VERSION = 1;
constexpr int32_t CSTSPELLER_SINCE = 20110713;       // compatibility dates before it write the type alone
constexpr int32_t CSTSPELLER_TOKENIZER_TAG = 8872393;
constexpr int32_t CSTSPELLER_STKZO_TAG = 9238743;
constexpr int32_t CSTSPELLER_TAGGER_TAG = 430240;
constexpr int32_t CSTSPELLER_RULES_TAG = 543;
constexpr int32_t CSTSPELLER_DEFAULT_WINDOW = 3;

// Symbol numbers the builder reserves, in the order it enters them into the alphabet.
constexpr uint32_t CSTSPELLER_ID_EPSILON = 0;        // the empty symbol
constexpr uint32_t CSTSPELLER_ID_DEFAULT = 1;
constexpr uint32_t CSTSPELLER_ID_UNKNOWN_WORD = 2;   // a word (or "_w", "_QVW_") the alphabet lacks
constexpr uint32_t CSTSPELLER_ID_UNKNOWN_TAG = 3;    // a tag the alphabet lacks
constexpr uint32_t CSTSPELLER_NB_RESERVED = 9;       // epsilon and the eight labels
constexpr uint32_t CSTSPELLER_MAX_SYMBOLS = 4;       // word, tag, any word, target marker

// Symbols of rule contexts other than words.
inline constexpr char CSTSPELLER_ANY_WORD[] = "_w";
inline constexpr char CSTSPELLER_TARGET[] = "_QVW_";

struct cstspeller {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id
    tokenizer_o *tokenizer;              // optional
    sentence_tkzo *sentence_tokenizer;   // optional
    htagger *tagger;                     // optional; without it no word is tested
    alph_o *alph;                        // numbers every symbol of rules and matching
    fso *rules;                          // direct-access automaton; a context's path ends in type rule + 1
    uint32_t *nb_votes;                  // per rule, its votes
    static_dl2_tab *vote_sets;           // per rule, the confusion set of each vote
    static_dl2_tab *vote_weights;        // per rule, the weight of each vote
    uint32_t nb_rules;
    uint32_t nb_sets;                    // confusion sets
    uint32_t *set_sizes;                 // per set, its members
    static_dl2_tab *set_members;         // per set: member 0 preferred, the others replaceable
    hash_long *words_to_test;            // symbol numbers of every replaceable member
    uint32_t nb_rule_names;              // 0 unless built in debug mode
    static_d_strings *rule_names;        // per rule, its text; or null
};

struct cstspeller_context {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id
    int32_t window;                      // words taken on each side of the word under test
};

struct cstspeller_engine {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id
    cstspeller_internal *internal;       // matching scratch
    htagger_engine *tagger_engine;
    d_string *scratch;                   // symbol texts being looked up
    dt_engine *pool;                     // table pool
};

// ---------------------------------------------------------------- life cycle
cstspeller *init_cstspeller();   // every field 0; null when memory ran out
// Nothing unless owner matches; with 2 uses or more one use less; else every part released
// and the record freed. Null passes.
void rm_cstspeller(cstspeller *speller, int32_t owner);
// The optional components (borrowed), or null.
tokenizer_o *get_tkzo_cstspeller(const cstspeller *speller);
sentence_tkzo *get_stkzo_cstspeller(const cstspeller *speller);
htagger *get_tagger_cstspeller(const cstspeller *speller);

cstspeller_context *init_cstspeller_context();   // window 3; null when memory ran out
void rm_cstspeller_context(cstspeller_context *context, int32_t owner);
void set_cstspeller_context_window(cstspeller_context *context, int32_t window);   // below 0 taken as 0
int32_t get_cstspeller_context_window(const cstspeller_context *context);         // 3 for null

cstspeller_engine *init_cstspeller_engine();   // null when memory ran out
void rm_cstspeller_engine(cstspeller_engine *engine, int32_t owner);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32 unless said):
//   989762231 (type); under a set compatibility date before 20110713 nothing more
//   1 (version)
//   8872393 and the tokenizer (its write slot: kind tag, body), or 100000000
//   9238743 and the sentence tokenizer (write_sentence_tkzo), or 100000000
//   430240 and the tagger (write_htagger), or 100000000
//   543 and the rule automaton (its write slot: tag, body), or 100000000
//   the alphabet (write_alph_o)
//   R, the vote-set and vote-weight tables (write_static_dl2_tab), R vote counts; or 100000000
//   S, the member table (write_static_dl2_tab), S set sizes; or 100000000
//   the words to test (write_hash_long)
//   N and the rule names (write_static_d_strings), or 100000000
// 1, or 0 on a write error or a part that cannot be written.
int write_cstspeller(FILE *file, const cstspeller *speller);
// A new speller (use count 0), or null after "Incorrect file type", "Unknown version",
// "Truncated context-sensitive speller", "Corrupt context-sensitive speller: %s" or a
// part's own error. Streams with alphabets carry file cookies: close them with p_fclose.
cstspeller *read_cstspeller(FILE *file);
// The file: header (version 1, type 989762231), then the record. Null after "Unable to
// open %s", "Incorrect file type" or the reader's errors.
cstspeller *load_cstspeller(const char *path);
// Writes that file; 1, or 0 after "Unable to open %s" or a write error (the partial file
// is removed).
int save_cstspeller(const char *path, const cstspeller *speller);

// ---------------------------------------------------------------- matching
// Clears result, tags text and adds a suggestion for every word of a confusion set on which
// a rule voted. The number of words tested (0 for a speller without tagger or on a failure).
uint32_t match_cstspeller(cstspeller_result *result, const char *text, const cstspeller *speller,
                          const cstspeller_context *context, cstspeller_engine *engine);
