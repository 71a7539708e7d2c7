// The parts every exported query syntax's parser shares: its compiled lexer and grammar, its
// per-thread work state over one grammar engine, the free list its parsed nodes come back to,
// and what its grammar actions read and how they fail.
#pragma once

#include <new>
#include <vector>

#include "qvix/qlang/query_syntax_compile.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"

// The matched text of a grammar value holding a token; "" for none.
inline const char *syntax_token_text(void *value)
{
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

// Stops the parse with why: the grammar actions have no other way to fail.
inline void *stop_syntax_parse(const char *why)
{
    set_parse_error_from_callback(why);
    return nullptr;
}

// A parser holding a compiled `lexer` and `grammar`, freed with both; null is a no-op.
template <class Parser> void free_syntax_parser(Parser *parser)
{
    if (parser == nullptr)
        return;
    free_query_syntax(parser->lexer, parser->grammar);
    delete parser;
}

// A work state holding one grammar engine (`grammar`); null when no memory.
template <class State> State *init_syntax_state()
{
    auto *state = new (std::nothrow) State{};
    if (state == nullptr)
        return nullptr;
    if ((state->grammar = init_ty_engine()) == nullptr) {
        delete state;
        return nullptr;
    }
    return state;
}

template <class State> void free_syntax_state(State *state)
{
    if (state == nullptr)
        return;
    rm_ty_engine(state->grammar, 0);
    delete state;
}

// A node from the free list, else a new one; null when no memory.
template <class Node> Node *take_syntax_node(std::vector<Node *> &free_nodes)
{
    if (!free_nodes.empty()) {
        Node *node = free_nodes.back();
        free_nodes.pop_back();
        return node;
    }
    return new (std::nothrow) Node{};
}

// A cleared node back on the free list; freed when the list has no room.
template <class Node> void give_back_syntax_node(std::vector<Node *> &free_nodes, Node *node)
{
    try {
        free_nodes.push_back(node);
    } catch (const std::bad_alloc &) {
        delete node;
    }
}

// The tree a parse of text builds in a context holding `pool`, the `taken` nodes and the
// `result`; when it fails, each taken node goes back once through release with its children
// list cleared, since the children are in the list on their own. Null then.
template <class Context, class Release>
auto parse_syntax_tree(Context &c, const char *text, ty *grammar, ty_engine *state, Release release)
    -> decltype(c.result)
{
    if (parse_str_ty(&c, text, grammar, state) == 1 && c.result != nullptr)
        return c.result;
    for (auto *node : c.taken) {
        node->children.clear();
        release(c.pool, node);
    }
    return nullptr;
}

// A node pool holding `free_nodes`, freed with its spare nodes; null is a no-op.
template <class Pool> void free_syntax_pool(Pool *pool)
{
    if (pool == nullptr)
        return;
    for (auto *node : pool->free_nodes)
        delete node;
    delete pool;
}
