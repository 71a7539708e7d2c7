// chinese_tkzo: a Unicode segmenter (the UTF-8 Chinese dictionary, Japanese, Korean or Thai
// tokenizer) serving as a byte-text tokenizer_o of kind 544590807, for the index builder,
// the query server and every component that tokenizes with a tokenizer file. Input bytes
// are converted to UCS-2 with a character map, the segmenter cuts them, and each Unicode
// token comes back with byte offsets into the input, its bytes and its info in UTF-8.
// The tokenizer_o shell of the kind is chinese_tkzo_protocol.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"
#include "qvtkzo/tokenizer_o.h"

struct chmap;
struct d_string;
struct d_ustring;
struct dl_tab;
struct plmr;
struct token;
struct u_tokenizer_o;
struct utoken;

constexpr uint32_t CHINESE_TKZO_TAG = TKZO_CHINESE;   // 544590807: shell kind and body marker
constexpr int32_t CHINESE_TKZO_VERSION = 1;
// A file that ends inside the shell's tags or the body.
inline constexpr char CHINESE_TKZO_TRUNCATED[] = "Truncated Chinese tokenizer file.\n";
// Writes with a write time stamp set below this date use the older layout (no marker,
// version, cookie or wrapped kind tag: always a UTF-8 Chinese dictionary).
constexpr int32_t CHINESE_TKZO_OLD_LAYOUT_BEFORE = 20080129;

// Shared record: read-only once built or read, used by every thread.
struct chinese_tkzo {
    int32_t count;               // use count
    int32_t owner;
    u_tokenizer_o *tokenizer;    // the wrapped segmenter, owned
    chmap *map;                  // converts the input to UCS-2, owned; may be null for UTF-8 input
    uint32_t input_encoding;     // the base runtime's encoding id; 0 means UTF-8 (85)
};

// Per-token state: everything one text needs, so that threads share the record.
struct chinese_token_data {
    d_ustring *ucs2;             // the converted input
    dl_tab *offsets;             // per UCS-2 unit its input byte offset, then the bytes consumed
    utoken *current;             // the wrapped segmenter's token while a text is cut, else null
    d_string *info;              // the current token's info in UTF-8
    uint64_t length;             // input bytes of the current text
};

// ---------------------------------------------------------------- life cycle
// A new record, every member zero (use count 0, owner 0); null when memory ran out.
chinese_tkzo *init_chinese_tkzo();
// Store the member, freeing the one held before; the record then owns it (no use is taken).
void set_u_tokenizer_o_chinese_tkzo(chinese_tkzo *tkzo, u_tokenizer_o *tokenizer);
void set_chmap_chinese_tkzo(chinese_tkzo *tkzo, chmap *map);
void set_input_encoding_chinese_tkzo(chinese_tkzo *tkzo, uint32_t encoding);
// Nothing unless owner matches; a use count above 1 is lowered; otherwise the segmenter and
// the map are released (each with its own owner) and the record freed. Null passes.
void rm_chinese_tkzo(chinese_tkzo *tkzo, int32_t owner);

// ---------------------------------------------------------------- tokens
chinese_token_data *init_chinese_token_data();                 // null when memory ran out
void clear_chinese_token_data(chinese_token_data *data);       // empties the text, offsets and info
// Frees the members and the record (the wrapped segmenter's token is the stream's to give
// back: see rm_token_chinese_tkzo). Null passes.
void rm_chinese_token_data(chinese_token_data *data, int32_t owner);
// A new token record carrying new token data; null when memory ran out.
token *get_token_chinese_tkzo(chinese_tkzo *tkzo);
// Gives back the wrapped segmenter's token still held, the token data, then the token.
void rm_token_chinese_tkzo(chinese_tkzo *tkzo, token *t, int32_t owner);
// The current token's info in UTF-8 (borrowed until the next token), "" when it has none;
// null for a token without this kind's data.
const char *info_chinese_token(const token *t);

// The token stream over a NUL-terminated byte text (next_ is given the text first_ was): t,
// or null at the end (also for an empty or null text, a text the map cannot convert, or a
// token without this kind's data).
// A token's start and end are bytes of the text (end inclusive), its text those bytes; its
// info is info_chinese_token. Offsets are exact for UTF-8 input. Input in another encoding
// has offsets only where every byte became one character (the single-byte encodings, or a
// text of one-byte characters); any other text gives no token, after the map's warning
// "Positions can only be returned for UTF-8. Source encoding is '%s'" (code 1).
token *first_token_chinese_tkzo(chinese_tkzo *tkzo, token *t, const char *text);
token *next_token_chinese_tkzo(chinese_tkzo *tkzo, token *t, const char *text);

// ---------------------------------------------------------------- files
// Current layout (little-endian int32): 544590807, version 1, a file cookie; for a first
// write then the input encoding, the wrapped kind tag, the segmenter as its write slot
// stores it and the map (write_chmap). A record already written to the stream is written as
// its reference cookie alone. With a write time stamp set below 20080129: the input
// encoding, the segmenter's write slot and the map. 1, or 0 (a write error, no segmenter,
// no map, a segmenter of a kind the reader does not take).
int write_chinese_tkzo(chinese_tkzo *tkzo, FILE *file);
// A new record (use count 1), or for a reference cookie the record read before with its use
// count raised; null after "Unknown version (%u)\n", "utkzo file is not supported\n" (a
// wrapped kind other than 12354039, 252342356, 923874, 230498235), "Incorrect file type
// (%u)\n" (neither the marker nor a known encoding) or the error of a part.
chinese_tkzo *read_chinese_tkzo(FILE *file);

// ---------------------------------------------------------------- memory images
// No Unicode segmenter has a memory image, so neither has this record: each raises
// "Chinese tokenizer: the wrapped Unicode tokenizer has no memory image\n" (code 0) and
// gives 0 or null.
uint64_t mem_chinese_tkzo(const chinese_tkzo *tkzo);
uint64_t serialize_chinese_tkzo(void *dest, const chinese_tkzo *tkzo);
uint64_t serialize_to_file_chinese_tkzo(FILE *file, const chinese_tkzo *tkzo);
chinese_tkzo *offset_pointers_chinese_tkzo_with_plmr(const chinese_tkzo *image, const image_extent *extent,
                                                     plmr *pool);
chinese_tkzo *offset_pointers_chinese_tkzo(const chinese_tkzo *image, const image_extent *extent);
