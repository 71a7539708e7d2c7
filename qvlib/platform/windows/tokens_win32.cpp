// The Windows form of qvstd's tokenizer.
#include "platform/windows/tokens.h"
#include "qvstd/str_services.h"

char *qv_strtok_r(char *text, const char *delimiters, char **saved)
{
    return qv_win_strtok_r(text, delimiters, saved);
}
