// qtclus: quality-threshold clustering of n elements over a matrix of pairwise distances:
// pass after pass, the largest group whose diameter stays within a threshold becomes the
// next cluster, until the best group is no larger than a minimum size. No locks.
#pragma once

#include <cstdint>

struct dl_tab;

struct qtclus {
    uint32_t cluster_count;
    dl_tab *offsets;     // cluster c holds members[offsets[c] .. offsets[c + 1])
    dl_tab *members;     // element numbers, cluster after cluster, each seed first
    dl_tab *remaining;   // work tables, empty between calls
    dl_tab *candidate;
    dl_tab *rest;
    dl_tab *best;
    dl_tab *best_rest;
};

// Life cycle. init_ gives null only when memory ran out.
qtclus *init_qtclus();
void clear_qtclus(qtclus *clusters);   // no clusters
void free_qtclus(qtclus *clusters);    // null passes

// Clusters the elements 0 .. n - 1 over distances, an n x n row-major matrix of which only
// the strict lower triangle is read (d(v, w) at row max(v, w), column min(v, w)); earlier
// clusters are discarded. Groups grow while their diameter stays at most max_diameter and
// become clusters while they hold more than min_size elements. The number of clusters
// (0 also when memory ran out).
uint32_t cluster_qtclus(qtclus *clusters, uint32_t n, const float *distances, uint32_t min_size, float max_diameter);

uint32_t get_number_of_clusters_qtclus(const qtclus *clusters);
uint32_t get_cluster_number_of_elements_qtclus(const qtclus *clusters, uint32_t c);
uint32_t get_cluster_element_qtclus(const qtclus *clusters, uint32_t c, uint32_t k);
