// rux: the loaded index. One record stands for a local index (a file set under one path
// prefix, or a live builder), a set of component indexes searched together, or a remote
// index on another query server. This module holds the record, the main index file P.idx
// (rux_io.cpp), loading one local index from its file set, release, the accessors that
// answer through the index's source (rux_source.h), and the process-wide tokenizer-file
// mutex under which tokenizer files are read and written and index files are closed.
//
// Sharing: count 0 means one holder; each further holder adds 1 and rm_rux takes one away.
#pragma once

#include <cstdint>
#include <cstdio>

struct plmr;
struct d_string;
struct d_strings;
struct dl_tab;
struct hash_string;
struct tokenizer_o;
struct rux_alph;
struct rux_docs;
struct rux_builder;
struct rux_source_slots;
struct rux_loader;
struct rux_concordance;
struct rux_concept_types;
struct rux_wildcard_expander;
struct query_speller;
struct query_mapping;
struct rux_patch;
struct field_mapping;
struct file_rwlock;

// The authorisation type of an access-controlled document whose index keeps no types (a
// stored document table has no column for them).
constexpr int32_t RUX_AUTH_TYPE_NOT_STORED = INT32_MIN;

// Index kinds.
constexpr int32_t RUX_LOCAL = 0;    // files or a live builder
constexpr int32_t RUX_SET = 1;      // component indexes searched together
constexpr int32_t RUX_REMOTE = 2;   // served by another query server

// Path names are formed in buffers of this size: a prefix and its extension stay below it.
constexpr uint32_t RUX_PATH_MAX = 1000;

struct rux {
    int32_t count;                       // further holders; 0 = one holder
    plmr *pool;                          // region the record and its tables come from, or null
    int32_t kind;                        // RUX_LOCAL, RUX_SET or RUX_REMOTE
    uint32_t nb_components;
    rux **components;                    // a dynamic remote set keeps its capacity in components[0]->nb_components
    rux_builder *builder;                // a builder-only index: documents and terms live here
    const rux_source_slots *source;      // where documents and postings come from; null: this record's own tables (rux_source.h)
    dl_tab *segment_servers;             // remote segments: server index per segment
    d_strings *segment_paths;
    uint32_t nb_segments;
    d_string *host;                      // remote index
    int32_t port;
    d_string *prefix;                    // the path prefix P
    void *image;                         // mapped P.sidx image, its length and its region, or null
    uint64_t image_length;
    plmr *image_pool;
    int32_t context_level;               // above 1: contexts and their offset tables
    int32_t mmap_level;                  // 0, 1 or 2: how the index was loaded
    rux_alph *alph;                      // word table, shared by use count
    uint32_t nb_terms;                   // term ids T
    uint32_t *term_last_doc;             // T entries each
    uint32_t *term_df;
    uint64_t *term_toc_offset;
    uint32_t *term_first_skip;
    uint64_t *skip;                      // (document, P.toc offset) pairs
    uint32_t nb_skip;
    uint32_t skip_interval;              // QV_NONE for a dynamic remote set
    const unsigned char *toc;            // mapped P.toc, or null
    uint64_t toc_length;
    uint64_t *context_offsets;           // one per document when context_level > 1
    uint64_t *context_table;             // second context table and its count
    uint64_t nb_context_table;
    const unsigned char *ctx;            // mapped P.ctx, or null
    uint64_t ctx_length;
    uint32_t *global_df;                 // per term over a set; null otherwise
    uint32_t nb_global_df;
    rux_docs *docs;
    field_mapping *fields;
    tokenizer_o *tokenizer;              // shared by use count
    query_speller *speller;              // or null
    query_mapping *mapping;              // installed by the query server
    rux_concept_types *concept_types;
    rux_patch *patch;
    int32_t has_concordance;
    rux_concordance *concordance;
    rux_wildcard_expander *expander;
    uint32_t nb_phrase_matchers;         // phrase recognisers by language slot
    hash_string *phrase_languages;
    void **phrase_matchers;
    file_rwlock *server_lock;    // held while an on-demand index is in use
};

// Life cycle.
// A new zeroed record: empty prefix, count 0, kind RUX_LOCAL; null when no memory.
rux *init_rux();
// Writes P.idx from the record, then P.cn when a process-wide character normaliser is
// installed (that save's result). 0 on success; non-zero after reporting when P.idx cannot
// be created or written, or the prefix is too long.
int save_rux(const char *prefix, rux *index);
// Loads one local index from the loader's prefix at its memory-map level (0 or 1 read
// P.idx; 2 maps the P.sidx image, reads P.tkzo and takes the loader's mapped word table,
// refusing a loader without one); the record or null after reporting to the error log
// (missing P.toc, P.idx or P.sidx, damaged P.idx, P.sidx or P.pch). Optional members (P.alph,
// P.ctx, P.ccd, P.pch, P.expo) may be missing. At level 0 a P.ccd that disagrees with its
// header ends the process with status 1.
rux *load_single_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
// Lowers a count above 0; at 0 releases components and parts (owner passed on) and frees.
void rm_rux(rux *index, int32_t owner);

// P.idx alone (rux_io.cpp; layout drawn there): 1 when written, 0 on a write error. The
// reader fills index from the stream: 1, or 0 after "index corrupted: ..." on the error
// log (what it read so far stays in the record for rm_rux). Term tables pointing past the
// skip table, or past P.toc when it is already mapped, are refused.
int write_idx_rux(FILE *file, rux *index);
int read_idx_rux(FILE *file, rux *index, plmr *pool);

// Accessors: from the index's source, a mapped index's document table or a live builder's view.
tokenizer_o *get_tokenizer_o_rux(const rux *index);
const uint32_t *get_first_doc_id_rux(const rux *index);
const uint32_t *get_date_rux(const rux *index);
uint32_t get_nb_vdocs_rux(const rux *index);
uint32_t get_nb_docs_rux(const rux *index);
const uint32_t *get_type_rux(const rux *index);
const float *get_x_coord_rux(const rux *index);   // null when the index has no such coordinate
const float *get_y_coord_rux(const rux *index);
const float *get_z_coord_rux(const rux *index);
int general_has_auth_rux(const rux *index);
const char *general_get_auth_rux(uint32_t *length, const rux *index, uint32_t vdoc);   // length 0: none
// The authorisation type (server id) of vdoc: a live builder's stored type; 0 for a document
// without an access string; RUX_AUTH_TYPE_NOT_STORED for one of an index that
// keeps no types.
int32_t general_get_auth_type_rux(const rux *index, uint32_t vdoc);
const char *general_get_info_rux(const rux *index, uint32_t vdoc);
const char *general_get_url_rux(const rux *index, uint32_t vdoc);
uint32_t general_get_info_id_rux(const rux *index, uint32_t doc);
int general_get_info_field_rux(d_string *value, const rux *index, uint32_t vdoc, const char *field);
// The number of Boolean term ids of vdoc; when non-zero *ids points at the first.
uint32_t general_get_bool_terms_rux(const uint32_t **ids, const rux *index, uint32_t vdoc);
int general_get_bool_strings_rux(d_string *terms, const rux *index, uint32_t vdoc);
int has_concordance_general_rux(const rux *index);

// Tokenizer-file mutex (rux_tokenizer_lock.cpp): each operation holds it for its own
// duration only. The tokenizer is written by its own write slot (kind tag, then body), which
// the universal reader reads back.
tokenizer_o *universal_load_tokenizer_o_rux(const char *path);
tokenizer_o *universal_read_tokenizer_o_rux(FILE *file);
tokenizer_o *load_sentence_tkzo_rux(const char *path);
int TOK_O_write_rux(tokenizer_o *tokenizer, FILE *file);
int write_tokenizer_rux(rux *index, FILE *file);
int p_fclose_rux(FILE *file);
