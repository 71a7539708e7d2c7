// u_sentence_tkzo: cuts a UCS-2 text into sentences at sentence-final punctuation (the
// rule-language run time, sentiment analysis and the summarisers of CJK text use it). The
// record also keeps a Unicode word segmenter, written and read with it, that the cutting
// never uses. A u_sentence_token holds where the walk stands and the current sentence.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_ustring;
struct u_tokenizer_o;

constexpr int32_t U_SENTENCE_TKZO_TYPE = 3245044;     // record and file type code
constexpr int32_t U_SENTENCE_TKZO_VERSION = 2;        // the layout written
constexpr uint32_t U_SENTENCE_MAX_UNITS = 10000;      // a sentence stops growing at this many units
constexpr uint32_t U_SENTENCE_BUFFER_ROOM = 1000;     // first room of a token's buffer
// The segmenter kind of a record that holds none: written so that the reader can tell.
constexpr int32_t U_SENTENCE_NO_SEGMENTER = 100000000;

struct u_sentence_tkzo {
    int32_t count;               // use count
    int32_t owner;               // owner tag
    u_tokenizer_o *segmenter;    // kept, written and read; null when none
};

struct u_sentence_token {
    int32_t count;               // use count
    int32_t owner;               // owner tag
    int32_t start;               // index (UCS-2 units) of the sentence's first unit in the text
    int32_t end;                 // start + units stored - 1
    d_ustring *buffer;           // the sentence's units, 0-terminated
    int32_t consumed;            // text units the sentence used up, marks included
};

// ---------------------------------------------------------------- life cycle
// A new tokenizer holding segmenter (its use count raised by one; null is kept as none);
// null when memory ran out.
u_sentence_tkzo *build_u_sentence_tkzo(u_tokenizer_o *segmenter);
// Nothing unless owner matches; above a use count of 1 lowers it; otherwise releases the
// segmenter through its rm slot with owner and frees the record. Null passes.
void rm_u_sentence_tkzo(u_sentence_tkzo *tokenizer, int32_t owner);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   type            3245044
//   version         2
//   segmenter kind  the u_tokenizer_o kind tag (100000000 for none, then no body)
//   segmenter body  written by the segmenter's write slot
// Writes that record; 1, or 0 after a write error or after "utkzo type not supported.\n"
// (code 0) for a segmenter that the reader could not read back (nothing is written then).
int write_u_sentence_tkzo(FILE *file, const u_sentence_tkzo *tokenizer);
// A new tokenizer (use count 0), or null after "Incorrect file type\n", "Unknown version\n",
// "utkzo type not supported.\n" (all code 0) or the segmenter's own error. Version 1 holds a
// Japanese segmenter without a kind tag.
u_sentence_tkzo *read_u_sentence_tkzo(FILE *file);
// The file: header (version 1, type 3245044) then the record. 1, or 0 after an error (the
// partial file removed).
int save_u_sentence_tkzo(const char *path, const u_sentence_tkzo *tokenizer);
// A new tokenizer, or null after "Unable to open %s.\n", "Incorrect file type in %s.\n" or
// an error of the record.
u_sentence_tkzo *load_u_sentence_tkzo(const char *path);

// ---------------------------------------------------------------- sentences
// A new token with an empty buffer; null when memory ran out. tokenizer may be null.
u_sentence_token *get_token_u_sentence_tkzo(const u_sentence_tkzo *tokenizer);
u_sentence_token *init_u_sentence_token();

// The walk. text is 0-terminated UCS-2. The first_ forms cut at the start of text, the
// next_ forms after the sentence token holds; each gives token, or null when no sentence is
// left. The plain forms leave the final marks out of the sentence, the _with_separator
// forms keep them. A sentence ends after "!", "?", U+3002, U+FE52, U+FE56, U+FE57, U+FF01,
// U+FF1F, or after "." or U+FF0E followed by a space or line end; a run without a mark is
// cut after U_SENTENCE_MAX_UNITS units.
u_sentence_token *first_token_u_sentence_tkzo(u_sentence_token *token, const uint16_t *text,
                                              const u_sentence_tkzo *tokenizer);
u_sentence_token *next_token_u_sentence_tkzo(u_sentence_token *token, const uint16_t *text,
                                             const u_sentence_tkzo *tokenizer);
u_sentence_token *first_token_u_sentence_tkzo_with_separator(u_sentence_token *token, const uint16_t *text,
                                                             const u_sentence_tkzo *tokenizer);
u_sentence_token *next_token_u_sentence_tkzo_with_separator(u_sentence_token *token, const uint16_t *text,
                                                            const u_sentence_tkzo *tokenizer);
// The same walk for callers that hold only the segmenter (it is not used either).
u_sentence_token *first_u_sentence_token(u_sentence_token *token, const uint16_t *text,
                                         const u_tokenizer_o *segmenter);
u_sentence_token *next_u_sentence_token(u_sentence_token *token, const uint16_t *text,
                                        const u_tokenizer_o *segmenter);
u_sentence_token *first_u_sentence_token_with_separator(u_sentence_token *token, const uint16_t *text,
                                                        const u_tokenizer_o *segmenter);
u_sentence_token *next_u_sentence_token_with_separator(u_sentence_token *token, const uint16_t *text,
                                                       const u_tokenizer_o *segmenter);

// Access; the buffer is borrowed until the token changes.
int32_t get_start_u_sentence_token(const u_sentence_token *token);
int32_t get_end_u_sentence_token(const u_sentence_token *token);
uint16_t *get_buff_u_sentence_token(const u_sentence_token *token);

// Release: nothing unless owner matches; above a use count of 1 lowers it; otherwise frees
// the buffer and the token. Null passes.
void rm_token_u_sentence_tkzo(u_sentence_token *token, const u_sentence_tkzo *tokenizer, int32_t owner);
void rm_u_sentence_token(u_sentence_token *token, int32_t owner);
void free_tkz_u_sentence_token(u_sentence_token *token, int32_t owner);
