// pli_interp: the rule-script interpreter. It takes source one line at a time, gathers lines
// until they form a complete statement, parses the statement with the statement grammar
// (whose actions build code into interpreter actions, pli_codegen.h) and hands each
// committed action to the program of its virtual machine: function definitions and global
// variables stay in the program, top-level statements are run and removed again.
// compile_file_pli drives an interpreter over a source file and writes the program file.
//
// Lines of one statement are joined with a separator the lexer skips, so a word never runs
// into the next line's first word. A statement that can no longer become complete is a syntax error: it is
// reported with its line and dropped, and compile_file_pli then fails.
//
// An interpreter belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct pli_code_segment;
struct pli_code_segments;
struct pli_node_pool;
struct pli_prog;
struct pli_vm;
struct tlex_token;
struct ty;
struct ty_engine;

constexpr uint32_t PLI_INTERP_NONE = 100000000;   // no line, no type, no address

// The parse data handed to the statement grammar's actions.
struct pli_parse_idata {
    int32_t owner;                 // owner tag
    int32_t count;                 // use count
    pli_code_segments *segments;   // the code-segment pool of one parse
    pli_node_pool *nodes;          // the parse-tree nodes of one parse
};

// A function as a call sees it.
struct pli_function_signature {
    int32_t kind;                  // 1 built-in, 2 a function of the program
    int32_t result_type;
    int32_t result_size;
    int32_t nb_args;
};

// One committed unit: a function definition or a top-level statement.
struct pli_interp_action {
    int32_t owner;                 // owner tag
    int32_t count;                 // use count
    uint32_t const_base;           // the program's constant-area length when the action began
    uint32_t const_length;         // bytes in const_buffer
    d_string *const_buffer;        // constants of the action, capacity 200
    uint32_t next_var_address;     // next free variable address
    uint32_t frame_size;           // bytes of variables and temporaries
    uint32_t nb_named_vars;
    d_strings *var_names;
    dl_tab *var_types;
    dl_tab *var_sizes;
    dl_tab *var_addresses;
    uint32_t nb_code_words;
    dl_tab *code;                  // seven words per instruction
    dl_tab *lines;                 // one source line per instruction
    int32_t is_function;
    d_string *function_name;       // capacity 100
    int32_t return_seen;
    uint32_t nb_args;
    int32_t result_type;
    int32_t result_size;
    dl_tab *arg_sizes;
    dl_tab *arg_types;
    int32_t depth;                 // nesting of if, while, for and function headers
    int32_t visible;               // 1 after clearing
    int32_t initialising;          // a declared variable is being initialised
    int32_t last_of_list;          // of declaration lists
};

struct pli_interp_action_set {
    int32_t owner;                 // owner tag
    int32_t count;                 // use count
    uint32_t nb_used;              // actions in use
    uint32_t nb_created;           // actions ever created
    d_string *committed;           // one flag byte per action, capacity 100
    dp_tab *actions;               // pli_interp_action *, 100 initially
};

struct pli_interp {
    int32_t owner;                 // owner tag
    int32_t count;                 // use count
    int32_t base_state;            // 1 when no statement text is pending
    d_string *pending;             // pending statement text, capacity 100
    ty *statement_grammar;         // one use held
    ty_engine *statement_engine;
    ty *parsable_grammar;          // one use held
    ty_engine *parsable_engine;
    pli_parse_idata *idata;
    pli_interp_action_set *actions;
    pli_interp_action *current;    // owned by the action set
    pli_vm *vm;                    // its back reference is this interpreter
    d_string *prompt;              // "OK"
    d_string *decl_type_name;      // type of the declaration being parsed, capacity 100
    uint32_t nb_input_lines;       // every line given, comments and empty lines included
    uint32_t first_line;           // of the pending statement
    uint32_t last_line;            // of the pending statement
    uint32_t nb_pending_lines;
    dl_tab *line_starts;           // offset of each pending line in the pending text
    uint32_t current_token_start;  // offset of the last matched token an action recorded
    uint32_t nb_syntax_errors;     // statements dropped because they cannot parse
    // "<argument position> <function name>\n" for each call argument (counted from 1) that
    // is missing, extra or of another type than its function expects; a difference never
    // stops the compile.
    d_string *argument_mismatches;
};

// Life cycle. init_pli_interp needs the grammar repository; null when it is missing.
pli_interp *init_pli_interp();
void rm_pli_interp(pli_interp *interp, int32_t owner);

// Taking lines. 0 for a comment or empty line, else 1. Text that cannot become a statement
// raises "Syntax error at line %u." with the source line of the offending token, counts in
// nb_syntax_errors and is dropped, so the next line starts a new statement.
int push_input_pli_interp(pli_interp *interp, const char *line);
int is_base_state_pli_interp(const pli_interp *interp);
int is_ready_to_parse_pli_interp(pli_interp *interp);
int eo_pli_interp(const pli_interp *interp);                        // always 0
int push_input_syntax_check_pli_interp(pli_interp *interp, const char *line);   // 1, nothing done
const char *get_back_prompt_pli_interp(const pli_interp *interp);

int clear_pli_interp(pli_interp *interp);
// Parses the pending text with the statement grammar and hands the committed actions on;
// 1 when the parse succeeded. The pending text is left as it was.
int parse_statement_pli_interp(pli_interp *interp);
int commit_current_action_pli_interp(pli_interp *interp);   // 1
int execute_actions_pli_interp(pli_interp *interp);         // 1

// Lookups for the actions.
int get_variable_pli_interp(int32_t *type, int32_t *size, int32_t *address, const char *name, pli_interp *interp);
int get_array_pli_interp(pli_interp *interp, const char *name);
// The index of the pending line holding the token's start, or PLI_INTERP_NONE past the text.
uint32_t get_matched_str_offset_pli_interp(const pli_interp *interp, const tlex_token *token);
// The index of the pending line holding the offset, or PLI_INTERP_NONE past the text.
uint32_t get_offset_line_pli_interp(const pli_interp *interp, uint32_t offset);
// The source line of the current token (first line of the statement plus its line index).
uint32_t get_current_line_pli_interp(const pli_interp *interp);

// Names for the code generator. Type ids and function ids are PLI_INTERP_NONE when unknown.
uint32_t get_type_pli_interp(int32_t *size, const char *name, pli_interp *interp);
int32_t get_string_type_pli_interp(pli_interp *interp);     // the type of "pli_string"
int32_t get_initializer_pli_interp(const char *class_name, pli_interp *interp);
int32_t get_c_function_id_pli_interp(const char *name, pli_interp *interp);
// Built-in functions first, then the program's.
uint32_t get_function_pli_interp(pli_function_signature *signature, const char *name, pli_interp *interp);
// Notes each difference between the argument types a call gives and those its function
// expects in argument_mismatches; for "print" an argument of the fact class counts as a
// string.
void check_call_arguments_pli_interp(pli_interp *interp, const char *name, const int32_t *types,
                                     uint32_t nb_given);

// Actions.
pli_interp_action *init_pli_interp_action();
int clear_pli_interp_action(pli_interp_action *action);
void rm_pli_interp_action(pli_interp_action *action, int32_t owner);
uint32_t add_const_var_pli_interp_action(pli_interp_action *action, const void *bytes, uint32_t length);
int add_var_pli_interp_action(int32_t *address, pli_interp_action *action, int32_t size);
// 1, or 0 when the action has that name already.
int add_named_variable_pli_interp_action(int32_t *address, pli_interp_action *action, int32_t type, int32_t size,
                                         const char *name);
int get_variable_pli_interp_action(int32_t *type, int32_t *size, int32_t *address, const pli_interp_action *action,
                                   const char *name);
// The action's code and lines become a copy of the segment's; 1, or 0 when memory ran out.
int add_code_segment_pli_interp_action(pli_interp_action *action, const pli_code_segment *segment);
int flush_variables_pli_interp_action(pli_interp *interp, pli_prog *prog, pli_interp_action *action);

// Action sets.
pli_interp_action_set *init_pli_interp_action_set();
pli_interp_action *get_new_action_pli_interp_action_set(pli_interp_action_set *set);
int clear_pli_interp_action_set(pli_interp_action_set *set);
void rm_pli_interp_action_set(pli_interp_action_set *set, int32_t owner);

// Parse data.
pli_parse_idata *init_pli_parse_idata();
int clear_pli_parse_idata(pli_parse_idata *idata);
void rm_pli_parse_idata(pli_parse_idata *idata, int32_t owner);

// Forwarders to the program's pre-declared functions (base-state flag, input line count and
// the statement's first line; the token).
int add_line_nb_pre_declared_function_pli_interp(pli_interp *interp);
int add_token_pre_declared_func_pli_interp(pli_interp *interp, const void *token);

// Services of classes, arrays, facts and modules, which this grammar never reaches: 1 and
// nothing done, but for get_fact_predicate (0) and add_external_call ("OBSOLETE" as a
// warning, then 0).
int get_address_code_class_variable_pli_interp(pli_interp *interp);
int get_address_code_class_array_or_variable_pli_interp(pli_interp *interp);
int get_class_variable_info_pli_interp(pli_interp *interp);
int get_method_name_pli_interp(pli_interp *interp);
int add_method_code_module_switch_pli_interp(pli_interp *interp);
int add_module_switch_code_pli_interp(pli_interp *interp);
int get_code_function_call_suffix_pli_interp(pli_interp *interp);
int get_class_size_pli_interp(pli_interp *interp);
int get_predicate_arguments_pli_interp(pli_interp *interp);
int add_named_array_pli_interp_action(pli_interp_action *action);
int add_fact_variable_pli_interp_action(pli_interp_action *action);
int add_func_arg_pli_interp_action(pli_interp_action *action);   // parameters are not recorded
int get_array_pli_interp_action(const pli_interp_action *action);
void set_exception_pli_interp(pli_interp *interp);
void transform_in_module_type_to_local_type_pli_interp(pli_interp *interp);
int get_fact_predicate_pli_interp_action(const pli_interp_action *action);
int add_external_call_pli_interp_action(pli_interp_action *action);

// Compiling a file: 1 on success; 0 when a file cannot be opened ("Unable to open %s."),
// after a syntax error, or when the source ends inside a statement. On 0 no output is left.
int compile_file_pli(const char *output_path, const char *source_path, pli_interp *interp);
