// The interpreter's actions and action sets: the constants, variables and code one
// committed unit of source gathers while its statement is parsed.
#include <cstring>

#include "qvkowa/pli/pli_code_segment.h"
#include "qvkowa/pli/pli_interp.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t ACTION_CONST_ROOM = 200;
constexpr uint32_t ACTION_NAME_ROOM = 100;
constexpr uint32_t ACTION_TABLE_ROOM = 16;
constexpr uint32_t SET_ROOM = 100;

}   // namespace

pli_interp_action *init_pli_interp_action()
{
    auto *a = static_cast<pli_interp_action *>(qv_alloc0(sizeof(pli_interp_action)));
    if (a == nullptr)
        return nullptr;
    a->count = 1;
    a->const_buffer = init_d_string(ACTION_CONST_ROOM);
    a->var_names = init_d_strings(ACTION_TABLE_ROOM);
    a->var_types = init_dl_tab(ACTION_TABLE_ROOM);
    a->var_sizes = init_dl_tab(ACTION_TABLE_ROOM);
    a->var_addresses = init_dl_tab(ACTION_TABLE_ROOM);
    a->code = init_dl_tab(7 * ACTION_TABLE_ROOM);
    a->lines = init_dl_tab(ACTION_TABLE_ROOM);
    a->function_name = init_d_string(ACTION_NAME_ROOM);
    a->arg_sizes = init_dl_tab(ACTION_TABLE_ROOM);
    a->arg_types = init_dl_tab(ACTION_TABLE_ROOM);
    if (a->const_buffer == nullptr || a->var_names == nullptr || a->var_types == nullptr || a->var_sizes == nullptr ||
        a->var_addresses == nullptr || a->code == nullptr || a->lines == nullptr || a->function_name == nullptr ||
        a->arg_sizes == nullptr || a->arg_types == nullptr) {
        rm_pli_interp_action(a, 0);
        return nullptr;
    }
    clear_pli_interp_action(a);
    return a;
}

int clear_pli_interp_action(pli_interp_action *a)
{
    if (a == nullptr)
        return 0;
    a->is_function = 0;
    a->const_base = 0;
    a->const_length = 0;
    clear_d_string(a->const_buffer);
    a->nb_code_words = 0;
    a->nb_named_vars = 0;
    clear_d_strings(a->var_names);
    a->next_var_address = 0;
    a->frame_size = 0;
    a->depth = 0;
    a->visible = 1;
    a->initialising = 0;
    a->last_of_list = 0;
    a->return_seen = 0;
    a->nb_args = 0;
    a->result_type = 0;
    a->result_size = 0;
    clear_d_string(a->function_name);
    return 1;
}

void rm_pli_interp_action(pli_interp_action *a, int32_t owner)
{
    if (a == nullptr || a->owner != owner)
        return;
    if (a->count > 1) {
        a->count--;
        return;
    }
    free_d_string(a->const_buffer);
    rm_d_strings(a->var_names, 0);
    free_dl_tab(a->var_types);
    free_dl_tab(a->var_sizes);
    free_dl_tab(a->var_addresses);
    free_dl_tab(a->code);
    free_dl_tab(a->lines);
    free_d_string(a->function_name);
    free_dl_tab(a->arg_sizes);
    free_dl_tab(a->arg_types);
    qv_free(a);
}

uint32_t add_const_var_pli_interp_action(pli_interp_action *a, const void *bytes, uint32_t length)
{
    const uint32_t address = a->const_base + a->const_length;
    if (!memcat_d_string(a->const_buffer, bytes, length))
        return PLI_INTERP_NONE;
    a->const_length += length;
    return address;
}

int add_var_pli_interp_action(int32_t *address, pli_interp_action *a, int32_t size)
{
    *address = static_cast<int32_t>(a->next_var_address);
    a->next_var_address += static_cast<uint32_t>(size);
    a->frame_size += static_cast<uint32_t>(size);
    return 1;
}

int get_variable_pli_interp_action(int32_t *type, int32_t *size, int32_t *address, const pli_interp_action *a,
                                   const char *name)
{
    const uint32_t i = findstr_d_strings(a->var_names, name);
    if (i == QV_NONE || i >= a->nb_named_vars)
        return 0;
    *type = get_at_dl_tab(a->var_types, i);
    *size = get_at_dl_tab(a->var_sizes, i);
    *address = get_at_dl_tab(a->var_addresses, i);
    return 1;
}

int add_named_variable_pli_interp_action(int32_t *address, pli_interp_action *a, int32_t type, int32_t size,
                                         const char *name)
{
    int32_t t = 0;
    int32_t s = 0;
    if (get_variable_pli_interp_action(&t, &s, address, a, name))
        return 0;
    add_var_pli_interp_action(address, a, size);
    const uint32_t i = a->nb_named_vars;
    if (!d_strings_add_str(a->var_names, name) || set_at_dl_tab(a->var_types, i, type) == nullptr ||
        set_at_dl_tab(a->var_sizes, i, size) == nullptr || set_at_dl_tab(a->var_addresses, i, *address) == nullptr)
        return 0;
    a->nb_named_vars++;
    return 1;
}

pli_interp_action_set *init_pli_interp_action_set()
{
    auto *set = static_cast<pli_interp_action_set *>(qv_alloc0(sizeof(pli_interp_action_set)));
    if (set == nullptr)
        return nullptr;
    set->count = 1;
    set->committed = init_d_string(SET_ROOM);
    set->actions = init_dp_tab(SET_ROOM);
    if (set->committed == nullptr || set->actions == nullptr) {
        rm_pli_interp_action_set(set, 0);
        return nullptr;
    }
    return set;
}

pli_interp_action *get_new_action_pli_interp_action_set(pli_interp_action_set *set)
{
    const uint32_t i = set->nb_used;
    auto *a = static_cast<pli_interp_action *>(get_at_dp_tab(set->actions, i));
    if (a != nullptr) {
        clear_pli_interp_action(a);
    } else {
        a = init_pli_interp_action();
        if (a == nullptr || call_set_at_dp_tab(set->actions, i, a) == nullptr) {
            rm_pli_interp_action(a, 0);
            return nullptr;
        }
        set->nb_created++;
    }
    const char zero = 0;
    if (!memcpy_pos_d_string(set->committed, i, &zero, 1))
        return nullptr;
    set->nb_used++;
    return a;
}

int clear_pli_interp_action_set(pli_interp_action_set *set)
{
    memset(get_buff_d_string(set->committed), 0, last_c_d_string(set->committed));
    set->nb_used = 0;
    return 1;
}

void rm_pli_interp_action_set(pli_interp_action_set *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->count > 1) {
        set->count--;
        return;
    }
    for (uint32_t i = 0; set->actions != nullptr && i < get_size_buff_dp_tab(set->actions); i++)
        rm_pli_interp_action(static_cast<pli_interp_action *>(get_at_dp_tab(set->actions, i)), 0);
    free_dp_tab(set->actions);
    free_d_string(set->committed);
    qv_free(set);
}

int add_code_segment_pli_interp_action(pli_interp_action *a, const pli_code_segment *segment)
{
    const uint32_t words = segment->nb_words;
    if (words > 0 && (!lcpy_from_to_dl_tab(a->code, 0, words, get_code_pli_code_segment(segment)) ||
                      !dl_tab_adapt_size(a->lines, segment->nb_instructions)))
        return 0;
    for (uint32_t i = 0; i < segment->nb_instructions; i++)
        set_at_dl_tab(a->lines, i, get_line_pli_code_segment(segment, i));
    a->nb_code_words = words;
    return 1;
}
