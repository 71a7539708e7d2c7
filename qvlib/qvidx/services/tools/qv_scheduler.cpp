// qv_scheduler CONFIG: the index update scheduler of one installation, run for ever in the
// foreground. CONFIG holds the KEY=value settings (HOMEDIR=, PREFIX=, DOC_TYPE=, ...);
// what it does is written to HOMEDIR/log/scheduler.log. Settings it refuses end it with
// status 1 and the reason on the diagnostics.
#include <cstdint>

#include "qvidx/services/scheduler/scheduler.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

void report(uint32_t, const char *text) { qv_diag_text(QV_DIAG_ERROR, text); }

}   // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        qv_diag(QV_DIAG_ERROR, "usage: %s CONFIG\n", argv[0]);
        return 2;
    }
    set_pcatch(report);
    scheduler *s = init_scheduler(argv[1]);
    if (s == nullptr)
        return 1;
    start_server_scheduler(s);
}
