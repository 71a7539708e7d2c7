// charset_tkize: the default word tokenizer. A token is a run of word bytes, the word
// bytes given by a 256-entry table (from a class text such as "[A-Za-z0-9]", a character
// file or a list file); bytes of 128 and above always belong to tokens, so UTF-8 letters
// stay whole. A second mode cuts UTF-8 text with a small byte automaton of listed
// characters, each either a separator or a token on its own. Kind tag TKZO_CHARSET.
#pragma once

#include <cstdint>
#include <cstdio>

struct fso;
struct image_extent;
struct plmr;
struct token;
struct tokenizer_o;

constexpr int32_t CHARSET_TKIZE_TYPE = 3837483;   // body type code, equal to the kind tag
constexpr int32_t CHARSET_TKIZE_VERSION = 2;      // with has_table and the automaton
constexpr int32_t CHARSET_TKIZE_VERSION_1 = 1;    // the table alone
// Dated layouts: before 20081020 the body was version 1 (no automaton); a writer whose
// compatibility date is set and earlier writes that layout and drops the automaton.
constexpr int32_t CHARSET_TKIZE_VERSION_2_SINCE = 20081020;
constexpr int32_t CHARSET_TKIZE_AUTOMATON_MARKER = 543;
constexpr uint64_t CHARSET_TKIZE_IMAGE_HEADER = 32;

// State types of the UTF-8 character automaton at the end of a listed character.
constexpr int32_t CHARSET_UTF8_SEPARATOR = 1;
constexpr int32_t CHARSET_UTF8_TOKEN = 2;

struct charset_tkize {
    int32_t count;           // use count
    int32_t owner;           // owner tag; -1 on a header rebuilt over an image
    unsigned char *table;    // 256 entries, 1 for a word byte; always present in a built record
    int32_t has_table;       // 1 in byte mode; 0 when built from a UTF-8 character file
    fso *utf8_automaton;     // when present, the UTF-8 mode cuts with it alone; owned
    plmr *pool;              // a rebuilt header from this region (freed with it), or null
};

// Construction; null when memory ran out or after the error raised.
charset_tkize *init_charset_tkize();                                // all-zero table, has_table 1
charset_tkize *init_from_regset_charset_tkize(const char *class_text);
// Character file: a header line ("NOTALPHA" in it: every byte starts as a word byte and the
// listed ones separate; otherwise the reverse), then one byte a line, its first byte or,
// after "&", its decimal code (an "&" without digits names itself). "Unable to open %s."
charset_tkize *init_from_file_charset_tkize(const char *path);
// List file: the first byte of every non-empty line is a word byte. "Unable to open %s."
charset_tkize *init_from_fcharset_tkize(const char *path);
// UTF-8 character file: "hex hex ...,flag" lines (flag nonzero: a token on its own; 0: a
// separator); empty lines, "#" lines and lines without a comma are skipped; a line whose
// bytes do not read as 1 to 255 is skipped after a warning. "Unable to open %s."
charset_tkize *init_from_file_charset_utf8_tkize(const char *path);
charset_tkize *create_utf8_charset_tkize();   // word bytes 128-255, a-z, A-Z, 0-9

// Tokenizing: the first token from offset 0, or the one after the token t holds (from
// its end + 1); t filled (start, end inclusive, text, word_start raised by one per token and
// 0 for a pass's first), or null when no token is left. The length forms never look at
// bytes at or beyond length.
token *first_token_charset_tkize(token *t, const charset_tkize *cs, const char *text);
token *next_token_charset_tkize(token *t, const charset_tkize *cs, const char *text);
token *first_token_length_charset_tkize(token *t, const charset_tkize *cs, const char *text, int64_t length);
token *next_token_length_charset_tkize(token *t, const charset_tkize *cs, const char *text, int64_t length);

// Body (little-endian int32 words):
//   int32   type code        3837483
//   int32   version          1 or 2
//   int32   has_table        version 2 only
//   256     table            version 1 always; version 2 when has_table is nonzero
//   int32   marker           version 2 only: 543 then the automaton (its tag and body), or 100000000
int write_charset_tkize(FILE *file, const charset_tkize *cs);   // 1, or 0 on a write error
// Null after "Unknown type", "Unknown object version.", a cut body or the automaton's error.
charset_tkize *read_charset_tkize(FILE *file);

// Release: below 2 uses the table, the automaton and the record go whatever the owner
// (nothing for a header over an image, owner -1: rm_client_shmem frees it); otherwise the
// count drops when owner matches.
void rm_charset_tkize(charset_tkize *cs, int32_t owner);

// Tokenizer objects of this kind.
tokenizer_o *init_tokenizer_o_charset_tkize();
tokenizer_o *init_tokenizer_o_charset_tkize_with_plmr(plmr *pool);
// The object over cs; takes one use of cs when its owner is 0.
tokenizer_o *charset_tkize_to_tokenizer_o(charset_tkize *cs);
// Below 2 uses: nothing for a record over an image (owner -1), else cs released with the
// owner and the record freed. Otherwise the count drops when owner matches.
void rmO_charset_tkize(tokenizer_o *tk, int32_t owner);

// Memory image: a 32-byte header (count, owner, table place, has_table, 0, automaton word
// always 0), then the table at byte 32. A tokenizer with a UTF-8 automaton has no image:
// the copy and file writers refuse it with "A UTF-8 character-set tokenizer has no memory
// image." and give 0, so no image ever names an automaton it does not hold.
uint64_t mem_charset_tkize(const charset_tkize *cs);
uint64_t serialize_charset_tkize(void *dest, const charset_tkize *cs);
uint64_t serialize_to_file_charset_tkize(FILE *file, const charset_tkize *cs);   // 0 on failure
// A header rebuilt over the image (from pool when given; owner -1), its table used in
// place. Null after the corruption error (an image without its table or naming an
// automaton) or when no memory.
charset_tkize *offset_pointers_charset_tkize_with_plmr(const void *image, const image_extent *extent, plmr *pool);
charset_tkize *offset_pointers_charset_tkize(const void *image, const image_extent *extent);
void rm_client_shmem_charset_tkize(charset_tkize *header);   // frees a rebuilt header

// The same for the tokenizer object: its 176-byte record, then the header above (464
// bytes in all for a table).
uint64_t memO_charset_tkize(tokenizer_o *tk);
uint64_t serializeO_charset_tkize(tokenizer_o *tk, void *dest);
uint64_t serialize_to_fileO_charset_tkize(tokenizer_o *tk, FILE *file);
tokenizer_o *offset_pointersO_charset_tkize_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tokenizer_o *offset_pointersO_charset_tkize(const void *image, const image_extent *extent);
void rm_client_shmemO_charset_tkize(tokenizer_o *tk);   // the rebuilt header and record
