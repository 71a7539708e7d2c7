// Logic programs compiled by several threads at once over the one process-wide repository,
// each with its own engine and program: every thread gets the program one thread alone gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvqa/tlog/tlog_parse.h"
#include "qvqa/tlog/tlog_prog.h"
#include "qvqa/tlog/tlog_repository.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// The four statements mix quoted values, a label and a variable, so the written program depends on
// several forms of statement.
const char kText[] = "<born PERSON(\"Ann\") LOC(\"Paris\")>;\n"
                     "X: <died PERSON(\"Bob\")>;\n"
                     "<lives PERSON(\"Cy\") CITY(\"Rome\")>;\n"
                     "<born PERSON(x)>;\n";

// Compiles kText with an engine and program made for this call and returns the program as written
// bytes. The result stays empty if either object is null or the compile does not return 1.
std::string compiled_bytes()
{
    tlog_engine *engine = init_tlog_engine();
    tlog_prog *prog = init_tlog_prog();
    std::string bytes;
    if (engine != nullptr && prog != nullptr) {
        FILE *in = qv_test::stream_of(std::string(kText));
        if (compile_facts_tlog_facts(in, prog, engine) == 1)
            bytes = qv_test::bytes_written_by([prog](FILE *f) { write_tlog_prog(f, prog); });
        p_fclose(in);
    }
    rm_tlog_prog(prog, 0);
    rm_tlog_engine(engine, 0);
    return bytes;
}

TEST(TlogThread, ThreadsCompileWithTheirOwnEngines)
{
    // Registration and the shared repository come before the first thread, and the repository is
    // deleted after the last join, so it does not change while threads compile.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(create_tlog_repository(), 1);
    const std::string alone = compiled_bytes();
    // An empty reference would equal the result of a failed compile in a thread, so it is ruled
    // out first.
    ASSERT_FALSE(alone.empty());
    constexpr int kThreads = 4;
    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&got, t] {
            // Three rounds make overlap between threads likelier. Each round overwrites got[t], so
            // the comparison sees the last one.
            for (int round = 0; round < 3; round++)
                got[t] = compiled_bytes();
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], alone) << t;
    EXPECT_EQ(delete_tlog_repository(), 1);
}

}  // namespace
