// line_diff: line-by-line comparison of two texts in the manner of the classic diff tool.
// Common leading and trailing lines are set aside; the lines between are aligned by a
// longest-common-subsequence table that, among alignments of equal length, prefers fewer
// separate change blocks. The result is a list of numbered hunks. No locks.
#pragma once

#include <cstdint>

struct dl_tab;
struct hash_string;

// Hunk kinds.
constexpr int32_t LINE_DIFF_INSERTION = 0;   // lines of B added
constexpr int32_t LINE_DIFF_DELETION = 1;    // lines of A removed
constexpr int32_t LINE_DIFF_CHANGE = 2;      // lines of A replaced by lines of B

// Cell moves of the alignment table.
constexpr int32_t LINE_DIFF_LEFT = 0;        // an A line only
constexpr int32_t LINE_DIFF_UP = 1;          // a B line only
constexpr int32_t LINE_DIFF_DIAGONAL = 2;    // an equal pair
constexpr int32_t LINE_DIFF_ORIGIN = 3;

// Scratch state rebuilt by every comparison.
struct line_diff_engine {
    dl_tab *table;          // (b_window + 1) x (a_window + 1) cells, row-major, each move, matched, blocks
    hash_string *lines;     // line text -> id, ids from 0 over both texts
    dl_tab *a_ids;          // line ids of A in order
    dl_tab *b_ids;
    uint32_t a_count;       // lines of A
    uint32_t b_count;
    uint32_t a_window;      // lines between the common leading and trailing lines
    uint32_t b_window;
    uint32_t a_offset;      // common leading lines (the windows start there in both)
    uint32_t b_offset;
};

// Hunks with 1-based line numbers. A deletion's b_start and b_end give the B line after
// which the removed lines would have stood (0: before the first); an insertion's a_start
// and a_end the A line after which the added lines come.
struct line_diff_result {
    dl_tab *kinds;          // LINE_DIFF_INSERTION, _DELETION or _CHANGE per hunk
    dl_tab *a_starts;
    dl_tab *b_starts;
    dl_tab *a_ends;
    dl_tab *b_ends;
    uint32_t hunk_count;
    uint32_t a_lines;       // line counts of A and B and the shorter one, filled only when
    uint32_t b_lines;       // one window is empty (the one-sided case)
    uint32_t common_lines;
};

// Life cycle. init_ gives null only when memory ran out.
line_diff_engine *init_line_diff_engine();
line_diff_result *init_line_diff_result();
void clear_line_diff_engine(line_diff_engine *engine);
void clear_line_diff_result(line_diff_result *result);
void free_line_diff_engine(line_diff_engine *engine);   // null passes
void free_line_diff_result(line_diff_result *result);   // null passes

// Compares two NUL-terminated texts, appending hunks (later ones first) after those already
// in result; result's hunk count afterwards, or 0 when the texts have the same lines. The
// one-sided case replaces result's hunks by its single hunk. 0 also after "line diff
// table too large: %u x %u lines\n" when the windows cannot be aligned in one table.
uint32_t compare_line_diff(line_diff_result *result, const char *a, const char *b, line_diff_engine *engine);

// Steps of the comparison.
void set_strings_line_diff_engine(line_diff_engine *engine, const char *a, const char *b);  // clears, then splits
// Sets aside the common leading and trailing lines; the windows are [start, end) (0-based,
// end exclusive) in each list. 0 when the lists are equal, 1 otherwise.
int align_two_strings_line_diff(const int32_t *a_ids, const int32_t *b_ids, uint32_t a_count, uint32_t b_count,
                                uint32_t *a_start, uint32_t *b_start, uint32_t *a_end, uint32_t *b_end);
// Fills the table for the engine's windows and appends the hunks; result's hunk count, or 0
// after the table-size error.
uint32_t get_diff_result_line_diff(line_diff_result *result, line_diff_engine *engine);
int init_lcs_table_line_diff_engine(line_diff_engine *engine);   // 1, or 0 (too large or no memory)
void fill_lcs_cell_line_diff_engine(line_diff_engine *engine, uint32_t i, uint32_t j);
int fill_lcs_table_line_diff_engine(line_diff_engine *engine);   // 1, or 0 as init_lcs_table
void get_diff_result_from_line_diff_engine(line_diff_result *result, const line_diff_engine *engine);
