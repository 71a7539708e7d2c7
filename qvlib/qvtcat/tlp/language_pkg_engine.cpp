// The per-thread scratch of the language-package operations: the taggers' pools, the
// sentence of the last call and its tags, each held with one use.
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvltk/sentence_token.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"

namespace {

// The sentence's tokens may carry the tokenizer's own state, which only that tokenizer frees.
void free_parts_language_pkg_mem_engine(language_pkg_mem_engine *engine, const language_pkg *pkg)
{
    tokenizer_o *tokenizer = pkg != nullptr && pkg->tagger != nullptr ? get_tokenizer_o_wtagger(pkg->tagger) : nullptr;
    rm_tag_engine(engine->tag_engine, 0);
    rm_sent_info(engine->sentence, tokenizer, 0);
    rm_sent_info_tags(engine->sentence_tags, 0);
    qv_free(engine);
}

}  // namespace

language_pkg_mem_engine *init_language_pkg_mem_engine(const language_pkg *)
{
    auto *engine = static_cast<language_pkg_mem_engine *>(qv_alloc0(sizeof(language_pkg_mem_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->tag_engine = init_tag_engine();
    if (engine->tag_engine != nullptr)
        engine->tag_engine->count++;
    engine->sentence = init_sent_info();
    if (engine->sentence != nullptr)
        engine->sentence->count++;
    engine->sentence_tags = init_sent_info_tags();
    if (engine->sentence_tags != nullptr)
        engine->sentence_tags->count++;
    if (engine->tag_engine == nullptr || engine->sentence == nullptr || engine->sentence_tags == nullptr) {
        // Nothing was tokenised yet: no token holds tokenizer state.
        free_parts_language_pkg_mem_engine(engine, nullptr);
        return nullptr;
    }
    return engine;
}

void rm_language_pkg_mem_engine(language_pkg_mem_engine *engine, const language_pkg *pkg)
{
    if (engine == nullptr)
        return;
    if (engine->ref_count > 1) {
        engine->ref_count--;
        return;
    }
    free_parts_language_pkg_mem_engine(engine, pkg);
}
