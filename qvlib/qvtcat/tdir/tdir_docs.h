// Document lists of a category directory: a document collection categorised with a
// compiled categoriser, and each topic's "docs.txt" filled with (or merged with) the first
// ten documents assigned to it. Category names become paths only below the root (see
// tdir_paths.h). The intermediate files live in a private temporary directory, removed
// afterwards. init_mcat must have run before any of these is called.
#pragma once

#include <cstdint>
#include <cstdio>

// Documents kept per topic.
constexpr int32_t TDIR_DOCS_PER_TOPIC = 10;

// Categorises the documents of doc_list (one path a line) and fills R/category/"docs.txt"
// for every category they were assigned to; with update, the new documents are merged
// with the old list. 1, or 0 when the categoriser or the list cannot be read, a work file
// cannot be made, or analyze_categ_result gave 0.
int build_doc_list_files(const char *root, const char *categoriser_path, const char *doc_list_path, int update);

// Writes "%s<FILENAME>%s</FILENAME>\n" (category string id, document path) to out for every
// category of every document of doc_list that parses as XML; documents that do not open or
// parse are skipped. 1, or 0 when the categoriser cannot be loaded, memory ran out or out
// refused a write.
int categorize_docs(FILE *out, const char *categoriser_path, FILE *doc_list);

// Reads a sorted categorisation result (lines of one category together, in the order their
// documents should be kept) and writes each category's first ten documents to
// R/category/"docs.txt", replacing it, or with update merges them with the old list (old
// lines added up to twenty, sorted descending without repeats, the first ten kept). A line
// without "<FILENAME>" or "</FILENAME>" stops the reading after "Invalid format in sorted
// categorization file." (code 0): the categories before it are written. A category that is
// not a safe relative path ("%s: unsafe category path\n"), whose directory is missing
// ("%s: directory not found") or whose list cannot be written is skipped. 1 when every
// category was written, else 0.
int analyze_categ_result(const char *root, FILE *sorted_result, int update);

// Prints "%s ==> %s\n" (document path, category string id) on console for every category
// of every document of the list that parses as XML. 1, or 0 as categorize_docs.
int build_categorized_filelist(FILE *console, const char *categoriser_path, const char *doc_list_path);
