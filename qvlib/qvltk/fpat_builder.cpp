// The phrase matcher builder object: entries rewritten as they are added, sorted both ways
// at build time and fed to the incremental build; the reversed automaton renumbered into a
// word-numbering transducer whose numbers index the information table; the forward
// automaton compiled into a table automaton or the multi-band direct form.
#include "qvltk/fpat_builder.h"

#include <cctype>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/repr/at_lt14.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/str_services.h"
#include "qvstd/text_codecs.h"
#include "zade/callback_heaps.h"

fpat_builder *init_fpat_builder()
{
    auto *b = static_cast<fpat_builder *>(qv_alloc0(sizeof(fpat_builder)));
    if (b == nullptr)
        return nullptr;
    b->entries = init_d_strings(FPAT_BUILDER_ROOM);
    b->lengths = init_dl_tab(FPAT_BUILDER_ROOM);
    b->infos = init_dl_tab(FPAT_BUILDER_ROOM);
    b->forward_order = init_dl_tab(FPAT_BUILDER_ROOM);
    b->backward_order = init_dl_tab(FPAT_BUILDER_ROOM);
    b->scratch = init_d_string(FPAT_BUILDER_SCRATCH);
    b->scratch2 = init_d_string(FPAT_BUILDER_SCRATCH);
    if (b->entries == nullptr || b->lengths == nullptr || b->infos == nullptr || b->forward_order == nullptr ||
        b->backward_order == nullptr || b->scratch == nullptr || b->scratch2 == nullptr) {
        free_fpat_builder(b);
        return nullptr;
    }
    return b;
}

void free_fpat_builder(fpat_builder *builder)
{
    if (builder == nullptr)
        return;
    rm_d_strings(builder->entries, 0);
    free_dl_tab(builder->lengths);
    free_dl_tab(builder->infos);
    free_dl_tab(builder->forward_order);
    free_dl_tab(builder->backward_order);
    free_d_string(builder->scratch);
    free_d_string(builder->scratch2);
    qv_free(builder);
}

void set_use_c_escaping_fpat_builder(fpat_builder *builder) { builder->use_c_escaping = 1; }
void set_case_insensitive_fpat_builder(fpat_builder *builder) { builder->case_insensitive = 1; }
void set_serializable_fpat_builder(fpat_builder *builder) { builder->serializable = 1; }
void set_input_token_separator_fpat_builder(fpat_builder *builder, uint8_t separator)
{
    builder->input_separator = separator;
}
void set_output_token_separator_fpat_builder(fpat_builder *builder, uint8_t separator)
{
    builder->output_separator = separator;
}

int add_entry_fpat_builder(fpat_builder *builder, const char *entry, int32_t info)
{
    if (QV_FAILED(builder != nullptr) || QV_FAILED(entry != nullptr))
        return 0;
    std::string text = entry;
    if (builder->use_c_escaping != 0) {
        const char *plain = remove_c_string_escaping(entry, builder->scratch);
        if (plain == nullptr)
            return 0;   // the allocator has raised
        text = plain;   // up to a NUL the escapes gave: entries are C strings
    }
    if (builder->case_insensitive != 0)
        for (char &c : text)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (builder->input_separator != 0 && builder->output_separator != 0) {
        const char out = static_cast<char>(builder->output_separator);
        for (char &c : text)
            if (c == static_cast<char>(builder->input_separator))
                c = out;
        text = out + text + out;
    }
    const uint32_t index = builder->entry_count;
    if (index == UINT32_MAX / 2)
        return 0;
    if (dl_tab_adapt_size(builder->lengths, index + 1) == 0 || dl_tab_adapt_size(builder->infos, index + 1) == 0 ||
        dl_tab_adapt_size(builder->forward_order, index + 1) == 0 ||
        dl_tab_adapt_size(builder->backward_order, index + 1) == 0 ||
        d_strings_add_str(builder->entries, text.c_str()) == 0)
        return 0;
    set_at_dl_tab(builder->lengths, index, static_cast<int32_t>(text.size()));
    set_at_dl_tab(builder->infos, index, info);
    set_at_dl_tab(builder->forward_order, index, static_cast<int32_t>(index));
    set_at_dl_tab(builder->backward_order, index, static_cast<int32_t>(index));
    builder->entry_count++;
    return 1;
}

namespace {

const char *entry_at(const fpat_builder *b, int32_t index)
{
    return get_at_d_strings(nullptr, b->entries, static_cast<uint32_t>(index));
}

uint64_t length_at(const fpat_builder *b, int32_t index)
{
    return static_cast<uint64_t>(get_at_dl_tab(b->lengths, static_cast<uint32_t>(index)));
}

// Sorted orders hold equal entries side by side: the iterators give one of each. The
// dictionary builders refuse a repeated entry as out of order.
bool repeats_previous(const fpat_builder *b, const int32_t *order, uint32_t at, bool backwards)
{
    if (at == 0)
        return false;
    const int32_t x = order[at], y = order[at - 1];
    return backwards ? compare_bwd_cb(&x, &y, const_cast<fpat_builder *>(b)) == 0
                     : compare_fwd_cb(&x, &y, const_cast<fpat_builder *>(b)) == 0;
}

// The next index of order to give, from *cursor on; QV_NONE at the end.
uint32_t next_to_give(const fpat_builder *b, const dl_tab *order_table, uint32_t *cursor, bool backwards)
{
    const int32_t *order = get_pointer_dl_tab(order_table);
    while (*cursor < b->entry_count) {
        const uint32_t at = (*cursor)++;
        if (length_at(b, order[at]) != 0 && !repeats_previous(b, order, at, backwards))
            return static_cast<uint32_t>(order[at]);
    }
    return QV_NONE;
}

// A numeric information table of count int32 values, all 0; null when memory ran out.
fpat_info *numeric_table(uint32_t count)
{
    fpat_info *t = init_fpat_info();
    if (t == nullptr)
        return nullptr;
    t->compressed = 0;   // no information texts
    t->num_infos = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * count));
    if (t->num_infos == nullptr) {
        rm_fpat_info(t, 0);
        return nullptr;
    }
    t->num_count = count;
    return t;
}

// The reversed automaton pruned, renumbered in topological order and made a word-numbering
// transducer; null after the automaton operations' errors.
tr_d143 *numbering_of(fso *reversed)
{
    fso *pruned = prune_fso(reversed, PRUNE_INTO_RESULT);
    if (pruned == nullptr)
        return nullptr;
    fso *ordered = reorder_topo_sort_fso(nullptr, pruned, nullptr);
    rm_fsobject(pruned);
    if (ordered == nullptr)
        return nullptr;
    tr_d143 *numbers = order_fso_tr_d143(ordered, nullptr, 0);
    rm_fsobject(ordered);
    return numbers;
}

// Information at each entry's number, in adding order so that the later of two equal
// entries is the one kept.
fpat_info *information_of(const fpat_builder *b, const tr_d143 *numbers, d_string *reversed_text)
{
    uint32_t largest = 0;
    std::vector<uint32_t> number_of(b->entry_count, QV_NONE);
    for (uint32_t k = 0; k < b->entry_count; k++) {
        const uint64_t n = length_at(b, static_cast<int32_t>(k));
        if (n == 0 || d_string_adapt_size(reversed_text, n + 1) == 0)
            continue;
        const char *e = entry_at(b, static_cast<int32_t>(k));
        char *r = get_buff_d_string(reversed_text);
        for (uint64_t i = 0; i < n; i++)
            r[i] = e[n - 1 - i];
        r[n] = 0;
        uint32_t type = 0;
        const uint32_t number = app_trans_tr_d143(&type, r, numbers);
        if (number == QV_NONE || type == 0)
            continue;   // not an entry of the automaton
        number_of[k] = number;
        largest = std::max(largest, number);
    }
    fpat_info *t = numeric_table(largest + 1);
    if (t == nullptr)
        return nullptr;
    for (uint32_t k = 0; k < b->entry_count; k++)
        if (number_of[k] != QV_NONE)
            t->num_infos[number_of[k]] = get_at_dl_tab(b->infos, k);
    return t;
}

// The forward automaton as a table automaton with one-byte state types; the state numbers
// stay, so the failure table does too. false when memory ran out (nothing changed).
bool forward_as_table(fpat *m)
{
    at_lt14 *t = fsobject_to_at_lt14(m->forward);
    if (t == nullptr)
        return false;
    if (use_8bit_state_types_at_lt14(t) == 0) {
        free_at_lt14(t);
        return false;
    }
    fso *f = at_lt14_to_fsobject(t);
    if (f == nullptr) {
        free_at_lt14(t);
        return false;
    }
    f->count++;
    rm_fsobject(m->forward);
    m->forward = f;
    return true;
}

// The forward automaton in the multi-band direct form, the failure table renumbered to its
// bases. false when the compilation failed (nothing changed).
bool forward_as_direct(fpat *m)
{
    fso *old = m->forward;
    const uint32_t states = old->nb_states;
    dl_tab *bases = init_dl_tab(states);
    mul_dir_4 *d = bases != nullptr ? fso_to_mul_dir_4_ext(old, 0, bases) : nullptr;
    fso *f = d != nullptr ? mul_dir_4_to_fsobject(d) : nullptr;
    if (f == nullptr) {
        if (d != nullptr)
            rm_mul_dir_4(d, 0);
        free_dl_tab(bases);
        return false;
    }
    // A state the compilation left out (pruned away) has no base: it is no failure target.
    auto base_of = [&](int64_t state) -> int64_t {
        if (state < 0 || state >= static_cast<int64_t>(states))
            return -1;
        const int64_t b = static_cast<uint32_t>(get_at_dl_tab(bases, static_cast<uint32_t>(state)));
        return b < static_cast<int64_t>(d->len) ? b : -1;
    };
    uint32_t count = 1;
    for (uint32_t i = 0; i < states; i++)
        count = std::max<uint32_t>(count, static_cast<uint32_t>(base_of(i) + 1));
    dl_tab *fail = init_dl_tab(count);
    if (fail == nullptr) {
        rm_fsobject(f);
        free_dl_tab(bases);
        return false;
    }
    for (uint32_t i = 0; i < states && i < m->fail_count; i++) {
        const int64_t from = base_of(i), to = base_of(get_at_dl_tab(m->fail, i));
        if (from >= 0)
            set_at_dl_tab(fail, static_cast<uint32_t>(from), to >= 0 ? static_cast<int32_t>(to) : 0);
    }
    free_dl_tab(bases);
    f->count++;
    rm_fsobject(old);
    free_dl_tab(m->fail);
    m->forward = f;
    m->fail = fail;
    m->fail_count = count;
    return true;
}

}  // namespace

int compare_fwd_cb(const void *a, const void *b, void *user_data)
{
    const auto *builder = static_cast<const fpat_builder *>(user_data);
    return qv_strcmp(entry_at(builder, *static_cast<const int32_t *>(a)),
                     entry_at(builder, *static_cast<const int32_t *>(b)));
}

int compare_bwd_cb(const void *a, const void *b, void *user_data)
{
    const auto *builder = static_cast<const fpat_builder *>(user_data);
    const int32_t x = *static_cast<const int32_t *>(a), y = *static_cast<const int32_t *>(b);
    // From the terminating NULs backwards: the lengths index them.
    return qv_reverse_strnncmp(entry_at(builder, x), entry_at(builder, y), length_at(builder, x),
                               length_at(builder, y));
}

const char *fwd_sorted(uint32_t *cursor, int32_t *type, void *state)
{
    const auto *b = static_cast<const fpat_builder *>(state);
    const uint32_t index = next_to_give(b, b->forward_order, cursor, false);
    if (index == QV_NONE)
        return nullptr;
    *type = 1;
    return entry_at(b, static_cast<int32_t>(index));
}

const char *bwd_sorted(uint32_t *cursor, int32_t *type, void *state)
{
    auto *b = static_cast<fpat_builder *>(state);
    const uint32_t index = next_to_give(b, b->backward_order, cursor, true);
    if (index == QV_NONE)
        return nullptr;
    const uint64_t n = length_at(b, static_cast<int32_t>(index));
    if (d_string_adapt_size(b->scratch2, n + 1) == 0)
        return nullptr;   // the allocator has raised
    const char *e = entry_at(b, static_cast<int32_t>(index));
    char *r = get_buff_d_string(b->scratch2);
    for (uint64_t i = 0; i < n; i++)
        r[i] = e[n - 1 - i];
    r[n] = 0;
    set_last_char_pos_d_string(b->scratch2, n);
    *type = 1;
    return r;
}

fpat *build_from_builder_fpat(fpat_builder *builder)
{
    if (QV_FAILED(builder != nullptr))
        return nullptr;
    const uint32_t n = builder->entry_count;
    if (hsort_ext(get_pointer_dl_tab(builder->forward_order), n, sizeof(int32_t), compare_fwd_cb, builder,
                  nullptr) == 0 ||
        hsort_ext(get_pointer_dl_tab(builder->backward_order), n, sizeof(int32_t), compare_bwd_cb, builder,
                  nullptr) == 0)
        return nullptr;
    fpat *m = inc_build_from_iterator_fpat(fwd_sorted, bwd_sorted, builder, 0);
    if (m == nullptr)
        return nullptr;
    if (builder->case_insensitive != 0)
        m->case_insensitive = 1;
    if (builder->output_separator != 0)
        m->separator = builder->output_separator;
    tr_d143 *numbers = numbering_of(m->reversed);
    if (numbers == nullptr) {
        rm_fpat(m, 0);
        return nullptr;
    }
    m->info = information_of(builder, numbers, builder->scratch);
    fso *reversed = m->info != nullptr ? tr_d143_to_fsobject(numbers) : nullptr;
    if (reversed == nullptr) {
        rm_tr_d143(numbers, 0);
        rm_fpat(m, 0);
        return nullptr;
    }
    reversed->count++;
    rm_fsobject(m->reversed);
    m->reversed = reversed;
    const bool compiled = builder->serializable != 0 ? forward_as_direct(m) : forward_as_table(m);
    if (!compiled) {
        rm_fpat(m, 0);
        return nullptr;
    }
    return m;
}
