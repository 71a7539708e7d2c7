// This library's rows in the registry of per-language dictionary kinds: one line per kind,
// each row defined beside its kind.
#include "qvmrph/qvmrph_kinds.h"

#include "qvfs/algo/qvfs_kinds.h"
#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/def_mdic.h"
#include "qvmrph/mdic_o/fa_mdic.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvmrph/mdic_o/kr_mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/th_mdic.h"

int register_qvmrph_kinds()
{
    int ok = register_qvfs_kinds();
    ok = ok && register_mdic_o_kind(def_mdic_kind);
    ok = ok && register_mdic_o_kind(arabic_mdic_kind);
    ok = ok && register_mdic_o_kind(korean_mdic_kind);
    ok = ok && register_mdic_o_kind(kr_mdic_kind);
    ok = ok && register_mdic_o_kind(th_mdic_kind);
    ok = ok && register_mdic_o_kind(ar_mdic_kind);
    ok = ok && register_mdic_o_kind(fa_mdic_kind);
    return ok;
}
