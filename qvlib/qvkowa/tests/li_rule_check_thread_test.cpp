// The repository's checker grammar is shared by every check object: each thread checks
// with its own object and gets the answers a single thread gets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvkowa/li_build/li_rule_check.h"

namespace {

const char *const kLines[] = {
    "CONCEPT_RULE:X:(AND, \"a\", \"b\")",
    "CONCEPT_RULE:X:(AND \"a\", \"b\")",
    "CONCEPT_RULE:X:(FOO, \"a\", \"b\")",
    "REMOVE_ITEM:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))",
    "CONCEPT:X:foo_bar baz",
    "CONCEPT_RULE:X:(PARA, \"a\", \"b\")",
};

// Result and codes of every line, the codes of a line after its result.
std::vector<int32_t> answers()
{
    std::vector<int32_t> out;
    li_rule_check_data *data = init_li_rule_check_data();
    if (data == nullptr)
        return out;
    for (int round = 0; round < 20; round++)
        for (const char *line : kLines) {
            out.push_back(li_check_one_rule(line, data));
            for (int32_t k = 0; k < get_nb_errors_li_rule_check_data(data); k++)
                out.push_back(get_error_code_li_rule_check_data(data, k));
        }
    rm_li_rule_check_data(data, 0);
    return out;
}

TEST(LiRuleCheckThreads, SharedGrammarChecksAlikeInEveryThread)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    delete_li_repository();
    ASSERT_EQ(create_li_repository(), 1);
    const std::vector<int32_t> expected = answers();
    ASSERT_FALSE(expected.empty());
    std::vector<std::vector<int32_t>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got)
        threads.emplace_back([&g] { g = answers(); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, expected);
    EXPECT_EQ(delete_li_repository(), 1);
}

}   // namespace
