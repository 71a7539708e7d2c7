// hntagger_builder: compiles a rule-based tagger from its text resources — a dictionary
// (with an optional tag mapping), a tokenizer file, an optional sentence tokenizer file and
// an optional grammatical rule file — named in an option map. Lexical rules, concept
// grammars and syntax classes are added to the built tagger by their own modules; the
// result is written with hntagger_file.h. Work files live in a private temporary directory
// made per step and removed after it, so builds never meet.
#pragma once

#include <cstdint>

struct at_val;
struct hntagger;

struct hntagger_builder {
    int32_t count;     // use count
    int32_t owner;     // owner tag
    at_val *options;   // resource paths under "dic", "suffix_dic", "tag_mapping", "tkzo", "stkzo", "rules"
};

// Life cycle.
hntagger_builder *init_hntagger_builder();   // an empty option map; null when memory ran out
// Drops one reference (nothing unless owner matches while others hold it); at the last the
// map and the record go. Null passes.
void rm_hntagger_builder(hntagger_builder *builder, int32_t owner);

// Setters: the path under its key. 1, or 0 for a null builder or when memory ran out.
int set_dic_hntagger_builder(hntagger_builder *builder, const char *path);          // "dic", required
int set_tag_mapping_hntagger_builder(hntagger_builder *builder, const char *path);  // "tag_mapping"
int set_tkzo_hntagger_builder(hntagger_builder *builder, const char *path);         // "tkzo", required
int set_sent_tkzo_hntagger_builder(hntagger_builder *builder, const char *path);    // "stkzo"
int set_rules_hntagger_builder(hntagger_builder *builder, const char *path);        // "rules"
// "suffix_dic" set to "1" when flag is not 0; nothing otherwise (the dictionary holds whole words).
int set_suffix_dic_hntagger_builder(hntagger_builder *builder, int flag);

// A new tagger, or null: without "dic" (nothing is loaded), when the dictionary cannot be
// built, without "tkzo" or when its tokenizer does not load, or when the rules named under
// "rules" do not compile; the partly built tagger is released then. A sentence tokenizer
// that does not load leaves the tagger without one. Work files go into private directories
// under temp_parent (the environment's temporary directory when null).
hntagger *builder_hntagger(const hntagger_builder *builder);
hntagger *builder_hntagger_in(const hntagger_builder *builder, const char *temp_parent);

// Extended case semantics for the dictionary from a case-semantics text file and a
// character map, the table in internal_encoding and texts in other_encoding (encoding
// names). 1, and the tagger's internal_encoding set; 0 when a file does not load, after
// "Unknown encoding %s or %s" (code 0) or when building fails. Nothing changes on 0.
int add_case_semantic_ext_hntagger(hntagger *tagger, const char *case_path, const char *map_path,
                                   const char *internal_encoding, const char *other_encoding);
