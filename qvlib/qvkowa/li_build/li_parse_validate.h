// li_parse_validate: the rule-text validator. It reads rule definitions line by line and
// collects every problem as a text line naming the line number; it compiles nothing. Operator
// bodies are checked with the operator grammar bound to the parse-tree actions below, string
// arguments and braces with the project's tokenizer, field names with the XPath checker and a
// field-name automaton, REGEX: entries with the expression compiler.
//
// Every validator shares one built validating grammar (and the repository's lexer when there
// is one); a validator and its scratch engine are used by one thread at a time.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dp_tab;
struct fso;
struct hash_string;
struct nxml_xpath_syntax;
struct tlex;
struct tokenizer_o;
struct treg_engine;
struct ty;
struct ty_engine;

// Node types of the parse tree.
constexpr int32_t LI_PARSE_NODE_STRING = 1;   // string argument, or argument list
constexpr int32_t LI_PARSE_NODE_AND = 2;
constexpr int32_t LI_PARSE_NODE_OR = 3;
constexpr int32_t LI_PARSE_NODE_DIST = 4;
constexpr int32_t LI_PARSE_NODE_ORD = 5;
constexpr int32_t LI_PARSE_NODE_SENT = 6;
constexpr int32_t LI_PARSE_NODE_SENTEND = 7;
constexpr int32_t LI_PARSE_NODE_SENTSTART = 8;
constexpr int32_t LI_PARSE_NODE_ORDDIST = 9;
constexpr int32_t LI_PARSE_NODE_REMOVE_ITEM = 10;
constexpr int32_t LI_PARSE_NODE_ALIGNED = 11;
constexpr int32_t LI_PARSE_NODE_PARA = 12;
constexpr int32_t LI_PARSE_NODE_AFTER = 13;
constexpr int32_t LI_PARSE_NODE_BEFORE = 14;
constexpr int32_t LI_PARSE_NODE_NOT = 15;
constexpr int32_t LI_PARSE_NODE_UNLESS = 16;

struct li_parse_node {
    int32_t type;            // LI_PARSE_NODE_, 0 when reset
    li_parse_node *parent;   // null for the root
    uint32_t nb_children;
    dp_tab *children;        // li_parse_node, borrowed from the engine's lists
    uint32_t value;          // N of DIST_N and ORDDIST_N, 100000000 otherwise
    int32_t nb_markers;      // context or argument markers in the strings below
};

// The scratch of one thread.
struct li_parse_engine {
    uint32_t count;           // use count
    uint32_t owner;           // owner tag
    hash_string *args;        // argument name -> number, in order of declaration
    d_string *arg_used;       // one '0' or '1' per argument
    int32_t nb_args;
    d_string *scratch;        // names and message details
    uint32_t nb_free;         // parse nodes ready for reuse
    dp_tab *free_nodes;
    uint32_t nb_used;         // parse nodes of the current line
    dp_tab *used_nodes;
    int32_t line;             // current line number
};

// The validator.
struct li_parse_data {
    uint32_t count;              // use count
    uint32_t owner;              // owner tag
    tokenizer_o *tokenizer;      // one use held, or null until set
    tlex *lexer;                 // one use held
    ty *grammar;                 // the shared validating grammar; one use held
    ty_engine *parser;           // owned
    li_parse_node *root;         // root of the last parse tree
    int32_t nb_errors;
    d_string *messages;          // every error line, in order
    li_parse_engine *engine;     // scratch of the current call; borrowed
    int32_t concept_rule;        // a CONCEPT_RULE or REMOVE_ITEM line is checked
    int32_t nb_context_markers;  // "_c{" markers met in the current concept rule
    int32_t remove_item;         // a REMOVE_ITEM line is checked
    nxml_xpath_syntax *xpath;    // owned
    fso *field_names;            // field-name automaton; owned
    dl_tab *positions;           // match positions of a field name
};

// Validator. init_ builds (or shares) the lexer and validating grammar; null without memory
// or when a grammar text does not compile. rm_ does nothing unless owner matches, lowers a
// count of 2 or more, else releases everything. Null passes.
li_parse_data *init_li_parse_data();
void rm_li_parse_data(li_parse_data *data, uint32_t owner);
// The validating grammar over the repository's lexer when there is a repository (stored
// there when it has none), else over a lexer of its own; actions and accept bound. The
// caller holds one use; null when the toolkit rejects a text.
ty *build_ty_li_rules_li_parse_data(treg_engine *engine);
// The operator grammar text with every action renamed to its _parse_tty form.
const char *get_grammar_text_li_parse_data();

// Tokenizer. set_ takes one use of tk and releases the one it replaces; 1, 0 for a null
// validator or tokenizer. set_..._file loads it: 1, or 0 when the file gives no tokenizer
// (the old one is kept).
int set_tkzo_li_parse_data(li_parse_data *data, tokenizer_o *tk);
int set_tkzo_li_parse_data_file(li_parse_data *data, const char *path);

// Definitions. Each call clears the messages and the count, checks every line and returns 0.
// Without a tokenizer every line that needs one (and every concept name) gets "syntax error:
// no tokenizer set to check the line" and is not checked further. The _with_cptnames forms
// read KIND:NAME:body; EXPORT_TOKEN_TYPE:NUMBER:NAME takes its name from the third field.
// The file forms read the whole file first; one that does not open raises "Unable to open
// %s." and leaves the messages as they were.
int parse_li_definition(li_parse_data *data, const char *text, li_parse_engine *engine);
int parse_li_definition_with_cptnames(li_parse_data *data, const char *text, li_parse_engine *engine);
int parse_li_definition_file(li_parse_data *data, const char *path, li_parse_engine *engine);
int parse_li_definition_with_cptnames_file(li_parse_data *data, const char *path, li_parse_engine *engine);
// One line with its number; 1 when it added no error.
int parse_li_rule(li_parse_data *data, const char *line, int32_t number, li_parse_engine *engine);

int32_t get_error_count_li_parse_data(const li_parse_data *data);
const char *get_error_messages_li_parse_data(const li_parse_data *data);   // borrowed, never null
void clear_li_parse_data(li_parse_data *data);

// Scratch engine. init_ gives empty tables, or null without memory.
li_parse_engine *init_li_parse_engine();
void clear_li_parse_engine(li_parse_engine *engine);
void rm_li_parse_engine(li_parse_engine *engine, uint32_t owner);

// The validating grammar's actions: user is the validator, values the production's values.
void *and_rule_parse_tty(void *user, void **values);
void *aligned_rule_parse_tty(void *user, void **values);
void *sent_rule_parse_tty(void *user, void **values);
void *sentstart_rule_parse_tty(void *user, void **values);
void *sentend_rule_parse_tty(void *user, void **values);
void *para_rule_parse_tty(void *user, void **values);
void *ord_rule_parse_tty(void *user, void **values);
void *or_rule_parse_tty(void *user, void **values);
void *dist_rule_parse_tty(void *user, void **values);
void *orddist_rule_parse_tty(void *user, void **values);
void *before_rule_parse_tty(void *user, void **values);
void *after_rule_parse_tty(void *user, void **values);
void *not_rule_parse_tty(void *user, void **values);
void *unless_rule_parse_tty(void *user, void **values);
void *op_rule_parse_tty(void *user, void **values);
void *remove_item_parse_tty(void *user, void **values);
void *string_arg_parse_tty(void *user, void **values);
void *field_string_arg_parse_tty(void *user, void **values);
void *comma_arg_parse_tty(void *user, void **values);
void *combine_args_parse_tty(void *user, void **values);
