// One character map shared by several threads without locks: each converts with its own
// outputs and gets what a lone thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"

namespace {

// A failed open ends only this helper, so the calling test would go on. Binary mode keeps the line
// ends exactly as given.
void write_text(const std::string &path, const std::string &text)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

TEST(ChmapThreads, SharedMapConvertsAlikeInEveryThread)
{
    qv_test::ScratchDir dir;
    // Bytes from 0x80 on stand for code points above 0x480, two bytes each in UTF-8.
    std::string text;
    for (int b = 0x20; b < 0x100; b++) {
        char line[32];
        // A line such as 0xC0, tab, 0x04C0 takes 12 characters with its newline, well within the
        // 32.
        snprintf(line, sizeof line, "0x%02X\t0x%04X\n", b, b < 0x80 ? b : 0x400 + b);
        text += line;
    }
    write_text(dir.path() + "/cp.txt", text);
    write_text(dir.path() + "/pairs.txt", "0xA440\t0x4E00\n0xA441\t0x4E59\n");
    // The BIG5 key expects a binary table, so the text pairs are first built into a table and
    // written out for the configuration to name.
    FILE *pairs = fopen((dir.path() + "/pairs.txt").c_str(), "rb");
    big5_tab *big5 = build_big5_tab(pairs);
    fclose(pairs);
    FILE *table = fopen((dir.path() + "/big5.tab").c_str(), "wb");
    write_big5_tab(table, big5);
    fclose(table);
    rm_big5_tab(big5);
    write_text(dir.path() + "/map.cfg", "CP1251=" + dir.path() + "/cp.txt\nBIG5=" +
                                                                       dir.path() + "/big5.tab\n");
    chmap *map = build_chmap((dir.path() + "/map.cfg").c_str());
    ASSERT_NE(map, nullptr);

    // The numbers 11 and 58 select the cp1251 map and the Big5 table configured above. The third
    // input becomes 600 bytes of UTF-8, far more than the initial 16, so the output buffers have
    // to grow while other threads are converting.
    const std::vector<std::pair<int32_t, std::string>> inputs = {
        {11, "abc \xC0\xFF"}, {58, "A\xA4\x40\xA4\x41"}, {11, std::string(300, '\xE0')}};
    // The reference results are made before any thread starts, and the threads only read them
    // afterwards.
    std::vector<std::string> expected;
    d_string *out = init_d_string(16);
    for (const auto &[id, input] : inputs) {
        ASSERT_EQ(map_chmap(out, input.c_str(), QV_ENCODING_UTF8, id, map), 1);
        expected.emplace_back(get_buff_d_string(out), last_c_d_string(out));
    }
    free_d_string(out);
    // One counter per thread, allocated in advance, so no two threads write to the same element
    // and no lock is needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop variable changes while threads run;
    // the rest is captured by reference and outlives them thanks to the join.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            d_string *mine = init_d_string(16), *back = init_d_string(16);
            for (int round = 0; round < 200; round++)
                for (size_t i = 0; i < inputs.size(); i++) {
                    map_chmap(mine, inputs[i].second.c_str(), QV_ENCODING_UTF8, inputs[i].first, map);
                    if (std::string(get_buff_d_string(mine), last_c_d_string(mine)) != expected[i])
                        mismatches[t]++;
                    // Converts back from this thread's own result, so both directions read the
                    // shared map at the same time.
                    map_chmap(back, get_buff_d_string(mine), inputs[i].first, QV_ENCODING_UTF8, map);
                    if (std::string(get_buff_d_string(back), last_c_d_string(back)) != inputs[i].second)
                        mismatches[t]++;
                }
            free_d_string(mine);
            free_d_string(back);
        });
    // The joins have to come before the counters are read and before the map is released, as the
    // threads use both until they finish.
    for (std::thread &thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    rm_chmap(map, 0);
}

}  // namespace
