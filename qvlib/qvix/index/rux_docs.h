// rux_docs: the document table of an index, everything known per document apart from the
// postings: URL, info text, dates, field numbers, Boolean terms, sort, coordinate and term
// count columns, integer fields and access strings. A virtual document (one URL) owns the
// documents from its first document up to the next one's. Stored inside P.idx; columns are
// flat arrays, texts live in one buffer each addressed by offsets. Read-only once loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct rux;
struct rux_alph;

// Field order and offsets are those of the table's memory image header (272 bytes).
// D documents, V virtual documents; a column whose flag is 0 is null.
struct rux_docs {
    uint32_t nb_docs;          // D
    uint32_t nb_vdocs;         // V
    int32_t stat_nb_docs;      // document count for inverse frequencies of a set; 0 alone
    int32_t sorted_until;      // first document no longer in date order; D when all are
    int32_t min_date;          // smallest date, 100000000 when not computed
    int32_t max_date;          // largest date, 0 when not computed
    uint32_t *vdoc_of_doc;     // D: virtual document of each document
    uint32_t *field_of_doc;    // D: standard field number of each document
    uint32_t *first_doc;       // V: first document of each virtual document
    uint32_t *url_offsets;     // V: offset of each URL in urls
    char *urls;                // the URLs, each ended by a NUL
    uint32_t urls_size;        // U
    uint64_t *info_offsets;    // V: offset of each info text in infos
    char *infos;               // the info texts (name=value lines), each ended by a NUL
    uint64_t infos_size;       // I
    uint32_t *dates;           // V: date (start date of a range)
    int32_t has_to_dates;      // to-date flag
    uint32_t *to_dates;        // V: end dates
    uint32_t *bool_starts;     // V: start of each virtual document's list in bool_ids
    uint32_t nb_bool;          // K
    uint32_t *bool_ids;        // K: term ids, ascending per virtual document
    int32_t has_sort_keys;     // integer-sorter flag
    int32_t *sort_keys;        // V
    int32_t has_term_counts;   // term-count flag
    int32_t *term_counts;      // V: non-Boolean term occurrences
    int32_t has_x;             // x coordinate flag
    float *x;                  // V
    int32_t has_y;
    float *y;
    int32_t has_z;
    float *z;
    uint32_t *int_fields;      // F x V: field f of virtual document v at v x F + f
    uint32_t nb_int_fields;    // F
    int32_t has_access;        // access flag
    uint32_t *access_lengths;  // V: length of each access string, 0 = none
    uint64_t *access_offsets;  // V: offset of each access string in access
    char *access;              // the access strings
    uint64_t access_size;      // A
};

static_assert(sizeof(rux_docs) == 272);
static_assert(offsetof(rux_docs, vdoc_of_doc) == 24 && offsetof(rux_docs, first_doc) == 40);
static_assert(offsetof(rux_docs, urls) == 56 && offsetof(rux_docs, urls_size) == 64);
static_assert(offsetof(rux_docs, info_offsets) == 72 && offsetof(rux_docs, infos_size) == 88);
static_assert(offsetof(rux_docs, dates) == 96 && offsetof(rux_docs, has_to_dates) == 104);
static_assert(offsetof(rux_docs, to_dates) == 112 && offsetof(rux_docs, bool_starts) == 120);
static_assert(offsetof(rux_docs, nb_bool) == 128 && offsetof(rux_docs, bool_ids) == 136);
static_assert(offsetof(rux_docs, has_sort_keys) == 144 && offsetof(rux_docs, sort_keys) == 152);
static_assert(offsetof(rux_docs, has_term_counts) == 160 && offsetof(rux_docs, term_counts) == 168);
static_assert(offsetof(rux_docs, has_x) == 176 && offsetof(rux_docs, x) == 184);
static_assert(offsetof(rux_docs, has_y) == 192 && offsetof(rux_docs, y) == 200);
static_assert(offsetof(rux_docs, has_z) == 208 && offsetof(rux_docs, z) == 216);
static_assert(offsetof(rux_docs, int_fields) == 224 && offsetof(rux_docs, nb_int_fields) == 232);
static_assert(offsetof(rux_docs, has_access) == 236 && offsetof(rux_docs, access_lengths) == 240);
static_assert(offsetof(rux_docs, access_offsets) == 248 && offsetof(rux_docs, access) == 256);
static_assert(offsetof(rux_docs, access_size) == 264);

// Life cycle.
rux_docs *init_rux_docs();                      // every count, flag and column zero; null when no memory
void rm_rux_docs(rux_docs *table, int32_t owner);   // frees every column and the record; null passes

// Access. v is a virtual document below V; texts are borrowed from the table.
const char *get_url_rux_docs(const rux_docs *table, uint32_t v);    // "" for v out of range
const char *get_info_rux_docs(const rux_docs *table, uint32_t v);   // "" for v out of range
// Empties out, then copies the value of the first info line "name=value" of v (the name
// matched whole, up to its '='). 1 when the field is there, else 0 (out stays empty).
int get_info_field_rux_docs(d_string *out, const rux_docs *table, uint32_t v, const char *name);
// The number of Boolean term ids of v; when non-zero, *ids points at the first (borrowed).
uint32_t get_bool_terms_rux_docs(const uint32_t **ids, const rux_docs *table, uint32_t v);
// Appends the display form of each id's word ("field:value") and "; ". An id without word
// ends the process with status 1 after "the index corrupt\n".
void append_bool_strings_rux_docs(d_string *out, const uint32_t *ids, uint32_t count, const rux_alph *alph);
// Empties out and writes the Boolean terms of virtual document v of the index, each as
// above: read through the index's patch when it has one. Their number.
uint32_t get_bool_strings_rux_docs(d_string *out, const rux *index, uint32_t v);
// Orders two Boolean term ids as unsigned numbers: 1, -1; equal ids raise "Boolean term
// corrupt\n" (code 0) and give 0.
int compare_rux_docs(const void *a, const void *b);

// Whole tables.
// New table: the second's documents after the first's, its references moved; the summary
// (statistics count, date-sorted boundary, dates) is 0. An optional column (sort keys, term
// counts, coordinates, access strings) is present when either table has it; the documents
// of the table without it get 0 (no access string: unrestricted, as they were). Different
// integer-field counts raise "int fields does not match\n" (code 0) and keep the larger,
// the missing fields 0; different to-date settings end the process with status 1 after
// "can't merge two index with different configruation\n", or with an error trap set on the
// thread raise it (code 0) and give null. Null after "Document table too
// large to merge\n" (code 0) when a count or a 32-bit offset would pass its width, or when
// no memory.
rux_docs *union_rux_docs(const rux_docs *first, const rux_docs *second);
// The same with each of the second's Boolean ids replaced by term_map[id] (term_map_size
// entries; an id past it raises "Boolean term corrupt\n") and its lists sorted again.
rux_docs *union_rux_docs_with_alph_merge(const rux_docs *first, const rux_docs *second, const uint32_t *term_map,
                                         uint32_t term_map_size);
// 1 when every URL of other is a URL of table, else 0 (also when no memory).
int inclusive_check_rux_docs(const rux_docs *table, const rux_docs *other);

// The searches step from a document to its virtual document's first and back: null when the
// first documents (each at most nb_docs) never decrease and every document (its virtual
// document below nb_vdocs) lies from its virtual document's first to the next one's; else
// why not, "first documents out of order" or "document outside its virtual document".
const char *check_partition_rux_docs(const uint32_t *vdoc_of_doc, uint32_t nb_docs, const uint32_t *first_doc,
                                     uint32_t nb_vdocs);

// Files: the stored form inside P.idx (layout drawn in rux_docs_io.cpp).
int write_rux_docs(const rux_docs *table, FILE *file);   // 1, or 0 on a write error or a too large URL buffer
// New table, or null after "Corrupt document table: <reason>" (code 0) for a damaged or
// truncated stream.
rux_docs *read_rux_docs(FILE *file);
// The same over memory, never reading past end; *position moves past the table on success.
rux_docs *mem_read_rux_docs(const unsigned char **position, const unsigned char *end);
