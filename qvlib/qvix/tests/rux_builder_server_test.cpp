// The shared builder's configuration file: its exact bytes (nothing reads it back), the
// path forms, and the failures that must not pass for a written file.
#include "qvix/bserver/rux_builder_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qvix/build/coll_context.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

using qv_test::bytes_written_by;
using qv_test::le32;

namespace {

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RuxBuilderServerBinconf, HoldsTheVersionTheThreeObjectsAndTheFiveSettings)
{
    qv_test::ScratchDir dir;
    builder_test::Builder b = builder_test::make_builder(dir.at("p"), 0, 2, 1);
    b->has_coords = 1;
    b->has_auth = 1;
    const int32_t int_fields = b->nb_int_fields;
    b->nb_int_fields = 3;   // only written here; put back before the builder is freed
    const std::string expected =
        le32(1) + bytes_written_by([&](FILE *f) { EXPECT_EQ(write_coll_context(f, b->configuration), 1); }) +
        bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tokenizer_o(b->tokenizer, f), 1); }) +
        bytes_written_by([&](FILE *f) { EXPECT_EQ(write_sentence_tkzo(f, b->sent_tokenizer), 1); }) + le32(2) +
        le32(1) + le32(1) + le32(3) + le32(1);
    const std::string written =
        bytes_written_by([&](FILE *f) { EXPECT_EQ(write_shared_builder_rux_builder_server(b.get(), f), 1); });
    EXPECT_EQ(written, expected);

    ASSERT_EQ(save_by_prefix_shared_builder_rux_builder_server(b.get(), dir.at("p").c_str(), nullptr), 1);
    EXPECT_EQ(file_text(dir.at("p.binconf")), expected);
    ASSERT_EQ(save_shared_builder_rux_builder_server(b.get(), dir.at("other").c_str()), 1);
    EXPECT_EQ(file_text(dir.at("other")), expected);
    b->nb_int_fields = int_fields;
}

TEST(RuxBuilderServerBinconf, FailuresGiveZero)
{
    qv_test::ScratchDir dir;
    builder_test::Builder b = builder_test::make_builder(dir.at("p"));
    EXPECT_EQ(save_shared_builder_rux_builder_server(b.get(), dir.at("missing/dir/p.binconf").c_str()), 0);
    EXPECT_EQ(save_shared_builder_rux_builder_server(b.get(), nullptr), 0);
    EXPECT_EQ(save_by_prefix_shared_builder_rux_builder_server(b.get(), nullptr, nullptr), 0);
    FILE *full = fopen("/dev/full", "wb");
    if (full != nullptr) {
        // unbuffered: the first write fails, not the close
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(write_shared_builder_rux_builder_server(b.get(), full), 0);
        fclose(full);
    }
    // a builder without its configuration has nothing to write
    builder_test::Builder bare(init_rux_builder(0));
    EXPECT_EQ(save_shared_builder_rux_builder_server(bare.get(), dir.at("bare.binconf").c_str()), 0);
}

}  // namespace
