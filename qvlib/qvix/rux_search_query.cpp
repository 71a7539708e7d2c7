// The search query's record: life cycle and the concordance paths.
#include "qvix/rux_search_query.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "zade/trie.h"

namespace {

// Shared by creation and clearing, so a reused record shows the same display settings as a new
// one.
void set_ccd_defaults(rux_search_query *query)
{
    query->ccd_line_width = RUX_CCD_LINE_WIDTH;
    query->ccd_prev_words = RUX_CCD_PREV_WORDS;
    query->ccd_next_words = RUX_CCD_NEXT_WORDS;
    query->ccd_nb_shown = RUX_CCD_NB_SHOWN;
    query->ccd_max_lines = RUX_CCD_MAX_LINES;
    query->ccd_max_lines_per_word = RUX_CCD_MAX_LINES_PER_WORD;
    query->ccd_disp = RUX_CCD_DISP;
}

}  // namespace

rux_search_query *init_rux_search_query()
{
    auto *query = static_cast<rux_search_query *>(qv_alloc0(sizeof(rux_search_query)));
    if (query == nullptr)
        return nullptr;
    query->ccd_trie = init_trie(100);
    query->field_row = init_d_string(100);
    query->term_weights = init_df_tab(100);
    query->term_types = init_dl_tab(100);
    // The four containers are tested together; on failure rm_rux_search_query gets the partly
    // filled record, in which whatever could not be made is null.
    if (query->ccd_trie == nullptr || query->field_row == nullptr || query->term_weights == nullptr ||
        query->term_types == nullptr) {
        rm_rux_search_query(query, 0);
        return nullptr;
    }
    set_ccd_defaults(query);
    // With from left at 0 by the zeroed allocation, a request that names no ranks has FROM 0 and
    // TO 10.
    query->to = 10;
    // Clearing does not touch this setting, so a value the owner of the record sets once holds for
    // its later requests.
    query->ccd_wanted = 1;
    return query;
}

// Empties the containers without freeing them, so they must exist: the record has to come from
// init_rux_search_query.
void clear_rux_search_query(rux_search_query *query)
{
    query->kind = RUX_QUERY_NONE;
    clear_trie(query->ccd_trie);
    query->nb_ccd_paths = 0;
    // The bytes are wiped as well as the length reset, so that a field marked by the last request
    // does not still read as "1".
    clean_d_string(query->field_row);
    set_last_char_pos_d_string(query->field_row, 0);
    set_ccd_defaults(query);
    query->nb_terms = 0;
    clear_df_tab(query->term_weights);
    clear_dl_tab(query->term_types);
    query->nb_types = 0;
    query->rel_cosine = 0;
    query->rel_proximity = 0;
    query->rel_position = 0;
    query->rel_density = 0;
    query->rel_freshness = 0;
    query->from = 0;
    query->to = 10;
    query->blndisp = 0;
    // The expression belongs to the worker's pool, so the pointer is dropped and not freed.
    query->sort_expression = nullptr;
    // Creation leaves this string null, so it is emptied only when something has made it since.
    if (query->sort_field != nullptr)
        clear_d_string(query->sort_field);
}

void rm_rux_search_query(rux_search_query *query, int32_t owner)
{
    if (query == nullptr)
        return;
    rm_trie(query->ccd_trie, owner);
    free_d_string(query->field_row);
    free_df_tab(query->term_weights);
    free_dl_tab(query->term_types);
    free_d_string(query->sort_field);
    qv_free(query);
}

uint32_t add_ccd_path_rux_search_query(rux_search_query *query, const int32_t *ids, uint32_t n)
{
    const uint32_t number = add_long_path_trie(query->ccd_trie, ids, n);
    // A path that could not be added is not counted; the caller sees 0, which is no valid path
    // number.
    if (number != 0)
        query->nb_ccd_paths++;
    return number;
}
