// speller_word_state: the word being corrected, its case flags, its progress through the
// phases and its three suggestion lists.
#include "zedaziz/speller/speller_word_state.h"

#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "zedaziz/speller/speller_suggestions.h"

// Keeps what is known about one word under correction and carries it through the phases.
// update_with_word_word_state starts a word, clear_phase_speller_word_state drops one phase's
// results while keeping the merged ones, and clear_word_state empties the word together with the
// engine in use. The state owns its string and its three lists, holds a use of the input
// automaton, and merely refers to the engine.
speller_word_state *init_speller_word_state()
{
    auto *state = static_cast<speller_word_state *>(qv_alloc0(sizeof(speller_word_state)));
    if (state == nullptr)
        return nullptr;
    state->progress = WORD_STATE_NO_SUGGESTIONS;
    state->word = init_d_string(100);
    state->accumulated = init_speller_suggestions();
    state->phase_list = init_speller_suggestions();
    state->spare = init_speller_suggestions();
    if (state->word == nullptr || state->accumulated == nullptr || state->phase_list == nullptr ||
        state->spare == nullptr) {
        free_speller_word_state(state);
        return nullptr;
    }
    return state;
}

// The old suggestions go before the copy, so a 0 return does not bring them back. The input
// automaton and the case flags are left as they were.
int update_with_word_word_state(speller_word_state *state, const char *word)
{
    state->progress = WORD_STATE_NO_SUGGESTIONS;
    clear_speller_suggestions(state->accumulated);
    clear_speller_suggestions(state->phase_list);
    return strcpy_d_string(state->word, word);
}

// The new automaton's use is taken before the old one is given back, and setting the same
// automaton again changes no count.
void set_input_speller_word_state(speller_word_state *state, fso *input)
{
    if (state->input == input)
        return;
    if (input != nullptr && input->owner == 0)
        input->count++;
    if (state->input != nullptr && state->input->slots.rmO != nullptr)
        state->input->slots.rmO(state->input, 0);
    state->input = input;
}

void clear_phase_speller_word_state(speller_word_state *state)
{
    state->ends_with_stop = 0;
    state->first_capital = 0;
    state->all_capitals = 0;
    state->accented_capitals = 0;
    clear_speller_suggestions(state->phase_list);
    // Progress steps back by one search: 3 becomes 2, as merged suggestions remain, and 1 becomes
    // 0. Values 0 and 2 stay.
    if (state->progress == static_cast<int32_t>(WORD_STATE_MERGED_SEARCHED))
        state->progress = WORD_STATE_MERGED;
    else if (state->progress == static_cast<int32_t>(WORD_STATE_SEARCHED))
        state->progress = WORD_STATE_NO_SUGGESTIONS;
}

void clear_word_state(speller_word_state *state)
{
    if (state->engine != nullptr)
        clear_phase_speller_word_engine(state->engine);
    clear_speller_suggestions(state->phase_list);
    clear_speller_suggestions(state->accumulated);
    clear_d_string(state->word);
    state->progress = WORD_STATE_NO_SUGGESTIONS;
}

void rm_speller_word_state(speller_word_state *state, int32_t owner)
{
    if (state == nullptr)
        return;
    if (state->count >= 2) {
        if (state->owner == owner)
            state->count--;
        return;
    }
    free_speller_word_state(state);
}

void free_speller_word_state(speller_word_state *state)
{
    if (state == nullptr)
        return;
    free_speller_suggestions(state->accumulated);
    free_speller_suggestions(state->phase_list);
    free_speller_suggestions(state->spare);
    free_d_string(state->word);
    // Must come before the state's memory goes, as it reads the state to give back the automaton.
    // The engine is left to its holder.
    set_input_speller_word_state(state, nullptr);
    qv_free(state);
}

int assert_struct_word_state(const speller_word_state *state)
{
    assert_struct_speller_suggestions(state->accumulated);
    assert_struct_speller_suggestions(state->phase_list);
    assert_struct_speller_suggestions(state->spare);
    return 1;
}
