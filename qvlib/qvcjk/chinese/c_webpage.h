// c_webpage: a web page cut into words by a Unicode tokenizer (a Chinese dictionary kind, as
// a rule) and written one word a line as big-endian UCS-2. A batch tool: the tokenizer is
// the caller's, and the page's text is made as the Japanese page tool makes it.
#pragma once

#include <cstdint>
#include <cstdio>

struct chmap;
struct u_tokenizer_o;

// Converts page[0 .. length - 1] from encoding to UCS-2 through map, strips the HTML and
// writes each token's text followed by U+000A, two bytes a unit, high byte first. 1, or 0
// for a null argument, a page that could not be converted, memory that ran out or a write
// that out refused.
int tokenize_webpage(FILE *out, const char *page, uint64_t length, int32_t encoding, const chmap *map,
                     u_tokenizer_o *tokenizer);
