// Workers write replies over one loaded index at once, each with its own engine, result and
// query: the word-table lookups of ISEARCH and the Boolean-return and concept-term texts
// only read the shared index.
#include <gtest/gtest.h>

#include <string>

#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/tests/rux_reply_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

TEST(ReplyThreads, WritersShareTheLoadedIndex)
{
    reply_fixture::Reply shared;
    shared.make_index({"a", "b", reply_fixture::kSiteNews}, {3, 5, 2});
    ASSERT_EQ(freeze_rux_alph(shared.index->alph), 1);   // as an index is served
    const rux *index = shared.index;
    qv_test::expect_same_answer_in_threads([index] {
        reply_fixture::Reply own;
        own.result->info_request = 1;
        strcpy_d_string(own.result->info_request_words, "A,b,zzz");
        std::string text;
        d_string *out = init_d_string(100);
        write_search_results_rux_protocol(out, own.result, index, own.query, nullptr, own.engine);
        text += get_buff_d_string(out);
        own.result->info_request = 0;
        own.add_numbered(3);
        own.add_blnrtn(reply_fixture::kSiteNews, 7);
        write_search_results_rux_protocol(out, own.result, index, own.query, nullptr, own.engine);
        text += get_buff_d_string(out);
        free_d_string(out);
        return text;
    });
}
