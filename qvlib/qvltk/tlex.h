// tlex: the lexer of the grammar toolkit. Numbered lexer states, each one deterministic byte
// automaton whose final types name a token, the lexer state to go to and an output text;
// a token is the longest match from the current position, and "__ignore" tokens are
// skipped. Every grammar reads its input through one. Built in code (tlex_builder.h) or
// from a lexer specification; read-only once compiled and shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct fso;
struct fpat_engine;
struct image_extent;
struct plmr;

constexpr int32_t TLEX_TYPE = 23897438;   // object header and file type
constexpr int32_t TLEX_VERSION = 1;
constexpr char TLEX_IGNORE_NAME[] = "__ignore";
constexpr char TLEX_TEXT_NAME[] = "__text";
constexpr char TLEX_DEFAULT_NAME[] = "__DEFAULT";

// One lexer state. After compilation its automaton is an AT_DIR_13; read from a file it
// is whatever the file held. Final type 1 .. nb_types - 1 on final states.
struct tlex_state {
    uint32_t count;     // use count
    int32_t owner;      // owner tag; -1 over a mapped image
    fso *automaton;     // one band of bytes, owned
};
static_assert(sizeof(tlex_state) == 16);

struct tlex {
    uint32_t count;              // holders: 1 when compiled or read; each sharer adds one
    int32_t owner;               // owner tag; -1 over a mapped image
    alph_o *alphabet;            // token names (dictionary), shared with builder and grammars; may be null
    uint32_t nb_letters;         // entries of codes
    int32_t *codes;              // letter -> token code; null when no code was ever set
    uint32_t text_letter;        // letter of "__text"
    uint32_t ignore_letter;      // letter of "__ignore"; 0: nothing is skipped
    uint32_t nb_states;          // lexer states
    tlex_state **states;         // nb_states entries, null for an absent state
    uint32_t nb_types;           // final types 0 .. nb_types - 1 (0 unused)
    uint32_t *next_states;       // per final type: the lexer state to go to
    uint32_t *token_letters;     // per final type: the token's letter
    uint32_t *output_indices;    // per final type: the output text's index
    uint32_t nb_outputs;         // output texts
    uint32_t *output_offsets;    // per output text: its offset in texts
    uint32_t text_size;          // bytes of texts
    char *texts;                 // the output texts, each NUL-terminated; text 0 is ""
};
static_assert(sizeof(tlex) == 120);
static_assert(offsetof(tlex, codes) == 24 && offsetof(tlex, states) == 48);
static_assert(offsetof(tlex, next_states) == 64 && offsetof(tlex, output_offsets) == 96);
static_assert(offsetof(tlex, texts) == 112);

// The reader's cursor and its last token; the caller's, reused from call to call, one text
// at a time.
struct tlex_token {
    uint32_t count;          // use count
    int32_t owner;           // owner tag
    uint32_t letter;         // token letter
    int32_t code;            // token code, from the lexer's table (left as it was without one)
    uint32_t start;          // first byte of the token
    uint32_t end;            // last byte (start - 1 for an empty token)
    uint32_t length;         // bytes matched
    uint32_t cleared;        // set to 0 at each read
    d_string *match;         // the matched bytes
    d_string *output;        // the rule's output text
    const char *text;        // start of the whole text
    const char *read;        // where the next token starts
    uint32_t position;       // offset of read in text
    uint32_t state;          // current lexer state
    uint32_t extra;          // a further word, copied with the token
};

// Per-thread scratch of a reader; holds a phrase-matcher scratch that reading does not use.
struct tlex_engine {
    uint32_t count;
    int32_t owner;
    fpat_engine *phrases;
};

// Life cycle. Constructors give null when memory ran out (already reported).
// One holder less: frees at a count below 2, else the count drops when owner matches. Null passes.
void rm_tlex(tlex *t, int32_t owner);
void free_tlex(tlex *t);                  // everything, whatever the count; null passes
tlex_state *init_tlex_state(fso *automaton);   // takes the automaton
void rm_tlex_state(tlex_state *s, int32_t owner);
tlex_token *init_tlex_token();
void rm_tlex_token(tlex_token *token, int32_t owner);
void clear_tlex_token(tlex_token *token);      // no token, no text
// clear_tlex_token, and a text whose room passed most bytes goes back to its first size. 1
// when one did.
int trim_tlex_token(tlex_token *token, uint64_t most);
// Copies letter, code, start, end, length, both texts and the two further words; 1, or 0
// when a text could not grow.
int cp_tlex_token(tlex_token *destination, const tlex_token *source);
tlex_engine *init_tlex_engine();
void rm_tlex_engine(tlex_engine *engine, int32_t owner);

// Reading tokens. 1 when a token was read, 0 when no rule matches at the position (which
// then does not move) or the text is over. The lexer is only read.
int first_token_tlex(tlex_token *token, const char *text, const tlex *t, tlex_engine *engine);
int next_token_tlex(tlex_token *token, const tlex *t, tlex_engine *engine);

// Token access; texts are borrowed until the next read.
uint32_t get_start_tlex_token(const tlex_token *token);
uint32_t get_end_tlex_token(const tlex_token *token);
uint32_t get_token_type_tlex_token(const tlex_token *token);        // the letter
const char *get_match_string_tlex_token(const tlex_token *token);
const char *get_output_string_tlex_token(const tlex_token *token);
// start, end, letter, matched and output texts and the lexer state through the
// out-arguments (each may be null); answers the lexer state.
uint32_t get_info_tlex_token(const tlex_token *token, uint32_t *start, uint32_t *end, uint32_t *letter,
                             const char **match, const char **output, uint32_t *state);
// "[%d,%d] %s (id=%s) (out=%s) (state=%d)\n"
void display_tlex_token(FILE *file, const tlex_token *token, const tlex *t);
void display_tlex_token_std(const tlex_token *token, const tlex *t);

// Lexer access.
fso *get_matcher_tlex(const tlex *t, uint32_t state);              // borrowed; null past the states
uint32_t get_token_type_tlex(const tlex *t, const char *name);     // the name's letter; QV_NONE when unknown or no alphabet
tlex *build_from_gram_file_tlex(const char *path);                  // always null

// Files. Layout (little-endian int32):
//   23897438, 1, then the file cookie: 1, cookie and the body, or 0, cookie for a lexer
//   already written to this stream. Body: alphabet flag [write_alph_o], nb_letters and the
//   codes, "__text" letter, "__ignore" letter, nb_states and each state's automaton (its
//   write slot), nb_types and the three columns (next states, token letters, output
//   indices), nb_outputs and the offsets, text_size and each byte of texts as one int32.
int write_tlex(FILE *file, const tlex *t);   // 1, or 0 on a write error
// A new lexer (or the one already read from this stream under its cookie, with one use
// more), or null after "Incorrect file type\n", "Unknown version\n", the truncation error or
// "Corrupt lexer: %s\n".
tlex *read_tlex(FILE *file);
// Opens path, checks the file header names 23897438 and reads the lexer; null after
// "Unable to open %s.\n", "Incorrect file type in %s.\n" or the reader's errors.
tlex *load_tlex(const char *path);
int save_tlex(const char *path, const tlex *t);   // the file header then write_tlex; 1 or 0

// Memory image: the 120-byte record, then at multiples of 8 the alphabet's image, the codes,
// the state pointers, each state's record with its automaton's image, the three columns, the
// offsets and the texts.
// mem_tlex and serialize_tlex give 0 after "Lexer state %u has no memory image\n" when a
// state's automaton is of a representation without an image (an editable one read from a file).
uint64_t mem_tlex(const tlex *t);
uint64_t serialize_tlex(void *buffer, const tlex *t);              // buffer of mem_tlex bytes, zero-filled; bytes used
// At the stream's position (a multiple of 8), places as file offsets; bytes written, 0 on failure.
uint64_t serialize_to_file_tlex(FILE *file, const tlex *t);
// A new record (owner -1) over the image lying in extent: arrays read in place, the record,
// states and automata from region (given, or one of its own that rm_tlex frees), the
// alphabet a frozen one. Null after "%s: corrupt image\n", a part's own relocation error or
// when memory ran out.
tlex *offset_pointers_tlex_with_plmr(const tlex *image, const image_extent *extent, plmr *region);
tlex *offset_pointers_tlex(const tlex *image, const image_extent *extent);
uint64_t mem_tlex_state(const tlex_state *s);
uint64_t serialize_tlex_state(void *buffer, const tlex_state *s);
uint64_t serialize_to_file_tlex_state(FILE *file, const tlex_state *s);
tlex_state *offset_pointers_tlex_state_with_plmr(const tlex_state *image, const image_extent *extent, plmr *region);
tlex_state *offset_pointers_tlex_state(const tlex_state *image, const image_extent *extent);
