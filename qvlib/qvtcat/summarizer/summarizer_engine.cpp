// summarizer_engine: the per-thread scratch of summary runs, made and released as one.
#include "qvtcat/summarizer/summarizer_engine.h"

#include "qvltk/ltk_engine.h"
#include "qvfs/algo/p_engine.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/keyed_heaps.h"

namespace {

// Members are null while a refused init_ unwinds. Each goes back with its own owner tag: an
// engine tagged by its holder does not tag the members it made for itself.
void free_parts_summarizer_engine(summarizer_engine *engine)
{
    release_own_part_tx(engine->pool, rm_dt_engine);
    release_own_part_tx(engine->tag_engine, rm_tag_engine);
    release_own_part_tx(engine->ltk_engine, rm_ltk_engine);
    release_own_part_tx(engine->p_engine, rm_p_engine);
    release_own_part_tx(engine->htagger_engine, rm_htagger_engine);
    release_own_part_tx(engine->summary_texts, rm_d_strings);
    release_own_part_tx(engine->old_concepts, rm_hash_string);
    release_own_part_tx(engine->selection_heap, rm_long_info_heap);
    // Null also in a complete engine when no run asked for the keyword alphabet, so this release
    // meets null outside a refused init_ as well.
    release_own_part_tx(engine->keywords, rm_alph_o);
    // The one member released without an rm_ function, so no owner tag is matched for it.
    free_d_ustring(engine->ucs2);
    release_own_part_tx(engine->first_mentions, rm_hash_string);
    release_own_part_tx(engine->sentence_concepts, rm_hash_string);
    release_own_part_tx(engine->tx_context, rm_tx_context);
    release_own_part_tx(engine->tx_engine, rm_tx_engine);
    release_own_part_tx(engine->tx_result, rm_tx_result);
    // The record goes last because the releases above read their pointers from it.
    qv_free(engine);
}

}  // namespace

// Makes every eager member first and tests them together afterwards, so one refused allocation
// does not stop the later ones from being tried. The caller gets either a complete engine or null.
summarizer_engine *init_summarizer_engine()
{
    // Zeroed memory matters here: the keyword alphabet, owner tag, use count and picker position
    // are not set below and start as null or 0. A new engine therefore answers to owner 0 until
    // its holder tags it.
    auto *engine = static_cast<summarizer_engine *>(qv_alloc0(sizeof(summarizer_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->pool = init_dt_engine();
    engine->tag_engine = init_tag_engine();
    engine->ltk_engine = init_ltk_engine();
    engine->p_engine = init_p_engine();
    engine->htagger_engine = init_htagger_engine();
    engine->summary_texts = init_d_strings(SUMMARIZER_SUMMARY_TEXTS);
    engine->old_concepts = init_hash_string(SUMMARIZER_OLD_CONCEPTS, 0);
    engine->selection_heap = init_max_long_info_heap(SUMMARIZER_SELECTION_HEAP);
    engine->ucs2 = init_d_ustring(SUMMARIZER_UCS2_BUFFER);
    engine->first_mentions = init_hash_string(SUMMARIZER_WORD_SETS, 0);
    engine->sentence_concepts = init_hash_string(SUMMARIZER_WORD_SETS, 0);
    engine->tx_context = init_tx_context();
    engine->tx_engine = init_tx_engine();
    engine->tx_result = init_tx_result();
    // A member added to the constructor calls above also belongs in this test and in
    // free_parts_summarizer_engine; otherwise a refused one goes unnoticed or a made one leaks.
    if (engine->pool == nullptr || engine->tag_engine == nullptr || engine->ltk_engine == nullptr ||
        engine->p_engine == nullptr || engine->htagger_engine == nullptr || engine->summary_texts == nullptr ||
        engine->old_concepts == nullptr || engine->selection_heap == nullptr || engine->ucs2 == nullptr ||
        engine->first_mentions == nullptr || engine->sentence_concepts == nullptr || engine->tx_context == nullptr ||
        engine->tx_engine == nullptr || engine->tx_result == nullptr) {
        free_parts_summarizer_engine(engine);
        return nullptr;
    }
    // Name patterns only give positions: no analysis strings, no tagging pass.
    set_showanalysis_tx_context(engine->tx_context, 0);
    set_tagging_tx_context(engine->tx_context, 0);
    return engine;
}

void rm_summarizer_engine(summarizer_engine *engine, int32_t owner)
{
    // A differing owner returns before the use count is touched, so it cannot use up another
    // holder's release.
    if (engine == nullptr || engine->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use: a new engine at 0 is freed by the first call, while
    // one at 3 goes to 2, then 1, and is freed by the third. The plain decrement relies on the
    // engine staying with one thread.
    if (engine->ref_count >= 2) {
        engine->ref_count--;
        return;
    }
    free_parts_summarizer_engine(engine);
}

alph_o *keyword_alphabet_summarizer_engine(summarizer_engine *engine)
{
    if (engine->keywords != nullptr)
        return engine->keywords;
    hash_string *table = init_hash_string(SUMMARIZER_KEYWORD_BUCKETS, 0);
    if (table == nullptr)
        return nullptr;
    // The table is still only local here, so a refusal frees it and leaves keywords null, which
    // lets the next call start afresh.
    if (!set_id_mapping_hash_string(table)) {
        free_hash_string(table);
        return nullptr;
    }
    // The shell takes the table's one use, so its rm slot frees the table with it.
    engine->keywords = hash_string_to_alph_o(table);
    // Without a shell nothing has taken the table over, so it is freed here and the null just
    // stored is returned.
    if (engine->keywords == nullptr)
        free_hash_string(table);
    return engine->keywords;
}
