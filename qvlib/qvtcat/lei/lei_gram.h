// lei_gram: the fact grammar, rules of labelled elements (input, output, operator, weight)
// read one line per rule by a fixed lexer and LR grammar of the grammar toolkit, and their
// compilation into an engine's rule tables. Building the lexer or grammar needs the
// process-wide grammar store (create_parse_repository) to exist.
#pragma once

#include <cstdint>

struct d2_strings;
struct dl2_tab;
struct dl_tab;
struct dt_ntree;
struct lei;
struct tlex;
struct ty;
struct ty_engine;

// Operator ids of grammar elements.
constexpr int32_t LEI_OP_NONE = 0;
constexpr int32_t LEI_OP_ADD = 1;
constexpr int32_t LEI_OP_OPEN_ADD = 2;
constexpr int32_t LEI_OP_CLOSE_ADD = 3;
constexpr int32_t LEI_OP_ADDW = 4;
constexpr int32_t LEI_OP_OPEN_ADDW = 5;
constexpr int32_t LEI_OP_CLOSE_ADDW = 6;
constexpr int32_t LEI_OP_ADD_FACTI = 7;

// A grammar being read.
struct lei_gram {
    uint32_t ref_count;
    int32_t owner;
    uint32_t open;        // 1 while the last rule is being filled
    uint32_t nb_rules;
    dl_tab *lengths;      // elements per rule
    d2_strings *inputs;   // per rule and element: input and output label texts ("" for none)
    d2_strings *outputs;
    dl2_tab *ops;         // operator id and weight per rule and element
    dl2_tab *weights;
};

lei_gram *init_lei_gram();   // null when memory ran out
void rm_lei_gram(lei_gram *gram, int32_t owner);   // usual owner and use-count rule; null passes

// Appends an element to the open rule, starting a rule of 0 elements when none is open.
// 1, or 0 when memory ran out.
int add_elt_lei_gram(lei_gram *gram, const char *input, const char *output, int32_t op, int32_t weight);

// Operators: ids of the texts, and the texts written back ("" for id 0 and unknown ids).
int32_t str_to_id_lei_op(const char *text);
const char *id_to_str_lei_op(int32_t id);

// The lexer and grammar of the rule lines; null when their texts do not compile. The
// grammar's actions are bound; parse with the lei_gram as the user object.
tlex *build_tlex_lei_gram();
ty *build_ty_lei_gram();

// Parses one rule line into gram: 1 when it parses; 0 when it does not, with whatever the
// line had added taken back and, for a line that is not empty, a warning through qv_diag
// giving the line and the toolkit's reason.
int parse_line_lei_gram(lei_gram *gram, const char *line, ty *grammar, ty_engine *parser);

// Actions: (lei_gram, one value per symbol of the rule) gives the lei_gram back.
void *add_elt_4_lei_rule(void *gram, void **values);
void *add_elt_3_lei_rule(void *gram, void **values);
void *add_elt_2_a_lei_rule(void *gram, void **values);
void *add_elt_2_b_lei_rule(void *gram, void **values);
void *add_elt_1_lei_rule(void *gram, void **values);
void *close_lei_rule(void *gram, void **values);
// A blank tree node with the attributes INPUT, OUTPUT, OPERATOR and WEIGHT set from the
// four texts (null ones stored as ""); no grammar uses it. Null when memory ran out.
void *add_elt_lei_rule(dt_ntree *tree, const char *input, const char *output, const char *op, const char *weight);

// A new engine holding the rules compiled: labels as letters of a new dictionary alphabet,
// per-element tables, and a one-band tree of the rules' input sequences whose end states
// carry rule number + 1. Null when memory ran out.
lei *lei_gram_to_lei(const lei_gram *gram);

// "LEI_GRAM: %d RULES", then a line per rule of " input/output/operator/weight" elements, to
// the diagnostics output stream.
void display_lei_gram_std(const lei_gram *gram);
