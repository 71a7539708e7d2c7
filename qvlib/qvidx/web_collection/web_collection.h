// web_collection: the web and URL-list collection kinds. Both read documents from record
// files named one a line in a file list (web_record.h gives the two record formats); a
// document record keeps the file, its size and the offset after the last record taken, and
// reopens the file for every document. The URL-list kind also has a simple tokenizer and
// external string ids (the URL). Both hand their tokens through the first token pair.
#pragma once

#include <cstdint>
#include <cstdio>

struct collection_o;
struct d_string;
struct dl_tab;
struct document_o;
struct index_token;
struct token;
struct tokenizer_o;

constexpr int32_t COLLECTION_O_WEB = 33244365;
constexpr int32_t COLLECTION_O_XURL = 31234365;
constexpr int32_t DOCUMENT_O_WEB = 32454353;
constexpr int32_t DOCUMENT_O_XURL = 32423423;

struct web_collection {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    uint32_t file_count;      // record files
    dl_tab *name_offsets;     // offset of file name i in names
    d_string *names;          // the file names, each followed by a NUL byte
    tokenizer_o *tokenizer;   // one use taken
};
using xurl_collection = web_collection;   // the same fields

struct web_document {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    uint32_t number;          // 0 for the first document of a pass
    uint32_t file_index;      // the record file being read
    uint32_t file_size;
    uint32_t position;        // offset just after the last record taken
    d_string *path;
    d_string *title;          // the page title, or the URL of a URL-list record
    d_string *content;
    tokenizer_o *tokenizer;   // one use taken when its owner is the record's
    token *tok;               // from the tokenizer's getToken
};
using xurl_document = web_document;

// Collections. The file list (owned and closed by the caller) holds one path a line; line
// ends are removed and empty lines skipped. One use of the tokenizer is taken. Null when
// memory ran out (nothing kept).
web_collection *build_web_collection_from_filespec(FILE *file_list, tokenizer_o *tokenizer);
xurl_collection *build_xurl_collection_from_filespec(FILE *file_list, tokenizer_o *tokenizer);
collection_o *filespec_to_web_collection_o(FILE *file_list, tokenizer_o *tokenizer);
collection_o *filespec_to_xurl_collection_o(FILE *file_list, tokenizer_o *tokenizer);
collection_o *web_collection_to_collection_o(web_collection *collection);    // one use when owner is 0
collection_o *xurl_collection_to_collection_o(xurl_collection *collection);
// Nothing unless owner is the record's; above one use the count goes down; at the last the
// names, the tokenizer (with owner) and the record go. Null passes.
void rm_web_collection(web_collection *collection, int32_t owner);
void rm_xurl_collection(xurl_collection *collection, int32_t owner);
const char *file_name_web_collection(const web_collection *collection, uint32_t index);   // null past the end

// Documents.
web_document *init_web_document(tokenizer_o *tokenizer);   // null when memory ran out
xurl_document *init_xurl_document(tokenizer_o *tokenizer);
void rm_web_document(web_document *document, int32_t owner);
void rm_xurl_document(xurl_document *document, int32_t owner);
document_o *web_document_to_document_o(web_document *document);
document_o *xurl_document_to_document_o(xurl_document *document);
void init_document_o_web_document(document_o *document);    // fills the slots
void init_document_o_xurl_document(document_o *document);

// Passes: the document, or null at the end: no files, a file that cannot be opened, a
// malformed web record (which ends the pass even when more files follow).
document_o *first_doc_web_collection(web_collection *collection, document_o *document);
document_o *next_doc_web_collection(web_collection *collection, document_o *document);
document_o *first_doc_xurl_collection(xurl_collection *collection, document_o *document);
document_o *next_doc_xurl_collection(xurl_collection *collection, document_o *document);

// Document slots.
void rmO_web_document(document_o *document);
const char *getText_web_document(document_o *document);
const char *getTitle_web_document(document_o *document);   // the URL for a URL-list document
index_token *first_token_web_document(document_o *document, index_token *token, ...);
index_token *next_token_web_document(document_o *document, index_token *token, ...);
// The URL into out (DOCUMENT_O_STRING_ID_SIZE bytes, a longer URL cut there); 1.
int32_t getExternDocStringId_xurl_document(document_o *document, char *out);
