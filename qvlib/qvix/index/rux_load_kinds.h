// What the readers of index-source kinds share: a record in the loader's pool, a set's record,
// a one-prefix load through the mapped kind, the Boolean-term check, whole-file maps. A kind
// of another library reads its index with these and registers its row (rux_source.h).
#pragma once

#include <cstdint>
#include <string>

struct plmr;
struct rux;
struct rux_alph;
struct rux_loader;

// A record in the pool when there is one (level 2), else on the heap; null when no memory.
rux *new_index_rux_loader(plmr *pool);
// A set record with room for n components, all empty.
rux *new_set_rux_loader(plmr *pool, uint32_t n);
// A remote index on host:port.
rux *new_remote_rux_loader(plmr *pool, const char *host, int32_t port);
// The record pool serves level 2 only; below it records are allocated one by one.
plmr *record_pool_rux_loader(const rux_loader *loader, plmr *record_pool);
// The ids a word table names: its own after those of its parents.
uint64_t nb_words_rux_loader(const rux_alph *table);
// Boolean terms are shown by their words: a loaded local index whose Boolean lists (its own
// or its patch's) name a term without a word is released after the report. The index, or null.
rux *with_named_boolean_terms_rux_loader(rux *index);
// Loads prefix as one local index through the loader, which is left at kind 0 with that prefix.
rux *load_single_at_rux_loader(rux_loader *loader, const char *prefix, plmr *record_pool, plmr *alph_pool);
// The whole file mapped read-only and shared (length 0: no mapping). 1 when mapped or
// empty, 0 when it cannot be opened or mapped (*missing tells which).
int map_whole_file_rux_loader(const std::string &path, const unsigned char **address, uint64_t *length, bool *missing);
// The main index's mapped word table P.salph, or null when there is none: a builder's own
// table sits over it, and a mapped main index reads its words from it.
rux_alph *map_word_table_image_rux_loader(const char *path, plmr *pool);
// Registers the mapped file set's kinds (mapped index, set, remote, main with auxiliary); the
// first load does it when start-up did not. 1, or 0 when a row is refused.
int register_index_source_kinds_rux_loader();
