// The categories and concepts server client's connection reading over outside bytes: a
// server's greeting, version and project lists, then an error query, read from a socket
// pair whose far end holds the bytes and then ends. Any reply fails cleanly or fills the
// lists with names that hold no line break; the client ends with its connection closed on
// failure, and no read waits once the bytes ran out.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/tests/fake_dorlin_server.h"

namespace {

bool sound_names(const dorlin_client *client, uint32_t n, const char *(*get)(const dorlin_client *, uint32_t))
{
    for (uint32_t i = 0; i < n; i++) {
        const char *name = get(client, i);
        if (name == nullptr || strpbrk(name, "\r\n") != nullptr)
            return false;
    }
    return get(client, n) == nullptr;
}

}  // namespace

QV_FUZZ_TARGET(dorlin_connection)
{
    qv_fuzz::quiet_errors();
    int ends[2];
    // The bytes must fit the pair's buffers: the far end is written before the client reads.
    if (size > 32 * 1024 || socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    dorlin_client *client = init_dorlin_client();
    if (client == nullptr || write(ends[1], data, size) != static_cast<ssize_t>(size)) {
        free_dorlin_client(client);
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    shutdown(ends[1], SHUT_WR);
    skt_set_nonblocking(ends[0], 1);
    client->socket = ends[0];
    set_timeout_dorlin_client(client, 1000);
    set_read_timeout_dorlin_client(client, 1000);
    const int greeted = read_greeting_dorlin_client(client);
    if (greeted != 0 && greeted != -1)
        abort();
    if (!sound_names(client, get_number_of_mcat_projects_dorlin_client(client), get_mcat_project_dorlin_client) ||
        !sound_names(client, get_number_of_concepts_projects_dorlin_client(client),
                     get_concepts_project_dorlin_client) ||
        !sound_names(client, get_number_of_kowa_projects_dorlin_client(client), get_kowa_project_dorlin_client))
        abort();
    if (greeted == 0) {
        // The rest of the bytes as the server's answer to the error query.
        const int reported = get_error_message_from_server_dorlin_client(client);
        if (reported == 1 && (is_version_3_5_dorlin_client(client) == 0 ||
                              strlen(get_latest_error_message_dorlin_client(client)) == 0))
            abort();
        if (last_c_d_string(client->line) > DORLIN_MAX_LINE)
            abort();
    } else {
        fail_dorlin_client(client);
    }
    if (client->socket != -1 && client->socket != ends[0])
        abort();
    free_dorlin_client(client);   // closes ends[0] when still held
    close(ends[1]);
    return 0;
}

QV_FUZZ_SEEDS(dorlin_connection)
{
    namespace fds = fake_dorlin_server;
    // What the scripted server of the tests answers: greeting, then each list's reply.
    const struct {
        int major, minor;
    } versions[] = {{2, 9}, {3, 4}, {3, 6}, {3, 7}, {3, 12}, {3, 15}, {4, 0}};
    for (const auto &v : versions) {
        std::string transcript = fds::greeting(v.major, v.minor);
        for (const fds::step &one : fds::list_steps(v.major, v.minor, {"news", "sport"}, {"people"}, {"facts"}))
            transcript += one.reply;
        sink.add(transcript);
        sink.add(transcript + "Unknown project\nEND_MSG\n");
        sink.add(transcript + "END_MSG\n");
    }
    std::string empty = fds::greeting(3, 15);
    for (const fds::step &one : fds::list_steps(3, 15, {}, {}, {}))
        empty += one.reply;
    sink.add(empty);
    sink.add("\r\nCORVANE categories/concepts server\r\nProtocol version 3.1\r\nERROR\r\n");
}
