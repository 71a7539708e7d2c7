// utkize: the character-class tokenizer. UTF-8 text is cut with one table that gives
// characters a class: separators are dropped, some characters stand alone as tokens, and
// every other character joins its neighbours into words. The table is compiled from a small
// class file. Kind tag TKZO_UTKIZE; no case semantics and no memory image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct mht;
struct token;
struct tokenizer_o;

constexpr int32_t UTKIZE_TYPE = 983542574;   // the record's type code, equal to the kind tag
constexpr int32_t UTKIZE_VERSION = 1;

// Classes of a character (its UTF-8 bytes as the key). A character absent from the table,
// or of any other value, is a word character.
constexpr uint64_t UTKIZE_ALONE = 1;       // a token by itself
constexpr uint64_t UTKIZE_WORD = 2;        // word character
constexpr uint64_t UTKIZE_SEPARATOR = 3;   // never part of a token

struct utkize {
    mht *table;                  // character -> class; owned
    int32_t ascii_ready;         // 1 once ascii_classes copies the table's ASCII entries
    uint8_t ascii_classes[128];  // UTKIZE_ALONE, UTKIZE_SEPARATOR or 0 (word) per ASCII byte
};

// Life cycle.
utkize *init_utkize();   // an empty table; null when memory ran out
// Class file: lines "1:c", "2:c" or "3:c" (the digit the class), other lines ignored. The
// character c is the rest of the line as it stands, or after "0x" a hexadecimal code point
// stored as its UTF-8 form (surrogates, 0xFFFF, 0x10FFFF and beyond are ignored); an empty
// rest is ignored. A character listed twice keeps its first class. Null after "Unable to
// open %s." or when memory ran out.
utkize *build_utkize(const char *path);
void free_utkize(utkize *record, int32_t owner);   // the table and the record; null passes

// Cutting. Characters are read as UTF-8 (one to four bytes by the lead byte). A byte that
// begins no well-formed character (a lone continuation byte, C0, C1, F5-FF, or a sequence
// cut short, overlong, a surrogate or past 0x10FFFF: a Latin-1 letter, say) is read alone
// and separates, so the word before it ends there and the text after it is cut as usual.
// The first byte of the next token at or after offset start, with *end the offset just
// after it; null when the text is null or no token remains from there.
const char *next_token_utkize(const utkize *record, const char *text, size_t start, size_t *end);
// Bytes of the well-formed UTF-8 character at text (1 to 4), or 0 when its first byte
// begins none. text is NUL-terminated: nothing past its NUL is read.
size_t char_length_utkize(const char *text);

// Record layout (little-endian):
//   int32   type code   983542574
//   int32   version     1
//   the table as write_mht stores it
int write_utkize(const utkize *record, FILE *file);   // 1, or 0 when a write failed
// A new record; null after "Unknown type", "Unknown object version." or the table's error.
utkize *read_utkize(FILE *file);

// Tokens of this kind are plain records.
token *get_token_utkize(const utkize *record);   // init_token
void rm_token_utkize(const utkize *record, token *t, int32_t owner);

// As a tokenizer object: first and next token (a pass from offset 0, or from the token's
// end + 1; start, end (inclusive) and text set, nothing else), write (the kind tag, then
// the record), read, rm, getToken, rmToken and cpToken. rm: at a use count of 0 or 1 the
// record and the object are freed whatever the owner; above, the count drops when the
// owners match.
tokenizer_o *init_tokenizer_o_utkize();   // no record yet (its read slot supplies one); null when memory ran out
// Over the record, which it then owns. From here on the record's table must not change:
// the classes of ASCII characters, most of any text, are read from a copy made now.
tokenizer_o *utkize_to_tokenizer_o(utkize *record);
// A tokenizer file: header (version word 0, type 8872393), the kind tag, the record. 1, or
// 0 when the file cannot be opened, written or closed.
int save_tokenizer_o_utkize(tokenizer_o *tk, const char *path);
