// The document-push client's reply reader over what a document server sent: the bytes go
// into one end of a socket pair, which is then closed, so every read ends at the input's
// end. The reader takes the status, and after the status 1 exactly its message, nothing
// more.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvix/client/np_client_handle.h"
#include "qvskt/skt.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kTinyTimeout = 1000;     // microseconds; the closed peer answers at once
constexpr size_t kMaxInput = 1u << 16;      // what one socket pair takes without a reader

uint32_t word_at(const std::string &bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
}

std::string rest_of(int socket)
{
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = read(socket, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
}

}  // namespace

QV_FUZZ_TARGET(np_client_reply)
{
    qv_fuzz::quiet_errors();
    const std::string input(reinterpret_cast<const char *>(data), std::min(size, kMaxInput));
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    const int wanted = static_cast<int>(kMaxInput * 2);
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    if (!input.empty())
        write_n_skt_size_t(ends[1], input.data(), input.size());
    close(ends[1]);
    const int32_t status = read_reply_np_client_handle(ends[0], kTinyTimeout);
    const std::string rest = rest_of(ends[0]);
    close(ends[0]);
    if (input.size() < 4) {
        if (status != static_cast<int32_t>(QV_NONE))
            abort();
        return 0;
    }
    if (status != static_cast<int32_t>(word_at(input, 0)))
        abort();
    size_t taken = 4;
    if (status == NP_CLIENT_STATUS_MESSAGE && input.size() >= 8) {
        const uint32_t n = word_at(input, 4);
        // A refused length shuts the socket: what follows it is left unread, or gone.
        if (n > NP_CLIENT_MAX_MESSAGE) {
            if (!rest.empty() && rest != input.substr(8))
                abort();
            return 0;
        }
        taken = std::min(input.size(), 8 + static_cast<size_t>(n));   // the message, or what came of it
    } else if (status == NP_CLIENT_STATUS_MESSAGE) {
        taken = input.size();
    }
    if (rest != input.substr(taken))
        abort();
    return 0;
}

QV_FUZZ_SEEDS(np_client_reply)
{
    const auto reply = [](int32_t status, const char *message) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return std::string();
        write_reply_np_client_handle(ends[0], status, message, kTinyTimeout);
        close(ends[0]);
        std::string bytes = rest_of(ends[1]);
        close(ends[1]);
        return bytes;
    };
    sink.add(reply(NP_CLIENT_STATUS_DONE, nullptr));
    sink.add(reply(NP_CLIENT_STATUS_MESSAGE, "OK"));
    sink.add(reply(NP_CLIENT_STATUS_MESSAGE, "document refused: no such collection"));
    sink.add(reply(NP_CLIENT_STATUS_MESSAGE, nullptr));
    sink.add(reply(2, nullptr) + "trailing");
}
