// gf_collection: the tagged-file collection. An index description file names, one line per
// pass, a directory and the accepted extensions; a tag configuration names the elements
// whose values become fields. Every accepted file under the directory gives two documents
// in turn: its body (type 0) and its title (type 1). The collection object carries kind tag
// COLLECTION_O_TAGGED_FILE and its documents DOCUMENT_O_TAGGED_FILE.
//
// Errors raise with code 0 and return: a tag configuration that cannot be opened or has a
// line without ":" makes the creation fail (null); a description line without ":" ends the
// pass (firstDoc gives null); a file that cannot be read ("%s: cannot read file\n") is
// skipped and the read goes on with the next file. "Opening file: %s\n" goes to the
// diagnostics sink as progress.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvidx/gf_collection/gf_token_stream.h"

struct collection_o;
struct d_string;
struct dd_string;
struct document_o;
struct gf_state;
struct index_token;
struct alph_o;
struct tokenizer_o;

constexpr int32_t GF_DOCUMENT_BODY = 0;     // document type of a file's body
constexpr int32_t GF_DOCUMENT_TITLE = 1;    // and of its title, which follows it

struct gf_collection {
    int32_t count;              // use count
    int32_t owner;              // owner tag
    d_string *description_path; // the index description file
    FILE *description;          // open from creation to the release
    tokenizer_o *tokenizer;     // one use held
    uint32_t nb_tags;           // lines of the tag configuration
    dd_string *field_names;     // 0 .. nb_tags - 1
    dd_string *tag_names;       // field name i is filled from element tag name i
    d_string *directory;        // directory of the last description line
    uint32_t nb_types;          // accepted extensions
    dd_string *types;           // each with its dot (".sgm")
    int32_t option;             // kept for the caller; read by no operation
    int32_t pair_flag;          // 0 at creation; 1: documents end with pair tokens
    gf_state *walker;
    d_string *path;             // scratch: the current file's path
    dd_string *values;          // scratch: element values of the current file
    d_string *raw;              // scratch: the current file's bytes
    d_string *plain;            // scratch: its markup converted to text
};

struct gf_document {
    int32_t count;              // use count
    int32_t type;               // GF_DOCUMENT_BODY or GF_DOCUMENT_TITLE
    uint32_t file_number;       // the number at the start of the file's base name
    int32_t date;               // QV_NONE until a PDATE field sets it
    d_string *title;            // value of the TITLE field (capacity 100)
    d_string *content;          // the file's text and a newline (capacity 100000)
    uint32_t content_length;    // bytes of content
    int32_t content_flag;       // 1 once content was added; never cleared
    d_string *info;             // "\n<name>:<value>" per field (capacity 1000)
    gf_token_stream stream;     // tokenizer, token record, pair flag and pair table
};

// Creation. Null when the description file cannot be opened, after a tag configuration error,
// or when memory ran out. A null tokenizer makes the default one (gf_markup.h). A null
// tag_config_path loads no tags. No description line is read yet.
collection_o *index_description_to_collection_o(const char *description_path, const char *tag_config_path,
                                                tokenizer_o *tokenizer, int32_t option);
gf_collection *init_gf_collection();                 // empty record; null when no memory
// A new collection object over record (one use taken when its owner is 0); null when no memory.
collection_o *gf_collection_to_collection_o(gf_collection *record);
void rm_gf_collection(gf_collection *record, int32_t owner);   // null passes
// Tag configuration into the record (gf_markup.h); nothing for a null path. 1, or 0.
int load_tag_configs_gf_collection(gf_collection *record, const char *path);
int open_dir_gf_collection(gf_collection *record);   // takes the next description line: 1, or 0
// The next document into document (a title after a body, else the next file's body); the
// document, or null at the end of the walk.
gf_document *get_doc_gf_collection(gf_collection *record, gf_document *document);

// Documents. Null when memory ran out.
gf_document *init_gf_document(tokenizer_o *tokenizer);   // takes one use of tokenizer
document_o *gf_document_to_document_o(gf_document *record);
document_o *init_document_o_gf_document();           // the object with this kind's slots, no record
void rm_gf_document(gf_document *record);             // below 2 uses frees; else one use less
int putInfo_gf_document(gf_document *document, uint32_t count, const dd_string *field_names, dd_string *values);
int add_content_gf_document(gf_document *document, const char *text);   // text and "\n"; 1, or 0
void initialize_content_gf_document(gf_document *document);   // empties the content
void setType_gf_document(gf_document *document, int32_t type);

// What the QA build reads of a document: its current text (the title for a title document,
// else the content) and the tokenizer whose word bytes it is cut with. Borrowed.
const char *text_gf_document(const gf_document *document);
tokenizer_o *tokenizer_gf_document(const gf_document *document);

// The token stream of the current text (gf_token_stream.h), field = the file number.
index_token *first_token_gf_document(document_o *document, index_token *token, alph_o *alph);
index_token *next_token_gf_document(document_o *document, index_token *token, alph_o *alph);

// Entry points of the library kept for its callers.
int compound_pseudo_compound();   // 0
void compute_all_bigrams();       // nothing
