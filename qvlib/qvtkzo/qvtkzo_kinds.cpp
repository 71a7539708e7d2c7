// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvtkzo/qvtkzo_kinds.h"

#include "qvfs/algo/qvfs_kinds.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

int register_qvtkzo_kinds()
{
    int ok = register_qvfs_kinds();
    //                               tag   name   constructor (reads the body)   relocator
    ok &= register_tokenizer_o_kind({TKZO_CHARSET, "charset_tkize", init_tokenizer_o_charset_tkize,
                                     offset_pointersO_charset_tkize_with_plmr});
    ok &= register_tokenizer_o_kind({TKZO_BYTE, "byte", init_tokenizer_o_bytetkzo, nullptr});
    ok &= register_tokenizer_o_kind({TKZO_COMPOSED, "composed", nullptr, nullptr});   // memory only
    ok &= register_tokenizer_o_kind({TKZO_UTKIZE, "utkize", init_tokenizer_o_utkize, nullptr});
    return ok;
}
