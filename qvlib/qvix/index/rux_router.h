// rux_router: the word table, field mapping and tokenizer a query server turns query text
// into term ids with, without holding any postings; stored as P.rtr or taken from a loaded
// index. Beside it the index-wide services that read across the members of the index
// record: the term statistics a set shares (the global update), URL listing, and the
// Boolean terms of a virtual document read through the index's patch.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct field_mapping;
struct plmr;
struct rux;
struct rux_alph;
struct rux_loader;
struct tokenizer_o;

// Each member is shared by its own use count and may be null in an empty router.
struct rux_router {
    rux_alph *alph;
    field_mapping *fields;
    tokenizer_o *tokenizer;
};

// A router with no members; null when no memory.
rux_router *init_rux_router();
// Releases the three members (owner passed on) and frees the router. Null passes.
void rm_rux_router(rux_router *router, int32_t owner);
// A router sharing the three (null members stay null); each use count goes up by one.
rux_router *create_from_component_rux_router(rux_alph *alph, field_mapping *fields, tokenizer_o *tokenizer);

// P.rtr (little-endian, no header):
//   the word table in the P.alph layout
//   the field mapping's stored form
//   the tokenizer in the tokenizer file layout (kind tag, then its body)
// Writes P.rtr from a local index's three members. 1 when written; 0 when the index is not
// local ("router can only build from local rux\n" on the error log, nothing written), lacks
// a member, or the file cannot be created or written.
int build_from_rux_rux_router(const char *path, rux *index);
// The router read from P.rtr, or null (file missing, truncated or corrupt: reported by the
// member readers); the caller goes on without router.
rux_router *load_rux_router(const char *path);
rux_router *read_rux_router(FILE *file);
// A router sharing a loaded index's members: a local index's own, or for a set the word
// table of the local component with the most term ids (first on ties) with the last field
// mapping and tokenizer found among the local components. Null for none, a remote index or
// an index lacking a member.
rux_router *get_router_rux(rux *index);

// Term statistics of a loaded set: every local component gets a global document-frequency
// table (sums over all components, sized to the largest term count) and the summed document
// count. Anything but a set of local indexes, or a lack of memory, ends the process with
// status 1 after reporting; with an error trap set on the calling thread (pup_exception.h)
// it is raised instead. pool: where a builder component's table would come from (unused so
// far). 1 when done, 0 after raising.
int global_update_multi_rux(rux *set, plmr *pool);
// The -global_update run mode over a loader of kind RUX_LOADER_MULTI: every member's P.idx
// is saved again carrying the summed document count. Any other kind, a member that cannot be
// loaded or saved ends the process with status 1 after reporting, or under an error trap is
// raised and gives 1 (members saved before it keep the new count). The loader ends with kind
// RUX_LOADER_SINGLE (unless it was of another kind) and its own prefix; 0 when done.
int global_update_rux(rux_loader *loader);

// The document count and document frequency a term is weighted with: the set's sums when a
// global update filled them, else the index's own, so an index saved by -global_update and
// loaded alone still ranks with consistent local figures. Terms out of range give 0.
void get_term_statistics_rux(uint32_t *nb_docs, uint32_t *df, const rux *index, uint32_t term);

// Writes each URL with "%s\n" in virtual-document order, a set's components one after the
// other, leaving out URLs the index's patch lists as deleted. 1, or 0 on a write error.
int list_urls_rux(FILE *out, const rux *index);

// Clears out and fills it with the Boolean term ids of virtual document vdoc, ascending:
// without a patch the document table's list; with one, the ids the patch leaves untouched
// and then the patch's own ids for vdoc. Their number (0 when no memory).
uint32_t get_bool_terms_rux(dl_tab *out, const rux *index, uint32_t vdoc);
