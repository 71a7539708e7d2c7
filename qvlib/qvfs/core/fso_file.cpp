// Automata in streams and files: the saved-fso frame and the dispatch of readers by tag.
#include "qvfs/core/fso_file.h"

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static const char unknown_object_type[] =
    "Unknown object type: the link between read_fsobject andfso->read might be missing. You should probably "
    "update thefunction read_fsobject";

// Layout of a saved fso (little-endian int32):
//   106, 543        file header; the first word is not checked on reading
//   tag             the representation's type tag
//   body            the representation's own stream form

int write_fso_stream(FILE *file, fso *f)
{
    if (f == nullptr)
        return 1;
    if (f->slots.write == nullptr) {
        // Checked before any byte: a reader must never meet a tag without its body.
        QV_RAISE(QV_ERR_ERROR, "The fso representation %u cannot be written\n", f->type);
        return 0;
    }
    return f->slots.write(f, file) != 0 ? 1 : 0;
}

int save_fso_std(FILE *file, fso *f)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(f != nullptr))
        return 0;
    if (f->slots.write == nullptr)
        return write_fso_stream(file, f);
    return write_file_type(file, 106, FSO_FILE_TYPE) != 0 && write_fso_stream(file, f) != 0 ? 1 : 0;
}

int save_fso(const char *path, fso *f)
{
    if (QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s in write mode.", path);
        return 0;
    }
    int ok = save_fso_std(file, f);
    // A failed close lost buffered bytes: the save failed too. p_fclose: the stream's
    // cookies must go with it, or a later stream at the same address writes references.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
    return ok;
}

int save_fso_stsd(fso *f, const char *path)
{
    if (path == nullptr)
        return 0;
    return save_fso(path, f);
}

fso *read_fsobject(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t tag = 0;
    qv_try_read_int32_t(file, &tag);   // an ended stream gives 0, an unknown tag
    return read_internal_fsobject(file, static_cast<uint32_t>(tag));
}

fso *read_internal_fsobject(FILE *file, uint32_t tag)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const fso_kind *kind = find_fso_kind(tag);
    if (kind == nullptr || kind->reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_object_type);
        return nullptr;
    }
    fso *f = kind->reader();
    if (f == nullptr)
        return nullptr;   // memory error already raised
    if (f->slots.read == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_object_type);
        free_fso_record(f);
        return nullptr;
    }
    if (f->slots.read(f, file) == 0) {
        // The read slot raised its error and kept no representation.
        free_fso_record(f);
        return nullptr;
    }
    return f;
}

// File types load_fsobject reads as one bare representation after the header: the kind's row says.
static bool is_bare_representation(int32_t type)
{
    const fso_kind *kind = find_fso_kind(static_cast<uint32_t>(type));
    return kind != nullptr && kind->facts.bare_file;
}

fso *load_fsobject(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: Cannot open file", path);
        return nullptr;
    }
    fso *f = nullptr;
    const int32_t type = read_file_type(file, nullptr);
    if (type == FSO_FILE_TYPE)
        f = read_fsobject(file);
    else if (is_bare_representation(type))
        f = read_internal_fsobject(file, static_cast<uint32_t>(type));
    else
        QV_RAISE(QV_ERR_ERROR, "%s: File does not have a compatible file type", path);
    p_fclose(file);   // the alphabets read registered the stream for cookies
    return f;
}
