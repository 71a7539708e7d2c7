// bundle_collection: the collection kind whose documents are the events of a document-event
// log kept in a bundle (key: the decimal event number, text: the event's DB_CMD record),
// walked in event order from 0 up to the first missing number. Each event with a registered
// type and a successful parse becomes a general document, presented once per configured
// type.
#pragma once

#include <cstddef>
#include <cstdint>

struct collection_context;
struct collection_o;
struct d_string;
struct doc_bundle;
struct document_o;
struct tokenizer_o;

struct doc_bundle_collection {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    tokenizer_o *tokenizer;        // one use taken
    collection_context *context;   // not owned
    doc_bundle *bundle;
    int32_t next_event;            // the next event number to read, from 0
    d_string *record;              // scratch: the event being read, its type and its content
    d_string *type;
    d_string *content;
};

// Life cycle.
// A collection over the bundle loaded from prefix (see load_doc_bundle). A null tokenizer is
// replaced as in the general collection; one use is taken. No kind tag; null when the bundle
// cannot be loaded (raised there) or memory ran out (nothing kept).
collection_o *create_collection_o_doc_bundle_collection(collection_context *context, tokenizer_o *tokenizer,
                                                        const char *prefix, int32_t max_size);
// The record with the loaded bundle; no tokenizer or configuration yet. Null as above.
doc_bundle_collection *init_doc_bundle_collection(const char *prefix, int32_t max_size);
// Nothing unless owner is the record's; above one use the count goes down; at the last one
// the tokenizer is released with owner, the bundle and the record freed. Null passes.
void rm_doc_bundle_collection(doc_bundle_collection *collection, int32_t owner);
// The collection object over the record (one use taken when its owner is 0); null when no memory.
collection_o *doc_bundle_collection_to_collection_o(doc_bundle_collection *collection);

// Documents.
// A general document on the collection's tokenizer, sized for the configuration's types.
document_o *init_document_o_doc_bundle_collection(doc_bundle_collection *collection);
// The next type of the same event, or the next event with a registered type whose parse
// succeeds; null at the first missing event number.
document_o *get_doc_doc_bundle_collection(doc_bundle_collection *collection, document_o *document);

// The fields of one event record the collection reads. Markers count only at the start of a
// line, so document text cannot pose as one; the content runs from the line end after
// "DB_DOC_TEXT" up to the line "DB_END_DOC_TEXT" (or the end of the record), and nothing
// after it is read. The pointers are into record; a missing field is empty (id 0).
struct doc_bundle_event {
    const char *url = "";
    size_t url_length = 0;
    const char *type = "";
    size_t type_length = 0;
    const char *content = "";
    size_t content_length = 0;
    int32_t id = 0;
};
doc_bundle_event scan_event_doc_bundle_collection(const char *record, size_t length);
// The content starts on the line after "DB_DOC_TEXT" and ends before the framing line feed.
// The content as the document's text: the event database writes a text line that begins,
// after any backslashes, with "DB_" or "IPDB_" with one more leading backslash (so it cannot
// pass for a marker), and that backslash is dropped here. Copied into out; 0 when memory ran out.
int unescape_content_doc_bundle_collection(d_string *out, const char *content, size_t length);

// Slots (collection_o).
void rmO_doc_bundle_collection(collection_o *collection, int32_t owner);
document_o *initDocument_o_doc_bundle_collection(collection_o *collection);
void rmDocO_doc_bundle_collection(collection_o *collection, document_o *document);
document_o *firstDoc_doc_bundle_collection(collection_o *collection, document_o *document);   // event 0, then read
document_o *nextDoc_doc_bundle_collection(collection_o *collection, document_o *document);
tokenizer_o *getTokenizer_doc_bundle_collection(collection_o *collection);        // borrowed
tokenizer_o *getSimpleTokenizer_doc_bundle_collection(collection_o *collection);  // the same tokenizer
