// mcat_rule_validator: the lexer and grammar texts, the actions that grow the node tree in
// the engine and the four checks over it. See mcat_rule_validator.h.
#include "qvtcat/mcatrules/mcat_rule_validator.h"

#include <iterator>
#include <new>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/nxml_xpath_syntax.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

using node = mcat_rule_validator_node;
using engine_t = mcat_rule_validator_engine;

// Validates rule text in two stages: a parse whose actions build a node tree in the engine, then
// up to four checks over that tree, each switched on in the validator. The validator holds the
// compiled grammar and the switches; the engine holds what changes from rule to rule and recycles
// its nodes. Each lexer entry here gives a state, a pattern, a token and the next state. State 0
// reads operators, and _title:"ab" runs through states 1, 2, 6, 7 and 8 back to 0.
const char kLexerText[] = R"LEX([0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,",","COMMA",0]
[0,"AND","AND",0]
[0,"OR","OR",0]
[0,"NOT","NOT",0]
[0,"MIN_","MIN",0]
[0,"MINOC_","MINOC",0]
[0,"MAXOC_","MAXOC",0]
[0,"DIST_","DIST",0]
[0,"START_","START",0]
[0,"END_","END",0]
[0,"ORD","ORD",0]
[0,"SENT","SENT",0]
[0,"PAR","PAR",0]
[0,"ORDDIST_","ORDDIST",0]
[0,"MAXSENT_","MAXSENT",0]
[0,"MAXPAR_","MAXPAR",0]
[0,"PARPOS_","PARPOS",0]
[0,"NOTIN","NOTIN",0]
[0,"NOTINSENT","NOTINSENT",0]
[0,"NOTINPAR","NOTINPAR",0]
[0,"NOTINDIST_","NOTINDIST",0]
[0,/[0-9]+/,"INT_NUMBER",0]
[0,"_","UNDERSCORE",1]
[0,"\"","QUOTE",4]
[0,/[ \t\n\r]+/,"__ignore",0]
[1,/[^\\=:<> \t\n\/\r]+(?:\\[^=:<> \t\n\r]+(?:="[^"]+")?)?/,"FIELD",2]
[1,/\/[^\\: \t\n\r]+/,"FIELD",2]
[1,/[ \t\n\r]+/,"__ignore",1]
[2,"=","EQUALS",3]
[2,":","COLON",6]
[2,"<","LESS_THAN",9]
[2,">","GREATER_THAN",9]
[2,/[ \t\n\r]+/,"__ignore",2]
[3,"\"","QUOTE",4]
[3,/[ \t\n\r]+/,"__ignore",3]
[4,/[^"]+/,"TERM",5]
[5,"\"","QUOTE",0]
[6,"\"","QUOTE",7]
[6,/[01]/,"BOOL_NUMBER",0]
[6,/[ \t\n\r]+/,"__ignore",6]
[7,/[^"]+/,"TERM",8]
[8,"\"","QUOTE",0]
[9,/[\-+]?[0-9]+(?:\.[0-9]+)?/,"FLOAT_NUMBER",0]
[9,/[ \t\n\r]+/,"__ignore",9]
)LEX";

// An operand list starts with a comma: its first operand makes a node of unknown type, each
// further one is added to that node, and the enclosing rule gives it the operator's type. The name
// in braces must match an entry of kActions. An action finds its values by position from 0, so in
// ( MIN INT_NUMBER expr_list ) the number is values[2] and the list values[3]; adding a symbol to
// a rule means changing the index in its action.
const char kGrammarText[] = R"GRAM(#ROOT ::= expr
expr ::= LPAREN AND expr_list RPAREN {set_unknown_to_and_expr_callback_mcat_rule_validator}
expr ::= LPAREN OR expr_list RPAREN {set_unknown_to_or_expr_callback_mcat_rule_validator}
expr ::= LPAREN NOT COMMA expr_or_term RPAREN {new_not_expr_callback_mcat_rule_validator}
expr ::= LPAREN MIN INT_NUMBER expr_list RPAREN {set_unknown_to_min_expr_callback_mcat_rule_validator}
expr ::= LPAREN MINOC INT_NUMBER expr_list RPAREN {set_unknown_to_minoc_expr_callback_mcat_rule_validator}
expr ::= LPAREN MAXOC INT_NUMBER expr_list RPAREN {set_unknown_to_maxoc_expr_callback_mcat_rule_validator}
expr ::= LPAREN DIST INT_NUMBER expr_list RPAREN {set_unknown_to_dist_expr_callback_mcat_rule_validator}
expr ::= LPAREN START INT_NUMBER expr_list RPAREN {set_unknown_to_start_expr_callback_mcat_rule_validator}
expr ::= LPAREN END INT_NUMBER expr_list RPAREN {set_unknown_to_end_expr_callback_mcat_rule_validator}
expr ::= LPAREN ORD expr_list RPAREN {set_unknown_to_ord_expr_callback_mcat_rule_validator}
expr ::= LPAREN SENT expr_list RPAREN {set_unknown_to_sent_expr_callback_mcat_rule_validator}
expr ::= LPAREN PAR expr_list RPAREN {set_unknown_to_par_expr_callback_mcat_rule_validator}
expr ::= LPAREN ORDDIST INT_NUMBER expr_list RPAREN {set_unknown_to_orddist_expr_callback_mcat_rule_validator}
expr ::= LPAREN MAXSENT INT_NUMBER expr_list RPAREN {set_unknown_to_maxsent_expr_callback_mcat_rule_validator}
expr ::= LPAREN MAXPAR INT_NUMBER expr_list RPAREN {set_unknown_to_maxpar_expr_callback_mcat_rule_validator}
expr ::= LPAREN PARPOS INT_NUMBER expr_list RPAREN {set_unknown_to_parpos_expr_callback_mcat_rule_validator}
expr ::= LPAREN NOTIN COMMA expr_or_term COMMA expr_or_term RPAREN {new_notin_expr_callback_mcat_rule_validator}
expr ::= LPAREN NOTINSENT COMMA expr_or_term COMMA expr_or_term RPAREN {new_notinsent_expr_callback_mcat_rule_validator}
expr ::= LPAREN NOTINPAR COMMA expr_or_term COMMA expr_or_term RPAREN {new_notinpar_expr_callback_mcat_rule_validator}
expr ::= LPAREN NOTINDIST INT_NUMBER COMMA expr_or_term COMMA expr_or_term RPAREN {new_notindist_expr_callback_mcat_rule_validator}
expr_list ::= expr_list COMMA expr_or_term {add_child_callback_mcat_rule_validator}
expr_list ::= COMMA expr_or_term {new_unknown_callback_mcat_rule_validator}
expr_or_term ::= expr
expr_or_term ::= term
expr ::= LPAREN OR RPAREN
term ::= QUOTE TERM QUOTE {new_unfielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD COLON QUOTE TERM QUOTE {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD EQUALS QUOTE TERM QUOTE {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD COLON BOOL_NUMBER {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD LESS_THAN FLOAT_NUMBER {new_fielded_term_callback_mcat_rule_validator}
term ::= UNDERSCORE FIELD GREATER_THAN FLOAT_NUMBER {new_fielded_term_callback_mcat_rule_validator}
)GRAM";

// An XML field name: a first byte that is no separator, quote, punctuation, "-", "." or
// digit, one or more bytes of the same set less "-", "." and the digits, then an optional
// attribute part (a backslash, a name, optionally ="value").
const char kFieldNamePattern[] =
    R"RE([^\\=<> \t\n/\r\[\]!"#$%&'()*+,;?@^`{}|~.0-9\-][^\\=<> \t\n/\r\[\]!"#$%&'()*+,;?@^`{}|~]+(?:\\[^=:<> \t\n\r]+(?:="[^"]+")?)?)RE";

const char kNotMessage[] = "A NOT operator must occur underneath an AND operator to be valid.";
const char kXPathStartMessage[] = "Syntax error: XPath expression must start with /.";

// Both constants are negative, so that field >= 0 means exactly one field; real fields are
// numbered from 0.
constexpr int32_t kNoField = -1;     // no term beneath
constexpr int32_t kManyFields = -2;  // terms of several fields beneath

// The user pointer of each action is the engine that rule_is_valid_mcat_rule_validator gave to
// parse_str_ty.
engine_t *engine_of(void *user)
{
    return static_cast<engine_t *>(user);
}

// A node from the free pool, or a new one; null after stopping the parse for want of memory.
node *take_node(engine_t *e, int32_t type)
{
    try {
        node *n = nullptr;
        if (!e->pool.empty()) {
            n = e->pool.back();
            e->pool.pop_back();
        } else {
            n = new node();
            try {
                // From here the set owns the node. If growing the pool fails, the node must leave
                // the set before it is deleted, or freeing the engine would delete it again.
                e->nodes.insert(n);
                e->pool.reserve(e->nodes.size());   // release_nodes then never allocates
            } catch (...) {
                e->nodes.erase(n);
                delete n;
                throw;
            }
        }
        // A pooled node still carries data of an earlier rule, so it is reset here. The fields
        // terms_field and fields_valid are left out because fields_hold writes them on each node
        // before its parent reads them.
        n->type = type;
        n->parent = nullptr;
        n->children.clear();
        n->number = MCAT_VALIDATOR_NO_NUMBER;
        n->field = 0;
        n->text.clear();
        try {
            // The used list is what release_nodes hands back; a node missing from it would not
            // return to the pool.
            e->used.push_back(n);
        } catch (...) {
            e->pool.push_back(n);   // room it had before
            throw;
        }
        return n;
    } catch (const std::bad_alloc &) {
        // The failed flag makes the rule invalid even if the parse itself should report success.
        e->failed = true;
        set_parse_error_from_callback("");
        return nullptr;
    }
}

// The node a grammar value stands for. The empty OR has no action, so its value is its "("
// token: it becomes an OR without operands.
node *value_node(engine_t *e, void *value)
{
    // Nodes and tokens arrive through the same untyped pointer, so only an address found in the
    // set may be cast to a node.
    if (value != nullptr && e->nodes.count(value) != 0)
        return static_cast<node *>(value);
    return take_node(e, MCAT_VALIDATOR_OR);
}

// The parent link is set only after the child is in the list, so the two agree. When this fails
// the child is still in used and goes back to the pool with the others.
bool add_child(engine_t *e, node *parent, node *child)
{
    try {
        parent->children.push_back(child);
    } catch (const std::bad_alloc &) {
        e->failed = true;
        set_parse_error_from_callback("");
        return false;
    }
    child->parent = parent;
    return true;
}

// The decimal value of an INT_NUMBER token, held at the largest 32-bit value.
uint32_t token_number(void *token)
{
    const char *text = token != nullptr ? get_match_string_tlex_token(static_cast<const tlex_token *>(token)) : "";
    uint64_t n = 0;
    // Before each step n is at most 4294967295, so n * 10 + 9 fits in 64 bits. The text 4294967296
    // gives 4294967295, and a missing token gives 0.
    for (const char *p = text; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(n);
}

// Rules "( OP expr_list )" and "( OP INT_NUMBER expr_list )": the list node takes its type.
void *set_list_type(void *user, void **values, int32_t type, bool numbered)
{
    engine_t *e = engine_of(user);
    // The list follows the operator, or its number when there is one: value 2 in ( AND list ),
    // value 3 in ( MIN 2 list ).
    node *list = value_node(e, values[numbered ? 3 : 2]);
    if (list == nullptr)
        return nullptr;
    // Replaces the unknown type given by the first operand. For the empty OR value_node has just
    // made a node, which passes through here in the same way.
    list->type = type;
    if (numbered)
        list->number = token_number(values[2]);
    return list;
}

// A new operator node over the operands at the given value positions.
void *new_operator(void *user, void **values, int32_t type, std::initializer_list<int> operands)
{
    engine_t *e = engine_of(user);
    node *n = take_node(e, type);
    if (n == nullptr)
        return nullptr;
    // Children keep the order of the positions given. A node left half built by a failure needs no
    // cleanup here, since it is already in used.
    for (int at : operands) {
        node *child = value_node(e, values[at]);
        if (child == nullptr || !add_child(e, n, child))
            return nullptr;
    }
    return n;
}

// Numbers the fields of one rule by first appearance, so that fields_hold can compare integers:
// terms with no field, title, no field and body get 0, 1, 0 and 2. Terms without a field share one
// number, kept outside the hash table, and so count as a field of their own.
int32_t field_number(engine_t *e, const char *name)
{
    if (*name == '\0') {
        if (e->empty_field < 0)
            e->empty_field = static_cast<int32_t>(e->nb_fields++);
        return e->empty_field;
    }
    const uint32_t known = get_info_hash_string(name, e->fields);
    if (known != QV_NONE)
        return static_cast<int32_t>(known);
    if (add_elt_hash_string(e->fields, name, e->nb_fields) == HASH_STRING_ADD_FAILED) {
        // The caller stores the -1 without testing it; this flag is what turns the rule down.
        e->failed = true;
        set_parse_error_from_callback("");
        return -1;
    }
    return static_cast<int32_t>(e->nb_fields++);
}

// Stores the field name as the node's text, for the field name check. The quoted words are not
// kept, as none of the checks looks at them.
void *new_term(void *user, const char *field)
{
    engine_t *e = engine_of(user);
    node *n = take_node(e, MCAT_VALIDATOR_TERM);
    if (n == nullptr)
        return nullptr;
    try {
        n->text = field;
    } catch (const std::bad_alloc &) {
        e->failed = true;
        set_parse_error_from_callback("");
        return nullptr;
    }
    n->field = field_number(e, field);
    return n;
}

// Defines the action of one operator that takes an operand list. The name pasted together here
// must equal the one written in the grammar text and in kActions.
#define MCAT_VALIDATOR_LIST_ACTION(name, type, numbered)                                                               \
    void *set_unknown_to_##name##_expr_callback_mcat_rule_validator(void *user, void **values)                         \
    {                                                                                                                  \
        return set_list_type(user, values, type, numbered);                                                            \
    }
// The last argument must be true exactly for the operators whose grammar rule has an INT_NUMBER,
// because it decides which value is taken as the list.
MCAT_VALIDATOR_LIST_ACTION(and, MCAT_VALIDATOR_AND, false)
MCAT_VALIDATOR_LIST_ACTION(or, MCAT_VALIDATOR_OR, false)
MCAT_VALIDATOR_LIST_ACTION(min, MCAT_VALIDATOR_MIN, true)
MCAT_VALIDATOR_LIST_ACTION(minoc, MCAT_VALIDATOR_MINOC, true)
MCAT_VALIDATOR_LIST_ACTION(maxoc, MCAT_VALIDATOR_MAXOC, true)
MCAT_VALIDATOR_LIST_ACTION(dist, MCAT_VALIDATOR_DIST, true)
MCAT_VALIDATOR_LIST_ACTION(start, MCAT_VALIDATOR_START, true)
MCAT_VALIDATOR_LIST_ACTION(end, MCAT_VALIDATOR_END, true)
MCAT_VALIDATOR_LIST_ACTION(ord, MCAT_VALIDATOR_ORD, false)
MCAT_VALIDATOR_LIST_ACTION(sent, MCAT_VALIDATOR_SENT, false)
MCAT_VALIDATOR_LIST_ACTION(par, MCAT_VALIDATOR_PAR, false)
MCAT_VALIDATOR_LIST_ACTION(orddist, MCAT_VALIDATOR_ORDDIST, true)
MCAT_VALIDATOR_LIST_ACTION(maxsent, MCAT_VALIDATOR_MAXSENT, true)
MCAT_VALIDATOR_LIST_ACTION(maxpar, MCAT_VALIDATOR_MAXPAR, true)
MCAT_VALIDATOR_LIST_ACTION(parpos, MCAT_VALIDATOR_PARPOS, true)
#undef MCAT_VALIDATOR_LIST_ACTION

void *new_not_expr_callback_mcat_rule_validator(void *user, void **values)
{
    // The comma is value 2, so the operand is value 3.
    return new_operator(user, values, MCAT_VALIDATOR_NOT, {3});
}

void *new_notin_expr_callback_mcat_rule_validator(void *user, void **values)
{
    // The operands stand on either side of the second comma, which is value 4.
    return new_operator(user, values, MCAT_VALIDATOR_NOTIN, {3, 5});
}

void *new_notinsent_expr_callback_mcat_rule_validator(void *user, void **values)
{
    return new_operator(user, values, MCAT_VALIDATOR_NOTINSENT, {3, 5});
}

void *new_notinpar_expr_callback_mcat_rule_validator(void *user, void **values)
{
    return new_operator(user, values, MCAT_VALIDATOR_NOTINPAR, {3, 5});
}

void *new_notindist_expr_callback_mcat_rule_validator(void *user, void **values)
{
    // The number moves both operands one place further than in the other NOTIN forms, to 4 and 6.
    auto *n = static_cast<node *>(new_operator(user, values, MCAT_VALIDATOR_NOTINDIST, {4, 6}));
    if (n != nullptr)
        n->number = token_number(values[2]);
    return n;
}

// Runs for the second operand and each later one. It returns the same list node, so the list grows
// in place and keeps the written order.
void *add_child_callback_mcat_rule_validator(void *user, void **values)
{
    engine_t *e = engine_of(user);
    node *list = value_node(e, values[0]);
    node *child = list != nullptr ? value_node(e, values[2]) : nullptr;
    if (child == nullptr || !add_child(e, list, child))
        return nullptr;
    return list;
}

// Runs for the first operand of a list, where value 0 is the comma. The type stays unknown until
// set_list_type replaces it.
void *new_unknown_callback_mcat_rule_validator(void *user, void **values)
{
    return new_operator(user, values, MCAT_VALIDATOR_UNKNOWN, {1});
}

void *new_unfielded_term_callback_mcat_rule_validator(void *user, void **)
{
    return new_term(user, "");
}

// FIELD is value 1 in each rule that names this action. The comparison and its right side are
// dropped, so _title:"ab" and _title<3 count as terms of the same field.
void *new_fielded_term_callback_mcat_rule_validator(void *user, void **values)
{
    return new_term(user, get_match_string_tlex_token(static_cast<const tlex_token *>(values[1])));
}

// Goes through value_node because the whole rule may be an empty OR, whose value is a token. The
// root is not added to any node, so its parent stays null, which the argument count and nesting
// checks rely on.
void *accept_callback_mcat_rule_validator(void *user, void **values)
{
    engine_t *e = engine_of(user);
    e->root = value_node(e, values[0]);
    return e->root;
}

// Ties the names in the grammar text to functions; a new action needs an entry here as well as its
// name in the grammar. The accept action is not listed, since it is passed to lang_bind_actions by
// itself.
const lang_action kActions[] = {
    {"set_unknown_to_and_expr_callback_mcat_rule_validator", set_unknown_to_and_expr_callback_mcat_rule_validator},
    {"set_unknown_to_or_expr_callback_mcat_rule_validator", set_unknown_to_or_expr_callback_mcat_rule_validator},
    {"new_not_expr_callback_mcat_rule_validator", new_not_expr_callback_mcat_rule_validator},
    {"set_unknown_to_min_expr_callback_mcat_rule_validator", set_unknown_to_min_expr_callback_mcat_rule_validator},
    {"set_unknown_to_minoc_expr_callback_mcat_rule_validator", set_unknown_to_minoc_expr_callback_mcat_rule_validator},
    {"set_unknown_to_maxoc_expr_callback_mcat_rule_validator", set_unknown_to_maxoc_expr_callback_mcat_rule_validator},
    {"set_unknown_to_dist_expr_callback_mcat_rule_validator", set_unknown_to_dist_expr_callback_mcat_rule_validator},
    {"set_unknown_to_start_expr_callback_mcat_rule_validator", set_unknown_to_start_expr_callback_mcat_rule_validator},
    {"set_unknown_to_end_expr_callback_mcat_rule_validator", set_unknown_to_end_expr_callback_mcat_rule_validator},
    {"set_unknown_to_ord_expr_callback_mcat_rule_validator", set_unknown_to_ord_expr_callback_mcat_rule_validator},
    {"set_unknown_to_sent_expr_callback_mcat_rule_validator", set_unknown_to_sent_expr_callback_mcat_rule_validator},
    {"set_unknown_to_par_expr_callback_mcat_rule_validator", set_unknown_to_par_expr_callback_mcat_rule_validator},
    {"set_unknown_to_orddist_expr_callback_mcat_rule_validator",
     set_unknown_to_orddist_expr_callback_mcat_rule_validator},
    {"set_unknown_to_maxsent_expr_callback_mcat_rule_validator",
     set_unknown_to_maxsent_expr_callback_mcat_rule_validator},
    {"set_unknown_to_maxpar_expr_callback_mcat_rule_validator", set_unknown_to_maxpar_expr_callback_mcat_rule_validator},
    {"set_unknown_to_parpos_expr_callback_mcat_rule_validator", set_unknown_to_parpos_expr_callback_mcat_rule_validator},
    {"new_notin_expr_callback_mcat_rule_validator", new_notin_expr_callback_mcat_rule_validator},
    {"new_notinsent_expr_callback_mcat_rule_validator", new_notinsent_expr_callback_mcat_rule_validator},
    {"new_notinpar_expr_callback_mcat_rule_validator", new_notinpar_expr_callback_mcat_rule_validator},
    {"new_notindist_expr_callback_mcat_rule_validator", new_notindist_expr_callback_mcat_rule_validator},
    {"add_child_callback_mcat_rule_validator", add_child_callback_mcat_rule_validator},
    {"new_unknown_callback_mcat_rule_validator", new_unknown_callback_mcat_rule_validator},
    {"new_unfielded_term_callback_mcat_rule_validator", new_unfielded_term_callback_mcat_rule_validator},
    {"new_fielded_term_callback_mcat_rule_validator", new_fielded_term_callback_mcat_rule_validator},
};

// A validator whose actions did not all bind would pass rules it never looked at.
bool all_bound(const ty *grammar)
{
    const ty_lri *t = grammar->tables;
    if (t == nullptr)
        return false;
    // A rule flagged in no_action needs no function. One null function among the others is enough
    // to make building the validator fail.
    for (uint32_t rule = 0; rule < t->nb_rules; rule++)
        if (t->no_action[rule] == 0 && t->functions[rule] == nullptr)
            return false;
    return true;
}

// The working copy: bytes of 128 and up, and escaped quotes with their backslash, become
// "X", so that neither the lexer's byte classes nor an escaped quote end a term.
bool copy_rule(d_string *copy, const char *rule)
{
    if (strcpy_d_string(copy, rule) == 0)
        return false;
    char *p = get_buff_d_string(copy);
    // Bytes are replaced in place, so the length stays the same: a\"b becomes aXXb, and a letter
    // of two UTF-8 bytes becomes XX. Field names in error messages come from this copy and show
    // the X as well.
    for (size_t i = 0; p[i] != '\0'; i++) {
        if (static_cast<unsigned char>(p[i]) >= 128)
            p[i] = 'X';
        else if (p[i] == '"' && i > 0 && p[i - 1] == '\\')
            p[i - 1] = p[i] = 'X';
    }
    return true;
}

// The tree from the root in depth-first order, children in order; no recursion, so that
// deep nesting cannot exhaust the stack.
bool walk_tree(engine_t *e)
{
    e->order.clear();
    // A missing root is no failure here; the one-field and field name checks refuse it themselves
    // when they are on.
    if (e->root == nullptr)
        return true;
    // The stack belongs to the engine so that its storage is used again for the next rule.
    std::vector<node *> &stack = e->walk;
    try {
        stack.assign(1, e->root);
        while (!stack.empty()) {
            node *n = stack.back();
            stack.pop_back();
            e->order.push_back(n);
            // Pushed last to first, so that the first child is popped next: (AND,"a",(OR,"b","c"))
            // gives AND, a, OR, b, c. A node comes before all its descendants, which fields_hold
            // needs when it reads the order backwards.
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(*it);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Counts direct children only; terms inside a nested operator do not count.
size_t term_children(const node *n)
{
    size_t terms = 0;
    for (const node *c : n->children)
        terms += c->type == MCAT_VALIDATOR_TERM ? 1 : 0;
    return terms;
}

// Holds minimums the grammar does not express, since it accepts a list of one operand for any list
// operator. It judges one node by its own children and parent; checks_hold calls it for the whole
// tree.
bool argument_counts_hold(const node *n)
{
    const size_t k = n->children.size();
    switch (n->type) {
    case MCAT_VALIDATOR_UNKNOWN:
        return false;
    case MCAT_VALIDATOR_TERM:
        return true;
    case MCAT_VALIDATOR_AND:
        // An AND that is the whole rule may have a single operand, while a nested one needs two.
        return k >= (n->parent != nullptr ? 2u : 1u);
    case MCAT_VALIDATOR_NOT:
        return k == 1;
    case MCAT_VALIDATOR_MIN:
        // (MIN_3,"a","b") has two operands where three are asked for and fails.
        return k >= n->number;
    case MCAT_VALIDATOR_ORD:
    case MCAT_VALIDATOR_ORDDIST:
        return k >= 2;
    case MCAT_VALIDATOR_DIST:
    case MCAT_VALIDATOR_SENT:
    case MCAT_VALIDATOR_PAR:
        // A single operand is enough when it is an operator: (SENT,(OR,"a","b")) holds, (SENT,"a")
        // does not.
        return k >= 1 && !(k == 1 && term_children(n) == 1);
    case MCAT_VALIDATOR_NOTIN:
    case MCAT_VALIDATOR_NOTINSENT:
    case MCAT_VALIDATOR_NOTINPAR:
    case MCAT_VALIDATOR_NOTINDIST:
        return k == 2;
    default:   // OR, MINOC, MAXOC, START, END, MAXSENT, MAXPAR, PARPOS
        // An empty OR has no children and is refused here, though the grammar accepts it.
        return k >= 1;
    }
}

// Names the operators that need all terms beneath them in one field. The rest, such as AND, MIN or
// START, may mix fields and are judged by their children.
bool needs_one_field(int32_t type)
{
    switch (type) {
    case MCAT_VALIDATOR_DIST:
    case MCAT_VALIDATOR_ORD:
    case MCAT_VALIDATOR_SENT:
    case MCAT_VALIDATOR_PAR:
    case MCAT_VALIDATOR_ORDDIST:
    case MCAT_VALIDATOR_MAXSENT:
    case MCAT_VALIDATOR_MAXPAR:
    case MCAT_VALIDATOR_PARPOS:
    case MCAT_VALIDATOR_NOTIN:
    case MCAT_VALIDATOR_NOTINSENT:
    case MCAT_VALIDATOR_NOTINPAR:
    case MCAT_VALIDATOR_NOTINDIST:
        return true;
    default:
        return false;
    }
}

// Children before parents (the depth-first order backwards): each node learns the field of
// the terms beneath it and whether it is valid by the fields rule.
bool fields_hold(engine_t *e)
{
    if (e->root == nullptr)
        return false;
    for (auto it = e->order.rbegin(); it != e->order.rend(); ++it) {
        node *n = *it;
        if (n->type == MCAT_VALIDATOR_TERM) {
            n->terms_field = n->field;
            n->fields_valid = true;
            continue;
        }
        // The first child with terms sets the field, an equal one keeps it and a different one
        // makes it kManyFields, which no later child can undo: fields 0, 0, 1, 0 give 0, 0, -2,
        // -2. Children without terms are passed over.
        int32_t field = kNoField;
        bool children_valid = true;
        for (const node *c : n->children) {
            children_valid = children_valid && c->fields_valid;
            if (c->terms_field == kNoField)
                continue;
            field = field == kNoField || field == c->terms_field ? c->terms_field : kManyFields;
        }
        n->terms_field = field;
        // For a one-field operator the test field >= 0 refuses mixed fields and also the lack of
        // any term. So SENT over a title term and a body term fails and makes an AND above it
        // fail, while AND directly over the same two terms holds.
        if (n->type == MCAT_VALIDATOR_UNKNOWN)
            n->fields_valid = false;
        else if (needs_one_field(n->type))
            n->fields_valid = field >= 0;
        else
            n->fields_valid = children_valid;
    }
    return e->root->fields_valid;
}

bool set_message(engine_t *e, const char *first, const char *second = "")
{
    // The result is false whether or not the text could be stored, so a check can set its message
    // and refuse the rule in one statement.
    if (strcpy_d_string(e->message, first) != 0)
        fast_strcat_d_string(e->message, second);
    return false;
}

// A term without a field passes. A name that starts with "/" is checked as an XPath expression,
// one with a "/" further on, such as ab/cd, is refused with its own message, and any other must
// match the automaton built from kFieldNamePattern.
bool field_name_holds(const mcat_rule_validator *v, engine_t *e, const node *term)
{
    const std::string &name = term->text;
    if (name.empty())
        return true;
    if (name[0] == '/') {
        // Cleared for each name, so that the message fetched below belongs to this name and not to
        // an earlier one.
        clear_nxml_xpath_syntax(e->xpath);
        if (is_valid_nxml_xpath_expr(name.c_str(), e->xpath) != 0)
            return true;
        const char *why = get_error_message_nxml_xpath_syntax(e->xpath);
        return set_message(e, "Syntax error: XPath ", why != nullptr ? why : "");
    }
    if (name.find('/') != std::string::npos)
        return set_message(e, kXPathStartMessage);
    // The pattern needs two bytes or more and no digit in front: ab and a1 match, a and 1a do not.
    if (isin_asword_det_fso(v->field_names, name.c_str()) != QV_NONE)
        return true;
    return set_message(e, "Syntax error: invalid XML field name ", name.c_str());
}

bool checks_hold(const mcat_rule_validator *v, engine_t *e)
{
    // Must come first, because the checks below read e->order. They run in a fixed order and the
    // first refusal ends them, so at most one message is set; the argument count and one-field
    // checks set none.
    if (!walk_tree(e))
        return false;
    if (v->strict_argument_counts != 0)
        for (const node *n : e->order)
            if (!argument_counts_hold(n))
                return false;
    // Only the direct parent counts: (AND,"a",(NOT,"b")) passes, while a NOT that is the whole
    // rule or stands directly under an OR is refused, even with an AND further up.
    if (v->strict_nesting != 0)
        for (const node *n : e->order)
            if (n->type == MCAT_VALIDATOR_NOT && (n->parent == nullptr || n->parent->type != MCAT_VALIDATOR_AND))
                return set_message(e, kNotMessage);
    if (v->strict_fields != 0 && !fields_hold(e))
        return false;
    if (v->strict_field_names != 0) {
        if (e->root == nullptr)
            return false;
        for (const node *n : e->order)
            if (n->type == MCAT_VALIDATOR_TERM && !field_name_holds(v, e, n))
                return false;
    }
    return true;
}

// Every node of this validation back to the pool (its room was reserved when it was made).
void release_nodes(engine_t *e)
{
    for (node *n : e->used)
        e->pool.push_back(n);
    // These lists and the root point to nodes that the next rule will take from the pool, so none
    // of them may outlive this validation.
    e->used.clear();
    e->order.clear();
    e->root = nullptr;
}

}   // namespace

mcat_rule_validator *init_mcat_rule_validator()
{
    auto *v = new (std::nothrow) mcat_rule_validator();
    treg_engine *regex = init_treg_engine();
    // Either of the two may be missing here, so both are given back before the error is raised.
    if (v == nullptr || regex == nullptr) {
        delete v;
        rm_treg_engine(regex, 0);
        QV_RAISE(QV_ERR_ERROR, "Out of memory while building the rule validator\n");
        return nullptr;
    }
    // By default only the nesting and field name checks are on. The setters change this after
    // construction.
    v->strict_argument_counts = 0;
    v->strict_nesting = 1;
    v->strict_fields = 0;
    v->strict_field_names = 1;
    v->grammar = lang_compile_grammar(kGrammarText, string_to_tlex_obj(kLexerText, regex), regex);
    if (v->grammar != nullptr &&
        lang_bind_actions(v->grammar, kActions, std::size(kActions), accept_callback_mcat_rule_validator) == 0) {
        // Dropping a grammar whose actions did not bind turns this failure into the same null
        // grammar as a failed compile, so one test below covers both.
        rm_ty(v->grammar, 0);
        v->grammar = nullptr;
    }
    if (v->grammar != nullptr)
        v->field_names = regex_to_fso_treg(kFieldNamePattern, nullptr, nullptr, regex);
    // The regex engine is needed only while the lexer, the grammar and the field name automaton
    // are built. Removing it before the result is tested keeps it out of the failure branch.
    rm_treg_engine(regex, 0);
    // The null test must stand before all_bound, which reads the grammar's tables.
    if (v->grammar == nullptr || !all_bound(v->grammar) || v->field_names == nullptr) {
        free_mcat_rule_validator(v);
        QV_RAISE(QV_ERR_ERROR, "Unable to build the rule validator's grammar\n");
        return nullptr;
    }
    return v;
}

mcat_rule_validator *init_strict_mcat_rule_validator()
{
    // A failure has already been raised by the call, so null is simply passed on.
    mcat_rule_validator *v = init_mcat_rule_validator();
    if (v != nullptr)
        v->strict_argument_counts = v->strict_nesting = v->strict_fields = v->strict_field_names = 1;
    return v;
}

// Also ends a validator whose construction failed half way, so the grammar or the automaton may be
// null when it gets here.
void free_mcat_rule_validator(mcat_rule_validator *validator)
{
    if (validator == nullptr)
        return;
    rm_ty(validator->grammar, 0);
    rm_fsobject(validator->field_names);
    delete validator;
}

// Any non-zero value is stored as 1. The validator must not be null, here and in the other three
// setters, and the change counts from the next validation on.
void set_strict_argument_counts_mcat_rule_validator(mcat_rule_validator *validator, int32_t on)
{
    validator->strict_argument_counts = on != 0 ? 1 : 0;
}

// Governs the rule that a NOT stands directly under an AND.
void set_strict_nesting_mcat_rule_validator(mcat_rule_validator *validator, int32_t on)
{
    validator->strict_nesting = on != 0 ? 1 : 0;
}

// Governs the rule that operators such as SENT, DIST or NOTIN have terms of one field beneath
// them.
void set_strict_fields_mcat_rule_validator(mcat_rule_validator *validator, int32_t on)
{
    validator->strict_fields = on != 0 ? 1 : 0;
}

// Governs the check of each fielded term's name, as an XPath expression or as a plain XML name.
void set_strict_field_names_mcat_rule_validator(mcat_rule_validator *validator, int32_t on)
{
    validator->strict_field_names = on != 0 ? 1 : 0;
}

mcat_rule_validator_engine *init_mcat_rule_validator_engine()
{
    auto *e = new (std::nothrow) mcat_rule_validator_engine();
    if (e == nullptr)
        return nullptr;
    // Negative means that terms without a field have no number yet; 0 would be a real field
    // number.
    e->empty_field = -1;
    e->parser = init_ty_engine();
    e->text = init_d_string(256);
    e->fields = init_hash_string(32, 0);
    e->message = init_d_string(100);
    e->xpath = init_nxml_xpath_syntax();
    // A vector's reserve throws where the calls above return null, so it needs its own way out.
    // Both ways free the engine with whatever parts it already has.
    try {
        e->pool.reserve(32);
        e->used.reserve(32);
    } catch (const std::bad_alloc &) {
        free_mcat_rule_validator_engine(e);
        return nullptr;
    }
    if (e->parser == nullptr || e->text == nullptr || e->fields == nullptr || e->message == nullptr ||
        e->xpath == nullptr) {
        free_mcat_rule_validator_engine(e);
        return nullptr;
    }
    return e;
}

void free_mcat_rule_validator_engine(mcat_rule_validator_engine *engine)
{
    if (engine == nullptr)
        return;
    free_hash_string(engine->fields);
    free_d_string(engine->text);
    free_d_string(engine->message);
    rm_nxml_xpath_syntax(engine->xpath, 0);
    // The set holds each node the engine has made, in use or not, while pool and used only point
    // to them. Deleting through the set alone therefore frees each node once, and the cast is
    // needed for the node's destructor to run.
    for (const void *n : engine->nodes)
        delete static_cast<const node *>(n);
    rm_ty_engine(engine->parser, 0);
    delete engine;
}

// Copies the rule, parses the copy into nodes, checks the tree and returns the nodes to the pool;
// gives 1 or 0. What a validation changes is kept in the engine, so calls that may overlap need an
// engine each.
int rule_is_valid_mcat_rule_validator(const mcat_rule_validator *validator, mcat_rule_validator_engine *engine,
                                      const char *rule)
{
    if (validator == nullptr || engine == nullptr)
        return 0;
    // Cleared before anything can fail, so that a null rule or a syntax error does not show the
    // message of the rule before it.
    clear_d_string(engine->message);
    if (rule == nullptr || !copy_rule(engine->text, rule))
        return 0;
    // Field numbers have a meaning within one rule only, so the names, the count and the number
    // for terms without a field start afresh together.
    clear_hash_string(engine->fields);
    engine->nb_fields = 0;
    engine->empty_field = -1;
    engine->root = nullptr;
    engine->failed = false;
    int valid = parse_str_ty(engine, get_buff_d_string(engine->text), validator->grammar, engine->parser);
    // The failed flag is tested first, because a tree cut short by lack of memory must not be
    // judged by the checks.
    if (valid != 0 && (engine->failed || !checks_hold(validator, engine)))
        valid = 0;
    // Reached by valid and refused rules alike, and only after the checks, which still read the
    // nodes.
    release_nodes(engine);
    trim_ty_engine(engine->parser);
    return valid != 0 ? 1 : 0;
}

// The text lies in the engine's own string, so it must be used or copied before the next
// validation with this engine or its end. It is empty after a valid rule and also after a refusal
// that sets no message, so it cannot stand in for the result.
const char *get_error_message_mcat_rule_validator_engine(const mcat_rule_validator_engine *engine)
{
    return engine != nullptr ? get_buff_d_string(engine->message) : "";
}
