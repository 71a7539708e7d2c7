// xml_collection: the field-aware twin of the tagged-file collection. Its files are found and
// their element values extracted as there (gf_markup.h, gf_state.h); a field configuration
// (xml_fields.h) groups element names into fields, and every file gives one document per
// field in turn, type 0 first, whose text is that field's element values. The objects carry
// the tagged-file kind tags COLLECTION_O_TAGGED_FILE and DOCUMENT_O_TAGGED_FILE.
//
// Errors raise with code 0 and return: a tag or field configuration that cannot be used
// (missing file, a read that broke off, a line without its separator, no field line)
// makes the creation fail (null); a description line without ":" ends the pass (firstDoc
// gives null); a document file that cannot be opened ("%s: cannot open file\n") or
// examined ("%s: cannot stat file\n") is skipped and the read goes on with the next file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvidx/gf_collection/gf_token_stream.h"

struct alph_o;
struct collection_o;
struct d_string;
struct d_strings;
struct d_strings_vector;
struct dd_string;
struct document_o;
struct gf_state;
struct index_token;
struct tokenizer_o;

struct xml_collection {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag
    d_string *description_path;     // the index description file
    FILE *description;              // open from creation to the release
    tokenizer_o *tokenizer;         // one use held
    uint32_t nb_tags;               // lines of the tag configuration
    dd_string *field_names;         // tag fields 0 .. nb_tags - 1 (date and information text)
    dd_string *tag_names;           // field name i is filled from element tag name i
    uint32_t nb_fields;             // field lines read: document types 0 .. nb_fields - 1
    d_strings *xml_field_names;     // the name of each field line
    d_strings_vector *field_elements;   // entry i: the element names of field i
    d_string *directory;            // directory of the last description line
    uint32_t nb_types;              // accepted extensions
    dd_string *types;               // each with its dot (".xml")
    int32_t pair_flag;              // 1 at creation: documents end with pair tokens
    gf_state *walker;
    d_string *path;                 // scratch: the current file's path
    dd_string *values;              // scratch: element values of the current file
    d_string *raw;                  // scratch: the current file's bytes
    d_strings *texts;               // scratch: the field texts of the current file
};

struct xml_document {
    int32_t count;                  // use count
    uint32_t type_count;            // the collection's field count when the object was made
    int32_t type;                   // field shown: 0 .. type_count - 1
    uint32_t next_type;             // type of the next read; 0: the next read loads a file
    uint32_t file_number;           // the number at the start of the file's base name
    int32_t date;                   // QV_NONE until a PDATE field sets it
    d_strings *field_texts;         // one text per field of the current file
    d_string *current;              // copy of the field text of the current type (capacity 100)
    d_string *info;                 // "\n<name>:<value>" per tag field, for type 0 (capacity 1000)
    gf_token_stream stream;         // tokenizer, token record, pair flag and pair table
};

// Creation. Null when the description file cannot be opened, after a tag or field
// configuration error, or when memory ran out. A null tokenizer makes the default one of
// the tagged-file collection; a null tag_config_path loads no tags. No description line is
// read yet.
collection_o *create_collection_o_xml_collection(const char *description_path, const char *tag_config_path,
                                                 const char *field_config_path, tokenizer_o *tokenizer);
xml_collection *init_xml_collection();               // empty record, pair flag 1; null when no memory
// A new collection object over record (one use taken when its owner is 0); null when no memory.
collection_o *xml_collection_to_collection_o(xml_collection *record);
void rm_xml_collection(xml_collection *record, int32_t owner);   // null passes

// Configuration into the record. 1, or 0 after the error raised (nothing usable loaded; a
// refused field configuration leaves the fields in use as they were).
int load_tag_configs_xml_collection(xml_collection *record, const char *path);     // nothing for a null path
int load_field_configs_xml_collection(xml_collection *record, const char *path);   // xml_fields.h; at least one field
int open_dir_xml_collection(xml_collection *record);   // takes the next description line: 1, or 0

// The next document into document: the next field of the current file, else the first
// field of the next accepted file. The document, or null at the end of the walk (at once
// for a record without fields).
xml_document *get_doc_xml_collection(xml_collection *record, xml_document *document);

// The tagged-file collection's markup helpers under this kind's names (gf_markup.h).
int32_t check_file_type_xml_collection(const char *path, uint32_t type_count, const dd_string *types);
int get_tag_in_file_xml(const char *tag, d_string *out, const char *markup);
int parser1(dd_string *values, const dd_string *tag_names, uint32_t tag_count, const char *markup);
void cleanup_unused_field_xml(char *markup);

// Documents. Null when memory ran out.
xml_document *init_xml_document(tokenizer_o *tokenizer);   // takes one use of tokenizer (null: none made); no field yet
document_o *xml_document_to_document_o(xml_document *record);
document_o *init_document_o_xml_document();            // the object with this kind's slots, no record
// A new document object over a new record with the collection's tokenizer and field count.
document_o *init_document_o_xml_collection(xml_collection *record);
// Documents have no owner but 0: another owner does nothing. Below 2 uses frees; else one use less.
void rm_xml_document(xml_document *record, int32_t owner);
// Date and information text from the tag values, as the tagged-file documents do without
// the TITLE rule (gf_markup.h put_info_gf_markup). 1, or 0 when memory ran out.
int putInfo_xml_document(xml_document *document, uint32_t tag_count, const dd_string *field_names,
                         dd_string *values);
// Field text i of texts as the document's field text i, for i below field_count. 1, or 0.
int putText_xml_document(xml_document *document, uint32_t field_count, const d_strings_vector *element_lists,
                         const d_strings *texts);
int update_current_text_xml_document(xml_document *document);   // current text = field text [type]; 1, or 0
void initialize_content_xml_document(xml_document *document);   // empties the current and the field texts
void setType_xml_document(xml_document *document, int32_t type);

// Document slots. The text is the current text; the extern id file number × type count +
// type. The token stream (gf_token_stream.h, field = file number) runs over the current
// text lower-cased in place first.
const char *getText_xml_document(document_o *document);
int32_t getDocType_xml_document(document_o *document);
int32_t getExternDocId_xml_document(document_o *document);
int32_t getDate_xml_document(document_o *document);
const char *getInfo_xml_document(document_o *document);
int32_t getDocFID_xml_document(document_o *document);
index_token *first_token_xml_document(document_o *document, index_token *token, alph_o *alph);
index_token *next_token_xml_document(document_o *document, index_token *token, alph_o *alph);
void rmO_xml_document(document_o *document);
