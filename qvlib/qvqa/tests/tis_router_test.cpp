// The question router's configuration, its refusals, release rules and engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvqa/qsy/qsy.h"
#include "qvqa/tests/tis_router_support.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "qvtest/qv_test_support.h"

namespace {

struct router_ptr {
    tis_router *r;
    explicit router_ptr(tis_router *router) : r(router) {}
    ~router_ptr() { rm_tis_router(r, r != nullptr ? r->owner : 0); }
    router_ptr(const router_ptr &) = delete;
    router_ptr &operator=(const router_ptr &) = delete;
};

TEST(TisRouterConfig, LinesLoadTheAnalyserAndItsDictionary)
{
    tis_router_test::resources res;
    const std::string qsy = res.qsy_line(), dic = res.syndic_line();
    struct Case {
        const char *what;
        std::string text;
        bool analyser, dictionary;
    };
    const std::vector<Case> cases = {
        {"analyser then dictionary", qsy + "\n" + dic + "\n", true, true},
        {"no final line end", qsy + "\n" + dic, true, true},
        {"carriage returns are not part of a path", qsy + "\r\n" + dic + "\r\n", true, true},
        {"dictionary before the analyser", dic + "\n" + qsy + "\n", true, false},
        {"no second colon loads nothing", "qsy:" + res.analyser_dir + "\n" + dic + "\n", false, false},
        {"a leading blank hides the line", " " + qsy + "\n" + dic + "\n", false, false},
        {"keys are case-sensitive", "QSY:" + res.analyser_dir + ":q\n", false, false},
        {"an analyser that does not load", "qsy:" + res.analyser_dir + ":missing\n" + dic + "\n", false, false},
        {"a dictionary that does not load", qsy + "\nsyndic:" + res.syndic_path + ".gone\n", true, false},
        {"a later analyser replaces the first", qsy + "\n" + dic + "\n" + qsy + "\n", true, false},
        {"other lines are ignored", "# routes\n\n" + qsy + "\ntqd:x\n" + dic + "\n", true, true},
        {"an empty file", "", false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        router_ptr router(load_config_tis_router(res.config("c" + std::to_string(n++) + ".conf", c.text).c_str()));
        ASSERT_NE(router.r, nullptr) << c.what;
        EXPECT_EQ(router.r->analyser != nullptr, c.analyser) << c.what;
        EXPECT_EQ(router.r->analyser != nullptr && router.r->analyser->dic != nullptr, c.dictionary) << c.what;
        EXPECT_EQ(router.r->mapping, nullptr) << c.what;
        EXPECT_EQ(router.r->debug, 0) << c.what;
    }
}

TEST(TisRouterConfig, TextAfterTheKeyIsTakenVerbatim)
{
    tis_router_test::resources res;
    // A trailing blank is part of the name, so no "q .noise" is found.
    router_ptr router(load_config_tis_router(res.config("r.conf", res.qsy_line() + " \n").c_str()));
    ASSERT_NE(router.r, nullptr);
    EXPECT_EQ(router.r->analyser, nullptr);
}

TEST(TisRouterConfig, AFileThatCannotBeOpenedIsRefused)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("none.conf");
    EXPECT_EQ(load_config_tis_router(path.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("VXQV.qvqa.tis_router.tis_router")) << errors.last();
    EXPECT_TRUE(errors.any_contains("load_config_tis_router")) << errors.last();
    EXPECT_TRUE(errors.any_contains(path + ": cannot open file\n")) << errors.last();
}

TEST(TisRouter, ReleaseFollowsOwnerAndUseCount)
{
    tis_router_test::resources res;
    tis_router *router = load_config_tis_router(res.config("r.conf", res.qsy_line() + "\n").c_str());
    ASSERT_NE(router, nullptr);
    router->owner = 7;
    router->use_count = 2;
    rm_tis_router(router, 3);   // another owner: untouched
    EXPECT_EQ(router->use_count, 2);
    EXPECT_NE(router->analyser, nullptr);
    rm_tis_router(router, 7);   // a second holder: one use dropped
    EXPECT_EQ(router->use_count, 1);
    router->analyser->owner = 7;   // released with the router's owner
    rm_tis_router(router, 7);      // the last: freed with its analyser (the sanitizer sees leaks)
    rm_tis_router(nullptr, 0);
}

TEST(TisRouter, AnEmptyRouterHoldsNothing)
{
    router_ptr router(init_tis_router());
    ASSERT_NE(router.r, nullptr);
    EXPECT_EQ(router.r->use_count, 0);
    EXPECT_EQ(router.r->analyser, nullptr);
    EXPECT_EQ(router.r->mapping, nullptr);
    EXPECT_EQ(get_tqd_question_lei_tis_router(router.r), nullptr);
    EXPECT_EQ(is_known_concept_tis_router(router.r, "PERSON_"), 0);
}

TEST(TisRouter, MappingDataThatDoesNotLoadLeavesTheRouterWithout)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    router_ptr router(init_tis_router());
    ASSERT_NE(router.r, nullptr);
    const std::string missing = dir.at("none.tqd");
    EXPECT_EQ(set_tqd_tis_router(router.r, missing.c_str()), nullptr);
    EXPECT_EQ(router.r->mapping, nullptr);
    EXPECT_TRUE(errors.any_contains(missing + ": cannot open file\n")) << errors.last();
    const std::string wrong = dir.write("wrong.tqd", std::string(16, '\x01'));
    EXPECT_EQ(set_tqd_tis_router(router.r, wrong.c_str()), nullptr);
    EXPECT_EQ(router.r->mapping, nullptr);
}

TEST(TisRouter, InexactSwitchIsProcessWide)
{
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 0);
    set_allow_inexact_matches_tis_router(1);
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 1);
    set_allow_inexact_matches_tis_router(0);
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 0);
}

TEST(TisEngine, HoldsEveryWorkerPieceAndFollowsTheOwner)
{
    tis_engine *engine = init_tis_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->analysis, nullptr);
    EXPECT_NE(engine->analyser, nullptr);
    EXPECT_NE(engine->actions, nullptr);
    EXPECT_NE(engine->scratch_action, nullptr);
    EXPECT_NE(engine->mapping, nullptr);
    engine->owner = 4;
    engine->use_count = 2;
    rm_tis_engine(engine, 0);
    EXPECT_EQ(engine->use_count, 2);
    rm_tis_engine(engine, 4);
    EXPECT_EQ(engine->use_count, 1);
    // Its parts were made with owner 0; the engine releases them with its own.
    engine->owner = 0;
    rm_tis_engine(engine, 0);
    rm_tis_engine(nullptr, 0);
}

TEST(TisRouter, ConceptTermsAreMarked)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NYC", "NYC_"}, {"Paris", "Paris"}, {"", "_"}, {"CITY", "CITY_"},
        {"CITY2", "CITY2"}, {"CITY_", "CITY_"}, {"paris", "paris"}, {"\xc3\x89TAT", "\xc3\x89TAT"},
    };
    for (const auto &[word, marked] : cases) {
        std::string out = "stale";
        EXPECT_EQ(mark_concept_tis_router(&out, word), 1);
        EXPECT_EQ(out, marked) << word;
    }
}

}  // namespace
