// lml_collection: the collection kind over lml files named one a line in a list (lml_reader.h
// gives the format). Each file holds several documents; a document's text is made of
// sentences, each handed to the on-disk build as one token followed by tokens for its
// further items, with every item's word number recorded in the token. The document's title
// is its string identifier. The document record keeps the file, its size and the offset
// after the last line read, and reopens the file for every document.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct collection_o;
struct d_string;
struct dl_tab;
struct document_o;
struct index_token;
struct token;
struct tokenizer_o;

struct lml_collection {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    int32_t file_count;
    dl_tab *name_offsets;     // offset of each path in names
    d_string *names;          // the paths, each ended by a NUL byte
    tokenizer_o *tokenizer;   // one use taken
};

struct lml_document {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    int32_t number;           // from 0 for the first document of the collection
    int32_t file_index;       // the file now read
    int32_t file_size;
    int32_t position;         // file offset after the last line read
    d_string *path;
    d_string *title;
    d_string *text;
    tokenizer_o *tokenizer;   // one use taken when its owner equals the document's
    token *tok;
};

// Every non-empty line of the open list file (the caller's; line ends removed) is a path.
// One use of the tokenizer is taken. Null when memory ran out (nothing kept).
lml_collection *build_lml_collection_from_filespec(FILE *file_list, tokenizer_o *tokenizer);
collection_o *filespec_to_lml_collection_o(FILE *file_list, tokenizer_o *tokenizer);
// The same over the list file at path; null (nothing raised) when it cannot be opened.
collection_o *filespec_path_to_lml_collection_o(const char *path, tokenizer_o *tokenizer);
collection_o *lml_collection_to_collection_o(lml_collection *collection);   // one use when owner is 0
// Nothing unless owner is the record's; above one use the count goes down; at the last the
// names, the tokenizer (with owner) and the record go. Null passes.
void rm_lml_collection(lml_collection *collection, int32_t owner);
const char *file_name_lml_collection(const lml_collection *collection, int32_t index);   // null outside

// Documents.
document_o *init_document_o_lml_collection(lml_collection *collection);
lml_document *init_lml_document(tokenizer_o *tokenizer);   // null when memory ran out
document_o *lml_document_to_document_o(lml_document *document);
void rm_lml_document(lml_document *document, int32_t owner);
// The document, or null: no files, a file that cannot be opened, no file left.
document_o *first_doc_lml_collection(lml_collection *collection, document_o *document);
document_o *next_doc_lml_collection(lml_collection *collection, document_o *document);

// Document slots.
void rmO_lml_document(document_o *document);
index_token *first_token_lml_document(document_o *document, index_token *token, alph_o *alph);
index_token *next_token_lml_document(document_o *document, index_token *token, alph_o *alph);
const char *getTitle_lml_document(document_o *document);
const char *getText_lml_document(document_o *document);
// The title into out (DOCUMENT_O_STRING_ID_SIZE bytes, a longer title cut there); 1.
int32_t getExternDocStringId_lml_document(document_o *document, char *out);
