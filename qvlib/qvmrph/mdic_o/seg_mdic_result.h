// Results of a segmenting lookup (Arabic and Korean): the word, its distinct segmentations
// after the kind's merge rules, and every path of the walk as the dictionary gave it, each
// mapped to the segmentation it produced. The taggers read them through the getters; a
// result is made once per caller, cleared by every lookup and reused. No locks: one result
// per thread.
#pragma once

#include <cstdint>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic_walk.h"

struct d2_strings;
struct d_string;
struct dl2_tab;
struct dl_tab;
struct hash_string;
struct seg_mdic;

// Both kinds share the layout; the type word tells them apart (MDIC_O_AR_SEG, MDIC_O_KR_SEG).
struct seg_mdic_result {
    int32_t type;              // 5 or 3, as the head of an mdic_result_o
    d_string *word;            // copy of the word last looked up
    d2_strings *seg_stems;     // [segmentation][segment] stem
    d2_strings *seg_tags;      // [segmentation][segment] tag
    dl_tab *seg_counts;        // segments per segmentation
    uint32_t nb_results;       // distinct segmentations
    dl2_tab *seg_starts;       // [segmentation][segment] start in word
    dl2_tab *seg_ends;         // [segmentation][segment] end in word (exclusive)
    hash_string *seg_index;    // key of a segmentation to its number
    d2_strings *dic_stems;     // [dictionary result][segment] stem
    d2_strings *dic_tags;      // [dictionary result][segment] tag
    dl_tab *dic_seg_counts;    // segments per dictionary result
    uint32_t nb_dic_results;   // dictionary results
    dl_tab *dic_to_seg;        // dictionary result to segmentation number
    d_string *scratch;         // keys of the lookup
    d_string *span;            // a stem taken from the word during the lookup
};
using ar_mdic_result = seg_mdic_result;
using kr_mdic_result = seg_mdic_result;

// ---------------------------------------------------------------- life cycle
// A new empty result of the given type word, or null when memory ran out.
seg_mdic_result *init_seg_mdic_result(int32_t type);
void free_seg_mdic_result(seg_mdic_result *r);    // null passes
void clear_seg_mdic_result(seg_mdic_result *r);   // every table and the word emptied, counts 0

// ---------------------------------------------------------------- access
// Numbers past the counts give 0 or null: the rows of a dropped or duplicate segmentation
// stay in the tables but are never read.
uint32_t get_nb_results_seg_mdic_result(const seg_mdic_result *r);
uint32_t get_nb_segs_seg_mdic_result(const seg_mdic_result *r, uint32_t n);
uint32_t get_nb_dic_results_seg_mdic_result(const seg_mdic_result *r);
uint32_t get_nb_dic_segs_seg_mdic_result(const seg_mdic_result *r, uint32_t d);
// The word's bytes of segment i of segmentation n, copied into buffer (required); its text.
char *get_term_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t i);
// The stored stem / tag; copied into buffer when one is given, else borrowed from the result.
char *get_stem_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t i);
char *get_tag_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t i);
char *get_dic_stem_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t d, uint32_t i);
char *get_dic_tag_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t d, uint32_t i);
uint32_t get_start_seg_mdic_result(const seg_mdic_result *r, uint32_t n, uint32_t i);
uint32_t get_end_seg_mdic_result(const seg_mdic_result *r, uint32_t n, uint32_t i);
// The segmentation of dictionary result d; QV_NONE past the count.
uint32_t dic_id_to_id_seg_mdic_result(const seg_mdic_result *r, uint32_t d);
// Segmentation n as "term,stem:tag" per segment joined by " " (its key); buffer's text, or
// null when it could not grow.
char *to_string_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n);
// Dictionary result d as "/s1/s2/:/t1/t2/" ("/:/" without segments); buffer's text, or null.
char *to_dic_string_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t d);

// ---------------------------------------------------------------- filling
// Appends a segment to segmentation n and raises its count; 1, or 0 when memory ran out.
int add_seg_seg_mdic_result(seg_mdic_result *r, uint32_t n, const char *stem, const char *tag, uint32_t start,
                            uint32_t end);
// Moves the end of segmentation n's last segment (none: nothing); 1, or 0 when memory ran out.
int set_last_end_seg_mdic_result(seg_mdic_result *r, uint32_t n, uint32_t end);
// 1 when some segment i >= 1 of n ends before segment i-1 ends or is empty; else 0.
int is_invalid_seg_mdic_result(const seg_mdic_result *r, uint32_t n);

// ---------------------------------------------------------------- the common lookup
// One segment of a walk's segmentation as a merge rule sees it.
struct seg_merge_segment {
    const char *stem;       // the dictionary stem, or the word's bytes of the span when that is empty
    const char *dic_stem;   // the dictionary stem as stored, "" when empty
    const char *tag;
    uint32_t start;         // as found by the walk
    uint32_t end;
};
// Adds segment to segmentation n (add_seg_seg_mdic_result) or moves the end of n's last
// segment. previous: the last segment added to n, or null. 1 when added, 0 when merged, -1
// when memory ran out.
using seg_merge_rule = int (*)(seg_mdic_result *r, uint32_t n, const seg_merge_segment &segment,
                               const seg_merge_segment *previous);
// Clears r, copies word, walks d with rules and fills r: every path as a dictionary result,
// every distinct merged segmentation once (drop_invalid: a segmentation that
// is_invalid_seg_mdic_result marks is dropped with its path). scratch may be null. The
// number of distinct segmentations.
uint32_t lookup_seg_mdic_result(seg_mdic_result *r, const char *word, const seg_mdic *d, seg_walk_rules rules,
                                seg_merge_rule merge, int drop_invalid, seg_walk_scratch *scratch);

// ---------------------------------------------------------------- the kinds' names
// ar_mdic_result (type word 5) and kr_mdic_result (type word 3). The kinds share the layout:
// apart from the constructors, their names are the shared functions themselves.
ar_mdic_result *init_ar_mdic_result();
kr_mdic_result *init_kr_mdic_result();
inline constexpr auto &free_ar_mdic_result = free_seg_mdic_result;
inline constexpr auto &clear_ar_mdic_result = clear_seg_mdic_result;
inline constexpr auto &get_nb_results_ar_mdic_result = get_nb_results_seg_mdic_result;
inline constexpr auto &get_nb_segs_ar_mdic_result = get_nb_segs_seg_mdic_result;
inline constexpr auto &get_nb_dic_results_ar_mdic_result = get_nb_dic_results_seg_mdic_result;
inline constexpr auto &get_nb_dic_segs_ar_mdic_result = get_nb_dic_segs_seg_mdic_result;
inline constexpr auto &get_term_ar_mdic_result = get_term_seg_mdic_result;
inline constexpr auto &get_stem_ar_mdic_result = get_stem_seg_mdic_result;
inline constexpr auto &get_tag_ar_mdic_result = get_tag_seg_mdic_result;
inline constexpr auto &get_dic_stem_ar_mdic_result = get_dic_stem_seg_mdic_result;
inline constexpr auto &get_dic_tag_ar_mdic_result = get_dic_tag_seg_mdic_result;
inline constexpr auto &dic_id_to_id_ar_mdic_result = dic_id_to_id_seg_mdic_result;
inline constexpr auto &to_string_ar_mdic_result = to_string_seg_mdic_result;
inline constexpr auto &to_dic_string_ar_mdic_result = to_dic_string_seg_mdic_result;
inline constexpr auto &add_seg_ar_mdic_result = add_seg_seg_mdic_result;
inline constexpr auto &is_invalid_ar_mdic_result = is_invalid_seg_mdic_result;

inline constexpr auto &free_kr_mdic_result = free_seg_mdic_result;
inline constexpr auto &clear_kr_mdic_result = clear_seg_mdic_result;
inline constexpr auto &get_nb_results_kr_mdic_result = get_nb_results_seg_mdic_result;
inline constexpr auto &get_nb_segs_kr_mdic_result = get_nb_segs_seg_mdic_result;
inline constexpr auto &get_nb_dic_results_kr_mdic_result = get_nb_dic_results_seg_mdic_result;
inline constexpr auto &get_nb_dic_segs_kr_mdic_result = get_nb_dic_segs_seg_mdic_result;
inline constexpr auto &get_term_kr_mdic_result = get_term_seg_mdic_result;
inline constexpr auto &get_stem_kr_mdic_result = get_stem_seg_mdic_result;
inline constexpr auto &get_tag_kr_mdic_result = get_tag_seg_mdic_result;
inline constexpr auto &get_dic_stem_kr_mdic_result = get_dic_stem_seg_mdic_result;
inline constexpr auto &get_dic_tag_kr_mdic_result = get_dic_tag_seg_mdic_result;
inline constexpr auto &dic_id_to_id_kr_mdic_result = dic_id_to_id_seg_mdic_result;
inline constexpr auto &to_string_kr_mdic_result = to_string_seg_mdic_result;
inline constexpr auto &to_dic_string_kr_mdic_result = to_dic_string_seg_mdic_result;
inline constexpr auto &add_seg_kr_mdic_result = add_seg_seg_mdic_result;
inline constexpr auto &is_invalid_kr_mdic_result = is_invalid_seg_mdic_result;

// The result slots of an mdic_o_kind row (init_result aside, which is the kind's own).
void free_seg_mdic_result_o(mdic_result_o *r);
void clear_seg_mdic_result_o(mdic_result_o *r);
uint32_t nb_results_seg_mdic_result_o(const mdic_result_o *r);
uint32_t nb_segs_seg_mdic_result_o(const mdic_result_o *r, uint32_t n);
char *term_seg_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t n, uint32_t i);
char *stem_seg_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t n, uint32_t i);
char *tag_seg_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t n, uint32_t i);
