// The POSIX form of waiting for a signal.
#include "qvstd/os_time.h"

#include <unistd.h>

int qv_pause()
{
    return pause();
}
