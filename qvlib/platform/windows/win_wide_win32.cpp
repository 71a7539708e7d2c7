#include "platform/windows/win_wide.h"

#include <windows.h>

int utf8_to_wide_win32(const char *text, wchar_t *out, int size)
{
    if (text == nullptr || out == nullptr || size <= 0)
        return 0;
    // Invalid bytes fail the conversion instead of becoming replacement characters, so a
    // mangled name never reaches a file other than the one meant.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, size);
    return n > 0 ? 1 : 0;
}
