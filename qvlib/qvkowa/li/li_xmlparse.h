// li_xmlparse: XML input of a rule-language match. The document is parsed into the lattice,
// the rule set's field table is located in it (field spans per field-table entry), the
// joined field text is mapped back to XML positions, and the field classifiers and concept
// extractors run on single field texts; their results are later placed at the lattice's
// words. Per-match state lives in the lattice (document, spans, maps) and in the engine
// (field texts and stored runs); the rule set and options are only read.
#pragma once

#include <cstdint>
#include <string>

struct li;
struct nxml_doc;
struct li_classifier;
struct li_context;
struct li_engine;
struct ti;

// Parses text into the lattice's XML document (created with its engine when missing); 1
// when it parsed, else 0.
int parse_xmldoc_li(const char *text, const li_context *options, li_engine *engine, const li *set);

// The lattice's parsed document (null before parse_xmldoc_li), and its XML-input mark.
nxml_doc *get_xml_doc_li(const ti *lattice);
void set_xml_input_li(ti *lattice, int is_xml);
int is_xml_input_li(const ti *lattice);

// The text to match of an XML input: every field's text joined by ".", the fields of the
// set's ignore-fields entry that the options' ignore-fields table holds left out; fills the
// lattice's text-to-XML position map and its reverse. 1, or 0 when the document gives no text.
int get_xml_text_to_match_li(std::string *out, li_engine *engine, const li_context *options, const li *set);

// Fills the lattice's field spans for every field-table entry but the ignore-fields entry;
// 1.
int compute_offsets_xml_fields_li(li_engine *engine, const li_context *options, const li *set);

// Records the spans of one field name (cut at a backslash: an attribute condition does not
// restrict it) at *pair_position, advancing it and adding to *occurrences; a name that is no
// field of the document is tried as an XPath, one span per element. For the default-fields
// entry each occurrence's text is also stored in the engine. 1.
int update_offsets_for_field(uint32_t *occurrences, uint32_t *pair_position, li_engine *engine, uint32_t field_index,
                             const char *field_name, uint32_t default_fields_index, const li_context *options,
                             const li *set);

// reverse[xml position] = the text index of that XML character, from positions (text index
// -> XML position) over length characters; separators share a neighbour's place and are
// passed over. reverse holds max(positions) + 1 entries, each 100000000 on entry; places no
// character has stay so.
void set_xml_pos_to_all_field_pos_li(uint32_t *reverse, uint32_t length, const uint32_t *positions);

// Runs the default-field classifiers, the field classifiers and the concept extractors on
// field texts, storing each run in the engine; 1.
int match_field_based_li_classifiers_li(li_engine *engine, const li_context *options, const li *set);

// One run of classifier (every classifier of the set when null) over a field text of
// nb_chars characters whose XML positions are positions; the results are stored in the
// engine. 1; 0 when memory ran out.
int match_li_field_classifier(li_engine *engine, const char *field_text, uint32_t nb_chars, const uint32_t *positions,
                              const li_classifier *classifier, const li *set);

// Binds the lattice's XPath object (created when missing) to its document and parses xpath:
// 1; without a document raises " ti->nxml_doc is not set.\n" and gives 0.
int parse_str_nxml_xpath_li(const char *xpath, ti *lattice);

// Turns the stored field runs into lattice items (XML input only); 1.
int apply_field_based_li_classifier_results_li(ti *lattice, const li *set, const li_context *options,
                                               li_engine *engine);
