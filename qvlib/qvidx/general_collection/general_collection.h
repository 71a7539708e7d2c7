// general_collection: the collection kind whose documents are files, taken by walking the
// configuration's directories or from its list file of paths. A file is kept when its
// extension is registered in the configuration and its parser turns it into simple XML; each
// kept file is presented once per configured type as a general document. The question-
// answering index build makes one. The source is read once: a second pass goes on where the
// first stopped.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvidx/collection_context/collection_context.h"

struct collection_o;
struct d_string;
struct document_o;
struct gf_state;
struct tokenizer_o;

struct general_collection {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    int32_t documents_read;        // running count, given to the document-number callback
    tokenizer_o *tokenizer;        // one use taken
    collection_context *context;   // not owned
    gf_state *walker;              // walks the configuration's directories, when it has some
    FILE *list_file;               // the configuration's file list, when it has no directories; may be null
    d_string *path;                // scratch: the path being read
};

// Life cycle.
// A collection over the configuration. A null tokenizer is replaced by a new character-set
// tokenizer of letters, digits, "_" and the Latin-1 letters; the collection takes one use of
// the tokenizer either way. With directories the walk starts over all of them (each
// one that is not a directory is raised, "%s: cannot open directory\n" with code 0, and
// gives nothing), otherwise the file list is opened (one that cannot be opened is raised as
// open_source_general_collection says and gives a collection without documents; an unset
// list gives none silently).
// Kind tag COLLECTION_O_GENERAL; null when memory ran out (nothing kept).
collection_o *create_collection_o_general_collection(collection_context *context, tokenizer_o *tokenizer);
general_collection *init_general_collection();   // empty, with a new walker; null when no memory
// Nothing unless owner is the record's; above one use the count goes down; at the last one
// the tokenizer is released with owner, the list file closed, the walker and record freed
// (the configuration stays with its owner). Null passes.
void rm_general_collection(general_collection *collection, int32_t owner);
// The collection object over the record (one use taken when its owner is 0); null when no memory.
collection_o *general_collection_to_collection_o(general_collection *collection);

// Documents.
// A general document on the collection's tokenizer, sized for the configuration's types, as a
// document object; null when memory ran out.
document_o *init_document_o_general_collection(general_collection *collection);
// Loads the next document into the document object: the next type of the same file, or the
// next file whose extension is registered and whose parse succeeds. The document, or null at
// the end of the walk or the list.
document_o *get_doc_general_collection(general_collection *collection, document_o *document);

// Slots (collection_o).
void rmO_general_collection(collection_o *collection, int32_t owner);
document_o *initDocument_o_general_collection(collection_o *collection);
void rmDocO_general_collection(collection_o *collection, document_o *document);
document_o *firstDoc_general_collection(collection_o *collection, document_o *document);   // file number 0, then read
document_o *nextDoc_general_collection(collection_o *collection, document_o *document);
tokenizer_o *getTokenizer_general_collection(collection_o *collection);        // borrowed
tokenizer_o *getSimpleTokenizer_general_collection(collection_o *collection);  // the same tokenizer

// Shared with the flat-file collection.
struct general_document;
// Opens a source file (a list file or a flat file) for reading bytes. One that cannot be
// opened, or is a directory, gives null after "%s: cannot open file\n" is raised (code 0,
// located at the caller's module, line and function): the collection then has no
// documents, and the caller can tell why.
FILE *open_source_general_collection(const char *path, const char *module, int line, const char *function);
// The parser assigned to an extension entry, with its options in *options; null when the
// entry has none.
collection_parser entry_parser_general_collection(const collection_context *context, int32_t entry,
                                                  options_xml **options);
// One source through the parser of its type name (an extension or a record's type): the
// document emptied, parsed from path or text, then finished as below with url. 1 when the
// document holds it; 0 when the type has no parser or the parse failed (the source is left out).
int parse_source_general_collection(general_document *doc, collection_context *context, const char *type_name,
                                    const char *path, const char *text, const char *url, int32_t *documents_read);
// A general document on tokenizer, sized for the configuration's types, as a document object
// (what both kinds' init_document_o_ give); null when memory ran out.
document_o *new_document_o_general_collection(tokenizer_o *tokenizer, collection_context *context);
// When the document has a further type to present, presents it (text rebuilt, information
// cleared) and gives 1; 0 when the next call must read a new source document.
int present_next_type_general_collection(general_document *doc);
// The steps after a successful parse: the configuration set, the information built from the
// path or URL, type 0 presented, then the date and file number from the configuration's
// callbacks (documents_read is given to the latter and grows by 1).
void finish_document_general_collection(general_document *doc, collection_context *context, const char *path,
                                        int32_t *documents_read);
