// Thread tests of treg: per-thread engines over one shared context.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvltk/treg.h"
#include "qvstd/qv_defs.h"

namespace {

// Threads share one context read-only and each compiles with its own engine: nothing else
// is shared, so the results agree and the thread checker sees no race.
TEST(TregThreads, EnginesPerThreadCompileWithASharedContext)
{
    treg_context *c = init_treg_context();
    set_ignore_control_chars_treg_context(c, 1);
    set_ignore_anchors_treg_context(c, 1);
    constexpr int kThreads = 4;
    std::vector<int> right(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; k++)
        threads.emplace_back([&, k] {
            treg_engine *e = init_treg_engine();
            for (int round = 0; round < 3; round++) {
                const std::string pattern = "^[^a]x{" + std::to_string(k + 1) + "}(?:y|z)$";
                fso *f = regex_to_fso_treg(pattern.c_str(), nullptr, c, e);
                const std::string word = "b" + std::string(static_cast<size_t>(k + 1), 'x') + "z";
                if (f != nullptr && isin_asword_det_fso(f, word.c_str()) != QV_NONE &&
                    isin_asword_det_fso(f, ("\x01" + word.substr(1)).c_str()) == QV_NONE)
                    right[k]++;
                rm_fsobject(f);
            }
            rm_treg_engine(e, 0);
        });
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < kThreads; k++)
        EXPECT_EQ(right[k], 3) << k;
    rm_treg_context(c, 0);
}

} // namespace
