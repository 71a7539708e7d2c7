// general_document: the document kind of the general, flat-file and bundle collections. A
// parser (general_document_parsers.h) turns one source document into simple XML in the
// record's XML record; the collection configuration then says which elements make the text
// of each type, which give Boolean terms ("xybt-"/"stbt-" strings, also read by the document
// table, updates by URL and the index-server client) and which the information lines. One
// source document is presented once per configured type. No locks: one pass, one thread.
#pragma once

#include <cstdint>

struct alph_o;
struct charset_tkize;
struct collection_context;
struct d_string;
struct dl_tab;
struct doc_xml;
struct document_o;
struct index_token;
struct token;
struct tokenizer_o;

constexpr uint64_t GENERAL_DOCUMENT_TEXT_SIZE = 100;      // initial room of the current text
constexpr uint64_t GENERAL_DOCUMENT_INFO_SIZE = 1000;     // initial room of the information text
constexpr uint32_t GENERAL_DOCUMENT_BIGRAM_SIZE = 1000;   // initial room of the bigram codes

struct general_document {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    int32_t nb_types;              // types of the configuration; set by the collection
    int32_t current_type;          // type of the document now presented
    int32_t next_type;             // type to present next; 0: the next call reads a new source
    tokenizer_o *tokenizer;        // the collection's tokenizer; one use taken
    token *tok;                    // from the tokenizer's getToken
    doc_xml *xml;                  // the parsed simple XML of the current source document
    collection_context *context;   // set by the collection on every source document; not owned
    int32_t file_number;           // source document number (document-number callback), else 0
    int32_t date;                  // time stamp (time-stamp callback)
    d_string *text;                // the current text: the document text of the current type
    d_string *info;                // the information text: "name=value\n" lines
    int32_t bigram_switch;         // 1 from creation; non-zero: the tokens end with bigram codes
    int32_t bigram_count;          // bigram codes of the current text
    dl_tab *bigram_codes;          // the codes
    int32_t bigram_position;       // next code to hand out
    int32_t bigram_phase;          // 1 once the text tokens are exhausted and codes are handed out
    int32_t start_date;            // date range (flat-file collection only)
    int32_t end_date;
    // Scratch made once with the record, so that no document or token pays for it (owned).
    charset_tkize *bigram_cutter;  // the letters of the bigram words
    token *bigram_token;           // its cursor
    d_string *field_name;          // the field being read
    d_string *field_value;         // its element text; the source text while a parser runs
    d_string *term;                // the Boolean term being built; the converted source
};

// Life cycle.
// A new record over the tokenizer (one use taken, its token asked for), with its XML record,
// text (100), information (1000) and bigram table (1000); bigram switch 1. Null when memory
// ran out (nothing kept).
general_document *init_general_document(tokenizer_o *tokenizer);
// Gives the token back, releases the tokenizer with owner, frees everything and the record
// whatever its use count; null passes.
void rm_general_document(general_document *doc, int32_t owner);
void initialize_content_general_document(general_document *doc);   // text, information, types to 0

// Current type and its text.
void setType_general_document(general_document *doc, int32_t type);
void update_current_text_general_document(general_document *doc);   // rebuilds the text for the current type
// The text of one type from the XML record into out (cleared first): the standard fields'
// texts, each followed by a blank, their standard Boolean terms when the field is also a
// Boolean field, and for type 0 the Boolean terms of every Boolean field. Element texts are
// read with the three entities the converters write (&amp; &lt; &gt;) decoded. 1, or 0 when
// out could not grow.
int get_current_text_general_document(const collection_context *context, int32_t type, const doc_xml *xml,
                                      d_string *out);
// Rebuilds the information text: "url=" path "\n" when a path is given, then "name=" and the
// tag-free (and entity-decoded) text of each information field, cut to the configuration's
// maximum information size, "\n".
void putInfo_general_document(general_document *doc, const char *path);

// Boolean terms. Each: 1 when the value holds a character that is not trimmed (out holds the
// term), else 0 (out emptied).
// "xybt-" field "-" then "x%d" per value byte, C-library white space trimmed both ends.
int get_boolean_term_general_document(d_string *out, const char *field, const char *value);
// "stbt-" ... with only the blank (32) trimmed.
int get_std_boolean_term_general_document(d_string *out, const char *field, const char *value);
// "xybt-" ... with only the blank (32) trimmed.
int get_boolean_term_general_document_old(d_string *out, const char *field, const char *value);
// Decodes an "xybt-" term into "field:value"; out empty for any other text. Decoding stops at
// the first character that is neither a digit nor "x", and at the end.
void get_boolean_string_general_document(d_string *out, const char *term);
// Decodes only the value of an "xybt-" term, each byte lower-cased when lower is non-zero;
// out empty for any other text.
void get_original_boolean_string_general_document(d_string *out, const char *term, int32_t lower);

// Callbacks of the configuration.
int32_t time_stamp_general_document(general_document *doc, const char *unused);   // "pdate=" in the information, or 0
int32_t get_document_id_general_document(general_document *doc, int32_t count);           // count
int32_t get_document_external_id_general_document(general_document *doc, int32_t count);  // count
// The number (as atol) after the first information line "field=..."; 0 for a null or empty
// field or no such line.
int32_t get_number_from_info_field_general_document(general_document *doc, const char *field);

// Access.
doc_xml *get_xml_doc_general_document(general_document *doc);   // borrowed
// 0 when the first n bytes of a and b are equal ignoring ASCII case (n = 0 gives 0), else 1.
int xstrncmp(const char *a, const char *b, uint64_t n);

// Tokens: the current text's tokens (lower-cased in place at the first), then, while the
// bigram switch is on, one "__c%d" token per pair of consecutive words. The index token is
// filled (field = file number, is_boolean 1 for "xybt" texts) and returned, or null at the end.
index_token *first_chunk_token_general_document(document_o *document, index_token *it, alph_o *alph);
index_token *next_chunk_token_general_document(document_o *document, index_token *it, alph_o *alph);

// The document object (kind tag DOCUMENT_O_GENERAL) over the record; null when memory ran out.
document_o *init_document_o_general_document(general_document *doc);   // the slots filled
document_o *general_document_to_document_o(general_document *doc);     // and the tag and object set
