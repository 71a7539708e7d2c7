// Encoding ids: the small integers by which the system names character encodings, mapped
// from the names users give (options, configuration files, XML declarations, HTTP charset
// parameters; case ignored, nothing trimmed) and back; the list of names users may give;
// the quotation marks of an encoding; and UTF-8 byte offsets mapped to character numbers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

// The ids the rest of the system tests by name.
constexpr int32_t QV_ENCODING_UNKNOWN = 0;
constexpr int32_t QV_ENCODING_ASCII = 1;
constexpr int32_t QV_ENCODING_ISO8859_1 = 3;
constexpr int32_t QV_ENCODING_CP1252 = 4;
constexpr int32_t QV_ENCODING_KOI8R = 54;
constexpr int32_t QV_ENCODING_UCS2 = 84;
constexpr int32_t QV_ENCODING_UTF8 = 85;
constexpr int32_t QV_ENCODING_MAX_ID = 89;   // koi8u, the highest id

// Name lookup: the id, or QV_ENCODING_UNKNOWN (0) for a null or unrecognised name.
int32_t str_to_id_qv_encoding(const char *name);
// The id's constant name, "xx" for ids without one (0, unnamed code pages, out of range).
const char *id_to_iso_char_qv_encoding(int32_t id);
// That name copied into out. 1, or 0 when out is null or could not grow.
int id_to_iso_qv_encoding(d_string *out, int32_t id);
// Writes the names users may give, one per line; each is accepted by str_to_id_qv_encoding.
void list_all_qv_encoding(FILE *stream);

// Stores the encoding's quotation marks at positions 0 onwards of quotes (the double quote
// and the apostrophe always; the guillemets for ISO 8859-1 and cp1252; ten more UTF-8
// marks for UTF-8) and returns their number: 2, 4 or 12; 0 when quotes is null.
uint32_t generate_quote_strs_encoding(d_strings *quotes, int32_t id);

// Clears table, then sets entry i to the number (from 0) of the character holding byte
// offset i of the NUL-terminated UTF-8 text, and the entry at the NUL's offset to the
// number of characters. A character's length comes from its first byte; one cut short by
// the NUL ends at it. Returns the number of characters.
uint32_t generate_utf8_byte_offset_to_abstract_character_position_table(const char *text, dl_tab *table);
