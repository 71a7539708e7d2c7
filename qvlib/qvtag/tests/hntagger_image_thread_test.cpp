// One mapped tagger image shared read-only by several threads, each tagging and searching
// concepts with its own engine and result.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "qvtest/qv_thread_test_support.h"

using namespace hntagger_store_test;

namespace {

class HntaggerImageInThreads : public StoreTest {};

TEST_F(HntaggerImageInThreads, ThreadsShareOneMappedTagger)
{
    const std::string path = dir_.at("shared.img");
    ASSERT_EQ(create_mmapfile_hntagger(imageable_tagger(), path.c_str(), nullptr), 1);
    hntagger *mapped = get_mmap_hntagger(path.c_str());
    ASSERT_NE(mapped, nullptr);
    const hntagger *shared = mapped;
    qv_test::expect_same_answer_in_threads([&] { return answers(shared); });
    free_mmap_hntagger(mapped);
}

}   // namespace
