// rux_builder: everything one index build accumulates before the index files are written:
// settings, the collection configuration, tokenizers and word table, the per-document and
// per-field-document tables that become the document table, the per-term bookkeeping of the
// posting chunks, the Boolean term runs, context and concordance offsets and delete marks.
//
// Two numberings run through it: virtual documents (one per source document, in arrival
// order) and field documents (one per std type of a virtual document that has text, in build
// order; the field documents of one virtual document are consecutive). Postings, contexts and
// concordance are per field document; URL, info, dates and Boolean runs per virtual document.
//
// A builder is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/build/rux_build_report.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

struct at_val;
struct coll_context;
struct coll_o;
struct d_string;
struct df_tab;
struct dl_tab;
struct doc_o;
struct dp_tab;
struct dsz_tab;
struct dt_engine;
struct hash_long;
struct hf_ascii;
struct long_list_set;
struct rux;
struct rux_alph;
struct rux_build_token;
struct rux_builder_server_command;
struct rux_col_list;
struct rux_context;
struct rux_doc;
struct rux_doc_list;
struct rux_docs;
struct rux_engine;
struct sentence_tkzo;
struct tokenizer_o;

constexpr uint32_t RUX_BUILDER_CHUNK_SIZE = 100000;    // posting bytes held before a chunk file
constexpr int32_t RUX_BUILDER_MERGE = 100;
constexpr int32_t RUX_BUILDER_NO_STD_FIELD = 100000000;

// The callback collection's source: fills the URL, type and content strings with the next
// source document and gives non-zero, or 0 when there are no more.
typedef int (*rux_builder_doc_callback)(d_string *url, d_string *type, d_string *content, void *user);

struct rux_builder {
    // ------------------------------------------------------------ counters
    int32_t nb_local_terms;        // distinct terms with postings here
    int32_t term_id_bound;         // one more than the largest term id met; 0 when fresh
    int32_t nb_field_docs;
    int64_t nb_contexts;           // contexts written to P.ctx
    int32_t nb_vdocs;

    // ------------------------------------------------------------ settings
    d_string *prefix;              // path prefix of every index file
    int32_t context_level;         // 0: counts and positions; 1: with contexts; 2: P.ctx too
    int32_t concordance_level;     // non-zero: Huffman-coded text in P.ccd
    int32_t mmap;                  // read by the main program after the build
    int32_t chunk_only;            // everything into P.0.cnk; the builder state keeps the rest
    int32_t tqx;                   // the file list holds line documents
    int32_t save_nb_doc_terms;
    int32_t has_coords;            // some coordinate field was given
    int32_t log_level;             // non-zero: progress goes to <log prefix>.log
    d_string *log_prefix;
    int32_t cleanup_index_dirs;    // this and the next four: for the builder server only
    int32_t tbs_port;
    int32_t max_vdocs;
    int64_t max_index_size_bytes;
    int64_t max_index_size_docs;
    int32_t merge;                 // always RUX_BUILDER_MERGE, copied into the index
    int32_t no_source;             // the configuration names no source: build reads nothing
    int32_t failed;                // the last build_rux stopped on an error (chunk-only runs too)
    int32_t owned_files;           // what the running build wrote itself (RUX_BUILD_KEEPS_FILES...)

    // ------------------------------------------------------------ reports to the program
    rux_build_hook report;         // null: the build reports nothing
    void *report_user;
    uint32_t report_every_docs;    // progress every that many field documents; 0: not by count
    uint32_t report_every_ms;      // progress once that many milliseconds passed; 0: not by clock

    // ------------------------------------------------------------ owned objects
    coll_context *configuration;   // null until -fields or a setter
    tokenizer_o *tokenizer;        // one use held
    sentence_tkzo *sent_tokenizer; // one use held
    rux_alph *alph;                // always present after make_rux_builder
    hf_ascii *ccd_code;            // null until the first concordance text
    rux_col_list *columns;         // made with the chunk size
    dp_tab *xml_options;           // options_xml per registered extension
    int32_t nb_xml_options;
    dt_engine *pool;               // scratch containers
    rux_builder_server_command *command;   // what the memory collection serves
    rux_builder_doc_callback doc_callback; // the callback collection, when set
    void *doc_callback_user;
    const unsigned char *mapped_ccd;       // P.ccd of a builder-only index loaded for queries
    uint64_t mapped_ccd_length;

    // ------------------------------------------------------------ per virtual document
    dl_tab *url_offsets;           // into urls; each URL ends with its zero byte
    d_string *urls;
    int32_t urls_length;
    dsz_tab *info_offsets;         // into infos; each info ends with its zero byte
    d_string *infos;
    int64_t infos_length;
    dl_tab *first_field_docs;
    dl_tab *dates;
    dl_tab *to_dates;              // when the configuration has a to-date field
    dl_tab *int_sorters;           // when the configuration has an integer sort key
    dl_tab *bool_starts;           // start of the document's run in bool_terms
    dl_tab *int_fields;            // value of int field i of d at d * nb_int_fields + i
    int32_t nb_int_fields;
    dl_tab *term_counts;           // when term counts are saved
    df_tab *x_coords;              // these three when has_coords
    df_tab *y_coords;
    df_tab *z_coords;
    int32_t has_auth;              // the configuration names an auth and an authtype field
    dl_tab *auth_types;
    dsz_tab *auth_offsets;         // into auths; each ends with its zero byte
    d_string *auths;
    int64_t auths_length;
    d_string *delete_marks;        // '1' at d: virtual document d is to be deleted
    int32_t delete_marks_length;   // one more than the highest marked document

    // ------------------------------------------------------------ per field document
    dl_tab *vdoc_of_field_doc;
    dl_tab *std_type_of_field_doc;
    dsz_tab *first_contexts;       // when the context level is above 1
    dsz_tab *ccd_offsets;          // when the concordance level is non-zero
    int64_t ccd_length;            // total concordance bytes

    // ------------------------------------------------------------ per context
    dsz_tab *context_offsets;      // in P.ctx

    // ------------------------------------------------------------ per term
    hash_long *local_of_term;      // term id -> local term index
    // 1 while the local terms are not in local_of_term: a fresh build leaves them out, so that
    // the map is not held beside the index it gives; map_terms_rux_builder enters them.
    int32_t term_map_owed;
    dl_tab *term_of_local;         // per local term: its term id; null while held rising (below)
    // A pass that starts with no local terms meets them in rising id order as long as ids
    // are given as words are first cut (a fresh build): they are held as one bit per term id
    // instead, local l being the l-th set bit, and term_of_local is made only when a term
    // breaks the order or whole_local_terms_rux_builder asks for it.
    uint64_t *rising_terms;        // null unless so held
    uint32_t *rising_ranks;        // per word of rising_terms: local terms held in the words before
    uint32_t rising_words;         // 64-bit words of rising_terms (and ranks)
    uint32_t rising_ranked;        // words whose rank is set: those up to the last local term's
    uint32_t rising_next;          // one past the id of the last local term held so
    dl_tab *last_field_doc;        // per local term: the gap of a posting is taken from it
    dl_tab *nb_flushed;            // per local term: postings already in chunks
    // Pass 2 copies the two tables above into its index's per-term tables: from then on they
    // wait in an unnamed temporary file (last_field_doc then nb_flushed of every local term,
    // 32 bits each in this machine's order), or, when no such file can be made, in a build of
    // fewer than 65,536 field documents, here at 16 bits each; the tables are null until
    // unpack_term_tables_rux_builder brings them back for whatever reads them next.
    FILE *spilled_term_tables;
    // Opens the file they wait in, for reading and writing; null from it keeps them in
    // memory. Left null: an unnamed temporary file.
    FILE *(*open_term_tables_file)();
    uint16_t *packed_term_tables;
    // The per-document tables an index copied at the end of a build (URLs, infos, dates and
    // the other columns of its document table, and the concordance and context offsets) wait
    // here, each as it is in memory, with those tables null, until
    // bring_back_doc_tables_rux_builder reads them back; null while they are in memory.
    FILE *spilled_doc_tables;

    // ------------------------------------------------------------ Boolean term runs
    dl_tab *bool_terms;            // per virtual document, in order, its sorted distinct ids
    int32_t bool_terms_length;

    // ------------------------------------------------------------ chunk-only state
    long_list_set *chunk_records;  // term id -> byte positions of its records in P.0.cnk
    int32_t chunk_file_size;

    // ------------------------------------------------------------ incremental build
    FILE *log_file;
    FILE *ctx_file;
    uint64_t ctx_offset;           // carries over from one document to the next
    FILE *ccd_file;
    uint64_t ccd_offset;
    rux_doc_list *doc_list;        // per-term postings of the field document being posted
    rux_build_token *build_token;
    rux_context *token_context;
    doc_o *doc;                    // of the document-under-construction kind

    // ------------------------------------------------------------ the loaded index's view
    // What the term iterators and document accessors of a loaded builder-only index read,
    // made from the tables above by make_view_rux_builder (rux_builder_state.h); postings
    // come from P.0.cnk through chunk_records.
    rux_docs *docs;                // document table columns over the builder's tables
    int32_t has_concordance;
    uint32_t nb_terms;             // term ids covered by the tables below
    uint32_t *term_df;             // postings of each term; 0 for a term the builder has not seen
    uint32_t *term_last_doc;       // the field document of each term's last posting
    uint32_t stat_nb_docs;         // document count of a set for inverse frequencies; 0 alone
    uint32_t *global_df;           // per term over a set (borrowed from the loaded index), or null
    int32_t view_owned;            // 1: the view was made here and goes with the index
};

// ---------------------------------------------------------------- construction
// From the option map (see the table in rux_builder.cpp); the first argument is not read.
// Null when memory ran out.
rux_builder *make_rux_builder(void *ignored, const at_val *options);
// Empty, with the given chunk size (0: RUX_BUILDER_CHUNK_SIZE), merge setting 100, no
// configuration, tokenizers or word table. Null when memory ran out.
rux_builder *init_rux_builder(uint32_t chunk_size);
// Frees the builder and everything it owns; null passes through.
void rm_rux_builder(rux_builder *builder, int32_t owner);
// Enters the local terms a build left out of the term map, in local order; the builder's
// walks and its state writer do it first. 1, or 0 when no memory (the map is left empty and
// still owed).
int map_terms_rux_builder(rux_builder *builder);
// The per-local-term tables last_field_doc and nb_flushed out of memory, or else at 16 bits,
// while an index holds their values: 1 when put away, 0 when left as they are (no temporary
// file and too many field documents, or no memory for the packed copy).
int pack_term_tables_rux_builder(rux_builder *builder);
// 1 while pack_term_tables_rux_builder has the two tables put away.
inline int term_tables_packed_rux_builder(const rux_builder *builder)
{
    return builder->spilled_term_tables != nullptr || builder->packed_term_tables != nullptr ? 1 : 0;
}
// The tables back from their packed form (1 at once when they are not packed); 0, raised,
// when there is no memory for them, the packed form kept.
int unpack_term_tables_rux_builder(rux_builder *builder);
// The per-document tables that an index holds copies of out of memory, in the file the
// per-term tables would take: 1 when put away (or already), 0 when left in memory (no file,
// or a write error).
int put_away_doc_tables_rux_builder(rux_builder *builder);
// The per-document tables back (1 at once when they are in memory); 0, raised, when they
// cannot be read back or there is no memory for them, the file kept. Every reader of those
// tables asks first; a builder whose tables are put away is used by one thread at a time.
int bring_back_doc_tables_rux_builder(const rux_builder *builder);
// A new table of last_field_doc (flushed 0) or nb_flushed (flushed 1) as the builder holds
// it, packed or not; null, raised, on no memory. The caller frees it.
dl_tab *copy_term_table_rux_builder(const rux_builder *builder, int flushed);
// The term map with every local term, owed or not: a new table the caller frees, or null
// when no memory.
hash_long *full_term_map_rux_builder(const rux_builder *builder);
// Local terms held rising from here on, a builder without any: 1, or 0 when no memory (the
// table form kept).
int hold_rising_terms_rux_builder(rux_builder *builder);
// Term of the next local index (nb_local_terms, not yet counted), in either form: 1, or 0
// when no memory.
int add_local_term_rux_builder(rux_builder *builder, uint32_t term);
// term_of_local made whole from the rising form (1 at once when it is whole); 0, raised,
// when there is no memory for it, the rising form kept.
int whole_local_terms_rux_builder(rux_builder *builder);
// A new table of every local term's id, in either form; null, raised, on no memory. The
// caller frees it.
dl_tab *copy_local_terms_rux_builder(const rux_builder *builder);

// The local index of term while the local terms are held rising, or QV_NONE when term is
// not one of them or they are not so held.
inline uint32_t rising_local_rux_builder(const rux_builder *b, uint32_t term)
{
    const uint32_t word = term / 64;
    if (b->rising_terms == nullptr || word >= b->rising_ranked)
        return QV_NONE;
    const uint64_t bits = b->rising_terms[word], below = (uint64_t{1} << (term % 64)) - 1;
    if ((bits >> (term % 64) & 1) == 0)
        return QV_NONE;
    return b->rising_ranks[word] + static_cast<uint32_t>(__builtin_popcountll(bits & below));
}
// Calls each(local, term) for every local term in local order, in either form.
template <class Each>
void for_each_local_term_rux_builder(const rux_builder *b, Each each)
{
    const auto L = static_cast<uint32_t>(b->nb_local_terms);
    if (b->rising_terms == nullptr) {
        for (uint32_t l = 0; l < L; l++)
            each(l, static_cast<uint32_t>(b->term_of_local->values[l]));
        return;
    }
    uint32_t l = 0;
    for (uint32_t w = 0; w < b->rising_words && l < L; w++)
        for (uint64_t bits = b->rising_terms[w]; bits != 0 && l < L; bits &= bits - 1)
            each(l++, w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits)));
}
// The same, leaving the configuration, tokenizers and mapped area to their real owner.
void rm_rux_builder_without_shared_data(rux_builder *builder, int32_t owner);

// ---------------------------------------------------------------- settings
void set_prefix_rux_builder(rux_builder *builder, const char *prefix);
void check_idx_directory_rux_builder(rux_builder *builder);
const char *get_prefix_rux_builder(const rux_builder *builder);
int set_fields_rux_builder(rux_builder *builder, const char *path);   // 1, or 0 when it cannot be loaded
void set_coll_context_rux_builder(rux_builder *builder, coll_context *configuration);
coll_context *get_coll_context_rux_builder(const rux_builder *builder);
void set_file_list_rux_builder(rux_builder *builder, const char *path);
int set_tokenizer_rux_builder(rux_builder *builder, const char *path);
int set_tokenizer_o_rux_builder(rux_builder *builder, tokenizer_o *tokenizer);
tokenizer_o *get_tokenizer_o_rux_builder(const rux_builder *builder);
int set_sent_tokenizer_rux_builder(rux_builder *builder, const char *path);
int set_sent_tokenizer_o_rux_builder(rux_builder *builder, sentence_tkzo *tokenizer);
sentence_tkzo *get_sent_tokenizer_o_rux_builder(const rux_builder *builder);
int set_alph_rux_builder(rux_builder *builder, const char *path);
void set_context_level_rux_builder(rux_builder *builder, int32_t level);
void set_concordance_level_rux_builder(rux_builder *builder, int32_t level);
int set_ext_type_rux_builder(rux_builder *builder, const char *extension, const char *type);
void set_preprocessor_rux_builder(rux_builder *builder, const char *extension,
                                  int (*function)(d_string *out, const char *path, int32_t flags, void *argument),
                                  void *argument);
void set_callback_coll_callback_rux_builder(rux_builder *builder, rux_builder_doc_callback callback, void *user);
int32_t get_std_field_id_rux_builder(const rux_builder *builder, const char *name);
int32_t get_nb_std_fields_rux_builder(const rux_builder *builder);

// ---------------------------------------------------------------- collection
// Callback, file list, flatsite, memory (port 0 or below) or socket collection, the first
// that applies. Null when none can be opened (raised).
coll_o *get_coll_o_rux_builder(rux_builder *builder);

// ---------------------------------------------------------------- per field document
void update_docs_info_rux_builder(rux_builder *builder, int32_t field_doc, doc_o *doc);
void sort_bool_terms_rux_builder(rux_builder *builder, int32_t field_doc, doc_o *doc);
int long_comp_rux_builder(const void *a, const void *b);

// ---------------------------------------------------------------- incremental build
void start_index_rux_builder(rux_builder *builder);
int add_rux_doc_rux_builder(rux_builder *builder, rux_doc *doc, rux_engine *engine);   // 1, or 0 after a raised error
rux *finish_index_rux_builder(rux_builder *builder);
rux *finish_index_rux_builder_ex(rux_builder *builder, int complete);

// ---------------------------------------------------------------- deletion
void delete_document_from_url_lists_rux_builder(rux_builder *builder, const char *const *urls, uint32_t n,
                                                rux_engine *engine);
void delete_document_from_file_list_rux_builder(rux_builder *builder, const char *path);
int create_delete_document_file_list_rux_builder(const rux_builder *builder, const char *path);

// The state file, the builder-only index's postings and the readers of a live builder's
// tables: rux_builder_state.h.
