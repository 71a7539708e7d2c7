// One normaliser shared by several threads, each with its own tag engine: built in memory
// and rebuilt over an image made read-only. Matching writes nothing shared, so the threads
// need no lock and always answer alike.
#include "qvtcat/normalizer/normalizer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer_image.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Texts with tokens the normaliser has never seen, so that every thread resolves new ones.
std::string answers(const normalizer *n, const char *const *texts, size_t count)
{
    tag_engine *e = init_tag_engine();
    dl_tab *matches = init_dl_tab(8);
    d_string *out = init_d_string(16);
    std::string answer;
    for (size_t i = 0; i < count; i++) {
        answer += std::to_string(lgrep_str_normalizer(matches, texts[i], n, e)) + "/";
        if (normalize_str_normalizer(out, texts[i], n, e) > 0)
            answer += get_buff_d_string(out);
        answer += ";";
    }
    free_d_string(out);
    free_dl_tab(matches);
    rm_tag_engine(e, 0);
    return answer;
}

TEST(NormalizerThreads, ThreadsShareOneNormaliserWithAnEngineEach)
{
    normalizer_test::register_kinds();
    normalizer *n = normalizer_test::make(true, 1);
    ASSERT_NE(n, nullptr);
    const char *texts[] = {"dec 10 1998", "zq dec 10 2004 jan", "the the", "the dec", "wz17 1999 kq"};
    qv_test::expect_same_answer_in_threads([&] { return answers(n, texts, std::size(texts)); });
    rm_normalizer(n, 0);
}

TEST(NormalizerThreads, ThreadsShareANormaliserOverAReadOnlyImage)
{
    normalizer_test::register_kinds();
    normalizer *n = normalizer_test::make(true, 1, normalizer_test::tokenizer_kind::language);
    ASSERT_NE(n, nullptr);
    const uint64_t size = mem_normalizer(n);
    ASSERT_GT(size, 0u);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = (size + page - 1) / page * page;
    void *pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(serialize_normalizer(pages, n), size);
    rm_normalizer(n, 0);
    ASSERT_EQ(mprotect(pages, length, PROT_READ), 0);
    const image_extent extent = image_extent_of(pages, size, reinterpret_cast<uintptr_t>(pages), nullptr);
    normalizer *mapped = offset_pointers_normalizer(static_cast<normalizer *>(pages), &extent);
    ASSERT_NE(mapped, nullptr);
    const char *texts[] = {"the dec", "zq jan", "the the", "q dec 10 r"};
    qv_test::expect_same_answer_in_threads([&] { return answers(mapped, texts, std::size(texts)); });
    rm_offset_normalizer(mapped, nullptr);
    munmap(pages, length);
}

}  // namespace
