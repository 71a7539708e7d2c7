// Utilities over concept extraction: what a second extractor finds that a first one misses
// on the same text, extraction from chosen fields of an XML document, and the information a
// CLASSIFIER concept's word list gives a text. They read the extractors and write only their
// outputs and the results handed in.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct d_strings;
struct hash_string;

// One line "type:string,info\n" per concept of b not found by a (same class and string) into
// out; class numbers come from type_map (type to number) or, without it, from the types of a
// in order of first appearance. occurrence 0 or 1 writes a pair at its first occurrence,
// another value at exactly that occurrence. Sets options for the comparison; 1.
int generate_missing_concepts(FILE *out, const char *text, const concepts *a, const concepts *b,
                              concepts_context *options, concepts_engine *engine, concepts_result *result_a,
                              concepts_result *result_b, const hash_string *type_map, int occurrence);
// Extracts from the character data of each listed field (the result holds the last field's
// concepts) and writes the document back: the XML header line, then the top element. A text
// that does not parse is copied. 1.
int extract_and_replace_from_xml_field(d_string *out, const concepts *extractor, concepts_context *options,
                                       concepts_engine *engine, concepts_result *result, const char *xml,
                                       uint32_t nb_fields, const d_strings *field_names,
                                       const d_strings *tag_names);
// 1 and the information text the extractor's word list gives the text for the concept
// (short name) in out; 0 and out unchanged when there is none. engine may be null.
int lookup_info_for_concepts_string(d_string *out, const char *text, const char *concept_name,
                                    const concepts *extractor, concepts_engine *engine);
