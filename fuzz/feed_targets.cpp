// The document feed's record reader over outside bytes, as a builder reads a feeding
// program's connection: the opening byte, then records until the closing byte or a broken
// one. The bytes sit in an anonymous memory file, which reads like a peer that sent them and
// closed, so every read ends at the input's end and nothing waits. Each document read must
// be written back by the client into the same bytes it was read from. Seeds are feeds the
// client writes.
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvix/build/rux_coll_socket.h"
#include "qvix/build/rux_feed_client.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint32_t kMaxLength = 1u << 16;   // the reader's limit here, so over-long lengths are reached

// A memory file holding the bytes, positioned at its start; -1 when none could be made.
int memory_file(const void *bytes, size_t size)
{
    const int fd = memfd_create("feed", 0);
    if (fd < 0)
        return -1;
    if ((size > 0 && write(fd, bytes, size) != static_cast<ssize_t>(size)) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the client writes through calls on a memory file.
template <class Write> std::string written(Write write_feed)
{
    const int fd = memory_file(nullptr, 0);
    if (fd < 0)
        return std::string();
    rux_dcp_client cli{fd};
    write_feed(&cli);
    std::string bytes;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end > 0) {
        bytes.resize(static_cast<size_t>(end));
        if (pread(fd, bytes.data(), bytes.size(), 0) != end)
            bytes.clear();
    }
    close(fd);
    return bytes;
}

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

}  // namespace

QV_FUZZ_TARGET(feed_records)
{
    qv_fuzz::quiet_errors();
    const int fd = memory_file(data, size);
    if (fd < 0)
        return 0;
    d_string *uri = init_d_string(16), *content = init_d_string(16);
    unsigned char opening = 1;
    if (uri != nullptr && content != nullptr && read(fd, &opening, 1) == 1 && opening == 0) {
        off_t start = 1;
        while (read_record_skt_coll(fd, uri, content, kMaxLength, 1000) == SKT_COLL_RECORD_DOCUMENT) {
            const std::string u = text_of(uri), c = text_of(content);
            if (u.empty() || c.empty() || u.size() > kMaxLength || c.size() > kMaxLength ||
                get_buff_d_string(uri)[u.size()] != '\0' || get_buff_d_string(content)[c.size()] != '\0')
                abort();
            const off_t end = lseek(fd, 0, SEEK_CUR);
            const std::string read_from(reinterpret_cast<const char *>(data) + start, static_cast<size_t>(end - start));
            start = end;
            // The client writes URIs as C strings: one with a NUL in it has no writing of its own.
            if (u.find('\0') != std::string::npos)
                continue;
            const std::string again = written([&](rux_dcp_client *cli) {
                write_doc_rux_dcp_client(cli, u.c_str(), c.data(), static_cast<uint32_t>(c.size()));
            });
            // The record byte may be any value but 1; the client writes 0.
            if (again.size() != read_from.size() || again.substr(1) != read_from.substr(1))
                abort();
        }
    }
    free_d_string(uri);
    free_d_string(content);
    close(fd);
    return 0;
}

QV_FUZZ_SEEDS(feed_records)
{
    sink.add(std::string(1, '\0') + written([](rux_dcp_client *cli) {
                 write_doc_rux_dcp_client(cli, "http://h/1", "first document", 14);
                 write_doc_rux_dcp_client(cli, "u2", "<?xml?><d><b>x</b></d>", 22);
                 close_rux_dcp_client(cli);
             }));
    // A document cut off by the peer, and one with empty content.
    const std::string one = written([](rux_dcp_client *cli) { write_doc_rux_dcp_client(cli, "u", "content", 7); });
    sink.add(std::string(1, '\0') + one.substr(0, one.size() - 3));
    sink.add(std::string(1, '\0') + written([](rux_dcp_client *cli) { write_doc_rux_dcp_client(cli, "u", "", 0); }));
    sink.add(std::string(1, '\x01'));
}
