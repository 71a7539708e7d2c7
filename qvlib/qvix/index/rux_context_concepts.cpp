// rux_context: the concepts of a formatted context that a question asks for, handed to the
// question-answering result.
#include <algorithm>
#include <vector>

#include "qvix/index/rux_alph.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_context.h"
#include "qvqa/qa_result_concepts.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// Scans the formatted entries left to right and hands each concept the filter admits to the
// result, with its name and the term ids under its span. The scan relies on every concept being a
// pair of equal entries placed before its tokens, so an unformatted record is refused.
bool admits(const rux_concept_filter *filter, uint32_t symbol)
{
    // A symbol at or past mask_size is not admitted, and the mask is not read when all is set.
    return filter->all || (symbol < filter->mask_size && filter->mask[symbol] != 0);
}

}  // namespace

int extract_concepts_rux_context(qa_result_concepts *concepts, const rux_context *c, uint32_t doc, uint32_t cid,
                                 const rux_concept_filter *filter, const rux *index, rux_engine *)
{
    if (!c->formatted) {
        QV_RAISE(QV_ERR_WARNING, "Non formatted concept");
        return 0;
    }
    int added = 0;
    std::vector<uint32_t> ids;
    for (uint32_t e = 0; e < c->nb_entries;) {
        if (c->concept_flags->buff[e] != static_cast<char>(RUX_CONCEPT_ENTRY)) {
            e++;
            continue;
        }
        const auto symbol = static_cast<uint32_t>(get_at_dl_tab(c->entry_symbols, e));
        if (admits(filter, symbol)) {
            // The tokens of its span, stacked pairs passed over; a span running past the
            // record stops at its end.
            ids.clear();
            const uint64_t span_end = std::min<uint64_t>(concept_span_end_rux_context(c, e), c->nb_entries);
            // For entries A A B B t0 t1, with skips 2 and 1, A gathers t0 and t1, then B gathers
            // t0.
            for (uint64_t t = e + 2; t < span_end; t++)
                if (c->token_flags->buff[t] != 0)
                    ids.push_back(static_cast<uint32_t>(get_at_dl_tab(c->entry_symbols, static_cast<uint32_t>(t))));
            ids.push_back(RUX_END_OF_IDS);
            const char *name = index != nullptr && index->alph != nullptr ? get_string_rux_alph(index->alph, symbol)
                                                                          : nullptr;
            added += add_concept_match_qa_result_concepts(concepts, symbol, name, ids.data(), doc, cid);
        }
        // Steps over the pair only, not the span, so concepts starting inside it are still
        // visited.
        e += 2;
    }
    return added;
}
