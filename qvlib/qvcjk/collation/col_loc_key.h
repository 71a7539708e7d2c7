// Sort keys and comparisons over a collation table (col_loc.h): level by level, the non-zero
// weights of every character's elements, 0 after each level and COL_LOC_KEY_END last. The
// comparisons walk both texts' weights as the keys would hold them, without building keys.
// The table is only read, so threads share one; each brings its own key table.
#pragma once

#include <cstdint>

struct col_loc;
struct dl_tab;

constexpr int32_t COL_LOC_KEY_END = 100000000;   // ends every key
constexpr uint32_t COL_LOC_LEVELS = 3;

// The key of a zero-terminated text into key from index 0 (grown as needed); its length
// without the end mark, or 0 when the key could not grow (the memory error was raised).
uint32_t get_key_uni_col_loc(dl_tab *key, const uint16_t *text, const col_loc *record);
uint32_t get_key_col_loc(dl_tab *key, const char *text, const col_loc *record);   // bytes of a compiled table

// -1 when a sorts first, 1 when b does, 0 for equal keys.
int compare_uni_col_loc(const uint16_t *a, const uint16_t *b, const col_loc *record);
// Decided by the primary weights of the two first bytes when they differ, else by the keys.
int compare_col_loc(const char *a, const char *b, const col_loc *record);
int compare_uni_col_loc_tab();   // always 0
