// rux_context: the record, its filling and walk, its encoding into P.ctx, the .ctx writer
// and the formatted form.
#include "qvix/index/rux_context.h"

#include <cstring>

#include "qvix/index/rux_build_token.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/vbyte.h"

namespace {

constexpr uint32_t kClearShrinkAbove = 1000000;   // clear_dl_tab lets a table longer than this drop to one value

// The first n values of table zeroed. A context's per-token tables keep the length of the
// longest context met, and zeroing all of them for every context costs that length each
// time; a table past the length clear_dl_tab shrinks is still cleared by it.
void zero_first_dl_tab(dl_tab *table, uint64_t n)
{
    // With a table of 5000 values and a context of 20 tokens, n is 21 and 84 bytes are zeroed
    // instead of 20000. When n covers the whole table there is nothing to save, so clear_dl_tab
    // does it.
    if (n >= table->size || table->size > kClearShrinkAbove)
        clear_dl_tab(table);
    else if (table->values != nullptr)
        std::memset(table->values, 0, sizeof(int32_t) * n);
}

// A token's value at i: written in place while the table already reaches it, which it
// does for every context shorter than the longest met.
bool set_token_value(dl_tab *table, uint32_t i, int32_t value)
{
    if (i < table->size) {
        table->values[i] = value;
        return true;
    }
    return set_at_dl_tab(table, i, value) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

rux_context *init_rux_context()
{
    // The allocation is zeroed, so if one of the parts cannot be made, the others are either made
    // or null when rm_rux_context takes the half-built record apart.
    auto *c = static_cast<rux_context *>(qv_alloc0(sizeof(rux_context)));
    if (c == nullptr)
        return nullptr;
    c->text = init_d_string(100);
    c->tokens = init_dl_tab(100);
    c->positions = init_dl_tab(100);
    c->bool_flags = init_d_string(100);
    c->level1_pos = init_dl_tab(10);
    c->level1_skip = init_dl_tab(10);
    c->symbols = init_dl_tab(10);
    c->case_classes = init_dl_tab(100);
    c->written_forms = init_d_strings(10);
    c->concept_flags = init_d_string(100);
    c->token_flags = init_d_string(100);
    c->skips = init_dl_tab(100);
    c->entry_symbols = init_dl_tab(100);
    if (c->text == nullptr || c->tokens == nullptr || c->positions == nullptr || c->bool_flags == nullptr ||
        c->level1_pos == nullptr || c->level1_skip == nullptr || c->symbols == nullptr || c->case_classes == nullptr ||
        c->written_forms == nullptr || c->concept_flags == nullptr || c->token_flags == nullptr ||
        c->skips == nullptr || c->entry_symbols == nullptr) {
        rm_rux_context(c, 0);
        return nullptr;
    }
    return c;
}

void rm_rux_context(rux_context *c, int32_t owner)
{
    if (c == nullptr)
        return;
    free_d_string(c->text);
    free_dl_tab(c->tokens);
    free_dl_tab(c->positions);
    free_d_string(c->bool_flags);
    free_dl_tab(c->level1_pos);
    free_dl_tab(c->level1_skip);
    free_dl_tab(c->symbols);
    free_dl_tab(c->case_classes);
    // owner concerns the written forms alone and is handed on as given; the other parts are freed
    // the same way whatever its value.
    rm_d_strings(c->written_forms, owner);
    free_d_string(c->concept_flags);
    free_d_string(c->token_flags);
    free_dl_tab(c->skips);
    free_dl_tab(c->entry_symbols);
    qv_free(c);
}

// Empties the context for reuse without giving back its tables. Tokens, concept values and the
// text keep their old contents: the first two are read only below counts that are now zero and are
// overwritten by the next adds, and the text stays until set_text_rux_context replaces it. Case
// classes and positions must really be zeroed, because an add leaves a stored-form class unwritten
// and no add here writes a position.
void clear_rux_context(rux_context *c)
{
    // Values are set only below the token count, and at it by an add that failed.
    zero_first_dl_tab(c->case_classes, uint64_t{c->nb_tokens} + 1);
    zero_first_dl_tab(c->positions, uint64_t{c->nb_tokens} + 1);
    // Reset only after the two calls above, which take from it how much to zero.
    c->nb_tokens = 0;
    c->paragraph = 0;
    c->nb_concepts = 0;
    c->nb_written_forms = 0;
    clear_d_string(c->bool_flags);
    clear_d_strings(c->written_forms);
    c->formatted = 0;
    c->nb_entries = 0;
}

int set_text_rux_context(rux_context *c, const char *text)
{
    return strcpy_d_string(c->text, text);
}

// Appends one token. The count rises last, so an add that fails part way leaves the context with
// the tokens it had, and the next add writes over the same index i.
int add_token_rux_context(rux_context *c, uint32_t term, int boolean, int32_t case_class, const char *written)
{
    const uint32_t i = c->nb_tokens;
    // Case classes are 0 (RUX_CASE_AS_STORED) wherever no token of the context set one, past
    // the table's end too: a context of stored forms alone neither grows nor writes it.
    if (!set_token_value(c->tokens, i, static_cast<int32_t>(term)) ||
        (case_class != RUX_CASE_AS_STORED && !set_token_value(c->case_classes, i, case_class)))
        return 0;
    // A byte per token, zero bytes included.
    d_string *flags = c->bool_flags;
    // Room is needed for the flag at i and the NUL after it. With a capacity of 100, token 98
    // fills bytes 98 and 99 in place, while token 99 goes through the growing branch.
    if (uint64_t{i} + 1 < flags->capacity) {
        flags->buff[i] = boolean ? 1 : 0;
        flags->buff[i + 1] = '\0';
        flags->length = uint64_t{i} + 1;
    } else {
        // Cutting back to i drops a flag that an earlier failed add may have left at this index,
        // so that byte i always belongs to token i.
        flags->length = i;
        if (!d_string_add_char(flags, boolean ? 1 : 0))
            return 0;
    }
    if (case_class == RUX_CASE_WRITTEN) {
        // Written forms have their own index, counting only tokens of the written class: if tokens
        // 2 and 7 are such, their forms are 0 and 1. encode_rux_context pairs them again by
        // counting in the same order.
        if (set_at_d_strings(c->written_forms, c->nb_written_forms, written != nullptr ? written : "") == 0)
            return 0;
        c->nb_written_forms++;
    }
    c->nb_tokens++;
    // The formatted entries describe the tokens and concepts as they were, so adding either one
    // makes them stale until format_rux_context runs again.
    c->formatted = 0;
    return 1;
}

// level1_pos is the distance in tokens from the start of the concept added before, or from token 0
// for the first one. Concepts must therefore be added in order of their start; starts 1, 1 and 3
// are passed as 1, 0 and 2.
int add_concept_rux_context(rux_context *c, uint32_t level1_pos, uint32_t level1_skip, uint32_t symbol)
{
    const uint32_t k = c->nb_concepts;
    if (set_at_dl_tab(c->level1_pos, k, static_cast<int32_t>(level1_pos)) == nullptr ||
        set_at_dl_tab(c->level1_skip, k, static_cast<int32_t>(level1_skip)) == nullptr ||
        set_at_dl_tab(c->symbols, k, static_cast<int32_t>(symbol)) == nullptr)
        return 0;
    c->nb_concepts++;
    c->formatted = 0;
    return 1;
}

// ---------------------------------------------------------------- the walk

namespace {

uint32_t term_at(const rux_context *c, uint32_t i)
{
    // The table holds signed 32-bit values; the cast back restores ids above INT32_MAX, which
    // add_token_rux_context stored through the opposite cast.
    return static_cast<uint32_t>(get_at_dl_tab(c->tokens, i));
}

bool boolean_at(const rux_context *c, uint32_t i)
{
    return i < c->bool_flags->length && c->bool_flags->buff[i] != 0;
}

// The ordinary token i; its position from the table or one past the previous.
rux_build_token *ordinary_token(rux_build_token *t, const rux_context *c, uint32_t i, bool first, bool with_pos)
{
    t->term = term_at(c, i);
    t->boolean = boolean_at(c, i) ? 1 : 0;
    // Without the table, the first token leaves t->position as the caller set it, so the caller
    // must give it a value before the walk. From 0, three tokens get 0, 1 and 2.
    if (with_pos)
        t->position = static_cast<uint32_t>(get_at_dl_tab(c->positions, i));
    else if (!first)
        t->position++;
    t->next_token = i + 1;
    return t;
}

rux_build_token *first_token(rux_build_token *t, const rux_context *c, bool with_pos)
{
    t->next_token = 0;
    t->next_concept = 0;
    // A context without ordinary tokens goes straight to its concepts, and the first concept then
    // gets the caller's position plus one.
    if (c->nb_tokens > 0)
        return ordinary_token(t, c, 0, true, with_pos);
    return get_next_concept_token_rux_context(t, c);
}

rux_build_token *next_token(rux_build_token *t, const rux_context *c, bool with_pos)
{
    // All the state of the walk is in t: next_token runs through the ordinary tokens first, then
    // next_concept through the concepts. Null ends the walk once both are used up.
    if (t->next_token < c->nb_tokens)
        return ordinary_token(t, c, t->next_token, false, with_pos);
    return get_next_concept_token_rux_context(t, c);
}

}  // namespace

rux_build_token *get_first_token_rux_context(rux_build_token *t, const rux_context *c)
{
    return first_token(t, c, false);
}
rux_build_token *get_next_token_rux_context(rux_build_token *t, const rux_context *c)
{
    return next_token(t, c, false);
}
rux_build_token *get_first_token_with_pos_rux_context(rux_build_token *t, const rux_context *c)
{
    return first_token(t, c, true);
}
rux_build_token *get_next_token_with_pos_rux_context(rux_build_token *t, const rux_context *c)
{
    return next_token(t, c, true);
}

rux_build_token *get_next_concept_token_rux_context(rux_build_token *t, const rux_context *c)
{
    if (t->next_concept >= c->nb_concepts)
        return nullptr;
    t->term = static_cast<uint32_t>(get_at_dl_tab(c->symbols, t->next_concept));
    t->boolean = 0;
    // Concepts are numbered on from the last token, even when positions come from the table: after
    // tokens at 0, 5 and 9 the first concept is at 10. The position where the concept starts in
    // the text is not used here.
    t->position++;
    t->next_concept++;
    return t;
}

// ---------------------------------------------------------------- encoding

namespace {

bool append_number(d_string *out, uint64_t value)
{
    // The extra byte is for the NUL written below. The buffer pointer is taken only after this
    // call, since making room may move the buffer.
    if (!d_string_additional_space(out, ALPHA_BYTE_MAX_64 + 1))
        return false;
    out->length += compress_one_long_alpha_byte_64(reinterpret_cast<unsigned char *>(out->buff) + out->length, value);
    out->buff[out->length] = '\0';
    return true;
}

}  // namespace

// Lays out a 4-byte little-endian L, the term ids in L bytes, then the layers that level asks for.
// The number of tokens is not stored; it follows from decoding L bytes of ids. Even an empty
// context gives 4 bytes, so a return of 0 can only mean failure.
uint64_t encode_rux_context(d_string *out, const rux_context *c, int32_t level)
{
    out->length = 0;
    // L is patched in once the term ids are written.
    bool ok = d_string_additional_space(out, 5);
    out->length = 4;
    for (uint32_t i = 0; ok && i < c->nb_tokens; i++)
        ok = append_number(out, term_at(c, i));
    if (!ok)
        return 0;
    // Two ids of one byte each make the length 6 here, so L is 2.
    qv_encode_le(reinterpret_cast<unsigned char *>(out->buff), out->length - 4, 4);
    if (level >= RUX_CONTEXT_CONCEPTS) {
        // Unlike the tokens, concepts are preceded by their count, as nothing else marks where
        // their triples end.
        ok = append_number(out, c->nb_concepts);
        for (uint32_t k = 0; ok && k < c->nb_concepts; k++)
            ok = append_number(out, static_cast<uint32_t>(get_at_dl_tab(c->level1_pos, k))) &&
                 append_number(out, static_cast<uint32_t>(get_at_dl_tab(c->level1_skip, k))) &&
                 append_number(out, static_cast<uint32_t>(get_at_dl_tab(c->symbols, k)));
    }
    if (ok && level >= RUX_CONTEXT_CASES) {
        // One class per token, stored forms included, so no count is needed: there are as many as
        // there are term ids.
        for (uint32_t i = 0; ok && i < c->nb_tokens; i++)
            ok = append_number(out, static_cast<uint32_t>(get_at_dl_tab(c->case_classes, i)));
        // Only the forms of written-class tokens are kept, one each, in token order.
        uint32_t form = 0;
        for (uint32_t i = 0; ok && i < c->nb_tokens; i++) {
            if (get_at_dl_tab(c->case_classes, i) != RUX_CASE_WRITTEN)
                continue;
            const char *text = form < c->nb_written_forms ? get_at_d_strings(nullptr, c->written_forms, form) : nullptr;
            form++;
            // A missing form is written as an empty one, so that the number of strings still
            // equals the number of written-class tokens.
            if (text == nullptr)
                text = "";
            // The NUL is stored too and is what separates one form from the next.
            ok = memcat_d_string(out, text, strlen(text) + 1);
        }
    }
    return ok ? out->length : 0;
}

// ---------------------------------------------------------------- the formatted form

int format_rux_context(rux_context *c)
{
    c->formatted = 0;
    c->nb_entries = 0;
    c->concept_flags->length = 0;
    c->token_flags->length = 0;
    auto add_entry = [c](unsigned char concept_flag, unsigned char token_flag, uint32_t skip, uint32_t symbol) {
        const uint32_t e = c->nb_entries;
        if (!d_string_add_char(c->concept_flags, concept_flag) || !d_string_add_char(c->token_flags, token_flag) ||
            set_at_dl_tab(c->skips, e, static_cast<int32_t>(skip)) == nullptr ||
            set_at_dl_tab(c->entry_symbols, e, static_cast<int32_t>(symbol)) == nullptr)
            return false;
        c->nb_entries++;
        return true;
    };
    // Concept starts only grow (each is relative to the one before), so one pass suffices.
    uint32_t k = 0;
    // Kept in 64 bits so that the sum of the 32-bit distances does not wrap round to an earlier
    // token.
    uint64_t start = c->nb_concepts > 0 ? static_cast<uint32_t>(get_at_dl_tab(c->level1_pos, 0)) : 0;
    for (uint32_t i = 0; i < c->nb_tokens; i++) {
        // A loop, since several concepts may start at one token: a distance of 0 leaves start at
        // i. A concept that starts at or past the token count is never reached and gets no entry,
        // which is not treated as an error.
        while (k < c->nb_concepts && start == i) {
            const auto skip = static_cast<uint32_t>(get_at_dl_tab(c->level1_skip, k));
            const auto symbol = static_cast<uint32_t>(get_at_dl_tab(c->symbols, k));
            if (!add_entry(RUX_CONCEPT_ENTRY, 0, skip, symbol) || !add_entry(RUX_CONCEPT_ENTRY, 0, skip, symbol))
                return 0;
            if (++k < c->nb_concepts)
                start += static_cast<uint32_t>(get_at_dl_tab(c->level1_pos, k));
        }
        if (!add_entry(0, 1, 0, term_at(c, i)))
            return 0;
    }
    c->formatted = 1;
    return 1;
}

// ---------------------------------------------------------------- writing P.ctx

rux_ctx_writer *init_rux_ctx_writer(FILE *ctx, int32_t level)
{
    auto *w = static_cast<rux_ctx_writer *>(qv_alloc0(sizeof(rux_ctx_writer)));
    if (w == nullptr)
        return nullptr;
    // The stream is borrowed: the writer flushes it in finish_rux_ctx_writer, but neither that nor
    // rm_rux_ctx_writer closes it.
    w->ctx = ctx;
    w->level = level;
    w->first_contexts = init_dsz_tab(100);
    w->offsets = init_dsz_tab(100);
    w->scratch = init_d_string(100);
    if (w->first_contexts == nullptr || w->offsets == nullptr || w->scratch == nullptr) {
        rm_rux_ctx_writer(w);
        return nullptr;
    }
    return w;
}

void rm_rux_ctx_writer(rux_ctx_writer *w)
{
    if (w == nullptr)
        return;
    free_dsz_tab(w->first_contexts);
    free_dsz_tab(w->offsets);
    free_d_string(w->scratch);
    qv_free(w);
}

namespace {

// Documents up to doc that have no first context yet start at the next context.
bool open_docs(rux_ctx_writer *w, uint32_t last)
{
    // Documents that were passed over get the same first context as the one after them, which
    // marks them as empty. Two contexts for document 0 and then one for document 3 give the first
    // contexts 0, 2, 2, 2. The counter is 64-bit so that the loop also ends when last is
    // UINT32_MAX.
    for (uint64_t d = w->nb_docs; d <= last; d++)
        if (set_at_dsz_tab(w->first_contexts, d, w->nb_contexts) == nullptr)
            return false;
    w->nb_docs = last + 1;
    return true;
}

}  // namespace

int add_rux_ctx_writer(rux_ctx_writer *w, uint32_t doc, const rux_context *c)
{
    // Several contexts of one document may follow each other, so the last opened document is still
    // accepted; only an earlier one is refused. The sum is made in 64 bits so that the largest
    // document number does not wrap to 0.
    if (w->nb_docs > doc + uint64_t{1}) {
        QV_RAISE(QV_ERR_ERROR, "Contexts out of order: document %u after %u", doc, w->nb_docs - 1);
        return 0;
    }
    if (doc >= w->nb_docs && !open_docs(w, doc))
        return 0;
    const uint64_t length = encode_rux_context(w->scratch, c, w->level);
    if (length == 0 || set_at_dsz_tab(w->offsets, w->nb_contexts, w->offset) == nullptr)
        return 0;
    if (fwrite(w->scratch->buff, 1, length, w->ctx) != length) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write context %llu", static_cast<unsigned long long>(w->nb_contexts));
        return 0;
    }
    // The offset is counted from the bytes written, not asked of the stream, and moves on together
    // with the context count only after a full write.
    w->offset += length;
    w->nb_contexts++;
    return 1;
}

// Gives the documents after the last one with a context their empty entries, then makes sure that
// the bytes have left the buffer. To be called after the last add.
int finish_rux_ctx_writer(rux_ctx_writer *w, uint32_t nb_docs)
{
    if (w->nb_docs > nb_docs) {
        QV_RAISE(QV_ERR_ERROR, "Contexts of document %u beyond the %u documents", w->nb_docs - 1, nb_docs);
        return 0;
    }
    // The test also keeps nb_docs - 1 from wrapping: with no documents at all it is false.
    if (nb_docs > w->nb_docs && !open_docs(w, nb_docs - 1))
        return 0;
    // fwrite may only have filled the stream's buffer, so a full disk can show up as late as this
    // flush; ferror also reports a failure from an earlier write.
    if (fflush(w->ctx) != 0 || ferror(w->ctx)) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write contexts");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- layers

int set_term_layer()
{
    return 1;
}
int set_case_layer()
{
    return 1;
}
void tokenize_rux_context() {}

// The entry just past the tokens that the concept at e covers. e must be the first of the
// concept's two entries in a context that format_rux_context has filled. In A X X B C with skip 2,
// e is 1, the count starts at entry 3, and the result is 5.
uint64_t concept_span_end_rux_context(const rux_context *c, uint32_t e)
{
    uint32_t left = static_cast<uint32_t>(get_at_dl_tab(c->skips, e));
    uint64_t end = uint64_t{e} + 2;
    for (; left > 0 && end < c->nb_entries; end++)
        if (c->token_flags->buff[end] != 0)
            left--;
    // When the entries run out first, the tokens still owed are added, so the result can lie
    // beyond nb_entries: a skip of 4 in the same example gives 7.
    return end + left;
}
