#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_prog_symbols.h"
#include "qvkowa/tests/pli_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

// A frozen program, as rule sets hold it, is only read: two threads looking it up and
// writing it out never write to it (TSan watches) and each write gives the same bytes.
TEST(PliProgThreads, AFrozenProgramIsSharedReadOnly)
{
    pli_prog *prog = pli_test::sample_prog();
    ASSERT_NE(prog, nullptr);
    const std::string expected =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_pli_prog(f, prog), 1); });
    std::vector<int> same(2, 0);
    auto reader = [&](int slot) {
        for (int round = 0; round < 20; round++) {
            uint32_t length = 0;
            const int32_t *code = get_vm_code_pli_prog(&length, prog);
            int ok = length == 14 && code[7] == 40 && get_vm_code_line_pos_pli_prog(prog, 1) == 4;
            ok = ok && get_function_name_pli_prog(0, prog) != nullptr;
            const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_pli_prog(f, prog); });
            same[static_cast<size_t>(slot)] += ok && bytes == expected;
        }
    };
    std::thread a(reader, 0), b(reader, 1);
    a.join();
    b.join();
    EXPECT_EQ(same[0], 20);
    EXPECT_EQ(same[1], 20);
    rm_pli_prog(prog, 0);
}

}  // namespace
