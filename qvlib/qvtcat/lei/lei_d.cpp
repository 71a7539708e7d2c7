// The engine record: release and the accessors that find a tokenizer or tagger on the
// engine itself, in an engine set's base member or in the concept extractor.
#include "qvtcat/lei/lei_d.h"

#include <initializer_list>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/d_tabs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

lei *init_lei()
{
    return static_cast<lei *>(qv_alloc0(sizeof(lei)));
}

void free_rule_arrays_lei(lei *engine)
{
    for (uint32_t **array : {&engine->rule_starts, &engine->rule_lengths, &engine->element_inputs,
                             &engine->element_outputs, &engine->element_ops, &engine->element_weights}) {
        qv_free(*array);
        *array = nullptr;
    }
    rm_fsobject(engine->rule_fso);
    engine->rule_fso = nullptr;
}

void rm_lei(lei *engine, int32_t owner)
{
    if (!last_use_lei(engine, owner))
        return;
    rm_lei_set(engine->set, 0);
    rm_tokenizer_o(engine->tokenizer, 0);
    rm_sentence_tkzo(engine->sentence_tokenizer, 0);
    rm_mdic(engine->mdic, 0);
    rm_hntagger(engine->hntagger, 0);
    rm_alph_o(engine->alphabet, 0);
    free_rule_arrays_lei(engine);
    rm_concepts(engine->concepts, 0);
    rm_ssem_db(engine->ssem_db, 0);
    rm_lei_fst_rules(engine->fst_rules, 0);
    rm_lei_history(engine->history, 0);
    rm_light_concepts(engine->light_concepts, 0);
    qv_free(engine);
}

int set_threadid_lei(lei *engine, int32_t owner)
{
    if (engine != nullptr)
        engine->owner = owner;
    return 1;
}

int set_tkzo_lei(lei *engine, tokenizer_o *tokenizer)
{
    if (engine == nullptr || engine->concepts == nullptr)
        return 0;
    if (tokenizer != engine->tokenizer) {
        // The use goes with the new tokenizer before the old one is let go: they may share a source.
        if (tokenizer != nullptr && tokenizer->owner == engine->owner)
            tokenizer->count++;
        rm_tokenizer_o(engine->tokenizer, 0);
        engine->tokenizer = tokenizer;
    }
    return set_tkzo_concepts(engine->concepts, tokenizer);
}

namespace {

lei *base_member(const lei *engine)
{
    if (engine->set == nullptr || engine->set->nb_members == 0)
        return nullptr;
    return static_cast<lei *>(get_at_dp_tab(engine->set->members, 0));
}

alph_o *fst_band(const lei *engine, uint32_t band)
{
    if (engine == nullptr || engine->fst_rules == nullptr || engine->fst_rules->automaton == nullptr)
        return nullptr;
    return getAlph_fsobject(engine->fst_rules->automaton, band);
}

const tx_data *pattern_data(const lei *engine)
{
    return engine->concepts != nullptr ? engine->concepts->tx : nullptr;
}

}  // namespace

alph_o *get_alph_lei(const lei *engine)
{
    if (engine == nullptr)
        return nullptr;
    if (engine->alphabet != nullptr)
        return engine->alphabet;
    if (engine->set != nullptr && engine->set->alphabet != nullptr)
        return engine->set->alphabet;
    return fst_band(engine, 0);
}

int get_alphs_lei(alph_o **out, const lei *engine)
{
    if (out == nullptr || engine == nullptr)
        return 0;
    if (engine->set != nullptr) {
        const lei *base = base_member(engine);
        out[0] = out[1] = engine->set->alphabet;
        out[2] = fst_band(base, 2);
        out[3] = fst_band(base, 3);
    } else {
        for (uint32_t band = 0; band < 4; band++)
            out[band] = fst_band(engine, band);
    }
    return 1;
}

tokenizer_o *get_tkzo_lei(const lei *engine)
{
    if (engine == nullptr)
        return nullptr;
    if (engine->tokenizer != nullptr)
        return engine->tokenizer;
    if (engine->set != nullptr) {
        const lei *base = base_member(engine);
        return base != nullptr && base != engine ? get_tkzo_lei(base) : nullptr;
    }
    if (engine->concepts == nullptr)
        return nullptr;
    if (engine->concepts->hntagger != nullptr)
        return engine->concepts->hntagger->tokenizer;
    const tx_data *tx = pattern_data(engine);
    if (tx == nullptr)
        return nullptr;
    if (tx->tokenizer != nullptr)
        return tx->tokenizer;
    if (tx->hntagger != nullptr && tx->hntagger->tokenizer != nullptr)
        return tx->hntagger->tokenizer;
    if (tx->htagger != nullptr && tx->htagger->hntagger != nullptr)
        return tx->htagger->hntagger->tokenizer;
    return nullptr;
}

u_tokenizer_o *get_utkzo_lei(const lei *engine)
{
    u_htagger *tagger = get_uhtagger_lei(engine);
    return tagger != nullptr ? tagger->utkzo : nullptr;
}

sentence_tkzo *get_sentence_tokenizer_lei(const lei *engine)
{
    return engine != nullptr ? engine->sentence_tokenizer : nullptr;
}

int has_taggger_lei(const lei *engine)
{
    if (engine == nullptr)
        return 0;
    if (engine->hntagger != nullptr)
        return 1;
    if (engine->concepts == nullptr)
        return 0;
    if (engine->concepts->hntagger != nullptr)
        return 1;
    const tx_data *tx = pattern_data(engine);
    if (tx == nullptr)
        return 0;
    return (tx->htagger != nullptr && tx->htagger->hntagger != nullptr) || tx->hntagger != nullptr ||
                   tx->u_htagger != nullptr
               ? 1
               : 0;
}

hntagger *get_hntagger_lei(const lei *engine)
{
    if (engine == nullptr)
        return nullptr;
    if (engine->hntagger != nullptr)
        return engine->hntagger;
    if (engine->concepts == nullptr)
        return nullptr;
    if (engine->concepts->hntagger != nullptr)
        return engine->concepts->hntagger;
    const tx_data *tx = pattern_data(engine);
    if (tx == nullptr)
        return nullptr;
    if (tx->hntagger != nullptr)
        return tx->hntagger;
    return tx->htagger != nullptr ? tx->htagger->hntagger : nullptr;
}

u_htagger *get_uhtagger_lei(const lei *engine)
{
    const tx_data *tx = engine != nullptr ? pattern_data(engine) : nullptr;
    return tx != nullptr ? tx->u_htagger : nullptr;
}

ssem_db *get_ssemdb_lei(const lei *engine, int32_t member)
{
    if (engine == nullptr)
        return nullptr;
    if (engine->set == nullptr)
        return engine->ssem_db;
    if (member < 0 || static_cast<uint32_t>(member) >= engine->set->nb_members)
        return nullptr;
    const auto *m = static_cast<const lei *>(get_at_dp_tab(engine->set->members, static_cast<uint32_t>(member)));
    return m != nullptr ? m->ssem_db : nullptr;
}
