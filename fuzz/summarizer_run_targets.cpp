// Whole summary runs over outside text: a small summariser (grammar tokenizer, a concept
// matcher and a special-concept matcher with codes) summarises the bytes for two ids, one
// with a character limit, with paragraph summaries and keywords; then every reader renders.
// Selected sentences must be distinct sentences of the document in document order, with
// offsets inside the text, each id's list a subset of the selection, and a limited summary
// within its limit. Seeds: paragraphs with concepts, forced and excluded sentences, numbers
// and hyphens near the limit.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_result.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Used twice: as the character limit set for id 2, and as the bound its summary is checked
// against.
constexpr uint32_t kLimit = 120;

// Gives null when the file can't be written or the list can't be built. The file object lives
// until the return, so the path holds during the build.
clmatcher *matcher_of(const std::string &lines, tokenizer_o *tk)
{
    qv_fuzz::TextFile file(lines);
    d_string *message = init_d_string(32);
    clmatcher *m = file.ok() ? build_synonym_list(file.path(), 1, tk, message) : nullptr;
    free_d_string(message);
    return m;
}

// Built once: the summariser is read-only during runs.
summarizer *small_summarizer()
{
    static summarizer sum{};
    static bool built = false;
    if (!built) {
        // Set before the work, so a failed build is not repeated for each input.
        built = true;
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        sum.tokenizer = ascii_gram_tokenizer_o();
        if (sum.tokenizer != nullptr) {
            sum.tokenizer->count++;
            sum.concept_matcher = matcher_of("river,RIVER\nflood,FLOOD\nbridge,BRIDGE|30\ncouncil,COUNCIL\n", sum.tokenizer);
            sum.special_matcher = matcher_of("mayor,7\nhowever,3\nalso,4\nrumour,9\nin short,1\n", sum.tokenizer);
        }
    }
    // The special matcher is not required: without it the runs go on with the concepts alone.
    return sum.tokenizer != nullptr && sum.concept_matcher != nullptr ? &sum : nullptr;
}

// Traps on a broken selection first, then calls the readers, of which only the limited summary has
// its answer checked.
void check(const std::string &text, const summarizer_result *result, const summarizer_context *context,
           const summarizer *sum, summarizer_engine *engine)
{
    const summarizer_internal *state = result->state;
    if (result->nb_sentences > state->nb_sentences)
        __builtin_trap();
    // Starting below 0 lets sentence 0 come first, and asking for a strict rise proves order and
    // distinctness together: 0, 2, 5 passes, 0, 2, 2 traps. It also rejects negative numbers
    // before the unsigned comparison.
    int64_t previous = -1;
    for (uint32_t j = 0; j < result->nb_sentences; j++) {
        const int32_t s = get_at_dl_tab(result->sentence_ids, j);
        const int32_t start = get_at_dl_tab(result->starts, j), end = get_at_dl_tab(result->ends, j);
        // An end equal to the text's size is accepted: with 40 bytes, 40 passes and 41 traps. A
        // negative end turns into a huge unsigned value and traps too.
        if (s <= previous || uint32_t(s) >= state->nb_sentences || start < 0 || uint64_t(end) >= text.size() + 1)
            __builtin_trap();
        previous = s;
    }
    for (uint32_t row = 0; row < get_nb_ids_summarizer_context(context); row++) {
        // Column 0 of a row holds its count, and the columns after it hold places in the
        // selection, not sentence numbers. A row 2, 0, 3 means the first and fourth selected
        // sentences.
        const uint32_t n = uint32_t(get_at_dl2_tab(result->lists, row, 0));
        if (n > result->nb_sentences)
            __builtin_trap();
        for (uint32_t k = 0; k < n; k++)
            if (uint32_t(get_at_dl2_tab(result->lists, row, k + 1)) >= result->nb_sentences)
                __builtin_trap();
    }
    d_string *out = init_d_string(64);
    d_strings *lines = init_d_strings(10);
    dl_tab *positions = init_dl_tab(10);
    df_tab *weights = init_df_tab(10);
    if (out != nullptr && lines != nullptr && positions != nullptr && weights != nullptr) {
        // The readers take a result they may change, hence the casts.
        get_string_summarizer_result(out, 1, sum, context, engine, const_cast<summarizer_result *>(result));
        get_sentences_summarizer_result(out, 2, sum, context, engine, const_cast<summarizer_result *>(result));
        const uint32_t n = get_summary_with_info_at_summarizer_result(lines, 2, positions, weights, sum, context, engine,
                                                                      const_cast<summarizer_result *>(result));
        // Each sentence counts one more for a separator, and the last needs none, so the joined
        // length is one less than the sum. Sentences of 60 and 58 give 120, so 119, which passes;
        // 60 and 59 give 120 and trap. With no sentences the subtraction would wrap, so that case
        // is left out.
        uint64_t used = 0;
        for (uint32_t k = 0; k < n; k++)
            used += strlen(get_at_d_strings(nullptr, lines, k)) + 1;
        if (n > 0 && used - 1 > kLimit - 1)
            __builtin_trap();
        uint32_t start = 0, end = 0, weight = 0;
        // Goes one past the last paragraph on purpose: a number out of range must be survived as
        // well.
        for (uint32_t p = 0; p <= get_nb_paragraph_summarizer_result(result); p++)
            get_top_sentence_summarizer_result(&start, &end, &weight, p, result);
        uint32_t count = 0;
        get_keywords_summarizer_result(&count, result);
        get_sentence_weight_summarizer_result(1, 0, context, result);
    }
    free_df_tab(weights);
    free_dl_tab(positions);
    rm_d_strings(lines, 0);
    free_d_string(out);
}

}  // namespace

QV_FUZZ_TARGET(summarizer_run)
{
    qv_fuzz::quiet_errors();
    summarizer *sum = small_summarizer();
    if (sum == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    summarizer_context *context = init_summarizer_context();
    summarizer_engine *engine = init_summarizer_engine();
    summarizer_result *result = init_summarizer_result();
    // Only the text is set and the rest is zero. The object is on the stack, so at the end its
    // text is freed by itself.
    summarizer_input input{};  // plain text as given
    // The copy ends at the first NUL, so bytes behind it are never summarised.
    input.text = strdup_d_string(text.c_str());
    if (context != nullptr && engine != nullptr && result != nullptr && input.text != nullptr) {
        // Id 1 has a sentence count only, while id 2 has a character limit and a sentence count
        // together. All settings come before the first run.
        set_sent_length_summarizer_context(context, 1, 3);
        set_char_length_summarizer_context(context, 2, kLimit, 0);
        set_sent_length_summarizer_context(context, 2, 6);
        set_extract_paragraph_summaries_context(context, 1);
        set_extract_keywords_summarizer_context(context, 4);
        get_sentence_info_summarizer_context(context, 1);
        for (int run = 0; run < 2; run++) {  // the second run reuses the engine and the result
            compute_summarizer(result, &input, sum, context, engine, 1, 0);
            // Checked inside the loop because the next run writes into the same result.
            check(text, result, context, sum, engine);
        }
    }
    free_d_string(input.text);
    rm_summarizer_result(result, 0);
    rm_summarizer_engine(engine, 0);
    rm_summarizer_context(context, 0);
    return 0;
}

QV_FUZZ_SEEDS(summarizer_run)
{
    std::string paragraphs;
    // A blank line follows sentences 3, 7 and 11, which makes three paragraphs of four. The
    // numbers vary the lengths around the limit: the first two sentences join to 46 + 1 + 49 = 96
    // characters, and a third would bring 146.
    for (int i = 0; i < 12; i++)
        paragraphs += "The river flood reached bridge number " + std::to_string(i * 1000) + " today.\n" +
                      (i % 4 == 3 ? "\n" : "");
    sink.add(paragraphs);
    // Every entry of the special matcher occurs here, some with a capital, along with a hyphenated
    // word and a number with commas.
    sink.add("The mayor spoke about the flood at length today. However, the council did not agree at all.\n\n"
             "A rumour said the bridge would close for a year. In short the river was the whole story here.\n"
             "Also the well-known council met on 1,000,000 separate evenings this year.");
    sink.add("\"A long quotation about the river that goes on and on\" was heard. Copyright 2020 nobody at all.");
    // The length is given because the text would otherwise stop at the NUL; the document proper is
    // the first 54 characters.
    sink.add(std::string("River bridge council flood river bridge council flood.\0hidden", 62));
}
