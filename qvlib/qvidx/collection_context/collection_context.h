// collection_context: the configuration of a collection: which files belong to it (walked
// directories or a list file), which extensions are taken and with which parser each is
// turned into simple XML, which elements form the text of each document type, which become
// Boolean terms and which information fields, and the callbacks for dates and file numbers.
// Built in code or loaded from a small text file; the content-type table that chooses the
// parsers lives with the general document (general_collection/).
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct general_document;
struct options_xml;

// Turns one source file (its path and content) into simple XML in the general document;
// non-zero on success.
using collection_parser = int (*)(general_document *document, const char *path, const char *content,
                                  options_xml *options);
// The time stamp (called with a null field) and the start and end dates (called with the
// configured field name) of a document.
using collection_date_callback = int32_t (*)(general_document *document, const char *field);
// The file number of a document, given the running count of documents.
using collection_document_id_callback = int32_t (*)(general_document *document, int32_t count);

constexpr int32_t COLLECTION_CONTEXT_MAX_INFO_SIZE = 200;   // characters kept of an information value

struct collection_context {
    d_strings *dirs;                    // roots of a directory walk, no duplicates
    int32_t nb_dirs;
    d_string *file_list;                // a file of document paths, one a line; used without dirs
    d_strings *extensions;              // extension i maps to type_names i; no duplicate extension
    d_strings *type_names;
    int32_t nb_extensions;
    collection_parser *parsers;         // per extension entry, null when none was assigned
    options_xml **parser_options;       // per extension entry, borrowed
    uint32_t parser_capacity;           // entries of the two tables above
    int32_t nb_parsers;                 // parser assignments made
    d_strings *info_fields;             // element names copied into the information text
    int32_t nb_info_fields;
    d_strings *types;                   // the document types; a type's name is its index field
    int32_t nb_types;
    collection_date_callback time_stamp;
    collection_date_callback start_date;
    collection_date_callback end_date;
    d_string *start_date_field;         // given to start_date
    d_string *end_date_field;           // given to end_date
    collection_document_id_callback document_id;
    int32_t max_info_size;              // 200 at first; 0 keeps all
    // Standard fields: per type their count and the index of the first; per field the offset
    // of its NUL-ended name in std_field_text.
    dl_tab *std_field_counts;
    dl_tab *std_field_first;
    dl_tab *std_field_offsets;
    d_string *std_field_text;
    uint32_t nb_std_fields;             // fields of every type
    // Standard-field defaults, one per field: per type the index of the first; per default the
    // offset of its NUL-ended text in std_default_text.
    dl_tab *std_default_first;
    dl_tab *std_default_offsets;
    d_string *std_default_text;
    uint32_t nb_std_defaults;
    // Boolean fields: names, a has-default flag and a default text each.
    int32_t nb_bln_fields;
    d_strings *bln_fields;
    dl_tab *bln_has_default;
    d_strings *bln_defaults;
};

// Life cycle.
collection_context *init_collection_context();   // new and empty, max_info_size 200; null when no memory
// Frees the record and everything in it (callbacks and parser options are borrowed). The
// record keeps no owner: owner is taken for the family's signature. Null passes.
void rm_collection_context(collection_context *context, int32_t owner);
// Empties the directories, the file list, the extensions, type names and information fields
// and zeroes their counts and the count of parser assignments; types, Boolean fields and
// the parser tables stay.
void clear_collection_context(collection_context *context);

// Files. A new configuration from the file; null, with "%s: cannot open file\n" raised
// (code 0), when it cannot be opened or read through (a directory). Lines are
// "std:type:field,field;DEFAULT=\"text\",...", "bol:name;DEFAULT=\"text\"" and "info:name";
// any other line is ignored. A line ends at its LF or at a NUL byte, its trailing CR and LF
// characters removed. A ";" after a standard field without "DEFAULT=\"" behind it ends the
// field's name and what follows up to the next "," is passed over: the field gets an empty
// default.
collection_context *load_config_collection_context(const char *path);
// Writes the types, Boolean and information fields back in file syntax; 1, or 0 on a write
// error. The _std form sends the same text through the diagnostic hook (QV_DIAG_OUTPUT).
int display_collection_context(FILE *file, const collection_context *context);
void display_collection_context_std(const collection_context *context);

// Settings. Those that append give 1 when added, 0 when already there or memory ran out.
int set_file_list_collection_context(collection_context *context, const char *path);   // 1, 0 when no memory
int set_dir_collection_context(collection_context *context, const char *dir);
int set_info_field_collection_context(collection_context *context, const char *name);
// An index field added this way is a type without standard fields.
int set_index_field_collection_context(collection_context *context, const char *name);
// The first mapping of an extension wins.
int set_extension_collection_context(collection_context *context, const char *extension, const char *type_name);
// Sets parser and options on every extension of the type name; gives the number of entries
// set, which is also added to nb_parsers.
int set_parser_collection_context(collection_context *context, const char *type_name, collection_parser parser,
                                  options_xml *options);
void set_time_stamp_collection_context(collection_context *context, collection_date_callback callback);
void set_get_document_id_collection_context(collection_context *context, collection_document_id_callback callback);
int set_get_start_date_collection_context(collection_context *context, collection_date_callback callback,
                                          const char *field);   // 1, 0 when no memory
int set_get_end_date_collection_context(collection_context *context, collection_date_callback callback,
                                        const char *field);     // 1, 0 when no memory
void set_max_info_size_collection_context(collection_context *context, int32_t size);

// The extension of a file name is the text after its last "." (the whole name without one),
// compared exactly with the registered extensions in order. On the first match: 1, the
// entry's index in *index and its type name copied into type_name when given; else 0.
int check_file_type_collection_context(int32_t *index, d_string *type_name, const char *file_name,
                                       const collection_context *context);

// Readers. Names read beyond a count are empty; counts of an unknown type are 0. The name
// readers copy into out when given and return the name (borrowed: valid until the
// configuration changes).
int32_t get_nb_index_field_collection_context(const collection_context *context);   // the number of types
char *get_index_field_collection_context(d_string *out, int32_t index, const collection_context *context);
int32_t get_nb_std_fields_in_type_collection_context(const collection_context *context, int32_t type);
// 1 and the name copied into out; 0, out unchanged, when field is not below the type's count.
int get_std_field_in_type_collection_context(d_string *out, const collection_context *context, int32_t type,
                                             int32_t field);
// out emptied, then 1 with the default copied when the field has a non-empty one, else 0.
int get_default_text_for_type_collection_context(d_string *out, const collection_context *context, int32_t type,
                                                 int32_t field);
int32_t get_nb_bln_fields_collection_context(const collection_context *context);
char *get_bln_field_collection_context(d_string *out, const collection_context *context, int32_t index);
// out emptied, then 1 with the default copied when the field has its flag and a non-empty
// default, else 0.
int get_default_text_for_bln_field_collection_context(d_string *out, const collection_context *context,
                                                      int32_t index);
int32_t get_nb_info_fields_collection_context(const collection_context *context);
char *get_info_field_collection_context(d_string *out, const collection_context *context, int32_t index);
