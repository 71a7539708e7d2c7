// speller_thread: the thread speller splits what threads share from what each one writes.
// The thread speller holds the read-only resources (a finite-state speller without word
// scratch of its own, a white-space speller, an accepted-word set, predefined phrases, a
// thesaurus speller); every thread brings its own thread-speller engine (word state, word
// engine, edit-distance engine). No lock is taken: the shared record is never changed while
// threads use it, and use counts change only on their owner's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct classifier;
struct cspeller;
struct d_string;
struct df_tab;
struct dl_tab;
struct editd_float_engine;
struct hash_string;
struct plmr;
struct speller;
struct speller_word_engine;
struct speller_word_state;
struct thsrs_speller;
struct token;
struct tokenizer_o;

constexpr int32_t THREAD_SPELLER_TYPE = 2093893;        // stored form's type word and file type
constexpr int32_t THREAD_SPELLER_VERSION = 1;
constexpr int32_t THREAD_SPELLER_CSPELLER_TAG = 9837832;   // a stored white-space speller follows
constexpr int32_t THREAD_SPELLER_MAX_SPELLER_VERSION = 6;   // stored spellers read: versions 1 to 6
constexpr int32_t THREAD_SPELLER_FULL_SPELLER_SINCE = 6;   // read with word scratch of its own
constexpr uint32_t THREAD_SPELLER_EDITD_LENGTH = 100;   // words the edit-distance engine fits at first

// In the order of its 80-byte memory image.
struct thread_speller {
    uint32_t count;                      // use count
    int32_t owner;                       // thread id recorded by acquire_thread_thread_speller
    void *image_base;                    // address an image was laid out for
    void *image_map;                     // start of the mapping it was rebuilt from
    uint64_t image_length;
    plmr *image_pool;                    // region holding the rebuilt records
    speller *sp;                         // finite-state speller, normally a main-process one; or null
    cspeller *whitespace;                // white-space speller, or null
    hash_string *accepted;               // words accepted outright, or null; not stored
    classifier *phrases;                 // predefined corrections (info: "a:b"), or null; not stored
    thsrs_speller *thesaurus;            // thesaurus misuse check, or null; not stored
};
static_assert(sizeof(thread_speller) == 80, "thread_speller is its 80-byte image record");
static_assert(offsetof(thread_speller, sp) == 40 && offsetof(thread_speller, thesaurus) == 72);

// One per thread: everything a correction writes.
struct thread_speller_engine {
    uint32_t count;                      // use count
    int32_t owner;                       // 0 at creation; the thread id that may release it
    speller_word_state *word_state;      // referenced, with word_engine attached
    speller_word_engine *word_engine;    // referenced
    struct token *token;                 // made on first need by the context matcher's tokenizer, or null
    tokenizer_o *token_maker;            // the tokenizer that made token (and releases it); borrowed
    editd_float_engine *editd;           // handed to the phases' rescore_hook
    int32_t accept_numbers;              // 0: words holding a digit are accepted unchecked
};

// ---------------------------------------------------------------- thread speller
// A new thread speller over the two (either may be null), each referenced when its owner
// is 0; null when no memory.
thread_speller *init_thread_speller(speller *sp, cspeller *whitespace);
// Records thread_id as the owner when force is not 0 or the owner is 0.
void acquire_thread_thread_speller(thread_speller *ts, int32_t thread_id, int force);
// From a file with its file header: type 2093893 a stored thread speller, 32098 a stored
// speller (no white-space speller), 9837832 a white-space speller (no speller); the owner
// becomes thread_id. A path holding ".ss" names a memory image. Null after "Unable to open
// %s.", "Incorrect file type for %s." or the reader's error.
thread_speller *load_thread_speller(const char *path, int32_t thread_id);
// The stored form; null after "File of incorrect type.", "Unknown version: %d." (any
// version but 1), "Truncated thread speller.", a corrupt tag or a part's reader's error.
thread_speller *read_thread_speller(FILE *stream);
// 1, or 0 on a write error.
int write_thread_speller(FILE *stream, const thread_speller *ts);
// With two or more references the count drops only for the owner's thread id; the last
// releases the speller, the white-space speller, the accepted-word set, the phrases and
// the thesaurus speller, each under its own owner.
void rm_thread_speller(thread_speller *ts, int32_t thread_id);
int assert_struct_thread_speller(const thread_speller *ts);   // 1
speller *get_sp_thread_speller(const thread_speller *ts);      // borrowed, or null
// Turns on the compounding variant of the suggestion search when there is a speller.
void set_germanic_compounding_thread_speller(thread_speller *ts);

// ---------------------------------------------------------------- main-process speller
// A speller with every default of new_speller but no word state and no word engine: its
// word state counts as lent (a suggestion run on it alone is refused) and its own checks
// and user-word additions are refused; it serves only with a thread-speller engine. Null
// when no memory.
speller *new_main_process_speller();
// A stored speller (type 32098): versions 1 to 5 into a main-process speller, version 6
// into a full speller (new_speller) with its own scratch. Null after "File of incorrect
// type.", "Unknown version: %d." or the body's error.
speller *read_main_process_speller(FILE *stream);

// ---------------------------------------------------------------- engine
// A new engine for ts (which may be null): word state and word engine, edit-distance
// engine for words of THREAD_SPELLER_EDITD_LENGTH bytes, accept numbers 0. Null when no memory.
thread_speller_engine *init_thread_speller_engine(const thread_speller *ts);
// Nothing unless thread_id is the owner; then the count drops, and the last reference
// releases the word state, the word engine, the token and the edit-distance engine.
void rm_thread_speller_engine(thread_speller_engine *engine, int32_t thread_id);

// ---------------------------------------------------------------- corrections
// The suggestions of word with their costs from the speller, over the engine's scratch;
// when it gives none and a white-space speller exists, that speller's one correction (cost
// 0, laid out as the speller's). Their number (0 without either speller or without an
// engine). Runs beside other threads on the same ts.
uint32_t suggest_correction_with_cost_thread_speller(d_string *text, dl_tab *offsets, df_tab *costs, char separator,
                                                     const char *word, thread_speller *ts,
                                                     thread_speller_engine *engine);
// Whether word (non-empty, NUL-terminated; its first byte may change during the check and
// is put back) is correct for the speller, walked with the engine's word engine alone: 1 or
// 0, and 0 without a speller or an engine. Runs beside other threads on the same ts.
int is_word_correct_thread_speller(const thread_speller *ts, thread_speller_engine *engine, char *word);
// Adds word to the speller's current user dictionary (made and activated when there is
// none) with the engine's word engine, so a main-process speller takes user words too. The
// dictionary's new word count, or 0 when refused (raised). Changes the shared speller: call
// it only while no other thread uses ts.
uint32_t add_word_user_dic_thread_speller(thread_speller *ts, thread_speller_engine *engine, char *word);

// ---------------------------------------------------------------- trace
// The process-wide trace switch of text correction over thread spellers (0 off).
void set_trace_thread_spelling(int value);
int trace_thread_spelling();
