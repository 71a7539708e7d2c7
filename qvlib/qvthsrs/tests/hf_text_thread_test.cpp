// Threads sharing one loaded text: every kind reads without a lock, the on-file and
// plain-file kinds by positioned reads on their one shared stream.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/afile.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/tests/text_store_support.h"

namespace {

// Each thread reads every entry many times and counts the answers that differ.
int mismatches_from_threads(text_o *text, const std::vector<uint32_t> &positions, const std::vector<std::string> &expected)
{
    // One counter for each thread, written by that thread alone, so the counting needs no lock.
    std::vector<int> bad(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it while the threads run.
    // The rest is captured by reference and stays alive, as all threads are joined before the
    // return.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            // Each thread decodes into its own buffer; only the text is shared.
            d_string *out = init_d_string(16);
            for (int round = 0; round < 200; round++)
                for (size_t i = 0; i < positions.size(); i++) {
                    // Shifts the start by the thread number, so the threads ask for different
                    // places at the same time: with 4 entries, thread 1 reads 1, 2, 3, 0.
                    const size_t k = (i + static_cast<size_t>(t)) % positions.size();
                    const uint32_t n =
                        get_ds_at_text_o(text, out, positions[k], static_cast<uint32_t>(expected[k].size()));
                    if (std::string(get_buff_d_string(out), n) != expected[k])
                        bad[static_cast<size_t>(t)]++;
                }
            free_d_string(out);
        });
    // The counters may be read only after every join.
    for (std::thread &th : threads)
        th.join();
    return bad[0] + bad[1] + bad[2] + bad[3];
}

TEST(HfTextThreads, SharedTextsGiveEveryThreadTheSameBytes)
{
    qv_test::ScratchDir dir;
    const thsrs_test::entry_text e =
        thsrs_test::make_entry_text({"alpha|one,two", "beta|three", "gamma|four,five,six", "delta|seven"});
    std::vector<uint32_t> bits;
    hf_text *text = thsrs_test::compress_entries(dir, e, &bits);
    ASSERT_NE(text, nullptr);
    std::vector<std::string> expected;
    for (size_t i = 0; i < e.offsets.size(); i++) {
        // An entry ends where the next one starts, and the last at the end of the text:
        // "alpha|one,two" and its line end fill bytes 0 to 13, so beta starts at 14.
        const uint32_t end = i + 1 < e.offsets.size() ? e.offsets[i + 1] : static_cast<uint32_t>(e.text.size());
        expected.push_back(e.text.substr(e.offsets[i], end - e.offsets[i]));
    }
    text_o *memory = hf_text_to_text_o(text);
    EXPECT_EQ(mismatches_from_threads(memory, bits, expected), 0);

    FILE *kept = thsrs_test::stream_of(thsrs_test::bytes_written([&](FILE *f) { return write_hf_text(f, text) == 1; }));
    text_o *on_file = hf_text_file_to_text_o(read_hf_text_file_from_hf_text(kept));
    EXPECT_EQ(mismatches_from_threads(on_file, bits, expected), 0);

    afile *plain = filename_to_afile(dir.at("entries.txt").c_str());
    text_o *plain_text = afile_to_text_o(plain);
    // The plain file takes byte offsets, where the two coded kinds take bit positions.
    EXPECT_EQ(mismatches_from_threads(plain_text, e.offsets, expected), 0);

    free_text_o_record(plain_text);
    free_afile(plain);
    rm_text_o(on_file);
    rm_text_o(memory);
}

}   // namespace
