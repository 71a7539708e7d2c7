// Support of the bottom-up word grammar tests: the fixture's grammars made in a test
// suite, and readable descriptions of automata, sets and grammars.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_set.h"
#include "qvfs/core/fso.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tests/botup_gram_word_fixture.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace bugw_test {

// A label of band b: its text, or its number on an integer band.
inline std::string label_text(fso *f, uint32_t b, uint32_t letter, d_string *text)
{
    alph_o *a = f->slots.getAlph(f, b);
    if (a == nullptr || get_object_type_alph_o(a) == ALPH_INT)
        return std::to_string(letter);
    clear_d_string(text);
    if (getDString_alph_o(a, text, letter) != 1)
        return "?" + std::to_string(letter);
    return std::string(get_buff_d_string(text), last_c_d_string(text));
}

// The transitions of one state, sorted, after its "[s,type]", and the line's end.
inline void append_state_line(std::string &out, std::vector<std::string> &items)
{
    std::sort(items.begin(), items.end());
    for (const std::string &item : items)
        out += " " + item;
    out += "\n";
}

// Each state in order as "[s,type]" followed by its sorted transitions "label|label->target".
inline std::string described(fso *f)
{
    if (f == nullptr)
        return "(null)";
    const uint32_t dim = f->slots.spaceDim(f);
    std::vector<uint32_t> letters(dim);
    std::string out;
    d_string *text = init_d_string(16);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out += "[" + std::to_string(s) + "," + std::to_string(f->slots.stateType(f, s)) + "]";
        std::vector<std::string> items;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, letters.data(), t);
            std::string item;
            for (uint32_t b = 0; b < dim; b++)
                item += (b > 0 ? "|" : "") + label_text(f, b, letters[b], text);
            items.push_back(item + "->" + std::to_string(f->slots.arrStateX(f, t)));
        }
        append_state_line(out, items);
    }
    free_d_string(text);
    return out;
}

// The states reachable from 0, in state order, described as above: for representations
// whose states are not numbered 0, 1, ... (the compact directed form numbers them by base).
inline std::string walked(fso *f)
{
    if (f == nullptr)
        return "(null)";
    std::vector<uint32_t> seen{0};
    {
        fso_trans_iterator it(f);
        for (size_t i = 0; i < seen.size(); i++)
            for (void *t = it.first(seen[i]); t != nullptr; t = it.next()) {
                const uint32_t to = f->slots.arrStateX(f, t);
                if (std::find(seen.begin(), seen.end(), to) == seen.end())
                    seen.push_back(to);
            }
    }
    std::sort(seen.begin(), seen.end());
    std::string out;
    d_string *text = init_d_string(16);
    fso_trans_iterator it(f);
    for (uint32_t s : seen) {
        out += "[" + std::to_string(s) + "," + std::to_string(f->slots.stateType(f, s)) + "]";
        std::vector<std::string> items;
        for (void *t = it.first(s); t != nullptr; t = it.next())
            items.push_back(label_text(f, 0, f->slots.labelX(f, t, 0), text) + "->" +
                            std::to_string(f->slots.arrStateX(f, t)));
        append_state_line(out, items);
    }
    free_d_string(text);
    return out;
}

// Member i of a set, described; "" for an absent member.
inline std::string member(fso_set *set, uint32_t i)
{
    if (set == nullptr || set->combined == nullptr)
        return "";
    fso *dst = init_fso_from_fso_model(set->combined, 1);
    std::string out = cp_fso_fso_set(dst, set, i) == 1 ? described(dst) : "";
    rm_fsobject(dst);
    return out;
}

// Every member of a set, "#i" then its description.
inline std::string members(fso_set *set)
{
    std::string out;
    for (uint32_t i = 0; set != nullptr && i < set->length; i++)
        out += "#" + std::to_string(i) + "\n" + member(set, i);
    return out;
}

// What a grammar answers, for comparing a copy with its original.
inline std::string answers(botup_gram_word *g)
{
    std::string out = "state " + std::to_string(g->state) + " id " + std::to_string(g->id_letter) + "\n";
    out += "alph " + std::string(g->alph != nullptr ? "yes" : "no") + "\n";
    out += "main\n" + (g->main != nullptr ? walked(g->main) : std::string("none\n"));
    out += "top\n" + members(g->top) + "sub\n" + members(g->sub);
    out += "wdic " + std::string(g->wdic != nullptr ? "yes" : "no") + "\n";
    return out;
}

class BotupGramWordTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }

    void SetUp() override { names = names_fso("AP\nNP\nVP\n"); }
    void TearDown() override { rm_fsobject(names); }

    // A grammar over the pattern automaton with these top (and sub) templates.
    botup_gram_word *grammar(const std::string &top, const std::string &sub = "")
    {
        botup_gram_word *g = sample_grammar(names, top, sub);
        EXPECT_NE(g, nullptr);
        return g;
    }

    fso *names = nullptr;
};

}  // namespace bugw_test
