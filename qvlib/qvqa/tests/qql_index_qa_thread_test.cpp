// Workers writing QA replies over one shared passage index only read it: every worker gets
// the reply one worker gets alone.
#include <gtest/gtest.h>

#include <string>

#include "qvqa/qql.h"
#include "qvqa/qql_index_qa.h"
#include "qvqa/tests/tis_fs_graph_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

using namespace index_qa_sample;

TEST(QqlIndexQaThread, WorkersWriteRepliesOverOneIndex)
{
    tis_fs_graph::loaded_index index(false);
    ASSERT_NE(index.qa, nullptr);
    const auto reply = [&] {
        const qql_index_view view = index_qa_to_qql_index_view(index.qa);
        qql_result r{};
        r.nb_answers = 1;
        r.nb_candidates = 1;
        r.best_score = 10;
        qql_answer a{};
        a.score = 10;
        a.terms = {CAT, PARIS, QQL_END_OF_TERMS};
        for (int32_t doc : {0, 2, 0})
            a.docs.push_back(qql_shown_doc{1, {}, {}, {}, doc, doc == 0 ? 1 : 0});
        r.answers = {a};
        std::string text;
        return to_string_qql_result(&text, &r, &view, 0) == 1 ? text : std::string("failed");
    };
    EXPECT_NE(reply().find("STR = cat,paris\nREL = 5\nNB_DOCS = 3 0\nDOC 0\nID = 0"), std::string::npos);
    qv_test::expect_same_answer_in_threads(reply);
}

}  // namespace
