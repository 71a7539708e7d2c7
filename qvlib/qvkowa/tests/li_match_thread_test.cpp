// Two threads matching one shared rule set with concept roots set, each with its own engine
// and result: both find what a lone match finds and the set's alphabet is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "li_test_support.h"
#include "li_trigger_fixture.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/ti/ti.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

// Builds the code sequence of one trigger: the words form a pushed group, the concept's letter
// follows the end of the push, and the tail names the program type and its argument 10. For
// "BIGDOG" with "big" and "dog" this gives ten values: two openers, two words, and six from the
// insert.
std::vector<uint32_t> concept_rule(const li *set, const char *name, std::vector<const char *> words)
{
    std::vector<uint32_t> t = {LI_TOP_START_MATCH, LI_TOP_START_PUSH};
    for (const char *w : words)
        t.push_back(li_test::id_of(set, w));
    t.insert(t.end(), {LI_TOP_END_PUSH, li_test::id_of(set, name), LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER,
                       LIT_PROGT_CONCEPT_SEQUENCE, 10u});
    return t;
}

// Flattens a result into text such as "NAME(root) " per concept, in result order, so comparing two
// strings checks names, roots, count and order at once.
std::string found(li_result *result, const li *set)
{
    std::string out;
    d_string *name = init_d_string(16);
    d_string *root = init_d_string(16);
    for (uint32_t i = 0; i < get_nb_concepts_li_result(result); ++i) {
        get_concept_li_result(name, i, result);
        // The buffer is shared by all rounds of the loop, so it is emptied first; a root from the
        // previous concept can then never show up under this one.
        strcpy_d_string(root, "");
        get_concept_match_root_li_result(root, i, result, set);
        out += std::string(get_buff_d_string(name)) + "(" + get_buff_d_string(root) + ") ";
    }
    free_d_string(root);
    free_d_string(name);
    return out;
}

// Runs the same match several times on one engine and one result and returns what the last round
// found. The result is cleared before each round, otherwise concepts would pile up; state left
// over in the engine shows as a difference in the returned text.
std::string matched(li_result *result, const char *text, li *set, li_context *options, li_engine *engine, int rounds)
{
    std::string out;
    for (int r = 0; r < rounds; ++r) {
        clear_li_result(result);
        match_li(result, text, set, options, engine);
        out = found(result, set);
    }
    return out;
}

TEST(LiMatchThread, TwoThreadsShareOneRuleSetWithConceptRoots)
{
    qv_test::ScratchDir dir;
    htagger_test::register_tagger_kinds();
    // One name per operation code goes in ahead of the words, so that the words' letters lie past
    // the range of the codes and a rule cannot confuse the two.
    std::vector<std::string> names;
    for (uint32_t c = 0; c < LI_TOP_NB_CODES; ++c)
        names.push_back("op" + std::to_string(c));
    names.insert(names.end(), {"big", "dog", "cat", "BIGDOG", "CAT"});
    li *set = li_test::set_with_names(names);
    li_classifier *main = init_li_classifier();
    main->tagger = htagger_test::build_own_tagger(htagger_test::write_own_resources(dir));
    ASSERT_NE(main->tagger, nullptr);
    main->tagger->count = 1;
    set->main_classifier = main;
    set->nb_levels = 1;
    set->levels = static_cast<li_trigset **>(qv_alloc0(sizeof(li_trigset *)));
    set->levels[0] = li_test::trigset_of({concept_rule(set, "BIGDOG", {"big", "dog"}), concept_rule(set, "CAT", {"cat"})});

    li_context *options = init_li_context();
    set_input_type_li_context(options, 1);
    // Taken before the roots are added and compared again after the threads have joined, so a
    // lookup that inserts a letter anywhere in between is noticed.
    const uint32_t letters = nbStrings_alph_o(set->alphabet);
    EXPECT_EQ(add_concept_root_context(set, options, "BIGDOG"), 1);
    EXPECT_EQ(add_concept_root_context(set, options, "NOT_IN_THE_SET"), 1);   // kept by name only
    EXPECT_EQ(nbStrings_alph_o(set->alphabet), letters);
    // BIGDOG is held under its letter, while the unknown name was accepted with 1 but left no
    // entry, hence exactly one element.
    EXPECT_NE(get_info_hash_long(static_cast<int32_t>(li_test::id_of(set, "BIGDOG")), options->concept_roots), QV_NONE);
    EXPECT_EQ(nb_elt_hash_long(options->concept_roots), 1u);

    // The lattices take their use of the shared alphabet here: use counts are plain fields.
    add_count_alph_o(set->alphabet);
    std::vector<li_engine *> engines;
    std::vector<li_result *> results;
    // Engines 0 and 1 go to the threads, engine 2 to the lone match.
    for (int i = 0; i < 3; ++i) {
        engines.push_back(init_li_engine());
        results.push_back(init_li_result());
        sync_alph_ti(engines.back()->lattice, set->alphabet);
    }
    const char *text = "the big dog and the cat";
    // The lone match finishes before any thread starts, so its text is a reference made without
    // concurrency.
    const std::string lone = matched(results[2], text, set, options, engines[2], 1);
    EXPECT_NE(lone.find("BIGDOG"), std::string::npos) << lone;
    EXPECT_NE(lone.find("CAT"), std::string::npos) << lone;

    std::vector<std::string> got(2);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while threads run. Each
    // thread writes only its own element of got, which was sized beforehand and does not move.
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] { got[i] = matched(results[i], text, set, options, engines[i], 20); });
    // Joining makes the threads' writes to got visible here, and destroying a thread that is still
    // joinable would end the program.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(got[0], lone);
    EXPECT_EQ(got[1], lone);
    EXPECT_EQ(nbStrings_alph_o(set->alphabet), letters);

    // The shared set is passed to each engine's removal, so it has to go last.
    for (int i = 0; i < 3; ++i) {
        rm_li_result(results[i], 0);
        rm_li_engine(engines[i], set, 0);
    }
    rm_li_context(options, 0);
    rm_li(set, 0);
}

}  // namespace
