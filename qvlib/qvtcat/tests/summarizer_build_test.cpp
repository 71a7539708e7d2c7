// Building a summariser from resource files: every component from its file, the concept
// extractor in place of the matcher, the tagger chosen by its file type, the failures that
// stop a build and those that only leave a component out, and the name resources.
#include "qvtcat/summarizer/summarizer.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/summarizer/summarizer_file.h"
#include "qvtcat/tests/summarizer_file_fixture.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Passed to summarizer_fixture::make as a function, through which the fixture gets its word
// tagger. The caller of this function receives a new tagger.
wtagger *test_tagger()
{
    return wtagger_test::make_tagger();
}

// The resource files of a summariser with every component, saved once for the suite.
struct resources {
    // The directory belongs to the same object as the paths below, so it lasts as long as they are
    // in use.
    qv_test::ScratchDir dir;
    std::string tokenizer, matcher, extractor, special, wtagger_file, htagger_file, abbreviations, segmenter,
        character_map, first_mention, names, patterns;
};

// Set only between the suite's set-up and tear-down; the fixture's r() may not be called outside
// that time.
resources *saved = nullptr;

// Builds one summariser with all its parts and saves each part to a file of its own. The concept
// extractor and the part-of-speech tagger are made separately, since they are the alternatives to
// the matcher and the word tagger. Gives false if anything could not be built or saved.
bool save_all(resources &r)
{
    summarizer *s = summarizer_fixture::make(summarizer_fixture::every_part(), test_tagger);
    if (s == nullptr)
        return false;
    concepts *extractor = summarizer_fixture::word_extractor();
    // The tagger's kinds have to be known before the tagger is built in the next step.
    htagger_test::register_tagger_kinds();
    htagger *pos = htagger_test::build_own_tagger(htagger_test::write_own_resources(r.dir));
    auto at = [&](const char *name) { return r.dir.at(name); };
    r.tokenizer = at("words.tkzo");
    r.matcher = at("concepts.cm");
    r.extractor = at("concepts.cpt");
    r.special = at("special.cm");
    r.wtagger_file = at("tagger.wt");
    r.htagger_file = at("tagger.ht");
    r.abbreviations = at("abbreviations.cl");
    r.segmenter = at("chinese.utkzo");
    r.character_map = at("map.chmap");
    r.first_mention = at("first.cl");
    r.names = at("names.cm");
    r.patterns = at("names.tx");
    // The chain stops at the first failure, and the null checks on extractor and pos stand before
    // the saves that use them. The result is kept in ok so that the releases below run in either
    // case.
    const bool ok = save_tokenizer_o(r.tokenizer.c_str(), s->tokenizer) == 1 &&
                    save_clmatcher(r.matcher.c_str(), s->concept_matcher) == 1 && extractor != nullptr &&
                    save_concepts(r.extractor.c_str(), extractor) == 1 &&
                    save_clmatcher(r.special.c_str(), s->special_matcher) == 1 &&
                    save_wtagger(r.wtagger_file.c_str(), s->word_tagger) == 1 && pos != nullptr &&
                    save_htagger(r.htagger_file.c_str(), pos) == 1 &&
                    save_classifier(r.abbreviations.c_str(), s->abbreviations) == 1 &&
                    save_u_tokenizer_o(r.segmenter.c_str(), s->u_tokenizer) == 1 &&
                    save_chmap(r.character_map.c_str(), s->character_map) == 1 &&
                    save_classifier(r.first_mention.c_str(), s->first_mention) == 1 &&
                    save_clmatcher(r.names.c_str(), s->name_matcher) == 1 &&
                    save_tx_data(r.patterns.c_str(), s->name_patterns) == 1;
    rm_htagger(pos, 0);
    rm_concepts(extractor, 0);
    rm_summarizer(s, 0);
    return ok;
}

class SummarizerBuild : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Registration comes before save_all, which builds and saves objects of these kinds.
        ASSERT_TRUE(summarizer_fixture::register_kinds());
        saved = new resources;
        ASSERT_TRUE(save_all(*saved));
    }
    static void TearDownTestSuite()
    {
        delete saved;
        saved = nullptr;
    }
    // Const, because all tests of the suite share the one set of paths.
    const resources &r() const { return *saved; }
};

// Components present, the tokenizer's letter first.
std::string present(const summarizer *s)
{
    // The letters follow the order of the build arguments: t tokenizer, k concept matcher or x
    // extractor, s special matcher, w word tagger or h part-of-speech tagger, a abbreviations, u
    // segmenter, c character map, f first mention. The name matcher and its patterns add n and p
    // at the end.
    return summarizer_fixture::present_components(s, true);
}

// Turns an empty path into null, which the build takes as "no such component" and not as a file
// that fails to open. The pointer belongs to the string, so the string has to outlive the call.
const char *c(const std::string &path)
{
    return path.empty() ? nullptr : path.c_str();
}

TEST_F(SummarizerBuild, EveryComponentComesFromItsFile)
{
    qv_test::ErrorRecorder errors;
    summarizer *s = build_summarizer(c(r().tokenizer), c(r().matcher), c(r().special), c(r().wtagger_file),
                                     c(r().abbreviations), c(r().segmenter), c(r().character_map),
                                     c(r().first_mention));
    ASSERT_NE(s, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_EQ(present(s), "tkswaucf");
    // The new summariser itself has no counted use yet, while each component has exactly one, held
    // by the summariser.
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(s->tokenizer->count, 1);
    EXPECT_EQ(s->concept_matcher->count, 1);
    EXPECT_EQ(s->special_matcher->count, 1);
    EXPECT_EQ(s->word_tagger->count, 1);
    EXPECT_EQ(s->abbreviations->top.count, 1u);
    EXPECT_EQ(s->u_tokenizer->count, 1);
    EXPECT_EQ(s->character_map->top.count, 1u);
    EXPECT_EQ(s->first_mention->top.count, 1u);
    // Names are not among the build arguments; they are added to a finished summariser, always as
    // a matcher and patterns together.
    ASSERT_EQ(set_name_matcher_summarizer(s, c(r().names), c(r().patterns)), 1);
    EXPECT_EQ(present(s), "tkswaucfnp");
    EXPECT_EQ(s->name_matcher->count, 1);
    EXPECT_EQ(s->name_patterns->ref_count, 1);
    // Loaded a second time, the name resources replace the first ones.
    ASSERT_EQ(set_name_matcher_summarizer(s, c(r().names), c(r().patterns)), 1);
    EXPECT_EQ(s->name_matcher->count, 1);
    // What was built is stored and read back whole.
    qv_test::ScratchDir out;
    const std::string path = out.at("built.sum");
    ASSERT_EQ(write_summarizer(path.c_str(), s), 1);
    summarizer *back = load_summarizer(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(present(back), "tkswaucfnp");
    rm_summarizer(back, 0);
    rm_summarizer(s, 0);
}

TEST_F(SummarizerBuild, WithConceptsTheSecondFileIsAnExtractor)
{
    // The arguments stand in the same places as for build_summarizer. Only the second file is read
    // differently, and the tagger file's type decides that pos_tagger is filled and not
    // word_tagger.
    summarizer *s = build_summarizer_with_concepts(c(r().tokenizer), c(r().extractor), nullptr, c(r().htagger_file),
                                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(present(s), "txh");
    EXPECT_EQ(s->concept_extractor->ref_count, 1u);
    EXPECT_EQ(s->pos_tagger->count, 1u);
    rm_summarizer(s, 0);
    // A matcher file is no concept file, nor the reverse: no concept source, no summariser.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_summarizer_with_concepts(c(r().tokenizer), c(r().matcher), nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr),
              nullptr);
    EXPECT_GT(errors.count(), 0u);
    EXPECT_EQ(build_summarizer(c(r().tokenizer), c(r().extractor), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              nullptr);
}

TEST_F(SummarizerBuild, FailuresStopTheBuildOrLeaveAComponentOut)
{
    // A path in the scratch directory that nothing writes to, so opening it has to fail.
    const std::string missing = r().dir.at("missing");
    // Each row gives the paths, the components expected and the error text. An empty path means an
    // absent argument. The message "?" stands for several errors whose texts are not compared.
    const struct {
        const char *name;
        std::string tokenizer, matcher, tagger, abbreviations, segmenter, character_map;
        const char *present;   // null: no summariser
        std::string message;   // the last error ("" none)
    } cases[] = {
        {"tokenizer missing", missing, r().matcher, "", "", "", "", nullptr, ""},
        {"concept matcher missing", r().tokenizer, missing, "", "", "", "", nullptr, ""},
        {"tagger missing", r().tokenizer, r().matcher, missing, "", "", "", nullptr,
         "Can't open file " + missing + " for reading.\n"},
        {"tagger of no tagger type", r().tokenizer, r().matcher, r().abbreviations, "", "", "", "tk",
         "Unknown file type in " + r().abbreviations + ".\n"},
        {"part-of-speech tagger", r().tokenizer, r().matcher, r().htagger_file, "", "", "", "tkh", ""},
        {"optional files missing", r().tokenizer, r().matcher, r().wtagger_file, missing, missing, missing, "tkw",
         "?"},
        {"optional paths absent", r().tokenizer, r().matcher, "", "", "", "", "tk", ""},
    };
    // Tokenizer and concept source are required. The tagger has two outcomes: a file that cannot
    // be opened stops the build, while one of another type is reported and left out.
    // Abbreviations, segmenter and character map are left out when missing, with errors raised.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        qv_test::ErrorRecorder errors;
        summarizer *s = build_summarizer(c(k.tokenizer), c(k.matcher), nullptr, c(k.tagger), c(k.abbreviations),
                                         c(k.segmenter), c(k.character_map), nullptr);
        if (k.present == nullptr) {
            EXPECT_EQ(s, nullptr);
            EXPECT_GT(errors.count(), 0u);
        } else {
            ASSERT_NE(s, nullptr) << errors.last();
            EXPECT_EQ(present(s), k.present);
        }
        if (k.message == "?") {
            // Three files are missing in this row, so at least one error for each is expected.
            EXPECT_GE(errors.count(), 3u);   // each loader said why
        } else if (!k.message.empty()) {
            EXPECT_EQ(errors.last(), k.message);
        } else if (k.present != nullptr) {
            EXPECT_EQ(errors.count(), 0u) << errors.last();
        }
        // Also reached with null in the rows where the build failed.
        rm_summarizer(s, 0);
    }
}

TEST_F(SummarizerBuild, NameResourcesThatFailLeaveTheSummarizerAsItWas)
{
    summarizer *s = build_summarizer(c(r().tokenizer), c(r().matcher), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
    ASSERT_NE(s, nullptr);
    const std::string missing = r().dir.at("missing");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_name_matcher_summarizer(s, c(missing), c(r().patterns)), 0);
    // The matcher file is good here and only the patterns fail. The matcher must not stay behind
    // alone, or the letters below would read "tkn".
    EXPECT_EQ(set_name_matcher_summarizer(s, c(r().names), c(missing)), 0);
    EXPECT_EQ(present(s), "tk");
    ASSERT_EQ(set_name_matcher_summarizer(s, c(r().names), c(r().patterns)), 1);
    // The same failure with names already in place: the earlier pair must survive, so the new
    // files have to be loaded before the old ones are released.
    EXPECT_EQ(set_name_matcher_summarizer(s, c(r().names), c(missing)), 0);
    EXPECT_EQ(present(s), "tknp");
    rm_summarizer(s, 0);
}

}  // namespace

namespace {

// The sample resources (samples/summarizer): both concept sources, the special concepts and
// the names, built, stored and read back to the same bytes.
TEST(SummarizerSamples, BuildFromTheSampleResourcesAndStoreThem)
{
    // This is a plain TEST without the fixture above, so its suite set-up cannot be relied on and
    // the kinds are registered here.
    ASSERT_TRUE(summarizer_fixture::register_kinds());
    const std::string dir = qv_test::source_path("samples/summarizer/");
    const std::string tokenizer = dir + "english.tkzo";
    qv_test::ErrorRecorder errors;
    summarizer *with_matcher = build_summarizer(tokenizer.c_str(), (dir + "concepts.cm").c_str(),
                                                (dir + "special.cm").c_str(), nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    ASSERT_NE(with_matcher, nullptr) << errors.last();
    ASSERT_EQ(set_name_matcher_summarizer(with_matcher, (dir + "names.cm").c_str(), (dir + "names.tx").c_str()), 1)
        << errors.last();
    // No tagger and none of the other optional files are given, so the letters show just the two
    // required parts, the special matcher and the names.
    EXPECT_EQ(present(with_matcher), "tksnp");
    summarizer *with_extractor = build_summarizer_with_concepts(tokenizer.c_str(), (dir + "english.concepts").c_str(),
                                                                (dir + "special.cm").c_str(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr);
    ASSERT_NE(with_extractor, nullptr) << errors.last();
    EXPECT_EQ(present(with_extractor), "txs");
    // One recorder covers both builds and the names, so a component left out with an error would
    // be noticed here.
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    qv_test::ScratchDir out;
    // Both rounds use the same two file names; the second round writes over the files of the
    // first.
    for (summarizer *s : {with_matcher, with_extractor}) {
        const std::string path = out.at("sample.sum");
        ASSERT_EQ(write_summarizer(path.c_str(), s), 1);
        summarizer *back = load_summarizer(path.c_str());
        ASSERT_NE(back, nullptr) << errors.last();
        EXPECT_EQ(present(back), present(s));
        const std::string again = out.at("again.sum");
        ASSERT_EQ(write_summarizer(again.c_str(), back), 1);
        // The summariser that was read back must write the same bytes as the one that was built,
        // which compares far more than the component letters do.
        EXPECT_EQ(qv_test::bytes_of_file(again), qv_test::bytes_of_file(path));
        rm_summarizer(back, 0);
    }
    // Only the matcher summariser fits the older layout.
    EXPECT_EQ(write_summarizer_old(out.at("old.sum").c_str(), with_matcher), 1);
    rm_summarizer(with_extractor, 0);
    rm_summarizer(with_matcher, 0);
}

}  // namespace
