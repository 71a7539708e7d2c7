// The morphological word splitter: tokens of a file's lines turned into canonical forms,
// tags or stems, one result a call, and its word_spitter_o shell.
#include "qvmrph/word_spitter_morph.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/porter_stemmer.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/word_spitter.h"

namespace {

// Uses of the dictionary: a per-language one is freed by rm_mdic whatever its count, so the
// spitter neither takes nor gives back a use of it.
bool shares_mdic(const mdic *md)
{
    return md != nullptr && md->kind == 0 && md->owner == 0;
}

// The number of NUL-terminated strings the operation left in results.
uint32_t count_results(const d_string *results)
{
    const char *bytes = get_buff_d_string(results);
    const uint64_t length = last_c_d_string(results);
    uint32_t n = 0;
    for (uint64_t i = 0; i < length; i++)
        if (bytes[i] == '\0')
            n++;
    return n;
}

// The token's results into results; their number.
uint32_t compute_results(word_spitter_morph *w, const char *text)
{
    clear_d_string(w->results);
    if (w->mdic == nullptr && (w->mode == WSPM_CANONICAL || w->mode == WSPM_TAGS))
        return 0;
    switch (w->mode) {
    case WSPM_CANONICAL:
        if (get_can_mdic(w->results, text, w->mdic, '\0', w->scratch) == 0)
            return 0;
        return count_results(w->results);
    case WSPM_TAGS:
        if (get_pps_mdic(w->results, text, w->mdic, '\0', w->scratch) == 0)
            return 0;
        return count_results(w->results);
    case WSPM_CHECKED_STEM:
    case WSPM_STEM:
        get_stem(w->results, text, w->mdic, 0, w->scratch, w->mode == WSPM_CHECKED_STEM ? 1 : 0);
        return 1;
    default:
        return 0;
    }
}

// The first result of the next token with results, reading lines as needed; null (and the
// end state) at the end of the input. A token without results gives way to the next one of
// its line, so an unlisted word does not hide the rest of the line.
const char *next_token_results(word_spitter_morph *w)
{
    const uint64_t refused = qv_refused_allocations();
    for (;;) {
        token *t = nullptr;
        if (w->state == WSPM_IN_LINE)
            t = next_token_tokenizer_o(w->tokenizer, w->token, get_buff_d_string(w->line));
        while (t == nullptr && qv_refused_allocations() == refused) {
            if (!d_string_fgets(w->line, w->file)) {
                w->state = WSPM_AT_END;
                return nullptr;
            }
            t = first_token_tokenizer_o(w->tokenizer, w->token, get_buff_d_string(w->line));
        }
        // A string that could not grow ends the words (the memory error already raised)
        // rather than going on without part of the input.
        if (qv_refused_allocations() != refused) {
            w->state = WSPM_AT_END;
            return nullptr;
        }
        w->state = WSPM_IN_LINE;
        const uint32_t r = compute_results(w, f_token_word(t));
        if (qv_refused_allocations() != refused) {
            w->state = WSPM_AT_END;
            return nullptr;
        }
        if (r == 0)
            continue;
        const char *first = get_buff_d_string(w->results);
        if (r > 1) {
            w->results_left = r - 1;
            w->result_pos = static_cast<uint32_t>(strlen(first) + 1);
            w->state = WSPM_RESULTS;
        }
        return first;
    }
}

}  // namespace

word_spitter_morph *init_word_spitter_morph()
{
    auto *w = static_cast<word_spitter_morph *>(qv_alloc0(sizeof(word_spitter_morph)));
    if (w == nullptr)
        return nullptr;
    w->line = init_d_string(WSPM_LINE_ROOM);
    if (w->line == nullptr) {
        qv_free(w);
        return nullptr;
    }
    w->state = WSPM_NEW;
    return w;
}

word_spitter_morph *init_word_spitter_morph_from_tokenizer_o_file(tokenizer_o *tk, FILE *file, mdic *md, int32_t mode)
{
    if (tk == nullptr || file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "A word splitter needs a tokenizer and a file.");
        return nullptr;
    }
    word_spitter_morph *w = init_word_spitter_morph();
    if (w == nullptr)
        return nullptr;
    w->results = init_d_string(WSPM_RESULT_ROOM);
    w->scratch = init_d_string(WSPM_RESULT_ROOM);
    w->token = getToken_tokenizer_o(tk);
    if (w->results == nullptr || w->scratch == nullptr || w->token == nullptr) {
        if (w->token != nullptr)
            rmToken_tokenizer_o(tk, w->token, 0);
        w->token = nullptr;
        rm_word_spitter_morph(w, 0);
        return nullptr;
    }
    w->tokenizer = tk;
    if (tk->owner == 0)
        tk->count++;
    w->mdic = md;
    if (shares_mdic(md))
        md->count++;
    w->file = file;
    w->mode = mode;
    w->state = WSPM_AT_START;
    return w;
}

const char *spit_word_spitter_morph(word_spitter_morph *w)
{
    switch (w->state) {
    case WSPM_AT_START:
    case WSPM_IN_LINE:
        return next_token_results(w);
    case WSPM_RESULTS: {
        const char *result = get_buff_d_string(w->results) + w->result_pos;
        if (w->results_left > 1) {
            w->results_left--;
            w->result_pos += static_cast<uint32_t>(strlen(result) + 1);
        } else {
            w->results_left = 0;
            w->state = WSPM_IN_LINE;
        }
        return result;
    }
    default:
        return nullptr;
    }
}

void restart_wsp_morph(word_spitter_morph *w)
{
    if (w->file == nullptr)
        return;
    // Without a successful move the next words would come from the middle of the file.
    if (!rewind_word_file(w->file)) {
        w->state = WSPM_AT_END;
        return;
    }
    w->results_left = 0;
    w->state = WSPM_AT_START;
}

void rm_word_spitter_morph(word_spitter_morph *w, int32_t owner)
{
    if (w == nullptr)
        return;
    if (w->count > 1) {
        if (owner == w->owner)
            w->count--;
        return;
    }
    rm_tokenizer_token_wsp(w->tokenizer, w->token, owner);
    free_d_string(w->results);
    free_d_string(w->scratch);
    if (shares_mdic(w->mdic))
        rm_mdic(w->mdic, 0);
    free_d_string(w->line);
    qv_free(w);
}

// ---------------------------------------------------------------------------------------
// The shell.

using morph_kind =
    word_spitter_o_kind<word_spitter_morph, WSP_MORPH, spit_word_spitter_morph, restart_wsp_morph, rm_word_spitter_morph>;

const char *spitO_word_spitter_morph(word_spitter_o *w)
{
    return morph_kind::spit(w);
}

void restartO_word_spitter_morph(word_spitter_o *w)
{
    morph_kind::restart(w);
}

void rmO_word_spitter_morph(word_spitter_o *w, int32_t owner)
{
    morph_kind::rm(w, owner);
}

word_spitter_o *init_word_spitter_o_word_spitter_morph()
{
    return morph_kind::init();
}

word_spitter_o *word_spitter_morph_to_word_spitter_o(word_spitter_morph *record)
{
    return morph_kind::over(record);
}
