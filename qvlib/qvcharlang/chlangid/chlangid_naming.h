// chlangid_naming: the names the identification reports: the charset a document declares,
// the names of a CJK answer and of a language number with the byte tests that choose among
// single-byte encodings, and the printed list of supported languages and encodings.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// 1 when text declares (CHARSET=, charset= or encoding=) a CJK, Thai, Turkish or Arabic
// encoding, both names set; else 0, encoding "UTF-8" for a UTF-8 declaration, both names
// empty otherwise.
int check_charset_lang_html_chlangid(d_string *encoding, d_string *language, const char *text);
// The names of a CJK answer by encoding code (and set code for codes 14-16, 18).
void sprintf_charlang1_chlangid(d_string *encoding, d_string *language, int32_t set_code, int32_t encoding_code);
// Language name first here. 1 when names were written, 0 for number 0 without a CJK answer.
int get_lang_encoding_chlangid(d_string *language, d_string *encoding, int32_t number, int cjk_flag,
                               int32_t set_code, int32_t encoding_code, const char *text);
void get_ascii_encoding(d_string *encoding, const char *text);    // "UTF-8", "CP1252", "Latin1" or "ASCII"
void get_arabic_encoding(d_string *encoding, const char *text);   // "CP1256" or "ISO8859-6"
void list_all_chlangid(FILE *stream);   // the 58 lines of languages and encodings; null writes nothing

// Placeholders kept for their callers.
int find_char_and_lang_html_chlangid(d_string *encoding, d_string *language, const char *text);   // 1
int query_find_lang_chlangid();      // 0
int identify_lang_query_chlangid();  // 0
