// file_collection: the plainest collection kind, a fixed list of file paths, each file one
// document whose whole content is its text, tokenized unchanged. The file container beside
// it walks directory trees and hands out the paths of files with given name endings; it
// never descends a symbolic link to a directory, so a link loop cannot make a walk endless.
#pragma once

#include <cstdint>
#include <cstdio>

struct collection_o;
struct d_string;
struct document_o;
struct index_token;
struct token;
struct tokenizer_o;

struct file_collection {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    int32_t nb_files;         // files in names
    d_string *names;          // the paths in order, each ended by a NUL byte
    tokenizer_o *tokenizer;   // one use taken
};

struct file_document {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    int32_t doc_number;       // position of the current file in the list, from 0
    d_string *title;          // the current path
    d_string *path;           // the current path
    d_string *text;           // the whole content of the current file
    int32_t name_offset;      // offset of the current path in the collection's names
    tokenizer_o *tokenizer;   // one use taken when its owner equals the document's
    struct token *tok;        // from the tokenizer's getToken
};

// Collections. Paths are a null-ended list; those holding "*" are dropped silently, a
// directory with "%s: is a directory\n" and a file that does not open with "%s: cannot open
// file\n" (both on the output channel of qv_diag). One use of the tokenizer is taken. Null
// when memory ran out.
file_collection *build_file_collection_from_paths(const char *const *paths, tokenizer_o *tokenizer);
// One path a line of an open list file (trailing CR and LF removed, empty lines skipped).
file_collection *build_file_collection_from_filespec(FILE *list, tokenizer_o *tokenizer);
// Nothing unless owner matches; above one use the count drops; at the last one the names
// are freed and the tokenizer released with owner. Null passes.
void rm_file_collection(file_collection *collection, int32_t owner);
// The collection object (kind 387283) over the record; null when no memory.
collection_o *file_collection_to_collection_o(file_collection *collection);
collection_o *local_files_to_collection_o(const char *const *paths, tokenizer_o *tokenizer);
collection_o *filespec_to_collection_o(FILE *list, tokenizer_o *tokenizer);

// Documents. Moving to a file reads it whole; a file that no longer opens raises "%s: cannot
// open file\n" (code 0) and gives null.
file_document *init_file_document(tokenizer_o *tokenizer);
void rm_file_document(file_document *document, int32_t owner);
document_o *file_document_to_document_o(file_document *document);   // kind 39823
document_o *init_document_o_file_collection(file_collection *collection);
document_o *first_doc_file_collection(file_collection *collection, document_o *document);
document_o *next_doc_file_collection(file_collection *collection, document_o *document);
// The tokenizer's first or next token of the text into the index token, whose field becomes
// the document number; null when there is none.
index_token *first_token_file_document(document_o *document, index_token *token, ...);
index_token *next_token_file_document(document_o *document, index_token *token, ...);
// New all-zero records; they read nothing.
file_document *first_file_document();
file_document *next_file_document();

// The file container.
struct file_container;
file_container *init_file_container();   // null when no memory
int add_dir_file_container(file_container *container, const char *path);     // 1, or 0 when no memory
int add_suffix_file_container(file_container *container, const char *ending);
// The next file's path in out, depth first in listing order, entries of a subdirectory
// right where it is listed; out, or null at the end (at once without endings). Roots that
// are not directories are passed over.
d_string *get_next_file_container(d_string *out, file_container *container);
void free_file_container(file_container *container);   // closes every directory still open; null passes
