// li_rule_compile: turns every rule the builder holds into triggers in its trigger store.
// Term-sequence rules (CONCEPT, C_CONCEPT, coreference concepts, SEQUENCE, NO_BREAK, the
// internal concepts of NOT groups) become one match and a program part; operator rules
// (CONCEPT_RULE, REMOVE_ITEM and UNLESS rules, PREDICATE_RULE) are parsed with the operator
// grammar, flattened, and every alternative of an OR is expanded over the triggers that can
// host it. The debug level of the builder adds the rule id and the position parameters the
// run time reads. One thread compiles with one builder and one engine.
#pragma once

#include <cstdint>

struct li_builder;
struct li_builder_engine;
struct li_parse_rule_idata;

// Trigger types the store is given: the rule kind.
constexpr uint32_t LI_COMPILE_KIND_PLAIN = 0;
constexpr uint32_t LI_COMPILE_KIND_REMOVE_ITEM = 1;
constexpr uint32_t LI_COMPILE_KIND_UNLESS = 2;

// Every compiler below returns 1 when the rule was handled (a rule that yields no trigger,
// such as a text the grammar rejects or an unmatched coreference closer, is handled), 0 for
// null arguments or when memory ran out. rule_id is LI_BUILDER_NONE when none; priority 0
// means none given.

// CONCEPT (contextual 0) and C_CONCEPT (contextual 1).
int compile_concept_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                            int32_t priority, uint32_t rule_id, int contextual);
// A CONCEPT whose text holds coreference markers ("_ref{", "_ref[").
int compile_coref_concept_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                                  int32_t priority, uint32_t rule_id);
// CONCEPT_RULE, REMOVE_ITEM and UNLESS rules; kind is LI_COMPILE_KIND_. coref selects the
// coreference string compiler (also used for every rule at debug level 2).
int compile_concept_rule_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                                 int32_t priority, uint32_t rule_id, uint32_t kind, int coref);
// PREDICATE_RULE (unique 0) and PREDICATE_RULE_UNIQ (unique 1).
int compile_predicate_rule_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                                   int32_t priority, uint32_t rule_id, int unique);
// SEQUENCE and SEQUENCE_UNIQ.
int compile_sequence_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                             int32_t priority, uint32_t rule_id, int unique);
// One NO_BREAK group, stored under the name the builder generated for it.
int compile_no_break_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text);
// An internal concept (the literal of a NOT group).
int compile_internal_concept_li_rule(li_builder *builder, li_builder_engine *engine, const char *name,
                                     const char *text, int contextual);

// Rule kind of a CONCEPT_RULE entry: 1 for REMOVE_ITEM, else 2 when the text holds "UNLESS",
// else 0.
uint32_t get_concept_rule_kind_li_rule(int remove_item, const char *text);

// Expands the OR sets of the rule just parsed into state, last set first: each alternative
// becomes the letters of its first host before the host's 17 and the set's number, then the
// alternative's own letters, stored under symbol with type. Hosts are main (nb letters, the
// rule's flattened trigger) and then the alternatives made so far; an alternative with no
// host is dropped. offset is the build's count of sets before this rule. 1, or 0 when
// memory ran out.
int expand_alternatives_li_rule(li_builder *builder, li_parse_rule_idata *state, const uint32_t *main, uint32_t nb,
                                uint32_t symbol, uint32_t type, int32_t offset);

// Compiles the whole builder in the build's order: predicate rules and sequences, concept
// definitions, NO_BREAK rules, internal concepts, then the template instances. 1, or 0 when
// a compiler failed or memory ran out.
int compile_all_li_rule(li_builder *builder, li_builder_engine *engine);
