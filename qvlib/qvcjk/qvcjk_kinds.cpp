// This library's rows in the registries of other shells: one line per kind.
#include "qvcjk/qvcjk_kinds.h"

#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/unitkzo/unitkzo.h"
#include "qvcjk/unitok/unitok.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvcl/qvcl_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtkzo/tokenizer_o.h"

// Runs a fixed chain of registrations, the underlying libraries' first and then this library's own
// tokenizer and segmenter rows, and folds their results into one flag. A failed call does not stop
// the ones after it, and the result is 1 only when each call gave 1.
int register_qvcjk_kinds()
{
    int ok = register_qvmrph_kinds();
    // The fold is bitwise, not logical: 1 & 2 is 0, so a registration added to this chain must
    // report success as exactly 1. Unlike &&, it also never skips the call on its right.
    ok &= register_qvltk_kinds();
    ok &= register_qvcl_kinds();
    // No image and no sample: a tagger is built from language resources the shell's tests
    // over every kind cannot make.
    ok &= register_tokenizer_o_kind({TKZO_TAGGER, "tagger_o", init_tagger_o_tkzo, nullptr, {}});
    ok &= register_u_segmenter_kind(chinese_utf8_dictionary_segmenter_kind());
    ok &= register_u_segmenter_kind(thai_utkzo_segmenter_kind());
    ok &= register_u_segmenter_kind(vietnamese_tkzo_segmenter_kind());
    ok &= register_vietnamese_tkzo_kind();
    ok &= register_chinese_tkzo_kind();
    ok &= register_unitok_kind();
    ok &= register_unitkzo_kind();
    ok &= register_u_segmenter_kind(spjmdic_tokenizer_segmenter_kind());
    ok &= register_u_segmenter_kind(spkmdic_tokenizer_segmenter_kind());
    ok &= register_u_segmenter_kind(spkmdic_tokenizer_file_segmenter_kind());
    ok &= register_u_segmenter_kind(
        {SPJMDIC_FILE_TAG, "spjmdic_tokenizer file", read_u_tokenizer_o_spjmdic_tokenizer, nullptr});
    ok &= register_u_segmenter_kind(spcmdic_tokenizer_segmenter_kind());
    ok &= register_u_segmenter_kind(spcmdic_tokenizer_file_segmenter_kind());
    // After a failure, nothing here takes back the rows that other calls registered.
    return ok;
}
