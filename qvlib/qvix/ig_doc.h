// ig_doc: one source document as the collections hand it to an index build. A document
// parser fills its doc_xml; against the collection configuration it then yields the URL, the
// info text ("name=value" lines), dates, int fields, coordinates, access control and sort
// key, and one indexing unit per std type with text: the unit text (the document's Boolean
// terms added to the first unit), the concordance and the wildcard text. Each unit is cut
// into contexts (the whole unit, or one sentence each at context levels above 0) whose
// tokens get word-table ids and a Boolean flag.
//
// Boolean terms are words of the unit text: "xybt-" (or "stbt-" for a std field that is
// also a Boolean field) + field + "-" + each value byte as "x" and its decimal code, so any
// value survives tokenising and the case rule; the display form decodes it back.
//
// A collection makes one ig_doc and reuses it for every document of its walk: one thread.
#pragma once

#include <cstdint>

struct coll_context;
struct d_string;
struct dl_tab;
struct doc_o;
struct doc_xml;
struct ltk_engine;
struct rux_alph;
struct rux_context;
struct rux_engine;
struct sentence_tkzo;
struct sentence_token;
struct token;
struct tokenizer_o;

struct ig_doc {
    uint32_t type_count;                 // std types of the configuration, copied by the collection
    int32_t current_type;                // std type of the current unit
    uint32_t next_type;                  // of the next unit; 0: the next request reads a new document
    tokenizer_o *tokenizer;              // shared, one use taken
    token *word_token;                   // from the tokenizer's getToken
    sentence_tkzo *sentence_tokenizer;   // shared, set by the collection with one use taken
    sentence_token *sentence;            // the collection makes it for this document
    rux_alph *alph;                      // word table of the index being built, borrowed
    doc_xml *xml;                        // owned; refilled by every parse
    coll_context *context;               // borrowed; set when a document has been parsed
    int32_t fresh;                       // 1 from a parse until its first non-empty unit is out
    int32_t date;
    int32_t to_date;
    d_string *text;                      // the current unit's text
    d_string *info;
    d_string *url;
    d_string *concordance;
    d_string *wildcard_text;             // of every unit of the document so far
    int32_t int_sorter;
    dl_tab *int_fields;                  // value of the i-th int field at i
    int32_t nb_int_fields;
    int32_t auth_type;
    d_string *auth;
    // Scratch of the derivations and contexts, kept for the next document.
    d_string *scratch;
    d_string *piece;
    d_string *term;
    ltk_engine *sentence_engine;         // made on the first sentence walk
};

// Life cycle. init_ takes one use of the tokenizer and makes the token record, an empty
// doc_xml, the strings and the int table; null when memory ran out (nothing kept).
ig_doc *init_ig_doc(tokenizer_o *tokenizer);
// Releases the token and the tokenizer's use, the sentence token and tokenizer when set, the
// doc_xml and every string and table, then the record. Null passes.
void rm_ig_doc(ig_doc *doc, int32_t owner);
// Empties unit, info, concordance, wildcard and access texts and the int fields; current
// type, next type, access type and sort key to 0. The URL stays until set again.
void initialize_content_ig_doc(ig_doc *doc);

// Setters. The separator cuts Boolean values into terms; process-wide, ';' unless set at
// start-up before documents are read.
void set_url_ig_doc(ig_doc *doc, const char *text);   // null empties it
void set_type_ig_doc(ig_doc *doc, int32_t type);
void set_auth_ig_doc(ig_doc *doc, const char *text);
void set_authtype_ig_doc(ig_doc *doc, int32_t value);
void set_boolean_term_separator_ig_doc(char separator);
char get_boolean_term_separator_ig_doc();
doc_xml *get_xml_doc_ig_doc(ig_doc *doc);

// Writes the term of the value's length bytes, white space (isspace) trimmed at both ends.
// 1, or 0 (out emptied) when the value is only white space.
int get_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length);
// The same with "stbt-", trimming only the space character.
int get_std_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length);
// Writes "field:value" of a coded term: 1 for "xybt-", 2 for "stbt-", 0 with out emptied
// for any other text.
int get_boolean_string_ig_doc(d_string *out, const char *term);
