// parsed_bsearch: the node pool, the grammar's actions building nodes, the text form and
// the tree edits. See parsed_bsearch.h.
#include "qvix/qlang/parsed_bsearch.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>

#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/qlang/syntax_parts.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvstd/query_escape.h"

namespace {

// The two .inc files hold string literals, so each text is built into the program and nothing is
// read from disk. init_bsearch_parser hands the lexer text over unchanged, while the grammar text
// first goes through grammar_text.
const char kLexerText[] =
#include "qvix/qlang/query_syntax/bsearch_lexer.inc"
    ;

// The expression's grammar, whose action names this parser's own names replace.
const char kExpressionGrammarText[] =
#include "qvix/qlang/query_syntax/bsearch_grammar.inc"
    ;

// Rewrites the suffix of the grammar's action names so that they match the names in kActions. An
// action name ending in add_child_callback_bsearch_query_expr} becomes one ending in
// add_child_callback_bsearch_parser}. The closing brace in the pattern limits the change to the
// end of a braced name.
std::string grammar_text()
{
    const std::string from = "_bsearch_query_expr}";
    const std::string to = "_bsearch_parser}";
    std::string text = kExpressionGrammarText;
    // The search resumes behind the replacement, at the length of the new suffix rather than the
    // old one, because the text has already shrunk at that point.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Indexed by node type minus PARSED_BSEARCH_AND, so the order must follow the type constants
// without a gap: NOTIN is type 14 and sits at index 14 - 3 = 11. A new operator needs its name at
// the matching place.
const char *const kOperatorNames[] = {"AND", "OR", "NOT", "MIN", "MINOC", "DIST", "NOTDIST", "ORD", "ORDDIST",
                                      "START", "END", "NOTIN", "SENT", "NOTSENT", "PAR", "NOTPAR"};

std::string unescaped(const char *text)
{
    std::string out;
    for (const char *p = text; *p != '\0'; p++) {
        // The increment inside the condition steps onto the escaped byte, which is then copied
        // whatever it is, so two backslashes give one. The break on a lone final backslash keeps
        // the loop's own increment from running past the terminator.
        if (*p == '\\' && *++p == '\0')
            break;
        out += *p;
    }
    return out;
}

// What every action of one parse sees: the pool and the nodes taken so far, which a failed
// parse gives back.
struct parse_context {
    parsed_bsearch_engine *pool;
    // A flat list with parents and children side by side, so giving the nodes back must treat each
    // entry singly and not follow children.
    std::vector<parsed_bsearch *> taken;
    parsed_bsearch *result;
};

parse_context *context_of(void *user) { return static_cast<parse_context *>(user); }
parsed_bsearch *node_of(void *value) { return static_cast<parsed_bsearch *>(value); }

// Takes a node and records it before any action uses it, so that an action that fails later can
// simply stop. Only the type is set here; the other members are expected to be empty, which
// clear_parsed_bsearch sees to on release.
parsed_bsearch *new_node(parse_context *c, int32_t type)
{
    parsed_bsearch *node = get_parsed_bsearch_parsed_bsearch_engine(c->pool);
    if (node == nullptr)
        return nullptr;
    try {
        c->taken.push_back(node);
    } catch (const std::bad_alloc &) {
        // The node did not get into taken, so the clean-up of a failed parse would miss it; it has
        // to go back here.
        release_parsed_bsearch_parsed_bsearch_engine(c->pool, node);
        return nullptr;
    }
    node->type = type;
    return node;
}

// The decimal value cut to 32 bits, as the writer's unsigned form reads back.
int32_t number_of(const char *text)
{
    // The sum is held at UINT64_MAX once another digit could overflow it, and stays there. The cut
    // then keeps the low 32 bits: 4294967295 is stored as -1 and written back as 4294967295,
    // 4294967297 becomes 1, and a saturated number becomes -1.
    uint64_t n = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; p++)
        n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + static_cast<uint64_t>(*p - '0');
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

// Gives the finished list its operator by changing the type in place; the children were already
// collected by new_unknown and add_child. A numbered operator has its number in slot 2, which
// moves the list from slot 2 to slot 3.
template <int32_t Type, bool Numbered>
void *set_operator(void *, void **values)
{
    parsed_bsearch *list = node_of(values[Numbered ? 3 : 2]);
    if (list == nullptr)
        return stop_syntax_parse("no list");
    list->type = Type;
    if (Numbered)
        list->numeric_argument = number_of(syntax_token_text(values[2]));
    return list;
}

// Starts a list with its first child while the operator is still open: the type stays EMPTY until
// set_operator fills it in. If linking fails, the new node is not released here, because it is
// already in taken.
void *new_unknown(void *user, void **values)
{
    parsed_bsearch *child = node_of(values[1]);
    parsed_bsearch *node = child != nullptr ? new_node(context_of(user), PARSED_BSEARCH_EMPTY) : nullptr;
    if (node == nullptr || add_child_parsed_bsearch(node, child) == 0)
        return stop_syntax_parse("out of memory");
    return node;
}

// Appends to the list in slot 0 and returns the same node, so a list of any length is one flat
// node with its children in text order.
void *add_child(void *, void **values)
{
    parsed_bsearch *list = node_of(values[0]);
    if (list == nullptr || add_child_parsed_bsearch(list, node_of(values[2])) == 0)
        return stop_syntax_parse("out of memory");
    return list;
}

void *new_not(void *user, void **values)
{
    parsed_bsearch *child = node_of(values[3]);
    parsed_bsearch *node = child != nullptr ? new_node(context_of(user), PARSED_BSEARCH_NOT) : nullptr;
    if (node == nullptr || add_child_parsed_bsearch(node, child) == 0)
        return stop_syntax_parse("out of memory");
    return node;
}

// Needs exactly two operands, so it builds its node directly instead of through a list. The first
// operand must be added first, since child order is the only thing that tells the two apart.
void *new_notin(void *user, void **values)
{
    parsed_bsearch *first = node_of(values[3]);
    parsed_bsearch *second = node_of(values[5]);
    parsed_bsearch *node =
        first != nullptr && second != nullptr ? new_node(context_of(user), PARSED_BSEARCH_NOTIN) : nullptr;
    if (node == nullptr || add_child_parsed_bsearch(node, first) == 0 || add_child_parsed_bsearch(node, second) == 0)
        return stop_syntax_parse("out of memory");
    return node;
}

// Shared by the three term actions. The raw text is stored with its escapes, and
// set_raw_term_parsed_bsearch derives the plain term from it.
void *new_term(void *user, int32_t type, const char *field, const char *raw)
{
    parsed_bsearch *node = new_node(context_of(user), type);
    if (node == nullptr)
        return stop_syntax_parse("out of memory");
    try {
        set_field_parsed_bsearch(node, field);
        set_raw_term_parsed_bsearch(node, raw);
    } catch (const std::bad_alloc &) {
        // The half-filled node stays in taken and goes back with the rest of the failed parse;
        // releasing it here too would put it on the free list twice.
        return stop_syntax_parse("out of memory");
    }
    return node;
}

void *new_unfielded_term(void *user, void **values)
{
    return new_term(user, PARSED_BSEARCH_TERM, "", syntax_token_text(values[1]));
}

void *new_fielded_term(void *user, void **values)
{
    return new_term(user, PARSED_BSEARCH_TERM, syntax_token_text(values[1]), syntax_token_text(values[4]));
}

// Differs from a fielded term in its type only, but that type decides that the text form uses "="
// instead of ":" and that traverse_terms_parsed_bsearch passes the node by.
void *new_boolean_term(void *user, void **values)
{
    return new_term(user, PARSED_BSEARCH_BOOLEAN_TERM, syntax_token_text(values[1]), syntax_token_text(values[4]));
}

// Hands the root to the caller through the context, not through the return value, which is null
// even on success.
void *accept(void *user, void **values)
{
    context_of(user)->result = node_of(values[0]);
    return nullptr;
}

// The names must equal those that grammar_text produces. The second template argument must agree
// with is_an_expression_with_a_numeric_argument_parsed_bsearch: it decides which slot is read as
// the list, and the writer puts out a number for exactly those types.
const query_syntax_action kActions[] = {
    {"set_unknown_to_and_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_AND, false>},
    {"set_unknown_to_or_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_OR, false>},
    {"new_not_expr_callback_bsearch_parser", new_not},
    {"set_unknown_to_min_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_MIN, true>},
    {"set_unknown_to_minoc_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_MINOC, true>},
    {"set_unknown_to_dist_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_DIST, true>},
    {"set_unknown_to_notdist_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_NOTDIST, true>},
    {"set_unknown_to_ord_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_ORD, false>},
    {"set_unknown_to_orddist_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_ORDDIST, true>},
    {"set_unknown_to_start_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_START, true>},
    {"set_unknown_to_end_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_END, true>},
    {"set_unknown_to_sent_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_SENT, false>},
    {"set_unknown_to_notsent_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_NOTSENT, false>},
    {"set_unknown_to_par_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_PAR, false>},
    {"set_unknown_to_notpar_expr_callback_bsearch_parser", set_operator<PARSED_BSEARCH_NOTPAR, false>},
    {"new_notin_expr_callback_bsearch_parser", new_notin},
    {"add_child_callback_bsearch_parser", add_child},
    {"new_unknown_callback_bsearch_parser", new_unknown},
    {"new_unfielded_term_callback_bsearch_parser", new_unfielded_term},
    {"new_fielded_term_callback_bsearch_parser", new_fielded_term},
    {"new_boolean_term_callback_bsearch_parser", new_boolean_term},
};

// The deepest nesting of parentheses outside terms and field names.

// Whether raw holds a delimiter byte that no backslash escapes.
bool holds_unescaped(const std::string &raw, char delimiter)
{
    for (size_t i = 0; i < raw.size(); i++) {
        // The byte after a backslash is skipped unseen, so a\"b holds no bare quote while a"b
        // does. A backslash at the end moves i past the size and ends the loop.
        if (raw[i] == '\\')
            i++;
        else if (raw[i] == delimiter)
            return true;
    }
    return false;
}

}  // namespace

bsearch_parser *init_bsearch_parser()
{
    // The braces set both pointers to null, so the failure path below can free a parser that was
    // never or only partly filled.
    auto *parser = new (std::nothrow) bsearch_parser{};
    if (parser == nullptr)
        return nullptr;
    try {
        const std::string grammar = grammar_text();
        if (compile_query_syntax_holding_repository(&parser->lexer, &parser->grammar, kLexerText, grammar.c_str(),
                                                    kActions, std::size(kActions), accept) == 1)
            return parser;
    } catch (const std::bad_alloc &) {
    }
    // Reached both when compiling fails and when memory runs out while the grammar text is built.
    free_bsearch_parser(parser);
    return nullptr;
}

void free_bsearch_parser(bsearch_parser *parser)
{
    free_syntax_parser(parser);
}

bsearch_syntax_engine *init_bsearch_parser_engine()
{
    return init_syntax_state<bsearch_syntax_engine>();
}

void free_bsearch_parser_engine(bsearch_syntax_engine *state)
{
    free_syntax_state(state);
}

parsed_bsearch *parse_bsearch(const char *text, parsed_bsearch_engine *pool, bsearch_parser *parser,
                              bsearch_syntax_engine *state)
{
    if (text == nullptr || pool == nullptr || parser == nullptr || state == nullptr)
        return nullptr;
    // Checked before any node is taken, so a refusal has nothing to give back. A reported depth of
    // 256 still passes, 257 does not.
    if (nesting_depth_parsed_bsearch(text) > PARSED_BSEARCH_MOST_NESTING)
        return nullptr;
    parse_context c{pool, {}, nullptr};
    // The single-node release is passed on purpose: taken lists every node itself, so a recursive
    // release would give children back twice.
    return parse_syntax_tree(c, text, parser->grammar, state->grammar, release_parsed_bsearch_parsed_bsearch_engine);
}

parsed_bsearch_engine *init_parsed_bsearch_engine()
{
    return new (std::nothrow) parsed_bsearch_engine{};
}

void free_parsed_bsearch_engine(parsed_bsearch_engine *pool)
{
    free_syntax_pool(pool);
}

parsed_bsearch *get_parsed_bsearch_parsed_bsearch_engine(parsed_bsearch_engine *pool)
{
    return pool != nullptr ? take_syntax_node(pool->free_nodes) : nullptr;
}

void release_parsed_bsearch_parsed_bsearch_engine(parsed_bsearch_engine *pool, parsed_bsearch *node)
{
    if (pool == nullptr || node == nullptr)
        return;
    // Clearing before the node joins the free list is what makes the next taker get an empty one.
    // It also drops the child pointers without releasing the children, so use the recursive form
    // for a whole tree.
    clear_parsed_bsearch(node);
    give_back_syntax_node(pool->free_nodes, node);
}

// Each child must hang in one released tree only; one reached twice would land on the free list
// twice and later be handed out as two nodes.
void release_parsed_bsearch_children_recursively_parsed_bsearch_engine(parsed_bsearch_engine *pool,
                                                                      parsed_bsearch *node)
{
    if (pool == nullptr || node == nullptr)
        return;
    for (parsed_bsearch *child : node->children)
        release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, child);
    // The children may be reused at once, so the node, which stays with the caller, must not keep
    // pointers to them.
    node->children.clear();
}

void release_parsed_bsearch_recursively_parsed_bsearch_engine(parsed_bsearch_engine *pool, parsed_bsearch *node)
{
    if (pool == nullptr || node == nullptr)
        return;
    // The children must go first, because releasing the node empties its child list.
    release_parsed_bsearch_children_recursively_parsed_bsearch_engine(pool, node);
    release_parsed_bsearch_parsed_bsearch_engine(pool, node);
}

void clear_parsed_bsearch(parsed_bsearch *node)
{
    if (node == nullptr)
        return;
    node->type = PARSED_BSEARCH_EMPTY;
    node->raw_term.clear();
    node->term.clear();
    node->field.clear();
    // Reset to the marker value and not to 0, so that an argument of 0 stays distinct from none.
    node->numeric_argument = PARSED_BSEARCH_NO_NUMBER;
    node->children.clear();
}

int32_t get_type_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr ? node->type : PARSED_BSEARCH_EMPTY;
}

void set_type_parsed_bsearch(parsed_bsearch *node, int32_t type)
{
    if (node != nullptr)
        node->type = type;
}

const char *get_field_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr ? node->field.c_str() : "";
}

void set_field_parsed_bsearch(parsed_bsearch *node, const char *field)
{
    if (node != nullptr)
        node->field = field != nullptr ? field : "";
}

int32_t get_numeric_argument_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr ? node->numeric_argument : PARSED_BSEARCH_NO_NUMBER;
}

void set_numeric_argument_parsed_bsearch(parsed_bsearch *node, int32_t number)
{
    if (node != nullptr)
        node->numeric_argument = number;
}

const char *get_raw_term_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr ? node->raw_term.c_str() : "";
}

const char *get_term_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr ? node->term.c_str() : "";
}

void set_raw_term_parsed_bsearch(parsed_bsearch *node, const char *text)
{
    if (node == nullptr)
        return;
    node->raw_term = text != nullptr ? text : "";
    // Derived here on each change, so the two forms cannot drift apart through this setter.
    node->term = unescaped(node->raw_term.c_str());
}

void set_term_parsed_bsearch(parsed_bsearch *node, const char *text)
{
    if (node == nullptr)
        return;
    // The term is copied before raw_term is emptied, so text may point into the node's own raw
    // term.
    node->term = text != nullptr ? text : "";
    node->raw_term.clear();
    for (char c : node->term) {
        // The cast keeps bytes above 127 from arriving as negative numbers. A term a"b* gives the
        // raw term a\"b\*, which unescaped turns back into a"b*.
        if (is_query_phrase_metachar(static_cast<unsigned char>(c)) != 0)
            node->raw_term += '\\';
        node->raw_term += c;
    }
}

parsed_bsearch *get_child_parsed_bsearch(const parsed_bsearch *node, uint32_t i)
{
    return node != nullptr && i < node->children.size() ? node->children[i] : nullptr;
}

// On failure the node's list is unchanged and the child still belongs to the caller. Several
// callers rely on the 0 for a null child instead of testing for it themselves.
int add_child_parsed_bsearch(parsed_bsearch *node, parsed_bsearch *child)
{
    if (node == nullptr || child == nullptr)
        return 0;
    try {
        node->children.push_back(child);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

uint32_t get_number_of_children_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr ? static_cast<uint32_t>(node->children.size()) : 0;
}

int is_a_term_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr && (node->type == PARSED_BSEARCH_TERM || node->type == PARSED_BSEARCH_BOOLEAN_TERM);
}

// Relies on the operator constants forming one unbroken run from AND to NOTPAR, as
// get_operator_name_parsed_bsearch does for its index.
int is_an_expression_parsed_bsearch(const parsed_bsearch *node)
{
    return node != nullptr && node->type >= PARSED_BSEARCH_AND && node->type <= PARSED_BSEARCH_NOTPAR;
}

int is_an_expression_with_a_numeric_argument_parsed_bsearch(const parsed_bsearch *node)
{
    if (node == nullptr)
        return 0;
    // Two ranges, because ORD (10) lies between NOTDIST (9) and ORDDIST (11) and takes no number.
    return (node->type >= PARSED_BSEARCH_MIN && node->type <= PARSED_BSEARCH_NOTDIST) ||
           (node->type >= PARSED_BSEARCH_ORDDIST && node->type <= PARSED_BSEARCH_END);
}

const char *get_operator_name_parsed_bsearch(const parsed_bsearch *node)
{
    return is_an_expression_parsed_bsearch(node) ? kOperatorNames[node->type - PARSED_BSEARCH_AND] : nullptr;
}

parsed_bsearch *clone_parsed_bsearch(const parsed_bsearch *node, int deep, parsed_bsearch_engine *pool)
{
    if (node == nullptr)
        return nullptr;
    parsed_bsearch *copy = get_parsed_bsearch_parsed_bsearch_engine(pool);
    if (copy == nullptr)
        return nullptr;
    try {
        copy->type = node->type;
        // Fills both strings of the copy, since the term is derived from the raw term again.
        set_raw_term_parsed_bsearch(copy, node->raw_term.c_str());
        copy->field = node->field;
        copy->numeric_argument = node->numeric_argument;
        for (parsed_bsearch *child : node->children) {
            // A shallow copy points at the original's own children; a deep one clones each of them
            // with the same pool.
            parsed_bsearch *taken = deep != 0 ? clone_parsed_bsearch(child, 1, pool) : child;
            if (taken == nullptr || add_child_parsed_bsearch(copy, taken) == 0) {
                // This clone is not linked to copy yet, so the clean-up below would not reach it.
                // It may be null, which the release accepts. In a shallow copy it is the
                // original's child and must be left alone.
                if (deep != 0)
                    release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, taken);
                // Joins the path of a failed string or list allocation, so that the copy is undone
                // in one place.
                throw std::bad_alloc();
            }
        }
    } catch (const std::bad_alloc &) {
        // A deep copy owns the clones linked so far and goes back with them. A shallow one holds
        // borrowed children, so only the node itself may be released.
        if (deep != 0)
            release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, copy);
        else
            release_parsed_bsearch_parsed_bsearch_engine(pool, copy);
        return nullptr;
    }
    return copy;
}

void to_string_parsed_bsearch(const parsed_bsearch *node, std::string &output)
{
    output.clear();
    _to_string_parsed_bsearch(node, output);
}

// Appends, so that the recursion can build one string. A MIN node with number 2 and the children a
// and b, the second with field title, gives (MIN_2,"a",_title:"b").
void _to_string_parsed_bsearch(const parsed_bsearch *node, std::string &output)
{
    if (node == nullptr)
        return;
    if (is_a_term_parsed_bsearch(node)) {
        if (!node->field.empty()) {
            output += '_';
            output += node->field;
            output += node->type == PARSED_BSEARCH_BOOLEAN_TERM ? '=' : ':';
        }
        // A raw term from between carets may hold a bare double quote: it goes back there.
        const char delimiter =
            holds_unescaped(node->raw_term, '"') && !holds_unescaped(node->raw_term, '^') ? '^' : '"';
        output += delimiter;
        // The raw term is written and not the plain one, so the escapes survive and the text can
        // be lexed again.
        output += node->raw_term;
        output += delimiter;
        return;
    }
    const char *name = get_operator_name_parsed_bsearch(node);
    if (name == nullptr)
        return;
    output += '(';
    output += name;
    if (is_an_expression_with_a_numeric_argument_parsed_bsearch(node)) {
        output += '_';
        // Written unsigned to mirror number_of: a stored -1 comes out as 4294967295. A numbered
        // operator whose number was never set shows the marker 100000000.
        output += std::to_string(static_cast<uint32_t>(node->numeric_argument));
    }
    for (const parsed_bsearch *child : node->children) {
        output += ',';
        _to_string_parsed_bsearch(child, output);
    }
    output += ')';
}

// The function runs on a node before its child list is read, so it may edit the node but must not
// release it.
void traverse_terms_parsed_bsearch(parsed_bsearch *node, void (*function)(parsed_bsearch *, void *), void *user)
{
    if (node == nullptr || function == nullptr)
        return;
    if (node->type == PARSED_BSEARCH_TERM)
        function(node, user);
    for (parsed_bsearch *child : node->children)
        traverse_terms_parsed_bsearch(child, function, user);
}

// The lambda captures nothing, as a plain function pointer requires, so the field name travels
// through user. The const_cast only fits that parameter's type; the text is merely read. Boolean
// terms keep their field.
void set_field_for_all_terms_in_parsed_bsearch(parsed_bsearch *node, const char *field)
{
    traverse_terms_parsed_bsearch(
        node, [](parsed_bsearch *term, void *user) { set_field_parsed_bsearch(term, static_cast<const char *>(user)); },
        const_cast<char *>(field != nullptr ? field : ""));
}

// Changes the node in place, so a parent pointing at it needs no update. Adding b to the term a
// gives OR(a,b); adding c after that gives OR(a,b,c), not a nested OR.
int add_alternative_parsed_bsearch(parsed_bsearch *node, parsed_bsearch *alternative, parsed_bsearch_engine *pool)
{
    if (node == nullptr || alternative == nullptr)
        return 0;
    if (node->type != PARSED_BSEARCH_OR) {
        // Must come before the clear: the shallow clone takes over the child pointers, which
        // clearing then drops from the node, leaving them with one holder. If cloning fails, the
        // node is still untouched.
        parsed_bsearch *moved = clone_parsed_bsearch(node, 0, pool);
        if (moved == nullptr)
            return 0;
        clear_parsed_bsearch(node);
        node->type = PARSED_BSEARCH_OR;
        if (add_child_parsed_bsearch(node, moved) == 0)
            return 0;
    }
    return add_child_parsed_bsearch(node, alternative);
}

uint32_t nesting_depth_parsed_bsearch(const char *text)
{
    uint32_t depth = 0;
    uint32_t deepest = 0;
    char closing = 0;       // inside a term: the quote or caret that ends it
    bool field = false;     // inside a field name, which ends at ':', '=' or a blank
    for (const char *p = text; *p != '\0'; p++) {
        // Tested first, so parentheses, underscores and the other delimiter inside a term count
        // for nothing: a caret does not end a term opened by a double quote.
        if (closing != 0) {
            // Skips the escaped byte so that it cannot close the term. The look-ahead keeps p from
            // stepping over the terminator after a final backslash.
            if (*p == '\\' && p[1] != '\0')
                p++;
            else if (*p == closing)
                closing = 0;
        } else if (field) {
            field = *p != ':' && *p != '=' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r';
        } else if (*p == '"' || *p == '^') {
            closing = *p;
        } else if (*p == '_') {
            field = true;
        } else if (*p == '(') {
            // The depth is raised before the comparison, so a single open parenthesis counts as 1.
            // The text (AND,"(",(NOT,"a")) gives 2, as the quoted one is skipped.
            deepest = std::max(deepest, ++depth);
        } else if (*p == ')' && depth > 0) {
            // The test for a depth above 0 keeps a stray closing parenthesis from wrapping the
            // unsigned counter: the text )( gives 1.
            depth--;
        }
    }
    return deepest;
}
