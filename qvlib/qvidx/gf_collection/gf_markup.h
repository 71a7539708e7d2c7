// gf_markup: what the tagged-file collection and the XML collection share about their files:
// the tag configuration ("<field name>:<tag name>" lines), the index description lines
// ("<directory>:<type>,<type>..."), the file kinds by extension, the search of the walk for
// the next accepted file, the whole-file read, the element values of raw markup, and the
// fields (date, title, information text) made from them. Each collection keeps the tables
// in its own record and passes them in; nothing here keeps state.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dd_string;
struct gf_state;
struct tokenizer_o;

// File kinds of check_file_type_gf_collection.
constexpr int32_t GF_FILE_SKIPPED = 0;   // no accepted extension
constexpr int32_t GF_FILE_TEXT = 1;      // any other accepted extension: the bytes are the text
constexpr int32_t GF_FILE_HTML = 2;      // ".htm", ".html"
constexpr int32_t GF_FILE_SGML = 3;      // ".sgm"
constexpr int32_t GF_FILE_XML = 4;       // ".xml"

constexpr uint32_t GF_INFO_VALUE_MAX = 170;   // longer field values enter the information text cut to this

// Results of read_file_gf_markup; each collection raises its own message for a failure.
constexpr int32_t GF_READ_DONE = 0;
constexpr int32_t GF_READ_NO_OPEN = 1;   // the file cannot be opened
constexpr int32_t GF_READ_NO_STAT = 2;   // its status or its bytes cannot be read (or no memory)

// The tokenizer a collection keeps: tokenizer, or a new default one (the Latin-1 word
// tokenizer with "_", collection_context/latin1_words.h) when null, with one use
// taken. Null (nothing taken) when the default could not be made.
tokenizer_o *take_tokenizer_gf_markup(tokenizer_o *tokenizer);

// Tag configuration: line i (from 0) fills field name i and tag name i, up to the first empty
// line or the end of the file; the tag name is everything after the first ":", untrimmed.
// The tables are emptied and *count set first. 1, or 0 with *count 0 after raising
// "%s: cannot open file\n" or "Error in configuration file syntax\n" (a line without ":").
int load_tag_config_gf_markup(const char *path, uint32_t *count, dd_string *field_names, dd_string *tag_names);

// Takes the next description line: the types (leading dot kept, empty items too) into
// types from 0 with *type_count, the directory into directory, and starts the walker anew
// on the directory (what it still held is dropped). 1 when a line was taken; 0 at the end of the file or for an empty line
// (*type_count 0, nothing else changed); 0 after raising "No file types specifed for
// directory %s\n" (the line) for a line without ":" (the line is consumed, nothing pushed).
int take_description_line_gf_markup(FILE *description, gf_state *walker, d_string *directory, uint32_t *type_count,
                                    dd_string *types);

// The kind of path: its extension (from the last ".") compared case-sensitively with each
// type; the first equal type decides by its first four bytes. GF_FILE_SKIPPED for none.
int32_t check_file_type_gf_collection(const char *path, uint32_t type_count, const dd_string *types);

// The decimal number at the start of the base name (after the last "/"), 0 when it does not
// start with a digit; digits past what 32 bits hold wrap as unsigned arithmetic does.
uint32_t file_number_gf_markup(const char *path);

// Advances the walker to the next file of a kind other than GF_FILE_SKIPPED: its path into
// path and its kind into *kind; 1, or 0 when the walk is over.
int next_accepted_file_gf_markup(gf_state *walker, uint32_t type_count, const dd_string *types, d_string *path,
                                 int32_t *kind);

// The whole file into bytes (NUL-terminated, length = bytes read); GF_READ_ values. Raises
// nothing.
int32_t read_file_gf_markup(const char *path, d_string *bytes);

// Element values. get_tag_in_file: the first "<tag>" (exactly, no attributes), then its
// content from the first ASCII letter or digit up to the next "<", newlines written as
// spaces, into out. 1 when at least one byte was copied; else 0 with out empty.
int get_tag_in_file(const char *tag, d_string *out, const char *markup);
// Value i for each tag name i, "NULL" for a missing one. 1, or 0 when memory ran out.
int parser(dd_string *values, const dd_string *tag_names, uint32_t tag_count, const char *markup);

// Fields from the values: info is emptied, then for every name but "PDATE" gets "\n", the
// name, ":" and the value (its first 170 bytes when longer). "PDATE" cuts its value in place
// at the first non-digit and sets *date to it (0 when empty). With title not null, "TITLE"
// also copies its value into title (the XML documents pass null). 1, or 0 when memory ran out.
int put_info_gf_markup(d_string *info, int32_t *date, d_string *title, uint32_t count, const dd_string *names,
                       dd_string *values);

// In place: every element whose name does not begin with "body", "btdes" or "tdir" has the
// bytes between its opening tag and the next "</" blanked. Null passes.
void cleanup_unused_field(char *markup);
