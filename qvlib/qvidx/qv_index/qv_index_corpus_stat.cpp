/*
 * Writes and reads the corpus statistics record as a run of 32-bit integers, either on an open
 * stream or as a file of its own beside the index. The layout exists only as the order of calls in
 * the writer and the reader, so a change to one must be made in the other. The reader fills a
 * fresh record step by step and checks counts against the bytes left before it allocates; on
 * failure it releases the record with whatever tables it has by then. A record that is returned
 * belongs to the caller.
 */
#include "qvidx/qv_index/qv_index_corpus_stat.h"

#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/staged_file.h"

namespace {

const char kModule[] = "qvidx/qv_index/qv_index_build_disk";
// A macro, so that __LINE__ gives the line of the error and not of a shared helper.
#define CSTAT_RAISE(function, ...) QV_RAISE_AT(kModule, __LINE__, (function), __VA_ARGS__)

bool put(FILE *f, int32_t v) { return qv_write_int32_t(f, v) != 0; }

// A null table is written as n zeros, which keeps the fields behind it where the reader expects
// them.
bool put_counts(FILE *f, const dl_tab *t, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (!put(f, t == nullptr ? 0 : get_at_dl_tab(t, static_cast<uint32_t>(i))))
            return false;
    return true;
}

std::string cstat_path(const char *prefix) { return std::string(prefix) + ".cstat"; }

// n counts into a new table; false after the truncation error.
bool read_counts(FILE *f, dl_tab **t, uint32_t n)
{
    *t = init_dl_tab(n + 1);
    if (*t == nullptr)
        return false;
    // A short read leaves *t set: it is a field of the caller's record and is released with it.
    if (n > 0 && qv_read_int32_array(f, get_pointer_dl_tab(*t), n) != n) {
        CSTAT_RAISE("read_qv_index_corpus_stat", "Truncated or corrupt corpus statistics.\n");
        return false;
    }
    return true;
}

}  // namespace

qv_index_corpus_stat *init_qv_index_corpus_stat()
{
    // The zeroed memory supplies the empty state: no words, no tables, no chunks.
    auto *s = static_cast<qv_index_corpus_stat *>(qv_alloc0(sizeof(qv_index_corpus_stat)));
    if (s != nullptr)
        s->td_width = 2;
    return s;
}

void rm_qv_index_corpus_stat(qv_index_corpus_stat *s)
{
    if (s == nullptr)
        return;
    free_dl_tab(s->df);
    free_dl_tab(s->occ);
    qv_free(s);
}

int write_qv_index_corpus_stat(FILE *f, const qv_index_corpus_stat *s)
{
    if (f == nullptr || s == nullptr || s->nb_words < 0)
        return 0;
    // Stops at the first failed write. With 3 words the record takes 32 bytes, or 44 with
    // occurrence counts. has_occ is written as 1 for any non-zero value because the reader accepts
    // nothing but 0 and 1.
    const bool ok = put(f, QV_INDEX_CORPUS_STAT_MAGIC) && put(f, s->nb_words) && put_counts(f, s->df, s->nb_words) &&
                    put(f, s->td_width) && put(f, s->has_occ ? 1 : 0) &&
                    (!s->has_occ || put_counts(f, s->occ, s->nb_words)) && put(f, s->nb_chunks);
    return ok ? 1 : 0;
}

int save_qv_index_corpus_stat(const char *prefix, const qv_index_corpus_stat *s)
{
    if (prefix == nullptr)
        return 0;
    const std::string path = cstat_path(prefix);
    qv_staged_file out;
    if (!out.open(path.c_str())) {
        CSTAT_RAISE("save_qv_index_corpus_stat", "Unable to open %s.\n", path.c_str());
        return 0;
    }
    // The file is put in place only after every field was written. A failure to write or to place
    // raises the same message as a failure to open.
    if (write_qv_index_corpus_stat(out.stream(), s) == 0 || !out.place()) {
        out.discard();
        CSTAT_RAISE("save_qv_index_corpus_stat", "Unable to open %s.\n", path.c_str());
        return 0;
    }
    return 1;
}

qv_index_corpus_stat *read_qv_index_corpus_stat(FILE *f)
{
    if (f == nullptr)
        return nullptr;
    int32_t magic = 0;
    if (qv_try_read_int32_t(f, &magic) == 0 || magic != QV_INDEX_CORPUS_STAT_MAGIC) {
        CSTAT_RAISE("read_qv_index_corpus_stat", "ADD MESSAGE.\n");
        return nullptr;
    }
    qv_index_corpus_stat *s = init_qv_index_corpus_stat();
    if (s == nullptr)
        return nullptr;
    int32_t n = 0;
    // Taken before N is read, so it still includes N's own 4 bytes. It bounds N before memory is
    // requested: 1000 words need at least 4000 bytes left. A negative value gives no bound, and a
    // fixed cap of 2^28 words applies instead.
    const int64_t left = qv_remaining_bytes(f);
    bool ok = qv_try_read_int32_t(f, &n) != 0 && n >= 0 &&
              (left < 0 ? static_cast<uint64_t>(n) <= (1u << 28) : static_cast<uint64_t>(n) * 4 <= static_cast<uint64_t>(left));
    if (!ok)
        CSTAT_RAISE("read_qv_index_corpus_stat", "Truncated or corrupt corpus statistics.\n");
    s->nb_words = ok ? n : 0;
    ok = ok && read_counts(f, &s->df, static_cast<uint32_t>(n));
    ok = ok && qv_try_read_int32_t(f, &s->td_width) != 0 && qv_try_read_int32_t(f, &s->has_occ) != 0;
    if (ok && s->has_occ != 0 && s->has_occ != 1)
        ok = false;
    if (ok && s->has_occ) {
        // The first check covered one table only, so the room for the second is checked before it
        // is allocated.
        if (qv_check_remaining_bytes(f, static_cast<uint64_t>(n) * 4, "corpus statistics") == 0) {
            rm_qv_index_corpus_stat(s);
            return nullptr;
        }
        ok = read_counts(f, &s->occ, static_cast<uint32_t>(n));
        // Returns here because read_counts has already raised the error for a short read; the
        // branch at the end would raise it again.
        if (!ok) {
            rm_qv_index_corpus_stat(s);
            return nullptr;
        }
    }
    ok = ok && qv_try_read_int32_t(f, &s->nb_chunks) != 0 && s->nb_chunks >= 0;
    if (!ok) {
        // df is still null when the word count was refused, which has been reported above, or when
        // its table could not be allocated.
        if (s->df != nullptr)
            CSTAT_RAISE("read_qv_index_corpus_stat", "Truncated or corrupt corpus statistics.\n");
        rm_qv_index_corpus_stat(s);
        return nullptr;
    }
    return s;
}

qv_index_corpus_stat *load_qv_index_corpus_stat(const char *prefix)
{
    if (prefix == nullptr)
        return nullptr;
    const std::string path = cstat_path(prefix);
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        CSTAT_RAISE("load_qv_index_corpus_stat", "Unable to open %s.\n", path.c_str());
        return nullptr;
    }
    // Errors in the content are raised by the reader; the stream is closed whether it returns a
    // record or null.
    qv_index_corpus_stat *s = read_qv_index_corpus_stat(f);
    fclose(f);
    return s;
}
