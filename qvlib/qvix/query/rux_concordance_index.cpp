// Snippets of a virtual document of a loaded index: its documents, their fields and texts
// come from the index; the walk over the texts is rux_concordance_snippets.cpp.
#include <algorithm>
#include <cstdio>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/query/rux_concordance_snippets.h"
#include "qvix/query/rux_search_query.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

const char kNoLock[] = "can't init the lock for concordance\n";

struct term_lookup {
    rux_alph *alph;
    rux_engine *engine;
};

// Query workers only read the word table: nothing is added, the word is already lowercased.
uint32_t index_term_id(char *word, void *context)
{
    const auto *lookup = static_cast<const term_lookup *>(context);
    return lookup->alph == nullptr ? QV_NONE : get_id_rux_alph(lookup->alph, word, 0, 0, 0, lookup->engine);
}

}  // namespace

uint64_t get_concordance_rux_concordance(d_string *out, uint32_t vdoc, const rux *index,
                                         const rux_search_query *query, rux_engine *engine)
{
    clear_d_string(out);
    if (query->ccd_disp != 1 && query->ccd_disp != 2)
        return 0;
    const rux_concordance *ccd = index->concordance;
    const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
    const uint32_t *first_doc = get_first_doc_id_rux(index);
    const uint32_t *field_of_doc = get_type_rux(index);
    if (ccd == nullptr || ccd->coder == nullptr || vdoc >= nb_vdocs || first_doc == nullptr)
        return 0;
    if (ccd->map == nullptr && !init_rux_concordance_lock()) {
        qv_diag_text(QV_DIAG_PROGRESS, kNoLock);
        QV_RAISE(QV_ERR_ERROR, kNoLock);
        return 0;
    }
    // Bounded by the document count whatever the table says, so no column is read past its end.
    const uint32_t nb_docs = get_nb_docs_rux(index);
    const uint32_t from = first_doc[vdoc];
    const uint32_t to = std::min(vdoc + 1 < nb_vdocs ? first_doc[vdoc + 1] : nb_docs, nb_docs);
    term_lookup lookup{index->alph, engine};
    rux_ccd_walk walk(query, {get_tokenizer_o_rux(index), to_lower_case_d_string_rux, index_term_id, &lookup});
    if (walk.terms.tokenizer == nullptr)
        return 0;
    d_string *text = init_d_string(1000);
    if (text == nullptr)
        return 0;
    for (uint32_t doc = from; doc < to; doc++) {
        if (query->kind == RUX_QUERY_FSEARCH &&
            (field_of_doc == nullptr || get_at_d_string(query->field_row, field_of_doc[doc]) == 0))
            continue;   // a field the request did not name
        if (get_text_rux_concordance(text, ccd, doc, engine) == 0)
            continue;
        const char *body = get_buff_d_string(text);
        if ((query->ccd_disp == 1 ? get_one_line_concordance_rux_concordance(out, body, &walk)
                                  : get_concordance_rux_concordance_2(out, body, &walk)) != 0)
            break;
    }
    free_d_string(text);
    return finish_concordance_rux_concordance(out);
}
