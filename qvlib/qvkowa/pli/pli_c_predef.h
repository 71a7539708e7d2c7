// pli_c_predef: the registry of what rule scripts may use without defining it: built-in
// types, classes implemented by the embedding program (each with an initializer and
// methods) and functions implemented by it, each with its pointer and signature. The
// compiler resolves type names and call targets here before the program's own symbols, and
// a program's class and type ids follow the built-in ones. A fresh registry knows the type
// "int" only. The process-wide registry is created once under a lock; register before
// scripts are compiled or run in other threads, which only read it afterwards.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct dl2_tab;
struct dp_tab;
struct d_strings;
struct hash_string;
struct static_hash_string;

// A function implemented outside the script: (first value, argument slots of 8 bytes,
// third value, fourth value) as the machine passes them.
using pli_c_function = int64_t (*)(void *first, void **arguments, void *third, void *fourth);

// Argument count meaning any number of arguments, of which only the first is described.
constexpr uint32_t PLI_ANY_ARGUMENTS = 100000000;
constexpr uint32_t PLI_NO_CLASS = 100000000;

struct pli_c_predef_types {
    int32_t nb_types;              // 2 at creation: 0 (no name, size 0) and 1 "int"
    static_hash_string *names;     // built-in type name -> type id
    dl_tab *sizes;                 // size in bytes per type id
    dl_tab *class_ids;             // class per type id, PLI_NO_CLASS for a built-in type
};

struct pli_c_predef_classes {
    hash_string *names_hash;       // name -> class id
    int32_t nb_classes;
    d_strings *names;
    dl_tab *type_ids;              // type per class
    dl_tab *initializer_ids;       // initializer function per class
    dl_tab *extra;                 // 0 at registration
    d_strings *variable_names;     // left empty by registration
    dl_tab *variable_types;        // left empty by registration
};

struct pli_c_predef_functions {
    hash_string *names_hash;       // name -> function id
    int32_t nb_functions;          // id 0 stays unused: 0 is the answer for a duplicate name
    dp_tab *pointers;              // pli_c_function per id
    dl_tab *result_sizes;
    dl_tab *result_types;
    dl_tab *nb_arguments;          // PLI_ANY_ARGUMENTS: one described argument
    dl2_tab *argument_types;       // row per function
    dl2_tab *argument_sizes;
};

struct pli_c_predef {
    pli_c_predef_types *types;
    int32_t fact_type;             // type of the class "pli_fact"; 0 until registered
    pli_c_predef_classes *classes;
    pli_c_predef_functions *functions;
};

// The process-wide registry, created on first use (null only when memory ran out).
pli_c_predef *get_static_pli_c_predef();
int create_pli_c_predef_repository();   // 1 when created, 0 when it exists
int delete_pli_c_predef_repository();   // 1, or 0 when there is none

// A registry of one's own, as the process-wide one starts (types, functions, classes, then
// the registration hooks); null when memory ran out.
pli_c_predef *init_pli_c_predef();
void free_pli_c_predef(pli_c_predef *registry);   // null passes

// Hooks through which an embedding program adds its classes, functions and methods; these
// add nothing and return 1.
int add_classes_pli_c_externals(pli_c_predef *registry);
int add_functions_pli_c_externals(pli_c_predef *registry);
int add_class_methods_pli_c_externals(pli_c_predef *registry);

// Registration. A class gets the next class id and the next type id, and its initializer
// "__init__<name>"; 0 for a name already registered.
int add_class_pli_c_predef(pli_c_predef *registry, const char *name, pli_c_function initializer);
int add_initializer_pli_c_predef(pli_c_predef *registry, const char *class_name, pli_c_function pointer);
// The new function id; 0 for a name already registered. A null or empty result type is
// type 0 (no value). An unknown type raises "unknown type: %s."; with an unknown argument
// type nothing is registered and the result is 100000000. For PLI_ANY_ARGUMENTS only
// argument_types[0] is read.
uint32_t add_function_pli_c_predef(pli_c_predef *registry, const char *name, pli_c_function pointer,
                                   const char *result_type, uint32_t nb_arguments,
                                   const char *const *argument_types);
// Registers "<class>.<method>" whose arguments are the class followed by the given ones;
// 1, or 0 after "Non existing class %s" (also when the function could not be registered).
int add_class_method_pli_c_predef(pli_c_predef *registry, const char *class_name, const char *method_name,
                                  pli_c_function pointer, const char *result_type, uint32_t nb_arguments,
                                  const char *const *argument_types);
int add_class_variable_pli_c_predef_classes(pli_c_predef_classes *classes, const char *class_name,
                                            const char *variable, const char *type);  // 0, nothing done
int add_class_method_pli_c_predef_classes(pli_c_predef_classes *classes, const char *class_name,
                                          const char *method);                          // 0, nothing done

// Look-ups; out pointers may be null.
// Type id or 100000000. A built-in type gives its size and class PLI_NO_CLASS; a class gives
// size 8 (a reference) and its class id.
uint32_t get_type_id_pli_c_predef(int32_t *size, int32_t *class_id, const char *name, const pli_c_predef *registry);
// Function id or 100000000. The argument lists (cleared, then one entry per argument, one
// for PLI_ANY_ARGUMENTS) are filled only when both are given.
uint32_t get_function_id_pli_c_predef(const char *name, int32_t *result_type, int32_t *result_size,
                                      uint32_t *nb_arguments, dl_tab *argument_sizes, dl_tab *argument_types,
                                      const pli_c_predef *registry);
bool is_predefined_type_pli_c_predef(int32_t *class_id, uint32_t type_id, const pli_c_predef *registry);
const char *get_class_name_pli_c_predef(uint32_t class_id, const pli_c_predef *registry);  // null past the count
uint32_t get_initializer_id_pli_c_predef(const char *class_name, const pli_c_predef *registry);  // or 100000000

// Calls function id with the machine's values; 0 when the id has no function.
int64_t call_c_func_pli(uint32_t function_id, void *first, void **arguments, void *third,
                        const pli_c_predef *registry, void *fourth);
// A built-in "print" ready to be registered: writes arguments[0] as a text and "\n" to the
// stream given as the first value (nothing without one); 1.
int64_t print_predef_pli(void *first, void **arguments, void *third, void *fourth);
