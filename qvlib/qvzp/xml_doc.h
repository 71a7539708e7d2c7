// doc_xml: the small XML document the document parsers of index building, the categoriser
// and the concept inputs read: a tree of tag elements (attributes, children) and data
// elements (text), plus a flat table of every element, which alone owns them. Filled by
// the own parser (xml_parser.h), the libxml2 reader (xml_libxml2.h), the field map
// (xml_fields.h) or by hand. options_xml says which tags are structure. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/string_pools.h"

struct d_string;
struct dp_tab;
struct hash_string;
struct llist_xml;

constexpr int32_t ELEMENT_XML_TAG = 0;    // a tag element: name, attributes, children
constexpr int32_t ELEMENT_XML_DATA = 1;   // a data element: some text

// An attribute: name (always lower case) and value.
struct attr_xml {
    d_string *name;    // lower-cased when set
    d_string *value;
};

struct element_xml {
    int32_t type;              // ELEMENT_XML_TAG or ELEMENT_XML_DATA
    d_string *name;            // as written; empty for data elements made from text
    uint32_t attr_count;
    dp_tab *attrs;             // attr_xml records in order of appearance, owned; null until the first
    hash_string *attr_index;   // attribute name -> position; null while there are few attributes
    d_string *data;            // the text of a data element
    uint32_t child_count;
    dp_tab *children;          // child elements in document order, not owned; null until the first
};

struct options_xml {
    int32_t require_header;       // 1 (default): a document must begin with an XML header
    hash_string *ignore_tags;     // lower-case tag names treated as text
    int32_t restrict_flag;        // 1 once a restrict tag was added
    hash_string *restrict_tags;   // lower-case tag names that alone count as structure
};

struct doc_xml {
    uint32_t attr_count;          // attributes of the XML header
    dp_tab *attrs;                // header attr_xml records in order, owned
    hash_string *attr_index;      // header attribute name -> position
    element_xml *top;             // the document element, or null
    uint32_t element_count;
    dp_tab *elements;             // every element, owned: after its descendants (own parser)
                                  // or before them (libxml2 reader)
    const options_xml *options;   // borrowed: the options of the last parse, or null
    int32_t parsed;               // 1 after a parse or a field-map application, 0 after clear
    ds_engine *strings;           // scratch strings of the parsers
    llist_xml *tokens;            // the tokens of the last own parse, reused
    // Elements and attributes a clear gave back, for the next parse to take instead of
    // allocating each again, in the order they were given back: entries next to count of
    // each table; owned, in no tree, emptied when taken.
    uint32_t spare_element_next;
    uint32_t spare_element_count;
    dp_tab *spare_elements;
    uint32_t spare_attr_next;
    uint32_t spare_attr_count;
    dp_tab *spare_attrs;
};

// Documents. init_ gives null only when memory ran out (already reported).
doc_xml *init_doc_xml();
void free_doc_xml(doc_xml *doc);    // every element of the table, header attributes, tables; null passes
// Frees the elements and header attributes, top null, parsed 0, token list emptied; the
// tables, the string pool and the token buffer stay for the next parse, and so do the
// elements and attributes themselves, emptied, unless their texts had grown large.
void clear_doc_xml(doc_xml *doc);
// An element or attribute as init_element_xml / init_attr_xml give it, taken from those the
// document's clears kept when there is one; not in the document until added. Null only
// when memory ran out.
element_xml *new_element_doc_xml(doc_xml *doc);
attr_xml *new_attr_doc_xml(doc_xml *doc);
element_xml *get_doc_top_xml(const doc_xml *doc);               // borrowed; null when none
void set_doc_top_xml(doc_xml *doc, element_xml *element);       // the element must be in the table to be freed
uint32_t num_elements_doc_xml(const doc_xml *doc);
element_xml *get_element_doc_xml(const doc_xml *doc, uint32_t i);  // borrowed; null out of range
// Appends to the table, which takes ownership: the position, or -1 (nothing changed) for a
// null argument or when memory ran out.
int32_t add_element_doc_xml(doc_xml *doc, element_xml *element);
uint32_t num_attr_doc_xml(const doc_xml *doc);
attr_xml *get_attr_id_doc_xml(const doc_xml *doc, uint32_t i);          // borrowed; null out of range
attr_xml *get_attr_name_doc_xml(const doc_xml *doc, const char *name);  // exact lookup (lower case); null when absent
int32_t add_attr_doc_xml(doc_xml *doc, attr_xml *attribute);   // as add_element_doc_xml; the doc owns it after
// A tag element named name whose only child is a data element holding text; both join the
// table (tag first), the tag becomes the last child of the top element when there is one.
// 1, or 0 (document unchanged) when memory ran out.
int add_tag_doc_xml(doc_xml *doc, const char *name, const char *text);

// Reading text. out is emptied, then gets the data of the direct data children of every
// element named name (ASCII case ignored; "all" exactly: every element), in table order,
// with separator (when not null) between texts. 1, or 0 when out could not grow.
int get_element_data_doc_xml(d_string *out, const doc_xml *doc, const char *name);
int get_element_data_with_separator_doc_xml(d_string *out, const doc_xml *doc, const char *name,
                                            const char *separator);
// Field i of the table: name_out its name, text_out the data of each direct data child
// followed by "\n"; 1, or 0 when i is not below the element count (outputs untouched) or
// an output could not grow.
int get_field_doc_xml(const doc_xml *doc, d_string *name_out, d_string *text_out, uint32_t i);

// Printing on standard output, nothing escaped: the header line, then the top element
// (print_doc_xml; the header alone without a top) or every element of the table at depth 0.
void print_doc_xml(const doc_xml *doc);
void print_all_elements_doc_xml(const doc_xml *doc);

// Elements. init_ gives a tag element with empty name and data, or null (memory).
element_xml *init_element_xml();
void free_element_xml(element_xml *element);   // name, data, attributes, tables; not the children; null passes
int32_t get_element_type_xml(const element_xml *element);
void set_element_type_xml(element_xml *element, int32_t type);
const char *get_element_name_xml(const element_xml *element);   // borrowed
int set_element_name_xml(element_xml *element, const char *name); // replaces it; 1, or 0 (memory)
const char *get_element_data_xml(const element_xml *element);   // borrowed
int set_element_data_xml(element_xml *element, const char *data); // replaces it; 1, or 0 (memory)
uint32_t num_children_element_xml(const element_xml *element);
element_xml *get_child_id_element_xml(const element_xml *element, uint32_t i);  // borrowed; null out of range
int32_t add_child_element_xml(element_xml *parent, element_xml *child);  // position, or -1 (null, memory)
uint32_t num_attr_element_xml(const element_xml *element);
attr_xml *get_attr_id_element_xml(const element_xml *element, uint32_t i);         // borrowed; null out of range
attr_xml *get_attr_name_element_xml(const element_xml *element, const char *name); // exact (lower case); null when absent
// Appends and indexes the attribute, which the element then owns: the position, or -1
// (nothing changed, still the caller's) for a null argument or when memory ran out.
int32_t add_attr_element_xml(element_xml *element, attr_xml *attribute);
void print_element_xml(const element_xml *element, uint32_t depth);  // the subtree, 2 × depth spaces in
void write_element_xml(FILE *out, const element_xml *element, uint32_t depth);  // the same into out

// Attributes. init_ gives empty name and value, or null (memory).
attr_xml *init_attr_xml();
void free_attr_xml(attr_xml *attribute);                           // null passes
int set_attr_name_xml(attr_xml *attribute, const char *name);      // stored lower-cased; 1, or 0 (memory)
int set_attr_value_xml(attr_xml *attribute, const char *value);    // 1, or 0 (memory)
const char *get_attr_name_xml(const attr_xml *attribute);          // borrowed
const char *get_attr_value_xml(const attr_xml *attribute);         // borrowed

// Options. init_ gives require header 1, empty sets, or null (memory). Setters do nothing
// on null options.
options_xml *init_options_xml();
void free_options_xml(options_xml *options);     // null passes
void clear_options_xml(options_xml *options);    // back to the state of init_
void set_require_header_options_xml(options_xml *options, int32_t value);
int32_t get_require_header_options_xml(const options_xml *options);   // 0 for null options
void add_ignore_tags_options_xml(options_xml *options, const char *tag);    // lower-cased
void add_restrict_tags_options_xml(options_xml *options, const char *tag);  // lower-cased; restrict flag 1
// 1 when a tag of that name (ASCII case ignored) is treated as text: with restrict tags,
// every tag not among them; otherwise the ignore tags. 0 for null options.
int get_ignore_tags_options_xml(const options_xml *options, const char *name);
