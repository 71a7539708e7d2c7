// Suggestion runs: the phase loop over one borrowed word state, and the input automaton of
// a word with its case hypotheses. Every phase rebuilds the input in the word engine's one
// work automaton; nothing else is allocated per phase beyond the search's own scratch.
#include "zedaziz/speller/speller_suggest.h"

#include <algorithm>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_lt12.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggestions.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

// POSIX-locale classes, byte by byte: no locale is consulted.
bool posix_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool posix_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
unsigned char posix_to_lower(unsigned char c) { return posix_upper(c) ? static_cast<unsigned char>(c + 32) : c; }
unsigned char posix_to_upper(unsigned char c) { return posix_lower(c) ? static_cast<unsigned char>(c - 32) : c; }

bool word_all_upper(const unsigned char *w, size_t n, const accentuated_char *t)
{
    if (t != nullptr)
        return all_upper_acc_char(reinterpret_cast<const char *>(w), t) != 0;
    for (size_t i = 0; i < n; i++)
        if (!posix_upper(w[i]))
            return false;
    return true;
}

bool word_all_lower(const unsigned char *w, size_t n, const accentuated_char *t)
{
    if (t != nullptr)
        return all_lower_acc_char(reinterpret_cast<const char *>(w), t) != 0;
    for (size_t i = 0; i < n; i++)
        if (!posix_lower(w[i]))
            return false;
    return true;
}

bool byte_upper(unsigned char c, const accentuated_char *t)
{
    return t != nullptr ? t->capital[c] != 0 : posix_upper(c);
}

// The lower-case forms the table gives a capital; "" for none.
const unsigned char *lower_forms(unsigned char c, const accentuated_char *t)
{
    const char *forms = t->lower_forms != nullptr ? t->lower_forms[c] : nullptr;
    return reinterpret_cast<const unsigned char *>(forms != nullptr ? forms : "");
}

// addState gives the new state's number; a count that did not grow tells of no memory.
bool add_states(fso *f, uint32_t k)
{
    for (uint32_t i = 0; i < k; i++) {
        const uint32_t before = f->nb_states;
        f->slots.addState(f);
        if (f->nb_states != before + 1)
            return false;
    }
    return true;
}

struct input_builder {
    fso *f;
    uint32_t labels[3] = {0, 0, 0};

    void add(uint32_t from, unsigned char letter, float cost, uint32_t to)
    {
        uint32_t bits;
        memcpy(&bits, &cost, sizeof bits);
        labels[0] = letter;
        labels[1] = 0;
        labels[2] = bits;
        f->slots.addTrans(f, from, labels, to);
    }
};

// An all-capital word: a lower-case reading for one cost u, or an initial capital with the
// rest lowered for the same cost; from the third letter on each letter may be lowered free.
void all_upper_hypotheses(input_builder &b, const unsigned char *w, uint32_t n, const accentuated_char *t,
                          float u)
{
    if (t != nullptr) {
        // State n + i: i letters read in lower case; the last lower-case letter leads to n.
        auto lowered = [n](uint32_t i) { return i + 1 == n ? n : n + i + 1; };
        for (uint32_t i = 0; i < n; i++)
            for (const unsigned char *c = lower_forms(w[i], t); *c != 0; c++) {
                if (i == 0)
                    b.add(0, *c, u, lowered(0));
                if (i >= 1)
                    b.add(n + i, *c, 0.0f, lowered(i));
                if (i >= 2)
                    b.add(i, *c, 0.0f, i + 1);
            }
        if (n >= 2)
            for (const unsigned char *c = lower_forms(w[1], t); *c != 0; c++)
                b.add(1, *c, u, lowered(1));
        return;
    }
    b.add(0, posix_to_lower(w[0]), u, n == 1 ? 1 : n + 1);
    if (n >= 2) {
        b.add(n + 1, posix_to_lower(w[1]), 0.0f, 2);
        b.add(1, posix_to_lower(w[1]), u, 2);
        b.add(n + 1, w[1], 0.0f, 2);
    }
    for (uint32_t i = 2; i < n; i++)
        b.add(i, posix_to_lower(w[i]), 0.0f, i + 1);
}

// A lower-case word: its capitals (cost f on the first letter), and with a table the other
// lower-case forms of each letter's base letter (accent variants, cost a).
void all_lower_hypotheses(input_builder &b, const unsigned char *w, uint32_t n, const accentuated_char *t,
                          float f, float a)
{
    for (uint32_t i = 0; i < n; i++) {
        const float capital_cost = i == 0 ? f : 0.0f;
        if (t == nullptr) {
            b.add(i, posix_to_upper(w[i]), capital_cost, i + 1);
            continue;
        }
        const unsigned char base = t->strip[t->upper_accent[w[i]]];
        for (const unsigned char *c = lower_forms(base, t); *c != 0; c++)
            if (*c != w[i])
                b.add(i, *c, a, i + 1);
        const unsigned char upper = t->upper_accent[w[i]];
        if (upper != w[i])   // a letter with no capital would only repeat itself
            b.add(i, upper, capital_cost, i + 1);
    }
}

void mixed_hypotheses(input_builder &b, const unsigned char *w, uint32_t n, const accentuated_char *t)
{
    for (uint32_t i = 0; i < n; i++) {
        if (!byte_upper(w[i], t))
            continue;
        if (t == nullptr) {
            b.add(i, posix_to_lower(w[i]), 0.0f, i + 1);
            continue;
        }
        for (const unsigned char *c = lower_forms(w[i], t); *c != 0; c++)
            if (*c != w[i])
                b.add(i, *c, 0.0f, i + 1);
    }
}

void merge_and_clear(speller_word_state *state, const speller_phase *phase, uint32_t index)
{
    FILE *stream = get_speller_trace_stream();
    if (show_phase.load() != 0 && stream != nullptr) {
        fprintf(stream, "Suggestions for phase %d (unordered):\n", static_cast<int>(index));
        display_speller_suggestions(stream, state->phase_list);
    }
    merge_phase_suggestion(state, phase);
    clear_phase_speller_word_state(state);
}

}  // namespace

int make_case_hypothesis(speller_word_state *state, const char *word, const speller *sp, const speller_phase *phase)
{
    if (state == nullptr || state->engine == nullptr || state->engine->input == nullptr || word == nullptr ||
        phase == nullptr)
        return 0;
    const size_t length = strnlen(word, SPELLER_MAX_INPUT_WORD + 1);
    if (length > SPELLER_MAX_INPUT_WORD)
        return 0;
    fso *f = state->engine->input;
    const auto *w = reinterpret_cast<const unsigned char *>(word);
    const auto n = static_cast<uint32_t>(length);
    const accentuated_char *t = sp != nullptr ? sp->accents : nullptr;
    f->slots.clear(f);
    // The letters carry no phonetic labels until the labelling gives them.
    if (f->slots.props != nullptr) {
        props *p = f->slots.props(f);
        if (p != nullptr && p->dim >= 2)
            p->epsilon[1] = QV_NONE;
    }
    state->ends_with_stop = 0;
    state->first_capital = 0;
    state->all_capitals = 0;
    state->accented_capitals = 0;
    if (!add_states(f, n + 1))
        return 0;
    input_builder b{f};
    if (n == 0) {
        set_input_speller_word_state(state, f);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++)
        b.add(i, w[i], 0.0f, i + 1);
    f->slots.setStateType(f, n, FSO_FINAL);
    if (w[n - 1] == '.') {
        f->slots.setStateType(f, n - 1, FSO_FINAL);
        state->ends_with_stop = 1;
    }
    if (word_all_upper(w, n, t)) {
        state->all_capitals = 1;
        const uint32_t extra = t != nullptr && n > 2 ? n - 1 : 1;   // states n + 1 ...
        if (!add_states(f, extra))
            return 0;
        if (t != nullptr && has_accentuated_upper(word, t) != 0)
            state->accented_capitals = 1;
        all_upper_hypotheses(b, w, n, t, phase->upper_to_lower_cost);
    } else if (word_all_lower(w, n, t)) {
        all_lower_hypotheses(b, w, n, t, phase->first_letter_to_upper_weight, phase->accent_variant_cost);
    } else {
        state->first_capital = byte_upper(w[0], t) ? 1 : 0;
        if (t != nullptr && has_accentuated_upper(word, t) != 0)
            state->accented_capitals = 1;
        mixed_hypotheses(b, w, n, t);
    }
    set_input_speller_word_state(state, f);
    return 1;
}

int speller_input_preparation(speller_word_state *state, const char *word, const speller_phase *phase,
                              const speller *sp)
{
    if (make_case_hypothesis(state, word, sp, phase) == 0)
        return 0;
    if (phase->do_phonetics != 0)
        return apply_phonetic(state, sp, phase);
    return 1;
}

uint32_t phase_suggestion(speller_word_state *state, const char *word, uint32_t phase_index, speller *sp,
                          fso *search, uint32_t *states, editd_float_engine *editd)
{
    if (states != nullptr)
        *states = 0;
    if (sp == nullptr || sp->context == nullptr || phase_index >= sp->context->nb_phases ||
        sp->context->phases[phase_index] == nullptr)
        return 0;
    const speller_phase *phase = sp->context->phases[phase_index];
    if (speller_input_preparation(state, word, phase, sp) == 0)
        return 0;
    fso *dictionary = search != nullptr ? search : sp->search_fso;
    if (dictionary == nullptr)
        return 0;
    if (sp->germanic != 0)
        return suggestions_germanic_sp(state, dictionary, state->input, phase_index, sp, states, editd);
    return suggestions_sp(state, dictionary, state->input, phase_index, sp, states, editd);
}

// The search stops a phase at its maxstates - 1 entries; a queue smaller than that would
// drop cheap entries once full and lose suggestions, so both runs size it first. No run
// queues more entries than its exploration holds states, whatever a stored phase asks.
static void grow_queue_for_phases(speller_word_state *state, const speller_context *context)
{
    const uint32_t largest = std::min(maxstates_phase_speller_context(context), AT_LT12_MAX_STATES);
    if (largest > state->engine->queue.capacity)
        ensure_heap_size(&state->engine->queue, largest);
}

uint32_t internal_suggest_correction_speller(d_string *text, dl_tab *offsets, char separator, const char *word,
                                            speller *sp, fso *search, editd_float_engine *editd,
                                            speller_word_state *state)
{
    if (sp == nullptr || sp->context == nullptr || word == nullptr || state == nullptr || state->engine == nullptr)
        return 0;
    const speller_context *context = sp->context;
    // Without the word in the state the hooks and the capitals would follow the last word.
    if (update_with_word_word_state(state, word) == 0)
        return 0;
    grow_queue_for_phases(state, context);
    bool found = false;
    for (uint32_t i = 0; i < context->nb_phases; i++) {
        const speller_phase *phase = context->phases[i];
        if (phase == nullptr)
            continue;
        // After the first phase a fallback (not mandatory) runs only while nothing was found.
        if (i > 0 && found && phase->mandatory == 0)
            break;
        if (phase_suggestion(state, word, i, sp, search, nullptr, editd) != 0)
            found = true;
        merge_and_clear(state, phase, i);
    }
    return format_speller_suggestions(text, offsets, nullptr, separator, state->accumulated,
                                      context->max_suggestions, context->global_threshold);
}

uint32_t internal_suggest_correction_with_cost_speller(d_string *text, dl_tab *offsets, df_tab *costs,
                                                       char separator, const char *word, speller *sp, fso *search,
                                                       editd_float_engine *editd, speller_word_state *state)
{
    if (sp == nullptr || sp->context == nullptr || word == nullptr || state == nullptr || state->engine == nullptr)
        return 0;
    const speller_context *context = sp->context;
    if (update_with_word_word_state(state, word) == 0)
        return 0;
    grow_queue_for_phases(state, context);
    for (uint32_t i = 0; i < context->nb_phases; i++) {
        const speller_phase *phase = context->phases[i];
        if (phase == nullptr)
            continue;
        phase_suggestion(state, word, i, sp, search, nullptr, editd);
        merge_and_clear(state, phase, i);
    }
    return format_speller_suggestions(text, offsets, costs, separator, state->accumulated, context->max_suggestions,
                                      context->global_threshold);
}
