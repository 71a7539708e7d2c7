// What the grammar side needs of a lexer.
#include "qvltk/ty_lexer_link.h"

#include "qvltk/tlex.h"
#include "qvstd/qv_defs.h"

// Takes and gives back uses of a lexer through its count, and reads its alphabet and text letter
// without changing that count, accepting null throughout.
void hold_lexer_ty(tlex *lexer)
{
    if (lexer != nullptr)
        lexer->count++;
}

void release_lexer_ty(tlex *lexer)
{
    if (lexer != nullptr)
        rm_tlex(lexer, 0);
}

alph_o *token_alphabet_ty(const tlex *lexer) { return lexer != nullptr ? lexer->alphabet : nullptr; }
uint32_t text_letter_ty(const tlex *lexer) { return lexer != nullptr ? lexer->text_letter : QV_NONE; }
