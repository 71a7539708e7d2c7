// c_mdic_utkzo: the two Unicode tokenizer kinds over a Chinese dictionary c_mdic. cmdic
// gives longest-prefix tokens, one dictionary look-up each; spcmdic gives the segments of
// the lattice (c_lattice's mixed path), cuts ASCII runs again with the dictionary's English
// tokenizer and marks listed compounds. Both shells carry the kind tag 32120324; the
// categoriser, taggers, sentence tokenizer and summarisers embed spcmdic tokenizers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"

struct c_mdic;
struct d_string;
struct d_ustring;
struct dl_tab;
struct loc_seg_cmdic_engine;
struct token;
struct tokenizer_o;
struct u_tokenizer_o;
struct utoken;

constexpr int32_t CMDIC_TOKENIZER_TAG = static_cast<int32_t>(U_SEGMENTER_CHINESE);   // 32120324, both kinds
constexpr uint32_t SPCMDIC_FILE_TAG = 89134133;       // a file's tag for an spcmdic tokenizer
constexpr uint32_t SPCMDIC_TABLE_ROOM = 10000;        // initial room of the segment tables
constexpr uint32_t SPCMDIC_RUN_ROOM = 1000;           // initial room of the ASCII run text
constexpr uint32_t SPCMDIC_COMPOUND_MIN = 4;          // characters a listed compound needs
constexpr uint32_t CMDIC_UTF8_STRING_ROOM = 100;      // the UTF-8 strings a token gets
constexpr uint32_t CMDIC_UTF8_MAP_SLACK = 10;         // offset table room past the text's bytes

// Per-token data of the spcmdic kind (token->data): the segmentation of the current text
// and where the walk stands in it. Made by the get-token slot, freed with its token.
struct spcmdic_utoken_idata {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag
    uint32_t nb_segments;           // segments of the current text
    dl_tab *boundaries;             // end + 1 of each segment
    dl_tab *values;                 // value of each segment (entry value or segment code)
    uint32_t current;               // index of the segment handed out last
    int32_t counter;                // number of the next token
    int32_t in_run;                 // 1 while an ASCII run is being cut by the English tokenizer
    d_string *run;                  // the run's characters as bytes
    uint32_t run_start;             // first character of the run
    uint32_t run_end;               // last character (inclusive)
    uint32_t run_length;            // characters
    token *engl_token;              // the English tokenizer's token, made on the first run; or null
    tokenizer_o *engl;              // the dictionary's English tokenizer (borrowed); or null
    loc_seg_cmdic_engine *engine;   // segmentation scratch
};

// ---------------------------------------------------------------- shells
// Empty shells (count 0, kind tag 32120324, slots filled, no dictionary); null without memory.
u_tokenizer_o *init_u_tokenizer_o_cmdic_tokenizer();
u_tokenizer_o *init_u_tokenizer_o_spcmdic_tokenizer();
// A cmdic tokenizer over dictionary, its use count untouched; null without memory.
u_tokenizer_o *cmdic_to_u_tokenizer_o(c_mdic *dictionary);
// An spcmdic tokenizer over dictionary, one use taken; null without memory (no use taken).
// A gram English tokenizer of the dictionary gets its glue-dashes flag set here, before the
// tokenizer is shared.
u_tokenizer_o *spcmdic_to_u_tokenizer_o(c_mdic *dictionary);
// Sets the glue-dashes flag of the dictionary's English tokenizer when it is a gram
// tokenizer, so that the spcmdic kind keeps "e-mail" whole; for whoever attaches an English
// tokenizer to a dictionary an spcmdic shell already holds (before it is shared).
void glue_dashes_engl_c_mdic(c_mdic *dictionary);
// The shell's dictionary (borrowed), or null for a shell of another kind tag.
c_mdic *get_c_mdic_u_tokenizer_o(const u_tokenizer_o *tokenizer);
// 1 when the shell is an spcmdic tokenizer, else 0.
int is_spcmdic_u_tokenizer_o(const u_tokenizer_o *tokenizer);

// ---------------------------------------------------------------- cmdic slots
utoken *first_tokenO_cmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_tokenO_cmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a,
                                    int32_t b, int32_t c);
// int32 32120324, then the c_mdic body. 1, or 0 on a write error or without a dictionary.
int writeO_cmdic_tokenizer(FILE *file, u_tokenizer_o *tokenizer);
// The c_mdic body: a new cmdic shell (count 0), or null after the dictionary reader's error.
u_tokenizer_o *readO_cmdic_tokenizer(FILE *file);
// Shared release: nothing unless owner matches; at the last use the dictionary is released
// and the shell freed, otherwise the count drops.
void rmO_cmdic_tokenizer(u_tokenizer_o *tokenizer, int32_t owner);
utoken *getToken_cmdic_tokenizer(u_tokenizer_o *tokenizer);   // a new utoken, null without memory
void rmToken_cmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);
void cpToken_cmdic_tokenizer(utoken *destination, const utoken *source);

// Longest-prefix tokens. Characters up to U+00FF other than ASCII letters and digits are
// skipped; a run of ASCII letters and digits is one token with an empty info; any other
// character starts the longest dictionary prefix (info: the entry's string) or, with none,
// a one-character token. start is where the skip began. Token and word numbers count from
// 1 after a first call. The token, or null at the end of the text or on a null argument.
utoken *first_token_c_mdic(utoken *token, const uint16_t *text, const c_mdic *dictionary);
utoken *next_token_c_mdic(utoken *token, const uint16_t *text, const c_mdic *dictionary);
utoken *find_utoken_from_pos_c_mdic(utoken *token, const uint16_t *text, uint32_t from, const c_mdic *dictionary);
utoken *getToken_c_mdic();   // a new utoken, null without memory

// ---------------------------------------------------------------- spcmdic slots
// The first call clears the token's data and segments the whole text; tokens are numbered
// 0, 1, 2 ... over the text. Null at the end, on a null argument or without memory.
utoken *first_tokenO_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);
utoken *next_tokenO_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a,
                                      int32_t b, int32_t c);
utoken *find_next_token_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int first);
// int32 32120324, then the c_mdic body. 1, or 0 on a write error or without a dictionary.
int writeO_spcmdic_tokenizer(FILE *file, u_tokenizer_o *tokenizer);
// One int32 (dropped: the tag the write slot stored), then the c_mdic body: a new spcmdic
// shell (count 0), or null after "Truncated tokenizer file.\n" or the dictionary's error.
u_tokenizer_o *readO_spcmdic_tokenizer(FILE *file);
void rmO_spcmdic_tokenizer(u_tokenizer_o *tokenizer, int32_t owner);   // as rmO_cmdic_tokenizer
utoken *getToken_spcmdic_tokenizer(u_tokenizer_o *tokenizer);   // a utoken with new per-token data, or null
// Releases the per-token data, then the token; a token with further uses only loses one.
void rmToken_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);
// Copies the segment count, boundaries and values, then cp_utoken.
void cpToken_spcmdic_tokenizer(utoken *destination, const utoken *source);

// ---------------------------------------------------------------- per-token data
spcmdic_utoken_idata *init_spcmdic_utoken_idata();   // null without memory
// Nothing unless owner matches; with 2 uses or more the count drops; else everything freed.
void rm_spcmdic_utoken_idata(spcmdic_utoken_idata *data, int32_t owner);
// Segment count, boundaries and values; 1, or 0 when a table could not grow.
int cp_spcmdic_utoken_idata(spcmdic_utoken_idata *destination, const spcmdic_utoken_idata *source);
// Segment count, current index, run flag, run start, end and length to 0.
void clear_spcmdic_utoken_idata(spcmdic_utoken_idata *data);

// ---------------------------------------------------------------- UTF-8 texts
// Tokens of a NUL-terminated UTF-8 text with an spcmdic (or cmdic) tokenizer: the token
// gets its UTF-8 parts once, the text is converted to UCS-2 with a character-to-byte table,
// and start_utoken / end_utoken then give the byte offsets of the first and the last
// character; the UTF-8 forms of text, info and compound info are filled for each token.
// The token, or null at the end, for another kind tag, or without memory.
utoken *first_utf_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, const char *text);
utoken *next_utf_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token);

// ---------------------------------------------------------------- word lists
// word looked up in the dictionary's filter (normalisation) list; out replaced by the
// entry's info: 1. 0 when not listed, the list is absent or the shell is of another kind.
int filter_info_cutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);
int normalization_info_cutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer);

// ---------------------------------------------------------------- kind table rows
// The spcmdic reader under the shell tag (records that embed a tokenizer) and under the
// file tag 89134133 (tokenizer files).
const u_segmenter_kind &spcmdic_tokenizer_segmenter_kind();
const u_segmenter_kind &spcmdic_tokenizer_file_segmenter_kind();
