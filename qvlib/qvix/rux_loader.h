// rux_loader: what to load: the index kind, its prefixes, the memory-map level and the
// optional parts. Filled from the program's options; the loaded index reads it.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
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
