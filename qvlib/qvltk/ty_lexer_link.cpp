// What the grammar side needs of a lexer.
#include "qvltk/ty_lexer_link.h"

#include "qvstd/qv_defs.h"

void hold_lexer_ty(tlex *) {}
void release_lexer_ty(tlex *) {}
alph_o *token_alphabet_ty(const tlex *) { return nullptr; }
uint32_t text_letter_ty(const tlex *) { return QV_NONE; }
