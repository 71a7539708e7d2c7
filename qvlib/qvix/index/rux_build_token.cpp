// rux_build_token: life cycle of the build token.
#include "qvix/index/rux_build_token.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

// A token and its text buffer are created and freed together; clearing zeroes the numbers but
// keeps the buffer for reuse.
rux_build_token *init_rux_build_token()
{
    auto *token = static_cast<rux_build_token *>(qv_alloc0(sizeof(rux_build_token)));
    if (token == nullptr)
        return nullptr;
    token->text = init_d_string(100);
    if (token->text == nullptr) {
        qv_free(token);
        return nullptr;
    }
    return token;
}

void clear_rux_build_token(rux_build_token *token)
{
    // The assignment below would null the text pointer and lose the buffer, so it is saved first.
    d_string *text = token->text;
    *token = rux_build_token{};
    token->text = text;
    clear_d_string(text);
}

void rm_rux_build_token(rux_build_token *token)
{
    if (token == nullptr)
        return;
    free_d_string(token->text);
    qv_free(token);
}
