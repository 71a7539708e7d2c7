// tokenizer_file: writing a tokenizer behind the common header, and the two loaders.
#include "qvtkzo/tokenizer_file.h"

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"

int savef_tokenizer_o(FILE *file, tokenizer_o *tk)
{
    return write_file_type(file, 1, TOKENIZER_FILE_TYPE) && write_tokenizer_o(tk, file);
}

int save_tokenizer_o(const char *path, tokenizer_o *tk)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = savef_tokenizer_o(file, tk);
    // Embedded objects may have registered the stream for their cookies.
    const int closed = p_fclose(file) == 0;
    return written && closed;
}

namespace {

// Each loader has its own texts (code 0), filled with the path.
tokenizer_o *load_with(const char *path, bool universal)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        if (universal)
            QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        else
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    const int32_t type = read_file_type(file, nullptr);
    if (type != TOKENIZER_FILE_TYPE) {
        if (universal)
            QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.", path);
        else
            QV_RAISE(QV_ERR_ERROR, "%s: unrecognized file type (%u)\n", path, static_cast<uint32_t>(type));
        p_fclose(file);
        return nullptr;
    }
    tokenizer_o *tk = universal ? universal_read_tokenizer_o(file) : read_tokenizer_o(file);
    p_fclose(file);
    return tk;
}

}  // namespace

tokenizer_o *load_tokenizer_o(const char *path)
{
    return load_with(path, false);
}

tokenizer_o *universal_load_tokenizer_o(const char *path)
{
    return load_with(path, true);
}
