// Postings: the backward numbers at every length boundary and the documented bytes, the
// exact bytes of small postings, postings coded in place against those laid out from their
// body, the back length across its length boundaries, the three lists of a posting with
// contexts, postings relaid with a new delta, the .toc writer's term tables and skip pairs
// walked forwards and backwards, the checker against broken postings and documents at their
// bounds, every truncation and byte flips, and the writer on a failing stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvstd/file_cookies.h"
#include "qvix/index/rux_posting.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The encoder call is an argument of the constructor, so it has filled the buffer and returned the
// code's length before the range is copied. The result holds exactly the bytes of the code, which
// lets callers compare sizes as well as contents.
Bytes backward64(uint64_t v)
{
    unsigned char out[ALPHA_BYTE_MAX_64] = {};
    return Bytes(out, out + reverse_compress_one_long_alpha_byte_64(out, v));
}
Bytes forward64(uint64_t v)
{
    unsigned char out[ALPHA_BYTE_MAX_64] = {};
    return Bytes(out, out + compress_one_long_alpha_byte_64(out, v));
}
// The 32-bit and 64-bit codes agree up to 2^28 - 1 and part at the five-byte form, so this width
// has its own helper.
Bytes backward32(uint32_t v)
{
    unsigned char out[ALPHA_BYTE_MAX_32] = {};
    return Bytes(out, out + reverse_compress_one_long_alpha_byte_32(out, v));
}

struct BoundaryCase {
    uint64_t value;
    // Bytes the code takes, the same in both directions.
    uint32_t length;
};
// Pairs of the last value of one length and the first of the next. A code of n bytes up to eight
// carries 7n bits: 127 fits one byte and 128 needs two, while 2^42 needs a seventh because six
// bytes hold 42 bits. The nine-byte form carries a full 64 bits, so UINT64_MAX needs no tenth
// byte.
const BoundaryCase kBoundaries[] = {
    {0, 1},          {127, 1},         {128, 2},          {16383, 2},         {16384, 3},
    {2097151, 3},    {2097152, 4},     {268435455, 4},    {268435456, 5},     {(1ull << 35) - 1, 5},
    {1ull << 35, 6}, {(1ull << 42), 7}, {(1ull << 56) - 1, 8}, {1ull << 56, 9}, {UINT64_MAX, 9},
};

TEST(RuxBackwardNumber, IsTheForwardCodeReversedAndReadsBackFromItsEnd)
{
    for (const BoundaryCase &c : kBoundaries) {
        SCOPED_TRACE(c.value);
        Bytes back = backward64(c.value);
        Bytes fwd = forward64(c.value);
        ASSERT_EQ(back.size(), c.length);
        // Compared byte by byte in reverse: the prefix that tells the length comes first in the
        // forward code and last in the backward one, where a reader coming from the end meets it
        // first.
        EXPECT_EQ(Bytes(fwd.rbegin(), fwd.rend()), back);
        // An exact buffer: the decoder must not read below the number's first byte.
        std::vector<unsigned char> exact(back);
        uint64_t out = 0;
        // Backward decoders take the address just past the code, not its first byte, and return
        // how many bytes they went back.
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_64(&out, exact.data() + exact.size()), c.length);
        EXPECT_EQ(out, c.value);
        out = 0;
        // The third argument is the lowest address the decoder may read. With the floor at the
        // first byte the code just fits; one byte higher, in the check below, it must give 0. For
        // the value 0 that raised floor equals the end, so the range is empty.
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_64_bounded(&out, exact.data() + exact.size(), exact.data()),
                  c.length);
        EXPECT_EQ(out, c.value);
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_64_bounded(&out, exact.data() + exact.size(), exact.data() + 1),
                  0u);   // one byte short of the code
    }
}

TEST(RuxBackwardNumber, DocumentedExamples)
{
    // The values 0 to 127 are a single byte and look the same from either end. The code of 128 is
    // two equal bytes, so it does not show the direction either; 300 does. 300 is 0x12C: its high
    // bits 0x01 join the two-byte prefix 0x80 to give 0x81, and 0x2C follows, or comes before it
    // in the backward form.
    EXPECT_EQ(backward64(127), (Bytes{0x7F}));
    EXPECT_EQ(forward64(128), (Bytes{0x80, 0x80}));
    EXPECT_EQ(backward64(128), (Bytes{0x80, 0x80}));
    EXPECT_EQ(forward64(300), (Bytes{0x81, 0x2C}));
    EXPECT_EQ(backward64(300), (Bytes{0x2C, 0x81}));
    EXPECT_EQ(backward32(300), (Bytes{0x2C, 0x81}));
}

TEST(RuxBackwardNumber, ThirtyTwoBitFormTakesFiveBytesFromTwoToTheTwentyEight)
{
    EXPECT_EQ(backward32(0x0FFFFFFF).size(), 4u);
    // Read from the end: the prefix 0xF0, then the value with its high byte first, 10 00 00 00. In
    // memory the four value bytes therefore stand in little-endian order before the prefix.
    EXPECT_EQ(backward32(0x10000000), (Bytes{0x00, 0x00, 0x00, 0x10, 0xF0}));
    EXPECT_EQ(backward32(UINT32_MAX), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
    // Any prefix from 0xF0 on is the 5-byte form; its low bits are not part of the value.
    const unsigned char loose[] = {0x04, 0x03, 0x02, 0x01, 0xF7};
    uint32_t out = 0;
    EXPECT_EQ(reverse_decompress_one_long_alpha_byte_32(&out, loose + 5), 5u);
    EXPECT_EQ(out, 0x01020304u);
    // The floor at loose + 1 leaves four bytes for a five-byte code, so the bounded reader gives 0
    // instead of reading loose[0].
    EXPECT_EQ(reverse_decompress_one_long_alpha_byte_32_bounded(&out, loose + 5, loose + 1), 0u);
    // Prefixes 0xF8 to 0xFF, longer codes in 64 bits, are the 5-byte form too, bounded or not.
    for (unsigned prefix = 0xF8; prefix <= 0xFF; prefix++) {
        const Bytes code{0x04, 0x03, 0x02, 0x01, static_cast<unsigned char>(prefix)};
        // Cleared before each call, since the previous one left the same expected value and a
        // decoder that wrote nothing would pass.
        out = 0;
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_32(&out, code.data() + 5), 5u) << prefix;
        EXPECT_EQ(out, 0x01020304u);
        out = 0;
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_32_bounded(&out, code.data() + 5, code.data()), 5u) << prefix;
        EXPECT_EQ(out, 0x01020304u);
        uint64_t wide = 0;
        // In the 64-bit code a prefix of 0xF8 announces six bytes and higher ones as many or more.
        // Only five lie above the floor, so the same bytes that the 32-bit reader accepts are
        // refused here. The two readers cannot be swapped for one another.
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_64_bounded(&wide, code.data() + 5, code.data()), 0u) << prefix;
    }
    for (uint32_t v : {0u, 127u, 128u, 300u, 16384u, 0x0FFFFFFFu, 0x10000000u, UINT32_MAX}) {
        Bytes b = backward32(v);
        EXPECT_EQ(reverse_decompress_one_long_alpha_byte_32(&out, b.data() + b.size()), b.size());
        EXPECT_EQ(out, v);
    }
}

// Checks that two decoders of the forward code stay interchangeable. The values are both ends of
// each length, and the buffer is cut to the code's exact size so that a sanitizer would show a
// read past it.
TEST(RuxPosting, InlineNumberDecoderAgreesWithTheSharedOneAtEveryLength)
{
    for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 268435455u, 268435456u, UINT32_MAX}) {
        unsigned char code[ALPHA_BYTE_MAX_32];
        const uint32_t n = compress_one_long_alpha_byte_32(code, v);
        std::vector<unsigned char> exact(code, code + n);
        uint32_t out = 0;
        EXPECT_EQ(decode_number_rux(&out, exact.data()), n) << v;
        EXPECT_EQ(out, v);
    }
    const unsigned char loose[] = {0xF7, 0x01, 0x02, 0x03, 0x04};   // 5-byte prefix with low bits set
    uint32_t out = 0;
    EXPECT_EQ(decode_number_rux(&out, loose), 5u);
    EXPECT_EQ(out, 0x01020304u);
}

// Codes one posting and returns its bytes. The caller passes the delta to store, not a document
// number, and tf is taken from the number of positions. Without contexts the other two lists may
// be empty, as in the calls that pass {} for them; with contexts they need one entry per position.
Bytes posting_of(const std::vector<uint32_t> &positions, const std::vector<uint32_t> &contexts,
                 const std::vector<uint32_t> &paragraphs, uint32_t delta, int with_contexts)
{
    d_string *out = init_d_string(4);
    const uint64_t n = compress_one_doc_toc_rux(out, positions.data(), contexts.data(), paragraphs.data(), delta,
                                                static_cast<uint32_t>(positions.size()), with_contexts, nullptr);
    EXPECT_EQ(n, out->length);
    // Copied out before the string is freed, because the buffer belongs to it.
    Bytes bytes(get_buff_d_string(out), get_buff_d_string(out) + n);
    free_d_string(out);
    return bytes;
}

// N counts the bytes after itself, W included; W counts the bytes before itself. In the first
// posting N is 3 for 01 00 04, and W is 4 for 05 03 01 00. In the second the differences are 3 and
// 7 for positions, 0 and 2 for contexts, 0 and 0 for paragraphs, which gives N = 8 and W = 9. In
// the third the delta takes two bytes, which W counts and N does not: N = 4, W = 6.
TEST(RuxPosting, ExactBytesOfSmallPostings)
{
    // One occurrence at position 0 of document 5, no contexts: delta, N, tf, position, W.
    EXPECT_EQ(posting_of({0}, {}, {}, 5, 0), (Bytes{0x05, 0x03, 0x01, 0x00, 0x04}));
    // A first posting for document 0 stores delta 0; positions, context ordinals and
    // paragraph numbers as differences.
    EXPECT_EQ(posting_of({3, 10}, {0, 2}, {0, 0}, 0, 1),
              (Bytes{0x00, 0x08, 0x02, 0x03, 0x07, 0x00, 0x02, 0x00, 0x00, 0x09}));
    // A two-byte position, and a delta of 300.
    EXPECT_EQ(posting_of({200}, {}, {}, 300, 0), (Bytes{0x81, 0x2C, 0x04, 0x01, 0x80, 0xC8, 0x06}));
}

// N and W depend on each other, since N includes the length of W and W includes the length of N.
// Take tf 125, gap 1, delta 0 and no contexts: the body is 126 bytes. A one-byte W makes N 127 and
// leaves 128 bytes before W, which one byte cannot hold. With a two-byte W, N becomes 128 and
// grows to two bytes itself, so W ends as 129.
TEST(RuxPosting, BackLengthFitsAcrossItsLengthBoundaries)
{
    // Bodies whose sizes straddle 127 and 16383 bytes: the first guess of the back length
    // is short for some of them.
    for (uint32_t tf = 100; tf < 140; tf++)
        for (uint32_t gap : {1u, 200u}) {
            // The deltas take one, two and three bytes. They move W but not the body, so the same
            // lists meet the boundary at different tf.
            for (uint32_t delta : {0u, 200u, 70000u}) {
                std::vector<uint32_t> positions(tf), contexts(tf), paragraphs(tf, 0);
                for (uint32_t i = 0; i < tf; i++)
                    positions[i] = i * gap, contexts[i] = i / 3;
                for (int with_contexts : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << tf << " " << gap << " " << delta << " " << with_contexts);
                    Bytes b = posting_of(positions, contexts, paragraphs, delta, with_contexts);
                    rux_posting p{};
                    const char *reason = nullptr;
                    // The reader returns the bytes it consumed, so equality with the size also
                    // proves that nothing is left after W. It fills reason when it refuses, which
                    // is what the failure message prints.
                    ASSERT_EQ(read_posting_rux(&p, b.data(), b.data() + b.size(), with_contexts, &reason), b.size())
                        << reason;
                    EXPECT_EQ(p.delta, delta);
                    EXPECT_EQ(p.tf, tf);
                    // Finds the start from the end alone, by reading W backwards, without knowing
                    // tf or the delta. Walking a term in reverse rests on this.
                    EXPECT_EQ(posting_start_before_rux(b.data() + b.size()), b.data());
                    std::vector<uint32_t> back(tf);
                    // Writes running sums of the stored differences, which gives the absolute
                    // positions again.
                    read_differences_rux(p.positions, tf, back.data());
                    EXPECT_EQ(back, positions);
                    if (with_contexts) {
                        read_differences_rux(p.contexts, tf, back.data());
                        EXPECT_EQ(back, contexts);
                        // Steps over tf codes without decoding them into values. The context list
                        // has no stored address, so the end of the positions is where it begins.
                        EXPECT_EQ(skip_numbers_rux(p.positions, tf), p.contexts);
                    }
                }
            }
        }
}

TEST(RuxPosting, LargeBodyNeedsALongerBackLength)
{
    std::vector<uint32_t> positions(20000), none;
    // Steps of 3 keep each difference in one byte, so the size is easy to follow: 3 bytes for tf
    // and 20000 for the positions make a body of 20003. Both lengths are then above 16383 and take
    // three bytes: N is 20006 and W is 1 + 3 + 20003 = 20007.
    for (uint32_t i = 0; i < positions.size(); i++)
        positions[i] = i * 3;
    Bytes b = posting_of(positions, none, none, 7, 0);
    rux_posting p{};
    const char *reason = nullptr;
    ASSERT_EQ(read_posting_rux(&p, b.data(), b.data() + b.size(), 0, &reason), b.size()) << reason;
    EXPECT_EQ(posting_start_before_rux(b.data() + b.size()), b.data());
}

// A posting that must be refused, with the exact text of the reason. The contexts flag matters as
// much as the bytes, because nothing in a posting says whether it carries contexts.
struct BadPosting {
    const char *name;
    Bytes bytes;
    int contexts;
    const char *reason;
};

TEST(RuxPosting, ReaderRefusesBrokenPostings)
{
    // The context case uses the sound bytes of the first small posting: read with contexts, W is
    // taken for a context ordinal and the paragraph is missing. In the two cases with a surplus
    // byte N and W both agree with the size, 05 and 07 being the bytes before them, so the refusal
    // comes from the fields ending too early. A tf of 0x81 announces two bytes where N allows one.
    const BadPosting cases[] = {
        {"empty", {}, 0, "a number runs past the posting"},
        {"rest length past the end", {0x05, 0x09, 0x01, 0x00, 0x04}, 0, "the rest length runs past the postings"},
        {"no occurrences", {0x05, 0x02, 0x00, 0x03}, 0, "a posting without occurrences"},
        {"positions past the rest", {0x05, 0x03, 0x03, 0x00, 0x04}, 0, "a number runs past the posting"},
        {"context data missing", {0x05, 0x03, 0x01, 0x00, 0x04}, 1, "a number runs past the posting"},
        {"wrong back length", {0x05, 0x03, 0x01, 0x00, 0x05}, 0, "the back length is not the bytes before it"},
        {"extra byte before W", {0x05, 0x04, 0x01, 0x00, 0x00, 0x05}, 0, "the back length is not the bytes before it"},
        {"tf runs past the rest", {0x05, 0x01, 0x81}, 0, "a number runs past the posting"},
        // tf, position, context ordinal and paragraph, then a byte no field accounts for.
        {"stray byte before W with contexts", {0x05, 0x06, 0x01, 0x00, 0x00, 0x00, 0x07, 0x07}, 1,
         "the back length is not the bytes before it"},
    };
    for (const BadPosting &c : cases) {
        SCOPED_TRACE(c.name);
        // A heap copy of exactly the posting's size, so that a sanitizer would show a read beyond
        // it. For the empty case start and end are equal.
        std::vector<unsigned char> exact(c.bytes);
        rux_posting p{};
        const char *reason = nullptr;
        EXPECT_EQ(read_posting_rux(&p, exact.data(), exact.data() + exact.size(), c.contexts, &reason), 0u);
        // Must stop the test on null, because the next line reads the text.
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, c.reason);
    }
}

// With contexts the three lists follow each other: the reader points at each one's start.
TEST(RuxPosting, ReaderFindsTheContextAndParagraphLists)
{
    // Positions ascend here, while contexts and paragraphs repeat, so their lists hold differences
    // of 0: contexts are stored as 0 0 1 and paragraphs as 4 0 3.
    const std::vector<uint32_t> positions{2, 5, 9}, contexts{0, 0, 1}, paragraphs{4, 4, 7};
    for (int with_contexts : {0, 1}) {
        SCOPED_TRACE(with_contexts);
        const Bytes b = posting_of(positions, contexts, paragraphs, 12, with_contexts);
        rux_posting p{};
        const char *reason = nullptr;
        ASSERT_EQ(read_posting_rux(&p, b.data(), b.data() + b.size(), with_contexts, &reason), b.size()) << reason;
        std::vector<uint32_t> got(3);
        const unsigned char *after = read_differences_rux(p.positions, 3, got.data());
        EXPECT_EQ(got, positions);
        // Without contexts the posting ends after the positions and the reader gives null for the
        // other two lists. Code that follows these pointers must look at the flag or at null
        // first.
        if (with_contexts == 0) {
            EXPECT_EQ(p.contexts, nullptr);
            EXPECT_EQ(p.paragraphs, nullptr);
            continue;
        }
        // Each list must begin where the previous one's decoder stopped, so one decoding pass can
        // go through all three in order.
        EXPECT_EQ(p.contexts, after);
        after = read_differences_rux(p.contexts, 3, got.data());
        EXPECT_EQ(got, contexts);
        EXPECT_EQ(p.paragraphs, after);
        after = read_differences_rux(p.paragraphs, 3, got.data());
        EXPECT_EQ(got, paragraphs);
        EXPECT_EQ(after + 1, p.end);   // the one-byte back length closes the posting
    }
}

// A posting coded in place is the one laid out from a body of the shared encoder: numbers
// of every code width, tf on both sides of where N's room passes one byte (the body then
// moves down), with and without contexts, into a string reused from a longer posting.
TEST(RuxPosting, CodedInPlaceIsTheBodyLaidOut)
{
    // The smallest and largest difference of each code length, apart from the five-byte one, whose
    // largest here is 0x7FFFFFFF.
    const uint32_t gaps[] = {0, 1, 127, 128, 16383, 16384, 2097151, 2097152, 268435455, 268435456, 0x7FFFFFFF};
    // Kept for the whole test: a short posting is written over the remains of a longer one, and
    // both the length and the closing zero byte must follow the new one.
    d_string *reused = init_d_string(4);
    d_string *laid = init_d_string(4);
    for (uint32_t tf : {1u, 2u, 7u, 8u, 9u, 22u, 23u, 24u, 25u, 200u, 3300u})
        for (uint32_t start = 0; start < 11; start += 5)
            for (uint32_t delta : {0u, 127u, 128u, 70000u, 268435456u, UINT32_MAX})
                for (int with_contexts : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << tf << " " << start << " " << delta << " " << with_contexts);
                    // Absolute values with differences cycling through the gaps (wrapping as uint32).
                    std::vector<uint32_t> lists[3];
                    for (uint32_t l = 0; l < 3; l++) {
                        uint32_t value = 0;
                        // The strides 1, 2 and 3 share no factor with 11, so each list goes
                        // through all the gaps, but in its own order. Long lists wrap past 2^32,
                        // and the uint32 subtraction below still gives back the gap.
                        for (uint32_t i = 0; i < tf; i++)
                            lists[l].push_back(value += gaps[(start + i * (l + 1)) % 11]);
                    }
                    // Room for the worst case, five bytes a number. Without contexts 1 + 24
                    // numbers need at most 125 bytes and 1 + 25 need 130; with them 1 + 3 * 8 give
                    // 125 and 1 + 3 * 9 give 130. The values of tf lie on both sides of these
                    // points, where a length of one byte stops being enough.
                    Bytes body(ALPHA_BYTE_MAX_32 * (1 + 3 * size_t{tf}));
                    // The body is what stands between N and W: tf first, then the differences. The
                    // layout function adds the delta and both lengths around it.
                    size_t at = compress_one_long_alpha_byte_32(body.data(), tf);
                    for (uint32_t l = 0; l < (with_contexts ? 3u : 1u); l++)
                        for (uint32_t i = 0, previous = 0; i < tf; previous = lists[l][i++])
                            at += compress_one_long_alpha_byte_32(body.data() + at, lists[l][i] - previous);
                    const uint64_t expected = lay_out_posting_rux(laid, delta, body.data(), at);
                    ASSERT_GT(expected, 0u);
                    // The second and third lists are passed even when contexts are off, and must
                    // then leave no trace in the bytes.
                    const uint64_t n = compress_one_doc_toc_rux(reused, lists[0].data(), lists[1].data(),
                                                                lists[2].data(), delta, tf, with_contexts, nullptr);
                    ASSERT_EQ(n, expected);
                    EXPECT_EQ(reused->length, n);
                    // A zero byte follows the posting and is not counted in the length.
                    EXPECT_EQ(get_buff_d_string(reused)[n], '\0');
                    EXPECT_EQ(0, memcmp(get_buff_d_string(reused), get_buff_d_string(laid), n));
                }
    free_d_string(laid);
    free_d_string(reused);
}

// Fields 3 to 5 of a read posting: from tf up to the back length.
Bytes fields_of(const unsigned char *start, const rux_posting &p)
{
    // Steps over two forward codes by the length in their first bytes, then cuts W off by reading
    // it backwards from the end. The record must come from reading the posting at this same start,
    // since its end points into those bytes.
    const unsigned char *q = start;
    q += code_length_alpha_byte_32(*q);   // delta
    q += code_length_alpha_byte_64(*q);   // N
    uint64_t back = 0;
    return Bytes(q, p.end - reverse_decompress_one_long_alpha_byte_64(&back, p.end));
}

// Laid out again with another delta, a posting keeps its fields byte for byte while its
// rest and back lengths follow the new delta's width, across the back length's boundaries.
TEST(RuxPosting, RelaidPostingsReadBackWithTheirNewDelta)
{
    // With tf 41 the fields take 1 + 3 * 41 = 124 bytes. A delta of 127 gives W = 126 and 128
    // gives 127, both one byte long. 70000 takes three bytes and brings W to 128, so W grows to
    // two bytes and N goes from 125 to 126 although the fields are unchanged.
    for (uint32_t tf : {1u, 40u, 41u, 42u, 43u, 5460u, 5461u}) {
        std::vector<uint32_t> positions(tf), contexts(tf), paragraphs(tf);
        for (uint32_t i = 0; i < tf; i++)
            positions[i] = i, contexts[i] = i / 5, paragraphs[i] = i / 9;
        const Bytes original = posting_of(positions, contexts, paragraphs, 5, 1);
        // Holds pointers into the original bytes, which must outlive each relay below.
        rux_posting first{};
        const char *reason = nullptr;
        ASSERT_EQ(read_posting_rux(&first, original.data(), original.data() + original.size(), 1, &reason),
                  original.size());
        for (uint32_t delta : {5u, 0u, 127u, 128u, 70000u, UINT32_MAX}) {
            SCOPED_TRACE(testing::Message() << tf << " " << delta);
            d_string *out = init_d_string(4);
            // Needs the posting's start besides its record, and copies the fields without decoding
            // the lists. The result must be a posting like any other, which reading it from both
            // ends shows.
            const uint64_t n = relay_posting_rux(out, original.data(), &first, delta);
            ASSERT_EQ(n, out->length);
            const Bytes relaid(get_buff_d_string(out), get_buff_d_string(out) + n);
            free_d_string(out);
            if (delta == 5) {
                EXPECT_EQ(relaid, original);
            }
            rux_posting again{};
            ASSERT_EQ(read_posting_rux(&again, relaid.data(), relaid.data() + relaid.size(), 1, &reason), relaid.size())
                << reason;
            EXPECT_EQ(again.delta, delta);
            EXPECT_EQ(again.tf, tf);
            EXPECT_EQ(fields_of(relaid.data(), again), fields_of(original.data(), first));
            EXPECT_EQ(posting_start_before_rux(relaid.data() + relaid.size()), relaid.data());
        }
    }
}

// ---------------------------------------------------------------- the .toc writer

struct Occurrences {
    // Absolute document number; the writer turns it into a difference from the previous posting of
    // the term.
    uint32_t doc;
    std::vector<uint32_t> positions;
};
using TermPostings = std::vector<Occurrences>;

// The index is the term number. Documents ascend strictly within a term, as the writer demands.
// Terms without postings stand at the start and between others, where the tables still need a row
// for them, and the last term has postings, so the file ends with posting bytes.
std::vector<TermPostings> sample_terms()
{
    std::vector<TermPostings> terms(8);
    terms[1] = {{0, {0}}};                                   // a first posting for document 0
    for (uint32_t i = 0; i < 100; i++)                       // one skip pair
        terms[2].push_back({i * 2 + 1, {i, i + 5}});
    for (uint32_t i = 0; i < 101; i++)                       // two skip pairs
        terms[3].push_back({i * 3, {i % 7}});
    for (uint32_t i = 0; i < 250; i++)                       // wide gaps and three pairs
        terms[5].push_back({i * 9000 + 4, {i, i + 200, i + 70000}});
    for (uint32_t i = 0; i < 3; i++) {                       // long position lists, the file's last bytes
        std::vector<uint32_t> positions;
        // The gaps run 1, 41, 81, 121, 20000, 201 and so on, which mixes codes of one, two and
        // three bytes within a list.
        for (uint32_t k = 0, at = i; k < 20; k++)
            positions.push_back(at += k % 5 == 4 ? 20000 : 1 + k * 40);
        terms[7].push_back({i * 50 + 2, positions});
    }
    return terms;   // terms 0, 4 and 6 have no postings
}

// The file and its tables, built through the writer; the tables copied out as a loaded
// index would hold them.
struct BuiltToc {
    std::string bytes;
    std::vector<uint32_t> last_docs, doc_freqs, skip_starts;
    std::vector<uint64_t> offsets, skips;
    // The view borrows the vectors and the string of this object, so it is valid while the object
    // lives and none of them is resized. The values are given in the order of the view's fields,
    // which has to match its declaration.
    rux_toc_view view(int contexts) const
    {
        return {reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                static_cast<uint32_t>(offsets.size()), last_docs.data(), doc_freqs.data(), offsets.data(),
                skip_starts.data(), skips.data(), skips.size(), contexts};
    }
};

// Drives the writer in the order it needs: postings by ascending term and document, then finish,
// then the tables, then release. The stream stays with this function, which reads the bytes back
// after the writer is gone and closes it last.
BuiltToc build_toc(const std::vector<TermPostings> &terms, int contexts)
{
    BuiltToc built;
    FILE *out = tmpfile();
    rux_toc_writer *w = init_rux_toc_writer(out);
    for (uint32_t t = 0; t < terms.size(); t++)
        for (const Occurrences &o : terms[t]) {
            std::vector<uint32_t> ctx(o.positions.size()), para(o.positions.size(), 0);
            // A context ordinal per position, derived from it, so that a reader can recompute the
            // expected value. It never descends, because positions ascend.
            for (size_t i = 0; i < ctx.size(); i++)
                ctx[i] = o.positions[i] / 4;
            EXPECT_EQ(add_posting_rux_toc_writer(w, t, o.doc, o.positions.data(), ctx.data(), para.data(),
                                                 static_cast<uint32_t>(o.positions.size()), contexts),
                      1);
        }
    // Must come before the tables are read: finishing is given the number of terms and completes
    // the rows, also for terms that got no posting.
    EXPECT_EQ(finish_rux_toc_writer(w, static_cast<uint32_t>(terms.size())), 1);
    EXPECT_EQ(w->offset, static_cast<uint64_t>(ftell(out)));
    for (uint32_t t = 0; t < w->nb_terms; t++) {
        built.last_docs.push_back(static_cast<uint32_t>(get_at_dl_tab(w->last_docs, t)));
        built.doc_freqs.push_back(static_cast<uint32_t>(get_at_dl_tab(w->doc_freqs, t)));
        built.skip_starts.push_back(static_cast<uint32_t>(get_at_dl_tab(w->skip_starts, t)));
        built.offsets.push_back(get_at_dsz_tab(w->offsets, t));
    }
    // The count is in words, two for each skip pair.
    for (uint64_t i = 0; i < w->nb_skip_words; i++)
        built.skips.push_back(get_at_dsz_tab(w->skips, i));
    rm_rux_toc_writer(w);
    built.bytes = qv_test::bytes_of_stream(out);
    p_fclose(out);
    return built;
}

// One term's postings walked as the fast trusted walk reads them: the bounded entry (rest,
// tf and position in one load for a posting of one occurrence) and the padded position
// reader (SIMD where the CPU has it, and its plain form) against the plain entry and
// reader, on 1 to 40 postings of 1 to 40 occurrences with deltas and gaps of every code
// width, with and without contexts, in a buffer of exactly the term's bytes so that the
// sanitizer sees any read past the term's end.
TEST(RuxPostingWalk, BoundedEntryAndPaddedPositionsReadWhatThePlainWalkReads)
{
    // A fixed seed, so that a failing round comes back on the next run.
    std::mt19937 random(17);
    const auto number_of_width = [&](uint32_t width) {
        const uint32_t low = width == 1 ? 0 : 1u << (7 * (width - 1));
        // The number of values with this code length. Width 2 covers 128 to 16383, so low is 128
        // and span 16256. Width 5 has its own branch because a shift by 35 is not defined for 32
        // bits; its values stay below UINT32_MAX.
        const uint32_t span = width == 5 ? 0xFFFFFFFFu - low : (1u << (7 * width)) - low;
        return low + static_cast<uint32_t>(random() % span);
    };
    d_string *posting = init_d_string(64);
    for (int contexts : {0, 1})
        for (int round = 0; round < 40; round++) {
            SCOPED_TRACE(contexts * 100 + round);
            std::vector<Occurrences> postings;
            std::string bytes;
            uint32_t doc = 0;
            const uint32_t count = 1 + static_cast<uint32_t>(random() % 40);
            for (uint32_t k = 0; k < count; k++) {
                // A later posting needs a delta of at least 1, since two postings of a term cannot
                // share a document. The first one may have 0, which is document 0.
                const uint32_t delta = std::max(k == 0 ? 0u : 1u, number_of_width(1 + random() % 3));
                doc += delta;
                // At least about half of the postings have one occurrence, the form that the
                // bounded entry can finish by itself.
                const uint32_t tf = random() % 2 == 0 ? 1 : 1 + static_cast<uint32_t>(random() % 40);
                std::vector<uint32_t> positions(tf), cids(tf), paragraphs(tf, 0);
                uint32_t at = 0;
                for (uint32_t i = 0; i < tf; i++) {
                    uint32_t gap = number_of_width(1 + random() % (random() % 4 == 0 ? 5 : 2));
                    // Compared with the room left rather than by adding first, because the sum
                    // would wrap and look small.
                    if (gap > 0xFFFFFFFFu - at)
                        gap = 1;   // positions stay below 2^32
                    positions[i] = at += gap;
                    cids[i] = i;
                }
                ASSERT_GT(compress_one_doc_toc_rux(posting, positions.data(), cids.data(), paragraphs.data(), delta,
                                                   tf, contexts, nullptr),
                          0u);
                // Appended by length: postings hold zero bytes, which would end a C string early.
                bytes.append(posting->buff, posting->length);
                postings.push_back({doc, positions});
            }
            auto *term = static_cast<unsigned char *>(malloc(bytes.size()));
            std::memcpy(term, bytes.data(), bytes.size());
            const unsigned char *end = term + bytes.size();
            for (bool plain : {false, true}) {
                SCOPED_TRACE(plain ? "plain positions" : "dispatched positions");
                const unsigned char *p = term, *q = term;
                // Both walks start from 0, since a term's first delta counts from there.
                uint32_t fast_doc = 0, plain_doc = 0;
                for (const Occurrences &o : postings) {
                    uint32_t fast_tf, plain_tf;
                    const unsigned char *first, *plain_first;
                    // The seven spare entries let the padded reader store past the last position.
                    // They hold no result and are cut off before the comparison.
                    std::vector<uint32_t> fast(o.positions.size() + 7), expected(o.positions.size());
                    // Returns the next posting's start at once, before the positions are read;
                    // first still points into the posting just entered. The output array is passed
                    // here too, because a lone position may be written by this call.
                    p = enter_posting_bounded_rux(p, end, &fast_doc, &fast_tf, &first, fast.data());
                    q = enter_posting_rux(q, &plain_doc, &plain_tf, &plain_first);
                    ASSERT_EQ(p, q);
                    ASSERT_EQ(fast_doc, o.doc);
                    ASSERT_EQ(plain_doc, o.doc);
                    ASSERT_EQ(fast_tf, o.positions.size());
                    ASSERT_EQ(plain_tf, fast_tf);
                    const unsigned char *after = read_differences_rux(plain_first, plain_tf, expected.data());
                    // Null means that the position is already in the output and there is no list
                    // left to read. A caller that skips this check would decode from a null
                    // pointer.
                    if (first != nullptr) {
                        ASSERT_EQ(first, plain_first);
                        EXPECT_EQ(plain ? read_differences_padded_plain_alpha_byte_32(first, fast_tf, fast.data(), end)
                                        : read_differences_padded_rux(first, fast_tf, fast.data(), end),
                                  after);
                    } else {
                        ASSERT_EQ(fast_tf, 1u);   // one occurrence, read in the entry's load
                    }
                    fast.resize(fast_tf);
                    ASSERT_EQ(fast, o.positions);
                    ASSERT_EQ(expected, o.positions);
                }
                // The walk must end on the term's last byte, as no count of postings is stored in
                // the bytes.
                EXPECT_EQ(p, end);
            }
            free(term);
        }
    free_d_string(posting);
}

class RuxTocFile : public testing::TestWithParam<int> {};

TEST_P(RuxTocFile, TablesAndPostingsReadBackForwardsAndBackwards)
{
    const int contexts = GetParam();
    const std::vector<TermPostings> terms = sample_terms();
    const BuiltToc toc = build_toc(terms, contexts);
    ASSERT_EQ(toc.offsets.size(), terms.size());
    rux_toc_view view = toc.view(contexts);
    EXPECT_EQ(check_toc_rux(&view), 1);

    const auto *base = reinterpret_cast<const unsigned char *>(toc.bytes.data());
    for (uint32_t t = 0; t < terms.size(); t++) {
        SCOPED_TRACE(t);
        const uint64_t begin = toc.offsets[t];
        // A term has no stored end: it is the next term's offset, or the file's size for the last
        // one. The skip table works the same way, and a term without postings begins where it
        // ends.
        const uint64_t end = t + 1 < terms.size() ? toc.offsets[t + 1] : toc.bytes.size();
        const uint64_t skip_end = t + 1 < terms.size() ? toc.skip_starts[t + 1] : toc.skips.size();
        EXPECT_EQ(toc.doc_freqs[t], terms[t].size());
        EXPECT_EQ(toc.last_docs[t], terms[t].empty() ? 0 : terms[t].back().doc);
        EXPECT_EQ(toc.skip_starts[t] % 2, 0u);
        // One pair for each started hundred of postings: 100 postings give one pair, 101 give two,
        // 250 give three and none give none.
        EXPECT_EQ((skip_end - toc.skip_starts[t]) / 2, (terms[t].size() + 99) / 100);
        if (terms[t].empty()) {
            EXPECT_EQ(begin, end);
            continue;
        }
        // Forwards, positions decoded.
        const unsigned char *p = base + begin;
        uint32_t doc = 0;
        std::vector<const unsigned char *> starts;
        for (const Occurrences &o : terms[t]) {
            // Remembered for the backward walk and the skip pairs, which must arrive at the same
            // addresses.
            starts.push_back(p);
            uint32_t tf;
            const unsigned char *positions;
            p = enter_posting_rux(p, &doc, &tf, &positions);
            ASSERT_EQ(doc, o.doc);
            ASSERT_EQ(tf, o.positions.size());
            std::vector<uint32_t> got(tf);
            const unsigned char *after = read_differences_rux(positions, tf, got.data());
            EXPECT_EQ(got, o.positions);
            // The bounded form, which may read up to the term's end, reads the same.
            std::vector<uint32_t> bounded(tf);
            EXPECT_EQ(read_differences_bounded_rux(positions, tf, bounded.data(), base + end), after);
            EXPECT_EQ(bounded, o.positions);
            if (contexts) {
                // The context list starts where the positions ended, so the pointer from the
                // previous decoding is enough.
                read_differences_rux(after, tf, got.data());
                for (uint32_t i = 0; i < tf; i++)
                    EXPECT_EQ(got[i], o.positions[i] / 4);
            }
        }
        EXPECT_EQ(p, base + end);
        // Skipping costs the two numbers and lands on the same starts.
        p = base + begin;
        doc = 0;
        for (const Occurrences &o : terms[t]) {
            p = skip_posting_rux(p, &doc);
            EXPECT_EQ(doc, o.doc);
        }
        // Backwards from the term's end, documents from the last one down.
        p = base + end;
        // Going backwards the first known number is the last document, which comes from the tables
        // and not from the posting.
        doc = toc.last_docs[t];
        for (size_t i = terms[t].size(); i-- > 0;) {
            ASSERT_EQ(doc, terms[t][i].doc);
            const unsigned char *start = posting_start_before_rux(p);
            ASSERT_EQ(start, starts[i]);
            uint32_t delta;
            decompress_one_long_alpha_byte_32(&delta, start);
            // A posting's delta leads from the document before it, so subtracting it gives the
            // number for the next step back. For term 3 the walk goes 300, 297 and on down to 0.
            doc -= delta;
            p = start;
        }
        // The first delta counts from 0, so undoing all of them must leave nothing.
        EXPECT_EQ(doc, 0u);
        // Every skip pair points at postings 0, 100, 200 with the document before it.
        for (uint64_t k = toc.skip_starts[t], n = 0; k < skip_end; k += 2, n += 100) {
            // A walk that enters at a pair adds the first delta to this base. The second pair of
            // term 3 stands at posting 100, so its base is document 297 of posting 99, and adding
            // the delta 3 gives 300. The first pair has base 0.
            EXPECT_EQ(toc.skips[k], n == 0 ? 0 : terms[t][n - 1].doc);
            // The offset counts from the start of the file, not of the term.
            EXPECT_EQ(toc.skips[k + 1], static_cast<uint64_t>(starts[n] - base));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutContexts, RuxTocFile, testing::Values(0, 1));

TEST(RuxTocWriter, RefusesPostingsOutOfOrder)
{
    qv_test::ErrorRecorder errors;
    FILE *out = tmpfile();
    rux_toc_writer *w = init_rux_toc_writer(out);
    const uint32_t pos[] = {1};
    // Terms may be left out: 0 and 1 get no postings. The null lists are allowed because contexts
    // are off.
    EXPECT_EQ(add_posting_rux_toc_writer(w, 2, 10, pos, nullptr, nullptr, 1, 0), 1);
    EXPECT_EQ(add_posting_rux_toc_writer(w, 2, 10, pos, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(errors.last(), "Postings out of order: document 10 after 10 in term 2");
    EXPECT_EQ(add_posting_rux_toc_writer(w, 1, 20, pos, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(errors.last(), "Postings out of order: term 1 after term 2");
    // Document order starts again with each term, so 0 is accepted after 10. That this call
    // succeeds also shows that a refused posting leaves the writer usable.
    EXPECT_EQ(add_posting_rux_toc_writer(w, 3, 0, pos, nullptr, nullptr, 1, 0), 1);
    // Terms are numbered from 0, so term 3 needs a count of at least 4. The refusal does not close
    // the writer, and a second finish with 4 goes through.
    EXPECT_EQ(finish_rux_toc_writer(w, 3), 0);
    EXPECT_EQ(errors.last(), "Postings of term 3 beyond the 3 terms");
    EXPECT_EQ(finish_rux_toc_writer(w, 4), 1);
    rm_rux_toc_writer(w);
    p_fclose(out);
}

TEST(RuxTocWriter, FailedWritesAreReported)
{
    const uint32_t pos[] = {1, 2};
    // Moves the failing call from the first to the third. Three postings must reach it, and the
    // loop stops at the first refusal, so the last error is the one for the failed posting.
    for (uint64_t call = 1; call <= 3; call++) {
        SCOPED_TRACE(call);
        qv_test::ErrorRecorder errors;
        qv_test::FailingStream stream({.fail_call = call, .later_calls_fail = true});
        rux_toc_writer *w = init_rux_toc_writer(stream.file());
        int ok = 1;
        for (uint32_t doc = 0; doc < 3 && ok; doc++)
            ok = add_posting_rux_toc_writer(w, 0, doc, pos, nullptr, nullptr, 2, 0);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(errors.last(), "Cannot write postings of term 0");
        rm_rux_toc_writer(w);
    }
    // Buffered: the fault shows when the writer flushes.
    qv_test::ErrorRecorder errors;
    qv_test::FailingStream stream({.byte_budget = 3, .buffered = true});
    rux_toc_writer *w = init_rux_toc_writer(stream.file());
    // The posting is six bytes, 04 04 02 01 01 05, over the budget of three. It still succeeds
    // because the bytes wait in the buffer. The caller therefore cannot rely on the adds alone and
    // must check finish, whose message names no term.
    EXPECT_EQ(add_posting_rux_toc_writer(w, 0, 4, pos, nullptr, nullptr, 2, 0), 1);
    EXPECT_EQ(finish_rux_toc_writer(w, 1), 0);
    EXPECT_EQ(errors.last(), "Cannot write postings");
    rm_rux_toc_writer(w);
}

// ---------------------------------------------------------------- checking a damaged file

struct TableFault {
    const char *name;
    // Changes one entry of a freshly built set of tables, so the faults do not add up.
    void (*damage)(BuiltToc &);
    const char *message;
};

TEST(RuxTocCheck, NamesTheFaultOfDamagedTables)
{
    // An entry also serves as the end of the term before it, which decides the term named. A
    // changed offsets[6] is the end of term 5, and skip_starts[3] the end of term 2. Moving
    // offsets[2] by one hands term 1 the first byte of term 2, which is too short to be a posting.
    // The skip pair case alters the base of term 3's second pair, 297, to 298.
    const TableFault cases[] = {
        {"frequency", [](BuiltToc &b) { b.doc_freqs[3]++; },
         "Corrupted postings of term 3: the document frequency is not the number of postings"},
        {"last document", [](BuiltToc &b) { b.last_docs[1] = 4; },
         "Corrupted postings of term 1: the last document is not the last posting's"},
        {"offset past the file", [](BuiltToc &b) { b.offsets[6] = b.bytes.size() + 1; },
         "Corrupted postings of term 5: its offsets lie outside the posting file"},
        {"odd skip start", [](BuiltToc &b) { b.skip_starts[3]++; },
         "Corrupted postings of term 2: its skip entries lie outside the skip table"},
        {"skip pair base", [](BuiltToc &b) { b.skips[b.skip_starts[3] + 2]++; },
         "Corrupted postings of term 3: a skip entry does not point at its posting"},
        {"first offset", [](BuiltToc &b) { b.offsets[0] = 1; },
         "Corrupted postings of term 0: the first term does not start the file"},
        {"offset inside a posting", [](BuiltToc &b) { b.offsets[2]++; },
         "Corrupted postings of term 1: the rest length runs past the postings"},
    };
    for (const TableFault &c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToc toc = build_toc(sample_terms(), 0);
        c.damage(toc);
        qv_test::ErrorRecorder errors;
        // Taken after the damage, since it copies the sizes of the tables and the file.
        rux_toc_view view = toc.view(0);
        EXPECT_EQ(check_toc_rux(&view), 0);
        EXPECT_EQ(errors.last(), c.message);
    }
}

// One term's postings from their deltas, with tables that agree with them: only the
// documents themselves can fail the check.
struct DeltaCase {
    const char *name;
    std::vector<uint32_t> deltas;
    const char *message;   // empty: the postings are sound
};

TEST(RuxTocCheck, DocumentsStartAnywhereThenAscendAndStayBelowNone)
{
    // Document numbers must stay below 100000000. The deltas 99999998 and 1 end at 99999999 and
    // pass, while 99999999 and 1 reach the limit and fail, as does a single delta of that size.
    const DeltaCase cases[] = {
        {"first posting for document 0", {0, 2}, ""},
        {"second posting with delta 0", {3, 0}, "Corrupted postings of term 0: documents do not ascend"},
        {"last document 99999999", {99999998, 1}, ""},
        {"deltas reaching exactly 100000000", {99999999, 1},
         "Corrupted postings of term 0: a document number is out of range"},
        {"one delta of 100000000", {100000000}, "Corrupted postings of term 0: a document number is out of range"},
    };
    for (const DeltaCase &c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToc toc;
        uint32_t doc = 0;
        for (uint32_t delta : c.deltas) {
            const Bytes b = posting_of({1}, {0}, {0}, delta, 0);
            toc.bytes.append(b.begin(), b.end());
            doc += delta;
        }
        // The tables are made from the same deltas, so no table check can fail first and hide the
        // verdict on the documents.
        toc.last_docs = {doc};
        toc.doc_freqs = {static_cast<uint32_t>(c.deltas.size())};
        toc.offsets = {0};
        toc.skip_starts = {0};
        // One pair, enough for up to 100 postings: base document 0 and offset 0.
        toc.skips = {0, 0};
        qv_test::ErrorRecorder errors;
        const rux_toc_view view = toc.view(0);
        EXPECT_EQ(check_toc_rux(&view), c.message[0] == '\0' ? 1 : 0);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST(RuxTocCheck, EveryTruncationAndByteFlipIsCaughtOrHarmless)
{
    for (int contexts : {0, 1}) {
        const BuiltToc good = build_toc(sample_terms(), contexts);
        qv_test::ErrorRecorder errors;
        // The tables stay those of the whole file. Its last bytes belong to a posting of term 7,
        // so each shorter length loses part of a posting and must be refused, down to a length of
        // 0.
        for (size_t cut = 0; cut < good.bytes.size(); cut++) {
            // An exact heap copy: the sanitizer sees any read past the cut.
            std::vector<unsigned char> bytes(good.bytes.begin(), good.bytes.begin() + static_cast<ptrdiff_t>(cut));
            // A copy of the view that still points to the good tables; just the posting bytes and
            // their length are replaced.
            rux_toc_view view = good.view(contexts);
            view.toc = bytes.data();
            view.toc_length = cut;
            EXPECT_EQ(check_toc_rux(&view), 0) << cut;
        }
        std::mt19937 random(7);
        for (int round = 0; round < 2000; round++) {
            std::vector<unsigned char> bytes(good.bytes.begin(), good.bytes.end());
            // The mask is 1 to 255 and never 0, so the byte does change.
            bytes[random() % bytes.size()] ^= static_cast<unsigned char>(1 + random() % 255);
            rux_toc_view view = good.view(contexts);
            view.toc = bytes.data();
            // The verdict is not compared, because a flip may turn one valid number into another:
            // a changed position can still be a sound posting. What counts is that the checker
            // stays inside the copy, which has exactly the file's size.
            check_toc_rux(&view);   // either verdict; never a read outside the bytes
        }
    }
}

}  // namespace
