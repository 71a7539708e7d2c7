// UTF-8 paths handed to the system's wide-character calls, which take at most 260
// characters with the terminator. Declared without the Windows headers; used by the Win32
// modules only.
#pragma once

constexpr int QV_WIN_WIDE_PATH_SIZE = 260;

// Converts the UTF-8 text into out (room for size wide characters, terminator included).
// 1, or 0 when the text is null, is not valid UTF-8 or does not fit.
int utf8_to_wide_win32(const char *text, wchar_t *out, int size);
