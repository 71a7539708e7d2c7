// Numbered dictionary builds over one input file on several threads at once: each build's
// intermediate files are its own, so every thread gets the matcher a single build gives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

constexpr int kThreads = 4;

// The information numbers of the entries read backwards, or "" when the build failed.
std::string built_from(const std::string &path, const std::vector<std::string> &entries)
{
    fpat *m = build_std_dicnum_fpat(path.c_str(), 0, 0);
    if (m == nullptr)
        return "";
    std::string out;
    for (const std::string &e : entries) {
        const std::string back(e.rbegin(), e.rend());
        out += std::to_string(isin_asword_det_fso(m->reversed, back.c_str())) + " ";
    }
    out += std::to_string(m->fail_count);
    rm_fpat(m, m->top.owner);
    return out;
}

}  // namespace

TEST(FpatDicnumThreads, BuildsOverOneInputAtOnceDoNotShareIntermediateFiles)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    set_no_dicnum_trace(1);
    qv_test::ScratchDir dir;
    std::string text;
    std::vector<std::string> entries;
    for (int i = 0; i < 200; i++) {
        entries.push_back("entry" + std::to_string(i * 37 % 200));
        text += entries.back() + "," + std::to_string(i) + "\n";
    }
    const std::string path = dir.write("dic.txt", text);
    qv_test::expect_same_answer_in_threads([&] { return built_from(path, entries); }, kThreads, 1);
}
