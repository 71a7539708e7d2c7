// ruxresult: what a search of the client API gives an embedding program: the number of
// matching documents, the returned documents as ruxdoc records (url, ccd, date, rel and the
// document's info fields) and the facets, the counted values of the Boolean fields the query
// asked for, grouped by field in the order the index returned them. A result belongs to one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rux_result;
struct ruxdoc_list;

// The labels of one facet with their weights (document counts), in order of addition.
struct rux_facet {
    std::vector<std::string> labels;
    std::vector<uint64_t> weights;   // parallel to labels
    uint32_t nb_labels;
};

// Facets in order; a field that comes back after another one starts a second facet of that
// name, so that the order of the counts as returned is kept.
struct rux_facet_list {
    std::vector<std::string> names;
    std::vector<rux_facet *> facets;   // owned, parallel to names
    uint32_t nb_facets;
};

struct ruxresult {
    uint32_t nb_total;          // matching documents
    rux_facet_list *facets;
    ruxdoc_list *docs;          // in rank order, one per URL
};

// ---------------------------------------------------------------- facets
rux_facet *init_rux_facet();              // empty; null when memory ran out
void free_rux_facet(rux_facet *facet);    // null passes
void clear_rux_facet(rux_facet *facet);
// 1, or 0 for a null label or when memory ran out.
int add_label_rux_facet(rux_facet *facet, const char *label, uint64_t weight);
uint32_t get_nb_labels_rux_facet(const rux_facet *facet);
const char *get_label_rux_facet(const rux_facet *facet, uint32_t index);          // borrowed; null out of range
int64_t get_label_weight_rux_facet(const rux_facet *facet, uint32_t index);       // -1 out of range

rux_facet_list *init_rux_facet_list();                  // empty; null when memory ran out
void free_rux_facet_list(rux_facet_list *list);         // frees its facets; null passes
void clear_rux_facet_list(rux_facet_list *list);        // frees its facets
// The label goes to the last facet when its name equals name byte for byte, else to a new
// facet of that name appended. A null name or label adds nothing: 1 then too; 0 when memory
// ran out.
int add_label_rux_facet_list(rux_facet_list *list, const char *name, const char *label, uint64_t weight);
uint32_t get_nb_facets_rux_facet_list(const rux_facet_list *list);
// Borrowed; null out of range.
rux_facet *get_facet_rux_facet_list(const rux_facet_list *list, uint32_t index);
const char *get_facet_name_rux_facet_list(const rux_facet_list *list, uint32_t index);

// ---------------------------------------------------------------- result
ruxresult *init_ruxresult();             // empty; null when memory ran out
void free_ruxresult(ruxresult *result);  // null passes
void clear_ruxresult(ruxresult *result); // total 0, both lists emptied
uint32_t get_nb_total_results_ruxresult(const ruxresult *result);
rux_facet_list *get_facets_ruxresult(const ruxresult *result);   // borrowed
ruxdoc_list *get_docs_ruxresult(const ruxresult *result);        // borrowed

// Fills result (cleared first) from a finished server result: the total, one document per
// returned rank with the fields url, ccd, date, rel ("%f") and then every info line holding
// "=" split at its first "=", and each counted Boolean term as a label of its field's facet.
// 1, or 0 when memory ran out (the result then holds what was filled before).
int write_rux_result_ruxresult(ruxresult *result, const rux_result *server_result);
