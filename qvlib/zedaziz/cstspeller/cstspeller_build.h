// cstspeller_build: the rules of a context-sensitive speller compiled into one. A rule line
// is context '$' preferred word '$' replaceable words '$' weight; the context's symbols
// ('/'-separated: a word, ':' and a tag, "_w", "_QVW_") become a path of the rule automaton
// and "\$" is a literal dollar. A configuration file adds a header naming the components.
#pragma once

#include <cstdint>

struct cstspeller;
struct cstspeller_builder;
struct d_string;
struct htagger;
struct sentence_tkzo;
struct tokenizer_o;

struct cstspeller_builder_engine {
    uint32_t count;       // use count
    int32_t owner;        // owner thread id
    d_string *piece;      // the symbol or word being unescaped
    d_string *key;        // the context text being joined
};

// An empty builder with the reserved symbols entered; null when memory ran out.
cstspeller_builder *init_cstspeller_builder();
void rm_cstspeller_builder(cstspeller_builder *builder);   // null passes
// Keeps each rule's text as its name (the configuration's "build_mode: debug").
void set_debug_cstspeller_builder(cstspeller_builder *builder, int flag);
// Components the speller will hold (a use taken of each; null leaves one out).
void set_components_cstspeller_builder(cstspeller_builder *builder, tokenizer_o *tokenizer,
                                       sentence_tkzo *sentence_tokenizer, htagger *tagger);
// 0 when the rule was added; 1 after "Bad format for rule %s." (the rule is dropped) or
// when memory ran out.
int add_rule_cstspeller_builder(cstspeller_builder *builder, const char *line, cstspeller_builder_engine *engine);
// A new speller holding the rules and components (the builder is left empty of them), or
// null when the builder holds no rule or a step failed.
cstspeller *build_cstspeller_from_builder(cstspeller_builder *builder, cstspeller_builder_engine *engine);

cstspeller_builder_engine *init_cstspeller_builder_engine();   // null when memory ran out
void rm_cstspeller_builder_engine(cstspeller_builder_engine *engine, int32_t owner);

// The speller of a configuration file: header lines "key: value" up to the first line that
// is empty, starts with '#' or with white space ("tokenizer:", "sentence_tokenizer:",
// "tagger:", "build_mode:"), then rule lines (empty, '#' and '$'-less lines skipped). Null
// after "Unable to open %s", "Unable to load %s" (a named component) or without rules.
cstspeller *build_cstspeller_from_config(const char *path);
