// rux_build_token: the token the index build hands from a context to the posting lists:
// a term id with its Boolean flag and position, and where the walk over the context stands.
// Only the fields the context walk fills are here; the builder adds its own use of them.
#pragma once

#include <cstdint>

struct d_string;

struct rux_build_token {
    uint32_t term;           // term id
    int32_t boolean;         // 1 when the term names a Boolean term
    uint32_t position;       // position in the document
    uint32_t next_token;     // index of the next ordinary token of the context
    uint32_t next_concept;   // index of the next concept entry
    d_string *text;          // the token's text, when a caller keeps it
};

rux_build_token *init_rux_build_token();        // zeroed, text with room for 100 bytes; null when no memory
void clear_rux_build_token(rux_build_token *token);   // numbers to 0, text emptied
void rm_rux_build_token(rux_build_token *token);       // null passes through
