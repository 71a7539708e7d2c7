// Workers cut snippets from one index at once: the shared P.ccd stream is sought and read
// under the concordance lock, so every worker sees the texts it asked for.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/index/rux_concordance.h"
#include "qvix/query/rux_concordance_snippets.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/tests/rux_concordance_fixture.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

TEST(RuxConcordanceThreads, WorkersShareTheUnmappedFile)
{
    qv_test::ScratchDir dir;
    rux *index = make_concordance_index(dir.at("p.ccd"));
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->concordance->map, nullptr);
    const std::string want[] = {" ... Alpha <b>beta</b> gamma ... <b>beta</b> in the title ... ",
                                " ... <b>Beta</b> only in field one ... ", " ... last <b>beta</b> ... "};
    constexpr int kWorkers = 4;
    std::vector<int> wrong(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
        workers.emplace_back([&, w] {
            // Each worker has its own query and strings, as each has its own engine.
            rux_search_query *query = init_rux_search_query();
            char beta[] = "beta";
            const int32_t id = static_cast<int32_t>(get_id_rux_alph(index->alph, beta, 0, 0, 0, nullptr));
            add_ccd_path_rux_search_query(query, &id, 1);
            d_string *out = init_d_string(100);
            for (int round = 0; round < 200; round++) {
                const uint32_t vdoc = static_cast<uint32_t>((round + w) % 3);
                get_concordance_rux_concordance(out, vdoc, index, query, nullptr);
                if (get_buff_d_string(out) != want[vdoc])
                    wrong[w]++;
            }
            free_d_string(out);
            rm_rux_search_query(query, 0);
        });
    for (std::thread &t : workers)
        t.join();
    for (int w = 0; w < kWorkers; w++)
        EXPECT_EQ(wrong[w], 0) << "worker " << w;
    rm_concordance_index(index);
}
