// Per-thread extraction scratch. Members of stages that come later (rule matches,
// finite-state matches) stay null and are skipped on release.
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcl/classifier.h"
#include "qvltk/ltk_engine.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "qvtcat/lei/lei_fs_matches.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/lei/lei_rule_matches.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/tei/tei.h"
#include "zade/dt_engine.h"
#include "zade/dt_ntree.h"
#include "zade/hash_long.h"
#include "zade/stacks.h"

namespace {

constexpr uint32_t kSeenRoom = 1000;
constexpr uint32_t kStackRoom = 200;

// The scratch holds one use of each member it made.
template <class T> bool held(T *member)
{
    if (member == nullptr)
        return false;
    if constexpr (requires { member->count; })
        member->count++;
    else if constexpr (requires { member->use_count; })
        member->use_count++;
    else
        member->ref_count++;
    return true;
}

}  // namespace

lei_engine *init_lei_engine()
{
    auto *s = static_cast<lei_engine *>(qv_alloc0(sizeof(lei_engine)));
    if (s == nullptr)
        return nullptr;
    const bool made = held(s->lattice = init_tei()) && held(s->mrph_engine = init_mrph_engine()) &&
                      held(s->hntagger_engine = init_hntagger_engine()) && held(s->ltk_engine = init_ltk_engine()) &&
                      held(s->uhtagger_engine = init_u_htagger_engine()) && held(s->dt_engine = init_dt_engine()) &&
                      held(s->classifier_engine = init_classifier_engine()) &&
                      held(s->seen = init_hash_long(kSeenRoom)) && held(s->search_tree = init_dt_ntree()) &&
                      held(s->fs_matches = init_lei_fs_matches()) &&
                      held(s->rule_matches = init_rule_matches_lei()) &&
                      (s->search_stack = init_lstack(kStackRoom)) != nullptr &&
                      held(s->concepts_engine = init_concepts_engine()) &&
                      held(s->concepts_result = init_concepts_result(nullptr)) &&
                      // Opaque to this module: made without a use, which its release does not need.
                      (s->light_concepts_engine = init_light_concepts_engine()) != nullptr &&
                      held(s->light_concepts_results = init_light_concepts_results()) &&
                      held(s->history_lattice = init_tei()) &&
                      held(s->history_result = init_lei_result()) && (s->history_lei = init_lei()) != nullptr;
    if (!made) {
        rm_lei_engine(s, nullptr, 0);
        return nullptr;
    }
    return s;
}

void rm_lei_engine(lei_engine *s, const lei *engine, int32_t owner)
{
    if (!last_use_lei(s, owner))
        return;
    if (s->lattice != nullptr)
        release_alph_tei(s->lattice, s);
    if (s->history_lattice != nullptr)
        release_alph_tei(s->history_lattice, s);
    rm_tei(s->lattice, engine, owner);
    rm_mrph_engine(s->mrph_engine, owner);
    rm_hntagger_engine(s->hntagger_engine, owner);
    rm_u_htagger_engine(s->uhtagger_engine, owner);
    rm_ltk_engine(s->ltk_engine, owner);
    rm_hntagger_result(s->hntagger_result, owner);
    rm_u_htagger_result(s->uhtagger_result, owner);
    rm_dt_engine(s->dt_engine, owner);
    rm_classifier_engine(s->classifier_engine, owner);
    rm_hash_long(s->seen, owner);
    rm_dt_ntree(s->search_tree, owner);
    rm_lei_fs_matches(s->fs_matches, owner);
    rm_rule_matches_lei(s->rule_matches, owner);
    free_lstack(s->search_stack);
    rm_concepts_result(s->concepts_result, owner);
    rm_concepts_engine(s->concepts_engine, owner);
    rm_light_concepts_engine(s->light_concepts_engine, owner);
    rm_light_concepts_results(s->light_concepts_results, owner);
    // Its pointers are borrowed for each use of the name history.
    qv_free(s->history_lei);
    rm_tei(s->history_lattice, engine, owner);
    rm_lei_result(s->history_result, owner);
    qv_free(s);
}

hntagger_result *get_hntagger_result_lei_engine(lei_engine *s, hntagger *tagger)
{
    if (s == nullptr)
        return nullptr;
    if (s->hntagger_result == nullptr && tagger != nullptr)
        held(s->hntagger_result = init_hntagger_result(tagger));
    return s->hntagger_result;
}

u_htagger_result *get_uhtagger_result_lei_engine(lei_engine *s, u_htagger *tagger)
{
    if (s == nullptr)
        return nullptr;
    if (s->uhtagger_result == nullptr && tagger != nullptr)
        held(s->uhtagger_result = init_u_htagger_result(tagger));
    return s->uhtagger_result;
}
