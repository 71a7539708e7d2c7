/*
 * Walks one query over a loaded index from four threads at once and checks that each gets the same
 * context numbers as a single walk made beforehand. Each walk builds, steps and removes its own
 * query states, so the index pointer is all the threads have in common. The index is released
 * after the workers are joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/tis_state.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"

namespace {

// Matching contexts of w0 AND (w1 OR w2), walked with the worker's own states.
std::vector<int32_t> walk(const index_qa *qa)
{
    tis_state_nrmbool *n = init_tis_state_nrmbool();
    const std::vector<std::vector<int32_t>> q = {{0}, {1, 2}};
    for (const auto &terms : q) {
        tis_dis_state *d = init_tis_dis_state();
        for (int32_t w : terms) {
            tis_tstate *t = init_tis_tstate();
            set_term_tis_tstate(t, w);
            add_term_tis_dis_state(d, t);
        }
        add_member_tis_state_nrmbool(n, d);
    }
    std::vector<int32_t> out;
    // A document must be current before its contexts can be stepped, so the inner loop drains one
    // document before the outer call moves on. Either loop ends on a result other than 1.
    while (next_doc_tis_state_nrmbool(n, qa) == 1)
        while (next_cont_tis_state_nrmbool(n, qa) == 1)
            out.push_back(n->cont_value);
    rm_tis_state_nrmbool(n, 0);
    return out;
}

TEST(TisStateThread, WorkersWalkOneSharedIndexWithTheirOwnStates)
{
    ASSERT_EQ(index_qa_sample::register_loading_kinds(), 1);
    index_qa_sample::sample s;
    s.words = {"w0", "w1", "w2"};
    s.word_map = {0, 1, 2};
    for (int d = 0; d < 40; d++)
        s.docs.push_back({"d" + std::to_string(d), {{0, static_cast<uint32_t>(1 + d % 2)}, {0}, {2, 0, 1}}});
    s.compute();
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("qa");
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    const std::vector<int32_t> expected = walk(qa);
    // Fixing the size, 80 results over 40 documents, keeps the later comparison from passing on
    // empty lists.
    ASSERT_EQ(expected.size(), 80u);
    // Sized before the threads start, so the element references they capture stay valid and each
    // thread writes a separate vector.
    std::vector<std::vector<int32_t>> got(4);
    std::vector<std::thread> workers;
    for (auto &out : got)
        workers.emplace_back([&out, qa] { out = walk(qa); });
    for (auto &w : workers)
        w.join();
    for (const auto &out : got)
        EXPECT_EQ(out, expected);
    rm_index_qa(qa);
}

}  // namespace
