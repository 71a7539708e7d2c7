// tlgrep_data_io: the linguistic grep data's stream record and its stand-alone file, which
// may also hold text-analysis pattern data to wrap.
#include <cstdio>

#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/rtn.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"

namespace {

constexpr const char kModule[] = "qvtcat/tlgrep_api/tlgrep_data_io";
constexpr const char kWhat[] = "linguistic grep data";

}  // namespace

// Record layout (little-endian int32 unless said):
//   2938738, version 2 (1: no semantic matcher slot)
//   the tagger (write_wtagger)
//   lex_syntax, then pattern (each: its kind tag, then its body)
//   the network (write_rtn)
//   3402938 and the semantic matcher (write_clmatcher), or 100000000   [version 2]
// The parts share their alphabets; the stream's cookies write each alphabet once.
int write_tlgrep_data(FILE *file, const tlgrep_data *data)
{
    if (QV_FAILED(file != nullptr && data != nullptr))
        return 0;
    if (data->tx_data != nullptr || data->tagger == nullptr || data->lex_syntax == nullptr ||
        data->pattern == nullptr || data->rtn == nullptr)
        return 0;
    if (qv_write_int32_t(file, TLGREP_DATA_TYPE) != 1 || qv_write_int32_t(file, TLGREP_DATA_VERSION) != 1 ||
        write_wtagger(file, data->tagger) != 1 || write_fso_stream(file, data->lex_syntax) != 1 ||
        write_fso_stream(file, data->pattern) != 1 || write_rtn(file, data->rtn) != 1)
        return 0;
    if (data->semantic_matcher == nullptr)
        return qv_write_int32_t(file, TLGREP_DATA_ABSENT) == 1 && ferror(file) == 0 ? 1 : 0;
    return qv_write_int32_t(file, TLGREP_DATA_SEMANTIC_MARKER) == 1 &&
                   write_clmatcher(file, data->semantic_matcher) == 1 && ferror(file) == 0
               ? 1
               : 0;
}

tlgrep_data *read_tlgrep_data(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    {
        qv_file_source head(file);   // a stream that ends early reads as 0: the wrong type
        head.i32(&type);
        if (type == TLGREP_DATA_TYPE)
            head.i32(&version);
    }
    if (type != TLGREP_DATA_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "read_tlgrep_data", "Incorrect data type");
        return nullptr;
    }
    if (version != 1 && version != TLGREP_DATA_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, "read_tlgrep_data", "Unknown version");
        return nullptr;
    }
    tlgrep_data *data = init_tlgrep_data();
    if (data == nullptr)
        return nullptr;
    // Each part holds one use from the moment it is read, so one release unwinds them all.
    bool ok = false;
    if ((data->tagger = read_wtagger(file)) != nullptr) {
        data->tagger->count++;
        if ((data->lex_syntax = read_fsobject(file)) != nullptr) {
            data->lex_syntax->count++;
            if ((data->pattern = read_fsobject(file)) != nullptr) {
                data->pattern->count++;
                if ((data->rtn = read_rtn(file)) != nullptr) {
                    data->rtn->count++;
                    ok = true;
                }
            }
        }
    }
    if (ok && version == TLGREP_DATA_VERSION) {
        // The marker is read like any other field: a stream cut before it is corrupt, not
        // data without a semantic matcher.
        int32_t marker = 0;
        ok = qv_file_items{file, kWhat}.word(&marker);
        if (ok && marker == TLGREP_DATA_SEMANTIC_MARKER) {
            data->semantic_matcher = read_clmatcher(file);
            ok = data->semantic_matcher != nullptr;
            inc_refcount_clmatcher(data->semantic_matcher);
        }
    }
    if (!ok) {
        rm_tlgrep_data(data, 0);
        return nullptr;
    }
    return data;
}

tlgrep_data *load_tlgrep_data(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_tlgrep_data", "Unable to open %s.", path);
        return nullptr;
    }
    // The header's version is not looked at: only its type says whose file this is.
    const int32_t type = read_file_type(file, nullptr);
    tlgrep_data *data = nullptr;
    if (type == TLGREP_DATA_TYPE) {
        data = read_tlgrep_data(file);
    } else if (type == TX_DATA_TYPE) {
        tx_data *wrapped = read_tx_data(file);
        if (wrapped != nullptr) {
            data = init_tlgrep_data();
            if (data == nullptr) {
                rm_tx_data(wrapped, 0);
            } else {
                data->tx_data = wrapped;
                wrapped->ref_count++;
            }
        }
    } else {
        p_fclose(file);
        QV_RAISE_AT(kModule, __LINE__, "load_tlgrep_data", "Unknown file type in %s.", path);
        return nullptr;
    }
    p_fclose(file);   // the parts' readers may have left shared-object cookies on it
    return data;
}

int save_tlgrep_data(const char *path, const tlgrep_data *data)
{
    if (QV_FAILED(path != nullptr && data != nullptr))
        return 0;
    if (data->tx_data != nullptr)
        return save_tx_data(path, data->tx_data);
    return write_image_file(path, "wb", true, [data](FILE *file) {
        return write_file_type(file, 1, TLGREP_DATA_TYPE) == 1 && write_tlgrep_data(file, data) == 1 ? 1 : 0;
    });
}
