// The default and Thai dictionary taggers: Thai first analyses, DEFAULT for unknown tokens,
// whole-text positions and phrases by expressions; the default tagger's grammar choices
// through the match selector; the builders' errors; the Thai rule holder's file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/tests/dtagger_test_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_match.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace def_thai_test {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Each line is a token followed by its analyses, root:tag. A slash splits an analysis into
// morphemes: "runs" has first run/s:VB/SFX, two morphemes, then runs:NNS, one. The tests rely on
// this order, because one tagger takes the first analysis and the other prefers the one with fewer
// morphemes.
const char kDictionary[] = "the,the:DT\n"
                           "dog,dog:NN,dog:VB\n"
                           "big,big:JJ\n"
                           "runs,run/s:VB/SFX,runs:NNS\n"
                           "aa,aa:N\nbb,bb:N\ncc,cc:V\n"
                           "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99,\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99:VACT\n";   // Thai "eat"

using dtagger_test::results_of;

// Writes each phrase as "phrase (root) start-end", where the numbers count words and not
// characters: "bb cc (bb#cc) 1-2" covers the second and third words of its text.
std::vector<std::string> phrases_of(const dtagger_result *r)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_np_results_dtagger_result(r); i++)
        out.push_back(std::string(get_np_dtagger_result(r, i)) + " (" + get_root_np_dtagger_result(r, i) + ") " +
                      std::to_string(get_word_pos_start_dtagger_result(r, i)) + "-" +
                      std::to_string(get_word_pos_end_dtagger_result(r, i)));
    return out;
}

// Saves a fresh tokenizer, sentence tokenizer and dictionary for each test, and builds taggers
// from their paths. The helpers return null when a build fails, so a test can check for that
// itself; a tagger that was built belongs to the test, which must remove it.
class DefThaiTaggerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(dtagger_test::register_kinds(), 1); }
    void SetUp() override
    {
        tokenizer = dtagger_test::save_tokenizer(dir);
        sentences = dtagger_test::save_sentence_tokenizer(dir);
        dictionary = dtagger_test::save_dictionary(dir, kDictionary);
        // An empty path means that the save failed. Stopping here keeps a broken setup from
        // looking like a failing tagger build.
        ASSERT_FALSE(tokenizer.empty());
        ASSERT_FALSE(sentences.empty());
        ASSERT_FALSE(dictionary.empty());
    }
    thai_tagger *thai(const std::string &expressions)
    {
        // The temporary path string lives until the builder returns, so its c_str() is valid for
        // the whole call. Every call writes np.txt again, and the tests use one set of expressions
        // at a time.
        return build_thai_tagger(dictionary.c_str(), tokenizer.c_str(), sentences.c_str(), "rules",
                                 dir.write("np.txt", expressions).c_str(), "more rules");
    }
    def_tagger *def(const std::string &expressions)
    {
        return build_def_tagger(dictionary.c_str(), tokenizer.c_str(), sentences.c_str(),
                                dir.write("grammar.txt", expressions).c_str());
    }

    ScratchDir dir;
    std::string tokenizer, sentences, dictionary;
};

TEST_F(DefThaiTaggerTest, ThaiTakesTheFirstAnalysisAndDefaultForTheRest)
{
    thai_tagger *t = thai(" N ");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->rules, nullptr);
    // The texts "rules" and "more rules" given to the builder produce a rule holder, but no
    // automaton inside it.
    EXPECT_EQ(t->rules->rule_fso, nullptr);
    dtagger_result *r = init_thai_tagger_result();
    // Two sentences: positions count from the start of the whole text. The root is also the
    // word; unknown tokens are DEFAULT whatever their type.
    EXPECT_EQ(tag_string_thai_tagger(r, "dog zzz. 42 \xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99 runs.", t), 7u);
    // Positions are byte offsets with an inclusive end. The Thai word has three characters of
    // three bytes each, so it takes 12-20, the space is at 21 and "runs" starts at 22. The two
    // morphemes of run/s stay one result here, with the whole tag VB/SFX.
    EXPECT_EQ(results_of(r),
              (std::vector<std::string>{"dog=dog/NN [0-2]", "zzz=zzz/DEFAULT [4-6]", ".=./DEFAULT [7-7]",
                                        "42=42/DEFAULT [9-10]",
                                        "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99=\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99/VACT [12-20]",
                                        "run/s=run/s/VB/SFX [22-25]", ".=./DEFAULT [26-26]"}));
    // The result is not cleared: a second call adds its own tokens and counts only them.
    EXPECT_EQ(tag_string_thai_tagger(r, "aa", t), 1u);
    // Seven results from the first call and one from the second; the return value of a call is
    // therefore not the size of the result.
    EXPECT_EQ(get_nb_results_dtagger_result(r), 8u);
    free_dtagger_result(r);
    rm_thai_tagger(t, 0);
}

TEST_F(DefThaiTaggerTest, ThaiPhrasesComeFromTheExpressionsWithGroups)
{
    // The expressions are matched against the tags, each with a space around it. "aa bb cc" reads
    // as N N V: for N( V)? the first N is followed by another N, so it stands alone as word 0, and
    // the second N takes the V, giving words 1-2. For N N only the first two words match, and a
    // text without a V gives no phrase.
    struct row {
        const char *expressions;
        const char *text;
        std::vector<std::string> phrases;
    } rows[] = {
        {" N( V)? ", "aa bb cc", {"aa (aa) 0-0", "bb cc (bb#cc) 1-2"}},
        {" N N ", "aa bb cc", {"aa bb (aa#bb) 0-1"}},
        {" V ", "aa bb", {}},
    };
    for (const row &c : rows) {
        thai_tagger *t = thai(c.expressions);
        ASSERT_NE(t, nullptr) << c.expressions;
        dtagger_result *r = init_thai_tagger_result();
        // The return value is the number of phrases found, not the number of tagged words, so it
        // is zero in the last row although both words are in the dictionary.
        EXPECT_EQ(extract_np_string_thai_tagger(r, c.text, t), c.phrases.size()) << c.expressions;
        EXPECT_EQ(phrases_of(r), c.phrases) << c.expressions;
        free_dtagger_result(r);
        rm_thai_tagger(t, 0);
    }
}

TEST_F(DefThaiTaggerTest, TheDefaultTaggerFollowsTheCheapestGrammarChain)
{
    // In the first row "dog" has two analyses of one morpheme with equally long roots, so the
    // first, NN, wins; "runs" becomes NNS because run/s has two morphemes, although it comes first
    // in the dictionary. In the second row the match reads run/s, and its two results share the
    // positions 8-11 of the one word they came from.
    struct row {
        const char *grammar;
        const char *text;
        std::vector<std::string> expected;
    } rows[] = {
        // No match: the simplest analysis (fewest morphemes, shorter root, first).
        {"x:X[ ]", "dog runs", {"dog=dog/NN [0-2]", "runs=runs/NNS [4-7]"}},
        // A match chooses the analyses it read, morphemes each a result.
        {"the:DT dog:VB run/s:VB/SFX[ ]", "the dog runs",
         {"the=the/DT [0-2]", "dog=dog/VB [4-6]", "runs=run/VB [8-11]", "runs=s/SFX [8-11]"}},
        // Groups match: with and without the optional token.
        {"the:DT( big:JJ)? dog:VB[ ]", "the dog", {"the=the/DT [0-2]", "dog=dog/VB [4-6]"}},
        {"the:DT( big:JJ)? dog:VB[ ]", "the big dog", {"the=the/DT [0-2]", "big=big/JJ [4-6]", "dog=dog/VB [8-10]"}},
        // Unknown tokens are read through their class.
        {"/42/:/NUMBER/ dog:VB[ ]", "42 dog zzz", {"42=42/NUMBER [0-1]", "dog=dog/VB [3-5]", "zzz=zzz/ASCII [7-9]"}},
        // Matches do not cross sentences.
        {"dog:VB dog:VB[ ]", "dog. dog", {"dog=dog/NN [0-2]", ".=./PUNC [3-3]", "dog=dog/NN [5-7]"}},
    };
    for (const row &c : rows) {
        def_tagger *t = def(c.grammar);
        ASSERT_NE(t, nullptr) << c.grammar;
        // A new result for each row, because tagging adds to what a result already holds and the
        // sizes below would otherwise grow.
        dtagger_result *r = init_def_tagger_result();
        EXPECT_EQ(tag_string_def_tagger(r, c.text, t), c.expected.size()) << c.grammar;
        // In the row with "42 dog zzz" the chain ends at dog, so zzz is left over and gets its
        // class ASCII, where the Thai tagger would say DEFAULT. In the last row each sentence has
        // a single dog, too short for the chain of two, so both fall back to NN.
        EXPECT_EQ(results_of(r), c.expected) << c.grammar << " / " << c.text;
        // The default tagger has no phrases to offer: the call returns zero and leaves the phrase
        // list empty even for a text it has just tagged.
        EXPECT_EQ(extract_np_string_def_tagger(r, c.text, t), 0u);
        EXPECT_EQ(get_nb_np_results_dtagger_result(r), 0u);
        free_dtagger_result(r);
        rm_def_tagger(t, 0);
    }
}

TEST_F(DefThaiTaggerTest, BuildsReportTheirErrorsAndKeepTheProcess)
{
    // The recorder must exist before the first failing build, so that the message of the unclosed
    // group is there to be checked.
    ErrorRecorder errors;
    EXPECT_EQ(def("the:DT (\n"), nullptr);
    EXPECT_TRUE(errors.any_starts_with("regex error")) << errors.last();
    EXPECT_EQ(thai(" N (\n"), nullptr);
    // Nothing is ever written at this path. It takes the place of one input at a time, so each
    // failure comes from that input alone: the dictionary and the sentence tokenizer for the
    // default tagger, the tokenizer and the expressions for the Thai one.
    const std::string missing = dir.at("missing");
    const std::string grammar = dir.write("g.txt", "x[ ]\n");
    EXPECT_EQ(build_def_tagger(missing.c_str(), tokenizer.c_str(), sentences.c_str(), grammar.c_str()), nullptr);
    EXPECT_EQ(build_def_tagger(dictionary.c_str(), tokenizer.c_str(), missing.c_str(), grammar.c_str()), nullptr);
    EXPECT_EQ(build_thai_tagger(dictionary.c_str(), missing.c_str(), sentences.c_str(), nullptr, grammar.c_str(),
                                nullptr),
              nullptr);
    EXPECT_EQ(build_thai_tagger(dictionary.c_str(), tokenizer.c_str(), sentences.c_str(), nullptr, missing.c_str(),
                                nullptr),
              nullptr);
}

TEST_F(DefThaiTaggerTest, TheRuleHolderRoundTripsAndSurvivesFailingWrites)
{
    // Without any rule text the holder still has its string list, which is filled below, but its
    // automaton is null.
    trule *rules = build_trule(nullptr, nullptr);
    ASSERT_NE(rules, nullptr);
    {
        ErrorRecorder errors;
        FILE *out = tmpfile();
        EXPECT_EQ(fwrite_trule(rules, out), 0) << "nothing to write the missing automaton with";
        // The refusal comes before the first byte, so a failed write leaves no partial record in
        // the stream.
        EXPECT_EQ(ftell(out), 0);
        p_fclose(out);
    }
    // The holder takes the automaton over: it is released with rules at the end and must not be
    // freed separately.
    rules->rule_fso = regex_to_fso_treg("ab+", nullptr, nullptr, nullptr);
    ASSERT_NE(rules->rule_fso, nullptr);
    ASSERT_EQ(d_strings_add_str(rules->rule_strings, "first"), 1);
    ASSERT_EQ(d_strings_add_str(rules->rule_strings, "second"), 1);
    FILE *file = tmpfile();
    ASSERT_EQ(fwrite_trule(rules, file), 1);
    // The stream stands at its end after the write; without the rewind the reader would find
    // nothing.
    rewind(file);
    trule *back = fread_trule(file);
    p_fclose(file);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(get_nb_strings_d_strings(back->rule_strings), 2u);
    // Indexes start at zero, so this also shows that the strings come back in the order they were
    // added.
    EXPECT_STREQ(get_at_d_strings(nullptr, back->rule_strings, 1), "second");
    dl_tab *pairs = init_dl_tab(4);
    // The longest match takes all of "abbb" after the x; "ab" and "abb" are not counted beside it,
    // so there is one match.
    EXPECT_EQ(match_string_fso(pairs, "xabbb", back->rule_fso, MATCH_LONGEST), 1u);
    free_dl_tab(pairs);
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *s) { return fwrite_trule(rules, s) == 1; });
    {
        // Every cut of the body is refused, and says so.
        ErrorRecorder errors;
        for (uint64_t length : qv_test::failure_points(whole.size(), 320)) {
            // Counted anew for every cut: each refusal must add an error of its own and cannot
            // pass on one left by an earlier cut.
            const size_t before = errors.count();
            FILE *cut = qv_test::stream_of(whole.substr(0, static_cast<size_t>(length)));
            trule *partial = fread_trule(cut);
            p_fclose(cut);
            EXPECT_EQ(partial, nullptr) << "cut at " << length << " of " << whole.size();
            EXPECT_GT(errors.count(), before) << "cut at " << length;
            // Null when the cut was refused. If a cut were accepted, the checks above would only
            // record the failure and go on, so the record is released here.
            free_trule(partial);
        }
    }
    {
        ErrorRecorder errors;
        FILE *empty = tmpfile();
        EXPECT_EQ(fread_trule(empty), nullptr);
        p_fclose(empty);
    }
    // The holder that was read has its own automaton and strings, so both holders are freed.
    free_trule(back);
    free_trule(rules);
}

}   // namespace def_thai_test
