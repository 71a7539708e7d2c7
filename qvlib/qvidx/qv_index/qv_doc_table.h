// qv_index_docs: the per-document table of a legacy index — info strings, dates, lengths,
// norms, external ids, type sets, Boolean term runs, file ids, groups and disabled flags —
// and, per term id, whether it is a Boolean term and its text. The index file and the
// build's document file hold it as one object. Lookups that need the aux index or a patch
// take the whole index and live beside the index record; this module serves one table.
#pragma once

#include <cstdint>
#include <cstdio>

struct bit_vector;
struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct g_hash_long;
struct hash_string;
struct hf_ascii;

constexpr int32_t QV_INDEX_DOCS_TYPE = 39928373;     // the object's type code in files
constexpr int32_t QV_INDEX_DOCS_VERSION = 4;         // written; 1 to 4 are read
constexpr int32_t QV_INDEX_DOCS_PRESENT = 923434;    // a table of the file follows
constexpr uint32_t QV_INDEX_DOCS_END = 100000000;    // ends a Boolean term run; absent block

struct qv_index_docs {
    uint32_t use_count;            // sharing header: uses
    int32_t owner;                 // sharing header: owner tag
    uint32_t info_compressed;      // 1: info strings held in info_bits / info_code
    uint32_t nb_docs;              // documents n
    dl_tab *info_offsets;          // n+1: byte (or bit) offset of each info string; n is the end
    uint32_t info_length;          // bytes used in infos
    d_string *infos;               // info strings, each NUL-ended
    bit_vector *info_bits;         // compressed infos (only with info_compressed)
    hf_ascii *info_code;           // their byte code
    uint32_t has_norms;            // norms present
    df_tab *norms;                 // n weight norms
    dl_tab *doc_lengths;           // n token counts
    dl_tab *dates;                 // n dates (start dates with date_range), or null
    dl_tab *extern_ids;            // n external numeric ids, or null
    g_hash_long *extern_to_intern; // external id to internal id; with extern_ids
    dl_tab *string_id_offsets;     // n offsets into string_ids, or null
    uint32_t string_ids_length;    // bytes used in string_ids
    d_string *string_ids;          // external string ids, each NUL-ended
    uint32_t nb_types;             // document-type families (0: no type sets)
    dl_tab *sets_per_type;         // nb_types set counts
    uint32_t nb_sets;              // bits per document
    uint32_t type_bytes;           // bytes of one document's set vector: nb_sets / 8 + 1
    uint32_t type_bits_length;     // n × type_bytes
    d_string *type_bits;           // per document, type_bytes bytes of set bits
    d_string *doc_types;           // one type byte per document
    uint32_t keep_bool_strings;    // Boolean term texts are kept (default 1)
    uint32_t nb_bool_strings;      // term ids covered by bool_string_offsets
    dl_tab *bool_string_offsets;   // per term id its text's offset in bool_strings; 0: none
    uint32_t bool_strings_length;  // bytes used in bool_strings; starts at 1
    d_string *bool_strings;        // Boolean term texts, each NUL-ended
    uint32_t term_kinds_length;    // term ids covered by term_kinds
    d_string *term_kinds;          // per term id: 1 Boolean, 2 ordinary, 0 not seen
    dl_tab *bt_positions;          // n: start of each document's run in bt_list
    uint32_t bt_count;             // entries used in bt_list
    dl_tab *bt_list;               // per document a run of Boolean term ids ended by QV_INDEX_DOCS_END
    uint32_t disabled_length;      // bytes used in disabled
    d_string *disabled;            // one byte per document: 1 disabled
    dl_tab *fids;                  // n file ids, or null (version 2 and older)
    dl_tab *groups;                // n group ids, or null (version 2 and older)
    hash_string *field_mapping;    // Boolean field name to field number; never stored
    uint32_t date_range;           // documents carry start and end dates
    dl_tab *end_dates;             // n end dates with date_range, else null
};

// Life cycle.
// A new empty table for about n documents (room for n+1 info offsets and 10n+1 info bytes,
// keep_bool_strings 1, bool_strings_length 1, 100 field buckets); unused is ignored. Null
// when memory ran out (already reported).
qv_index_docs *init_qv_index_docs(uint32_t n, int32_t unused = 0);
// Exact owner match, then the last use frees every table and string; else the use count
// drops. Null passes through.
void rm_qv_index_docs(qv_index_docs *docs, int32_t owner);

// Files. Layout beside the writer in the source. Compressed info strings are written
// decoded, so the reader reads them back as plain strings; missing file ids and groups are
// written as QV_INDEX_DOCS_END, other missing tables as zeros.
int write_qv_index_docs(FILE *file, qv_index_docs *docs);   // 1 when every byte was written, else 0
// A new table (versions 1 to 4), or null: silently on a wrong type code or version; after
// "Truncated document table: ..." (code 0) or the shared readers' errors on a cut or
// impossible count; after "Corrupt document table: %s" (code 0) when the tables disagree.
qv_index_docs *read_qv_index_docs(FILE *file);
// "-- IDOCS:\n", "%d documents.\n", a line per document when ids are kept, "-- END OF IDOCS:\n".
void display_qv_index_docs(FILE *out, const qv_index_docs *docs);

// Filling during a build, one document at a time in id order. 1, or 0 when memory ran out.
// Sets info offsets d and d+1 around the given info string (null: none) and the dates
// given (QV_INDEX_DOCS_END: no date); end_date is kept only with date_range.
int store_info_qv_index_docs(qv_index_docs *docs, uint32_t d, const char *info, int32_t date, int32_t end_date);
int set_btpos_qv_index_docs(uint32_t d, uint32_t position, qv_index_docs *docs);
uint32_t get_btpos_qv_index_docs(uint32_t d, const qv_index_docs *docs);   // 0 past the table
// Run start d = bt_count, then count ids appended; the caller's ids end with QV_INDEX_DOCS_END.
int add_bt_qv_index_docs(const int32_t *terms, uint32_t count, uint32_t d, qv_index_docs *docs);
// The type byte and group of document d (the latest type-0 document at or before it).
int set_doc_type_qv_index_docs(qv_index_docs *docs, uint32_t d, unsigned type);
int set_fid_qv_index_docs(qv_index_docs *docs, uint32_t d, int32_t fid);
// Stores the text of Boolean term `term` (kept only with keep_bool_strings) and its kind.
int set_bool_string_qv_index_docs(qv_index_docs *docs, uint32_t term, const char *text);
int set_term_kind_qv_index_docs(qv_index_docs *docs, uint32_t term, unsigned kind);   // 1 Boolean, 2 ordinary

// Field mapping. Both give 0 on a table without one (a memory image carries none).
int set_field_mapping_qv_index_docs(qv_index_docs *docs, const d_strings *names);   // name -> position
// Lines of path numbered from 0; after the first "=", comma-separated names take the line
// number. A file that does not open leaves the mapping as it was (result 0).
int load_field_mapping_qv_index_docs(const char *path, qv_index_docs *docs);

// Lookups in one table. Results are borrowed unless said otherwise.
// Copies document d's info string (decoded when compressed) into out; 1, or 0 past the table.
int get_string_info_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t d);
// Clears out, copies d's external string id; 1, or 0 without string ids or past the table.
int get_string_id_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t d);
int32_t get_external_id_qv_index_docs(uint32_t d, const qv_index_docs *docs);      // QV_INDEX_DOCS_END when none
uint32_t get_internal_id_qv_index_docs(int32_t external, const qv_index_docs *docs);  // QV_INDEX_DOCS_END when absent
uint32_t get_doc_type_qv_index_docs(uint32_t d, const qv_index_docs *docs);        // QV_INDEX_DOCS_END past the table
// Group of d, or QV_INDEX_DOCS_END when the table keeps no groups or d is past them.
uint32_t get_group_qv_index_docs(uint32_t d, const qv_index_docs *docs);
// Fills out with d's run (ended at QV_INDEX_DOCS_END or bt_count); the count.
uint32_t get_bt_qv_index_docs(dl_tab *out, uint32_t d, const qv_index_docs *docs);
// The same run placed in out from entry at on; the count placed.
uint32_t append_bt_qv_index_docs(dl_tab *out, uint32_t at, uint32_t d, const qv_index_docs *docs);
// The run of d's group: no terms (0) when the table keeps no group for d.
uint32_t get_group_bt_qv_index_docs(dl_tab *out, uint32_t d, const qv_index_docs *docs);
int is_a_bool_term_qv_index_docs(uint32_t term, const qv_index_docs *docs);          // term kind 1
// The text of a Boolean term, or null (no text kept, offset 0, past the table).
const char *get_bool_string_qv_index_docs(const qv_index_docs *docs, uint32_t term);
// 1 and the field name of an "xybt-<field>-..." text in out; else 0.
int get_bool_field_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t term);
int get_disabled_qv_index_docs(uint32_t d, const qv_index_docs *docs);   // 1 when flagged
int set_disabled_qv_index_docs(uint32_t d, qv_index_docs *docs);         // 1, or 0 when memory ran out

// Sort comparisons: pairs of uint32 (first, then second) and single uint32, ascending.
int long2_compare_qv_index_docs(const void *a, const void *b);
int long_compare_qv_index_docs(const void *a, const void *b);

// ---------------------------------------------------------------- lookups on a whole index
// d is a global id: documents of the aux index follow the main ones (main nb_docs + local
// id). The index's patch overrides main documents' types and adds Boolean terms.
struct qv_index;
int get_string_info_qv_index(d_string *out, const qv_index *index, uint32_t d);   // 1, or 0 past both tables
// Clears out; 1 with the main or aux table's string id, 0 without string ids or past both.
int get_string_id_qv_index(d_string *out, const qv_index *index, uint32_t d);
int32_t get_external_id_qv_index(uint32_t d, const qv_index *index);                 // QV_INDEX_DOCS_END when none
// Main table first, then the aux table, whose hit is given as a local id of the aux index.
uint32_t get_internal_id_qv_index(int32_t external, const qv_index *index);
uint32_t get_internal_universal_id_qv_index(int32_t external, const qv_index *index);  // aux hit as a global id
g_hash_long *get_extern_ids_to_intern_ids_qv_index(const qv_index *index);          // borrowed, or null
g_hash_long *get_aux_extern_ids_to_intern_ids_qv_index(const qv_index *index);      // borrowed, or null
uint32_t get_doc_type_qv_index(uint32_t d, const qv_index *index);                   // QV_INDEX_DOCS_END past both
// The document's Boolean term ids into out (a main document's patch terms first); the
// count. An aux document past its position table reads the run at position 0.
uint32_t get_bt_qv_index(dl_tab *out, uint32_t d, const qv_index *index);
int add_bt_qv_index(const int32_t *terms, uint32_t count, uint32_t d, qv_index *index);   // on the main table
int is_a_bool_term_qv_index(uint32_t term, const qv_index *index);
int get_bool_terms_qv_index();                                                        // always 0
// The term's text in the main table, else in the aux table; null when none or not kept.
const char *get_boolean_term_string_qv_index_docs(const qv_index *index, uint32_t term);
int get_boolean_term_field_qv_index_docs(d_string *out, const qv_index *index, uint32_t term);
int is_disabled_qv_index_docs(uint32_t d, const qv_index *index);                    // the main table's flag
// Without second: the index's own flag. With second: second's flag of d when index has an
// aux index, else index's flag at d + second's document count.
int is_doc_disabled_qv_index_docs(uint32_t d, const qv_index *index, const qv_index *second);
uint32_t get_size_is_doc_disabled_qv_index(const qv_index *index);                  // aux table's disabled_length when there is one
int disable_doc_qv_index_docs(uint32_t d, qv_index *index);                          // 1, or 0 past both / no memory
int set_field_mapping_qv_index_idocs(qv_index *index, const d_strings *names);
int load_field_mapping_qv_index_idocs(const char *path, qv_index *index);
