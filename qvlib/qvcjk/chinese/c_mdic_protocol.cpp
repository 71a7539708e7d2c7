// c_mdic_protocol: the stand-alone Chinese dictionary file and the loaders of a Chinese
// tokenizer's frequency automaton and English tokenizer.
#include "qvcjk/chinese/c_mdic_protocol.h"

#include <cstdio>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

static_assert(U_SEGMENTER_CHINESE == static_cast<uint32_t>(C_MDIC_FILE_TYPE));

namespace {

const char kCannotOpen[] = "Unable to open %s.";

// The dictionary of a Chinese dictionary tokenizer, or null for any other tokenizer.
c_mdic *dictionary_of(u_tokenizer_o *utkzo)
{
    if (utkzo == nullptr || static_cast<uint32_t>(utkzo->type) != U_SEGMENTER_CHINESE)
        return nullptr;
    return static_cast<c_mdic *>(utkzo->object);
}

}  // namespace

c_mdic *load_c_mdic(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path);
        return nullptr;
    }
    c_mdic *dic = nullptr;
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != C_MDIC_FILE_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.", path);
    else
        dic = read_c_mdic(file);
    p_fclose(file);
    return dic;
}

int save_c_mdic(const char *path, const c_mdic *dic)
{
    if (QV_FAILED(path != nullptr && dic != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path);
        return 0;
    }
    bool ok = qv_write_int32_t(file, C_MDIC_FILE_TYPE) != 0 && write_c_mdic(file, dic) != 0;
    ok = p_fclose(file) == 0 && ok;
    if (!ok)
        remove(path);
    return ok ? 1 : 0;
}

int load_speed_f_cmdic(u_tokenizer_o *utkzo, const char *path)
{
    c_mdic *dic = dictionary_of(utkzo);
    if (dic == nullptr || path == nullptr)
        return 0;
    // The speed file is optional: a file that cannot be read leaves the dictionary as it
    // was, without a report (the default handler would end the process).
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    fso *automaton = load_fsobject(path);
    unset_qv_error_trap(&trap);
    if (automaton == nullptr)
        return 0;
    add_freq_fso_c_mdic(dic, automaton);
    return 1;
}

int load_ascii_tok_cmdic(u_tokenizer_o *utkzo, const char *path)
{
    c_mdic *dic = dictionary_of(utkzo);
    if (dic == nullptr || path == nullptr)
        return 0;
    tokenizer_o *tokenizer = load_tokenizer_o(path);
    if (tokenizer == nullptr)
        return 0;
    add_engl_info_c_mdic(dic, tokenizer);
    if (is_spcmdic_u_tokenizer_o(utkzo) != 0)
        glue_dashes_engl_c_mdic(dic);
    return 1;
}
