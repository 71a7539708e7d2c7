// The kinds every speller test reads through: automata, alphabets, tokenizers, classifiers
// and the speller's own tokenizers. Registering twice does nothing.
#pragma once

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/speller/speller_tokenizer.h"

inline void register_speller_test_kinds()
{
    register_zade_kinds();
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_zedaziz_kinds();
}
