// A speller record made by hand around a small two-band dictionary, with one borrowed word
// state and engine, for the search and the suggestion runs. Words are given with an
// optional phonetic code of the same length ('-' silent).
#pragma once

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/mul_l4.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggestions.h"
#include "zedaziz/speller/speller_word_state.h"

namespace speller_search_test {

constexpr uint32_t SILENT = '-';   // phonetic epsilon of both automata in these tests

struct dictionary_word {
    std::string letters;
    std::string code;   // empty: each letter is its own phonetic letter
};

inline fso *make_dictionary(const std::vector<dictionary_word> &words)
{
    fso *d = mul_l4_to_fsobject(init_mul_l4(10, 2));
    d->slots.props(d)->epsilon[1] = SILENT;
    void *t = d->slots.getTransX(d);
    uint32_t buffer[2];
    for (const dictionary_word &w : words) {
        std::vector<uint32_t> path;
        for (size_t i = 0; i < w.letters.size(); i++) {
            path.push_back(static_cast<unsigned char>(w.letters[i]));
            path.push_back(static_cast<unsigned char>(w.code.empty() ? w.letters[i] : w.code[i]));
        }
        path.push_back(QV_END_OF_LIST);
        add_path_tree_fso_buff(d, 0, path.data(), FSO_FINAL, t, buffer);
    }
    d->slots.freeTransX(d, t);
    return d;
}

// One input letter: letter, phonetic letter, case weight.
struct input_letter {
    unsigned char letter;
    unsigned char phonetic;
    float weight;
};

inline std::vector<input_letter> plain_input(const std::string &word, const std::vector<float> &weights = {})
{
    std::vector<input_letter> in;
    for (size_t i = 0; i < word.size(); i++)
        in.push_back({static_cast<unsigned char>(word[i]), 0, i < weights.size() ? weights[i] : 0.0f});
    return in;
}

struct search_fixture {
    speller sp{};
    speller_word_state *state = nullptr;
    speller_word_engine *engine = nullptr;
    fso *dictionary = nullptr;

    search_fixture()
    {
        sp.context = init_speller_context();
        state = init_speller_word_state();
        engine = new_speller_word_engine();
        state->engine = engine;
        sp.initial_state = 0;
    }
    ~search_fixture()
    {
        state->engine = nullptr;
        free_speller_word_state(state);
        free_speller_word_engine(engine);
        free_speller_context(sp.context);   // with its phases
        if (dictionary != nullptr)
            rm_fsobject(dictionary);
    }
    search_fixture(const search_fixture &) = delete;
    search_fixture &operator=(const search_fixture &) = delete;

    // A phase with every operation off, identity on, no threshold window to speak of.
    speller_phase *phase(uint32_t index = 0)
    {
        while (sp.context->nb_phases <= index || sp.context->phases[index] == nullptr) {
            speller_phase *p = init_speller_phase();
            p->threshold = 100.0f;
            p->do_identity = 1;
            set_phase_speller_context(sp.context, p, sp.context->nb_phases);
        }
        return sp.context->phases[index];
    }

    void set_input(const std::vector<input_letter> &letters, uint32_t input_epsilon = QV_NONE)
    {
        fso *f = engine->input;
        f->slots.clear(f);
        for (size_t s = 0; s <= letters.size(); s++)
            f->slots.addState(f);
        for (size_t i = 0; i < letters.size(); i++) {
            uint32_t bits;
            memcpy(&bits, &letters[i].weight, sizeof bits);
            const uint32_t labels[3] = {letters[i].letter, letters[i].phonetic, bits};
            f->slots.addTrans(f, static_cast<uint32_t>(i), labels, static_cast<uint32_t>(i + 1));
        }
        f->slots.setStateType(f, static_cast<uint32_t>(letters.size()), FSO_FINAL);
        f->slots.props(f)->epsilon[1] = input_epsilon;
        set_input_speller_word_state(state, f);
    }

    // The phase list after one search, as (word, cost) pairs by ascending cost.
    std::vector<std::pair<std::string, float>> search(const std::string &word, uint32_t index = 0,
                                                      bool germanic = false, uint32_t *states = nullptr)
    {
        strcpy_d_string(state->word, word.c_str());
        clear_speller_suggestions(state->phase_list);
        uint32_t explored = 0;
        if (germanic)
            suggestions_germanic_sp(state, dictionary, state->input, index, &sp, &explored, nullptr);
        else
            suggestions_sp(state, dictionary, state->input, index, &sp, &explored, nullptr);
        if (states != nullptr)
            *states = explored;
        std::vector<std::pair<std::string, float>> out;
        const speller_suggestions *list = state->phase_list;
        const bool sorted = list->order_state == static_cast<int32_t>(SUGGESTIONS_INDEX_SORTED);
        for (uint32_t i = 0; i < list->nb_solutions; i++) {
            const speller_suggestion *s = sorted ? list->index[i] : &list->items[i];
            out.emplace_back(get_buff_d_string(s->word), s->cost);
        }
        return out;
    }
};

// The transitions of an automaton's states as (from, letter, cost, to), cost read from band 2.
inline std::set<std::tuple<uint32_t, unsigned char, float, uint32_t>> input_transitions(fso *f)
{
    std::set<std::tuple<uint32_t, unsigned char, float, uint32_t>> out;
    void *t = f->slots.getTransX(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t)) {
            uint32_t labels[3];
            f->slots.labelsX(f, labels, x);
            float cost;
            memcpy(&cost, &labels[2], sizeof cost);
            out.emplace(s, static_cast<unsigned char>(labels[0]), cost, f->slots.arrStateX(f, x));
        }
    f->slots.freeTransX(f, t);
    return out;
}

}  // namespace speller_search_test
