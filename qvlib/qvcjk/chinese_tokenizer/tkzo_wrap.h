// tkzo_wrap: a Unicode tokenizer file (a Korean or Thai dictionary tokenizer, any kind the
// byte-text wrapper takes) rewritten as a tokenizer file of the Chinese kind over UTF-8
// input, so that the indexer and every byte-text component can cut text with it. The
// language builders' wrappers call this one body.
#pragma once

#include <cstdint>

struct chmap;
struct tokenizer_o;
struct u_tokenizer_o;

// A new Chinese-kind shell (use count 0) owning segmenter, over input encoding, without a
// character map. Null when memory ran out (segmenter then released).
tokenizer_o *wrap_u_tokenizer_o_chinese_tkzo(u_tokenizer_o *segmenter, uint32_t encoding);

// Loads the Unicode tokenizer file at utkzo_path, wraps it with map (lent for the write,
// still the caller's afterwards) and input encoding 85, and writes output_path: int32 0,
// 8872393, 544590807, then write_tokenizer_o_chinese. The inputs are loaded before the output
// is created, so a missing input leaves no file. 1, or 0 after the loader's error, "Can't
// open tkzo to write\n" or "%s: write error\n" (a partial regular file removed).
int wrap_u_tokenizer_file_chinese_tkzo(const char *output_path, const char *utkzo_path, chmap *map);
