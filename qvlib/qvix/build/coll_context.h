// coll_context: what an index is made of. The std types (index fields that are tokenized and
// posted, each fed by one or more document fields, each field with an optional default
// text), the Boolean, info and int fields, the url, date, to-date and access-control fields,
// the std types that feed the wildcard expander, which file extensions are documents of
// which type and which parser, preprocessing function or preprocessor plug-in reads them,
// and where documents come from. Loaded from a fields file, completed by the builder's
// options, then read by the collections and documents of a build and shared read-only by
// the builder server's commands.
//
// Fields file: one entry per line, recognised by its first characters (case-sensitive);
// other lines are ignored, so comments and blank lines need no syntax. Trailing "\r" and
// "\n" are stripped.
//   std:TYPE:FIELD[;DEFAULT="TEXT"],FIELD...   tqx:TYPE:FIELD,FIELD;FIELD...
//   bol:NAME[;DEFAULT="TEXT"]   info:NAME[;DEFAULT="TEXT"]   int:NAME[;anything]
//   url:NAME   wildcard:TYPE   authtype:NAME   auth:NAME   date:NAME   todate:NAME
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "qvstd/d_string.h"

struct d_strings;
struct field_mapping;
struct ig_doc;
struct image_extent;
struct plmr;
struct rux_doc_preprocessor_plugin;

// In-process preprocessing: writes the text the parser reads into out from the file at path.
using coll_preprocessor_function = int (*)(d_string *out, const char *path, int32_t flags, void *argument);
// Date and integer sort key of a parsed document; document id from its URL.
using coll_time_stamp_function = int32_t (*)(ig_doc *doc);
using coll_int_sorter_function = int32_t (*)(ig_doc *doc);
using coll_document_id_function = int32_t (*)(const char *url);

// One registered file extension and what reads it.
struct coll_extension {
    std::string name;
    std::string type;                   // empty for an extension named only by a plug-in
    void *parser = nullptr;
    void *parser_options = nullptr;
    coll_preprocessor_function preprocessor = nullptr;
    void *preprocessor_argument = nullptr;
    rux_doc_preprocessor_plugin *plugin = nullptr;   // owned by the plug-in list
};

// One std type: its name, where it came from and the document fields that feed it.
struct coll_std_type {
    std::string name;                   // empty when its line had no second colon
    bool line_type = false;             // declared by a tqx: line
    bool wildcard = false;              // feeds the wildcard expander
    std::vector<std::string> fields;
    std::vector<std::string> defaults;  // one per field, empty for none
};

// A Boolean or info field and its default text.
struct coll_named_field {
    std::string name;
    bool has_default = false;
    std::string default_text;
};

struct coll_context {
    int32_t use_count = 0;              // 0 means one holder
    int32_t owner = 0;

    std::vector<std::string> directories;
    std::string file_list;
    int32_t port = 0;
    int32_t connect_timeout = 30000;
    int32_t reconnect_timeout = 300000;
    std::string flatsite_file;
    std::string doc_start, doc_end, url_start, url_end, type_start, type_end, default_type;
    std::string date_field = "pdate";
    int32_t to_date = 0;                // set only by the builder's to-date option
    std::string to_date_field;

    std::vector<coll_extension> extensions;
    int32_t parser_count = 0;
    int32_t preprocessor_count = 0;
    int32_t plugin_assignment_count = 0;
    std::vector<rux_doc_preprocessor_plugin *> plugins;   // every plug-in started, owned here

    std::vector<coll_named_field> info_fields;
    std::vector<std::string> int_fields;
    std::vector<coll_std_type> std_types;                 // the type number is the position
    int32_t wildcard_type_count = 0;
    std::vector<coll_named_field> boolean_fields;

    coll_time_stamp_function time_stamp = nullptr;   // time_stamp_ig_doc from init_coll_context
    coll_int_sorter_function int_sorter = nullptr;
    coll_document_id_function document_id = nullptr;
    int32_t max_info_size = 200;

    std::string sort_field;             // the sort field name followed by "="
    std::string x_coord_field, y_coord_field, z_coord_field;
    std::string url_field, authtype_field, auth_field;
    int32_t schemaless = 0;

    // Names entered after loading and by the run-time additions.
    std::unordered_set<std::string> type_names, info_names, boolean_names;
};

// Life.
coll_context *init_coll_context();
// A fields file that cannot be opened raises "Unable to open %s." (code 0) and one that
// declares no std type raises "No std type in the fields file %s." (code 0): every
// collection needs one. Null in both cases.
coll_context *load_config_coll_context(const char *path);
// The same over an open stream; name is used in messages only.
coll_context *read_config_coll_context(FILE *file, const char *name);
// Decrements a non-zero use count; otherwise closes every plug-in and frees everything.
void rm_coll_context(coll_context *context, int32_t owner);
// Forgets the sources, extensions, info and int field names, the to-date, sort, coordinate,
// url and access fields, the line-type and wildcard marks and the name sets; the std types,
// Boolean fields and numeric settings stay.
void clear_coll_context(coll_context *context);

// The image the builder state file carries: the std type names and the int field names,
// each after its int32 count as a string vector. What is read back has those two lists and
// the defaults otherwise; null (raised) on a short or inconsistent image.
coll_context *read_coll_context(FILE *file);
int write_coll_context(FILE *file, const coll_context *context);   // 1 when all written

// Writes the std, bol and info lines and the url, authtype and auth lines back in the
// fields-file syntax; 1 when all written.
int display_coll_context(FILE *file, const coll_context *context, int ignored);
int display_coll_context_std(const coll_context *context);

// Extensions. "all" replaces the whole list and then matches every file name.
void set_extension_coll_context(coll_context *context, const char *extension, const char *type);
// 1 with the extension's index (and its type when type is not null) when the text after the
// name's last "." (the whole name without a ".") is registered; else 0.
int check_file_type_coll_context(int32_t *index, d_string *type, const char *file_name, const coll_context *context);
void set_parser_coll_context(coll_context *context, const char *type, void *parser, void *options);
void set_preprocessor_coll_context(coll_context *context, const char *extension, coll_preprocessor_function function,
                                   void *argument);
// Starts the plug-in and gives it the listed extensions (registering unknown ones without a
// type); a plug-in that cannot be started is logged and ends the process with status 1.
void add_preprocessor_plugin_coll_context(coll_context *context, const std::vector<std::string> &extensions,
                                          const char *command_line);

// Fields. Type and field numbers out of range give 0 or an empty name.
int32_t get_nb_index_field_coll_context(const coll_context *context);
const char *get_index_field_coll_context(const coll_context *context, int32_t t);
int32_t get_nb_std_fields_in_type_coll_context(const coll_context *context, int32_t t);
int get_std_field_in_type_coll_context(d_string *out, const coll_context *context, int32_t t, int32_t j);
int get_default_text_for_type_coll_context(d_string *out, const coll_context *context, int32_t t, int32_t j);
int32_t get_nb_boolean_field_coll_context(const coll_context *context);
int32_t get_nb_bln_fields_coll_context(const coll_context *context);
const char *get_boolean_field_coll_context(const coll_context *context, int32_t i);
const char *get_bln_field_coll_context(const coll_context *context, int32_t i);
int get_default_text_for_bln_field_coll_context(d_string *out, const coll_context *context, int32_t i);
int32_t get_nb_info_field_coll_context(const coll_context *context);
const char *get_info_field_coll_context(const coll_context *context, int32_t i);
int get_default_text_for_info_field_coll_context(d_string *out, const coll_context *context, int32_t i);
int is_wildcard_field_coll_context(const coll_context *context, int32_t t);
int has_auth_coll_context(const coll_context *context);

// Run-time additions (schemaless documents); known names change nothing.
void add_standard_field_coll_context(coll_context *context, const char *name);
void add_boolean_field_coll_context(coll_context *context, const char *name);
void add_info_field_coll_context(coll_context *context, const char *name);
void add_int_field_coll_context(coll_context *context, const char *name);

// Setters. The list setters append a name not yet listed.
void set_file_list_coll_context(coll_context *context, const char *path);
void set_dir_coll_context(coll_context *context, const char *directory);
void set_info_field_coll_context(coll_context *context, const char *name);
void set_index_field_coll_context(coll_context *context, const char *name);
void set_bln_field_coll_context(coll_context *context, const char *name);
void set_int_field_coll_context(coll_context *context, const char *name);
void set_x_coord_field_coll_context(coll_context *context, const char *name);
void set_y_coord_field_coll_context(coll_context *context, const char *name);
void set_z_coord_field_coll_context(coll_context *context, const char *name);
void set_url_field_coll_context(coll_context *context, const char *name);
void set_date_field_coll_context(coll_context *context, const char *name);
void set_authtype_field_coll_context(coll_context *context, const char *name);
void set_auth_field_coll_context(coll_context *context, const char *name);
void set_time_stamp_coll_context(coll_context *context, coll_time_stamp_function function);
void set_int_sorter_coll_context(coll_context *context, coll_int_sorter_function function);
void set_get_document_id_coll_context(coll_context *context, coll_document_id_function function);
void set_max_info_size_coll_context(coll_context *context, int32_t size);

// A new field mapping of the configuration: each std type and each int field numbered by
// its place in its list, as the build stores their values. A null configuration gives an
// empty mapping; null when no memory.
field_mapping *coll_context_to_field_mapping(const coll_context *context);

// ---------------------------------------------------------------- memory image
// The configuration's record as an image holds it: the scalar members (counts of the lists
// whose contents are not carried), the three function words always 0 (a function address
// means nothing in another process), then the place of the std type names' string-vector
// image, which follows the record at the next multiple of 8. Only the scalars and the std
// type names survive an image.
struct coll_context_image {
    int32_t use_count;
    int32_t owner;
    int32_t port;
    int32_t connect_timeout;
    int32_t reconnect_timeout;
    int32_t to_date;
    int32_t parser_count;
    int32_t preprocessor_count;
    int32_t plugin_assignment_count;
    int32_t directory_count;
    int32_t extension_count;
    int32_t plugin_count;
    int32_t info_count;
    int32_t int_count;
    int32_t std_type_count;              // equals the names' string count
    int32_t wildcard_type_count;
    int32_t boolean_count;
    int32_t max_info_size;
    int32_t schemaless;
    int32_t padding;                     // 0
    uint64_t time_stamp;                 // 0
    uint64_t int_sorter;                 // 0
    uint64_t document_id;                // 0
    d_strings *std_type_names;           // place of the names' image
};
static_assert(sizeof(coll_context_image) == 112);
static_assert(offsetof(coll_context_image, std_type_count) == 56);
static_assert(offsetof(coll_context_image, time_stamp) == 80);
static_assert(offsetof(coll_context_image, std_type_names) == 104);

// Image bytes: the record and the names' image.
uint64_t mem_coll_context(const coll_context *context);
// Lays the image in block (mem_coll_context bytes, zero-filled by the caller), places as
// addresses of block; the bytes used, 0 when memory ran out.
uint64_t serialize_coll_context(void *block, const coll_context *context);
// Appends the image at the stream's position (a multiple of 8), places as file offsets; the
// bytes written, 0 on a write error or a misaligned stream.
uint64_t serialize_to_file_coll_context(FILE *file, const coll_context *context);
// A new configuration (released by rm_coll_context) with the image's scalars and std type
// names and the defaults otherwise, its time-stamp function the default one. The image
// record and every place are checked against the extent; null when memory ran out or after
// "%s: corrupt image\n". The names are copied out, so the image may go away afterwards;
// region only holds the relocation's scratch records (the heap when null).
coll_context *offset_pointers_coll_context_with_plmr(const coll_context_image *image, const image_extent *extent,
                                                     plmr *region);
coll_context *offset_pointers_coll_context(const coll_context_image *image, const image_extent *extent);
