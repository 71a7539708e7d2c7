// pli_prog_symbols: a program's symbol-table operations, sent to the table of its form.
#include "qvkowa/pli/pli_prog_symbols.h"

#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_c_predef.h"
#include "qvkowa/pli/pli_sytb.h"
#include "qvkowa/pli/pli_sytb_data.h"
#include "qvstd/static_d_strings.h"

namespace {

// Routes symbol-table calls made on a program to one of two tables, with growable as the test that
// picks between them. It yields prog->dyn->sytb while the program has a dyn part holding a table
// and null otherwise, which the functions below take to mean that prog->sytb, the frozen table, is
// in force. They follow three patterns: growable or a neutral value, growable or else frozen, and
// frozen or a neutral value. Nothing is cached between calls, so a program that changes form is
// sent to its new table at the next call. prog is dereferenced at once and must not be null.
pli_dyn_sytb *growable(const pli_prog *prog) { return prog->dyn != nullptr ? prog->dyn->sytb : nullptr; }

}  // namespace

// ---- Adders and setters: growable only.

int add_function_pli_prog(uint32_t *index, pli_prog *prog, uint8_t kind, const char *name, int32_t result_size,
                          int32_t result_type, int32_t argument_count, const int32_t *argument_sizes,
                          const int32_t *argument_types)
{
    // Sizes come before types here, for the result and for the arguments, which is the reverse of
    // set_function_info_pli_prog. The values are all int32_t or pointers to it, so a swapped pair
    // would still compile.
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_function_pli_dyn_sytb(index, t, kind, name, result_size, result_type, argument_count,
                                                    argument_sizes, argument_types)
                        : 0;
}

// Start comes before frame size here, while get_function_info_pli_prog lists its frame_size output
// before start. Both are int32_t, so the compiler does not catch a mix-up.
int set_function_start_code_pos_pli_prog(pli_prog *prog, uint32_t index, int32_t start, int32_t frame_size)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? set_function_start_code_pos_pli_dyn_sytb(t, index, start, frame_size) : 0;
}

// The predicate is given by name but the function by its numeric index. The strings and numbers
// are handed on unchecked, as in the other forwarding functions here.
int set_trigger_pli_prog(pli_prog *prog, const char *predicate, uint32_t function_index)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? set_trigger_pli_dyn_sytb(t, predicate, function_index) : 0;
}

// get_variable_pli_prog hands back type, size and address in this same order, so the two can be
// read side by side.
int add_variable_pli_prog(pli_prog *prog, const char *name, int32_t type_id, int32_t size, int32_t address)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_variable_pli_dyn_sytb(t, name, type_id, size, address) : 0;
}

// a1 to a4 keep their positions down to the table, and get_array_pli_prog lists them in the same
// order. The flag moves, though: it comes before the name here and after the dimensions there.
int add_array_pli_prog(pli_prog *prog, uint8_t flag, const char *name, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                       int32_t dimension_count, const int32_t *dimensions)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_array_pli_dyn_sytb(t, flag, name, a1, a2, a3, a4, dimension_count, dimensions) : 0;
}

// Two plain strings with the fact first and its predicate second; swapping them compiles and would
// enter the pair backwards.
int add_fact_pli_prog(pli_prog *prog, const char *fact, const char *predicate)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_fact_pli_dyn_sytb(t, fact, predicate) : 0;
}

// index is written, if at all, by the growable table. On a frozen program the result is 0 and
// *index keeps its old value, so the result has to be tested before the index is used.
int add_predicate_pli_prog(uint32_t *index, pli_prog *prog, const char *name, int32_t argument_count,
                           const char *const *argument_names)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_predicate_pli_dyn_sytb(index, t, name, argument_count, argument_names) : 0;
}

int add_external_predicate_pli_prog(uint32_t *index, pli_prog *prog, const char *name)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_external_predicate_pli_dyn_sytb(index, t, name) : 0;
}

// class_id is an output here and an input to the class functions that follow, so this call comes
// before them. After a 0 from a frozen program it holds nothing new.
int add_class_pli_prog(uint32_t *class_id, pli_prog *prog, uint8_t external, const char *name)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_class_pli_dyn_sytb(class_id, t, external, name) : 0;
}

// offset is an output handed straight to the growable table; a frozen program leaves it as the
// caller set it.
int add_class_variable_pli_prog(int32_t *offset, pli_prog *prog, uint32_t class_id, const char *name, int32_t type_id,
                                int32_t size)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_class_variable_pli_dyn_sytb(offset, t, class_id, name, type_id, size) : 0;
}

// The order differs from add_array_pli_prog: the flag follows the class id and the name comes
// last, after the dimensions. Element size and element count stand next to each other with the
// same type, so keep them in that order.
int add_class_array_pli_prog(int32_t *offset, pli_prog *prog, uint32_t class_id, uint8_t flag, int32_t element_size,
                             int32_t element_count, int32_t dimension_count, const int32_t *dimensions,
                             const char *name)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_class_array_pli_dyn_sytb(offset, t, class_id, flag, element_size, element_count,
                                                       dimension_count, dimensions, name)
                        : 0;
}

// Both ends are numbers of the same type, class first and function second, so a swap would go
// unnoticed by the compiler.
int add_method_pli_prog(pli_prog *prog, uint32_t class_id, uint32_t function_index)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_method_pli_dyn_sytb(t, class_id, function_index) : 0;
}

int set_class_size_pli_prog(pli_prog *prog, uint32_t class_id, int32_t size)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? set_class_size_pli_dyn_sytb(t, class_id, size) : 0;
}

// Two programs take part, and only the form of prog, the one whose table is changed, is tested.
// program is passed on as a pointer whatever its form.
int set_external_class_module_pli_prog(pli_prog *prog, uint32_t class_id, pli_prog *program)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? set_external_class_module_pli_dyn_sytb(t, class_id, program) : 0;
}

// The frozen answer is 0 although the result is a uint32_t, unlike
// get_pre_declared_function_id_pli_prog, which answers PLI_SYTB_NONE. The two results need
// different tests.
uint32_t add_pre_declared_function_pli_prog(pli_prog *prog, const char *name, uint32_t id, int32_t v1, int32_t v2,
                                            int32_t argument_count, const int32_t *list1, const int32_t *list2)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_pre_declared_function_pli_dyn_sytb(t, name, id, v1, v2, argument_count, list1, list2)
                        : 0;
}

int clear_pre_declared_functions_pli_prog(pli_prog *prog)
{
    pli_dyn_sytb *t = growable(prog);
    if (t == nullptr)
        return 0;
    // No answer is taken from the table here, so the 1 below says only that there was a growable
    // table to clear.
    clear_pre_declared_functions_pli_dyn_sytb(t);
    return 1;
}

int add_line_nb_pre_declared_function_pli_prog(pli_prog *prog, int which, int32_t value, int32_t value2)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_line_nb_pre_declared_function_pli_dyn_sytb(t, which, value, value2) : 0;
}

// The token is an untyped pointer that this layer neither reads nor keeps; what it must point to
// is settled by the growable table.
int add_token_pre_declared_function_pli_prog(pli_prog *prog, const void *token)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_token_pre_declared_func_pli_dyn_sytb(t, token) : 0;
}

// There are two answers, the returned number and *index. A frozen program gives 0 for the first
// and leaves the second alone.
uint32_t add_implicit_function_pli_prog(uint32_t *index, pli_prog *prog, uint8_t kind, const char *name)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_implicit_function_pli_dyn_sytb(index, t, kind, name) : 0;
}

// Types come before sizes here, so an argument list copied from an add_function_pli_prog call
// would swap both the result pair and the argument pair.
int set_function_info_pli_prog(pli_prog *prog, uint32_t index, int32_t result_type, int32_t result_size,
                               int32_t argument_count, const int32_t *argument_types, const int32_t *argument_sizes)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? set_function_info_pli_dyn_sytb(t, index, result_type, result_size, argument_count,
                                                         argument_types, argument_sizes)
                        : 0;
}

// ---- Lookups of the growable table only.

uint32_t add_external_ref_class_pli_prog(pli_prog *prog, const char *name)
{
    // Though it adds, this answers with an id, so a frozen program gives PLI_SYTB_NONE and not the
    // 0 of the adders above. A caller testing for 0 would take that for a valid id.
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? add_external_ref_class_pli_dyn_sytb(t, name) : PLI_SYTB_NONE;
}

uint32_t get_function_id_pli_prog(int32_t *result_type, int32_t *result_size, int32_t *argument_count,
                                  int32_t *argument_sizes, int32_t *argument_types, const pli_prog *prog,
                                  const char *name)
{
    // When the program is frozen none of the five outputs is written, so they mean something only
    // after a result other than PLI_SYTB_NONE.
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_function_id_pli_dyn_sytb(result_type, result_size, argument_count, argument_sizes,
                                                       argument_types, t, name)
                        : PLI_SYTB_NONE;
}

// The type name is the key and the other three pointers are outputs, left alone on a frozen
// program.
uint32_t get_type_id_pli_prog(int32_t *size, uint32_t *class_id, uint8_t *external, const char *type_name,
                              const pli_prog *prog)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_type_id_pli_dyn_sytb(size, class_id, external, type_name, t) : PLI_SYTB_NONE;
}

// The id marker doubles as the "no size" answer. It is 100000000, which fits in int32_t, so the
// cast keeps it positive: a caller has to compare with the marker, as a test for zero or a
// negative size would let it through as a huge class.
int32_t get_class_size_pli_prog(uint32_t class_id, const pli_prog *prog)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_class_size_pli_dyn_sytb(class_id, t) : static_cast<int32_t>(PLI_SYTB_NONE);
}

uint32_t get_pre_declared_function_id_pli_prog(const pli_prog *prog, const char *name)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_pre_declared_function_id_pli_dyn_sytb(t, name) : PLI_SYTB_NONE;
}

// The outputs come first and the key last, the reverse of add_variable_pli_prog.
int get_variable_pli_prog(int32_t *type_id, int32_t *size, int32_t *address, const char *name, const pli_prog *prog)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_variable_pli_dyn_sytb(type_id, size, address, name, t) : 0;
}

// dimensions is a caller's buffer, and no capacity is passed with it, so it has to be large enough
// before the call.
int get_array_pli_prog(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                       int32_t *dimensions, uint8_t *flag, const char *name, const pli_prog *prog)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_array_pli_dyn_sytb(a1, a2, a3, a4, dimension_count, dimensions, flag, name, t) : 0;
}

// The && stops before the table is asked when there is none. False on a frozen program therefore
// says that the question could not be put, not that the type is no fact.
bool type_is_a_fact_pli_prog(const pli_prog *prog, uint32_t type_id)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr && type_is_a_fact_pli_dyn_sytb(t, type_id);
}

// Null is the frozen answer, so the result has to be tested before it is used as a string.
const char *get_fact_predicate_pli_prog(const char *fact, const pli_prog *prog)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_fact_predicate_pli_dyn_sytb(fact, t) : nullptr;
}

// The frozen answer is 0, not the PLI_SYTB_NONE of the other id lookups in this group, so a
// comparison with that marker does not detect a frozen program here.
uint32_t get_child_module_id_pli_prog(const pli_prog *prog, const char *name)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_module_id_pli_dyn_sytb(t, name) : 0;
}

// Looks up by class id, the same key under which set_external_class_module_pli_prog hands a
// program to the table.
pli_prog *get_class_definition_prog_pli_prog(const pli_prog *prog, uint32_t class_id)
{
    pli_dyn_sytb *t = growable(prog);
    return t != nullptr ? get_class_definition_prog_pli_dyn_sytb(t, class_id) : nullptr;
}

// ---- Lookups both forms answer.

int get_function_info_pli_prog(int32_t *frame_size, int32_t *start, int32_t *result_type, int32_t *result_size,
                               uint8_t *kind, int32_t *argument_count, int32_t *argument_sizes,
                               int32_t *argument_types, uint32_t index, const pli_prog *prog)
{
    // t exists only inside the if, so the code after it can run only for the frozen form. That
    // branch hands on prog->sytb without a test, so a program with no growable table must have its
    // frozen one in place. The lookups below rely on the same rule.
    if (pli_dyn_sytb *t = growable(prog))
        return get_function_info_pli_dyn_sytb(frame_size, start, result_type, result_size, kind, argument_count,
                                              argument_sizes, argument_types, index, t);
    return get_function_info_pli_sytb(frame_size, start, result_type, result_size, kind, argument_count,
                                      argument_sizes, argument_types, index, prog->sytb);
}

uint32_t get_function_info_by_name_pli_prog(int32_t *frame_size, int32_t *start, int32_t *result_type,
                                            int32_t *result_size, uint8_t *kind, int32_t *argument_count,
                                            int32_t *argument_sizes, int32_t *argument_types, const char *name,
                                            const pli_prog *prog)
{
    // Same outputs as the lookup by index, but the key is a name and the table's uint32_t answer
    // is returned in place of an int status.
    if (pli_dyn_sytb *t = growable(prog))
        return get_function_info_by_name_pli_dyn_sytb(frame_size, start, result_type, result_size, kind,
                                                      argument_count, argument_sizes, argument_types, name, t);
    return get_function_info_by_name_pli_sytb(frame_size, start, result_type, result_size, kind, argument_count,
                                              argument_sizes, argument_types, name, prog->sytb);
}

const char *get_function_name_pli_prog(uint32_t index, const pli_prog *prog)
{
    // The string comes from whichever table answered, so its lifetime is that table's affair; no
    // copy is made here.
    if (pli_dyn_sytb *t = growable(prog))
        return get_function_name_pli_dyn_sytb(index, t);
    return get_function_name_pli_sytb(index, prog->sytb);
}

uint32_t get_class_id_pli_prog(const char *name, uint8_t *external, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_class_id_pli_dyn_sytb(name, external, t);
    return get_class_id_pli_sytb(name, external, prog->sytb);
}

// The class is given by id and the member by name. get_class_variable_info_pli_static_prog serves
// callers that have the class name instead, on a frozen program.
int get_class_variable_info_pli_prog(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                     const char *member, uint32_t class_id, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_class_variable_info_pli_dyn_sytb(position, type_id, offset, size, member, class_id, t);
    return get_class_variable_info_pli_sytb(position, type_id, offset, size, member, class_id, prog->sytb);
}

int get_class_array_info_pli_prog(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                  int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                  const char *member, uint32_t class_id, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_class_array_info_pli_dyn_sytb(position, offset, flag, element_size, element_count, dimension_count,
                                                 dimensions, member, class_id, t);
    return get_class_array_info_pli_sytb(position, offset, flag, element_size, element_count, dimension_count,
                                         dimensions, member, class_id, prog->sytb);
}

// Type ids and class ids are separate numberings of the same integer type; this and the next
// function convert between them, so a value must not be used as the other kind without the
// conversion.
uint32_t get_class_id_from_type_id_pli_prog(uint32_t type_id, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_class_id_from_type_id_pli_dyn_sytb(type_id, t);
    return get_class_id_from_type_id_pli_sytb(type_id, prog->sytb);
}

uint32_t get_type_id_from_class_id_pli_prog(uint32_t class_id, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_type_id_from_class_id_pli_dyn_sytb(class_id, t);
    return get_type_id_from_class_id_pli_sytb(class_id, prog->sytb);
}

uint32_t get_predicate_id_pli_prog(int32_t *argument_count, const char *name, uint8_t *external,
                                   const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_predicate_id_pli_dyn_sytb(argument_count, name, external, t);
    // The frozen lookup takes no external argument, so *external keeps the caller's value on a
    // frozen program. Set it before the call if it is read afterwards.
    return get_predicate_id_pli_sytb(argument_count, name, prog->sytb);
}

const char *get_predicate_name_pli_prog(uint32_t index, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_predicate_name_pli_dyn_sytb(index, t);
    return get_predicate_name_pli_sytb(index, prog->sytb);
}

// The names go into a list owned by the caller, which is passed through to either table untouched.
int get_predicate_arguments_pli_prog(d_strings *into, uint32_t index, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_predicate_arguments_pli_dyn_sytb(into, index, t);
    return get_predicate_arguments_pli_sytb(into, index, prog->sytb);
}

uint32_t get_predicate_arg_id_pli_prog(uint32_t index, const char *argument, const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_predicate_arg_id_pli_dyn_sytb(index, argument, t);
    return get_predicate_arg_id_pli_sytb(index, argument, prog->sytb);
}

// Unlike the adders at the top, this works on a frozen program too, so a child module can still be
// entered once the rest of the table is fixed.
uint32_t add_module_info_pli_prog(pli_prog *prog, const char *name, const char *file_name, pli_prog *child)
{
    if (pli_dyn_sytb *t = growable(prog))
        return add_module_info_pli_dyn_sytb(t, name, file_name, child);
    return add_module_info_pli_sytb(prog->sytb, name, file_name, child);
}

// The module is found by name and given another child pointer; this also works in both forms.
int update_module_info_pli_prog(pli_prog *prog, const char *name, pli_prog *child)
{
    if (pli_dyn_sytb *t = growable(prog))
        return update_module_info_pli_dyn_sytb(t, name, child);
    return update_module_info_pli_sytb(prog->sytb, name, child);
}

pli_prog *get_child_module_pointer_pli_prog(const pli_prog *prog, const char *name)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_module_pointer_pli_dyn_sytb(t, name);
    return get_module_pointer_pli_sytb(prog->sytb, name);
}

// Takes a module index, while the functions around it take the module's name or file name. The id
// from get_child_module_id_pli_prog can be had from a growable program only.
pli_prog *get_child_module_pointer_by_id_pli_prog(const pli_prog *prog, uint32_t module_index)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_module_pointer_by_id_pli_dyn_sytb(t, module_index);
    return get_module_pointer_by_id_pli_sytb(prog->sytb, module_index);
}

pli_prog *get_child_module_pointer_by_file_name_pli_prog(const pli_prog *prog, const char *file_name)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_module_pointer_by_file_name_pli_dyn_sytb(t, file_name);
    return get_module_pointer_by_file_name_pli_sytb(prog->sytb, file_name);
}

const char *get_child_module_filename_pli_prog(const pli_prog *prog, const char *name)
{
    if (pli_dyn_sytb *t = growable(prog))
        return get_module_filename_pli_dyn_sytb(t, name);
    return get_module_filename_pli_sytb(prog->sytb, name);
}

// ---- Frozen table only.

int get_class_info_pli_prog(int32_t *size, uint8_t *external, int32_t *member_count, int32_t *method_count,
                            uint32_t position, const pli_prog *prog)
{
    // The test is turned round compared with the functions above: having a growable table is what
    // ends the call, and the outputs are then left unwritten.
    if (growable(prog) != nullptr)
        return 0;
    return get_class_info_pli_sytb(size, external, member_count, method_count, position, prog->sytb);
}

int get_predicate_info_pli_prog(int32_t *argument_count, d_strings *names, uint32_t index, const pli_prog *prog)
{
    if (growable(prog) != nullptr)
        return 0;
    return get_predicate_info_pli_sytb(argument_count, names, index, prog->sytb);
}

int32_t get_class_size_by_name_pli_prog(const char *name, const pli_prog *prog)
{
    // A growable program gives the 100000000 marker, as get_class_size_pli_prog does for a frozen
    // one. Between them the two cover both forms, one by name and the other by id.
    if (growable(prog) != nullptr)
        return static_cast<int32_t>(PLI_SYTB_NONE);
    return get_class_size_by_name_pli_sytb(name, prog->sytb);
}

int get_class_variable_info_pli_static_prog(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                            const char *member, const char *class_name, const pli_prog *prog)
{
    if (growable(prog) != nullptr)
        return 0;
    // The class lookup needs somewhere to put this flag, but it is not passed back to the caller.
    uint8_t external = 0;
    const uint32_t class_id = get_class_id_pli_sytb(class_name, &external, prog->sytb);
    // An unknown class ends the call here, so PLI_SYTB_NONE is never handed on as if it were a
    // class id.
    if (class_id == PLI_SYTB_NONE)
        return 0;
    return get_class_variable_info_pli_sytb(position, type_id, offset, size, member, class_id, prog->sytb);
}

int get_class_array_info_pli_static_prog(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                         int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                         const char *member, const char *class_name, const pli_prog *prog)
{
    if (growable(prog) != nullptr)
        return 0;
    // Same two steps as for variables: the class name becomes an id in the frozen table, then that
    // id and the member name find the array. A 0 can come from a growable program, an unknown
    // class or the member lookup itself.
    uint8_t external = 0;
    const uint32_t class_id = get_class_id_pli_sytb(class_name, &external, prog->sytb);
    if (class_id == PLI_SYTB_NONE)
        return 0;
    return get_class_array_info_pli_sytb(position, offset, flag, element_size, element_count, dimension_count,
                                         dimensions, member, class_id, prog->sytb);
}

// ---- Counts and class names. The table's header gives no count getters, so these read its
// records (pli_sytb_data.h) directly.

uint32_t get_nb_functions_pli_prog(const pli_prog *prog)
{
    // Counted from the vector on each call, so the figure rises as functions are added; a loop
    // that adds while it runs should not keep an old count.
    if (pli_dyn_sytb *t = growable(prog))
        return static_cast<uint32_t>(t->functions.size());
    return prog->sytb->nb_functions;
}

uint32_t get_nb_classes_pli_prog(const pli_prog *prog)
{
    // Counts the program's own classes, without the built-in ones. With 8 built-in classes and 3
    // of its own, the answer is 3 and the class ids run from 8 to 10.
    if (pli_dyn_sytb *t = growable(prog))
        return static_cast<uint32_t>(t->classes.size());
    return prog->sytb->nb_classes;
}

uint32_t get_nb_predicates_pli_prog(const pli_prog *prog)
{
    if (pli_dyn_sytb *t = growable(prog))
        return static_cast<uint32_t>(t->predicates.size());
    return prog->sytb->nb_predicates;
}

const char *get_class_name_pli_prog(uint32_t class_id, const pli_prog *prog)
{
    // Class ids are one numbering with the built-in classes first, so this count is both the limit
    // of their range and the first id of the program's own classes.
    const uint32_t builtins = builtin_class_count_pli_sytb();
    if (class_id < builtins)
        return get_class_name_pli_c_predef(class_id, get_static_pli_c_predef());
    // Cannot wrap below zero, as smaller ids have returned already. With 8 built-in classes, id 8
    // becomes position 0 and id 10 position 2.
    const uint32_t position = class_id - builtins;
    // The bound is checked before indexing, so an id past the last class gives null. The pointer
    // belongs to the string inside the class record and lasts only while that record stays where
    // it is and unchanged.
    if (pli_dyn_sytb *t = growable(prog))
        return position < t->classes.size() ? t->classes[position].name.c_str() : nullptr;
    // A frozen table may have no list of class names at all, and then the answer is null for the
    // program's own classes.
    return prog->sytb->class_names != nullptr ? get_at_static_d_strings(position, prog->sytb->class_names) : nullptr;
}
