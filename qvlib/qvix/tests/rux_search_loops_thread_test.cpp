// One generated index searched by several threads at once, each with its own engine, query
// and result set, while the process-wide capacity is set again: every thread ranks what a
// lone search ranks, in every loop. (Proximity weights stay out: their post-processing dates
// documents through mktime, whose time-zone cache glibc guards with a lock the thread
// sanitizer cannot see.)
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "vterm_brute_force.h"

namespace {

struct QueryCase {
    std::vector<std::string> words;
    int32_t sort;
    int32_t next_min_match;
};

const QueryCase kQueries[] = {
    {{"z0", "p40"}, RUX_SORT_REL, 0},
    {{"z2", "z9", "p7"}, RUX_SORT_COUNT_NEWEST, 0},
    {{"z1", "p40"}, RUX_SORT_REL, 1},
    {{"z3", "z5"}, RUX_SORT_NEWEST, 1},
};

// The ranks of one search as text: document and relevancy per rank, then the estimate.
std::string search(const vterm_bf::GenIndex &index, const QueryCase &wanted, rux_engine *engine)
{
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    if (query == nullptr || result == nullptr)
        return "no memory";
    query->kind = RUX_QUERY_FSEARCH;
    query->to = 50;
    query->sort = wanted.sort;
    query->next_min_match = wanted.next_min_match;
    for (size_t i = 0; i < wanted.words.size(); i++) {
        vterm *v = get_new_vterm_vterm_set(query->vterms, nullptr);
        set_term_vterm_word(v->word, index.corpus().word(wanted.words[i]));
        set_constraints_vterm(v, query->constraints);
        add_or_vterm_rux_search_query(query, v, static_cast<int32_t>(i % 2), 1.0F);
    }
    query->nb_types = 2;
    std::string out;
    if (do_search_query_rux(result, query, index.get(), engine) == 1) {
        for (uint32_t i = 0; i < get_nb_doc_returned_rux_result(result); i++)
            out += std::to_string(get_at_dl_tab(result->doc_id, i)) + ":" +
                   std::to_string(get_wt_rux_result(result, i)) + " ";
        out += "/" + std::to_string(get_nb_doc_rux_result(result));
    }
    rm_rux_result(result, 0);
    rm_rux_search_query(query, 0);
    return out;
}

TEST(SearchLoopsThreads, ThreadsSharingAnIndexRankAsALoneSearch)
{
    const vterm_bf::GenIndex index(vterm_bf::generate_corpus(21, 200, 40, 10, {7, 40}), 0);
    const int32_t old_size = get_accumulator_size_in_fsearch();
    set_accumulator_size_in_fsearch(60);   // small enough to fill: every step of the merge runs
    std::vector<std::string> expected;
    rux_engine *lone = init_rux_engine();
    for (const QueryCase &wanted : kQueries)
        expected.push_back(search(index, wanted, lone));
    rm_rux_engine(lone, 0);

    constexpr int kThreads = 4;
    constexpr int kRounds = 5;
    std::vector<int> mismatches(kThreads, 0);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            rux_engine *engine = init_rux_engine();
            for (int round = 0; round < kRounds && engine != nullptr; round++)
                for (size_t q = 0; q < std::size(kQueries); q++)
                    if (search(index, kQueries[q], engine) != expected[q])
                        mismatches[t]++;
            if (engine == nullptr)
                mismatches[t] = -1;
            rm_rux_engine(engine, 0);
            running--;
        });
    while (running.load() > 0) {
        set_accumulator_size_in_fsearch(60);   // the same value, written while searches read it
        std::this_thread::yield();
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    set_accumulator_size_in_fsearch(old_size);
}

}  // namespace
