// Threads querying one index, each with its own engines, see what one thread sees: the tc
// and occurrence data are read with positioned reads, the index is not written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_arank.h"
#include "qvidx/qv_index/qv_index_hole.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/tests/hole_fixture.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_thread_test_support.h"

TEST(HoleQueryThreads, SharedIndexAnswersAlike)
{
    hole_fixture::built_index b({"capital of france and capital of france", "capital of spain", "gold mine deep",
                                 "of gold and of mine"});
    ASSERT_NE(b.index, nullptr);
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        d_string *out = init_d_string(64);
        for (const char *query : {"of HOLE", "capital of HOLE", "HOLE mine"}) {
            answer += std::to_string(hole_standard_qv_index(out, query, b.index));
            answer += get_buff_d_string(out);
        }
        free_d_string(out);
        query_engine *engine = init_query_engine();
        query_context *context = init_query_context();
        for (uint32_t d = 0; d < 4; d++) {
            char value[64];
            snprintf(value, sizeof value, "%.12f;",
                     lookup_arank_doc_query_qv_index(d, "gold mine of", b.index, engine, nullptr, context, nullptr));
            answer += value;
        }
        rm_query_engine(engine, nullptr, 0);
        rm_query_context(context, 0);
        return answer;
    });
}
