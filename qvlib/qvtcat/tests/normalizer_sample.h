// A tiny date normaliser over one alphabet, for the normaliser's tests, fuzz seeds and
// bench. The recogniser finds "dec 10 <year>", "the dec", "the the", "dec", "jan" and a long
// run of "the" before "jan"; the transducer writes dec as 12, 10 as /10/, a year as _YEAR,
// jan as 01 and "the" as nothing (its epsilon output). Texts are cut by the ASCII grammar
// tokenizer, which marks numbers, or by the language tokenizer, which has a memory image.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace normalizer_test {

constexpr char kEpsilon[] = "<E>";

using Rule = std::vector<std::pair<const char *, const char *>>;   // (input, output) per token

constexpr int kLongRuleThes = 20;   // "the" tokens before "jan" in the long rule

inline Rule long_rule()
{
    Rule r(kLongRuleThes, {"the", kEpsilon});
    r.push_back({"jan", "01"});
    return r;
}

inline const std::vector<Rule> &rules()
{
    static const std::vector<Rule> all = {
        {{"dec", "12"}, {"10", "/10/"}, {"_YEAR", "_YEAR"}},
        {{"the", kEpsilon}, {"dec", "12"}},
        {{"the", kEpsilon}, {"the", kEpsilon}},
        {{"dec", "12"}},
        {{"jan", "01"}},
        long_rule(),
    };
    return all;
}

// A deterministic one-band automaton of the rules' inputs (a tree of their prefixes).
inline fso *recogniser(alph_o *alph)
{
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> tree;
    fso *f = at_l44_to_fsobject(init_at_l44(16));
    f->slots.setAlph(f, 0, alph);
    f->slots.addState(f);
    for (const Rule &rule : rules()) {
        uint32_t s = 0;
        for (const auto &[in, out] : rule) {
            const uint32_t l = inAddString_alph_o(alph, in);
            auto [it, added] = tree.try_emplace({s, l}, f->nb_states);
            if (added) {
                f->slots.addState(f);
                f->slots.addTrans(f, s, &l, it->second);
            }
            s = it->second;
        }
        f->slots.setStateType(f, s, FSO_FINAL);
    }
    return f;
}

// The two-band transducer of the rules, band 1's epsilon the letter of kEpsilon.
inline fso *transducer(alph_o *alph)
{
    alph_o *bands[2] = {alph, alph};
    fso *f = init_fso_from_model(2, bands, 1);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> tree;   // (state, input) -> state
    f->slots.addState(f);
    for (const Rule &rule : rules()) {
        uint32_t s = 0;
        for (const auto &[in, out] : rule) {
            const uint32_t L[2] = {inAddString_alph_o(alph, in), inAddString_alph_o(alph, out)};
            auto [it, added] = tree.try_emplace({s, L[0]}, f->nb_states);
            if (added) {
                f->slots.addState(f);
                f->slots.addTrans(f, s, L, it->second);
            }
            s = it->second;
        }
        f->slots.setStateType(f, s, FSO_FINAL);
    }
    f->slots.props(f)->epsilon[1] = inAddString_alph_o(alph, kEpsilon);
    return f;
}

enum class tokenizer_kind { grammar, language };

// A new normaliser over its own alphabet, the automata compacted or held as made.
inline normalizer *make(bool compress, uint32_t mark_years, tokenizer_kind kind = tokenizer_kind::grammar)
{
    alph_o *alph = init_default_alph_o(16);
    fso *match = recogniser(alph);
    fso *rewrite = transducer(alph);
    tokenizer_o *tk = kind == tokenizer_kind::grammar ? ascii_gram_tokenizer_o() : lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    normalizer *n = compress ? build_normalizer(match, rewrite, tk, mark_years)
                             : build_normalizer_no_compression(match, rewrite, tk, mark_years);
    // A held part has its one use in the normaliser; compacted automata were copied.
    if (compress) {
        rm_fsobject(match);
        rm_fsobject(rewrite);
    }
    return n;
}

// The kinds the sample's files and images name; 1 when all registered.
inline int register_sample_kinds()
{
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 ? 1 : 0;
}

}  // namespace normalizer_test
