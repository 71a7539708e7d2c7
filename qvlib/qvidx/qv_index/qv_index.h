// qv_index: the legacy inverted index record, its kind descriptor index_type, the object in
// <prefix>.idx, the loaders of a whole file set (plain, memory image, memory image with the
// lists mapped), the saver, the readers of the two older object versions and the use count.
// Every other module of the legacy engine works on this record. A loaded index is read-only
// and may be read by many query threads at once; list reads go through positioned reads or
// the mapping, never through a shared file position.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct classifier;
struct clmatcher;
struct dl_tab;
struct fast_sets;
struct hufftab;
struct plmr;
struct qv_index_docs;
struct qv_index_main_index_patch;
struct qv_index_patch;
struct tokenizer_o;

constexpr int32_t QV_INDEX_TYPE = 298338;           // object type and file type of <prefix>.idx
constexpr int32_t QV_INDEX_VERSION = 3;             // 1 and 2 are still read
constexpr int32_t INDEX_TYPE_TYPE = 887234;         // object type of the kind descriptor
constexpr int32_t INDEX_TYPE_VERSION = 2;           // 1 (five kind values) is still read
constexpr int32_t QV_INDEX_ALPH_MARK = 8533;        // a word table object follows in the .idx
constexpr uint32_t INDEX_TYPE_NB_KIND_VALUES = 6;

// The index kind; shared and counted.
struct index_type {
    uint32_t count;                                 // use count
    int32_t owner;                                  // owner tag; -1 in a memory image
    uint32_t keep_texts;                            // texts and token positions kept with the index
    uint32_t docs_per_text_file;                    // documents per <prefix>.txt.<n>
    uint32_t kind_values[INDEX_TYPE_NB_KIND_VALUES]; // carried through files as they are
    uint32_t date_range;                            // documents carry date ranges; not stored
    uint32_t record_word_lengths;                   // in-memory build option; not stored
};

// The index. Tables are dl_tab; "counted" members hold one reference of the record.
struct qv_index {
    uint32_t count;                                 // use count
    int32_t owner;                                  // owner tag; -1 in a memory image
    void *image_base;                               // address the memory image was built at, or null
    void *image_map;                                // mapping of the image file this record sits on
    plmr *image_pool;                               // pool of the records rebuilt over the image
    uint64_t image_size;                            // byte size of image_map
    struct index_type *index_type;                  // kind (counted)
    uint32_t header_word;                           // stored after the kind; carried, not interpreted
    tokenizer_o *tokenizer;                         // tokenizer of the terms (counted), or null
    qv_index_docs *docs;                            // document table (counted)
    uint32_t nb_terms;                              // terms with a list; length of tc, tcx, tknpos
    uint32_t alph_size;                             // word table size at build time
    uint32_t max_term;                              // highest term number
    alph_o *alph;                                   // word table; owned when read with the index
    dl_tab *ft;                                     // per term: document frequency (max_term+1)
    uint32_t has_docft;                             // docft is filled
    dl_tab *docft;                                  // per term: distinct files of its list (max_term+1)
    dl_tab *txtpos;                                 // per document: text position (keep_texts)
    dl_tab *cf;                                     // per term: occurrences; build only, not stored
    dl_tab *tdpos;                                  // per term: start of its list (byte or element)
    dl_tab *lastdoc;                                // per term: highest document id of its list
    uint32_t td_width;                              // numbers per posting: 2 or 3 (4 decoded)
    uint32_t td_in_file;                            // lists coded in the .td file
    uint32_t td_size;                               // postings of the plain table td
    dl_tab *td;                                     // plain postings, td_size x td_width
    FILE *td_file;                                  // the open .td (read with pread on its descriptor)
    char *td_path;                                  // its path
    const unsigned char *td_map;                    // .td mapped read-only, or null
    uint64_t td_map_size;                           // byte size of td_map
    uint32_t td_buffered;                           // lists come from td_buffer or td_file at td_base
    unsigned char *td_buffer;                       // .td bytes held in memory, or null (owned)
    uint32_t td_base;                               // offset of the lists in td_file when buffered
    uint32_t skip_td;                               // lists kept in the blocked form
    FILE *skip_file;                                // the blocked lists
    char *skip_buffer;                              // path of skip_file: td_path followed by "s"
    uint32_t has_idxp;                              // the .idxp/.tdp pair was loaded
    FILE *tdp_file;                                 // the open .tdp, or null
    uint32_t idxp_max_term;                         // highest term of the .idxp tables
    dl_tab *idxp_ft;                                // per term: postings in .tdp
    dl_tab *idxp_tdpos;                             // per term: start of its .tdp list (int32 units)
    uint32_t tocc_in_file;                          // occurrence positions in the .tocc file
    uint32_t tocc_size;                             // entries of the plain table tocc
    dl_tab *tocc;                                   // plain occurrence positions
    FILE *tocc_file;                                // the open .tocc, or null
    char *tocc_path;                                // its path
    char *prefix;                                   // copy of the prefix (keep_texts)
    uint32_t has_aux;                               // aux is attached
    qv_index *aux;                                  // aux index (counted)
    dl_tab *tknpos;                                 // per term: token position (keep_texts)
    FILE *tokens_file;                              // the open <prefix>.tokens, or null
    uint32_t has_tc;                                // per-term lists in <prefix>.tc
    FILE *tc_file;                                  // the open .tc, or null
    dl_tab *tc_len;                                 // per term: list length (coded bytes if Huffman)
    dl_tab *tc_pos;                                 // per term: byte position in .tc
    uint32_t tc_huffman;                            // tc lists coded with tc_hufftab
    hufftab *tc_hufftab;                            // their code (owned)
    uint32_t has_tcx;                               // per-term lists in <prefix>.tcx
    FILE *tcx_file;                                 // the open .tcx, or null
    dl_tab *tcx_len;                                // per term: list length
    dl_tab *tcx_pos;                                // per term: byte position in .tcx
    qv_index_patch *patch;                          // from <prefix>.patch, or null (owned)
    struct fast_sets *fast_sets;                    // from <prefix>.fas, or null (owned)
    clmatcher *set1_matcher;                        // corva.set1 beside the prefix (counted)
    clmatcher *set2_matcher;                        // corva.set2 beside the prefix (counted)
    dl_tab *concpos;                                // from <prefix>.concpos, or null
    FILE *conc_file;                                // the open <prefix>.conc, or null
    char *conc_path;                                // its path
    qv_index *cat;                                  // index of <prefix>.cat (counted), or null
    void *query_speller;                            // attached; first 32-bit word is its use count
    void *tx;                                       // attached; first 32-bit word is its use count
    classifier *thesaurus;                          // attached by complete Boolean queries; not owned
    qv_index_main_index_patch *main_patch;          // from <prefix>.mip, or null (owned)
};

// Life cycle. rm_ does nothing for a wrong owner; at a count below 2 it frees everything the
// record holds (not the attached speller and tx), else lowers the count.
qv_index *init_qv_index();                          // new zeroed record; null when no memory
index_type *init_index_type();                      // new zeroed kind; null when no memory
void acquire_qv_index(qv_index *index, int32_t owner);  // count + 1 when owner matches
void rm_qv_index(qv_index *index, int32_t owner);
void rm_index_type(index_type *kind, int32_t owner);

// The file set. Loaders return a new index (count 0, owner 0) or null; absent companions are
// skipped, implicit files are looked for beside the prefix.
qv_index *load_qv_index(const char *prefix);
qv_index *load_td_mmap_qv_index(const char *prefix, const char *aux_prefix);  // aux_prefix may be null
qv_index *load_mmap_qv_index(const char *prefix);
int save_index_qv_index(qv_index *index, const char *prefix);   // 1, or 0 after raising
// Attaches <prefix>.mip: 1 when attached, 0 when absent, -1 after raising (unreadable, or
// made for an index of another document count; main_patch stays null).
int load_qv_index_main_index_patch_qv_index(qv_index *index, const char *prefix);

// The tokenizer an index without one is written with: a character-set tokenizer of
// letters, digits and the ISO-8859-1 accented letters. New, with count 0; null after raising.
tokenizer_o *default_tokenizer_qv_index();

// Objects in open streams (after the file header). Readers return a new record or null after
// raising; writers return 1, or 0 when a write failed.
qv_index *read_idx_qv_index(FILE *file);
int write_qv_index(FILE *file, qv_index *index);
index_type *read_index_type(FILE *file);
int write_index_type(FILE *file, const index_type *kind);

// Version-1 objects, with the .td and .tocc paths they name opened at once.
qv_index *read_qv_index_old(FILE *file);
qv_index *load_qv_index_old(const char *path);                  // the full file name
qv_index *load_with_type_modif_qv_index_old(const char *prefix); // <prefix>.idx, then <prefix>.modif

// The aux index. switch_ takes a reference on aux, attaches it, releases the former one
// (owner of the index) and returns 1; unload_ detaches without releasing.
int switch_aux_qv_index(qv_index *index, qv_index *aux);
uint32_t has_aux_idx_qv_index(const qv_index *index);
qv_index *get_aux_idx_qv_index(const qv_index *index);           // borrowed, or null
void unload_aux_idx_qv_index(qv_index *index);

// Accessors. Results are borrowed.
uint32_t get_nb_doc_qv_index(const qv_index *index);
uint32_t get_aux_nb_doc_qv_index(const qv_index *index);        // 0 without an aux index
unsigned char *get_buff_is_doc_disabled_qv_index(const qv_index *index);      // or null
unsigned char *get_buff_aux_is_doc_disabled_qv_index(const qv_index *index);  // or null
void set_is_doc_disabled_qv_index(qv_index *index, unsigned char *flags, uint32_t length);
dl_tab *get_extern_ids_array_qv_index(const qv_index *index);
const char *get_doc_type_array_qv_index(const qv_index *index);
uint32_t get_extern_doc_id_qv_index(const qv_index *index, uint32_t doc);  // QV_NONE when unknown
void set_tokenizer_o_qv_index(qv_index *index, tokenizer_o *tokenizer);
alph_o *get_alph_qv_index(const qv_index *index);
void set_alph_qv_index(qv_index *index, alph_o *alph);          // not counted
void rm_alph_qv_index(qv_index *index);                         // releases alph (owner 0)
void set_query_speller_qv_index(qv_index *index, void *speller);  // counts a non-null speller
void set_tx_qv_index(qv_index *index, void *tx);                // counts a non-null tx

// Members of the generic index interface that this index does not support: each returns 0.
int nb_doc_qv_index(qv_index *index);
int disable_doc_qv_index(qv_index *index, uint32_t doc);
int query_disable_doc_qv_index(qv_index *index, uint32_t doc);
int purge_qv_index(qv_index *index);
int nb_doc_in_directory_qv_index(qv_index *index, uint32_t directory);
int get_directory_id_qv_index(qv_index *index, uint32_t doc);
int is_doc_in_directory_qv_index(qv_index *index, uint32_t doc, uint32_t directory);
int doc_with_word_qv_index(qv_index *index, uint32_t word);
int pos_in_doc_qv_index(qv_index *index, uint32_t doc, uint32_t word);
void clear_qv_index_state(qv_index *index);                     // nothing to clear
