// Threads asking Boolean membership of one loaded index, each with its own cursor, see what
// one thread sees: the lists are read by position, never through a shared file position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bool_tds_fixture.h"
#include "qvtest/qv_thread_test_support.h"

TEST(QvBoolTdsThreads, SharedIndexAnswersAlike)
{
    bool_tds_fixture::lists l;
    std::vector<uint32_t> odd, threes;
    for (uint32_t d = 1; d < 10; d += 2)
        odd.push_back(d);
    for (uint32_t d = 0; d < 10; d += 3)
        threes.push_back(d);
    l.coded(1, odd);
    l.coded(2, threes);
    l.further(3, {4, 8});
    FILE *td = tmpfile();
    fwrite(l.td.data(), 1, l.td.size(), td);
    fflush(td);
    qv_index index{};
    index.td_width = 2;
    index.ft = l.ft;
    index.tdpos = l.tdpos;
    index.td_file = td;
    index.has_idxp = 1;
    index.tdp_file = l.tdp;
    index.idxp_ft = l.idxp_ft;
    index.idxp_tdpos = l.idxp_tdpos;
    qv_test::expect_same_answer_in_threads([&] {
        std::string out;
        for (int v : bool_tds_fixture::answers(&index, {{1, 3}, {2, 3}}, false))
            out += static_cast<char>('0' + v);
        return out;
    });
    p_fclose(td);
}
