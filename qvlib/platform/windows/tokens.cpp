#include "platform/windows/tokens.h"

#include <cstring>

char *qv_win_strtok_r(char *text, const char *delimiters, char **saved)
{
    char *p = text != nullptr ? text : *saved;
    if (p == nullptr)
        return nullptr;
    p += strspn(p, delimiters);
    if (*p == 0) {
        *saved = nullptr;
        return nullptr;
    }
    char *end = p + strcspn(p, delimiters);
    if (*end == 0) {
        *saved = nullptr;
    } else {
        *end = 0;
        *saved = end + 1;
    }
    return p;
}
