// Unicode script tables and the identification of UTF-8 text by the scripts of its
// characters: the character-type table (a script category per UCS-2 code point), the table of
// simplified-only and traditional-only Chinese characters, and the counting that turns a
// text's categories into a UTF-8 language number. The identification model holds a reference
// on the tables for its whole life; the tables are built at the first reference and freed at
// the last, under a lock, so no identification ever sees them freed or half-built.
#pragma once

#include <cstdint>

struct chmap;
struct d_string;
struct d_ustring;

constexpr uint32_t UNICODE_SCRIPT_CODE_POINTS = 65536;   // every UCS-2 unit has an entry

// Categories of the character-type table that the counting treats specially.
constexpr int32_t SCRIPT_OTHER = 0;                 // counted in the total only
constexpr int32_t SCRIPT_ARABIC = 1;
constexpr int32_t SCRIPT_CHINESE = 2;
constexpr int32_t SCRIPT_FREQUENT_CHINESE = 3;      // five common characters, also counted as Chinese
constexpr int32_t SCRIPT_HEBREW = 5;
constexpr int32_t SCRIPT_JAPANESE = 6;
constexpr int32_t SCRIPT_MONGOLIAN = 35;
constexpr int32_t SCRIPT_RUSSIAN = 40;
constexpr int32_t SCRIPT_UKRAINIAN = 41;
constexpr int32_t SCRIPT_IGNORED = 100;             // blanks, digits, punctuation
constexpr int32_t SCRIPT_LATIN = 1000;              // ASCII letters

// Entries of the simplified/traditional table.
constexpr uint8_t CHINESE_BOTH = 0;                 // shared, or not a Chinese character
constexpr uint8_t CHINESE_SIMPLIFIED_ONLY = 1;
constexpr uint8_t CHINESE_TRADITIONAL_ONLY = 2;

// UTF-8 language numbers the script identification gives (language numbering of the tokenizers).
constexpr int32_t UTF8_LANG_NONE = 0;
constexpr int32_t UTF8_LANG_RUSSIAN = 165;
constexpr int32_t UTF8_LANG_CHINESE = 166;
constexpr int32_t UTF8_LANG_JAPANESE = 167;
constexpr int32_t UTF8_LANG_KOREAN = 168;
constexpr int32_t UTF8_LANG_GREEK = 171;
constexpr int32_t UTF8_LANG_HEBREW = 172;
constexpr int32_t UTF8_LANG_ARABIC = 178;
constexpr int32_t UTF8_LANG_MONGOLIAN = 239;
constexpr int32_t UTF8_LANG_THAI = 273;
constexpr int32_t UTF8_LANG_UKRAINIAN = 282;
constexpr int32_t UTF8_LANG_CHINESE_SIMPLIFIED = 293;
constexpr int32_t UTF8_LANG_CHINESE_TRADITIONAL = 294;

// Life cycle of the process-wide tables. Safe from any thread.
// Takes one reference, building both tables at the first: 1, or 0 when no memory was had
// (nothing taken; the allocator raised). Every producer of an identification model calls it
// once per model it hands out.
int init_character_type_langid();
// Drops one reference taken by init_character_type_langid; the last frees both tables. A call
// without a reference left is ignored.
void rm_character_type_langid();
// Builds the simplified/traditional table alone when it is absent (init_character_type_langid
// builds it too): 1, or 0 when no memory was had. Holds no reference: the table stays until
// the references taken by init_character_type_langid are all dropped.
int init_chinese_simplified_traditional_table();
// References held now, and 1 when both tables are built (tests and diagnostics).
uint32_t references_character_type_langid();
int built_character_type_langid();

// Lookups and identification. Each takes its own reference for the call, so it is right with
// or without a live model; when no model holds the tables they are built and freed around the
// call, so a caller without a model that makes many calls holds a reference across them.
// The category of a code point (SCRIPT_OTHER past U+FFFE), or -1 when no memory was had.
int32_t character_type_langid(uint32_t code_point);
// CHINESE_SIMPLIFIED_ONLY, CHINESE_TRADITIONAL_ONLY or CHINESE_BOTH, or 0xFF when no memory was had.
uint8_t chinese_simplified_traditional_langid(uint32_t code_point);

// The UTF-8 language number of a UTF-8 text (its bytes up to the NUL), or 0 when no script
// dominates it or no memory was had. A byte that begins no UTF-8 character reads as its
// ISO-8859-1 character. map may be null: UTF-8 decodes without one.
int32_t find_utf8_lang_chlangid(const d_string *text, const chmap *map);
// The same over bytes with a length (a NUL ends them early).
int32_t find_utf8_lang_bytes_chlangid(const char *text, uint64_t length, const chmap *map);
// The UTF-8 language number of UCS-2 units ended by 0, from their script counts.
int32_t find_ucs2_lang_chlangid(const uint16_t *units);
// 1 when simplified-only characters outnumber traditional-only ones among the units (ended by
// 0), 2 for the reverse, 0 when they are equal (or no memory was had).
int test_traditional_or_simplified_ucs2_chinese(const uint16_t *units);
// Adds to eleven caller-owned counters the script counts of the text (blanks, digits and
// punctuation skipped); counters are not reset. Nothing in the system calls it.
void count_places_tmp(int32_t *arabic, int32_t *chinese, int32_t *frequent_chinese, int32_t *greek, int32_t *hebrew,
                      int32_t *japanese, int32_t *korean, int32_t *thai, int32_t *vietnamese, int32_t *other,
                      int32_t *total, const d_ustring *text);
