// lingp_language: the fixed numbering of languages that configuration keys, option values
// and stored models of every linguistic component share. Text to number accepts names,
// codes and UTF-8 spellings in any ASCII case; number to text gives the name or code for
// messages and file names. The numbers are stored in files and never change. The table is
// constant: every operation is reentrant.
#pragma once

#include <cstdint>

struct d_string;

// Numbers: 0 unknown; 2-150 languages in their native encodings; N + 150 is language N
// (2-142) in UTF-8; 293-306 further UTF-8 languages. 1, 145, 151, 298 and everything above
// 306 are unused and read back as the unknown language.
constexpr uint32_t LINGP_UNKNOWN_LANGUAGE = 0;
constexpr uint32_t LINGP_UTF8_OFFSET = 150;        // language N in UTF-8 is N + 150
constexpr uint32_t LINGP_LAST_LANGUAGE = 306;

// The number of a name, code or spelling ("english", "EN", "UTF8_ENGLISH", "english-utf8",
// "KOI8R_RUSSIAN"), ignoring ASCII case; 0 for any text not accepted (null included).
uint32_t language_str_to_id(const char *text);

// Number to text. An unused number reads back as "LINGP_UNKNOWN_LANGUAGE" with code "xx".
// Some numbers read back under another language's name (131 and 147 as UKRAINIAN, 141 and
// 142 as RUSSIAN), as stored models expect.
// Copies the name into output; output's buffer (borrowed), or null for a null output or
// when it could not grow.
char *id_to_str_lingp_language(d_string *output, uint32_t id);
const char *id_to_str_iso_lingp_language(uint32_t id);   // the code, a constant text
char *id_to_iso_lingp_language(d_string *output, uint32_t id);   // copies the code; as id_to_str_
// Copies the code and its NUL into destination, which holds at least 4 bytes (no code is
// longer than 3); destination, or null when it is null.
char *id_to_iso_str_lingp_language(char *destination, uint32_t id);
