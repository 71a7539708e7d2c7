// qv_index_build_mem: the in-memory build of a legacy index. A collection becomes a complete
// qv_index with three-number postings (document, count, first position in tocc), positions
// and document norms held in plain tables; no file is written. Also the entry points of the
// generic index interface this engine does not support.
#pragma once

#include <cstdint>

struct collection_o;
struct index_type;
struct qv_index;
struct tokenizer_o;

// The new index (count 0, owner 0), holding one reference more to the collection's
// tokenizer, the index type, its document table and its word table; null when memory ran
// out or the collection gives no document object. With verbosity the progress goes to the
// progress channel of qv_diag. A document's file id is its getDocFID, or its own number when
// its kind gives none; each document is its own group. nb_terms is the number of words with a list, max_term the
// highest of them, lastdoc per word its last document.
qv_index *mem_build_from_collection_o_qv_index(collection_o *collection, index_type *kind, int verbosity);
// The same over a file collection of the paths (null-ended; tokenizer null: the default
// Latin-1 word tokenizer), built with verbosity 1; the collection is released.
qv_index *build_from_local_files_qv_index(const char *const *paths, tokenizer_o *tokenizer, index_type *kind);

// Not supported: no index, and 0 (nothing changed).
qv_index *tmpfile_build_from_collection_o_qv_index(collection_o *collection, index_type *kind);
int merge_with_qv_index(qv_index *index, qv_index *other);
int add_collection_qv_index(qv_index *index, collection_o *collection);
