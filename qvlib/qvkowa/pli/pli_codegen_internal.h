// pli_codegen_internal: what the expression and statement actions share - operands as
// (address, size, type), operand evaluation into a segment of their own, node making and
// the emitters. Not for callers outside the code generator.
#pragma once

#include <cstdint>
#include <vector>

#include "qvkowa/pli/pli_codegen.h"

struct pli_code_segment;
struct pli_interp;

namespace pli_gen {

struct value {
    int32_t address;
    int32_t size;
    int32_t type;
    bool null_operand;
};

struct evaluated {
    pli_code_segment *segment;   // the operand's code; its result is the value
    value v;
};

pli_node *new_node(pli_interp *interp, int32_t kind);
void set_node_name(pli_interp *interp, pli_node *node, const char *name);
void set_children(pli_interp *interp, pli_node *node, const std::vector<pli_node *> &children);
void *fail(const char *text);   // stops the parse; null
const char *token_text(void *value);
void record_token(pli_interp *interp, void *value);
int32_t line(const pli_interp *interp);
pli_code_segment *new_segment(pli_interp *interp);
pli_node *code_node(pli_interp *interp, pli_code_segment *segment);
void emit(pli_interp *interp, pli_code_segment *s, int32_t op, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
          int32_t a5, int32_t a6);
int32_t temporary(pli_interp *interp, int32_t size);
void initialize_string(pli_interp *interp, pli_code_segment *s, int32_t destination, int32_t size,
                       int32_t constant, int32_t length);
bool operand(pli_interp *interp, pli_code_segment *s, const pli_node *n, value *out);
bool evaluate(pli_interp *interp, const pli_node *n, evaluated *out);
uint32_t length(const pli_code_segment *s);
void set_result(pli_code_segment *s, int32_t address, int32_t size, int32_t type);

// An action run by a parse with no interpreter behind it (a grammar tried on its own)
// builds nothing.
template <ty_action Action>
void *guarded(void *user, void **values)
{
    return user == nullptr ? nullptr : Action(user, values);
}

}   // namespace pli_gen

// The assignment of value to the variable named by target with the operator node op; a
// code node, or null after stopping the parse.
void *assign_pli(pli_interp *interp, const pli_node *target, const pli_node *op, const pli_node *value);
void add_expression_actions_pli(std::vector<pli_action_binding> &table);
void add_statement_actions_pli(std::vector<pli_action_binding> &table);
