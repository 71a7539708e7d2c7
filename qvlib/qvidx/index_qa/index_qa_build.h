// index_qa_build: turns a collection of pre-analysed documents into the four QA index files
// (index_qa.h). One pass over the collection cuts each passage ("/"-separated words whose
// classes steer the cut) into contexts, writes the coded corpus and counts the exact size of
// every occurrence list; a second pass fills the occurrence lists in place from the corpus.
// Two forms: tagged-file documents carry their passage and identifiers between markers
// ("__TCXTEXT", "__IDOCS" ... "__ENDIDOCS"); general documents give the passage as their text
// and the identifiers as their info text. Every file is staged and put in place only once the
// whole build succeeded, so a failed build leaves the files under the prefix as they were.
// Progress lines go to the diagnostic hook (qvstd/qv_diag.h).
#pragma once

#include <cstdint>
#include <cstdio>

struct collection_context;
struct collection_o;
struct d_strings;
struct document_o;
struct index_qa_build_struct;

// Which form of the build runs.
enum class index_qa_form {
    tagged,    // tagged-file documents: every document is numbered, empty ones too
    general,   // general documents: a document without passage gets no number
};

// Whole builds. Each gives 1 on success, 0 after raising; the collection is consumed
// (released through its rmO with owner 0) in every case once it exists. A general build
// that numbers no document succeeds and writes none of the four files.
// Tagged-file collection from the index description at collection_path and the tag
// configuration (index_description_to_collection_o), then the tagged-file build; the
// alphabet is seeded from alph_init_path, or the built-in lists when null. reserved is unused.
int build_index_qa(const char *prefix, const char *tag_config_path, const char *collection_path,
                   const char *alph_init_path, int32_t reserved, const char *description);
// General collection over the file list (when not null) and the directories of dirs, each file
// parsed by the type registered for its extension (types[i] for extensions[i]: "XML", "SGML",
// "PQDV_HTML", "HTML", "PDF", "TEXT"; another type gets no parser); context is the collection
// configuration to fill. Then the general build with the built-in alphabet. dirs, types and
// extensions may be null (none).
int build_qa_index(const char *prefix, const char *file_list_path, const d_strings *dirs, const d_strings *types,
                   const d_strings *extensions, collection_context *context);
// The builds over a collection already made: the tagged-file form and the general (_ves) form.
int make_index_qa_from_doc_collection(collection_o *collection, const char *prefix, const char *alph_init_path,
                                      const char *description);
int make_index_qa_from_doc_collection_ves(collection_o *collection, const char *prefix, const char *alph_init_path,
                                          const char *description);

// Steps of a build, for callers that drive it themselves (tests, tools).
// The main pass over every document of collection (not consumed) into build, the corpus
// appended to corpus_file; then the occurrence-list sizes become start offsets. 1, or 0 after
// raising (a write error, no memory).
int run_main_pass_index_qa(index_qa_build_struct *build, collection_o *collection, index_qa_form form,
                           FILE *corpus_file);
// Records document number's identifiers and gives the start of its passage inside text (a
// buffer the build may cut and lower-case in place), or null for a document without one.
// _lun: the tagged-file markers in text; _ves: text is the passage (one leading "/" skipped,
// a run of spaces at its end turned into one line feed) and the document's info text gives
// the identifiers. Null also after raising (no memory).
char *preprocess_document_for_index_qa_lun(char *text, uint32_t number, index_qa_build_struct *build);
char *preprocess_document_for_index_qa_ves(document_o *document, char *text, uint32_t number,
                                           index_qa_build_struct *build);
// Ends the current document: its words' block sizes join the list sizes, its context count is
// recorded and its corpus bytes are appended to corpus_file. 1, or 0 after raising.
int index_qa_build_finish_doc(index_qa_build_struct *build, FILE *corpus_file);
// Writes "%s.index_qa" from a build whose main pass is done; 1, or 0 after raising.
int make_index_qa_from_build_struct(index_qa_build_struct *build, const char *prefix);
// The second pass: reads "%s.tcx_corpus" and writes "%s.tocc"; 1, or 0 after raising
// ("OVERWRITE %d %d %d %d\n" when a list outgrows its size, the memory error, a short corpus).
int make_tocc_from_tcx_corpus(index_qa_build_struct *build, const char *prefix);
// The same from an open corpus stream into an open output stream.
int write_tocc_from_corpus_index_qa(index_qa_build_struct *build, FILE *corpus, FILE *tocc_file);
// Records for document d its date (getDate, when the document has one) into doc_values, its
// info text (an empty one without getInfo) into idocs, and line up to its first line feed into
// info. The builds do not call it; none of it reaches a file. 1, or 0 after raising.
int store_info_qv_index_qa_docs(index_qa_build_struct *build, uint32_t d, document_o *document, const char *line);
