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

#include "qvix/index/ig_doc_terms.h"   // the Boolean-term names documents are indexed under

struct coll_context;
struct d_string;
struct dl_tab;
struct doc_o;
struct doc_xml;
struct ltk_engine;
struct rux_alph;
struct rux_text_pieces;
struct rux_build_word_cache;
struct rux_context;
struct dsz_tab;
struct rux_engine;
struct sentence_tkzo;
struct sentence_token;
struct token;
struct tokenizer_o;

// Where a unit's tokens go, as they are cut, when the index build takes them straight to its
// postings: the context then holds no tokens. take gets each token's word-table id and
// Boolean flag in text order; it gives 1, or 0 to stop the walk (the reason raised).
struct ig_doc_token_sink {
    int (*take)(void *user, uint32_t term, int boolean);
    void *user;
};

// What reads a document's parse once its current unit is made.
constexpr int32_t IG_DOC_PARSE_READ = 0;         // anything: the next unit, a hook
constexpr int32_t IG_DOC_PARSE_DATES_READ = 1;   // the date and end-date fields only
constexpr int32_t IG_DOC_PARSE_UNREAD = 2;       // nothing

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
    dsz_tab *concordance_spans;          // start and length in the unit text of each value it takes
    uint64_t nb_concordance_spans;
    int32_t concordance_due;             // 1 while the concordance is not yet copied from its spans
    int32_t parse_after_unit;            // IG_DOC_PARSE_*: what reads the parse after the unit being made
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
    d_string *word;
    rux_build_word_cache *word_ids;      // ids of recent words of alph; forgotten when alph is set
    ltk_engine *sentence_engine;         // made on the first sentence walk in word mode
    uint32_t nb_parsed;                  // source documents parsed so far in the walk
    int32_t invalid_utf8;                // 1 once the current source document showed a byte that is not UTF-8
    uint32_t nb_invalid_utf8;            // source documents of the walk that did
    const ig_doc_token_sink *sink;       // borrowed; null: tokens go into the context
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

// Taken by the collection: one use of the sentence tokenizer (units are then cut into
// sentences at context levels above 0) and a sentence token for this document. 1, or 0
// when memory ran out (the document keeps no sentence tokenizer).
int set_sentence_tokenizer_ig_doc(ig_doc *doc, sentence_tkzo *sentence_tokenizer);
// A collection's document before its first walk: the configuration's field count, the
// build's word table and one use of the sentence tokenizer (null: none). 1, or 0 when memory
// ran out.
int set_up_for_collection_ig_doc(ig_doc *doc, const coll_context *context, rux_alph *alph,
                                 sentence_tkzo *sentence_tokenizer);
// A line document's dates: the configuration's date function, no end date, no sort key.
void line_dates_ig_doc(ig_doc *doc, const coll_context *context);

// ---------------------------------------------------------------- derivation
// Against doc->context, over the parsed document. Missing elements give empty values and
// empty values the configured defaults.
// Info text (one "name=value\n" line per info field, each value cut to the configuration's
// info limit unless it is 0; line breaks inside a value become blanks so that a value cannot
// forge another line), the int fields and, when both fields are named, the access text and
// type.
void set_info_ig_doc(ig_doc *doc);
// Unit text, concordance (line breaks as blanks; not for line types) and wildcard text (of
// wildcard types, accumulated over the document) of the current type: each field's values
// joined by the separator with one blank after, and the "stbt-" terms of a field that is
// also a Boolean field. While the document is fresh, the "xybt-" terms of every Boolean
// field (its default's term when its values make none) follow.
void update_current_text_ig_doc(ig_doc *doc);
// The same in two steps, so that a document's last unit can let its parse go in between:
// the unit text (the values' places kept), then the concordance from those places of it.
// Unless parse_after_unit is IG_DOC_PARSE_READ, the unit's last field, when it is one piece
// of data that nothing reads after it, takes that piece's buffer instead of a copy.
void update_unit_text_ig_doc(ig_doc *doc);
void update_concordance_ig_doc(ig_doc *doc);
// The concordance of the current unit, copied from the unit text's spans on first use (the
// unit text must then be as made: before its tokens are cut, which lowers it).
const char *get_concordance_ig_doc(ig_doc *doc);
// The date field's element data as a decimal number (0 when empty or not a number).
int32_t time_stamp_ig_doc(ig_doc *doc);
// The number after the first occurrence of the configuration's sort key ("name=") anywhere
// in the info text; 0 when absent or when no sort field is set.
int32_t int_sorter_ig_doc(ig_doc *doc);
// The value of the info line "name=..." (a line start only); 0 when absent or name is null
// or empty.
int32_t get_number_from_info_field_ig_doc(ig_doc *doc, const char *name);
float get_float_from_info_field_ig_doc(ig_doc *doc, const char *name);
// With the configuration's schemaless switch on: element names holding "STDXXX" become std
// types, "BLNXXX" std types and Boolean fields, "INFXXX" info fields.
void add_schemaless_field_ig_doc(ig_doc *doc);

// ---------------------------------------------------------------- unit sequence
// What a collection supplies to the walk over its units: how the next source document is
// read and parsed, and what it does around each unit.
struct ig_doc_source {
    // Parses the next source document into the doc's doc_xml and sets its URL when the
    // collection knows it: 1 parsed, 0 at the end of the collection, -1 when this document
    // could not be read (reported by the reader; the walk goes on with the next one).
    int (*read_next)(ig_doc *doc, void *arg) = nullptr;
    // Before a unit text of a type is built (the line document sets its line mode); may be null.
    void (*before_unit)(ig_doc *doc, int32_t type, void *arg) = nullptr;
    // After a parse, the date, end date and sort key as the collection sets them; null: the
    // configuration's time-stamp function (its sort-key function when set).
    void (*after_parse)(ig_doc *doc, void *arg) = nullptr;
    // 1 when after_parse reads the parse only through the configuration's date and sort-key
    // functions, as the walk's own values do: a large last value may then leave the parse.
    int32_t after_parse_as_configured = 0;
    void *arg = nullptr;
};
// Loads the next unit into the document: 1, or 0 at the end of the collection (and for a
// configuration without std types). Only the first unit of a source document carries its
// URL, info and field terms. A document whose URL is empty gets the URL "#<n>", n its
// place among the documents parsed in this walk, so that it stays a document of its own
// rather than continuing the one before it.
int next_unit_ig_doc(ig_doc *doc, coll_context *context, const ig_doc_source *source);

// ---------------------------------------------------------------- contexts
// The first context of the current unit: the whole unit text at context level 0, else its
// first sentence. The text is lower-cased by the index case rule (Boolean values kept),
// tokenized, and each token gets its word-table id (added when new) and its Boolean flag;
// it goes into the context, or to the document's sink when it has one.
// A whole unit is lowered in place (the unit text is lower-case afterwards), a sentence in
// a copy (the sentence walk reads the unit as written).
// A unit with a byte that begins no well-formed UTF-8 character marks its source document
// (invalid_utf8) and counts it once in nb_invalid_utf8; the text is tokenized as it stands
// (a UTF-8 tokenizer ends a word at such a byte).
// Null when the unit has no sentence, without a word table (reported) or when memory ran
// out.
rux_context *getFirstContext_ig_doc(doc_o *doc, rux_context *context, rux_engine *engine);
// The next sentence; null at level 0 (a unit is one context) and after the last sentence.
rux_context *getNextContext_ig_doc(doc_o *doc, rux_context *context, rux_engine *engine);
// The same walks for any document built on an ig_doc; lower 0 reads the text as written.
rux_context *first_context_ig_doc(ig_doc *doc, rux_context *context, rux_engine *engine, int lower);
rux_context *next_context_ig_doc(ig_doc *doc, rux_context *context, rux_engine *engine, int lower);

// ---------------------------------------------------------------- document object
// A doc_o of kind QV_IG_DOC_KIND around the document (which it then owns), every slot
// filled; null when memory ran out (the document stays the caller's).
doc_o *ig_doc_to_doc_o(ig_doc *doc);
doc_o *init_doc_o_ig_doc();   // the same slots over no document yet
void rmO_ig_doc(doc_o *doc);  // rm_ig_doc with owner 0, then the doc_o
const char *getUrl_ig_doc(doc_o *doc);
const char *getInfo_ig_doc(doc_o *doc);
int32_t getType_ig_doc(doc_o *doc);
int32_t getDate_ig_doc(doc_o *doc);
int32_t getToDate_ig_doc(doc_o *doc);
const char *getConcordance_ig_doc(doc_o *doc);
void dropConcordance_ig_doc(doc_o *doc);   // empties it; a large one's buffer goes
// The concordance as the unit text's spans, coded without being copied; 0 once it is copied
// (see rux_coll.h).
int getConcordancePieces_ig_doc(doc_o *doc, rux_text_pieces *pieces);
// Empties the unit text unless the context's walk goes on reading sentences of it; a large
// one's buffer goes.
void dropUnitText_ig_doc(doc_o *doc, const rux_context *context);
const char *getWildcardText_ig_doc(doc_o *doc);
int32_t getIntSorter_ig_doc(doc_o *doc);
float getXCoord_ig_doc(doc_o *doc);   // the info value of the configuration's coordinate fields
float getYCoord_ig_doc(doc_o *doc);
float getZCoord_ig_doc(doc_o *doc);
int32_t getIntField_ig_doc(doc_o *doc, int32_t i);   // 0 beyond the int fields
int32_t getAuthType_ig_doc(doc_o *doc);
const char *getAuth_ig_doc(doc_o *doc);

