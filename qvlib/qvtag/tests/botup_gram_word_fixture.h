// Grammars of the bottom-up word grammar tests and fuzz seeds: a name automaton, a pattern
// automaton over a dictionary alphabet and grammars over it; free of the test framework so
// that both can build them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/file_cookies.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "zade/alph_o.h"

namespace bugw_test {

// The name automaton the template readers transduce names with: the numbering transducer
// of a word list (transduce_string_to_long_fso sums its integer outputs), so a name's
// category number is its rank in byte order among the names.
inline fso *names_fso(const std::string &lines)
{
    FILE *list = tmpfile();
    if (list == nullptr)
        return nullptr;
    fwrite(lines.data(), 1, lines.size(), list);
    rewind(list);
    at_l13 *words = dicnum_aut(list, ',', 65536, DICT_WORD);
    p_fclose(list);
    tr_l143 *tr = init_tr_l143(8);
    const int ordered = words != nullptr ? order_atl13_trl143(tr, words) : 0;
    free_at_l13(words);
    if (ordered != 1) {
        free_tr_l143(tr);
        return nullptr;
    }
    return tr_l143_to_fsobject(tr);
}

struct Tr {
    uint32_t from;
    const char *letter;
    uint32_t to;
};

// A one-band automaton over a new dictionary alphabet with these state types and transitions.
inline fso *word_fso(const std::vector<int32_t> &types, const std::vector<Tr> &trans)
{
    alph_o *alph = new_alp_dic_d143_alph_o(10);
    fso *f = init_fso_from_model(1, &alph, 1);
    if (alph->count == 0)
        rm_alph_o(alph, 0);
    for (int32_t type : types)
        f->slots.setStateType(f, f->slots.addState(f), type);
    for (const Tr &t : trans) {
        const uint32_t letter = inAddString_alph_o(f->slots.getAlph(f, 0), t.letter);
        f->slots.addTrans(f, t.from, &letter, t.to);
    }
    return f;
}

// The pattern automaton: "the dog" ends category 2, "dog" category 1.
inline fso *pattern_fso()
{
    return word_fso({0, 0, 2, 1}, {{0, "the", 1}, {1, "dog", 2}, {0, "dog", 3}});
}

// A template stream over the text (closed by the reader).
inline FILE *template_stream(const std::string &text)
{
    FILE *file = tmpfile();
    if (file != nullptr) {
        fwrite(text.data(), 1, text.size(), file);
        rewind(file);
    }
    return file;
}

// A grammar over the pattern automaton with these top (and sub) templates; with compact,
// in the form that has a memory image and in state BUGW_COMPLETE. Null on failure.
inline botup_gram_word *sample_grammar(fso *names, const std::string &top, const std::string &sub = "",
                                       bool compact = false)
{
    botup_gram_word *g = init_with_main_fso_botup_gram_word(pattern_fso());
    if (g == nullptr)
        return nullptr;
    bool ok = (top.empty() || add_top_fsos_bugw(g, names, template_stream(top)) == 1) &&
              (sub.empty() || add_sub_fsos_bugw(g, names, template_stream(sub)) == 1);
    if (ok && compact) {
        ok = unify_alph_o_bugw(g, pattern_fso(), g->alph) == 1 && compress_botup_gram_word(g) == 1;
        set_internal_state_botup_gram_word(g, "BUGW_COMPLETE");
    }
    if (!ok) {
        rm_botup_gram_word(g, 0);
        return nullptr;
    }
    return g;
}

}  // namespace bugw_test
