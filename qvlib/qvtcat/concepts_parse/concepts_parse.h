// concepts_parse: checks a concept definition before it is built. A definition is a grammar
// (first line "#ROOT" or "# ROOT"), a regular-expression list (first line "__REGEX__") or a
// classifier list of entry,information lines whose information may hold __QVIF:{rule}: or
// __QVUNLESS:{rule}: condition directives. Every fault of the text is collected, one
// message a fault, into the parse data (concepts_parse_data.h); nothing is raised.
#pragma once

#include <cstdint>

struct concepts_parse_data;
struct treg_engine;
struct ty;

// Clears pd, tells the kind from the first line and checks the text: a grammar is parsed
// with grammar (its actions get pd as their context) through engine's grammar scratch; a
// regular-expression list has each later non-empty line cut at its last comma and the part
// before it checked with engine; a classifier list goes through simple_classifier_parse.
// 1 when the text is correct, 0 otherwise; an empty text gives 0 and keeps the type. A null
// engine checks expressions with one of its own; a grammar definition without a grammar or
// engine gives 0.
int parse_concepts_definition(concepts_parse_data *pd, const char *text, treg_engine *engine, void *unused,
                              ty *grammar);
// The file's text parsed as above; 0 with pd untouched when the file cannot be read.
int parse_concepts_definition_file(concepts_parse_data *pd, const char *path, treg_engine *engine, void *unused,
                                   ty *grammar);
// Checks every non-empty line as entry, one comma, information with its directives; each
// directive's rule goes to the categorisation-rule validator as "1:Cat:" + rule. Appends
// the faults to pd without clearing it. 1 when pd holds no error afterwards, else 0.
int simple_classifier_parse(concepts_parse_data *pd, const char *text, int unused);
