/*
 * Checks that one language package can serve four threads at once. Each test first collects the
 * answers on the main thread, then runs the same callable on four threads and compares the
 * strings. The threads share the package and read-only test data; each call of the callable makes
 * its own engine and output storage and releases them before returning. The package is released
 * after the threads have been joined.
 */
#include "qvtcat/tlp/language_pkg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtcat/tlp/language_pkg_context.h"

namespace {

// Four threads running answers at once each get what one thread alone got.
template <class Answers>
void expect_threads_agree(const Answers &answers, const std::string &alone)
{
    // Sized before the threads start: each thread holds a reference to its own element, so the
    // vector must not grow while they run.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (std::string &g : got)
        threads.emplace_back([&g, &answers] { g = answers(); });
    // The strings may be read only after the joins, or the reads would race with the writers;
    // destroying a joinable std::thread would also call std::terminate.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, alone);
}

// One package shared by threads, each with its own engine, gives every thread the answers
// one thread alone gets.
TEST(LanguagePkgThreads, SharedPackageAnswersEveryThreadAlike)
{
    language_pkg *pkg = language_pkg_test::make_package("house:house/N,houses/Npl\nrun:run/V,runs/V,ran/V\n");
    ASSERT_NE(pkg, nullptr);
    add_tags_language_pkg(pkg, "Nouns, Verbs");
    const char *const words[] = {"houses", "RAN", "zebra", "run"};
    auto answers = [pkg, &words]() {
        language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
        d_string *out = init_d_string(16);
        std::string all;
        char buffer[64];
        for (int round = 0; round < 50; round++) {
            // Just the last round's text is returned; the earlier rounds lengthen the time the
            // threads spend in the package together.
            all.clear();
            for (const char *w : words) {
                const uint32_t n = generate_morpho_equivalent_language_pkg(out, w, nullptr, pkg, engine);
                for (const std::string &s : language_pkg_test::strings_of(get_buff_d_string(out), n))
                    all += s + ",";
                const uint32_t a = morpho_analyze_tlp(buffer, sizeof buffer, w, pkg, engine);
                for (const std::string &s : language_pkg_test::strings_of(buffer, a))
                    all += s + ";";
            }
        }
        free_d_string(out);
        rm_language_pkg_mem_engine(engine, pkg);
        return all;
    };
    const std::string alone = answers();
    // Without this, four empty strings would agree with an empty one and the comparison would
    // prove nothing.
    ASSERT_FALSE(alone.empty());
    expect_threads_agree(answers, alone);
    rm_language_pkg(pkg, 0);
}

// A tagger package shared likewise: tag names, offsets and analyses of every thread are
// those of one thread alone.
TEST(LanguagePkgThreads, SharedTaggerPackageTagsEveryThreadAlike)
{
    language_pkg *pkg = language_pkg_test::make_tagger_package("dog:dog/N,dogs/Npl\n");
    ASSERT_NE(pkg, nullptr);
    auto answers = [pkg]() {
        language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
        tag_result *r = init_tag_result_tlp(pkg);
        std::string all;
        char buffer[64];
        uint32_t starts[8], ends[8];
        for (int round = 0; round < 30; round++) {
            all.clear();
            for (const char *text : {"go dog zz", "dog go", "zz zz dog go"}) {
                const uint32_t n = tag_string(buffer, sizeof buffer, starts, ends, 8, text, pkg, engine);
                all += buffer;
                // n is not trusted as an index bound alone, since starts and ends hold eight
                // entries.
                for (uint32_t w = 0; w < n && w < 8; w++)
                    all += " " + std::to_string(starts[w]) + "-" + std::to_string(ends[w]);
                all += "|" + std::to_string(tag_string_tlp(r, text, pkg, engine)) + "|";
                const uint32_t a = morpho_analyze_tlp(buffer, sizeof buffer, "dog", pkg, engine);
                for (const std::string &s : language_pkg_test::strings_of(buffer, a))
                    all += s + ";";
            }
        }
        rm_tag_result(r, 0);
        rm_language_pkg_mem_engine(engine, pkg);
        return all;
    };
    const std::string alone = answers();
    // These are the tags of "go dog zz", so the threads are compared with real tagging and not
    // with an empty answer.
    ASSERT_NE(alone.find("V N X"), std::string::npos);
    expect_threads_agree(answers, alone);
    rm_language_pkg(pkg, 0);
}

}  // namespace
