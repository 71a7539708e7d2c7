// Walks on different engines share one compiled automaton and rule set: each writes only its
// own engine, lattice and match result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/tests/li_trigger_fixture.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/alph_o.h"

namespace {

// Starting at LI_TOP_NB_CODES keeps the letters apart from the codes, since the triggers below mix
// both in one list of numbers.
constexpr uint32_t kA = LI_TOP_NB_CODES;   // term letters right after the codes
constexpr uint32_t kB = LI_TOP_NB_CODES + 1;
constexpr uint32_t kName = LI_TOP_NB_CODES + 2;

// One thread's walk over its own lattice of a b a b ...; the records as text.
std::string walk_once(const li *rules, const li_trigset *trigset)
{
    alph_o *alphabet = init_identity_string_alph_lei(128);
    add_count_alph_o(alphabet);
    for (uint32_t k = 0; k < kName + 1; ++k)
        inAddString_alph_o(alphabet, ("l" + std::to_string(k)).c_str());
    li_engine *engine = init_li_engine();
    trigset_match_result *result = init_trigset_match_result();
    ti *lattice = engine->lattice;
    sync_alph_ti(lattice, alphabet);
    lattice->nb_words = 12;
    // One entry more than there are words, and all of them 0, so the twelve words share one
    // sentence number.
    lattice->word_sentence.assign(13, 0);
    // Each item covers one word, [p, p + 1): kA at 0, kB at 1, and so on up to kB at 11. No item
    // is labelled kName.
    for (uint32_t p = 0; p < 12; ++p) {
        ti_item *item = get_ti_item(lattice);
        item->label = p % 2 == 0 ? kA : kB;
        item->start = p;
        item->end = p + 1;
        add_item_ti(lattice, item);
    }
    std::string out;
    clear_trigset_match_result(result);
    if (match_trigset_li(result, lattice, rules, trigset, nullptr, engine) == 1)
        for (uint32_t r = 0; r < result->nb_pending; ++r) {
            // The text has to be taken before the result is released below. A record of type 5
            // with the values 1 and 2 would read "5: 1 2".
            const pli_prog_env *env = result->progs[r];
            out += std::to_string(env->type) + ":";
            for (uint32_t k = 0; k < env->nb_mem; ++k)
                out += " " + std::to_string(env->mem->values[k]);
            out += "\n";
        }
    rm_trigset_match_result(result, 0);
    // The lattice came with the engine, so it gets no release of its own.
    rm_li_engine(engine, nullptr, 0);
    rm_alph_o(alphabet, 0);
    return out;
}

TEST(LiMatchTrigsetThreads, WalksOnSeparateEnginesShareTheAutomaton)
{
    li *rules = init_li();
    // The two triggers carry different program types, so the type at the head of a record tells
    // them apart.
    li_test::TrigsetPtr t(li_test::trigset_of(
        {{LI_TOP_START_SENT, LI_TOP_START_MATCH, LI_TOP_START_PUSH, kA, kB, LI_TOP_END_PUSH, kName, LI_TOP_END_MATCH,
          LI_TOP_END_SENT, LI_TOP_SET_PROG_POINTER, LIT_PROGT_CONCEPT_SEQUENCE, 10},
         {LI_TOP_START_MATCH, kB, LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER, LIT_PROGT_PREDICATE_SEQUENCE, 10}}));
    ASSERT_NE(t, nullptr);
    // Rules and automaton are captured by reference and read through const pointers, while
    // alphabet, engine, lattice and result are made anew inside each walk.
    qv_test::expect_same_answer_in_threads([&] { return walk_once(rules, t.get()); }, 3, 2);
    rm_li(rules, 0);
}

}  // namespace
