// Lazy automata over one shared source from several threads: each thread walks its own lazy
// union, determinisation and intersection, whose scratch lives in the lazy record; the shared operand is
// only read. Run under ThreadSanitizer to see that nothing process-wide is written.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_dyn_inter.h"
#include "qvfs/algo/fso_dyn_union.h"
#include "qvfs/algo/fso_lazy.h"
#include "qvfs/tests/fso_lazy_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"

namespace {

using namespace fso_lazy_test;

// Words over a..d of up to four letters whose letter sum is even: a shared dictionary.
Table even_words()
{
    Table t;
    // State (length, parity); the accepting states are the even ones.
    for (uint32_t length = 0; length <= 4; length++)
        for (uint32_t parity = 0; parity < 2; parity++)
            t.types.push_back(parity == 0 ? 5 : 0);
    for (uint32_t length = 0; length < 4; length++)
        for (uint32_t parity = 0; parity < 2; parity++)
            for (uint32_t letter = 'a'; letter <= 'd'; letter++)
                t.trans.push_back({2 * length + parity, {letter}, 2 * (length + 1) + ((parity + letter) & 1)});
    return t;
}

TEST(LazyThreads, TwoThreadsEachWithTheirOwnLazyUnionOverOneSharedSource)
{
    fso *shared = make_source(even_words());
    shared->count++;   // the test's own use, so that the unions can go before it
    Table own;
    own.types = {0, 0, 7};
    own.trans = {{0, {'z'}, 1}, {1, {'z'}, 2}};
    // Made before the threads start: making one takes a use of the shared source.
    fso *unions[2] = {dyn_union_fso(shared, make_source(own), 1), dyn_union_fso(make_source(own), shared, 1)};
    fso *dets[2] = {dyn_det_fso(nullptr, unions[0], DDF_ACCESS_CHOOSE, nullptr),
                    dyn_det_fso(nullptr, unions[1], DDF_ACCESS_LABEL_SET, nullptr)};
    // Each thread's own intersection of the shared source with itself.
    const uint32_t one_band[] = {0, 0, DIF_BANDS_END};
    fso *inters[2] = {dyn_inter_match_1(shared, shared, 1, 0, 0, one_band),
                      dyn_inter_match_1(shared, shared, 1, 0, 0, one_band)};
    const WordMap want = words_of(dets[0], 5);
    const WordMap want_inter = words_of(inters[0], 5);
    EXPECT_EQ(want_inter.size(), 1u + 2 + 8 + 32 + 128);
    dets[0]->slots.resetXFSO(dets[0]);
    unions[0]->slots.resetXFSO(unions[0]);
    EXPECT_EQ(want.size(), 1u + 2 + 8 + 32 + 128 + 1);   // even words of 0..4 letters, and zz

    WordMap seen[2], seen_inter[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; i++)
        threads.emplace_back([&, i] {
            for (int walk = 0; walk < 3; walk++) {
                dets[i]->slots.resetXFSO(dets[i]);   // full resets: every walk builds again
                seen[i] = words_of(dets[i], 5);
                inters[i]->slots.resetXFSO(inters[i]);
                seen_inter[i] = words_of(inters[i], 5);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(seen[0], want);
    EXPECT_EQ(seen[1].size(), want.size());
    EXPECT_EQ(seen_inter[0], want_inter);
    EXPECT_EQ(seen_inter[1], want_inter);
    for (fso *x : inters)
        rm_fsobject(x);
    for (fso *d : dets)
        rm_fsobject(d);   // each holds its union's only use, which holds the shared source
    EXPECT_EQ(shared->count, 1u);
    rm_fsobject(shared);
}

}  // namespace
