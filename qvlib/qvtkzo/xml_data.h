// xml_data: a flat list of named fields taken from a small XML or SGML document, such as a
// question-and-answer entry (question, answer, topics, popularity) that summarisers read.
// The parser knows the document by its first tag, then takes every opening tag as a new
// field and the text up to the next closing tag as its text: no nesting, attributes or
// entities. Also the record's binary form and its question/answer print. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;

constexpr uint32_t XML_DATA_OFFSETS_ROOM = 100;   // first size of both offset tables
constexpr uint32_t XML_DATA_NAMES_ROOM = 1000;    // first capacity of names
constexpr uint32_t XML_DATA_TEXTS_ROOM = 10000;   // first capacity of texts

struct xml_data {
    int32_t nb_fields;       // fields 0 .. nb_fields - 1
    dl_tab *name_offsets;    // per field, the offset of its name in names; owned
    uint32_t names_len;      // bytes used in names
    d_string *names;         // the names, each NUL-terminated, one after another; owned
    dl_tab *text_offsets;    // per field, the offset of its text in texts; owned
    uint32_t texts_len;      // bytes used in texts
    d_string *texts;         // the texts, each NUL-terminated once closed; owned
};

// ---------------------------------------------------------------- life cycle
xml_data *init_xml_data();          // no fields; null when memory ran out
void free_xml_data(xml_data *x);    // the record, its strings and tables; null passes
void rm_xml_data(xml_data *x);      // the same operation

// ---------------------------------------------------------------- parsing
// Replaces the record's fields by those of the NUL-terminated document, which must begin
// with "<xml>", "<?xml", "<sgml>", "<document>" or "<qa>" (else no field and 0). 1 when a
// closing document tag ("</xml>", "</sgml>", "</document>", "</qa>") was reached, else 0;
// the fields found stay either way. An opening tag's name is the whole tag text, attributes
// included. 0 also when memory ran out (the fields added until then stay).
int parse_str_xml_data(xml_data *x, const char *document);
// Reads the whole file at path into buffer (or a buffer of its own when buffer is null) and
// parses it as parse_str_xml_data; a NUL in the file ends the document there. 0 when the
// file cannot be opened.
int parse_file_xml_data(xml_data *x, const char *path, d_string *buffer);

// ---------------------------------------------------------------- fields
// Index of the first field named exactly name, or QV_NONE.
uint32_t has_field_xml_data(const xml_data *x, const char *name);
// Text of the field (borrowed until the record changes), or null when index is not below
// nb_fields.
const char *get_field_text_xml_data(const xml_data *x, uint32_t index);
// Name of the field (borrowed), or null when index is not below nb_fields.
const char *get_field_name_xml_data(const xml_data *x, uint32_t index);
// Appends a field: name and text, each with its NUL, at the ends of names and texts (a text
// a parse left open is closed first). 1, or 0 when memory ran out (nothing added).
int add_field_xml_data(xml_data *x, const char *name, const char *text);
// "QUESTION: %s\n", "ANSWER: %s\n", "TOPICS: %s\n" and "POPULARITY: %s\n" with the texts
// of the fields question, answer, topics and popularity ("" for a missing one).
void display_xml_data(FILE *file, const xml_data *x);

// ---------------------------------------------------------------- files
// Record layout (little-endian, no header; layout drawn in xml_data.cpp). 1 when every
// byte was written, else 0.
int write_xml_data(FILE *file, const xml_data *x);
// A new record, or null after "Truncated question/answer record: ...", "Corrupt
// question/answer record: ..." (code 0) or when memory ran out.
xml_data *read_xml_data(FILE *file);
