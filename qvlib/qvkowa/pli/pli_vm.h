// pli_vm: the rule-script virtual machine as the compiler sees it - the main program, the
// loaded modules, the built-in registry, memory and state records. Code is never run here:
// the execution entry points return fixed results. One machine belongs to one thread.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct hash_ptr;
struct lstack;
struct pstack;
struct pli_prog;
struct pli_c_predef;

// Arguments of a built-in call: sizes and offsets into one byte block.
struct pli_args {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    int32_t nb_args;      // arguments
    int32_t total;        // bytes of all arguments
    dl_tab *offsets;      // byte offset per argument
    dl_tab *sizes;        // size per argument
    d_string *bytes;      // argument bytes
};

struct pli_function_result {
    uint32_t size;        // value bytes
    d_string *value;      // value bytes
};

struct pli_vm;

struct pli_vm_ram {
    int32_t used;              // 0
    int32_t blocks;            // 0
    int32_t limit;             // 1000000
    hash_ptr *allocated;       // blocks to free with the memory
    hash_ptr *predefined;      // built-in objects
    pli_vm *vm;                // back reference
};

constexpr int PLI_FRAME_STACKS = 7;
constexpr int PLI_EXCEPT_STACKS = 4;

struct pli_vm_state {
    int32_t owner;                          // owner tag
    int32_t count;                          // use count
    int32_t start_counter;                  // set_counter_pli_vm_state
    int32_t end_counter;
    int32_t limit;                          // 800000
    int32_t mem_length;                     // bytes in use on the memory stack
    d_string *mem;                          // memory stack
    lstack *frames[PLI_FRAME_STACKS];       // call frames
    pstack *frame_pointers[2];
    lstack *frame_last;
    pli_args *args;
    pli_function_result *result;
    lstack *excepts[PLI_EXCEPT_STACKS];
    pstack *modules;
};

struct pli_vm {
    int32_t owner;              // owner tag
    int32_t count;              // use count
    pli_prog *main;             // growable until the file is compiled
    int32_t nb_modules;         // starts at 1: slot 0 is the main program
    hash_string *module_names;  // 20 buckets
    dp_tab *modules;            // module programs
    pli_vm_state *state;
    pli_c_predef *registry;     // built-in registry, not owned; null: the process-wide one
    pli_vm_ram *ram;
    int32_t reserved[8];        // 0 but reserved[0]: 100000
    d_string *module_name;      // source path without extension
    void *interpreter;          // back reference
};

// Machine. init gives null when memory ran out; rm: nothing unless owner matches.
pli_vm *init_pli_vm();
void rm_pli_vm(pli_vm *vm, int32_t owner);

// Execution entry points: fixed results, nothing run.
int execute_pli_vm(pli_vm *vm);                       // 1
int execute_trigger_pli_vm(pli_vm *vm, int32_t trigger);   // 1
int execute_function_pli_vm(pli_vm *vm, int32_t function);  // 1
int execute_function_from_ide_pli_vm(pli_vm *vm, int32_t function);  // 1
int import_pli_vm(pli_vm *vm, const char *file_name);      // 1
int update_module_pli_vm(pli_vm *vm, const char *file_name); // 1
int catch_trigger_pli_vm(pli_vm *vm);                 // 0
int lazy_load_pli_module_pli_vm(pli_vm *vm, int32_t module);  // 0
int check_read_predef_object_pli_vm(pli_vm *vm, const void *object);    // 1
int check_write_predef_object_pli_vm(pli_vm *vm, const void *object);   // 1
int check_release_predef_object_pli_vm(pli_vm *vm, const void *object); // 1
int check_new_size_mem_stack_size_pli_vm(pli_vm *vm, int32_t size);     // 1
void generate_release_exception_pli_vm(pli_vm *vm);   // nothing

// Name resolution of the compiler (pli_vm_names.cpp). Ids are 100000000 when absent, and
// the outputs are then left as they were.
// Built-ins first (kind 1, variadic mark 100000000), then the main program's functions (kind
// 2, mark 0). The argument tables, when both given, receive one entry per argument.
uint32_t get_aim_function_pli_vm(int32_t *kind, int32_t *variadic, int32_t *result_type, int32_t *result_size,
                                 uint32_t *argument_count, dl_tab *argument_sizes, dl_tab *argument_types,
                                 const pli_vm *vm, const char *name);
// The predicate index in the main program; *external_out becomes 0 when found.
uint32_t get_aim_predicate_pli_vm(int32_t *argument_count, uint8_t *external_out, uint8_t external, const pli_vm *vm,
                                  const char *name);
uint32_t get_aim_type_id_pli_vm(int32_t *size, uint32_t *class_id, uint8_t *external, const char *name,
                                const pli_vm *vm);
// The same, but a class type gives the class's size instead of the reference size 8.
uint32_t get_aim_type_id_with_real_size_pli_vm(int32_t *size, uint32_t *class_id, uint8_t *external,
                                               const char *name, const pli_vm *vm);
int get_variable_pli_vm(int32_t *type_id, int32_t *size, int32_t *address, const char *name, const pli_vm *vm);
int get_array_pli_vm(int32_t *a1, int32_t *a2, int32_t *a3, int32_t *a4, int32_t *dimension_count,
                     int32_t *dimensions, uint8_t *flag, const char *name, const pli_vm *vm);
uint32_t get_initializer_pli_vm(const char *class_name, const pli_vm *vm);   // the registry's initializer id

// Lookups of the compiler.
unsigned char *get_stack_value_pli_vm(pli_vm *vm, uint32_t offset);   // into the memory stack; null past it
pli_prog *get_module_pli_vm(const pli_vm *vm, uint32_t index);        // null past the modules

// Memory: allocation is refused (0), freeing frees what the allocation table holds.
pli_vm_ram *init_pli_vm_ram(pli_vm *vm);
void free_pli_vm_ram(pli_vm_ram *ram);
void *pli_ram_alloc(pli_vm_ram *ram, uint32_t size);                  // 0
void *pli_ram_alloc_pre_defined_obj(pli_vm_ram *ram, uint32_t size);  // 0
void pli_ram_free(pli_vm_ram *ram, void *block);                      // nothing
int check_validity_mem_address_pli_vm_ram(const pli_vm_ram *ram, const void *address);   // 0
int check_validity_predef_mem_address_pli_vm_ram(const void *address, const pli_vm_ram *ram); // 1 when a built-in object

// State.
pli_vm_state *init_pli_vm_state();
void rm_pli_vm_state(pli_vm_state *state, int32_t owner);
void clear_pli_vm_state(pli_vm_state *state);                          // memory-stack length 0
int add_length_mem_stack_pli_vm_state(pli_vm_state *state, int32_t n); // 1, or 0 when memory ran out
int add_length_mem_stack_pli_vm_estate(pli_vm_state *state, int32_t n, ...);
void pop_length_mem_stack_pli_vm_state(pli_vm_state *state, int32_t n);
void remove_length_mem_stack_pli_vm_state(pli_vm_state *state, int32_t n);  // only when length >= n
int push_function_pli_vm_state(pli_vm_state *state, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                               int32_t g, int32_t h, void *p, int32_t l, void *q);
int32_t pop_function_pli_vm_state(pli_vm_state *state, int32_t *a, int32_t *b, int32_t *c, int32_t *d,
                                  int32_t *e, int32_t *g, int32_t *h, void **p, int32_t *l, void **q);  // h
int32_t depth_function_stack_pli_vm_state(const pli_vm_state *state);
int push_except_info_pli_vm_state(pli_vm_state *state, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t pop_except_info_pli_vm_state(pli_vm_state *state, int32_t *a, int32_t *b, int32_t *c, int32_t *d);  // d
int32_t top_except_id_pli_vm_state(const pli_vm_state *state);
void set_counter_pli_vm_state(pli_vm_state *state, int32_t start, int32_t end);
int push_module_stack_pli_vm_state(pli_vm_state *state, pli_prog *module);
pli_prog *pop_module_stack_pli_vm_state(pli_vm_state *state);          // null when empty

// Arguments and results of built-in calls.
pli_args *init_pli_args();
void rm_pli_args(pli_args *args, int32_t owner);
void clear_pli_args(pli_args *args);                                   // count and total 0
int add_arg_pli_args(pli_args *args, int32_t size, const void *bytes); // 1, or 0 when memory ran out
// The argument's bytes (borrowed, valid until the list grows) and *size, or null past the count.
const unsigned char *get_arg_pli_args(const pli_args *args, int32_t *size, int32_t index);
int32_t get_int_pli_args(const pli_args *args, int32_t index);         // 0 past the count
void *get_class_pli_args(const pli_args *args, int32_t index);         // null past the count
pli_function_result *init_pli_function_result();
void free_pli_function_result(pli_function_result *result);
int set_value_pli_function_result(pli_function_result *result, uint32_t size, const void *bytes);
const unsigned char *get_value_pli_function_result(uint32_t *size, const pli_function_result *result);
