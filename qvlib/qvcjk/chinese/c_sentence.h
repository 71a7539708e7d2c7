// c_sentence: cuts Chinese text into sentences (UCS-2 or UTF-8) and UTF-8 text into
// paragraphs. The UTF-8 Chinese dictionary tokenizer segments sentence by sentence; the
// keyword and entity extractors walk paragraphs. Each call copies one unit into the caller's
// string and returns how far the caller must advance; callers stop at 0. Nothing here
// allocates beyond the caller's string, raises or keeps state.
#pragma once

#include <cstdint>

struct d_string;
struct d_ustring;

// Sentences. A sentence ends after (and includes) the first of:
//   U+3002, U+FF01, U+FF0E, U+FF1F, U+FE52, U+FE56, U+FE57: always;
//   '.', '?', '!': only when the next character is a space or the end of the text;
// or at the end of the text.

// text: 0-terminated UCS-2. The sentence at its start is copied into out (0-terminated);
// the characters consumed, the terminator included; 0 at the end of the text, for a null
// argument, or when out could not grow (out then holds what fitted).
uint32_t first_sentense_chinese(d_ustring *out, const uint16_t *text);
// The characters the sentence at the start of text spans (what first_sentense_chinese would
// consume), without copying it; 0 at the end of the text or for null.
uint32_t sentence_length_chinese(const uint16_t *text);
uint32_t next_sentense_chinese(d_ustring *out, const uint16_t *text);   // the same

// text: 0-terminated UTF-8. The first sentence's bytes are copied into out as they stand in
// text (0-terminated), so the result, out's byte length, is also the bytes consumed. Only
// the sentence and one character after it are decoded: the work is proportional to the
// sentence, not to the rest of the text. Only a 0 byte ends the text (an overlong form of
// U+0000 is a character). 0 at the end, for a null argument or when out could not grow.
uint32_t first_sentense_chinese_utf8(d_string *out, const char *text);
uint32_t next_sentense_chinese_utf8(d_string *out, const char *text);   // the same

// Paragraphs of a 0-terminated UTF-8 text: the bytes up to (not including) the next '\n' or
// the end go into out. Newlines at the start are skipped and counted in the result, so the
// newline that ends a paragraph is counted by the following call, and a text ending in
// newlines gives a last empty paragraph with a non-zero result. The bytes to advance; 0 at
// the end, for a null argument or when out could not grow.
uint32_t first_paragraph_chinese_utf8(d_string *out, const char *text);
uint32_t next_paragraph_chinese_utf8(d_string *out, const char *text);   // the same
