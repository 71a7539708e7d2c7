// The summary result and its readers. A run fills the selected sentences once; each reader
// renders one summary id from them, so two ids share one result without copying.
#include "qvtcat/summarizer/summarizer_result.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_cleanup.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tx/tx_data.h"

namespace {

// Stores the sentences selected by a run and turns them into text when a reader asks for a summary
// id. The context maps the id to a row, that row of lists gives output positions, and a position
// indexes texts, infos, starts, ends and weights alike. render_summary does the shortening and
// keeps to the length limit; render_each puts its output in temporary tables and passes each line
// to the reader's own emit step. The readers of document sentences and paragraphs bypass the ids
// and look into result->state, and the keyword and paragraph readers use tables of their own.
constexpr uint32_t RESULT_ROOM = 100;  // first size of every table of a result
static const char improper_id[] = "Improper id.\n";

// Also runs on a half-built result from init_summarizer_result, where some members are still null.
// The result itself goes last, because the members are read through it.
void free_parts_summarizer_result(summarizer_result *result)
{
    release_own_part_tx(result->texts, rm_d_strings);
    release_own_part_tx(result->infos, rm_d_strings);
    free_dl_tab(result->starts);
    free_dl_tab(result->ends);
    free_dl_tab(result->sentence_ids);
    free_dl_tab(result->weights);
    free_dl2_tab(result->lists);
    release_own_part_tx(result->keywords, rm_d_strings);
    free_dl_tab(result->keyword_counts);
    release_own_part_tx(result->paragraph_texts, rm_d_strings);
    free_dl_tab(result->paragraph_starts);
    free_dl_tab(result->paragraph_ends);
    free_dl_tab(result->paragraph_weights);
    release_own_part_tx(result->tagger_result, rm_htagger_result);
    release_own_part_tx(result->state, rm_summarizer_internal);
    qv_free(result);
}

// Plain ASCII comparison: independent of the locale and defined for negative char values, which
// the standard isdigit is not.
bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Output position of the k-th sentence of row, or QV_NONE beyond the row's count.
uint32_t position_of(const summarizer_result *result, uint32_t row, uint32_t k)
{
    // Column 0 holds the count and sentence k sits in column k + 1. For a row 2, 5, 3, k = 0 gives
    // position 5, k = 1 gives 3 and k = 2 gives QV_NONE.
    uint32_t count = uint32_t(get_at_dl2_tab(result->lists, row, 0));
    if (k >= count)
        return QV_NONE;
    // A position outside the stored sentences is reported like the end of the row, so the
    // rendering loop stops there and does not skip to the next entry.
    uint32_t position = uint32_t(get_at_dl2_tab(result->lists, row, k + 1));
    return position < result->nb_sentences ? position : QV_NONE;
}

// Renders the id's sentences into out; positions (k -> output position) of those rendered
// into rendered when given. The number rendered.
uint32_t render_summary(d_strings *out, dl_tab *rendered, uint32_t id, const summarizer *sum,
                        const summarizer_context *context, summarizer_engine *engine, summarizer_result *result)
{
    // Emptied before the id is looked up, so an unknown id does not leave the lines of an earlier
    // call behind.
    if (out != nullptr)
        clear_d_strings(out);
    uint32_t row = find_id_summarizer_context(context, int32_t(id));
    if (row == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "%s", improper_id);
        return 0;
    }
    // The "no limit" applies to the stored length: 0 minus 1 wraps to the largest uint32_t, which
    // no summary reaches in practice. A stored length of 101 gives a budget of 100 characters.
    const uint32_t budget = get_char_length_at_summarizer_context(context, row) - 1;  // 0: no limit
    const bool compress = get_word_compress_at_summarizer_context(context, row) != 0;
    d_string *text = init_d_string(200);
    d_string *line = init_d_string(200);
    uint32_t written = 0;
    if (text != nullptr && line != nullptr) {
        // Runs on over all sentences of the summary, since the budget is for the whole and not for
        // each sentence.
        uint32_t used = 0;
        for (uint32_t k = 0;; k++) {
            uint32_t position = position_of(result, row, k);
            if (position == QV_NONE)
                break;
            const char *sentence = get_at_d_strings(nullptr, result->texts, position);
            // The dictionaries work on the word tokenizer's tokens, and that tokenizer has
            // none for the characters of a Unicode-segmented sentence: it would render empty.
            if (sum == nullptr || sum->u_tokenizer != nullptr)
                strcpy_d_string(text, sentence);
            else
                abbrev_char_summarizer(text, sentence,
                                       compress ? SUMMARIZER_ABBREV_COMPRESS : SUMMARIZER_ABBREV_FIRST_MENTION, k,
                                       sum, engine);
            // An uncut sentence is kept even when it is empty, and a cut one ends the loop, so k
            // and written stay equal while the loop runs.
            const int cut = render_sentence_summarizer_result(line, get_buff_d_string(text), &used, budget);
            // A sentence cut down to nothing is not a sentence of the summary.
            if (!cut || last_c_d_string(line) > 0) {
                if (out != nullptr)
                    set_at_d_strings(out, written, get_buff_d_string(line));
                if (rendered != nullptr)
                    set_at_dl_tab(rendered, written, int32_t(position));
                written++;
            }
            // With a budget of 10, a first sentence of 6 characters brings used to 7 and leaves 3
            // for the next. If a sentence fills the budget exactly, used ends one above it, and
            // the next non-empty sentence is cut to nothing and dropped.
            used++;  // the boundary before the next sentence
            if (cut)
                break;
        }
    }
    free_d_string(text);
    free_d_string(line);
    return written;
}

}  // namespace

summarizer_result *init_summarizer_result()
{
    // Zeroed memory makes each member null until it is set, so the failure path can release
    // whatever exists. It also leaves owner and count at 0, so one rm_summarizer_result call with
    // owner 0 frees a fresh result.
    auto *result = static_cast<summarizer_result *>(qv_alloc0(sizeof(summarizer_result)));
    if (result == nullptr)
        return nullptr;
    result->texts = init_d_strings(RESULT_ROOM);
    result->infos = init_d_strings(RESULT_ROOM);
    result->starts = init_dl_tab(RESULT_ROOM);
    result->ends = init_dl_tab(RESULT_ROOM);
    result->sentence_ids = init_dl_tab(RESULT_ROOM);
    result->weights = init_dl_tab(RESULT_ROOM);
    result->lists = init_dl2_tab(RESULT_ROOM);
    result->keywords = init_d_strings(RESULT_ROOM);
    result->keyword_counts = init_dl_tab(RESULT_ROOM);
    result->paragraph_texts = init_d_strings(RESULT_ROOM);
    result->paragraph_starts = init_dl_tab(RESULT_ROOM);
    result->paragraph_ends = init_dl_tab(RESULT_ROOM);
    result->paragraph_weights = init_dl_tab(RESULT_ROOM);
    result->state = init_summarizer_internal();
    // All allocations are attempted first and tested together, which leaves a single place that
    // undoes them. A table added above needs a test here and a release in
    // free_parts_summarizer_result.
    if (result->texts == nullptr || result->infos == nullptr || result->starts == nullptr || result->ends == nullptr ||
        result->sentence_ids == nullptr || result->weights == nullptr || result->lists == nullptr ||
        result->keywords == nullptr || result->keyword_counts == nullptr || result->paragraph_texts == nullptr ||
        result->paragraph_starts == nullptr || result->paragraph_ends == nullptr ||
        result->paragraph_weights == nullptr || result->state == nullptr) {
        free_parts_summarizer_result(result);
        return nullptr;
    }
    return result;
}

// A call with another owner does nothing. While count is above 1 a call only gives up one
// reference; at 1 or 0 the result is freed, and the pointer must not be used again.
void rm_summarizer_result(summarizer_result *result, int32_t owner)
{
    if (result == nullptr || result->owner != owner)
        return;
    if (result->count > 1) {
        result->count--;
        return;
    }
    free_parts_summarizer_result(result);
}

// starts, ends, sentence_ids and weights keep their old values. Readers reach them through
// position_of, which accepts nothing at or above nb_sentences, so the counter hides them;
// nb_paragraph_summaries does the same for the paragraph tables. result->state is not touched.
void clear_summarizer_result(summarizer_result *result)
{
    result->nb_sentences = 0;
    result->max_weight = 0;
    clear_d_strings(result->texts);
    clear_d_strings(result->infos);
    clear_dl2_tab(result->lists);
    result->nb_keywords = 0;
    clear_d_strings(result->keywords);
    clear_dl_tab(result->keyword_counts);
    result->nb_paragraph_summaries = 0;
    clear_d_strings(result->paragraph_texts);
}

// Takes as much of text as the budget still allows and adds the characters taken to *used,
// counting them before blanks are dropped. Returns 1 when text did not fit completely.
int render_sentence_summarizer_result(d_string *out, const char *text, uint32_t *used, uint32_t budget)
{
    clear_d_string(out);
    uint64_t end = 0;
    while (text[end] != '\0' && *used < budget) {
        end++;
        (*used)++;
    }
    const bool cut = text[end] != '\0';
    if (cut) {
        // Never leave part of a number: "1,0" of "1,000" is a different number.
        auto in_number = [&](uint64_t at) {
            // A comma belongs to a number only when it directly follows a digit, so the at > 0
            // test is needed before looking back.
            return is_digit(text[at]) || (text[at] == ',' && at > 0 && is_digit(text[at - 1]));
        };
        // Both sides of the cut must be in the number. In "costs 1,000" with 9 characters allowed,
        // the cut falls between two zeros, and end moves from 9 back to 6, leaving "costs ". A cut
        // just after a number followed by a space changes nothing.
        if (end > 0 && in_number(end) && in_number(end - 1)) {
            while (end > 0 && in_number(end - 1))
                end--;
        }
        if (end > 0 && (text[end] == '-' || text[end - 1] == '-'))
            end--;
    }
    uint64_t i = 0;
    while (i < end && text[i] == ' ')
        i++;
    for (; i < end; i++) {
        // The first blank of a run is the one that stays, whichever kind it is: "a", tab, space,
        // "b" becomes "a", tab, "b".
        if (is_blank(text[i]) && i > 0 && is_blank(text[i - 1]) && last_c_d_string(out) > 0)
            continue;
        d_string_add_char(out, text[i]);
    }
    return cut ? 1 : 0;
}

// Gives the number of selected sentences. A rendered summary can have fewer, because the length
// limit may stop it early. An unknown id gives 0 without raising an error, unlike the rendering
// readers.
uint32_t get_nb_sent_summarizer_result(uint32_t id, const summarizer_context *context,
                                       const summarizer_result *result)
{
    uint32_t row = find_id_summarizer_context(context, int32_t(id));
    return row == QV_NONE ? 0 : uint32_t(get_at_dl2_tab(result->lists, row, 0));
}

uint32_t get_summary_at_summarizer_result(d_strings *out, uint32_t id, const summarizer *sum,
                                          const summarizer_context *context, summarizer_engine *engine,
                                          summarizer_result *result)
{
    return render_summary(out, nullptr, id, sum, context, engine, result);
}

namespace {

// Renders the id and hands each rendered sentence with its output position to emit.
template <typename Emit>
uint32_t render_each(uint32_t id, const summarizer *sum, const summarizer_context *context,
                     summarizer_engine *engine, summarizer_result *result, Emit emit)
{
    // Rendering is finished before the first emit call, so emit can write to the caller's output
    // freely. If either table cannot be allocated, n stays 0, which looks the same as an empty
    // summary.
    d_strings *lines = init_d_strings(RESULT_ROOM);
    dl_tab *positions = init_dl_tab(RESULT_ROOM);
    uint32_t n = 0;
    if (lines != nullptr && positions != nullptr) {
        n = render_summary(lines, positions, id, sum, context, engine, result);
        for (uint32_t k = 0; k < n; k++)
            emit(k, get_at_d_strings(nullptr, lines, k), uint32_t(get_at_dl_tab(positions, k)));
    }
    rm_d_strings(lines, 0);
    free_dl_tab(positions);
    return n;
}

}  // namespace

uint32_t get_string_summarizer_result(d_string *out, uint32_t id, const summarizer *sum,
                                      const summarizer_context *context, summarizer_engine *engine,
                                      summarizer_result *result)
{
    clear_d_string(out);
    return render_each(id, sum, context, engine, result, [&](uint32_t, const char *line, uint32_t position) {
        if (context->with_pos) {
            char prefix[48];
            // Two 32-bit numbers take at most 11 characters each, so with the four punctuation
            // marks and the NUL 27 bytes are enough. The numbers are the stored sentence bounds
            // and do not shrink when the line has been abbreviated or cut.
            snprintf(prefix, sizeof prefix, "[%d-%d]:", get_at_dl_tab(result->starts, position),
                     get_at_dl_tab(result->ends, position));
            strcat_d_string(out, prefix);
        }
        while (*line == ' ')
            line++;
        strcat_d_string(out, line);
        d_string_add_char(out, '\n');
    });
}

uint32_t get_sentences_summarizer_result(d_string *out, uint32_t id, const summarizer *sum,
                                         const summarizer_context *context, summarizer_engine *engine,
                                         summarizer_result *result)
{
    clear_d_string(out);
    static const char nul = '\0';
    uint32_t n = render_each(id, sum, context, engine, result, [&](uint32_t, const char *line, uint32_t) {
        memcat_d_string(out, line, strlen(line));
        // The NUL needs memcat_d_string with an explicit length. Two sentences "A." and "B." give
        // A. NUL B. NUL NUL, the extra one marking the end of the list; an empty summary is a
        // single NUL. A caller has to walk the strings, as strlen sees just the first.
        memcat_d_string(out, &nul, 1);
    });
    memcat_d_string(out, &nul, 1);
    return n;
}

uint32_t get_summary_with_info_at_summarizer_result(d_strings *out, uint32_t id, dl_tab *positions,
                                                    df_tab *weights, const summarizer *sum,
                                                    const summarizer_context *context,
                                                    summarizer_engine *engine, summarizer_result *result)
{
    if (out != nullptr)
        clear_d_strings(out);
    // positions and weights are not cleared here, unlike out, so entries past the returned number
    // may stem from an earlier call.
    return render_each(id, sum, context, engine, result, [&](uint32_t k, const char *line, uint32_t position) {
        if (out != nullptr)
            set_at_d_strings(out, k, line);
        if (positions != nullptr) {
            // Pairs again: line k has its start at 2 * k and its end at 2 * k + 1.
            set_at_dl_tab(positions, 2 * k, get_at_dl_tab(result->starts, position));
            set_at_dl_tab(positions, 2 * k + 1, get_at_dl_tab(result->ends, position));
        }
        if (weights != nullptr) {
            // A result whose every weight is 0 has no scale: each share is 0.
            float w = float(uint32_t(get_at_dl_tab(result->weights, position)));
            // A weight equal to max_weight gives exactly 1, while
            // get_sentence_weight_summarizer_result stays below 1 for it: with a maximum of 4,
            // weight 4 is 1.0 here and 0.8 there.
            set_at_df_tab(weights, k, result->max_weight == 0 ? 0.0f : w / float(result->max_weight));
        }
    });
}

float get_sentence_weight_summarizer_result(uint32_t id, uint32_t k, const summarizer_context *context,
                                            const summarizer_result *result)
{
    uint32_t row = find_id_summarizer_context(context, int32_t(id));
    if (row == QV_NONE)
        return 0.0f;
    // k counts entries of the selected list, so a sentence that the length limit kept out of the
    // rendered text still has a weight here.
    uint32_t position = position_of(result, row, k);
    if (position == QV_NONE)
        return 0.0f;
    uint32_t w = uint32_t(get_at_dl_tab(result->weights, position));
    // A forced sentence returns the marker value itself and not a share, so callers must test for
    // it before treating the number as a fraction.
    if (w == SUMMARIZER_FORCED_WEIGHT)
        return float(SUMMARIZER_FORCED_WEIGHT);
    // The 1 is added in double, where it cannot wrap as in 32-bit integers. It also makes the
    // divisor 1 when max_weight is 0, so no separate case is needed.
    return float(w) / float(double(result->max_weight) + 1.0);
}

// Null for an unknown id and for a k past the selected sentences; out is left as it was in both
// cases.
char *get_sentence_info_summarizer_result(d_string *out, uint32_t id, uint32_t k,
                                          const summarizer_context *context, const summarizer_result *result)
{
    uint32_t row = find_id_summarizer_context(context, int32_t(id));
    if (row == QV_NONE)
        return nullptr;
    uint32_t position = position_of(result, row, k);
    if (position == QV_NONE)
        return nullptr;
    return get_at_d_strings(out, result->infos, position);
}

// Hands out the result's own table and not a copy. The caller must not release it, and clearing or
// freeing the result ends its use.
d_strings *get_keywords_summarizer_result(uint32_t *count, const summarizer_result *result)
{
    *count = result->nb_keywords;
    return result->keywords;
}

uint32_t get_nb_paragraph_summarizer_result(const summarizer_result *result)
{
    return result->nb_paragraph_summaries;
}

// The three outputs are set on both paths: to 0 with a null return when index is too large,
// otherwise from the paragraph tables at that index.
char *get_top_sentence_summarizer_result(uint32_t *start, uint32_t *end, uint32_t *weight, uint32_t index,
                                         const summarizer_result *result)
{
    if (index >= result->nb_paragraph_summaries) {
        *start = *end = *weight = 0;
        return nullptr;
    }
    *start = uint32_t(get_at_dl_tab(result->paragraph_starts, index));
    *end = uint32_t(get_at_dl_tab(result->paragraph_ends, index));
    *weight = uint32_t(get_at_dl_tab(result->paragraph_weights, index));
    return get_at_d_strings(nullptr, result->paragraph_texts, index);
}

uint32_t get_nb_sent_in_text_summarizer_result(const summarizer_result *result)
{
    return result->state->nb_sentences;
}

int get_sent_pos_in_text_summarizer_result(uint32_t *start, uint32_t *end, uint32_t index,
                                           const summarizer_result *result)
{
    const summarizer_internal *state = result->state;
    // On 0 the outputs are not written, so the caller has to check the return value before using
    // them.
    if (index >= state->nb_sentences)
        return 0;
    *start = uint32_t(get_at_dl_tab(state->starts, index));
    *end = uint32_t(get_at_dl_tab(state->ends, index));
    return 1;
}

uint32_t get_nb_para_in_text_summarizer_result(const summarizer_result *result)
{
    return result->state->nb_paragraphs;
}

int get_para_pos_in_text_summarizer_result(uint32_t *start, uint32_t *end, uint32_t p,
                                           const summarizer_result *result)
{
    const summarizer_internal *state = result->state;
    if (p >= state->nb_paragraphs || state->nb_sentences == 0)
        return 0;
    // Each paragraph is stored as a pair of sentence indexes, the last one inclusive. If entries 2
    // and 3 hold 4 and 6, paragraph 1 runs from the start of sentence 4 to the end of sentence 6.
    uint32_t first = uint32_t(get_at_dl_tab(state->paragraphs, 2 * p));
    uint32_t last = uint32_t(get_at_dl_tab(state->paragraphs, 2 * p + 1));
    // Both indexes are checked before either output is written, so a failed call leaves start and
    // end unchanged together.
    if (first >= state->nb_sentences || last >= state->nb_sentences)
        return 0;
    *start = uint32_t(get_at_dl_tab(state->starts, first));
    *end = uint32_t(get_at_dl_tab(state->ends, last));
    return 1;
}
