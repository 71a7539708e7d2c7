// Questions from outside text: the line syntax parsed whole and line by line, and the readers
// of a question from a stream and from a socket. Seeds: a full question, one that goes on
// after its end line, a bad range and a long line.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvqa/qql.h"

namespace {

void add_seeds(qv_fuzz::SeedSink &sink)
{
    sink.add("GSEARCH: who is the president\nANSWER_RANGE:5-10\nDOC_RANGE:5-10\nENDQ\n");
    sink.add("GSEARCH:x\nENDQ\nGSEARCH:y\n");
    sink.add("ANSWER_RANGE:5\nDOC_RANGE:-2147483648-99999999999\n");
    sink.add("GSEARCH:" + std::string(QQL_MAX_LINE + 2, 'a') + "\r\nENDQ");
}

}  // namespace

QV_FUZZ_TARGET(qql_query)
{
    const char *text = reinterpret_cast<const char *>(data);
    qql_query *q = init_qql_query();
    if (q == nullptr)
        return 0;
    parse_qql_query(q, text, size);
    int32_t lo = 0, hi = 0;
    clamp_range_qql(q->from_d, q->to_d, 50, &lo, &hi);
    if (lo < 0 || hi < lo || hi > 50)
        __builtin_trap();
    rm_qql_query(q);
    qql_line line{};
    int32_t end = 0;
    const void *nl = std::memchr(text, '\n', size);
    const size_t first = nl == nullptr ? size : static_cast<size_t>(static_cast<const char *>(nl) - text);
    if (parse_line_qql_query(&line, text, first, &end) == 1 && line.kind == QQL_LINE_GSEARCH &&
        line.text.size() + 8 != first)
        __builtin_trap();
    return 0;
}

QV_FUZZ_SEEDS(qql_query)
{
    add_seeds(sink);
}

// The first byte chooses the stream (0) or a socket (1); the rest is what arrives.
QV_FUZZ_TARGET(qql_reader)
{
    if (size == 0)
        return 0;
    const bool from_socket = (data[0] & 1) != 0;
    ++data;
    --size;
    std::string out;
    int rc = 0;
    if (!from_socket) {
        qv_fuzz::MemFile in(data, size);
        rc = get_skt_tcx_query(&out, in.get(), 0);
    } else {
        int ends[2];
        if (size > 32 * 1024 || socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return 0;
        if (write(ends[0], data, size) == static_cast<ssize_t>(size)) {
            shutdown(ends[0], SHUT_WR);
            rc = get_skt_tcx_query(&out, nullptr, ends[1]);
        }
        close(ends[0]);
        close(ends[1]);
    }
    if ((rc == -1 && !out.empty()) || (rc == 0 && !out.empty()) || (rc == 1 && out.back() != '\n') ||
        out.size() > QQL_MAX_QUERY)
        __builtin_trap();
    return 0;
}

QV_FUZZ_SEEDS(qql_reader)
{
    struct Prefixed : qv_fuzz::SeedSink {
        qv_fuzz::SeedSink *to;
        char first;
        void add(const std::string &bytes) override { to->add(first + bytes); }
    };
    Prefixed file, socket;
    file.to = socket.to = &sink;
    file.first = 0;
    socket.first = 1;
    add_seeds(file);
    add_seeds(socket);
}
