// qvscheduler CONFIG: the index update scheduler of one installation, run for ever in the
// foreground. CONFIG holds the KEY=value settings (HOMEDIR=, PREFIX=, DOC_TYPE=, ...);
// what it does is written to HOMEDIR/log/scheduler.log.
#include <cstdio>

#include "qvidx/services/scheduler/scheduler.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s CONFIG\n", argv[0]);
        return 2;
    }
    scheduler *s = init_scheduler(argv[1]);
    if (s == nullptr)
        return 1;
    start_server_scheduler(s);
}
