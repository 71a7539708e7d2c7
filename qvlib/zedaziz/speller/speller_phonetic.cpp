// Phonetic labelling of a word's input automaton before a phonetic phase: every transition
// gets, on band 1, the code symbol of the letter position it reads.
#include <cstring>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

constexpr uint32_t PHONETIC_BAND = 1;

// Covers ASCII alone and ignores the locale: 'A' (65) becomes 'a' (97), and the bytes of
// multi-byte letters pass unchanged.
unsigned char posix_tolower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The automaton being labelled: the word state's, else the one its engine fills.
fso *input_of(const speller_word_state *state)
{
    if (state->input != nullptr)
        return state->input;
    return state->engine != nullptr ? state->engine->input : nullptr;
}

} // namespace

// Lowers the word into engine->word_code, has the gene map write its phonetic code into
// engine->code, then labels the automaton from that code. A failure before the last step returns 0
// with the automaton untouched.
int apply_phonetic(speller_word_state *state, const speller *speller, const speller_phase *phase)
{
    speller_word_engine *engine = state->engine;
    if (engine == nullptr || speller == nullptr || speller->core == nullptr || speller->core->gene_map == nullptr)
        return 0;
    d_string *lowered = engine->word_code;
    const char *word = get_buff_d_string(state->word);
    const uint64_t length = last_c_d_string(state->word);
    clear_d_string(lowered);
    if (!d_string_adjust_size(lowered, length + 1))
        return 0;
    // The pointer is fetched after the resize, which may move the buffer.
    char *out = get_buff_d_string(lowered);
    for (uint64_t i = 0; i < length; i++)
        out[i] = static_cast<char>(posix_tolower(static_cast<unsigned char>(word[i])));
    out[length] = 0;
    // The bytes were written straight into the buffer, so the string has to be told its length.
    set_last_char_pos_d_string(lowered, length);
    if (!apply_to_string_gene_map_fso(engine->code, out, speller->core->gene_map, 1, engine->transducer_scratch))
        return 0;
    return apply_basic_phonetic(state, get_buff_d_string(engine->code), speller, phase);
}

// Walks the states once in number order, giving each a depth one above that of the state that
// first reached it. A state still at 0 when its turn comes is skipped, so the labelling relies on
// transitions leading from lower to higher state numbers.
int apply_basic_phonetic(speller_word_state *state, const char *code, const speller *speller, const speller_phase *)
{
    fso *input = input_of(state);
    if (input == nullptr || state->engine == nullptr || code == nullptr || input->slots.chgLabelX == nullptr)
        return 0;
    const uint32_t n = input->nb_states;
    const uint64_t code_length = strlen(code);
    dl_tab *depths = state->engine->integers;
    clear_dl_tab(depths);
    if (n > 0 && !dl_tab_adjust_size(depths, n))
        return 0;
    int32_t *depth = get_pointer_dl_tab(depths);
    // Threshold telling finished states from waiting ones in the same table. Waiting depths run
    // from 1 to n at most, so they stay below n + 10.
    const uint64_t visited = static_cast<uint64_t>(n) + 10;
    fso_trans_iterator cursor(input);
    if (!cursor.ok())
        return 0;
    // State 0 is the start. Depths begin at 1 because 0 means not reached, so a transition leaving
    // depth d reads code[d - 1].
    if (n > 0)
        depth[0] = 1;
    for (uint32_t i = 0; i < n; i++) {
        const int64_t d = depth[i];
        if (d == 0 || static_cast<uint64_t>(d) >= visited)
            continue;
        for (void *t = cursor.first(i); t != nullptr; t = cursor.next()) {
            const uint32_t target = input->slots.arrStateX(input, t);
            // The first depth given to a state stands: a later path of another length, or a loop
            // back, does not change it.
            if (target < n && depth[target] == 0)
                depth[target] = static_cast<int32_t>(d + 1);
            // A code shorter than the paths leaves the deeper letters as they were.
            if (static_cast<uint64_t>(d - 1) < code_length)
                input->slots.chgLabelX(input, t, PHONETIC_BAND,
                                       static_cast<unsigned char>(code[static_cast<uint64_t>(d - 1)]));
        }
        // Marks the state finished: with n 5 and d 1 this stores 15, exactly the visited
        // threshold.
        depth[i] = static_cast<int32_t>(d + n + 9);
    }
    props *own = input->slots.props(input);
    if (speller != nullptr && speller->core != nullptr && speller->core->main_fso != nullptr && own != nullptr) {
        fso *main = speller->core->main_fso;
        const props *dictionary = main->slots.props != nullptr ? main->slots.props(main) : nullptr;
        // Band 1 now holds code symbols, so its epsilon must be the one the dictionary uses on
        // that band. Automata with a single band are left alone, and the labelling still counts as
        // done.
        if (dictionary != nullptr && dictionary->dim > PHONETIC_BAND && own->dim > PHONETIC_BAND)
            own->epsilon[PHONETIC_BAND] = dictionary->epsilon[PHONETIC_BAND];
    }
    return 1;
}

// Drops every '-' in place: "a-b--c" becomes "abc". The write position never passes the read
// position, so no second buffer is needed.
void remove_epsilon_string(char *text)
{
    char *to = text;
    for (const char *from = text; *from != 0; from++)
        if (*from != '-')
            *to++ = *from;
    *to = 0;
}
