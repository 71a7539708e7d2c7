// pli_prog_symbols: a program's symbol-table operations. Each goes to the growable table
// while the program is growable and to the frozen one afterwards; what only the growable
// table can do gives the neutral value on a frozen program (0 for adders and setters,
// 100000000 for id lookups, null for pointers). Arguments are those of pli_sytb.h with the
// program in the table's place.
#pragma once

#include <cstdint>

// Declares the calls through which code works on a program's symbols without knowing whether its
// table can still grow. Programs and string lists appear by pointer alone, so these two forward
// declarations are enough and the table headers stay out of the including code. Ids and indexes
// link the calls: one that adds or finds a symbol yields the number that later calls take, so a
// class has to be entered before its variables, arrays, methods and size. Results come back partly
// through output pointers, which mean something only after the returned value shows success.
struct d_strings;
struct pli_prog;

// Adders and setters: the table's answer, or 0 on a frozen program.
int add_function_pli_prog(uint32_t *index, pli_prog *prog, uint8_t kind, const char *name, int32_t result_size,
                          int32_t result_type, int32_t argument_count, const int32_t *argument_sizes,
                          const int32_t *argument_types);
// index names a function already in the table.
int set_function_start_code_pos_pli_prog(pli_prog *prog, uint32_t index, int32_t start, int32_t frame_size);
int set_trigger_pli_prog(pli_prog *prog, const char *predicate, uint32_t function_index);
int add_variable_pli_prog(pli_prog *prog, const char *name, int32_t type_id, int32_t size, int32_t address);
// dimensions is read together with dimension_count, and the two have to agree.
int add_array_pli_prog(pli_prog *prog, uint8_t flag, const char *name, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                       int32_t dimension_count, const int32_t *dimensions);
int add_fact_pli_prog(pli_prog *prog, const char *fact, const char *predicate);
// argument_names is an array of C strings that goes with argument_count.
int add_predicate_pli_prog(uint32_t *index, pli_prog *prog, const char *name, int32_t argument_count,
                           const char *const *argument_names);
int add_external_predicate_pli_prog(uint32_t *index, pli_prog *prog, const char *name);
// The id written to class_id is the one to pass to the class calls below.
int add_class_pli_prog(uint32_t *class_id, pli_prog *prog, uint8_t external, const char *name);
int add_class_variable_pli_prog(int32_t *offset, pli_prog *prog, uint32_t class_id, const char *name, int32_t type_id,
                                int32_t size);
int add_class_array_pli_prog(int32_t *offset, pli_prog *prog, uint32_t class_id, uint8_t flag, int32_t element_size,
                             int32_t element_count, int32_t dimension_count, const int32_t *dimensions,
                             const char *name);
int add_method_pli_prog(pli_prog *prog, uint32_t class_id, uint32_t function_index);
int set_class_size_pli_prog(pli_prog *prog, uint32_t class_id, int32_t size);
// prog is the program whose table changes; program is the one recorded for the class.
int set_external_class_module_pli_prog(pli_prog *prog, uint32_t class_id, pli_prog *program);
uint32_t add_pre_declared_function_pli_prog(pli_prog *prog, const char *name, uint32_t id, int32_t v1, int32_t v2,
                                            int32_t argument_count, const int32_t *list1, const int32_t *list2);
// Gives 1 for any growable program, even if there was nothing to clear.
int clear_pre_declared_functions_pli_prog(pli_prog *prog);
int add_line_nb_pre_declared_function_pli_prog(pli_prog *prog, int which, int32_t value, int32_t value2);
int add_token_pre_declared_function_pli_prog(pli_prog *prog, const void *token);
uint32_t add_implicit_function_pli_prog(uint32_t *index, pli_prog *prog, uint8_t kind, const char *name);
// Types precede sizes, the opposite of add_function_pli_prog.
int set_function_info_pli_prog(pli_prog *prog, uint32_t index, int32_t result_type, int32_t result_size,
                               int32_t argument_count, const int32_t *argument_types, const int32_t *argument_sizes);

// Lookups only the growable table answers: 100000000 (ids) or 0 / null on a frozen program.
uint32_t add_external_ref_class_pli_prog(pli_prog *prog, const char *name);
// The outputs are left alone on a frozen program, so test the result first.
uint32_t get_function_id_pli_prog(int32_t *result_type, int32_t *result_size, int32_t *argument_count,
                                  int32_t *argument_sizes, int32_t *argument_types, const pli_prog *prog,
                                  const char *name);
uint32_t get_type_id_pli_prog(int32_t *size, uint32_t *class_id, uint8_t *external, const char *type_name,
                              const pli_prog *prog);
// Shares the id marker: compare the size with 100000000 before using it as a number of bytes or as
// an offset.
int32_t get_class_size_pli_prog(uint32_t class_id, const pli_prog *prog);
uint32_t get_pre_declared_function_id_pli_prog(const pli_prog *prog, const char *name);
int get_variable_pli_prog(int32_t *type_id, int32_t *size, int32_t *address, const char *name, const pli_prog *prog);
// No capacity is passed for dimensions, so the caller provides a buffer large enough for the
// array's dimension count.
int get_array_pli_prog(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                       int32_t *dimensions, uint8_t *flag, const char *name, const pli_prog *prog);
// False also covers a frozen program, so it does not prove that the type is something else.
bool type_is_a_fact_pli_prog(const pli_prog *prog, uint32_t type_id);
const char *get_fact_predicate_pli_prog(const char *fact, const pli_prog *prog);
// Returns 0, not 100000000, on a frozen program.
uint32_t get_child_module_id_pli_prog(const pli_prog *prog, const char *name);
// May be null, and is null on a frozen program.
pli_prog *get_class_definition_prog_pli_prog(const pli_prog *prog, uint32_t class_id);

// Lookups both forms answer.
int get_function_info_pli_prog(int32_t *frame_size, int32_t *start, int32_t *result_type, int32_t *result_size,
                               uint8_t *kind, int32_t *argument_count, int32_t *argument_sizes,
                               int32_t *argument_types, uint32_t index, const pli_prog *prog);
// Does the work of the lookup by index but starts from a name, and returns a uint32_t rather than
// an int status.
uint32_t get_function_info_by_name_pli_prog(int32_t *frame_size, int32_t *start, int32_t *result_type,
                                            int32_t *result_size, uint8_t *kind, int32_t *argument_count,
                                            int32_t *argument_sizes, int32_t *argument_types, const char *name,
                                            const pli_prog *prog);
const char *get_function_name_pli_prog(uint32_t index, const pli_prog *prog);
// external is an output beside the returned id; it is passed to the table in either form.
uint32_t get_class_id_pli_prog(const char *name, uint8_t *external, const pli_prog *prog);
int get_class_variable_info_pli_prog(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                     const char *member, uint32_t class_id, const pli_prog *prog);
int get_class_array_info_pli_prog(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                  int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                  const char *member, uint32_t class_id, const pli_prog *prog);
// Turns a type id into a class id, and the next function goes the other way. Both kinds are
// uint32_t, so the compiler does not tell them apart.
uint32_t get_class_id_from_type_id_pli_prog(uint32_t type_id, const pli_prog *prog);
uint32_t get_type_id_from_class_id_pli_prog(uint32_t class_id, const pli_prog *prog);
// external is not written on a frozen program, so give it a value before the call.
uint32_t get_predicate_id_pli_prog(int32_t *argument_count, const char *name, uint8_t *external,
                                   const pli_prog *prog);
const char *get_predicate_name_pli_prog(uint32_t index, const pli_prog *prog);
// The caller owns the list that receives the names.
int get_predicate_arguments_pli_prog(d_strings *into, uint32_t index, const pli_prog *prog);
uint32_t get_predicate_arg_id_pli_prog(uint32_t index, const char *argument, const pli_prog *prog);
// Accepted in both forms, unlike the adders at the top of this header.
uint32_t add_module_info_pli_prog(pli_prog *prog, const char *name, const char *file_name, pli_prog *child);
int update_module_info_pli_prog(pli_prog *prog, const char *name, pli_prog *child);
pli_prog *get_child_module_pointer_pli_prog(const pli_prog *prog, const char *name);
// The index is a module's position number, not a class or function id.
pli_prog *get_child_module_pointer_by_id_pli_prog(const pli_prog *prog, uint32_t module_index);
pli_prog *get_child_module_pointer_by_file_name_pli_prog(const pli_prog *prog, const char *file_name);
const char *get_child_module_filename_pli_prog(const pli_prog *prog, const char *name);

// Answered by the frozen table only (the growable form fills nothing; the size is 100000000).
int get_class_info_pli_prog(int32_t *size, uint8_t *external, int32_t *member_count, int32_t *method_count,
                            uint32_t position, const pli_prog *prog);
// Growable programs get 0 here; for them the name, the arguments and the id come from the separate
// predicate lookups above.
int get_predicate_info_pli_prog(int32_t *argument_count, d_strings *names, uint32_t index, const pli_prog *prog);
// The key is a name, and 100000000 stands for no answer on a growable program. For that form,
// get_class_size_pli_prog takes the class id instead.
int32_t get_class_size_by_name_pli_prog(const char *name, const pli_prog *prog);

// A frozen program's class looked up by name, then its member variable or array.
int get_class_variable_info_pli_static_prog(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                            const char *member, const char *class_name, const pli_prog *prog);
// Both strings are plain C strings with the member first and the class second, so a swap compiles
// and searches for the wrong class. A growable program gives 0 with the outputs unwritten.
int get_class_array_info_pli_static_prog(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                         int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                         const char *member, const char *class_name, const pli_prog *prog);

// Counts and class names, either form.
uint32_t get_nb_functions_pli_prog(const pli_prog *prog);
// Built-in classes are not counted, so this is not the upper limit of class ids: add the built-in
// class count to reach that.
uint32_t get_nb_classes_pli_prog(const pli_prog *prog);
uint32_t get_nb_predicates_pli_prog(const pli_prog *prog);
// A built-in class's name below the built-in class count, else the program's class at
// (class_id minus that count); null past both.
const char *get_class_name_pli_prog(uint32_t class_id, const pli_prog *prog);
