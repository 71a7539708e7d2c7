// chlangid_two_string: the encoding and language of a document written into two strings,
// without context or result objects. Unlike langid_chlangid (chlangid_identify.h) it
// recognises UTF-16 text by its zero bytes, identifies it through UTF-8 and reports
// "UTF-16LE" or "UTF-16BE". Nothing here raises; the model is only read.
#pragma once

#include <cstdint>

struct chlangid;
struct d_string;

// Bytes at the head of a text whose pairs decide whether it is UTF-16.
constexpr uint32_t CHLANGID_UTF16_TEST_BYTES = 1000;
// Pairs of one byte order, and their lead over the other, that make a text UTF-16.
constexpr uint32_t CHLANGID_UTF16_MIN_PAIRS = 10;

// 1 when identified, encoding and language names written; 0 otherwise, both names then
// "Unknown" unless a UTF-16 encoding name replaced the encoding (0 also for null arguments or
// a model without its identifier, names untouched). length is CHLANGID_TO_NUL for a NUL-terminated text, which is read to its
// first NUL only: UTF-16 text is recognised when it comes with its length. With a length,
// zero bytes count as spaces everywhere but in the UTF-16 test and conversion. confidence
// scales the word identifier's thresholds (1.0 by default).
int find_char_and_lang_chlangid_w_len(d_string *encoding, d_string *language, const char *text, uint64_t length,
                                      const chlangid *model, float confidence);
// The same for a NUL-terminated text.
int find_char_and_lang_chlangid(d_string *encoding, d_string *language, const char *text, const chlangid *model,
                                float confidence);
// find_char_and_lang_chlangid's answer; when it is 1 the names become the encoding's ISO
// name and the language's ISO code ("xx" for names these do not know). When it is 0 the names
// stay as it wrote them.
int iso_find_char_and_lang_chlangid(d_string *encoding, d_string *language, const char *text,
                                    const chlangid *model, float confidence);
