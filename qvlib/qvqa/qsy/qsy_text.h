// The text steps both analyses share: byte-wise lower case and cutting into tokens.
#pragma once

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace qsy_text {

// Byte-wise ISO-8859-1 lower case: A-Z and the capitals C0-DE but the sign D7.
inline char lower_latin1(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    return c;
}

inline void lower(std::string &out, const char *text)
{
    out.assign(text);
    for (char &c : out)
        c = lower_latin1(c);
}

// The tokens of text into tokens (cleared first); false when no token record could be made.
inline bool tokenize(std::vector<std::string> &tokens, const char *text, tokenizer_o *tk)
{
    tokens.clear();
    held_token held(tk);
    token *t = held.get();
    if (t == nullptr)
        return false;
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text))
        tokens.emplace_back(t->text != nullptr ? get_buff_d_string(t->text) : "");
    return true;
}

}  // namespace qsy_text
