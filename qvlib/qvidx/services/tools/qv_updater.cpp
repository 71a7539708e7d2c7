// qv_updater: copies new events from the document-event database into the event file.
//   qv_updater CONFIG [CYCLES]
// Reads CONFIG (HOST=, PORT=, CLOSE_SOCKET=, CYCLE_INTERVAL=, DB_PREFIX=) and runs cycles,
// CYCLES of them when given (without the pause after the last), else until SIGTERM or
// SIGINT. Ends with status 1 when the event file cannot be opened or written.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "qvidx/services/settings/number_setting.h"
#include "qvidx/services/updater/updater.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

volatile sig_atomic_t stopping = 0;
volatile int stop_flag = 0;

void on_signal(int)
{
    stopping = 1;
    stop_flag = 1;
}

void print_error(uint32_t, const char *text)
{
    qv_diag(QV_DIAG_ERROR, "%s\n", text);
}

}   // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        qv_diag(QV_DIAG_ERROR, "usage: %s CONFIG [CYCLES]\n", argv[0]);
        return 2;
    }
    set_pcatch(print_error);
    updater *u = init_updater(argv[1]);
    if (u == nullptr)
        return 1;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    int status = 0;
    int32_t cycles = 0;
    if (argc == 3 && !read_number_setting("qv_updater", "CYCLES ", argv[2], &cycles)) {
        free_updater(u);
        return 2;
    }
    if (argc == 3) {
        for (; cycles > 0 && !stopping; --cycles)
            if (cycle_updater(u, lock_wait_updater(u)) < 0) {
                status = 1;
                break;
            }
    } else if (!start_server_updater(u, &stop_flag)) {
        status = 1;
    }
    free_updater(u);
    return status;
}
