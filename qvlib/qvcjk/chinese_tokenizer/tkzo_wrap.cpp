// tkzo_wrap: the Chinese-kind tokenizer file around a Unicode tokenizer file.
#include "qvcjk/chinese_tokenizer/tkzo_wrap.h"

#include <sys/stat.h>

#include <cstdio>

#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

// Puts a Unicode segmenter into a byte-text tokenizer shell and writes that shell as a tokenizer
// file. The file function loads the segmenter and hands it to the wrap function, which takes it
// over even when it fails. The caller's map is then lent to the record for the write and detached
// before the shell is released, since releasing the record also frees the map it holds.
static const char kModule[] = "qvcjk/chinese_tokenizer/tkzo_wrap";

tokenizer_o *wrap_u_tokenizer_o_chinese_tkzo(u_tokenizer_o *segmenter, uint32_t encoding)
{
    tokenizer_o *tk = init_tokenizer_o_chinese();
    if (tk == nullptr || set_u_tokenizer_o_tokenizer_o_chinese(tk, segmenter) == 0) {
        // The segmenter never reached a record on this path, so releasing the shell would not free
        // it; it has to go separately.
        rm_u_tokenizer_o(segmenter, 0);
        if (tk != nullptr)
            rm_tokenizer_o(tk, 0);
        return nullptr;
    }
    set_input_encoding_chinese_tkzo(get_chinese_tkzo(tk), encoding);
    return tk;
}

int wrap_u_tokenizer_file_chinese_tkzo(const char *output_path, const char *utkzo_path, chmap *map)
{
    u_tokenizer_o *segmenter = load_u_tokenizer_o(utkzo_path);
    if (segmenter == nullptr)
        return 0;
    tokenizer_o *tk = wrap_u_tokenizer_o_chinese_tkzo(segmenter, QV_ENCODING_UTF8);
    if (tk == nullptr)
        return 0;
    chinese_tkzo *record = get_chinese_tkzo(tk);
    record->map = map;   // the caller's map: lent for the write, taken back below
    int written = 0;
    FILE *out = fopen(output_path, "wb");
    if (out == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, "Can't open tkzo to write\n");
    } else {
        // The general reader's tag is written here and the shell's by write_tokenizer_o_chinese,
        // so the file starts 0, 8872393, 544590807, 544590807, then the body.
        written = qv_write_int32_t(out, 0) && qv_write_int32_t(out, TOKENIZER_FILE_TYPE) &&
                  qv_write_int32_t(out, static_cast<int32_t>(CHINESE_TKZO_TAG)) && write_tokenizer_o_chinese(tk, out);
        // The file type must be asked for while the stream is open, as fileno needs it; the answer
        // is used after the close.
        struct stat status {};
        const bool regular = fstat(fileno(out), &status) == 0 && S_ISREG(status.st_mode);
        // Closing flushes buffered bytes, so a full disk may show only here; a failed close
        // therefore counts as a failed write.
        if (p_fclose(out) != 0)
            written = 0;
        if (!written) {
            if (regular)
                remove(output_path);   // a cut file would read as a damaged tokenizer; a device stays
            pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, "%s: write error\n", output_path);
        }
    }
    // Cleared directly because set_chmap_chinese_tkzo would free the map it replaces, and that map
    // is the caller's.
    record->map = nullptr;
    rm_tokenizer_o(tk, 0);
    return written ? 1 : 0;
}
