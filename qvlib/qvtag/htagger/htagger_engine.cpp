// htagger_engine and htagger_context: the per-thread state of pattern-tagger calls (the
// scratch pools and the two working records of sentence tagging, the wrapped tagger's
// engine) and the caller's encoding.
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/shared_uses.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"

namespace {

// The tokenizer's use count is shared with the engines of other threads: every change of it
// here is atomic. The last use goes through the kind's release.
void take_tokenizer_use(tokenizer_o *tk)
{
    take_shared_use(tk->count);
}

void drop_tokenizer_use(tokenizer_o *tk)
{
    if (drop_shared_use(tk->count, true))
        rm_tokenizer_o(tk, 0);
}

}   // namespace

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
    // The working record lets its tokenizer go first, atomically; it goes before the pools,
    // whose records may be made for that same tokenizer.
    if (e->info != nullptr)
        bind_tokenizer_htagger_engine(e, nullptr);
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

int bind_tokenizer_htagger_engine(htagger_engine *e, tokenizer_o *tokenizer)
{
    if (e == nullptr || e->info == nullptr)
        return 0;
    htag_info *info = e->info;
    if (info->tokenizer == tokenizer)
        return 1;
    if (info->tokenizer != nullptr) {
        sent_info *fresh[2] = {nullptr, nullptr};
        if (tokenizer != nullptr) {
            fresh[0] = init_sent_info();
            fresh[1] = init_sent_info();
            if (fresh[0] == nullptr || fresh[1] == nullptr) {
                rm_sent_info(fresh[0], nullptr, 0);
                rm_sent_info(fresh[1], nullptr, 0);
                return 0;
            }
        }
        rm_sent_info(info->sentence, info->tokenizer, info->sentence != nullptr ? info->sentence->owner : 0);
        rm_sent_info(info->complex_sentence, info->tokenizer,
                     info->complex_sentence != nullptr ? info->complex_sentence->owner : 0);
        info->sentence = fresh[0];
        info->complex_sentence = fresh[1];
        drop_tokenizer_use(info->tokenizer);
    }
    info->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        take_tokenizer_use(tokenizer);
    return 1;
}
