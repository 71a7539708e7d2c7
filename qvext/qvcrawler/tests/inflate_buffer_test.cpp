// Inflating memory buffers: whole streams in several chunks, faults and the output cap.
#include "qvcrawler/inflate_buffer.h"

#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"

namespace {

// compressBound gives the worst-case size, so compress2 cannot run out of room. It takes n as the
// capacity and sets it to the bytes really written, hence the resize afterwards.
std::string deflate_text(const std::string &text)
{
    uLongf n = compressBound(text.size());
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(text.data()),
                        text.size(), 9),
              Z_OK);
    out.resize(n);
    return out;
}

// Inflates z into a fresh string and checks two rules on the way: the returned count equals the
// bytes added, which can be compared with the whole length just because the string starts empty,
// and a NUL follows the last byte.
std::string inflated(const std::string &z, uint64_t cap = INFLATE_BUFFER_MAX_OUTPUT, uint64_t *produced = nullptr)
{
    d_string *out = init_d_string(1);
    const uint64_t n = inflate_buffer(out, z.data(), z.size(), cap);
    std::string text(get_buff_d_string(out), last_c_d_string(out));
    EXPECT_EQ(n, text.size());
    EXPECT_EQ(get_buff_d_string(out)[last_c_d_string(out)], '\0');
    if (produced != nullptr)
        *produced = n;
    free_d_string(out);
    return text;
}

// Gives exactly n bytes of repetitive but not uniform text: the frame number runs from 0 to 96 and
// starts over, and the last line is cut where n falls. For n = 0 the result is empty.
std::string sample(size_t n)
{
    std::string text;
    for (size_t i = 0; text.size() < n; i++)
        text += "<movie frame=\"" + std::to_string(i % 97) + "\"/>\n";
    text.resize(n);
    return text;
}

TEST(InflateBufferTest, AStreamOfThreeChunksGivesTheirSum)
{
    // Chunks are ten times the input, plus 4096 below 4098: pick a text between 2 and 3.
    const std::string text(11000, 'a');
    const std::string z = deflate_text(text);
    // Were z 30 bytes long, the chunk would be 300 + 4096 = 4396: two chunks hold 8792 and three
    // 13188, with 11000 in between. The asserts below catch a zlib whose output length would move
    // the text out of that range.
    const uint64_t chunk = 10 * z.size() < 4098 ? 10 * z.size() + 4096 : 10 * z.size();
    ASSERT_GT(text.size(), 2 * chunk);
    ASSERT_LE(text.size(), 3 * chunk);
    EXPECT_EQ(inflated(z), text);
}

TEST(InflateBufferTest, WholeStreamsOfManySizesComeBackAndAppend)
{
    // The sizes take in the empty text and both neighbours of 4096, where an off-by-one at a
    // buffer edge would show.
    for (size_t n : {0, 1, 4095, 4096, 4097, 100000, 1000000}) {
        SCOPED_TRACE(n);
        const std::string text = sample(n);
        EXPECT_EQ(inflated(deflate_text(text)), text);
    }
    d_string *out = init_d_string(8);
    strcpy_d_string(out, "kept:");
    const std::string z = deflate_text("more");
    // The result counts the four new bytes of "more", not the nine the string then holds.
    EXPECT_EQ(inflate_buffer(out, z.data(), z.size()), 4u);
    EXPECT_STREQ(get_buff_d_string(out), "kept:more");
    free_d_string(out);
}

TEST(InflateBufferTest, CorruptAndTruncatedStreamsGiveWhatCameBefore)
{
    const std::string text = sample(200000);
    const std::string z = deflate_text(text);
    EXPECT_EQ(inflated(""), "");
    EXPECT_EQ(inflated("not a zlib stream at all"), "");
    // A zlib stream opens with a two-byte header and closes with a four-byte checksum. Cuts of 1
    // and 2 therefore leave no data, size - 4 removes exactly the checksum and size - 1 leaves
    // three of its bytes.
    for (size_t cut : {size_t{1}, size_t{2}, z.size() / 2, z.size() - 1, z.size() - 4}) {
        SCOPED_TRACE(cut);
        const std::string part = inflated(z.substr(0, cut));
        // Without its checksum the data may all be there; any shorter cut loses some.
        if (cut < z.size() - 4) {
            EXPECT_LT(part.size(), text.size());
        }
        EXPECT_EQ(part, text.substr(0, part.size()));
    }
    std::string broken = z;
    // XOR with a nonzero value changes each of the sixteen bytes for certain. What the damaged
    // stream then yields can't be foretold, so the test bounds the length and leaves the content
    // alone.
    for (size_t i = z.size() / 3; i < z.size() / 3 + 16; i++)
        broken[i] = static_cast<char>(broken[i] ^ 0x5A);
    const std::string part = inflated(broken);
    EXPECT_LE(part.size(), text.size() + 4 * 65536);
}

TEST(InflateBufferTest, ABombStopsAtTheCap)
{
    // Deflate shrinks by about 1032 to 1 at best, so 8388608 zero bytes come to a little over
    // 8100, under the 10000 asserted next.
    const std::string z = deflate_text(std::string(8 << 20, '\0'));
    ASSERT_LT(z.size(), 10000u);
    uint64_t produced = 0;
    const std::string part = inflated(z, 1 << 20, &produced);
    // The cap is met exactly: 1048576 bytes, neither rounded up to a chunk nor cut short. A cap of
    // 0 yields nothing.
    EXPECT_EQ(produced, 1u << 20);
    EXPECT_EQ(part, std::string(1 << 20, '\0'));
    EXPECT_EQ(inflated(z, 0), "");
}

}  // namespace
