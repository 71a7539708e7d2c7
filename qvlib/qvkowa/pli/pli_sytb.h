// pli_sytb: the symbol table of a rule-script program. The compiler fills the growable form
// (pli_dyn_sytb); make_static_pli_dyn_sytb freezes it into the form a program file stores
// (pli_sytb), which is read-only afterwards except for the module pointers a loader sets.
// Names of variables, arrays, functions, classes and modules share one name-id space; the
// other items are numbered densely in order of addition. Built-in types and classes come
// first in the type and class id spaces.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct hash_string;
struct pcre_matcher;
struct pli_prog;
struct real_pcre;
struct static_d_strings;
struct static_dl2_tab;
struct static_hash_string;

constexpr int32_t PLI_SYTB_TYPE = 70134701;     // record type of the stored table
constexpr int32_t PLI_SYTB_VERSION = 1;
constexpr uint32_t PLI_SYTB_NONE = 100000000;   // "none" in every lookup result and trigger slot
constexpr int32_t PLI_SYTB_END_OF_ROW = 100000001;

// Name kinds.
constexpr int32_t PLI_NAME_VARIABLE = 1;   // variables and arrays
constexpr int32_t PLI_NAME_FUNCTION = 2;
constexpr int32_t PLI_NAME_CLASS = 3;
constexpr int32_t PLI_NAME_MODULE = 4;

// Built-in type and class counts the id spaces start after.
uint32_t builtin_type_count_pli_sytb();
uint32_t builtin_class_count_pli_sytb();

struct pli_dyn_sytb;   // growable; defined in pli_sytb.cpp
struct pli_sytb;       // frozen; defined in pli_sytb.cpp

// ---------------------------------------------------------------------------------------
// Growable table. Adders give 1, or 0 for a global name that exists (nothing changes).
pli_dyn_sytb *init_pli_dyn_sytb();
void free_pli_dyn_sytb(pli_dyn_sytb *table);   // null passes
uint32_t get_name_count_pli_dyn_sytb(const pli_dyn_sytb *table);

int add_variable_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, int32_t type_id, int32_t size, int32_t address);
int get_variable_pli_dyn_sytb(int32_t *type_id, int32_t *size, int32_t *address, const char *name,
                              const pli_dyn_sytb *table);

// dimensions: dimension_count values, or null to store none.
int add_array_pli_dyn_sytb(pli_dyn_sytb *table, uint8_t flag, const char *name, int32_t a1, int32_t a2, int32_t a3,
                           int32_t a4, int32_t dimension_count, const int32_t *dimensions);
// dimensions (may be null) receives the stored dimensions, *dimension_count of them.
int get_array_pli_dyn_sytb(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                           int32_t *dimensions, uint8_t *flag, const char *name, const pli_dyn_sytb *table);

// Functions. Argument lists hold argument_count values; null lists store no arguments.
int add_function_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, uint8_t kind, const char *name,
                              int32_t result_size, int32_t result_type, int32_t argument_count,
                              const int32_t *argument_sizes, const int32_t *argument_types);
// A name with no signature yet; *index is PLI_SYTB_NONE when the name exists (result: its name id).
uint32_t add_implicit_function_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, uint8_t kind, const char *name);
int set_function_info_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t index, int32_t result_type, int32_t result_size,
                                   int32_t argument_count, const int32_t *argument_types,
                                   const int32_t *argument_sizes);
int set_function_start_code_pos_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t index, int32_t start, int32_t frame_size);
// The function index or PLI_SYTB_NONE; the lists (room for the argument count) are filled only
// when both are given.
uint32_t get_function_id_pli_dyn_sytb(int32_t *result_type, int32_t *result_size, int32_t *argument_count,
                                      int32_t *argument_sizes, int32_t *argument_types, const pli_dyn_sytb *table,
                                      const char *name);
int get_function_info_pli_dyn_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type, int32_t *result_size,
                                   uint8_t *kind, int32_t *argument_count, int32_t *argument_sizes,
                                   int32_t *argument_types, uint32_t index, const pli_dyn_sytb *table);
uint32_t get_function_info_by_name_pli_dyn_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type,
                                                int32_t *result_size, uint8_t *kind, int32_t *argument_count,
                                                int32_t *argument_sizes, int32_t *argument_types, const char *name,
                                                const pli_dyn_sytb *table);
const char *get_function_name_pli_dyn_sytb(uint32_t index, const pli_dyn_sytb *table);   // null past the count

// Predicates (no duplicate check: a lookup gives the first) and facts.
int add_predicate_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, const char *name, int32_t argument_count,
                               const char *const *argument_names);
int add_external_predicate_pli_dyn_sytb(uint32_t *index, pli_dyn_sytb *table, const char *name);
int set_trigger_pli_dyn_sytb(pli_dyn_sytb *table, const char *predicate, uint32_t function_index);
uint32_t get_predicate_id_pli_dyn_sytb(int32_t *argument_count, const char *name, uint8_t *external,
                                       const pli_dyn_sytb *table);
const char *get_predicate_name_pli_dyn_sytb(uint32_t index, const pli_dyn_sytb *table);
// Appends the argument names to into; 0 for an index past the count.
int get_predicate_arguments_pli_dyn_sytb(d_strings *into, uint32_t index, const pli_dyn_sytb *table);
uint32_t get_predicate_arg_id_pli_dyn_sytb(uint32_t index, const char *argument, const pli_dyn_sytb *table);
int get_predicate_info_pli_dyn_sytb(int32_t *argument_count, d_strings *names, uint32_t index,
                                    const pli_dyn_sytb *table);   // fills nothing
uint32_t get_trigger_pli_dyn_sytb(uint32_t index, const pli_dyn_sytb *table);
int add_fact_pli_dyn_sytb(pli_dyn_sytb *table, const char *fact, const char *predicate);
const char *get_fact_predicate_pli_dyn_sytb(const char *fact, const pli_dyn_sytb *table);
bool type_is_a_fact_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t type_id);

// Classes. Class ids follow the built-in classes; each class takes the next type id.
int add_class_pli_dyn_sytb(uint32_t *class_id, pli_dyn_sytb *table, uint8_t external, const char *name);
uint32_t add_external_ref_class_pli_dyn_sytb(pli_dyn_sytb *table, const char *name);
int add_class_variable_pli_dyn_sytb(int32_t *offset, pli_dyn_sytb *table, uint32_t class_id, const char *name,
                                    int32_t type_id, int32_t size);
int add_class_array_pli_dyn_sytb(int32_t *offset, pli_dyn_sytb *table, uint32_t class_id, uint8_t flag,
                                 int32_t element_size, int32_t element_count, int32_t dimension_count,
                                 const int32_t *dimensions, const char *name);
int add_method_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t class_id, uint32_t function_index);
int set_class_size_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t class_id, int32_t size);
int32_t get_class_size_pli_dyn_sytb(uint32_t class_id, const pli_dyn_sytb *table);   // PLI_SYTB_NONE when unknown
uint32_t get_class_id_pli_dyn_sytb(const char *name, uint8_t *external, const pli_dyn_sytb *table);
int get_class_variable_info_pli_dyn_sytb(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                         const char *member, uint32_t class_id, const pli_dyn_sytb *table);
int get_class_array_info_pli_dyn_sytb(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                      int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                      const char *member, uint32_t class_id, const pli_dyn_sytb *table);
uint32_t get_type_id_pli_dyn_sytb(int32_t *size, uint32_t *class_id, uint8_t *external, const char *type_name,
                                  const pli_dyn_sytb *table);
uint32_t get_class_id_from_type_id_pli_dyn_sytb(uint32_t type_id, const pli_dyn_sytb *table);
uint32_t get_type_id_from_class_id_pli_dyn_sytb(uint32_t class_id, const pli_dyn_sytb *table);
uint32_t get_class_info_pli_dyn_sytb(const pli_dyn_sytb *table);   // PLI_SYTB_NONE: only the frozen table tells
int set_external_class_module_pli_dyn_sytb(pli_dyn_sytb *table, uint32_t class_id, pli_prog *program);
pli_prog *get_class_definition_prog_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t class_id);

// Patterns: the text, the matcher's compiled code, its capture-vector size and vector.
int add_regex_pli_dyn_sytb(pli_dyn_sytb *table, const char *text, const pcre_matcher *matcher);
uint32_t get_regex_id_pli_dyn_sytb(const pli_dyn_sytb *table, const char *text);
const unsigned char *get_regex_code_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index, uint64_t *length);
int32_t get_regex_ovecsize_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index);
int32_t *get_regex_ovector_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index);   // new array; caller frees (delete[])

// Modules (the child programs are borrowed).
uint32_t add_module_info_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, const char *file_name, pli_prog *child);
int update_module_info_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, pli_prog *child);
pli_prog *get_module_pointer_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name);
pli_prog *get_module_pointer_by_id_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t module_index);
pli_prog *get_module_pointer_by_file_name_pli_dyn_sytb(const pli_dyn_sytb *table, const char *file_name);
const char *get_module_filename_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name);
uint32_t get_module_id_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name);

// Functions called before their definition (never stored).
void clear_pre_declared_functions_pli_dyn_sytb(pli_dyn_sytb *table);
uint32_t add_pre_declared_function_pli_dyn_sytb(pli_dyn_sytb *table, const char *name, uint32_t id, int32_t v1,
                                                int32_t v2, int32_t argument_count, const int32_t *list1,
                                                const int32_t *list2);
uint32_t get_pre_declared_function_id_pli_dyn_sytb(const pli_dyn_sytb *table, const char *name);
// which 0: the line number gets value; else the two further values get value and value2.
int add_line_nb_pre_declared_function_pli_dyn_sytb(pli_dyn_sytb *table, int which, int32_t value, int32_t value2);
int add_token_pre_declared_func_pli_dyn_sytb(pli_dyn_sytb *table, const void *token);

// ---------------------------------------------------------------------------------------
// Frozen table.
pli_sytb *make_static_pli_dyn_sytb(const pli_dyn_sytb *table);   // null when memory ran out
pli_sytb *init_pli_sytb();
void free_pli_sytb(pli_sytb *table);   // null passes

// Record of the table type above; 1 when every byte was written, else 0.
int write_pli_sytb(FILE *file, const pli_sytb *table);
// A new frozen table, or null after "Incorrect file type", "Unknown version", "Truncated
// symbol table: ..." or "Corrupt symbol table: ..." (code 0). Patterns are compiled afresh
// from their stored texts; the stored code bytes are skipped, never handed to the matcher.
pli_sytb *read_pli_sytb(FILE *file);

uint32_t get_name_count_pli_sytb(const pli_sytb *table);
int get_function_info_pli_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type, int32_t *result_size,
                               uint8_t *kind, int32_t *argument_count, int32_t *argument_sizes,
                               int32_t *argument_types, uint32_t index, const pli_sytb *table);
uint32_t get_function_info_by_name_pli_sytb(int32_t *frame_size, int32_t *start, int32_t *result_type,
                                            int32_t *result_size, uint8_t *kind, int32_t *argument_count,
                                            int32_t *argument_sizes, int32_t *argument_types, const char *name,
                                            const pli_sytb *table);
const char *get_function_name_pli_sytb(uint32_t index, const pli_sytb *table);
int get_variable_pli_sytb(int32_t *type_id, int32_t *size, int32_t *address, const char *name, const pli_sytb *table);
int get_array_pli_sytb(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                       int32_t *dimensions, uint8_t *flag, const char *name, const pli_sytb *table);
uint32_t get_predicate_id_pli_sytb(int32_t *argument_count, const char *name, const pli_sytb *table);
const char *get_predicate_name_pli_sytb(uint32_t index, const pli_sytb *table);
int get_predicate_arguments_pli_sytb(d_strings *into, uint32_t index, const pli_sytb *table);
uint32_t get_predicate_arg_id_pli_sytb(uint32_t index, const char *argument, const pli_sytb *table);
int get_predicate_info_pli_sytb(int32_t *argument_count, d_strings *names, uint32_t index, const pli_sytb *table);
uint32_t get_trigger_pli_sytb(uint32_t index, const pli_sytb *table);
const char *get_fact_predicate_pli_sytb(const char *fact, const pli_sytb *table);
int32_t get_class_size_by_name_pli_sytb(const char *name, const pli_sytb *table);   // PLI_SYTB_NONE when not a class
uint32_t get_class_id_pli_sytb(const char *name, uint8_t *external, const pli_sytb *table);
int get_class_variable_info_pli_sytb(uint32_t *position, int32_t *type_id, int32_t *offset, int32_t *size,
                                     const char *member, uint32_t class_id, const pli_sytb *table);
int get_class_array_info_pli_sytb(uint32_t *position, int32_t *offset, uint8_t *flag, int32_t *element_size,
                                  int32_t *element_count, int32_t *dimension_count, int32_t *dimensions,
                                  const char *member, uint32_t class_id, const pli_sytb *table);
uint32_t get_class_id_from_type_id_pli_sytb(uint32_t type_id, const pli_sytb *table);
uint32_t get_type_id_from_class_id_pli_sytb(uint32_t class_id, const pli_sytb *table);
// By class position (class id minus the built-in classes): 1, or 0 past the classes.
int get_class_info_pli_sytb(int32_t *size, uint8_t *external, int32_t *member_count, int32_t *method_count,
                            uint32_t position, const pli_sytb *table);
// Reports "In function get_regex_id_pli_dyn_sytb,pattern %s not found\n" (user output) when absent.
uint32_t get_regex_id_pli_sytb(const pli_sytb *table, const char *text);
const real_pcre *get_regex_code_pli_sytb(const pli_sytb *table, uint32_t index);   // compiled on reading
int32_t get_regex_ovecsize_pli_sytb(const pli_sytb *table, uint32_t index);
int32_t *get_regex_ovector_pli_sytb(const pli_sytb *table, uint32_t index);   // new array; caller frees (delete[])
// Sets the child program of an existing module name: its module index, or PLI_SYTB_NONE.
uint32_t add_module_info_pli_sytb(pli_sytb *table, const char *name, const char *file_name, pli_prog *child);
int update_module_info_pli_sytb(pli_sytb *table, const char *name, pli_prog *child);
pli_prog *get_module_pointer_pli_sytb(const pli_sytb *table, const char *name);
pli_prog *get_module_pointer_by_id_pli_sytb(const pli_sytb *table, uint32_t module_index);
pli_prog *get_module_pointer_by_file_name_pli_sytb(const pli_sytb *table, const char *file_name);   // always null
const char *get_module_filename_pli_sytb(const pli_sytb *table, const char *name);   // name itself
