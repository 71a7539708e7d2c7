// qv_index_token: the builders' per-word records and the chunk store that reuses them.
#include "qvidx/qv_index/qv_index_token.h"

#include <algorithm>
#include <cstring>

#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"

namespace {

constexpr uint64_t PAYLOAD_SPARE = 10;   // room past the copied bytes, as the builders expect

// A fresh copy of length bytes replaces the old payload; a token without one drops the old,
// so a reused record never hands an earlier word's payload to the next. 1, or 0 (unchanged).
int copy_payload(qv_index_token *to, const unsigned char *bytes, uint32_t length, bool present)
{
    if (!present) {
        qv_free(to->payload);
        to->payload = nullptr;
        to->has_payload = 0;
        to->payload_length = 0;
        return 1;
    }
    auto *copy = static_cast<unsigned char *>(qv_alloc0(uint64_t{length} + PAYLOAD_SPARE));
    if (copy == nullptr)
        return 0;   // memory error already reported
    if (length > 0)
        memcpy(copy, bytes, length);
    qv_free(to->payload);
    to->payload = copy;
    to->has_payload = 1;
    to->payload_length = length;
    return 1;
}

// count values of values into to's table (made or grown as needed). 1, or 0 (unchanged).
int copy_table(qv_index_token *to, const int32_t *values, uint32_t count, uint32_t extra)
{
    if (to->table == nullptr) {
        to->table = init_dl_tab(std::max<uint32_t>(count, 1));
        if (to->table == nullptr)
            return 0;
    }
    if (count > 0 && lcpy_from_to_dl_tab(to->table, 0, count, values) == 0)
        return 0;
    to->table_count = count;
    to->extra = extra;
    return 1;
}

int copy_text(d_string *to, const d_string *from)
{
    return memcpy_d_string(to, get_buff_d_string(from), last_c_d_string(from));
}

}   // namespace

qv_index_token *init_nostring_qv_index_token()
{
    return static_cast<qv_index_token *>(qv_alloc0(sizeof(qv_index_token)));
}

qv_index_token *init_qv_index_token()
{
    qv_index_token *t = init_nostring_qv_index_token();
    if (t == nullptr)
        return nullptr;
    t->text = init_d_string(100);
    if (t->text == nullptr) {
        rm_qv_index_token(t);
        return nullptr;
    }
    return t;
}

void rm_qv_index_token(qv_index_token *t)
{
    if (t == nullptr)
        return;
    free_d_string(t->text);
    free_dl_tab(t->table);
    qv_free(t->payload);
    qv_free(t);
}

int cp_index_token_qv_index_token(qv_index_token *t, const index_token *from)
{
    t->kind = QV_INDEX_TOKEN_WORD;
    int ok = 1;
    if (t->text != nullptr && from->text != nullptr && copy_text(t->text, from->text) == 0)
        ok = 0;
    t->start = static_cast<uint32_t>(from->start);
    t->length = static_cast<uint32_t>(from->length);
    t->word_start = static_cast<uint32_t>(from->word_start);
    t->word_end = static_cast<uint32_t>(from->word_end);
    t->word_length = static_cast<uint32_t>(from->word_length);
    if (t->keep_table != 0) {
        // The index token's table may be shorter than its count claims: take what it holds.
        const uint32_t held = from->table2 != nullptr ? from->table2->size : 0;
        const uint32_t count = std::min(from->table_count, held);
        const int32_t *values = from->table2 != nullptr ? get_pointer_dl_tab(from->table2) : nullptr;
        if (copy_table(t, values, count, static_cast<uint32_t>(from->extra)) == 0)
            ok = 0;
    }
    const bool present = from->payload_length > 0 && from->payload != nullptr;
    if (copy_payload(t, from->payload, from->payload_length, present) == 0)
        ok = 0;
    return ok;
}

uint32_t cp_token_to_qv_index_token(qv_index_token *t, const token *from)
{
    const char *text = from->text != nullptr ? get_buff_d_string(from->text) : "";
    const uint64_t length = from->text != nullptr ? last_c_d_string(from->text) : 0;
    // A failed growth leaves the old text: its length then stays in step with it.
    if (t->text == nullptr || memcpy_d_string(t->text, text, length) != 0)
        t->length = static_cast<uint32_t>(length);
    t->start = static_cast<uint32_t>(from->start);
    t->word_start = static_cast<uint32_t>(from->word_start);
    t->word_end = static_cast<uint32_t>(from->word_end);
    t->word_length = from->length_is_variable != 0 ? 0 : t->word_end - t->word_start + 1;
    return t->word_length;
}

int cp_qv_index_token(qv_index_token *to, const qv_index_token *from)
{
    if (to == from)
        return 1;   // the buffers would overlap and the payload be freed under the copy
    to->kind = from->kind;
    if (from->kind == QV_INDEX_TOKEN_DOC) {
        to->id = from->id;
        return 1;
    }
    int ok = 1;
    if (to->text != nullptr && from->text != nullptr && copy_text(to->text, from->text) == 0)
        ok = 0;
    to->start = from->start;
    to->length = from->length;
    to->word_start = from->word_start;
    to->word_end = from->word_end;
    to->word_length = from->word_length;
    to->id = from->id;
    to->id2 = from->id2;
    if (to->keep_table != 0) {
        // A source without a table empties the table part, so a reused slot or reader token
        // never carries an earlier word's values.
        const bool has_table = from->keep_table != 0 && from->table != nullptr;
        const uint32_t count = has_table ? std::min(from->table_count, from->table->size) : 0;
        const int32_t *values = has_table ? get_pointer_dl_tab(from->table) : nullptr;
        if (copy_table(to, values, count, has_table ? from->extra : 0) == 0)
            ok = 0;
    }
    const bool present = from->has_payload != 0 && from->payload != nullptr;
    if (copy_payload(to, from->payload, from->payload_length, present) == 0)
        ok = 0;
    return ok;
}

int print_qv_index_token(FILE *file, const qv_index_token *t)
{
    const char *text = t->text != nullptr ? get_buff_d_string(t->text) : "";
    return fprintf(file, "[%s,%d,%d]\n", text, t->field_number, static_cast<int32_t>(t->word_start)) >= 0;
}

token_list *init_token_list(uint32_t n)
{
    auto *list = static_cast<token_list *>(qv_alloc0(sizeof(token_list)));
    if (list == nullptr)
        return nullptr;
    list->slots = init_dp_tab(n);
    if (list->slots == nullptr) {
        qv_free(list);
        return nullptr;
    }
    return list;
}

int store_token_token_list(token_list *list, uint32_t i, const qv_index_token *t)
{
    auto *slot = static_cast<qv_index_token *>(get_at_dp_tab(list->slots, i));
    if (slot == nullptr) {
        slot = init_nostring_qv_index_token();
        if (slot == nullptr)
            return 0;
        if (call_set_at_dp_tab(list->slots, i, slot) == nullptr) {
            rm_qv_index_token(slot);
            return 0;
        }
    }
    // The slot keeps the stored token's table part whatever was stored there before.
    slot->keep_table = t->keep_table;
    if (cp_qv_index_token(slot, t) == 0)
        return 0;
    slot->field_number = t->field_number;
    list->stored++;
    list->high = std::max(list->high, i);
    return 1;
}

qv_index_token *next_token_token_list(const token_list *list, qv_index_token *out, uint32_t *cursor)
{
    if (*cursor >= list->stored)
        return nullptr;
    const auto *slot = static_cast<const qv_index_token *>(get_at_dp_tab(list->slots, *cursor));
    if (slot == nullptr || cp_qv_index_token(out, slot) == 0)
        return nullptr;
    ++*cursor;
    return out;
}

void clear_token_list(token_list *list)
{
    list->stored = 0;
}

void free_token_list(token_list *list)
{
    if (list == nullptr)
        return;
    // Every record lies in 0..high; the whole table is walked so none can be missed.
    const uint32_t size = get_size_buff_dp_tab(list->slots);
    for (uint32_t i = 0; i < size; i++)
        rm_qv_index_token(static_cast<qv_index_token *>(get_at_dp_tab(list->slots, i)));
    free_dp_tab(list->slots);
    qv_free(list);
}

int write_token_list(FILE *, const token_list *)
{
    return 1;
}

qv_index_word_pos *init_qv_index_word_pos(uint32_t n)
{
    if (n == UINT32_MAX)
        return nullptr;   // n + 1 positions cannot be counted
    auto *p = static_cast<qv_index_word_pos *>(qv_alloc0(sizeof(qv_index_word_pos)));
    if (p == nullptr)
        return nullptr;
    p->positions = init_dl_tab(n + 1);
    if (p->positions == nullptr) {
        qv_free(p);
        return nullptr;
    }
    return p;
}

void free_qv_index_word_pos(qv_index_word_pos *p)
{
    if (p == nullptr)
        return;
    free_dl_tab(p->positions);
    qv_free(p);
}
