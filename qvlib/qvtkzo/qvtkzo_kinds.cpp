// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvtkzo/qvtkzo_kinds.h"

#include "qvfs/qvfs_kinds.h"
#include "qvtkzo/tokenizer_o.h"

int register_qvtkzo_kinds()
{
    int ok = register_qvfs_kinds();
    //                               tag   name   constructor (reads the body)   relocator
    return ok;
}
