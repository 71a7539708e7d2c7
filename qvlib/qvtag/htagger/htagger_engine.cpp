// htagger_engine and htagger_context: the per-thread state of pattern-tagger calls (the
// scratch pools and the two working records of sentence tagging, the wrapped tagger's
// engine) and the caller's encoding.
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"

htagger_context *init_htagger_context()
{
    return static_cast<htagger_context *>(qv_alloc0(sizeof(htagger_context)));
}

void free_htagger_context(htagger_context *context)
{
    qv_free(context);
}

void set_encoding_htagger_context(htagger_context *context, int32_t encoding)
{
    if (context != nullptr)
        context->encoding = encoding;
}

int32_t get_encoding_htagger_context(const htagger_context *context)
{
    return context != nullptr ? context->encoding : 0;
}

htagger_engine *init_htagger_engine()
{
    auto *e = static_cast<htagger_engine *>(qv_alloc0(sizeof(htagger_engine)));
    if (e == nullptr)
        return nullptr;
    e->mrph_engine = init_mrph_engine();
    e->matches = init_match_infos();
    e->info = init_htag_info();
    e->hntagger_engine = init_hntagger_engine();
    e->dt_engine = init_dt_engine();
    if (e->mrph_engine != nullptr && e->mrph_engine->owner == e->owner)
        e->mrph_engine->count++;
    if (e->hntagger_engine != nullptr)
        e->hntagger_engine->count++;
    if (e->dt_engine != nullptr)
        e->dt_engine->count++;
    if (e->mrph_engine == nullptr || e->matches == nullptr || e->info == nullptr || e->hntagger_engine == nullptr ||
        e->dt_engine == nullptr) {
        rm_htagger_engine(e, e->owner);
        return nullptr;
    }
    return e;
}

void rm_htagger_engine(htagger_engine *e, int32_t owner)
{
    if (!release_owned_use_record(e, owner))
        return;
    rm_match_infos(e->matches, owner);
    // The working record's sentences hold tokens of a tokenizer it took a use of; it goes
    // before the pools, whose records may be made for that same tokenizer.
    rm_htag_info(e->info, owner);
    rm_mrph_engine(e->mrph_engine, owner);
    rm_hntagger_engine(e->hntagger_engine, owner);
    rm_dt_engine(e->dt_engine, owner);
    qv_free(e);
}

void set_case_insensitive_htagger_engine(htagger_engine *e, int flag)
{
    if (e != nullptr)
        set_case_insensitive_hntagger_engine(e->hntagger_engine, flag);
}
