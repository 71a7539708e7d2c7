#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/qsy_test_support.h"
#include "qvqa/tests/syndic_test_support.h"
#include "qvqa/tis_action.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace qsy_unit {

using qsy_test::resources;
using qsy_test::worker;

struct loaded {
    qsy *q;
    explicit loaded(qsy *analyser) : q(analyser) {}
    ~loaded() { rm_qsy(q, 0); }
    loaded(const loaded &) = delete;
    loaded &operator=(const loaded &) = delete;
};

TEST(Qsy, KeywordAnalysisOverTheBundledResources)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    loaded a(res.load());
    ASSERT_NE(a.q, nullptr);
    EXPECT_EQ(a.q->has_patterns, 1);
    EXPECT_EQ(a.q->noise_loaded, 1);
    worker w;
    struct row {
        const char *question;
        const char *expected;
    };
    const row rows[] = {
        // Nothing to tokenize: success with no entries.
        {"", "1:"},
        {" ?!, ;-- ", "1:"},
        // Six tokens, the pattern on tokens 0 and 1: the concept, then the content words
        // of tokens 2 to 5 ("the" is noise).
        {"Who was the first US president?", "1: [PERSON] first us president"},
        // The longest pattern from a start wins.
        {"What is the capital of France", "1: [CAPITAL] france"},
        {"what is a lighthouse", "1: [DEFINITION] lighthouse"},
        // A pattern after other words: the words before it are kept in order.
        {"Tell me who is Ada Lovelace", "1: tell [PERSON] ada lovelace"},
        // Only the first match counts; later pattern words are plain words.
        {"who is where is Bob", "1: [PERSON] bob"},
        // Upper case and ISO-8859-1 capitals are lowered before matching.
        {"WHERE IS Z\xDC" "RICH", "1: [LOCATION] z\xFC" "rich"},
        // No pattern anywhere.
        {"tell me about cats", "0:"},
    };
    for (const row &r : rows)
        EXPECT_EQ(w.keywords(r.question, a.q), r.expected) << r.question;
}

TEST(Qsy, TheResultIsResetBetweenQuestions)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    loaded a(res.load());
    ASSERT_NE(a.q, nullptr);
    worker w;
    EXPECT_EQ(w.keywords("who is the best friend of a tall man", a.q), "1: [PERSON] best friend tall man");
    EXPECT_EQ(w.keywords("how many", a.q), "1: [COUNT]");
    EXPECT_EQ(w.keywords("nothing here", a.q), "0:");
    EXPECT_EQ(w.result->match->nb_entries, 0);
}

TEST(Qsy, BundledMatcherIsTheOneTheBuilderMakes)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    const std::string built = qsy_test::file_text(res.dir.at("qpattern.cm"));
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(qsy_test::file_text(res.dir.at("english.newqpattern")).rfind("what/is,DEFINITION,1\n", 0), 0u);
    const std::string bundled = qsy_test::sample_path("qpattern.cm");
    if (std::getenv("QV_REGENERATE_GOLDEN") != nullptr) {
        FILE *out = std::fopen(bundled.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(built.data(), 1, built.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(qsy_test::file_text(bundled), built);

    loaded a(load_qsy(qv_test::source_path("samples/qa/qsy").c_str(), "english"));
    ASSERT_NE(a.q, nullptr);
    EXPECT_EQ(a.q->has_patterns, 1);
    worker w;
    EXPECT_EQ(w.keywords("Who is Bob?", a.q), "1: [PERSON] bob");
}

TEST(Qsy, PatternLineWithoutCommaNamesConceptOne)
{
    const std::vector<std::string> patterns = {"define", "", "what does,MEANING"};
    resources res(&patterns);
    ASSERT_EQ(res.build(), 1);
    EXPECT_EQ(qsy_test::file_text(res.dir.at("english.newqpattern")), "define,1\nwhat/does,MEANING,1\n");
    loaded a(res.load());
    ASSERT_NE(a.q, nullptr);
    worker w;
    EXPECT_EQ(w.keywords("define entropy", a.q), "1: [1] entropy");
    EXPECT_EQ(w.keywords("what does it mean", a.q), "1: [MEANING] mean");
}

TEST(Qsy, SlashesInsideTokensAreMatchedWithoutThem)
{
    const std::vector<std::string> patterns = {"what is,DEFINITION", "tcpip port,PORT"};
    resources res(&patterns);
    // A tokenizer of its own that keeps '/' inside words.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9/]"));
    ASSERT_NE(tk, nullptr);
    ASSERT_EQ(save_tokenizer_o(res.dir.at("tkzo.bin").c_str(), tk), 1);
    rm_tokenizer_o(tk, 0);
    ASSERT_EQ(res.build(), 1);
    loaded a(res.load());
    ASSERT_NE(a.q, nullptr);
    worker w;
    EXPECT_EQ(w.keywords("what is TCP/IP", a.q), "1: [DEFINITION] tcp/ip");
    EXPECT_EQ(w.keywords("which tcp/ip port", a.q), "1: [PORT]");
    // A token of slashes only is no pattern word but stays a plain word.
    EXPECT_EQ(w.keywords("/ what is x", a.q), "1: / [DEFINITION] x");
    EXPECT_EQ(w.keywords("cat / what is x", a.q), "1: cat / [DEFINITION] x");
    EXPECT_EQ(w.keywords("what / is x", a.q), "1: [DEFINITION] x");
    EXPECT_EQ(w.keywords("which tcp/ip/ port", a.q), "1: [PORT]");
}

TEST(Qsy, MissingOrUnusableResources)
{
    {
        resources res(nullptr, false);
        EXPECT_EQ(res.load(), nullptr);   // the noise list is required
    }
    {
        // Without a compiled matcher the analyser loads but finds no pattern; a question
        // without words still succeeds.
        resources res;
        loaded a(res.load());
        ASSERT_NE(a.q, nullptr);
        EXPECT_EQ(a.q->has_patterns, 0);
        worker w;
        EXPECT_EQ(w.keywords("what is a cat", a.q), "0:");
        EXPECT_EQ(w.keywords("...", a.q), "1:");
    }
    {
        // A matcher without patterns to go with it is not used.
        const std::vector<std::string> none = {""};
        resources res(&none);
        ASSERT_EQ(res.build(), 1);
        loaded a(res.load());
        ASSERT_NE(a.q, nullptr);
        EXPECT_EQ(a.q->has_patterns, 0);
    }
    {
        // No pattern file: nothing built, still 1.
        resources res;
        std::remove(res.dir.at("english.qpattern").c_str());
        EXPECT_EQ(res.build(), 1);
        EXPECT_FALSE(qv_test::exists(res.dir.at("qpattern.cm")));
    }
}

TEST(Qsy, TokenizerFileOfAnotherTypeIsRefused)
{
    const std::string bodies[] = {qv_test::le32(1) + qv_test::le32(3402938), qv_test::le32(1), ""};
    for (const std::string &body : bodies) {
        resources res;
        res.dir.write("tkzo.bin", body);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(res.load(), nullptr);
        EXPECT_EQ(errors.last(), "Unknown file type in tkzo.bin\n");
        EXPECT_EQ(res.build(), 0);
        EXPECT_EQ(errors.count(), 2u);
        EXPECT_FALSE(qv_test::exists(res.dir.at("qpattern.cm")));
    }
    {
        // The right type over a body that is not a tokenizer: the reader's error, no analyser.
        resources res;
        res.dir.write("tkzo.bin", qv_test::le32(1) + qv_test::le32(8872393) + qv_test::le32(77));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(res.load(), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

std::vector<std::pair<uint32_t, std::string>> &seen()
{
    static std::vector<std::pair<uint32_t, std::string>> texts;
    return texts;
}

TEST(Qsy, LoaderReportsItsTokenizerThroughTheDiagnosticHook)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    seen().clear();
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) { seen().push_back({kind, {text, length}}); });
    qsy *q = res.load();
    set_qv_diag_sink(previous);
    rm_qsy(q, 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].first, QV_DIAG_PROGRESS);   // never the reply channel
    EXPECT_EQ(seen()[0].second, "simple tokenizer\n\n");
}

TEST(Qsy, MatchResultEntries)
{
    qsy_match_result *mr = init_qsy_match_result();
    ASSERT_NE(mr, nullptr);
    char info[] = "CAPITAL,1,extra";
    EXPECT_EQ(add_concept_qsy_match_result(mr, info), 0);
    EXPECT_STREQ(info, "CAPITAL");   // cut in place
    EXPECT_EQ(add_plain_word_qsy_match_result(mr, "runs"), 1);
    EXPECT_EQ(add_equivalent_qsy_match_result(mr, 1, "run"), 1);
    EXPECT_EQ(add_equivalent_qsy_match_result(mr, 2, "ran"), 0);
    EXPECT_EQ(is_plain_match_result(mr, 0), 0);
    EXPECT_EQ(is_plain_match_result(mr, 1), 1);
    EXPECT_EQ(nb_equi_match_result(mr, 1), 2);
    EXPECT_STREQ(get_equi_match_result(mr, 1, 1), "run");
    EXPECT_EQ(get_equi_match_result(mr, 1, 2), nullptr);
    EXPECT_EQ(get_plain_word_match_result(mr, 5), nullptr);
    EXPECT_EQ(get_concept_qsy_match_result(mr, -1), nullptr);
    reset_qsy_match_result(mr);
    EXPECT_EQ(mr->nb_entries, 0);
    EXPECT_EQ(add_plain_word_qsy_match_result(mr, "walks"), 0);
    EXPECT_EQ(nb_equi_match_result(mr, 0), 1);   // the old equivalents went with the reset
    rm_qsy_match_result(mr, 0);

    qsy_context *c = init_qsy_context();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->from, 0);
    EXPECT_EQ(c->to, 5);
    set_fromto_qsy_context(c, 2, 9);
    EXPECT_EQ(c->to, 9);
    rm_qsy_context(c, 0);
}

TEST(Qsy, SynonymParseThroughTheAttachedDictionary)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    loaded a(res.load());
    ASSERT_NE(a.q, nullptr);
    worker w;
    EXPECT_EQ(analyze_qsy_new2(w.result, "where is paris", a.q, w.engine), 0);   // no dictionary yet

    syndic_test::dictionary fx({{"COUNTRY", "france"}, {"LOC", "paris"}},
                               {"where1 is2 LOC3;LOC3 is2 located;Q;T;[T:AFF]",
                                "who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;Q;T;[T:AFF]",
                                "name the president1 of COUNTRY2;COUNTRY2 president1;Q;T;[T:AFF]"},
                               {"the"});
    ASSERT_NE(fx.dic, nullptr);
    fx.dic->count++;   // the fixture's own use, released before the analyser's
    set_syndic_qsy(a.q, fx.dic);
    EXPECT_EQ(analyze_qsy_new2(w.result, "where is paris", a.q, w.engine), 1);
    EXPECT_EQ(w.result->syn->entry_number, 0);
    EXPECT_EQ(analyze_qsy_new2(w.result, "where is atlantis", a.q, w.engine), 0);
    EXPECT_EQ(analyze_qsy_new2(w.result, "who is bob", a.q, w.engine), 0);

    ASSERT_EQ(analyze_qsy_new2(w.result, "who is president of france", a.q, w.engine), 1);
    tis_action *action = init_tis_action();
    ASSERT_NE(action, nullptr);
    action->value = "0";
    EXPECT_EQ(qsy_action_to_qql0(nullptr, action, w.result, a.q, w.engine), 1);
    EXPECT_EQ(nb_equi_parses_syndic_result(w.result->syn), 0);
    action->value = "1";
    EXPECT_EQ(qsy_action_to_qql0(nullptr, action, w.result, a.q, w.engine), 1);
    EXPECT_GE(nb_equi_parses_syndic_result(w.result->syn), 1);
    rm_tis_action(action, 0);
    // The analyser keeps its own use: the dictionary outlives the caller's release.
}

}  // namespace qsy_unit

namespace qsy_unit_equivalents {

TEST(Qsy, PlainWordsTakeTheLanguagePackageEquivalents)
{
    qsy_test::resources res;
    ASSERT_EQ(res.build(), 1);
    language_pkg_test::write_package(res.dir, "english.tlp", "run:run/V,runs/V,ran/V,running/N\n");
    res.dir.write("tlp_context.config", "ENGLISH: Verbs\n");
    qsy *q = res.load();
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->tlp, nullptr);
    {
        // The engine goes before the analyser whose package it used.
        qsy_test::worker w;
        // Verb forms expand; a word the package does not know comes back as itself.
        EXPECT_EQ(w.keywords("who was running runs ran home", q),
                  "1: [PERSON] running runs=run=runs=ran ran=run=runs=ran home=home");
    }
    rm_qsy(q, 0);
}

}  // namespace qsy_unit_equivalents
