// The POSIX form of the C-library text wrappers that the Windows C library lacks.
#include "qvstd/str_services.h"

#include <cstring>
#include <ctime>

char *qv_strptime(const char *text, const char *format, struct tm *time)
{
    return strptime(text, format, time);
}

char *qv_strtok_r(char *text, const char *delimiters, char **saved)
{
    return strtok_r(text, delimiters, saved);
}

char *qv_strsep(char **text, const char *delimiters)
{
    return strsep(text, delimiters);
}
