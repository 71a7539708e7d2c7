// t_i_combo: one text (text_o.h) and one index (index_o.h) joined as the thesaurus's
// itext_o: position queries go to the index, text requests to the text.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvthsrs/index_o.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/text_o.h"

constexpr int32_t T_I_COMBO_VERSION = 1;

struct t_i_combo {
    int32_t count;      // uses held
    text_o *text;       // one use held
    index_o *index;     // one use held
};

// Life cycle.
t_i_combo *init_t_i_combo();   // empty; null when no memory
// Holds both (their use counts rise); null when no memory.
t_i_combo *text_o_and_index_o_to_t_i_combo(text_o *text, index_o *index);
// With 2 uses or more lowers the count; otherwise drops the text and the index and frees
// the record. Null passes.
void rm_t_i_combo(t_i_combo *combo);

// Body (little-endian): int32 88347428; int32 version 1; the text's writeO form (tag, form);
// the index's writeO form (tag, body).
int write_t_i_combo(FILE *file, const t_i_combo *combo);   // 1, or 0 on a write error
// New combination, or null after "Unknown type.", "Incorrect version." or the text's or the
// index's error.
t_i_combo *read_t_i_combo(FILE *file);

// The itext_o kind (tag 88347428): writes its tag, then the body (the tag stands twice).
itext_o *init_itext_o_t_i_combo();
itext_o *t_i_combo_to_itext_o(t_i_combo *combo);   // a new itext_o over combo, whose use count rises
// Both joined and wrapped; null when no memory.
itext_o *text_o_and_index_o_to_itext_o(text_o *text, index_o *index);
int writeO_tic(itext_o *text, FILE *file);
void *readO_tic(itext_o *text, FILE *file);
void rmO_tic(itext_o *text);
uint32_t nbPositionsO_tic(itext_o *text, const char *word);
uint32_t positionsO_tic(itext_o *text, dl_tab *out, const char *word);
uint32_t getDsAtPosO_tic(itext_o *text, d_string *out, uint32_t position, uint32_t length);
