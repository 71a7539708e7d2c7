// Threads mapping one image file at once, and threads reading one mapped index, see what a
// single thread sees: loading writes nothing shared and the mapped parts are only read.
#include "qvidx/qv_index/qv_index_serialized.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/g_hash_long.h"

namespace {

// What a query reads of an index: per-term tables and per-document look-ups.
std::vector<int64_t> reading(const qv_index *x)
{
    std::vector<int64_t> seen;
    for (const dl_tab *t : {x->ft, x->docft, x->tdpos, x->lastdoc})
        for (uint32_t i = 0; i <= x->max_term; i++)
            seen.push_back(t->values[i]);
    for (int32_t id : {1234, 7, 99, 5})
        seen.push_back(get_info_g_hash_long(id, x->docs->extern_to_intern));
    for (uint32_t d = 0; d < x->docs->nb_docs; d++)
        seen.push_back(x->docs->doc_lengths->values[d]);
    return seen;
}

TEST(QvIndexImageThreads, ThreadsMapAndReadLikeOne)
{
    qv_index_image_sample::SampleIndex sample;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("threads.sidx");
    ASSERT_EQ(create_mmapfile_direct_qv_index(&sample.index, path.c_str()), 1);
    qv_index *shared = get_mmap_qv_index(path.c_str());
    ASSERT_NE(shared, nullptr);
    const std::vector<int64_t> single = reading(shared);

    std::vector<std::vector<int64_t>> own(3), common(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < own.size(); i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; round++) {
                qv_index *mine = get_mmap_qv_index(path.c_str());
                if (mine == nullptr)
                    return;
                own[i] = reading(mine);
                free_mmap_qv_index(mine);
                common[i] = reading(shared);
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < own.size(); i++) {
        EXPECT_EQ(own[i], single);
        EXPECT_EQ(common[i], single);
    }
    free_mmap_qv_index(shared);
}

}  // namespace
