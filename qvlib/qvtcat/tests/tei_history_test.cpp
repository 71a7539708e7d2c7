/*
 * Checks how mentions of people are recorded, linked to a fuller mention and then used to rewrite
 * text. Mentions become entries in the order they are added; fusion then weighs them (100 for a
 * surname, 10 for a first name, 1 for each derived first name, 0 for a pronoun) and links a
 * lighter entry to a heavier one it unifies with. Normalizing and the rewriting of facts read
 * those links, so fusion has to run first. The engine is shared, while entries and new letters
 * live in the scratch engine's lattice. The last tests cover test-line parsing, whole extractions
 * and which concept types add an entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"
#include "qvtcat/tests/lei_result_fixture.h"
#include "qvtcat/tests/tei_history_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using tei_history_test::Thread;

class NameHistory : public testing::Test {
  protected:
    // Must stay declared before engine_, whose initializer writes the first-name file into this
    // directory.
    qv_test::ScratchDir dir_;
    // Released in TearDown, when the Thread of the test body is already gone; the destructor of
    // Thread still hands this engine to rm_lei_engine.
    lei *engine_ = tei_history_test::names_engine(dir_);
    void TearDown() override { rm_lei(engine_, 0); }
};

// First name and surname, then the surname alone, then "he".
TEST_F(NameHistory, SurnameAndPronounLinkToTheFullMention)
{
    Thread t(engine_);
    t.name(0, 1, "John Smith", "John", "Smith");
    t.name(5, 5, "Smith", nullptr, "Smith");
    t.pronoun(9, "he");
    // The pronoun gets 0, not 1: the surname just before it is itself linked, and the link given
    // is that of the full mention.
    EXPECT_EQ(t.links(), (std::vector<int>{-1, 0, 0}));
    EXPECT_EQ(t.nh()->entries[0].weight, 110u);
    EXPECT_EQ(t.nh()->entries[1].weight, 100u);
    EXPECT_EQ(t.nh()->entries[2].weight, 0u);
}

// bill derives william and will (wilhelm is no letter of the alphabet, so it does not count).
TEST_F(NameHistory, DerivedFirstNameUnifies)
{
    Thread t(engine_);
    t.name(0, 1, "Bill Gates", "bill", "Gates");
    t.name(4, 4, "William", "william", nullptr);
    EXPECT_EQ(t.links(), (std::vector<int>{-1, 0}));
    EXPECT_EQ(t.nh()->entries[0].derived.size(), 2u);
    // 100 for Gates, 10 for bill and 1 for each of the two derived names. William weighs 10, so it
    // is the one that links.
    EXPECT_EQ(t.nh()->entries[0].weight, 112u);
    EXPECT_EQ(t.nh()->entries[1].weight, 10u);
}

// Entry 0 lies 10 entries back, outside the window; a later heavier one is found forwards.
TEST_F(NameHistory, WindowLooksNineBackButForwardsWithoutLimit)
{
    Thread t(engine_);
    t.name(0, 1, "Ann Lee", "Ann", "Lee");
    // These nine fill entries 1 to 9, which puts the lone Lee at entry 10. The twenty Carls then
    // take 11 to 30, and Mr Lee becomes entry 31.
    for (uint32_t i = 1; i < 10; i++)
        t.name(10 * i, 10 * i, "Bob", "Bob", nullptr);
    t.name(200, 200, "Lee", nullptr, "Lee");
    for (uint32_t i = 0; i < 20; i++)
        t.name(300 + i, 300 + i, "Carl", "Carl", nullptr);
    t.name(400, 401, "Mr Lee", "Ann", "Lee");
    const std::vector<int> links = t.links();
    // Looking back, entry 10 (weight 100) reaches entries 1 to 9, all Bob. Looking forwards it
    // passes twenty Carls and meets entry 31, which shares the surname and weighs 110.
    EXPECT_EQ(links[10], 31);   // not 0: ten entries back
    EXPECT_EQ(links[2], -1);    // equal weights stay apart
    // Entry 31 has the same first name and surname, but both weigh 110, and a link needs a heavier
    // target.
    EXPECT_EQ(links[0], -1);
}

// The opening pronoun has nothing before it and does not look forwards, although a Smith follows.
// The two Smiths weigh 100 each and stay apart, so the last pronoun takes the nearer one, entry 2.
TEST_F(NameHistory, EqualWeightsNeverLinkAndEarlyPronounStaysAlone)
{
    Thread t(engine_);
    t.pronoun(0, "She");
    t.name(2, 2, "Smith", nullptr, "Smith");
    t.name(5, 5, "Smith", nullptr, "Smith");
    t.pronoun(7, "she");
    EXPECT_EQ(t.links(), (std::vector<int>{-1, -1, -1, 2}));
}

// Two known values of the same part must agree, and at least one part must be known on both sides.
// A missing surname does not block a shared first name, but an entry with no names unifies with
// nothing here. The will/bill row has the derived name in the first entry, so derivation has to
// work in both directions.
TEST_F(NameHistory, UnificationTable)
{
    Thread t(engine_);
    struct Case {
        const char *first_a, *second_a, *first_b, *second_b;
        int expected;
    } cases[] = {
        {"bill", nullptr, "bill", "X", 1},      {"will", nullptr, "bill", nullptr, 1},
        {nullptr, nullptr, "bill", nullptr, 0}, {nullptr, "X", "bill", "X", 1},
        {"ann", "X", "bill", "X", 0},           {"bill", "X", "bill", "Y", 0},
    };
    for (const Case &c : cases) {
        clear_tei_history(t.history());
        t.name(0, 0, "a", c.first_a, c.second_a);
        t.name(1, 1, "b", c.first_b, c.second_b);
        // Fusion is not run here, so the derived names must be computed by hand before the
        // comparison; the will/bill row depends on them.
        compute_derived_first_names_tei_nh_history(t.nh(), engine_, t.working(), t.scratch);
        EXPECT_EQ(are_unifyable_tei_nh_history(0, 1, t.nh()), c.expected)
            << (c.first_a ? c.first_a : "-") << "/" << (c.second_a ? c.second_a : "-");
    }
}

TEST_F(NameHistory, LastFullEntryAndNormalizing)
{
    Thread t(engine_);
    t.name(0, 1, "John Smith", "John", "Smith");
    t.pronoun(3, "he");
    t.name(5, 5, "Smith", nullptr, "Smith");
    // Sets the links that the normalizing calls below follow: entry 2, Smith, now points to entry
    // 0.
    t.links();
    EXPECT_EQ(get_last_full_elt_tei_nh_history(0, t.nh()), QV_NONE);
    // The search starts before the given index and passes over the pronoun at entry 1.
    EXPECT_EQ(get_last_full_elt_tei_nh_history(2, t.nh()), 0u);
    // Smith starts at word 5 and does not count for position 5, so the answer is entry 0; from
    // position 6 on it is entry 2.
    EXPECT_EQ(get_last_full_elt_frompos_tei_nh_history(5, t.nh()), 0u);
    EXPECT_EQ(get_last_full_elt_frompos_tei_nh_history(6, t.nh()), 2u);
    EXPECT_EQ(get_last_full_elt_frompos_tei_nh_history(0, t.nh()), QV_NONE);
    d_string *out = init_d_string(16);
    EXPECT_EQ(normalize_match_tei_history(out, 5, 5, "NHUM", t.history(), engine_), 1);
    EXPECT_STREQ(get_buff_d_string(out), "John Smith");
    // Same words, same linked entry: the type passed in makes the difference, and with 0 no
    // replacement is reported.
    EXPECT_EQ(normalize_match_tei_history(out, 5, 5, "PERSON", t.history(), engine_), 0);
    EXPECT_EQ(normalize_match_tei_nh_history(out, 0, 1, t.nh(), engine_), 0);   // unlinked
    // Entry 2 covers word 5 alone, so a span must match an entry at both ends, not just overlap
    // it.
    EXPECT_EQ(normalize_match_tei_nh_history(out, 5, 6, t.nh(), engine_), 0);   // no such entry
    free_d_string(out);
}

// The engine's alphabet gains no letter: names go to the lattice's working copy.
TEST_F(NameHistory, EngineAlphabetStaysUnchanged)
{
    const uint32_t before = nbStrings_alph_o(engine_->alphabet);
    {
        // The inner scope ends the Thread before the last two checks, so they also cover what its
        // release does to the shared alphabet.
        Thread t(engine_);
        t.name(0, 1, "Zed Zorro", "Zed", "Zorro");
        t.links();
        EXPECT_NE(inString_alph_o(t.working(), "Zorro", nullptr), QV_NONE);
    }
    EXPECT_EQ(nbStrings_alph_o(engine_->alphabet), before);
    EXPECT_EQ(inString_alph_o(engine_->alphabet, "Zorro", nullptr), QV_NONE);
}

// The generic history accepts calls without recording anything: adding and fusing return 1, yet no
// entry appears and no pair unifies. A new tei_history therefore comes with a name history but a
// null gen.
TEST(NameHistoryRecords, GenericHistoryLinksNothing)
{
    tei_gen_history *gen = init_tei_gen_history();
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->window, 10u);
    EXPECT_EQ(add_concept_tei_gen_history(gen), 1);
    EXPECT_EQ(gen->nb_entries, 0u);
    EXPECT_EQ(are_unifyable_tei_gen_history(0, 1, gen), 0);
    EXPECT_EQ(get_last_full_elt_tei_gen_history(3, gen), QV_NONE);
    EXPECT_EQ(fusion_tei_gen_history(gen), 1);
    rm_tei_gen_history(gen, 0);
    tei_history *h = init_tei_history();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->nh, nullptr);
    EXPECT_EQ(h->nh->count, 1u);
    EXPECT_EQ(h->gen, nullptr);
    rm_tei_history(h, 0);
}

// Arguments found on a linked mention take the antecedent's text; others keep theirs.
TEST(NameHistoryResults, LinkedArgumentsTakeTheAntecedentText)
{
    lei_result_test::Facts f("smith works for acme and he meets bob");
    const uint32_t works = add_fact_lei_result(f.result, lei_result_test::kWorksFor, 0, 0, 3, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, works, 0, 0, 0, "smith", 0, f.lattice());
    add_fact_arg_lei_result(f.result, works, 1, 3, 3, "acme", 0, f.lattice());
    const uint32_t meets = add_fact_lei_result(f.result, lei_result_test::kMeets, 0, 5, 7, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, meets, 0, 5, 5, "he", 0, f.lattice());
    tei_history *h = init_tei_history();
    alph_o *letters = new_alp_dic_d143_alph_o(100);
    add_elt_tei_nh_history(h->nh, 0, 0, "smith", nullptr, nullptr, "smith", letters);
    add_elt_tei_nh_history(h->nh, 5, 5, "he", "he", nullptr, nullptr, letters);
    // Words 20-21 lie beyond the eight-word sentence, so this entry serves purely as an
    // antecedent. At weight 110 it outweighs smith at 100, which links forwards to it.
    add_elt_tei_nh_history(h->nh, 20, 21, "Jo Smith", nullptr, "jo", "smith", letters);
    // Without an engine there is no first-name classifier to consult; the shared surname is enough
    // for the link.
    fusion_tei_history(h, nullptr, letters, nullptr);
    EXPECT_EQ(fusion_on_results_tei_history(f.result, h, f.engine, nullptr, f.scratch()), 1);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, works, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.b), "Jo Smith");
    // No entry covers word 3, so acme keeps its own text although its fact also holds a rewritten
    // argument.
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, works, 1, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.b), "acme");
    // The pronoun goes through the surname, which found its antecedent forwards.
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, meets, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.b), "Jo Smith");
    rm_tei_history(h, 0);
    rm_alph_o(letters, 0);
}

// A line needs all three commas. The last number may be empty and then reads as 0, as in
// "a,b,12,", but "a,b,7" is refused because its third comma is missing.
TEST(NameHistoryTestLines, ParseTable)
{
    struct Case {
        const char *line;
        int ok;
        const char *first, *second;
        uint32_t a, b;
    } cases[] = {
        {"John Smith,Smith,3,4", 1, "John Smith", "Smith", 3, 4},
        {"a,b,12,", 1, "a", "b", 12, 0},
        {"no comma", 0, "", "", 0, 0},
        {"a,b", 0, "a", "", 0, 0},
        {"a,b,7", 0, "a", "b", 7, 0},
    };
    d_string *first = init_d_string(16);
    d_string *second = init_d_string(16);
    for (const Case &c : cases) {
        // Emptied on each pass so that text left by an earlier line cannot satisfy the comparison.
        strcpy_d_string(first, "");
        strcpy_d_string(second, "");
        uint32_t a = 0, b = 0;
        EXPECT_EQ(parse_test_history(first, second, c.line, &a, &b), c.ok) << c.line;
        if (c.ok == 1) {
            EXPECT_STREQ(get_buff_d_string(first), c.first) << c.line;
            EXPECT_STREQ(get_buff_d_string(second), c.second) << c.line;
            EXPECT_EQ(a, c.a) << c.line;
            EXPECT_EQ(b, c.b) << c.line;
        }
    }
    free_d_string(first);
    free_d_string(second);
}

// Extraction empties the history for every text split into sentences, and an engine with
// history resources but no tagger skips names without losing its facts.
TEST(NameHistoryExtraction, EmptiedPerTextAndSkippedWithoutTagger)
{
    qv_test::ScratchDir dir;
    lei *plain = lei_extract_fixture::text_engine();
    lei *with_history = lei_extract_fixture::text_engine();
    lei *names = tei_history_test::names_engine(dir);
    with_history->history = names->history;
    // The history now belongs to with_history; clearing the pointer keeps rm_lei from releasing it
    // along with names.
    names->history = nullptr;
    rm_lei(names, 0);
    lei_context *options = init_lei_context(1);
    lei_engine *scratch = init_lei_engine();
    lei_result *expected = init_lei_result();
    lei_result *result = init_lei_result();
    const char *text = "ann buys milk. bob buys tea.";
    extract_lei(expected, text, plain, options, scratch);
    // Planted between the two runs on the same scratch engine, so the count of 0 after the second
    // run shows that extraction emptied the history.
    add_elt_tei_nh_history(scratch->lattice->history->nh, 0, 0, "stale", nullptr, nullptr, nullptr, nullptr);
    set_do_history_lei_context(options, 1);
    extract_lei(result, text, with_history, options, scratch);
    EXPECT_EQ(scratch->lattice->history->nh->nb_entries, 0u);
    EXPECT_EQ(lei_extract_fixture::facts_of(result, with_history), lei_extract_fixture::facts_of(expected, plain));
    EXPECT_NE(lei_extract_fixture::facts_of(result, with_history), "");
    rm_lei_result(result, 0);
    rm_lei_result(expected, 0);
    rm_lei_engine(scratch, plain, 0);
    rm_lei_context(options, 0);
    rm_lei(with_history, 0);
    rm_lei(plain, 0);
}

}  // namespace

namespace {

// Pronouns enter by type or text; names need a tagger to be analysed, so an engine without
// one skips them; other types add nothing.
TEST(NameHistoryMentions, WhatEachMentionAdds)
{
    qv_test::ScratchDir dir;
    lei *engine = tei_history_test::names_engine(dir);
    lei_context *options = init_lei_context(1);
    {
        Thread t(engine);
        struct Case {
            const char *type, *text;
            uint32_t entries;
        } cases[] = {
            {"NHUM_PRO", "He", 1}, {"NHUM", "she", 1}, {"PERSON", "John Smith", 0},
            {"COMP", "he", 0},     {"PRO", "they", 0},  // PRO is no input concept of the history
        };
        for (const Case &c : cases) {
            // Each case starts empty, so the count comes from its own mention alone.
            clear_tei_history(t.history());
            // The call returns 1 even when it adds nothing, so the entry count is what tells the
            // cases apart. The type weighs more than the text: "he" as COMP adds no entry.
            EXPECT_EQ(add_concept_occurrence_tei_history(t.history(), c.type, 0, 0, c.text, engine, options,
                                                         t.scratch),
                      1);
            EXPECT_EQ(t.nh()->nb_entries, c.entries) << c.type << " " << c.text;
        }
        clear_tei_history(t.history());
        // One level down, the name history itself does take PRO as a pronoun; the refusal in the
        // table comes from the outer call.
        add_concept_tei_nh_history(t.nh(), "PRO", 0, 0, "they", engine, options, t.scratch);
        ASSERT_EQ(t.nh()->nb_entries, 1u);
        EXPECT_EQ(t.nh()->entries[0].pronoun, 1);
    }
    rm_lei_context(options, 0);
    rm_lei(engine, 0);
}

}  // namespace
