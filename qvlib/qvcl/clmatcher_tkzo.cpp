// clmatcher_tkzo: the clmatcher as a tokenizer kind (tag 3402938). It yields the words of a
// text as its own tokenizer cuts them, then one token per phrase found, whose text is the
// phrase's info. The kind has no case operations and no memory image.
#include <cctype>
#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Per-token state: the inner tokenizer's own token (its kind keeps data of its own in it)
// and the matches of the text once the words are exhausted.
struct clmatcher_token_data {
    // Stays 0 until the words of the text are used up; next_token_slot then fills it together with
    // the two tables and infos.
    uint32_t nb_matches;
    uint32_t current;
    dl_tab *word_bounds;
    dl_tab *char_bounds;
    uint64_t next_info;      // offset of the next info in infos
    d_string *infos;
    tokenizer_o *inner;      // not counted: the clmatcher holds it while tokens live
    token *inner_token;
};

void free_token_data(clmatcher_token_data *data)
{
    if (data == nullptr)
        return;
    // The inner token goes back through the tokenizer that made it, with its own owner value,
    // because its kind data is known only to that kind. This also runs on a partly built record.
    if (data->inner_token != nullptr)
        rmToken_tokenizer_o(data->inner, data->inner_token, data->inner_token->owner);
    free_dl_tab(data->word_bounds);
    free_dl_tab(data->char_bounds);
    free_d_string(data->infos);
    qv_free(data);
}

clmatcher_token_data *init_clmatcher_token_data(tokenizer_o *inner)
{
    // Zeroed, so that free_token_data can be called after any of the allocations below has failed
    // and sees null for what was not made.
    auto *data = static_cast<clmatcher_token_data *>(qv_alloc0(sizeof(clmatcher_token_data)));
    if (data == nullptr)
        return nullptr;
    data->inner = inner;
    data->word_bounds = init_dl_tab(CLMATCHER_TABLE_ROOM);
    data->char_bounds = init_dl_tab(CLMATCHER_TABLE_ROOM);
    data->infos = init_d_string(CLMATCHER_TABLE_ROOM);
    data->inner_token = inner != nullptr ? getToken_tokenizer_o(inner) : nullptr;
    if (data->word_bounds == nullptr || data->char_bounds == nullptr || data->infos == nullptr ||
        data->inner_token == nullptr) {
        free_token_data(data);
        return nullptr;
    }
    return data;
}

clmatcher *matcher_of(const tokenizer_o *tk)
{
    return static_cast<clmatcher *>(tk->object);
}

clmatcher_token_data *data_of(const token *t)
{
    return static_cast<clmatcher_token_data *>(t->kind_data);
}

// The inner word as this kind's token: always a simple word, lower-cased on request.
token *as_word(token *t, const token *word, const clmatcher *cm)
{
    cp_token(t, word);
    // next_token_slot takes this type to mean that the words are still running. If a compound type
    // of the inner tokenizer were kept, the rest of the words and the matching would be skipped.
    t->type = TOKEN_SIMPLE_WORD;
    if (cm->lower_case)
        for (char *c = get_buff_d_string(t->text); *c != 0; c++)
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    return t;
}

// Turns match number current into t. Match 1 has its bounds at indexes 2 and 3 of both tables;
// infos lie end to end with a zero byte after each, so "abc" then "de" are found at offsets 0 and
// 4, and next_info must move in step with current.
token *next_match(token *t, clmatcher_token_data *data)
{
    if (data->current >= data->nb_matches)
        return nullptr;
    const uint32_t i = data->current++;
    t->start = get_at_dl_tab(data->char_bounds, 2 * i);
    t->end = get_at_dl_tab(data->char_bounds, 2 * i + 1);
    t->word_start = get_at_dl_tab(data->word_bounds, 2 * i);
    t->word_end = get_at_dl_tab(data->word_bounds, 2 * i + 1);
    t->type = TOKEN_COMPOUND;
    const char *info = get_buff_d_string(data->infos) + data->next_info;
    strcpy_d_string(t->text, info);
    data->next_info += strlen(info) + 1;
    return t;
}

token *first_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    clmatcher *cm = matcher_of(tk);
    clmatcher_token_data *data = data_of(t);
    data->nb_matches = data->current = 0;
    data->next_info = 0;
    // The inner token is kept apart from t because the inner tokenizer goes on from its own state,
    // which as_word's changes to t must not disturb.
    token *word = first_token_tokenizer_o(cm->tokenizer, data->inner_token, text);
    return word == nullptr ? nullptr : as_word(t, word, cm);
}

// Runs in two phases told apart by the type of t: a simple word asks the inner tokenizer for the
// next word, and a compound takes the next match. The caller must therefore pass back the token it
// was last given, unchanged.
token *next_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    clmatcher *cm = matcher_of(tk);
    clmatcher_token_data *data = data_of(t);
    if (t->type == TOKEN_SIMPLE_WORD) {
        if (token *word = next_token_tokenizer_o(cm->tokenizer, data->inner_token, text))
            return as_word(t, word, cm);
        // Words exhausted: the phrases of the whole text follow.
        data->nb_matches = match_string_clmatcher(data->word_bounds, data->char_bounds, data->infos, text, 1, cm);
        data->current = 0;
        data->next_info = 0;
    }
    return next_match(t, data);
}

// The tag is written twice in a row: the first is the tokenizer's kind, taken by
// read_cl_tokenizer_o, the second opens the clmatcher record and is checked by read_clmatcher.
int write_slot(tokenizer_o *tk, FILE *file)
{
    return qv_write_int32_t(file, CLMATCHER_TYPE) && write_clmatcher(file, matcher_of(tk));
}

void *read_slot(tokenizer_o *tk, FILE *file)
{
    clmatcher *cm = read_clmatcher(file);
    if (cm == nullptr)
        return nullptr;
    // The old matcher is released only after the new one was read, so a failed read leaves tk as
    // it was.
    rm_clmatcher(matcher_of(tk), tk->owner);
    tk->object = cm;
    tk->kind = CLMATCHER_TYPE;
    // A matcher just read has count 0; this is the reference tk holds and rm_slot gives back.
    if (cm->owner == 0)
        cm->count++;
    return cm;
}

void rm_slot(tokenizer_o *tk, int32_t owner)
{
    if (tk->count < 2) {
        rm_clmatcher(matcher_of(tk), owner);
        qv_free(tk);
    } else if (owner == tk->owner) {
        tk->count--;
    }
}

token *get_token_slot(tokenizer_o *tk)
{
    tokenizer_o *inner = matcher_of(tk) != nullptr ? matcher_of(tk)->tokenizer : nullptr;
    return init_token_with_kind_data([&] { return init_clmatcher_token_data(inner); });
}

void rm_token_slot(tokenizer_o *, token *t, int32_t owner)
{
    rm_token_with_kind_data(t, owner, free_token_data);
}

void cp_token_slot(tokenizer_o *, token *dst, const token *src)
{
    cp_token(dst, src);
}

int assert_slot(tokenizer_o *)
{
    return 1;
}

const tokenizer_o_slots clmatcher_tkzo_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_slot,
    .read = read_slot,
    .assertO = assert_slot,
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .cpToken = cp_token_slot,
};

}  // namespace

tokenizer_o *init_tokenizer_o_clmatcher_tkize()
{
    return init_tokenizer_o_of_kind(CLMATCHER_TYPE, clmatcher_tkzo_slots);
}

tokenizer_o *clmatcher_to_tokenizer_o(clmatcher *cm)
{
    if (cm == nullptr)
        return nullptr;
    tokenizer_o *tk = wrap_tokenizer_o(init_tokenizer_o_clmatcher_tkize, cm);
    // Set only once the wrapper exists, so cm is unchanged on failure. The flag lies in the shared
    // matcher and so affects every tokenizer over the same cm.
    if (tk != nullptr)
        cm->lower_case = 1;
    return tk;
}

tokenizer_o *read_cl_tokenizer_o(FILE *file)
{
    int32_t tag = 0;
    // The tag tells which empty record to make; its read slot then takes only the body. Kinds
    // outside these three are refused even if they are registered.
    if (!qv_try_read_int32_t(file, &tag) ||
        (tag != TKZO_GRAMMAR && tag != static_cast<int32_t>(TKZO_CHARSET) && tag != CLMATCHER_TYPE)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown tokenizer type.\n");
        return nullptr;
    }
    const tokenizer_o_kind *kind = find_tokenizer_o_kind(static_cast<uint32_t>(tag));
    tokenizer_o *tk = kind != nullptr && kind->reader != nullptr ? kind->reader() : nullptr;
    if (tk == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown tokenizer type.\n");
        return nullptr;
    }
    if (tk->slots.read(tk, file) == nullptr) {
        tk->slots.rm(tk, tk->owner);
        return nullptr;
    }
    return tk;
}
