// Test fixture: a tokenizer of rule-language text, an automaton tokenizer whose patterns
// keep the group openers ("_c{", "_per{": an underscore, letters, a brace) and the closers
// "}_F" and "}>" whole (longest match beats the word and the single brace), with words,
// numbers, single punctuation and runs of blanks; it passes the project tokenizer's
// self-test. Its tokens, as (text, start, end), come from rule_tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/tests/rule_tokenizer_patterns.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace li_test {

// The tokenizer (one use taken, as a holder takes it), or null after a build error.
inline tokenizer_o *rule_language_tokenizer(const qv_test::ScratchDir &dir)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("rule_tokens.txt", kRulePatterns).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    else
        tk->count++;
    return tk;
}

// The tokens of a text other than blanks.
inline std::vector<std::tuple<std::string, int32_t, int32_t>> rule_tokens(tokenizer_o *tk, const char *text)
{
    std::vector<std::tuple<std::string, int32_t, int32_t>> out;
    token *t = tk->slots.getToken(tk);
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text))
        if (at->type != 1)
            out.emplace_back(get_buff_d_string(at->text), at->start, at->end);
    tk->slots.rmToken(tk, t, 0);
    return out;
}

}  // namespace li_test
