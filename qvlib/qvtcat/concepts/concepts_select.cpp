// Selection of the last document's matches into the concept list: pattern matches of the
// matcher and rule matches of the categorisers become tuples of six 32-bit values, are
// heap-sorted and thinned by overlap. The orders over overlapping tuples are not transitive,
// so the sort is always hsort, whose order for such input is fixed; std::sort would be
// undefined.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// Tuple fields, in their stored order; the first four are what compare_quadruples reads.
enum : uint32_t { T_START, T_END, T_PRIORITY, T_MATCH, T_WEIGHT, T_KEY, T_SIZE };

// Six 32-bit values make 24 bytes, the element size given to hsort and the step between tuples in
// the scratch table.
constexpr uint64_t TUPLE_BYTES = T_SIZE * sizeof(uint32_t);

// What T_KEY holds. Both comparators that read it put the larger key first, so length favours long
// matches, inverse_length short ones, and none makes all keys equal.
enum class key_rule { none, length, inverse_length };

// Subtracting from this base turns "shorter" into "larger key": lengths 5 and 12 give 99999995 and
// 99999988, so the match of length 5 sorts first.
constexpr uint32_t INVERSE_LENGTH_BASE = 100000000;

const uint32_t *as_tuple(const void *p) { return static_cast<const uint32_t *>(p); }

// -1 when a comes first: larger before smaller.
int larger_first(uint32_t a, uint32_t b) { return a > b ? -1 : (a < b ? 1 : 0); }
int smaller_first(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Disjoint spans go by position; only overlapping ones are ranked by key and the later fields.
// With length keys this can cycle: for 0-3, 2-8 and 7-20, the third beats the second, the second
// beats the first, yet the first precedes the third by position.
int compare_sextuples2(const void *pa, const void *pb)
{
    const uint32_t *a = as_tuple(pa), *b = as_tuple(pb);
    if (a[T_START] < b[T_START] && a[T_END] < b[T_START])
        return -1;
    if (b[T_START] < a[T_START] && b[T_END] < a[T_START])
        return 1;
    for (int c : {larger_first(a[T_KEY], b[T_KEY]), smaller_first(a[T_START], b[T_START]),
                  larger_first(a[T_END], b[T_END]), larger_first(a[T_WEIGHT], b[T_WEIGHT]),
                  larger_first(a[T_PRIORITY], b[T_PRIORITY])})
        if (c != 0)
            return c;
    // Match numbers are unique within a selection, so two different tuples never compare equal and
    // the result does not depend on how the sort treats ties.
    return smaller_first(a[T_MATCH], b[T_MATCH]);
}

// Plain text order: start, then the shorter span, then the higher priority. Unlike
// compare_sextuples2 it has no special case for overlap, so it is a consistent order for any
// spans.
int compare_quadruples(const void *pa, const void *pb)
{
    const uint32_t *a = as_tuple(pa), *b = as_tuple(pb);
    for (int c : {smaller_first(a[T_START], b[T_START]), smaller_first(a[T_END], b[T_END]),
                  larger_first(a[T_PRIORITY], b[T_PRIORITY])})
        if (c != 0)
            return c;
    return smaller_first(a[T_MATCH], b[T_MATCH]);
}

// Weight, then for equal weights above 1 the key, then as compare_quadruples.
int compare_sextuples(const void *pa, const void *pb)
{
    const uint32_t *a = as_tuple(pa), *b = as_tuple(pb);
    if (int c = larger_first(a[T_WEIGHT], b[T_WEIGHT]); c != 0)
        return c;
    // Pattern matches carry weight 1, so among themselves they skip the key and stay in text
    // order; length matters only between tuples of the same weight of 2 or more.
    if (a[T_WEIGHT] > 1)
        if (int c = larger_first(a[T_KEY], b[T_KEY]); c != 0)
            return c;
    return compare_quadruples(pa, pb);
}

// The concept name of match number m into name (empty when it has none): the first pattern
// name of a pattern match, the short concept name of a rule match.
void match_name(d_string *name, uint32_t m, const concepts_result *result, const concepts *extractor)
{
    // Cleared before and after a failed lookup, so neither the previous match's name nor a partial
    // one can be taken for this match's name.
    clear_d_string(name);
    if (get_match_type_concepts_result(name, m, extractor, result, 0) == 0)
        clear_d_string(name);
}

const char *name_text(const d_string *name)
{
    const char *text = get_buff_d_string(name);
    return text == nullptr ? "" : text;
}

// Scratch borrowed from the engine's pool for one selection, given back on every way out.
struct selection_scratch {
    dt_engine *pool;
    dl_tab *tuples;
    d_string *name;
    explicit selection_scratch(dt_engine *p)
        : pool(p), tuples(get_dl_dt_engine(p)), name(get_ds_dt_engine(p))
    {
    }
    // Either borrow may have failed, so each is given back only if it was obtained. Copying is
    // deleted because a second owner would release the same objects again.
    ~selection_scratch()
    {
        if (tuples != nullptr)
            release_dl_dt_engine(pool, tuples);
        if (name != nullptr)
            release_ds_dt_engine(pool, name);
    }
    selection_scratch(const selection_scratch &) = delete;
    selection_scratch &operator=(const selection_scratch &) = delete;
    bool ready() const { return tuples != nullptr && name != nullptr; }
    uint32_t *tuple(uint32_t i) const
    {
        // The base address is fetched on every call, so no pointer is cached across a resize. The
        // index is widened first so that i * 6 cannot wrap in 32 bits.
        return reinterpret_cast<uint32_t *>(get_pointer_dl_tab(tuples)) + static_cast<uint64_t>(i) * T_SIZE;
    }
};

// Appends the tuples of every active match; their number, or CONCEPTS_NONE when memory ran
// out. Sets nb_pattern_matches.
uint32_t build_tuples(selection_scratch &s, concepts_result *result, const concepts *extractor,
                      const concepts_context *options, key_rule key)
{
    tx_result *tx = result->tx_result;
    const uint32_t nb_patterns = tx == nullptr ? 0 : get_nb_matches_tx_result(tx);
    // Match numbers run over both sources: patterns first, then rules. With 3 patterns and 2 rule
    // matches, numbers 0 to 2 are patterns, 3 and 4 rules.
    const uint32_t nb_all = nb_patterns + result->nb_rule_matches;
    result->nb_pattern_matches = nb_patterns;
    // Room for one tuple more than needed, so the size is never zero: 3 matches ask for 24 values.
    // The product is computed in 64 bits and checked before it is narrowed.
    const uint64_t values = (static_cast<uint64_t>(nb_all) + 1) * T_SIZE;
    if (values > UINT32_MAX || dl_tab_adapt_size(s.tuples, static_cast<uint32_t>(values)) == 0)
        return CONCEPTS_NONE;
    uint32_t n = 0;
    for (uint32_t m = 0; m < nb_all; m++) {
        match_name(s.name, m, result, extractor);
        const char *name = name_text(s.name);
        if (!is_concept_active_concepts_context(options, name))
            continue;
        // n advances only for active matches, so tuples stay packed from index 0 while T_MATCH
        // keeps the original number.
        uint32_t *t = s.tuple(n++);
        uint32_t length;
        if (m < nb_patterns) {
            t[T_START] = static_cast<uint32_t>(get_char_start_tx_result(m, tx));
            t[T_END] = static_cast<uint32_t>(get_char_end_tx_result(m, tx));
            t[T_WEIGHT] = 1;
            // The end is inclusive, hence the + 1: characters 10 to 14 give length 5.
            length = t[T_END] - t[T_START] + 1;
        } else {
            // Rule tables are indexed from 0, with start and end stored in pairs: with 3 patterns,
            // match 5 is rule match 2, whose positions are entries 4 and 5. Its length comes from
            // its own table, not from the span.
            const uint32_t k = m - nb_patterns;
            t[T_START] = static_cast<uint32_t>(get_at_dl_tab(result->rule_match_positions, 2 * k));
            t[T_END] = static_cast<uint32_t>(get_at_dl_tab(result->rule_match_positions, 2 * k + 1));
            t[T_WEIGHT] = static_cast<uint32_t>(get_at_dl_tab(result->rule_match_nb_args, k));
            length = static_cast<uint32_t>(get_at_dl_tab(result->rule_match_lengths, k));
        }
        t[T_MATCH] = m;
        const uint32_t priority = get_info_hash_string(name, options->priorities);
        // A name without an entry in the priorities table takes the default priority.
        t[T_PRIORITY] = priority == CONCEPTS_NONE ? options->default_priority : priority;
        t[T_KEY] = key == key_rule::none ? 0 : (key == key_rule::length ? length : INVERSE_LENGTH_BASE - length);
    }
    return n;
}

// Both bounds count as inside, so spans sharing a single character overlap.
bool inside(uint32_t position, uint32_t start, uint32_t end) { return position >= start && position <= end; }

bool append_concept(concepts_result *result, uint32_t match)
{
    if (set_at_dl_tab(result->concept_matches, result->nb_concepts, static_cast<int32_t>(match)) == nullptr)
        return false;
    // The count rises only after the store succeeded, so on failure the list still holds exactly
    // the concepts appended before.
    result->nb_concepts++;
    return true;
}

bool omits(const concepts_context *options, const char *name)
{
    if (options->omit_concept != 1 || options->omitted_concept == nullptr)
        return false;
    const char *omitted = name_text(options->omitted_concept);
    return strcmp(omitted, "all") == 0 || strcmp(omitted, name) == 0;
}

// The two tables run in parallel: entry j holds the omitted match and the index of the concept
// that displaced it. That index is the last one appended, so at least one concept must already be
// selected.
void record_omitted(concepts_result *result, uint32_t match)
{
    const uint32_t j = result->nb_omitted;
    if (set_at_dl_tab(result->omitted_matches, j, static_cast<int32_t>(match)) == nullptr ||
        set_at_dl_tab(result->omitted_overlaps, j, static_cast<int32_t>(result->nb_concepts - 1)) == nullptr)
        return;
    result->nb_omitted++;
}

// Empties the concept list; false when there is nothing to select from.
bool start_selection(concepts_result *result, const concepts_context *options, const concepts_engine *engine)
{
    // Reset before any test, so an early return leaves an empty list instead of the previous
    // document's concepts.
    result->nb_concepts = 0;
    result->nb_omitted = 0;
    if (options == nullptr || engine == nullptr)
        return false;
    if ((result->tx_result == nullptr || get_nb_matches_tx_result(result->tx_result) == 0) &&
        result->nb_rule_matches == 0) {
        result->nb_pattern_matches = 0;
        return false;
    }
    return true;
}

void append_all(concepts_result *result, const selection_scratch &s, uint32_t n)
{
    for (uint32_t i = 0; i < n && append_concept(result, s.tuple(i)[T_MATCH]); i++) {
    }
}

}  // namespace

uint32_t sort_matches_concepts_result(concepts_result *result, const concepts *extractor,
                                      const concepts_context *options, concepts_engine *engine)
{
    if (!start_selection(result, options, engine))
        return 0;
    selection_scratch s(engine->pool);
    if (!s.ready())
        return 0;
    const key_rule key = options->match_type == 1   ? key_rule::length
                         : options->match_type == 2 ? key_rule::inverse_length
                                                    : key_rule::none;
    const uint32_t n = build_tuples(s, result, extractor, options, key);
    // The count is tested before the sort, since CONCEPTS_NONE is a failure mark and not a usable
    // number of tuples.
    if (n == CONCEPTS_NONE || n == 0 || hsort(s.tuple(0), n, TUPLE_BYTES, compare_sextuples2, engine->heap) == 0) {
        result->ordered_by_relevancy = 0;
        return 0;
    }
    if (options->match_type == 0) {
        append_all(result, s, n);
    } else if (options->match_type == 1 || options->match_type == 2) {
        // Holds the span of the last concept kept, the only one each tuple is compared with. For
        // 0-4 and 3-12, type 1 sorts 3-12 first and drops 0-4, whose end 4 lies inside; type 2
        // sorts 0-4 first and drops 3-12, whose start 3 lies inside.
        uint32_t start = 0, end = 0;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t *t = s.tuple(i);
            // The first tuple is exempt because no span is kept yet; the initial 0-0 would
            // otherwise reject a match starting at character 0.
            if (i > 0 && (inside(t[T_START], start, end) || inside(t[T_END], start, end))) {
                match_name(s.name, t[T_MATCH], result, extractor);
                // Every overlapping tuple is dropped, but only those whose name the options ask
                // for are recorded and counted in the return value.
                if (omits(options, name_text(s.name)))
                    record_omitted(result, t[T_MATCH]);
                continue;
            }
            if (!append_concept(result, t[T_MATCH]))
                break;
            start = t[T_START];
            end = t[T_END];
        }
    }
    result->ordered_by_relevancy = 0;
    return result->nb_omitted;
}

uint32_t sort_matches_concepts_result_old(concepts_result *result, const concepts *extractor,
                                          const concepts_context *options, concepts_engine *engine)
{
    if (!start_selection(result, options, engine))
        return 0;
    selection_scratch s(engine->pool);
    if (!s.ready())
        return 0;
    // The key is the plain length for every match type here; case 2 prefers short matches by
    // looking for the smallest key.
    const uint32_t n = build_tuples(s, result, extractor, options, key_rule::length);
    if (n == CONCEPTS_NONE || n == 0 || hsort(s.tuple(0), n, TUPLE_BYTES, compare_sextuples, engine->heap) == 0)
        return 0;
    switch (options->match_type) {
    case 0:
        append_all(result, s, n);
        break;
    case 1: {
        // The mark lives in the weight, which the final order does not read; the selected
        // tuples move to the front for that order.
        constexpr uint32_t MARKED = 0xFFFFFFFFu;
        uint32_t kept = 0;
        // The walk ends at a tuple starting at character 0 or 1, as this older form always did.
        for (uint32_t i = 0; i < n && s.tuple(i)[T_START] > 1; i++) {
            uint32_t *t = s.tuple(i);
            if (t[T_WEIGHT] == MARKED)
                continue;
            for (uint32_t later = i + 1; later < n; later++) {
                uint32_t *u = s.tuple(later);
                if (inside(u[T_START], t[T_START], t[T_END]) || inside(u[T_END], t[T_START], t[T_END]))
                    u[T_WEIGHT] = MARKED;
            }
            // kept never exceeds i, so the slot written is this tuple's own or one already walked.
            // Source and destination may be the same, which memmove allows.
            memmove(s.tuple(kept++), t, TUPLE_BYTES);
        }
        // Only the first kept tuples are put into text order; if that sort fails, nothing is
        // appended.
        if (kept > 0 && hsort(s.tuple(0), kept, TUPLE_BYTES, compare_quadruples, engine->heap) == 0)
            kept = 0;
        for (uint32_t i = 0; i < kept && append_concept(result, s.tuple(i)[T_MATCH]); i++) {
        }
        break;
    }
    case 2: {
        uint32_t i = 0;
        while (i < n) {
            const uint32_t *t = s.tuple(i);
            // The test for the last tuple comes first, so the tuple after it is never read.
            if (i + 1 == n || s.tuple(i + 1)[T_START] > t[T_END]) {
                if (!append_concept(result, t[T_MATCH]))
                    return 0;
                i++;
                continue;
            }
            uint32_t best = i, next = i + 1;
            // The group reaches as far as the current best's end, which moves when best changes.
            // With weight 1 throughout, 0-9, 5-8 and 7-9 have keys 10, 4 and 3: best passes to
            // 5-8, then to 7-9, and only that one is appended.
            for (; next < n && s.tuple(next)[T_START] < s.tuple(best)[T_END]; next++) {
                const uint32_t *u = s.tuple(next), *b = s.tuple(best);
                if (u[T_KEY] < b[T_KEY] || (u[T_KEY] == b[T_KEY] && u[T_PRIORITY] > b[T_PRIORITY]))
                    best = next;
            }
            if (!append_concept(result, s.tuple(best)[T_MATCH]))
                return 0;
            // next is at least i + 1, so the walk advances even when the group holds a single
            // tuple.
            i = next;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
