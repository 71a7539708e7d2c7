// Four threads matching one weighted category matcher, each with its own engine and result,
// agree with one thread: the shared record is only read.
#include "qvtcat/wcat/wcat.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvltk/fpat.h"
#include "qvtcat/tests/wcat_test_support.h"
#include "qvtcat/wcat/wcat_file.h"
#include "qvtcat/wcat/wcat_image.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

using wcat_test::BuildFiles;
using wcat_test::reported;
using wcat_test::Reported;
using wcat_test::wcat_guard;

void four_threads_agree_with_one(const wcat_guard &g)
{
    const std::vector<std::string> texts = {"a goal, a goal and a match point", "NASA rocket rocket",
                                            "rocket rocket rocket rocket goal", "nothing", "nasa goal match point"};
    std::vector<std::vector<Reported>> expected;
    for (const std::string &t : texts)
        expected.push_back(reported(g.w, t.c_str()));
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&, k] {
            wcat_engine *engine = init_wcat_engine();
            for (int round = 0; round < 50; round++)
                for (size_t i = 0; i < texts.size(); i++)
                    if (reported(g.w, texts[i].c_str(), engine) != expected[i])
                        failures[static_cast<size_t>(k)]++;
            rm_wcat_engine(engine, 0);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

const char kWeights[] = "__threshold,sports:2\ngoal,sports:1\nmatch point,sports:1.5\n"
                        "__threshold,space:1\nNASA_C,space:1\nrocket,space:0.25\n";

TEST(WcatThreads, FourThreadsAgreeWithOne)
{
    BuildFiles files;
    wcat_guard g{files.build(kWeights)};
    ASSERT_NE(g.w, nullptr);
    four_threads_agree_with_one(g);
}

// A record read without its tokenizer gets it attached before the threads start; matching
// then changes nothing in it.
TEST(WcatThreads, ReadRecordWithTokenizerAttachedAtLoad)
{
    BuildFiles files;
    wcat_guard built{files.build(kWeights)};
    ASSERT_NE(built.w, nullptr);
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_wcat(f, built.w, 2, 0), 1); });
    FILE *in = qv_test::stream_of(bytes);
    wcat_guard g{read_wcat(in)};
    fclose(in);
    ASSERT_NE(g.w, nullptr);
    set_wcat_tokenizer(g.w, get_tkzo_fpat(built.w->matcher));
    four_threads_agree_with_one(g);
    EXPECT_EQ(reported(g.w, "goal match point"), reported(built.w, "goal match point"));
}

// A record relocated from its image is shared as the built one is.
TEST(WcatThreads, RelocatedImage)
{
    BuildFiles files;
    tokenizer_o *bytes = init_tokenizer_o_bytetkzo();   // a tokenizer with an image
    ASSERT_NE(bytes, nullptr);
    files.tokenizer = files.dir.at("bytes.tkzo");
    ASSERT_EQ(save_tokenizer_o(files.tokenizer.c_str(), bytes), 1);
    rm_tokenizer_o(bytes, 0);
    wcat_guard built{files.build(kWeights)};
    ASSERT_NE(built.w, nullptr);
    const uint64_t size = mem_wcat(built.w);
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> image(size / 8);
    ASSERT_EQ(serialize_wcat(image.data(), built.w), size);
    const image_extent extent = image_extent_of(image.data(), size, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    wcat_guard moved{offset_pointers_wcat(reinterpret_cast<const wcat *>(image.data()), &extent)};
    ASSERT_NE(moved.w, nullptr);
    EXPECT_EQ(reported(moved.w, "goal match point NASA"), reported(built.w, "goal match point NASA"));
    four_threads_agree_with_one(moved);
    rm_offset_wcat(moved.w);
    moved.w = nullptr;
}

}  // namespace
