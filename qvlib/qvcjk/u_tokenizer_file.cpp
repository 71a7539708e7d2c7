// Unicode tokenizer files: the checksum header, the kind tag and the kind's body.
#include "qvcjk/u_tokenizer_file.h"

#include <cstdio>

#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/checksum.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvuni/u_tokenizer.h"

namespace {

constexpr const char *kSource = "qvcjk/chinese/c_mdic";

void raise_load(int line, const char *format, const char *path)
{
    pup_throw_exception_format(QV_ERR_ERROR, kSource, line, "load_u_tokenizer_o", format, path);
}

// Leaves file on the kind tag. state is what qv_checksum_filename answered, or, with the
// switch off, QV_CHECKSUM_ABSENT: the header is then skipped without being checked.
bool position_on_tag(FILE *file, int state, bool checking)
{
    if (state == QV_CHECKSUM_MATCH)
        return fseek(file, QV_CHECKSUM_HEADER_SIZE, SEEK_SET) == 0;
    if (!checking) {
        int32_t magic = 0;
        int32_t sum = 0;
        if (qv_try_read_int32_t(file, &magic) == 1 && qv_try_read_int32_t(file, &sum) == 1 &&
            magic == QV_CHECKSUM_MAGIC)
            return true;
    }
    return fseek(file, 0, SEEK_SET) == 0;
}

bool read_directly(int32_t tag)
{
    return tag == CMDIC_TOKENIZER_TAG || tag == J_UTKZO_TAG;
}

}   // namespace

u_tokenizer_o *load_u_tokenizer_o(const char *path)
{
    const bool checking = qv_do_checksum != 0;
    int state = QV_CHECKSUM_ABSENT;
    if (checking && path != nullptr) {
        state = qv_checksum_filename(path);
        if (state == QV_CHECKSUM_MISMATCH)
            raise_load(__LINE__, "%s: corrupted file\n", path);
    }
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        raise_load(__LINE__, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    u_tokenizer_o *tokenizer = nullptr;
    int32_t tag = 0;
    if (!position_on_tag(file, state, checking) || qv_try_read_int32_t(file, &tag) == 0) {
        raise_load(__LINE__, "%s: incorrect file type\n", path);
    } else if (tag == CMDIC_TOKENIZER_TAG) {
        tokenizer = readO_cmdic_tokenizer(file);   // the bare dictionary body
    } else if (tag == J_UTKZO_TAG) {
        tokenizer = read_u_tokenizer_o_jmdic_tokenizer(file);
    } else if (const u_segmenter_kind *kind = find_u_segmenter_kind(static_cast<uint32_t>(tag));
               kind != nullptr && kind->reader != nullptr) {
        tokenizer = kind->reader(file);
    } else {
        raise_load(__LINE__, "%s: incorrect file type\n", path);
    }
    p_fclose(file);
    return tokenizer;
}

int save_u_tokenizer_o(const char *path, u_tokenizer_o *tokenizer)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path != nullptr ? path : "(null)");
        return 0;
    }
    int ok = tokenizer != nullptr && tokenizer->slots.write != nullptr;
    if (ok) {
        // A kind whose reader is registered under a second tag is named in files by that one
        // (spcmdic 89134133, spjmdic 28394847, the Korean tokenizer 23098): its shell tag is
        // what holders write, or a bare dictionary's tag the loader reads directly. The bare
        // kind's write slot begins with the tag itself.
        int64_t file_tag = read_directly(tokenizer->type) ? -1 : tokenizer->type;
        for (const u_segmenter_kind &kind : u_segmenter_kinds())
            if (kind.reader == tokenizer->slots.read && static_cast<int32_t>(kind.tag) != tokenizer->type)
                file_tag = kind.tag;
        if (file_tag >= 0)
            ok = qv_write_int32_t(file, static_cast<int32_t>(file_tag)) == 1;
        ok = ok && tokenizer->slots.write(file, tokenizer) == 1;
    }
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        remove(path);
    }
    return ok;
}
