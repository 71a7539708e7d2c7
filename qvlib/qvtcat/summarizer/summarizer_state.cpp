/*
 * Builds, empties, shares and frees the working record of a summary run, and answers reads of its
 * sentences, weights and paragraphs. The record is created once with all of its tables, emptied
 * between runs with its settings left in place, and released through a use count and an owner tag.
 * Sentence reads are bounded by nb_sentences, and the sizing and numbering of sentences within a
 * paragraph by nb_paragraphs, so whoever fills the tables must set those counts as well.
 */
#include "qvtcat/summarizer/summarizer_state.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_string.h"

namespace {

// Frees the tables but not the record itself, which both callers do next with qv_free. It also
// runs on a partly built record, so some of the pointers may be null.
void free_tables_summarizer_internal(summarizer_internal *s)
{
    rm_d_strings(s->sentences, 0);
    rm_d_strings(s->sentence_infos, 0);
    free_dl_tab(s->starts);
    free_dl_tab(s->ends);
    free_dl_tab(s->lengths);
    free_dl_tab(s->paragraphs);
    free_dl_tab(s->keyword_pairs);
    rm_d_strings(s->keyword_texts, 0);
    free_dl_tab(s->matches_per_sentence);
    rm_hash_string(s->concepts, 0);
    free_dl_tab(s->concept_weights);
    free_dl_tab(s->sentence_weights);
    free_dl_tab(s->code_counts);
    free_dl2_tab(s->codes);
    free_dl_tab(s->selection);
    rm_hash_string(s->names, 0);
}

}  // namespace

summarizer_internal *init_summarizer_internal()
{
    // Zeroed memory leaves the use count, the owner tag and the counters at 0, so a new record
    // answers to owner 0 and its first release frees it.
    auto *s = static_cast<summarizer_internal *>(qv_alloc0(sizeof(summarizer_internal)));
    if (s == nullptr)
        return nullptr;
    s->sentences = init_d_strings(SUMMARIZER_TABLE_ROOM);
    s->sentence_infos = init_d_strings(SUMMARIZER_TABLE_ROOM);
    s->starts = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->ends = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->lengths = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->paragraphs = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->keyword_pairs = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->keyword_texts = init_d_strings(SUMMARIZER_TABLE_ROOM);
    s->matches_per_sentence = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->concepts = init_hash_string(SUMMARIZER_CONCEPT_TABLE_SIZE, 0);
    s->concept_weights = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->sentence_weights = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->code_counts = init_dl_tab(SUMMARIZER_TABLE_ROOM);
    s->codes = init_dl2_tab(SUMMARIZER_TABLE_ROOM);
    s->selection = init_dl_tab(SUMMARIZER_SELECTION_ROOM);
    s->names = init_hash_string(SUMMARIZER_NAME_TABLE_SIZE, 1);
    s->keyword_texts_on = 1;
    s->min_paragraph = SUMMARIZER_MIN_PARAGRAPH;
    s->weight_margin = SUMMARIZER_WEIGHT_MARGIN;
    s->next_margin = SUMMARIZER_NEXT_MARGIN;
    // The allocations are checked together at the end. The id mapping is switched on last in the
    // chain, so it is reached only when concepts exists; if it fails, the whole record is given
    // up.
    if (s->sentences == nullptr || s->sentence_infos == nullptr || s->starts == nullptr || s->ends == nullptr ||
        s->lengths == nullptr || s->paragraphs == nullptr || s->keyword_pairs == nullptr ||
        s->keyword_texts == nullptr || s->matches_per_sentence == nullptr || s->concepts == nullptr ||
        s->concept_weights == nullptr || s->sentence_weights == nullptr || s->code_counts == nullptr ||
        s->codes == nullptr || s->selection == nullptr || s->names == nullptr ||
        set_id_mapping_hash_string(s->concepts) != 1) {
        free_tables_summarizer_internal(s);
        qv_free(s);
        return nullptr;
    }
    return s;
}

// Leaves count, owner, keyword_texts_on, min_paragraph and the two margins alone, so settings
// changed on a record carry over into its next run.
void clear_summarizer_internal(summarizer_internal *s)
{
    if (s == nullptr)
        return;
    s->nb_sentences = 0;
    clear_d_strings(s->sentences);
    clear_d_strings(s->sentence_infos);
    clear_dl_tab(s->starts);
    clear_dl_tab(s->ends);
    clear_dl_tab(s->lengths);
    s->nb_paragraphs = 0;
    clear_dl_tab(s->paragraphs);
    s->nb_keyword_pairs = 0;
    clear_dl_tab(s->keyword_pairs);
    clear_d_strings(s->keyword_texts);
    clear_dl_tab(s->matches_per_sentence);
    clear_hash_string(s->concepts);
    clear_dl_tab(s->concept_weights);
    clear_dl_tab(s->sentence_weights);
    clear_dl_tab(s->code_counts);
    clear_dl2_tab(s->codes);
    clear_dl_tab(s->selection);
    s->nb_selected = 0;
    clear_hash_string(s->names);
}

void rm_summarizer_internal(summarizer_internal *s, int32_t owner)
{
    if (s == nullptr || s->owner != owner)
        return;
    // A count of 0, as init leaves it, and a count of 1 both mean the last holder; a count of 3
    // drops to 2 and the tables stay.
    if (s->count > 1) {
        s->count--;
        return;
    }
    free_tables_summarizer_internal(s);
    qv_free(s);
}

char *get_sentence_summarizer_internal(d_string *string, uint32_t i, const summarizer_internal *s)
{
    if (i >= s->nb_sentences) {
        clear_d_string(string);
        return get_buff_d_string(string);
    }
    return get_at_d_strings(string, s->sentences, i);
}

uint32_t get_sentence_weight_summarizer_internal(uint32_t i, const summarizer_internal *s)
{
    if (i >= s->nb_sentences)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(s->sentence_weights, i));
}

uint32_t get_sent_weight_summarizer_internal(const summarizer_internal *s, uint32_t i)
{
    if (i >= s->nb_sentences)
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(s->sentence_weights, i));
}

// Paragraph p takes two neighbouring entries, so paragraph 3 is read from entries 6 and 7.
uint32_t get_par_first_summarizer_internal(uint32_t p, const summarizer_internal *s)
{
    return static_cast<uint32_t>(get_at_dl_tab(s->paragraphs, 2 * p));
}

uint32_t get_par_last_summarizer_internal(uint32_t p, const summarizer_internal *s)
{
    return static_cast<uint32_t>(get_at_dl_tab(s->paragraphs, 2 * p + 1));
}

uint32_t get_nb_sent_in_par_summarizer_internal(uint32_t p, const summarizer_internal *s)
{
    if (p >= s->nb_paragraphs)
        return 0;
    return get_par_last_summarizer_internal(p, s) - get_par_first_summarizer_internal(p, s) + 1;
}

uint32_t get_sent_id_in_par_summarizer_internal(uint32_t p, uint32_t k, const summarizer_internal *s)
{
    if (p >= s->nb_paragraphs)
        return QV_NONE;
    // Added in 64 bits so that a huge k cannot wrap back into the paragraph. With first 4 and last
    // 6, k = 2 gives 6 and k = 3 gives 7, which is past the end; in 32 bits k = 4294967295 would
    // wrap to 3.
    uint64_t id = static_cast<uint64_t>(get_par_first_summarizer_internal(p, s)) + k;
    if (id > get_par_last_summarizer_internal(p, s))
        return QV_NONE;
    return static_cast<uint32_t>(id);
}
