// The parts every exported query syntax's parser shares: its compiled lexer and grammar, its
// per-thread work state over one grammar engine, and the free list its parsed nodes come back to.
#pragma once

#include <new>
#include <vector>

#include "qvix/qlang/query_syntax_compile.h"
#include "qvltk/ty.h"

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

template <class Node> void free_syntax_nodes(std::vector<Node *> &free_nodes)
{
    for (Node *node : free_nodes)
        delete node;
    free_nodes.clear();
}
