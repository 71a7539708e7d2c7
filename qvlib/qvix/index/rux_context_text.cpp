// rux_context: the string forms of a context: its sentence with the written forms restored,
// the trace form that shows where concepts start, entities, and the display form.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_context.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"

namespace {

// The word of a term id; empty when the index has no word table or the id has no text.
const char *word_of(const rux *index, uint32_t id)
{
    // Turning null into "" lets callers hand the result straight to string appends and %s.
    const char *word = index != nullptr && index->alph != nullptr ? get_string_rux_alph(index->alph, id) : nullptr;
    return word != nullptr ? word : "";
}

uint32_t term_at(const rux_context *c, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(c->tokens, i));
}

// Appends the text of token i (see get_original_string_rux_context).
bool append_token_text(d_string *out, const rux_context *c, uint32_t i, uint32_t *forms_used, const rux *index)
{
    // *forms_used is a cursor into written_forms, shared by successive calls. It picks the right
    // form only when tokens are visited in order from 0 with the cursor starting at 0.
    const int32_t case_class = get_at_dl_tab(c->case_classes, i);
    if (case_class == RUX_CASE_WRITTEN) {
        const char *form = *forms_used < c->nb_written_forms ? get_at_d_strings(nullptr, c->written_forms, *forms_used)
                                                             : nullptr;
        // Moves on even when no form was found, so later written tokens keep their own places.
        ++*forms_used;
        return fast_strcat_d_string(out, form != nullptr ? form : "");
    }
    // Remembers where this word begins, as out may already hold earlier tokens.
    const uint64_t at = out->length;
    if (!fast_strcat_d_string(out, word_of(index, term_at(c, i))))
        return false;
    // An empty word has no letter to change, hence the length test. With "the " in out, at is 4,
    // and adding "cat" gives "the Cat". The cast keeps bytes above 127 from reaching toupper as
    // negative values.
    if (case_class == RUX_CASE_CAPITALIZED && out->length > at)
        out->buff[at] = static_cast<char>(toupper(static_cast<unsigned char>(out->buff[at])));
    return true;
}

// The token at which each concept starts, in entry order, through a callback per concept.
template <class Visit> void each_concept_start(const rux_context *c, Visit visit)
{
    uint64_t start = 0;
    for (uint32_t k = 0; k < c->nb_concepts; k++) {
        // Positions are stored as distances from the previous concept's start: 2, 0, 3 means
        // starts at tokens 2, 2 and 5.
        start += static_cast<uint32_t>(get_at_dl_tab(c->level1_pos, k));
        visit(k, start);
    }
}

}  // namespace

int entity_to_string_rux_context(d_string *out, const uint32_t *ids, const rux *index, rux_engine *)
{
    // The list has no count and must end with RUX_END_OF_IDS; a list holding only that mark gives
    // an empty string and 1.
    clear_d_string(out);
    for (uint32_t i = 0; ids[i] != RUX_END_OF_IDS; i++)
        if ((i > 0 && !d_string_add_char(out, ' ')) || !fast_strcat_d_string(out, word_of(index, ids[i])))
            return 0;
    return 1;
}

int get_original_string_rux_context(d_string *out, const rux_context *c, uint32_t token, uint32_t *forms_used,
                                    const rux *index, rux_engine *)
{
    // Only out is reset. The caller keeps *forms_used between calls, since a token's form depends
    // on how many written tokens came before it.
    clear_d_string(out);
    return append_token_text(out, c, token, forms_used, index) ? 1 : 0;
}

int to_string_rux_context(d_string *out, const rux_context *c, const rux *index, rux_engine *)
{
    clear_d_string(out);
    uint32_t forms_used = 0;
    for (uint32_t i = 0; i < c->nb_tokens; i++)
        if ((i > 0 && !d_string_add_char(out, ' ')) || !append_token_text(out, c, i, &forms_used, index))
            return 0;
    return 1;
}

int to_trace_string_rux_context(d_string *out, const rux_context *c, const rux *index, rux_engine *engine)
{
    // The first line of the trace is the plain sentence; the marked form follows on the second.
    if (!to_string_rux_context(out, c, index, engine) || !d_string_add_char(out, '\n'))
        return 0;
    // A fresh cursor, because the sentence above has already run through the forms with its own.
    uint32_t forms_used = 0;
    bool ok = true;
    for (uint32_t i = 0; ok && i < c->nb_tokens; i++) {
        ok = d_string_add_char(out, '/');
        // Goes through the concepts again for each token, so several starting at one token appear
        // in entry order. Tokens a and b, with concept c at token 1 and skip 2, give
        // "/a/SKIP2/c/b".
        each_concept_start(c, [&](uint32_t k, uint64_t start) {
            // The visit cannot be stopped midway, so testing ok here keeps a failed append from
            // being followed by others.
            if (ok && start == i)
                ok = append_sprintf_d_string(out, "SKIP%d/", get_at_dl_tab(c->level1_skip, k)) != 0 &&
                     fast_strcat_d_string(out, word_of(index, static_cast<uint32_t>(get_at_dl_tab(c->symbols, k)))) &&
                     d_string_add_char(out, '/');
        });
        ok = ok && append_token_text(out, c, i, &forms_used, index);
    }
    return ok ? 1 : 0;
}

void display_rux_context(FILE *out, const rux_context *c, const rux *index)
{
    fprintf(out, "RUX_CONTEXT\n");
    fprintf(out, "LEVEL 0: %d terms\n", static_cast<int>(c->nb_tokens));
    // Prints the words as the index stores them, without case classes or written forms.
    for (uint32_t i = 0; i < c->nb_tokens; i++)
        fprintf(out, "%s|", word_of(index, term_at(c, i)));
    fprintf(out, "\n");
    fprintf(out, "LEVEL 1: nb_skips: %d \n[level1_pos,level1_skip,symbol]\n", static_cast<int>(c->nb_concepts));
    // The first number is the stored distance from the previous concept, not the token position
    // that the trace form works out.
    for (uint32_t k = 0; k < c->nb_concepts; k++)
        fprintf(out, "[%d,%d,%s] ", get_at_dl_tab(c->level1_pos, k), get_at_dl_tab(c->level1_skip, k),
                word_of(index, static_cast<uint32_t>(get_at_dl_tab(c->symbols, k))));
    fprintf(out, "\n");
}

void display_rux_context_std(const rux_context *c, const rux *index)
{
    display_rux_context(qv_diag_stream(QV_DIAG_OUTPUT), c, index);
}
