// utkize: the character-class tokenizer. UTF-8 text is cut with one table that gives
// characters a class: separators are dropped, some characters stand alone as tokens, and
// every other character joins its neighbours into words. The table is compiled from a small
// class file, or from the Unicode database for the standard Unicode word tokenizer, whose
// case mapping also lower-cases the words it gives. Kind tag TKZO_UTKIZE; no case semantics
// and no memory image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct case_mapping;
struct mht;
struct token;
struct tokenizer_o;
struct unicode_db;

constexpr int32_t UTKIZE_TYPE = 983542574;   // the record's type code, equal to the kind tag
constexpr int32_t UTKIZE_VERSION = 1;        // the class table alone
constexpr int32_t UTKIZE_CASE_VERSION = 2;   // the class table, then a case mapping

// Classes of a character (its UTF-8 bytes as the key). A character absent from the table,
// or of any other value, is a word character.
constexpr uint64_t UTKIZE_ALONE = 1;       // a token by itself
constexpr uint64_t UTKIZE_WORD = 2;        // word character
constexpr uint64_t UTKIZE_SEPARATOR = 3;   // never part of a token

struct utkize {
    mht *table;                  // character -> class; owned
    case_mapping *cases;         // lower-cases the characters of words, or null; owned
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
void free_utkize(utkize *record, int32_t owner);   // table, case mapping and record; null passes
// Gives the character of code_point (stored as its UTF-8 form) the class, unless it has one
// already; a code point the class file could not name either is ignored. 1, or 0 when
// memory ran out.
int add_class_utkize(utkize *record, uint32_t code_point, uint64_t cls);
// From now on the words are given with each character that cases maps to a lower case
// replaced by it (characters past cases' tables and above U+FFFF stay as they are). The
// record takes cases over and releases the mapping it held; null leaves words as written.
void set_case_mapping_utkize(utkize *record, case_mapping *cases);
// The standard Unicode word tokenizer over db: letters, marks and digits form words, and so
// do characters db does not list and the hyphen-minus (Boolean terms and hyphenated words
// stay whole, as the query text splitter keeps them); every other punctuation mark, symbol,
// separator and control or format character of db separates, as does every byte that begins
// no well-formed character. Characters above ASCII are lower-cased through db's simple
// lower-case mappings; ASCII letters are left as written, for the index's case rule to
// lower (it keeps the field names of Boolean terms). Null when memory ran out.
utkize *build_unicode_utkize(const unicode_db *db);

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
//   int32   version     1, or 2 for a record with a case mapping
//   the table as write_mht stores it
//   [2]     the case mapping as write_case_mapping stores it
int write_utkize(const utkize *record, FILE *file);   // 1, or 0 when a write failed
// A new record; null after "Unknown type", "Unknown object version." or the table's or the
// case mapping's error.
utkize *read_utkize(FILE *file);

// Tokens of this kind are plain records.
token *get_token_utkize(const utkize *record);   // init_token
void rm_token_utkize(const utkize *record, token *t, int32_t owner);

// As a tokenizer object: first and next token (a pass from offset 0, or from the token's
// end + 1; start, end (inclusive) and text set, nothing else; the text lower-cased when the
// record has a case mapping, so its length may differ from the token's extent), write (the
// kind tag, then the record), read, rm, getToken, rmToken and cpToken. rm: at a use count of 0 or 1 the
// record and the object are freed whatever the owner; above, the count drops when the
// owners match.
tokenizer_o *init_tokenizer_o_utkize();   // no record yet (its read slot supplies one); null when memory ran out
// Over the record, which it then owns. From here on the record's table must not change:
// the classes of ASCII characters, most of any text, are read from a copy made now.
tokenizer_o *utkize_to_tokenizer_o(utkize *record);
// A tokenizer file: header (version word 0, type 8872393), the kind tag, the record. 1, or
// 0 when the file cannot be opened, written or closed.
int save_tokenizer_o_utkize(tokenizer_o *tk, const char *path);
