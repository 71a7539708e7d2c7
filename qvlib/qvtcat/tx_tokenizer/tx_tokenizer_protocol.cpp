// The pattern-data tokenizer kind: its slots, its token data and the reader of the tokenizer
// kinds that pattern-data tools store.
#include "qvtcat/tx_tokenizer/tx_tokenizer_protocol.h"

#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Lets the matches of pattern data be read as tokens through the general tokenizer interface. A
// tokenizer holds the pattern data as its object, while each token carries its own result, engine
// and match options, so the state of a walk sits in the token. The first-token call matches the
// whole text and the next-token call steps through the stored result, so both need the same token.
// Stored tokenizers begin with a kind tag, which the reader consumes before handing the rest to
// that kind's read slot.
constexpr const char kModule[] = "qvtcat/tx_tokenizer/tx_tokenizer_protocol";

void free_token_data(tx_token_data *d)
{
    // Passes the record's own owner, so the owner test in rm_tx_token_data holds for any record.
    rm_tx_token_data(d, d->owner);
}

tx_token_data *token_data_of(const token *t)
{
    return t != nullptr ? static_cast<tx_token_data *>(t->kind_data) : nullptr;
}

// Token t from match i of its result: the normalized matched text and the match's spans.
token *fill_token(token *t, tx_token_data *d, const tx_data *data)
{
    // The index must lie in 0 to nb_tokens - 1, which both callers check first. A null from here
    // looks to their caller like the end of the tokens.
    const auto i = static_cast<uint32_t>(d->current);
    if (get_normalized_string_tx_result(t->text, i, d->result, d->context, data) != 1)
        return nullptr;
    t->start = get_char_start_tx_result(i, d->result);
    t->end = get_char_end_tx_result(i, d->result);
    t->word_start = get_word_start_tx_result(i, d->result);
    t->word_end = get_word_end_tx_result(i, d->result);
    return t;
}

const tokenizer_o_slots tx_tkize_slots = {
    .first_token = first_tokenO_tx_tkize,
    .next_token = next_tokenO_tx_tkize,
    .write = writeO_tx_tkize,
    .read = readO_tx_tkize,
    .assertO = nullptr,
    .rm = rmO_tx_tkize,
    .getToken = getToken_tx_tkize,
    .rmToken = rmToken_tx_tkize,
    .caseSemantic = nullptr,
    .setCaseSemantic = nullptr,
    .casemapping = nullptr,
    .set_case_type = nullptr,
    .reserved = nullptr,
    .acquireThread = nullptr,
    .cpToken = cpToken_tx_tkize,
    .mem = nullptr,   // pattern data images are made by the data's own image calls
    .serialize = nullptr,
    .serialize_to_file = nullptr,
    .rm_client_shmem = nullptr,
};

}  // namespace

tx_token_data *init_tx_token_data(const tx_data *data)
{
    if (data == nullptr || data->default_context == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "init_tx_token_data", "%s", "Pattern data without default match options.\n");
        return nullptr;
    }
    auto *d = static_cast<tx_token_data *>(qv_alloc0(sizeof(tx_token_data)));
    if (d == nullptr)
        return nullptr;
    d->result = init_tx_result();
    d->engine = init_tx_engine();
    if (d->result == nullptr || d->engine == nullptr) {
        // The zeroed record has owner 0 and no context yet, so this gives back what was made
        // without touching the data's options.
        rm_tx_token_data(d, 0);
        return nullptr;
    }
    d->context = data->default_context;
    // The options are shared with the data, not copied; rm_tx_token_data gives this added use
    // back.
    d->context->ref_count++;
    return d;
}

void rm_tx_token_data(tx_token_data *token_data, int32_t owner)
{
    if (token_data == nullptr || token_data->owner != owner)
        return;
    // Counts of 0 and 1 both mean the last use: from 2, the first call only lowers the count and
    // the second frees.
    if (token_data->ref_count >= 2) {
        token_data->ref_count--;
        return;
    }
    release_held_tx(token_data->result, rm_tx_result, owner);
    release_held_tx(token_data->context, rm_tx_context, owner);
    release_held_tx(token_data->engine, rm_tx_engine, owner);
    qv_free(token_data);
}

tokenizer_o *init_tokenizer_o_tx_tkize()
{
    return init_tokenizer_o_of_kind(TX_TOKENIZER_KIND, tx_tkize_slots);
}

tokenizer_o *tx_to_tokenizer_o(tx_data *data)
{
    if (data == nullptr)
        return nullptr;
    tokenizer_o *tk = init_tokenizer_o_tx_tkize();
    if (tk == nullptr)
        return nullptr;
    tk->object = data;
    // Mirrors rmO_tx_tkize, which gives a use back under the same owner test; changing one side
    // alone would unbalance the count.
    if (data->owner == 0)
        data->ref_count++;
    return tk;
}

tx_data *get_tx_data_tokenizer_o(const tokenizer_o *tk)
{
    // The kind test is what makes the cast below valid, as other kinds keep other objects in the
    // same field.
    if (tk == nullptr || tk->kind != TX_TOKENIZER_KIND)
        return nullptr;
    return static_cast<tx_data *>(tk->object);
}

token *first_tokenO_tx_tkize(tokenizer_o *tk, token *t, const char *text)
{
    tx_data *data = get_tx_data_tokenizer_o(tk);
    tx_token_data *d = token_data_of(t);
    if (data == nullptr || d == nullptr)
        return nullptr;
    d->nb_tokens = static_cast<int32_t>(match_analyze_tx(d->result, text, data, d->context, d->engine, nullptr));
    d->current = 0;
    // Covers both no match and a count that turns negative in the cast.
    if (d->nb_tokens <= 0)
        return nullptr;
    return fill_token(t, d, data);
}

token *next_tokenO_tx_tkize(tokenizer_o *tk, token *t, const char *)
{
    tx_data *data = get_tx_data_tokenizer_o(tk);
    tx_token_data *d = token_data_of(t);
    // With 3 matches the first-token call gave match 0, two calls here give 1 and 2, and the third
    // moves current to 3 and ends; further calls stop at this test, so current stays at 3.
    if (data == nullptr || d == nullptr || d->current >= d->nb_tokens)
        return nullptr;
    d->current++;
    if (d->current >= d->nb_tokens)
        return nullptr;
    return fill_token(t, d, data);
}

void rmO_tx_tkize(tokenizer_o *tk, int32_t owner)
{
    if (!release_use_tokenizer_o(tk, owner))
        return;
    // Only the use taken over the data goes back: data of another owner was never held.
    auto *data = static_cast<tx_data *>(tk->object);
    if (data != nullptr && data->owner == 0)
        rm_tx_data(data, 0);
    qv_free(tk);
}

token *getToken_tx_tkize(tokenizer_o *tk)
{
    const tx_data *data = get_tx_data_tokenizer_o(tk);
    if (data == nullptr)
        return nullptr;
    return init_token_with_kind_data([data] { return init_tx_token_data(data); });
}

void rmToken_tx_tkize(tokenizer_o *, token *t, int32_t owner)
{
    rm_token_with_kind_data(t, owner, free_token_data);
}

void cpToken_tx_tkize(tokenizer_o *, token *dst, const token *src)
{
    if (dst != nullptr && src != nullptr)
        cp_token(dst, src);
}

int writeO_tx_tkize(tokenizer_o *tk, FILE *file)
{
    const tx_data *data = get_tx_data_tokenizer_o(tk);
    // The tag goes first, and each step runs only if the one before succeeded. readO_tx_tkize
    // starts after the tag, so the order is part of the format.
    return data != nullptr && qv_write_int32_t(file, static_cast<int32_t>(TX_TOKENIZER_KIND)) &&
           write_tx_data(file, data) == 1;
}

void *readO_tx_tkize(tokenizer_o *tk, FILE *file)
{
    if (tk == nullptr)
        return nullptr;
    tx_data *data = read_tx_data(file);
    if (data == nullptr)
        return nullptr;
    // Data may come without default options, which init_tx_token_data demands, so they are derived
    // from the data here.
    if (data->default_context == nullptr) {
        tx_context *context = get_from_data_tx_context(data);
        if (context == nullptr) {
            rm_tx_data(data, 0);
            return nullptr;
        }
        set_default_context_tx_data(data, context);
    }
    // Runs only once the new data is complete, so a failed read leaves the tokenizer with what it
    // held.
    if (tk->object != nullptr && tk->kind == TX_TOKENIZER_KIND) {
        auto *held = static_cast<tx_data *>(tk->object);
        if (held->owner == 0)
            rm_tx_data(held, 0);
    }
    tk->object = data;
    tk->kind = TX_TOKENIZER_KIND;
    return data;
}

tokenizer_o *read_tx_tokenizer_o(FILE *file)
{
    int32_t tag = 0;
    const tokenizer_o_kind *kind = nullptr;
    // An unread tag leaves kind null and ends in the same error as an unknown one.
    if (qv_try_read_int32_t(file, &tag) != 0) {
        const auto t = static_cast<uint32_t>(tag);
        if (t == TKZO_GRAMMAR || t == TKZO_CHARSET || t == TX_TOKENIZER_KIND)
            kind = find_tokenizer_o_kind(t);
    }
    if (kind == nullptr || kind->reader == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "read_tokenizer_o", "%s", "Unknown tokenizer type.\n");
        return nullptr;
    }
    tokenizer_o *tk = kind->reader();
    if (tk == nullptr)
        return nullptr;
    if (tk->slots.read == nullptr || tk->slots.read(tk, file) == nullptr) {
        tk->slots.rm(tk, tk->owner);
        return nullptr;
    }
    return tk;
}

int register_tx_tokenizer_kind()
{
    // The kind below is registered even when this call fails, as the and-assignment does not cut
    // short; the result keeps a failure of either.
    int ok = register_qvltk_kinds();
    // No image of its own and no sample: the kind wraps pattern data, which the shell's
    // tests over every kind cannot build. Its files load through the universal reader too.
    ok &= register_tokenizer_o_kind({TX_TOKENIZER_KIND, "tx_tkize", init_tokenizer_o_tx_tkize, nullptr,
                                     {.universal_reader = true}});
    return ok;
}
