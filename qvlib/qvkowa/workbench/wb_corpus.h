// A corpus of the rule-authoring workbench: a folder C (the parent folder followed directly by
// the corpus name) holding Corpus.xml and one result file per reference (wb_reference.h),
// plus the folder and the file extension of the documents the references describe. The
// model (wb_project.h) holds one open corpus; the operations below, on the corpus and
// through the model, report failures in an error list. Corpus.xml is read with libxml2's
// SAX parser and never loads anything from outside the corpus folder.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct lo_error;
struct lo_model;
struct lo_ref;
struct lo_response;

struct lo_corpus {
    std::string name;                                  // corpus name (a checked name)
    std::string parent;                                // parent folder; C = parent + name
    std::string document_dir;                          // where the corpus documents lie
    std::string document_type;                         // their file-name extension, without the dot
    std::vector<lo_ref *> refs;                        // in order of creation, deleted ones included
    std::unordered_map<std::string, uint32_t> index;   // reference name -> position in refs
};

// Life cycle. init_ gives null only without memory; free_ passes null.
lo_corpus *init_lo_corpus();
void free_lo_corpus(lo_corpus *corpus);
void clear_lo_corpus(lo_corpus *corpus);   // strings, names and references emptied

// The corpus folder C (parent + name) into out; "" for a null corpus.
void get_dir_lo_corpus(std::string *out, const lo_corpus *corpus);
// Clears the corpus, names it and creates C (mode 0700, missing parents too): 1, or 0 when
// the name fails the name check ("Invalid corpus name: ..." in errors) or C cannot be made.
int new_corpus_lo_corpus(lo_corpus *corpus, const char *name, const char *parent, lo_error *errors);
// Clears the corpus, names it and reads C/Corpus.xml: the document folder and type, and a
// reference for each listed name whose file C/<name>.lrt can be read (names failing the
// name check are passed by). REFERENCE_LIST in the response: the references, each followed
// by "\n". 1; 0 when the name fails the check or Corpus.xml is missing or not well-formed
// (the corpus then keeps what was read before the fault).
int open_corpus_lo_corpus(lo_response *response, lo_corpus *corpus, const char *name, const char *parent);
// Writes C/Corpus.xml (references not deleted, in order) under a temporary name renamed
// into place: 1; 0 after raising "can't open Corpus.xml" (code 0) when it cannot be
// created, or 0 when it could not be written whole or the document folder, type or a
// reference name is not UTF-8 text of XML characters (the old file then stays).
int save_corpus_lo_corpus(lo_corpus *corpus);
// Replaces the document folder and type (null taken as "").
void set_def_lo_corpus(lo_corpus *corpus, const char *document_dir, const char *document_type);
// CORPUS_DOCUMENT_FOLDER and CORPUS_DOCUMENT_TYPE set in the response: 1, or 0 for null.
int get_def_lo_corpus(lo_response *response, const lo_corpus *corpus);
const char *get_document_dir_lo_corpus(const lo_corpus *corpus);    // borrowed; "" for null
const char *get_document_type_lo_corpus(const lo_corpus *corpus);   // borrowed; "" for null

// The same through the model's open corpus; 0 for a null model.
// 1, or 0 with "can't create corpus folders" added.
int new_corpus_lo_model(lo_model *model, const char *name, const char *parent, lo_error *errors);
// 1, or 0 with "can't open corpus folders" in the response's errors.
int open_corpus_lo_model(lo_response *response, lo_model *model, const char *name, const char *parent);
// 1, or 0 (with "can't save corpus" added, after "Corpus.xml can't hold <what>: it is not
// UTF-8 text of XML characters" when that was the reason) when Corpus.xml was not written.
int save_corpus_lo_model(lo_model *model, lo_error *errors);
void set_corpus_def_lo_model(lo_model *model, const char *document_dir, const char *document_type);
int get_corpus_def_lo_model(lo_response *response, lo_model *model);
