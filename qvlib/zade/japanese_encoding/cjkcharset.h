// cjkcharset: the two numberings the CJK detection, its tables and the charset ids share
// (CJK encoding codes, language set codes), the classification of the charset an HTML text
// declares with "charset=", and a diagnostic table from one double-byte charset to Unicode
// with a frequency listing. Nothing here detects an undeclared encoding (see cjk_detect.h).
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// CJK encoding codes (stored and returned as 32-bit integers; 14 to 16 are unused).
constexpr int32_t CJK_ENC_SHIFT_JIS = 0;
constexpr int32_t CJK_ENC_EUC_JP = 1;
constexpr int32_t CJK_ENC_JIS = 2;            // ISO-2022-JP, 7-bit with escape sequences
constexpr int32_t CJK_ENC_JAPANESE_UCS2 = 3;
constexpr int32_t CJK_ENC_BIG5 = 4;
constexpr int32_t CJK_ENC_GB = 5;             // GB 2312 in its EUC form
constexpr int32_t CJK_ENC_CNS = 6;            // CNS 11643, or Chinese announced by an escape
constexpr int32_t CJK_ENC_CHINESE_EUC = 7;    // reserved; nothing produces it
constexpr int32_t CJK_ENC_CHINESE_UCS2 = 8;
constexpr int32_t CJK_ENC_KSC = 9;            // KS C 5601 EUC, or Korean announced by an escape
constexpr int32_t CJK_ENC_KSX = 10;           // the Korean set of the "ksx.tab" table
constexpr int32_t CJK_ENC_KOREAN_OTHER = 11;  // Korean whose pairs are mostly not KS C 5601
constexpr int32_t CJK_ENC_KOREAN_UCS2 = 12;
constexpr int32_t CJK_ENC_NOT_CJK = 13;       // ASCII / Latin-1 declared, or no known pair
constexpr int32_t CJK_ENC_UCS2_UNKNOWN = 17;  // UCS-2 text of no recognised language
constexpr int32_t CJK_ENC_UNDETERMINED = 18;

// Language set codes: the union of the languages a character pair occurs in.
constexpr int32_t CJK_LANG_CHINESE = 0;
constexpr int32_t CJK_LANG_JAPANESE = 1;
constexpr int32_t CJK_LANG_KOREAN = 2;
constexpr int32_t CJK_LANG_CJ = 3;
constexpr int32_t CJK_LANG_CK = 4;
constexpr int32_t CJK_LANG_JK = 5;
constexpr int32_t CJK_LANG_CJK = 6;
constexpr int32_t CJK_LANG_NONE = 7;

// Kinds of init_cjk_to_uni_tab; only the Korean one has a table file.
constexpr int32_t CJK_TO_UNI_CHINESE = 0;
constexpr int32_t CJK_TO_UNI_JAPANESE = 1;
constexpr int32_t CJK_TO_UNI_KOREAN = 2;
constexpr const char *CJK_TO_UNI_KOREAN_FILE = "ksc5601.tab";

// Declared charsets look at no more than this many characters after the equals sign.
constexpr uint32_t CJK_CHARSET_VALUE_LIMIT = 100;

struct cjk_to_uni_tab {
    uint16_t **code_to_uni;   // 256 rows of 256: [first byte][second byte] -> Unicode, 0 none
    uint16_t *uni_to_code;    // 65536: Unicode -> first byte × 256 + second byte, 0 none
};

// Declared charsets. Neither fails: no or an unknown declaration gives 18, or (7, 18) and 0.
// The upper-cased value after "CHARSET=" (searched first) or "charset=", spaces skipped,
// ended by '>', '"', ';', the end or CJK_CHARSET_VALUE_LIMIT examined characters.
void get_charset_value_html(char value[CJK_CHARSET_VALUE_LIMIT + 1], const char *html, uint64_t length);
int32_t get_charset(const d_string *html);   // a CJK encoding code; 18 when none is known
// Stores a language set code and an encoding code; 1 when the declaration was recognised,
// else 0 with (7, 18).
int check_charset_lang_html(int32_t *language, int32_t *encoding, const char *html);

// The diagnostic table. New table of the kind read from path (null: "ksc5601.tab" in the
// working directory), or null after raising "No file specified." (other kinds, no file) or
// the error of a table that ends inside an entry. Malformed lines are reported and skipped.
cjk_to_uni_tab *init_cjk_to_uni_tab(int32_t kind, const char *path = nullptr);
// The same from the bytes of a table file; name only labels the messages.
cjk_to_uni_tab *init_cjk_to_uni_tab_from_bytes(const char *bytes, uint64_t length, const char *name);
void rm_cjk_to_uni_tab(cjk_to_uni_tab *table);   // every row, the row array, uni_to_code, record; null passes

// Frequency listing of the NUL-terminated text's double-byte characters on out (null: the
// diagnostics sink's output stream), with the table of kind read from path as above. 1, or 0
// when no table was had (error raised).
int get_freq_information(FILE *out, const char *text, int32_t kind, const char *path = nullptr);
// Writes the listing for 65536 counts indexed by Unicode value.
void fprintf_freq_information(FILE *out, const uint32_t *counts, const cjk_to_uni_tab *table);
