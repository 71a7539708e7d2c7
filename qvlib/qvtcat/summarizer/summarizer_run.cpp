// The summary run and its pickers. Weights compare as unsigned numbers, except that the
// excluded weight (-1 stored unsigned) always ranks lowest: it must never win a paragraph or
// the weight order just because its bit pattern is the largest.
#include "qvtcat/summarizer/summarizer_run.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_cleanup.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_names.h"
#include "qvtcat/summarizer/summarizer_result.h"
#include "qvtcat/summarizer/summarizer_segment.h"
#include "qvtcat/summarizer/summarizer_special.h"
#include "qvtcat/summarizer/summarizer_weights.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"

namespace {

// Tests of the sentence special codes, in the pickers' words.
enum : int {
    // These numbers travel unchanged through view->test to sentence_test_summarizer_internal, so
    // they are an agreement with that function: renumbering here alone would silently ask it a
    // different question.
    TEST_LEAD = 1,
    TEST_CONTINUATION = 2,
    TEST_FORCED = 3,
    TEST_FREE_STANDING = 4,
    TEST_NOT_EXCLUDED = 5,
    TEST_CAN_PRECEDE = 6,
};

// Weights sit in a signed table; the cast brings back the unsigned value, so a stored -1 reads as
// 4294967295 and not as a small weight.
uint32_t weight_of(const summarizer_pick_view *view, uint32_t sentence)
{
    return uint32_t(get_at_dl_tab(view->weights, sentence));
}

// Pickers compare ranks, not raw weights. Being 64 bits wide and signed, a rank can hold -1 for an
// excluded sentence as well as a large unsigned weight, and a margin can be added without
// wrapping.
int64_t rank_of(const summarizer_pick_view *view, uint32_t sentence)
{
    return rank_weight_summarizer(weight_of(view, sentence));
}

// The range check comes before the callback, which lets callers ask about e + 1 or sentence 1
// without checking that it exists: a sentence past the end simply fails.
bool passes(const summarizer_pick_view *view, int test, uint32_t sentence)
{
    return sentence < view->nb_sentences && view->test(view->tests, test, sentence) != 0;
}

bool full(const summarizer_pick_view *view, uint32_t N)
{
    return view->nb_selected >= N;
}

// Paragraph p as (first, last) clipped to the document; false when absent or empty.
bool paragraph_bounds(const summarizer_pick_view *view, uint32_t p, uint32_t *first, uint32_t *last)
{
    if (p >= view->nb_paragraphs)
        return false;
    // The table is flat, two entries per paragraph: paragraph 3 has its first sentence at entry 6
    // and its last at entry 7.
    uint32_t f = uint32_t(get_at_dl_tab(view->paragraphs, 2 * p));
    uint32_t l = uint32_t(get_at_dl_tab(view->paragraphs, 2 * p + 1));
    if (f == uint32_t(SUMMARIZER_PARAGRAPH_END) || f >= view->nb_sentences)
        return false;
    // Subtracting 1 cannot wrap here: f < nb_sentences has just shown that the document has at
    // least one sentence.
    l = std::min(l, view->nb_sentences - 1);
    if (l < f)
        return false;
    *first = f;
    *last = l;
    return true;
}

// The heaviest sentence after first in [first, last] that strictly beats first's weight;
// QV_NONE when none does.
uint32_t best_after_first(const summarizer_pick_view *view, uint32_t first, uint32_t last)
{
    // The bar starts at first's own rank and rises with each find. Because the comparison is
    // strict, the earliest of equals wins: ranks 12, 20, 20 give the second sentence, and 12, 12,
    // 5 give QV_NONE.
    int64_t best = rank_of(view, first);
    uint32_t found = QV_NONE;
    for (uint32_t s = first + 1; s <= last; s++) {
        if (rank_of(view, s) > best) {
            best = rank_of(view, s);
            found = s;
        }
    }
    return found;
}

// A best sentence that cannot stand alone comes with the one or two sentences it leans on.
void add_with_predecessors(summarizer_pick_view *view, uint32_t N, uint32_t e)
{
    // Sentence 0 has nothing before it to lean on, and the test also keeps e - 1 below from
    // wrapping.
    if (!passes(view, TEST_NOT_EXCLUDED, e) || e == 0)
        return;
    // One predecessor is enough when e - 1 can itself open a passage. Otherwise e - 1 serves as a
    // link and e - 2 must be able to open. When neither holds, nothing is added, rather than a
    // sentence without its context.
    if (passes(view, TEST_CAN_PRECEDE, e - 1)) {
        add_sent_to_view_summarizer(view, N, e - 1);
        add_sent_to_view_summarizer(view, N, e);
    } else if (e >= 2 && passes(view, TEST_NOT_EXCLUDED, e - 1) && passes(view, TEST_CAN_PRECEDE, e - 2)) {
        add_sent_to_view_summarizer(view, N, e - 2);
        add_sent_to_view_summarizer(view, N, e - 1);
        add_sent_to_view_summarizer(view, N, e);
    }
}

// Runs first so that forced sentences take their places before any other picker can fill the
// summary. If there are more than N of them, the earliest N in the document win.
void pick_forced(summarizer_pick_view *view, uint32_t N)
{
    for (uint32_t i = 0; i < view->nb_sentences && !full(view, N); i++)
        if (passes(view, TEST_FORCED, i))
            add_sent_to_view_summarizer(view, N, i);
}

void pick_first_paragraph(summarizer_pick_view *view, uint32_t N)
{
    uint32_t first = 0, last = 0;
    if (full(view, N) || !paragraph_bounds(view, 0, &first, &last))
        return;
    int64_t w0 = rank_of(view, 0);
    uint32_t e = best_after_first(view, 0, last);
    int64_t best = e == QV_NONE ? w0 : rank_of(view, e);
    // The opening is kept unless a later sentence outweighs it by the margin, and from rank 30 it
    // is kept regardless. With a margin of 10 and w0 = 12, a best of 20 keeps it (20 < 22), while
    // a best of 25 drops it here, though later pickers may still add it.
    if (best < w0 + view->weight_margin || w0 >= 30) {
        if (passes(view, TEST_FREE_STANDING, 0)) {
            add_sent_to_view_summarizer(view, N, 0);
            if (view->nb_sentences >= 2 && passes(view, TEST_CONTINUATION, 1))
                add_sent_to_view_summarizer(view, N, 1);
        }
    }
    // No sentence beats the opening, so there is no second candidate to add.
    if (e == QV_NONE || e == 0)
        return;
    if (passes(view, TEST_FREE_STANDING, e)) {
        add_sent_to_view_summarizer(view, N, e);
        // The continuation is looked up in the document, not in the paragraph, so e + 1 may be the
        // first sentence of the next paragraph.
        if (passes(view, TEST_CONTINUATION, e + 1))
            add_sent_to_view_summarizer(view, N, e + 1);
    } else {
        add_with_predecessors(view, N, e);
    }
}

// Takes each lead sentence in document order with the unbroken run of continuations after it. The
// outer loop walks over that run again, which does no harm: an already selected sentence is
// refused when added.
void pick_leads(summarizer_pick_view *view, uint32_t N)
{
    for (uint32_t i = 0; i < view->nb_sentences && !full(view, N); i++) {
        if (!passes(view, TEST_LEAD, i))
            continue;
        add_sent_to_view_summarizer(view, N, i);
        for (uint32_t j = i + 1; j < view->nb_sentences && !full(view, N) && passes(view, TEST_CONTINUATION, j); j++)
            add_sent_to_view_summarizer(view, N, j);
    }
}

void pick_second_paragraph(summarizer_pick_view *view, uint32_t N)
{
    uint32_t c = 0, last = 0;
    if (full(view, N) || view->nb_paragraphs < 2 || !paragraph_bounds(view, 1, &c, &last))
        return;
    int64_t wc = rank_of(view, c);
    uint32_t f = best_after_first(view, c, last);
    int64_t best = f == QV_NONE ? wc : rank_of(view, f);
    // Stricter than the first paragraph: the opening must be within the margin of the best and
    // also reach rank 10 itself, and no continuation follows it. With a margin of 10, wc = 12 and
    // a best of 20 pass; wc = 8 fails whatever the best is.
    if (best < wc + view->weight_margin && wc >= 10 && passes(view, TEST_FREE_STANDING, c))
        add_sent_to_view_summarizer(view, N, c);
    if (f == QV_NONE)
        return;
    if (passes(view, TEST_FREE_STANDING, f))
        add_sent_to_view_summarizer(view, N, f);
    else
        add_with_predecessors(view, N, f);
}

// Fills the places the other pickers left. The whole document goes into the heap, including
// sentences already selected; those are popped again and refused as duplicates, so they use up no
// place.
void pick_by_weight(summarizer_pick_view *view, uint32_t N)
{
    if (full(view, N) || view->heap == nullptr)
        return;
    // Other functions use the same heap through the engine, so entries left from earlier work must
    // go before this document's sentences are pushed.
    clear_long_info_heap(view->heap);
    for (uint32_t i = 0; i < view->nb_sentences; i++) {
        int64_t rank = rank_of(view, i);  // -1 for excluded: key 0, below every weight
        // Shifting by 1 makes room for the excluded rank: -1 becomes key 0, weight 0 becomes key
        // 1. The cap at UINT32_MAX - 1 keeps the sum within 32 bits; without it the largest value
        // would wrap to 0 and sort as excluded.
        uint32_t key = uint32_t(std::min<int64_t>(rank, int64_t(UINT32_MAX) - 1) + 1);
        if (push_long_info_heap(view->heap, key, int32_t(i)) == 0)
            return;  // memory error already raised
    }
    while (!eo_long_info_heap(view->heap) && !full(view, N)) {
        int32_t info = 0;
        pop_long_info_heap(view->heap, &info);
        uint32_t c = uint32_t(info);
        // A sentence that can neither stand alone nor follow c - 1 is dropped for good, and the
        // loop goes on to the next weight. The pair needs two free places, since with one left
        // only the predecessor would get in. The subtraction cannot wrap because the loop runs
        // only while nb_selected < N.
        if (passes(view, TEST_FREE_STANDING, c)) {
            add_sent_to_view_summarizer(view, N, c);
        } else if (passes(view, TEST_NOT_EXCLUDED, c) && c > 0 && passes(view, TEST_CAN_PRECEDE, c - 1)
                   && N - view->nb_selected >= 2) {
            add_sent_to_view_summarizer(view, N, c - 1);
            add_sent_to_view_summarizer(view, N, c);
        }
    }
    clear_long_info_heap(view->heap);
}

}  // namespace

// The single way into the selection, and what keeps it free of duplicates and within N. Sentences
// are appended, so the index of each is its selection rank, which later decides which summaries
// contain it. Returns 1 only when the sentence was really added; 0 covers a full selection, a
// number out of range, a duplicate and a failed store.
int add_sent_to_view_summarizer(summarizer_pick_view *view, uint32_t N, uint32_t sentence)
{
    if (view->nb_selected >= N || sentence >= view->nb_sentences)
        return 0;
    const int32_t *selected = get_pointer_dl_tab(view->selection);
    for (uint32_t i = 0; i < view->nb_selected; i++)
        if (uint32_t(selected[i]) == sentence)
            return 0;
    if (set_at_dl_tab(view->selection, view->nb_selected, int32_t(sentence)) == nullptr)
        return 0;  // memory error already raised
    // Counted only after the store succeeded, so the first nb_selected entries are always written
    // ones.
    view->nb_selected++;
    return 1;
}

uint32_t select_sentences_summarizer(summarizer_pick_view *view, uint32_t N)
{
    // The order of the pickers is their priority. It matters even when everything fits in N,
    // because a shorter summary of the same run takes only the lowest selection ranks: moving a
    // picker changes what short summaries contain.
    view->nb_selected = 0;
    pick_forced(view, N);
    pick_first_paragraph(view, N);
    pick_leads(view, N);
    pick_second_paragraph(view, N);
    pick_by_weight(view, N);
    return view->nb_selected;
}

namespace {

constexpr uint64_t PARAGRAPH_SUMMARY_MIN = 15;  // shorter cleaned best sentences are no summary

// A sentence of nothing but white space (the Unicode segmentation keeps a text's final line
// feed as one) passes no test, so no picker ever puts it into a summary.
bool blank_sentence(const summarizer_internal *state, uint32_t sentence)
{
    // A sentence with no characters at all counts as blank too, since the loop then finds nothing
    // to object to.
    for (const char *c = get_at_d_strings(nullptr, state->sentences, sentence); *c != '\0'; c++)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            return false;
    return true;
}

int state_sentence_test(const void *tests, int test, uint32_t sentence)
{
    const auto *state = static_cast<const summarizer_internal *>(tests);
    // The range is checked before the sentence text is read. The answer is 0 for every test code,
    // so a blank sentence is neither lead, continuation, predecessor nor even "not excluded".
    if (sentence < state->nb_sentences && blank_sentence(state, sentence))
        return 0;
    return sentence_test_summarizer_internal(tests, test, sentence);
}

// The view borrows the state's tables but copies nb_selected. Additions therefore land in the
// state's selection at once, while the new count reaches the state only when the caller writes it
// back. Without an engine the heap is null and picking by weight does nothing.
summarizer_pick_view view_of_state(summarizer_internal *state, summarizer_engine *engine)
{
    summarizer_pick_view view{};
    view.nb_sentences = state->nb_sentences;
    view.weights = state->sentence_weights;
    view.paragraphs = state->paragraphs;
    view.nb_paragraphs = state->nb_paragraphs;
    view.weight_margin = state->weight_margin;
    view.test = state_sentence_test;
    view.tests = state;
    view.selection = state->selection;
    view.nb_selected = state->nb_selected;
    view.heap = engine != nullptr ? engine->selection_heap : nullptr;
    return view;
}

// Step 5 of a run: the selected sentences in document order, each id's list by selection rank.
void fill_sentences(summarizer_result *result, summarizer_internal *state, const summarizer *sum,
                    const summarizer_context *context, summarizer_engine *engine, const summarizer_name_sources *names)
{
    std::vector<std::pair<uint32_t, uint32_t>> chosen;  // (sentence, selection rank)
    for (uint32_t r = 0; r < state->nb_selected; r++)
        chosen.emplace_back(uint32_t(get_at_dl_tab(state->selection, r)), r);
    // Sorting by sentence gives the output order, and the rank travels along for the length test
    // below. Picks 7, 2, 5 become (2,1), (5,2), (7,0), at output positions 0, 1 and 2.
    std::sort(chosen.begin(), chosen.end());
    const uint32_t nb_ids = get_nb_ids_summarizer_context(context);
    d_string *text = init_d_string(200);
    if (text == nullptr)
        return;
    for (uint32_t j = 0; j < chosen.size(); j++) {
        const auto [s, r] = chosen[j];
        for (uint32_t l = 0; l < nb_ids; l++) {
            // Summary l holds the sentences whose rank is below its length. For the picks 7, 2, 5,
            // a length of 2 takes ranks 0 and 1, so its row reads 2, 0, 2: the count, then the
            // positions of sentences 2 and 7. Since j only grows, each row stays in document
            // order.
            if (get_sent_length_at_summarizer_context(context, l) <= r)
                continue;
            // The count in column 0 is also the insertion point, so the rows must have been
            // cleared before the run, as compute_summarizer does.
            const uint32_t count = uint32_t(get_at_dl2_tab(result->lists, l, 0));
            set_at_dl2_tab(result->lists, l, count + 1, int32_t(j));
            set_at_dl2_tab(result->lists, l, 0, int32_t(count + 1));
        }
        // Unicode-segmented sentences stay as segmented: the word tokenizer's rebuilding
        // would drop every character it has no token for.
        if (sum->u_tokenizer != nullptr || post_process_summarizer_internal(text, state, s, names) == 0)
            get_sentence_summarizer_internal(text, s, state);
        set_at_d_strings(result->texts, j, get_buff_d_string(text));
        if (context->sentence_info)
            set_at_d_strings(result->infos, j, get_at_d_strings(nullptr, state->sentence_infos, s));
        set_at_dl_tab(result->starts, j, get_at_dl_tab(state->starts, s));
        set_at_dl_tab(result->ends, j, get_at_dl_tab(state->ends, s));
        set_at_dl_tab(result->sentence_ids, j, int32_t(s));
        const uint32_t w = get_sent_weight_summarizer_internal(state, s);
        set_at_dl_tab(result->weights, j, int32_t(w));
        // The forced weight is left out because readers divide by the largest weight + 1. A weight
        // of 40 then gives 40 / 41; with the forced 100000000 counted, it would shrink to almost
        // nothing.
        if (w != SUMMARIZER_FORCED_WEIGHT && w > result->max_weight)
            result->max_weight = w;
    }
    result->nb_sentences = uint32_t(chosen.size());
    free_d_string(text);
    (void)engine;
}

// text without its outer white space into out; true when it keeps PARAGRAPH_SUMMARY_MIN
// characters (UTF-8: continuation bytes are not characters).
bool trimmed_characters(d_string *out, const char *text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    uint64_t first = 0, end = strlen(text);
    while (first < end && blank(text[first]))
        first++;
    while (end > first && blank(text[end - 1]))
        end--;
    uint64_t characters = 0;
    // Each character is counted at its leading byte. Continuation bytes have the form 10xxxxxx and
    // are skipped, so the two bytes C3 A9 count as one character.
    for (uint64_t i = first; i < end; i++)
        characters += (uint8_t(text[i]) & 0xC0) != 0x80;
    clear_d_string(out);
    memcat_d_string(out, text + first, end - first);
    return characters >= PARAGRAPH_SUMMARY_MIN;
}

// Step 6: the best sentence of every paragraph, neither 0 nor excluded, earliest among equals.
void fill_paragraph_summaries(summarizer_result *result, summarizer_internal *state, const summarizer *sum,
                              summarizer_engine *engine)
{
    d_string *text = init_d_string(200);
    d_string *clean = init_d_string(200);
    for (uint32_t p = 0; text != nullptr && clean != nullptr && p < state->nb_paragraphs; p++) {
        const uint32_t first = get_par_first_summarizer_internal(p, state);
        const uint32_t last = get_par_last_summarizer_internal(p, state);
        // The end mark closes the paragraph list, so nothing after it is looked at.
        if (first == uint32_t(SUMMARIZER_PARAGRAPH_END))
            break;
        uint32_t best = QV_NONE, best_weight = 0;
        for (uint32_t s = first; s <= last && s < state->nb_sentences; s++) {
            const uint32_t w = get_sent_weight_summarizer_internal(state, s);
            // Dropping the excluded weight here is what makes the plain unsigned comparison below
            // correct; otherwise its bit pattern would beat every real weight.
            if (w == 0 || w == SUMMARIZER_EXCLUDED_WEIGHT)
                continue;
            if (best == QV_NONE || w > best_weight) {
                best = s;
                best_weight = w;
            }
        }
        if (best == QV_NONE)
            continue;
        get_sentence_summarizer_internal(text, best, state);
        if (sum->u_tokenizer != nullptr) {
            // As for the output sentences: the word tokenizer's clean-up would drop every
            // character it has no token for, so a Unicode sentence is only trimmed.
            if (!trimmed_characters(clean, get_buff_d_string(text)))
                continue;
        } else {
            cleanup_sentence_summarizer(clean, get_buff_d_string(text), 1, sum, engine);
            if (last_c_d_string(clean) < PARAGRAPH_SUMMARY_MIN)
                continue;
        }
        // Paragraphs without a summary leave no gap, so summary k need not belong to paragraph k;
        // the stored positions tell where it comes from.
        const uint32_t k = result->nb_paragraph_summaries++;
        set_at_d_strings(result->paragraph_texts, k, get_buff_d_string(clean));
        set_at_dl_tab(result->paragraph_starts, k, get_at_dl_tab(state->starts, best));
        set_at_dl_tab(result->paragraph_ends, k, get_at_dl_tab(state->ends, best));
        set_at_dl_tab(result->paragraph_weights, k, int32_t(best_weight));
    }
    free_d_string(text);
    free_d_string(clean);
}

// Step 7: the keywords of this run by count, highest first.
void fill_keywords(summarizer_result *result, summarizer_internal *state, const summarizer_context *context,
                   summarizer_engine *engine)
{
    alph_o *alphabet = engine->keywords;
    if (alphabet == nullptr)
        return;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (count, number + 1)
    for (uint32_t K = 0; K < state->nb_keyword_pairs; K++)
        pairs.emplace_back(uint32_t(get_at_dl_tab(state->keyword_pairs, 2 * K)),
                           uint32_t(get_at_dl_tab(state->keyword_pairs, 2 * K + 1)));
    // A stable sort keeps keywords with equal counts in the order of the pair table, so the result
    // does not vary between runs.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    d_string *word = init_d_string(100);
    if (word == nullptr)
        return;
    const uint32_t wanted = context->nb_keywords > 0 ? uint32_t(context->nb_keywords) : 0;
    // Numbers are stored plus one, so 0 means no keyword and ends the list; going on would wrap
    // the - 1 below to the largest number. A negative wanted count has already become 0 and gives
    // no keywords.
    for (uint32_t k = 0; k < wanted && k < pairs.size() && pairs[k].second != 0; k++) {
        clear_d_string(word);
        getDString_alph_o(alphabet, word, pairs[k].second - 1);
        set_at_d_strings(result->keywords, k, get_buff_d_string(word));
        set_at_dl_tab(result->keyword_counts, k, int32_t(pairs[k].first));
        result->nb_keywords = k + 1;
    }
    free_d_string(word);
}

}  // namespace

// Starts the selection over, discarding what the state held, and writes the view's count back so
// that the state and its selection table agree.
uint32_t apply_logic_summarizer(summarizer_internal *state, uint32_t N, summarizer_engine *engine)
{
    summarizer_pick_view view = view_of_state(state, engine);
    state->nb_selected = select_sentences_summarizer(&view, N);
    return state->nb_selected;
}

int add_sent_to_sum_summarizer_internal(summarizer_internal *state, uint32_t N, uint32_t sentence)
{
    // Adding one sentence needs no heap, hence no engine. The existing selection is kept and
    // extended, and the sentence tests are not applied: the caller decides what goes in.
    summarizer_pick_view view = view_of_state(state, nullptr);
    int added = add_sent_to_view_summarizer(&view, N, sentence);
    state->nb_selected = view.nb_selected;
    return added;
}

// Each step reads what the earlier ones left in the state: segmentation gives the sentences,
// weights and special codes are set on them, and selection needs both. Output is built last, from
// the selection. The engine must not be null, since its members are read directly.
int compute_summarizer(summarizer_result *result, summarizer_input *input, summarizer *sum,
                       summarizer_context *context, summarizer_engine *engine, uint32_t k, int unused)
{
    (void)unused;
    clear_summarizer_result(result);
    summarizer_internal *state = result->state;
    state->nb_selected = 0;
    compute_sentences_summarizer_internal(state, input, sum, engine);

    weigh_summarizer_internal(state, input, sum, context, engine, k);
    special_codes_summarizer_internal(state, sum, context);

    // N depends on the number of sentences in this document, so it can be computed only after
    // segmentation.
    const uint32_t N = get_nb_sentences_summarizer_context(context, state->nb_sentences);
    apply_logic_summarizer(state, N, engine);

    // Only gathers borrowed pointers for the two name-processing steps; nothing here is owned or
    // freed.
    summarizer_name_sources names{sum->name_matcher, sum->name_patterns, sum->tokenizer,
                                  engine->tx_context,  engine->tx_engine,  engine->tx_result};
    // Prepares the state from the full input text before fill_sentences asks for the processed
    // form of each selected sentence.
    pre_post_process_summarizer_internal(state, get_buff_d_string(input->text), &names);
    fill_sentences(result, state, sum, context, engine, &names);
    if (result->nb_sentences > 0 && context->paragraph_summaries)
        fill_paragraph_summaries(result, state, sum, engine);
    if (result->nb_sentences > 0 && context->extract_keywords)
        fill_keywords(result, state, context, engine);
    return 1;
}

namespace {

// The value cannot be confused with a real paragraph number, because open_paragraph is called only
// for paragraphs 0 and 1.
constexpr uint32_t PICK_BY_WEIGHT = 2;  // pick_paragraph once paragraphs 0 and 1 are done

int64_t state_rank(const summarizer_internal *state, uint32_t s)
{
    return rank_weight_summarizer(get_sent_weight_summarizer_internal(state, s));
}

bool state_paragraph(const summarizer_internal *state, uint32_t p, uint32_t *first, uint32_t *size)
{
    const uint32_t n = get_nb_sent_in_par_summarizer_internal(p, state);
    const uint32_t f = get_sent_id_in_par_summarizer_internal(p, 0, state);
    // The checks on f also protect the subtraction below, which clips the size so that first + k
    // stays inside the document for every k < size.
    if (n == 0 || f == QV_NONE || f >= state->nb_sentences)
        return false;
    *first = f;
    *size = std::min(n, state->nb_sentences - f);
    return true;
}

// The opening of paragraph p: its first sentence, or its best when that weighs the margin more.
uint32_t open_paragraph(const summarizer_internal *state, summarizer_engine *engine, uint32_t p)
{
    uint32_t first = 0, size = 0;
    if (!state_paragraph(state, p, &first, &size))
        return QV_NONE;
    uint32_t best = 0;
    for (uint32_t k = 1; k < size; k++)
        if (state_rank(state, first + k) > state_rank(state, first + best))
            best = k;
    // With a margin of 10, ranks 20, 26, 24 return the first sentence (26 < 30), while 20, 31, 24
    // return the second. The sentences before a returned best are not offered later, as the search
    // only moves forward.
    const bool heavier = state_rank(state, first + best) >= state_rank(state, first) + state->weight_margin;
    const uint32_t position = heavier ? best : 0;
    engine->pick_paragraph = p;
    engine->pick_paragraph_size = size;
    engine->pick_position = position;
    // This is the bar for the next sentence. Paragraph 0 uses its best weight even when the
    // opening was returned, so followers are measured against the best; paragraph 1 uses the
    // weight of the sentence returned. For ranks 20, 26, 24 and a margin of 10, that is 26 in
    // paragraph 0 and 20 in paragraph 1.
    engine->pick_weight = get_sent_weight_summarizer_internal(state, first + (p == 0 ? best : position));
    return first + position;
}

uint32_t pop_by_weight(summarizer_engine *engine)
{
    if (eo_long_info_heap(engine->selection_heap))
        return QV_NONE;
    int32_t info = 0;
    pop_long_info_heap(engine->selection_heap, &info);
    return uint32_t(info);
}

}  // namespace

// Begins a sequence that find_next_sentence_summarizer continues. Its progress is kept in the
// engine, so an engine serves one sequence at a time, and a selection by weight on the same engine
// empties the heap the sequence relies on.
uint32_t find_first_sentence_summarizer(const summarizer_internal *state, summarizer_engine *engine)
{
    clear_long_info_heap(engine->selection_heap);
    return open_paragraph(state, engine, 0);
}

// Moves through three stages: the rest of paragraph 0, then paragraph 1, then the remaining
// document by weight. QV_NONE means the heap is used up. Unlike the pickers, it applies no
// sentence tests, so excluded sentences can come out too, after the weighted ones.
uint32_t find_next_sentence_summarizer(const summarizer_internal *state, summarizer_engine *engine)
{
    if (engine->pick_paragraph == PICK_BY_WEIGHT)
        return pop_by_weight(engine);
    uint32_t first = 0, size = 0;
    if (state_paragraph(state, engine->pick_paragraph, &first, &size)) {
        const int64_t last = rank_weight_summarizer(engine->pick_weight);
        for (uint32_t k = engine->pick_position + 1; k < size; k++) {
            // A follower may be lighter than the previous pick, but by less than
            // SUMMARIZER_NEXT_MARGIN. The bar then moves to the weight just returned, so a slow
            // decline over several sentences is accepted where one sharp drop is passed over.
            if (state_rank(state, first + k) + SUMMARIZER_NEXT_MARGIN > last) {
                engine->pick_position = k;
                engine->pick_weight = get_sent_weight_summarizer_internal(state, first + k);
                return first + k;
            }
        }
    }
    if (engine->pick_paragraph == 0) {
        const uint32_t opening = open_paragraph(state, engine, 1);
        if (opening != QV_NONE)
            return opening;
    }
    // Paragraphs 0 and 1 are done: the rest of the document by weight.
    engine->pick_paragraph = PICK_BY_WEIGHT;
    clear_long_info_heap(engine->selection_heap);
    uint32_t start = 0, ignored = 0;
    // The heap starts at paragraph 2, so nothing from the first two paragraphs is returned twice.
    // Without a paragraph 2 it stays empty and the sequence ends.
    if (state_paragraph(state, 2, &start, &ignored))
        for (uint32_t s = start; s < state->nb_sentences; s++) {
            const int64_t rank = state_rank(state, s);
            const uint32_t key = uint32_t(std::min<int64_t>(rank, int64_t(UINT32_MAX) - 1) + 1);
            // When a push fails, the sentences already in the heap are still handed out.
            if (push_long_info_heap(engine->selection_heap, key, int32_t(s)) == 0)
                break;
        }
    return pop_by_weight(engine);
}
