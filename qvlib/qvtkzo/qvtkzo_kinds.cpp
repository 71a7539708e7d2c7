// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvtkzo/qvtkzo_kinds.h"

#include "qvfs/qvfs_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/bytetkzo.h"

int register_qvtkzo_kinds()
{
    int ok = register_qvfs_kinds();
    //                               tag   name   constructor (reads the body)   relocator
    ok = register_tokenizer_o_kind({TKZO_BYTE, "byte", init_tokenizer_o_bytetkzo, nullptr}) && ok;
    ok = register_tokenizer_o_kind({TKZO_COMPOSED, "composed", nullptr, nullptr}) && ok;   // memory only
    return ok;
}
