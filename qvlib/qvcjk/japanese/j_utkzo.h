// j_utkzo: the two Japanese dictionary tokenizers, kinds of u_tokenizer_o over a j_mdic.
// The jmdic kind takes the longest dictionary word or character-class run at each position
// (no lattice); the spjmdic kind cuts the text into chunks of about a thousand characters,
// segments each with the mixed-path segmenter, hands Latin runs to the dictionary's Latin
// tokenizer and gives each word its info text and compound parts. Both carry the kind tag
// 252342356 and share the dictionary read-only; the walk's state lives in the tokens.
// Also the generic questions other modules ask of any Unicode tokenizer (filter, normalized
// forms, morphological analysis).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"

struct d_string;
struct d_ustring;
struct dl_tab;
struct j_mdic;
struct loc_seg_jmdic_engine;
struct token;
struct tokenizer_o;
struct u_tokenizer_o;
struct utoken;

constexpr int32_t J_UTKZO_TAG = static_cast<int32_t>(U_SEGMENTER_JAPANESE);   // 252342356, both kinds
constexpr int32_t SPJMDIC_FILE_TAG = 28394847;   // a file's tag for an spjmdic tokenizer

// Chunking of the spjmdic kind.
constexpr uint32_t SPJMDIC_CHUNK_MIN = 900;      // copied before a cut is sought
constexpr uint32_t SPJMDIC_CHUNK_MAX = 1000;     // a chunk never holds more
constexpr uint32_t SPJMDIC_CHUNK_ROOM = 1010;    // initial capacity of a chunk text
constexpr uint32_t SPJMDIC_CHUNKS_ROOM = 100;    // chunk texts made at first

// Token types.
constexpr int32_t J_UTKZO_TYPE_WORD = 2;         // a simple word
constexpr int32_t J_UTKZO_TYPE_COMPOUND = 3;     // a word with compound parts
constexpr int32_t J_UTKZO_TYPE_PUNCT = 5;        // CJK punctuation U+3000-U+303F, not counted

// The chunks of one text. Chunk texts are kept from text to text so that their room is reused.
struct spjmdic_chunks {
    int32_t count;          // use count
    int32_t owner;          // owner thread
    int32_t nb_chunks;      // chunks of the current text
    d_ustring **texts;      // chunk texts (0-terminated UCS-2); room entries, made on demand
    uint32_t room;          // entries of texts
    dl_tab *starts;         // offset of each chunk in the whole text
    dl_tab *ends;           // exclusive end offset of each chunk
};

// Per-token data of the spjmdic kind: the segments of the current chunk and the Latin run.
struct spjmdic_utoken_idata {
    int32_t count;              // use count
    int32_t owner;              // owner thread
    int32_t nb_segments;        // segments of the current chunk
    dl_tab *ends;               // exclusive segment ends, chunk positions
    dl_tab *infos;              // segment info numbers
    int32_t segment;            // current segment of the chunk
    int32_t word_counter;       // running word number
    int32_t in_latin;           // 1 while a Latin run is being tokenized
    d_string *run;              // the Latin run, one byte per character
    int32_t run_start;          // the run in chunk positions (end exclusive)
    int32_t run_end;
    int32_t run_length;
    token *latin_token;         // from latin_tkzo's get_token at the first run, or null
    tokenizer_o *latin_tkzo;    // the tokenizer that made latin_token (borrowed from the dictionary)
    loc_seg_jmdic_engine *engine;   // segmenter scratch kept from chunk to chunk, made on first use
    spjmdic_chunks *chunks;
    int32_t chunk;              // current chunk
};

// ---------------------------------------------------------------- shells
// Empty shells (count 0, kind tag 252342356, slots filled, no dictionary): the read slot fills
// them. Null when memory ran out.
u_tokenizer_o *init_u_tokenizer_o_jmdic_tokenizer();
u_tokenizer_o *init_u_tokenizer_o_spjmdic_tokenizer();
// A jmdic shell that takes over the caller's use of d; an spjmdic shell that adds a use of
// d. Null when memory ran out (d then untouched).
u_tokenizer_o *jmdic_to_u_tokenizer_o(j_mdic *d);
u_tokenizer_o *spjmdic_to_u_tokenizer_o(j_mdic *d);
// The shell's dictionary (borrowed), or null for a shell of another kind tag.
const j_mdic *get_j_mdic_u_tokenizer_o(const u_tokenizer_o *tokenizer);
void set_threadid_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t thread);

// Slots shared by both kinds. write: int32 252342356, then write_j_mdic; 1, or 0 on a write
// error or without a dictionary. rm: nothing unless thread is the owner; below a count of 2
// the dictionary is released and the shell freed, otherwise the count lowered.
int write_j_utkzo(FILE *file, u_tokenizer_o *tokenizer);
void rm_j_utkzo(u_tokenizer_o *tokenizer, int32_t thread);
// read slots: a new shell (count 0) or null after read_j_mdic's error. The spjmdic reader
// first reads and drops one int32 (the inner kind tag the write slot stored).
u_tokenizer_o *read_u_tokenizer_o_jmdic_tokenizer(FILE *file);
u_tokenizer_o *read_u_tokenizer_o_spjmdic_tokenizer(FILE *file);

// ---------------------------------------------------------------- jmdic kind
// Longest-match tokens: the first from position 0, each next one after the previous token.
// Characters below 256 other than ASCII letters and digits are skipped. A token's start and
// end are its first and last characters; its info is empty for a letter, katakana or
// full-width Latin run, the text and ";NUM" for a numeral run, the dictionary analyses for
// a word. Both word numbers advance by one per token. Null at the end of the text.
utoken *first_token_j_mdic(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_token_j_mdic(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a, int32_t b,
                          int32_t c);
// The token from position from of text[0 .. length - 1]; null when none is left.
utoken *find_utoken_from_pos_j_mdic(utoken *token, const uint16_t *text, uint32_t length, uint32_t from,
                                    const j_mdic *d);
utoken *getToken_j_mdic(u_tokenizer_o *tokenizer);   // a new utoken, null without memory
void rm_token_j_mdic(u_tokenizer_o *tokenizer, utoken *token, int32_t thread);
void cp_token_j_mdic(utoken *destination, const utoken *source);

// ---------------------------------------------------------------- spjmdic kind
// The first call cuts the text into chunks and segments chunk 0; each call gives the next
// segment (or Latin token) as a utoken: start and end in the whole text (end inclusive),
// type J_UTKZO_TYPE_*, or the Latin token's type with info "ASCII". Null after the last.
utoken *first_tokenO_spjmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_tokenO_spjmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a,
                                      int32_t b, int32_t c);
utoken *find_next_token_spjmdic_tokenizer(const j_mdic *d, utoken *token, const uint16_t *text, int first);
utoken *get_token_spjmdic_tokenizer(u_tokenizer_o *tokenizer);   // a utoken with new per-token data
// Nothing unless thread owns the token's data; then the data and the token are released.
void rm_token_spjmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, int32_t thread);
// cp_utoken, after the segment count, ends and infos (both tokens of this kind).
void cp_token_spjmdic_tokenizer(utoken *destination, const utoken *source);

spjmdic_utoken_idata *init_spjmdic_utoken_idata();   // null without memory
// Owner and use count as rm_j_utkzo; releases the chunks, tables, Latin token and engine.
void rm_spjmdic_utoken_idata(spjmdic_utoken_idata *data, int32_t thread);
void clear_spjmdic_utoken_idata(spjmdic_utoken_idata *data);   // the walk's state at a first token
int cp_spjmdic_utoken_idata(spjmdic_utoken_idata *destination, const spjmdic_utoken_idata *source);

spjmdic_chunks *init_spjmdic_chunks();   // null without memory
void rm_spjmdic_chunks(spjmdic_chunks *chunks, int32_t thread);
// Cuts text[0 .. length - 1] into chunks: SPJMDIC_CHUNK_MIN characters, then on until a
// character of U+3000-U+303F, a line feed or a space comes next, or the chunk holds
// SPJMDIC_CHUNK_MAX. The number of chunks; 0 for an empty text or when memory ran out.
uint32_t break_unibuff_spjmdic_chunks(spjmdic_chunks *chunks, const uint16_t *text, uint32_t length);
// Chunk index's text and its start offset in *start; null past the last chunk.
const uint16_t *get_chunk_spjmdic_utoken_idata(int32_t *start, const spjmdic_chunks *chunks, int32_t index);

// ---------------------------------------------------------------- questions of any tokenizer
// 0 unless tokenizer has kind tag 252342356 and its dictionary's filter classifier holds
// word; then out holds the filter string and the result is 2 when its sixth character is
// '2', else 1.
int filter_info_utkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);
int filter_info_jutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);
// 0 unless kind 252342356 with a normalization classifier holding word; then out holds the
// comma-separated forms and the result is their number.
int normalization_info_utkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);
int normalization_info_jutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);
// Kind 252342356: morpho_analyze_j_mdic. Any other kind: out a copy of word, result 1
// (0 when out could not grow).
uint32_t morpho_analyze_utkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);
uint32_t morpho_analyze_jutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);

// The segmenter table's row of kind 252342356, for register_qvcjk_kinds.
const u_segmenter_kind &spjmdic_tokenizer_segmenter_kind();
