// summarizer_context: the option record of summary runs, its id table and its cut-offs.
#include "qvtcat/summarizer/summarizer_context.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/shared_uses.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"

namespace {

void free_parts_summarizer_context(summarizer_context *context)
{
    free_hash_long(context->cutoffs);
    if (context->cutoff_heap != nullptr)
        rm_long_info_heap(context->cutoff_heap, context->cutoff_heap->owner);
    free_dl_tab(context->ids);
    free_dl_tab(context->char_lengths);
    free_dl_tab(context->word_compress);
    free_dl_tab(context->sent_lengths);
    qv_free(context);
}

// Grows the four tables to hold row before anything is stored, so that a refused growth
// leaves every table as it was and a row is never half written.
bool reserve_row_summarizer_context(summarizer_context *context, uint32_t row)
{
    return dl_tab_adapt_size(context->ids, row + 1) && dl_tab_adapt_size(context->char_lengths, row + 1) &&
           dl_tab_adapt_size(context->word_compress, row + 1) && dl_tab_adapt_size(context->sent_lengths, row + 1);
}

int32_t stored(uint32_t value)
{
    return static_cast<int32_t>(value);
}

uint32_t read_at(const dl_tab *table, uint32_t row)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, row));
}

// The id's row, added with the context's defaults when it has none; QV_NONE when memory ran
// out. The setters then overwrite only the lengths they were given.
uint32_t row_for_id(summarizer_context *context, int32_t id)
{
    uint32_t row = find_id_summarizer_context(context, id);
    if (row != QV_NONE)
        return row;
    row = context->nb_ids;
    if (!reserve_row_summarizer_context(context, row))
        return QV_NONE;
    set_at_dl_tab(context->ids, row, id);
    set_at_dl_tab(context->char_lengths, row, stored(context->default_char_length));
    set_at_dl_tab(context->word_compress, row, stored(context->default_word_compress));
    set_at_dl_tab(context->sent_lengths, row, stored(context->default_sent_length));
    context->nb_ids++;
    return row;
}

}  // namespace

summarizer_context *init_summarizer_context()
{
    auto *context = static_cast<summarizer_context *>(qv_alloc0(sizeof(summarizer_context)));
    if (context == nullptr)
        return nullptr;
    context->default_char_length = SUMMARIZER_NO_LIMIT;
    context->default_sent_length = SUMMARIZER_NO_LIMIT;
    context->special_factor = SUMMARIZER_SPECIAL_FACTOR;
    context->cutoffs = init_hash_long(SUMMARIZER_CUTOFF_BUCKETS);
    context->cutoff_heap = init_max_long_info_heap(SUMMARIZER_CUTOFF_HEAP);
    context->ids = init_dl_tab(SUMMARIZER_ID_ROWS);
    context->char_lengths = init_dl_tab(SUMMARIZER_ID_ROWS);
    context->word_compress = init_dl_tab(SUMMARIZER_ID_ROWS);
    context->sent_lengths = init_dl_tab(SUMMARIZER_ID_ROWS);
    if (context->cutoffs == nullptr || context->cutoff_heap == nullptr || context->ids == nullptr ||
        context->char_lengths == nullptr || context->word_compress == nullptr || context->sent_lengths == nullptr) {
        free_parts_summarizer_context(context);
        return nullptr;
    }
    return context;
}

summarizer_context *get_default_context_summarizer(const summarizer * /*summariser*/)
{
    return init_summarizer_context();
}

void rm_summarizer_context(summarizer_context *context, int32_t owner)
{
    if (context == nullptr || context->owner != owner)
        return;
    // Threads that share a context may give it back at once: the last use frees it.
    if (drop_shared_use(context->ref_count, true))
        free_parts_summarizer_context(context);
}

uint32_t find_id_summarizer_context(const summarizer_context *context, int32_t id)
{
    for (uint32_t row = 0; row < context->nb_ids; row++)
        if (get_at_dl_tab(context->ids, row) == id)
            return row;
    return QV_NONE;
}

int set_char_length_summarizer_context(summarizer_context *context, int32_t id, uint32_t char_length,
                                       uint32_t word_compress)
{
    const uint32_t row = row_for_id(context, id);
    if (row == QV_NONE)
        return 0;
    set_at_dl_tab(context->char_lengths, row, stored(char_length));
    set_at_dl_tab(context->word_compress, row, stored(word_compress));
    return 1;
}

int set_sent_length_summarizer_context(summarizer_context *context, int32_t id, uint32_t nb_sentences)
{
    const uint32_t row = row_for_id(context, id);
    if (row == QV_NONE)
        return 0;
    set_at_dl_tab(context->sent_lengths, row, stored(nb_sentences));
    return 1;
}

uint32_t get_nb_ids_summarizer_context(const summarizer_context *context)
{
    return context->nb_ids;
}

int32_t get_id_at_summarizer_context(const summarizer_context *context, uint32_t row)
{
    return get_at_dl_tab(context->ids, row);
}

uint32_t get_char_length_at_summarizer_context(const summarizer_context *context, uint32_t row)
{
    return read_at(context->char_lengths, row);
}

uint32_t get_word_compress_at_summarizer_context(const summarizer_context *context, uint32_t row)
{
    return read_at(context->word_compress, row);
}

uint32_t get_sent_length_at_summarizer_context(const summarizer_context *context, uint32_t row)
{
    return read_at(context->sent_lengths, row);
}

int set_sentence_cutoff_nb_sentence(summarizer_context *context, uint32_t cutoff, uint32_t nb_sentences)
{
    // The table refuses infos from QV_NONE on as an error; a count that large means every
    // sentence, as the ids' default count does, and no document has QV_NONE - 1 of them.
    nb_sentences = std::min(nb_sentences, SUMMARIZER_NO_LIMIT - 1);
    if (add_elt_hash_long(context->cutoffs, stored(cutoff), nb_sentences) == 0)
        return 0;
    return push_long_info_heap(context->cutoff_heap, cutoff, stored(nb_sentences)) != 0;
}

uint32_t get_cutoffs_summarizer_context(const summarizer_context *context, dl_tab *values, dl_tab *counts)
{
    const long_info_heap *heap = context->cutoff_heap;
    std::vector<uint32_t> keys;
    keys.reserve(heap->nb_elts);
    for (uint32_t i = 0; i < heap->nb_elts; i++)
        keys.push_back(read_at(heap->keys, i));
    std::sort(keys.begin(), keys.end(), std::greater<>());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Grown before anything is written, so a refusal is said, not a count over empty rows.
    auto n = static_cast<uint32_t>(keys.size());
    if ((values != nullptr && !dl_tab_adapt_size(values, n)) || (counts != nullptr && !dl_tab_adapt_size(counts, n)))
        return QV_NONE;
    for (uint32_t i = 0; i < n; i++) {
        if (values != nullptr)
            set_at_dl_tab(values, i, stored(keys[i]));
        if (counts != nullptr)
            set_at_dl_tab(counts, i, stored(get_info_hash_long(stored(keys[i]), context->cutoffs)));
    }
    return n;
}

void set_with_pos_summarizer_context(summarizer_context *context, int32_t flag)
{
    context->with_pos = flag;
}

void set_extract_paragraph_summaries_context(summarizer_context *context, int32_t flag)
{
    context->paragraph_summaries = flag;
}

void set_sent_percent_summarizer_context(summarizer_context *context, uint32_t percent)
{
    context->sent_percent = percent;
}

void set_default_char_length_summarizer_context(summarizer_context *context, uint32_t char_length)
{
    context->default_char_length = char_length;
}

void set_default_sent_length_summarizer_context(summarizer_context *context, uint32_t nb_sentences)
{
    context->default_sent_length = nb_sentences;
}

void set_default_word_compress_summarizer_context(summarizer_context *context, uint32_t word_compress)
{
    context->default_word_compress = word_compress;
}

void set_extract_keywords_summarizer_context(summarizer_context *context, int32_t n)
{
    context->extract_keywords = n != 0;
    context->nb_keywords = n;
}

void get_sentence_info_summarizer_context(summarizer_context *context, int32_t flag)
{
    context->sentence_info = flag;
}

uint32_t get_nb_sentences_summarizer_context(const summarizer_context *context, uint32_t nb_doc_sentences)
{
    uint32_t n = 0;
    // The largest cut-off is read where it stands: taking it off the heap would make the
    // next run with this context select differently, and a context shared between threads
    // would be written by each run.
    if (!eo_long_info_heap(context->cutoff_heap)) {
        int32_t ignored = 0;
        uint32_t cutoff = top_long_info_heap(context->cutoff_heap, &ignored);
        n = get_info_hash_long(stored(cutoff), context->cutoffs);
    } else {
        for (uint32_t row = 0; row < context->nb_ids; row++)
            n = std::max(n, get_sent_length_at_summarizer_context(context, row));
    }
    if (context->sent_percent != 0) {
        float share = static_cast<float>(nb_doc_sentences) * static_cast<float>(context->sent_percent) / 100.0f;
        double rounded = static_cast<double>(share) + 0.5;
        // A percent far above 100 asks for more sentences than can be counted: all of them.
        n = rounded < static_cast<double>(SUMMARIZER_NO_LIMIT) ? static_cast<uint32_t>(rounded) : SUMMARIZER_NO_LIMIT;
    }
    return n;
}
