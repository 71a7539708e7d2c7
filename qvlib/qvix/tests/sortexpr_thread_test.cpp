// Workers share one compiled sort-expression parser: each parses into its own pool, a
// failed parse (including one stopped by an action) stops only its own thread's parse, and
// each worker gets back the tree of its own text.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/sortexpr.h"
#include "qvltk/parse_repository.h"

namespace {

// The number of texts whose tree holds the worker's own constant.
int parse_as_worker(sortexpr_parser *parser, int worker)
{
    sortexpr_engine *pool = init_sortexpr_engine();
    int right = 0;
    std::string too_deep;
    for (uint32_t i = 0; i < SORTEXPR_MAX_DEPTH + 1; ++i)
        too_deep += "(reverse,";
    too_deep += "(date)" + std::string(SORTEXPR_MAX_DEPTH + 1, ')');
    for (int i = 0; i < 30; i++) {
        const std::string number = std::to_string(worker * 1000 + i);
        const std::string broken = "(range,(nterm),[" + number + ",],(info,\"x\"))";
        if (parse_sortexpr_parser(parser, pool, broken.c_str(), nullptr) != nullptr)
            continue;
        if (parse_sortexpr_parser(parser, pool, too_deep.c_str(), nullptr) != nullptr)
            continue;
        const std::string text = "(tiebreaker,(date),(range,(nterm),[" + number + ",],(cosine)))";
        const sortexpr *root = parse_sortexpr_parser(parser, pool, text.c_str(), nullptr);
        const sortexpr_arg *range = get_nth_arg_sortexpr(root, 1);
        const sortexpr_arg *low = range != nullptr ? get_nth_arg_sortexpr(range->expr, 2) : nullptr;
        const sortexpr_arg *value = low != nullptr ? get_nth_arg_sortexpr(low->expr, 0) : nullptr;
        if (value != nullptr && value->number == worker * 1000 + i)
            right++;
    }
    free_sortexpr_engine(pool);
    return right;
}

TEST(SortexprThreads, WorkersParseWithOneSharedParser)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(create_parse_repository(), 1);
    sortexpr_parser *parser = init_sortexpr_parser();
    ASSERT_NE(parser, nullptr);

    constexpr int kWorkers = 4;
    std::vector<int> right(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
        workers.emplace_back([&, w] { right[w] = parse_as_worker(parser, w); });
    for (std::thread &t : workers)
        t.join();
    for (int w = 0; w < kWorkers; w++)
        EXPECT_EQ(right[w], 30) << "worker " << w;
    free_sortexpr_parser(parser);
    EXPECT_EQ(delete_parse_repository(), 1);
}

}   // namespace
