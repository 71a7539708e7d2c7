// Match selection: merging a pattern's own overlaps, one selection policy (pattern
// priorities, longest match or non-overlapping), removal of matches over backquoted words,
// then reporting the survivors into the result. Works in place on the call's match table.
#include "qvtcat/tx/tx_select.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvuni/utf_convert.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"

namespace {

constexpr uint32_t FIRST = TX_MATCH_FIRST_WORD, LAST = TX_MATCH_LAST_WORD, PATTERN = TX_MATCH_PATTERN,
                   WEIGHT = TX_MATCH_WEIGHT, NUMBER = TX_MATCH_NUMBER, RECORD_INTS = TX_MATCH_FIELDS;
constexpr uint64_t RECORD_BYTES = sizeof(uint32_t) * RECORD_INTS;

// Priority decisions mark their own way so that the records they remove still take part
// in later comparisons; those removed while merging do not.
constexpr uint32_t REMOVED = TX_REMOVED;
constexpr uint32_t REMOVED_BY_PRIORITY = TX_REMOVED_BY_PRIORITY;

// The engine's sort heap, kept in its container pool's registry so that warm calls sort
// without allocating.
constexpr uint32_t TX_SELECT_SORT_HEAP_KEY = 12447;

uint32_t *record_at(uint32_t *matches, uint32_t i) { return matches + static_cast<uint64_t>(i) * RECORD_INTS; }

bool is_removed(const uint32_t *record) { return record[NUMBER] == REMOVED || record[NUMBER] == REMOVED_BY_PRIORITY; }

int compare_field(uint32_t x, uint32_t y) { return x < y ? -1 : (x > y ? 1 : 0); }

// Runs over the table in pattern order, where a pattern's records are neighbours.
void merge_pattern_overlaps(uint32_t *matches, uint32_t n, int32_t match_type)
{
    uint32_t *leader = record_at(matches, 0);
    for (uint32_t i = 1; i < n; i++) {
        uint32_t *r = record_at(matches, i);
        const bool same_pattern = r[PATTERN] == leader[PATTERN];
        if (match_type == 1) {
            // Union: the leader grows over every overlapping record of its pattern.
            if (same_pattern && r[FIRST] <= leader[LAST]) {
                if (r[LAST] > leader[LAST])
                    leader[LAST] = r[LAST];
                r[NUMBER] = REMOVED;
                continue;
            }
        } else if (match_type == 2) {
            // Containment: a record inside the leader goes; one that reaches further stays.
            if (same_pattern && r[FIRST] <= leader[LAST]) {
                if (r[LAST] <= leader[LAST]) {
                    r[NUMBER] = REMOVED;
                    continue;
                }
                if (r[FIRST] == leader[FIRST])
                    leader[NUMBER] = REMOVED;
            }
        } else if (same_pattern && r[FIRST] == leader[FIRST] && r[LAST] == leader[LAST]) {
            r[NUMBER] = REMOVED;
            continue;
        }
        leader = r;
    }
}

// One priority per pattern ranks every pair of patterns, so of two matches that only
// overlap the higher keeps its place; a relation matrix removes both there (the file's
// rankings are about matches that start together).
int choice_of_ranked_overlap(int32_t code)
{
    if (code == TX_PRIORITY_WINS_STRONGLY)
        return -1;
    return code == TX_PRIORITY_YIELDS_STRONGLY ? 1 : 2;
}

void apply_priorities(uint32_t *matches, uint32_t n, uint32_t nb_patterns, const tx_context *context)
{
    // A one-pattern set's table has the size of both forms and ranks nothing either way.
    const bool per_pattern = nb_patterns > 1 && context->priority_count == nb_patterns;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t *ri = record_at(matches, i);
        if (ri[NUMBER] == REMOVED)
            continue;
        for (uint32_t k = i + 1; k < n; k++) {
            uint32_t *rk = record_at(matches, k);
            if (rk[FIRST] > ri[LAST])
                break;
            if (rk[NUMBER] == REMOVED)
                continue;
            // How the later record's pattern stands to the earlier one's.
            const int32_t code = get_priority_relation_tx_context(context, nb_patterns, rk[PATTERN], ri[PATTERN]);
            const int32_t choice = per_pattern && ri[FIRST] < rk[FIRST]
                                       ? choice_of_ranked_overlap(code)
                                       : get_choice_based_on_priority(ri[FIRST], ri[LAST], rk[FIRST], rk[LAST], code);
            if (choice == -1 || choice == 0)
                ri[NUMBER] = REMOVED_BY_PRIORITY;
            if (choice == 1 || choice == 0)
                rk[NUMBER] = REMOVED_BY_PRIORITY;
        }
    }
}

// Longest match (prefer_longer) and non-overlapping (prefer the shorter): within a group
// of overlapping records the heavier wins, then the preferred length; ties keep the leader.
void select_in_overlap_groups(uint32_t *matches, uint32_t n, bool prefer_longer)
{
    uint32_t leader = QV_NONE;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t *r = record_at(matches, i);
        if (is_removed(r))
            continue;
        if (leader == QV_NONE || r[FIRST] > record_at(matches, leader)[LAST]) {
            leader = i;
            continue;
        }
        const uint32_t *l = record_at(matches, leader);
        const uint32_t length = r[LAST] - r[FIRST], leader_length = l[LAST] - l[FIRST];
        const bool wins = r[WEIGHT] > l[WEIGHT] ||
                          (r[WEIGHT] == l[WEIGHT] && (prefer_longer ? length > leader_length : length < leader_length));
        if (!wins) {
            r[NUMBER] = REMOVED;
            continue;
        }
        for (uint32_t j = leader; j < i; j++)
            record_at(matches, j)[NUMBER] = REMOVED;
        leader = i;
    }
}

// Both lists ascend (the table by first word), so one pass over each suffices. The list
// ends at TX_LIST_END, at its table's size, or where it stops ascending (a pooled table
// may hold an older call's values past this call's end).
void remove_backquoted(uint32_t *matches, uint32_t n, const dl_tab *backquotes)
{
    const uint32_t size = backquotes->size;
    const int32_t *words = backquotes->values;
    uint32_t b = 0;
    for (uint32_t i = 0; i < n && b < size; i++) {
        uint32_t *r = record_at(matches, i);
        while (b < size && static_cast<uint32_t>(words[b]) < r[FIRST]) {
            if (b + 1 < size && static_cast<uint32_t>(words[b + 1]) <= static_cast<uint32_t>(words[b]))
                return;
            b++;
        }
        if (b < size && words[b] >= 0 && static_cast<uint32_t>(words[b]) < TX_LIST_END &&
            static_cast<uint32_t>(words[b]) <= r[LAST])
            r[NUMBER] = REMOVED;
    }
}

void free_sort_heap(void *heap) { rm_pheap(static_cast<pheap *>(heap), 0); }

// Null when there is no pool to keep it in (hsort then makes one for the call).
pheap *sort_heap_of(tx_engine *engine)
{
    if (engine == nullptr || engine->dt_engine == nullptr || engine->dt_engine->registry == nullptr)
        return nullptr;
    f_engine *registry = engine->dt_engine->registry;
    if (auto *heap = static_cast<pheap *>(get_function_engine_f_engine(registry, TX_SELECT_SORT_HEAP_KEY)))
        return heap;
    pheap *heap = init_max_pheap(64, compare_by_pos);
    if (heap != nullptr && set_lengine_f_engine(registry, TX_SELECT_SORT_HEAP_KEY, heap, free_sort_heap) == 0) {
        free_sort_heap(heap);
        return nullptr;
    }
    return heap;
}

// ---- reporting

struct byte_span {
    int32_t first, last;
};

struct stored_text {
    const char *bytes;
    uint64_t length;
};

constexpr stored_text EMPTY_TEXT = {"", 0};

// Both bounds of a span from a table of pairs, when both cells exist.
bool span_from_cells(const dl_tab *table, uint64_t first_cell, uint64_t last_cell, byte_span &span)
{
    if (table == nullptr || table->values == nullptr || first_cell >= table->size || last_cell >= table->size)
        return false;
    span = {table->values[first_cell], table->values[last_cell]};
    return true;
}

bool span_from_word_offsets(const dl_tab *word_offsets, uint32_t first_word, uint32_t last_word, byte_span &span)
{
    return span_from_cells(word_offsets, 2 * static_cast<uint64_t>(first_word),
                           2 * static_cast<uint64_t>(last_word) + 1, span);
}

bool span_from_sentence(const sent_info *sentence, uint32_t first_word, uint32_t last_word, byte_span &span)
{
    if (sentence == nullptr)
        return false;
    const uint32_t nb_words = nb_words_sent_info(sentence);
    if (first_word >= nb_words || last_word >= nb_words)
        return false;
    span = {si_start(sentence, first_word), si_end(sentence, last_word)};
    return true;
}

bool map_back(const dl_tab *offset_map, int32_t &byte)
{
    if (byte < 0 || static_cast<uint32_t>(byte) >= offset_map->size)
        return false;
    byte = offset_map->values[byte];
    return true;
}

// The map gives a converted byte the first byte of its character, so a mapped last byte
// stops at the start of the last character; in a UTF-8 text it takes in the rest.
void to_last_byte_of_character(const d_string *text, int32_t encoding, int32_t &last)
{
    if (encoding != QV_ENCODING_UTF8 || text == nullptr || text->buff == nullptr || last < 0 ||
        static_cast<uint64_t>(last) >= text->length)
        return;
    int width = 1;
    utf8_uni_with_len(&width, text->buff + last, text->length - static_cast<uint64_t>(last));
    last += width - 1;
}

// Entry index of a buffer: the bytes from its offset up to the next offset (or the buffer's
// end when that offset is missing or out of order), cut at the NUL that ends an entry.
stored_text stored_entry(const d_string *buffer, const dl_tab *offsets, uint64_t index)
{
    if (buffer == nullptr || buffer->buff == nullptr || offsets == nullptr || index >= offsets->size)
        return EMPTY_TEXT;
    const int32_t from = offsets->values[index];
    if (from < 0 || static_cast<uint64_t>(from) > buffer->length)
        return EMPTY_TEXT;
    uint64_t to = buffer->length;
    if (index + 1 < offsets->size) {
        const int32_t next = offsets->values[index + 1];
        if (next >= from && static_cast<uint64_t>(next) <= buffer->length)
            to = static_cast<uint64_t>(next);
    }
    const char *start = buffer->buff + from;
    const void *nul = std::memchr(start, 0, to - from);
    return {start, nul != nullptr ? static_cast<uint64_t>(static_cast<const char *>(nul) - start) : to - from};
}

stored_text matched_text(const d_string *text, byte_span span)
{
    if (text == nullptr || text->buff == nullptr || span.first < 0 || span.last < span.first ||
        static_cast<uint64_t>(span.last) >= text->length)
        return EMPTY_TEXT;
    return {text->buff + span.first, static_cast<uint64_t>(span.last - span.first) + 1};
}

bool has_analysis(const tx_data *data, uint32_t pattern)
{
    if (data == nullptr || pattern >= data->nb_patterns)
        return false;
    return (data->has_rtn != nullptr && data->has_rtn[pattern] == 1) ||
           (data->pattern_types != nullptr && data->pattern_types[pattern] == TX_PATTERN_NORMALIZER);
}

// Shifts wrap rather than overflow: positions only move within the caller's text.
int32_t shifted(int64_t value, int32_t shift) { return static_cast<int32_t>(static_cast<uint32_t>(value + shift)); }

}  // namespace

int compare_by_pat(const void *a, const void *b)
{
    const auto *x = static_cast<const uint32_t *>(a);
    const auto *y = static_cast<const uint32_t *>(b);
    if (int c = compare_field(x[PATTERN], y[PATTERN]))
        return c;
    if (int c = compare_field(x[FIRST], y[FIRST]))
        return c;
    if (int c = compare_field(y[LAST], x[LAST]))
        return c;
    if (int c = compare_field(x[WEIGHT], y[WEIGHT]))
        return c;
    return compare_field(x[NUMBER], y[NUMBER]);
}

int compare_by_pos(const void *a, const void *b)
{
    const auto *x = static_cast<const uint32_t *>(a);
    const auto *y = static_cast<const uint32_t *>(b);
    if (int c = compare_field(x[FIRST], y[FIRST]))
        return c;
    if (int c = compare_field(x[LAST], y[LAST]))
        return c;
    if (int c = compare_field(y[WEIGHT], x[WEIGHT]))
        return c;
    if (int c = compare_field(x[PATTERN], y[PATTERN]))
        return c;
    return compare_field(x[NUMBER], y[NUMBER]);
}

int get_choice_based_on_priority(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t code)
{
    constexpr int REMOVE_EARLIER = -1, REMOVE_BOTH = 0, REMOVE_LATER = 1, KEEP_BOTH = 2;
    // Only a declared ranking removes anything: "~", an undeclared pair and a code outside
    // the known ones keep both, whatever the spans.
    if (code < TX_PRIORITY_YIELDS_STRONGLY || code > TX_PRIORITY_WINS)
        return KEEP_BOTH;
    const bool later_wins = code == TX_PRIORITY_WINS_STRONGLY || code == TX_PRIORITY_WINS;
    if (c > b) {   // disjoint
        if (code == TX_PRIORITY_YIELDS_STRONGLY)
            return REMOVE_LATER;
        return code == TX_PRIORITY_WINS_STRONGLY ? REMOVE_EARLIER : REMOVE_BOTH;
    }
    if (a != c)
        return REMOVE_BOTH;   // partial overlap
    if (b == d)
        return later_wins ? REMOVE_EARLIER : REMOVE_LATER;
    if (b < d)
        return code == TX_PRIORITY_WINS_STRONGLY ? REMOVE_EARLIER : REMOVE_LATER;
    return REMOVE_BOTH;   // the earlier record is the longer one
}

void prune_matches_new(dl_tab *records, uint32_t n, uint32_t nb_patterns, const dl_tab *backquotes,
                       int has_backquote, const tx_context *context, tx_engine *engine)
{
    if (records == nullptr || context == nullptr)
        return;
    // Never past the table, whatever count the caller holds.
    if (n > records->size / RECORD_INTS)
        n = records->size / RECORD_INTS;
    if (n == 0)
        return;
    auto *matches = reinterpret_cast<uint32_t *>(records->values);
    pheap *heap = sort_heap_of(engine);
    // A failed sort (out of memory, already raised) leaves the table as the sources made
    // it: every match is reported rather than some lost on a wrong order.
    if (!hsort(matches, n, RECORD_BYTES, compare_by_pat, heap))
        return;
    merge_pattern_overlaps(matches, n, context->match_type);
    if (!hsort(matches, n, RECORD_BYTES, compare_by_pos, heap))
        return;
    // A table that cannot rank this set's patterns (another set's, or switched off) is
    // not used at all.
    if (has_priorities_tx_context(context, nb_patterns))
        apply_priorities(matches, n, nb_patterns, context);
    else if (context->longest_match)
        select_in_overlap_groups(matches, n, true);
    else if (context->nonoverlapping)
        select_in_overlap_groups(matches, n, false);
    if (has_backquote && backquotes != nullptr && backquotes->values != nullptr)
        remove_backquoted(matches, n, backquotes);
}

uint32_t add_valid_matches_to_result(tx_result *result, const tx_match_table *table, uint32_t nb_nonlevel,
                                     uint32_t nb_classifier, const tx_report_maps *maps, const tx_context *context,
                                     tx_engine *engine, const tx_data *data)
{
    (void)engine;   // reporting borrows nothing: every text is read in place
    if (result == nullptr || table == nullptr || table->records == nullptr || context == nullptr)
        return 0;
    const tx_report_maps no_maps = {nullptr, nullptr, 0, 0, 0};
    if (maps == nullptr)
        maps = &no_maps;
    const uint32_t nb_patterns = data != nullptr ? data->nb_patterns : 0;
    // Word offsets made by tokenizing a converted input string count its bytes; they are
    // mapped back to the working text. Once the words came from the sentence (tagged), their
    // bytes were mapped back when the sentence was built and must not be mapped twice.
    const bool map_word_offsets = data != nullptr && data->utf8_tokenizer == nullptr &&
                                  data->character_map != nullptr && maps->internal_encoding != 0 &&
                                  maps->internal_encoding != context->encoding && maps->offset_map != nullptr &&
                                  !result->tagged;
    const uint32_t n = std::min<uint64_t>(table->count, table->records->size / RECORD_INTS);
    const auto *matches = reinterpret_cast<const uint32_t *>(table->records->values);
    uint32_t added = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t *r = matches + static_cast<uint64_t>(i) * RECORD_INTS;
        const uint32_t number = r[NUMBER], pattern = r[PATTERN];
        // The result's name getters index the pattern arrays unchecked: a stray id stays out.
        if (is_removed(r) || number >= table->count || (data != nullptr && pattern >= nb_patterns) ||
            !is_pattern_reported_tx_context(context, pattern, nb_patterns))
            continue;
        byte_span span{};
        stored_text info = EMPTY_TEXT, analysis = EMPTY_TEXT;
        if (number < nb_classifier) {
            if (maps->word_offsets != nullptr) {
                if (!span_from_word_offsets(maps->word_offsets, r[FIRST], r[LAST], span) ||
                    (map_word_offsets && (!map_back(maps->offset_map, span.first) ||
                                          !map_back(maps->offset_map, span.last))))
                    continue;
                if (map_word_offsets)
                    to_last_byte_of_character(result->text, context->encoding, span.last);
            } else if (!span_from_sentence(result->sentence, r[FIRST], r[LAST], span)) {
                continue;
            }
            info = stored_entry(table->infos, table->info_offsets, number);
        } else if (number < nb_nonlevel) {
            const uint64_t regex = number - nb_classifier;
            if (regex >= table->regex_count ||
                !span_from_cells(table->regex_positions, 2 * regex, 2 * regex + 1, span))
                continue;
            info = stored_entry(table->infos, table->info_offsets, number);
        } else {
            if (!span_from_sentence(result->sentence, r[FIRST], r[LAST], span))
                continue;
            if (context->showanalysis && has_analysis(data, pattern))
                analysis = stored_entry(table->analyses, table->analysis_offsets, number - nb_nonlevel);
        }
        const stored_text text = matched_text(result->text, span);
        const uint32_t index = add_match_span_tx_result(
            result, shifted(r[FIRST], maps->word_shift), shifted(r[LAST], maps->word_shift),
            shifted(span.first, maps->byte_shift), shifted(span.last, maps->byte_shift), pattern, text.bytes,
            text.length, analysis.bytes, analysis.length, info.bytes, info.length, data);
        if (index == QV_NONE)
            break;   // out of memory, already raised; the result holds what was added
        added++;
    }
    return added;
}
