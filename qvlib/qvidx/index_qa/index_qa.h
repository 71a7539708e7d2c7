// index_qa: the passage index that question answering searches. A corpus of documents cut
// into contexts (passages), each a run of word numbers of the QA alphabet, and for every
// indexed word its list of documents and contexts. Four files share a prefix: "%s.index_qa"
// (this record's tables and counts), "%s.tocc" (occurrence lists), "%s.tcx_corpus" (the
// coded corpus) and "%s.alph" (the alphabet). The build (index_qa_build.h) writes them all;
// a loaded record is read-only and may be shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct dl_tab;
struct index_type;
struct tokenizer_o;

// Word class codes of the word map (index_qa_alph.h seeds them). A word number is always
// below INDEX_QA_NO_WORD; anything at or above it is a class, never a word.
constexpr uint32_t INDEX_QA_NO_WORD = 100000000;            // also ends each compound's component list
constexpr uint32_t INDEX_MAP_STOPWORD = 100000001;           // written, not indexed
constexpr uint32_t INDEX_MAP_PUNCTUATION = 100000002;        // dropped at a context's start, else written
constexpr uint32_t INDEX_MAP_FINAL_PUNCTUATION = 100000003;  // closes the context, never written
constexpr uint32_t INDEX_MAP_CONCEPT = 100000004;            // written, not indexed
constexpr uint32_t INDEX_MAP_CONTENT = 100000005;            // written, not indexed
constexpr uint32_t INDEX_MAP_UNKNOWN = 100000006;            // mapped to its lower-case form, which is indexed
constexpr uint32_t INDEX_MAP_SKIP = 100000010;               // plus the skip number
constexpr uint32_t INDEX_MAP_COMPOUND = 100002000;           // plus the position of the first component

// The documents: identifier texts and the build's description.
struct index_qa_docs {
    uint32_t nb_docs;          // D
    uint32_t *idoc_offsets;    // D+1: document d's identifiers run from entry d to entry d+1 in idocs
    uint32_t idocs_size;       // L
    char *idocs;               // L bytes (+1 NUL), each document's text closed by its own NUL
    char *description;         // NUL-terminated, or null
};

// Holds the alphabet (one counted reference).
struct index_qa_alph_holder {
    alph_o *alph;              // the QA alphabet from "%s.alph"
};

struct index_qa {
    int32_t use_count;                     // raised by users that keep the record; 0 after loading
    struct index_type *index_type;         // from the file, or null (counted)
    uint32_t reserved;                     // read and kept; written 0 by the builders
    struct tokenizer_o *tokenizer;         // from the file, or null (counted)
    index_qa_docs *docs;                   // always present after a load (owned)
    index_qa_alph_holder *alph_holder;     // owned
    uint32_t nb_words;                     // W
    uint32_t *word_map;                    // W: lower-case form's number, or a class code
    uint32_t *doc_freq;                    // W, full load only, else null
    uint32_t *last_doc;                    // W, full load only, else null
    uint32_t *tocc_offsets;                // W+1: start of each word's occurrence list; entry W = tocc_size
    char *tocc_path;                       // stored path of the tocc bytes, or null for "%s.tocc"
    uint32_t tocc_size;
    unsigned char *tocc;                   // the whole "%s.tocc" file
    char *corpus_path;                     // stored path of the corpus, or null for "%s.tcx_corpus"
    uint32_t *doc_contexts;                // D+1: document d holds global contexts entry d to entry d+1
    uint32_t nb_contexts;                  // C
    uint32_t *context_offsets;             // C+1: context c holds corpus bytes entry c to entry c+1
    uint32_t corpus_size;
    unsigned char *corpus;                 // the whole "%s.tcx_corpus" file
};

// Life cycle.
// New record from the four files of prefix; full = 1 also loads doc_freq and last_doc. Null
// after raising when a file is missing or short, or its counts and offsets do not fit the
// files; nothing is left allocated then.
index_qa *load_index_qa(const char *prefix, int32_t full);
// Frees the record at once (null passes): arrays, texts, documents, the alphabet holder; the
// alphabet, index type and tokenizer are released with owner 0. The use count is not looked at.
void rm_index_qa(index_qa *qa);
// Merging QA indexes has no defined result: raises and returns 0, touching no file.
int merge_index_qa(const char *prefix_a, const char *prefix_b, const char *output_prefix);

// Files. The record must come from a full load (doc_freq and last_doc present).
int write_stream_index_qa(FILE *file, const index_qa *qa);    // "%s.index_qa" bytes; 1, or 0 after raising
int write_index_qa(const char *prefix, const index_qa *qa);   // "%s.index_qa" only; 1, or 0 after raising

// Lookups. Results borrowed from the record.
alph_o *get_alph_index_qa(const index_qa *qa);                        // the alphabet, or null
uint32_t word_number_index_qa(const index_qa *qa, const char *text);  // alphabet number, or INDEX_QA_NO_WORD
// Resolves a word number through the word map: the indexed form's number, or
// INDEX_QA_NO_WORD when the word is not indexed; *word_class (when not null) gets the class
// code of a word that has one, else INDEX_QA_NO_WORD.
uint32_t indexed_form_index_qa(const index_qa *qa, uint32_t word, uint32_t *word_class);
// The same from a text: INDEX_QA_NO_WORD also when the text is not in the alphabet.
uint32_t lookup_word_index_qa(const index_qa *qa, const char *text, uint32_t *word_class);
// Occurrence list bytes of indexed word w in [*begin, *end); 1, or 0 for a word out of range
// (both set to null). An empty list gives begin == end.
int get_occurrences_index_qa(const index_qa *qa, uint32_t word, const unsigned char **begin,
                             const unsigned char **end);
// One document block of an occurrence list, decoded from *cursor (moved past it) up to end.
// Fills the document number (previous + gap) and its local context numbers into contexts
// (from index 0); the context count, or INDEX_QA_NO_WORD when the bytes are malformed.
uint32_t next_block_index_qa(const unsigned char **cursor, const unsigned char *end, uint32_t *document,
                             dl_tab *contexts);
// Word numbers of global context c into words (from index 0); their count, or
// INDEX_QA_NO_WORD for a context out of range or malformed bytes.
uint32_t read_context_index_qa(const index_qa *qa, uint32_t context, dl_tab *words);
// Identifier text of document d (borrowed, NUL-terminated), or null out of range.
const char *get_idocs_index_qa(const index_qa *qa, uint32_t document);
