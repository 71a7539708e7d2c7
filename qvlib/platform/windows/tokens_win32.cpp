// The Windows forms of qvstd's tokenizers.
#include "platform/windows/tokens.h"
#include "qvstd/str_services.h"

char *qv_strtok_r(char *text, const char *delimiters, char **saved)
{
    return qv_win_strtok_r(text, delimiters, saved);
}

char *qv_strsep(char **text, const char *delimiters)
{
    return qv_win_strsep(text, delimiters);
}
