// flatsite_collection: the collection kind whose documents are the records of one flat file.
// A record lies between a document start line and a document end line and carries a URL
// line, a type line and its text lines; the record's type chooses the parser as a file's
// extension does in the general collection, and each record becomes a general document
// presented once per configured type. The seven tags are the caller's: there are no
// defaults. The file is read once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvidx/flatsite_collection/flatsite_reader.h"

struct collection_context;
struct collection_o;
struct d_string;
struct document_o;
struct tokenizer_o;

constexpr uint64_t FLATSITE_COLLECTION_TEXT_SIZE = 10000;   // initial room of a record's text

struct flatsite_collection {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    tokenizer_o *tokenizer;        // one use taken
    collection_context *context;   // not owned
    FILE *file;                    // the flat file; null when it could not be opened
    flatsite_record_reader reader; // get_next_doc_flatsite0 unless replaced
    d_string *doc_start;           // the seven tags, empty when not given
    d_string *doc_end;
    d_string *url_start;
    d_string *url_end;
    d_string *default_type;
    d_string *type_start;
    d_string *type_end;
    int32_t documents_read;        // running count, given to the document-number callback
    d_string *url;                 // scratch: the record being read
    d_string *text;
    d_string *type;
};

// Life cycle.
// A collection over the records of the flat file at path. A null tokenizer is replaced as in
// the general collection; one use of the tokenizer is taken. Null tags are empty. The reader
// is get_next_doc_flatsite0. A file that cannot be opened (or a directory) gives a collection
// without documents, after "%s: cannot open file\n" is raised (code 0); a null path gives
// none silently. No kind tag; null when memory ran out (nothing kept).
collection_o *create_collection_o_flatsite_collection(collection_context *context, tokenizer_o *tokenizer,
                                                      const char *path, const char *doc_start, const char *doc_end,
                                                      const char *url_start, const char *url_end,
                                                      const char *type_start, const char *type_end,
                                                      const char *default_type);
// The record with the file opened (or null, raised as above, when it cannot be) and the
// non-null tags copied; no tokenizer or configuration yet. Null when memory ran out.
flatsite_collection *init_flatsite_collection(const char *path, const char *doc_start, const char *doc_end,
                                              const char *url_start, const char *url_end, const char *type_start,
                                              const char *type_end, const char *default_type);
// Nothing unless owner is the record's; above one use the count goes down; at the last one
// the tokenizer is released with owner, the file closed, the tags and the record freed.
// Null passes.
void rm_flatsite_collection(flatsite_collection *collection, int32_t owner);
// The collection object over the record (one use taken when its owner is 0); null when no memory.
collection_o *flatsite_collection_to_collection_o(flatsite_collection *collection);
void set_parser_flatsite_collection(flatsite_collection *collection, flatsite_record_reader reader);
void set_user_defined_parser_flatsite_collection(flatsite_collection *collection);   // back to get_next_doc_flatsite0

// Documents.
// A general document on the collection's tokenizer, sized for the configuration's types, as a
// document object; null when memory ran out.
document_o *init_document_o_flatsite_collection(flatsite_collection *collection);
// Loads the next document into the document object: the next type of the same record, or
// the next record with a text, a registered type and a successful parse. The document, or
// null at the end of the file.
document_o *get_doc_flatsite_collection(flatsite_collection *collection, document_o *document);

// Slots (collection_o).
void rmO_flatsite_collection(collection_o *collection, int32_t owner);
document_o *initDocument_o_flatsite_collection(collection_o *collection);
void rmDocO_flatsite_collection(collection_o *collection, document_o *document);
document_o *firstDoc_flatsite_collection(collection_o *collection, document_o *document);   // file number 0, then read
document_o *nextDoc_flatsite_collection(collection_o *collection, document_o *document);
tokenizer_o *getTokenizer_flatsite_collection(collection_o *collection);        // borrowed
tokenizer_o *getSimpleTokenizer_flatsite_collection(collection_o *collection);  // the same tokenizer
