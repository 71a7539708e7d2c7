// inflate_buffer: a zlib stream inflated in chunks sized from its input.
#include "qvcrawler/inflate_buffer.h"

#include <zlib.h>

#include <algorithm>

#include "qvstd/d_string.h"

namespace {

// zlib counts in uInt: larger inputs are fed in slices of this size.
constexpr uint64_t kMaxSlice = 1u << 30;
// Chunks are 10 times the input, at least 4 kB, never more than this.
constexpr uint64_t kMaxChunk = 16u << 20;

uint64_t chunk_size(uint64_t n)
{
    const uint64_t c = n > kMaxChunk / 10 ? kMaxChunk : 10 * n;
    return c < 4098 ? c + 4096 : c;
}

// Room for need bytes, doubling (a chunk at a time would copy the output over and over),
// never past most.
bool grow(d_string *out, uint64_t need, uint64_t most)
{
    const uint64_t capacity = out->capacity;
    if (need <= capacity)
        return true;
    const uint64_t doubled = capacity > most / 2 ? most : 2 * capacity;
    return d_string_adjust_size(out, std::max(need, std::min(doubled, most))) != 0;
}

}  // namespace

uint64_t inflate_buffer(d_string *out, const void *input, uint64_t n, uint64_t max_output)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    const auto *in = static_cast<const Bytef *>(input);
    uint64_t fed = std::min(n, kMaxSlice);
    z.next_in = const_cast<Bytef *>(in);
    z.avail_in = static_cast<uInt>(fed);
    const uint64_t chunk = chunk_size(n);
    uint64_t produced = 0;
    while (produced < max_output) {
        const uint64_t room = std::min(chunk, max_output - produced);
        const uint64_t length = last_c_d_string(out);
        if (!grow(out, length + room + 1, length + (max_output - produced) + 1))
            break;
        z.next_out = reinterpret_cast<Bytef *>(get_buff_d_string(out) + length);
        z.avail_out = static_cast<uInt>(room);
        const int r = inflate(&z, Z_SYNC_FLUSH);
        const uint64_t got = room - z.avail_out;
        produced += got;
        set_last_char_pos_d_string(out, length + got);
        if (z.avail_in == 0 && fed < n) {
            const uint64_t next = std::min(n - fed, kMaxSlice);
            z.next_in = const_cast<Bytef *>(in + fed);
            z.avail_in = static_cast<uInt>(next);
            fed += next;
        }
        // Z_OK always means progress. Anything else ends the stream: its end, a fault
        // (Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR) or Z_BUF_ERROR, input spent mid-stream.
        if (r != Z_OK)
            break;
        // A chunk that did not fill means the input is spent (or waits for the next slice).
        if (z.avail_out != 0 && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    get_buff_d_string(out)[last_c_d_string(out)] = '\0';
    return produced;
}
