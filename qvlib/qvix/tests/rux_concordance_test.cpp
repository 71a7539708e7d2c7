// Concordance: coding texts, the stored form inside P.idx, writing and reading P.ccd, and the
// snippets of both display modes.
#include "qvix/index/rux_concordance.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_concordance_rewrite.h"
#include "qvix/query/rux_concordance_snippets.h"
#include "qvix/tests/rux_concordance_fixture.h"
#include "qvix/index/rux_docs.h"
#include "qvix/query/rux_search_query.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvmemd/mem.h"

namespace {

// A code of this byte and the end mark only.
hf_ascii *coder_of_one_byte(unsigned char byte)
{
    // Byte 0 is counted because the end mark of a text is coded like a byte. The bytes left at
    // count 0 get no code, which is what the refusal tests need: with 'a', the text "aaa" can be
    // coded and "abc" cannot.
    uint32_t counts[256] = {};
    counts[0] = 1;
    counts[byte] = 3;
    return make_hf_code_hf_ascii(counts);
}

// Built from the stored length rather than up to the first NUL, so the result shows exactly what
// the string holds.
std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// The code is cut to the length the encoder returns, as it may hold zero bytes of its own. A
// refused text returns 0 and so comes back as an empty string, which no coded text does, since
// even "" has its end mark.
std::string encode(const char *text, const hf_ascii *coder)
{
    d_string *out = init_d_string(100);
    const uint64_t length = hf_ascii_encode_concordance_rux(out, text, coder);
    std::string code(get_buff_d_string(out), length);
    free_d_string(out);
    return code;
}

// Decoded from a heap block of exactly the code's size, so a read past it is caught.
std::string decode(const std::string &code, const hf_ascii *coder)
{
    std::vector<unsigned char> exact(code.begin(), code.end());
    d_string *out = init_d_string(100);
    // The returned length counts the text without its end mark. It has to agree with the string's
    // own length, and a NUL has to stand just behind the text.
    const uint64_t length = hf_ascii_decode_concordance_rux(out, exact.data(), exact.size(), coder, nullptr);
    EXPECT_EQ(length, last_c_d_string(out));
    EXPECT_EQ(get_buff_d_string(out)[length], '\0');
    std::string text = text_of(out);
    free_d_string(out);
    return text;
}

// Three rounds of the bytes 1 to 255, 765 bytes in all. Byte 0 is left out because it would end
// the text.
std::string every_byte_text()
{
    std::string text;
    for (int round = 0; round < 3; round++)
        for (int b = 1; b < 256; b++)
            text += static_cast<char>(b);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- coding

TEST(RuxConcordanceCoding, EveryTextComesBackWithBothCodes)
{
    // The texts cover the end mark alone, a single byte, line ends, a run far longer than the 100
    // given to the output string at its start, and bytes above 127, which must be taken as
    // unsigned.
    const std::string texts[] = {"", "a", "Hello, World\nsecond line\n", std::string(5000, 'z') + "end",
                                 every_byte_text()};
    hf_ascii *plain = make_default_coder_rux_concordance();
    hf_ascii *trained = make_coder_rux_concordance("the first text of the index trains the code");
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        for (const hf_ascii *coder : {plain, trained}) {
            const std::string code = encode(text.c_str(), coder);
            ASSERT_FALSE(code.empty());
            EXPECT_EQ(decode(code, coder), text);
            // Whole bytes, the last one partly padding: exactly the bits of the text and the end mark.
            uint64_t bits = 0;
            // The loop runs one past the last byte on purpose: c_str() gives the NUL there, and
            // its codeword is the end mark. For "a" in the untrained code that is 8 + 8 bits, so 2
            // bytes; a sum of 9 bits would also round up to 2.
            for (size_t i = 0; i <= text.size(); i++)
                bits += encode_length_hf_ascii(static_cast<unsigned char>(text.c_str()[i]), coder);
            EXPECT_EQ(code.size(), (bits + 7) / 8);
        }
    }
    free_hf_ascii(plain);
    free_hf_ascii(trained);
}

TEST(RuxConcordanceCoding, UntrainedCodeIsEightBitsPerByteMostSignificantFirst)
{
    // Every byte counted once: all codes are 8 bits long, consecutive in byte order.
    hf_ascii *plain = make_default_coder_rux_concordance();
    const std::string code = encode("AB", plain);
    ASSERT_EQ(code.size(), 3u);
    uint32_t length;
    // Three bytes come from two letters, as the third is the end mark. Index 2 of the literal "AB"
    // is its terminating NUL, so the loop checks that codeword as well.
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(static_cast<unsigned char>(code[i]), encode_hf_ascii(&length, "AB"[i], plain));
    free_hf_ascii(plain);
}

TEST(RuxConcordanceCoding, TrainingShortensTheFirstTextsBytes)
{
    // The text holds only 'e', so its codeword becomes shorter than 8 bits at the cost of others.
    // The letter 'q' does not occur, but later texts of the index are coded with the same code, so
    // it must still have a codeword.
    hf_ascii *trained = make_coder_rux_concordance("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
    EXPECT_LT(encode_length_hf_ascii('e', trained), 8u);
    EXPECT_GT(encode_length_hf_ascii('q', trained), 0u);   // every byte keeps a code
    free_hf_ascii(trained);
}

TEST(RuxConcordanceCoding, DamagedCodeStopsAtItsLastByte)
{
    hf_ascii *coder = make_coder_rux_concordance("abc abc abc");
    const std::string code = encode("abc abc abc abc", coder);
    // Without its end mark the decoder runs out of bytes, never past them.
    for (size_t cut = 0; cut < code.size(); cut++) {
        SCOPED_TRACE(cut);
        const std::string text = decode(code.substr(0, cut), coder);
        EXPECT_EQ(text, std::string("abc abc abc abc").substr(0, text.size()));
    }
    // Bytes that never decode to byte 0.
    hf_ascii *plain = make_default_coder_rux_concordance();
    // In the untrained code each byte's codeword is the byte itself, so 64 times 'x' reads as 64
    // letters with no end mark. The decoder must then stop by the size it was given.
    EXPECT_EQ(decode(std::string(64, 'x'), plain), std::string(64, 'x'));
    free_hf_ascii(plain);
    free_hf_ascii(coder);
}

TEST(RuxConcordanceCoding, ByteWithoutCodeIsRefused)
{
    hf_ascii *narrow = coder_of_one_byte('a');
    qv_test::ErrorRecorder errors;
    d_string *out = init_d_string(10);
    // The same coder first accepts a text of its one letter, which shows that the refusal of "abc"
    // comes from the byte 'b' and not from the coder as a whole.
    EXPECT_GT(hf_ascii_encode_concordance_rux(out, "aaa", narrow), 0u);
    EXPECT_EQ(hf_ascii_encode_concordance_rux(out, "abc", narrow), 0u);
    EXPECT_TRUE(errors.any_starts_with("Invalid character specified"));
    free_d_string(out);
    free_hf_ascii(narrow);
}

// Written as it is made, the code is the same bytes as the code made whole, also for texts
// whose code is several of the writer's buffers, and with either code; a byte without a
// code writes nothing, and a write that fails, at once or past the first buffer, gives 0.
TEST(RuxConcordanceCoding, WrittenCodeIsTheCodeMadeWhole)
{
    std::string mixed;
    // A fixed pseudo-random sequence, the same on every run. The unsigned product wraps at 32 bits
    // by definition, the upper half of the state is used, and 1 + x % 255 stays within 1 to 255,
    // so no NUL can end the text early.
    for (uint32_t i = 1; mixed.size() < 100000; i = i * 1103515245u + 12345u)
        mixed += static_cast<char>(1 + (i >> 16) % 255);
    hf_ascii *untrained = make_default_coder_rux_concordance();
    hf_ascii *trained = make_coder_rux_concordance(mixed.c_str());
    ASSERT_NE(untrained, nullptr);
    ASSERT_NE(trained, nullptr);
    const std::string texts[] = {"", "a", "abc", every_byte_text(), mixed, std::string(70000, 'q')};
    for (const hf_ascii *coder : {untrained, trained})
        for (const std::string &text : texts) {
            SCOPED_TRACE(text.size());
            qv_test::FailingStream stream;
            const std::string whole = encode(text.c_str(), coder);
            EXPECT_EQ(hf_ascii_write_concordance_rux(stream.file(), text.c_str(), coder), whole.size());
            // The stream is closed before its bytes are compared, so that whatever stdio still
            // buffers has been delivered, and a failure that shows up only at the close is noticed
            // too.
            ASSERT_EQ(stream.close(), 0);
            EXPECT_EQ(stream.bytes(), whole);
        }
    // The untrained code turns the 100000 bytes of the mixed text into 100001, enough output for a
    // later write to be the one that fails and not just the first.
    for (const qv_test::StreamFault fault : {qv_test::StreamFault{1}, qv_test::StreamFault{2}}) {
        qv_test::FailingStream stream(fault);
        EXPECT_EQ(hf_ascii_write_concordance_rux(stream.file(), mixed.c_str(), untrained), 0u);
    }
    hf_ascii *narrow = coder_of_one_byte('a');
    qv_test::ErrorRecorder errors;
    qv_test::FailingStream stream;
    // The 'a' before the refused 'b' does have a codeword. The empty stream below shows that not
    // even this valid beginning is written.
    EXPECT_EQ(hf_ascii_write_concordance_rux(stream.file(), "abc", narrow), 0u);
    EXPECT_TRUE(errors.any_starts_with("Invalid character specified"));
    ASSERT_EQ(stream.close(), 0);
    EXPECT_EQ(stream.bytes(), "");
    free_hf_ascii(narrow);
    free_hf_ascii(untrained);
    free_hf_ascii(trained);
}

// The code's bits laid down one by one: what the coder makes of the text and its end mark.
std::string bit_by_bit(const std::string &text, const hf_ascii *coder)
{
    std::string code;
    uint32_t bits = 0;
    // Includes the terminating NUL, whose codeword closes the code.
    for (size_t i = 0; i <= text.size(); i++) {
        uint32_t length = 0;
        const uint32_t word = encode_hf_ascii(&length, static_cast<unsigned char>(text.c_str()[i]), coder);
        // Takes the codeword from its highest bit, length - 1, down to bit 0. The test comes
        // before the decrement, so the unsigned counter ends at 0 without a wrapped value being
        // used, and a length of 0 adds nothing.
        for (uint32_t b = length; b-- > 0; bits++) {
            // A new byte starts as zero at every eighth bit, so the unused bits of the last byte
            // stay 0 as padding. Bit number 10, for example, lies in the second byte under the
            // mask 0x80 >> 2, which is 0x20.
            if (bits % 8 == 0)
                code += '\0';
            if ((word >> b) & 1)
                code.back() = static_cast<char>(code.back() | (0x80 >> (bits % 8)));
        }
    }
    return code;
}

// Codes whose longest codeword runs from 8 to 32 bits, so that every number of codewords
// gathered between two stores is taken: made whole and written, the code is the one laid
// down bit by bit.
TEST(RuxConcordanceCoding, CodesOfEveryLongestLengthAreTheirBits)
{
    std::string mixed;
    for (uint32_t i = 7; mixed.size() < 40000; i = i * 1103515245u + 12345u)
        mixed += static_cast<char>(1 + (i >> 16) % 255);
    const std::string texts[] = {"", "x", "a\nb\r\nc", every_byte_text(), mixed};
    std::set<uint32_t> longest_lengths;
    // The first `skewed` byte values counted as Fibonacci numbers, the others once (or not
    // at all: a code of those bytes only, and texts of them).
    const std::pair<uint32_t, uint32_t> skews[] = {{0, 1}, {6, 1}, {9, 1}, {12, 1}, {16, 1}, {24, 1}, {40, 0}};
    // Fibonacci counts make a Huffman tree as deep as it can get, since each merge joins the tree
    // so far with just one more symbol. More skewed bytes therefore mean a longer longest
    // codeword; with none skewed, 256 equal counts give 8 bits throughout.
    for (const auto &[skewed, others] : skews) {
        uint32_t counts[256];
        // The pair steps through 1, 2, 3, 5, 8 and so on. For 40 skewed bytes the last count is
        // 165580141 and the sum of all is 433494435, which still fits in 32 bits. Byte 0 has count
        // 1 in each setting, so the end mark has a codeword even where the other bytes are counted
        // 0 times.
        for (uint32_t b = 0, f0 = 1, f1 = 1; b < 256; b++) {
            counts[b] = b < skewed ? f1 : others;
            if (b < skewed)
                f1 = f0 + f1, f0 = f1 - f0;
        }
        hf_ascii *coder = make_hf_code_hf_ascii(counts);
        ASSERT_NE(coder, nullptr);
        uint32_t longest = 0;
        for (uint32_t b = 0; b < 256; b++)
            longest = std::max(longest, encode_length_hf_ascii(static_cast<unsigned char>(b), coder));
        longest_lengths.insert(longest);
        for (const std::string &any : texts) {
            std::string text;
            // Bytes without a codeword are dropped, as the coder would refuse the whole text. In
            // the last setting only the bytes 0 to 39 have codes, so "x" becomes empty and
            // "a\nb\r\nc" becomes its three line end characters.
            std::copy_if(any.begin(), any.end(), std::back_inserter(text),
                         [coder](char c) { return encode_length_hf_ascii(static_cast<unsigned char>(c), coder) != 0; });
            SCOPED_TRACE(testing::Message() << "longest " << longest << ", text of " << text.size());
            const std::string expected = bit_by_bit(text, coder);
            EXPECT_EQ(encode(text.c_str(), coder), expected);
            qv_test::FailingStream stream;
            EXPECT_EQ(hf_ascii_write_concordance_rux(stream.file(), text.c_str(), coder), expected.size());
            ASSERT_EQ(stream.close(), 0);
            EXPECT_EQ(stream.bytes(), expected);
        }
        free_hf_ascii(coder);
    }
    // The set is ordered, so its first and last elements are the extremes. A plain Huffman tree
    // over the forty Fibonacci counts would be 39 levels deep, yet 32 is the longest codeword
    // expected. The count of distinct lengths guards against skews that end up alike.
    EXPECT_EQ(*longest_lengths.begin(), 8u);
    EXPECT_EQ(*longest_lengths.rbegin(), 32u);
    EXPECT_GE(longest_lengths.size(), 6u);
}

// A damaged coder (a code length no codeword can have, a byte mapped past the symbols) has
// no code for those bytes: a text holding one is refused with the byte named, nothing read
// past the coder's tables and nothing written; other texts code as with the sound coder.
TEST(RuxConcordanceCoding, DamagedCodeLengthsAndSymbolsAreBytesWithoutACode)
{
    uint32_t counts[256] = {};
    // Byte 0 belongs to the set for the end mark. The remainders give the counts 1 for byte 0, 3
    // for 'a', 4 for 'b', 5 for 'c' and 1 for 'd', so the codewords are not all of one length.
    for (const unsigned char byte : {'\0', 'a', 'b', 'c', 'd'})
        counts[byte] = 1u + byte % 5;
    hf_ascii *sound = make_hf_code_hf_ascii(counts);
    ASSERT_NE(sound, nullptr);
    const struct {
        const char *what;
        uint32_t length_of_b;   // 0: b keeps its length
        bool c_past_symbols;
        const char *error;      // for a text holding both
    } damages[] = {
        {"length 33", 33, false, "Invalid character specified (142o / 98d / 62h)"},
        {"length 64", 64, false, "Invalid character specified (142o / 98d / 62h)"},
        {"symbol past the table", 0, true, "Invalid character specified (143o / 99d / 63h)"},
    };
    for (const auto &d : damages) {
        SCOPED_TRACE(d.what);
        hf_ascii *damaged = make_hf_code_hf_ascii(counts);
        ASSERT_NE(damaged, nullptr);
        // Lengths are kept by symbol and not by byte, so the byte map is asked first. Only the
        // entry of 'b' changes; the other codewords remain those of the sound coder, built from
        // the same counts.
        if (d.length_of_b != 0)
            damaged->lengths[damaged->byte_map[static_cast<unsigned char>('b')]] = d.length_of_b;
        // The symbol now lies 1000 past the coder's symbol count, so using it as an index without
        // a check would read outside the tables.
        if (d.c_past_symbols)
            damaged->byte_map[static_cast<unsigned char>('c')] = damaged->n + 1000;
        // The text that must still be coded leaves out the damaged letter: no 'b' where its length
        // is wrong, no 'c' where its symbol is. Its result is compared with the bits of the sound
        // coder.
        const std::string kept = d.length_of_b != 0 ? "acddca" : "abddba";
        EXPECT_EQ(encode(kept.c_str(), damaged), bit_by_bit(kept, sound));
        // Both texts hold 'b' and 'c', once with 'c' first and once with 'b' first. The error must
        // name the damaged letter in either order, and the valid letters before it must not reach
        // the stream.
        for (const char *text : {"adcdba", "dbacaa"}) {
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(encode(text, damaged), "");
            EXPECT_TRUE(errors.any_starts_with(d.error)) << errors.last();
            qv_test::FailingStream stream;
            EXPECT_EQ(hf_ascii_write_concordance_rux(stream.file(), text, damaged), 0u);
            ASSERT_EQ(stream.close(), 0);
            EXPECT_EQ(stream.bytes(), "");
        }
        free_hf_ascii(damaged);
    }
    free_hf_ascii(sound);
}

// A text in pieces codes as the gathered text with its line ends blanked, up to its first NUL
// byte, a piece that leaves the buffer passed over; its trained code is the gathered text's.
TEST(RuxConcordanceCoding, PiecesCodeAsTheirGatheredText)
{
    // Positions used below: "one" with its line end fills 0 to 3, "two" with CR LF 4 to 8, "three
    // " 9 to 14. The NUL is at 15, "after nul " fills 16 to 25, and the run of z starts at 26.
    const std::string buffer = std::string("one\ntwo\r\nthree ") + '\0' + "after nul " + std::string(40000, 'z');
    struct Case {
        const char *name;
        // Start and length of each piece in turn, so {4, 20, 25, 5} is one piece of 20 bytes from
        // position 4 and one of 5 bytes from position 25.
        std::vector<uint64_t> pairs;
        std::string gathered;
    };
    const uint64_t size = buffer.size();
    // CR and LF are blanked one by one, which is why two spaces follow "two". A NUL inside a piece
    // ends the whole text, so the piece at 25 is dropped as well; pieces that begin behind the NUL
    // are not affected by it. A piece that runs even one byte past the buffer, such as {size - 1,
    // 2}, is left out entirely and not shortened.
    const Case cases[] = {
        {"none", {}, ""},
        {"whole first value", {0, 4}, "one "},
        {"line ends", {0, 15}, "one two  three "},
        {"stops at the nul", {4, 20, 25, 5}, "two  three "},
        {"after the nul", {16, 6, size - 3, 3}, "after zzz"},
        {"out of the buffer", {size - 1, 2, size + 1, 0, 0, 3}, "one"},
        {"long", {26, size - 26}, buffer.substr(26)},
    };
    hf_ascii *untrained = make_default_coder_rux_concordance();
    ASSERT_NE(untrained, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const rux_text_pieces pieces{buffer.data(), size, c.pairs.data(), c.pairs.size() / 2};
        hf_ascii *trained = make_coder_pieces_rux_concordance(&pieces);
        hf_ascii *expected = make_coder_rux_concordance(c.gathered.c_str());
        ASSERT_NE(trained, nullptr);
        // Two coders are compared by coding a text that holds every byte from 1 to 255, so a
        // difference in any of their codewords would show in the result.
        EXPECT_EQ(encode(every_byte_text().c_str(), trained), encode(every_byte_text().c_str(), expected));
        for (const hf_ascii *coder : {untrained, trained}) {
            qv_test::FailingStream stream;
            const std::string whole = encode(c.gathered.c_str(), coder);
            EXPECT_EQ(hf_ascii_write_pieces_concordance_rux(stream.file(), &pieces, coder), whole.size());
            ASSERT_EQ(stream.close(), 0);
            EXPECT_EQ(stream.bytes(), whole);
            EXPECT_EQ(decode(whole, coder), c.gathered);
        }
        free_hf_ascii(expected);
        free_hf_ascii(trained);
    }
    // This piece starts with "one", and the narrow coder below knows only 'o'. The first byte
    // refused is therefore 'n', decimal 110, the one the expected error names.
    const uint64_t long_piece[] = {0, size};
    const rux_text_pieces whole{buffer.data(), size, long_piece, 1};
    qv_test::FailingStream failing(qv_test::StreamFault{1});
    // The failing write uses the long run of z behind the NUL. A piece from position 0 would stop
    // at the NUL after 15 bytes and give very little output.
    const uint64_t far[] = {26, size - 26};
    const rux_text_pieces tail{buffer.data(), size, far, 1};
    EXPECT_EQ(hf_ascii_write_pieces_concordance_rux(failing.file(), &tail, untrained), 0u);
    hf_ascii *narrow = coder_of_one_byte('o');
    qv_test::ErrorRecorder errors;
    qv_test::FailingStream stream;
    EXPECT_EQ(hf_ascii_write_pieces_concordance_rux(stream.file(), &whole, narrow), 0u);
    EXPECT_TRUE(errors.any_starts_with("Invalid character specified (156o / 110d / 6Eh)"));
    ASSERT_EQ(stream.close(), 0);
    EXPECT_EQ(stream.bytes(), "");
    free_hf_ascii(narrow);
    free_hf_ascii(untrained);
}

// ---------------------------------------------------------------- stored form

namespace {

// A record made by hand with no P.ccd behind it, for tests of the stored form only. The caller
// releases it with rm_rux_concordance, so the offsets come from qv_alloc and not from a local
// array.
rux_concordance *sample_record()
{
    rux_concordance *ccd = init_rux_concordance();
    ccd->count = 3;
    ccd->offsets = static_cast<uint64_t *>(qv_alloc(3 * 8));
    ccd->offsets[0] = 0;
    ccd->offsets[1] = 7;
    ccd->offsets[2] = 7;   // an empty text still has its end mark; equal offsets are kept as given
    ccd->size = 0x100000020ULL;   // beyond 4 GiB
    ccd->coder = make_coder_rux_concordance("sample");
    return ccd;
}

// The expectation sits inside the callback, so a failed write is reported even where the caller
// only compares bytes.
std::string stored(const rux_concordance *ccd)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_rux_concordance(f, ccd), 1); });
}

}  // namespace

TEST(RuxConcordanceStoredForm, FieldsInOrderThenTheCode)
{
    rux_concordance *ccd = sample_record();
    const std::string bytes = stored(ccd);
    // The layout is a 4-byte count, one 8-byte offset per text and the 8-byte size, 36 bytes for
    // three texts. The last word of this head already belongs to the code, which is why the total
    // below is 36 plus the file size of the coder.
    const std::string head = qv_test::le32(3) + qv_test::le64(0) + qv_test::le64(7) + qv_test::le64(7) +
                             qv_test::le64(0x100000020LL) + qv_test::le32(181818);
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.size(), 4 + 3 * 8 + 8 + file_size_hf_ascii(ccd->coder));

    rux_concordance *back = qv_test::read_from_bytes(bytes, read_rux_concordance);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 3u);
    EXPECT_EQ(back->size, 0x100000020ULL);
    EXPECT_EQ(std::vector<uint64_t>(back->offsets, back->offsets + 3), (std::vector<uint64_t>{0, 7, 7}));
    // A record that was just read is tied to no P.ccd yet. Whoever wants texts from it sets the
    // stream or the mapping afterwards.
    EXPECT_EQ(back->map, nullptr);
    EXPECT_EQ(back->file, nullptr);
    // Writing the record again compares the coder too, which the field checks above do not touch.
    EXPECT_EQ(stored(back), bytes);
    rm_rux_concordance(back);
    rm_rux_concordance(ccd);
}

TEST(RuxConcordanceStoredForm, EmptyRecordRoundTrips)
{
    rux_concordance *ccd = init_rux_concordance();
    // Even a record without texts needs a coder, because writing refuses a record that has none.
    ccd->coder = make_default_coder_rux_concordance();
    const std::string bytes = stored(ccd);
    rux_concordance *back = qv_test::read_from_bytes(bytes, read_rux_concordance);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 0u);
    // No array is made for a count of 0, so code that walks the offsets has to go by the count.
    EXPECT_EQ(back->offsets, nullptr);
    rm_rux_concordance(back);
    rm_rux_concordance(ccd);
}

TEST(RuxConcordanceStoredForm, EveryTruncationIsRefused)
{
    rux_concordance *ccd = sample_record();
    const std::string bytes = stored(ccd);
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_rux_concordance), nullptr);
        // The same bytes are also read through a pipe. A pipe cannot be positioned, so the reader
        // cannot find out how much is left that way and has to notice the end while reading.
        FILE *pipe = qv_test::pipe_of(bytes.substr(0, cut));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_rux_concordance(pipe), nullptr);
        p_fclose(pipe);
    }
    rm_rux_concordance(ccd);
}

TEST(RuxConcordanceStoredForm, InconsistentHeadersAreRefused)
{
    rux_concordance *ccd = sample_record();
    const std::string bytes = stored(ccd);
    // The code starts behind the 36 header bytes of the three-text sample. Appending it to a
    // faulty header makes sure the header alone is the reason for the refusal.
    const std::string rest = bytes.substr(4 + 3 * 8 + 8);   // the code
    struct Case {
        const char *what;
        std::string bytes;
        const char *error;
    };
    // A count with the top bit set is refused as corrupt. The largest positive one is plausible as
    // a number but needs far more offsets than the bytes supply, so it counts as truncated.
    // Offsets must not fall, as 9 to 3 does, nor exceed the size, as 21 does with 20; equal ones
    // are allowed, as the sample shows.
    const Case cases[] = {
        {"negative count", qv_test::le32(-1) + bytes.substr(4), "Corrupt concordance"},
        {"huge count", qv_test::le32(0x7fffffff) + bytes.substr(4), "Truncated concordance"},
        {"offsets out of order",
         qv_test::le32(2) + qv_test::le64(9) + qv_test::le64(3) + qv_test::le64(20) + rest, "Corrupt concordance"},
        {"offset past the size", qv_test::le32(1) + qv_test::le64(21) + qv_test::le64(20) + rest,
         "Corrupt concordance"},
        {"no code", qv_test::le32(1) + qv_test::le64(0) + qv_test::le64(20) + qv_test::le32(5), "The input file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_rux_concordance), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.error)) << errors.last();
    }
    rm_rux_concordance(ccd);
}

TEST(RuxConcordanceStoredForm, RefusedAllocationsLeaveNothingBehind)
{
    rux_concordance *ccd = sample_record();
    const std::string bytes = stored(ccd);
    rm_rux_concordance(ccd);
    // Each run opens its own stream, since reading uses it up, and closes it before returning. The
    // record is then the only thing left over, and the second argument releases it.
    qv_test::run_fault_loop(
        [&] {
            FILE *stream = qv_test::stream_of(bytes);
            rux_concordance *back = read_rux_concordance(stream);
            p_fclose(stream);
            return back;
        },
        rm_rux_concordance);
}

TEST(RuxConcordanceStoredForm, WriteFailuresAreReported)
{
    rux_concordance *ccd = sample_record();
    // The loop gives back the bytes of a run that succeeded. They have to equal an undisturbed
    // write, so earlier failures leave no trace in the output.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_rux_concordance(f, ccd) == 1; });
    EXPECT_EQ(whole, stored(ccd));
    rm_rux_concordance(ccd);

    qv_test::ErrorRecorder errors;
    rux_concordance *bare = init_rux_concordance();
    // The missing coder is noticed before the count goes out, so the stream stays empty and no
    // half record is left.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_rux_concordance(f, bare), 0); }), "");
    EXPECT_EQ(errors.last(), "concordance without a code\n");
    rm_rux_concordance(bare);
}

// ---------------------------------------------------------------- P.ccd

namespace {

// The first text trains the code of the whole file. The empty one still takes up room for its end
// mark, and the last has capitals, which must come back unchanged.
const char *const kDocs[] = {"First document, first line.\nIts second line.\n", "", "x",
                             "The Third one\nwith Capitals\n"};

// Closing the writer turns it into the finished record, or into null if the file could not be
// written. The failure test below runs this as well, and its adds are still expected to return 1,
// so there the null from the close is what tells of the failure.
rux_concordance *write_ccd(const std::string &path)
{
    rux_ccd_writer *writer = open_ccd_writer_rux_concordance(path.c_str());
    EXPECT_NE(writer, nullptr);
    if (writer == nullptr)
        return nullptr;
    for (const char *doc : kDocs)
        EXPECT_EQ(add_text_ccd_writer_rux_concordance(writer, doc), 1);
    return close_ccd_writer_rux_concordance(writer);
}

// Gives an empty string both for an empty document and for one that cannot be read, so a test has
// to know which of the two it expects.
std::string text_at(const rux_concordance *ccd, uint32_t doc)
{
    d_string *out = init_d_string(10);
    const uint64_t length = get_text_rux_concordance(out, ccd, doc, nullptr);
    EXPECT_EQ(length, last_c_d_string(out));
    std::string text = text_of(out);
    free_d_string(out);
    return text;
}

}  // namespace

TEST(RuxConcordanceFile, CodesFollowOneAnotherTrainedOnTheFirstText)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("p.ccd");
    rux_concordance *ccd = write_ccd(path);
    ASSERT_NE(ccd, nullptr);
    ASSERT_EQ(ccd->count, 4u);

    hf_ascii *trained = make_coder_rux_concordance(kDocs[0]);
    std::string expected;
    for (uint32_t i = 0; i < 4; i++) {
        // An offset is the size of all codes before it. Each code is padded to whole bytes, so a
        // text can be decoded from its offset without the ones before it.
        EXPECT_EQ(ccd->offsets[i], expected.size());
        expected += encode(kDocs[i], trained);
    }
    EXPECT_EQ(ccd->size, expected.size());
    EXPECT_EQ(qv_test::bytes_of_file(path), expected);
    free_hf_ascii(trained);

    // Read through the stream, then through a mapping: the same texts.
    ccd->file = fopen(path.c_str(), "rb");
    ASSERT_NE(ccd->file, nullptr);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(text_at(ccd, i), kDocs[i]);
    EXPECT_EQ(text_at(ccd, 4), "");   // not covered
    // The stream is closed and cleared before the second round, so the texts can only come from
    // the mapping.
    p_fclose(ccd->file);
    ccd->file = nullptr;

    FILE *stream = fopen(path.c_str(), "rb");
    qv_test::ReadOnlyMapping mapping(stream);
    // A mapping stays valid after its stream is closed, so no open file is needed while it is
    // read.
    p_fclose(stream);
    ccd->map = reinterpret_cast<const unsigned char *>(mapping.address);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(text_at(ccd, i), kDocs[i]);
    ccd->map = nullptr;   // the mapping is the test's
    rm_rux_concordance(ccd);
}

TEST(RuxConcordanceFile, ShortFileGivesNoText)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("p.ccd");
    rux_concordance *ccd = write_ccd(path);
    ASSERT_NE(ccd, nullptr);
    const std::string bytes = qv_test::bytes_of_file(path);
    // Keeps all codes before the last and one byte of the last, so document 0 is still whole while
    // document 3 lacks the rest of its code.
    dir.write("p.ccd", bytes.substr(0, ccd->offsets[3] + 1));
    ccd->file = fopen(path.c_str(), "rb");
    EXPECT_EQ(text_at(ccd, 0), kDocs[0]);
    EXPECT_EQ(text_at(ccd, 3), "");   // its code is cut short on disk
    ccd->size = 3;                    // offsets past the recorded size are never followed
    // The code of document 0 starts at 0, inside the size of 3, but it ends at the second offset,
    // which lies beyond. The end has to be checked as well as the start.
    EXPECT_EQ(text_at(ccd, 0), "");
    rm_rux_concordance(ccd);
}

TEST(RuxConcordanceFile, WriterReportsWhatItCannotWrite)
{
    qv_test::ScratchDir dir;
    {
        qv_test::ErrorRecorder errors;
        // The directory "none" was never made, so opening fails there before anything is written.
        EXPECT_EQ(open_ccd_writer_rux_concordance(dir.at("none/p.ccd").c_str()), nullptr);
        EXPECT_EQ(errors.last(), dir.at("none/p.ccd") + ": cannot open file\n");
    }
    const std::string path = dir.at("p.ccd");
    qv_test::run_output_failure_loop(path, [&] {
        rux_concordance *ccd = write_ccd(path);
        rm_rux_concordance(ccd);
        return ccd != nullptr;
    });
}

// ---------------------------------------------------------------- snippets

namespace {

// Changes the text in place and never its length. The cast is needed because tolower is defined
// only for values of unsigned char and EOF, and a UTF-8 byte above 127 could be negative as a
// plain char.
void ascii_lower(d_string *text)
{
    for (char *p = get_buff_d_string(text); *p != '\0'; p++)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

// Stands in for the word table of an index: words that no path uses give QV_NONE and so match
// nothing. The context is the words_ map of the fixture.
uint32_t word_id(char *word, void *context)
{
    const auto *words = static_cast<const std::map<std::string, uint32_t> *>(context);
    const auto found = words->find(word);
    return found == words->end() ? QV_NONE : found->second;
}

// Runs both display modes straight on given texts, with no index and no P.ccd. A test adds its
// paths, sets the limits of the query and compares what is shown; path() and show() share words_,
// so the ids in the query and those found in the text agree.
class Snippets : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tokenizer_ = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        query_ = init_rux_search_query();
        ASSERT_NE(tokenizer_, nullptr);
        ASSERT_NE(query_, nullptr);
    }
    void TearDown() override
    {
        rm_rux_search_query(query_, 0);
        rm_tokenizer_o(tokenizer_, 0);
    }
    // A concordance path of lowercased words.
    void path(std::initializer_list<const char *> words)
    {
        std::vector<int32_t> ids;
        for (const char *w : words) {
            // A word seen before keeps its id, as emplace does not replace an entry. In a test
            // that adds "third" and then "third one", the id of "third" is 7 both times and "one"
            // gets 8.
            const auto found = words_.emplace(w, static_cast<uint32_t>(words_.size() + 7));
            ids.push_back(static_cast<int32_t>(found.first->second));
        }
        ASSERT_GT(add_ccd_path_rux_search_query(query_, ids.data(), static_cast<uint32_t>(ids.size())), 0u);
    }
    // What a virtual document of these texts shows in the query's mode.
    std::string show(std::initializer_list<const char *> texts)
    {
        // One walk serves all the texts, so the limits on snippets and lines count across the
        // documents of a virtual document. A new walk per text would start the counting again.
        rux_ccd_walk walk(query_, {tokenizer_, ascii_lower, word_id, &words_});
        d_string *out = init_d_string(100);
        // A result other than 0 means the limit is reached, and the remaining texts are not looked
        // at.
        for (const char *text : texts)
            if ((query_->ccd_disp == 2 ? get_concordance_rux_concordance_2(out, text, &walk)
                                       : get_one_line_concordance_rux_concordance(out, text, &walk)) != 0)
                break;
        // Adds the closing dots once, after the last text. If nothing was shown the result stays
        // empty, with no dots at all.
        const uint64_t length = finish_concordance_rux_concordance(out);
        EXPECT_EQ(length, last_c_d_string(out));
        std::string shown = text_of(out);
        free_d_string(out);
        return shown;
    }

    tokenizer_o *tokenizer_ = nullptr;
    rux_search_query *query_ = nullptr;
    std::map<std::string, uint32_t> words_;
};

const char kLetters[] = "a b c d e f g h i j k l m n\n";   // token k is the k-th letter

}  // namespace

TEST_F(Snippets, NextMatchJoinsWithinNextWordsTokens)
{
    struct Case {
        uint32_t next_words;
        const char *second;   // the second match's word
        const char *want;
    };
    const Case cases[] = {
        // h lies 5 tokens after c: joined, and the trailing context ends with it.
        {5, "h", " ... a b <b>c</b> d e f g <b>h</b> ... "},
        // i lies 6 after: the first snippet runs through h, and i opens its own.
        {5, "i", " ... a b <b>c</b> d e f g h ... f g h <b>i</b> j k l m n ... "},
        {6, "i", " ... a b <b>c</b> d e f g h <b>i</b> ... "},
        {0, "d", " ... a b <b>c</b> ... a b c <b>d</b> ... "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        // Each case starts with an empty query, so the paths of the case before cannot match.
        // Clearing also brings back the default of three words before a match, seen in "f g h"
        // before i.
        clear_rux_search_query(query_);
        query_->ccd_next_words = c.next_words;
        path({"c"});
        path({c.second});
        EXPECT_EQ(show({kLetters}), c.want);
    }
}

TEST_F(Snippets, PrecedingWordsStopAtTheLineStart)
{
    // The first match opens the line and has nothing before it, while e has b, c and d. The letter
    // b is shown twice because the trailing words of one snippet and the leading words of the next
    // are chosen independently.
    path({"a"});
    path({"e"});
    query_->ccd_next_words = 1;
    EXPECT_EQ(show({kLetters}), " ... <b>a</b> b ... b c d <b>e</b> f ... ");
    query_->ccd_prev_words = 0;
    EXPECT_EQ(show({kLetters}), " ... <b>a</b> b ... <b>e</b> f ... ");
}

TEST_F(Snippets, LongestPathWinsAndHighlightKeepsStoredCase)
{
    path({"third"});
    // The path "third" is also the start of this longer one, and only the longer is highlighted.
    // "Capitals" lies two words after the match, within the default distance, but on another line,
    // so it opens a snippet of its own.
    path({"third", "one"});
    path({"capitals"});
    EXPECT_EQ(show({"The Third one\nwith Capitals\n"}), " ... The <b>Third one</b> ... with <b>Capitals</b> ... ");
}

TEST_F(Snippets, SnippetsStopAtTheShownLimitAcrossDocuments)
{
    path({"x"});
    // The second x is eight tokens after the first, more than the default of five, so each
    // document gives two snippets. With the limit of three, the second document adds only its
    // first.
    const char *doc = "x one two three four five six seven x\n";
    const std::string one = " ... <b>x</b> one two three four five";
    const std::string two = " ... five six seven <b>x</b>";
    EXPECT_EQ(show({doc, doc}), one + two + one + " ... ");   // CCD_NB_SHOWN 3
    query_->ccd_nb_shown = 1;
    EXPECT_EQ(show({doc, doc}), one + " ... ");
    query_->ccd_nb_shown = 0;   // no limit
    EXPECT_EQ(show({doc, doc}), one + two + one + two + " ... ");
}

TEST_F(Snippets, NothingMatchedShowsNothing)
{
    path({"absent"});
    // The blank inputs must not produce dots or stray spaces either, and the same must hold for
    // the line mode checked next.
    EXPECT_EQ(show({kLetters, "", "\n\n"}), "");
    query_->ccd_disp = 2;
    EXPECT_EQ(show({kLetters}), "");
}

TEST_F(Snippets, LinesSpanTheWidthFromTheirStart)
{
    query_->ccd_disp = 2;
    query_->ccd_line_width = 10;
    path({"c"});
    path({"i"});
    // s is the start of a (0): c joins (4 <= 10); i starts at 16, beyond: its own line from f.
    // Tokens after a match are taken while they end within 10 bytes of s.
    EXPECT_EQ(show({kLetters}), "ccdline=a b <b>c</b> d e f\nccdline=f g h <b>i</b> j k\n ... ");
    // Each letter and its space take two bytes, so i starts at byte 16. That is just within the
    // width measured from a, so both matches share a line; j starts at 18 and is left out.
    query_->ccd_line_width = 16;
    EXPECT_EQ(show({kLetters}), "ccdline=a b <b>c</b> d e f g h <b>i</b>\n ... ");
}

TEST_F(Snippets, HighlightedMatchMayPassTheWidth)
{
    query_->ccd_disp = 2;
    query_->ccd_line_width = 3;
    query_->ccd_prev_words = 0;
    // The match alone is 16 bytes long with a width of 3. It is written whole, since cutting it
    // would break the highlight, and no word after it is taken.
    path({"alpha", "beta", "gamma"});
    EXPECT_EQ(show({"Alpha Beta Gamma delta\n"}), "ccdline=<b>Alpha Beta Gamma</b>\n ... ");
}

TEST_F(Snippets, LinesPerPathAndPerDocumentAreLimited)
{
    query_->ccd_disp = 2;
    // With width 0 and no words before a match, no two matches can share a line. The lines shown
    // are then simply the matches counted.
    query_->ccd_line_width = 0;
    query_->ccd_prev_words = 0;
    path({"w"});
    path({"z"});
    const char *text = "w w w w w z z\n";
    // The fifth line of path w is not written; z's lines still are.
    EXPECT_EQ(show({text}), std::string("ccdline=<b>w</b>\n") + "ccdline=<b>w</b>\n" + "ccdline=<b>w</b>\n" +
                                "ccdline=<b>w</b>\n" + "ccdline=<b>z</b>\n" + "ccdline=<b>z</b>\n ... ");
    // The one line of the first document uses up half of this limit, so the second document may
    // add just one more although it has seven matches.
    query_->ccd_max_lines = 2;   // across the documents of the virtual document
    EXPECT_EQ(show({"w\n", text}), "ccdline=<b>w</b>\nccdline=<b>w</b>\n ... ");
    // Here 0 means no limit on the total. With the limit per path raised to 100, all five w and
    // both z are shown.
    query_->ccd_max_lines = 0;
    query_->ccd_max_lines_per_word = 100;
    EXPECT_EQ(show({text}), "ccdline=<b>w</b>\nccdline=<b>w</b>\nccdline=<b>w</b>\nccdline=<b>w</b>\n"
                            "ccdline=<b>w</b>\nccdline=<b>z</b>\nccdline=<b>z</b>\n ... ");
}

// ---------------------------------------------------------------- snippets of an index

namespace {

// Tests the way from a virtual document number to its documents, their fields and their texts in
// P.ccd, on the small fixture index. The stream opened by the fixture is the source unless a test
// adds a mapping.
class IndexSnippets : public ::testing::Test {
  protected:
    void SetUp() override
    {
        path_ = dir_.at("p.ccd");
        index_ = make_concordance_index(path_);
        ASSERT_NE(index_, nullptr);
        query_ = init_rux_search_query();
        char beta[] = "beta";
        // The path must use the id from the index's own word table, since the words of the texts
        // are looked up in that table. The array is a local copy because the function takes a
        // writable char pointer.
        const int32_t id = static_cast<int32_t>(get_id_rux_alph(index_->alph, beta, 0, 0, 0, nullptr));
        add_ccd_path_rux_search_query(query_, &id, 1);
    }
    void TearDown() override
    {
        rm_rux_search_query(query_, 0);
        rm_concordance_index(index_);
    }
    std::string show(uint32_t vdoc)
    {
        d_string *out = init_d_string(10);
        const uint64_t length = get_concordance_rux_concordance(out, vdoc, index_, query_, nullptr);
        EXPECT_EQ(length, last_c_d_string(out));
        std::string shown = text_of(out);
        free_d_string(out);
        return shown;
    }
    // The field row as TYPE groups leave it: "1" at each named field, 0 elsewhere.
    void name_fields(std::initializer_list<uint32_t> fields)
    {
        // The fields of the row restrict the documents only for this kind of query; the test
        // before the field tests uses another kind and sees both fields.
        query_->kind = RUX_QUERY_FSEARCH;
        // The row is emptied first, so a second call replaces the fields of the first instead of
        // adding to them.
        clean_d_string(query_->field_row);
        for (uint32_t f : fields)
            set_at_d_string(query_->field_row, f, '1');
    }

    qv_test::ScratchDir dir_;
    std::string path_;
    rux *index_ = nullptr;
    rux_search_query *query_ = nullptr;
};

}  // namespace

TEST_F(IndexSnippets, DocumentsOfTheVirtualDocumentInOrder)
{
    query_->kind = RUX_QUERY_BSEARCH;
    // The virtual documents begin at documents 0, 2 and 4, so number 0 covers documents 0 and 1.
    // Number 1 covers 2 and 3, of which document 2 has no match and adds nothing, not even dots.
    EXPECT_EQ(show(0), " ... Alpha <b>beta</b> gamma ... <b>beta</b> in the title ... ");
    EXPECT_EQ(show(1), " ... <b>Beta</b> only in field one ... ");
    EXPECT_EQ(show(2), " ... last <b>beta</b> ... ");   // the last one runs to the document count
    // There are three virtual documents, so 3 is the first number out of range and shows nothing.
    EXPECT_EQ(show(3), "");
    query_->ccd_disp = 0;
    EXPECT_EQ(show(0), "");
}

TEST_F(IndexSnippets, SearchOnFieldsShowsOnlyTheirDocuments)
{
    name_fields({0});
    // Documents 0 and 1 form this virtual document and lie in fields 0 and 1, so each of the two
    // settings keeps exactly one of them.
    EXPECT_EQ(show(0), " ... Alpha <b>beta</b> gamma ... ");
    EXPECT_EQ(show(1), "");   // its only match lies in field 1
    EXPECT_EQ(show(2), "");
    name_fields({1});
    EXPECT_EQ(show(0), " ... <b>beta</b> in the title ... ");
    EXPECT_EQ(show(2), " ... last <b>beta</b> ... ");
}

TEST_F(IndexSnippets, MappedFileShowsWhatTheStreamShows)
{
    query_->ccd_disp = 2;
    const std::string through_stream = show(0) + show(1) + show(2);
    EXPECT_EQ(through_stream, "ccdline=Alpha <b>beta</b> gamma\nccdline=<b>beta</b> in the title\n ... "
                              "ccdline=<b>Beta</b> only in field one\n ... ccdline=last <b>beta</b>\n ... ");
    FILE *stream = fopen(path_.c_str(), "rb");
    qv_test::ReadOnlyMapping mapping(stream);
    p_fclose(stream);
    // The stream stays open beside the mapping, and the output must not depend on which of them is
    // read.
    index_->concordance->map = reinterpret_cast<const unsigned char *>(mapping.address);
    EXPECT_EQ(show(0) + show(1) + show(2), through_stream);
    index_->concordance->map = nullptr;   // the mapping is the test's
}

// ---------------------------------------------------------------- rewrites

namespace {

// P.ccd of the texts under prefix, with its record.
rux_concordance *written(const std::string &prefix, const std::vector<std::string> &texts)
{
    rux_ccd_writer *writer = open_ccd_writer_rux_concordance((prefix + ".ccd").c_str());
    for (const std::string &text : texts)
        add_text_ccd_writer_rux_concordance(writer, text.c_str());
    return close_ccd_writer_rux_concordance(writer);
}

std::vector<std::string> texts_of(rux_concordance *ccd, const std::string &prefix)
{
    // The stream is attached only for this reading and cleared again, so the record is left
    // without a stale pointer to a closed file.
    ccd->file = fopen((prefix + ".ccd").c_str(), "rb");
    std::vector<std::string> texts;
    for (uint32_t doc = 0; doc < ccd->count; doc++)
        texts.push_back(text_at(ccd, doc));
    p_fclose(ccd->file);
    ccd->file = nullptr;
    return texts;
}

}  // namespace

TEST(RuxConcordanceRewrite, SortingCopiesCodesInTheNewOrder)
{
    qv_test::ScratchDir dir;
    const std::string old_prefix = dir.at("old"), new_prefix = dir.at("new");
    rux_concordance *old = written(old_prefix, {"zero\n", "", "two two\n", "three"});
    ASSERT_NE(old, nullptr);
    const hf_ascii *coder = old->coder;
    // Entry i names the old document that becomes document i, so the new file starts with old
    // document 3, "three", and ends with old document 1, the empty one.
    const uint32_t order[] = {3, 0, 2, 1};
    rux_concordance *sorted = sort_on_disk_rux_concordance(old, old_prefix.c_str(), new_prefix.c_str(), order, 4);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(sorted->coder, coder);   // moved
    EXPECT_EQ(old->coder, nullptr);
    // The codes are copied as they are and not coded again, so only their order changes and the
    // total stays the same.
    EXPECT_EQ(sorted->size, old->size);
    EXPECT_EQ(texts_of(sorted, new_prefix), (std::vector<std::string>{"three", "zero\n", "two two\n", ""}));

    qv_test::ErrorRecorder errors;
    // The record has documents 0 to 3, so 4 is the first wrong number. Both refusals are made on
    // the sorted record, whose coder must still be in place afterwards.
    const uint32_t beyond[] = {4};
    EXPECT_EQ(sort_on_disk_rux_concordance(sorted, new_prefix.c_str(), dir.at("again").c_str(), beyond, 1), nullptr);
    EXPECT_EQ(errors.last(), "wrong document order\n");
    EXPECT_EQ(sort_on_disk_rux_concordance(sorted, dir.at("absent").c_str(), dir.at("again").c_str(), order, 1),
              nullptr);
    EXPECT_EQ(errors.last(), dir.at("absent") + ".ccd: cannot open file\n");
    EXPECT_EQ(sorted->coder, coder);   // a refused sort leaves the record as it was
    rm_rux_concordance(sorted);
    rm_rux_concordance(old);
}

TEST(RuxConcordanceRewrite, UnionRecodesTheSecondIndexWithTheFirstCode)
{
    qv_test::ScratchDir dir;
    const std::string a = dir.at("a"), b = dir.at("b"), u = dir.at("u"), m = dir.at("m");
    // The two indexes are trained on different letters, so their codes differ and the bytes of the
    // second cannot simply be appended. The first code has a codeword for z as well, although z
    // never occurs in its training text.
    const std::vector<std::string> first_texts = {"aaaa aaaa\n", "ab"}, second_texts = {"zzzz ZZZZ\n", "", "q"};
    std::vector<std::string> both = first_texts;
    both.insert(both.end(), second_texts.begin(), second_texts.end());
    {
        rux_concordance *first = written(a, first_texts), *second = written(b, second_texts);
        const std::string first_bytes = qv_test::bytes_of_file(a + ".ccd");
        rux_concordance *joined = union_on_disk_rux_concordance(first, a.c_str(), second, b.c_str(), u.c_str());
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(first->coder, nullptr);
        EXPECT_EQ(joined->count, 5u);
        // Document 2 is the first text of the second index, and its code begins right where the
        // codes of the first index end.
        EXPECT_EQ(joined->offsets[2], first->size);
        EXPECT_EQ(qv_test::bytes_of_file(u + ".ccd").substr(0, first_bytes.size()), first_bytes);
        EXPECT_EQ(texts_of(joined, u), both);
        rm_rux_concordance(joined);
        rm_rux_concordance(first);
        rm_rux_concordance(second);
    }
    {
        // The same from mapped files.
        rux_concordance *first = written(a, first_texts), *second = written(b, second_texts);
        FILE *fa = fopen((a + ".ccd").c_str(), "rb"), *fb = fopen((b + ".ccd").c_str(), "rb");
        qv_test::ReadOnlyMapping ma(fa), mb(fb);
        p_fclose(fa);
        p_fclose(fb);
        first->map = reinterpret_cast<const unsigned char *>(ma.address);
        second->map = reinterpret_cast<const unsigned char *>(mb.address);
        // This variant is given no prefixes for its inputs and reads them through the mappings.
        // Its file must equal the one made from disk, byte for byte.
        rux_concordance *joined = union_rux_concordance(first, second, m.c_str());
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(qv_test::bytes_of_file(m + ".ccd"), qv_test::bytes_of_file(u + ".ccd"));
        EXPECT_EQ(texts_of(joined, m), both);
        first->map = second->map = nullptr;   // the mappings are the test's
        rm_rux_concordance(joined);
        rm_rux_concordance(first);
        rm_rux_concordance(second);
    }
}

TEST(RuxConcordanceRewrite, UnionStopsWhenTheFirstFileIsShort)
{
    qv_test::ScratchDir dir;
    const std::string a = dir.at("a"), b = dir.at("b");
    rux_concordance *first = written(a, {"one text\n", "another\n"}), *second = written(b, {"x"});
    const std::string bytes = qv_test::bytes_of_file(a + ".ccd");
    // The record still holds the full size while the file is one byte shorter. Joined unnoticed,
    // this would shift every text of the second index against its offset.
    dir.write("a.ccd", bytes.substr(0, bytes.size() - 1));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(union_on_disk_rux_concordance(first, a.c_str(), second, b.c_str(), dir.at("u").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "ccd size wrong\n");
    // The coder moves only when the union succeeds, so after the refusal it still belongs to the
    // first record and is released with it.
    EXPECT_NE(first->coder, nullptr);
    rm_rux_concordance(first);
    rm_rux_concordance(second);
}

TEST(RuxConcordanceRewrite, RewritesReportWhatTheyCannotWrite)
{
    qv_test::ScratchDir dir;
    const std::string a = dir.at("a"), b = dir.at("b"), out = dir.at("out");
    rux_concordance *first = written(a, {"one text of some length\n", "another\n"});
    rux_concordance *second = written(b, {"x y z\n", "w"});
    const uint32_t order[] = {1, 0};
    qv_test::run_output_failure_loop(out + ".ccd", [&] {
        // A successful sort moves the coder into the new record. It is remembered here so that
        // first can have it back for the next run; after a failed run the assignment changes
        // nothing.
        hf_ascii *coder = first->coder;
        rux_concordance *sorted = sort_on_disk_rux_concordance(first, a.c_str(), out.c_str(), order, 2);
        first->coder = coder;   // kept for the next run
        // Both records point to the same coder at this moment. Clearing it here keeps the release
        // of the sorted record from freeing what first still uses.
        if (sorted != nullptr)
            sorted->coder = nullptr;
        rm_rux_concordance(sorted);
        return sorted != nullptr;
    });
    qv_test::run_output_failure_loop(out + ".ccd", [&] {
        // The same exchange as for sorting, since the joined record also takes the coder of the
        // first. The coder of the second is only used for reading its texts, so it needs no such
        // care.
        hf_ascii *coder = first->coder;
        rux_concordance *joined = union_on_disk_rux_concordance(first, a.c_str(), second, b.c_str(), out.c_str());
        first->coder = coder;
        if (joined != nullptr)
            joined->coder = nullptr;
        rm_rux_concordance(joined);
        return joined != nullptr;
    });
    rm_rux_concordance(first);
    rm_rux_concordance(second);
}
