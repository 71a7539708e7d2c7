// A document to route through an alert set: its text in one of four formats, turned into an
// XML document (the small model or the system's parser's) and matched with the set's
// categoriser. Input, engine and result are per thread; the set is only read.
#pragma once

#include <cstdint>

struct d_string;
struct doc_xml;
struct ealert;
struct mcatobj_engine;
struct mcatobj_result;
struct nxml_doc;
struct options_xml;

constexpr int32_t EALERT_FORMAT_TXT = 1;
constexpr int32_t EALERT_FORMAT_HTML = 2;
constexpr int32_t EALERT_FORMAT_XML = 3;
constexpr int32_t EALERT_FORMAT_PQD_HTML = 4;

struct ealert_input {
    int32_t use_doc_xml;      // 1: the small-model document is parsed and matched
    options_xml *options;     // parse options of the small model (restrict tags)
    doc_xml *doc;             // small-model document
    nxml_doc *nxml;           // the system parser's document
    d_string *text;
    uint32_t text_length;
    int32_t input_format;     // EALERT_FORMAT_*
};

struct ealert_engine {
    int32_t count;
    int32_t owner;
    mcatobj_engine *categoriser_engine;
    unsigned char *control_chars;   // the HTML-to-text control-character table
    d_string *scratch;              // converted and assembled texts
    options_xml *body_options;      // the text formats' own wrapper: no restrict tags
};

struct ealert_result {
    int32_t count;
    int32_t owner;
    mcatobj_result *categoriser_result;
};

// Life cycle: null only when memory ran out. The engine's and result's rm_ do nothing for
// another owner tag; an input has no tag and is released whole.
ealert_input *init_ealert_input();
void rm_ealert_input(ealert_input *input, int32_t owner);
ealert_engine *init_ealert_engine();
void rm_ealert_engine(ealert_engine *engine, int32_t owner);
ealert_result *init_ealert_result();
void rm_ealert_result(ealert_result *result, int32_t owner);

// Copies the text and its length; 1, or 0 when memory ran out.
int set_string_ealert_input(ealert_input *input, const char *text);
// "txt", "html", "xml", "pqd_html" (exactly) select formats 1 to 4: 1. Another name: 0,
// format kept.
int set_format_ealert_input(ealert_input *input, const char *name);
// Builds the input's XML document from its text by its format, into the model use_doc_xml
// selects (the one route_ealert hands over); non-zero when a document was built. Text and
// HTML are wrapped as "<xml><body>" text "</body></xml>" with the text's markup characters
// escaped, a wrapper the input's restrict tags do not apply to; "pqd_html" keeps the meta
// elements and the pqd_text article of the page.
int format_in_xml_ealert_input(ealert_input *input, ealert_engine *engine);
// Matches the input's document (the one use_doc_xml selects) with the set's categoriser into
// result; the number of rows (0 also when the set has no categoriser).
int route_ealert(ealert_result *result, ealert_input *input, const ealert *set, ealert_engine *engine);
