// Expression code: constants, variables, the operators and calls of the statement grammar.
// Operands become (address, size, type) triples; a constant is first copied into a
// temporary of the current frame, a string constant initialises a string temporary.
#include "qvkowa/pli/pli_codegen.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "qvkowa/pli/pli_code_segment.h"
#include "qvkowa/pli/pli_codegen_internal.h"
#include "qvkowa/pli/pli_interp.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"

// Grammar actions turn parsed expressions into nodes and machine instructions. Leaf actions make
// nodes for constants, names and operators; actions for whole operations gather their operands'
// code in a new segment, emit the operation, record where its value lies and return a code node
// with the segment's id. Nodes, names and child lists live in deques, so pointers to them hold
// while more are added, until the pool is cleared. A failing action records a text and returns
// null. An operator's node kind is a number that must agree between the binding table and the
// opcode switches.
struct pli_node_pool {
    std::deque<pli_node> nodes;
    std::deque<std::string> texts;
    std::deque<std::vector<pli_node *>> child_lists;
};

pli_node_pool *init_pli_node_pool() { return new (std::nothrow) pli_node_pool(); }
void free_pli_node_pool(pli_node_pool *pool) { delete pool; }
// Ends the life of every node pointer handed out so far. The three containers are emptied together
// because nodes point into the other two.
void clear_pli_node_pool(pli_node_pool *pool)
{
    pool->nodes.clear();
    pool->texts.clear();
    pool->child_lists.clear();
}

namespace pli_gen {

pli_node *new_node(pli_interp *interp, int32_t kind)
{
    pli_node_pool *pool = interp->idata->nodes;
    // The name starts as an empty string and not as null, so it can be read on a node that was
    // never given one.
    pool->nodes.push_back(pli_node{kind, {0, 0, 0}, "", 0, nullptr});
    return &pool->nodes.back();
}

// Copies the text into the pool, because the token it usually comes from is recycled by the parser
// while the node lives on.
void set_node_name(pli_interp *interp, pli_node *node, const char *name)
{
    interp->idata->nodes->texts.emplace_back(name);
    node->name = interp->idata->nodes->texts.back().c_str();
}

// Copies the list, so callers may pass a local vector or a braced list. The node then points at
// the storage of the pooled copy, which must not be resized afterwards.
void set_children(pli_interp *interp, pli_node *node, const std::vector<pli_node *> &children)
{
    auto &list = interp->idata->nodes->child_lists.emplace_back(children);
    node->nb_children = static_cast<uint32_t>(list.size());
    node->children = list.data();
}

// Returns null as a void pointer so that an action can record its error and leave in one
// statement. When a name cannot be resolved, callers pass the name itself as the text.
void *fail(const char *text)
{
    set_parse_error_from_callback(text);
    return nullptr;
}

const char *token_text(void *value) { return get_match_string_tlex_token(static_cast<tlex_token *>(value)); }

void record_token(pli_interp *interp, void *value)
{
    // Tokens are recycled by the parser: only the offset is kept.
    if (value != nullptr)
        interp->current_token_start = static_cast<const tlex_token *>(value)->start;
}

int32_t line(const pli_interp *interp) { return static_cast<int32_t>(get_current_line_pli_interp(interp)); }

pli_code_segment *new_segment(pli_interp *interp) { return get_new_segment_pli_code_segments(interp->idata->segments); }

// The node keeps the id and not the pointer; get_node_segment_pli looks it up again in the pool.
// The node is therefore only good until that slot is released and handed out anew.
pli_node *code_node(pli_interp *interp, pli_code_segment *segment)
{
    pli_node *node = new_node(interp, PLI_NODE_CODE);
    node->info[0] = segment->id;
    return node;
}

void emit(pli_interp *interp, pli_code_segment *s, int32_t op, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
          int32_t a5, int32_t a6)
{
    add_op_pli_code_segment(s, op, a1, a2, a3, a4, a5, a6, line(interp));
}

// Reserves size bytes in the frame being compiled and returns their address. This happens at
// compile time and emits no instruction.
int32_t temporary(pli_interp *interp, int32_t size)
{
    int32_t address = 0;
    add_var_pli_interp_action(&address, interp->current, size);
    return address;
}

// Emits five instructions, 35 words: two fetch the constant's address and length into temporaries,
// two pass these as parameters, and the last calls the string initialiser with destination as its
// result. The destination may be a temporary or a declared variable, which lets a plain assignment
// build the string in place.
void initialize_string(pli_interp *interp, pli_code_segment *s, int32_t destination, int32_t size,
                       int32_t constant, int32_t length)
{
    const int32_t address_temp = temporary(interp, 8);
    const int32_t length_temp = temporary(interp, 4);
    emit(interp, s, PLI_OP_GET_CONST_ADDRESS, constant, length, 0, 0, address_temp, 8);
    emit(interp, s, PLI_OP_GET_CONST_LENGTH, constant, length, 0, 0, length_temp, 4);
    emit(interp, s, PLI_OP_FIRST_PARAM, address_temp, 8, 0, 0, 0, 0);
    emit(interp, s, PLI_OP_PARAM, length_temp, 4, 0, 0, 0, 0);
    emit(interp, s, PLI_OP_CALL_C_FUNC, get_initializer_pli_interp("pli_string", interp), 4, 2, 4, destination,
         size);
}

bool is_string_constant(const pli_node *n) { return n->kind == PLI_NODE_CONSTANT && n->info[2] == PLI_CONST_STRING; }

// The value of an operand appended to s: constants copied into temporaries, code appended,
// variables used in place. False for an undeclared variable or an operand of no value.
bool operand(pli_interp *interp, pli_code_segment *s, const pli_node *n, value *out)
{
    out->null_operand = false;
    switch (n->kind) {
    case PLI_NODE_CONSTANT:
        // The constant area holds raw characters, while string operations work on string objects,
        // so an object is built in the frame first.
        if (n->info[2] == PLI_CONST_STRING) {
            out->address = temporary(interp, PLI_STRING_SIZE);
            out->size = PLI_STRING_SIZE;
            out->type = get_string_type_pli_interp(interp);
            initialize_string(interp, s, out->address, PLI_STRING_SIZE, n->info[0], n->info[1]);
        } else {
            out->address = temporary(interp, n->info[1]);
            out->size = n->info[1];
            out->type = PLI_INT_TYPE;
            // For the constant 5, n->info[0] is where its 4 bytes lie in the constant area. The
            // emitted instruction copies them to the temporary, which other instructions can then
            // address like a variable.
            emit(interp, s, PLI_OP_ASSIGN_CONST, out->address, n->info[1], n->info[0], n->info[1], 0, 0);
        }
        return true;
    case PLI_NODE_CODE: {
        pli_code_segment *code = get_node_segment_pli(interp, n);
        if (code == nullptr)
            return false;
        // This also replaces the result triple of s with that of the appended code. Callers
        // therefore set their own result only after their last operand.
        cat_pli_code_segment(s, code);
        out->address = code->result_address;
        out->size = code->result_size;
        out->type = code->result_type;
        return true;
    }
    case PLI_NODE_IDENTIFIER:
        // No code is emitted: the address is that of the variable itself, so an instruction that
        // writes there changes the variable.
        return get_variable_pli_interp(&out->type, &out->size, &out->address, n->name, interp) != 0;
    case PLI_NODE_NULL:
        out->address = temporary(interp, 8);
        out->size = 8;
        out->type = 0;
        // Type 0 alone would fail the type comparison in binary_expression; the flag tells it to
        // let this operand through.
        out->null_operand = true;
        emit(interp, s, PLI_OP_NULL_OPERAND, out->address, 8, 0, 0, out->address, 8);
        return true;
    default:
        return false;
    }
}

// Operand evaluation: the node's value with its own segment.
bool evaluate(pli_interp *interp, const pli_node *n, evaluated *out)
{
    if (n->kind == PLI_NODE_CODE) {
        // Code that already has a segment is used where it stands, without a copy. Other nodes get
        // a new segment, so that the caller can measure and place each operand on its own.
        out->segment = get_node_segment_pli(interp, n);
        if (out->segment == nullptr)
            return false;
        out->v = {out->segment->result_address, out->segment->result_size, out->segment->result_type, false};
        return true;
    }
    out->segment = new_segment(interp);
    if (out->segment == nullptr)
        return false;
    if (n->kind == PLI_NODE_LIST) {
        // Each append overwrites the triple, so the list ends up with the value of its last child
        // that has code. Children without code are skipped, and an empty list keeps the zero
        // triple of a cleared segment.
        for (uint32_t i = 0; i < n->nb_children; i++) {
            pli_code_segment *child = get_node_segment_pli(interp, n->children[i]);
            if (child != nullptr)
                cat_pli_code_segment(out->segment, child);
        }
        out->v = {out->segment->result_address, out->segment->result_size, out->segment->result_type, false};
        return true;
    }
    if (!operand(interp, out->segment, n, &out->v))
        return false;
    // operand leaves the segment's triple untouched for constants and variables, so it is copied
    // here; for a variable the segment has a result but no instructions.
    out->segment->result_address = out->v.address;
    out->segment->result_size = out->v.size;
    out->segment->result_type = out->v.type;
    return true;
}

// Counts instructions, not words, so jump distances multiply it by 7. A missing segment counts as
// 0.
uint32_t length(const pli_code_segment *s) { return s == nullptr ? 0 : s->nb_instructions; }

void set_result(pli_code_segment *s, int32_t address, int32_t size, int32_t type)
{
    s->result_address = address;
    s->result_size = size;
    s->result_type = type;
}

}   // namespace pli_gen

using namespace pli_gen;

pli_code_segment *get_node_segment_pli(pli_interp *interp, const pli_node *node)
{
    // Null and nodes of another kind give null, so callers can pass any node and test the result.
    if (node == nullptr || node->kind != PLI_NODE_CODE)
        return nullptr;
    return get_segment_at_pli_code_segments(interp->idata->segments, node->info[0]);
}

namespace {

pli_interp *interp_of(void *user) { return static_cast<pli_interp *>(user); }
pli_node *node_of(void *value) { return static_cast<pli_node *>(value); }

void *primary_int(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    const int32_t number = static_cast<int32_t>(atol(token_text(values[0])));
    pli_node *n = new_node(interp, PLI_NODE_CONSTANT);
    // The three info fields of a constant are its address in the constant area, its length in
    // bytes and its kind. Nothing is emitted yet: operand or assign_pli decides later whether the
    // value needs a temporary.
    n->info[0] = static_cast<int32_t>(add_const_var_pli_interp_action(interp->current, &number, 4));
    n->info[1] = 4;
    n->info[2] = PLI_CONST_INT;
    return n;
}

void *primary_string(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    const char *text = token_text(values[0]);
    // The terminating zero is stored and counted, so a text of three characters takes 4 bytes, and
    // 4 is the length passed on to initialize_string.
    const uint32_t bytes = static_cast<uint32_t>(strlen(text)) + 1;
    pli_node *n = new_node(interp, PLI_NODE_CONSTANT);
    n->info[0] = static_cast<int32_t>(add_const_var_pli_interp_action(interp->current, text, bytes));
    n->info[1] = static_cast<int32_t>(bytes);
    n->info[2] = PLI_CONST_STRING;
    return n;
}

void *primary_id(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    const char *name = token_text(values[0]);
    int32_t type = 0;
    int32_t size = 0;
    int32_t address = 0;
    // The lookup here only checks that the variable exists, so that an undeclared name fails at
    // its own token. The node keeps just the name, and operand looks it up again for address and
    // type.
    if (!get_variable_pli_interp(&type, &size, &address, name, interp))
        return fail(name);
    pli_node *n = new_node(interp, PLI_NODE_IDENTIFIER);
    set_node_name(interp, n, name);
    return n;
}

// The value between the parentheses is handed on unchanged, so a variable in parentheses is still
// an identifier node and can be stepped by ++.
void *primary_parenthed(void *, void **values) { return values[1]; }

// One instance per operator number, because the parser's callback receives only the user pointer
// and the values and could not tell the operators apart otherwise.
template <int32_t Kind>
void *operator_symbol(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_node *n = new_node(interp, Kind);
    set_node_name(interp, n, token_text(values[0]));
    return n;
}

// Returns 0 for a number that is no binary operator, which cannot be mistaken for an opcode as
// those start at 1. The gaps at 21 to 24 and 27 belong to the prefix operators.
int32_t binary_opcode(int32_t kind)
{
    switch (kind) {
    case 8: return PLI_OP_PLUS;
    case 9: return PLI_OP_SHIFT_LEFT;
    case 10: return PLI_OP_SHIFT_RIGHT;
    case 11: return PLI_OP_SMALLER_THAN;
    case 12: return PLI_OP_LARGER_THAN;
    case 13: return PLI_OP_EQUAL;
    case 14: return PLI_OP_NOT_EQUAL;
    case 15: return PLI_OP_LARGER_EQUAL;
    case 16: return PLI_OP_SMALLER_EQUAL;
    case 17: return PLI_OP_MINUS;
    case 18: return PLI_OP_MULTIPLY;
    case 19: return PLI_OP_DIVIDE;
    case 20: return PLI_OP_MOD;
    case 25: return PLI_OP_LOGICAL_AND;
    case 26: return PLI_OP_LOGICAL_OR;
    case 28: return PLI_OP_BITWISE_AND;
    case 29: return PLI_OP_BITWISE_OR;
    case 30: return PLI_OP_BITWISE_XOR;
    default: return 0;
    }
}

void *binary_expression(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    const pli_node *left_node = node_of(values[0]);
    const pli_node *op = node_of(values[1]);
    const pli_node *right_node = node_of(values[2]);
    const int32_t opcode = binary_opcode(op->kind);
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr || opcode == 0)
        return fail("Interpreter internal error.");
    value left{};
    value right{};
    // The left operand is appended before the right, which fixes the order of evaluation. No jump
    // is emitted between them, so both sides run for the logical operators too.
    if (!operand(interp, s, left_node, &left))
        return fail(left_node->kind == PLI_NODE_IDENTIFIER ? left_node->name : "Interpreter internal error.");
    if (!operand(interp, s, right_node, &right))
        return fail(right_node->kind == PLI_NODE_IDENTIFIER ? right_node->name : "Interpreter internal error.");
    const int32_t string_type = get_string_type_pli_interp(interp);
    const bool logical = op->kind == 25 || op->kind == 26;
    const bool strings_added = op->kind == 8 && left.type == string_type && right.type == string_type;
    // Accepted are two ints, two strings under plus, any types under the logical operators, and
    // any pair with a null operand. So 3 + 4 and "a" + "b" pass, while 3 + "a" and "a" - "b" are
    // type mismatches.
    if (!left.null_operand && !right.null_operand && !(left.type == PLI_INT_TYPE && right.type == PLI_INT_TYPE) &&
        !logical && !strings_added)
        return fail("Type mismatch.");
    // The result gets the size and type of the left operand and a place of its own, so neither
    // operand is overwritten. It is set after both operand calls because those replace the triple.
    const int32_t result = temporary(interp, left.size);
    set_result(s, result, left.size, left.type);
    // Testing the left side is enough: after the check above, the right side is a string or the
    // null operand. Strings are joined by a call of a C function, not by an opcode.
    if (op->kind == 8 && left.type == string_type) {
        emit(interp, s, PLI_OP_FIRST_PARAM, left.address, 8, 0, 0, 0, 0);
        emit(interp, s, PLI_OP_PARAM, right.address, 8, 0, 0, 0, 0);
        emit(interp, s, PLI_OP_CALL_C_FUNC, get_c_function_id_pli_interp("add_string_pli_string", interp), 8, 2, 0,
             result, left.size);
    } else {
        emit(interp, s, opcode, left.address, left.size, right.address, right.size, result, left.size);
    }
    return code_node(interp, s);
}

int32_t prefix_opcode(int32_t kind)
{
    // Increment and decrement share 21 and 22 with the postfix forms; which opcode they become
    // depends on the action that receives them.
    switch (kind) {
    case 21: return PLI_OP_INCREMENT_PREFIX;
    case 22: return PLI_OP_DECREMENT_PREFIX;
    case 23: return PLI_OP_POSITIVE;
    case 24: return PLI_OP_NEGATIVE;
    case 27: return PLI_OP_LOGICAL_NOT;
    case 31: return PLI_OP_BITWISE_COMP;
    default: return 0;
    }
}

void *prefix_expression(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    const pli_node *op = node_of(values[0]);
    const pli_node *n = node_of(values[1]);
    const bool steps = op->kind == 21 || op->kind == 22;
    // Nothing in this grammar marks an operand as an address reference, so ++ and -- only
    // step variables.
    if (steps && n->kind != PLI_NODE_IDENTIFIER)
        return fail("Illegal operand.");
    // Null literals, lists and argument nodes stop here, although operand could load a null.
    if (n->kind != PLI_NODE_CONSTANT && n->kind != PLI_NODE_CODE && n->kind != PLI_NODE_IDENTIFIER)
        return fail("Illegal operand.");
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    value v{};
    if (!operand(interp, s, n, &v))
        return fail(n->kind == PLI_NODE_IDENTIFIER ? n->name : "Interpreter internal error.");
    // An int result gets a temporary of its own, so that the value of -x is kept apart from x. It
    // must follow operand, whose appended code would replace the triple.
    if (v.type == PLI_INT_TYPE)
        set_result(s, temporary(interp, v.size), v.size, v.type);
    emit(interp, s, prefix_opcode(op->kind), v.address, v.size, 0, 0, s->result_address, s->result_size);
    return code_node(interp, s);
}

void *postfix_expression(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    const pli_node *n = node_of(values[0]);
    const pli_node *op = node_of(values[1]);
    if (n->kind != PLI_NODE_IDENTIFIER)
        return fail("Illegal operand.");
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    value v{};
    if (!operand(interp, s, n, &v))
        return fail(n->name);
    // The instruction names both places, the variable in a1 and the value of the expression in a5.
    // They have to differ, since x++ yields the old value while x moves on.
    if (v.type == PLI_INT_TYPE)
        set_result(s, temporary(interp, v.size), v.size, PLI_INT_TYPE);
    emit(interp, s, op->kind == 21 ? PLI_OP_INCREMENT_POSTFIX : PLI_OP_DECREMENT_POSTFIX, v.address, v.size, 0, 0,
         s->result_address, s->result_size);
    return code_node(interp, s);
}

void *conditional_expression(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    evaluated c{};
    evaluated a{};
    evaluated b{};
    // The three parts are built in segments of their own because the jumps in front of them need
    // the lengths of the parts they skip. The first part that fails ends the evaluation.
    if (!evaluate(interp, node_of(values[0]), &c) || !evaluate(interp, node_of(values[2]), &a) ||
        !evaluate(interp, node_of(values[4]), &b))
        return fail("Interpreter internal error.");
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    const int32_t result = temporary(interp, a.v.size);
    cat_pli_code_segment(s, c.segment);
    // A zero condition skips the first branch, its ASSIGN and the GOTO. With 2 instructions in the
    // branch that is 7 * 2 + 14 = 28 words, which leads to the first word of the second branch.
    // Adding an instruction between here and there means changing the 14.
    emit(interp, s, PLI_OP_CONDITION_GOTO, c.v.address, 0, static_cast<int32_t>(7 * length(a.segment) + 14), 0, 0,
         0);
    cat_pli_code_segment(s, a.segment);
    emit(interp, s, PLI_OP_ASSIGN, result, a.v.size, a.v.address, a.v.size, result, a.v.size);
    // Skips the second branch and its ASSIGN: with 3 instructions in it, 7 * 3 + 7 = 28 words,
    // which is the end of this expression's code.
    emit(interp, s, PLI_OP_GOTO, static_cast<int32_t>(7 * length(b.segment) + 7), 0, 0, 0, 0, 0);
    cat_pli_code_segment(s, b.segment);
    // Both branches leave their value in the same temporary, so the code after the expression can
    // read one address whichever way was taken.
    emit(interp, s, PLI_OP_ASSIGN, result, a.v.size, b.v.address, b.v.size, result, a.v.size);
    set_result(s, result, a.v.size, a.v.type);
    return code_node(interp, s);
}

// A compound assignment maps to the opcode of its binary operator; assign_pli then names the
// target both as left operand and as destination. 0 marks a number that is no assignment.
int32_t assign_opcode(int32_t kind)
{
    switch (kind) {
    case 34: return PLI_OP_ASSIGN;
    case 35: return PLI_OP_PLUS;
    case 36: return PLI_OP_MINUS;
    case 37: return PLI_OP_MULTIPLY;
    case 38: return PLI_OP_DIVIDE;
    case 39: return PLI_OP_MOD;
    case 40: return PLI_OP_LOGICAL_AND;
    case 41: return PLI_OP_LOGICAL_OR;
    default: return 0;
    }
}

void *assign_expression_action(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_node *target = new_node(interp, PLI_NODE_IDENTIFIER);
    set_node_name(interp, target, token_text(values[0]));
    return assign_pli(interp, target, node_of(values[1]), node_of(values[2]));
}

// Calls with these names become single instructions instead of function calls. The list runs
// parallel to ITEM_OPCODES, so a name and its opcode must be added at the same index.
const char *const ITEM_CALLS[] = {"pop_trigger",        "add_item",         "set_item_label",  "get_start_pos_item_id",
                                  "set_item_start_pos", "get_item_end_pos", "set_item_end_pos"};
const int32_t ITEM_OPCODES[] = {PLI_OP_POP_TRIGGER,        PLI_OP_ADD_ITEM,         PLI_OP_SET_ITEM_LABEL,
                                PLI_OP_GET_START_POS_ITEM_ID, PLI_OP_SET_ITEM_START_POS, PLI_OP_GET_ITEM_END_POS,
                                PLI_OP_SET_ITEM_END_POS};

void *function_call(pli_interp *interp, const pli_node *name_node, const pli_node *args)
{
    const char *name = name_node->name;
    std::vector<const pli_node *> list;
    if (args != nullptr) {
        // An ARGS node is unpacked into its children, another node counts as a single argument,
        // and null means a call without arguments.
        if (args->kind == PLI_NODE_ARGS)
            list.assign(args->children, args->children + args->nb_children);
        else
            list.push_back(args);
    }
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    std::vector<value> arguments(list.size());
    for (size_t i = 0; i < list.size(); i++) {
        // Every argument is computed before the first parameter is passed. In f(g(1), 2) the
        // parameters and call of g thus lie ahead of those of f and do not mix with them.
        if (!operand(interp, s, list[i], &arguments[i]))
            return fail(list[i]->kind == PLI_NODE_IDENTIFIER ? list[i]->name : "Interpreter internal error.");
        // The code has been copied into s, so the slot can serve the next segment. From here on
        // the argument's node must not be used to reach its code.
        if (list[i]->kind == PLI_NODE_CODE)
            release_segment_pli_code_segments(interp->idata->segments, list[i]->info[0]);
    }
    // These names are tried before the function table, so a function registered under one of them
    // is not reached by a call.
    for (size_t k = 0; k < std::size(ITEM_CALLS); k++) {
        if (strcmp(name, ITEM_CALLS[k]) != 0)
            continue;
        // An argument that was not given reads as address 0; surplus arguments are evaluated but
        // not passed.
        auto at = [&](size_t i) { return i < arguments.size() ? arguments[i].address : 0; };
        const int32_t result = temporary(interp, 4);
        const int32_t op = ITEM_OPCODES[k];
        // Operand positions differ by opcode. For set_item_start_pos(i, p) the address of p goes
        // to a1 and that of i to a5, where the reading calls have their result.
        if (op == PLI_OP_POP_TRIGGER)
            emit(interp, s, op, 0, 0, 0, 0, result, 4);
        else if (op == PLI_OP_SET_ITEM_LABEL)
            emit(interp, s, op, at(0), 4, at(1), 4, 0, 0);
        else if (op == PLI_OP_SET_ITEM_START_POS || op == PLI_OP_SET_ITEM_END_POS)
            emit(interp, s, op, at(1), 4, 0, 0, at(0), 4);
        else
            emit(interp, s, op, at(0), 4, 0, 0, result, 4);
        // The triple is set for the setting calls too, so each of these calls can stand where an
        // int value is expected.
        set_result(s, result, 4, PLI_INT_TYPE);
        return code_node(interp, s);
    }
    pli_function_signature f{};
    // The signature supplies the size and type of the result and the kind of function. An unknown
    // name ends the call with that name as the error text.
    const uint32_t id = get_function_pli_interp(&f, name, interp);
    if (id == PLI_INTERP_NONE)
        return fail(name);
    // The first argument has an opcode of its own, and the rest follow in order. A call without
    // arguments emits neither opcode and passes a count of 0.
    for (size_t i = 0; i < arguments.size(); i++)
        emit(interp, s, i == 0 ? PLI_OP_FIRST_PARAM : PLI_OP_PARAM, arguments[i].address, arguments[i].size, 0, 0, 0,
             0);
    std::vector<int32_t> types(arguments.size());
    for (size_t i = 0; i < arguments.size(); i++)
        types[i] = arguments[i].type;
    check_call_arguments_pli_interp(interp, name, types.data(), static_cast<uint32_t>(types.size()));
    const int32_t result = temporary(interp, f.result_size);
    const auto count = static_cast<int32_t>(arguments.size());
    // Kind 1 is called as a C function, other kinds as script functions. Both instructions carry
    // the id in a1, the argument count in a3 and the place of the result in a5 and a6.
    if (f.kind == 1)
        emit(interp, s, PLI_OP_CALL_C_FUNC, static_cast<int32_t>(id), 4, count, 4, result, f.result_size);
    else
        emit(interp, s, PLI_OP_CALL_PLI_FUNC, static_cast<int32_t>(id), 8, count, 8, result, f.result_size);
    set_result(s, result, f.result_size, f.result_type);
    return code_node(interp, s);
}

void *function_call_with_args(void *user, void **values)
{
    return function_call(interp_of(user), node_of(values[0]), node_of(values[2]));
}

void *function_call_without_args(void *user, void **values)
{
    return function_call(interp_of(user), node_of(values[0]), nullptr);
}

void *function_call_name(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    // Unlike primary_id this does no variable lookup, as a function's name need not be a variable;
    // function_call resolves it later.
    pli_node *n = new_node(interp, PLI_NODE_IDENTIFIER);
    set_node_name(interp, n, token_text(values[0]));
    return n;
}

void *function_single_arg(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_node *n = new_node(interp, PLI_NODE_ARGS);
    set_children(interp, n, {node_of(values[0])});
    return n;
}

void *function_args(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    const pli_node *rest = node_of(values[2]);
    std::vector<pli_node *> children{node_of(values[0])};
    // The list is built from its end: for f(1, 2, 3) it goes from [3] to [2, 3] to [1, 2, 3]. rest
    // has to be an ARGS node, and its own list stays unchanged in the pool.
    children.insert(children.end(), rest->children, rest->children + rest->nb_children);
    pli_node *n = new_node(interp, PLI_NODE_ARGS);
    set_children(interp, n, children);
    return n;
}

}   // namespace

void *assign_pli(pli_interp *interp, const pli_node *target_node, const pli_node *op, const pli_node *v)
{
    value target{};
    // The target is resolved first, so an undeclared target is reported ahead of any trouble with
    // the value.
    if (!get_variable_pli_interp(&target.type, &target.size, &target.address, target_node->name, interp))
        return fail(target_node->name);
    const int32_t opcode = assign_opcode(op->kind);
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr || opcode == 0)
        return fail("Interpreter internal error.");
    const int32_t string_type = get_string_type_pli_interp(interp);
    const bool plain = op->kind == 34;
    // Joins the string at second to the target and writes the result back to the target. It passes
    // addresses, so a constant must have been built into a string object before.
    auto concatenate = [&](int32_t second) {
        emit(interp, s, PLI_OP_FIRST_PARAM, target.address, 8, 0, 0, 0, 0);
        emit(interp, s, PLI_OP_PARAM, second, 8, 0, 0, 0, 0);
        emit(interp, s, PLI_OP_CALL_C_FUNC, get_c_function_id_pli_interp("add_string_pli_string", interp), 8, 2, 0,
             target.address, 8);
    };
    if (is_string_constant(v)) {
        // String constants allow only = and +=, and only on a string target.
        if (target.type != string_type || !(plain || op->kind == 35))
            return fail("Type mismatch.");
        if (plain) {
            // The string is built straight in the target, without a temporary or a copy.
            initialize_string(interp, s, target.address, target.size, v->info[0], v->info[1]);
        } else {
            const int32_t temp = temporary(interp, PLI_STRING_SIZE);
            initialize_string(interp, s, temp, PLI_STRING_SIZE, v->info[0], v->info[1]);
            concatenate(temp);
        }
    } else if (v->kind == PLI_NODE_CONSTANT) {
        if (target.type != PLI_INT_TYPE)
            return fail("Type mismatch.");
        if (plain) {
            emit(interp, s, PLI_OP_ASSIGN_CONST, target.address, target.size, v->info[0], v->info[1], target.address,
                 target.size);
        } else {
            // The operator instruction takes frame addresses, so the constant is loaded first. x
            // += 3 becomes ASSIGN_CONST of 3 to the temporary, then PLUS with x and the temporary
            // as operands and x as destination.
            const int32_t temp = temporary(interp, v->info[1]);
            emit(interp, s, PLI_OP_ASSIGN_CONST, temp, v->info[1], v->info[0], v->info[1], temp, v->info[1]);
            emit(interp, s, opcode, target.address, target.size, temp, v->info[1], target.address, target.size);
        }
    } else if (v->kind == PLI_NODE_CODE || v->kind == PLI_NODE_IDENTIFIER) {
        value source{};
        if (!operand(interp, s, v, &source))
            return fail(v->kind == PLI_NODE_IDENTIFIER ? v->name : "Interpreter internal error.");
        // The types must be equal; nothing is converted. The operand's code is already in s by
        // now, but a failure returns no node that refers to it.
        if (source.type != target.type)
            return fail("Type mismatch.");
        // The order of the tests matters: += on strings is taken out first, then plain assignment
        // works for matching types, and what remains is arithmetic, which only ints may use.
        if (op->kind == 35 && target.type == string_type)
            concatenate(source.address);
        else if (plain || target.type == PLI_INT_TYPE)
            emit(interp, s, opcode, target.address, target.size, source.address, source.size, target.address,
                 target.size);
        else
            return fail("Type mismatch.");
    } else if (v->kind == PLI_NODE_NULL && plain) {
        // Null can only be assigned with =, and there is no type check here, so the target may
        // have any type.
        emit(interp, s, PLI_OP_NULL_OPERAND, target.address, target.size, 0, target.size, target.address,
             target.size);
    } else {
        return fail("Illegal operand.");
    }
    // The value of an assignment is its target, so code that uses it as an operand reads the
    // variable. It comes last because appending the source replaced the triple.
    set_result(s, target.address, target.size, target.type);
    return code_node(interp, s);
}

// Appends to the table and keeps what is already in it. A new binary operator needs an entry here
// with an unused number and a case for that number in binary_opcode; without the case the
// expression fails as an internal error.
void add_expression_actions_pli(std::vector<pli_action_binding> &table)
{
    table.insert(table.end(), {
        {"primary_expression_int_tty", guarded<primary_int>},
        {"primary_expression_id_tty", guarded<primary_id>},
        {"primary_expression_quoted_string_tty", guarded<primary_string>},
        {"primary_expression_parenthed_expression_tty", guarded<primary_parenthed>},
        {"binary_expression_tty", guarded<binary_expression>},
        {"prefix_expression_tty", guarded<prefix_expression>},
        {"postfix_expression_tty", guarded<postfix_expression>},
        {"conditional_expression_tty", guarded<conditional_expression>},
        {"assign_expression_tty", guarded<assign_expression_action>},
        {"function_call_tty", guarded<function_call_with_args>},
        {"function_call2_tty", guarded<function_call_without_args>},
        {"function_call_suffix2_tty", guarded<function_call_name>},
        {"function_single_arg_tty", guarded<function_single_arg>},
        {"function_args_tty", guarded<function_args>},
        {"additive_operator_plus_tty", guarded<operator_symbol<8>>},
        {"shift_operator_left_tty", guarded<operator_symbol<9>>},
        {"shift_operator_right_tty", guarded<operator_symbol<10>>},
        {"relational_operator_smaller_than_tty", guarded<operator_symbol<11>>},
        {"relational_operator_larger_than_tty", guarded<operator_symbol<12>>},
        {"equality_operator_equal_tty", guarded<operator_symbol<13>>},
        {"equality_operator_not_equal_tty", guarded<operator_symbol<14>>},
        {"relational_operator_larger_equal_tty", guarded<operator_symbol<15>>},
        {"relational_operator_smaller_equal_tty", guarded<operator_symbol<16>>},
        {"additive_operator_minus_tty", guarded<operator_symbol<17>>},
        {"multiplicative_operator_multiply_tty", guarded<operator_symbol<18>>},
        {"multiplicative_operator_divide_tty", guarded<operator_symbol<19>>},
        {"multiplicative_operator_mod_tty", guarded<operator_symbol<20>>},
        {"unary_operator_increment_tty", guarded<operator_symbol<21>>},
        {"postfix_operator_increment_tty", guarded<operator_symbol<21>>},
        {"unary_operator_decrement_tty", guarded<operator_symbol<22>>},
        {"postfix_operator_decrement_tty", guarded<operator_symbol<22>>},
        {"unary_operator_positive_tty", guarded<operator_symbol<23>>},
        {"unary_operator_negative_tty", guarded<operator_symbol<24>>},
        {"logical_operator_and_tty", guarded<operator_symbol<25>>},
        {"logical_operator_or_tty", guarded<operator_symbol<26>>},
        {"unary_operator_logical_not_tty", guarded<operator_symbol<27>>},
        {"bitwise_and_tty", guarded<operator_symbol<28>>},
        {"bitwise_or_tty", guarded<operator_symbol<29>>},
        {"bitwise_xor_tty", guarded<operator_symbol<30>>},
        {"unary_operator_bitwise_comp_tty", guarded<operator_symbol<31>>},
        {"assign_operator_equal_assign_tty", guarded<operator_symbol<34>>},
        {"assign_operator_plus_assign_tty", guarded<operator_symbol<35>>},
        {"assign_operator_minus_assign_tty", guarded<operator_symbol<36>>},
        {"assign_operator_multiply_assign_tty", guarded<operator_symbol<37>>},
        {"assign_operator_divide_assign_tty", guarded<operator_symbol<38>>},
        {"assign_operator_mod_assign_tty", guarded<operator_symbol<39>>},
        {"assign_operator_and_assign_tty", guarded<operator_symbol<40>>},
        {"assign_operator_or_assign_tty", guarded<operator_symbol<41>>},
    });
}
