// Workers answer questions from one shared QA passage index through the passage route, each
// with its own passage engine (query, passage text, decoding buffer, result): every worker
// finds the answers one worker alone finds, and the index is only read.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvqa/passage_route.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvqa/tis_state.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace index_qa_sample;

// Per answer its words and weight, in rank order.
using answers = std::vector<std::pair<std::vector<uint32_t>, int64_t>>;

// "cat" then a captured word, over the contexts holding cat and one of sat or dog.
answers ask(const index_qa *qa)
{
    answers out;
    tcx_engine *e = init_tcx_engine();
    if (e == nullptr)
        return out;
    hquery *q = e->query;
    if (compile_hquery_pattern(q->pattern, "<cat/1/0> (<sat/1/1>|<dog/0.5/1>)", get_alph_index_qa(qa)) == 1) {
        const std::vector<std::vector<uint32_t>> entries = {{CAT}, {SAT, DOG}};
        for (const auto &entry : entries) {
            tis_dis_state *d = init_tis_dis_state();
            for (uint32_t w : entry) {
                tis_tstate *t = init_tis_tstate();
                set_term_tis_tstate(t, static_cast<int32_t>(w));
                add_term_tis_dis_state(d, t);
            }
            add_member_tis_state_nrmbool(q->nbool, d);
        }
        qql_query question{};
        if (match_normalized_boolean_tcx_data(e->answers, q, &question, qa, 0, e) == 1 &&
            sort_qa_result(e->answers) == 1)
            for (uint32_t c : e->answers->ranked)
                out.emplace_back(e->answers->ids[c], e->answers->weights[c]);
    }
    rm_tcx_engine(e, 0);
    return out;
}

TEST(PassageRouteThread, WorkersShareOneIndex)
{
    ASSERT_EQ(register_loading_kinds(), 1);
    sample s = small();
    for (uint32_t d = 0; d < 20; ++d)
        s.docs.push_back({"more", {{CAT_UP, d % 2 ? SAT : DOG, THE}, {DOG, CAT, SAT}}});
    s.compute();
    qv_test::ScratchDir dir;
    index_qa *qa = write_and_load(s, dir.at("qa"));
    ASSERT_NE(qa, nullptr);
    const answers alone = ask(qa);
    ASSERT_EQ(alone.size(), 2u);
    std::vector<answers> got(4);
    std::vector<std::thread> workers;
    for (answers &g : got)
        workers.emplace_back([&g, qa] {
            for (int round = 0; round < 3; ++round)
                g = ask(qa);
        });
    for (std::thread &w : workers)
        w.join();
    for (const answers &g : got)
        EXPECT_EQ(g, alone);
    rm_index_qa(qa);
}

}  // namespace
