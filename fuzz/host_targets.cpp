// Texts as the host kernel's transcoder meets them: any bytes either decode to scalar
// values that encode back to the same bytes, or are refused without writing past the room.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvhost/vxtext.h"

namespace {

void must(bool condition)
{
    if (!condition)
        abort();
}

}   // namespace

int fuzz_vx_utf8(const uint8_t *data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::vector<VXChar> units(size);
    size_t count = 0;
    const int r = vx_decode_utf8(data, size, units.data(), units.size(), &count);
    if (r != VX_TEXT_OK) {
        must(r == VX_TEXT_MALFORMED && count == 0);
        return 0;
    }
    for (size_t i = 0; i < count; i++)
        must(units[i] <= 0x10FFFF && (units[i] < 0xD800 || units[i] > 0xDFFF));
    std::string back(4 * count, '\0');
    size_t bytes = 0;
    must(vx_encode_utf8(units.data(), count, back.data(), back.size(), &bytes) == VX_TEXT_OK);
    // A 0 unit ends an encoded text: the bytes come back up to the first NUL.
    size_t prefix = 0;
    while (prefix < size && data[prefix] != 0)
        prefix++;
    must(bytes == prefix && back.compare(0, bytes, reinterpret_cast<const char *>(data), bytes) == 0);
    return 0;
}

void seeds_vx_utf8(qv_fuzz::SeedSink &sink)
{
    // What the authenticator hands the transcoder: URLs, parameter names and values.
    sink.add("http://127.0.0.1:8080/check/*");
    sink.add("application/octet-stream");
    sink.add("r\xC3\xA9sum\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    sink.add(std::string("a\0b", 3));
}
