// bool_constraint_expr: compiling the BLNCONSTR texts, the actions, and writing the parsed
// expression into the constraint set. See bool_constraint_expr.h.
#include "qvix/query/bool_constraint_expr.h"

#include <iterator>
#include <new>

#include "qvix/index/ig_doc_terms.h"
#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_router.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

// Compiles the BLNCONSTR lexer and grammar texts and turns each parsed expression into required
// groups and excluded terms of a rux_constraints. The grammar actions build a tree of
// blnconstr_node: a list starts undecided, gains children and is then tagged AND or OR, and the
// accept action walks the finished tree into the set. The blnconstr_parser_engine handed to the
// actions as their user pointer carries the scratch strings, the node lists, the target set and
// the failure flag, so one engine serves one parse at a time. Nodes move between its in-use and
// free lists and are deleted with the engine.
const char kLexerText[] =
#include "qvix/qlang/query_syntax/blnconstr_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/query_syntax/blnconstr_grammar.inc"
    ;

constexpr size_t kNodeRoom = 64;
constexpr size_t kChildRoom = 8;
constexpr uint64_t kStringRoom = 128;
const char kOutOfMemory[] = "out of memory";

// Ends the parse in progress: the caller then reports failure and empties the lists.
void *fail(blnconstr_parser_engine *state)
{
    // The flag is needed beside the null result: the accept action returns null on success too, so
    // null alone would not tell the two apart.
    state->failed = 1;
    set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

// A cleared node, recorded as in use so that it goes back to the free list after the parse.
blnconstr_node *take_node(blnconstr_parser_engine *state, uint32_t kind)
{
    blnconstr_node *node = nullptr;
    try {
        // Room on the in-use list is taken before a node leaves the free list or is created. A
        // push that failed afterwards would leave the node on neither list.
        state->in_use.reserve(state->in_use.size() + 1);
        if (!state->free_nodes.empty()) {
            node = state->free_nodes.back();
            state->free_nodes.pop_back();
        } else {
            node = new blnconstr_node{};
            node->children.reserve(kChildRoom);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    node->kind = kind;
    node->term = QV_NONE;
    // Clearing a vector keeps its capacity, so a recycled node takes its children without a new
    // allocation until it outgrows its earlier room.
    node->children.clear();
    state->in_use.push_back(node);   // room reserved above
    return node;
}

bool add_child(blnconstr_node *parent, blnconstr_node *child)
{
    // The exception stops here and becomes false, so it does not travel through the parser that
    // calls the actions.
    try {
        parent->children.push_back(child);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// A backslash keeps the character after it; a trailing lone backslash ends the value.
bool unescape(d_string *out, const char *text)
{
    clear_d_string(out);
    for (const char *p = text; *p != '\0'; ++p) {
        // The increment inside the test steps over the backslash, so the character after it is
        // added as it is: a\-b gives a-b, and two backslashes give one.
        if (*p == '\\' && *++p == '\0')
            break;
        if (d_string_add_char(out, static_cast<unsigned char>(*p)) == 0)
            return false;
    }
    return true;
}

// Builds the Boolean-term word of field and value in state->key and looks it up. *ok turns false
// only when the value could not be unescaped, which ends the parse. A blank value or an absent
// word table gives QV_NONE with *ok still true, and the parse goes on.
uint32_t term_id(blnconstr_parser_engine *state, const char *field, const char *escaped, bool *ok)
{
    *ok = unescape(state->value, escaped);
    if (!*ok)
        return QV_NONE;
    const char *value = get_buff_d_string(state->value);
    if (get_boolean_term_ig_doc(state->key, field, value, static_cast<unsigned>(state->value->length))
        == 0)
        return QV_NONE;   // only white space
    if (state->router == nullptr || state->router->alph == nullptr)
        return QV_NONE;
    return get_id_rux_alph(state->router->alph, get_buff_d_string(state->key), 0, 0, 0, state->engine);
}

// A missing token or text becomes an empty string, so term_id and unescape can read their argument
// without a null test.
const char *token_text(void *value)
{
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

// The field is symbol 1 of the production and the value symbol 4. These positions, like those in
// the other actions, must follow any change of the grammar text.
void *new_term_callback_boolean_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<blnconstr_parser_engine *>(user);
    blnconstr_node *node = take_node(state, BLNCONSTR_TERM);
    if (node == nullptr)
        return fail(state);
    bool ok = true;
    node->term = term_id(state, token_text(values[1]), token_text(values[4]), &ok);
    return ok ? node : fail(state);
}

// The operand is symbol 3 and becomes the single child that exclude later reads.
void *new_not_expr_callback_boolean_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<blnconstr_parser_engine *>(user);
    blnconstr_node *node = take_node(state, BLNCONSTR_NOT);
    if (node == nullptr || !add_child(node, static_cast<blnconstr_node *>(values[3])))
        return fail(state);
    return node;
}

// Opens a list with its first member. The kind stays undecided until one of the two set_unknown
// actions gets the finished list.
void *new_unknown_callback_boolean_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<blnconstr_parser_engine *>(user);
    blnconstr_node *node = take_node(state, BLNCONSTR_UNDECIDED);
    if (node == nullptr || !add_child(node, static_cast<blnconstr_node *>(values[1])))
        return fail(state);
    return node;
}

// Returns the same node it was given, so a list of any length stays one flat node with its members
// in the order of the text.
void *add_child_callback_boolean_constraints_expr_parser(void *user, void **values)
{
    auto *list = static_cast<blnconstr_node *>(values[0]);
    if (!add_child(list, static_cast<blnconstr_node *>(values[2])))
        return fail(static_cast<blnconstr_parser_engine *>(user));
    return list;
}

// Changes the tag alone; the children gathered so far stay in place.
void *set_unknown_to_or_expr_callback_boolean_constraints_expr_parser(void *, void **values)
{
    auto *list = static_cast<blnconstr_node *>(values[2]);
    list->kind = BLNCONSTR_OR;
    return list;
}

void *set_unknown_to_and_expr_callback_boolean_constraints_expr_parser(void *, void **values)
{
    auto *list = static_cast<blnconstr_node *>(values[2]);
    list->kind = BLNCONSTR_AND;
    return list;
}

// The count is the index of the next free slot and rises only after the value is stored, so it
// never covers an unwritten entry.
bool append(dl_tab *table, uint32_t *count, uint32_t value)
{
    if (set_at_dl_tab(table, *count, static_cast<int32_t>(value)) == nullptr)
        return false;
    ++*count;
    return true;
}

// The group is stored through a copy of the count and the term through the count itself, so both
// land in the same slot and nb_normbool rises once. With 3 entries present, both go to index 3 and
// the count becomes 4. If either store fails the count stays at 3.
bool require(rux_constraints *set, uint32_t term, uint32_t group)
{
    uint32_t n = set->nb_normbool;
    return append(set->normbool_groups, &n, group) && append(set->normbool_terms, &set->nb_normbool, term);
}

// Each term of an OR (or the term itself) joins one group.
bool require_group(rux_constraints *set, const blnconstr_node *node, uint32_t group)
{
    // A lone term has no children, so the loop below would add nothing for it.
    if (node->kind == BLNCONSTR_TERM)
        return require(set, node->term, group);
    for (const blnconstr_node *term : node->children)
        if (!require(set, term->term, group))
            return false;
    return true;
}

// A NOT node gets its child when it is made, so children[0] exists.
bool exclude(rux_constraints *set, const blnconstr_node *not_node)
{
    return append(set->nbterms, &set->nb_nbterms, not_node->children[0]->term);
}

void *accept_callback_boolean_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<blnconstr_parser_engine *>(user);
    rux_constraints *set = state->constraints;
    const auto *root = static_cast<const blnconstr_node *>(values[0]);
    bool ok = true;
    uint32_t group = 0;
    switch (root->kind) {
    case BLNCONSTR_TERM:
    case BLNCONSTR_OR:
        ok = require_group(set, root, group++);
        break;
    case BLNCONSTR_NOT:
        ok = exclude(set, root);
        break;
    case BLNCONSTR_AND:
        // Groups are numbered in reading order and a negated child uses up no number. For an AND
        // of A, NOT B and an OR of C and D, A gets group 0, B goes to the excluded terms, C and D
        // share group 1, and the set ends with 2 groups.
        for (const blnconstr_node *child : root->children) {
            if (child->kind == BLNCONSTR_NOT)
                ok = exclude(set, child);
            else
                ok = require_group(set, child, group++);
            if (!ok)
                break;
        }
        break;
    default:
        break;
    }
    if (!ok)
        return fail(state);
    // Reached only when every term was stored. The sorts come last because they work on the
    // complete lists.
    set->nb_normbool_groups = group;
    sort_normbool_rux_constraints(set);
    sort_nbterms_rux_constraints(set);
    return nullptr;
}

// Ties the action names to the functions above for compile_query_syntax. The accept action is not
// listed, as it is passed as an argument of its own.
const query_syntax_action kActions[] = {
    {"new_term_callback_boolean_constraints_expr_parser", new_term_callback_boolean_constraints_expr_parser},
    {"new_not_expr_callback_boolean_constraints_expr_parser", new_not_expr_callback_boolean_constraints_expr_parser},
    {"new_unknown_callback_boolean_constraints_expr_parser", new_unknown_callback_boolean_constraints_expr_parser},
    {"add_child_callback_boolean_constraints_expr_parser", add_child_callback_boolean_constraints_expr_parser},
    {"set_unknown_to_or_expr_callback_boolean_constraints_expr_parser",
     set_unknown_to_or_expr_callback_boolean_constraints_expr_parser},
    {"set_unknown_to_and_expr_callback_boolean_constraints_expr_parser",
     set_unknown_to_and_expr_callback_boolean_constraints_expr_parser},
};

// Resets the counts alone. Old table entries stay behind them and are overwritten by the next
// appends.
void clear_lists(rux_constraints *set)
{
    set->nb_normbool = 0;
    set->nb_normbool_groups = 0;
    set->nb_nbterms = 0;
}

}   // namespace

boolean_constraints_expr_parser *init_boolean_constraints_expr_parser()
{
    auto *parser = new (std::nothrow) boolean_constraints_expr_parser{};
    if (parser == nullptr)
        return nullptr;
    if (compile_query_syntax(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                             std::size(kActions), accept_callback_boolean_constraints_expr_parser) == 0) {
        free_boolean_constraints_expr_parser(parser);
        return nullptr;
    }
    return parser;
}

void free_boolean_constraints_expr_parser(boolean_constraints_expr_parser *parser)
{
    if (parser == nullptr)
        return;
    free_query_syntax(parser->lexer, parser->grammar);
    delete parser;
}

blnconstr_parser_engine *init_boolean_constraints_expr_parser_engine()
{
    blnconstr_parser_engine *state = nullptr;
    try {
        state = new blnconstr_parser_engine{};
        state->in_use.reserve(kNodeRoom);
        state->free_nodes.reserve(kNodeRoom);
    } catch (const std::bad_alloc &) {
        // The pointer is still null when the allocation of the state itself failed, and deleting
        // null does nothing.
        delete state;
        return nullptr;
    }
    state->grammar = init_ty_engine();
    state->value = init_d_string(kStringRoom);
    state->key = init_d_string(kStringRoom);
    if (state->grammar == nullptr || state->value == nullptr || state->key == nullptr) {
        free_boolean_constraints_expr_parser_engine(state);
        return nullptr;
    }
    return state;
}

void free_boolean_constraints_expr_parser_engine(blnconstr_parser_engine *state)
{
    if (state == nullptr)
        return;
    // Both lists are walked because nodes can stay on the in-use list when they could not be moved
    // back after a parse.
    for (blnconstr_node *node : state->in_use)
        delete node;
    for (blnconstr_node *node : state->free_nodes)
        delete node;
    if (state->grammar != nullptr)
        rm_ty_engine(state->grammar, 0);
    free_d_string(state->value);
    free_d_string(state->key);
    delete state;
}

int parse_into_rux_constraints_boolean_constraints_expr_parser(boolean_constraints_expr_parser *parser,
                                                               blnconstr_parser_engine *state, const char *text,
                                                               rux_constraints *constraints, rux_router *router,
                                                               rux_engine *engine)
{
    if (constraints == nullptr)
        return 0;
    // Emptied before the other arguments are checked, so a call refused for a missing parser or
    // text leaves no constraints of an earlier request.
    clear_lists(constraints);
    if (parser == nullptr || parser->grammar == nullptr || state == nullptr || text == nullptr)
        return 0;
    state->constraints = constraints;
    state->router = router;
    state->engine = engine;
    state->failed = 0;
    const int parsed = parse_str_ty(state, text, parser->grammar, state->grammar);
    // Every node goes back, whatever the outcome.
    try {
        // With the room reserved, the insert has nothing to allocate and cannot throw between the
        // copy and the clear. A node left on both lists would be deleted twice.
        state->free_nodes.reserve(state->free_nodes.size() + state->in_use.size());
        state->free_nodes.insert(state->free_nodes.end(), state->in_use.begin(), state->in_use.end());
        state->in_use.clear();
    } catch (const std::bad_alloc &) {
        // Without room they stay on the in-use list, unused but freed with the state.
    }
    // The three pointers are borrowed for one parse and must not outlive it in an engine that is
    // used again.
    state->constraints = nullptr;
    state->router = nullptr;
    state->engine = nullptr;
    if (parsed != 1 || state->failed != 0) {
        // The accept action may have stored some terms before it failed; a partial constraint must
        // not reach the search.
        clear_lists(constraints);
        return 0;
    }
    return 1;
}
