// The interpreter's life cycle, its hand-over of committed actions to the program of its
// machine, and the file compiler.
#include "qvkowa/pli/pli_interp.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "qvkowa/pli/pli_c_predef.h"
#include "qvkowa/pli/pli_code_segment.h"
#include "qvkowa/pli/pli_codegen.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_repository.h"
#include "qvkowa/pli/pli_prog_symbols.h"
#include "qvkowa/pli/pli_vm.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/binio.h"
#include "qvstd/d_tabs.h"

namespace {

constexpr uint32_t PENDING_ROOM = 100;
constexpr uint32_t NAME_ROOM = 100;
constexpr uint32_t LINE_ROOM = 1000;
constexpr int32_t PROGRAM_FILE_HEADER = 1;
constexpr int32_t PROGRAM_FILE_TYPE = 2344357;

}   // namespace

pli_parse_idata *init_pli_parse_idata()
{
    auto *idata = static_cast<pli_parse_idata *>(qv_alloc0(sizeof(pli_parse_idata)));
    if (idata == nullptr)
        return nullptr;
    idata->count = 1;
    idata->segments = init_pli_code_segments();
    idata->nodes = init_pli_node_pool();
    if (idata->segments == nullptr || idata->nodes == nullptr) {
        rm_pli_parse_idata(idata, 0);
        return nullptr;
    }
    return idata;
}

int clear_pli_parse_idata(pli_parse_idata *idata)
{
    clear_pli_node_pool(idata->nodes);
    clear_pli_code_segments(idata->segments);
    return 1;
}

void rm_pli_parse_idata(pli_parse_idata *idata, int32_t owner)
{
    if (idata == nullptr || idata->owner != owner)
        return;
    if (idata->count > 1) {
        idata->count--;
        return;
    }
    free_pli_node_pool(idata->nodes);
    rm_pli_code_segments(idata->segments, 0);
    qv_free(idata);
}

pli_interp *init_pli_interp()
{
    ty *statement = get_statement_ty_pli_repository();
    ty *parsable = get_parsable_ty_pli_repository();
    if (statement == nullptr || parsable == nullptr)
        return nullptr;
    auto *interp = static_cast<pli_interp *>(qv_alloc0(sizeof(pli_interp)));
    if (interp == nullptr)
        return nullptr;
    interp->count = 1;
    interp->base_state = 1;
    interp->pending = init_d_string(PENDING_ROOM);
    statement->count++;
    interp->statement_grammar = statement;
    parsable->count++;
    interp->parsable_grammar = parsable;
    interp->statement_engine = init_ty_engine();
    interp->parsable_engine = init_ty_engine();
    interp->idata = init_pli_parse_idata();
    interp->actions = init_pli_interp_action_set();
    interp->vm = init_pli_vm();
    interp->prompt = strdup_d_string("OK");
    interp->decl_type_name = init_d_string(NAME_ROOM);
    interp->line_starts = init_dl_tab(16);
    interp->argument_mismatches = init_d_string(NAME_ROOM);
    if (interp->argument_mismatches == nullptr || interp->pending == nullptr || interp->statement_engine == nullptr || interp->parsable_engine == nullptr ||
        interp->idata == nullptr || interp->actions == nullptr || interp->vm == nullptr || interp->prompt == nullptr ||
        interp->decl_type_name == nullptr || interp->line_starts == nullptr) {
        rm_pli_interp(interp, 0);
        return nullptr;
    }
    interp->vm->interpreter = interp;
    interp->current = get_new_action_pli_interp_action_set(interp->actions);
    if (interp->current == nullptr) {
        rm_pli_interp(interp, 0);
        return nullptr;
    }
    return interp;
}

void rm_pli_interp(pli_interp *interp, int32_t owner)
{
    if (interp == nullptr || interp->owner != owner)
        return;
    if (interp->count > 1) {
        interp->count--;
        return;
    }
    free_d_string(interp->pending);
    rm_ty(interp->statement_grammar, 0);
    rm_ty(interp->parsable_grammar, 0);
    rm_ty_engine(interp->statement_engine, 0);
    rm_ty_engine(interp->parsable_engine, 0);
    rm_pli_parse_idata(interp->idata, 0);
    rm_pli_interp_action_set(interp->actions, 0);
    rm_pli_vm(interp->vm, 0);
    free_d_string(interp->prompt);
    free_d_string(interp->decl_type_name);
    free_dl_tab(interp->line_starts);
    free_d_string(interp->argument_mismatches);
    qv_free(interp);
}

int clear_pli_interp(pli_interp *interp)
{
    clear_pli_parse_idata(interp->idata);
    clear_pli_interp_action_set(interp->actions);
    interp->current = get_new_action_pli_interp_action_set(interp->actions);
    if (interp->current == nullptr)
        return 0;
    interp->current->next_var_address = static_cast<uint32_t>(interp->vm->state->mem_length);
    interp->current->const_base = get_const_stack_size_pli_prog(interp->vm->main);
    interp->current_token_start = 0;
    strcpy_d_string(interp->prompt, "OK");
    return 1;
}

int commit_current_action_pli_interp(pli_interp *interp)
{
    pli_interp_action_set *set = interp->actions;
    pli_interp_action *done = interp->current;
    get_buff_d_string(set->committed)[set->nb_used - 1] = 1;
    pli_interp_action *next = get_new_action_pli_interp_action_set(set);
    if (next == nullptr)
        return 0;
    if (!done->is_function)
        next->next_var_address = done->next_var_address;
    next->const_base = done->const_base;
    interp->current = next;
    clear_pli_code_segments(interp->idata->segments);
    return 1;
}

int flush_variables_pli_interp_action(pli_interp *, pli_prog *prog, pli_interp_action *action)
{
    if (is_static_pli_prog(prog))
        return 0;
    d_string *name = init_d_string(NAME_ROOM);
    if (name == nullptr)
        return 0;
    for (uint32_t i = 0; i < action->nb_named_vars; i++) {
        get_at_d_strings(name, action->var_names, i);
        // A name the program has already keeps its first definition.
        add_variable_pli_prog(prog, get_buff_d_string(name), get_at_dl_tab(action->var_types, i),
                                  get_at_dl_tab(action->var_sizes, i), get_at_dl_tab(action->var_addresses, i));
    }
    free_d_string(name);
    return 1;
}

int execute_actions_pli_interp(pli_interp *interp)
{
    pli_interp_action_set *set = interp->actions;
    pli_prog *prog = interp->vm->main;
    for (uint32_t i = 0; i < set->nb_used; i++) {
        if (get_buff_d_string(set->committed)[i] == 0)
            continue;
        auto *a = static_cast<pli_interp_action *>(get_at_dp_tab(set->actions, i));
        const uint32_t nb_instructions = a->nb_code_words / 7;
        if (a->is_function) {
            uint32_t id = PLI_INTERP_NONE;
            if (!add_function_pli_prog(&id, prog, 0, get_buff_d_string(a->function_name), a->result_size,
                                           a->result_type, static_cast<int32_t>(a->nb_args),
                                           get_pointer_dl_tab(a->arg_sizes), get_pointer_dl_tab(a->arg_types)))
                id = PLI_INTERP_NONE;
            push_const_stack_pli_prog(prog, get_buff_d_string(a->const_buffer), a->const_length);
            const uint32_t start = get_size_vm_code_pos_pli_prog(prog);
            push_vm_code_pli_prog(prog, a->nb_code_words, get_pointer_dl_tab(a->code));
            push_vm_code_line_pos_pli_prog(prog, nb_instructions, get_pointer_dl_tab(a->lines));
            if (id != PLI_INTERP_NONE)
                set_function_start_code_pos_pli_prog(prog, id, static_cast<int32_t>(start),
                                                         static_cast<int32_t>(a->frame_size));
            continue;
        }
        flush_variables_pli_interp_action(interp, prog, a);
        set_counter_pli_vm_state(interp->vm->state, 0, static_cast<int32_t>(get_size_vm_code_pos_pli_prog(prog)));
        push_state_pli_prog(prog);
        push_const_stack_pli_prog(prog, get_buff_d_string(a->const_buffer), a->const_length);
        if (a->frame_size != 0)
            add_op_pli_prog(prog, PLI_OP_INC_STACK_SIZE, static_cast<int32_t>(a->frame_size), 4, 0, 0, 0, 0);
        push_vm_code_pli_prog(prog, a->nb_code_words, get_pointer_dl_tab(a->code));
        push_vm_code_line_pos_pli_prog(prog, nb_instructions, get_pointer_dl_tab(a->lines));
        execute_pli_vm(interp->vm);
        pop_state_pli_prog(prog);
    }
    return 1;
}

int parse_statement_pli_interp(pli_interp *interp)
{
    if (!parse_str_ty(interp, get_buff_d_string(interp->pending), interp->statement_grammar,
                      interp->statement_engine))
        return 0;
    execute_actions_pli_interp(interp);
    return 1;
}

int get_variable_pli_interp(int32_t *type, int32_t *size, int32_t *address, const char *name, pli_interp *interp)
{
    pli_interp_action *a = interp->current;
    if (a->is_function || a->initialising)
        return get_variable_pli_interp_action(type, size, address, a, name);
    return get_variable_pli_vm(type, size, address, name, interp->vm);
}

int get_array_pli_interp(pli_interp *interp, const char *name)
{
    if (interp->current->is_function)
        return 1;
    int32_t a[5] = {};
    uint8_t flag = 0;
    return get_array_pli_vm(&a[0], &a[1], &a[2], &a[3], &a[4], nullptr, &flag, name, interp->vm);
}

uint32_t get_type_pli_interp(int32_t *size, const char *name, pli_interp *interp)
{
    uint32_t class_id = 0;
    uint8_t external = 0;
    return get_aim_type_id_pli_vm(size, &class_id, &external, name, interp->vm);
}

int32_t get_string_type_pli_interp(pli_interp *interp)
{
    int32_t size = 0;
    return static_cast<int32_t>(get_type_pli_interp(&size, "pli_string", interp));
}

int32_t get_initializer_pli_interp(const char *class_name, pli_interp *interp)
{
    return static_cast<int32_t>(get_initializer_pli_vm(class_name, interp->vm));
}

int32_t get_c_function_id_pli_interp(const char *name, pli_interp *)
{
    return static_cast<int32_t>(
        get_function_id_pli_c_predef(name, nullptr, nullptr, nullptr, nullptr, nullptr, get_static_pli_c_predef()));
}

uint32_t get_function_pli_interp(pli_function_signature *f, const char *name, pli_interp *interp)
{
    int32_t variadic = 0;
    uint32_t nb_args = 0;
    const uint32_t id = get_aim_function_pli_vm(&f->kind, &variadic, &f->result_type, &f->result_size, &nb_args,
                                                nullptr, nullptr, interp->vm, name);
    f->nb_args = static_cast<int32_t>(nb_args);
    return id;
}

void check_call_arguments_pli_interp(pli_interp *interp, const char *name, const int32_t *types, uint32_t nb_given)
{
    int32_t kind = 0;
    int32_t variadic = 0;
    int32_t result_type = 0;
    int32_t result_size = 0;
    uint32_t nb_expected = 0;
    dl_tab *sizes = init_dl_tab(8);
    dl_tab *expected = init_dl_tab(8);
    if (sizes != nullptr && expected != nullptr &&
        get_aim_function_pli_vm(&kind, &variadic, &result_type, &result_size, &nb_expected, sizes, expected,
                                interp->vm, name) != PLI_INTERP_NONE) {
        const bool any = nb_expected == PLI_ANY_ARGUMENTS;
        const uint32_t described = any ? (nb_given > 0 ? 1 : 0) : nb_expected;
        const uint32_t checked = any ? nb_given : (nb_given > nb_expected ? nb_given : nb_expected);
        const pli_c_predef *registry = get_static_pli_c_predef();
        const int32_t fact = registry == nullptr ? 0 : registry->fact_type;
        const bool print = strcmp(name, "print") == 0;
        for (uint32_t i = 0; i < checked; i++) {
            bool same = i < nb_given && (any || i < nb_expected);
            if (same && i < described) {   // of any number of arguments only the first is described
                int32_t given = types[i];
                if (print && fact != 0 && given == fact)
                    given = get_string_type_pli_interp(interp);
                same = given == get_at_dl_tab(expected, i);
            }
            if (!same)
                append_sprintf_d_string(interp->argument_mismatches, "%u %s\n", i + 1, name);
        }
    }
    free_dl_tab(sizes);
    free_dl_tab(expected);
}

int compile_file_pli(const char *output_path, const char *source_path, pli_interp *interp)
{
    clear_pli_interp(interp);
    FILE *source = fopen(source_path, "r");
    if (source == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", source_path);
        return 0;
    }
    FILE *output = fopen(output_path, "wb");
    if (output == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", output_path);
        fclose(source);
        return 0;
    }
    // Only a file this call may have made is removed after a failure, never a device.
    struct stat output_stat {};
    const bool regular_output = fstat(fileno(output), &output_stat) == 0 && S_ISREG(output_stat.st_mode);
    d_string *module = interp->vm->module_name;
    strcpy_d_string(module, source_path);
    if (char *dot = strrchr(get_buff_d_string(module), '.'); dot != nullptr) {
        *dot = '\0';
        set_last_char_pos_d_string(module, static_cast<uint64_t>(dot - get_buff_d_string(module)));
    }
    d_string *line = init_d_string(LINE_ROOM);
    const uint32_t errors_before = interp->nb_syntax_errors;
    while (line != nullptr && d_string_fgets(line, source))
        push_input_pli_interp(interp, get_buff_d_string(line));
    fclose(source);
    int ok = line != nullptr && interp->nb_syntax_errors == errors_before;
    free_d_string(line);
    if (ok && !interp->base_state) {
        // A statement still open at the end would otherwise vanish without a word.
        QV_RAISE(QV_ERR_ERROR, "Syntax error at line %u.", interp->first_line);
        interp->nb_syntax_errors++;
        ok = 0;
    }
    interp->base_state = 1;
    if (ok) {
        make_static_pli_prog(interp->vm->main);
        ok = qv_write_int32_t(output, PROGRAM_FILE_HEADER) && qv_write_int32_t(output, PROGRAM_FILE_TYPE) &&
             write_pli_prog(output, interp->vm->main);
    }
    ok = (fclose(output) == 0) && ok;
    if (!ok && regular_output)
        remove(output_path);
    return ok ? 1 : 0;
}
