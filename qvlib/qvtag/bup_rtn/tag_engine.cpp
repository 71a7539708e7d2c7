// tag_engine: making and releasing the per-thread pools of the word tagger and grammar.
#include "qvtag/bup_rtn/tag_engine.h"

#include "qvfs/algo/p_engine.h"
#include "qvltk/ltk_engine.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A part made for the engine takes one use when it belongs to the engine's owner.
template <typename Part> void hold_part(Part *part, int32_t owner)
{
    if (part != nullptr && part->owner == owner)
        part->count++;
}

// The morphology pools go last: the other pools keep cursors made for the morphology
// pools' automata and free them through those automata.
void release_parts(tag_engine *e, int32_t owner)
{
    rm_ltk_engine(e->ltk_engine, owner);
    rm_wdic_tfw_engine(e->wdic_tfw_engine, owner);
    rm_bup_rtn_engine(e->bup_rtn_engine, owner);
    rm_p_engine(e->p_engine, owner);
    rm_mrph_engine(e->mrph_engine, owner);
}

}   // namespace

tag_engine *init_tag_engine()
{
    auto *e = static_cast<tag_engine *>(qv_alloc0(sizeof(tag_engine)));
    if (e == nullptr)
        return nullptr;
    e->mrph_engine = init_mrph_engine();
    e->p_engine = init_p_engine();
    e->ltk_engine = init_ltk_engine();
    e->wdic_tfw_engine = init_wdic_tfw_engine();
    e->bup_rtn_engine = init_bup_rtn_engine();
    hold_part(e->mrph_engine, e->owner);
    hold_part(e->p_engine, e->owner);
    hold_part(e->ltk_engine, e->owner);
    hold_part(e->wdic_tfw_engine, e->owner);
    hold_part(e->bup_rtn_engine, e->owner);
    if (e->mrph_engine == nullptr || e->p_engine == nullptr || e->ltk_engine == nullptr ||
        e->wdic_tfw_engine == nullptr || e->bup_rtn_engine == nullptr) {
        release_parts(e, e->owner);
        qv_free(e);
        return nullptr;
    }
    return e;
}

void rm_tag_engine(tag_engine *e, int32_t owner)
{
    if (!release_owned_use_record(e, owner))
        return;
    release_parts(e, owner);
    qv_free(e);
}
