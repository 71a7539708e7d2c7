// li_match_trigset: the trigger-set walk. One compiled trigger automaton is followed over the
// token lattice of the current text as an explicit depth-first search over nodes kept in the
// engine's int store; every path that reaches a program head leaves one pending program
// record in the match result, which program execution then runs.
#pragma once

#include <cstdint>
#include <cstdio>

struct li;
struct li_context;
struct li_engine;
struct li_trigset;
struct ti;
struct trigset_match_result;

// Node-storage words past which steps that consume a lattice item create nothing more: it
// bounds what a pathological rule set or text can take; the walk still ends normally. Past
// twice the limit (and a margin) no step creates a node, so that even an automaton whose
// paths loop without consuming items ends.
constexpr uint32_t LI_WALK_STORAGE_LIMIT = 50000000;

// Walks trigset over lattice for the rule set rules with the options context (either may be
// null: no trace, no field-only START_MATCH) on the engine's tables, appending one pending
// program record to result (cleared by the caller) per path reaching a program head.
// storage_limit replaces the node-storage limit (tests lower it); with the rule set's debug
// switch on, the node store is traced on trace_out (null: no trace). 1; 0 for a null argument.
// Errors ("[3243] Incorrect LI in match_li", "[3244] Missing rec", "[1347] Incorrect
// internal", "Incorrect op stack size", "pop an empty constraint stack") are raised through
// the exception handler; when it returns, the offending step makes nothing and the walk goes on.
int match_trigset_li(trigset_match_result *result, ti *lattice, const li *rules, const li_trigset *trigset,
                     const li_context *context, li_engine *engine,
                     uint32_t storage_limit = LI_WALK_STORAGE_LIMIT, FILE *trace_out = nullptr);

// 1 when item lies in field: any field (100000000); for input with field spans, a span of the
// field contains the item's character span; otherwise field is the lattice's current field.
int is_field_constraint_matched(uint32_t field, uint32_t item, const ti *lattice);
