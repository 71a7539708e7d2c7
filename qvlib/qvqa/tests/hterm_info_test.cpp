// Passage-term tables: the default skip markers and special symbol, the file round trip,
// refused heads, truncated bodies and a full device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

hterm_info *default_table()
{
    EXPECT_EQ(register_qvfs_kinds(), 1);   // the alphabet readers
    alph_o *a = hash_string_to_alph_o(init_hash_string(64, 1));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(inAddString_alph_o(a, "paris"), QV_NONE);
    return init_default_hterm_info(a);
}

std::string bytes_of(const hterm_info *h)
{
    FILE *f = tmpfile();
    EXPECT_EQ(write_hterm_info(f, h), 1);
    rewind(f);
    std::string bytes = qv_test::rest_of_stream(f);
    p_fclose(f);
    return bytes;
}

void expect_default_terms(const hterm_info *h)
{
    alph_o *a = h->alphabet;
    const uint32_t skip7 = inString_alph_o(a, "SKIP7", nullptr);
    const uint32_t skip999 = inString_alph_o(a, "SKIP999", nullptr);
    const uint32_t nhum = inString_alph_o(a, "NHUM", nullptr);
    const uint32_t paris = inString_alph_o(a, "paris", nullptr);
    EXPECT_EQ(nb_skips_hterm_info(skip7, h), 7u);
    EXPECT_EQ(nb_skips_hterm_info(inString_alph_o(a, "SKIP0", nullptr), h), 0u);
    EXPECT_EQ(nb_skips_hterm_info(skip999, h), 999u);
    EXPECT_EQ(inString_alph_o(a, "SKIP1000", nullptr), QV_NONE);
    EXPECT_EQ(nb_skips_hterm_info(paris, h), HTERM_NO_SKIP);
    EXPECT_EQ(nb_skips_hterm_info(nhum, h), HTERM_NO_SKIP);
    EXPECT_EQ(special_symbol_hterm_info(nhum, h), 1);
    EXPECT_EQ(special_symbol_hterm_info(paris, h), 0);
    EXPECT_EQ(special_symbol_hterm_info(skip7, h), 0);
}

TEST(HtermInfo, DefaultTableAndRoundTrip)
{
    hterm_info *h = default_table();
    ASSERT_NE(h, nullptr);
    expect_default_terms(h);

    const std::string bytes = bytes_of(h);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x77\xD7\x2C\x00\x01\x00\x00\x00", 8));   // 2938743, 1
    FILE *in = qv_test::stream_of(bytes);
    hterm_info *back = read_hterm_info(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    expect_default_terms(back);
    EXPECT_EQ(bytes_of(back), bytes);
    rm_hterm_info(back);
    rm_hterm_info(h);

    EXPECT_EQ(nb_skips_hterm_info(3, nullptr), HTERM_NO_SKIP);
    EXPECT_EQ(special_symbol_hterm_info(3, nullptr), 0);
}

TEST(HtermInfo, BadFilesAreRefused)
{
    hterm_info *h = default_table();
    ASSERT_NE(h, nullptr);
    const std::string bytes = bytes_of(h);
    {
        qv_test::ErrorRecorder errors;
        std::string wrong_type = bytes;
        wrong_type[0] = 0;
        FILE *in = qv_test::stream_of(wrong_type);
        EXPECT_EQ(read_hterm_info(in), nullptr);
        p_fclose(in);
        EXPECT_TRUE(errors.any_contains("Incorrect file type"));
    }
    {
        qv_test::ErrorRecorder errors;
        std::string wrong_version = bytes;
        wrong_version[4] = 2;
        FILE *in = qv_test::stream_of(wrong_version);
        EXPECT_EQ(read_hterm_info(in), nullptr);
        p_fclose(in);
        EXPECT_TRUE(errors.any_contains("Unknown version"));
        ASSERT_GE(errors.count(), 1u);
        EXPECT_EQ(errors.raised().back().code, 0u);
    }
    // Every cut of the body gives null, never a crash.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 8) {
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        hterm_info *back = read_hterm_info(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr) << cut;
        rm_hterm_info(back);
    }
    FILE *full = fopen("/dev/full", "wb");
    if (full != nullptr) {
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(write_hterm_info(full, h), 0);
        p_fclose(full);
    }
    rm_hterm_info(h);
}

}  // namespace
