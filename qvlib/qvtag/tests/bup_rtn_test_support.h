// A small word grammar for the network tests: the pattern "new york" (category 1) and
// "new york city" (category 2) over a word alphabet, one template "#c ID c#" per category,
// flat sentence lattices made by hand, and a listing of an automaton's transitions.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace bup_rtn_test {

inline uint32_t letter(alph_o *a, const char *text) { return inAddString_alph_o(a, text); }

// The text of a letter, or its number when the alphabet has no text for it.
inline std::string text_of(alph_o *a, uint32_t l)
{
    if (a == nullptr)
        return std::to_string(l);
    d_string *ds = init_d_string(16);
    std::string out = getDString_alph_o(a, ds, l) == 1 ? get_buff_d_string(ds) : std::to_string(l);
    free_d_string(ds);
    return out;
}

// "s -label[/label]-> t" per transition in state order, then "s:type" per final state.
inline std::string listing(fso *f)
{
    std::ostringstream out;
    const uint32_t bands = f->slots.spaceDim(f);
    alph_o *a0 = f->slots.getAlph(f, 0);
    fso_trans_iterator it(f);
    std::vector<uint32_t> labels(bands);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, labels.data(), t);
            out << s << " -" << text_of(a0, labels[0]);
            for (uint32_t b = 1; b < bands; b++)
                out << "/" << labels[b];
            out << "-> " << f->slots.arrStateX(f, t) << "\n";
        }
    }
    for (uint32_t s = 0; s < f->nb_states; s++)
        if (f->slots.stateType(f, s) != 0)
            out << s << ":" << f->slots.stateType(f, s) << "\n";
    return out.str();
}

// Number of transitions of f labelled text on band 0.
inline int count_label(fso *f, const char *text)
{
    alph_o *a = f->slots.getAlph(f, 0);
    const uint32_t l = inString_alph_o(a, text, nullptr);
    int n = 0;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            n += l != QV_NONE && f->slots.labelX(f, t, 0) == l;
    return n;
}

// A path of one transition per word, band 0 the word's letter in a0, band 1 (when there is
// one) the value 0, the last state final of type 5.
inline fso *flat_lattice(alph_o *const *bands, uint32_t n, const std::vector<std::string> &words)
{
    fso *f = init_fso_from_model(n, bands, 1);
    uint32_t s = f->slots.addState(f);
    for (const std::string &w : words) {
        const uint32_t labels[2] = {letter(bands[0], w.c_str()), 0};
        const uint32_t next = f->slots.addState(f);
        f->slots.addTrans(f, s, labels, next);
        s = next;
    }
    f->slots.setStateType(f, s, FSO_FINAL);
    f->count++;
    return f;
}

inline void release(fso *f)
{
    if (f != nullptr)
        f->slots.rmO(f, 0);
}

struct grammar {
    alph_o *alph = nullptr;       // the grammar's word alphabet
    alph_o *integers = nullptr;   // band 1 of the lattices
    botup_gram_word *g = nullptr;

    grammar()
    {
        register_qvfs_kinds();
        alph = new_alp_dic_d143_alph_o(100);
        add_count_alph_o(alph);
        integers = new_alp_int_alph_o(ALP_INT_PLAIN);
        add_count_alph_o(integers);
        fso *pattern = init_fso_from_model(1, &alph, 1);
        for (int i = 0; i < 4; i++)
            pattern->slots.addState(pattern);
        const char *words[] = {"new", "york", "city"};
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t l = letter(alph, words[i]);
            pattern->slots.addTrans(pattern, i, &l, i + 1);
        }
        pattern->slots.setStateType(pattern, 2, 1);
        pattern->slots.setStateType(pattern, 3, 2);
        g = init_with_main_fso_botup_gram_word(pattern);
        EXPECT_NE(g, nullptr);
        add_templates("NP #c/0 ID/0 c#/0\nNPC #c/0 ID/0 c#/0\n");
    }
    ~grammar()
    {
        rm_botup_gram_word(g, 0);
        rm_alph_o(integers, 0);
        rm_alph_o(alph, 0);
    }
    grammar(const grammar &) = delete;
    grammar &operator=(const grammar &) = delete;

    // Category names NP (1) and NPC (2) as a numbering transducer over their own alphabet.
    void add_templates(const std::string &text)
    {
        alph_o *name_alph = new_alp_dic_d143_alph_o(10);
        alph_o *bands[2] = {name_alph, integers};
        fso *names = init_fso_from_model(2, bands, 1);
        names->count++;
        for (int i = 0; i < 3; i++)
            names->slots.addState(names);
        const uint32_t np[2] = {letter(name_alph, "NP"), 1}, npc[2] = {letter(name_alph, "NPC"), 2};
        names->slots.addTrans(names, 0, np, 1);
        names->slots.addTrans(names, 0, npc, 2);
        names->slots.setStateType(names, 1, FSO_FINAL);
        names->slots.setStateType(names, 2, FSO_FINAL);
        EXPECT_EQ(add_top_fsos_bugw(g, names, qv_test::stream_of(text)), 1);
        release(names);
    }

    fso *sentence(const std::vector<std::string> &words) const
    {
        alph_o *bands[2] = {alph, integers};
        return flat_lattice(bands, 2, words);
    }
};

}  // namespace bup_rtn_test
