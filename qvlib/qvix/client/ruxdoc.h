// ruxdoc: a document an embedding program hands to the index handler, as a URL and either a
// ready XML text or named fields that become one <RUXXML> element per field, each value in a
// CDATA section; ruxdoc_list: the documents of one update, one per URL. A document and a list
// belong to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct d_string;
struct d_strings;

constexpr uint32_t RUXDOC_XML_SIZE = 512;   // room of the ready XML text at creation

struct ruxdoc {
    d_string *url;
    d_string *xml;           // ready XML text; when not empty it is the content, used unchanged
    d_strings *names;        // field names, in order of first setting
    d_strings *values;       // parallel to names
    uint32_t nb_fields;
};

struct ruxdoc_list {
    std::vector<ruxdoc *> docs;                         // owned, in order of first addition
    uint32_t nb_docs;
    std::unordered_map<std::string, uint32_t> by_url;   // URL -> position in docs
};

// ---------------------------------------------------------------- names and values
// 1 when name is an XML name without a colon, in well-formed UTF-8 (a letter or '_' first,
// then those, digits, '-', '.' and the combining marks XML allows), so that it can stand as
// an element name and as a field of the collection configuration; 0 otherwise (empty, null).
int is_field_name_ruxdoc(const char *name);
// 1 when text holds no CR and no LF (a null text passes): what may go on one command line.
int is_one_line_ruxdoc(const char *text);

// ---------------------------------------------------------------- document
ruxdoc *init_ruxdoc();            // empty; null when memory ran out
void free_ruxdoc(ruxdoc *doc);    // null passes
void clear_ruxdoc(ruxdoc *doc);   // URL, XML text and fields emptied
// A new document with the URL and the fields copied and an empty XML text; null when memory
// ran out.
ruxdoc *clone_ruxdoc(const ruxdoc *doc);

// Each setter gives 1, or 0 with the document unchanged: a URL holding CR or LF (it goes on a
// command line), a field name that is not a valid one, no memory.
int set_url_ruxdoc(ruxdoc *doc, const char *url);
const char *get_url_ruxdoc(const ruxdoc *doc);   // borrowed; "" when none
int set_xml_ruxdoc(ruxdoc *doc, const char *url, const char *xml);   // the ready XML text and the URL
// Replaces the value of the first field whose name equals name without regard to ASCII letter
// case (the stored name is kept), or appends a field.
int set_field_ruxdoc(ruxdoc *doc, const char *name, const char *value);

uint32_t get_nb_fields_ruxdoc(const ruxdoc *doc);
// Borrowed until the document changes; null when index is not below the number of fields.
const char *get_field_name_ruxdoc(const ruxdoc *doc, uint32_t index);
const char *get_field_by_id_ruxdoc(const ruxdoc *doc, uint32_t index);
// The value of the first field of that name (ASCII letter case ignored), null when none.
const char *get_field_by_name_ruxdoc(const ruxdoc *doc, const char *name);

// The document's content into text (replaced): the ready XML text when it is not empty, else
// "<RUXXML>", "<name><![CDATA[value]]></name>" per field in order, "</RUXXML>". A "]]>" inside
// a value is split across two CDATA sections so that the value comes back whole. 1, or 0 when
// text could not grow.
int to_xml_ruxdoc(d_string *text, const ruxdoc *doc);

// ---------------------------------------------------------------- list
ruxdoc_list *init_ruxdoc_list();               // empty; null when memory ran out
void free_ruxdoc_list(ruxdoc_list *list);      // frees the documents; null passes
void clear_ruxdoc_list(ruxdoc_list *list);     // frees the documents
// The list takes doc: a document whose URL is already in the list replaces (and frees) the
// earlier one at its position, any other is appended; the very document already held stays as
// it is. 1, or 0 when memory ran out (doc then freed too, so the caller never owns it after
// the call).
int add_doc_ruxdoc_list(ruxdoc_list *list, ruxdoc *doc);
uint32_t get_nb_docs_ruxdoc_list(const ruxdoc_list *list);
ruxdoc *get_doc_ruxdoc_list(const ruxdoc_list *list, uint32_t index);   // borrowed; null when out of range
