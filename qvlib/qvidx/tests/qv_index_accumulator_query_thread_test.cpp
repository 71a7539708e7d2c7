#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "td_list_fixture.h"

// Threads running ranked queries over one loaded index, each with its own buffers, get what
// one thread gets: over the file (positioned reads) and over the mapping.
TEST(QvIndexAccumulatorQueryThreads, SharedIndexScoresAlike)
{
    qv_test::ScratchDir dir;
    std::vector<td_fixture::term_postings> lists;
    for (uint32_t t = 0; t < 12; t++)
        lists.push_back(td_fixture::make_postings(1500 / (t + 1), 2, t));
    const std::vector<std::vector<uint32_t>> queries = {{3}, {11, 2}, {7, 0, 5}, {10, 9, 4, 1}};
    for (td_fixture::source from : {td_fixture::source::file, td_fixture::source::map}) {
        td_fixture::built_index b(lists, 2, from, dir.at("acc.td"));
        qv_test::expect_same_answer_in_threads([&] {
            std::string out;
            accumulator_buffers buf;
            if (!init_accumulator_buffers(&buf, 300))
                return std::string("no memory");
            accumulation_options opt{};
            opt.limit_first = 1;
            for (const auto &q : queries) {
                accumulation a = accumulate_terms_qv_index(&buf, q.data(), static_cast<uint32_t>(q.size()), &b.index,
                                                           nullptr, &opt, nullptr, nullptr);
                char line[64];
                for (uint32_t k = 0; k < a.n; ++k) {
                    snprintf(line, sizeof line, "%u:%.9g ", a.docs[k], a.scores[k]);
                    out += line;
                }
                out += "|";
            }
            rm_accumulator_buffers(&buf);
            return out;
        });
    }
}
