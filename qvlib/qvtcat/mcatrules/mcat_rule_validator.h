// mcat_rule_validator: tells whether the text of one Boolean categorisation rule is well
// formed. A lexer and an LR grammar built from two texts at construction turn the rule into
// a small tree of operator and term nodes; four switchable checks then walk the tree
// (argument counts, NOT nesting, one field under proximity operators, field names).
// The validator is read-only once its switches are set and may be shared by threads; every
// thread validates with an engine of its own, which also keeps the message of its last
// failure.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct d_string;
struct fso;
struct hash_string;
struct nxml_xpath_syntax;
struct ty;
struct ty_engine;

// Node types.
enum : int32_t {
    MCAT_VALIDATOR_UNKNOWN = 0,   // an argument list whose operator is not reduced yet
    MCAT_VALIDATOR_TERM = 1,
    MCAT_VALIDATOR_AND = 2,
    MCAT_VALIDATOR_OR = 3,
    MCAT_VALIDATOR_NOT = 4,
    MCAT_VALIDATOR_MIN = 5,
    MCAT_VALIDATOR_MINOC = 6,
    MCAT_VALIDATOR_MAXOC = 7,
    MCAT_VALIDATOR_DIST = 8,
    MCAT_VALIDATOR_START = 9,
    MCAT_VALIDATOR_END = 10,
    MCAT_VALIDATOR_ORD = 11,
    MCAT_VALIDATOR_SENT = 12,
    MCAT_VALIDATOR_PAR = 13,
    MCAT_VALIDATOR_ORDDIST = 14,
    MCAT_VALIDATOR_MAXSENT = 15,
    MCAT_VALIDATOR_MAXPAR = 16,
    MCAT_VALIDATOR_PARPOS = 17,
    MCAT_VALIDATOR_NOTIN = 18,
    MCAT_VALIDATOR_NOTINSENT = 19,
    MCAT_VALIDATOR_NOTINPAR = 20,
    MCAT_VALIDATOR_NOTINDIST = 21,
};

constexpr uint32_t MCAT_VALIDATOR_NO_NUMBER = 100000000;

struct mcat_rule_validator {
    ty *grammar;                      // with its lexer; one use held
    int32_t strict_argument_counts;   // default 0
    int32_t strict_nesting;           // default 1
    int32_t strict_fields;            // default 0
    int32_t strict_field_names;       // default 1
    fso *field_names;                 // accepts a whole valid XML field name
};

// One operator or term; pooled by the engine.
struct mcat_rule_validator_node {
    int32_t type;
    mcat_rule_validator_node *parent;
    std::vector<mcat_rule_validator_node *> children;
    uint32_t number;   // the operator's argument, MCAT_VALIDATOR_NO_NUMBER without one
    int32_t field;     // a term's field number in the engine's table
    std::string text;  // a fielded term's field name as written
    // Scratch of the fields check: the one field of the terms beneath, or none or several.
    int32_t terms_field;
    bool fields_valid;
};

struct mcat_rule_validator_engine {
    ty_engine *parser;
    std::vector<mcat_rule_validator_node *> pool;   // free nodes
    std::vector<mcat_rule_validator_node *> used;   // taken by the current validation
    // Every node this engine made: a value of the grammar that is none of them is a token
    // (the empty OR passes its "(" up as its value).
    std::unordered_set<const void *> nodes;
    std::vector<mcat_rule_validator_node *> order;  // depth-first walk of the current tree
    std::vector<mcat_rule_validator_node *> walk;   // the walk's pending nodes
    d_string *text;                                  // the working copy of the rule
    hash_string *fields;                             // field name -> number
    uint32_t nb_fields;
    int32_t empty_field;                             // number of the empty field name, or -1
    mcat_rule_validator_node *root;
    bool failed;                                     // an action ran out of memory
    d_string *message;                               // message of the last failed validation
    nxml_xpath_syntax *xpath;
};

// Null after an error raised (the grammar did not build, or no memory).
mcat_rule_validator *init_mcat_rule_validator();
mcat_rule_validator *init_strict_mcat_rule_validator();   // all four checks on
void free_mcat_rule_validator(mcat_rule_validator *validator);
// Switches, set before the validator is shared; nonzero turns the check on.
void set_strict_argument_counts_mcat_rule_validator(mcat_rule_validator *validator, int32_t on);
void set_strict_nesting_mcat_rule_validator(mcat_rule_validator *validator, int32_t on);
void set_strict_fields_mcat_rule_validator(mcat_rule_validator *validator, int32_t on);
void set_strict_field_names_mcat_rule_validator(mcat_rule_validator *validator, int32_t on);

mcat_rule_validator_engine *init_mcat_rule_validator_engine();   // null without memory
void free_mcat_rule_validator_engine(mcat_rule_validator_engine *engine);

// 1 when the rule text is valid, 0 otherwise; never raises. After a 0 the engine's message
// holds the failed check's message, or is empty when the failure has none of its own.
int rule_is_valid_mcat_rule_validator(const mcat_rule_validator *validator, mcat_rule_validator_engine *engine,
                                      const char *rule);
// The message of the engine's last validation (borrowed; "" after a success).
const char *get_error_message_mcat_rule_validator_engine(const mcat_rule_validator_engine *engine);
