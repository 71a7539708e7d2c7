// qtclus: each pass grows one candidate from every remaining element, always adding the
// element that raises the diameter least; a running per-element maximum distance to the
// candidate keeps a pass at about n^3 distance reads.
#include "zade/qtclus.h"

#include <algorithm>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"

// Groups elements greedily from a distance matrix. Each pass tries every remaining element as a
// seed, keeps the largest group found, appends it to the members table and carries the leftovers
// into the next pass. The results live in two tables, members and the offsets that cut it into
// clusters, and the readers at the end only index these. The other five tables are scratch space,
// sized to n before the passes start.
static constexpr uint32_t WORK_SIZE = 128;

qtclus *init_qtclus()
{
    qtclus *clusters = static_cast<qtclus *>(qv_alloc0(sizeof(qtclus)));
    if (clusters == nullptr)
        return nullptr;
    for (dl_tab **t : {&clusters->offsets, &clusters->members, &clusters->remaining, &clusters->candidate,
                       &clusters->rest, &clusters->best, &clusters->best_rest})
        if ((*t = init_dl_tab(WORK_SIZE)) == nullptr) {
            free_qtclus(clusters);
            return nullptr;
        }
    return clusters;
}

void clear_qtclus(qtclus *clusters)
{
    clusters->cluster_count = 0;
    clear_dl_tab(clusters->offsets);
    clear_dl_tab(clusters->members);
}

void free_qtclus(qtclus *clusters)
{
    if (clusters == nullptr)
        return;
    for (dl_tab *t : {clusters->offsets, clusters->members, clusters->remaining, clusters->candidate, clusters->rest,
                      clusters->best, clusters->best_rest})
        free_dl_tab(t);
    qv_free(clusters);
}

uint32_t cluster_qtclus(qtclus *clusters, uint32_t n, const float *distances, uint32_t min_size, float max_diameter)
{
    clear_qtclus(clusters);
    // offsets holds one entry more than there are clusters, starting with 0: clusters of 4 and 3
    // elements give 0, 4, 7.
    set_at_dl_tab(clusters->offsets, 0, 0);
    if (n == 0)
        return 0;
    dl_tab *work[] = {clusters->remaining, clusters->candidate, clusters->rest, clusters->best, clusters->best_rest};
    for (dl_tab *t : work)
        if (!dl_tab_adapt_size(t, n))
            return 0;
    // The raw pointers are taken only after all five tables have their size, and nothing resizes
    // those tables while the pointers are in use.
    int32_t *remaining = get_pointer_dl_tab(clusters->remaining);
    int32_t *candidate = get_pointer_dl_tab(clusters->candidate);
    int32_t *rest = get_pointer_dl_tab(clusters->rest);
    int32_t *best = get_pointer_dl_tab(clusters->best);
    int32_t *best_rest = get_pointer_dl_tab(clusters->best_rest);
    std::vector<float> farthest(n);   // per element: its largest distance to the candidate
    // The index is computed in 64 bits: with n = 70000 the last row starts at 4899930000, past the
    // 32-bit range.
    auto distance = [distances, n](int32_t v, int32_t w) {
        return distances[uint64_t(std::max(v, w)) * n + uint64_t(std::min(v, w))];
    };

    for (uint32_t i = 0; i < n; i++)
        remaining[i] = static_cast<int32_t>(i);
    uint32_t remaining_count = n;
    // Points at 0, 1, 2 and 10 with max_diameter 2 and min_size 1: seed 0 takes 1, then 2 at
    // diameter 2, and stops at cost 10. Group 0, 1, 2 becomes a cluster; element 3 remains alone,
    // and size 1 ends the loop.
    while (remaining_count > 0) {
        uint32_t best_size = 0, best_rest_count = 0;
        for (uint32_t i = 0; i < remaining_count; i++) {
            uint32_t size = 1, rest_count = 0;
            candidate[0] = remaining[i];
            for (uint32_t k = 0; k < remaining_count; k++)
                if (k != i) {
                    rest[rest_count++] = remaining[k];
                    farthest[uint32_t(remaining[k])] = distance(remaining[k], remaining[i]);
                }
            float diameter = 0;
            while (rest_count > 0) {
                uint32_t chosen = rest_count;
                float cheapest = 0;
                for (uint32_t k = 0; k < rest_count; k++) {
                    // The cost is the diameter the group would have with this element in it. Ties
                    // keep the first one met.
                    const float cost = std::max(diameter, farthest[uint32_t(rest[k])]);
                    if (chosen == rest_count || cost < cheapest) {
                        chosen = k;
                        cheapest = cost;
                    }
                }
                // A NaN distance never joins a group.
                if (!(cheapest <= max_diameter))
                    break;
                const int32_t added = rest[chosen];
                candidate[size++] = added;
                // Closing the gap by shifting, not by swapping in the last element, keeps rest in
                // ascending order, so ties go to the lowest element number.
                std::copy(rest + chosen + 1, rest + rest_count, rest + chosen);
                rest_count--;
                diameter = cheapest;
                // Only the distance to the newcomer can raise a maximum, so one read per element
                // brings farthest up to date.
                for (uint32_t k = 0; k < rest_count; k++)
                    farthest[uint32_t(rest[k])] = std::max(farthest[uint32_t(rest[k])], distance(rest[k], added));
            }
            // Groups of equal size keep the earliest seed.
            if (i == 0 || size > best_size) {
                best_size = size;
                best_rest_count = rest_count;
                std::copy(candidate, candidate + size, best);
                std::copy(rest, rest + rest_count, best_rest);
            }
        }
        if (best_size <= min_size)
            break;
        const uint32_t first = static_cast<uint32_t>(get_at_dl_tab(clusters->offsets, clusters->cluster_count));
        // The count rises only after members and offsets are both written, so a failure here ends
        // the run with the earlier clusters still readable.
        if (!lcpy_from_to_dl_tab(clusters->members, first, best_size, best) ||
            !set_at_dl_tab(clusters->offsets, clusters->cluster_count + 1, static_cast<int32_t>(first + best_size)))
            break;
        clusters->cluster_count++;
        std::copy(best_rest, best_rest + best_rest_count, remaining);
        remaining_count = best_rest_count;
    }
    for (dl_tab *t : work)
        clear_dl_tab(t);
    return clusters->cluster_count;
}

uint32_t get_number_of_clusters_qtclus(const qtclus *clusters)
{
    return clusters->cluster_count;
}

uint32_t get_cluster_number_of_elements_qtclus(const qtclus *clusters, uint32_t c)
{
    return static_cast<uint32_t>(get_at_dl_tab(clusters->offsets, c + 1) - get_at_dl_tab(clusters->offsets, c));
}

uint32_t get_cluster_element_qtclus(const qtclus *clusters, uint32_t c, uint32_t k)
{
    // No range check: c must be below the cluster count and k below that cluster's size. With
    // offsets 0, 4, 7, element 2 of cluster 1 is members[6].
    return static_cast<uint32_t>(get_at_dl_tab(clusters->members, uint32_t(get_at_dl_tab(clusters->offsets, c)) + k));
}
