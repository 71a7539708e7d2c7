// Statement code: blocks, if, while, for, break and return, declarations and function
// definitions, and the rules that commit finished source as an interpreter action.
// Jumps count words from the end of the jump: a loop's back jump counts its own 7 words.
#include <cstring>
#include <vector>

#include "qvkowa/pli/pli_code_segment.h"
#include "qvkowa/pli/pli_codegen_internal.h"
#include "qvkowa/pli/pli_interp.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

using namespace pli_gen;

namespace {

constexpr char ILLEGAL_CHILD[] = "Illegal child node type.";
constexpr char IF_CONDITION[] = "Interpreter internal error.Illegal Expression as condition.\n";
constexpr char FOR_CONDITION[] = "Interpreter internal error. Illegal expression as condition.\n";

pli_interp *interp_of(void *user) { return static_cast<pli_interp *>(user); }
pli_node *node_of(void *value) { return static_cast<pli_node *>(value); }

bool holds_code(const pli_node *n) { return n != nullptr && (n->kind == PLI_NODE_CODE || n->kind == PLI_NODE_LIST); }

void append_items(std::vector<pli_node *> &into, pli_node *n)
{
    if (n->kind == PLI_NODE_LIST)
        into.insert(into.end(), n->children, n->children + n->nb_children);
    else
        into.push_back(n);
}

pli_node *list_node(pli_interp *interp, const std::vector<pli_node *> &children)
{
    pli_node *n = new_node(interp, PLI_NODE_LIST);
    set_children(interp, n, children);
    return n;
}

// The code of a block or body child: a code node's segment, an empty one for a declaration.
pli_code_segment *body_segment(pli_interp *interp, const pli_node *n)
{
    if (n != nullptr && n->kind == PLI_NODE_CODE)
        return get_node_segment_pli(interp, n);
    if (n != nullptr && n->kind == PLI_NODE_DECLARATION)
        return new_segment(interp);
    return nullptr;
}

void forward(pli_interp *interp, pli_code_segment *s, uint32_t words)
{
    emit(interp, s, PLI_OP_GOTO, static_cast<int32_t>(words), 0, 0, 0, 0, 0);
}

void back(pli_interp *interp, pli_code_segment *s, uint32_t words)
{
    emit(interp, s, PLI_OP_GOTO, static_cast<int32_t>(words), 0, 1, 0, 0, 0);
}

void skip(pli_interp *interp, pli_code_segment *s, const value &condition, uint32_t words)
{
    emit(interp, s, PLI_OP_CONDITION_GOTO, condition.address, 0, static_cast<int32_t>(words), 0, 0, 0);
}

// Breaks still pending in a loop's code belong to that loop: each continues right after it.
void patch_breaks(pli_code_segment *loop)
{
    const uint32_t n = loop->nb_instructions;
    for (uint32_t k = 0; k < n; k++) {
        if (get_at_dl_tab(loop->code, 7 * k) == PLI_OP_GOTO && get_at_dl_tab(loop->code, 7 * k + 1) == PLI_PENDING_BREAK)
            set_at_dl_tab(loop->code, 7 * k + 1, static_cast<int32_t>(7 * (n - k - 1)));
    }
}

void commit(pli_interp *interp, const pli_code_segment *s)
{
    if (s != nullptr)
        add_code_segment_pli_interp_action(interp->current, s);
    else
        interp->current->nb_code_words = 0;
    commit_current_action_pli_interp(interp);
}

// Statements other than declarations and expressions commit once complete at top level.
void *finish_statement(pli_interp *interp, pli_code_segment *s)
{
    interp->current->depth--;
    if (!interp->current->is_function && interp->current->depth == 0)
        commit(interp, s);
    return code_node(interp, s);
}

void *statement_list(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    std::vector<pli_node *> children;
    append_items(children, node_of(values[0]));
    pli_node *rest = node_of(values[1]);
    if (rest->kind == PLI_NODE_LIST) {
        for (uint32_t i = 0; i < rest->nb_children; i++)
            if (rest->children[i]->kind != PLI_NODE_DECLARATION)
                children.push_back(rest->children[i]);
    } else if (rest->kind == PLI_NODE_CODE || rest->kind == PLI_NODE_IDENTIFIER) {
        children.push_back(rest);
    }
    return list_node(interp, children);
}

void *strict_list(pli_interp *interp, void **values, const char *message)
{
    pli_node *rest = node_of(values[1]);
    if (!holds_code(rest))
        return fail(message);
    std::vector<pli_node *> children;
    append_items(children, node_of(values[0]));
    append_items(children, rest);
    return list_node(interp, children);
}

void *function_statement_list(void *user, void **values)
{
    return strict_list(interp_of(user), values, ILLEGAL_CHILD);
}

void *expression_list(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_node *rest = node_of(values[2]);
    if (!holds_code(rest))
        return fail("Interpreter internal error.Incorrect statement combination");
    std::vector<pli_node *> children;
    append_items(children, node_of(values[0]));
    append_items(children, rest);
    return list_node(interp, children);
}

void *root_statement(void *, void **values) { return values[0]; }

void *expression_statement(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_node *n = node_of(values[0]);
    if (n->kind == PLI_NODE_CODE && interp->current->depth == 0)
        commit(interp, get_node_segment_pli(interp, n));
    return n;
}

void *declaration_statement(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    commit(interp, nullptr);
    return values[0];
}

void *statement_block(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    const pli_node *n = node_of(values[1]);
    pli_code_segment *s = nullptr;
    if (n->kind == PLI_NODE_CODE)
        return code_node(interp, get_node_segment_pli(interp, n));
    s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    if (n->kind == PLI_NODE_LIST) {
        for (uint32_t i = 0; i < n->nb_children; i++)
            if (n->children[i]->kind == PLI_NODE_CODE)
                cat_pli_code_segment(s, get_node_segment_pli(interp, n->children[i]));
    } else if (n->kind != PLI_NODE_DECLARATION && n->kind != PLI_NODE_IDENTIFIER) {
        return fail("Interpreter internal error.Unkwon parse tree node type.\n");
    }
    return code_node(interp, s);
}

void *empty_statement_block(void *user, void **)
{
    pli_interp *interp = interp_of(user);
    pli_code_segment *s = new_segment(interp);
    return s == nullptr ? fail("Interpreter internal error.") : code_node(interp, s);
}

void *raise_depth(void *user, void **values, int condition_at)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    interp->current->depth++;
    return condition_at < 0 ? nullptr : values[condition_at];
}

void *if_header(void *user, void **values) { return raise_depth(user, values, 2); }
void *while_header(void *user, void **values) { return raise_depth(user, values, 2); }
void *for_header(void *user, void **values) { return raise_depth(user, values, -1); }

// c; skip 7·L(T) (+ 7 with an else part); T; [forward 7·L(E); E]
pli_code_segment *conditional(pli_interp *interp, const pli_node *condition, const pli_node *then_node,
                              const pli_node *else_node)
{
    evaluated c{};
    if (!evaluate(interp, condition, &c))
        return static_cast<pli_code_segment *>(fail(IF_CONDITION));
    pli_code_segment *t = body_segment(interp, then_node);
    pli_code_segment *e = else_node == nullptr ? nullptr : body_segment(interp, else_node);
    pli_code_segment *s = new_segment(interp);
    if (t == nullptr || (else_node != nullptr && e == nullptr) || s == nullptr)
        return static_cast<pli_code_segment *>(fail(ILLEGAL_CHILD));
    cat_pli_code_segment(s, c.segment);
    skip(interp, s, c.v, 7 * length(t) + (e != nullptr ? 7 : 0));
    cat_pli_code_segment(s, t);
    if (e != nullptr) {
        forward(interp, s, 7 * length(e));
        cat_pli_code_segment(s, e);
    }
    return s;
}

void *if_statement(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_code_segment *s = conditional(interp, node_of(values[0]), node_of(values[1]), nullptr);
    return s == nullptr ? nullptr : finish_statement(interp, s);
}

void *if_else_statement(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_code_segment *s = conditional(interp, node_of(values[0]), node_of(values[1]), node_of(values[2]));
    return s == nullptr ? nullptr : finish_statement(interp, s);
}

void *else_block(void *, void **values) { return values[1]; }

void *else_if(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_code_segment *s = conditional(interp, node_of(values[1]), node_of(values[2]), nullptr);
    if (s == nullptr)
        return nullptr;
    interp->current->depth--;
    return code_node(interp, s);
}

void *else_if_else(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_code_segment *s = conditional(interp, node_of(values[1]), node_of(values[2]), node_of(values[3]));
    if (s == nullptr)
        return nullptr;
    interp->current->depth--;
    return code_node(interp, s);
}

// I; [c; skip 7·(L(S) + L(B)) + 7]; B; S; back to the condition, or to the body without one.
void *loop(pli_interp *interp, const pli_node *init, const pli_node *condition, const pli_node *step,
           const pli_node *body, const char *condition_error)
{
    evaluated i{};
    evaluated c{};
    evaluated st{};
    if (init != nullptr && !evaluate(interp, init, &i))
        return fail(condition_error);
    if (condition != nullptr && !evaluate(interp, condition, &c))
        return fail(condition_error);
    if (step != nullptr && !evaluate(interp, step, &st))
        return fail(condition_error);
    pli_code_segment *b = body_segment(interp, body);
    pli_code_segment *s = new_segment(interp);
    if (b == nullptr || s == nullptr)
        return fail(ILLEGAL_CHILD);
    const uint32_t ls = step != nullptr ? length(st.segment) : 0;
    if (init != nullptr)
        cat_pli_code_segment(s, i.segment);
    if (condition != nullptr) {
        cat_pli_code_segment(s, c.segment);
        skip(interp, s, c.v, 7 * (ls + length(b)) + 7);
    }
    cat_pli_code_segment(s, b);
    if (step != nullptr)
        cat_pli_code_segment(s, st.segment);
    if (condition != nullptr)
        back(interp, s, 7 * (length(c.segment) + ls + length(b)) + 14);
    else
        back(interp, s, 7 * (ls + length(b)) + 7);
    patch_breaks(s);
    return finish_statement(interp, s);
}

void *while_statement(void *user, void **values)
{
    return loop(interp_of(user), nullptr, node_of(values[0]), nullptr, node_of(values[1]), IF_CONDITION);
}

template <int Init, int Condition, int Step, int Body>
void *for_statement(void *user, void **values)
{
    auto at = [values](int i) { return i < 0 ? nullptr : node_of(values[i]); };
    return loop(interp_of(user), at(Init), at(Condition), at(Step), at(Body), FOR_CONDITION);
}

void *break_statement(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    forward(interp, s, PLI_PENDING_BREAK);
    return code_node(interp, s);
}

void *return_value(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    interp->current->return_seen = 1;
    evaluated e{};
    const pli_node *n = node_of(values[1]);
    if (!evaluate(interp, n, &e))
        return fail(n->kind == PLI_NODE_IDENTIFIER ? n->name : "Interpreter internal error.");
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    cat_pli_code_segment(s, e.segment);
    emit(interp, s, PLI_OP_RETURN, e.v.address, e.v.size, 0, 0, 0, 0);
    return code_node(interp, s);
}

void *return_nothing(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    interp->current->return_seen = 1;
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return fail("Interpreter internal error.");
    emit(interp, s, PLI_OP_RETURN, PLI_NO_RETURN_VALUE, 0, 0, 0, 0, 0);
    return code_node(interp, s);
}

// Declares name with the remembered type; a declaration node, or null after stopping.
pli_node *declare(pli_interp *interp, const char *name)
{
    const char *type_name = get_buff_d_string(interp->decl_type_name);
    int32_t size = 0;
    const uint32_t type = get_type_pli_interp(&size, type_name, interp);
    if (type == PLI_INTERP_NONE)
        return static_cast<pli_node *>(fail(type_name));
    int32_t address = 0;
    add_named_variable_pli_interp_action(&address, interp->current, static_cast<int32_t>(type), size, name);
    return new_node(interp, PLI_NODE_DECLARATION);
}

pli_node *declare_initialised(pli_interp *interp, const char *name, const pli_node *initialiser)
{
    interp->current->initialising = 1;
    pli_node *result = declare(interp, name);
    if (result != nullptr) {
        pli_node *target = new_node(interp, PLI_NODE_IDENTIFIER);
        set_node_name(interp, target, name);
        pli_node *op = new_node(interp, 34);
        set_node_name(interp, op, "=");
        result = static_cast<pli_node *>(assign_pli(interp, target, op, initialiser));
    }
    interp->current->initialising = 0;
    return result;
}

void *single_declaration(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[1]);
    strcpy_d_string(interp->decl_type_name, token_text(values[0]));
    return declare(interp, token_text(values[1]));
}

void *single_initialisation(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[1]);
    strcpy_d_string(interp->decl_type_name, token_text(values[0]));
    return declare_initialised(interp, token_text(values[1]), node_of(values[3]));
}

// At top level the initialisers' code becomes the action's code and the action is committed.
void commit_declaration(pli_interp *interp, const pli_node *n)
{
    if (interp->current->depth != 0)
        return;
    pli_code_segment *s = new_segment(interp);
    if (s == nullptr)
        return;
    if (n->kind == PLI_NODE_CODE)
        cat_pli_code_segment(s, get_node_segment_pli(interp, n));
    for (uint32_t i = 0; n->kind == PLI_NODE_LIST && i < n->nb_children; i++)
        if (n->children[i]->kind == PLI_NODE_CODE)
            cat_pli_code_segment(s, get_node_segment_pli(interp, n->children[i]));
    commit(interp, s);
}

void *simple_variable_declaration(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    commit_declaration(interp, node_of(values[0]));
    return values[0];
}

void *variable_declaration(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    std::vector<pli_node *> children{node_of(values[0])};
    append_items(children, node_of(values[2]));
    pli_node *n = list_node(interp, children);
    commit_declaration(interp, n);
    return n;
}

void *suffix_simple(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_node *d = declare(interp, token_text(values[0]));
    return d == nullptr ? nullptr : list_node(interp, {d});
}

void *suffix2_simple(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_node *d = declare_initialised(interp, token_text(values[0]), node_of(values[2]));
    return d == nullptr ? nullptr : list_node(interp, {d});
}

void *suffix(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_node *d = declare(interp, token_text(values[0]));
    if (d == nullptr)
        return nullptr;
    std::vector<pli_node *> children{d};
    append_items(children, node_of(values[2]));
    return list_node(interp, children);
}

void *suffix2(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[0]);
    pli_node *d = declare_initialised(interp, token_text(values[0]), node_of(values[2]));
    if (d == nullptr)
        return nullptr;
    std::vector<pli_node *> children{d};
    append_items(children, node_of(values[4]));
    return list_node(interp, children);
}

void *function_header(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[1]);
    pli_interp_action *a = interp->current;
    const char *type_name = token_text(values[0]);
    a->is_function = 1;
    strcpy_d_string(a->function_name, token_text(values[1]));
    a->nb_args = 0;
    a->next_var_address = 0;
    a->frame_size = 0;
    // The base stays the program's constant-area length: the function's constants are
    // appended there, so their addresses must count from it.
    a->const_length = 0;
    clear_d_string(a->const_buffer);
    if (strcmp(type_name, "void") == 0) {
        a->result_size = 4;
        a->result_type = static_cast<int32_t>(PLI_INTERP_NONE);
    } else {
        int32_t size = 0;
        const uint32_t type = get_type_pli_interp(&size, type_name, interp);
        if (type == PLI_INTERP_NONE)
            return fail(type_name);
        a->result_type = static_cast<int32_t>(type);
        a->result_size = size;
    }
    a->depth++;
    return new_node(interp, PLI_NODE_DECLARATION);
}

void *argument_declaration(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    record_token(interp, values[1]);
    int32_t size = 0;
    const char *type_name = token_text(values[0]);
    if (get_type_pli_interp(&size, type_name, interp) == PLI_INTERP_NONE)
        return fail(type_name);
    add_func_arg_pli_interp_action(interp->current);
    return new_node(interp, PLI_NODE_DECLARATION);
}

void *function_definition(void *user, void **values)
{
    pli_interp *interp = interp_of(user);
    pli_interp_action *a = interp->current;
    a->depth--;
    pli_code_segment *body = get_node_segment_pli(interp, node_of(values[2]));
    if (body == nullptr)
        return fail(ILLEGAL_CHILD);
    const uint32_t n = body->nb_instructions;
    if (!a->return_seen || n == 0 || get_at_dl_tab(body->code, 7 * (n - 1)) != PLI_OP_RETURN)
        emit(interp, body, PLI_OP_RETURN, PLI_NO_RETURN_VALUE, 0, 0, 0, 0, 0);
    commit(interp, body);
    return code_node(interp, body);
}

}   // namespace

void add_statement_actions_pli(std::vector<pli_action_binding> &table)
{
    table.insert(table.end(), {
        {"pli_statement_tty", guarded<root_statement>},
        {"f_statement_lst_tty", guarded<statement_list>},
        {"func_statement_lst_tty", guarded<function_statement_list>},
        {"expression_lst_tty", guarded<expression_list>},
        {"f_statement_tty", guarded<expression_statement>},
        {"f_statement_2_tty", guarded<declaration_statement>},
        {"statement_block_tty", guarded<statement_block>},
        {"empty_statement_block_tty", guarded<empty_statement_block>},
        {"if_statement_header_tty", guarded<if_header>},
        {"if_statement_tty", guarded<if_statement>},
        {"if_else_statement_tty", guarded<if_else_statement>},
        {"if_statement_suffix_1_tty", guarded<else_block>},
        {"if_statement_suffix_2_tty", guarded<else_if>},
        {"if_statement_suffix_3_tty", guarded<else_if_else>},
        {"while_statement_header_tty", guarded<while_header>},
        {"while_statement_tty", guarded<while_statement>},
        {"for_statement_header_tty", guarded<for_header>},
        {"for_statement_1_tty", guarded<for_statement<2, 4, 6, 8>>},
        {"for_statement_2_tty", guarded<for_statement<-1, 3, 5, 7>>},
        {"for_statement_3_tty", guarded<for_statement<2, -1, 5, 7>>},
        {"for_statement_4_tty", guarded<for_statement<2, 4, -1, 7>>},
        {"for_statement_5_tty", guarded<for_statement<-1, -1, 4, 6>>},
        {"for_statement_6_tty", guarded<for_statement<2, -1, -1, 6>>},
        {"for_statement_7_tty", guarded<for_statement<-1, 3, -1, 6>>},
        {"for_statement_8_tty", guarded<for_statement<-1, -1, -1, 5>>},
        {"break_statement_tty", guarded<break_statement>},
        {"return_statement_tty", guarded<return_value>},
        {"return_statement2_tty", guarded<return_nothing>},
        {"single_variable_declaration_tty", guarded<single_declaration>},
        {"single_variable_initialization_tty", guarded<single_initialisation>},
        {"simple_variable_declaration_tty", guarded<simple_variable_declaration>},
        {"variable_declaration_tty", guarded<variable_declaration>},
        {"variable_declaration_suffix_simple_tty", guarded<suffix_simple>},
        {"variable_declaration_suffix2_simple_tty", guarded<suffix2_simple>},
        {"variable_declaration_suffix_tty", guarded<suffix>},
        {"variable_declaration_suffix2_tty", guarded<suffix2>},
        {"function_definition_header_tty", guarded<function_header>},
        {"single_arg_declaration_tty", guarded<argument_declaration>},
        {"function_definition_tty", guarded<function_definition>},
    });
}
