// index_qa_build_struct: the working record of one QA index build (index_qa_build.h) and the
// seeding of its alphabet (index_qa_alph.h). Every table is a dl_tab that reads 0 past its
// end and grows on set_at, so the tables start small and grow with the corpus; the old
// up-front capacities survive only as the named sizes below.
#pragma once

#include <cstdint>

struct alph_o;
struct d_string;
struct dl_tab;
struct hash_string;
struct index_type;
struct tokenizer_o;

// The capacities older builds allocated up front; nothing is allocated at these sizes now.
constexpr int32_t INDEX_QA_OLD_WORD_TABLE_SIZE = 2000000;      // per-word tables and alphabet
constexpr int32_t INDEX_QA_OLD_DOC_TABLE_SIZE = 1000000;       // per-document tables, idocs and info
constexpr int32_t INDEX_QA_OLD_CONTEXT_TABLE_SIZE = 40000000;  // context_offsets
constexpr int32_t INDEX_QA_COMPOUND_TABLE_SIZE = 10000;        // initial compound component table
constexpr int32_t INDEX_QA_DOC_WORD_LIST_SIZE = 10000;         // initial per-document word list
// Where the tables start now.
constexpr int32_t INDEX_QA_INITIAL_WORDS = 4096;
constexpr int32_t INDEX_QA_INITIAL_DOCS = 1024;
constexpr int32_t INDEX_QA_INITIAL_CONTEXTS = 4096;
constexpr uint32_t INDEX_QA_INITIAL_BUFFER_SIZE = 100000;      // corpus buffer of one document
constexpr uint32_t INDEX_QA_BUFFER_GROWTH = 10000;             // corpus buffer growth step

struct index_qa_build_struct {
    struct index_type *index_type; // always null: the index file records no index type
    struct tokenizer_o *tokenizer; // always null: the index file records no tokenizer
    alph_o *alph;                  // the QA alphabet over a hash_string with id mapping (owned)
    int32_t word_table_size;       // initial capacity of the seven per-word tables
    uint32_t nb_words;             // alphabet entries so far
    dl_tab *word_map;              // per word number: lower-case form number or class code
    dl_tab *doc_freq;              // per indexed word: documents it occurs in
    dl_tab *last_doc;              // per indexed word: last document it occurred in (0 at first)
    dl_tab *tocc_offsets;          // entry w+1: bytes of w's list so far; start offsets at the end
    dl_tab *doc_nb_contexts;       // per indexed word: contexts of the current document holding it
    dl_tab *last_context;          // per indexed word: last local context of the current document holding it
    dl_tab *context_bytes;         // per indexed word: bytes of its context gaps in the current document
    int32_t compound_table_size;   // initial capacity of compounds
    uint32_t nb_compound_entries;  // values used in compounds
    dl_tab *compounds;             // each compound's component numbers, then INDEX_QA_NO_WORD
    int32_t doc_word_list_size;    // initial capacity of doc_words
    uint32_t nb_doc_words;         // distinct indexed words of the current document
    uint32_t doc_context;          // local number of the current context
    dl_tab *doc_words;             // distinct indexed words of the current document, first occurrence order
    int32_t doc_table_size;        // initial capacity of the per-document tables
    uint32_t nb_docs;              // documents numbered so far
    dl_tab *idoc_offsets;          // per document d: start (entry d) and end (entry d+1) of its identifiers
    dl_tab *info_offsets;          // per document: start and end of its info line (store_info only)
    dl_tab *doc_values;            // per document: its date (store_info only)
    dl_tab *doc_contexts;          // entry d+1: contexts at the end of document d; entry 0 is 0
    int32_t context_table_size;    // initial capacity of context_offsets
    uint32_t nb_contexts;          // contexts closed so far
    dl_tab *context_offsets;       // entry c+1: corpus offset of the end of context c; entry 0 is 0
    uint32_t idocs_size;           // bytes used in idocs
    d_string *idocs;               // identifier texts, each closed by a NUL
    uint32_t info_size;            // bytes used in info
    char *description;             // the caller's text (owned copy, see set_description), or null
    d_string *info;                // the info lines (store_info only)
    uint32_t tocc_size;            // bytes of the occurrence lists
    unsigned char *tocc;           // the occurrence bytes (second pass; qv_alloc, owned, or null)
    uint32_t buffer_size;          // capacity of buffer
    uint32_t corpus_size;          // corpus bytes already written to the corpus file
    uint32_t buffer_position;      // where the next word code goes in buffer
    unsigned char *buffer;         // corpus bytes of the current document (qv_alloc, owned)
    dl_tab *occurrences;           // per word number: times written to the corpus (for the dump only)
};

// Life cycle. The alphabet comes from the initialisation file at alph_init_path
// (init_index_qa_alph) or, when it is null, from the built-in lists (init_alph_o_for_index_qa,
// and the _ves form from init_alph_o_for_index_qa_ves). New record with a null description,
// or null after raising (memory, or a malformed initialisation file); nothing is left
// allocated then.
index_qa_build_struct *init_index_qa_build_struct(const char *alph_init_path);
index_qa_build_struct *init_index_qa_build_struct_ves(const char *alph_init_path);
// Stores a copy of description (null clears it); 1, or 0 when no memory (unchanged then).
int set_description_index_qa_build_struct(index_qa_build_struct *build, const char *description);
// Frees every table, text and buffer and releases the alphabet (owner 0); null passes.
void rm_index_qa_build_struct(index_qa_build_struct *build);

// The record with its tables, buffer and an empty alphabet, not seeded (for the seeding
// functions and tests); null when no memory.
index_qa_build_struct *init_empty_index_qa_build_struct();

// The alphabet number of text, added when new; the alphabet's bucket count grows with its
// keys so lookups stay short. INDEX_QA_NO_WORD after raising (no memory).
uint32_t in_add_word_index_qa_build_struct(index_qa_build_struct *build, const char *text);
