// u_segmenter_shell: the steps every Unicode segmenter kind takes around its body and its
// tokens, written once: the shell over a body, the body of a shell of one kind, the reader's
// wrapping of a body it read, the shell's last removal, and tokens that carry per-token data.
// Each kind keeps its named slot functions; they call these with the kind's own functions.
#pragma once

#include <cstdint>

#include "qvuni/u_tokenizer.h"

// A fresh shell of kind tag over body with the kind's slots; null without memory.
inline u_tokenizer_o *init_u_tokenizer_o_of(int32_t tag, void *body, const u_tokenizer_o_slots &slots)
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o();
    if (tokenizer == nullptr)
        return nullptr;
    tokenizer->type = tag;
    tokenizer->object = body;
    tokenizer->slots = slots;
    return tokenizer;
}

// The body of a shell of kind tag; null for none or a shell of another kind.
template <class Body> Body *body_of_u_tokenizer_o(const u_tokenizer_o *tokenizer, int32_t tag)
{
    if (tokenizer == nullptr || tokenizer->type != tag)
        return nullptr;
    return static_cast<Body *>(tokenizer->object);
}

// The shell a reader gives over the body it read: null when it read none; without memory for
// the shell, remove_body(body) frees what was read.
template <class Body, class Shell, class Remove>
u_tokenizer_o *shell_of_read_body(Body *body, Shell shell_of, Remove remove_body)
{
    if (body == nullptr)
        return nullptr;
    u_tokenizer_o *tokenizer = shell_of(body);
    if (tokenizer == nullptr)
        remove_body(body);
    return tokenizer;
}

// The rm slot's work: when owner holds the last use, remove_body(body) then the shell itself.
template <class Body, class Remove>
void rm_u_tokenizer_o_body(u_tokenizer_o *tokenizer, int32_t owner, Remove remove_body)
{
    if (!last_use_u_tokenizer_o(tokenizer, owner))
        return;
    remove_body(static_cast<Body *>(tokenizer->object));
    free_u_tokenizer_o(tokenizer);
}

// A fresh token carrying the data init_data() makes; null without memory for either.
template <class Init> utoken *init_utoken_with_data(Init init_data)
{
    utoken *token = init_utoken();
    if (token == nullptr)
        return nullptr;
    token->data = init_data();
    if (token->data == nullptr) {
        rm_utoken(token, token->owner);
        return nullptr;
    }
    return token;
}

// Drops owner's hold of a token that carries per-token data: while another holder keeps the
// token, its data stays; the last hold frees the data through free_data(data) with the token.
template <class Data, class Free> void rm_utoken_with_data(utoken *token, int32_t owner, Free free_data)
{
    if (token == nullptr)
        return;
    if (token->count > 1) {
        rm_utoken(token, owner);
        return;
    }
    free_data(static_cast<Data *>(token->data));
    token->data = nullptr;
    rm_utoken(token, owner);
}
