// rspeller_result: the result record of a dictionary spelling run, its candidates and the
// turning of candidates into segments of words with ranked suggestions.

#include "zedaziz/rspeller/rspeller_result.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/tables_2d.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/rspeller/rspeller.h"

namespace {

// Decimal form of a word position, NUL-terminated.
struct decimal {
    // The largest uint32_t, 4294967295, has ten digits, so with its NUL it takes 11 of the 12
    // bytes and snprintf cuts nothing off.
    char text[12];
    explicit decimal(uint32_t value) { snprintf(text, sizeof text, "%u", value); }
};

// Word indexes, spans, segment numbers and counts lie in signed tables and are read back unsigned
// through here. Priorities and frequencies can be signed, so they are read with get_at_dl_tab
// instead.
uint32_t at(const dl_tab *table, uint32_t index)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, index));
}

bool set(dl_tab *table, uint32_t index, int32_t value)
{
    return set_at_dl_tab(table, index, value) != nullptr;
}

// Pairs lie flat in one table: pair 3 is at entries 6 and 7. If the second write fails, the first
// stays, so callers raise their count after both have succeeded.
bool set_pair(dl_tab *table, uint32_t index, int32_t first, int32_t second)
{
    return set(table, 2 * index, first) && set(table, 2 * index + 1, second);
}

// The product is formed in 64 bits and then clamped, so a large priority cannot wrap round and
// change sign: a product of 3000000000 is stored as 2147483647.
int32_t times_compound_factor(int32_t priority)
{
    const int64_t scaled = static_cast<int64_t>(priority) * RSPELLER_RESULT_COMPOUND_FACTOR;
    return scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : static_cast<int32_t>(scaled);
}

// The mark decides whether word_segment, word_segment_first and word_segment_last mean anything
// for the word. Clearing the record resets the marks and leaves those three tables with old
// values, so test this before reading them.
bool in_segment(const rspeller_result *result, uint32_t word)
{
    return get_at_d_string(result->in_segment, word) != 0;
}

// A new candidate's slot with its span, values and flag; the words are the caller's.
bool add_candidate(rspeller_result *result, uint32_t first, uint32_t last, uint32_t nb_words, int32_t priority,
                   int32_t freq, int32_t user_freq, float cost, int output)
{
    // The slot is filled but not counted here: the caller raises nb_candidates once the words are
    // stored too. After a failure before that point the half-filled slot is not counted, and the
    // next candidate overwrites it.
    const uint32_t c = result->nb_candidates;
    if (!set_pair(result->cand_span, c, static_cast<int32_t>(first), static_cast<int32_t>(last)) ||
        !set(result->cand_priority, c, priority) || !set(result->cand_freq, c, freq) ||
        !set(result->cand_user_freq, c, user_freq) || !set(result->cand_nb_words, c, static_cast<int32_t>(nb_words)) ||
        set_at_df_tab(result->cand_cost, c, cost) == nullptr ||
        set_at_d_string(result->cand_output, c, output != 0 ? 1 : 0) == nullptr)
        return false;
    return true;
}

// Candidate c's words joined into text: a blank before every later word that is not empty.
bool join_candidate(d_string *text, const rspeller_result *result, uint32_t c, uint32_t nb_words)
{
    clear_d_string(text);
    for (uint32_t j = 0; j < nb_words; j++) {
        const char *word = get_at_d2_strings(result->cand_words, c, j);
        if (word == nullptr || word[0] == '\0')
            continue;
        // The blank goes in front of a word, after the empty ones have been skipped, so the words
        // "ab" and "" give "ab" without a trailing blank, and "a", "", "b" give "a b".
        if (j > 0 && d_string_add_char(text, ' ') == 0)
            return false;
        if (fast_strcat_d_string(text, word) == 0)
            return false;
    }
    return true;
}

// Stores candidate c as a suggestion of the segment of its first word, or of a new segment
// over its span; a text already stored for the span is stored once.
bool add_valid_correction_rspeller_result(rspeller_result *result, uint32_t c, d_string *text, d_string *key)
{
    const uint32_t s = at(result->cand_span, 2 * c);
    const uint32_t e = at(result->cand_span, 2 * c + 1);
    if (!join_candidate(text, result, c, at(result->cand_nb_words, c)))
        return false;
    // The key holds the span as well as the text: "new york" for words 2 to 3 becomes "2 3 new
    // york", so the same text for another span still counts as new.
    if (sprintf_d_string(key, "%d %d %s", static_cast<int>(s), static_cast<int>(e), get_buff_d_string(text)) == 0)
        return false;
    // A duplicate is a success, not an error. The candidate that came first keeps its weight,
    // frequencies and cost; those of the later one are dropped.
    if (get_info_hash_string(get_buff_d_string(key), result->seen) != QV_NONE)
        return true;
    if (add_elt_hash_string(result->seen, get_buff_d_string(key), 1) == HASH_STRING_ADD_FAILED)
        return false;
    uint32_t g = 0;
    // When the first word is already in a segment, the suggestion joins it and the segment keeps
    // the span it was created with, even if the candidate's own span differs.
    if (in_segment(result, s)) {
        g = at(result->word_segment, s);
    } else {
        g = result->nb_segments;
        // Every word of the span is marked, including those that belong to an earlier segment. If
        // segment 0 covers word 3 and suggest mode then stores a candidate for words 2 to 3, word
        // 2 is free, so segment 1 is made and takes word 3 over; no word leads to segment 0 any
        // more.
        for (uint32_t w = s; w <= e; w++)
            if (set_at_d_string(result->in_segment, w, 1) == nullptr || !set(result->word_segment, w, static_cast<int32_t>(g)) ||
                !set(result->word_segment_first, w, static_cast<int32_t>(s)) ||
                !set(result->word_segment_last, w, static_cast<int32_t>(e)))
                return false;
        // Segment numbers start again from 0 after a clear, which does not touch nb_suggestions,
        // so the count of a new segment has to be reset here. Its character range runs from the
        // start of its first word to the end of its last: words at 0 to 3 and 4 to 8 give 0 and 8.
        if (!set(result->nb_suggestions, g, 0) ||
            !set_pair(result->segment_words, g, static_cast<int32_t>(s), static_cast<int32_t>(e)) ||
            !set_pair(result->segment_chars, g, get_at_dl_tab(result->word_pos, 2 * s),
                      get_at_dl_tab(result->word_pos, 2 * e + 1)))
            return false;
        result->nb_segments++;
    }
    // Column k is the same suggestion in weights, freqs, user_freqs, costs and suggestions. The
    // count goes up last, so a suggestion whose writes failed halfway is not counted.
    const uint32_t k = at(result->nb_suggestions, g);
    if (set_at_dl2_tab(result->weights, g, k, get_at_dl_tab(result->cand_priority, c)) == nullptr ||
        set_at_dl2_tab(result->freqs, g, k, get_at_dl_tab(result->cand_freq, c)) == nullptr ||
        set_at_dl2_tab(result->user_freqs, g, k, get_at_dl_tab(result->cand_user_freq, c)) == nullptr ||
        set_at_df2_tab(result->costs, g, k, get_at_df_tab(result->cand_cost, c) != nullptr
                                                ? *get_at_df_tab(result->cand_cost, c) : 0.0f) == nullptr ||
        set_at_d2_strings(result->suggestions, g, k, get_buff_d_string(text)) == 0)
        return false;
    return set(result->nb_suggestions, g, static_cast<int32_t>(k + 1));
}

// 1 when the candidate is stored: its words either lie outside every segment or, at the
// first one inside a segment, its span is that segment's; in suggest mode a span that
// differs does not stop the scan.
bool may_store(const rspeller_result *result, uint32_t c, int mode)
{
    const uint32_t s = at(result->cand_span, 2 * c);
    const uint32_t e = at(result->cand_span, 2 * c + 1);
    // With a segment over words 2 to 3, a candidate for 2 to 3 matches at word 2 and is accepted.
    // One for word 3 alone differs: it is refused in RSPELLER_MAP_SPELL mode, while in the other
    // modes the scan runs to its end and accepts it.
    for (uint32_t w = s; w <= e; w++) {
        if (!in_segment(result, w))
            continue;
        if (at(result->word_segment_first, w) == s && at(result->word_segment_last, w) == e)
            return true;
        if (mode == RSPELLER_MAP_SPELL)
            return false;
    }
    return true;
}

}   // namespace

// ---------------------------------------------------------------- life cycle

rspeller_result *init_rspeller_result()
{
    // The zeroed block matters for the failure path below: a part that could not be made is a null
    // pointer, not garbage, when the half-built record is removed.
    auto *r = static_cast<rspeller_result *>(qv_alloc0(sizeof(rspeller_result)));
    if (r == nullptr)
        return nullptr;
    const uint32_t room = RSPELLER_RESULT_ROOM;
    r->text = init_d_string(room);
    r->words = init_d_strings(room);
    r->word_pos = init_dl_tab(room);
    r->segment_order = init_dl_tab(room);
    r->segment_words = init_dl_tab(room);
    r->segment_chars = init_dl_tab(room);
    r->nb_suggestions = init_dl_tab(room);
    r->weights = init_dl2_tab(room);
    r->freqs = init_dl2_tab(room);
    r->user_freqs = init_dl2_tab(room);
    r->costs = init_df2_tab(room);
    r->suggestions = init_d2_strings(room);
    // This table maps a span-and-text key to an integer mark, whereas word_set maps a word to a
    // string, its list of positions.
    r->seen = init_hash_string(RSPELLER_RESULT_BUCKETS, 0);
    r->in_segment = init_d_string(room);
    r->word_segment = init_dl_tab(room);
    r->word_segment_first = init_dl_tab(room);
    r->word_segment_last = init_dl_tab(room);
    r->nosugg_words = init_d_strings(room);
    r->nosugg_chars = init_dl_tab(room);
    r->nosugg_range = init_dl_tab(room);
    r->cand_span = init_dl_tab(room);
    r->cand_words = init_d2_strings(room);
    r->cand_priority = init_dl_tab(room);
    r->cand_freq = init_dl_tab(room);
    r->cand_user_freq = init_dl_tab(room);
    r->cand_nb_words = init_dl_tab(room);
    r->cand_cost = init_df_tab(room);
    r->cand_output = init_d_string(room);
    r->word_set = init_hash_string(RSPELLER_RESULT_BUCKETS, 1);
    const void *parts[] = {
        r->text, r->words, r->word_pos, r->segment_order, r->segment_words, r->segment_chars, r->nb_suggestions,
        r->weights, r->freqs, r->user_freqs, r->costs, r->suggestions, r->seen, r->in_segment, r->word_segment,
        r->word_segment_first, r->word_segment_last, r->nosugg_words, r->nosugg_chars, r->nosugg_range,
        r->cand_span, r->cand_words, r->cand_priority, r->cand_freq, r->cand_user_freq, r->cand_nb_words,
        r->cand_cost, r->cand_output, r->word_set,
    };
    // All parts are requested first and checked in one place, so a new part must be added to this
    // list as well as to rm_rspeller_result.
    for (const void *part : parts)
        if (part == nullptr) {
            rm_rspeller_result(r, r->owner);   // memory error already raised
            return nullptr;
        }
    return r;
}

// Nothing happens when the owner given is not the record's own, and nothing is freed while
// drop_shared_use does not allow it. It also runs on a record that init_rspeller_result could not
// finish, which is why the owner of a string list is read after a null test.
void rm_rspeller_result(rspeller_result *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (!drop_shared_use(r->count, true))
        return;
    free_d_string(r->text);
    rm_d_strings(r->words, r->words != nullptr ? r->words->owner : 0);
    for (dl_tab *table : {r->word_pos, r->segment_order, r->segment_words, r->segment_chars, r->nb_suggestions,
                          r->word_segment, r->word_segment_first, r->word_segment_last, r->nosugg_chars,
                          r->nosugg_range, r->cand_span, r->cand_priority, r->cand_freq, r->cand_user_freq,
                          r->cand_nb_words})
        free_dl_tab(table);
    free_dl2_tab(r->weights);
    free_dl2_tab(r->freqs);
    free_dl2_tab(r->user_freqs);
    free_df2_tab(r->costs);
    free_d2_strings(r->suggestions);
    free_hash_string(r->seen);
    free_d_string(r->in_segment);
    rm_d_strings(r->nosugg_words, r->nosugg_words != nullptr ? r->nosugg_words->owner : 0);
    free_d2_strings(r->cand_words);
    free_df_tab(r->cand_cost);
    free_d_string(r->cand_output);
    free_hash_string(r->word_set);
    qv_free(r);
}

// Prepares the record for another text while keeping its tables. Those indexed by word, candidate
// or segment keep old entries, which are written again before the counts reach them.
void clear_rspeller_result(rspeller_result *r)
{
    if (QV_FAILED(r != nullptr))
        return;
    r->nb_words = 0;
    r->nb_segments = 0;
    r->nb_candidates = 0;
    r->nb_nosugg = 0;
    clear_d_string(r->text);
    clear_d_strings(r->words);
    clear_d_strings(r->nosugg_words);
    // Both tables must be emptied with the counts: an old word_set would report words at positions
    // of the previous text, and an old seen table would suppress suggestions as already stored.
    clear_hash_string(r->word_set);
    clear_hash_string(r->seen);
    clear_d2_strings(r->suggestions);
    clear_d2_strings(r->cand_words);
    // The marks are read by word index: every byte goes back to 0, not only the length.
    clean_d_string(r->in_segment);
}

// ---------------------------------------------------------------- access

const char *get_text_rspeller_result(const rspeller_result *r)
{
    return get_buff_d_string(r->text);
}

uint32_t get_nb_words_rspeller_result(const rspeller_result *r)
{
    return r->nb_words;
}

const char *get_word_rspeller_result(const rspeller_result *r, uint32_t i)
{
    return get_at_d_strings(nullptr, r->words, i);
}

uint32_t get_nb_incorrect_rspeller_result(const rspeller_result *r)
{
    // Until sort_rspeller_result has run this is the number of segments created; afterwards it is
    // the number that have a place in the text.
    return r->nb_segments;
}

uint32_t nb_suggestions_rspeller_result(uint32_t i, const rspeller_result *r)
{
    // Here and in the accessors below, i counts segments in text order and segment_order turns it
    // into the segment's number: with the order 1, 0, asking for i = 0 reads segment 1.
    // sort_rspeller_result must therefore have run since the last mapping.
    return at(r->nb_suggestions, at(r->segment_order, i));
}

int get_pos_rspeller_result(int32_t *start, int32_t *end, uint32_t i, const rspeller_result *r)
{
    // i has to be below get_nb_incorrect_rspeller_result: the result is 1 whatever i is, so it
    // does not tell a caller that the index was out of range. Either output may be null.
    const uint32_t g = at(r->segment_order, i);
    if (start != nullptr)
        *start = get_at_dl_tab(r->segment_chars, 2 * g);
    if (end != nullptr)
        *end = get_at_dl_tab(r->segment_chars, 2 * g + 1);
    return 1;
}

int get_word_pos_rspeller_result(int32_t *first, int32_t *last, uint32_t i, const rspeller_result *r)
{
    // Both word indexes are inclusive: a segment over one word has first equal to last.
    const uint32_t g = at(r->segment_order, i);
    if (first != nullptr)
        *first = get_at_dl_tab(r->segment_words, 2 * g);
    if (last != nullptr)
        *last = get_at_dl_tab(r->segment_words, 2 * g + 1);
    return 1;
}

const char *nth_suggestion_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *r)
{
    // Suggestions come in the order they were stored, which is the order the queue released their
    // candidates. The same k gives the matching weight, frequencies and edit distance.
    return get_at_d2_strings(r->suggestions, at(r->segment_order, i), k);
}

int32_t nth_weight_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *r)
{
    return get_at_dl2_tab(r->weights, at(r->segment_order, i), k);
}

int32_t nth_freq_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *r)
{
    return get_at_dl2_tab(r->freqs, at(r->segment_order, i), k);
}

int32_t nth_user_freq_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *r)
{
    return get_at_dl2_tab(r->user_freqs, at(r->segment_order, i), k);
}

float nth_edit_distance_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *r)
{
    return get_at_df2_tab(r->costs, at(r->segment_order, i), k);
}

int remove_disabled_rspeller_result(rspeller_result *)
{
    return 1;
}

uint64_t get_size_rspeller_result(const rspeller_result *)
{
    return 0;
}

uint32_t nb_incorrect_nosugg_rspeller_result(const rspeller_result *r)
{
    // These words are kept apart from the segments: mapping and sorting neither read nor change
    // them, and they stay in the order they were added.
    return r->nb_nosugg;
}

const char *get_incorrect_nosugg_rspeller_result(int32_t *start, int32_t *end, int32_t *first, int32_t *after_last,
                                                 uint32_t j, const rspeller_result *r)
{
    // Past the end the outputs are left as they were, so a caller must test the returned word
    // before using them.
    if (j >= r->nb_nosugg)
        return nullptr;
    if (start != nullptr)
        *start = get_at_dl_tab(r->nosugg_chars, 2 * j);
    if (end != nullptr)
        *end = get_at_dl_tab(r->nosugg_chars, 2 * j + 1);
    if (first != nullptr)
        *first = get_at_dl_tab(r->nosugg_range, 2 * j);
    if (after_last != nullptr)
        *after_last = get_at_dl_tab(r->nosugg_range, 2 * j + 1);
    return get_at_d_strings(nullptr, r->nosugg_words, j);
}

// ---------------------------------------------------------------- recording

int set_text_rspeller_result(rspeller_result *r, const char *text)
{
    if (QV_FAILED(r != nullptr && text != nullptr))
        return 0;
    return strcpy_d_string(r->text, text);
}

int add_word_rspeller_result(rspeller_result *r, const char *word, int32_t start, int32_t end, d_string *scratch)
{
    if (QV_FAILED(r != nullptr && word != nullptr && scratch != nullptr))
        return 0;
    // Everything is written at index i before nb_words is raised, so a word whose recording failed
    // is not counted. The 0 written to in_segment gives each word a mark of its own before any
    // segment exists.
    const uint32_t i = r->nb_words;
    if (set_at_d_strings(r->words, i, word) == 0 || set_at_d_string(r->in_segment, i, 0) == nullptr ||
        !set_pair(r->word_pos, i, start, end) || add_word_set_rspeller_result(r, word, i, scratch) == 0)
        return 0;
    r->nb_words = i + 1;
    return 1;
}

int add_simple_correction_rspeller_result(rspeller_result *r, uint32_t i, const char *text, int32_t priority,
                                          int32_t freq, int32_t user_freq, float cost, int output, d_string *scratch)
{
    // The position i is not compared with the words here; map_to_words_rspeller_result skips a
    // candidate that lies beyond them. A candidate with output 0 is stored too, and its text can
    // be found through word_is_at_rspeller_result, but it is not mapped to a segment.
    if (QV_FAILED(r != nullptr && text != nullptr && scratch != nullptr))
        return 0;
    const uint32_t c = r->nb_candidates;
    if (!add_candidate(r, i, i, 1, priority, freq, user_freq, cost, output) ||
        set_at_d2_strings(r->cand_words, c, 0, text) == 0)
        return 0;
    r->nb_candidates = c + 1;
    return add_word_set_rspeller_result(r, text, i, scratch);
}

// cost comes before user_freq here, the reverse of the simple form. Both convert silently between
// integer and float, so swapped arguments would still compile.
int add_compound_correction_rspeller_result(rspeller_result *r, uint32_t first, uint32_t last,
                                            const d_strings *words, int32_t priority, int32_t freq, float cost,
                                            int32_t user_freq, d_string *scratch)
{
    if (QV_FAILED(r != nullptr && words != nullptr && scratch != nullptr && first <= last))
        return 0;
    const uint32_t c = r->nb_candidates;
    // The check on first and last keeps this from wrapping: words 4 to 6 give 3, and one word
    // gives 1.
    const uint32_t n = last - first + 1;
    // The output flag is 0 because a span of several words is mapped without it. A compound over a
    // single word is therefore stored but not mapped.
    if (!add_candidate(r, first, last, n, times_compound_factor(priority), freq, user_freq, cost, 0))
        return 0;
    for (uint32_t j = 0; j < n; j++) {
        // A correction with fewer words than its span is padded with empty ones: merging two words
        // into "together" stores "together" and "". Words beyond the span are ignored.
        const char *word = j < get_nb_strings_d_strings(words) ? get_at_d_strings(nullptr, words, j) : "";
        if (set_at_d2_strings(r->cand_words, c, j, word) == 0)
            return 0;
    }
    r->nb_candidates = c + 1;
    // The words are read back from the candidate rather than from the argument, so the padding is
    // covered as well; an empty word counts as a success there.
    for (uint32_t j = 0; j < n; j++)
        if (add_word_set_rspeller_result(r, get_at_d2_strings(r->cand_words, c, j), first + j, scratch) == 0)
            return 0;
    return 1;
}

int add_incorrect_nosugg_word_rspeller_result(rspeller_result *r, const char *word, int32_t start, int32_t end,
                                              int32_t first, int32_t after_last)
{
    if (QV_FAILED(r != nullptr && word != nullptr))
        return 0;
    const uint32_t j = r->nb_nosugg;
    if (set_at_d_strings(r->nosugg_words, j, word) == 0 || !set_pair(r->nosugg_chars, j, start, end) ||
        !set_pair(r->nosugg_range, j, first, after_last))
        return 0;
    r->nb_nosugg = j + 1;
    return 1;
}

int add_word_set_rspeller_result(rspeller_result *r, const char *word, uint32_t position, d_string *scratch)
{
    if (QV_FAILED(r != nullptr && word != nullptr && scratch != nullptr))
        return 0;
    // The table never finds an empty key: an empty word (the second half of a merge) has
    // no position to keep.
    if (word[0] == '\0')
        return 1;
    const decimal at_text(position);
    // The positions of a word form one comma-separated string: "2" after the first, "2,5" after
    // position 5 is added. The old list is read into scratch, extended and stored again, so
    // whatever scratch held before is lost.
    if (get_string_hash_string(scratch, word, r->word_set) == QV_NONE) {
        if (strcpy_d_string(scratch, at_text.text) == 0)
            return 0;
    } else if (d_string_add_char(scratch, ',') == 0 || fast_strcat_d_string(scratch, at_text.text) == 0) {
        return 0;
    }
    return add_string_elt_hash_string(r->word_set, word, get_buff_d_string(scratch)) != HASH_STRING_ADD_FAILED ? 1
                                                                                                             : 0;
}

int word_is_at_rspeller_result(const char *word, uint32_t position, const rspeller_result *r, d_string *scratch)
{
    if (QV_FAILED(r != nullptr && word != nullptr && scratch != nullptr))
        return 0;
    if (get_string_hash_string(scratch, word, r->word_set) == QV_NONE)
        return 0;
    const decimal at_text(position);
    const size_t n = strlen(at_text.text);
    for (const char *item = get_buff_d_string(scratch); item != nullptr;) {
        const char *end = strchr(item, ',');
        const size_t length = end != nullptr ? static_cast<size_t>(end - item) : strlen(item);
        // Whole items are compared, length first, so position 1 is not found in the list "12,21"
        // although both items contain the digit 1.
        if (length == n && memcmp(item, at_text.text, n) == 0)
            return 1;
        item = end != nullptr ? end + 1 : nullptr;
    }
    return 0;
}

// ---------------------------------------------------------------- segments

int map_to_words_rspeller_result(rspeller_result *r, rspeller_engine *engine, int mode)
{
    if (QV_FAILED(r != nullptr && engine != nullptr && engine->queue != nullptr && engine->pool != nullptr))
        return 0;
    long_info_heap *queue = engine->queue;
    // The queue belongs to the engine and may hold entries from earlier work; any left in would be
    // popped below as candidate numbers of this record.
    clear_long_info_heap(queue);
    for (uint32_t c = 0; c < r->nb_candidates; c++) {
        const uint32_t s = at(r->cand_span, 2 * c);
        const uint32_t e = at(r->cand_span, 2 * c + 1);
        // A span outside the words would mark words that are not there.
        if (s > e || e >= r->nb_words)
            continue;
        // Single words compete when their output flag is set, longer spans in every case. The heap
        // carries the candidate's number, so its values are looked up again after the pop.
        if ((e > s || get_at_d_string(r->cand_output, c) != 0) &&
            push_long_info_heap(queue, static_cast<uint32_t>(get_at_dl_tab(r->cand_priority, c)),
                                static_cast<int32_t>(c)) == 0)
            return 0;
    }
    d_string *text = get_ds_dt_engine(engine->pool);
    d_string *key = get_ds_dt_engine(engine->pool);
    bool ok = text != nullptr && key != nullptr;
    // The order of the pops shapes the result: a candidate stored early creates the segments that
    // may_store tests later ones against. The first failure ends the loop, and the cleanup below
    // still runs.
    while (ok && eo_long_info_heap(queue) == 0) {
        int32_t c = 0;
        pop_long_info_heap(queue, &c);
        if (may_store(r, static_cast<uint32_t>(c), mode))
            ok = add_valid_correction_rspeller_result(r, static_cast<uint32_t>(c), text, key);
    }
    clear_long_info_heap(queue);
    release_ds_dt_engine(engine->pool, key);
    release_ds_dt_engine(engine->pool, text);
    return ok ? 1 : 0;
}

// Lists the segments from left to right by walking the words. If segment 0 covers word 4 and
// segment 1 covers words 1 to 2, the order becomes 1, 0. It has to run after
// map_to_words_rspeller_result and before the accessors that take a segment index.
int sort_rspeller_result(rspeller_result *r)
{
    if (QV_FAILED(r != nullptr))
        return 0;
    uint32_t ordered = 0;
    for (uint32_t w = 0; w < r->nb_words;) {
        if (!in_segment(r, w)) {
            ++w;
            continue;
        }
        const uint32_t g = at(r->word_segment, w);
        if (!set(r->segment_order, ordered, static_cast<int32_t>(g)))
            return 0;
        ++ordered;
        const uint32_t last = at(r->segment_words, 2 * g + 1);
        // Jumping past the segment's last word lists it once rather than once per word; the other
        // branch makes sure the walk moves forward in any case.
        w = last >= w ? last + 1 : w + 1;
    }
    // In suggest mode a later segment can take over every word of an earlier one, which then
    // has no place in the text: the count is that of the segments the order reaches, so no
    // accessor reads past the order.
    r->nb_segments = ordered;
    return 1;
}
