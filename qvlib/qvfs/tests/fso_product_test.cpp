// Cartesian product and concatenation over automata of every editable representation,
// read back as the set of their accepted words: which side moves when, the types of the
// final pairs, band counts, empty operands, and concatenations whose second automaton
// accepts the empty word or comes back to its start.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_product.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_match_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/slp.h"

namespace {

using namespace fso_match_test;
using Words = std::set<std::string>;

// The accepted words of f up to max_length transitions, each as its letter vectors ("a,x"
// with e for a band's epsilon letter) separated by spaces, then "=" and the final type.
Words words_of(fso *f, uint32_t max_length = 6)
{
    Words words;
    if (f->nb_states == 0)
        return words;
    const uint32_t dim = f->slots.spaceDim(f);
    const props *p = f->slots.props(f);
    std::vector<uint32_t> L(dim);
    auto walk = [&](auto &self, uint32_t s, const std::string &so_far, uint32_t depth) -> void {
        if (const int32_t type = f->slots.stateType(f, s); type != 0)
            words.insert(so_far + "=" + std::to_string(type));
        if (depth == max_length)
            return;
        void *t = f->slots.getTransX(f);
        std::vector<std::pair<std::string, uint32_t>> next;
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
            f->slots.labelsX(f, L.data(), x);
            std::string tuple;
            for (uint32_t b = 0; b < dim; b++) {
                if (b > 0)
                    tuple += ",";
                tuple += L[b] == p->epsilon[b] ? std::string("e") : std::string(1, static_cast<char>(L[b]));
            }
            next.emplace_back(tuple, f->slots.arrStateX(f, x));
        }
        f->slots.freeTransX(f, t);
        for (const auto &[tuple, to] : next)
            self(self, to, so_far.empty() ? tuple : so_far + " " + tuple, depth + 1);
    };
    walk(walk, 0, "", 0);
    return words;
}

class Product : public testing::TestWithParam<Rep> {
protected:
    // A transducer operand copies each letter onto its second band.
    std::string letters(char c) const
    {
        return GetParam() == Rep::TrL143 ? std::string{c, ',', c} : std::string(1, c);
    }
};

TEST_P(Product, SidesMoveTogetherThenAloneFromAFinalPair)
{
    struct Case {
        const char *a;
        const char *b;
        std::vector<std::string> tuples;   // the one accepted word, as (A letters | B letter)
        int32_t type;
    };
    const Case cases[] = {
        {"ab", "x", {"a|x", "b|e"}, 4},   // B ends first: A goes on alone, A's type
        {"a", "xy", {"a|x", "e|y"}, 6},   // A ends first: the pair (none, q) is final with B's type
        {"ab", "xy", {"a|x", "b|y"}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " x " + c.b);
        FsoPtr a = word(GetParam(), c.a, 4);
        FsoPtr b = word(Rep::AtL13, c.b, 6);
        FsoPtr product(carte_product_fso(a.get(), b.get()));
        ASSERT_NE(product, nullptr);
        ASSERT_EQ(product->slots.spaceDim(product.get()), a->slots.spaceDim(a.get()) + 1);
        std::string want;
        for (const std::string &t : c.tuples) {
            const std::string left = t[0] == 'e' ? (GetParam() == Rep::TrL143 ? "e,e" : "e") : letters(t[0]);
            want += (want.empty() ? "" : " ") + left + "," + t.substr(2);
        }
        EXPECT_EQ(words_of(product.get()), Words{want + "=" + std::to_string(c.type)});
    }
}

TEST_P(Product, EveryPairingOfBranches)
{
    // A: a (4) or b then c (4); B: x (6) or y (6). Words of equal length pair up; the
    // longer side goes on alone from the final pair.
    FsoPtr a = automaton(GetParam(), {0, 4, 0, 4}, {{0, 'a', 1}, {0, 'b', 2}, {2, 'c', 3}});
    FsoPtr b = automaton(Rep::AtL13, {0, 6}, {{0, 'x', 1}, {0, 'y', 1}});
    FsoPtr product(carte_product_fso(a.get(), b.get()));
    ASSERT_NE(product, nullptr);
    Words want;
    for (char x : {'x', 'y'}) {
        want.insert(letters('a') + "," + x + "=4");
        want.insert(letters('b') + "," + x + " " + letters('c') + ",e=4");
    }
    EXPECT_EQ(words_of(product.get()), want);
}

INSTANTIATE_TEST_SUITE_P(Representations, Product,
                         testing::Values(Rep::AtL13, Rep::AtL44, Rep::MulL4, Rep::TrL143), rep_name);

TEST(ProductShapes, BandCountsAndEmptyOperands)
{
    FsoPtr one = word(Rep::AtL13, "a");
    FsoPtr two = word(Rep::TrL143, "b");
    FsoPtr three(carte_product_fso(one.get(), two.get()));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->slots.spaceDim(three.get()), 3u);
    EXPECT_EQ(words_of(three.get()), Words{"a,b,b=5"});

    FsoPtr empty(empty_of(Rep::AtL13));
    FsoPtr none(carte_product_fso(empty.get(), one.get()));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->nb_states, 0u);
}

TEST(ProductShapes, AResultOfTheWrongBandCountIsReportedAndFilledSafely)
{
    FsoPtr one = word(Rep::AtL13, "a");
    FsoPtr two = word(Rep::TrL143, "b");
    FsoPtr result(mul_l4_to_fsobject(init_mul_l4(4, 2)));
    for (uint32_t b = 0; b < 2; b++)
        result->slots.setAlph(result.get(), b, get_alp_ascii_alph_o(0));
    slp *pairs = init_slp(4);
    qv_test::ErrorRecorder errors;
    carte_product_fso_buff(result.get(), one.get(), two.get(), pairs);
    EXPECT_TRUE(errors.any_starts_with("["));
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("error 0 carte_product_fso_buff.\nthe output fso3=2 should be of dim_fso1 (1) + "
                                 "dim_fso2 (2)"),
              std::string::npos);
    EXPECT_EQ(words_of(result.get()), Words{"a,b=5"});   // the bands it lacks are dropped
    free_slp(pairs);
}

class Concat : public testing::TestWithParam<Rep> {};

TEST_P(Concat, WordOfAThenWordOfB)
{
    FsoPtr a = word(GetParam(), "ab", 4);
    FsoPtr b = word(GetParam(), "cd", 6);
    FsoPtr c(concat_fso(a.get(), b.get()));
    ASSERT_NE(c, nullptr);
    const std::string want = GetParam() == Rep::TrL143 ? "a,a b,b c,c d,d=6" : "a b c d=6";
    EXPECT_EQ(words_of(c.get()), Words{want});
}

TEST_P(Concat, EmptyOperandsLeaveTheResultAlone)
{
    FsoPtr a = word(GetParam(), "ab");
    FsoPtr empty(empty_of(GetParam()));
    FsoPtr c(concat_fso(empty.get(), a.get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nb_states, 0u);
    FsoPtr result = word(GetParam(), "z");
    EXPECT_EQ(concat_fso_buff(result.get(), a.get(), empty.get()), 0);
    EXPECT_EQ(concat_fso_buff(result.get(), empty.get(), a.get()), 0);
    EXPECT_EQ(result->nb_states, 2u);
}

INSTANTIATE_TEST_SUITE_P(Representations, Concat,
                         testing::Values(Rep::AtL13, Rep::AtL44, Rep::MulL4, Rep::TrL143), rep_name);

TEST(ConcatStart, SecondAutomatonAcceptingTheEmptyWord)
{
    // B: the empty word (3) or c (6). A's words stay accepted, with B's value for the empty word.
    FsoPtr a = word(Rep::AtL13, "ab", 4);
    FsoPtr b = automaton(Rep::AtL13, {3, 6}, {{0, 'c', 1}});
    FsoPtr c(concat_fso(a.get(), b.get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(words_of(c.get()), (Words{"a b=3", "a b c=6"}));
}

TEST(ConcatStart, SecondAutomatonComingBackToItsStart)
{
    // A: a (4) or b z (4), its last state not final. B: c (6), then d back to its start.
    FsoPtr a = automaton(Rep::AtL13, {0, 4, 0}, {{0, 'a', 1}, {0, 'b', 2}, {2, 'z', 1}});
    FsoPtr b = automaton(Rep::AtL13, {0, 6}, {{0, 'c', 1}, {1, 'd', 0}});
    FsoPtr c(concat_fso(a.get(), b.get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(words_of(c.get(), 5), (Words{"a c=6", "b z c=6", "a c d c=6", "b z c d c=6"}));
}

TEST(ConcatStart, DifferentBandCountsAreIncompatible)
{
    FsoPtr a = word(Rep::AtL13, "a");
    FsoPtr b = word(Rep::TrL143, "b");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(concat_fso(a.get(), b.get()), nullptr);
    EXPECT_EQ(errors.last(), "The alphabets of the objects to be unified are incompatible");
}

}   // namespace
