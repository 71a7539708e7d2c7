// pli_prog: a compiled rule-script program - its code words, one source line per instruction,
// the constant area, imports and its symbol table. Built growable by the compiler, frozen by
// make_static_pli_prog, then stored in program files and inside compiled rule sets. Nothing
// here runs the code. A frozen program is read-only and may be shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct static_d_strings;
struct pli_sytb;
struct pli_dyn_sytb;

constexpr int32_t PLI_PROG_TYPE = 2344357;      // record type and program file type
constexpr int32_t PLI_PROG_VERSION = 1;
constexpr int32_t PLI_PROG_FILE_VERSION = 1;    // first header word of a program file
constexpr uint32_t PLI_OP_WORDS = 7;            // opcode and six operands
constexpr int32_t PLI_NONE = 100000000;         // no id

// The growable part, present only until the program is frozen.
struct pli_dyn_prog {
    int32_t owner;               // owner tag (this record keeps owner before count)
    int32_t count;               // use count
    int32_t nb_imports;          // import file names in imports
    d_strings *imports;          // import file names
    uint32_t saved_const_length; // push_state_pli_prog
    uint32_t const_length;       // bytes of consts in use
    d_string *consts;            // constant area
    uint32_t saved_code_length;  // push_state_pli_prog
    uint32_t code_length;        // code words in use, a multiple of 7
    dl_tab *code;                // code words
    dl_tab *lines;               // source line per instruction
    pli_dyn_sytb *sytb;          // growable symbol table
};

struct pli_prog {
    int32_t count;                     // use count
    int32_t owner;                     // owner tag
    d_string *text1;                   // never filled; kept for the record's shape
    d_string *text2;                   // never filled
    pli_dyn_prog *dyn;                 // growable part, null once frozen
    int32_t nb_imports;                // frozen import count
    static_d_strings *import_files;    // null when nb_imports is 0
    static_d_strings *import_modules;  // null when nb_imports is 0
    uint32_t const_length;             // bytes
    unsigned char *consts;             // constant area, null when empty
    uint32_t code_length;              // words, a multiple of 7
    int32_t *code;                     // code words, null when empty
    int32_t *lines;                    // code_length / 7 source lines
    pli_sytb *sytb;                    // frozen symbol table
};

// Life cycle. Constructors give null when memory ran out.
pli_prog *init_pli_prog();                          // new growable program, count and owner 0
pli_dyn_prog *init_pli_dyn_prog();                  // new growable part
// Nothing unless owner matches; lowers a count of 2 or more, else frees. Null passes.
void rm_pli_prog(pli_prog *prog, int32_t owner);
void rm_pli_dyn_prog(pli_dyn_prog *part, int32_t owner);
// Freezes a growable program; 1 (also for a frozen one), 0 when memory ran out (unchanged).
int make_static_pli_prog(pli_prog *prog);
int is_static_pli_prog(const pli_prog *prog);       // 1 when frozen

// Code building, growable form only: 1, or 0 and nothing changed on a frozen program.
int add_op_pli_prog(pli_prog *prog, int32_t opcode, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                    int32_t a6);                                              // no line entry added
int push_vm_code_pli_prog(pli_prog *prog, uint32_t count, const int32_t *words);
// count line entries ending at code length / 7 (after their instructions were appended).
int push_vm_code_line_pos_pli_prog(pli_prog *prog, uint32_t count, const int32_t *lines);
int push_const_stack_pli_prog(pli_prog *prog, const void *bytes, uint32_t length);
int push_state_pli_prog(pli_prog *prog);            // remembers code and constant lengths
void pop_state_pli_prog(pli_prog *prog);            // drops what came after; growable only

// Access, borrowed; both forms unless noted.
uint32_t get_const_stack_size_pli_prog(const pli_prog *prog);   // 0 when frozen
uint32_t get_size_vm_code_pos_pli_prog(const pli_prog *prog);   // words; 0 when frozen
uint32_t get_end_counter_pli_prog(const pli_prog *prog);        // words, either form
const int32_t *get_vm_code_pli_prog(uint32_t *length, const pli_prog *prog);   // words and their count
const unsigned char *get_const_stack_pli_prog(const pli_prog *prog);
const int32_t *get_vm_code_line_pos_table_pli_prog(const pli_prog *prog);       // the line table
int32_t get_vm_code_line_pos_pli_prog(const pli_prog *prog, uint32_t instruction);  // 0 past the end

// Imports. Adding: 1, or 0 when the name is listed (exact bytes) or the program is frozen.
int add_import_pli_prog(pli_prog *prog, const char *file_name);
int32_t get_nb_imports_pli_prog(const pli_prog *prog);                          // frozen count
const char *get_import_filename_pli_prog(uint32_t index, const pli_prog *prog);   // null past the end
const char *get_import_modulename_pli_prog(uint32_t index, const pli_prog *prog); // null past the end

// Withdrawn operations: raise "OBSOLETE" (code 0) and give 0.
int create_tmp_var_pli_prog(pli_prog *prog);
int set_stack_value_pli_prog(pli_prog *prog);
int32_t add_external_ref_type_pli_prog(pli_prog *prog, const char *name);       // always 100000000
int get_class_info_pli_prog_old(const pli_prog *prog);                           // 0
int get_function_result_size_pli_prog(const pli_prog *prog, int32_t function);   // 0

// Files. The program record:
//   int32 2344357, int32 1, int32 imports I, [I > 0: file names, module names as static
//   string tables], int32 constant bytes L, L bytes, int32 code words W, W int32 words,
//   W / 7 int32 lines, the symbol table record.
// A program file is int32 1, int32 2344357, then the record.
int write_pli_prog(FILE *file, const pli_prog *prog);   // frozen only; 1 when all written, else 0
// A new frozen program (count 0), or null after "Incorrect file type", "Unknown version",
// "Truncated rule-script program: ...", "Corrupt rule-script program: ..." (code 0).
pli_prog *read_pli_prog(FILE *file);
// Null without a message when the file cannot be opened or is not a program file.
pli_prog *load_pli_prog(const char *path);
int save_pli_prog(const char *path, const pli_prog *prog);   // a program file; 1, or 0
