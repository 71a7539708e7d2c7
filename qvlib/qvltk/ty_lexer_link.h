// What the grammar side needs of a lexer, in one place: holding and releasing a use of
// it, its token alphabet (the grammar's symbol alphabet) and its "__text" letter.
#pragma once

#include <cstdint>

struct alph_o;
struct tlex;

void hold_lexer_ty(tlex *lexer);                   // one more use; null passes
void release_lexer_ty(tlex *lexer);                // one use less (owner 0); null passes
alph_o *token_alphabet_ty(const tlex *lexer);      // borrowed, or null
uint32_t text_letter_ty(const tlex *lexer);        // QV_NONE for null
