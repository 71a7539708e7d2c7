// The Huffman-coded thesaurus text: its compressor, its in-memory and on-file readings, and
// its file form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/tests/text_store_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"

namespace {

using thsrs_test::compress_entries;
using thsrs_test::make_entry_text;

// Compresses a small set of entries and checks that both readers of the coded text, the in-memory
// one and the one that keeps its stream, give back the original bytes. The fixture builds the text
// once for each test and keeps the bit position of every entry, which is what the readers take
// instead of byte offsets. Other tests compare the decoder with a plain walk over the codes,
// damage or cut the file form, and feed the compressor good and bad position lists. A stream
// belongs to the on-file reader only after a successful read.
const std::vector<std::string> kEntries = {
    "happy|2", "(adj)|glad|felicitous", "sad|1", "(adj)|unhappy|blue|down", "zebra|0", "quick|1", "(adj)|fast|speedy",
};

// Decodes up to count bytes from a bit position and checks the buffer on the way: its length must
// equal the returned count, and a zero byte must follow the last one. The string is built from the
// count, not from that zero byte.
std::string read_memory(const hf_text *t, uint32_t position, uint32_t count)
{
    d_string *out = init_d_string(4);
    const uint32_t n = get_d_string_hf_text(t, out, position, count);
    std::string s(get_buff_d_string(out), n);
    EXPECT_EQ(s.size(), last_c_d_string(out));
    EXPECT_EQ(get_buff_d_string(out)[n], '\0');
    free_d_string(out);
    return s;
}

// The same request to the on-file kind, so that a test can hold both answers against the same
// expected entry.
std::string read_file_kind(hf_text_file *t, uint32_t position, uint32_t count)
{
    d_string *out = init_d_string(4);
    const uint32_t n = get_d_string_hf_text_file(t, out, position, count);
    std::string s(get_buff_d_string(out), n);
    free_d_string(out);
    return s;
}

class HfTextTest : public testing::Test {
  protected:
    // bits[i] is the bit position of entry i. The size check lets the tests index bits by entry
    // number, so it has to hold before any of them runs.
    void SetUp() override
    {
        entries = make_entry_text(kEntries);
        text = compress_entries(dir, entries, &bits);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(bits.size(), entries.offsets.size());
    }
    // Gives back the fixture's use of the text; a test that lets something else release the text
    // must leave this use in place.
    void TearDown() override { rm_hf_text(text); }
    // The entries are listed without their line end, but the text holds it: "happy|2" takes 8
    // bytes, not 7.
    std::string entry(size_t i) const { return kEntries[i] + "\n"; }

    qv_test::ScratchDir dir;
    thsrs_test::entry_text entries;
    std::vector<uint32_t> bits;
    hf_text *text = nullptr;
};

TEST_F(HfTextTest, EveryEntryDecodesToItsBytesInMemoryAndFromTheFile)
{
    EXPECT_EQ(bits[0], 0u);   // the first offset 0 is at bit 0
    // The positions rise strictly because each entry has at least its line end, and every byte
    // costs at least one bit.
    for (size_t i = 1; i < bits.size(); i++)
        EXPECT_GT(bits[i], bits[i - 1]);
    for (size_t i = 0; i < bits.size(); i++)
        EXPECT_EQ(read_memory(text, bits[i], static_cast<uint32_t>(entry(i).size())), entry(i)) << i;

    // Written and read back both ways.
    const std::string form = thsrs_test::bytes_written([&](FILE *f) { return write_hf_text(f, text) == 1; });
    ASSERT_FALSE(form.empty());
    FILE *in = thsrs_test::stream_of(form);
    hf_text *again = read_hf_text(in);
    // The stream is closed before the first decode: the in-memory kind must have loaded all it
    // needs. The other stream, kept, stays open until rm_hf_text_file.
    p_fclose(in);
    ASSERT_NE(again, nullptr);
    FILE *kept = thsrs_test::stream_of(form);
    hf_text_file *on_file = read_hf_text_file_from_hf_text(kept);   // takes the stream
    ASSERT_NE(on_file, nullptr);
    for (size_t i = 0; i < bits.size(); i++) {
        const uint32_t n = static_cast<uint32_t>(entry(i).size());
        EXPECT_EQ(read_memory(again, bits[i], n), entry(i)) << i;
        EXPECT_EQ(read_file_kind(on_file, bits[i], n), entry(i)) << i;
    }
    // Shorter requests give the entry's first bytes in both kinds.
    EXPECT_EQ(read_memory(again, bits[3], 5), "(adj)");
    EXPECT_EQ(read_file_kind(on_file, bits[3], 5), "(adj)");
    rm_hf_text(again);
    rm_hf_text_file(on_file);
}

TEST_F(HfTextTest, ReadingStopsAtTheEndOfTheCodedText)
{
    // The first bit after the last whole byte. It can lie a few bits beyond the last code, whose
    // end is bit_length, as the last byte may be padded.
    const uint32_t end_bits = text->bits->byte_size * 8;
    EXPECT_EQ(read_memory(text, end_bits, 10), "");
    EXPECT_EQ(read_memory(text, end_bits + 1000, 10), "");
    // More than remains: the last entry and nothing of the padding after it.
    EXPECT_EQ(read_memory(text, bits.back(), 1000), entry(bits.size() - 1));
    // The entries are coded back to back, so one large request from bit 0 runs through all of them
    // and gives the whole text.
    EXPECT_EQ(read_memory(text, 0, 100000), entries.text);

    FILE *kept = thsrs_test::stream_of(thsrs_test::bytes_written([&](FILE *f) { return write_hf_text(f, text) == 1; }));
    hf_text_file *on_file = read_hf_text_file_from_hf_text(kept);
    ASSERT_NE(on_file, nullptr);
    EXPECT_EQ(read_file_kind(on_file, end_bits, 10), "");
    EXPECT_EQ(read_file_kind(on_file, bits.back(), 1000), entry(bits.size() - 1));
    rm_hf_text_file(on_file);
}

TEST_F(HfTextTest, TheOnFileKindReadsAtOffsetsWithoutMovingItsStream)
{
    const std::string form = thsrs_test::bytes_written([&](FILE *f) { return write_hf_text(f, text) == 1; });
    // A stream over a file is read at offsets; one over memory, that has none, gives its
    // bytes at once. Both answer alike and keep their stream where the reader left it.
    std::string copy = form;
    // The memory stream reads straight from copy, so copy is declared outside the loop and lives
    // until both streams are done.
    for (FILE *kept : {thsrs_test::stream_of(form), fmemopen(copy.data(), copy.size(), "rb")}) {
        ASSERT_NE(kept, nullptr);
        SCOPED_TRACE(fileno(kept) >= 0 ? "file" : "memory");
        hf_text_file *on_file = read_hf_text_file_from_hf_text(kept);
        ASSERT_NE(on_file, nullptr);
        // Loading has consumed the whole form, so the stream stands at its end; the reads below
        // must not move it from there.
        const off_t after = ftello(kept);
        EXPECT_EQ(after, static_cast<off_t>(form.size()));
        // Goes from the last entry to the first, so a read that relied on where the previous one
        // stopped would give wrong bytes. The test comes before the decrement, which keeps the
        // unsigned index from wrapping below 0.
        for (size_t i = bits.size(); i-- > 0;)
            EXPECT_EQ(read_file_kind(on_file, bits[i], static_cast<uint32_t>(entry(i).size())), entry(i)) << i;
        EXPECT_EQ(ftello(kept), after);
        rm_hf_text_file(on_file);
    }
}

// The bytes a code-by-code walk gives from a bit position, stopping at the last code's end.
std::string walk_codes(const hf_text *t, uint32_t position, uint32_t count)
{
    std::string s;
    // The position is held in 64 bits so that adding a code length cannot wrap it. The bound is
    // bit_length and not the byte size, or the padding bits would be decoded as characters.
    for (uint64_t at = position; s.size() < count && at < t->bits->bit_length;) {
        uint32_t length = 0;
        s += static_cast<char>(decode_bv_hf_ascii(t->code, t->bits, static_cast<uint32_t>(at), &length));
        at += length;
    }
    return s;
}

TEST(HfTextDecoding, EveryPositionAndCountGivesTheCodeByCodeBytes)
{
    // Skewed frequencies give codes from 1 bit to past the decoder's table width.
    std::string text;
    // Each letter occurs twice as often as the one before: 'a' once, 'b' twice, up to 'o' 16384
    // times, 32767 letters in all.
    for (int k = 0; k < 15; k++)
        text += std::string(size_t{1} << k, static_cast<char>('a' + k));
    text += "XYZ\n";
    qv_test::ScratchDir dir;
    const thsrs_test::entry_text e{text, {0}};
    // The whole text is a single entry at offset 0, so its bit positions are not asked for.
    hf_text *t = compress_entries(dir, e, nullptr);
    ASSERT_NE(t, nullptr);
    uint32_t longest = 0;
    // These five bytes occur once each. Huffman coding gives the rarest bytes the longest codes,
    // so the longest code is among them.
    for (char c : std::string("aXYZ\n"))
        longest = std::max(longest, encode_length_hf_ascii(static_cast<unsigned char>(c), t->code));
    // Guards the test itself: with every code inside the table width, the decoder's path for
    // longer codes would not run. If the width grows, the frequencies above have to become more
    // skewed.
    EXPECT_GT(longest, HF_DECODE_INDEX_BITS);
    // The starts of the last bytes (the long codes) and of a few early ones.
    std::vector<uint32_t> starts;
    uint64_t at = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // Keeps the first 40 bytes and the last 39 of 32771 (i from 32732 on). Adding 40 to i,
        // rather than taking it from the size, avoids an unsigned underflow on a short text.
        if (i < 40 || i + 40 > text.size())
            starts.push_back(static_cast<uint32_t>(at));
        // Runs for every byte, kept or not, since a start is the sum of all the code lengths
        // before it.
        at += encode_length_hf_ascii(static_cast<unsigned char>(text[i]), t->code);
    }
    // The counts 39, 40 and 41 lie around the number of bytes left at the earliest of the tail
    // starts, which is 39; 200 runs past the end from all of them, and 0 must give nothing.
    for (uint32_t start : starts)
        for (uint32_t count : {0u, 1u, 2u, 3u, 7u, 16u, 39u, 40u, 41u, 200u}) {
            d_string *out = init_d_string(4);
            const uint32_t n = get_d_string_hf_text(t, out, start, count);
            EXPECT_EQ(std::string(get_buff_d_string(out), n), walk_codes(t, start, count)) << start << " " << count;
            free_d_string(out);
        }
    rm_hf_text(t);
}

TEST_F(HfTextTest, TheTextKindsAnswerThroughTheirShells)
{
    text_o *memory = hf_text_to_text_o(text);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->kind, TEXT_O_HF_TEXT);
    // The shell has taken the only counted use: the text came from the compressor with count 0.
    EXPECT_EQ(text->count, 1);
    EXPECT_EQ(thsrs_test::text_at(memory, bits[2], 6), entry(2));
    const std::string form = thsrs_test::bytes_written([&](FILE *f) { return memory->slots.writeO(memory, f) == 1; });
    EXPECT_EQ(read_int32_t_from_buffer(form.data()), static_cast<int32_t>(TEXT_O_HF_TEXT));   // tag, then the form
    EXPECT_EQ(read_int32_t_from_buffer(form.data() + 4), HF_TEXT_TYPE);

    FILE *in = thsrs_test::stream_of(form);
    text_o *read = read_text_o(in);
    p_fclose(in);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind, TEXT_O_HF_TEXT);
    // Only 34 bytes remain from entry 4 on (8 + 8 + 18), so a request for 100 gives these three
    // entries and stops.
    EXPECT_EQ(thsrs_test::text_at(read, bits[4], 100), entries.text.substr(entries.offsets[4]));
    rm_text_o(read);

    // A second use: the first release only lowers the count.
    memory->count = 2;
    rm_text_o(memory);
    EXPECT_EQ(memory->count, 1);
    text->count = 2;   // the fixture's own use survives the shell
    // Frees the shell and lowers the text from 2 to 1. With a count of 1 here the text would go
    // too, and TearDown would release it a second time.
    rm_text_o(memory);
    EXPECT_EQ(text->count, 1);
}

TEST_F(HfTextTest, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return write_hf_text(s, text) == 1; });
}

TEST_F(HfTextTest, DamagedFormsAreRefusedWithTheirMessage)
{
    const std::string form = thsrs_test::bytes_written([&](FILE *f) { return write_hf_text(f, text) == 1; });
    struct Case {
        // Byte offset in the form of the int32 to overwrite: the file type stands at 0 and the
        // version at 4.
        size_t at;
        int32_t value;
        const char *message;
    };
    for (const Case &c : {Case{0, 30294, "Incorrect file type."}, Case{4, 2, "Unknown version."}}) {
        std::string bad = form;
        write_int32_t_to_buffer(bad.data() + c.at, c.value);
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(bad);
        EXPECT_EQ(read_hf_text(in), nullptr);
        // The first reader has moved the stream, so the second needs it back at the start. Neither
        // takes it on a refusal, which is why the test closes it.
        rewind(in);
        EXPECT_EQ(read_hf_text_file_from_hf_text(in), nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.message);
    }
    // Every cut of the form: refused, never a crash or a text over missing bytes.
    for (size_t cut = 0; cut < form.size(); cut++) {
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(form.substr(0, cut));
        hf_text *t = read_hf_text(in);
        EXPECT_EQ(t, nullptr) << cut;
        rm_hf_text(t);
        rewind(in);
        hf_text_file *f = read_hf_text_file_from_hf_text(in);
        EXPECT_EQ(f, nullptr) << cut;
        // Only a successful read takes the stream. The release then closes it, and closing it here
        // as well would close it twice; after a refusal it is still the test's to close.
        if (f != nullptr)
            rm_hf_text_file(f);
        else
            p_fclose(in);
    }
}

TEST(HfTextCompressor, PositionListsSkipEmptyLinesAndMustRise)
{
    qv_test::ScratchDir dir;
    const std::string text = dir.write("t.txt", "aaa\nbb\nc\n");
    const std::string out = dir.at("t.bits");
    struct Case {
        const char *positions;
        std::vector<uint32_t> bits_count;   // how many bit offsets come out; empty: refused
        const char *message;
    };
    // The text has 9 bytes and its lines start at 0, 4 and 7. An empty position list is accepted
    // and gives no offsets, {0}, whereas {} stands for a refusal; equal positions are refused like
    // falling ones.
    const Case cases[] = {
        {"0\n\n4\n\n\n7\n", {3}, ""},
        {"0\r\n4\r\n", {2}, ""},
        {"", {0}, ""},
        {"4\n0\n", {}, "The positions must rise: 0 after 4."},
        {"4\n4\n", {}, "The positions must rise: 4 after 4."},
        {"0\n40\n", {}, "The position 40 lies past the end of the text (9 bytes)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.positions);
        const std::string in = dir.write("t.pos", c.positions);
        qv_test::ErrorRecorder errors;
        hf_text *t = compresses_index_and_text(out.c_str(), text.c_str(), in.c_str());
        if (c.bits_count.empty()) {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(errors.last(), c.message);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(errors.count(), 0u);
        const std::vector<uint32_t> bits = thsrs_test::read_numbers(out);
        EXPECT_EQ(bits.size(), c.bits_count[0]);
        // The accepted empty list leaves an empty output file, so there is no first offset to look
        // at.
        if (!bits.empty()) {
            EXPECT_EQ(bits[0], 0u);
        }
        rm_hf_text(t);
    }
}

TEST(HfTextCompressor, MissingFilesAreNamed)
{
    qv_test::ScratchDir dir;
    const std::string text = dir.write("t.txt", "abc\n");
    const std::string in = dir.write("t.pos", "0\n");
    const std::string missing = dir.at("none");
    const std::string out = dir.at("t.bits");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(compresses_index_and_text(out.c_str(), missing.c_str(), in.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains(missing + ": cannot open file\n"));
    EXPECT_EQ(compresses_index_and_text(out.c_str(), text.c_str(), missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // The parent directory does not exist, so the output file cannot be created although both
    // inputs are good.
    const std::string no_dir = dir.at("none/out");
    EXPECT_EQ(compresses_index_and_text(no_dir.c_str(), text.c_str(), in.c_str()), nullptr);
    EXPECT_EQ(errors.last(), no_dir + ": cannot open file\n");
}

TEST(HfTextCompressor, NextIndexPosSkipsEmptyLinesButNotZero)
{
    FILE *in = thsrs_test::stream_of("\n\n0\n\n17\n3");
    d_string *line = init_d_string(4);
    // The 0 after two blank lines is a real position, so a blank line must not be taken for the
    // number 0. The final 3 has no line end and still counts; only then comes the end value.
    EXPECT_EQ(next_index_pos(line, in), 0u);
    EXPECT_EQ(next_index_pos(line, in), 17u);
    EXPECT_EQ(next_index_pos(line, in), 3u);
    EXPECT_EQ(next_index_pos(line, in), HF_TEXT_END_OF_POSITIONS);
    free_d_string(line);
    p_fclose(in);
}

}   // namespace
