// Result sets: ranking. Every sort mode packs one key per candidate into the engine's
// scratch (32-bit words, or a string followed by its NUL and an unaligned date) in
// collection order, then pushes the keys through the engine's heap bounded to TO+1; the
// comparisons end with the key address, so ties keep collection order without a second
// sort and without an allocation per candidate.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "qvix/query/accumulator.h"
#include "qvix/query/proximity_info.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/query/rux_concordance_snippets.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_result_side.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/sortexpr.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/callback_heaps.h"

namespace {

// Ranks candidates in two settings with one set of tools: the entries of an accumulator, and the
// ranks of glued parts. plan_of_mode turns a sort mode into a comparison and the sources of its
// key words; the keys are written to the engine's scratch, pushed, and popped worst first into
// ranks counted down to 0. The heap holds raw pointers into that scratch, so the key buffers must
// not move or be reused between the push and the last pop, and one engine can serve one ranking at
// a time. Each pushed key carries its candidate number as a tag, which leads the pop back to the
// accumulator entry or to the part and rank.
constexpr uint32_t KEY_TAB = 0;     // packed word keys
// Candidate k owns three entries: 3k is its string offset, 3k+1 its part and 3k+2 its rank in that
// part. Collecting uses only the first, and only for string keys.
constexpr uint32_t ORIGIN_TAB = 1;  // per key: string offset, or (part, rank) when finishing
constexpr uint32_t KEY_STRING = 0;  // packed string keys
// Scratch for one field or one document's text. Key writing, the sort expression's evaluation and
// the pop share it, so its content is good only until the next of them runs.
constexpr uint32_t FIELD_STRING = 1;
constexpr char DISTANCE_ERROR[] = "ERROR CODE 43897560: this sort method is not supported for the index";

// ---- Comparisons ----

enum class order { unsigned_desc, unsigned_asc, float_desc, float_asc };

// Compares instead of subtracting, because a difference of two unsigned values does not fit a
// signed int: 3000000000 against 1 must give 1. A positive result puts x first; the ascending
// orders negate it.
int compare_unsigned(uint32_t x, uint32_t y)
{
    return x > y ? 1 : (x < y ? -1 : 0);
}

// The words hold float bit patterns, so they are copied into floats before comparing. The
// difference is taken in double against the tolerance: 0.5 and 0.500005 tie and leave the decision
// to the next word, while 0.50002 against 0.5 gives 1.
int compare_float(uint32_t x_bits, uint32_t y_bits)
{
    float x;
    float y;
    std::memcpy(&x, &x_bits, 4);
    std::memcpy(&y, &y_bits, 4);
    const double d = static_cast<double>(x) - static_cast<double>(y);
    if (d > RUX_RESULT_FLOAT_TOLERANCE)
        return 1;
    if (d < -RUX_RESULT_FLOAT_TOLERANCE)
        return -1;
    // Only a NaN differs from itself. The difference is NaN when an operand is, but also for two
    // infinities of the same sign; neither of those is a NaN, so the line below makes them tie.
    if (d == d)
        return 0;
    // A NaN ranks last, consistently, so the heap stays ordered.
    return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
}

// Gives collection order only because the keys of one ranking lie in a single buffer in candidate
// order. It also means that two different keys never compare as 0.
int by_address(const void *a, const void *b)
{
    return a < b ? 1 : (a > b ? -1 : 0);
}

// Walks the key words until one differs. With the orders of cmp_by_count_oldest_rux_result, the
// keys (3, 20200101) and (3, 20190101) tie on the first word and give -1 on the second, so the
// older date ranks first. There must not be more orders than words in the plan's key, or the
// comparison would read into the next candidate's key.
template <order... orders>
int compare_words(const void *a, const void *b)
{
    static constexpr order kinds[] = {orders...};
    if (a == b)
        return 0;
    const auto *x = static_cast<const uint32_t *>(a);
    const auto *y = static_cast<const uint32_t *>(b);
    for (size_t i = 0; i < sizeof...(orders); i++) {
        int r = 0;
        switch (kinds[i]) {
        case order::unsigned_desc: r = compare_unsigned(x[i], y[i]); break;
        case order::unsigned_asc: r = -compare_unsigned(x[i], y[i]); break;
        case order::float_desc: r = compare_float(x[i], y[i]); break;
        case order::float_asc: r = -compare_float(x[i], y[i]); break;
        }
        if (r != 0)
            return r;
    }
    return by_address(a, b);
}

// String keys: bytes as unsigned characters, then (with_date) the unaligned date after the NUL.
int compare_string_key(const void *a, const void *b, bool descending, bool with_date)
{
    if (a == b)
        return 0;
    const auto *x = static_cast<const char *>(a);
    const auto *y = static_cast<const char *>(b);
    const int c = std::strcmp(x, y);   // compares as unsigned char
    // Ascending, "apple" against "pear" has c below 0 and gives 1, so "apple" ranks first;
    // descending, the same pair gives -1.
    if (c != 0)
        return (c < 0) != descending ? 1 : -1;
    // The date is compared newest first for both string directions; descending turns only the
    // string round. The copies are needed because a date placed after a string of any length may
    // start at any address.
    if (with_date) {
        uint32_t dx;
        uint32_t dy;
        std::memcpy(&dx, x + std::strlen(x) + 1, 4);
        std::memcpy(&dy, y + std::strlen(y) + 1, 4);
        const int r = compare_unsigned(dx, dy);
        if (r != 0)
            return r;
    }
    return by_address(a, b);
}

constexpr order UD = order::unsigned_desc;
constexpr order UA = order::unsigned_asc;
constexpr order FD = order::float_desc;
constexpr order FA = order::float_asc;

}  // namespace

// The orders in each of these comparisons must follow, word by word, the sources that plan_of_mode
// lists beside it. Here the words are hits, then date, both greatest first. Changing one side
// without the other makes the heap compare the wrong values.
int cmp_by_count_newest_rux_result(const void *a, const void *b) { return compare_words<UD, UD>(a, b); }
int cmp_by_count_oldest_rux_result(const void *a, const void *b) { return compare_words<UD, UA>(a, b); }
int cmp_by_pure_rel_rux_result(const void *a, const void *b) { return compare_words<FD>(a, b); }
int cmp_by_pure_newest_rux_result(const void *a, const void *b) { return compare_words<UD>(a, b); }
int cmp_by_pure_oldest_rux_result(const void *a, const void *b) { return compare_words<UA>(a, b); }
int cmp_by_numerical_field_biggest_rux_result(const void *a, const void *b) { return compare_words<UD>(a, b); }
int cmp_by_numerical_field_smallest_rux_result(const void *a, const void *b) { return compare_words<UA>(a, b); }
int cmp_by_field_rux_result(const void *a, const void *b) { return compare_string_key(a, b, false, false); }
int cmp_by_field_reverse_rux_result(const void *a, const void *b) { return compare_string_key(a, b, true, false); }
int cmp_by_type_and_rel_rux_result(const void *a, const void *b) { return compare_words<UD, FD>(a, b); }
int cmp_by_type_count_newest_rux_result(const void *a, const void *b) { return compare_words<UD, UD, UD>(a, b); }
int cmp_by_field_newest_rux_result(const void *a, const void *b) { return compare_string_key(a, b, false, true); }
int cmp_by_field_reverse_newest_rux_result(const void *a, const void *b)
{
    return compare_string_key(a, b, true, true);
}
int cmp_by_count_newest_rel_rux_result(const void *a, const void *b) { return compare_words<UD, UD, FD>(a, b); }
int cmp_by_count_oldest_rel_rux_result(const void *a, const void *b) { return compare_words<UD, UA, FD>(a, b); }
int cmp_by_count_newest_int_sorter_rux_result(const void *a, const void *b)
{
    return compare_words<UD, UD, UD>(a, b);
}
int cmp_by_count_oldest_int_sorter_rux_result(const void *a, const void *b)
{
    // With the oldest first, the sorter is turned round as well: for equal hits and dates, sorter
    // value 5 ranks before 9.
    return compare_words<UD, UA, UA>(a, b);
}
int cmp_by_count_rel_rux_result(const void *a, const void *b) { return compare_words<UD, FD>(a, b); }
// The distance is the one float key where the smaller value ranks first.
int cmp_by_distance_rux_result(const void *a, const void *b) { return compare_words<FA>(a, b); }
int cmp_by_numerical_field_biggest_and_newest_first_rux_result(const void *a, const void *b)
{
    return compare_words<UD, UD>(a, b);
}
int cmp_by_numerical_field_smallest_and_newest_first_rux_result(const void *a, const void *b)
{
    // No sort mode selects this comparison by itself.
    // finish_by_numerical_field_and_newest_first_rux_result puts it in place of the biggest-first
    // one when its biggest argument is 0.
    return compare_words<UA, UD>(a, b);
}
int cmp_by_numerical_field_biggest_and_relevancy_rux_result(const void *a, const void *b)
{
    return compare_words<UD, FD>(a, b);
}
int cmp_by_numerical_field_smallest_and_relevancy_rux_result(const void *a, const void *b)
{
    // Likewise chosen only by finish_by_numerical_field_and_relevancy_rux_result when its biggest
    // argument is 0.
    return compare_words<UA, FD>(a, b);
}

namespace {

// The key of mode 27: everything the tree needs to value an entry, since the heap's
// comparison gets nothing but the two keys.
struct sortexpr_key {
    const sortexpr *expr;
    uint32_t entry;
    // Either acc or part is set and the other is null. The comparison reads that as the sign of
    // which step it runs in, so a new kind of record must keep the two exclusive.
    const accumulator *acc;            // collecting step
    const rux_result *part;            // finishing step: the part, entry its rank
    const rux_search_query *query;
    const rux *index;                  // the part's own index when finishing
    rux_engine *engine;
};

}  // namespace

int cmp_by_sortexpr_rux_result(const void *a, const void *b)
{
    if (a == b)
        return 0;
    const auto *x = static_cast<const sortexpr_key *>(a);
    const auto *y = static_cast<const sortexpr_key *>(b);
    int32_t comparison = 0;
    // One ranking writes all its records in the same step, so looking at a's record settles it for
    // both. The parts may differ, though, which is why the second evaluator is given a part and an
    // index for each side.
    if (x->acc != nullptr)
        evaluate_by_accumulator_fsearch_sortexpr(&comparison, x->expr, x->entry, y->entry, x->acc, x->query,
                                                 x->index, x->engine->strs[FIELD_STRING]);
    else
        evaluate_by_rux_result_sortexpr(&comparison, x->expr, x->entry, x->part, x->index, y->entry, y->part,
                                        y->index, x->query, x->engine->strs[FIELD_STRING]);
    // The expression's result is passed on unchanged, so it has to follow the heap's sense,
    // positive when a ranks first. A tie falls back to the record address, which is collection
    // order.
    return comparison != 0 ? comparison : by_address(a, b);
}

// The sign is the reverse of the heap comparisons: (5, 1) against (4, 9) gives -1 here but 1 from
// cmp_by_count_newest_rux_result. The two kinds cannot be exchanged.
int compare_two_int(const void *a, const void *b)
{
    if (a == b)
        return 0;
    const auto *x = static_cast<const uint32_t *>(a);
    const auto *y = static_cast<const uint32_t *>(b);
    for (int i = 0; i < 2; i++)
        if (x[i] != y[i])
            return x[i] > y[i] ? -1 : 1;
    return by_address(a, b);
}

namespace {

// ---- Keys ----

// Where one key word of a candidate comes from.
enum class source {
    hits,          // accumulator hits, or the part's word_count
    date,
    relevance,     // accumulator relevance, or the part's wt
    types,         // types matched (collecting)
    // Undoes what mode 11 did when collecting: a document matching 3 types had its relevance set
    // to 3.0, which was stored as wt, and truncation gives the count 3 back.
    int_wt,        // the part's wt truncated to an integer (finishing)
    number,        // the STFD field read with atol
    sorter,        // the index's int sorter, or the part's sort_value
    plane,         // squared plane distance to the query location
    sphere,        // great-circle distance in miles
};

// The kind decides where the keys lie. Words are in KEY_TAB at a fixed stride, strings are in
// KEY_STRING at the offsets in ORIGIN_TAB, and sort expression records are an array in KEY_STRING.
enum class key_kind { words, string, string_date, sortexpr_record };

struct mode_plan {
    // Null means that the mode ranks nothing; collect and finish_with_plan then return without
    // touching the result.
    sheap_compare compare = nullptr;
    key_kind kind = key_kind::words;
    source words[3] = {};
    uint32_t nb_words = 0;
    // Replaces each entry's hits by its number of matched types. The pop stores hits as
    // word_count, so a finishing step finds the type count there.
    bool hits_become_types = false;       // mode 10
    bool relevance_becomes_types = false; // mode 11
    // Puts the distance where the relevance was. It then reaches wt through the pop, and finishing
    // can rank by wt without any coordinates.
    bool relevance_becomes_distance = false;
};

// A key has room for three sources and the loop does not check, so no list passed here may be
// longer.
mode_plan words_plan(sheap_compare compare, std::initializer_list<source> sources)
{
    mode_plan plan;
    plan.compare = compare;
    for (source s : sources)
        plan.words[plan.nb_words++] = s;
    return plan;
}

// Leaves nb_words at 0: string keys have no fixed stride and are found through their offsets.
mode_plan string_plan(sheap_compare compare, bool with_date)
{
    mode_plan plan;
    plan.compare = compare;
    plan.kind = with_date ? key_kind::string_date : key_kind::string;
    return plan;
}

// The plan of a sort mode; compare stays null for modes that rank nothing. has_sorter
// picks the int-sorter variants of modes 16 to 19; collecting is false for the finishing
// step, whose keys come from the parts' tables.
mode_plan plan_of_mode(int32_t mode, bool has_sorter, bool collecting)
{
    using s = source;
    mode_plan plan;
    switch (mode) {
    case RUX_SORT_COUNT_NEWEST: return words_plan(cmp_by_count_newest_rux_result, {s::hits, s::date});
    case RUX_SORT_COUNT_OLDEST: return words_plan(cmp_by_count_oldest_rux_result, {s::hits, s::date});
    case RUX_SORT_REL: return words_plan(cmp_by_pure_rel_rux_result, {s::relevance});
    case RUX_SORT_NEWEST: return words_plan(cmp_by_pure_newest_rux_result, {s::date});
    case RUX_SORT_OLDEST: return words_plan(cmp_by_pure_oldest_rux_result, {s::date});
    case RUX_SORT_FIELD_NUM_BIGGEST: return words_plan(cmp_by_numerical_field_biggest_rux_result, {s::number});
    case RUX_SORT_FIELD_NUM_SMALLEST: return words_plan(cmp_by_numerical_field_smallest_rux_result, {s::number});
    case RUX_SORT_FIELD_DESC: return string_plan(cmp_by_field_reverse_rux_result, false);
    case RUX_SORT_FIELD_ASC: return string_plan(cmp_by_field_rux_result, false);
    case RUX_SORT_TYPE_REL:
        // When finishing, the parts' word_count already holds the type count that the collecting
        // step put there, so the hits source gives the same first word as types does here.
        if (!collecting)
            return words_plan(cmp_by_type_and_rel_rux_result, {s::hits, s::relevance});
        plan = words_plan(cmp_by_type_and_rel_rux_result, {s::types, s::relevance});
        plan.hits_become_types = true;
        return plan;
    case RUX_SORT_TYPE_COUNT_NEWEST:
        if (!collecting)
            return words_plan(cmp_by_type_count_newest_rux_result, {s::int_wt, s::hits, s::date});
        plan = words_plan(cmp_by_type_count_newest_rux_result, {s::types, s::hits, s::date});
        plan.relevance_becomes_types = true;
        return plan;
    case RUX_SORT_FIELD_DESC_NEWEST: return string_plan(cmp_by_field_reverse_newest_rux_result, true);
    case RUX_SORT_FIELD_ASC_NEWEST: return string_plan(cmp_by_field_newest_rux_result, true);
    case RUX_SORT_COUNT_NEWEST_REL:
        return words_plan(cmp_by_count_newest_rel_rux_result, {s::hits, s::date, s::relevance});
    case RUX_SORT_COUNT_OLDEST_REL:
        return words_plan(cmp_by_count_oldest_rel_rux_result, {s::hits, s::date, s::relevance});
    case RUX_SORT_INT_SORTER_DESC:
        // Finishing takes the keys from the parts' sort_value and so does not ask about the
        // index's sorter. Collecting without a sorter falls back to the date turned round: mode 16
        // then puts the oldest first, and mode 17 the newest.
        if (!collecting || has_sorter)
            return words_plan(cmp_by_pure_newest_rux_result, {s::sorter});
        return words_plan(cmp_by_pure_oldest_rux_result, {s::date});
    case RUX_SORT_INT_SORTER_ASC:
        if (!collecting || has_sorter)
            return words_plan(cmp_by_pure_oldest_rux_result, {s::sorter});
        return words_plan(cmp_by_pure_newest_rux_result, {s::date});
    case RUX_SORT_COUNT_NEWEST_INT_SORTER:
        if (!collecting || has_sorter)
            return words_plan(cmp_by_count_newest_int_sorter_rux_result, {s::hits, s::date, s::sorter});
        // Without a sorter the third word is dropped, and hits and date alone decide.
        return words_plan(cmp_by_count_newest_rux_result, {s::hits, s::date});
    case RUX_SORT_COUNT_OLDEST_INT_SORTER:
        if (!collecting || has_sorter)
            return words_plan(cmp_by_count_oldest_int_sorter_rux_result, {s::hits, s::date, s::sorter});
        return words_plan(cmp_by_count_oldest_rux_result, {s::hits, s::date});
    case RUX_SORT_COUNT_REL: return words_plan(cmp_by_count_rel_rux_result, {s::hits, s::relevance});
    case RUX_SORT_PLANE_DISTANCE:
    case RUX_SORT_SPHERE_DISTANCE:
        // The parts' wt already holds whichever distance was computed, so both modes finish alike.
        // Only collecting has to tell plane from sphere.
        if (!collecting)
            return words_plan(cmp_by_distance_rux_result, {s::relevance});
        plan = words_plan(cmp_by_distance_rux_result, {mode == RUX_SORT_PLANE_DISTANCE ? s::plane : s::sphere});
        plan.relevance_becomes_distance = true;
        return plan;
    case RUX_SORT_FIELD_NUM_NEWEST:
        return words_plan(cmp_by_numerical_field_biggest_and_newest_first_rux_result, {s::number, s::date});
    case RUX_SORT_FIELD_NUM_REL:
        return words_plan(cmp_by_numerical_field_biggest_and_relevancy_rux_result, {s::number, s::relevance});
    case RUX_SORT_EXPRESSION:
        plan.compare = cmp_by_sortexpr_rux_result;
        plan.kind = key_kind::sortexpr_record;
        return plan;
    case RUX_SORT_MATCH_COUNT_REL:
        // Collecting gets the plan with a null comparison and ranks nothing. Finishing reuses the
        // count and relevance comparison with sort_value in the place of the count.
        if (!collecting)   // sort_value desc, wt desc
            return words_plan(cmp_by_count_rel_rux_result, {s::sorter, s::relevance});
        return plan;
    default: return plan;
    }
}

// Lets a float travel in a 32-bit key word unchanged; compare_float reads it back the same way. A
// numeric cast would lose the fraction.
uint32_t float_bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Reads leading digits only: "12 pages" gives 12, and a missing or non-numeric field gives 0.
uint32_t number_of(const char *text)
{
    return static_cast<uint32_t>(std::atol(text));
}

bool prepare_heap(rux_engine *engine, uint32_t to, sheap_compare compare)
{
    // The heap is reused from query to query, and entries left in it would point at keys that are
    // about to be overwritten.
    clear_sheap(engine->heap);
    // Computed in 64 bits, since the largest 32-bit TO plus one would wrap to 0 and keep nothing.
    // A TO of 9 keeps ten ranks; anything at or above the unbounded mark becomes that mark.
    const uint64_t capacity = static_cast<uint64_t>(to) + 1;
    if (resize_sheap(engine->heap, capacity >= BOUNDED_HEAP_UNBOUNDED ? BOUNDED_HEAP_UNBOUNDED
                                                                    : static_cast<uint32_t>(capacity)) == 0)
        return false;
    set_compare_sheap(engine->heap, compare);
    return true;
}

// Pushes the packed keys: n keys of nb_words words, or n strings at the offsets kept in the
// origin table (every second entry when finishing keeps (part, rank) beside them).
bool push_keys(rux_engine *engine, const mode_plan &plan, uint32_t n)
{
    if (plan.kind == key_kind::words) {
        auto *words = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(engine->tabs[KEY_TAB]));
        sheap *heap = engine->heap;
        for (uint32_t k = 0; k < n; k++) {
            // The heap's pointers[1] is its root, the worst key kept. A candidate with the same
            // words as the root lies at a higher address and compares as -1, so it is dropped too,
            // which is what collection order asks for.
            uint32_t *key = words + static_cast<size_t>(k) * plan.nb_words;
            // Most candidates of a large set rank after the worst kept one: drop them here.
            if (heap->unbounded == 0 && heap->nb_elts == heap->max_size && heap->nb_elts > 0 &&
                plan.compare(key, heap->pointers[1]) < 0)
                continue;
            push_sheap(heap, static_cast<int32_t>(k), key);
        }
        return true;
    }
    // The base address is read only now that the last key is written, because the buffer may have
    // moved while it grew. That is why offsets and not pointers were kept.
    char *base = get_buff_d_string(engine->strs[KEY_STRING]);
    if (plan.kind == key_kind::sortexpr_record) {
        for (uint32_t k = 0; k < n; k++)
            push_sheap(engine->heap, static_cast<int32_t>(k), base + static_cast<size_t>(k) * sizeof(sortexpr_key));
        return true;
    }
    // Despite the mention of every second entry above, offsets stand at every third one: candidate
    // 2 has its offset at 6, its part at 7 and its rank at 8.
    const int32_t *offsets = get_pointer_dl_tab(engine->tabs[ORIGIN_TAB]);
    for (uint32_t k = 0; k < n; k++)
        push_sheap(engine->heap, static_cast<int32_t>(k), base + static_cast<uint32_t>(offsets[3 * k]));
    return true;
}

// The offset is noted before the text goes in. In an empty buffer "abc" with a date takes 3 + 1 +
// 4 bytes, so the next key starts at 8; without a date it starts at 4. The NUL must be included,
// as strcmp and the search for the date both stop on it.
bool append_string_key(rux_engine *engine, uint32_t k, const char *text, bool with_date, uint32_t date)
{
    d_string *keys = engine->strs[KEY_STRING];
    const uint64_t offset = get_last_char_pos_d_string(keys);
    if (set_at_dl_tab(engine->tabs[ORIGIN_TAB], 3 * k, static_cast<int32_t>(offset)) == nullptr)
        return false;
    if (memcat_d_string(keys, text, std::strlen(text) + 1) == 0)
        return false;
    return !with_date || memcat_d_string(keys, &date, 4) != 0;
}

// The document table that answers for the index: a live builder's while it builds.
const rux_docs *docs_of(const rux *index)
{
    if (index == nullptr)
        return nullptr;
    return docs_of_rux(index);
}

// Both the flag and the table are required. The sorter case of fill_accumulator_words reads the
// table without checking again, and relies on the plan having been chosen with this answer.
bool has_sorter(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs != nullptr && docs->has_sort_keys != 0 && docs->sort_keys != nullptr;
}

// An unknown document has date 0, which ranks last where the newest come first and first where the
// oldest do.
uint32_t date_of(const rux *index, uint32_t vdoc)
{
    const rux_docs *docs = docs_of(index);
    if (docs == nullptr || docs->dates == nullptr || vdoc >= docs->nb_vdocs)
        return 0;
    return docs->dates[vdoc];
}

uint32_t types_of(const accumulator *acc, uint32_t entry)
{
    if (acc->rows == nullptr || acc->nb_types == 0)
        return 0;
    // The rows are one run of characters, nb_types for each entry, with '1' for a matched type.
    // With 4 types, entry 2 starts at byte 8, and "1011" there counts as 3.
    const char *row = get_buff_d_string(acc->rows) + static_cast<size_t>(entry) * acc->nb_types;
    uint32_t n = 0;
    for (uint32_t t = 0; t < acc->nb_types; t++)
        n += row[t] == '1' ? 1 : 0;
    return n;
}

const char *sort_field_name(const rux_search_query *query)
{
    return query->sort_field != nullptr ? get_buff_d_string(query->sort_field) : "";
}

// The STFD field of a document; empty without a document table (an index still building).
void info_field_of(d_string *out, const rux *index, uint32_t vdoc, const rux_search_query *query)
{
    // Emptied before the check, so that without a document table the field of the previous
    // document cannot be read as this one's.
    clear_d_string(out);
    const rux_docs *docs = docs_of(index);
    if (docs != nullptr)
        get_info_field_rux_docs(out, docs, vdoc, sort_field_name(query));
}

// Asks for both coordinate tables and both halves of the query location. The distance cases of
// fill_accumulator_words use all of them unchecked, so this must hold before they run.
bool has_location(const rux_search_query *query, const rux *index)
{
    const rux_docs *docs = docs_of(index);
    const rux_constraints *c = query->constraints;
    return docs != nullptr && docs->has_x != 0 && docs->x != nullptr && docs->has_y != 0 && docs->y != nullptr &&
           c != nullptr && c->has_loc_x != 0 && c->has_loc_y != 0;
}

// The root is left out since it would not change the order. From (1, 2) to (4, 6) the result is 9
// + 16 = 25, and 25, not 5, is what ends up in wt.
float plane_distance(float x, float y, float loc_x, float loc_y)
{
    const float dx = x - loc_x;
    const float dy = y - loc_y;
    return dx * dx + dy * dy;
}

// Here x is the latitude and y the longitude, both in degrees. From location (0, 0) to (0, 90) the
// angle comes out at 1.57, which the last factor turns into about 6217 miles.
float sphere_distance(float x, float y, float loc_x, float loc_y)
{
    constexpr double DEGREE = 3.14 / 180;
    const double lat = x * DEGREE;
    const double dlon = (y - loc_y) * DEGREE;
    const double lat0 = loc_x * DEGREE;
    // a and b together give the sine of the angle between the two points, and c its cosine. Taking
    // atan2 of both keeps short distances exact, where an arc cosine of a value close to 1 would
    // lose digits.
    const double a = std::cos(lat) * std::sin(dlon);
    const double b = std::cos(lat0) * std::sin(lat) - std::sin(lat0) * std::cos(lat) * std::cos(dlon);
    const double c = std::sin(lat0) * std::sin(lat) + std::cos(lat0) * std::cos(lat) * std::cos(dlon);
    return static_cast<float>(std::atan2(std::sqrt(a * a + b * b), c) * 3959.864);
}

// Word w of every accumulator entry's key (stride words a key), one source at a time so
// that the loops stay tight.
void fill_accumulator_words(uint32_t *words, uint32_t stride, uint32_t w, source s, const accumulator *acc,
                            const rux_search_query *query, const rux *index, rux_engine *engine)
{
    const uint32_t n = acc->count;
    // Word w of entry i lies at i * stride + w: with three words a key, word 1 of entry 2 is word
    // 7. The product is widened first so that it cannot wrap for large sets.
    uint32_t *out = words + w;
    switch (s) {
    case source::hits:
        for (uint32_t i = 0; i < n; i++)
            out[static_cast<size_t>(i) * stride] = acc->hits[i];
        return;
    case source::date:
        for (uint32_t i = 0; i < n; i++)
            out[static_cast<size_t>(i) * stride] = date_of(index, acc->vdocs[i]);
        return;
    case source::relevance:
        for (uint32_t i = 0; i < n; i++)
            out[static_cast<size_t>(i) * stride] = float_bits(acc->relevancy[i]);
        return;
    case source::types:
        for (uint32_t i = 0; i < n; i++)
            out[static_cast<size_t>(i) * stride] = types_of(acc, i);
        return;
    case source::int_wt:
        for (uint32_t i = 0; i < n; i++)
            out[static_cast<size_t>(i) * stride] = static_cast<uint32_t>(static_cast<int32_t>(acc->relevancy[i]));
        return;
    case source::number:
        for (uint32_t i = 0; i < n; i++) {
            // The field is looked up and parsed once per document here, not at each comparison in
            // the heap. The scratch is overwritten on every round; only the number is kept.
            info_field_of(engine->strs[FIELD_STRING], index, acc->vdocs[i], query);
            out[static_cast<size_t>(i) * stride] = number_of(get_buff_d_string(engine->strs[FIELD_STRING]));
        }
        return;
    case source::sorter: {
        // docs is not null here, because a collecting plan contains this source only when
        // has_sorter said yes for the same index.
        const rux_docs *docs = docs_of(index);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t vdoc = acc->vdocs[i];
            out[static_cast<size_t>(i) * stride] =
                vdoc < docs->nb_vdocs ? static_cast<uint32_t>(docs->sort_keys[vdoc]) : 0;
        }
        return;
    }
    case source::plane:
    case source::sphere: {
        const rux_docs *docs = docs_of(index);
        const rux_constraints *c = query->constraints;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t vdoc = acc->vdocs[i];
            // A document number past the table is placed at (0, 0) and still gets a distance, so
            // every entry has a key and the candidate count stays n.
            const float x = vdoc < docs->nb_vdocs ? docs->x[vdoc] : 0;
            const float y = vdoc < docs->nb_vdocs ? docs->y[vdoc] : 0;
            out[static_cast<size_t>(i) * stride] =
                float_bits(s == source::plane ? plane_distance(x, y, c->loc_x, c->loc_y)
                                              : sphere_distance(x, y, c->loc_x, c->loc_y));
        }
        return;
    }
    }
}

// Writes the keys of every accumulator entry and pushes them; false when the keys could not
// be written (no memory) or the mode cannot run on this index (after its error).
bool collect_keys(const mode_plan &plan, accumulator *acc, const rux_search_query *query, const rux *index,
                  rux_engine *engine)
{
    const uint32_t n = acc->count;
    // Checked before anything in the accumulator is rewritten, since the distance loops read the
    // coordinates and the location without a check.
    if (plan.relevance_becomes_distance && !has_location(query, index)) {
        QV_RAISE(0, "%s", DISTANCE_ERROR);
        return false;
    }
    // An entry with 7 hits over 2 types has its hits set to 2 in mode 10, and its relevance set to
    // 2.0 with the hits left at 7 in mode 11. The old values are gone afterwards, so whatever
    // needs them must have run earlier.
    if (plan.hits_become_types || plan.relevance_becomes_types)
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t types = types_of(acc, i);
            if (plan.hits_become_types)
                acc->hits[i] = types;
            if (plan.relevance_becomes_types)
                acc->relevancy[i] = static_cast<float>(types);
        }
    // The heap's comparison has no way to report a failure, so an expression that this index
    // cannot value is turned away before any key is made.
    if (plan.kind == key_kind::sortexpr_record &&
        (query->sort_expression == nullptr || check_index_sortexpr(query->sort_expression, query, index) == 0))
        return false;
    if (!prepare_heap(engine, query->to, plan.compare))
        return false;
    if (plan.kind == key_kind::sortexpr_record) {
        d_string *records = engine->strs[KEY_STRING];
        // The size is computed in 64 bits and set once; the record pointer is taken only
        // afterwards because resizing may move the buffer.
        if (d_string_adjust_size(records, static_cast<uint64_t>(n) * sizeof(sortexpr_key) + 1) == 0)
            return false;
        auto *keys = reinterpret_cast<sortexpr_key *>(get_buff_d_string(records));
        for (uint32_t i = 0; i < n; i++)
            keys[i] = sortexpr_key{query->sort_expression, i, acc, nullptr, query, index, engine};
    } else if (plan.kind == key_kind::words) {
        dl_tab *tab = engine->tabs[KEY_TAB];
        // The extra element keeps the request above zero when the accumulator is empty.
        if (dl_tab_adjust_size(tab, n * plan.nb_words + 1) == 0)
            return false;
        auto *words = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(tab));
        for (uint32_t w = 0; w < plan.nb_words; w++)
            fill_accumulator_words(words, plan.nb_words, w, plan.words[w], acc, query, index, engine);
        // A distance plan has a single word per key, so words[i] is entry i. The bits are copied
        // back as a float, replacing the relevance that the pop stores as wt.
        if (plan.relevance_becomes_distance)
            for (uint32_t i = 0; i < n; i++)
                std::memcpy(&acc->relevancy[i], &words[i], 4);
    } else {
        // Starts the offsets at 0 and drops the strings of an earlier ranking.
        clear_d_string(engine->strs[KEY_STRING]);
        const bool with_date = plan.kind == key_kind::string_date;
        for (uint32_t i = 0; i < n; i++) {
            d_string *field = engine->strs[FIELD_STRING];
            info_field_of(field, index, acc->vdocs[i], query);
            // A failure here leaves the heap empty, since nothing is pushed before the last key is
            // written.
            if (!append_string_key(engine, i, get_buff_d_string(field), with_date, date_of(index, acc->vdocs[i])))
                return false;
        }
    }
    return push_keys(engine, plan, n);
}

void set_string(d_strings *strings, uint32_t rank, const char *text)
{
    set_at_d_strings(strings, rank, text);
}

// The access string of vdoc and its authorisation type, at rank; an empty string and type 0
// when it has none.
void set_auth(rux_result *result, uint32_t rank, const rux *index, uint32_t vdoc)
{
    uint32_t length = 0;
    const char *access = general_get_auth_rux(&length, index, vdoc);
    // The access string comes with a length, so it is copied into a string object to get a
    // terminated text. The temporary lives until the call has returned.
    set_at_d_strings(result->auth, rank, access == nullptr ? "" : std::string(access, length).c_str());
    set_at_dl_tab(result->auth_value, rank, general_get_auth_type_rux(index, vdoc));
}

}  // namespace

void pop_sheap_accumulator_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                      const rux *index, rux_engine *engine)
{
    // Taken before the loop because each pop shrinks the heap, and both the count and the ranks
    // depend on the starting size.
    const uint32_t n = engine->heap->nb_elts;
    result->nb_doc_returned = n;
    const rux_docs *docs = docs_of(index);
    const bool sorter = (query->sort >= RUX_SORT_INT_SORTER_DESC && query->sort <= RUX_SORT_COUNT_OLDEST_INT_SORTER) &&
                        has_sorter(index);
    // The texts that are only shown are not fetched while auth_pass is set, when the query merely
    // collects documents to authorise.
    const bool with_bln = query->blndisp != 0 && query->auth_pass == 0 && index != nullptr;
    const bool with_ccd = query->ccd_wanted != 0 && query->auth_pass == 0 && index != nullptr &&
                          index->has_concordance != 0 && index->concordance != nullptr;
    const bool with_auth = require_authentication_rux_search_query(query, index) != 0;
    for (uint32_t i = 0; i < n; i++) {
        int32_t tag = 0;
        pop_sheap(&tag, nullptr, engine->heap);
        // The tag is the position in the accumulator, not a document number; vdoc is looked up
        // from it.
        const auto entry = static_cast<uint32_t>(tag);
        // The worst key comes out first, so ranks are filled backwards: with three kept, the pops
        // go to ranks 2, 1 and 0.
        const uint32_t rank = n - 1 - i;
        const uint32_t vdoc = acc->vdocs[entry];
        set_at_dl_tab(result->doc_id, rank, static_cast<int32_t>(vdoc));
        set_at_df_tab(result->wt, rank, acc->relevancy[entry]);
        set_at_df_tab(result->base_wt, rank, acc->base_relevancy[entry]);
        float proximity = 0;
        float position = 0;
        float density = 0;
        float freshness = 0;
        // Without proximity information the four scores are still written, as 0. clear_rux_result
        // keeps these tables, so skipping the writes would leave another query's scores at this
        // rank.
        if (acc->prox_info != nullptr) {
            const uint32_t slot = acc->prox_slots[entry];
            get_df_tab(acc->prox_info->prox_score, slot, &proximity);
            get_df_tab(acc->prox_info->pos_score, slot, &position);
            get_df_tab(acc->prox_info->density_score, slot, &density);
            freshness = acc->freshness[entry];
        }
        set_at_df_tab(result->proximity, rank, proximity);
        set_at_df_tab(result->position, rank, position);
        set_at_df_tab(result->density, rank, density);
        set_at_df_tab(result->freshness, rank, freshness);
        set_at_dl_tab(result->types_matched, rank, static_cast<int32_t>(types_of(acc, entry)));
        set_at_dl_tab(result->date, rank, static_cast<int32_t>(date_of(index, vdoc)));
        // This is the hit count, except in mode 10, where collect_keys has already put the number
        // of matched types in its place.
        set_at_dl_tab(result->word_count, rank, static_cast<int32_t>(acc->hits[entry]));
        set_string(result->url, rank, docs != nullptr ? get_url_rux_docs(docs, vdoc) : "");
        set_string(result->info, rank, docs != nullptr ? get_info_rux_docs(docs, vdoc) : "");
        if (with_auth)
            set_auth(result, rank, index, vdoc);
        if (with_bln) {
            d_string *scratch = engine->strs[FIELD_STRING];
            get_bool_strings_rux_docs(scratch, index, vdoc);
            set_string(result->bln, rank, get_buff_d_string(scratch));
        }
        if (with_ccd) {
            d_string *scratch = engine->strs[FIELD_STRING];
            clear_d_string(scratch);
            get_concordance_rux_concordance(scratch, vdoc, index, query, engine);
            set_string(result->ccd, rank, get_buff_d_string(scratch));
        }
        // Keeps the sorter value with the rank, because a later finishing step has only the part's
        // tables to build its keys from.
        if (sorter)
            set_at_dl_tab(result->sort_value, rank,
                          vdoc < docs->nb_vdocs ? docs->sort_keys[vdoc] : 0);
    }
}

namespace {

// State 1 is set only after the ranks are filled. If the mode ranks nothing or the keys fail, the
// state stays as it was, and glue_rux_result takes only sources in state 1.
void collect(rux_result *result, accumulator *acc, const rux_search_query *query, const rux *index,
             rux_engine *engine, const mode_plan &plan)
{
    if (plan.compare == nullptr || !collect_keys(plan, acc, query, index, engine))
        return;
    pop_sheap_accumulator_rux_result(result, acc, query, index, engine);
    result->state = 1;
}

}  // namespace

void flush_from_accumulator_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                       const rux *index, rux_engine *engine)
{
    // The Boolean return reads the accumulator before any mode rewrites its hits or relevancy.
    if (index != nullptr && (query->nb_blnrtn > 0 || (query->concept_return != QV_NONE && index->concept_types != nullptr)))
        compute_boolean_return_rux_search_query(result, acc, query, index, engine);
    collect(result, acc, query, index, engine, plan_of_mode(query->sort, has_sorter(index), true));
}

// This and the next three functions fix the sort mode themselves instead of taking it from the
// query, and do not compute the Boolean return. They pass false for the sorter because none of
// their modes looks at it.
void sort_by_field_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                              const rux *index, rux_engine *engine, int descending)
{
    collect(result, acc, query, index, engine,
            plan_of_mode(descending ? RUX_SORT_FIELD_DESC : RUX_SORT_FIELD_ASC, false, true));
}

void sort_by_field_newest_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                     const rux *index, rux_engine *engine, int descending)
{
    collect(result, acc, query, index, engine,
            plan_of_mode(descending ? RUX_SORT_FIELD_DESC_NEWEST : RUX_SORT_FIELD_ASC_NEWEST, false, true));
}

void sort_by_type_and_count_and_newest_rux_result(rux_result *result, accumulator *acc,
                                                  const rux_search_query *query, const rux *index,
                                                  rux_engine *engine)
{
    collect(result, acc, query, index, engine, plan_of_mode(RUX_SORT_TYPE_COUNT_NEWEST, false, true));
}

void sort_by_count_date_rel_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                       const rux *index, rux_engine *engine, int newest)
{
    collect(result, acc, query, index, engine,
            plan_of_mode(newest ? RUX_SORT_COUNT_NEWEST_REL : RUX_SORT_COUNT_OLDEST_REL, false, true));
}

// ---- Finishing: merging glued parts ----

void glue_rux_result(rux_result *result, rux_result *const *sources, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        rux_result *source = sources[i];
        if (source == nullptr)
            continue;
        // Read before the state is tested, so a source that failed and holds no ranks still
        // reports its error. With several errors the last one stays.
        if (source->error != 0)
            result->error = source->error;
        // Leaves out empty sources and also results that are themselves glued, which are in state
        // 2.
        if (source->state != 1)
            continue;
        if (call_set_at_dp_tab(result->parts, result->nb_parts, source) == nullptr)
            continue;
        // Counted only once the pointer is stored, so each part below nb_parts can be used without
        // a null check.
        result->nb_parts++;
    }
    result->state = 2;
}

namespace {

rux_result *part_at(const rux_result *result, uint32_t p)
{
    return static_cast<rux_result *>(get_at_dp_tab(result->parts, p));
}

// Reads back what the collecting step's pop stored: hits from word_count, relevance from wt, the
// sorter from sort_value. Sources that exist only while collecting give 0, and no finishing plan
// names them.
uint32_t part_word(source s, const rux_result *part, uint32_t rank, const rux_search_query *query,
                   rux_engine *engine)
{
    switch (s) {
    case source::hits: return static_cast<uint32_t>(get_at_dl_tab(part->word_count, rank));
    case source::date: return static_cast<uint32_t>(get_at_dl_tab(part->date, rank));
    case source::relevance: return float_bits(get_wt_rux_result(part, rank));
    case source::int_wt: return static_cast<uint32_t>(static_cast<int32_t>(get_wt_rux_result(part, rank)));
    case source::number:
        // Taken from the part's own info lines, so a part can be merged without access to the
        // index it came from. The match is by prefix, as in get_info_field_rux_result.
        get_info_field_rux_result(engine->strs[FIELD_STRING], part, rank, sort_field_name(query));
        return number_of(get_buff_d_string(engine->strs[FIELD_STRING]));
    case source::sorter: return static_cast<uint32_t>(get_at_dl_tab(part->sort_value, rank));
    default: return 0;
    }
}

// Writes one key per rank of every part in state 1 with its (part, rank) and pushes them.
void finish_with_plan(rux_result *result, const rux_search_query *query, const rux *index, rux_engine *engine,
                      const mode_plan &plan)
{
    if (plan.compare == nullptr || !prepare_heap(engine, query->to, plan.compare))
        return;
    // A first pass counts the ranks so that the tables are sized once. Parts of 10 and 4 ranks
    // give n = 14 and 43 origin entries. The second pass must skip the same parts, or k would not
    // end at n.
    uint32_t n = 0;
    for (uint32_t p = 0; p < result->nb_parts; p++) {
        const rux_result *part = part_at(result, p);
        if (part->state == 1)
            n += part->nb_doc_returned;
    }
    dl_tab *words_tab = engine->tabs[KEY_TAB];
    dl_tab *origins = engine->tabs[ORIGIN_TAB];
    if (dl_tab_adjust_size(words_tab, n * plan.nb_words + 1) == 0 || dl_tab_adjust_size(origins, 3 * n + 1) == 0)
        return;
    clear_d_string(engine->strs[KEY_STRING]);
    const bool with_date = plan.kind == key_kind::string_date;
    uint32_t k = 0;
    for (uint32_t p = 0; p < result->nb_parts; p++) {
        const rux_result *part = part_at(result, p);
        if (part->state != 1)
            continue;
        // Added to what is there, so the result must come in with nb_doc at 0, as clear_rux_result
        // leaves it. The sum counts all matches and not just the ranks merged.
        result->nb_doc += part->nb_doc;
        for (uint32_t rank = 0; rank < part->nb_doc_returned; rank++, k++) {
            if (plan.kind == key_kind::words) {
                auto *words = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(words_tab));
                for (uint32_t w = 0; w < plan.nb_words; w++)
                    words[static_cast<size_t>(k) * plan.nb_words + w] =
                        part_word(plan.words[w], part, rank, query, engine);
            } else {
                d_string *field = engine->strs[FIELD_STRING];
                get_info_field_rux_result(field, part, rank, sort_field_name(query));
                if (!append_string_key(engine, k, get_buff_d_string(field), with_date,
                                       static_cast<uint32_t>(get_at_dl_tab(part->date, rank))))
                    return;
            }
            // Fetched after append_string_key, which writes entry 3k of the same table through a
            // call that returns a pointer and may fail. Only the other two entries are set here.
            int32_t *origin = get_pointer_dl_tab(origins);
            origin[3 * k + 1] = static_cast<int32_t>(p);
            origin[3 * k + 2] = static_cast<int32_t>(rank);
        }
    }
    push_keys(engine, plan, n);
    finish_sheap_rux_result(result, query, index, engine);
}

// The index a glued part was searched in: the query road runs component i (or segment i,
// on its component) into the engine's result set i. Anything else is valued over index.
const rux *index_of_part(const rux *index, const rux_engine *engine, const rux_result *part)
{
    // Only a set has components with separate indexes; for any other index the parts are valued
    // over the index itself.
    if (index == nullptr || index->kind != RUX_SET || index->components == nullptr)
        return index;
    for (uint32_t i = 0; i < engine->nb_result_sets; i++) {
        // The part is recognised by its address among the engine's result sets, since the record
        // itself does not say which component filled it.
        if (engine->result_sets[i] != part)
            continue;
        uint32_t component = i;
        // With segments, i is a segment number and the table gives its component. If the table
        // holds 0, 0, 1, result set 1 belongs to component 0 and result set 2 to component 1.
        if (index->nb_segments > 0 && index->segment_servers != nullptr)
            component = static_cast<uint32_t>(get_at_dl_tab(index->segment_servers, i));
        return component < index->nb_components && index->components[component] != nullptr
                   ? index->components[component]
                   : index;
    }
    return index;
}

// Mode 27 over the parts: one key record per rank, each naming its part and the part's index.
void finish_by_expression(rux_result *result, const rux_search_query *query, const rux *index, rux_engine *engine)
{
    const mode_plan plan = plan_of_mode(RUX_SORT_EXPRESSION, true, false);
    if (query->sort_expression == nullptr)
        return;
    // This pass both counts and checks. The result's nb_doc is changed only in the second pass, so
    // a refused expression leaves it alone.
    uint32_t n = 0;
    for (uint32_t p = 0; p < result->nb_parts; p++) {
        const rux_result *part = part_at(result, p);
        if (part->state != 1)
            continue;
        // A part whose index cannot give a value the tree asks for is refused before any
        // comparison, as the collecting step refuses it.
        if (check_index_sortexpr(query->sort_expression, query, index_of_part(index, engine, part)) == 0)
            return;
        n += part->nb_doc_returned;
    }
    if (!prepare_heap(engine, query->to, plan.compare))
        return;
    d_string *records = engine->strs[KEY_STRING];
    // Origins are needed here too, although the records name their parts: the pop reads part and
    // rank from that table for every kind of key. Entry 3k stays unused.
    if (d_string_adjust_size(records, static_cast<uint64_t>(n) * sizeof(sortexpr_key) + 1) == 0 ||
        dl_tab_adjust_size(engine->tabs[ORIGIN_TAB], 3 * n + 1) == 0)
        return;
    auto *keys = reinterpret_cast<sortexpr_key *>(get_buff_d_string(records));
    int32_t *origin = get_pointer_dl_tab(engine->tabs[ORIGIN_TAB]);
    uint32_t k = 0;
    for (uint32_t p = 0; p < result->nb_parts; p++) {
        const rux_result *part = part_at(result, p);
        if (part->state != 1)
            continue;
        result->nb_doc += part->nb_doc;
        // Looked up once per part, since the search over the result sets gives the same answer for
        // all its ranks.
        const rux *part_index = index_of_part(index, engine, part);
        for (uint32_t rank = 0; rank < part->nb_doc_returned; rank++, k++) {
            // The null accumulator sends the comparison to the evaluator that reads result tables,
            // and entry is then the rank within this part.
            keys[k] = sortexpr_key{query->sort_expression, rank, nullptr, part, query, part_index, engine};
            origin[3 * k + 1] = static_cast<int32_t>(p);
            origin[3 * k + 2] = static_cast<int32_t>(rank);
        }
    }
    push_keys(engine, plan, n);
    finish_sheap_rux_result(result, query, index, engine);
}

// The optional comparison replaces the plan's own and leaves its key words alone, so it must
// expect the same words in the same order.
void finish_mode(rux_result *result, const rux_search_query *query, const rux *index, rux_engine *engine,
                 int32_t mode, sheap_compare compare = nullptr)
{
    mode_plan plan = plan_of_mode(mode, true, false);
    if (compare != nullptr)
        plan.compare = compare;
    finish_with_plan(result, query, index, engine, plan);
}

}  // namespace

void finish_sheap_rux_result(rux_result *result, const rux_search_query *query, const rux *index, rux_engine *engine)
{
    const bool with_auth = require_authentication_rux_search_query(query, index) != 0;
    // As in the collecting pop, the size is read first and the ranks are filled from the last one
    // down.
    const uint32_t n = engine->heap->nb_elts;
    result->nb_doc_returned = n;
    const int32_t *origins = get_pointer_dl_tab(engine->tabs[ORIGIN_TAB]);
    for (uint32_t i = 0; i < n; i++) {
        int32_t tag = 0;
        pop_sheap(&tag, nullptr, engine->heap);
        // The tag is the candidate number k: tag 5 finds its part in entry 16 and its rank in that
        // part in entry 17.
        const rux_result *part = part_at(result, static_cast<uint32_t>(origins[3 * tag + 1]));
        const auto from = static_cast<uint32_t>(origins[3 * tag + 2]);
        const uint32_t rank = n - 1 - i;
        const std::pair<df_tab *, df_tab *> floats[] = {
            {result->wt, part->wt},           {result->base_wt, part->base_wt},
            {result->proximity, part->proximity}, {result->position, part->position},
            {result->density, part->density}, {result->freshness, part->freshness}};
        // All values are copied from the part's tables, so the parts must still be alive and
        // unchanged when this runs.
        for (const auto &[to, source_tab] : floats) {
            float value = 0;
            get_df_tab(source_tab, from, &value);
            set_at_df_tab(to, rank, value);
        }
        const std::pair<dl_tab *, dl_tab *> ints[] = {{result->types_matched, part->types_matched},
                                                      {result->date, part->date},
                                                      {result->word_count, part->word_count}};
        for (const auto &[to, source_tab] : ints)
            set_at_dl_tab(to, rank, get_at_dl_tab(source_tab, from));
        set_string(result->url, rank, get_at_d_strings(nullptr, part->url, from));
        set_string(result->info, rank, get_at_d_strings(nullptr, part->info, from));
        set_string(result->ccd, rank, get_at_d_strings(nullptr, part->ccd, from));
        if (query->blndisp != 0)
            set_string(result->bln, rank, get_at_d_strings(nullptr, part->bln, from));
        // Document numbers are carried only along with the access strings. In a glued result made
        // without authentication this step does not write doc_id, and its content says nothing
        // about the rank.
        if (with_auth) {
            set_string(result->auth, rank, get_at_d_strings(nullptr, part->auth, from));
            set_at_dl_tab(result->auth_value, rank, get_at_dl_tab(part->auth_value, from));
            set_at_dl_tab(result->doc_id, rank, get_at_dl_tab(part->doc_id, from));
        }
    }
}

// This and the following single-mode functions choose the mode from their name and flag and do not
// look at the query's own sort mode. The flag only selects between two modes that share the same
// key sources.
void finish_by_count_date_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                     rux_engine *engine, int newest)
{
    finish_mode(result, query, index, engine, newest ? RUX_SORT_COUNT_NEWEST : RUX_SORT_COUNT_OLDEST);
}

void finish_by_pure_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                   rux_engine *engine)
{
    finish_mode(result, query, index, engine, RUX_SORT_REL);
}

void finish_by_date_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                               rux_engine *engine, int newest)
{
    finish_mode(result, query, index, engine, newest ? RUX_SORT_NEWEST : RUX_SORT_OLDEST);
}

void finish_by_numerical_field_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                          rux_engine *engine, int biggest)
{
    finish_mode(result, query, index, engine, biggest ? RUX_SORT_FIELD_NUM_BIGGEST : RUX_SORT_FIELD_NUM_SMALLEST);
}

void finish_by_field_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                rux_engine *engine, int descending)
{
    finish_mode(result, query, index, engine, descending ? RUX_SORT_FIELD_DESC : RUX_SORT_FIELD_ASC);
}

void finish_by_type_and_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                       rux_engine *engine)
{
    // Ranks by the parts' word_count and then wt, which is right only for parts collected in mode
    // 10, where word_count holds the number of matched types.
    finish_mode(result, query, index, engine, RUX_SORT_TYPE_REL);
}

void finish_by_type_and_count_and_newest_rux_result(rux_result *result, const rux_search_query *query,
                                                    const rux *index, rux_engine *engine)
{
    // Depends on parts collected in mode 11, whose wt holds the number of matched types.
    finish_mode(result, query, index, engine, RUX_SORT_TYPE_COUNT_NEWEST);
}

void finish_by_field_newest_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                       rux_engine *engine, int descending)
{
    finish_mode(result, query, index, engine, descending ? RUX_SORT_FIELD_DESC_NEWEST : RUX_SORT_FIELD_ASC_NEWEST);
}

void finish_by_count_date_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                         rux_engine *engine, int newest)
{
    finish_mode(result, query, index, engine, newest ? RUX_SORT_COUNT_NEWEST_REL : RUX_SORT_COUNT_OLDEST_REL);
}

void finish_by_int_sorter_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                     rux_engine *engine, int descending)
{
    // Compares the parts' sort_value, biggest first when descending is set.
    finish_mode(result, query, index, engine, descending ? RUX_SORT_INT_SORTER_DESC : RUX_SORT_INT_SORTER_ASC);
}

void finish_by_count_date_int_sorter_rux_result(rux_result *result, const rux_search_query *query,
                                                const rux *index, rux_engine *engine, int newest)
{
    finish_mode(result, query, index, engine,
                newest ? RUX_SORT_COUNT_NEWEST_INT_SORTER : RUX_SORT_COUNT_OLDEST_INT_SORTER);
}

void finish_by_count_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                    rux_engine *engine)
{
    finish_mode(result, query, index, engine, RUX_SORT_COUNT_REL);
}

void finish_by_distance_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                   rux_engine *engine)
{
    // Also serves the sphere distance: both compare the distance already in the parts' wt,
    // smallest first.
    finish_mode(result, query, index, engine, RUX_SORT_PLANE_DISTANCE);
}

void finish_by_numerical_field_and_newest_first_rux_result(rux_result *result, const rux_search_query *query,
                                                           const rux *index, rux_engine *engine, int biggest)
{
    // The keys are the same in both directions, number then date; only the comparison is exchanged
    // for the smallest-first one.
    finish_mode(result, query, index, engine, RUX_SORT_FIELD_NUM_NEWEST,
                biggest ? nullptr : cmp_by_numerical_field_smallest_and_newest_first_rux_result);
}

void finish_by_numerical_field_and_relevancy_rux_result(rux_result *result, const rux_search_query *query,
                                                        const rux *index, rux_engine *engine, int biggest)
{
    finish_mode(result, query, index, engine, RUX_SORT_FIELD_NUM_REL,
                biggest ? nullptr : cmp_by_numerical_field_smallest_and_relevancy_rux_result);
}

void finish_by_match_count_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                          rux_engine *engine)
{
    // Uses the parts' sort_value as the count and wt to settle equal counts.
    finish_mode(result, query, index, engine, RUX_SORT_MATCH_COUNT_REL);
}

void finish_by_sortexpr_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                   rux_engine *engine)
{
    finish_by_expression(result, query, index, engine);
}

void finish_without_sort_rux_result(rux_result *result, const rux_search_query *query, const rux *,
                                    rux_engine *)
{
    uint32_t copied = 0;
    for (uint32_t p = 0; p < result->nb_parts; p++) {
        const rux_result *part = part_at(result, p);
        if (part->state != 1)
            continue;
        result->nb_doc += part->nb_doc;
        // copied runs on from part to part, so the first part's ranks come first. Only strings are
        // carried in this mode; the number tables are not written.
        for (uint32_t rank = 0; rank < part->nb_doc_returned; rank++, copied++) {
            set_string(result->url, copied, get_at_d_strings(nullptr, part->url, rank));
            set_string(result->info, copied, get_at_d_strings(nullptr, part->info, rank));
            set_string(result->ccd, copied, get_at_d_strings(nullptr, part->ccd, rank));
            if (query->blndisp != 0)
                set_string(result->bln, copied, get_at_d_strings(nullptr, part->bln, rank));
        }
    }
    // Parts of 6 and 7 ranks with a TO of 9 store 13 strings but return 10 ranks; string_at hides
    // the rest. The sum is done in 64 bits so that the largest TO does not wrap to 0.
    const uint64_t cap = static_cast<uint64_t>(query->to) + 1;
    result->nb_doc_returned = copied < cap ? copied : static_cast<uint32_t>(cap);
}

void finish_rux_result(rux_result *result, const rux_search_query *query, const rux *index, rux_engine *engine)
{
    // Modes with a finishing step of their own are named; the rest go through their plan. An
    // unknown mode reaches the default too, gets a plan without a comparison and merges nothing.
    switch (query->sort) {
    case RUX_SORT_TIME_SAMPLING_ONLY: return;
    case RUX_SORT_NONE: finish_without_sort_rux_result(result, query, index, engine); return;
    case RUX_SORT_SPHERE_DISTANCE: finish_by_distance_rux_result(result, query, index, engine); return;
    case RUX_SORT_EXPRESSION: finish_by_sortexpr_rux_result(result, query, index, engine); return;
    default: finish_mode(result, query, index, engine, query->sort); return;
    }
}
