// References of a workbench corpus: each one the result file (.lrt) a rule set should
// produce for the corpus documents, stored as C "/" name ".lrt" in the corpus folder C and
// kept in memory with its content. A reference marked deleted stays listed until the corpus
// is cleared, and a new reference of its name reuses it. The corpus record and Corpus.xml
// are in wb_corpus.h; the comparison in wb_compare.h.
#pragma once

#include <cstdint>
#include <string>

struct lo_corpus;
struct lo_error;
struct lo_model;
struct lo_response;

struct lo_ref {
    std::string name;      // reference name (a checked name: its file lies in the corpus folder)
    std::string def;       // the content of its result file
    int32_t deleted = 0;   // 1 once deleted
};

// Reference life cycle. init_ gives null only without memory; free_ passes null.
lo_ref *init_lo_ref();
void free_lo_ref(lo_ref *ref);
void clear_lo_ref(lo_ref *ref);                          // name and definition emptied, deleted flag 0
// Access. Texts are borrowed until the reference changes; null for a null reference.
void set_name_lo_ref(lo_ref *ref, const char *name);     // null taken as ""
const char *get_name_lo_ref(const lo_ref *ref);
void set_def_lo_ref(lo_ref *ref, const char *def);       // null taken as ""
const char *get_def_lo_ref(const lo_ref *ref);
void delete_lo_ref(lo_ref *ref);                         // deleted flag 1, definition emptied
int is_deleted_lo_ref(const lo_ref *ref);                // 1 when deleted (or null), else 0

// Reference operations of a corpus; each adds its messages to errors (which may be null).
// Copies the file at source to C/<name>.lrt, which becomes the reference's definition: 1;
// 0 with "The ref name should not be empty.", "The ref_file name should not be empty.",
// "The ref name is already used." (a listed reference not deleted), the name check's
// message or "Invalid ref name: the name is not UTF-8 text" (Corpus.xml could not list it); 0 without a message of its own when the copy cannot be made or read back (no
// reference is added or reused then, and no partial copy is left).
int new_reference_lo_corpus(lo_corpus *corpus, const char *name, const char *source, lo_error *errors);
// Marks the reference deleted and removes its file: 1; 0 with "The ref name should not be
// empty.", "The ref name does not exist." (not listed) or "The ref has been deleted
// already.".
int del_reference_lo_corpus(lo_corpus *corpus, const char *name, lo_error *errors);
// Marks the reference deleted and keeps its file: 1; 0 with "The ref name should not be
// empty." or "The \"%s\" ref does not existed." (not listed).
int delete_reference_lo_corpus(lo_corpus *corpus, const char *name, lo_error *errors);
// REFERENCE_LRT_DEF (the definition), REFERENCE_XML_DEF and REFERENCE_LRTC_DEF (its file in
// the two readable forms) set in the response: 1; 0 with "The ref name should not be
// empty." or "The ref name does not exist." (not listed or deleted) in the response's errors.
int get_reference_def_lo_corpus(lo_response *response, lo_corpus *corpus, const char *name);
// The listed reference of that name (deleted ones included), borrowed; null when none.
lo_ref *find_reference_lo_corpus(lo_corpus *corpus, const char *name);

// The same through the model's open corpus; 0 for a null model.
// new_reference_lo_model adds "can't create new reference" too when it fails.
int new_reference_lo_model(lo_model *model, const char *name, const char *source, lo_error *errors);
// get_reference_def_lo_model adds "can't get reference def" to the response's errors when it fails.
int get_reference_def_lo_model(lo_response *response, lo_model *model, const char *name);
int del_reference_lo_model(lo_model *model, const char *name, lo_error *errors);
