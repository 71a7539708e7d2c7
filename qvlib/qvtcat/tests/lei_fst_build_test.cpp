/*
 * Checks the way from a rule automaton to the tables that tell, for an output letter, which
 * argument of which predicate it adds. Labels such as buyer|0|purchase are parsed alone first,
 * then looked up in the tables built from them, over the automaton's own alphabet or a given one.
 * The rest concerns ownership: a successful build takes a use of the automaton, a failed one
 * leaves it to the caller.
 */
#include "qvtcat/lei/lei_fst_build.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/lei_rules_fixture.h"
#include "zade/alph_o.h"

namespace {

TEST(LeiFsLabel, SplitsThreePartsAndRefusesTheOthers)
{
    struct row {
        const char *label;
        int ok;
        const char *concept_name;
        uint32_t position;
        const char *predicate;
    };
    // The first two bars cut the label and later ones belong to the predicate. An empty position
    // reads as 0. The number in the last row, kept in 32 bits, would become 1215752191.
    const row rows[] = {
        {"buyer|0|purchase", 1, "buyer", 0, "purchase"},
        {"product|12|buy|sell", 1, "product", 12, "buy|sell"},
        {"x||p", 1, "x", 0, "p"},
        {"|3|", 1, "", 3, ""},
        {"buyer|x1|purchase", 0, "", 0, ""},
        {"buyer|1x|purchase", 0, "", 0, ""},
        {"buyer|1", 0, "", 0, ""},
        {"buyer", 0, "", 0, ""},
        {"", 0, "", 0, ""},
        {"a|99999999999|p", 0, "", 0, ""},   // a wrapped position would name another argument
    };
    d_string *concept_text = init_d_string(16);
    d_string *predicate = init_d_string(16);
    for (const row &r : rows) {
        // No row uses 77, so finding it again shows that a refused label leaves the position
        // unwritten.
        uint32_t position = 77;
        ASSERT_EQ(parse_lei_fs_label(concept_text, &position, predicate, r.label), r.ok) << r.label;
        if (r.ok == 0) {
            EXPECT_EQ(position, 77u) << r.label;
            continue;
        }
        EXPECT_STREQ(get_buff_d_string(concept_text), r.concept_name) << r.label;
        EXPECT_EQ(position, r.position) << r.label;
        EXPECT_STREQ(get_buff_d_string(predicate), r.predicate) << r.label;
    }
    EXPECT_EQ(parse_lei_fs_label(concept_text, nullptr, predicate, nullptr), 0);
    free_d_string(concept_text);
    free_d_string(predicate);
}

// Releases the rules at the end of the scope, also when a failed ASSERT leaves the test early. The
// automaton goes with them, so a test releases it itself only when the build gave no rules.
struct rules_holder {
    lei_fst_rules *rules;
    ~rules_holder() { rm_lei_fst_rules(rules, 0); }
};

// The output label's letter is the row in all four tables, so it is looked up and checked against
// nb_outputs first. A failed ASSERT returns from this helper alone; the calling test carries on.
void expect_argument(const lei_fst_rules *rules, alph_o *alphabet, const char *label, const char *concept_name,
                     uint32_t position, uint32_t predicate_id)
{
    const uint32_t output = inString_alph_o(alphabet, label, nullptr);
    ASSERT_NE(output, QV_NONE) << label;
    ASSERT_LT(output, rules->nb_outputs) << label;
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_concepts, output)),
              inString_alph_o(alphabet, concept_name, nullptr));
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_positions, output)), position);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_predicate_letters, output)),
              inString_alph_o(alphabet, "purchase", nullptr));
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_predicates, output)), predicate_id);
}

TEST(LeiFstRules, ArgumentTablesByOutputLetterOverTheAutomatonsAlphabet)
{
    fso *f = lei_rules_fixture::make_rules_fso();
    ssem_db *db = lei_rules_fixture::make_ssem_db();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(db, nullptr);
    rules_holder held{fso_to_lei_fst_rules(f, db, nullptr)};
    ASSERT_NE(held.rules, nullptr);
    EXPECT_EQ(held.rules->automaton, f);
    EXPECT_EQ(f->count, 1u);
    ASSERT_NE(held.rules->matcher, nullptr);
    EXPECT_EQ(held.rules->matcher->top.count, 1u);
    alph_o *alphabet = f->slots.getAlph(f, 0);
    const uint32_t purchase = get_predicate_id_ssem_db("purchase", db);
    ASSERT_NE(purchase, QV_NONE);
    expect_argument(held.rules, alphabet, "buyer|0|purchase", "buyer", 0, purchase);
    expect_argument(held.rules, alphabet, "product|1|purchase", "product", 1, purchase);
    const uint32_t dash = inString_alph_o(alphabet, "-", nullptr);
    if (dash < held.rules->nb_outputs) {
        EXPECT_EQ(get_at_dl_tab(held.rules->out_positions, dash), 0);
    }
    rm_ssem_db(db, 0);
}

TEST(LeiFstRules, GivenAlphabetReceivesTheLabelsAndUnknownPredicatesAreNone)
{
    fso *f = lei_rules_fixture::make_rules_fso();
    ssem_db *db = init_ssem_db();   // knows no predicate
    alph_o *alphabet = new_alp_dic_d143_alph_o(100);
    ASSERT_NE(alphabet, nullptr);
    add_count_alph_o(alphabet);
    // This letter must keep its number through the build, or letters already stored elsewhere
    // would change meaning.
    const uint32_t first = inAddString_alph_o(alphabet, "already-here");
    {
        rules_holder held{fso_to_lei_fst_rules(f, db, alphabet)};
        ASSERT_NE(held.rules, nullptr);
        EXPECT_EQ(inString_alph_o(alphabet, "already-here", nullptr), first);
        for (const char *label : {"r_buy", ":NN", "PERSON", "buyer|0|purchase", "purchase", "product"})
            EXPECT_NE(inString_alph_o(alphabet, label, nullptr), QV_NONE) << label;
        // The database is empty, so the predicate id is QV_NONE, while concept, position and
        // predicate letter are filled in as usual.
        expect_argument(held.rules, alphabet, "buyer|0|purchase", "buyer", 0, QV_NONE);
    }
    rm_alph_o(alphabet, 0);
    rm_ssem_db(db, 0);
}

// A failed build leaves the automaton to its caller untouched, whichever step ran out.
TEST(LeiFstRules, FailedBuildLeavesTheAutomatonWithItsCaller)
{
    ssem_db *db = lei_rules_fixture::make_ssem_db();
    ASSERT_NE(db, nullptr);
    bool failed = true;
    // Round n refuses the n-th allocation of the build, and the loop ends at the first n the build
    // does not reach. Each round needs a new automaton because a successful build takes it over.
    for (uint64_t n = 1; failed; n++) {
        fso *f = lei_rules_fixture::make_rules_fso();
        ASSERT_NE(f, nullptr);
        lei_fst_rules *rules = nullptr;
        {
            qv_test::FailNthAllocation refuse(n);
            rules = fso_to_lei_fst_rules(f, db, nullptr);
            failed = refuse.failed();
        }
        // A build may do without the refused allocation and still succeed; releasing its rules
        // then releases f too.
        if (rules != nullptr) {
            rm_lei_fst_rules(rules, 0);
            continue;
        }
        ASSERT_TRUE(failed) << n;
        EXPECT_EQ(f->count, 0u) << n;
        rm_fsobject(f);
    }
    rm_ssem_db(db, 0);
}

TEST(LeiFstRules, OneBandAutomatonGivesNoRules)
{
    alph_o *labels = new_alp_dic_d143_alph_o(10);
    fso *f = init_fso_from_model(1, &labels, 1);
    ASSERT_NE(f, nullptr);
    // With a single band there is no output to read arguments from; the result is null and f is
    // still the caller's to release.
    EXPECT_EQ(fso_to_lei_fst_rules(f, nullptr, nullptr), nullptr);
    rm_fsobject(f);
    EXPECT_EQ(fso_to_lei_fst_rules(nullptr, nullptr, nullptr), nullptr);
}

}   // namespace
