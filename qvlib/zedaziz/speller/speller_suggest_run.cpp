// The runs that borrow the speller's word state for one word and give it back.
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_suggest.h"

// Wraps the internal suggestion runs, with and without costs, in a loan of the speller's word
// state: borrow it, run one word with it, give it back, return the count. A null state ends the
// call with 0, and nothing is released then.
uint32_t suggest_correction_speller(d_string *text, dl_tab *offsets, char separator, const char *word, speller *sp,
                                    fso *search, editd_float_engine *editd)
{
    if (sp == nullptr || sp->context == nullptr || word == nullptr)
        return 0;
    speller_word_state *state = get_speller_word_state(sp);
    if (state == nullptr)
        return 0;
    const uint32_t n = internal_suggest_correction_speller(text, offsets, separator, word, sp, search, editd, state);
    release_speller_word_state(sp);
    return n;
}

uint32_t suggest_correction_with_cost_speller(d_string *text, dl_tab *offsets, df_tab *costs, char separator,
                                              const char *word, speller *sp, fso *search, editd_float_engine *editd)
{
    if (sp == nullptr)
        return 0;
    speller_word_state *state = get_speller_word_state(sp);
    if (state == nullptr)
        return 0;
    const uint32_t n =
        internal_suggest_correction_with_cost_speller(text, offsets, costs, separator, word, sp, search, editd, state);
    // Pairs with the successful borrow above; without it the state would stay lent and later runs
    // on this speller would get 0.
    release_speller_word_state(sp);
    return n;
}
