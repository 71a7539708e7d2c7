// The question router's configuration, its refusals, release rules and engines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/tis_router_support.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "qvfs/algo/fso_fsif.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

namespace {

// Releases the router at the end of the scope, also when a failed ASSERT_ returns from the test
// early.
struct router_ptr {
    tis_router *r;
    explicit router_ptr(tis_router *router) : r(router) {}
    // rm_tis_router ignores a caller whose owner differs from the router's, so the router's own
    // owner is passed. A null router has none to read and goes in with 0.
    ~router_ptr() { rm_tis_router(r, r != nullptr ? r->owner : 0); }
    // A copy would release the same router a second time.
    router_ptr(const router_ptr &) = delete;
    router_ptr &operator=(const router_ptr &) = delete;
};

// Lines take effect in file order. A dictionary goes to the analyser loaded before it, so one that
// comes first is lost, and a second analyser starts without the dictionary its predecessor had.
TEST(TisRouterConfig, LinesLoadTheAnalyserAndItsDictionary)
{
    tis_router_test::resources res;
    const std::string qsy = res.qsy_line(), dic = res.syndic_line();
    struct Case {
        const char *what;
        std::string text;
        bool analyser, dictionary;
    };
    // The two flags are what the router must hold after the whole text is read. A line that fails
    // to load costs only its own part: the router itself still comes back.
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
    // Numbers the files c0.conf, c1.conf and so on, so no case reads another's text.
    int n = 0;
    for (const Case &c : cases) {
        router_ptr router(load_config_tis_router(res.config("c" + std::to_string(n++) + ".conf", c.text).c_str()));
        ASSERT_NE(router.r, nullptr) << c.what;
        EXPECT_EQ(router.r->analyser != nullptr, c.analyser) << c.what;
        // The analyser is tested first because the dictionary hangs from it; without one the
        // expected value is false.
        EXPECT_EQ(router.r->analyser != nullptr && router.r->analyser->dic != nullptr, c.dictionary) << c.what;
        // Holds for the case with a "tqd:x" line too: that line sets no mapping here.
        EXPECT_EQ(router.r->mapping, nullptr) << c.what;
        EXPECT_EQ(router.r->debug, 0) << c.what;
    }
}

// Only line ends are cut from a line. The carriage returns of the test above vanish, but the blank
// here stays and makes the name "q ".
TEST(TisRouterConfig, TextAfterTheKeyIsTakenVerbatim)
{
    tis_router_test::resources res;
    // A trailing blank is part of the name, so no "q .noise" is found.
    router_ptr router(load_config_tis_router(res.config("r.conf", res.qsy_line() + " \n").c_str()));
    ASSERT_NE(router.r, nullptr);
    EXPECT_EQ(router.r->analyser, nullptr);
}

// A null result is kept for a file that cannot be opened. An empty file or lines that load nothing
// still give a router.
TEST(TisRouterConfig, AFileThatCannotBeOpenedIsRefused)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("none.conf");
    EXPECT_EQ(load_config_tis_router(path.c_str()), nullptr);
    // The report must name the module, the function and the path, each looked for separately among
    // the recorded errors.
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
    // Set by hand to stand for two holders; a new router starts at 0.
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

// Without mapping data the lookups answer null and 0, so callers may ask before anything is
// loaded.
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
    // This file opens, so the refusal has to come from reading its sixteen bytes and not from the
    // path.
    const std::string wrong = dir.write("wrong.tqd", std::string(16, '\x01'));
    EXPECT_EQ(set_tqd_tis_router(router.r, wrong.c_str()), nullptr);
    EXPECT_EQ(router.r->mapping, nullptr);
}

// A mapping-data file: a fact engine with a word tokenizer, one query template, one
// automaton and the concept paths PLACE/CITY and PERSON.
std::string mapping_file(const qv_test::ScratchDir &dir)
{
    // The kinds are registered before the first tokenizer, string table or automaton below is
    // built, and so before the data is saved and loaded again.
    register_zade_kinds();
    register_qvtkzo_kinds();
    register_qvfs_kinds();
    lei *facts = init_lei();
    facts->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    // Counts the fact engine's hold on the tokenizer just stored in it.
    add_count_tokenizer_o(facts->tokenizer);
    hash_string *queries = init_hash_string(11, 1);
    add_string_elt_hash_string(queries, "capital", "capital&$CITY");
    // Two states: state 0 of type 0 has one transition, on "$CITY", to state 1 of type 5, which
    // has none.
    FILE *in = qv_test::stream_of(std::string("#! fsif 1.0\nDIM: 3\nALPHABETS: STRING INT INT\nSTATE TYPE: INT\n"
                                              "STATES: 2\n[0,0]:- \"$CITY\",0,0 ->1\n[1,5]:\n"));
    fso *automaton = read_fsif(in, nullptr);
    std::fclose(in);
    // Names and automata run in parallel, one of each, and the name is the key of the query
    // template added above.
    const char *names[] = {"capital"};
    fso *automata[] = {automaton};
    const char *paths[] = {"PLACE/CITY", "PERSON"};
    tqd *data = build_tqd_from_components(facts, queries, nullptr, names, automata, 1, paths, 2);
    // Only the query table is released here; the fact engine and the automaton are left to the
    // built data.
    free_hash_string(queries);
    const std::string path = dir.at("questions.tqd");
    // EXPECT_ and not ASSERT_, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(save_tqd(path.c_str(), data), 1);
    rm_tqd(data, 0);
    return path;
}

// Router and host each hold one use of the loaded data, so either may let go first.
TEST(TisRouter, MappingDataOutlivesItsHostsRelease)
{
    qv_test::ScratchDir dir;
    const std::string path = mapping_file(dir);
    tis_router *router = init_tis_router();
    ASSERT_NE(router, nullptr);
    tqd *mapping = set_tqd_tis_router(router, path.c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(router->mapping, mapping);
    EXPECT_NE(get_tqd_question_lei_tis_router(router), nullptr);
    // A concept is known by the last part of its path plus the mark: PLACE/CITY answers to
    // "CITY_", while the inner part "PLACE_" is unknown.
    EXPECT_EQ(is_known_concept_tis_router(router, "CITY_"), 1);
    EXPECT_EQ(is_known_concept_tis_router(router, "PLACE_"), 0);
    rm_tqd(mapping, 0);   // the host lets go of its use
    // An equal pointer does not show that the data is still alive; the two lookups after it do,
    // because they read through it.
    ASSERT_EQ(router->mapping, mapping);
    EXPECT_NE(get_tqd_question_lei_tis_router(router), nullptr);
    EXPECT_EQ(is_known_concept_tis_router(router, "CITY_"), 1);
    // Loading again replaces it; the router's release frees what it holds.
    tqd *again = set_tqd_tis_router(router, path.c_str());
    ASSERT_NE(again, nullptr);
    // Drops the host's use of the second load, which leaves the router's as the last one.
    rm_tqd(again, 0);
    rm_tis_router(router, 0);
}

// The calls take no router, so the value is shared by every test in the process. It has to be 0 on
// entry and is put back to 0 at the end.
TEST(TisRouter, InexactSwitchIsProcessWide)
{
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 0);
    set_allow_inexact_matches_tis_router(1);
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 1);
    set_allow_inexact_matches_tis_router(0);
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 0);
}

// The release rule is the router's: a wrong owner changes nothing, the right one drops one use.
TEST(TisEngine, HoldsEveryWorkerPartAndFollowsTheOwner)
{
    tis_engine *engine = init_tis_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->passage, nullptr);
    EXPECT_NE(engine->analysis, nullptr);
    EXPECT_NE(engine->analyser, nullptr);
    EXPECT_NE(engine->actions, nullptr);
    EXPECT_NE(engine->scratch_action, nullptr);
    EXPECT_NE(engine->mapping, nullptr);
    engine->owner = 4;
    engine->use_count = 2;
    // Owner 0 is not a master key: the engine belongs to 4, so its count stays at 2.
    rm_tis_engine(engine, 0);
    EXPECT_EQ(engine->use_count, 2);
    rm_tis_engine(engine, 4);
    EXPECT_EQ(engine->use_count, 1);
    // Its parts were made with owner 0; the engine releases them with its own.
    engine->owner = 0;
    rm_tis_engine(engine, 0);
    rm_tis_engine(nullptr, 0);
}

// The mark is added when no byte falls outside A to Z. "CITY2" fails on its digit, "CITY_" on the
// underscore it already has and the accented word on its first byte, while the empty word has no
// byte to fail on and becomes "_".
TEST(TisRouter, ConceptTermsAreMarked)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NYC", "NYC_"}, {"Paris", "Paris"}, {"", "_"}, {"CITY", "CITY_"},
        {"CITY2", "CITY2"}, {"CITY_", "CITY_"}, {"paris", "paris"}, {"\xc3\x89TAT", "\xc3\x89TAT"},
    };
    for (const auto &[word, marked] : cases) {
        // Starts filled to show that the result replaces the old text and is not appended to it.
        std::string out = "stale";
        EXPECT_EQ(mark_concept_tis_router(&out, word), 1);
        EXPECT_EQ(out, marked) << word;
    }
}

}  // namespace

namespace {

// Lines without their ends, blank ones dropped. A file that does not open gives an empty list.
std::vector<std::string> lines_of(const std::string &path)
{
    std::vector<std::string> lines;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return lines;
    // A line must fit with its end in 511 bytes; a longer one would come back as several entries.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    std::fclose(f);
    return lines;
}

// A file that does not open reads as empty, so comparing it with a real dictionary fails and needs
// no separate check.
std::string bytes_of(const std::string &path)
{
    std::string bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    // The int keeps a byte of 0xff apart from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back(static_cast<char>(c));
    std::fclose(f);
    return bytes;
}

// The working directory for one scope.
struct in_dir {
    // Stays empty when getcwd fails, and the destructor then leaves the directory alone.
    std::string previous;
    explicit in_dir(const std::string &dir)
    {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr)
            previous = here;
        // A constructor cannot hold a fatal assertion, so a failed change is reported and the test
        // goes on.
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~in_dir()
    {
        if (!previous.empty()) {
            EXPECT_EQ(chdir(previous.c_str()), 0);
        }
    }
    // A copy going out of scope would change the directory back too early.
    in_dir(const in_dir &) = delete;
    in_dir &operator=(const in_dir &) = delete;
};

TEST(TisRouterSample, TheSampleRouterLoadsAndItsDictionaryMatchesItsSources)
{
    const std::string root = qv_test::source_dir();
    const std::string sample = root + "/samples/qa/router/";
    std::vector<std::pair<std::string, std::string>> concepts;
    for (const std::string &line : lines_of(sample + "questions.concepts")) {
        // Split at the first tab; later tabs stay in the second half.
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        concepts.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    syndic_test::dictionary built(concepts, lines_of(sample + "questions.entries"), lines_of(sample + "questions.noise"));
    ASSERT_NE(built.dic, nullptr);
    const std::string rebuilt = built.dir.at("rebuilt.syndic");
    ASSERT_EQ(save_syndic(rebuilt.c_str(), built.dic), 1);
    // With the variable set, the bundled file is rewritten before it is compared, so the
    // comparison then checks the fresh copy.
    if (std::getenv("QV_WRITE_SAMPLES") != nullptr) {
        ASSERT_EQ(save_syndic((sample + "questions.syndic").c_str(), built.dic), 1);
    }
    EXPECT_EQ(bytes_of(rebuilt), bytes_of(sample + "questions.syndic")) << "rebuild samples/qa/router/questions.syndic";

    in_dir at_root(root);   // the configuration names its files from the repository root
    tis_router *router = load_config_tis_router("samples/qa/router/router.conf");
    ASSERT_NE(router, nullptr);
    ASSERT_NE(router->analyser, nullptr);
    ASSERT_NE(router->analyser->dic, nullptr);
    tis_engine *engine = init_tis_engine();
    ASSERT_NE(engine, nullptr);
    // One engine serves both questions: entry 0 and then entry 1 shows that the second analysis
    // replaces the first.
    EXPECT_EQ(analyze_qsy_new2(engine->analysis, "what is the capital of france", router->analyser, engine->analyser), 1);
    EXPECT_EQ(engine->analysis->syn->entry_number, 0);
    EXPECT_EQ(analyze_qsy_new2(engine->analysis, "where is rome", router->analyser, engine->analyser), 1);
    EXPECT_EQ(engine->analysis->syn->entry_number, 1);
    rm_tis_engine(engine, 0);
    rm_tis_router(router, 0);
}

}  // namespace
