// tagger_o_tkzo: the tokenizer slots over a dictionary tagger. Each token owns the result of
// its text, so one loaded tagger serves every thread's tokens.
#include "qvcjk/dtagger/tagger_o_tkzo.h"

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger_result.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A null tokenizer and a tokenizer that holds no tagger yet both come out as null, so callers need
// only one test for "nothing to tag with". The pointer is borrowed: no use is added.
tagger_o *tagger_of(const tokenizer_o *tk)
{
    return tk == nullptr ? nullptr : static_cast<tagger_o *>(tk->object);
}

tagger_o_token_holder *holder_of(const token *t)
{
    return t == nullptr ? nullptr : static_cast<tagger_o_token_holder *>(t->kind_data);
}

// The result goes first, since the holder has the pointer to it. free_tagger_result_o also serves
// kind 0, so the result of a default-kind tagger is released here too.
void free_holder(tagger_o_token_holder *holder)
{
    if (holder == nullptr)
        return;
    free_tagger_result_o(holder->result);
    qv_free(holder);
}

// The word at the holder's cursor into the token, which then moves on. The result is read
// directly, not through the kind-dispatched getters: a default-kind tagger's result has
// kind 0, which those do not serve.
token *fill_token(token *t, tagger_o_token_holder *holder)
{
    const dtagger_result *result = holder->result;
    // With 3 words, cursors 0, 1 and 2 each give a word and cursor 3 gives null. The cursor does
    // not move then, so further calls keep giving null. A result without words ends at the first
    // call.
    if (holder->cursor >= get_nb_results_dtagger_result(result))
        return nullptr;
    const uint32_t i = holder->cursor;
    t->start = get_char_start_pos_dtagger_result(result, i);
    t->end = get_char_end_pos_dtagger_result(result, i);
    if (!strcpy_d_string(t->text, get_word_dtagger_result(result, i)))
        return nullptr;   // memory error already raised
    // Moved only once the word is copied: after a failed copy the cursor still points at the same
    // word, though start and end are already set.
    holder->cursor++;
    return t;
}

// Designated initializers must follow the order in which tokenizer_o_slots declares its members,
// so a new slot has to go in at its declared place.
const tokenizer_o_slots tagger_o_tkzo_slots = {
    .first_token = first_token_tokenizer_o_tagger_o,
    .next_token = next_token_tokenizer_o_tagger_o,
    .write = write_tokenizer_o_tagger_o,
    .read = read_tokenizer_o_tagger_o,
    .rm = rm_tokenizer_o_tagger_o,
    .getToken = get_token_tokenizer_o_tagger_o,
    .rmToken = rm_token_tokenizer_o_tagger_o,
    .caseSemantic = case_semantic_tokenizer_o_tagger_o,
    .casemapping = casemapping_tokenizer_o_tagger_o,
    .set_case_type = set_case_type_tokenizer_o_tagger_o,
    .cpToken = cp_token_tokenizer_o_tagger_o,
};

}  // namespace

tokenizer_o *init_tagger_o_tkzo()
{
    return init_tokenizer_o_of_kind(TKZO_TAGGER, tagger_o_tkzo_slots);
}

tokenizer_o *to_tokenizer_o_tagger_o(tagger_o *tagger)
{
    if (tagger == nullptr)
        return nullptr;
    tokenizer_o *tk = init_tagger_o_tkzo();
    if (tk == nullptr)
        return nullptr;
    tk->object = tagger;
    // The use is added only once the tokenizer exists, so a failure above leaves the tagger's
    // count as it was. The caller keeps its own use and still has to release it: a count of 1
    // becomes 2 here.
    set_incrmnt_count_tagger_o(tagger);
    return tk;
}

token *first_token_tokenizer_o_tagger_o(tokenizer_o *tk, token *t, const char *text)
{
    tagger_o_token_holder *holder = holder_of(t);
    const tagger_o *tagger = tagger_of(tk);
    if (holder == nullptr || tagger == nullptr || text == nullptr)
        return nullptr;
    // A token can be used again for another text, so the cursor left by the former one must go
    // back to 0.
    holder->cursor = 0;
    // The word count returned is not needed: fill_token asks the result itself and gives null when
    // it is empty.
    tag_string_tagger_o(holder->result, text, tagger);
    return fill_token(t, holder);
}

// The text is ignored, as the words come from the result that first_token_tokenizer_o_tagger_o
// filled; that call must come first for each text.
token *next_token_tokenizer_o_tagger_o(tokenizer_o *tk, token *t, const char *)
{
    tagger_o_token_holder *holder = holder_of(t);
    if (holder == nullptr || tagger_of(tk) == nullptr)
        return nullptr;
    return fill_token(t, holder);
}

// Layout (little-endian):
//   int32   kind tag    549043523
//   ...     tagger      as fwrite_tagger_o writes it (its kind, then the member's body)
int write_tokenizer_o_tagger_o(tokenizer_o *tk, FILE *file)
{
    const tagger_o *tagger = tagger_of(tk);
    if (tagger == nullptr)
        return 0;
    // The tag must come before the body, and the body is not attempted when writing the tag
    // failed.
    return qv_write_int32_t(file, static_cast<int32_t>(TKZO_TAGGER)) && fwrite_tagger_o(tagger, file);
}

// tk must not be null, and the file must stand just after the kind tag. The tokenizer takes over
// the use that fread_tagger_o gives, so none is added here, unlike in to_tokenizer_o_tagger_o.
void *read_tokenizer_o_tagger_o(tokenizer_o *tk, FILE *file)
{
    tk->kind = TKZO_TAGGER;
    tagger_o *tagger = fread_tagger_o(file);
    if (tagger == nullptr)
        return nullptr;
    // Released only after the new tagger was read in full, so a failed read leaves the tokenizer
    // with its former one.
    rm_tagger_o(tagger_of(tk), tk->owner);   // a tagger an earlier read left here
    tk->object = tagger;
    return tagger;
}

void rm_tokenizer_o_tagger_o(tokenizer_o *tk, int32_t owner)
{
    // A record whose owner is -1 is left untouched, whatever owner is passed.
    if (tk == nullptr || tk->owner == -1)
        return;
    if (!release_use_tokenizer_o(tk, owner))
        return;
    // Must precede qv_free, because the tagger is reached through tk. A tagger with other uses
    // lives on.
    rm_tagger_o(tagger_of(tk), owner);
    qv_free(tk);
}

token *get_token_tokenizer_o_tagger_o(tokenizer_o *tk)
{
    const tagger_o *tagger = tagger_of(tk);
    if (tagger == nullptr)
        return nullptr;
    return init_token_with_kind_data([tagger]() -> void * {
        auto *holder = static_cast<tagger_o_token_holder *>(qv_alloc0(sizeof(tagger_o_token_holder)));
        if (holder == nullptr)
            return nullptr;
        // The result's kind is fixed here from the present tagger, so the token belongs with
        // taggers of that kind.
        holder->result = init_tagger_result_o_for_tagger(tagger);
        if (holder->result == nullptr) {
            // No token has the holder yet, so it must be freed here; it has no result to free.
            qv_free(holder);
            return nullptr;
        }
        return holder;
    });
}

void rm_token_tokenizer_o_tagger_o(tokenizer_o *, token *t, int32_t owner)
{
    rm_token_with_kind_data<tagger_o_token_holder>(t, owner, free_holder);
}

case_semantic *case_semantic_tokenizer_o_tagger_o(tokenizer_o *)
{
    return nullptr;
}

case_mapping *casemapping_tokenizer_o_tagger_o(tokenizer_o *)
{
    return nullptr;
}

token *set_case_type_tokenizer_o_tagger_o(tokenizer_o *, token *t)
{
    return t;
}

void cp_token_tokenizer_o_tagger_o(tokenizer_o *, token *dst, const token *src)
{
    cp_token(dst, src);
}
