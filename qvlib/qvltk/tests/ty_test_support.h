// Grammars built in code for the parser's tests: a lexer of single-byte rules and rules
// given as lists of names, with action names bound to test functions.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri_builder.h"
#include "qvstd/qv_defs.h"

namespace qvltk_test {

struct GrammarDeleter {
    void operator()(ty *g) const { rm_ty(g, 0); }
};
using GrammarPtr = std::unique_ptr<ty, GrammarDeleter>;

struct EngineDeleter {
    void operator()(ty_engine *e) const { rm_ty_engine(e, 0); }
};
using EnginePtr = std::unique_ptr<ty_engine, EngineDeleter>;

struct lexer_rule {
    const char *text;    // a class text when it starts with '[', else a literal
    const char *token;
};

struct grammar_rule {
    std::vector<std::string> symbols;   // head, then the right side
    const char *action;                 // null: no action
    ty_action function;                 // bound when not null
};

// One lexer state; blanks are skipped.
inline tlex *build_test_lexer(const std::vector<lexer_rule> &rules)
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    EXPECT_EQ(set_state_tlex_builder(b, 0, 0), 1);
    EXPECT_EQ(set_symbol_id_tlex_builder(b, "__ignore", 0), 1);
    EXPECT_EQ(add_regset_tlex_builder(b, 0, "[ ]", 0, "__ignore", work), 1);
    for (const lexer_rule &r : rules) {
        if (r.text[0] == '[')
            EXPECT_EQ(add_regset_tlex_builder(b, 0, r.text, 0, r.token, work), 1);
        else
            EXPECT_EQ(add_str_tlex_builder(b, 0, r.text, 0, r.token, nullptr), 1);
    }
    tlex *t = compile_tlex_tlex_builder(b);
    rm_tlex_builder(b, 0);
    return t;
}

// The root is the first rule's head.
inline GrammarPtr build_test_grammar(const std::vector<lexer_rule> &tokens, const std::vector<grammar_rule> &rules,
                                     ty_action accept = nullptr)
{
    tlex *lexer = build_test_lexer(tokens);
    EXPECT_NE(lexer, nullptr);
    ty_lri_builder *b = init_ty_lri_builder();
    EXPECT_EQ(set_tlex_ty_lri_builder(b, lexer), 1);
    EXPECT_EQ(set_root_ty_lri_builder(b, rules[0].symbols[0].c_str()), 1);
    for (const grammar_rule &r : rules) {
        std::vector<const char *> symbols;
        for (size_t k = 1; k < r.symbols.size(); k++)
            symbols.push_back(r.symbols[k].c_str());
        symbols.push_back(nullptr);
        const uint32_t n = add_rule_to_ty_builder(b, r.symbols[0].c_str(), symbols.data(), r.action);
        EXPECT_NE(n, QV_NONE);
        if (r.function != nullptr)
            set_callback_ty_lri_builder(b, n, r.function, r.action, "A=f(B)");
    }
    set_accept_callback_ty_lri_builder(b, accept);
    ty *g = init_ty();
    g->tables = build_from_num_rules_ty_lri(b);
    EXPECT_NE(g->tables, nullptr);
    rm_tlex(lexer, 0);   // the tables hold their own use
    return GrammarPtr(g);
}

inline const char *token_text(void *value) { return get_match_string_tlex_token(static_cast<tlex_token *>(value)); }

}   // namespace qvltk_test
