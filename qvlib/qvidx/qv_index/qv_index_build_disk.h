// First stage of the on-disk build of a qv_index: one pass over a collection numbers the
// words, fills the document table and writes every full chunk (QV_INDEX_CHUNK_TOKENS tokens
// or more, at a document boundary) as block files and a global file (qv_index_chunk.h); at
// the end it writes P.idocs, P.alph, P.cstat (qv_index_corpus_stat.h) and P.index_type.
// The merge (chunkblocks_to_qv_index) is the second stage. Memory is bounded by one chunk.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct collection_o;
struct index_type;
struct qv_index;
struct qv_index_docs;
struct tokenizer_o;

constexpr uint32_t QV_INDEX_CHUNK_TOKENS = 2000000;   // tokens of a chunk before it is written
constexpr uint32_t QV_INDEX_BLOCK_BYTES = 1000000;    // bytes of a block file (estimate)

// The limits the build uses; tests lower them to make several chunks and blocks from small
// fixtures. Process-wide settings: set them before a build, not during one.
struct qv_index_build_limits {
    uint32_t chunk_tokens;
    uint32_t block_bytes;
};
qv_index_build_limits get_qv_index_build_limits();
void set_qv_index_build_limits(qv_index_build_limits limits);   // 0 fields take the defaults

// Both stages; the new index, or null on failure.
qv_index *build_on_disk_from_collection_o_qv_index(collection_o *collection, const char *prefix, index_type *kind,
                                                   int positions, int verbosity, alph_o *alphabet);
// Stage 1. 1 on success; 0 when a text file could not be opened, or after a raised error.
// The alphabet (a fresh word table when null) is released once at the end (owner 0).
int build_chunks_from_collection_o(const char *prefix, collection_o *collection, index_type *kind, int positions,
                                   int verbosity, alph_o *alphabet);
// Stage 1 over an lml collection made from the list file at filespec (one path a line), its
// items cut by the build's tokenizer file (load_index_tkzo); the option is kept for callers
// (the lml collection takes none). 0 after the loader's error or "No lml collection can be
// made from %s.\n"; the alphabet is released either way.
int build_chunks_from_files(const char *prefix, const char *filespec, index_type *kind, int lml_option, int positions,
                            int verbosity, alph_o *alphabet);

// Side files of a build under a prefix (staged writes; errors raised, 0 or null returned).
int save_idocs(const char *prefix, qv_index_docs *docs);          // P.idocs; "I can't open %s.\n"
qv_index_docs *load_idocs(const char *prefix);                    // "Unable to open %s.\n"
int save_global_hash(const char *prefix, alph_o *alphabet);       // P.alph; "I can't open %s.\n"
alph_o *load_index_alph(const char *prefix);                      // "I can't open %s.\n"
int save_index_type(const char *prefix, const index_type *kind);  // "I can't open %s.\n"
index_type *load_index_type(const char *prefix);                  // "I can't open %s.\n"
// The build's tokenizer file (the file header of save_tokenizer_o: version, then file type
// 8872393, then the tokenizer): "<prefix>.tkzo.bin" beside the prefix, or
// the path given in QV_INDEX_TKZO; never the working directory. Null after raising
// "Unable to open tkzo.bin.\n" or "Unknown file type in tkzo.bin.\n".
tokenizer_o *load_index_tkzo(const char *prefix);

// bits gets n/8 + 1 bytes: bit 7 - (i mod 8) of byte i/8 set for every non-zero bytes[i].
void convert_byte_vector_to_bit_vector(unsigned char *bits, const unsigned char *bytes, uint32_t n);
// Stable ascending sort of n values into sorted; permutation[i] is the index before
// sorting of sorted[i]. O(n log n).
void quick_sort(uint32_t *permutation, uint32_t *sorted, const uint32_t *values, uint32_t n);
