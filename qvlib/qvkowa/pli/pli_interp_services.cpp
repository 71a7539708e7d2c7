// The interpreter's services for language features this grammar does not reach (classes,
// arrays, facts, modules): they answer as a feature-less language must, so callers written
// for the full language keep working. And the forwarders to the program's pre-declared
// functions.
#include "qvkowa/pli/pli_interp.h"
#include "qvkowa/pli/pli_prog_symbols.h"
#include "qvkowa/pli/pli_vm.h"
#include "qvstd/pup_exception.h"

int add_line_nb_pre_declared_function_pli_interp(pli_interp *interp)
{
    return add_line_nb_pre_declared_function_pli_prog(interp->vm->main, interp->base_state,
                                                      static_cast<int32_t>(interp->nb_input_lines),
                                                      static_cast<int32_t>(interp->first_line));
}

int add_token_pre_declared_func_pli_interp(pli_interp *interp, const void *token)
{
    return add_token_pre_declared_function_pli_prog(interp->vm->main, token);
}

int get_address_code_class_variable_pli_interp(pli_interp *) { return 1; }
int get_address_code_class_array_or_variable_pli_interp(pli_interp *) { return 1; }
int get_class_variable_info_pli_interp(pli_interp *) { return 1; }
int get_method_name_pli_interp(pli_interp *) { return 1; }
int add_method_code_module_switch_pli_interp(pli_interp *) { return 1; }
int add_module_switch_code_pli_interp(pli_interp *) { return 1; }
int get_code_function_call_suffix_pli_interp(pli_interp *) { return 1; }
int get_class_size_pli_interp(pli_interp *) { return 1; }
int get_predicate_arguments_pli_interp(pli_interp *) { return 1; }
int add_named_array_pli_interp_action(pli_interp_action *) { return 1; }
int add_fact_variable_pli_interp_action(pli_interp_action *) { return 1; }
int add_func_arg_pli_interp_action(pli_interp_action *) { return 1; }
int get_array_pli_interp_action(const pli_interp_action *) { return 1; }
void set_exception_pli_interp(pli_interp *) {}
void transform_in_module_type_to_local_type_pli_interp(pli_interp *) {}
int get_fact_predicate_pli_interp_action(const pli_interp_action *) { return 0; }

int add_external_call_pli_interp_action(pli_interp_action *)
{
    QV_RAISE(QV_ERR_WARNING, "OBSOLETE");
    return 0;
}
