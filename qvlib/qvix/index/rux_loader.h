// rux_loader: what to load: the index kind, its prefixes, the memory-map level and the
// optional parts. Filled from the program's options; load_from_loader_rux builds the loaded
// index of the chosen kind (rux_load_index.cpp). Loading the index a request names, into a
// query engine, is the query side's (rux_load_demand.h).
#pragma once

#include <cstdint>
#include <string>

struct at_val;
struct d_string;
struct d_strings;
struct dl_tab;
struct plmr;
struct rux;
struct rux_alph;

// Loader kinds.
constexpr int32_t RUX_LOADER_SINGLE = 0;
constexpr int32_t RUX_LOADER_BUILDER = 1;
constexpr int32_t RUX_LOADER_MAIN_AUX = 2;
constexpr int32_t RUX_LOADER_MAIN_BUILDER = 3;
constexpr int32_t RUX_LOADER_MULTI = 4;
constexpr int32_t RUX_LOADER_VSERVER = 5;
constexpr int32_t RUX_LOADER_NOTHING = 6;

struct rux_loader {
    int32_t kind;
    d_string *prefix;              // the index being loaded
    d_string *main_prefix;
    d_string *aux_prefix;
    int32_t mmap_level;            // 0 and 1 read P.idx, 2 maps P.sidx
    int32_t nb_multi_prefixes;
    d_strings *multi_prefixes;
    int32_t nb_vservers;
    d_strings *vserver_hosts;
    dl_tab *vserver_ports;
    dl_tab *segment_servers;       // remote segment configuration
    d_strings *segment_paths;
    int32_t nb_segments;
    int32_t serialized_alph;       // 1: the shared word table is a mapped image
    d_string *alph_path;
    rux_alph *alph;                // shared word table, or null: the first P.alph read becomes it
    int32_t load_toc;              // 1 by default
    int32_t load_concordance;      // 1 by default
    int32_t load_wildcard_expander;  // 1 by default
    d_string *speller_config;      // empty: no query speller
};

// Life cycle. Strings start with room for 100 bytes, tables with 100 entries; kind 0 and the
// three load flags 1. Null when no memory.
rux_loader *init_rux_loader();
// Empties strings and tables, kind, level and counts 0, the serialized flag 0, the load flags
// 1, and drops the loader's hold on the shared word table.
void clear_rux_loader(rux_loader *loader);
void rm_rux_loader(rux_loader *loader, int32_t owner);   // null passes

// Setters. The several-word ones take the option value as the option map stores it: a count
// (or an empty word before a leading blank) then the words, single blanks between; the first
// word is skipped. 1, or 0 when a value is missing or memory ran out.
int set_prefix_rux_loader(rux_loader *loader, const char *prefix);           // kind 0
int set_builder_prefix_rux_loader(rux_loader *loader, const char *prefix);   // kind 1
int set_main_aux_prefix_rux_loader(rux_loader *loader, const char *value);   // kind 2
int set_main_builder_prefix_rux_loader(rux_loader *loader, const char *value);   // kind 3
int set_main_builder_prefix_rux_loader_2(rux_loader *loader, const char *prefix);   // kind 3, P and P.aux
int set_main_prefix_rux_loader(rux_loader *loader, const char *prefix);
int set_aux_prefix_rux_loader(rux_loader *loader, const char *prefix);
int set_multi_prefix_rux_loader(rux_loader *loader, const char *value);   // kind 4
int add_multi_prefix_rux_loader(rux_loader *loader, const char *prefix);
int set_vserver_rux_loader(rux_loader *loader, const char *value);        // kind 5
int add_vserver_rux_loader(rux_loader *loader, const char *host, int32_t port);
// Reads remote segment lines "<server number>:<path>" (empty lines skipped). A number not
// followed by ':' raises "wrong format configuration for virtal server" (code 0) and keeps
// the text from the first non-digit as the path. A file that does not open leaves the
// configuration empty (0); else 1.
int set_vserver_config_rux_loader(rux_loader *loader, const char *path);
void set_mmap_level_rux_loader(rux_loader *loader, int32_t level);
int32_t get_mmap_level_rux_loader(const rux_loader *loader);
void set_load_toc_rux_loader(rux_loader *loader, int32_t load);
void set_load_concordance_rux_loader(rux_loader *loader, int32_t load);
void set_load_wildcard_expander_rux_loader(rux_loader *loader, int32_t load);
int set_speller_config_rux_loader(rux_loader *loader, const char *path);
// Serialized flag 1, the path, and the shared word table mapped from it in pool. 1 when
// mapped, else 0 (the loader keeps no shared table then).
int set_salph_rux_loader(rux_loader *loader, const char *path, plmr *pool);
void set_type_rux_loader(rux_loader *loader, int32_t kind);

// A loader from the option map: the first present of -prefix, -builder_prefix,
// -main_aux_prefix, -main_builder_prefix, -multi_prefix, -dynamic_vsvr, -vsvr (none: kind 6),
// then -vsvr_conf, -mmap, -speller_config, -alph (read when it opens) or -salph (mapped in
// alph_pool), -load_ccd, and -index_root (the process-wide root of request-named indexes).
// Null when no memory.
rux_loader *make_rux_loader(const at_val *options, plmr *alph_pool);

// The loaded index of the loader's kind, or null after reporting. record_pool serves level 2
// only; alph_pool receives mapped word tables. The kind's index source row reads it
// (rux_source.h); a loader kind with nothing to load (kind 6, or none) gives null silently.
rux *load_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
// The index source kind (rux_source.h) a loader kind loads, or QV_NONE for none.
uint32_t source_kind_of_loader_rux(int32_t loader_kind);
// The index of source kind tag from the loader, read by the kind's row (records from
// record_pool as given): null after "Index source kind %u is not registered." when no row
// reads it. The mapped file set's rows are registered on the first call; a live builder's
// come with register_qvix_kinds (qvix_kinds.h).
rux *open_rux_source_kind(uint32_t tag, rux_loader *loader, plmr *record_pool, plmr *alph_pool);

// The kinds' readers, as their rows hold them.
rux *load_multi_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
rux *load_main_aux_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
// Remote servers: a segment whose server number is not a listed server fails the load.
rux *load_vserver_from_loader_rux(rux_loader *loader, plmr *record_pool);
rux *load_remote_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);   // the same, as a row reads

// Whether the program serves a set of remote indexes configured per request (P.vid). Set once
// while the options are read, before any thread starts; never cleared.
void set_is_dynamic_vsvr_rux(int32_t dynamic);
int32_t get_is_dynamic_vsvr_rux();

// Where indexes named by a request (INDEX_PREFIX, DATA_SOURCE, the P.vid prefix) must live.
// Set once while the options are read; empty (the default) stands for the working directory.
void set_index_root_rux(const char *root);
std::string get_index_root_rux();
// The path of a request-named index prefix under the index root into out: 1; 0 after
// reporting for an empty, absolute or over-long name or one with a ".." component, so a
// request can never reach files outside the root.
int resolve_request_prefix_rux(std::string *out, const char *name);
