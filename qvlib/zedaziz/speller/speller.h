// speller: the single-language finite-state speller: a shared core, a context of phases,
// user dictionaries and an ignore list, an optional accent table, tokenizers for cutting
// text, and the scratch (engine, word state, word engine) one checking or suggestion run
// borrows. Built from a text initialisation file, read from and written to its stored
// form. One speller serves one caller at a time; thread spellers give each thread its own
// scratch over shared cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct accentuated_char;
struct at_l13;
struct at_tab_l13;
struct classifier;
struct clmatcher;
struct fso;
struct plmr;
struct speller_context;
struct speller_core;
struct speller_engine;
struct speller_word_engine;
struct speller_word_state;
struct tokenizer_o;
struct user_dic_set;

constexpr int32_t SPELLER_TYPE = 32098;             // stored form's type word
constexpr int32_t SPELLER_VERSION = 6;              // written with time stamp 0 or >= 20080428
constexpr int32_t SPELLER_CLMATCHER_TAG = 3402938;  // a stored context matcher follows
constexpr uint32_t SPELLER_DEFAULT_ENCODING = 3;    // ISO-8859-1

// In the order of its 216-byte memory image.
struct speller {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id; -1 over a memory image
    void *image_base;                    // address an image was laid out for
    void *image_map;                     // start of the mapping it was rebuilt from
    uint64_t image_length;
    plmr *image_pool;                    // region holding the rebuilt records
    uint32_t mem;                        // stored and shown; QV_NONE
    uint32_t germanic;                   // 1: compounding variant of the search
    speller_core *core;                  // shared, referenced
    speller_engine *engine;
    user_dic_set *user_dics;
    at_l13 *ignore;                      // editable ignore list, or null
    at_tab_l13 *ignore_table;            // read-only form, used when ignore is null (images)
    speller_context *context;
    fso *search_fso;                     // core's main automaton or its union with the active user dictionaries
    uint32_t initial_state;              // of search_fso; QV_NONE until a core is set
    accentuated_char *accents;           // null: POSIX-locale byte classes
    speller_word_state *word_state;
    uint32_t word_state_free;            // 0 while lent
    speller_word_engine *word_engine;
    uint32_t word_engine_free;           // 0 while lent
    tokenizer_o *word_tokenizer;         // kind 234338
    tokenizer_o *tex_tokenizer;          // kind 2343389
    tokenizer_o *html_tokenizer;         // HTML word tokenizer
    unsigned char *input_map;            // 256 bytes applied to a word before it is looked at, or null
    unsigned char *output_map;           // 256 bytes applied afterwards, or null
    clmatcher *context_matcher;          // word correction in context, or null
    classifier *phrases;                 // carried and imaged; tried when the matcher finds nothing
    uint32_t context_match;              // switch read by word correction in context
    uint32_t encoding;                   // encoding id; 3 ISO-8859-1
};
static_assert(sizeof(speller) == 216, "speller is its 216-byte image record");
static_assert(offsetof(speller, core) == 48 && offsetof(speller, initial_state) == 104);
static_assert(offsetof(speller, word_tokenizer) == 152 && offsetof(speller, encoding) == 212);

// ---------------------------------------------------------------- life cycle
speller *new_speller();   // the defaults, with its scratch and three tokenizers; null when no memory
// One use given back: while others hold it, the count drops only for the owner; the last
// use releases every part (each under its own owner) and the record. Null passes.
void rm_speller(speller *sp, int32_t owner);
void free_speller(speller *sp);   // the core, scratch, dictionaries and context, counts unread
// The core (a use taken when its owner is 0) and its main automaton as the search automaton
// (a use taken), initial state 0; a core set before is given back. 1, or 0 after "A speller
// needs a core with its main automaton.".
int set_core_speller(speller *sp, speller_core *core);
int set_phase_speller(speller *sp, struct speller_phase *phase, uint32_t index);
void set_encoding_speller(speller *sp, uint32_t encoding);
tokenizer_o *get_tokenizer_o_speller(speller *sp, int html);   // borrowed
// Byte maps between the speller's code page and the caller's, from their absolute-ASCII
// descriptions (the 256-byte codes of ascii_dec): input caller to speller, output back.
// Made on first use, rebuilt on later calls. 1, or 0 when memory ran out.
int localize_speller(speller *sp, const unsigned char *speller_codes, const unsigned char *caller_codes);
// The word through one of those maps in place (a 0 keeps its byte); unchanged without one.
void map_word_speller(char *word, const unsigned char *map);
int assert_struct_speller(const speller *sp);

// ---------------------------------------------------------------- scratch lent to one word
// Null after "The speller cannot recognize several words simultaneously." when lent.
speller_word_engine *get_speller_word_engine(speller *sp);
void release_speller_word_engine(speller *sp);
// use(engine) with the word engine borrowed for the call and given back; its answer, or 0
// when the engine is lent (the lending error raised).
template <class Use> int with_word_engine_speller(speller *sp, Use use)
{
    speller_word_engine *engine = get_speller_word_engine(sp);
    if (engine == nullptr)
        return 0;
    const int answer = use(engine);
    release_speller_word_engine(sp);
    return answer;
}
// The word state with the word engine attached (both lent); null after "The speller cannot
// recognize several word simultenously." when lent.
speller_word_state *get_speller_word_state(speller *sp);
void release_speller_word_state(speller *sp);

// ---------------------------------------------------------------- files
// A new speller from the lines of an initialisation file (speller_file.h). A bad line is
// raised and skipped; user and bin_user dictionaries come active through an eager union.
// Null only for a null stream or when memory ran out.
speller *read_speller_with_init_file(FILE *file);
// The same from the file at path, its bare names (no '/' or '\\') of core, core_init, passe,
// user, bin_user and alphabet taken from path's folder, and the core file's own names from
// the core file's folder. Null after "cannot open the speller initialisation file %s.".
speller *load_speller_with_init_file(const char *path);
// The stored form in the layout of the write time stamp, with every dictionary of the set
// (emptied slots left out). 1, or 0 on a write error or after "A speller without a core
// cannot be written.".
int write_speller(FILE *file, const speller *sp);
// Versions 1 to 6; the dictionaries come back active (eager union), none current. Null
// after "File of incorrect type.", "Unknown speller version: %d.", "Truncated speller
// file.", a part's error, or when memory ran out.
speller *read_speller(FILE *file);
void display_speller(FILE *file, const speller *sp);
uint64_t display_memory_speller(FILE *file, const speller *sp);
uint64_t display_memory_speller_std(const speller *sp);
