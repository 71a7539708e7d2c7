// li_template: template concepts expanded into instance concepts. Each ACTIVATE item of a
// template copies every trigger of the template under a new instance concept, with the
// template's parameters replaced by the item's arguments. Which elements of a trigger are
// letters (and so may be replaced) follows the operand kinds of each operation code, so a
// numeric operand (a distance, a field id, a priority, a term position) is never taken for
// a parameter's letter.
#pragma once

#include <cstdint>

struct li_builder;
struct li_builder_engine;

// What one element of a compiled trigger is.
enum li_trigger_element : uint8_t {
    LI_ELEMENT_CODE = 0,     // an operation code (or a letter below 68, which reads as one)
    LI_ELEMENT_NUMBER = 1,   // a numeric operand: never a letter
    LI_ELEMENT_LETTER = 2,   // a term, a concept, group or label name: a letter of the alphabet
    LI_ELEMENT_END = 3,      // 100000001
};

// Writes the kind of each of the nb elements of sequence into kinds (nb entries), reading
// the match part, the program part of each program type, the debug part and the OR/UNLESS
// block as the rule compiler lays them out. Stops at the first 100000001 (marked END; the
// elements after it are marked END too). 1, or 0 for a null argument.
int classify_trigger_elements(const uint32_t *sequence, uint32_t nb, uint8_t *kinds);

// Told of each name an instance concept uses (a letter of its triggers whose alphabet text
// is not empty, the instance itself left out): the dependency graph records it when both
// are concepts. Returns what the graph's add returns; the instantiation does not read it.
using li_template_dependency_sink = int (*)(li_builder *builder, const char *from, const char *to, void *state);

// Expands every activation: for each trigger of a template concept (storage order) and
// each INSTANCE:ARGS; item of its activation entry, the instance concept "%s_%s%d"
// (template, INSTANCE, counter, then the counter grows by one: the first instance of a
// build is numbered 1) is registered (kind 5) and mapped
// to INSTANCE's letter, and the rewritten copy is stored under it with the template
// trigger's type. An item whose argument count differs from the template's parameter count
// raises "Incorrect number of parameters required: (%u) specified:(%u)\n" and ends the
// whole expansion with 0: the build must fail (the copies already added stay); so does an
// empty instance or argument name, with "Empty name in the activation of %s\n". "{}" gives
// one empty argument, so a template without parameters is never instantiated; a name
// activated without being declared a template has no parameters. 1
// otherwise (also when nothing is activated); 0 for a null builder or engine. With a null
// sink dependencies are not reported.
int instantiate_template_triggers(li_builder *builder, li_builder_engine *engine,
                                  li_template_dependency_sink add_dependency = nullptr, void *state = nullptr);
