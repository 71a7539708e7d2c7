// Term-suggestion builds: an ordinary index over a directory tree of documents in which the
// concepts found in each document are its Boolean terms ("phrase"), so that a search can
// suggest the concepts that go with query words. The tree becomes a corpus of XML files, one
// per document file, and a list of them; the index is built over that list.
// Failures raise an error naming what failed (the handler decides whether the process ends)
// and give 0; nothing here ends the process.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct concepts_result;
struct d_string;

constexpr uint32_t RUX_SUGGEST_CHUNK_SIZE = 10000000;   // the build's posting budget, bytes
constexpr uint32_t RUX_SUGGEST_ROOT_MODE = 0755;        // the output directory
constexpr uint32_t RUX_SUGGEST_DIR_MODE = 0775;         // its subdirectories
// The build's field configuration: the body is the text, each phrase a Boolean term.
constexpr char RUX_SUGGEST_FIELDS[] = "std:body:body\nbol:phrase\n";

// The whole job: loads the concept extractor from concept_file, writes the corpus under
// output_dir and its list to list_file, builds the index over it with the tokenizer and
// sentence tokenizer files (each may be null: the builder's own then) and saves it under
// prefix. 1 when an index was built and saved, else 0.
int build_rux_for_term_suggestions(const char *input_dir, const char *output_dir, const char *concept_file,
                                   const char *list_file, const char *tokenizer_file,
                                   const char *sent_tokenizer_file, const char *prefix);

// Walks input_dir in directory order and writes, for each file that gives text, the corpus
// file "<output_dir>/<relative path>.xml" (subdirectories made alike) and its path as one
// line of list_file, in the order written. Only regular files are read. A corpus file that
// cannot be written is removed and passed over with a warning, as is a name holding a line
// end; a directory met again through a link, and the output directory inside the input
// tree, are not walked. 1 when at least one corpus file was written, 0 otherwise (an error
// is raised when list_file cannot be created or written, input_dir cannot be opened,
// output_dir cannot be created, or output_dir is input_dir itself, by any name).
int create_corpus_files_for_term_suggestions(const char *input_dir, const char *output_dir,
                                             const concepts *extractor, const char *list_file);

// One corpus file's text on an open stream: "<xml>\n", one "  <phrase>...</phrase>\n" line
// per concept of result, "  <body>...</body>\n</xml>\n". Concept and document texts are
// written as CDATA sections, which the index's XML reader takes as text whatever they hold;
// NUL bytes become spaces. A "]]>" of the document is split over two sections; a concept
// holding one, which would become two terms, is passed over with a warning. 1, or 0 when
// the stream refused a write. scratch takes each concept's text.
int write_corpus_text_term_suggestions(FILE *file, const char *text, uint64_t length,
                                       const concepts_result *result, d_string *scratch);

// Builds the index over the corpus files listed in list_file and saves it under prefix.
// The field configuration lives in a private temporary file for the moment it is read.
// 1 on success; 0 (the build has raised why, and left no partial file set) otherwise.
int build_rux_for_term_suggestions_from_corpus(const char *prefix, const char *list_file,
                                               const char *tokenizer_file, const char *sent_tokenizer_file);
