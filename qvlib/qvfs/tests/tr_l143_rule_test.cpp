// Tests of optional context rules compiled over TR_L143.
#include "qvfs/algo/tr_l143_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/loc_rule_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_apply.h"
#include "qvfs/repr/tr_l143_fso.h"

using namespace loc_rule_test;

namespace {

// Every word of an acyclic automaton, its epsilon letter writing nothing.
std::set<std::string> words_of(const at_l13 *a, uint32_t epsilon)
{
    std::set<std::string> all;
    auto walk = [&](auto &&self, uint32_t s, const std::string &w) -> void {
        if (get_type_at_l13(a, s) != 0)
            all.insert(w);
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
            const uint32_t l = cel_g_13(c);
            self(self, cel_d_13(c), l == epsilon ? w : w + static_cast<char>(l));
        }
    };
    if (a->nb_states > 0)
        walk(walk, 0, "");
    return all;
}

// The outputs of text through tr, by applying tr to the automaton of text.
std::set<std::string> applied(tr_l143 *tr, const std::string &text)
{
    at_l13 *word = init_at_l13(10);
    string_to_at_l13_buff(word, text.c_str());
    at_l13 *image = inter_tr_l143_at_l13(tr, word, 0, 1);
    std::set<std::string> all = words_of(image, tr->props->epsilon[1]);
    free_at_l13(image);
    free_at_l13(word);
    return all;
}

TEST(OpRuleCompileTrL143, KeepsTheTransducersOutputKindAndDropsTheMarkBand)
{
    tr_l143 *tr = rule_tr_l143({{"a", "b"}});
    const words c{"c"};
    at_l13 *left = context_at_l13(c);
    tr_l143 *rule = op_rule_compile_tr_l143(tr, left, nullptr);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->output_kind, tr->output_kind);
    EXPECT_EQ(rule->props->default_band, 0u);
    EXPECT_NE(rule->props->defaults[0], 100000000u);
    EXPECT_EQ(applied(rule, "cab"), (std::set<std::string>{"cab", "cbb"}));
    EXPECT_EQ(applied(rule, "aab"), (std::set<std::string>{"aab"}));
    // The caller's automata are given back as they were handed over.
    EXPECT_EQ(tr->count, 0u);
    EXPECT_EQ(left->count, 0u);
    free_tr_l143(rule);
    free_at_l13(left);
    free_tr_l143(tr);
}

// Applied to every text up to length 4, the compiled rule gives exactly the outputs of the
// brute-force optional rewriter.
TEST(OpRuleCompileTrL143, ApplicationAgreesWithTheBruteForceRewriter)
{
    std::mt19937 gen(1563);
    const std::vector<std::string> all = texts("abc", 4);
    for (int round = 0; round < 40; round++) {
        const random_rule r = make_random_rule(gen, "abc");
        tr_l143 *tr = rule_tr_l143(r.rule);
        at_l13 *left = r.has_left ? context_at_l13(r.left, r.apart) : nullptr;
        at_l13 *right = r.has_right ? context_at_l13(r.right, r.apart) : nullptr;
        tr_l143 *rule = op_rule_compile_tr_l143(tr, left, right);
        ASSERT_NE(rule, nullptr);
        for (const std::string &w : all)
            ASSERT_EQ(applied(rule, w), reference(r.rule, r.l(), r.r(), w, false))
                << "rule " << r.describe() << " text '" << w << "'";
        free_tr_l143(rule);
        free_at_l13(left);
        free_at_l13(right);
        free_tr_l143(tr);
    }
}

}   // namespace
