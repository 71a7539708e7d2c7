// parsed_mipoquery: the node pool, the grammar's actions (merging a left operand of the
// same type), the text form and the tree walks. See parsed_mipoquery.h.
#include "qvix/qlang/parsed_mipoquery.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/qlang/syntax_parts.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"

namespace {

const char kLexerText[] =
#include "qvix/qlang/query_syntax/mipoquery_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/query_syntax/mipoquery_grammar.inc"
    ;

struct parse_context {
    parsed_mipoquery_engine *pool;
    std::vector<parsed_mipoquery *> taken;   // given back when the parse fails
    parsed_mipoquery *result;
};

parse_context *context_of(void *user) { return static_cast<parse_context *>(user); }
parsed_mipoquery *node_of(void *value) { return static_cast<parsed_mipoquery *>(value); }

void *stop()
{
    return stop_syntax_parse("out of memory");
}

parsed_mipoquery *new_node(parse_context *c, int32_t type)
{
    parsed_mipoquery *node = get_parsed_mipoquery_parsed_mipoquery_engine(c->pool);
    if (node == nullptr)
        return nullptr;
    try {
        c->taken.push_back(node);
    } catch (const std::bad_alloc &) {
        release_parsed_mipoquery_parsed_mipoquery_engine(c->pool, node);
        return nullptr;
    }
    node->type = type;
    return node;
}

// A left operand of the same type takes the right one; otherwise a new node holds both.
template <int32_t Type, int Right>
void *binary(void *user, void **values)
{
    parsed_mipoquery *left = node_of(values[0]);
    parsed_mipoquery *right = node_of(values[Right]);
    if (left == nullptr || right == nullptr)
        return stop();
    parsed_mipoquery *node = left->type == Type ? left : new_node(context_of(user), Type);
    if (node == nullptr || (node != left && add_child_parsed_mipoquery(node, left) == 0) ||
        add_child_parsed_mipoquery(node, right) == 0)
        return stop();
    return node;
}

template <int32_t Type>
void *unary(void *user, void **values)
{
    parsed_mipoquery *child = node_of(values[1]);
    parsed_mipoquery *node = child != nullptr ? new_node(context_of(user), Type) : nullptr;
    if (node == nullptr || add_child_parsed_mipoquery(node, child) == 0)
        return stop();
    return node;
}

void *parenthesized(void *, void **values)
{
    return values[1];
}

template <int Position>
void *term(void *user, void **values)
{
    parsed_mipoquery *node = new_node(context_of(user), PARSED_MIPOQUERY_TERM);
    if (node == nullptr)
        return stop();
    try {
        node->term = syntax_token_text(values[Position]);
    } catch (const std::bad_alloc &) {
        return stop();
    }
    return node;
}

void *accept(void *user, void **values)
{
    context_of(user)->result = node_of(values[0]);
    return nullptr;
}

const query_syntax_action kActions[] = {
    {"reduce_or_expr_callback_mipoquery_parser", binary<PARSED_MIPOQUERY_OR, 2>},
    {"reduce_and_expr_callback_mipoquery_parser", binary<PARSED_MIPOQUERY_AND, 2>},
    {"reduce_list_expr_callback_mipoquery_parser", binary<PARSED_MIPOQUERY_LIST, 1>},
    {"reduce_plus_expr_callback_mipoquery_parser", unary<PARSED_MIPOQUERY_PLUS>},
    {"reduce_minus_expr_callback_mipoquery_parser", unary<PARSED_MIPOQUERY_MINUS>},
    {"reduce_parenthesized_expr_callback_mipoquery_parser", parenthesized},
    {"reduce_term_callback_mipoquery_parser", term<0>},
    {"reduce_quoted_term_callback_mipoquery_parser", term<1>},
};

// The deepest nesting of parentheses outside quoted phrases.
uint32_t nesting_depth(const char *text)
{
    uint32_t depth = 0;
    uint32_t deepest = 0;
    bool quoted = false;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (!quoted && *p == '(')
            deepest = std::max(deepest, ++depth);
        else if (!quoted && *p == ')' && depth > 0)
            depth--;
    }
    return deepest;
}

void write_joined(const parsed_mipoquery *node, const char *separator, std::string &output)
{
    output += '(';
    for (size_t i = 0; i < node->children.size(); i++) {
        if (i > 0)
            output += separator;
        _to_string_parsed_mipoquery(node->children[i], output);
    }
    output += ')';
}

}  // namespace

mipoquery_parser *init_mipoquery_parser()
{
    auto *parser = new (std::nothrow) mipoquery_parser{};
    if (parser == nullptr)
        return nullptr;
    if (compile_query_syntax_holding_repository(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                                                std::size(kActions), accept) == 1)
        return parser;
    free_mipoquery_parser(parser);
    return nullptr;
}

void free_mipoquery_parser(mipoquery_parser *parser)
{
    free_syntax_parser(parser);
}

mipoquery_parser_engine *init_mipoquery_parser_engine()
{
    return init_syntax_state<mipoquery_parser_engine>();
}

void free_mipoquery_parser_engine(mipoquery_parser_engine *state)
{
    free_syntax_state(state);
}

parsed_mipoquery *parse_mipoquery(const char *text, parsed_mipoquery_engine *pool, mipoquery_parser *parser,
                                  mipoquery_parser_engine *state)
{
    if (text == nullptr || pool == nullptr || parser == nullptr || state == nullptr)
        return nullptr;
    if (nesting_depth(text) > PARSED_MIPOQUERY_MOST_NESTING)
        return nullptr;
    parse_context c{pool, {}, nullptr};
    return parse_syntax_tree(c, text, parser->grammar, state->grammar,
                             release_parsed_mipoquery_parsed_mipoquery_engine);
}

parsed_mipoquery_engine *init_parsed_mipoquery_engine()
{
    return new (std::nothrow) parsed_mipoquery_engine{};
}

void free_parsed_mipoquery_engine(parsed_mipoquery_engine *pool)
{
    free_syntax_pool(pool);
}

parsed_mipoquery *get_parsed_mipoquery_parsed_mipoquery_engine(parsed_mipoquery_engine *pool)
{
    return pool != nullptr ? take_syntax_node(pool->free_nodes) : nullptr;
}

void release_parsed_mipoquery_parsed_mipoquery_engine(parsed_mipoquery_engine *pool, parsed_mipoquery *node)
{
    if (pool == nullptr || node == nullptr)
        return;
    clear_parsed_mipoquery(node);
    give_back_syntax_node(pool->free_nodes, node);
}

void release_parsed_mipoquery_recursively_parsed_mipoquery_engine(parsed_mipoquery_engine *pool,
                                                                  parsed_mipoquery *node)
{
    if (pool == nullptr || node == nullptr)
        return;
    for (parsed_mipoquery *child : node->children)
        release_parsed_mipoquery_recursively_parsed_mipoquery_engine(pool, child);
    release_parsed_mipoquery_parsed_mipoquery_engine(pool, node);
}

void clear_parsed_mipoquery(parsed_mipoquery *node)
{
    if (node == nullptr)
        return;
    node->type = PARSED_MIPOQUERY_EMPTY;
    node->term.clear();
    node->children.clear();
}

int32_t get_type_parsed_mipoquery(const parsed_mipoquery *node)
{
    return node != nullptr ? node->type : PARSED_MIPOQUERY_EMPTY;
}

void set_type_parsed_mipoquery(parsed_mipoquery *node, int32_t type)
{
    if (node != nullptr)
        node->type = type;
}

const char *get_term_parsed_mipoquery(const parsed_mipoquery *node)
{
    return node != nullptr ? node->term.c_str() : "";
}

void set_term_parsed_mipoquery(parsed_mipoquery *node, const char *term)
{
    if (node != nullptr)
        node->term = term != nullptr ? term : "";
}

int add_child_parsed_mipoquery(parsed_mipoquery *node, parsed_mipoquery *child)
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

parsed_mipoquery *get_child_parsed_mipoquery(const parsed_mipoquery *node, uint32_t i)
{
    return node != nullptr && i < node->children.size() ? node->children[i] : nullptr;
}

uint32_t get_number_of_children_parsed_mipoquery(const parsed_mipoquery *node)
{
    return node != nullptr ? static_cast<uint32_t>(node->children.size()) : 0;
}

parsed_mipoquery *clone_parsed_mipoquery(const parsed_mipoquery *node, int deep, parsed_mipoquery_engine *pool)
{
    if (node == nullptr)
        return nullptr;
    parsed_mipoquery *copy = get_parsed_mipoquery_parsed_mipoquery_engine(pool);
    if (copy == nullptr)
        return nullptr;
    try {
        copy->type = node->type;
        copy->term = node->term;
        for (parsed_mipoquery *child : node->children) {
            parsed_mipoquery *taken = deep != 0 ? clone_parsed_mipoquery(child, 1, pool) : child;
            if (taken == nullptr || add_child_parsed_mipoquery(copy, taken) == 0) {
                if (deep != 0)
                    release_parsed_mipoquery_recursively_parsed_mipoquery_engine(pool, taken);
                throw std::bad_alloc();
            }
        }
    } catch (const std::bad_alloc &) {
        if (deep != 0)
            release_parsed_mipoquery_recursively_parsed_mipoquery_engine(pool, copy);
        else
            release_parsed_mipoquery_parsed_mipoquery_engine(pool, copy);
        return nullptr;
    }
    return copy;
}

void traverse_terms_parsed_mipoquery(parsed_mipoquery *node, void (*function)(parsed_mipoquery *, void *),
                                     void *user)
{
    if (node == nullptr || function == nullptr)
        return;
    if (node->type == PARSED_MIPOQUERY_TERM)
        function(node, user);
    for (parsed_mipoquery *child : node->children)
        traverse_terms_parsed_mipoquery(child, function, user);
}

void to_string_parsed_mipoquery(const parsed_mipoquery *node, std::string &output)
{
    output.clear();
    _to_string_parsed_mipoquery(node, output);
}

void _to_string_parsed_mipoquery(const parsed_mipoquery *node, std::string &output)
{
    if (node == nullptr)
        return;
    switch (node->type) {
    case PARSED_MIPOQUERY_TERM:
        output += '"';
        output += node->term;
        output += '"';
        break;
    case PARSED_MIPOQUERY_LIST:
        write_joined(node, " ", output);
        break;
    case PARSED_MIPOQUERY_AND:
        write_joined(node, " AND ", output);
        break;
    case PARSED_MIPOQUERY_OR:
        write_joined(node, " OR ", output);
        break;
    case PARSED_MIPOQUERY_PLUS:
    case PARSED_MIPOQUERY_MINUS: {
        if (node->children.empty())
            break;
        output += node->type == PARSED_MIPOQUERY_PLUS ? '+' : '-';
        const parsed_mipoquery *child = node->children[0];
        // "+" and "-" take a term or a parenthesized expression, never another mark.
        const bool marked = child != nullptr &&
                            (child->type == PARSED_MIPOQUERY_PLUS || child->type == PARSED_MIPOQUERY_MINUS);
        if (marked)
            output += '(';
        _to_string_parsed_mipoquery(child, output);
        if (marked)
            output += ')';
        break;
    }
    default:
        break;
    }
}
