// ty_stack: three parallel columns grown together, and two stacks of token records.
#include "qvltk/ty_stack.h"

#include "qvltk/tlex.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"

namespace {

template <typename T> bool grow(T *&array, uint32_t &room, uint32_t needed)
{
    if (needed <= room)
        return true;
    uint64_t next = room == 0 ? TY_STACK_ROOM : static_cast<uint64_t>(room) * 2;
    if (next < needed)
        next = needed;
    if (next > UINT32_MAX / 2)
        return false;
    auto *bigger = static_cast<T *>(qv_realloc(array, next * sizeof(T)));
    if (bigger == nullptr)
        return false;
    for (uint64_t k = room; k < next; k++)
        bigger[k] = T{};
    array = bigger;
    room = static_cast<uint32_t>(next);
    return true;
}

bool grow_columns(ty_stack *s, uint32_t needed)
{
    uint32_t room = s->capacity;
    uint32_t room_tokens = s->capacity;
    uint32_t room_values = s->capacity;
    if (!grow(s->words, room, needed) || !grow(s->tokens, room_tokens, needed) ||
        !grow(s->values, room_values, needed))
        return false;
    s->capacity = room;
    return true;
}

// A token record for the parse: a spare one, else a new one. The spare list keeps room for
// every record made, so giving one back never needs memory.
tlex_token *take_token(ty_stack *s)
{
    if (s->nb_spare > 0)
        return s->spare[--s->nb_spare];
    if (!grow(s->records, s->room_records, s->nb_records + 1) || !grow(s->spare, s->room_spare, s->nb_records + 1))
        return nullptr;
    tlex_token *token = init_tlex_token();
    if (token == nullptr)
        return nullptr;
    s->records[s->nb_records++] = token;
    return token;
}

void give_back_token(ty_stack *s, tlex_token *token) { s->spare[s->nb_spare++] = token; }

}   // namespace

ty_stack *init_ty_stack()
{
    auto *s = static_cast<ty_stack *>(qv_alloc0(sizeof(ty_stack)));
    if (s == nullptr)
        return nullptr;
    if (!grow_columns(s, TY_STACK_ROOM) || !grow(s->records, s->room_records, TY_STACK_ROOM) ||
        !grow(s->spare, s->room_spare, TY_STACK_ROOM)) {
        rm_ty_stack(s, 0);
        return nullptr;
    }
    return s;
}

void rm_ty_stack(ty_stack *s, int32_t owner)
{
    if (s == nullptr || s->owner != owner)
        return;
    if (s->count > 1) {
        s->count--;
        return;
    }
    for (uint32_t k = 0; k < s->nb_records; k++)
        rm_tlex_token(s->records[k], 0);
    qv_free(s->words);
    qv_free(s->tokens);
    qv_free(s->values);
    qv_free(s->records);
    qv_free(s->spare);
    qv_free(s);
}

void clear_ty_stack(ty_stack *s)
{
    s->depth = 0;
    for (uint32_t k = 0; k < s->nb_records; k++)
        s->spare[k] = s->records[k];
    s->nb_spare = s->nb_records;
}

namespace {

// An array with room past TY_STACK_KEEP goes back to TY_STACK_ROOM entries, its first kept
// ones copied; it stays as it is when no smaller one can be had.
template <typename T> bool shrink(T *&array, uint32_t &room, uint32_t kept)
{
    if (room <= TY_STACK_KEEP || kept > TY_STACK_ROOM)
        return false;
    auto *smaller = static_cast<T *>(qv_alloc0(TY_STACK_ROOM * sizeof(T)));
    if (smaller == nullptr)
        return false;
    for (uint32_t k = 0; k < kept; k++)
        smaller[k] = array[k];
    qv_free(array);
    array = smaller;
    room = TY_STACK_ROOM;
    return true;
}

}   // namespace

int trim_ty_stack(ty_stack *s)
{
    clear_ty_stack(s);
    bool given = false;
    if (s->nb_records > TY_STACK_KEEP) {
        while (s->nb_records > TY_STACK_ROOM)
            rm_tlex_token(s->records[--s->nb_records], 0);
        s->nb_spare = s->nb_records;
        given = true;
    }
    for (uint32_t k = 0; k < s->nb_records; k++)
        given = trim_tlex_token(s->records[k], TY_STACK_KEEP_TEXT) != 0 || given;
    // The stack is empty: nothing of the columns is kept. One that keeps its larger room
    // (no smaller could be had) is only used up to the smaller capacity.
    uint32_t words = s->capacity, tokens = s->capacity, values = s->capacity;
    const bool words_shrunk = shrink(s->words, words, 0);
    const bool tokens_shrunk = shrink(s->tokens, tokens, 0);
    const bool values_shrunk = shrink(s->values, values, 0);
    if (words_shrunk || tokens_shrunk || values_shrunk) {
        s->capacity = TY_STACK_ROOM;
        given = true;
    }
    // The two record lists shrink together: the spare list must keep room for every record.
    if (s->room_records > TY_STACK_KEEP && s->room_spare > TY_STACK_KEEP && s->nb_records <= TY_STACK_ROOM) {
        auto *records = static_cast<tlex_token **>(qv_alloc0(TY_STACK_ROOM * sizeof(tlex_token *)));
        auto *spare = static_cast<tlex_token **>(qv_alloc0(TY_STACK_ROOM * sizeof(tlex_token *)));
        if (records != nullptr && spare != nullptr) {
            for (uint32_t k = 0; k < s->nb_records; k++)
                records[k] = spare[k] = s->records[k];
            qv_free(s->records);
            qv_free(s->spare);
            s->records = records;
            s->spare = spare;
            s->room_records = s->room_spare = TY_STACK_ROOM;
            given = true;
        } else {
            qv_free(records);   // both keep their room
            qv_free(spare);
        }
    }
    return given ? 1 : 0;
}

int push_ty_stack(ty_stack *s, uint32_t word, const tlex_token *token, void *value)
{
    if (s->depth >= s->capacity && !grow_columns(s, s->depth + 1))
        return 0;
    const uint32_t at = s->depth;
    if (token != nullptr) {
        tlex_token *copy = take_token(s);
        if (copy == nullptr || !cp_tlex_token(copy, token))
            return 0;
        s->tokens[at] = copy;
    } else if (value != nullptr) {
        s->tokens[at] = nullptr;
        s->values[at] = value;
    }
    s->words[at] = word;
    s->depth++;
    return 1;
}

int pop_n_ty_stack(void **values, uint32_t n, ty_stack *s)
{
    if (2 * static_cast<uint64_t>(n) >= s->depth)
        return 0;
    const uint32_t first = s->depth - 2 * n;   // the first symbol entry
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t at = first + 2 * k;
        values[k] = s->tokens[at] != nullptr ? static_cast<void *>(s->tokens[at]) : s->values[at];
    }
    s->depth = first;
    return 1;
}

tlex_token *release_popped_ty_stack(ty_stack *s, uint32_t n, const void *value)
{
    const uint32_t first = s->depth;   // the first popped symbol entry
    if (n == 0 || static_cast<uint64_t>(first) + 2ULL * n > s->capacity)
        return nullptr;
    const void *kept = value;
    if (kept == nullptr)
        kept = s->tokens[first] != nullptr ? static_cast<const void *>(s->tokens[first]) : s->values[first];
    tlex_token *record = nullptr;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t at = first + 2 * k;
        tlex_token *token = s->tokens[at];
        if (token == nullptr)
            continue;
        if (token != kept)
            give_back_token(s, token);
        else
            record = token;
        // No later push may revive a reference from the popped entries; the head's own
        // slot (the first) keeps the record it holds.
        if (k > 0 || token != kept)
            s->tokens[at] = nullptr;
    }
    return record;
}

uint32_t top_ty_stack(const ty_stack *s) { return s->depth == 0 ? QV_NONE : s->words[s->depth - 1]; }
