// Readers of peer bytes on a socket: the framed readers (network longs, counted strings and
// blobs, floats, interchange values) and the line readers (byte-at-a-time, buffered, the
// line reader, the chomping block reader). The input is what the peer sent: it goes into
// one end of a socket pair, which is then closed, and the reader runs on the other end, so
// every read ends at the input's end and nothing waits.
#include <algorithm>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

constexpr uint32_t kTinyTimeout = 1000;     // microseconds; the closed peer answers at once
constexpr uint32_t kMaxFrame = 1u << 16;    // the protocol's largest value, for the bound checks
constexpr size_t kMaxInput = 1u << 16;      // what one socket pair takes without a reader

// The reader's end of a socket pair whose peer sent the bytes and closed; -1 when no pair
// could be made. Closed at the end of the scope.
class PeerBytes {
  public:
    PeerBytes(const uint8_t *data, size_t size)
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return;
        const int size_wanted = static_cast<int>(kMaxInput * 2);
        setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size_wanted, sizeof size_wanted);
        size = std::min(size, kMaxInput);
        if (size > 0)
            write_n_skt_size_t(ends[1], data, size);
        close(ends[1]);
        socket_ = ends[0];
    }
    ~PeerBytes()
    {
        if (socket_ >= 0)
            close(socket_);
    }
    PeerBytes(const PeerBytes &) = delete;
    PeerBytes &operator=(const PeerBytes &) = delete;
    int get() const { return socket_; }

  private:
    int socket_ = -1;
};

// What the writers put on the wire: write(socket) on one end, the bytes from the other.
template <class Write> std::string wire_of(Write write)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return std::string();
    write(ends[0]);
    close(ends[0]);
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = read(ends[1], chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(n));
    close(ends[1]);
    return bytes;
}

constexpr unsigned kFramedReaders = 8;
constexpr unsigned kLineReaders = 10;

}  // namespace

// ---------------------------------------------------------------- framed values
// Values are read one after another until a reader fails, as a server reads a request.
QV_FUZZ_TARGET(skt_framed)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, kFramedReaders, &s))
        return 0;
    PeerBytes peer(s.data, s.size);
    const int k = peer.get();
    if (k < 0)
        return 0;
    d_string *value = init_d_string(8);
    for (int step = 0; step < 64; step++) {
        bool more = true;
        switch (s.which) {
        case 0:
            more = skt_read_network_long(k) != static_cast<int32_t>(QV_NONE) &&
                   skt_read_string_with_length(k, value, kMaxFrame) != nullptr && last_c_d_string(value) > 0;
            break;
        case 1:
            more = skt_read_blob_with_length(k, value, kMaxFrame) > 0;
            break;
        case 2:
            more = skt_read_string_with_length_with_timeout(k, value, kTinyTimeout, kMaxFrame) != nullptr &&
                   last_c_d_string(value) > 0;
            break;
        case 3:
            more = skt_read_blob_with_length_with_timeout(k, value, kTinyTimeout) > 0;   // the default bound
            break;
        case 4: {
            uint32_t word;
            more = skt_read_iff_uint32_with_timeout(k, step % 2 == 0 ? 0 : kTinyTimeout, &word) == 4;
            break;
        }
        case 5:
            more = skt_read_iff_utf8_with_timeout(k, step % 2 == 0 ? 0 : kTinyTimeout, value, kMaxFrame) > 0;
            break;
        case 6:
            more = skt_read_network_long_with_timeout(k, kTinyTimeout) != static_cast<int32_t>(QV_NONE);
            skt_read_float_with_timeout(k, kTinyTimeout);
            skt_read_double(k);
            break;
        default:
            more = skt_read_iff_utf8_with_timeout(k, 0, value) > 0;   // the default bound
            break;
        }
        if (!more)
            break;
    }
    free_d_string(value);
    return 0;
}

QV_FUZZ_SEEDS(skt_framed)
{
    const std::string request = wire_of([](int k) {
        skt_write_network_long(k, 3);
        skt_write_string_with_length(k, "query text");
        skt_write_network_long(k, -1);
        skt_write_string_with_length(k, "caf\xC3\xA9");
    });
    const std::string blobs = wire_of([](int k) {
        skt_write_blob_with_length(k, 5, "a\0b\0c");
        skt_write_blob_with_length_with_timeout(k, 3, "xyz", kTinyTimeout);
    });
    const std::string strings = wire_of([](int k) {
        skt_write_string_with_length_with_timeout(k, "first", kTinyTimeout);
        skt_write_string_with_length_with_timeout(k, "second", 0);
    });
    const std::string interchange = wire_of([](int k) {
        skt_write_iff_uint32_with_timeout(k, 0, 0xDEADBEEF);
        skt_write_iff_uint32_with_timeout(k, kTinyTimeout, 7);
    });
    const std::string texts = wire_of([](int k) {
        skt_write_iff_utf8_with_timeout(k, 0, "h\xC3\xA9llo");
        skt_write_iff_utf8_with_timeout(k, kTinyTimeout, "world");
    });
    const std::string numbers = wire_of([](int k) {
        skt_write_network_long_with_timeout(k, 42, kTinyTimeout);
        skt_write_float(k, 1.5f);
        skt_write_double_with_timeout(k, 0, -2.25);
    });
    sink.add(selected(0, request));
    sink.add(selected(1, blobs));
    sink.add(selected(2, strings));
    sink.add(selected(3, blobs));
    sink.add(selected(4, interchange));
    sink.add(selected(5, texts));
    sink.add(selected(6, numbers));
    sink.add(selected(7, texts));
}

// ---------------------------------------------------------------- lines
QV_FUZZ_TARGET(skt_lines)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, kLineReaders, &s))
        return 0;
    // A delimiter for the token reader and a buffer size for the buffered one come first.
    std::string delimiter = "\r\n\r\n";
    int32_t buffer_size = 7;
    if (s.size >= 2) {
        delimiter.assign(reinterpret_cast<const char *>(s.data), std::min<size_t>(1 + s.data[0] % 3, s.size));
        delimiter.erase(std::min(delimiter.find('\0'), delimiter.size()));
        buffer_size = 1 + s.data[1] % 64;
    }
    PeerBytes peer(s.data, s.size);
    const int k = peer.get();
    if (k < 0)
        return 0;
    d_string *line = init_d_string(4);
    bsockin_engine *pool = init_bsockin_engine(buffer_size);
    bsockin *reader = init_bsockin(pool, k);
    for (int step = 0; step < 256; step++) {
        bool more;
        switch (s.which) {
        case 0:
            more = skt_fgets(line, k) == 1;
            break;
        case 1:
            more = skt_fgets_chop(line, k) == 1;
            break;
        case 2:
            more = skt_fgets_with_timeout_with_timestamp_log(line, k, kTinyTimeout, 0, nullptr) == 1;
            break;
        case 3:
            more = skt_fgets_with_timeout_chomp(line, k, kTinyTimeout) == 1;
            break;
        case 4:
            more = skt_read_token(line, delimiter.c_str(), k) == 1 && !delimiter.empty();
            break;
        case 5:
            more = read_line_bsockin(reader, line) == 0;
            break;
        case 6:
            more = fast_skt_fgets_with_timeout_with_timestamp_log(line, reader, kTinyTimeout, 0, nullptr) == 1;
            break;
        case 7: {
            char block[16];
            more = skt_read_buffer_chomp_with_timeout(block, 1 + step % 16, k, kTinyTimeout) > 0;
            break;
        }
        case 8:
            more = read_char_with_timeout_bsockin(reader, kTinyTimeout) >= 0;
            break;
        default: {
            skt_line_reader *lines = init_line_reader();
            set_bsockin_line_reader(lines, reader);
            set_timeout_line_reader(lines, static_cast<int32_t>(kTinyTimeout));
            while (read_line_line_reader(lines, nullptr) != nullptr) {
            }
            const std::string text(reinterpret_cast<const char *>(s.data), s.size);
            set_string_line_reader(lines, text.c_str());
            while (read_line_line_reader(lines, line) != nullptr) {
            }
            free_line_reader(lines);
            more = false;
            break;
        }
        }
        if (!more)
            break;
    }
    free_bsockin(reader);
    free_bsockin_engine(pool);
    free_d_string(line);
    return 0;
}

QV_FUZZ_SEEDS(skt_lines)
{
    const std::string protocol = "QUERY text=hello world\r\nOPTIONS n=10\n\r\nEND\r\n";
    const std::string mixed = std::string("\0\r\n", 3) + "first\rsecond\n\nthird";
    const std::string headers = "--Host: example\r\nX: y\r\n\r\nbody";
    for (unsigned which = 0; which < kLineReaders; which++)
        sink.add(selected(which, which == 4 ? headers : which % 2 == 0 ? protocol : mixed));
}
