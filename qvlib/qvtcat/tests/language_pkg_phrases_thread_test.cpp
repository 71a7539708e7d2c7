// One package shared by threads, each with its own engine.
#include "qvtcat/tlp/language_pkg_phrases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvtcat/tests/language_pkg_phrases_fixture.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

using phrases_test::PhrasesFixture;

// The phrases of out, "|"-separated.
std::string joined(const char *out, uint32_t n)
{
    std::string all;
    for (uint32_t i = 0; i < n; i++) {
        all += std::string(out) + "|";
        out += strlen(out) + 1;
    }
    return all;
}

// The package is shared read-only, while an engine is working memory for one thread, so the lambda
// makes and releases its own. The answer joins all the texts found, so one differing phrase in a
// thread shows; for the first text it begins "john smith|big red apples|big red apples|".
TEST_F(PhrasesFixture, ThreadsShareOnePackage)
{
    const language_pkg *pkg = pkg_;
    qv_test::expect_same_answer_in_threads([pkg] {
        language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
        std::string answer;
        char out[128];
        int32_t kinds[8];
        const int32_t requested[] = {3, 4, 1, 9};
        for (const char *text : {"john smith sees big red apples", "old car sees paris", "red apple"}) {
            // Each result is copied into answer before the next call writes over the same out.
            answer += joined(out, phrase_extract(out, sizeof(out), kinds, 8, text, requested, 4, pkg, engine));
            answer += joined(out, np_extract_language_pkg(out, sizeof(out), text, pkg, engine));
            answer += joined(out, pn_extract_language_pkg(out, sizeof(out), text, pkg, engine));
        }
        rm_language_pkg_mem_engine(engine, pkg);
        return answer;
    });
}

}  // namespace
