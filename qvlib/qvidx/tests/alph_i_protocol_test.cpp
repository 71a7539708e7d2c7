/*
 * Checks a word table whose added words are numbered from 1000000 up, while a text such as "__c42"
 * stands for its own number 42 and is not stored. Every test starts from a fresh, empty table made
 * by the fixture. The tests then follow the table through its life: numbering, writing and reading
 * back, refusal of damaged streams with the exact error text, and writes that fail. Expected bytes
 * are spelled out as little-endian 32-bit words, so a change of the stream layout fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

using qv_test::le32;

namespace {

class AlphITest : public testing::Test {
  protected:
    // Runs once, before the first test of the suite, so the kinds are registered before any stream
    // is read.
    static void SetUpTestSuite() { ASSERT_EQ(register_qvidx_kinds(), 1); }

    void SetUp() override
    {
        words = alph_i_to_alph_o(init_alph_i(100, 10));
        ASSERT_NE(words, nullptr);
    }
    void TearDown() override { rm_alph_o(words, 0); }

    std::string text_of(alph_o *a, uint32_t n)
    {
        d_string *out = init_d_string(1);
        // EXPECT, because the ASSERT macros return without a value and can't stand in a function
        // that returns a string.
        EXPECT_EQ(getDString_alph_o(a, out, n), 1) << n;
        std::string s(out->buff, out->length);
        free_d_string(out);
        return s;
    }

    alph_o *words = nullptr;
};

}  // namespace

TEST_F(AlphITest, WordsAreShiftedAndPseudoTermsAreTheirNumber)
{
    // An empty table already counts 1000000: the count includes the numbers kept for pseudo-terms,
    // so it is also the number the next new word gets.
    EXPECT_EQ(nbStrings_alph_o(words), 1000000u);
    EXPECT_EQ(inAddString_alph_o(words, "apple"), 1000000u);
    EXPECT_EQ(inAddString_alph_o(words, "pear"), 1000001u);
    // A word added again keeps its first number and takes no new one.
    EXPECT_EQ(inAddString_alph_o(words, "apple"), 1000000u);
    EXPECT_EQ(inAddString_alph_o(words, "__c42"), 42u);
    EXPECT_EQ(inString_alph_o(words, "__c42", nullptr), 42u);
    EXPECT_EQ(nbStrings_alph_o(words), 1000002u);   // the pseudo-term added nothing
    EXPECT_EQ(inString_alph_o(words, "pear", nullptr), 1000001u);
    EXPECT_EQ(inString_alph_o(words, "plum", nullptr), QV_NONE);
    // After apple and pear, fig takes 1000002 and kiwi 1000003, the number looked up below.
    inAddString_alph_o(words, "fig");
    inAddString_alph_o(words, "kiwi");
    // 17 was never added: its text is made from the number alone.
    EXPECT_EQ(text_of(words, 17), "__c17");
    EXPECT_EQ(text_of(words, 1000003), "kiwi");
    EXPECT_EQ(get_object_type_alph_o(words), ALPH_LEGACY_INDEX);
}

TEST_F(AlphITest, AWrittenTableReadsBackWithTheSameNumbersAndSharesOneObject)
{
    inAddString_alph_o(words, "apple");
    inAddString_alph_o(words, "pear");
    FILE *f = tmpfile();
    ASSERT_EQ(write_alph_o(f, words), 1);
    ASSERT_EQ(write_alph_o(f, words), 1);   // a reference to the same cookie
    const std::string bytes = qv_test::bytes_of_stream(f);
    p_fclose(f);
    // Record framing, kind header, then the table's own stream up to its inner record.
    EXPECT_EQ(bytes.substr(0, 8), le32(8533) + le32(1));
    // The 8 bytes from offset 8 are left unchecked. These five words fill bytes 16 to 35, so the
    // inner record starts at byte 36.
    EXPECT_EQ(bytes.substr(16, 20), le32(106) + le32(2349837) + le32(2349837) + le32(1) + le32(1000000));

    FILE *in = qv_test::stream_of(bytes);
    alph_o *first = read_i_alph_o(in);
    alph_o *second = read_i_alph_o(in);
    ASSERT_NE(first, nullptr);
    // The second write was only a reference, so both reads must give the same pointer, not two
    // equal tables.
    EXPECT_EQ(first, second);
    EXPECT_EQ(inString_alph_o(first, "pear", nullptr), 1000001u);
    EXPECT_EQ(text_of(first, 1000000), "apple");
    EXPECT_EQ(nbStrings_alph_o(first), 1000002u);
    add_count_alph_o(first);   // the stream's cookies borrow it; keep it past the close
    p_fclose(in);
    rm_alph_o(first, 0);

    // The shared alphabet reader knows the kind too.
    alph_o *again = qv_test::read_from_bytes(bytes, read_alph_o);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(inString_alph_o(again, "apple", nullptr), 1000000u);
    add_count_alph_o(again);
    rm_alph_o(again, 0);

    if (qv_test::exists("/dev/full")) {
        // Every write to this device fails for lack of space. Without buffering the failure
        // reaches write_alph_o itself instead of appearing at the close.
        FILE *full = fopen("/dev/full", "wb");
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(write_alph_o(full, words), 0);
        p_fclose(full);
    }
}

TEST_F(AlphITest, DamagedStreamsAreRefused)
{
    // Drops the 36 bytes of framing, header and offset, leaving the inner record to be put behind
    // a hand-made front.
    const std::string inner = qv_test::bytes_written_by([&](FILE *f) { write_alph_o(f, words); }).substr(36);
    qv_test::ErrorRecorder errors;
    const struct {
        const char *name;
        std::string bytes;
        alph_o *(*read)(FILE *);
        const char *error;
    } cases[] = {
        {"wrong first word", le32(77) + le32(1), read_alph_o_alph_i, "Unknown file type\n"},
        {"wrong version", le32(2349837) + le32(2), read_alph_o_alph_i, "Unknown version\n"},
        {"cut offset", le32(2349837) + le32(1), read_alph_o_alph_i, "Truncated alphabet record."},
        {"protocol tag", le32(5), read_protocol_alph_i, "Unknown file type\n"},
        {"record version", le32(8533) + le32(3), read_i_alph_o,
         "[qvidx/qv_index/alph_i_protocol,392,read_alph_o] error 0.\nUnknown version.\n"},
        {"kind of no index", le32(8533) + le32(1) + le32(1) + le32(0) + le32(106) + le32(555), read_i_alph_o,
         "error read_alph_o :Unknwon alphabet type."},
        {"cut record", le32(8533), read_i_alph_o, "Truncated alphabet record."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, c.read), nullptr) << c.name;
        EXPECT_EQ(errors.last(), c.error) << c.name;
    }
    // The protocol reader reads on from the tag; a whole stream gives the table.
    const std::string stream = le32(2349837) + le32(2349837) + le32(1) + le32(5) + inner;
    // Here 5 stands where a written stream has 1000000, so 3 still lies below the offset and reads
    // as "__c3".
    alph_o *a = qv_test::read_from_bytes(stream, read_protocol_alph_i);
    ASSERT_NE(a, nullptr) << errors.last();
    EXPECT_EQ(text_of(a, 3), "__c3");
    rm_alph_o(a, 0);
}

TEST_F(AlphITest, TheWriterFailsAtEveryRefusedWrite)
{
    inAddString_alph_o(words, "apple");
    inAddString_alph_o(words, "pear");
    // The flush belongs to the result: bytes still buffered by stdio could otherwise be refused
    // after write_alph_o had returned 1.
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) {
        return write_alph_o(f, words) == 1 && fflush(f) == 0;
    });
    alph_o *back = qv_test::read_from_bytes(bytes, read_i_alph_o);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(inString_alph_o(back, "pear", nullptr), 1000001u);
    add_count_alph_o(back);
    rm_alph_o(back, 0);
}
