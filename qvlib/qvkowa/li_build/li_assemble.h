// li_assemble: the last step of every build. The entries the readers collected in a builder
// are compiled into triggers, then either turned into a compiled rule set (templates
// expanded, levels computed, one trigger automaton per level, classifiers built) or kept in
// builder form as an extended rule set that later projects build on. The builder and engine
// stay the caller's; whatever the result takes from them gets its own use or a copy.
#pragma once

#include <cstdint>

struct eli;
struct li;
struct li_classifier_builder;
struct d_string;
struct li_builder;
struct li_builder_engine;

// Compiles every predicate, concept, no-break and NOT-literal entry in that order. 1, or 0
// for a null argument.
int compile_entries_li_builder(li_builder *builder, li_builder_engine *engine);

// A new compiled rule set, or null when the levels cannot be computed (a dependency cycle),
// a template activation fails, a rule-script program cannot be loaded (raised, module
// li_assemble) or memory ran out. Null arguments give null.
li *build_li_from_li_builder(li_builder *builder, li_builder_engine *engine);

// A new extended rule set (no templates expanded, no levels, no automata), or null on the
// same failures that concern it (a program that cannot be loaded) or for null arguments.
eli *build_eli_from_li_builder(li_builder *builder, li_builder_engine *engine);

// Adds a "CLASSIFIER:" or "REGEX:" line to the classifier builder as a dictionary or
// regular-expression entry, name and text being the caller's scratch strings; 1 when the
// line was one, else 0 (other lines and lines that do not parse are passed over).
int add_classifier_line_li_classifier_builder(li_classifier_builder *cb, const char *line, d_string *name,
                                              d_string *text);

// Turns every field's classifier lines kept in the builder into that field's classifier.
// Runs after the project classifier was built: it empties the classifier builder. 1, or 0
// for null arguments.
int build_from_builder_li_field_classifiers(li_builder *builder, li_builder_engine *engine);
