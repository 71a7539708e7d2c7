// The word layer of the fact engine's lattice: dictionary analyses become root and tag
// items with their relations and chain, a tagger gives one root and tag per word, the
// lattice alphabet follows the engine (a working copy or an alphabet set of its own), and
// a stored engine builds the same lattice as the one it was written from.
#include "qvtcat/lei/lei_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_set.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtcat/tests/tei_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace lei_words_test {

using mdic_test::code_file;
using mdic_test::make_mdic;
using qv_test::ErrorRecorder;

// Runs once before the first test of the program. The kinds are registered here and not in a
// fixture because the dictionary, the tagger and the stored engine tests all build on them.
class RegisteredKinds : public ::testing::Environment {
  public:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

// The engine takes the use of everything handed to it.
lei *engine_of(tokenizer_o *tokenizer, mdic *dictionary, hntagger *tagger = nullptr)
{
    lei *engine = init_lei();
    EXPECT_NE(engine, nullptr);
    engine->count++;   // the caller's use
    engine->tokenizer = tokenizer;
    // The Unicode tagger test passes neither tokenizer nor dictionary, so each use is counted only
    // for what was really given.
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    engine->mdic = dictionary;
    if (dictionary != nullptr)
        dictionary->count++;
    engine->hntagger = tagger;
    if (tagger != nullptr)
        tagger->count++;
    engine->alphabet = init_default_alph_o(10);
    add_count_alph_o(engine->alphabet);
    // Put in before any lattice exists, so tests can check that ":N" keeps this number in the
    // lattice while labels such as "r_a" get new ones.
    inAddString_alph_o(engine->alphabet, ":N");   // a letter the rules know
    return engine;
}

// The label is looked up in the lattice's alphabet, not the engine's, since roots and tags met in
// a sentence are added there. A letter the alphabet can't give reads as "?", which makes a
// comparison fail visibly.
std::string label_of(const tei *lattice, uint32_t letter)
{
    d_string *s = init_d_string(20);
    std::string text = getDString_alph_o(lattice->alphabet, s, letter) == 1 ? get_buff_d_string(s) : "?";
    free_d_string(s);
    return text;
}

// The active items' labels in index order.
std::vector<std::string> items_of(const tei *lattice)
{
    std::vector<std::string> out;
    // Inactive or absent items are skipped, so a place in the result equals the item index only
    // while every item before it is active.
    for (uint32_t i = 0; i < lattice->nb_items; i++)
        if (const tei_item *item = get_item_tei(lattice, i); item != nullptr && item->active == 1)
            out.push_back(label_of(lattice, item->letter));
    return out;
}

using Relation = std::tuple<int32_t, std::string, std::string>;   // type, source label, target label

// Relations come in the order they were made, which the tests compare too. As the expected values
// show, type 2 ties a word to its root, 3 a word to its tag, 4 a root to its tag, and 5 a tag to
// an earlier tag of the same word.
std::vector<Relation> relations_of(const tei *lattice)
{
    std::vector<Relation> out;
    for (uint32_t r = 0; r < lattice->relations->nb_relations; r++) {
        uint32_t source = 0, target = 0;
        int32_t type = 0;
        EXPECT_EQ(get_rel_info_tei(&source, &target, &type, r, lattice), 1);
        out.emplace_back(type, label_of(lattice, get_item_tei(lattice, source)->letter),
                         label_of(lattice, get_item_tei(lattice, target)->letter));
    }
    return out;
}

using Arc = std::tuple<uint32_t, std::string, uint32_t>;   // from, band-0 label, to

// Arcs are listed by source state, then in the iterator's order. Walking the graph through its fso
// view also checks that the two bands of an arc agree: the letter on band 0 must be the letter of
// the item on band 1.
std::vector<Arc> arcs_of(const tei *lattice)
{
    std::vector<Arc> out;
    fso *view = lattice->graph_fso;
    fso_trans_iterator it(view);
    for (uint32_t s = 0; s < lattice->graph->nb_states; s++)
        for (void *c = it.first(s); c != nullptr; c = it.next()) {
            const uint32_t item = view->slots.labelX(view, c, 1);
            const uint32_t letter = view->slots.labelX(view, c, 0);
            // Band 1 holds the item, or none on the chain's marker.
            if (item != QV_NONE) {
                EXPECT_EQ(get_item_tei(lattice, item)->letter, letter);
            }
            out.emplace_back(s, label_of(lattice, letter), view->slots.arrStateX(view, c));
        }
    return out;
}

// A dictionary engine over the words of rows, its scratch engine and its lattice.
class DictionaryLayer : public ::testing::Test {
  protected:
    // Builds engine, scratch engine and lattice in that order. An ASSERT here leaves only this
    // method, not the calling test, and the fixture pointers keep what they held before.
    void make(const mdic_test::word_codes &words, const std::vector<std::string> &codes)
    {
        mdic *dictionary = make_mdic(words, code_file(codes));
        ASSERT_NE(dictionary, nullptr);
        tokenizer_o *tokenizer = qv_test::make_test_words_tokenizer();
        engine_ = engine_of(tokenizer, dictionary);
        // engine_of has counted the engine's own use, so the local one is given back and the
        // tokenizer lives as long as the engine.
        rm_tokenizer_o(tokenizer, 0);
        scratch_ = init_lei_engine();
        ASSERT_NE(scratch_, nullptr);
        // Borrowed from the scratch engine, so it is not freed on its own and is dead once
        // scratch_ is removed.
        lattice_ = scratch_->lattice;
    }
    // The scratch engine goes first because its removal is handed the engine, which must still
    // exist then.
    void TearDown() override
    {
        rm_lei_engine(scratch_, engine_, 0);
        rm_lei(engine_, 0);
    }
    // The text has to be set before each call, even for the same string: morpho_lei builds on the
    // string the lattice holds.
    void analyse(const char *text)
    {
        set_string_tei(lattice_, text);
        ASSERT_EQ(morpho_lei(lattice_, engine_, scratch_), 1);
    }

    lei *engine_ = nullptr;
    lei_engine *scratch_ = nullptr;
    tei *lattice_ = nullptr;
};

TEST_F(DictionaryLayer, TwoAnalysesSharingTheirRootGiveOneRootAndExcludingTags)
{
    make({{"x", 1}}, {"1a:N,1a:V"});
    analyse("x");
    // The word item has index 0 and the analyses add theirs after it. Both analyses have root a,
    // so "r_a" appears once, at 1, with the tags at 2 and 3.
    EXPECT_EQ(items_of(lattice_), (std::vector<std::string>{"x", "r_a", ":N", ":V"}));
    // The second analysis adds no further {2, "x", "r_a"}, only its tag's two ties and the type 5
    // relation, which runs from the later tag to the earlier one.
    EXPECT_EQ(relations_of(lattice_), (std::vector<Relation>{{2, "x", "r_a"},
                                                             {3, "x", ":N"},
                                                             {4, "r_a", ":N"},
                                                             {3, "x", ":V"},
                                                             {4, "r_a", ":V"},
                                                             {5, ":V", ":N"}}));
    // The only word's chain runs through states 2 and 3.
    EXPECT_EQ(arcs_of(lattice_), (std::vector<Arc>{{0, "x", 1},
                                                           {0, "r_a", 1},
                                                           {0, "#wp", 2},
                                                           {0, ":N", 1},
                                                           {0, ":V", 1},
                                                           {2, "x", 3},
                                                           {3, ":N", 1},
                                                           {3, ":V", 1}}));
    // A letter the engine already knew keeps its number.
    EXPECT_EQ(get_item_tei(lattice_, 2)->letter, inString_alph_o(engine_->alphabet, ":N", nullptr));
    // Items 1 to 3 are the root and the two tags. Each covers the same span as the word, from 0 to
    // 1, with weight 1.
    for (uint32_t i = 1; i < 4; i++) {
        const tei_item *item = get_item_tei(lattice_, i);
        EXPECT_EQ(item->weight, 1);
        EXPECT_EQ(item->range->start.low, 0u);
        EXPECT_EQ(item->range->end.low, 1u);
    }
}

// The third analysis returns to root a after b has come between. It must find "r_a" again and tie
// ":A" to it, not to the latest root. ":A" then excludes both earlier tags, so three tags give
// three type 5 relations: V-N, A-N and A-V.
TEST_F(DictionaryLayer, RootsAndTagsOfThreeAnalysesAreTiedAnalysisByAnalysis)
{
    make({{"x", 1}}, {"1a:N,1b:V,1a:A"});
    analyse("x");
    EXPECT_EQ(items_of(lattice_), (std::vector<std::string>{"x", "r_a", ":N", "r_b", ":V", ":A"}));
    EXPECT_EQ(relations_of(lattice_), (std::vector<Relation>{{2, "x", "r_a"},
                                                             {3, "x", ":N"},
                                                             {4, "r_a", ":N"},
                                                             {2, "x", "r_b"},
                                                             {3, "x", ":V"},
                                                             {4, "r_b", ":V"},
                                                             {5, ":V", ":N"},
                                                             {3, "x", ":A"},
                                                             {4, "r_a", ":A"},
                                                             {5, ":A", ":N"},
                                                             {5, ":A", ":V"}}));
}

TEST_F(DictionaryLayer, ChainsOfLaterWordsStartTwoStatesHigherAndUnknownWordsGetNone)
{
    // Four words use states 0 to 4 as their boundaries, so the first chain starts at 5. x takes 5
    // and 6, y takes 7 and 8, and z takes 9 and 10. The unknown q takes none, which is why y
    // follows x directly and the total is 5 + 3 * 2 = 11 states.
    make({{"x", 1}, {"y", 2}, {"z", 3}}, {"1a:N", "1b:V", "1c"});
    analyse("x q y z");
    // A root without tag: its item and the chain, no tag item.
    EXPECT_EQ(items_of(lattice_), (std::vector<std::string>{"x", "q", "y", "z", "r_a", ":N", "r_b", ":V", "r_c"}));
    const std::vector<Arc> arcs = arcs_of(lattice_);
    auto has = [&](const Arc &a) { return std::find(arcs.begin(), arcs.end(), a) != arcs.end(); };
    for (const Arc &a : std::vector<Arc>{{0, "#wp", 5}, {5, "x", 6}, {6, ":N", 1}, {2, "#wp", 7}, {7, "y", 8},
                                         {8, ":V", 3}, {3, "#wp", 9}, {9, "z", 10}})
        EXPECT_TRUE(has(a)) << std::get<0>(a) << " " << std::get<1>(a) << " " << std::get<2>(a);
    // The unknown word keeps its word item alone and opens no chain.
    EXPECT_EQ(std::count_if(arcs.begin(), arcs.end(), [](const Arc &a) { return std::get<0>(a) == 1; }), 1);
    EXPECT_EQ(lattice_->graph->nb_states, 11u);
    // With no tag in "1c", z gets neither a type 3 nor a type 4 relation, so its word-to-root tie
    // is the last one made.
    EXPECT_EQ(relations_of(lattice_).back(), (Relation{2, "z", "r_c"}));
}

TEST_F(DictionaryLayer, SeparatorsInsideAnAnalysisTextFollowTheirPlace)
{
    // The analysis text is read as the dictionary gives it; check the reading rules on
    // texts the table below makes.
    struct row {
        const char *code;
        std::vector<std::string> items;
    };
    // Each row holds one dictionary code and the items it must give for the single word "w". The
    // cases turn on where ',' and ':' stand, and on whether a root or tag was already seen in the
    // same word.
    const row rows[] = {
        {"1a:N,1a:N", {"w", "r_a", ":N"}},   // a repeated analysis adds nothing
        {"1a:N,1b:N", {"w", "r_a", ":N", "r_b"}},   // a known tag is not made again
        {"1:N", {"w", "r_", ":N"}},   // an empty root still has its label
        {"1a,1b:N", {"w", "r_a,b", ":N"}},   // a ',' before any ':' stays in the root
        {"1a:N,1b", {"w", "r_a", ":N", "r_b"}},   // a last analysis without tag
    };
    for (const row &r : rows) {
        make({{"w", 1}}, {r.code});
        analyse("w");
        EXPECT_EQ(items_of(lattice_), r.items) << r.code;
        // make overwrites the fixture's pointers, so each row's engines are removed by hand before
        // the next row builds its own.
        TearDown();
    }
    // The last row has already removed both, and the framework still calls TearDown after the
    // test. Cleared pointers keep it from removing the same objects twice. lattice_ can stay, as
    // TearDown doesn't touch it.
    engine_ = nullptr;
    scratch_ = nullptr;
}

TEST_F(DictionaryLayer, AnEngineWithoutDictionaryOrTokenizerBuildsNoWords)
{
    make({{"x", 1}}, {"1a:N"});
    // Gives back the engine's use, then clears the field so that removing the engine in TearDown
    // doesn't give it back a second time.
    rm_mdic(engine_->mdic, 0);
    engine_->mdic = nullptr;
    set_string_tei(lattice_, "x x");
    // The call returns 0 and builds nothing at all: even the word items that the tokenizer alone
    // could give for "x x" are absent.
    EXPECT_EQ(morpho_lei(lattice_, engine_, scratch_), 0);
    EXPECT_EQ(lattice_->nb_items, 0u);
    EXPECT_EQ(lattice_->nb_words, 0u);
}

TEST_F(DictionaryLayer, EngineSetLatticeGetsAnAlphabetSetOverTheEngineAlphabet)
{
    make({{"x", 1}}, {"1a:N,1a:V"});
    // The set is an engine of its own with its own count. The use taken below is the test's, given
    // back by rm_lei(set) at the end, while engine_ stays with the fixture.
    lei *set = build_lei_set_from_lei(engine_);
    ASSERT_NE(set, nullptr);
    set->count++;
    set_string_tei(lattice_, "x");
    ASSERT_EQ(morpho_lei(lattice_, set, scratch_), 1);
    ASSERT_NE(lattice_->alphabet, nullptr);
    EXPECT_EQ(get_object_type_alph_o(lattice_->alphabet), ALPH_SET);
    // Band 0 of the graph shares the lattice's alphabet object and has no copy, so letters added
    // for a sentence can be read through either.
    EXPECT_EQ(lattice_->graph->alphabets[0], lattice_->alphabet);
    EXPECT_NE(lattice_->graph->alphabets[1], nullptr);
    EXPECT_EQ(items_of(lattice_), (std::vector<std::string>{"x", "r_a", ":N", ":V"}));
    // The engine's letters keep their numbers; new strings never reach the engine.
    EXPECT_EQ(get_item_tei(lattice_, 2)->letter, inString_alph_o(engine_->alphabet, ":N", nullptr));
    // "r_a" was just found in the lattice, so its absence from both the engine's alphabet and the
    // set's shows that it went into the lattice's own part.
    EXPECT_EQ(inString_alph_o(engine_->alphabet, "r_a", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(get_alph_lei(set), "r_a", nullptr), QV_NONE);

    // The next sentence keeps the lattice's set.
    alph_o *kept = lattice_->alphabet;
    set_string_tei(lattice_, "x");
    ASSERT_EQ(morpho_lei(lattice_, set, scratch_), 1);
    EXPECT_EQ(lattice_->alphabet, kept);
    EXPECT_EQ(items_of(lattice_), (std::vector<std::string>{"x", "r_a", ":N", ":V"}));
    // The lattice's alphabet set is built over the engine set's alphabet, so it is given up while
    // that set still exists. TearDown later removes the scratch engine with engine_, not with this
    // set.
    release_alph_tei(lattice_, scratch_);
    rm_lei(set, 0);
}

// A lattice under a thread's tag frees the alphabet set it was given along with itself
// (the sanitizer sees any set left behind).
TEST_F(DictionaryLayer, AThreadTaggedLatticeFreesItsAlphabetSet)
{
    make({{"x", 1}}, {"1a:N"});
    lei *set = build_lei_set_from_lei(engine_);
    ASSERT_NE(set, nullptr);
    set->count++;
    // A separate lattice is used, not the scratch engine's, so that its removal can be tested
    // alone. The id 7 set here is passed again to rm_tei.
    tei *lattice = init_tei();
    ASSERT_NE(lattice, nullptr);
    ASSERT_EQ(set_threadid_tei(lattice, 7), 1);
    set_string_tei(lattice, "x");
    ASSERT_EQ(morpho_lei(lattice, set, scratch_), 1);
    EXPECT_EQ(items_of(lattice), (std::vector<std::string>{"x", "r_a", ":N"}));
    rm_tei(lattice, set, 7);
    rm_lei(set, 0);
}

TEST_F(DictionaryLayer, AnotherEngineSetBecomesThePrimaryAndEmptiesTheThreadStrings)
{
    make({{"x", 1}}, {"1a:N"});
    // Two engine sets with different dictionaries: the first gives x the root a and tag ":N", the
    // second root b and tag ":V". The labels therefore tell which engine built the lattice.
    lei *first = build_lei_set_from_lei(engine_);
    ASSERT_NE(first, nullptr);
    first->count++;
    mdic *dictionary = make_mdic({{"x", 1}}, code_file({"1b:V"}));
    tokenizer_o *tokenizer = qv_test::make_test_words_tokenizer();
    lei *other = engine_of(tokenizer, dictionary);
    rm_tokenizer_o(tokenizer, 0);
    lei *second = build_lei_set_from_lei(other);
    ASSERT_NE(second, nullptr);
    second->count++;

    set_string_tei(lattice_, "x");
    ASSERT_EQ(morpho_lei(lattice_, first, scratch_), 1);
    alph_o *kept = lattice_->alphabet;
    // Points into the lattice's alphabet, so it can be read after the second call only because
    // that call keeps the same alphabet object and replaces just what is inside.
    const alph_set *set = static_cast<const alph_set *>(kept->object);
    EXPECT_EQ(get_at_dp_tab(set->alphs, 0), get_alph_lei(first));
    EXPECT_NE(inString_alph_o(kept, "r_a", nullptr), QV_NONE);

    set_string_tei(lattice_, "x");
    ASSERT_EQ(morpho_lei(lattice_, second, scratch_), 1);
    EXPECT_EQ(lattice_->alphabet, kept);
    // Member 0 is the primary alphabet. It is swapped for the second set's, and the strings added
    // under the first are dropped with it: "r_a", found a moment ago, is now unknown. Keeping them
    // would mix letter numbers given out over another alphabet.
    EXPECT_EQ(get_at_dp_tab(set->alphs, 0), get_alph_lei(second));
    EXPECT_EQ(inString_alph_o(kept, "r_a", nullptr), QV_NONE);
    EXPECT_EQ(items_of(lattice_), (std::vector<std::string>{"x", "r_b", ":V"}));
    // The lattice lets go of its alphabet set before the engine sets go, and second is removed
    // before other, from which it was built. first likewise goes before engine_, which TearDown
    // removes.
    release_alph_tei(lattice_, scratch_);
    rm_lei(second, 0);
    rm_lei(other, 0);
    rm_lei(first, 0);
}

TEST_F(DictionaryLayer, APlainLatticeAlphabetInAnEngineSetIsAnIncorrectMixture)
{
    make({{"x", 1}}, {"1a:N"});
    analyse("x");   // the lattice now holds a working copy of the plain alphabet
    alph_o *before = lattice_->alphabet;
    ASSERT_NE(before, nullptr);
    lei *set = build_lei_set_from_lei(engine_);
    ASSERT_NE(set, nullptr);
    set->count++;
    ErrorRecorder errors;
    set_string_tei(lattice_, "x");
    EXPECT_EQ(morpho_lei(lattice_, set, scratch_), 0);
    // The whole message is compared, function name included, so the refusal has to come from
    // sync_tei_lei and not from a later step that also returns 0.
    EXPECT_EQ(errors.last(), "[qvtcat/lei/lei_d,630,sync_tei_lei] error 0.\nIncorrect Mixture of alphabets");
    // A refused call leaves the lattice with its old alphabet and without items, so it is still in
    // a consistent state when TearDown removes it with the plain engine.
    EXPECT_EQ(lattice_->alphabet, before);
    EXPECT_EQ(lattice_->nb_items, 0u);
    EXPECT_EQ(tagging_lei(lattice_, set, scratch_), 0);
    EXPECT_EQ(lattice_->nb_items, 0u);
    rm_lei(set, 0);
}

// Allocations of one more morpho_lei call on a lattice already grown by the same text.
uint64_t allocations_once_grown(tei *lattice, const lei *engine, lei_engine *scratch, const std::string &text)
{
    // Two passes let the pools reach the size this text needs before anything is counted.
    for (int pass = 0; pass < 2; pass++) {
        set_string_tei(lattice, text.c_str());
        EXPECT_EQ(morpho_lei(lattice, engine, scratch), 1);
    }
    // With 0 the object only counts and makes no allocation fail, as the pass under it must still
    // return 1. The count is read in the return expression, before the object goes out of scope.
    qv_test::FailNthAllocation counting(0);
    set_string_tei(lattice, text.c_str());
    EXPECT_EQ(morpho_lei(lattice, engine, scratch), 1);
    return qv_test::alloc_calls();
}

TEST_F(DictionaryLayer, AGrownLatticeAllocatesNothingPerWord)
{
    make({{"x", 1}, {"y", 2}}, {"1a:N,1a:V,1b:A", "1c:V"});
    // The 80-word text is measured first. The two-word text then runs on a lattice already grown
    // far past its needs, and must allocate nothing either, so going back to a short sentence
    // can't have thrown the pools away.
    std::string few = "x y", many;
    for (int i = 0; i < 40; i++)
        many += "x y ";
    // Pools, seen letters and analysis strings are kept by the scratch engine.
    EXPECT_EQ(allocations_once_grown(lattice_, engine_, scratch_, many), 0u);
    EXPECT_EQ(allocations_once_grown(lattice_, engine_, scratch_, few), 0u);
}

TEST_F(DictionaryLayer, AStoredEngineBuildsTheSameLattice)
{
    // make is not used here because this engine needs another tokenizer. The fixture's pointers
    // are filled by hand, so TearDown still removes the first engine and its scratch engine.
    mdic *dictionary = make_mdic({{"x", 1}, {"y", 2}}, code_file({"1a:N,1b:V", "1c:A"}));
    ASSERT_NE(dictionary, nullptr);
    engine_ = engine_of(case_tokenizer_sample::lowering_tokenizer(), dictionary);
    scratch_ = init_lei_engine();
    lattice_ = scratch_->lattice;
    analyse("x y x");
    // Kept as text, since the lattice is released before the engine is written and the stored
    // engine is compared through a lattice of its own.
    const std::string built = tei_test::displayed(lattice_);
    release_tei(lattice_, scratch_);

    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(write_lei(stream, engine_), 1);
    // Writing leaves the stream at its end; reading has to start from the beginning of the same
    // file.
    rewind(stream);
    lei *loaded = read_lei(stream);
    p_fclose(stream);
    ASSERT_NE(loaded, nullptr);
    loaded->count++;
    lei_engine *scratch = init_lei_engine();
    set_string_tei(scratch->lattice, "x y x");
    ASSERT_EQ(morpho_lei(scratch->lattice, loaded, scratch), 1);
    EXPECT_EQ(tei_test::displayed(scratch->lattice), built);
    // Keeps two equally empty displays from passing: "r_b" comes from x's second analysis, so the
    // dictionary must have been used in both lattices.
    EXPECT_NE(built.find("r_b"), std::string::npos);
    rm_lei_engine(scratch, loaded, 0);
    rm_lei(loaded, 0);
}

class TaggerLayer : public hntagger_test::HntaggerTest {};

TEST_F(TaggerLayer, EachTaggedWordGetsOneRootAndOneTag)
{
    // A word whose root holds a ':' gives a root label cut there.
    const std::string lexicon = std::string(hntagger_test::kWholeWordLines) + "on:off,:RP\n";
    hntagger *tagger = hntagger_test::make_tagger(hntagger_test::build_dic(dir_, lexicon, false));
    ASSERT_NE(tagger, nullptr);
    // The engine gets the tagger's own tokenizer and no dictionary, so every root and tag below
    // comes from the tagger.
    lei *engine = engine_of(tagger->tokenizer, nullptr, tagger);
    lei_engine *scratch = init_lei_engine();
    tei *lattice = scratch->lattice;
    set_string_tei(lattice, "the dog walked on:off");
    ASSERT_EQ(tagging_lei(lattice, engine, scratch), 1);
    // All word items come first, then a root and a tag for each word in turn: with four words,
    // word w has its root at 4 + 2w and its tag at 5 + 2w. "walked" is at w = 2, so "r_walk" has
    // index 8.
    EXPECT_EQ(items_of(lattice), (std::vector<std::string>{"the", "dog", "walked", "on:off", "r_the", ":DT", "r_dog",
                                                           ":NN", "r_walk", ":VBD", "r_on", ":RP"}));
    // Three ties per word, in word order. There is no type 5 here, as that needs two tags on one
    // word.
    std::vector<Relation> want;
    for (const auto &[word, root, tag] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"the", "r_the", ":DT"}, {"dog", "r_dog", ":NN"}, {"walked", "r_walk", ":VBD"}, {"on:off", "r_on", ":RP"}})
        for (const Relation &r : {Relation{2, word, root}, Relation{3, word, tag}, Relation{4, root, tag}})
            want.push_back(r);
    EXPECT_EQ(relations_of(lattice), want);
    // Four words take states 0 to 4, so word w's chain starts at 5 + 2w: 5 for "the" and 9 for
    // "walked".
    const std::vector<Arc> arcs = arcs_of(lattice);
    for (const Arc &a : std::vector<Arc>{{0, "#wp", 5}, {5, "the", 6}, {6, ":DT", 1}, {2, "#wp", 9}, {9, "walked", 10},
                                         {10, ":VBD", 3}})
        EXPECT_NE(std::find(arcs.begin(), arcs.end(), a), arcs.end()) << std::get<1>(a);

    // An engine set tags with its member 0's tagger, into a lattice alphabet set.
    const std::vector<std::string> plain = items_of(lattice);
    // The lattice holds a copy of the plain engine's alphabet, which an engine set refuses as a
    // mixture. It is released before the set is used, and again before going back to the plain
    // engine.
    release_tei(lattice, scratch);
    lei *set = build_lei_set_from_lei(engine);
    ASSERT_NE(set, nullptr);
    set->count++;
    set_string_tei(lattice, "the dog walked on:off");
    ASSERT_EQ(tagging_lei(lattice, set, scratch), 1);
    EXPECT_EQ(get_object_type_alph_o(lattice->alphabet), ALPH_SET);
    EXPECT_EQ(items_of(lattice), plain);
    release_tei(lattice, scratch);
    rm_lei(set, 0);

    // Unlike the dictionary test, this one can't ask for zero, because the tagger allocates for
    // each sentence. It compares a short and a long text instead: one allocation per word would
    // make the counts differ.
    std::vector<uint64_t> calls;
    for (const char *text : {"the dog walked", "the dog walked the dog walked the dog walked the dog"}) {
        for (int pass = 0; pass < 2; pass++) {
            set_string_tei(lattice, text);
            ASSERT_EQ(tagging_lei(lattice, engine, scratch), 1);
        }
        qv_test::FailNthAllocation counting(0);
        set_string_tei(lattice, text);
        ASSERT_EQ(tagging_lei(lattice, engine, scratch), 1);
        calls.push_back(qv_test::alloc_calls());
    }
    // The tagger's own per-sentence work only: the same for three words as for ten.
    EXPECT_EQ(calls[0], calls[1]);
    release_tei(lattice, scratch);

    // An empty string tags nothing.
    set_string_tei(lattice, "");
    // No words is a success, not a failure: the call returns 1 and leaves no item from the
    // sentence before.
    ASSERT_EQ(tagging_lei(lattice, engine, scratch), 1);
    EXPECT_EQ(lattice->nb_items, 0u);
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
}

class UnicodeTaggerLayer : public u_htagger_test::UHtaggerTest {};

// Without a tagger of its own, the engine takes the Unicode tagger of its concept
// extractor's pattern data: its words, cut by the segmenter, each get one root and one tag.
TEST_F(UnicodeTaggerLayer, SegmentedWordsEachGetOneRootAndOneTag)
{
    concepts *extractor = init_concepts();
    ASSERT_NE(extractor, nullptr);
    extractor->tx = init_tx_data();
    extractor->tx->u_htagger = mode0_tagger(U_SEGMENTER_CHINESE);
    // Without tokenizer, dictionary or hntagger, the only tagger within the engine's reach is the
    // one placed in the extractor's data above.
    lei *engine = engine_of(nullptr, nullptr);
    engine->concepts = extractor;
    // engine_of counts only what it is given, so the engine's use of the extractor is counted by
    // hand.
    extractor->ref_count++;
    lei_engine *scratch = init_lei_engine();
    tei *lattice = scratch->lattice;
    set_string_tei(lattice, "\xE6\x88\x91\xE8\xAF\xBB\xE4\xBA\x86");
    ASSERT_EQ(tagging_lei(lattice, engine, scratch), 1);
    ASSERT_EQ(lattice->nb_words, 3u);
    const std::vector<std::string> items = items_of(lattice);
    // Three words plus a root and a tag for each make nine. Word w has its root at 3 + 2w and its
    // tag at 4 + 2w, so word 2 has them at 7 and 8.
    ASSERT_EQ(items.size(), 9u);
    for (uint32_t w = 0; w < 3; w++) {
        // The root is the word itself, unchanged. For the tag only the leading ":" is checked, so
        // the test doesn't depend on which tag the tagger picks.
        EXPECT_EQ(items[3 + 2 * w], "r_" + items[w]);
        EXPECT_EQ(items[4 + 2 * w].rfind(":", 0), 0u) << items[4 + 2 * w];
    }
    // Three relations per word and none between tags. Each group of three opens with the
    // word-to-root tie, at 0, 3 and 6.
    const std::vector<Relation> relations = relations_of(lattice);
    ASSERT_EQ(relations.size(), 9u);
    for (uint32_t w = 0; w < 3; w++)
        EXPECT_EQ(std::get<0>(relations[3 * w]), 2);
    // Word starts are counted in bytes: the first word is one UTF-8 character of three bytes, so
    // word 1 starts at 3, not at 1.
    EXPECT_EQ(get_word_start_tei(1, lattice), 3u);
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
}

}  // namespace lei_words_test
