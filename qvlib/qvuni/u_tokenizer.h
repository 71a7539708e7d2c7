// The Unicode tokenizer shell u_tokenizer_o and its token record utoken. The segmenters of
// scripts without spaces (Chinese, Japanese, Korean, Thai, Vietnamese) are kinds of the
// shell: each fills the slot row in its own constructor. This module gives the calls that
// go through the slots, the token and its accessors, and split_words_u_tokenizer_o, which
// lays every token of a text out in one buffer. The shell has no file or memory image.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_ustring;
struct dl_tab;
struct plmr;
struct utoken;
struct u_tokenizer_o;

// Entries per token in the position table of split_words_u_tokenizer_o:
//   0 start_utoken            4 position of the info in the buffer
//   1 end_utoken              5 length of the info
//   2 position of the text    6 position of the compound form, QV_NONE when not compound
//   3 length of the text      7 length of the compound form (0 when none)
// Positions and lengths count 16-bit units.
constexpr uint32_t U_TOKENIZER_POSITIONS_PER_TOKEN = 8;

// Operation slots, in slot order. text is 0-terminated UCS-2. A kind leaves empty the
// slots it does not serve.
struct u_tokenizer_o_slots {
    // The first token of text, filled into token; token, or null when text has none.
    utoken *(*first_token)(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text) = nullptr;
    // The token after the one token holds; null at the end. The shell passes 0 for a, b, c.
    utoken *(*next_token)(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t a, int32_t b,
                          int32_t c) = nullptr;
    int (*write)(FILE *file, u_tokenizer_o *tokenizer) = nullptr;   // 1 when written
    u_tokenizer_o *(*read)(FILE *file) = nullptr;                   // a new tokenizer, or null
    void (*rm)(u_tokenizer_o *tokenizer, int32_t owner) = nullptr;  // releases the kind and the shell
    utoken *(*getToken)(u_tokenizer_o *tokenizer) = nullptr;        // a new token for this kind
    void (*rmToken)(u_tokenizer_o *tokenizer, utoken *token, int32_t owner) = nullptr;
    void (*cpToken)(utoken *destination, const utoken *source) = nullptr;
};

struct u_tokenizer_o {
    int32_t count;              // use count
    int32_t owner;              // owner tag
    void *object;               // the kind's own record, used by its slot functions
    int32_t type;               // kind tag, set by the kind's constructor
    u_tokenizer_o_slots slots;  // filled by the kind's constructor
};

struct utoken {
    int32_t count;              // use count
    int32_t owner;              // owner tag
    int32_t start;              // the token's boundaries in the tokenizer's input (or,
    int32_t end;                //   with has_offset_map, indexes into offsets)
    int32_t token_number;       // numbering kept by the segmenters
    int32_t word_number;
    uint8_t kind_byte;          // for the kinds' own use
    d_ustring *text;            // the token's UCS-2 text
    d_ustring *info;            // its information, for example a part of speech
    d_ustring *compound;        // the decomposed form of a compound token
    int32_t is_compound;        // non-zero when compound is valid
    int32_t length;             // copied by cp_utoken
    int32_t type;
    void *data;                 // the kind's token data, made and freed by the kind
    int32_t kind_value;         // copied by cp_utoken
    int32_t kind_state;         // copied by cp_utoken, reset by clear_utoken
    int32_t has_offset_map;     // non-zero: start and end index offsets
    // Parts that a kind working on UTF-8 input adds; they exist only when offsets does.
    d_ustring *ucs2_text;       // the input converted to UCS-2
    dl_tab *offsets;            // input position of each UCS-2 unit
    d_string *utf8_text;        // the token's UTF-8 text
    d_string *utf8_info;        // its info in UTF-8
    d_string *utf8_compound;    // its compound form in UTF-8
};

// ---------------------------------------------------------------- tokenizer shell
// A new shell with every field 0 and every slot empty; null when memory ran out.
u_tokenizer_o *init_u_tokenizer_o();
// Frees the shell record alone, whatever its count: the end of a kind's rm slot.
void free_u_tokenizer_o(u_tokenizer_o *tokenizer);
// The start of a kind's rm slot: true when owner holds the shell's last use (count below 2),
// so the slot frees its kind and the shell; false for another owner, or after lowering the
// count of a shell with further uses.
bool last_use_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t owner);
// Releases through the kind's rm slot. A shell with no rm slot holds no kind: it is freed
// when the owner matches and its count is below 2, its count lowered otherwise.
void rm_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t owner);

// Calls through the slots. An empty slot raises the warning "Condition failed: ..." and
// gives the failure value.
utoken *first_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);  // token or null
utoken *next_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text);   // token or null
utoken *get_token_u_tokenizer_o(u_tokenizer_o *tokenizer);   // a new token, or null
void rm_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, int32_t owner);

// Runs the tokenizer over text with token, rewriting buffer from position 0 with each
// token's text, info and compound form in turn (no separators, a 0 unit at the end) and
// setting U_TOKENIZER_POSITIONS_PER_TOKEN entries of positions per token from index 0.
// The number of tokens; 0 also when an argument is null or memory ran out.
uint32_t split_words_u_tokenizer_o(d_ustring *buffer, dl_tab *positions, const uint16_t *text,
                                   u_tokenizer_o *tokenizer, utoken *token);

// The shell has no image: these raise "Implement me, if you dare.\n" and "Implement me,
// please.\n" (code 0) and give 0 and null.
int serialize_to_file_u_tokenizer_o(FILE *file, u_tokenizer_o *tokenizer);
u_tokenizer_o *offset_pointers_u_tokenizer_o(const u_tokenizer_o *image, uint64_t offset, int direction);
u_tokenizer_o *offset_pointers_u_tokenizer_o_with_plmr(const u_tokenizer_o *image, uint64_t offset, int direction,
                                                       plmr *region);

int is_alphabet_u_tokenizer_o(uint16_t unit);   // 1 for A-Z and a-z, else 0
int is_english_u_tokenizer_o(uint16_t unit);    // 1 for 0-9, A-Z and a-z, else 0

// ---------------------------------------------------------------- tokens
// A new token: every field 0, text, info and compound empty strings of room 100, no UTF-8
// parts. Null when memory ran out.
utoken *init_utoken();
void clear_utoken(utoken *token);   // start, end, is_compound and kind_state to 0
// Above a use count of 1 lowers the count when owner matches, else nothing; at 0 or 1
// frees the token whoever asks: its strings and, when offsets exists, the UTF-8 parts.
// The kind's data is the kind's to free first.
void rm_utoken(utoken *token, int32_t owner);
// Copies start, end, the numbers, kind_byte, length, kind_value, kind_state and the text;
// not type, info, compound or is_compound. 1, or 0 when the text could not be copied.
int cp_utoken(utoken *destination, const utoken *source);

// Access; buffers are borrowed until the token changes.
uint16_t *get_string_buff_utoken(const utoken *token);   // the UCS-2 text
uint16_t *get_info_buff_utoken(const utoken *token);     // the UCS-2 info
char *get_utf_string_utoken(const utoken *token);        // the UTF-8 text; null without the UTF-8 parts
// 0 when the token is not compound; otherwise copies the compound form into out and gives
// 1 (0 when out could not grow).
int is_compound_utoken(d_ustring *out, const utoken *token);
// start / end, or with has_offset_map offsets[start] / offsets[end]: positions in the
// input as the caller gave it (for example UTF-8 byte offsets).
int32_t start_utoken(const utoken *token);
int32_t end_utoken(const utoken *token);
int32_t get_utoken_type(const utoken *token);
