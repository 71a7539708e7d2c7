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

char *qv_win_strsep(char **text, const char *delimiters)
{
    char *start = *text;
    if (start == nullptr)
        return nullptr;
    char *end = start + strcspn(start, delimiters);
    if (*end == 0) {
        *text = nullptr;
    } else {
        *end = 0;
        *text = end + 1;
    }
    return start;
}
