// rux_doc: a document that a program builds itself, token by token, instead of handing a
// file to a parser: one token list per std type of the collection configuration, a URL, an
// info text, dates, a sort key, coordinates and Boolean terms. The index build reads it
// through its doc_o slots like any other document. One document belongs to one thread.
#pragma once

#include <cstdint>

struct coll_context;
struct d_string;
struct d_strings;
struct doc_o;
struct rux_alph;
struct rux_context;
struct rux_engine;

// Token kinds of a record.
constexpr int32_t RUX_DOC_TOKEN_BOOLEAN = 0;
constexpr int32_t RUX_DOC_TOKEN_REGULAR = 1;   // a regular or alternate token

// One token record, 16 bytes.
struct rux_token_record {
    uint32_t position;
    int32_t kind;          // RUX_DOC_TOKEN_*
    int32_t context;       // context number
    int32_t text_offset;   // where the token's text starts in the field's texts
};
static_assert(sizeof(rux_token_record) == 16);

// The tokens of one std type.
struct rux_field {
    d_string *texts;             // each token's text and a zero byte, in the order added
    int32_t text_length;         // bytes used in texts
    rux_token_record *records;   // grown to twice the needed room when full
    int32_t records_room;
    int32_t nb_tokens;
    d_string *concordance;       // scratch of getConcordance_rux_doc
    int32_t cursor;              // next record to put into a token context
};

struct rux_doc {
    int32_t use_count;           // 0: one holder
    rux_field **fields;          // field i belongs to std type i
    int32_t nb_fields;
    d_string *url;
    d_string *info;
    int32_t date;
    int32_t to_date;             // QV_NONE when cleared
    int32_t int_sorter;
    float x_coord, y_coord, z_coord;
    int32_t current_field;       // the field the doc_o slots read
    d_strings *field_names;      // std type names, by field number
    d_strings *boolean_terms;
    int32_t nb_boolean_terms;
    rux_alph *alph;              // word table of the builder that reads it; not owned
    d_string *scratch;           // a token's text while it is looked up
};

// ---------------------------------------------------------------- fields
rux_field *init_rux_field();                     // null when no memory
void clear_rux_field(rux_field *field);          // no tokens, no texts, cursor 0
void rm_rux_field(rux_field *field);             // null passes
// Appends one record and its text; 1, or 0 when no memory.
int add_token_rux_field(rux_field *field, uint32_t position, int32_t kind, int32_t context, const char *text);
// Orders the records by position, at equal positions regular tokens before Boolean terms,
// otherwise keeping their order.
void sort_tokens_rux_field(rux_field *field);
int copy_rux_field(rux_field *target, const rux_field *source);   // 1, or 0 when no memory
const char *get_token_text_rux_field(const rux_field *field, int32_t record);   // borrowed

// ---------------------------------------------------------------- document
// One empty field per std type of the configuration; null when no memory.
rux_doc *init_rux_doc(const coll_context *configuration);
// Empties the fields, URL, info and Boolean terms; date 0, end date QV_NONE, current field
// 0. Sort key and coordinates stay.
void clear_rux_doc(rux_doc *doc);
// With a use count above 0 it is decremented; otherwise everything is freed.
void rm_rux_doc(rux_doc *doc, int32_t owner);

int set_url_rux_doc(rux_doc *doc, const char *url);     // 1, or 0 when no memory
int set_info_rux_doc(rux_doc *doc, const char *info);
void set_date_rux_doc(rux_doc *doc, int32_t date);
void set_to_date_rux_doc(rux_doc *doc, int32_t date);
void set_int_sorter_rux_doc(rux_doc *doc, int32_t value);
void set_x_coord_rux_doc(rux_doc *doc, double x);
void set_y_coord_rux_doc(rux_doc *doc, double y);
void set_z_coord_rux_doc(rux_doc *doc, double z);
// Copies a whole field into field number i; 1, or 0 for a number out of range or no memory.
int set_field_rux_doc(rux_doc *doc, int32_t i, const rux_field *field);
// What the builder sets before reading: the field the doc_o slots read and its word table.
void set_current_field_rux_doc(rux_doc *doc, int32_t i);
void set_alph_rux_doc(rux_doc *doc, rux_alph *alph);

// Adding tokens: the field name is a std type name; any other raises "invalid field
// name\n" (code 0) and gives 0. Each gives 1 when the token was added.
// At the last token's position + 1 in its context (position 0, context 0 in an empty field).
int append_regular_token_rux_doc(rux_doc *doc, const char *field, const char *text);
// At the last token's position and context.
int append_alternate_token_rux_doc(rux_doc *doc, const char *field, const char *text);
// At position 0 of a new context, the last token's + 1 (0 in an empty field).
int append_regular_token_to_new_context_rux_doc(rux_doc *doc, const char *field, const char *text);
// A known field gets the standard Boolean term of the value at position 0, context 0;
// whatever the field, its Boolean term joins the document's. Raises nothing; 0 when the
// value is only white space.
int append_boolean_token_rux_doc(rux_doc *doc, const char *field, const char *value);
// A token at exactly that place; as_boolean: the text is a Boolean value, the field's
// standard Boolean term is added and its Boolean term joins the document's.
int add_token_rux_doc(rux_doc *doc, const char *field, const char *text, uint32_t position, int32_t context,
                      int32_t kind, int as_boolean);
// Every Boolean term of the document, in order, into its info field, each at that field's
// token count, context 0, kind Boolean. 1, or 0 when no memory.
int add_boolean_terms_to_info_field_rux_doc(rux_doc *doc);
int32_t get_info_field_rux_doc(const rux_doc *doc);     // the first field with tokens, else 0

// ---------------------------------------------------------------- doc_o
constexpr int32_t RUX_DOC_KIND = 894307342;
doc_o *init_doc_o_rux_doc();                 // the slots filled, no document; null when no memory
doc_o *to_doc_o_rux_doc(rux_doc *doc);        // wraps the document; null when no memory
void rmO_rux_doc(doc_o *doc);                 // releases the document with tag 0 and frees the doc_o

// A context is a run of the current field's records sharing one context number or, when
// the context's level is 0 or below, all of them. Null when there is none (or no word table).
rux_context *getFirstContext_rux_doc(doc_o *doc, rux_context *context, rux_engine *engine);
rux_context *getNextContext_rux_doc(doc_o *doc, rux_context *context, rux_engine *engine);
const char *getUrl_rux_doc(doc_o *doc);       // only from the first field with tokens, else null
const char *getInfo_rux_doc(doc_o *doc);
int32_t getType_rux_doc(doc_o *doc);          // the current field number
int32_t getDate_rux_doc(doc_o *doc);
int32_t getToDate_rux_doc(doc_o *doc);
int32_t getIntSorter_rux_doc(doc_o *doc);
float getXCoord_rux_doc(doc_o *doc);
float getYCoord_rux_doc(doc_o *doc);
float getZCoord_rux_doc(doc_o *doc);
// The current field's regular tokens in record order, each followed by one blank.
const char *getConcordance_rux_doc(doc_o *doc);
const char *getWildcardText_rux_doc(doc_o *doc);   // no text: null
