// cstspeller: life cycle of the speller, its context and engine, and the match that runs
// the matching steps for every word to test.
#include "zedaziz/cstspeller/cstspeller.h"

#include "qvfs/core/fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zedaziz/cstspeller/cstspeller_match.h"
#include "zedaziz/cstspeller/cstspeller_result.h"

// ---------------------------------------------------------------- speller

cstspeller *init_cstspeller()
{
    return static_cast<cstspeller *>(qv_alloc0(sizeof(cstspeller)));
}

// Threads holding uses of one speller give them back at once: every count change is atomic.
void rm_cstspeller(cstspeller *s, int32_t owner)
{
    if (s == nullptr || owner != s->owner || !drop_shared_use(s->count, true))
        return;
    rm_tokenizer_o(s->tokenizer, 0);
    rm_sentence_tkzo(s->sentence_tokenizer, 0);
    // Engines of other threads may hold uses of the tagger still.
    release_tagger_use_cstspeller(s->tagger);
    if (s->alph != nullptr)
        rm_alph_o(s->alph, 0);
    rm_fsobject(s->rules);
    qv_free(s->nb_votes);
    rm_static_dl2_tab(s->vote_sets, 0);
    rm_static_dl2_tab(s->vote_weights, 0);
    qv_free(s->set_sizes);
    rm_static_dl2_tab(s->set_members, 0);
    rm_hash_long(s->words_to_test, 0);
    rm_static_d_strings(s->rule_names, 0);
    qv_free(s);
}

tokenizer_o *get_tkzo_cstspeller(const cstspeller *s)
{
    return s != nullptr ? s->tokenizer : nullptr;
}

sentence_tkzo *get_stkzo_cstspeller(const cstspeller *s)
{
    return s != nullptr ? s->sentence_tokenizer : nullptr;
}

htagger *get_tagger_cstspeller(const cstspeller *s)
{
    return s != nullptr ? s->tagger : nullptr;
}

// ---------------------------------------------------------------- context

cstspeller_context *init_cstspeller_context()
{
    auto *c = static_cast<cstspeller_context *>(qv_alloc0(sizeof(cstspeller_context)));
    if (c != nullptr)
        c->window = CSTSPELLER_DEFAULT_WINDOW;
    return c;
}

// A context is read-only while matching, so threads may share one and give it back at once.
void rm_cstspeller_context(cstspeller_context *c, int32_t owner)
{
    if (c == nullptr || owner != c->owner || !drop_shared_use(c->count, true))
        return;
    qv_free(c);
}

void set_cstspeller_context_window(cstspeller_context *c, int32_t window)
{
    if (c != nullptr)
        c->window = window > 0 ? window : 0;
}

int32_t get_cstspeller_context_window(const cstspeller_context *c)
{
    return c != nullptr ? c->window : CSTSPELLER_DEFAULT_WINDOW;
}

// ---------------------------------------------------------------- engine

cstspeller_engine *init_cstspeller_engine()
{
    auto *e = static_cast<cstspeller_engine *>(qv_alloc0(sizeof(cstspeller_engine)));
    if (e == nullptr)
        return nullptr;
    e->internal = init_cstspeller_internal();
    e->tagger_engine = init_htagger_engine();
    e->scratch = init_d_string(64);
    e->pool = init_dt_engine();
    if (e->internal == nullptr || e->tagger_engine == nullptr || e->scratch == nullptr || e->pool == nullptr) {
        rm_cstspeller_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_cstspeller_engine(cstspeller_engine *e, int32_t owner)
{
    if (e == nullptr || owner != e->owner)
        return;
    if (e->count >= 2) {
        e->count--;
        return;
    }
    rm_cstspeller_internal(e->internal);
    rm_htagger_engine(e->tagger_engine, 0);
    free_d_string(e->scratch);
    rm_dt_engine(e->pool, 0);
    qv_free(e);
}

// ---------------------------------------------------------------- matching

uint32_t match_cstspeller(cstspeller_result *result, const char *text, const cstspeller *speller,
                          const cstspeller_context *context, cstspeller_engine *engine)
{
    if (result == nullptr || engine == nullptr || engine->internal == nullptr)
        return 0;
    clear_cstspeller_result(result);
    cstspeller_internal *internal = engine->internal;
    clear_cstspeller_internal(internal);
    if (text == nullptr || speller == nullptr || speller->tagger == nullptr)
        return 0;   // no tagger, no tags: nothing can be tested
    apply_tagging_cstspeller_internal(internal, text, speller, engine->tagger_engine);
    const uint32_t nb_targets = get_ambiguous_words_cstspeller_internal(internal, speller);
    const int32_t window = get_cstspeller_context_window(context);
    for (uint32_t k = 0; k < nb_targets; k++) {
        const auto index = static_cast<uint32_t>(get_at_dl_tab(internal->targets, k));
        // The window holds the word under test, so an empty one means memory ran out; a
        // half-done match is no answer.
        if (get_context_words_cstspeller_internal(internal, speller, index, window) == 0 ||
            vote_cstspeller_internal(internal, speller) == QV_NONE ||
            suggest_cstspeller_internal(internal, speller, result) < 0) {
            clear_cstspeller_result(result);
            return 0;
        }
    }
    return nb_targets;
}
