// A Unicode tokenizer for tests and benchmarks: tokens are runs of units other than ASCII
// blanks and punctuation and the CJK and full-width punctuation marks.
#pragma once

#include <cstdint>

#include "qvstd/d_ustring.h"
#include "qvuni/u_tokenizer.h"

namespace qv_test {

inline bool separates_run(uint16_t u)
{
    return (u < 0x80 && !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) ||
           (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFF0F);
}

// The run at or after from filled into token (end inclusive); null at the end of the text.
inline utoken *run_from(utoken *token, const uint16_t *text, int32_t from)
{
    int32_t p = from;
    while (text[p] != 0 && separates_run(text[p]))
        p++;
    if (text[p] == 0)
        return nullptr;
    clear_utoken(token);
    token->start = p;
    clear_d_ustring(token->text);
    while (text[p] != 0 && !separates_run(text[p]))
        d_ustring_add_char(token->text, text[p++]);
    token->end = p - 1;
    return token;
}

inline const u_tokenizer_o_slots run_tokenizer_slots = {
    .first_token = [](u_tokenizer_o *, utoken *token, const uint16_t *text) { return run_from(token, text, 0); },
    .next_token = [](u_tokenizer_o *, utoken *token, const uint16_t *text, int32_t, int32_t,
                     int32_t) { return run_from(token, text, token->end + 1); },
    .rm = [](u_tokenizer_o *tokenizer, int32_t) { free_u_tokenizer_o(tokenizer); },
    .getToken = [](u_tokenizer_o *) { return init_utoken(); },
    .rmToken = [](u_tokenizer_o *, utoken *token, int32_t owner) { rm_utoken(token, owner); },
};

// A new tokenizer of runs; rm_u_tokenizer_o frees it.
inline u_tokenizer_o *init_run_u_tokenizer()
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o();
    if (tokenizer != nullptr)
        tokenizer->slots = run_tokenizer_slots;
    return tokenizer;
}

}  // namespace qv_test
