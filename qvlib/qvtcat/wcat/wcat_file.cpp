// The weighted category matcher's record: writers and the reader.
#include "qvtcat/wcat/wcat_file.h"

#include <new>

#include "qvltk/fpat.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/wcat/wcat.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Writes a weighted category matcher to a binary stream and reads it back. The record is a type, a
// version and then the members in one fixed order, which write_version_wcat and read_body must
// keep in step. Version 2 adds a flag and an optional case-sensitive matcher at the end. The
// reader checks a count against the bytes left in the stream before it allocates an array from it.
// A file made by save_wcat has a header in front of the record, so it is opened with
// open_with_header_wcat before read_wcat is called.
constexpr const char kWhat[] = "weighted category matcher";
constexpr int32_t kOldLayoutBefore = 20061207;

int write_matcher(FILE *file, fpat *matcher, int32_t version, int with_tokenizer)
{
    if (!with_tokenizer && version >= 2)
        return write_fpat_without_tkzo(file, matcher);
    return write_fpat(file, matcher);
}

// The constant false lets a caller raise the error and fail in one return statement.
bool corrupt()
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt weighted category matcher\n");
    return false;
}

// A count read from the stream, refused when negative or when count entries of width
// bytes cannot follow.
bool read_count(FILE *file, int32_t *count, uint64_t width)
{
    if (!qv_try_read_int32_t(file, count) || *count < 0)
        return corrupt();
    // The product is formed in 64 bits, so it cannot wrap. A count of 1000 with width 4 needs 4000
    // more bytes in the stream; width 0 leaves only the sign to check.
    return qv_check_remaining_bytes(file, static_cast<uint64_t>(*count) * width, kWhat) != 0;
}

// Members are stored in w as they are read, so false can leave it half filled; read_wcat then
// releases it.
bool read_body(FILE *file, wcat *w, int32_t version)
{
    if (!read_count(file, &w->nb_categories, 4))
        return false;
    w->categories = read_static_hash_string(file);
    // Checked again because the first check still counted the bytes of the hash just read. The
    // thresholds must fit in what is left now, before memory is taken for them.
    if (w->categories == nullptr || qv_check_remaining_bytes(file, 4ull * w->nb_categories, kWhat) == 0)
        return false;
    w->thresholds = new (std::nothrow) float[static_cast<size_t>(w->nb_categories) + 1]();
    if (w->thresholds == nullptr)
        return false;
    for (int32_t c = 0; c < w->nb_categories; c++)
        w->thresholds[c] = qv_read_float(file);
    // No array of this length follows directly, hence width 0.
    if (!read_count(file, &w->nb_terms, 0))
        return false;
    w->terms = read_static_hash_string(file);
    if (w->terms == nullptr)
        return false;
    w->weights = read_df2_tab(file);
    if (w->weights == nullptr)
        return false;
    w->matcher = read_fpat(file);
    if (w->matcher == nullptr)
        return false;
    if (!read_count(file, &w->id_map_length, 4))
        return false;
    if (w->id_map_length > 0) {
        w->id_map = new (std::nothrow) int32_t[static_cast<size_t>(w->id_map_length)];
        if (w->id_map == nullptr ||
            qv_read_int32_array(file, w->id_map, static_cast<uint64_t>(w->id_map_length)) !=
                static_cast<uint64_t>(w->id_map_length))
            return corrupt();
    }
    // A version 1 record ends with the id map; reading on would take bytes that belong to whatever
    // follows in the stream.
    if (version < 2)
        return true;
    int32_t present = 0;
    if (!qv_try_read_int32_t(file, &present))
        return corrupt();
    if (present != 1)
        return true;
    w->case_matcher = read_fpat(file);
    return w->case_matcher != nullptr;
}

}  // namespace

int32_t version_for_date_wcat()
{
    // A time stamp of 0 selects version 2, like a recent one.
    const int32_t date = get_qv_write_time_stamp();
    return date != 0 && date < kOldLayoutBefore ? 1 : 2;
}

int write_version_wcat(FILE *file, const wcat *w, int32_t version, int with_tokenizer)
{
    if (file == nullptr || (version != 1 && version != 2))
        return 0;
    // Tested before the first write, so an incomplete record puts nothing into the stream.
    // Thresholds may be missing only when there are no categories.
    if (w == nullptr || w->categories == nullptr || w->terms == nullptr || w->weights == nullptr ||
        w->matcher == nullptr || (w->nb_categories > 0 && w->thresholds == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "Incomplete weighted category matcher\n");
        return 0;
    }
    // The first failed write stops all later ones, since each step runs only while ok holds. What
    // was written before it stays in the stream.
    bool ok = qv_write_int32_t(file, WCAT_TYPE) && qv_write_int32_t(file, version) &&
              qv_write_int32_t(file, w->nb_categories) && write_static_hash_string(file, w->categories);
    for (int32_t c = 0; ok && c < w->nb_categories; c++)
        ok = qv_write_float(file, w->thresholds[c]) != 0;
    ok = ok && qv_write_int32_t(file, w->nb_terms) && write_static_hash_string(file, w->terms) &&
         write_df2_tab(file, w->weights) && write_matcher(file, w->matcher, version, with_tokenizer);
    // A length without a map is written as 0, so the reader does not look for entries that were
    // not written.
    const int32_t map_length = w->id_map != nullptr && w->id_map_length > 0 ? w->id_map_length : 0;
    ok = ok && qv_write_int32_t(file, map_length);
    if (ok && map_length > 0)
        ok = qv_write_int32_array(file, w->id_map, static_cast<uint64_t>(map_length)) ==
             static_cast<uint64_t>(map_length);
    // The flag is written even without a case-sensitive matcher, because the version 2 reader
    // expects it.
    if (ok && version >= 2) {
        ok = qv_write_int32_t(file, w->case_matcher != nullptr ? 1 : 0) != 0;
        if (ok && w->case_matcher != nullptr)
            ok = write_matcher(file, w->case_matcher, version, with_tokenizer) != 0;
    }
    return ok ? 1 : 0;
}

int write_wcat(FILE *file, const wcat *w)
{
    return write_version_wcat(file, w, version_for_date_wcat(), 1);
}

int write_wcat_without_tkzo(FILE *file, const wcat *w)
{
    return write_version_wcat(file, w, version_for_date_wcat(), 0);
}

wcat *read_wcat(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != WCAT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || (version != 1 && version != 2)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    wcat *w = init_wcat();
    if (w == nullptr)
        return nullptr;
    // The caller gets a whole record or null: a partly read one is released here with the members
    // it already has.
    if (!read_body(file, w, version)) {
        rm_wcat(w, 0);
        return nullptr;
    }
    return w;
}

FILE *open_with_header_wcat(const char *path, int32_t type, int *failure)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        *failure = 1;
        return nullptr;
    }
    // The header's version is read only to reach the type behind it; its value is not compared.
    int32_t version = 0;
    int32_t stored = 0;
    if (qv_try_read_int32_t(file, &version) && qv_try_read_int32_t(file, &stored) && stored == type) {
        *failure = 0;
        return file;
    }
    fclose(file);
    *failure = 2;
    return nullptr;
}

int save_wcat(const char *path, const wcat *w)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    // The type ends up in the file twice: in the header, after the header's version 1, and again
    // at the start of the record, where read_wcat checks it.
    const bool ok = qv_write_int32_t(file, 1) && qv_write_int32_t(file, WCAT_TYPE) && write_wcat(file, w);
    // The file is closed whatever ok says, and a failed close turns the result into 0.
    return fclose(file) == 0 && ok ? 1 : 0;
}
