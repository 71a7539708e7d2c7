// qv_event_db: the document-event database server.
//   qv_event_db [-new] PREFIX CONFIG [MAX_FILE_SIZE]
// Opens the bundles "PREFIX.env" and "PREFIX.doc" (-new starts an empty database over new
// bundles), reads CONFIG (PORT=, NB_THREADS=, CLOSE_SOCKET=, IDLE_TIMEOUT_MS=,
// MAX_COMMAND_BYTES=, MAX_REPLY_EVENTS=, MAX_REPLY_BYTES=, BIND_ADDRESS=, ALLOWED_PEERS=),
// prints "PORT=<port>" once listening
// and serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvidx/services/event_db/ipdb.h"
#include "qvidx/services/settings/number_setting.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

ipdb *served = nullptr;

void on_signal(int) {
    if (served != nullptr) stop_server_ipdb(served);
}

void print_error(uint32_t, const char *text) { qv_diag_text(QV_DIAG_ERROR, text); }

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    bool fresh = argc > 1 && strcmp(argv[1], "-new") == 0;
    if (fresh) first = 2;
    if (argc - first < 2 || argc - first > 3) {
        qv_diag(QV_DIAG_ERROR, "usage: %s [-new] PREFIX CONFIG [MAX_FILE_SIZE]\n", argv[0]);
        return 2;
    }
    set_pcatch(print_error);
    skt_init();
    const char *prefix = argv[first];
    int32_t max_size = 0;
    if (argc - first == 3 && !read_number_setting("qv_event_db", "MAX_FILE_SIZE ", argv[first + 2], &max_size))
        return 2;
    ipdb *db = fresh ? init_ipdb(prefix, max_size) : load_ipdb(prefix, max_size);
    if (db == nullptr) {
        qv_diag_text(QV_DIAG_ERROR, "can't open db file\n");
        return 1;
    }
    ipdb_config *config = load_config_ipdb(argv[first + 1]);
    if (config == nullptr) {
        free_ipdb(db);
        return 1;
    }
    free_ipdb_config(db->config);
    db->config = config;
    if (listen_ipdb(db) != 0) {
        free_ipdb(db);
        return 1;
    }
    served = db;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    qv_diag(QV_DIAG_OUTPUT, "PORT=%d\n", db->port.load());
    qv_diag_flush();
    int rc = start_server_ipdb(db);
    served = nullptr;
    free_ipdb(db);
    return rc == 0 ? 0 : 1;
}
