/*
 * Builds one dependency record from a three-concept rule project and lets two threads list it 200
 * times each, forward and in reverse, comparing every listing with fixed text. The record is made
 * before the threads start and released after both are joined, so nothing but the listing calls
 * runs side by side.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

void ignore(const char *) {}

// A project's dependency record is only read once made: two threads listing it, each into
// its own string, see the same lists and never write (TSan watches).
TEST(LiDepsThreads, TwoThreadsListOneRecord)
{
    qv_test::ScratchDir dir;
    tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
    const std::string tokenizer = dir.at("rules.tkz");
    ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
    // The build reads the tokenizer from the saved file named in the project, so this object can
    // go before it.
    rm_tokenizer_o(tk, 0);
    const std::string path = dir.write("project.rules", "tokenizer:" + tokenizer +
                                                            "\n\nCONCEPT:a:_c{b} _c{c}\nCONCEPT:b:_c{c}\nCONCEPT:c:x\n");
    li_dependencies *deps = build_dependencies_from_li_config(path.c_str(), ignore);
    ASSERT_NE(deps, nullptr);

    // One int per thread: separate elements are separate memory, so the counters need no lock.
    std::vector<int> seen(2, 0);
    auto list = [&](int slot) {
        d_string *out = init_d_string(64);
        int ok = 0;
        for (int round = 0; round < 200; round++) {
            get_all_forward_li_dependencies(out, deps);
            ok += std::string(get_buff_d_string(out)) == "a: b, c\nb: c\nc: \n";
            get_all_reverse_li_dependencies(out, deps);
            ok += std::string(get_buff_d_string(out)) == "a:\nb:a\nc:a, b\n";
            ok += get_reverse_li_dependencies(out, "c", deps) == 2;
        }
        free_d_string(out);
        seen[slot] = ok;
    };
    std::thread first(list, 0), second(list, 1);
    first.join();
    second.join();
    // Three checks a round over 200 rounds give 600; a listing that differs leaves the count
    // lower.
    EXPECT_EQ(seen[0], 600);
    EXPECT_EQ(seen[1], 600);
    rm_li_dependencies(deps, 0);
}

}  // namespace
