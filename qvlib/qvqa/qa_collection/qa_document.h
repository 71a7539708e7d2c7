// qa_document: one document of a QA repository as the index builders see it: its text cut
// by the collection's tokenizer, and its TX passages (one a line, terms separated by "/")
// turned into passage records over the term alphabet, one line at a time, in the document's
// QA index token. One record serves a whole pass, refilled for every document.
#pragma once

#include <cstdint>
#include <vector>

struct alph_o;
struct d_string;
struct document_o;
struct hterm_info;
struct htext;
struct index_token;
struct token;
struct tokenizer_o;

constexpr int32_t QA_DOCUMENT_KIND = 3248979;        // the document object's kind tag
constexpr uint32_t QA_DOCUMENT_TITLE_SIZE = 1000;    // first capacities of the texts
constexpr uint32_t QA_DOCUMENT_TEXT_SIZE = 100000;

// What a QA document attaches to the index token: the TX line loaded last and its passage.
struct qa_index_token {
    int32_t count;                  // use count
    int32_t owner;
    int32_t line_loaded;            // 1 when line and passage hold a TX line
    d_string *line;                 // the current TX line
    std::vector<uint32_t> ids;      // the term ids of its segments
    htext *passage;                 // its passage record (document id, line ordinal as context)
    uint64_t next;                  // where the next TX line starts in the document's TX text
    int32_t line_number;            // ordinal of the current line, from 0
};

struct qa_document {
    int32_t count;                  // use count
    int32_t owner;
    int32_t type;                   // document type, 0
    tokenizer_o *tokenizer;         // one use held
    token *tok;                     // the tokenizer's token record
    int32_t id;                     // document id
    d_string *title;
    d_string *text;                 // the text lines joined without separator
    d_string *tx_text;              // the TX lines, each ended by "\n"
    hterm_info *terms;              // flags of TX passages; the default table over alphabet when none is given
    alph_o *alphabet;               // term ids of TX passages; one use (unless its owner tag is set), taken at the first document
    qa_index_token *index;          // made at the first first_token call
};

// Life cycle. init_ takes one use of the tokenizer (may be null: the document then has no
// tokens); null when no memory. rm_ does nothing unless owner matches (or the record's owner
// is 0), drops a use at 2 or more, else gives back what it holds; null passes.
qa_document *init_qa_document(tokenizer_o *tokenizer);
void rm_qa_document(qa_document *d, int32_t owner);
document_o *qa_document_to_document_o(qa_document *d);   // kind 3248979; null when no memory
document_o *init_document_o_qa_document(tokenizer_o *tokenizer);
// The QA document behind a document object of this kind, or null for another kind.
qa_document *qa_document_of(document_o *document);
// Gives the document its passage-term table (one use taken; the previous one given back).
void set_hterm_info_qa_document(qa_document *d, hterm_info *h);

// Content, as the collection fills it. 1, or 0 when no memory.
int add_content_qa_document(qa_document *d, const char *line);      // appended without separator
int add_tx_content_qa_document(qa_document *d, const char *line);   // appended as one line
void initialize_content_qa_document(qa_document *d);                // the text emptied
void initialize_tx_content_qa_document(qa_document *d);             // the TX text emptied

// QA index tokens. init_ gives an empty one (null when no memory); rm_ as the document's.
qa_index_token *init_qa_index_token();
void rm_qa_index_token(qa_index_token *t, int32_t owner);
// Loads the next non-empty TX line of d into t: its segments between "/" (empty segments are
// empty terms) get their ids from d's alphabet (added when absent) and become t's passage
// with d's passage-term table. 1 when a line was loaded; 0 at the end of the TX text (the
// line-loaded flag then 0) or when no memory.
int load_next_tx_line_qadoc(qa_index_token *t, qa_document *d);
// The QA index token of the document, or null before its first token.
qa_index_token *get_qa_index_token_qa_document(document_o *document);

// Document slots.
void rmO_qa_document(document_o *document);   // at the last use releases the document and frees the object
// Starts the pass over the document: the QA index token is made or reset and given the first
// non-empty TX line, and the tokenizer is started on the text; the index token filled with
// the first text token (document id in field, is_boolean for "xybt" terms), or null when the
// text has no token.
index_token *first_token_qa_document(document_o *document, index_token *token, ...);
// The next text token into the index token, or null at the end.
index_token *next_token_qa_document(document_o *document, index_token *token, ...);
const char *getText_qa_document(document_o *document);
const char *getTitle_qa_document(document_o *document);
int32_t getExternDocId_qa_document(document_o *document);
int32_t getExternDocStringId_qa_document(document_o *document, char *out);   // empties out; 1
void getDocTypes_qa_document(document_o *document, unsigned char *types, uint32_t length);   // zeroes types
int32_t getDocType_qa_document(document_o *document);   // the document type, 0
void callBackWithId_qa_document(document_o *document, uint32_t number);   // does nothing; not in the slot row
