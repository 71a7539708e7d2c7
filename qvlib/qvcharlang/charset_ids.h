// charset_ids: the charset ids of the linguistic settings, the small numbers by which the
// identification model labels its CJK results (and 12, "ASC", for every single-byte
// language), and their labels. A fixed mapping from the CJK encoding codes of
// zade/japanese_encoding/cjkcharset.h; no state.
#pragma once

#include <cstdint>

struct d_string;

constexpr int32_t LINGP_CHARSET_UNKNOWN = 0;   // "UNKNOWN_ENCODING"
constexpr int32_t LINGP_CHARSET_J_SJS = 1;
constexpr int32_t LINGP_CHARSET_J_EUC = 2;
constexpr int32_t LINGP_CHARSET_J_JIS = 3;
constexpr int32_t LINGP_CHARSET_J_UNI = 4;
constexpr int32_t LINGP_CHARSET_C_BIG5 = 5;
constexpr int32_t LINGP_CHARSET_C_GB = 6;
constexpr int32_t LINGP_CHARSET_C_CNS = 7;
constexpr int32_t LINGP_CHARSET_C_EUC = 8;
constexpr int32_t LINGP_CHARSET_C_UNI = 9;
constexpr int32_t LINGP_CHARSET_K_KIS = 10;
constexpr int32_t LINGP_CHARSET_K_UNI = 11;
constexpr int32_t LINGP_CHARSET_ASC = 12;      // no CJK text; every single-byte language
// CJK codes 14, 15 and 16 get ids 13, 14 and 15, which are labelled "UNKNOWN_ENCODING".

// The charset id of a CJK encoding code; 0 for 10, 11, negative codes and codes above 16.
int32_t cjk_charset_to_lingp_charset(int32_t cjk_code);
// The id's label copied into label ("UNKNOWN_ENCODING" outside 1 to 12): 1, or 0 when the
// copy failed (label then unchanged).
int id_to_str_lingp_charset(d_string *label, int32_t id);
// The same label as a static text, never null.
const char *label_lingp_charset(int32_t id);
