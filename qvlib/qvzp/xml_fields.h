// Two small services over XML documents. xml_field_map renames and merges fields: the text
// under source element names of one doc_xml becomes (field, text) tags of another, with a
// default text for fields no source fills. txt_parser reads a document file as plain text:
// the text and CDATA nodes of an ".xml"/".XML" file through libxml2's streaming reader
// (no entity substitution, no DTD, no network), any other file unchanged.
#pragma once

#include <cstdint>

#include "qvzp/xml_doc.h"

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct hash_string;

struct xml_field_map {
    uint32_t field_count;       // target fields
    d_strings *field_names;     // target names in order of creation
    hash_string *field_index;   // target name -> position
    dl_tab *source_counts;      // per target, the number of its sources
    dp_tab *source_lists;       // per target, a d_strings of source element names in order of addition
    dp_tab *source_sets;        // per target, a hash_string of its source names
    d_strings *defaults;        // per target, its default text ("" when never set)
};

// Per-thread scratch of apply_xml_field_map.
struct xml_field_map_engine {
    d_string *scratch;   // capacity 1024
};

// Kept so that callers can hold a parser and a context; they carry no settings.
struct txt_parser {
    int32_t unused;   // 0
};
struct txt_parser_context {
    int32_t unused;   // 0
};

// Field maps. init_ gives null when memory ran out.
xml_field_map *init_xml_field_map();
void free_xml_field_map(xml_field_map *map);   // null passes
xml_field_map_engine *init_xml_field_map_engine();
void free_xml_field_map_engine(xml_field_map_engine *engine);   // null passes
// Creates the field when new, then adds the source unless the field has it (names compared
// exactly). 1, or 0 when memory ran out.
int add_field_xml_field_map(xml_field_map *map, const char *source, const char *field);
// Creates the field when new, then sets or replaces its default text. 1, or 0 (memory).
int set_default_value_xml_field_map(xml_field_map *map, const char *field, const char *text);
// Clears output, then for each field in order of creation adds one tag per source whose
// text in input (get_element_data_doc_xml) is not empty; a field that got none gets one tag
// with its default text, or nothing when its default is empty. The tags live in the
// output's table only (no top). Parsed flag 1. 1, or 0 when memory ran out.
int apply_xml_field_map(const xml_field_map *map, const doc_xml *input, doc_xml *output, xml_field_map_engine *engine);

// Text of files. init_ gives null when memory ran out.
txt_parser *init_txt_parser();
void free_txt_parser(txt_parser *parser);
txt_parser_context *init_txt_parser_context();
void free_txt_parser_context(txt_parser_context *context);
// output becomes the text of the file at path: for the extension (after the last ".")
// exactly "xml" or "XML", the value of every text and CDATA node followed by " \n\n";
// otherwise the file as it is, carriage returns removed. 0, or -1 when the file cannot be
// opened or read, or libxml2 cannot read it (output then holds what was read so far).
int parse_file_txt_parser(d_string *output, const char *path);
