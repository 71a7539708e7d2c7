// cstspeller_result: the suggestions of a context-sensitive match, their access and display.
#include "zedaziz/cstspeller/cstspeller_result.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

// Keeps the suggestions of a match in parallel tables that share one index, with nb_suggestions as
// the sole mark of how many entries count. Adding fills the slot after the last entry and then
// raises the count; the getters check their index against that count before they read a table.
// Clearing resets the count, so the tables can be refilled by the next match. The struct also
// carries a use count and an owner id, and both decide whether a release frees it.
cstspeller_result *init_cstspeller_result()
{
    auto *r = static_cast<cstspeller_result *>(qv_alloc0(sizeof(cstspeller_result)));
    if (r == nullptr)
        return nullptr;
    r->token_spans = init_dl_tab(16);
    r->char_spans = init_dl_tab(16);
    r->input_words = init_d_strings(16);
    r->suggested_words = init_d_strings(16);
    r->confidences = init_df_tab(16);
    r->scratch = init_d_string(16);
    if (r->token_spans == nullptr || r->char_spans == nullptr || r->input_words == nullptr ||
        r->suggested_words == nullptr || r->confidences == nullptr || r->scratch == nullptr) {
        // The zeroed struct has owner 0 and count 0, so passing its own owner gets past the owner
        // test and frees at once whatever was allocated.
        rm_cstspeller_result(r, r->owner);
        return nullptr;
    }
    return r;
}

// Drops one use, and frees the tables with the last one. A count of 2 falls to 1 and the next call
// frees; counts of 0 and 1 both free, so a fresh result needs no use registered first.
void rm_cstspeller_result(cstspeller_result *r, int32_t owner)
{
    if (r == nullptr || owner != r->owner)
        return;
    if (r->count >= 2) {
        r->count--;
        return;
    }
    free_dl_tab(r->token_spans);
    free_dl_tab(r->char_spans);
    rm_d_strings(r->input_words, 0);
    rm_d_strings(r->suggested_words, 0);
    free_df_tab(r->confidences);
    free_d_string(r->scratch);
    qv_free(r);
}

void clear_cstspeller_result(cstspeller_result *r)
{
    if (r == nullptr)
        return;
    // The span and confidence tables keep their old numbers; with the count at 0 the getters
    // refuse to read them, and later additions overwrite them.
    r->nb_suggestions = 0;
    clear_d_strings(r->input_words);
    clear_d_strings(r->suggested_words);
    // clear_d_string gives back a heap buffer of a million bytes or more, a pooled one never.
    clear_d_string(r->scratch);
}

uint32_t add_suggestion_cstspeller_result(cstspeller_result *r, uint32_t first_token, uint32_t next_token,
                                          int32_t char_start, int32_t char_end, const char *input_word,
                                          const char *suggested_word, float confidence)
{
    // A null argument gives the same QV_NONE as a failed store.
    if (r == nullptr || input_word == nullptr || suggested_word == nullptr)
        return QV_NONE;
    // Spans take two slots per suggestion: suggestion 3 has its start at 6 and its end at 7.
    const uint32_t n = r->nb_suggestions;
    if (set_at_dl_tab(r->token_spans, 2 * n, static_cast<int32_t>(first_token)) == nullptr ||
        set_at_dl_tab(r->token_spans, 2 * n + 1, static_cast<int32_t>(next_token)) == nullptr ||
        set_at_dl_tab(r->char_spans, 2 * n, char_start) == nullptr ||
        set_at_dl_tab(r->char_spans, 2 * n + 1, char_end) == nullptr ||
        set_at_d_strings(r->input_words, n, input_word) == 0 ||
        set_at_d_strings(r->suggested_words, n, suggested_word) == 0 ||
        set_at_df_tab(r->confidences, n, confidence) == nullptr)
        return QV_NONE;
    // The count moves after every store has succeeded. A store that fails halfway leaves entry n
    // outside the count, and the next addition writes over it.
    r->nb_suggestions = n + 1;
    return n;
}

uint32_t get_nb_suggestions_cstspeller_result(const cstspeller_result *r)
{
    return r != nullptr ? r->nb_suggestions : 0;
}

// A null output pointer is skipped, so a caller can ask for part of the spans, as
// get_char_pos_cstspeller_result does.
int get_pos_cstspeller_result(const cstspeller_result *r, uint32_t n, int32_t *char_start, int32_t *char_end,
                              int32_t *first_token, int32_t *next_token)
{
    if (r == nullptr || n >= r->nb_suggestions)
        return 0;
    if (char_start != nullptr)
        *char_start = get_at_dl_tab(r->char_spans, 2 * n);
    if (char_end != nullptr)
        *char_end = get_at_dl_tab(r->char_spans, 2 * n + 1);
    if (first_token != nullptr)
        *first_token = get_at_dl_tab(r->token_spans, 2 * n);
    if (next_token != nullptr)
        *next_token = get_at_dl_tab(r->token_spans, 2 * n + 1);
    return 1;
}

int get_char_pos_cstspeller_result(const cstspeller_result *r, uint32_t n, int32_t *char_start, int32_t *char_end)
{
    return get_pos_cstspeller_result(r, n, char_start, char_end, nullptr, nullptr);
}

const char *get_input_word_cstspeller_result(const cstspeller_result *r, uint32_t n)
{
    // The count is the limit here, not the table size, because a failed addition can leave a word
    // stored past the last valid entry.
    if (r == nullptr || n >= r->nb_suggestions)
        return nullptr;
    return get_at_d_strings(nullptr, r->input_words, n);
}

const char *get_suggested_word_cstspeller_result(const cstspeller_result *r, uint32_t n)
{
    if (r == nullptr || n >= r->nb_suggestions)
        return nullptr;
    return get_at_d_strings(nullptr, r->suggested_words, n);
}

// A return of 0 can mean an index out of range or a stored confidence of 0; compare n with the
// count to tell them apart.
float get_confidence_suggestion_cstspeller_result(const cstspeller_result *r, uint32_t n)
{
    if (r == nullptr || n >= r->nb_suggestions)
        return 0.0f;
    float confidence = 0.0f;
    get_df_tab(r->confidences, n, &confidence);
    return confidence;
}

int display_cstspeller_result(FILE *out, const cstspeller_result *r)
{
    if (out == nullptr || r == nullptr)
        return 0;
    bool ok = fprintf(out, "nb suggesstions: %d\n", static_cast<int>(r->nb_suggestions)) >= 0;
    // The first failed write ends the loop.
    for (uint32_t n = 0; n < r->nb_suggestions && ok; n++)
        ok = fprintf(out, "INPUT:%d[%d-%d]:%s [SUGGESSTION:%s (SCORE:%8.3f)]\n", static_cast<int>(n),
                     get_at_dl_tab(r->char_spans, 2 * n), get_at_dl_tab(r->char_spans, 2 * n + 1),
                     get_input_word_cstspeller_result(r, n), get_suggested_word_cstspeller_result(r, n),
                     static_cast<double>(get_confidence_suggestion_cstspeller_result(r, n))) >= 0;
    // The stream's error flag counts too, so an error left on it from before this call also gives
    // 0.
    return ok && !ferror(out) ? 1 : 0;
}

int display_cstspeller_result_std(const cstspeller_result *r, FILE *console)
{
    return display_cstspeller_result(console, r);
}
