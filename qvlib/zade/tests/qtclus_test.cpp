// Tests of qtclus: the worked clusterings as a table, and the diameter bound and disjoint
// clusters checked on random points on a line.
#include "zade/qtclus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using groups = std::vector<std::vector<uint32_t>>;

groups clusters_of(qtclus *q)
{
    groups found(get_number_of_clusters_qtclus(q));
    for (uint32_t c = 0; c < found.size(); c++)
        for (uint32_t k = 0; k < get_cluster_number_of_elements_qtclus(q, c); k++)
            found[c].push_back(get_cluster_element_qtclus(q, c, k));
    return found;
}

// d(0,1) = d(2,3) = 1, every other pair 10 (lower triangle only is read).
std::vector<float> two_pairs()
{
    std::vector<float> d(16, 10.0f);
    d[1 * 4 + 0] = 1;
    d[3 * 4 + 2] = 1;
    return d;
}

struct cluster_case {
    uint32_t min_size;
    float max_diameter;
    groups want;
};

TEST(Qtclus, WorkedClusterings)
{
    const cluster_case cases[] = {
        {1, 2.0f, {{0, 1}, {2, 3}}},
        {2, 2.0f, {}},                       // a best group of 2 does not exceed 2
        {0, 0.5f, {{0}, {1}, {2}, {3}}},     // singletons in element order
        {1, 1.0f, {{0, 1}, {2, 3}}},         // a distance equal to the bound is accepted
        {0, 10.0f, {{0, 1, 2, 3}}},
    };
    const std::vector<float> d = two_pairs();
    qtclus *q = init_qtclus();
    for (const cluster_case &c : cases) {
        SCOPED_TRACE(c.max_diameter);
        EXPECT_EQ(cluster_qtclus(q, 4, d.data(), c.min_size, c.max_diameter), c.want.size());
        EXPECT_EQ(clusters_of(q), c.want);
    }
    EXPECT_EQ(cluster_qtclus(q, 0, d.data(), 0, 1.0f), 0u);
    EXPECT_TRUE(clusters_of(q).empty());
    free_qtclus(q);
}

TEST(Qtclus, ClustersKeepTheirDiameterAndNeverShareElements)
{
    std::mt19937 random(154);
    qtclus *q = init_qtclus();
    for (int round = 0; round < 50; round++) {
        const uint32_t n = 1 + random() % 30;
        std::vector<float> x(n);
        for (float &v : x)
            v = float(random() % 100);
        std::vector<float> d(n * n);
        for (uint32_t i = 0; i < n; i++)
            for (uint32_t j = 0; j < n; j++)
                d[i * n + j] = std::fabs(x[i] - x[j]);
        const float bound = float(random() % 30);
        cluster_qtclus(q, n, d.data(), 1, bound);
        std::vector<int> seen(n, 0);
        for (const auto &cluster : clusters_of(q)) {
            EXPECT_GT(cluster.size(), 1u);
            for (uint32_t v : cluster) {
                EXPECT_EQ(seen[v]++, 0);
                for (uint32_t w : cluster)
                    EXPECT_LE(d[v * n + w], bound);
            }
        }
    }
    free_qtclus(q);
}

}  // namespace
