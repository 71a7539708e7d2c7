// byte_pair_stats: byte-pair statistics of a corpus for the byte-pair identifier's tables,
// every pair of consecutive bytes (the text framed by a 0 byte at each end) with its code
// points and share, then the double-byte pairs of EUC-like text. Written to a stream the
// caller gives. No state.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// Byte pairs lead by 161 or more and followed by more than 161, neither being 255.
constexpr unsigned BYTE_PAIR_DOUBLE_LOW = 161;

// Writes the 65536 lines of all pairs and the lines of the double-byte pairs seen to out.
// result is only grown (room for the text), its content untouched. 1, or 0 after raising
// (code 0): "Unable to open %s.\n" for the Unicode class file, "Unable to write the
// statistics." when out refuses a write, memory errors.
int create_unicode_bigram(FILE *out, d_string *result, const char *text, uint64_t length,
                          const char *uclass_path);
