// nxml_fields: an nxml document seen as a set of fields. A field is every element of a name
// and its value the text of that element; the queries collect it as one string (single
// spaces between pieces) or as a list, optionally with the source offset of every output
// byte, the source spans of a caller's tokenizer's tokens (anchors), separator and marker
// strings and the tags of chosen elements. "all" stands for the whole document. Also an
// existence test, two printers, element lists and a translator to a flat field document.
// The categoriser, the rule language and the path queries (nxml_xpath.h) rely on these rules.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct dt_ntree_node;
struct hash_string;
struct nxml_doc;
struct nxml_engine;
struct tokenizer_o;

// A node's name, borrowed: "" for a null node or one without a name (a data node).
const char *get_node_name_nxml_fields(const dt_ntree_node *node);

// Every query starts at the root element and answers 1 when it wrote something, else 0.
// Any argument may be null or 0. Positions: entry i of the position table is the source
// offset of output byte i, *nb_positions the number written (recorded only when both are
// given). Anchors: pairs (start, end) at entries 2i and 2i + 1, appended at *nb_anchors,
// which grows by one per pair and is never reset here. A tokenizer is used only with an
// anchor table. A tag set holds element names whose tags are written into the text.

// The one query behind the thin entries below. whole_doc: with the name "all", the whole
// document's text when no element is named "all". With a parent name only elements of the
// name directly inside an element of the parent name are collected. Without a text output
// the pieces go to the list (no spaces, separators, markers or positions).
int get_field_data_with_char_pos_nxml_internal(d_string *out, nxml_doc *doc, const char *name,
                                               const char *attr_name, const char *attr_value,
                                               uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                               dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                               int whole_doc, const char *parent, d_strings *list,
                                               uint32_t *nb_list, const char *marker, const char *separator);

int get_field_data_nxml(d_string *out, nxml_doc *doc, const char *name);
// The attribute filter needs both a name and a value; a name alone filters nothing.
int get_field_data_with_attr_nxml(d_string *out, nxml_doc *doc, const char *name, const char *attr_name,
                                  const char *attr_value);
int get_field_data_with_char_pos_nxml(d_string *out, nxml_doc *doc, const char *name, const char *attr_name,
                                      const char *attr_value, uint32_t *nb_anchors, dl_tab *anchors,
                                      uint32_t *nb_positions, dl_tab *positions, tokenizer_o *tokenizer,
                                      hash_string *tags, int whole_doc);
int get_field_data_with_char_pos_and_separator_nxml(d_string *out, nxml_doc *doc, const char *name,
                                                    const char *attr_name, const char *attr_value,
                                                    uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                                    dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                                    int whole_doc, const char *separator);
int get_field_data_with_char_pos_and_anchors_nxml(d_string *out, nxml_doc *doc, const char *name,
                                                  const char *attr_name, const char *attr_value,
                                                  uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                                  dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                                  int whole_doc, const char *marker, const char *separator);
int get_field_data_with_parent_nxml(d_string *out, nxml_doc *doc, const char *name, const char *parent);
// The number of list entries when something was found, else 0.
uint32_t get_all_field_data_with_parent_nxml(d_strings *list, nxml_doc *doc, const char *name,
                                             const char *parent);
// Clears out and takes the k-th data piece (from 1) of collected elements along one path
// from the root; 0 with out empty when there are fewer. k = 0 takes every piece.
int get_nth_occurrence_field_data_nxml(d_string *out, nxml_doc *doc, const char *name, uint32_t k);

// 1 when an element of the name exists (with the attribute when a name is given, and with
// exactly that value when a value is given too); else 0.
int is_field_exists_nxml(nxml_doc *doc, const char *name, const char *attr_name, const char *attr_value);

// Printing, nothing escaped: the element with its attributes, its data children each on a
// line, then its element children the same way. The scratch strings may be null.
void print_nxml_element(d_string *out, nxml_doc *doc, dt_ntree_node *element, d_string *scratch,
                        d_string *scratch2);
int print_field_nxml(d_string *out, nxml_doc *doc, const char *name);   // 1 when one was printed

// Element lists into a dp_tab of dt_ntree_node pointers with its count. The first resets
// the count and takes every element of the name in pre-order (the root included); the
// second appends from the given element on. get_all_children appends every node below the
// element in pre-order, a data node as a null entry. Each answers the count.
uint32_t get_all_elements_by_name_nxml(dp_tab *table, uint32_t *count, const char *name, nxml_doc *doc);
uint32_t get_all_elements_by_name_nxml_internal(dp_tab *table, uint32_t *count, const char *name, nxml_doc *doc,
                                                dt_ntree_node *element);
uint32_t get_all_children_nxml(dp_tab *table, uint32_t *count, dt_ntree_node *element, nxml_doc *doc);

// The field walk started at one element with every element of its subtree collected: the
// text of the path queries. Output, list, tables and position count are reset first.
// 1 when something was written.
int get_subtree_data_with_char_pos_nxml(d_string *out, nxml_doc *doc, dt_ntree_node *element,
                                        uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                        dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                        d_strings *list, uint32_t *nb_list, const char *marker,
                                        const char *separator);

// Rewrites an XML text into a flat field document "<xml>\n<target>text</target>\n...</xml>\n"
// by a mapping file of lines SOURCE[,ATTRIBUTE[,VALUE]]:TARGET[,TARGET...] (VALUE
// "__PRESENT__" when left out, "__ABSENT__" for elements without the attribute). The text
// written between target tags has "<", ">" and "&" escaped (references kept as written in
// character data), so that no element text can open or close a field. 1, or 0 when the
// text does not parse or the mapping file does not open.
int translate_xml_format_nxml(d_string *out, const char *xml, const char *mapping_path, nxml_engine *engine);
// The same over a mapping text already read (the file's lines); used by the above.
int translate_xml_format_with_mapping_nxml(d_string *out, const char *xml, const char *mapping,
                                           nxml_engine *engine);
