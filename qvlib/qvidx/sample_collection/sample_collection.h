// sample_collection: the collection kind over small sample files named one a line in a list
// file: each sample file's first line is the document's information, its second line the
// text, cut into tokens by the collection's tokenizer. Every document has the identifier 0
// and the date 19960101.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct collection_o;
struct d_string;
struct document_o;
struct index_token;
struct token;
struct tokenizer_o;

constexpr int32_t SAMPLE_DOCUMENT_DATE = 19960101;

struct sample_collection {
    int32_t documents_read;
    tokenizer_o *tokenizer;   // one use taken
    FILE *list;               // the list file, open for reading bytes
};

struct sample_document {
    int32_t id;               // always 0
    int32_t date;             // always SAMPLE_DOCUMENT_DATE
    tokenizer_o *tokenizer;   // one use taken
    token *tok;
    d_string *text;           // the sample file's second line
    d_string *info;           // its first line
    d_string *path;
};

// The collection over the list file at path; null when it cannot be opened or memory ran
// out (nothing kept). One use of the tokenizer is taken.
collection_o *create_collection_o_sample_collection(const char *path, tokenizer_o *tokenizer);
sample_collection *init_sample_collection(tokenizer_o *tokenizer);   // no list file yet
void rm_sample_collection(sample_collection *collection);   // the tokenizer, the list file, the record
collection_o *sample_collection_to_collection_o(sample_collection *collection);

// Documents.
document_o *init_document_o_sample_collection(sample_collection *collection);
sample_document *init_sample_document(tokenizer_o *tokenizer);
document_o *sample_document_to_document_o(sample_document *document);
// The sample document of the file at path (count is not used); a file that cannot be
// opened gives empty information and text. Null when memory ran out.
sample_document *create_sample_document(const char *path, int32_t count, tokenizer_o *tokenizer);
// Fills the document from the sample file the list's next line names; null at the list's end.
document_o *get_doc_sample_collection(sample_collection *collection, document_o *document);
void rm_sample_document(sample_document *document);
void rmO_sample_document(document_o *document);

// Document slots.
const char *getText_sample_document(document_o *document);
const char *getInfo_sample_document(document_o *document);
int32_t getDate_sample_document(document_o *document);
int32_t getExternDocId_sample_document(document_o *document);   // 0
int32_t getDocType_sample_document(document_o *document);       // 0
index_token *first_token_sample_document(document_o *document, index_token *token, alph_o *alph);
index_token *next_token_sample_document(document_o *document, index_token *token, alph_o *alph);
