// Tests of vxtext: UTF-8 strings to and from VXChar texts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvhost/vxtext.h"

namespace {

// Runs UTF-8 texts through vx_decode_utf8 and, when they are well formed, back through
// vx_encode_utf8, then checks both functions at the edge of their room. A malformed TextCase lists
// no units, because a failed decode has to report a count of 0.
struct TextCase {
    std::string bytes;
    int want;
    std::vector<VXChar> units;
};

TEST(VxText, DecodesOnlyScalarValues)
{
    // F4 8F BF BF gives 0x100000 + 0xF000 + 0xFC0 + 0x3F = 0x10FFFF, while F4 90 80 80 would be
    // 0x110000. "\xE4" and "a" are separate literals because the hex escape would take the a as a
    // digit.
    const TextCase cases[] = {
        {"", VX_TEXT_OK, {}},
        {std::string("a\0b", 3), VX_TEXT_OK, {'a', 0, 'b'}},
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", VX_TEXT_OK, {0xE9, 0x4E2D, 0x1F600}},
        {"\xF4\x8F\xBF\xBF", VX_TEXT_OK, {0x10FFFF}},
        {"\xF4\x90\x80\x80", VX_TEXT_MALFORMED, {}},   // past U+10FFFF
        {"\xC0\xAF", VX_TEXT_MALFORMED, {}},           // overlong '/'
        {"\xE0\x80\xAF", VX_TEXT_MALFORMED, {}},
        {"\xED\xA0\x80", VX_TEXT_MALFORMED, {}},       // surrogate
        {"a\xE4\xB8", VX_TEXT_MALFORMED, {}},          // cut at the end
        {"\xE4" "a" "\xAD", VX_TEXT_MALFORMED, {}},
        {"\x80", VX_TEXT_MALFORMED, {}},
        {"\xF8\x88\x80\x80\x80", VX_TEXT_MALFORMED, {}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<VXChar> out(8, 7);
        size_t count = 99;
        ASSERT_EQ(vx_decode_utf8(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), out.data(),
                                 out.size(), &count),
                  c.want);
        ASSERT_EQ(count, c.units.size());
        EXPECT_TRUE(std::equal(c.units.begin(), c.units.end(), out.begin()));
        if (c.want != VX_TEXT_OK)
            continue;
        std::string back(4 * c.units.size(), '\0');
        size_t bytes = 0;
        ASSERT_EQ(vx_encode_utf8(out.data(), count, back.data(), back.size(), &bytes), VX_TEXT_OK);
        // The encoder stops at a 0 unit, so "a\0b" comes back as "a" and only that byte is
        // compared.
        EXPECT_EQ(back.substr(0, bytes), c.units.empty() ? "" : c.bytes.substr(0, bytes));
    }
}

TEST(VxText, RoomIsNeverExceeded)
{
    VXChar out[2] = {7, 7};
    size_t count = 5;
    EXPECT_EQ(vx_decode_utf8(reinterpret_cast<const uint8_t *>("abc"), 3, out, 2, &count), VX_TEXT_NO_ROOM);
    EXPECT_EQ(count, 0u);

    const VXChar text[] = {'a', 0x4E2D, 0};
    char bytes[3];
    // 'a' takes 1 byte and 0x4E2D takes 3, so 3 bytes are too few and 4 are enough.
    EXPECT_EQ(vx_encode_utf8(text, 5, bytes, sizeof bytes, &count), VX_TEXT_NO_ROOM);
    char enough[4];
    EXPECT_EQ(vx_encode_utf8(text, 5, enough, sizeof enough, &count), VX_TEXT_OK);   // stops at the 0 unit
    EXPECT_EQ(count, 4u);
    const VXChar surrogate[] = {0xDC00};
    EXPECT_EQ(vx_encode_utf8(surrogate, 1, enough, sizeof enough, &count), VX_TEXT_MALFORMED);
}

}   // namespace
