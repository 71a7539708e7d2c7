// normalizer_io: the stream record of a normaliser and its file.
#include "qvtcat/normalizer/normalizer_io.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Undoes a record that read_normalizer could not finish. The record starts zeroed, so an automaton
// that was never reached is null and is passed over; the others give back the one use taken when
// they were read.
void release_parts(normalizer *n)
{
    for (fso *f : {n->match_fso, n->normalize_fso})
        if (f != nullptr)
            f->slots.rmO(f, 0);
    rm_tokenizer_o(n->tokenizer, 0);
    qv_free(n);
}

// The one use the record holds of a part just read.
void take_fso(fso **place, fso *f)
{
    *place = f;
    // A null from a failed read is stored without a count, so the caller can test the field
    // itself.
    if (f != nullptr)
        f->count++;
}

}  // namespace

int write_normalizer(FILE *file, const normalizer *n)
{
    // Checked before the first byte goes out, so a normaliser lacking a part leaves the stream
    // untouched.
    if (QV_FAILED(file != nullptr && n != nullptr && n->match_fso != nullptr && n->normalize_fso != nullptr &&
                  n->tokenizer != nullptr))
        return 0;
    // The chain stops at the first failure, and its order is the order read_normalizer reads in.
    // The use count and owner are not stored.
    return qv_write_int32_t(file, NORMALIZER_TYPE) == 1 && qv_write_int32_t(file, NORMALIZER_VERSION) == 1 &&
                   write_fso_stream(file, n->match_fso) == 1 && write_fso_stream(file, n->normalize_fso) == 1 &&
                   write_tokenizer_o(n->tokenizer, file) == 1 &&
                   qv_write_int32_t(file, static_cast<int32_t>(n->reserved)) == 1 &&
                   qv_write_int32_t(file, static_cast<int32_t>(n->mark_years)) == 1
               ? 1
               : 0;
}

normalizer *read_normalizer(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    uint32_t type = 0, version = 0;
    {
        qv_file_source source(file);
        source.u32(&type);   // not compared: the version says whether the record is ours
        source.u32(&version);
    }
    // Both words start at 0, which is not the version, so a word left unset is refused here too.
    if (version != NORMALIZER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.\n");
        return nullptr;
    }
    auto *n = static_cast<normalizer *>(qv_alloc0(sizeof(normalizer)));
    if (n == nullptr)
        return nullptr;
    // Each part is read only if the one before it arrived, since the stream position means nothing
    // after a failure. A null tokenizer therefore stands for a failure of any of the three.
    take_fso(&n->match_fso, read_fsobject(file));
    if (n->match_fso != nullptr)
        take_fso(&n->normalize_fso, read_fsobject(file));
    if (n->normalize_fso != nullptr && (n->tokenizer = universal_read_tokenizer_o(file)) != nullptr)
        n->tokenizer->count++;
    if (n->tokenizer == nullptr) {
        release_parts(n);
        return nullptr;
    }
    qv_file_source source(file);
    // The 8 bytes are the two closing uint32 words, reserved and mark_years.
    const bool sized = source.need(8, "normalizer");   // raises the truncation error
    if (!sized || !source.u32(&n->reserved) || !source.u32(&n->mark_years)) {
        if (sized)
            qv_check_remaining_count(0, 8, "normalizer");   // a stream that could not tell ended early
        release_parts(n);
        return nullptr;
    }
    // The use count is still 0, so a single rm_normalizer with owner 0 frees the record.
    return n;
}

normalizer *load_normalizer(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    // Takes the file header only; the record behind it repeats type and version, which
    // read_normalizer consumes itself.
    const auto type = static_cast<uint32_t>(read_file_type(file, nullptr));
    if (type != static_cast<uint32_t>(NORMALIZER_TYPE)) {
        p_fclose(file);
        QV_RAISE(QV_ERR_ERROR, "%s: unknown file type (%u)\n", path, type);
        return nullptr;
    }
    normalizer *n = read_normalizer(file);
    p_fclose(file);   // the parts' readers may have left shared-object cookies on it
    return n;
}

int save_normalizer(const char *path, const normalizer *n)
{
    if (QV_FAILED(path != nullptr && n != nullptr))
        return 0;
    return write_image_file(path, "wb", true, [n](FILE *file) {
        // Header first, then the record, as load_normalizer expects; a 0 from either makes the
        // save fail.
        return write_file_type(file, NORMALIZER_VERSION, NORMALIZER_TYPE) == 1 && write_normalizer(file, n) == 1 ? 1
                                                                                                             : 0;
    });
}
