// afile: a plain text file read at byte offsets, and its text_o kind.
#include "qvthsrs/afile.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/kind_shell.h"

// Reads a plain file at byte offsets and offers it as a text_o kind with only the read slot
// filled. An afile is built in steps on a zeroed record, so free_afile can also take apart one
// that is half made. Reads go to the stream's descriptor at a given offset, and the text_o slot
// merely passes its object on to the same reader.
afile *init_afile()
{
    auto *file = static_cast<afile *>(qv_alloc0(sizeof(afile)));
    if (file == nullptr)
        return nullptr;
    file->path = init_d_string(100);
    if (file->path == nullptr) {
        free_afile(file);
        return nullptr;
    }
    return file;
}

void free_afile(afile *file)
{
    if (file == nullptr)
        return;
    if (file->stream != nullptr)
        p_fclose(file->stream);
    free_d_string(file->path);
    qv_free(file);
}

afile *filename_to_afile(const char *path)
{
    afile *file = init_afile();
    if (file == nullptr)
        return nullptr;
    // The room made by init_afile is given up first, as the pointer is about to be replaced by a
    // copy of path.
    free_d_string(file->path);
    file->path = strdup_d_string(path);
    if (file->path == nullptr) {
        free_afile(file);
        return nullptr;
    }
    // A failed open still returns the afile, so callers must test stream as well as the pointer.
    file->stream = fopen(path, "rb");
    if (file->stream == nullptr)
        QV_RAISE(QV_ERR_ERROR, "I can't open %s.", path);
    return file;
}

uint32_t get_d_string_at_afile(afile *file, d_string *out, uint32_t offset, uint32_t length)
{
    // The sum is made in 64 bits: a length of 4294967295 asks for 4294967296 bytes instead of
    // wrapping to 0.
    if (d_string_adapt_size(out, static_cast<uint64_t>(length) + 1) == 0)
        return 0;
    // The string is emptied before the stream is tested, so a read without a stream leaves no old
    // text in out.
    char *bytes = get_buff_d_string(out);
    bytes[0] = '\0';
    set_last_char_pos_d_string(out, 0);
    if (file->stream == nullptr)
        return 0;
    const uint32_t got = read_at_text_o(fileno(file->stream), offset, bytes, length);
    // At most length bytes were read, so the NUL fits the extra byte. With 10 bytes in the file,
    // offset 8 and length 5 give 2 bytes and a NUL at index 2.
    bytes[got] = '\0';
    set_last_char_pos_d_string(out, got);
    return got;
}

// ---------------------------------------------------------------- the text_o kind

static const text_o_slots afile_slots = {
    .getDsAt = getDsAt_afile,
    .writeO = nullptr,
    .readO = nullptr,
    .rmO = nullptr,
};

text_o *init_text_o_afile()
{
    return init_kind_shell<text_o>(TEXT_O_AFILE, afile_slots);
}

text_o *afile_to_text_o(afile *file)
{
    return wrap_kind_shell<text_o>(TEXT_O_AFILE, afile_slots, file);
}

uint32_t getDsAt_afile(text_o *text, d_string *out, uint32_t position, uint32_t length)
{
    return get_d_string_at_afile(static_cast<afile *>(text->object), out, position, length);
}
