// lrt_index: keeps a result file (.lrt) searchable. Every document file named in the result
// file becomes one small XML document in an index held by a builder server, with fields for
// its concepts, categories, fact predicates and sentiment texts and "yes"/"no" fields saying
// whether it has any; which files have (or lack) a given concept, category, predicate or
// sentiment is then asked of a query server as a Boolean query. Entry changes stay in the
// result file until a save rewrites it and sends the changed documents (deletions one by one,
// then additions in salvos). The index on the servers needs each value and has-field as both
// a std type and a Boolean field of its name (exact-field terms reach the values) and the
// everything field as a std type. An index belongs to one thread at a time and holds its
// sockets only for the duration of each server call.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct d_string;
struct d_strings;
struct dl_tab;
struct lrt_file;
struct lrt_file_entry;
struct parsed_bsearch_engine;
struct rux_builder_server_client;
struct rux_client_handle;
struct rux_client_query;
struct rux_client_query_result;

constexpr int32_t LRT_INDEX_DEFAULT_SEPARATOR = 59;    // ';', the builder's Boolean term separator
constexpr int32_t LRT_INDEX_DEFAULT_SALVO_SIZE = 64;   // documents per addition command
// How long a builder-server command may take before its reply counts as missing: long, since
// an addition may trigger a merge, but bounded.
constexpr uint32_t LRT_INDEX_BUILDER_REPLY_TIMEOUT = 600000000;   // microseconds

// Writes the text of a sentiment score into out (emptied before the call).
using lrt_index_score_to_string = void (*)(d_string *out, void *user, double score);

struct lrt_index {
    std::string path;                            // of the result file
    std::string index_name;                      // the index prefix on both servers
    rux_builder_server_client *builder;
    rux_client_handle *handle;                   // query server
    rux_client_query *query;                     // cleared after each question
    rux_client_query_result *result;
    // Field names of the index documents.
    std::string document_tag, concept_field, has_concept_field, category_field, has_category_field;
    std::string predicate_field, has_predicate_field, sentiment_field, has_sentiment_field;
    std::string everything_field, everything_value;
    lrt_index_score_to_string score_to_string;   // the default ignores user
    void *score_user;
    int32_t field_separator;                     // byte between the values of one field
    int32_t salvo_size;                          // additions are sent once this many wait
    lrt_file *file;
    lrt_file_entry *entry;                       // reads entries
    dl_tab *numbers;                             // entry numbers of one file name
    d_string *scratch;                           // score texts, query result values
    // File names changed since the last save, in the order they were first changed.
    std::vector<std::string> modified;
    std::unordered_set<std::string> modified_names;
    // The addition salvo: parallel ids, types and document texts.
    std::vector<std::string> salvo_ids, salvo_types, salvo_texts;
    int32_t status;                              // last save or rebuild: 1, 0 when a server call failed
    parsed_bsearch_engine *nodes;
};

// Life cycle. open_ makes the clients and loads the result file (a missing file gives an
// empty one, saved to path later): the new index, or null for a null path or index name
// ("Condition failed: ..."), a file that is there but cannot be read ("Unable to read %s")
// or when memory ran out. close_ frees everything and saves nothing (null passes).
lrt_index *open_lrt_index(const char *path, const char *builder_host, int32_t builder_port, const char *query_host,
                          int32_t query_port, const char *index_name);
void close_lrt_index(lrt_index *index);

// Field names (copied; null taken as ""); getters give borrowed texts. Defaults: "doc",
// "concept", "hasconcept", "category", "hascategory", "predicate", "haspredicate",
// "sentiment", "hassentiment", "everything" with the value "everything".
void set_document_tag_lrt_index(lrt_index *index, const char *name);
const char *get_document_tag_lrt_index(const lrt_index *index);
void set_concept_field_lrt_index(lrt_index *index, const char *name);
const char *get_concept_field_lrt_index(const lrt_index *index);
void set_has_concept_field_lrt_index(lrt_index *index, const char *name);
const char *get_has_concept_field_lrt_index(const lrt_index *index);
void set_category_field_lrt_index(lrt_index *index, const char *name);
const char *get_category_field_lrt_index(const lrt_index *index);
void set_has_category_field_lrt_index(lrt_index *index, const char *name);
const char *get_has_category_field_lrt_index(const lrt_index *index);
void set_predicate_field_lrt_index(lrt_index *index, const char *name);
const char *get_predicate_field_lrt_index(const lrt_index *index);
void set_has_predicate_field_lrt_index(lrt_index *index, const char *name);
const char *get_has_predicate_field_lrt_index(const lrt_index *index);
void set_sentiment_field_lrt_index(lrt_index *index, const char *name);
const char *get_sentiment_field_lrt_index(const lrt_index *index);
void set_has_sentiment_field_lrt_index(lrt_index *index, const char *name);
const char *get_has_sentiment_field_lrt_index(const lrt_index *index);
void set_everything_field_lrt_index(lrt_index *index, const char *name);
const char *get_everything_field_lrt_index(const lrt_index *index);
void set_everything_value_lrt_index(lrt_index *index, const char *value);
const char *get_everything_value_lrt_index(const lrt_index *index);

// The text a sentiment score stands as; a null function restores the default ("positive"
// above 0, "negative" below, "neutral" otherwise).
void set_sentiment_score_to_string_callback_lrt_index(lrt_index *index, lrt_index_score_to_string function,
                                                      void *user);
// The separator is one byte (its low 8 bits are written); one whose low byte is 0 is
// refused (the old one stays).
void set_field_separator_lrt_index(lrt_index *index, int32_t separator);
int32_t get_field_separator_lrt_index(const lrt_index *index);
// A salvo size below 1 sends every document on its own.
void set_salvo_size_lrt_index(lrt_index *index, int32_t size);
int32_t get_salvo_size_lrt_index(const lrt_index *index);

// Entries, as the result file gives them (see qvtcat/lrt/lrt.h). add_ appends the entry and
// marks its file name changed (1, or 0 for an entry that renders no line); remove_ marks
// entry n removed and its file name changed (1, or 0 when n is out of range, already
// removed or unreadable).
uint32_t get_number_of_entries_lrt_index(const lrt_index *index);
int get_entry_lrt_index(lrt_index *index, uint32_t n, lrt_file_entry *entry);
uint32_t get_filename_entries_lrt_index(lrt_index *index, const char *name, dl_tab *table);
uint32_t get_number_of_filenames_lrt_index(const lrt_index *index);
uint32_t get_filename_entries_by_number_lrt_index(lrt_index *index, uint32_t id, dl_tab *table);
int add_entry_lrt_index(lrt_index *index, lrt_file_entry *entry);
int remove_entry_lrt_index(lrt_index *index, uint32_t n);

// The index document of one file name into text (replaced): 1, or 0 (text emptied) when the
// name has no entry left. Values are joined by the separator in entry order; a field value
// holding "&", "<" or ">" is written as a CDATA section.
int get_document_lrt_index(lrt_index *index, const char *name, d_string *text);

// Saving rewrites the result file over its path, then deletes the document of every changed
// file name and adds the documents of those that still have entries: 1, or 0 when the result
// file could not be written (no server contacted, the changes stay marked) or a server call
// failed (the remaining documents are still sent). Rebuilding saves, deletes the whole index
// and adds every document again (the changed names stay marked): 1 or 0 likewise. The status
// of the last save or rebuild stays in the record.
int save_lrt_index(lrt_index *index);
int rebuild_lrt_index(lrt_index *index);
// 1 when the builder server accepted the deletion of the whole index, else 0.
int delete_lrt_index(lrt_index *index);

// Questions: names (emptied first) receives the file names found; their number, or QV_NONE
// (100000000, names empty) when the query failed. With a name, the files that have (or lack)
// that value in the field; without (null), those that have some value (or none).
uint32_t get_filenames_with_concept_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_without_concept_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_with_category_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_without_category_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_with_predicate_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_without_predicate_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_with_sentiment_lrt_index(lrt_index *index, const char *name, d_strings *names);
uint32_t get_filenames_without_sentiment_lrt_index(lrt_index *index, const char *name, d_strings *names);
