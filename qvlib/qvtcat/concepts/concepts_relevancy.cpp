// Frequencies and zone relevancy of a concept result. The zone score shares its tables and
// mixing with the categorisation rules' zone score; what differs is the concept key, the
// window (a single occurrence is its own window) and the per-type cut-off.
#include "qvtcat/concepts/concepts_relevancy.h"

#include <algorithm>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/mcatrules/mcat_relevancy.h"
#include "qvtcat/tx/tx_parse_clean.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t RELEVANCY_FREQUENCY = 1;
constexpr uint32_t ZONE_QUIET_WORDS = 10;    // occurrences up to here count for no zone
constexpr uint32_t ZONE_EARLY_WORDS = 11;    // a first occurrence up to here raises the score

bool tagger_mode(const concepts_result *result) { return result->tagger_result != nullptr; }

// In tagger mode the concepts are the tagger's matches, numbered as they are.
uint32_t match_of(const concepts_result *result, uint32_t i)
{
    return tagger_mode(result) ? i : concept_match_concepts_result(result, i);
}

// The information string, or the matched string when there is none; the type appended
// when asked (never in tagger mode).
void concept_key(d_string *key, d_string *type, uint32_t i, bool with_type, const concepts *extractor,
                 const concepts_result *result)
{
    get_info_concepts_result(key, i, result);
    if (last_c_d_string(key) == 0)
        get_string_concepts_result(key, i, result);
    if (with_type && !tagger_mode(result)) {
        get_type_concepts_result(type, i, extractor, result);
        fast_strcat_d_string(key, get_buff_d_string(type));
    }
}

// The cut-off of a type: its own when set and not 0, else the default.
float relevancy_cutoff(const char *type, const concepts_context *options)
{
    const uint32_t k =
        options->relevancy_cutoff_ids == nullptr ? QV_NONE : get_info_hash_string(type, options->relevancy_cutoff_ids);
    if (k != QV_NONE && options->relevancy_cutoffs != nullptr) {
        const float *own = get_at_df_tab(options->relevancy_cutoffs, k);
        if (own != nullptr && *own != 0.0f)
            return *own;
    }
    return options->default_relevancy_cutoff;
}

bool cutoffs_apply(const concepts_context *options)
{
    return options->has_relevancy_cutoffs != 0;
}

// Zone score of one key's occurrences, sorted ascending (count at least 1), in a document
// of nb_words words.
float zone_score(const int32_t *positions, uint32_t count, uint32_t nb_words)
{
    const uint32_t zone = nb_words / 3;
    uint32_t zones[3] = {0, 0, 0};
    for (uint32_t j = 0; j < count; j++) {
        const auto p = static_cast<uint32_t>(positions[j]);
        if (p > ZONE_QUIET_WORDS && p < 3 * zone)
            zones[p / zone]++;
    }
    // The densest run of four fifths of the occurrences (rounded down), the earliest on ties.
    uint32_t run = (4 * count) / 5;
    if (run == 0)
        run = count;
    uint32_t width = QV_NONE, start = 0;
    for (uint32_t j = 0; j + run <= count; j++) {
        const uint32_t w = static_cast<uint32_t>(positions[j + run - 1]) - static_cast<uint32_t>(positions[j]);
        if (j == 0 || w < width) {
            width = w;
            start = static_cast<uint32_t>(positions[j]);
        }
    }
    // An empty document has no density: its quotient would be a division by zero.
    float factor = 1.0f;
    if (start > zone && nb_words != 0 &&
        static_cast<double>(static_cast<float>(width) / static_cast<float>(nb_words)) < 0.1)
        factor = 0.5f;
    float score = factor * static_cast<float>(zone_mix_mcatrules(zones[0], zones[1], zones[2], nb_words));
    if (static_cast<uint32_t>(positions[0]) <= ZONE_EARLY_WORDS)
        score = raise_early_score_mcatrules(score);
    return score;
}

}  // namespace

void compute_frequency_concepts_result(concepts_result *result, const concepts *extractor,
                                       const concepts_context *options, concepts_engine *engine)
{
    if (result == nullptr || options == nullptr || engine == nullptr || result->match_frequencies == nullptr)
        return;
    hash_string *counts = result->match_frequencies;
    clear_hash_string(counts);
    tx_pooled_string key(engine->pool), type(engine->pool);
    if (key.s == nullptr || type.s == nullptr)
        return;
    const uint32_t n = nb_concepts_result(result);
    for (uint32_t i = 0; i < n; i++) {
        concept_key(key.s, type.s, i, true, extractor, result);
        const uint32_t seen = get_info_hash_string(get_buff_d_string(key.s), counts);
        if (seen == QV_NONE)
            add_elt_hash_string(counts, get_buff_d_string(key.s), 1);
        else
            chg_info_hash_string(counts, get_buff_d_string(key.s), seen + 1);
    }
    if (options->relevancy_type != RELEVANCY_FREQUENCY)
        return;
    const bool cut = cutoffs_apply(options);
    for (uint32_t i = 0; i < n; i++) {
        concept_key(key.s, type.s, i, true, extractor, result);
        const uint32_t seen = get_info_hash_string(get_buff_d_string(key.s), counts);
        const float relevancy = seen == QV_NONE ? 0.0f : static_cast<float>(seen);
        const uint32_t m = match_of(result, i);
        if (m == CONCEPTS_NONE)
            continue;
        set_at_df_tab(result->relevancies, m, relevancy);
        // The type is not part of a tagger-mode key: the empty name finds no own cut-off.
        const char *name = tagger_mode(result) ? "" : get_buff_d_string(type.s);
        set_at_dl_tab(result->above_cutoff, m, !cut || relevancy >= relevancy_cutoff(name, options) ? 1 : 0);
    }
}

void compute_zone_relevancy_concepts_result(concepts_result *result, const concepts *extractor,
                                            const concepts_context *options, concepts_engine *engine)
{
    if (result == nullptr || options == nullptr || engine == nullptr || result->match_frequencies == nullptr)
        return;
    hash_string *numbers = result->match_frequencies;
    clear_hash_string(numbers);
    const uint32_t n = nb_concepts_result(result);
    if (n == 0)
        return;
    tx_pooled_string key(engine->pool), type(engine->pool);
    tx_pooled_tab key_of(engine->pool), first_word(engine->pool), counts(engine->pool), grouped(engine->pool);
    dt_lent_df scores(engine->pool);
    if (key.s == nullptr || type.s == nullptr || key_of.t == nullptr || first_word.t == nullptr ||
        counts.t == nullptr || grouped.t == nullptr || scores.item == nullptr)
        return;
    if (!dl_tab_adapt_size(key_of.t, n) || !dl_tab_adapt_size(first_word.t, n) || !dl_tab_adapt_size(grouped.t, n) ||
        !dl_tab_adapt_size(counts.t, n + 1))
        return;

    // Keys numbered by first appearance, with each concept's first word.
    uint32_t nb_keys = 0;
    for (uint32_t i = 0; i < n; i++) {
        concept_key(key.s, type.s, i, false, extractor, result);
        uint32_t k = get_info_hash_string(get_buff_d_string(key.s), numbers);
        if (k == QV_NONE) {
            k = nb_keys++;
            add_elt_hash_string(numbers, get_buff_d_string(key.s), k);
        }
        uint32_t start = CONCEPTS_NONE, end = CONCEPTS_NONE;
        get_word_pos_concepts_result(&start, &end, i, result);
        set_at_dl_tab(key_of.t, i, static_cast<int32_t>(k));
        set_at_dl_tab(first_word.t, i, static_cast<int32_t>(start));
    }
    // Occurrences grouped by key, in concept order: counts[k] becomes the first slot of k.
    int32_t *first = get_pointer_dl_tab(counts.t);
    std::fill(first, first + nb_keys + 1, 0);
    for (uint32_t i = 0; i < n; i++)
        first[get_at_dl_tab(key_of.t, i) + 1]++;
    for (uint32_t k = 0; k < nb_keys; k++)
        first[k + 1] += first[k];
    int32_t *slots = get_pointer_dl_tab(grouped.t);
    for (uint32_t i = 0; i < n; i++) {
        const int32_t k = get_at_dl_tab(key_of.t, i);
        slots[first[k]++] = get_at_dl_tab(first_word.t, i);
    }
    // first[k] now ends group k.
    const uint32_t nb_words = tagger_mode(result) ? result->tagger_result->word_count
                                                  : static_cast<uint32_t>(result->tx_result->nb_words);
    for (uint32_t k = 0; k < nb_keys; k++) {
        const int32_t from = k == 0 ? 0 : first[k - 1];
        std::sort(slots + from, slots + first[k]);
        set_at_df_tab(scores.item, k, zone_score(slots + from, static_cast<uint32_t>(first[k] - from), nb_words));
    }

    const bool cut = cutoffs_apply(options);
    for (uint32_t i = 0; i < n; i++) {
        float score = 0.0f;
        get_df_tab(scores.item, static_cast<uint32_t>(get_at_dl_tab(key_of.t, i)), &score);
        const uint32_t m = match_of(result, i);
        if (m == CONCEPTS_NONE)
            continue;
        set_at_df_tab(result->relevancies, m, score);
        int above = 1;
        if (cut) {
            get_type_concepts_result(type.s, i, extractor, result);
            above = score > relevancy_cutoff(get_buff_d_string(type.s), options) ? 1 : 0;
        }
        set_at_dl_tab(result->above_cutoff, m, above);
    }
}

uint32_t get_match_frequency_concepts_result(const char *key, const concepts_result *result)
{
    if (key == nullptr || result == nullptr || result->match_frequencies == nullptr)
        return 0;
    const uint32_t count = get_info_hash_string(key, result->match_frequencies);
    return count == QV_NONE ? 0 : count;
}
