// Cartesian product of AT_L13 automata into a transducer: the words it reads on its two
// bands, the band properties it takes from each side, and the use counts it leaves alone.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_product.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/qv_defs.h"
#include "zade/slp.h"

namespace {

using at_l13_test::AtL13Ptr;
using Words = std::set<std::string>;

struct FreeTrL143 {
    void operator()(tr_l143 *t) const { free_tr_l143(t); }
};
using TrPtr = std::unique_ptr<tr_l143, FreeTrL143>;

// The accepted words of the transducer, each as "in,out" pairs separated by spaces (e for
// the band's epsilon letter), then "=" and the final type. Products of finite languages
// have no cycle, so the walk ends.
Words words_of(tr_l143 *t)
{
    Words words;
    fso *f = tr_l143_to_fsobject(t);
    if (f->nb_states > 0) {
        const props *p = f->slots.props(f);
        auto walk = [&](auto &self, uint32_t s, const std::string &so_far) -> void {
            if (const int32_t type = f->slots.stateType(f, s); type != 0)
                words.insert(so_far + "=" + std::to_string(type));
            void *x = f->slots.getTransX(f);
            std::vector<std::pair<std::string, uint32_t>> next;
            for (void *c = f->slots.firstTransX(f, x, s); c != nullptr; c = f->slots.nextTransX(f, c)) {
                uint32_t L[2];
                f->slots.labelsX(f, L, c);
                std::string pair;
                for (uint32_t b = 0; b < 2; b++)
                    pair += (b ? "," : "") +
                            (L[b] == p->epsilon[b] ? std::string("e") : std::string(1, static_cast<char>(L[b])));
                next.emplace_back(pair, f->slots.arrStateX(f, c));
            }
            f->slots.freeTransX(f, x);
            for (const auto &[pair, to] : next)
                self(self, to, so_far.empty() ? pair : so_far + " " + pair);
        };
        walk(walk, 0, "");
    }
    free_fso_surface(&f);
    return words;
}

TEST(AtL13Product, ReadsBothWordsInParallel)
{
    AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}});
    AtL13Ptr b = at_l13_test::dictionary({{"x", 5}, {"xyz", 5}});
    TrPtr t(carte_product_at_l13(a.get(), b.get()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(words_of(t.get()), (Words{"a,x b,e=5", "a,x b,y e,z=5"}));
}

TEST(AtL13Product, BandPropertiesComeFromEachSide)
{
    AtL13Ptr a = at_l13_test::dictionary({{"a", 5}});
    AtL13Ptr b = at_l13_test::dictionary({{"xy", 5}});
    a->props->epsilon[0] = '#';
    b->props->epsilon[0] = '_';
    TrPtr t(carte_product_at_l13(a.get(), b.get()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->props->epsilon[0], static_cast<uint32_t>('#'));
    EXPECT_EQ(t->props->epsilon[1], static_cast<uint32_t>('_'));
    EXPECT_EQ(words_of(t.get()), (Words{"a,x e,y=5"}));
}

TEST(AtL13Product, EmptyOperandsGiveAnEmptyLanguage)
{
    AtL13Ptr none(init_at_l13(0));
    AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}});
    for (auto [x, y] : {std::pair{none.get(), a.get()}, std::pair{a.get(), none.get()}, std::pair{none.get(), none.get()}}) {
        TrPtr t(carte_product_at_l13(x, y));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(words_of(t.get()), Words{});
    }
}

TEST(AtL13Product, BufferedFormEmptiesItsResultAndKeepsUseCounts)
{
    AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}});
    AtL13Ptr b = at_l13_test::dictionary({{"x", 7}});
    TrPtr t(init_tr_l143(4));
    std::unique_ptr<slp, decltype(&free_slp)> pairs(init_slp(4), free_slp);
    for (uint32_t count : {0u, 1u, 3u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        a->count = count;
        b->count = count;
        // Run twice into the same result and pair table: the second run starts afresh.
        carte_product_at_l13_buff(t.get(), a.get(), b.get(), pairs.get());
        carte_product_at_l13_buff(t.get(), a.get(), b.get(), pairs.get());
        EXPECT_EQ(words_of(t.get()), (Words{"a,x b,e=5"}));
        EXPECT_EQ(a->count, count);
        EXPECT_EQ(b->count, count);
        EXPECT_EQ(t->count, 0u);
    }
    a->count = 0;
    b->count = 0;
}

}  // namespace
