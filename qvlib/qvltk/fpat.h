// fpat: the phrase pattern matcher as the grammar toolkit sees it: an expression record may
// hold one and a lexer's scratch holds its scratch object. Only life cycles are here; the
// matcher itself lives with the phrase-matching library.
#pragma once

#include <cstdint>

struct fpat {
    uint32_t count;   // use count
    int32_t owner;    // owner tag
};

struct fpat_engine {
    uint32_t count;   // use count
    int32_t owner;    // owner tag
};

fpat *init_fpat();                                     // null when memory ran out
void rm_fpat(fpat *matcher, int32_t owner);            // frees at a count below 2, else one use less when owner matches; null passes
fpat_engine *init_fpat_engine();                       // null when memory ran out
void rm_fpat_engine(fpat_engine *engine, int32_t owner);   // as rm_fpat
