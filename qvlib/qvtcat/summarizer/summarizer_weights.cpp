/*
 * Weighs the sentences of a summary by the concepts found in them. A first pass matches every
 * sentence, counts each concept, scales the counts by the title and the weighted fields, and turns
 * them into concept weights. A second pass matches the sentences again, adds up the weights of
 * their concepts, then scales the sums against the largest one and adds a bonus for the first ten
 * sentences. Matching goes through a function pointer, so a concept matcher and a concept
 * extractor share both passes. The second pass looks concepts up in the tables left by the first,
 * so the order is fixed.
 */
#include "qvtcat/summarizer/summarizer_weights.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_cleanup.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtkzo/case.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

// Read by runs, set only between them; atomic so a reader never sees a torn pointer.
std::atomic<FILE *> trace_stream{nullptr};

// Scratch of one weighting call: allocated once per call, reused for every sentence.
struct weigh_scratch {
    // The destructor frees these, so hand the scratch on by reference: a copy would free the same
    // buffers a second time.
    summarizer_matches matches = init_summarizer_matches();
    d_string *sentence = init_d_string(256);
    d_string *lowered = init_d_string(256);
    d_string *span_text = init_d_string(64);
    d_string *cleaned = init_d_string(64);
    d_string *info = init_d_string(64);
    ~weigh_scratch()
    {
        free_summarizer_matches(&matches);
        free_d_string(sentence);
        free_d_string(lowered);
        free_d_string(span_text);
        free_d_string(cleaned);
        free_d_string(info);
    }
    // Member initialisers cannot report failure, so both passes ask here, before touching the
    // state, whether every allocation succeeded.
    bool ok() const
    {
        return matches.word_bounds && matches.char_bounds && matches.infos && sentence && lowered && span_text &&
               cleaned && info;
    }
};

// The text the source is given (lower-cased for the matcher) and the number of occurrences.
uint32_t match_text(weigh_scratch &scratch, const char *text, const summarizer_weigh_setup *setup, const char **matched)
{
    *matched = text;
    // The character bounds of the matches are offsets into the text handed to the source, which is
    // the lowered copy here. That copy lives in the scratch and is overwritten by the next call.
    if (setup->lower_case) {
        if (!tolower_all_brute_std(scratch.lowered, text))
            return 0;
        *matched = get_buff_d_string(scratch.lowered);
    }
    return setup->match ? setup->match(&scratch.matches, *matched, setup->source) : 0;
}

// Bytes first..last of text, bounded by its length, into out with line feeds as spaces when asked.
void copy_span(d_string *out, const char *text, int32_t first, int32_t last, bool feeds_as_spaces)
{
    clear_d_string(out);
    size_t length = strlen(text);
    // A match without a known position carries QV_NONE in both bounds, which lies past the end of
    // any ordinary text and so gives an empty span.
    if (first < 0 || last < first || size_t(first) >= length)
        return;
    // last is inclusive, hence the + 1. For "red apple" (9 bytes) with first 4 and last 20, end
    // becomes 9 and the 5 bytes of "apple" are copied.
    size_t end = std::min(size_t(last) + 1, length);
    ncpy_d_string(out, text + first, end - size_t(first));
    if (feeds_as_spaces)
        sedchar_d_string(out, '\n', ' ');
}

// A scaled count from an outside factor, kept inside the counts' range (NaN and negatives give 0).
uint32_t to_count(double value)
{
    // Written as a negated test because every comparison with NaN is false. The upper bound
    // matters too: converting a double outside the range of uint32_t is undefined in C++.
    if (!(value > 0))
        return 0;
    return value >= 4294967295.0 ? 4294967295u : uint32_t(value);
}

// Multiplies the count of every known concept of text by factor (truncated), raising M.
template <typename Factor>
void scale_known(weigh_scratch &scratch, summarizer_internal *state, const summarizer_weigh_setup *setup,
                 const char *text, Factor factor, uint32_t &M)
{
    const char *matched = nullptr;
    uint32_t nb = match_text(scratch, text, setup, &matched);
    clmatcher_info_cursor cursor(scratch.matches.infos);
    // The factor is applied once per occurrence, not once per concept, and truncated each time:
    // with 1.5, a count of 3 found twice goes to 4 and then 6, while a count of 1 stays 1.
    for (uint32_t m = 0; m < nb; ++m) {
        uint32_t number = get_info_hash_string(cursor.next(), state->concepts);
        // Concepts that no sentence contains are skipped, so a title or field can change a count
        // but never adds a concept.
        if (number == QV_NONE)
            continue;
        uint32_t count = uint32_t(get_at_dl_tab(state->concept_weights, number));
        count = to_count(std::trunc(count * factor));
        set_at_dl_tab(state->concept_weights, number, int32_t(count));
        // M only rises. A factor below 1 lowers the count but leaves M where it was.
        M = std::max(M, count);
    }
}

// Adds to a sentence's explanation string, after sep when it is not empty.
void append_info(summarizer_internal *state, uint32_t sentence, const char *text, const char *sep)
{
    // Explanations are optional: without the list, or when memory runs out below, the text is
    // dropped and the weighting goes on.
    if (!state->sentence_infos)
        return;
    d_string *joined = init_d_string(64);
    if (!joined)
        return;
    get_at_d_strings(joined, state->sentence_infos, sentence);
    if (last_c_d_string(joined) && sep)
        fast_strcat_d_string(joined, sep);
    fast_strcat_d_string(joined, text);
    set_at_d_strings(state->sentence_infos, sentence, get_buff_d_string(joined));
    free_d_string(joined);
}

// Carries the two objects the clean-up needs through the untyped clean_arg of the setup. Both are
// borrowed and must outlive the weighting.
struct keyword_cleaner {
    const summarizer *sum;
    summarizer_engine *engine;
};

// A result of 0 makes the caller keep the uncleaned span as the keyword.
int clean_keyword(d_string *out, char *text, void *arg)
{
    const auto *cleaner = static_cast<const keyword_cleaner *>(arg);
    return cleanup_sentence_summarizer(out, text, 0, cleaner->sum, cleaner->engine);
}

}  // namespace

// Overwrites source without freeing what it held, so a filled one must go through the free
// function first. On failure, a null extractor included, whatever was obtained is released again
// and source is left zeroed.
int init_summarizer_extractor_source(summarizer_extractor_source *source, const concepts *extractor)
{
    *source = summarizer_extractor_source{};
    source->extractor = extractor;
    source->options = extractor ? get_saved_concepts_context(extractor) : nullptr;
    source->engine = init_concepts_engine();
    source->result = extractor ? init_concepts_result(extractor) : nullptr;
    source->text = init_d_string(64);
    if (source->options && source->engine && source->result && source->text)
        return 1;
    free_summarizer_extractor_source(source);
    return 0;
}

// The extractor itself is only borrowed and is not released. Zeroing at the end drops the stale
// pointers; weighing with a matcher also comes here, with a source that was never filled.
void free_summarizer_extractor_source(summarizer_extractor_source *source)
{
    rm_concepts_context(source->options, 0);
    rm_concepts_engine(source->engine, 0);
    rm_concepts_result(source->result, 0);
    free_d_string(source->text);
    *source = summarizer_extractor_source{};
}

uint32_t match_extractor_summarizer(summarizer_matches *matches, const char *text, const void *source)
{
    const auto *from = static_cast<const summarizer_extractor_source *>(source);
    clear_d_string(matches->infos);
    if (!from || !from->extractor || !text)
        return 0;
    // The result object inside source is reused by every call, so one source cannot serve two
    // matchings at the same time.
    extract_concepts(from->result, text, from->extractor, from->options, from->engine);
    uint32_t nb = nb_concepts_result(from->result);
    for (uint32_t i = 0; i < nb; ++i) {
        uint32_t start = 0, end = 0, first_word = 0, last_word = 0;
        get_string_concepts_result(from->text, i, from->result);
        // The match is kept even without a position, because its text still counts as a concept;
        // only the span taken from the sentence is lost.
        if (!get_pos_concepts_result(&start, &end, i, from->result))
            start = end = QV_NONE;
        if (!get_word_pos_concepts_result(&first_word, &last_word, i, from->result))
            first_word = last_word = QV_NONE;
        set_at_dl_tab(matches->word_bounds, 2 * i, int32_t(first_word));
        set_at_dl_tab(matches->word_bounds, 2 * i + 1, int32_t(last_word));
        set_at_dl_tab(matches->char_bounds, 2 * i, int32_t(start));
        set_at_dl_tab(matches->char_bounds, 2 * i + 1, int32_t(end));
        // The + 1 takes in the closing zero byte. infos is thus a run of zero-terminated strings,
        // one per match in match order, which the callers step through with a cursor alongside the
        // bounds.
        memcat_d_string(matches->infos, get_buff_d_string(from->text), last_c_d_string(from->text) + 1);
    }
    return nb;
}

// Any of the three members may come back null; the caller has to check them before matching.
summarizer_matches init_summarizer_matches()
{
    return summarizer_matches{init_dl_tab(CLMATCHER_TABLE_ROOM / 10), init_dl_tab(CLMATCHER_TABLE_ROOM / 10),
                              init_d_string(256)};
}

void free_summarizer_matches(summarizer_matches *matches)
{
    free_dl_tab(matches->word_bounds);
    free_dl_tab(matches->char_bounds);
    free_d_string(matches->infos);
    *matches = summarizer_matches{};
}

uint32_t match_clmatcher_summarizer(summarizer_matches *matches, const char *text, const void *source)
{
    // Returns without clearing the tables, so after a result of 0 their content must not be read.
    if (!source || !text)
        return 0;
    return match_string_clmatcher(matches->word_bounds, matches->char_bounds, matches->infos, text, 0,
                                  static_cast<const clmatcher *>(source));
}

// An info such as "fruit|250" gives 250. A bar without digits after it still returns 1, with
// weight 0, so such a match adds nothing instead of falling back to its concept weight. Without a
// bar, weight is left untouched.
int explicit_weight_summarizer(const char *info, uint32_t *weight)
{
    const char *bar = info ? strchr(info, '|') : nullptr;
    if (!bar)
        return 0;
    *weight = uint32_t(strtoul(bar + 1, nullptr, 10));
    return 1;
}

// 100 times the square root of count / M, truncated, so that frequent concepts lead without
// drowning the rest. With M = 16, counts of 16, 4 and 1 give 100, 50 and 25. The result is at
// least 1, even for a count scaled down to 0.
uint32_t concept_weight_summarizer(uint32_t count, uint32_t M)
{
    double weight = std::trunc(100.0 / std::sqrt(double(M ? M : 1)) * std::sqrt(double(count)));
    return weight < 1.0 ? 1 : uint32_t(weight);
}

uint32_t rank_bonus_summarizer(uint32_t j)
{
    // Gives 20, 18, down to 2 for sentences 0 to 9. Without the test, the unsigned subtraction
    // would wrap from j = 11 on.
    return j < 10 ? 20 - 2 * j : 0;
}

uint32_t normalise_sentence_weight_summarizer(uint32_t raw, uint32_t R, uint32_t j)
{
    uint32_t scaled = raw * 100u;  // unsigned 32-bit on purpose: the stored weights rely on it
    // The 0.01 avoids a division by zero when no sentence has any weight (R = 0). It also keeps
    // the best sentence at 99 rather than 100.
    uint32_t weight = uint32_t(std::trunc(double(scaled) / (double(R) + 0.01)));
    // A sentence with some concept weight must stay apart from one with none: raw 1 against R 500
    // would otherwise truncate to 0.
    if (raw != 0 && weight == 0)
        weight = 1;
    return weight + rank_bonus_summarizer(j);
}

// During this call concept_weights holds raw counts, which the last loop replaces in place by
// weights. A return of 0 after the tables were cleared leaves them partly filled, so they must not
// be used for weighting then.
int compute_concepts_summarizer_internal(summarizer_internal *state, const summarizer_weigh_setup *setup)
{
    weigh_scratch scratch;
    if (!scratch.ok() || !state->concepts || !state->concept_weights)
        return 0;
    clear_hash_string(state->concepts);
    clear_dl_tab(state->concept_weights);
    // Starts at 1, the count of any concept on first sight, which is why the branch for a new
    // concept does not update it.
    uint32_t M = 1;
    for (uint32_t i = 0; i < state->nb_sentences; ++i) {
        const char *text = get_at_d_strings(scratch.sentence, state->sentences, i);
        const char *matched = nullptr;
        uint32_t nb = match_text(scratch, text, setup, &matched);
        clmatcher_info_cursor cursor(scratch.matches.infos);
        for (uint32_t m = 0; m < nb; ++m) {
            const char *info = cursor.next();
            uint32_t number = get_info_hash_string(info, state->concepts);
            if (number == QV_NONE) {
                // Numbers are given in order of first appearance, so a concept's number is also
                // its index in concept_weights and the table has no gaps.
                number = nb_elt_hash_string(state->concepts);
                if (add_elt_hash_string(state->concepts, info, number) == HASH_STRING_ADD_FAILED ||
                    !set_at_dl_tab(state->concept_weights, number, 1))
                    return 0;
                continue;
            }
            uint32_t count = uint32_t(get_at_dl_tab(state->concept_weights, number)) + 1;
            set_at_dl_tab(state->concept_weights, number, int32_t(count));
            M = std::max(M, count);
        }
    }
    // The title and fields come after all sentences, since they scale only concepts already
    // counted, and before the weights are computed, since those need the final M.
    if (setup->title)
        scale_known(scratch, state, setup, setup->title, 1.5, M);
    for (uint32_t f = 0; f < setup->nb_fields; ++f)
        if (setup->field_texts[f])
            scale_known(scratch, state, setup, setup->field_texts[f], setup->field_weights[f], M);
    uint32_t nb_concepts = nb_elt_hash_string(state->concepts);
    for (uint32_t c = 0; c < nb_concepts; ++c) {
        uint32_t count = uint32_t(get_at_dl_tab(state->concept_weights, c));
        set_at_dl_tab(state->concept_weights, c, int32_t(concept_weight_summarizer(count, M)));
    }
    return 1;
}

// Needs the concepts and weights of compute_concepts_summarizer_internal for the same sentences
// and the same setup. The first loop stores raw sums and finds R, and the second replaces them by
// final weights, as no sentence can be scaled before R is known.
int compute_sentence_weight_summarizer_internal(summarizer_internal *state, const summarizer_weigh_setup *setup)
{
    weigh_scratch scratch;
    if (!scratch.ok() || !state->sentence_weights)
        return 0;
    // Loaded once, so the whole call writes to one stream.
    FILE *trace = get_trace_summarizer_internal();
    bool info_on = setup->sentence_info && !setup->extractor_rules && state->sentence_infos;
    bool keywords = setup->keywords && setup->keyword_alphabet && state->keyword_pairs;
    bool keyword_texts = keywords && state->keyword_texts_on && state->keyword_texts && state->matches_per_sentence;
    if (keywords)
        clear_dl_tab(state->keyword_pairs);
    if (keyword_texts) {
        clear_d_strings(state->keyword_texts);
        clear_dl_tab(state->matches_per_sentence);
    }
    clear_dl_tab(state->sentence_weights);
    if (trace && !setup->extractor_rules)
        fprintf(trace, "\n\n****** AFTER CONCEPT EXTRACTION *****\n");
    uint32_t R = 0;
    // Signed and wider than a keyword number, so that -1 can stand for no keyword yet and the + 1
    // at the end then gives 0.
    int64_t max_keyword = -1;
    uint32_t keyword_slot = 0;  // keyword texts: sentence after sentence, occurrence after occurrence
    for (uint32_t i = 0; i < state->nb_sentences; ++i) {
        const char *text = get_at_d_strings(scratch.sentence, state->sentences, i);
        if (trace)
            fprintf(trace, "SENTENCE: %s.\n", text);
        const char *matched = nullptr;
        uint32_t nb = match_text(scratch, text, setup, &matched);
        uint32_t raw = 0;
        uint32_t seen = 0;
        bool listed = false;
        if (info_on)
            strcpy_d_string(scratch.info, "Imp: [");
        clmatcher_info_cursor cursor(scratch.matches.infos);
        for (uint32_t m = 0; m < nb; ++m) {
            const char *info = cursor.next();
            int32_t first = get_at_dl_tab(scratch.matches.char_bounds, 2 * m);
            int32_t last = get_at_dl_tab(scratch.matches.char_bounds, 2 * m + 1);
            ++seen;
            if (keywords) {
                // Cut from the sentence in its own case although the bounds may come from the
                // lowered copy, which relies on lower-casing keeping every byte offset. The
                // explanation further down cuts from the matched text instead.
                copy_span(scratch.span_text, text, first, last, false);
                clear_d_string(scratch.cleaned);
                if (!setup->clean || !setup->clean(scratch.cleaned, get_buff_d_string(scratch.span_text), setup->clean_arg))
                    strcpy_d_string(scratch.cleaned, get_buff_d_string(scratch.span_text));
                const char *keyword = get_buff_d_string(scratch.cleaned);
                uint32_t K = inAddString_alph_o(setup->keyword_alphabet, keyword);
                if (K != QV_NONE) {
                    // Entry 2K counts the occurrences of keyword K and entry 2K + 1 holds K + 1.
                    // Both are indexed by the alphabet's number, so numbers not met in this call
                    // leave gaps.
                    set_at_dl_tab(state->keyword_pairs, 2 * K, get_at_dl_tab(state->keyword_pairs, 2 * K) + 1);
                    set_at_dl_tab(state->keyword_pairs, 2 * K + 1, int32_t(K + 1));
                    max_keyword = std::max<int64_t>(max_keyword, K);
                }
                if (keyword_texts)
                    compact_set_at_d_strings(state->keyword_texts, keyword_slot++, keyword);
            }
            uint32_t number = get_info_hash_string(info, state->concepts);
            if (number == QV_NONE)
                continue;
            uint32_t concept_weight = uint32_t(get_at_dl_tab(state->concept_weights, number));
            if (trace)
                fprintf(trace, "%s (w=%d) ", info, int(concept_weight));
            uint32_t explicit_weight = 0;
            bool stop = false;
            // With k = 2, concept weights 50 and 25 followed by an explicit 300 add up to 450.
            // Under the extractor rules the explicit weight replaces the sum, giving 300, and the
            // remaining matches are not read.
            if (explicit_weight_summarizer(info, &explicit_weight)) {
                if (setup->extractor_rules) {
                    raw = explicit_weight;
                    stop = true;
                } else {
                    raw += explicit_weight;
                }
            } else {
                raw += setup->k * concept_weight;
            }
            if (info_on) {
                if (listed)
                    fast_strcat_d_string(scratch.info, "; ");
                listed = true;
                copy_span(scratch.span_text, matched, first, last, true);
                fast_strcat_d_string(scratch.info, get_buff_d_string(scratch.span_text));
                fast_strcat_d_string(scratch.info, "(");
                fast_strcat_d_string(scratch.info, info);
                fast_strcat_d_string(scratch.info, "):");
                // This is the running sum after the match, not the match's own share: shares of
                // 100 and 50 show as 100 and 150.
                append_ulong_d_string(scratch.info, raw);
            }
            if (stop)
                break;
        }
        // Stores the matches actually read, not nb, because an explicit weight may end the loop
        // early. The texts lie in one flat list, and these counts are what splits it: 2, 0 and 3
        // put the third sentence's texts in slots 2 to 4.
        if (keyword_texts)
            set_at_dl_tab(state->matches_per_sentence, i, int32_t(seen));
        if (info_on && listed) {
            fast_strcat_d_string(scratch.info, "]");
            append_info(state, i, get_buff_d_string(scratch.info), nullptr);
        }
        if (trace)
            fprintf(trace, "\nconcept weight: %d\n\n", int(raw));
        set_at_dl_tab(state->sentence_weights, i, int32_t(raw));
        R = std::max(R, raw);
    }
    if (trace && !setup->extractor_rules)
        fprintf(trace, "\n\n****** AFTER APPLYING WEIGHTS ******\n");
    for (uint32_t j = 0; j < state->nb_sentences; ++j) {
        uint32_t raw = uint32_t(get_at_dl_tab(state->sentence_weights, j));
        uint32_t weight = normalise_sentence_weight_summarizer(raw, R, j);
        uint32_t bonus = rank_bonus_summarizer(j);
        set_at_dl_tab(state->sentence_weights, j, int32_t(weight));
        if (info_on) {
            // For raw 50, R 200 and j 3, a full explanation reads "Imp: [apple(fruit):50]; Norm:
            // 24 Rank: [14]:38". A sentence without concept weight gets no Norm part but still its
            // Rank among the first ten.
            if (raw != 0) {
                strcpy_d_string(scratch.info, "; Norm: ");
                append_ulong_d_string(scratch.info, weight - bonus);
                append_info(state, j, get_buff_d_string(scratch.info), nullptr);
            }
            if (j < 10) {
                strcpy_d_string(scratch.info, "Rank: [");
                append_ulong_d_string(scratch.info, bonus);
                fast_strcat_d_string(scratch.info, "]:");
                append_ulong_d_string(scratch.info, weight);
                append_info(state, j, get_buff_d_string(scratch.info), " ");
            }
        }
        if (trace) {
            fprintf(trace, "SENTENCE_SCALED: %s\ntotal weight: %d --", get_at_d_strings(nullptr, state->sentences, j),
                    int(weight));
            fprintf(trace, "concept weight: %d --", int(weight - bonus));
            fprintf(trace, "rank weight: %d\n\n", int(bonus));
        }
    }
    // The highest keyword number plus one, not the number of distinct keywords: if only 2 and 5
    // occurred, this is 6.
    if (keywords)
        state->nb_keyword_pairs = uint32_t(max_keyword + 1);
    return 1;
}

// Chooses the source of concepts and runs both passes with one setup. The matcher wins when both
// exist; only the extractor brings the rule that an explicit weight ends a sentence. The setup
// holds plain pointers to the locals here, so they must live until both passes are done.
int weigh_summarizer_internal(summarizer_internal *state, const summarizer_input *input, const summarizer *sum,
                              const summarizer_context *context, summarizer_engine *engine, uint32_t k)
{
    if (!sum || (!sum->concept_matcher && !sum->concept_extractor))
        return 0;
    summarizer_extractor_source extractor{};
    summarizer_weigh_setup setup{};
    if (sum->concept_matcher) {
        setup.match = match_clmatcher_summarizer;
        setup.source = sum->concept_matcher;
        setup.lower_case = 1;
    } else {
        if (!init_summarizer_extractor_source(&extractor, sum->concept_extractor))
            return 0;
        setup.match = match_extractor_summarizer;
        setup.source = &extractor;
        setup.extractor_rules = 1;
    }
    std::vector<const char *> field_texts;
    std::vector<float> field_weights;
    if (input) {
        if (input->title_flag && input->title)
            setup.title = get_buff_d_string(input->title);
        for (uint32_t f = 0; f < input->nb_wts_fields; ++f) {
            const float *weight = get_at_df_tab(input->wts_field_weights, f);
            field_texts.push_back(get_at_d_strings(nullptr, input->wts_field_texts, f));
            // A field with no stored weight counts as 1.0, which leaves the counts of its concepts
            // unchanged.
            field_weights.push_back(weight ? *weight : 1.0f);
        }
    }
    setup.nb_fields = uint32_t(field_texts.size());
    // Taken only after the vectors are complete, since a push_back may move their storage.
    setup.field_texts = field_texts.data();
    setup.field_weights = field_weights.data();
    setup.k = k;
    keyword_cleaner cleaner{sum, engine};
    if (context && context->extract_keywords && engine) {
        setup.keywords = 1;
        setup.keyword_alphabet = keyword_alphabet_summarizer_engine(engine);
        setup.clean = clean_keyword;
        setup.clean_arg = &cleaner;
    }
    setup.sentence_info = context ? context->sentence_info : 0;
    // The second pass is skipped when the first fails, and the extractor source is released either
    // way.
    int ok = compute_concepts_summarizer_internal(state, &setup) &&
             compute_sentence_weight_summarizer_internal(state, &setup);
    free_summarizer_extractor_source(&extractor);
    return ok;
}

// A null stream turns the trace off. The stream is never closed here; it stays the caller's and
// must remain open while a run that loaded it is still writing.
void set_trace_summarizer_internal(FILE *stream)
{
    trace_stream.store(stream);
}

FILE *get_trace_summarizer_internal()
{
    return trace_stream.load();
}
