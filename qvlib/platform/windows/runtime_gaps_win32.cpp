// Windows forms of the qvstd services the Windows C run time has no counterpart of: time
// parsing, waiting for a signal, diagnostics streams and System V shared memory. Each keeps
// its declared contract as far as the platform allows.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "qvstd/os_time.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/shmem.h"
#include "qvstd/str_services.h"

char *qv_strptime(const char *text, const char *format, struct tm *time)
{
    // The C++ library's reading of the same conversions, in the C locale as strptime's.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> std::get_time(time, format);
    if (in.fail())
        return nullptr;
    const std::streamoff used = in.eof() ? static_cast<std::streamoff>(strlen(text)) : static_cast<std::streamoff>(in.tellg());
    return const_cast<char *>(text) + used;
}

int qv_pause()
{
    // No signals end the wait here: a stop comes through the service's control handler.
    for (;;)
        Sleep(INFINITE);
}

FILE *open_qv_diag_stream(uint32_t kind)
{
    // The C run time has no streams with caller-made write functions: the streams are the
    // default sink's own destinations.
    return kind == QV_DIAG_OUTPUT ? stdout : stderr;
}

void *qv_create_shmem(int, uint64_t)
{
    QV_RAISE(QV_ERR_ERROR, "Cannot create shared memory segment\n");
    return nullptr;
}

void *qv_get_shmem(int, uint64_t)
{
    QV_RAISE(QV_ERR_ERROR, "Cannot access shared memory segment\n");
    return nullptr;
}

const void *qv_get_shmem_read_only(int, uint64_t)
{
    QV_RAISE(QV_ERR_ERROR, "Cannot access shared memory segment\n");
    return nullptr;
}

void qv_remove_shmem(int, void *)
{
}

int qv_detach_shmem(const void *)
{
    return -1;
}
