// entity_list_grammar: the lexer and grammar that validate entity lists, lines of an entity,
// a comma and an info text ("Paris,city"). An entity without info runs on to the next comma,
// across line ends. Both are compiled from fixed texts; the grammar has no action: a list is
// valid when it parses.
#pragma once

struct tlex;
struct ty;
struct treg_engine;

// The entity-list lexer; null when its specification does not compile.
tlex *build_tlex_classifier(treg_engine *engine);
// The entity-list grammar over a new lexer of its own; null when either does not compile.
ty *build_ty_classifier(treg_engine *engine);
