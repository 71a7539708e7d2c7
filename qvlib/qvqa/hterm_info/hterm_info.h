// hterm_info: the passage-term table, which says of a passage's terms which are skip markers
// (and how many positions each lets a pattern pass over) and which are special symbols
// (neither content words nor skips). It travels inside a QA context file; loaded tables are
// read only and shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct hash_long;

constexpr int32_t HTERM_INFO_TYPE = 2938743;
constexpr int32_t HTERM_INFO_VERSION = 1;
constexpr uint32_t HTERM_NO_SKIP = 100000000;   // skip count of a term that is no skip marker
constexpr uint32_t HTERM_DEFAULT_SKIPS = 1000;  // "SKIP0" to "SKIP999"

struct hterm_info {
    int32_t count;        // use count
    alph_o *alphabet;     // one use held
    hash_long *special;   // term id -> 1
    hash_long *skips;     // term id -> its skip count
};

// An empty table with a null alphabet; null when no memory.
hterm_info *init_hterm_info();
// The default table over the alphabet (one use taken): "SKIP%d" skips %d for 0 to 999, and
// "NHUM" is a special symbol. The terms are added to the alphabet. Null when no memory or
// the alphabet refuses a term.
hterm_info *init_default_hterm_info(alph_o *alphabet);
// Releases one use; the last frees the tables and the alphabet's use. Null passes.
void rm_hterm_info(hterm_info *h);

// Body: int32 type 2938743, int32 version 1, the alphabet, the special symbols, the skip
// markers. 1, or 0 on a write error.
int write_hterm_info(FILE *file, const hterm_info *h);
// Raises "Incorrect file type" or "Unknown version" (code 0) and returns null on a wrong
// head; null on a truncated or corrupt body.
hterm_info *read_hterm_info(FILE *file);

// The term's skip count, or HTERM_NO_SKIP when it is no skip marker (or h is null).
uint32_t nb_skips_hterm_info(uint32_t term, const hterm_info *h);
// 1 when the term is a special symbol, else 0.
int special_symbol_hterm_info(uint32_t term, const hterm_info *h);
