// qv_update_server CONFIG [-single]: the update server of CONFIG (pdb_* keys). It prints
// "update_port=<port>\n" on standard output once it listens, then serves until killed;
// -single serves one command at a time without forwarding. A missing configuration or a
// damaged store ends it with status 1.
#include <atomic>
#include <cstring>
#include <thread>

#include "qvidx/services/update_server/idx_pdb.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

int main(int argc, char **argv) {
    if (argc < 2 || (argc == 3 && strcmp(argv[2], "-single") != 0) || argc > 3) {
        qv_diag(QV_DIAG_ERROR, "usage: %s CONFIG [-single]\n", argv[0]);
        return 2;
    }
    static std::atomic<bool> raised{false};
    set_pcatch([](uint32_t, const char *text) {
        raised = true;
        qv_diag(QV_DIAG_ERROR, "%s\n", text);
    });
    idx_pdb *pdb = load_idx_pdb(argv[1]);
    if (!pdb) {
        // The store says what is wrong with it; only a configuration that cannot be read
        // is left to report here.
        if (!raised) qv_diag(QV_DIAG_ERROR, "can't open db file\n");
        return 1;
    }
    std::thread announce([pdb] {
        int port = wait_port_idx_pdb(pdb, 60000);
        if (port > 0) {
            qv_diag(QV_DIAG_OUTPUT, "update_port=%d\n", port);
            qv_diag_flush();
        }
    });
    int rc = argc == 3 ? start_update_idx_pdb(pdb) : start_server_idx_pdb(pdb);
    stop_server_idx_pdb(pdb);
    announce.join();
    free_idx_pdb(pdb);
    if (rc != 0) qv_diag(QV_DIAG_ERROR, "can't listen\n");
    return rc == 0 ? 0 : 1;
}
