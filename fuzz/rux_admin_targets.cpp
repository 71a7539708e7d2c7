// Bytes arriving on an administration connection, read as the admin thread reads a request
// head and answered with the page it selects; request lines of the plain one-line protocol,
// parsed and made into a query as its file reader makes them.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_admin.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_simple_command.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Kept for the process as the admin thread keeps its server: the locks the unload and load
// pages take, a ring of recent queries the statistics page shows, and no index loaded (so
// the unload page finds nothing to free and the load page has no loader to call).
rux_server *admin_server()
{
    static rux_server *kept = [] {
        qv_fuzz::quiet_errors();
        skt_init();
        rux_server *server = init_rux_server();
        if (server != nullptr) {
            server->loaded_lock = init_qvnlock();
            server->index_lock = init_qvrwlock();
            server->statistics = init_rux_server_statistics(10);
            server->index_loaded = 0;
            if (server->loaded_lock == nullptr || server->index_lock == nullptr || server->statistics == nullptr) {
                rm_rux_server(server, 0);
                server = nullptr;
            }
        }
        return server;
    }();
    return kept;
}

const char *const kAdminHeads[] = {
    "GET /admin HTTP/1.0\r\n\r\n",
    "GET /admin/ HTTP/1.0\r\nHost: x\r\nAccept: */*\r\n\r\nleft",
    "GET /admin/UnloadIndex HTTP/1.0\r\n\r\n",
    "GET /admin/LoadIndex HTTP/1.0\r\n\r\n",
    "GET /admin/Statistics HTTP/1.0\r\n\r\n",
    "GET /admin/Shutdown HTTP/1.0\n",
    "GET /admin/Other HTTP/1.0\r\n\r\n",
    "GET /admin/Shutdownx HTTP/1.0\r\n\r\n",
    "GET /admin HTTP/1.0",
    "GET /admin/Shutdown",
};

}  // namespace

QV_FUZZ_TARGET(admin_request)
{
    rux_server *server = admin_server();
    if (server == nullptr)
        return 0;
    // Just past the head bound, so the too-long head is reached; what the socket takes at once
    // is all there is, written before the read, so the read never waits.
    const size_t n = std::min<size_t>(size, RUX_ADMIN_MAX_HEAD + 2);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    const ssize_t sent = n == 0 ? 0 : send(ends[1], data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    shutdown(ends[1], SHUT_WR);
    d_string *line = init_d_string(200);
    d_string *page = init_d_string(2000);
    if (sent >= 0 && line != nullptr && page != nullptr) {
        skt_set_nonblocking(ends[0], 1);
        const int read = read_request_rux_admin(line, ends[0], 0);
        if (read < -1 || read > 1 || last_c_d_string(line) > RUX_ADMIN_MAX_LINE)
            abort();
        if (read == 1) {
            const char *asked = get_buff_d_string(line);
            const int32_t which = page_of_request_rux_admin(asked);
            if (which < RUX_ADMIN_MENU || which > RUX_ADMIN_NOT_FOUND)
                abort();
            // The line joins the ring the statistics page escapes; every page but Shutdown's
            // is made as the thread makes it (that one only stops the server afterwards).
            add_entry_rux_server_statistics(server->statistics, asked, static_cast<int32_t>(size));
            answer_rux_admin(page, server, asked, 1);
            answer_rux_admin(page, server, asked, 0);
        }
    }
    free_d_string(line);
    free_d_string(page);
    close(ends[0]);
    close(ends[1]);
    return 0;
}

QV_FUZZ_SEEDS(admin_request)
{
    for (const char *head : kAdminHeads)
        sink.add(head);
    sink.add("GET /admin/" + std::string(RUX_ADMIN_MAX_LINE, 'x') + " HTTP/1.0\r\n\r\n");
    std::string headers = "GET /admin HTTP/1.0\r\n";
    while (headers.size() <= RUX_ADMIN_MAX_HEAD)
        headers += "X-Filler: " + std::string(100, 'y') + "\r\n";
    sink.add(headers + "\r\n");
}

namespace {

// Kept for the process as a worker keeps them: one engine, a query emptied before each line,
// and a router over a few words, two fields and a tokenizer.
struct simple_reader {
    rux_simple_command *command = nullptr;
    rux_query *query = nullptr;
    rux_engine *engine = nullptr;
    rux index{};
    rux_router router{};
};

simple_reader &reader()
{
    static simple_reader kept = [] {
        qv_fuzz::quiet_errors();
        register_qvfs_kinds();
        simple_reader r;
        r.command = init_rux_simple_command();
        r.query = init_rux_query();
        r.engine = init_rux_engine();
        r.index.alph = init_rux_alph();
        for (const char *word : {"apple", "pie", "big", "deal", "x", "y", "z", "stbt-lang-x101x110"}) {
            std::string copy = word;
            get_id_rux_alph(r.index.alph, copy.data(), 1, 0, 1, nullptr);
        }
        r.router.alph = r.index.alph;
        r.router.fields = init_field_mapping();
        add_std_field_field_mapping(r.router.fields, "body");
        add_std_field_field_mapping(r.router.fields, "title");
        r.router.tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        return r;
    }();
    return kept;
}

const char *const kSimpleLines[] = {
    "FSEARCH FROM=0 TO=10 QUERY=\"apple pie\"",
    "FROM=0 TO=10 QUERY=\"apple\"",
    "FSEARCH QUERY=\"Apple PIE\"",
    "FSEARCH QUERY=\"^big deal^\"",
    "FSEARCH QUERY=\"^big deal\"",
    "FSEARCH QUERY=\"apple",
    "FSEARCH FROM=5 TO=10 FROMDATE=20200101 TODATE=20201231 NORMBOOL=lang:en TYPE=\"title\",\"body\" "
    "QUERY=\"x |y z|\" trailing",
    "FSEARCH FROM= QUERY=\"a\"",
    "FSEARCH TO=3 FROM=1 QUERY=\"a\"",
    "FSEARCH FROMDATE=20200102 TODATE=20200103 TYPE=\"body\",\"body\" QUERY=\"^apple pie^\"",
    "nothing known",
};

}  // namespace

QV_FUZZ_TARGET(simple_command)
{
    simple_reader &r = reader();
    if (r.command == nullptr || r.query == nullptr || r.engine == nullptr || r.index.alph == nullptr ||
        r.router.fields == nullptr || r.router.tokenizer == nullptr)
        return 0;
    const std::string line = qv_fuzz::text_of(data, size);
    if (parse_line_rux_simple_command(r.command, line.c_str()) != 1)
        return 0;
    // As many terms and types as the command says it holds.
    if (r.command->nb_terms < 0 || get_nb_strings_d_strings(r.command->terms) != static_cast<uint32_t>(r.command->nb_terms) ||
        get_nb_strings_d_strings(r.command->types) != static_cast<uint32_t>(r.command->nb_types))
        abort();
    clear_rux_query(r.query);
    clear_usage_rux_engine(r.engine);
    if (simple_command_to_rux_query(r.query, r.command, &r.router, r.engine, &r.index) == 1 &&
        r.query->search_query->nb_terms > static_cast<uint32_t>(r.command->nb_terms))
        abort();
    return 0;
}

QV_FUZZ_SEEDS(simple_command)
{
    for (const char *line : kSimpleLines)
        sink.add(line);
    std::string many = "FSEARCH QUERY=\"";
    for (int i = 0; i < 1100; i++)
        many += "x ";
    sink.add(many + "\"");
}
