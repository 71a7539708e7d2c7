// The Windows form of qvstd's working directory: asked in UTF-16, so that a directory of
// any name comes back whole, and handed out as UTF-8.
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <direct.h>

#include "qvmemd/mem.h"
#include "qvstd/gene.h"

constexpr size_t QV_WIN_CWD_STEP = 100;   // wide characters; the buffer grows by as many

// The current directory in a new wide buffer (qv_free), or null.
static wchar_t *wide_cwd()
{
    for (size_t size = QV_WIN_CWD_STEP;; size += QV_WIN_CWD_STEP) {
        auto *buffer = static_cast<wchar_t *>(qv_alloc(size * sizeof(wchar_t)));
        if (buffer == nullptr)
            return nullptr;
        errno = 0;
        if (_wgetcwd(buffer, static_cast<int>(size)) != nullptr)
            return buffer;
        qv_free(buffer);
        if (errno != ERANGE)
            return nullptr;
    }
}

char *qv_getcwd(d_string *out)
{
    if (out == nullptr)
        return nullptr;
    wchar_t *wide = wide_cwd();
    const int needed = wide == nullptr ? 0 : WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed > 0 && d_string_adjust_size(out, static_cast<uint64_t>(needed)) != 0 &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out->buff, static_cast<int>(out->capacity), nullptr, nullptr) == needed) {
        set_last_char_pos_d_string(out, static_cast<uint64_t>(needed - 1));
        qv_free(wide);
        return out->buff;
    }
    qv_free(wide);
    // As in every flavour: an empty text when the directory cannot be told, which no
    // resolver takes for an absolute base.
    if (d_string_adjust_size(out, 1) != 0) {
        out->buff[0] = 0;
        set_last_char_pos_d_string(out, 0);
    }
    return get_buff_d_string(out);
}
