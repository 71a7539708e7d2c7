// qv_norm: the normaliser's record and its one rewriting.
#include "qvcjk/qv_norm.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

// Holds a language code in a small heap record that steers how text is copied into a caller's
// string; the zeroed allocation starts it at language 0, which copies text unchanged.
qv_norm *init_qv_norm()
{
    return static_cast<qv_norm *>(qv_alloc0(sizeof(qv_norm)));
}

void set_language_qv_norm(qv_norm *norm, int32_t language)
{
    if (QV_FAILED(norm != nullptr))
        return;
    norm->language = language;
}

int normalize_qv_norm(d_string *out, const char *text, const qv_norm *norm)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(norm != nullptr))
        return 0;
    // The string is emptied before text is measured, so text must not point into its buffer.
    clear_d_string(out);
    const size_t n = strlen(text);
    if (!fast_strncat_d_string(out, text, n))
        return 0;
    if (norm->language != QV_NORM_LOWER_ASCII)
        return 1;
    // Bytes above 127 are left alone: multi-byte UTF-8 sequences pass unchanged.
    char *bytes = get_buff_d_string(out);
    // Lowering works in place and keeps the length: 'Q' (81) becomes 'q' (113).
    for (size_t i = 0; i < n; i++)
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = static_cast<char>(bytes[i] + 32);
    return 1;
}

void free_qv_norm(qv_norm *norm)
{
    qv_free(norm);
}
