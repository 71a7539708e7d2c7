// Table helpers of the legacy index files.
#include "qvidx/qv_index/qv_index_tables.h"

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

int read_word_qv_index(FILE *file, int32_t *value, const char *what)
{
    if (qv_try_read_int32_t(file, value) == 1)
        return 1;
    QV_RAISE(QV_ERR_ERROR, "Truncated %s: 4 bytes announced, 0 bytes left", what);
    return 0;
}

int read_table_qv_index(FILE *file, uint32_t n, dl_tab **table, const char *what)
{
    // 4ULL makes the product 64-bit, so a large n cannot wrap to a small byte count.
    if (!qv_check_remaining_bytes(file, 4ULL * n, what))
        return 0;
    dl_tab *fresh = init_dl_tab(n + 1);
    if (fresh == nullptr)
        return 0;
    if (qv_read_int32_array(file, fresh->values, n) != n) {
        free_dl_tab(fresh);
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %llu bytes announced", what, 4ULL * n);
        return 0;
    }
    // The old table goes only once the new one is complete, so a short read leaves the caller's
    // table as it was.
    free_dl_tab(*table);
    *table = fresh;
    return 1;
}

int read_counted_ints_qv_index(FILE *file, uint32_t *count, dl_tab **table, const char *what)
{
    int32_t n = 0;
    if (!read_word_qv_index(file, &n, what))
        return 0;
    // A negative count turns into a huge unsigned one: -1 asks for 17179869180 bytes, which the
    // length check turns down in any shorter stream. *count is set after the table, so the two
    // stay in step.
    if (!read_table_qv_index(file, static_cast<uint32_t>(n), table, what))
        return 0;
    *count = static_cast<uint32_t>(n);
    return 1;
}

int write_table_qv_index(FILE *file, uint32_t n, const dl_tab *table)
{
    // A table of 7 entries written with n = 10 gives its 7 values and three zeros, so the file
    // carries n numbers and a count written before them holds.
    const uint32_t held = table == nullptr ? 0 : (table->size < n ? table->size : n);
    if (held > 0 && qv_write_int32_array(file, table->values, held) != held)
        return 0;
    for (uint32_t i = held; i < n; ++i)
        if (qv_write_int32_t(file, 0) != 1)
            return 0;
    return 1;
}

int write_counted_ints_qv_index(FILE *file, uint32_t n, const dl_tab *table)
{
    return qv_write_int32_t(file, static_cast<int32_t>(n)) == 1 && write_table_qv_index(file, n, table);
}

int read_cstring_qv_index(FILE *file, char **text, const char *what)
{
    *text = nullptr;
    std::string bytes;
    for (;;) {
        const int c = getc(file);
        if (c == EOF) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: unended string", what);
            return 0;
        }
        if (c == 0)
            break;
        bytes.push_back(static_cast<char>(c));
    }
    *text = qv_strdup(bytes.c_str());
    return *text != nullptr;
}

int write_cstring_qv_index(FILE *file, const char *text)
{
    // A null text is written as the lone 0, which reads back as an empty string, not as null.
    const size_t n = text == nullptr ? 0 : strlen(text);
    return (n == 0 || fwrite(text, 1, n, file) == n) && putc(0, file) != EOF;
}
