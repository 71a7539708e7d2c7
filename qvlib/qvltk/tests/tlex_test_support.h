// Helpers of the lexer tests: an owning pointer to a compiled lexer and the whole token
// stream of a text as one line ("match:NAME" or "match:NAME/output", space-separated).
#pragma once

#include <memory>
#include <string>

#include "qvltk/tlex.h"
#include "qvstd/d_string.h"
#include "zade/alph_o.h"

namespace qvltk_test {

struct LexerRelease {
    void operator()(tlex *t) const { rm_tlex(t, 0); }
};
using LexerPtr = std::unique_ptr<tlex, LexerRelease>;

inline std::string token_name(const tlex *t, uint32_t letter)
{
    d_string *name = init_d_string(32);
    std::string text = getDString_alph_o(t->alphabet, name, letter) == 1 ? get_buff_d_string(name) : "?";
    free_d_string(name);
    return text;
}

// Every token read from the start of text until the lexer answers 0.
inline std::string lex_all(const tlex *t, const std::string &text)
{
    std::string out;
    if (t == nullptr)
        return "<no lexer>";
    tlex_token *token = init_tlex_token();
    tlex_engine *engine = init_tlex_engine();
    for (int ok = first_token_tlex(token, text.c_str(), t, engine); ok == 1; ok = next_token_tlex(token, t, engine)) {
        if (!out.empty())
            out += ' ';
        out += get_match_string_tlex_token(token);
        out += ':' + token_name(t, get_token_type_tlex_token(token));
        if (*get_output_string_tlex_token(token) != '\0')
            out += std::string("/") + get_output_string_tlex_token(token);
    }
    rm_tlex_token(token, 0);
    rm_tlex_engine(engine, 0);
    return out;
}

}  // namespace qvltk_test
