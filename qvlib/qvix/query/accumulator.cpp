// The accumulator's tables and merge operations, the four score functions and the final
// proximity post-processing.
#include "qvix/query/accumulator.h"

#include <algorithm>
#include <cstring>

#include "qvix/query/proximity_info.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"

namespace {

// The one byte value that counts as a match in a row. Any other byte means the type did not match.
constexpr char kTypeMatched = '1';

// Zeroed array of capacity entries. The size is computed in 64 bits, since adding the spare entry
// to the largest 32-bit capacity would otherwise wrap to 0.
template <typename T>
T *alloc_entries(uint32_t capacity)
{
    // One spare entry keeps a zero capacity from asking for nothing.
    return static_cast<T *>(qv_alloc0(sizeof(T) * (static_cast<uint64_t>(capacity) + 1)));
}

// Rows lie end to end, one byte per type: with 4 types, entry 3 starts at byte 12. Fetch the
// pointer again after anything that resizes the rows, because the buffer may have moved.
char *row_of(accumulator *acc, uint32_t entry)
{
    return get_buff_d_string(acc->rows) + static_cast<uint64_t>(entry) * acc->nb_types;
}

// Makes the rows hold `entries` rows of the accumulator's width.
int reserve_rows(accumulator *acc, uint64_t entries)
{
    // The width is read from the accumulator, so a caller changing nb_types must set it before
    // calling.
    const uint64_t bytes = entries * acc->nb_types;
    return d_string_adjust_size(acc->rows, bytes + 1);
}

// The type's weight is that of its first term (term weights are per term, equal within a
// type after normalisation).
float type_weight(const rux_search_query *query, uint32_t nb_terms, uint32_t type)
{
    for (uint32_t j = 0; j < nb_terms; j++)
        if (static_cast<uint32_t>(get_at_dl_tab(query->term_types, j)) == type) {
            float weight = 0;
            get_df_tab(query->term_weights, j, &weight);
            return weight;
        }
    // A type that no term carries weighs nothing.
    return 0;
}

// Midnight of a YYYYMMDD date in local time, with no daylight-saving flag.
time_t local_midnight(uint32_t date)
{
    struct tm day = {};
    // struct tm counts years from 1900 and months from 0: 20240115 gives year 124, month 0, day
    // 15.
    day.tm_year = static_cast<int>(date / 10000) - 1900;
    day.tm_mon = static_cast<int>((date % 10000) / 100) - 1;
    day.tm_mday = static_cast<int>(date % 100);
    day.tm_isdst = 0;
    return mktime(&day);
}

// The smallest window holding one position of every term of the type: a sweep that always
// advances the term standing first. Terms without positions leave it at QV_NONE.
uint32_t smallest_window(const proximity_info *info, uint32_t nb_type_terms, uint32_t first_term)
{
    const int32_t *terms = get_pointer_dl_tab(info->type_terms);
    const int32_t *counts = get_pointer_dl_tab(info->counts);
    int32_t *cursors = get_pointer_dl_tab(info->cursors);
    std::fill(cursors, cursors + nb_type_terms, 0);
    auto current = [&](uint32_t k) {
        return static_cast<uint32_t>(get_line_dl2_tab(info->positions, static_cast<uint32_t>(terms[k]))[cursors[k]]);
    };
    uint32_t window = QV_NONE;
    uint32_t g = first_term;
    uint32_t e = current(g);
    for (;;) {
        uint32_t span = 0;
        for (uint32_t k = 0; k < nb_type_terms; k++) {
            if (k == g)
                continue;
            // A term with no positions is caught here in the first round, before current() would
            // read its empty line.
            if (cursors[k] >= counts[terms[k]])
                return window;
            // e is the lowest current position, so the unsigned subtraction cannot wrap. A type
            // with a single term never gets here and has window 0.
            span = std::max(span, current(k) - e);
        }
        window = std::min(window, span);
        // Only moving the earliest term forward can narrow the window, so once that term has no
        // more positions no better window exists. Returning here also keeps current() from reading
        // past its list.
        if (++cursors[g] >= counts[terms[g]])
            return window;
        g = 0;
        e = current(0);
        for (uint32_t k = 1; k < nb_type_terms; k++)
            if (current(k) < e) {
                g = k;
                e = current(k);
            }
    }
}

}  // namespace

// Builds an empty accumulator whose capacity is fixed: append_accumulator raises an error when it
// is full instead of growing it.
accumulator *init_accumulator(uint32_t capacity, uint32_t nb_types)
{
    const uint64_t row_bytes = static_cast<uint64_t>(capacity) * nb_types;
    // The product is taken in 64 bits so that an oversized request is seen rather than wrapped:
    // 100,000,000 entries of 50 types would need 5,000,000,000 row bytes and is refused.
    if (row_bytes >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Accumulator too large (%u entries of %u types)", capacity, nb_types);
        return nullptr;
    }
    auto *acc = static_cast<accumulator *>(qv_alloc0(sizeof(accumulator)));
    if (acc == nullptr)
        return nullptr;
    acc->capacity = capacity;
    acc->nb_types = nb_types;
    acc->vdocs = alloc_entries<uint32_t>(capacity);
    acc->relevancy = alloc_entries<float>(capacity);
    acc->base_relevancy = alloc_entries<float>(capacity);
    acc->freshness = alloc_entries<float>(capacity);
    acc->hits = alloc_entries<uint32_t>(capacity);
    acc->prox_slots = alloc_entries<uint32_t>(capacity);
    acc->rows = init_d_string(row_bytes);
    // All the allocations are tried before this single check, so rm_accumulator may receive a mix
    // of valid and null members.
    if (acc->vdocs == nullptr || acc->relevancy == nullptr || acc->base_relevancy == nullptr ||
        acc->freshness == nullptr || acc->hits == nullptr || acc->prox_slots == nullptr || acc->rows == nullptr) {
        rm_accumulator(acc, 0);
        return nullptr;
    }
    return acc;
}

// Frees the arrays and the rows but not prox_info, which stays with whoever attached it.
void rm_accumulator(accumulator *acc, int32_t)
{
    if (acc == nullptr)
        return;
    qv_free(acc->vdocs);
    qv_free(acc->relevancy);
    qv_free(acc->base_relevancy);
    qv_free(acc->freshness);
    qv_free(acc->hits);
    qv_free(acc->prox_slots);
    free_d_string(acc->rows);
    qv_free(acc);
}

// Adds a match, merging it when vdoc is the same as the last entry's. Appending vdoc 7 with 1 hit
// and 0.5, then again with 2 hits and 0.25, leaves one entry with 3 hits and 0.75. Returns 1 only
// for a new entry, so 0 means either merged or full, and only the full case raises an error.
int append_accumulator(accumulator *acc, uint32_t vdoc, uint32_t hits, uint32_t type, const char *row,
                       float relevancy)
{
    // Only the last entry is compared, so all matches of a document must arrive one after another.
    // Otherwise it gets several entries.
    if (acc->cursor != 0 && acc->vdocs[acc->cursor - 1] == vdoc) {
        const uint32_t last = acc->cursor - 1;
        acc->relevancy[last] += relevancy;
        acc->hits[last] += hits;
        // A type at or beyond nb_types marks nothing, which lets a caller append without naming a
        // type.
        if (type < acc->nb_types)
            row_of(acc, last)[type] = kTypeMatched;
        return 0;
    }
    if (acc->cursor >= acc->capacity) {
        QV_RAISE(QV_ERR_ERROR, "Accumulator full (%u entries)", acc->capacity);
        return 0;
    }
    const uint32_t entry = acc->cursor++;
    acc->vdocs[entry] = vdoc;
    acc->relevancy[entry] = relevancy;
    acc->hits[entry] = hits;
    char *target = row_of(acc, entry);
    // The given row must hold nb_types bytes. Its matches are added to the target row and its
    // other bytes are not copied.
    if (row != nullptr)
        for (uint32_t t = 0; t < acc->nb_types; t++)
            if (row[t] == kTypeMatched)
                target[t] = kTypeMatched;
    if (type < acc->nb_types)
        target[type] = kTypeMatched;
    return 1;
}

// Copies n entries between accumulators, and the target takes over the source's row width. Base
// relevancy and freshness are not carried over.
int copy_accumulator(accumulator *target, uint32_t target_index, const accumulator *source, uint32_t source_index,
                     uint32_t n)
{
    // The sums are made in 64 bits, so an index near the 32-bit limit cannot wrap and pass the
    // check.
    if (static_cast<uint64_t>(target_index) + n > target->capacity ||
        static_cast<uint64_t>(source_index) + n > source->capacity) {
        QV_RAISE(QV_ERR_ERROR, "Accumulator copy out of range (%u entries from %u to %u)", n, source_index,
                 target_index);
        return 0;
    }
    const uint32_t old_types = target->nb_types;
    // The width has to change before reserve_rows, which reads it, and is put back if the resize
    // fails. Rows already in the target are not laid out again, so they stay readable only if they
    // had the same width.
    target->nb_types = source->nb_types;
    if (!reserve_rows(target, target->capacity)) {
        target->nb_types = old_types;
        return 0;
    }
    // An empty copy still gives the target the source's width.
    if (n == 0)
        return 1;
    std::memcpy(target->vdocs + target_index, source->vdocs + source_index, sizeof(uint32_t) * n);
    std::memcpy(target->relevancy + target_index, source->relevancy + source_index, sizeof(float) * n);
    std::memcpy(target->hits + target_index, source->hits + source_index, sizeof(uint32_t) * n);
    std::memcpy(target->prox_slots + target_index, source->prox_slots + source_index, sizeof(uint32_t) * n);
    const uint64_t width = source->nb_types;
    std::memcpy(get_buff_d_string(target->rows) + target_index * width,
                get_buff_d_string(source->rows) + source_index * width, width * n);
    // The cursor moves by n wherever the entries went, so it marks the end only when blocks are
    // copied in order without gaps: 10 entries to index 0, then 5 to index 10, give 15.
    target->cursor += n;
    return 1;
}

float compute_prox_relevancy_from_window(uint32_t window, uint32_t n)
{
    // n terms on consecutive positions span n - 1, the full score. For 3 terms a window of 2 gives
    // 1.0, up to 23 gives 0.75, up to 203 gives 0.25. The 64-bit sums keep QV_NONE, the window of
    // a type missing a term, from wrapping into a good score.
    if (static_cast<uint64_t>(window) + 1 == n)
        return 1.0f;
    if (window <= static_cast<uint64_t>(n) + 20)
        return 0.75f;
    if (window <= static_cast<uint64_t>(n) + 200)
        return 0.25f;
    return 0.0f;
}

float compute_position_relevancy_from_pos_sum(uint64_t sum, uint32_t n)
{
    // Without this, n - 1 would wrap and the average would divide by zero.
    if (n == 0)
        return 0.0f;
    const float average = static_cast<float>(sum) / static_cast<float>(n);
    // This is the average of positions 0 to n - 1, the best that n terms at the very start can
    // reach. Three terms at 0, 1 and 2 sum to 3, average 1 and half is 1, so they score 1.0.
    const float half = static_cast<float>(n - 1) / 2.0f;
    if (average <= half)
        return 1.0f;
    if (average <= half + 10)
        return 0.75f;
    if (average <= half + 100)
        return 0.5f;
    if (average <= half + 1000)
        return 0.25f;
    return 0.0f;
}

float compute_density_relevancy_from_min_fdt(uint32_t min_ft, uint32_t term_count)
{
    // The rarest term's share of the document: 3 occurrences among 12 terms give 0.25. When the
    // length is unknown (0), a curve that stays below 1 is used instead, and 3 occurrences give 3
    // / 4 = 0.75.
    if (term_count > 0)
        return static_cast<float>(min_ft) / static_cast<float>(term_count);
    return static_cast<float>(min_ft) / (static_cast<float>(min_ft) + 1.0f);
}

namespace {

float freshness_from_midnight(time_t midnight, time_t now)
{
    // A date in the future counts as fresh. A date mktime cannot convert comes back as -1, which
    // is so old that it scores 0.
    if (midnight >= now)
        return 1.0f;
    const double age = difftime(now, midnight);
    // Ages are in seconds: the steps are under 1 day, under 4, under 9 and under 14 days.
    if (age < 86400)
        return 1.0f;
    if (age < 345600)
        return 0.75f;
    if (age < 777600)
        return 0.5f;
    if (age < 1209600)
        return 0.25f;
    return 0.0f;
}

// mktime costs more than the rest of an entry's scoring; candidates share few dates.
class midnight_cache {
  public:
    time_t get(uint32_t date)
    {
        // Each date has one possible place and a newcomer overwrites what was there. The days of
        // one month are consecutive numbers, at most 31, so they never push each other out of the
        // 64 places.
        entry &e = entries_[date % kEntries];
        // The filled flag is needed because an unused entry holds date 0 and would otherwise
        // answer for that date.
        if (!e.filled || e.date != date)
            e = {date, local_midnight(date), true};
        return e.midnight;
    }

  private:
    static constexpr uint32_t kEntries = 64;
    struct entry {
        uint32_t date;
        time_t midnight;
        bool filled;
    };
    entry entries_[kEntries] = {};
};

}  // namespace

float compute_freshness_relevancy_from_date_at(uint32_t date, time_t now)
{
    return freshness_from_midnight(local_midnight(date), now);
}

float compute_freshness_relevancy_from_date(uint32_t date)
{
    return compute_freshness_relevancy_from_date_at(date, time(nullptr));
}

int has_proximity_weights_rux_search_query(const rux_search_query *query)
{
    // The cosine weight is not tested: when these four are all zero or less, post-processing is
    // skipped and relevancy stays as it was, without being multiplied by rel_cosine.
    return query->rel_proximity > 0 || query->rel_position > 0 || query->rel_density > 0 ||
           query->rel_freshness > 0;
}

// Scores one type for each entry that has a slot and stores the results in prox_info's slot
// buffers. The entries' relevancy is not touched here; proximity_postprocessing_accumulator blends
// the buffers in after the last type.
void proximity_postprocessing_for_type(accumulator *acc, uint32_t nb_terms, uint32_t nb_type_terms, uint32_t type,
                                       const rux_search_query *query, const rux *index, rux_engine *engine)
{
    proximity_info *info = acc->prox_info;
    if (info == nullptr || nb_type_terms == 0)
        return;
    // The type's terms, and scratch for every term, sized once for all entries.
    uint32_t found = 0;
    for (uint32_t j = 0; j < nb_terms; j++)
        if (static_cast<uint32_t>(get_at_dl_tab(query->term_types, j)) == type)
            if (set_at_dl_tab(info->type_terms, found++, static_cast<int32_t>(j)) == nullptr)
                return;
    if (found == 0 || !dl_tab_adjust_size(info->counts, nb_terms) || !dl_tab_adjust_size(info->cursors, found))
        return;
    const float weight = type_weight(query, nb_terms, type);
    const rux_docs *docs = index == nullptr ? nullptr : docs_of_rux(index);
    const bool has_term_counts = docs != nullptr && docs->has_term_counts != 0 && docs->term_counts != nullptr;
    const int32_t *terms = get_pointer_dl_tab(info->type_terms);

    for (uint32_t i = 0; i < acc->count; i++) {
        const uint32_t slot = acc->prox_slots[i];
        // hits adds up the matches of all types, so this is only a cheap first filter. An entry
        // that passes may still lack a term of this type.
        if (slot >= info->nb_score_slots || acc->hits[i] < nb_type_terms)
            continue;
        int32_t *counts = get_pointer_dl_tab(info->counts);
        // Counts start from 0 for each entry, so a term that gets no positions here does not keep
        // the previous entry's count.
        std::fill(counts, counts + nb_terms, 0);
        get_word_pos_proximity_list_rux(info->positions, info->counts, info->list, slot, nb_terms, engine);
        // The pointer is taken again because the call was handed the table and may have resized
        // it.
        counts = get_pointer_dl_tab(info->counts);

        uint64_t sum = 0;
        uint32_t min_ft = QV_NONE;
        uint32_t first = QV_NONE;   // index into terms of the term standing first
        uint32_t first_position = 0;
        for (uint32_t k = 0; k < found; k++) {
            const int32_t n = counts[terms[k]];
            if (n <= 0)
                continue;
            const auto position =
                static_cast<uint32_t>(get_line_dl2_tab(info->positions, static_cast<uint32_t>(terms[k]))[0]);
            sum += position;
            min_ft = std::min(min_ft, static_cast<uint32_t>(n));
            // Finds the term standing first, which smallest_window needs as its starting point. On
            // a tie the earlier term is kept.
            if (first == QV_NONE || position < first_position) {
                first = k;
                first_position = position;
            }
        }
        if (first == QV_NONE)
            continue;

        const uint32_t vdoc = acc->vdocs[i];
        // A document beyond the table, or an index without term counts, gives 0, which selects the
        // density score's fallback.
        const uint32_t term_count =
            has_term_counts && vdoc < docs->nb_vdocs ? static_cast<uint32_t>(docs->term_counts[vdoc]) : 0;
        const float position_score = compute_position_relevancy_from_pos_sum(sum, nb_type_terms) * weight;
        const float density_score = compute_density_relevancy_from_min_fdt(min_ft, term_count) * weight;
        const uint32_t window = smallest_window(info, found, first);
        const float prox_score = compute_prox_relevancy_from_window(window, nb_type_terms) * weight;

        // Proximity and position keep the best type's score, while density adds up over the types.
        // Nothing here resets the buffers, so they must be cleared before the first type.
        info->prox_buff[slot] = std::max(info->prox_buff[slot], prox_score);
        info->pos_buff[slot] = std::max(info->pos_buff[slot], position_score);
        info->density_buff[slot] += density_score;
    }
}

// Runs in two passes: first every type fills the slot buffers, then each entry's final relevancy
// is blended from them. Run it once per result, since a second run would take the blended score as
// the base.
void proximity_postprocessing_accumulator(accumulator *acc, uint32_t nb_terms, const rux_search_query *query,
                                          const rux *index, rux_engine *engine)
{
    proximity_info *info = acc->prox_info;
    if (info == nullptr || !has_proximity_weights_rux_search_query(query))
        return;
    uint32_t nb_types = query->nb_types;
    // A term may carry a type beyond query->nb_types, so the range is widened to the highest one
    // used: nb_types 2 with terms of types 0 and 3 gives 4.
    for (uint32_t j = 0; j < nb_terms; j++)
        nb_types = std::max(nb_types, static_cast<uint32_t>(get_at_dl_tab(query->term_types, j)) + 1);
    for (uint32_t type = 0; type < nb_types; type++) {
        uint32_t m = 0;
        for (uint32_t j = 0; j < nb_terms; j++)
            if (static_cast<uint32_t>(get_at_dl_tab(query->term_types, j)) == type)
                m++;
        // A type without terms has m = 0 and returns at once.
        proximity_postprocessing_for_type(acc, nb_terms, m, type, query, index, engine);
    }

    const uint32_t *dates = index != nullptr ? get_date_rux(index) : nullptr;
    const uint32_t nb_vdocs = index != nullptr ? get_nb_vdocs_rux(index) : 0;
    // The clock is read once so that all entries are judged against the same moment.
    const time_t now = time(nullptr);
    midnight_cache midnights;
    // The loop is bounded by count, whereas append_accumulator and copy_accumulator only move
    // cursor, so count must be set before this runs.
    for (uint32_t i = 0; i < acc->count; i++) {
        const uint32_t vdoc = acc->vdocs[i];
        const float fresh =
            dates != nullptr && vdoc < nb_vdocs ? freshness_from_midnight(midnights.get(dates[vdoc]), now) : 0.0f;
        const uint32_t slot = acc->prox_slots[i];
        // An entry without a score slot gets 0 for the three proximity parts but is still blended
        // with its freshness and base score.
        const bool scored = slot < info->nb_score_slots;
        const float prox = scored ? info->prox_buff[slot] : 0.0f;
        const float position = scored ? info->pos_buff[slot] : 0.0f;
        const float density = scored ? info->density_buff[slot] : 0.0f;
        const float base = acc->relevancy[i];
        // The base score is saved before relevancy is overwritten below.
        acc->base_relevancy[i] = base;
        acc->freshness[i] = fresh;
        // With rel_freshness 0.5, rel_cosine 1, fresh 0.75, base 0.4 and no slot, the result is
        // 0.375 + 0.4 = 0.775. The weights are not normalised here, so the sum can exceed 1.
        float relevancy = query->rel_freshness * fresh + query->rel_proximity * prox;
        relevancy += query->rel_position * position;
        relevancy += query->rel_density * density;
        relevancy += query->rel_cosine * base;
        acc->relevancy[i] = relevancy;
    }
}
