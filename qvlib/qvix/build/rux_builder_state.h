// The builder state file P.bdr, which keeps a chunk-only builder between runs, and the
// builder-only index: the pair P.bdr and P.0.cnk loaded as a live builder and queried, its
// postings read straight from the chunk file and its documents from the builder's tables.
//
// State file layout (little-endian; L local terms, F field documents, C contexts, D virtual
// documents, B Boolean ids; "if" lines are present only under their condition):
//   int32   1                           version, not checked when read
//   int32   term id bound
//   int32   F
//   int64   C
//   int32   D
//   int32   L
//   int32   context level
//   L x int32   last field document per local term
//   C x int64   context offsets
//   if context level > 1: F x int64 first context per field document
//   D x int32   URL offsets;  int32 U;  U bytes URL text (each URL ends with a zero byte)
//   D x int64   info offsets; int64 I;  I bytes info text (each ends with a zero byte)
//   F x int32   virtual document per field document
//   F x int32   std type per field document
//   D x int32   first field document per virtual document
//   D x int32   date per virtual document
//   D x int32   Boolean run start per virtual document
//   int32 B;  B x int32 Boolean term ids
//   int32   concordance level
//   if non-zero: F x int64 concordance offsets, the Huffman code (hf_ascii file form),
//               int64 total concordance length
//   int32   save-term-counts flag;  if set: D x int32 term counts
//   int32   coordinates flag;       if set: D x float32 x, then y, then z
//   long_list_set file form         term id -> record positions in P.0.cnk
//   int32   bytes written to P.0.cnk
//   hash_long file form             term id -> local term index
//   L x int32   term id per local term
//   L x int32   postings flushed per local term
//   int32 M;  M bytes delete marks
//   int32 N;  if N > 0: N x D x int32 int field values
//   int32   has-auth flag;  if set: D x int32 authtypes, D x int64 auth offsets, int64 A,
//           A bytes auth text
//   int32   configuration present;  if 1: the configuration image (coll_context)
//
// End dates, sort keys, tokenizers, the word table and every setting not above are not
// kept: a restored builder is configured by its caller.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct rux;
struct rux_builder;
struct rux_engine;

// ---------------------------------------------------------------- state file
// Writes the state; 1 when every byte was taken, else 0.
int write_rux_builder(FILE *file, const rux_builder *builder);
// A restored builder (chunk budget RUX_BUILDER_CHUNK_SIZE, merge 100, empty prefix, new
// scratch pool, column list and builder-server command), or null after "Corrupt builder
// state: <reason>" (code 0) for a truncated or inconsistent stream, or after the errors of
// the embedded readers.
rux_builder *read_rux_builder(FILE *file);
// Writes path through a private file beside it that replaces path only once complete, so a
// failed save leaves the previous state as it was. 0 when saved; 1 after "can't write
// builder state file %s\n" on the error log (the file could not be created, a write or the
// close failed).
int save_rux_builder(const rux_builder *builder, const char *path);
// The builder kept in path; null, silently, when it cannot be opened, or null after the
// errors of read_rux_builder.
rux_builder *load_rux_builder(const char *path);

// ---------------------------------------------------------------- reading a live builder
// v is a virtual document below the builder's count; texts are borrowed ("" past it).
const char *get_url_rux_builder(const rux_builder *builder, uint32_t v);
const char *get_info_rux_builder(const rux_builder *builder, uint32_t v);
// Empties out; at the first info line of v that begins with name, copies the rest of the
// line after one '=' when it follows (a shorter name thus matches a longer one's line).
void get_info_field_rux_builder(d_string *out, const rux_builder *builder, uint32_t v, const char *name);
// The same rule over one info text; 1 when a line matched, else 0.
int info_field_of_text_rux_builder(d_string *out, const char *info, const char *name);
// Sets *ids to v's run of Boolean term ids and returns its length (0: *ids null).
uint32_t get_bool_terms_rux_builder(const int32_t **ids, const rux_builder *builder, uint32_t v);
// Empties out and appends "field:value; " for each Boolean term of v of the builder-only
// index. An id that the word table does not hold is fatal: "the index corrupt\n", status 1.
void get_bool_strings_rux_builder(d_string *out, const rux *index, uint32_t v);

// Postings of a builder-only index: appends the payloads of term's records in P.0.cnk (P
// the index prefix) to out, in the order written; their total length. QV_NONE, out left
// alone, when the term has no records; 0 when the file cannot be mapped or out cannot grow.
// Raises "%s: cannot open file\n" (code 0) for a missing chunk file and "the term chunk
// offset is not correct\n" for a record of another term or one past the file's end; both
// give 0.
uint64_t mmap_load_toc_from_builder_chunk_rux_builder(d_string *out, const rux *index, uint32_t term,
                                                       rux_engine *engine);

// ---------------------------------------------------------------- the loaded index's view
// Fills the view the loaded index reads: document table columns over the builder's tables.
// 1, or 0 when memory ran out. Until make_term_view_rux_builder the view names no term.
int make_view_rux_builder(rux_builder *builder);
// Adds the view's per term id document frequencies and last documents, sized by the
// builder's term id bound: call it once the word table is known to name every id under the
// bound, since a damaged bound would size them. 1 (also when made before), or 0 without a
// view or when memory ran out.
int make_term_view_rux_builder(rux_builder *builder);
// Frees what make_view_rux_builder made; a view filled by hand is left to its maker.
void free_view_rux_builder(rux_builder *builder);
