// rux_global_info: global information for a search over several indexes. Each component
// reports its number of documents and the document frequency of every query term; the
// coordinator adds them up and sends the sums back inside the request text, so that every
// component weighs the terms alike.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;

struct rux_global_info_result {
    uint32_t nb_ft;     // term frequencies held, printed as NB_ORS
    dl_tab *ft;         // per query term, in the search query's term order
    int32_t nb_docs;    // printed as NB_GLOBAL_DOCS
};

rux_global_info_result *init_rux_global_info_result();   // zeroed; null when no memory
void clear_rux_global_info_result(rux_global_info_result *info);
void rm_rux_global_info_result(rux_global_info_result *info, int32_t owner);   // null passes

// Stores term i's frequency; the number of frequencies rises to i + 1 when lower. 0 when the
// table could not grow.
int set_ft_rux_global_info_result(rux_global_info_result *info, int32_t frequency, uint32_t i);
void set_nb_docs_rux_global_info_result(rux_global_info_result *info, int32_t nb_docs);
// Adds source into target term by term. A target that already counted a different number
// of terms is left as it is: its sums would mix unrelated terms.
void combine_rux_global_info_result(rux_global_info_result *target, const rux_global_info_result *source);
// "NB_GLOBAL_DOCS=n\nNB_ORS=k\n" and one line per frequency.
int to_string_rux_global_info_result(d_string *out, const rux_global_info_result *info);
// The same text from loose values (the search query's global values).
int global_information_to_string(d_string *out, int64_t nb_docs, const dl_tab *ft, uint32_t nb_ft);

// Request-text rewrites for the components. Both keep the command word first and raise an
// error (code 0) "query structure malformated", leaving the text alone, when the text has
// no blank after it or an INDEX_PREFIX value has no closing quote; 1 when rewritten.
// Inserts GLOBAL_NB_DOCS=n GLOBAL_FT="f1,f2,..." after the command word.
int update_global_information_request_text(d_string *request, const rux_global_info_result *info);
// Points the request at one component: replaces the INDEX_PREFIX value, or inserts one
// after the command word.
int set_index_path_request_text(d_string *request, const char *prefix);
