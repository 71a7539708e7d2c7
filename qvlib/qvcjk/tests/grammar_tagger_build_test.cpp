// The grammar taggers built from their files: dictionary, tokenizer, sentence tokenizer,
// grammar list and noun-phrase expressions; positions of later sentences; and the builds
// refused for a missing file or an expression that does not compile.
#include <gtest/gtest.h>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/tests/grammar_tagger_test_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

using grammar_tagger_test::phrases_of;
using grammar_tagger_test::results_of;
using grammar_tagger_test::strings;

// Builds taggers from files on disk, as a program would, and checks that they tag, find phrases,
// survive being written and read back, and refuse bad input. SetUp registers the kinds' users'
// files afresh for each test: it makes the dictionary and both tokenizers in memory, saves them,
// releases them and writes the two text files. The tests then work from the paths alone. The last
// test refuses allocations during the build and uses whatever tagger still comes out.
class GrammarTaggerBuildTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The saved files are read back through these registered kinds, so registration has to
        // come before the first build.
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
    void SetUp() override
    {
        seg_test::hand_dictionary h;
        h.stems = {{"kitab", {{"kitab", "N"}, {"kitab", "V"}}}, {"al", {{"al", "DET"}}}};
        h.sequences = {"N/", "V/", "DET/N/"};
        seg_mdic *d = seg_test::make_seg_mdic(h, dir.path());
        // The wrapper takes the dictionary over: releasing md below is the only release, and d
        // must not be freed separately.
        mdic *md = init_mdic_mdic_o(reinterpret_cast<mdic_o *>(d));
        ASSERT_EQ(save_mdic(dic.c_str(), md), 1);
        rm_mdic(md, 0);
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        ASSERT_EQ(save_tokenizer_o(words.c_str(), tk), 1);
        sentence_tkzo *st = build_from_config_str_sentence_tkzo(".", nullptr);
        ASSERT_NE(st, nullptr);
        ASSERT_EQ(save_sentence_tkzo(sentences.c_str(), st), 1);
        rm_sentence_tkzo(st, 0);
        // The tokenizer is released through its own slot, whatever kind stands behind the common
        // type.
        tk->slots.rm(tk, 0);
        // One entry a line, each ending with the blank that closes its last token.
        dir.write("grammar.txt", "/kitab/:/V/ \n/al/kitab/:/DET/N/ \n");
        dir.write("np.txt", " DET/N( V)? \n");
    }
    qv_test::ScratchDir dir;
    // The paths are made from dir, so dir must stay declared above them: members are initialised
    // in the order of declaration. These lines only name the files; SetUp writes them.
    const std::string dic = dir.at("words.mdic"), words = dir.at("words.tkzo"), sentences = dir.at("s.stkzo");
    const std::string grammar = dir.at("grammar.txt"), np = dir.at("np.txt");
};

TEST_F(GrammarTaggerBuildTest, TaggersBuiltFromFilesTagEverySentence)
{
    ar_tagger *ar = build_ar_tagger(dic.c_str(), words.c_str(), sentences.c_str(), grammar.c_str(), np.c_str());
    ASSERT_NE(ar, nullptr);
    dtagger_result *r = init_dtagger_result(DTAGGER_AR);
    // The sentence tokenizer was saved without keep_breaks, so the "." gives no row and the count
    // is 4. Offsets still run over the whole text: alkitab starts at 7, after "kitab." and a
    // blank.
    EXPECT_EQ(tag_string_ar_tagger(r, "kitab. alkitab kitab", ar), 4u);
    EXPECT_EQ(results_of(r),
              (strings{"0-4 V kitab kitab", "7-13 DET al alkitab", "7-13 N kitab alkitab", "15-19 V kitab kitab"}));
    clear_dtagger_result(r);
    EXPECT_EQ(extract_np_string_ar_tagger(r, "kitab. alkitab kitab", ar), 1u);
    // Only the second sentence fits DET/N with an optional V. The phrase covers rows 1-3, since
    // row 0 is the kitab of the first sentence.
    EXPECT_EQ(phrases_of(r), (strings{"7-19 alkitab kitab al#kitab#kitab 1-3"}));
    // Written and read back, the tagger tags the same.
    const strings tagged = results_of(r);
    FILE *stream = tmpfile();
    ASSERT_EQ(fwrite_ar_tagger(ar, stream), 1);
    rewind(stream);
    ar_tagger *back = fread_ar_tagger(stream);
    p_fclose(stream);
    ASSERT_NE(back, nullptr);
    clear_dtagger_result(r);
    EXPECT_EQ(extract_np_string_ar_tagger(r, "kitab. alkitab kitab", back), 1u);
    EXPECT_EQ(results_of(r), tagged);
    EXPECT_EQ(phrases_of(r), (strings{"7-19 alkitab kitab al#kitab#kitab 1-3"}));
    free_ar_tagger(back);
    free_dtagger_result(r);
    free_ar_tagger(ar);

    // The last argument must arrive unchanged in consolidate. This tagger is built from the same
    // five files but not used for tagging.
    kr_tagger *kr =
        build_kr_tagger(dic.c_str(), words.c_str(), sentences.c_str(), grammar.c_str(), np.c_str(), 7);
    ASSERT_NE(kr, nullptr);
    EXPECT_EQ(kr->consolidate, 7);
    free_kr_tagger(kr);
}

TEST_F(GrammarTaggerBuildTest, MissingOrBadFilesRefuseTheBuild)
{
    qv_test::ErrorRecorder errors;
    // Only a name: nothing is written there, so opening it fails.
    const std::string missing = dir.at("missing");
    EXPECT_EQ(build_fa_tagger(missing.c_str(), words.c_str(), sentences.c_str(), grammar.c_str(), np.c_str()),
              nullptr);
    EXPECT_EQ(build_fa_tagger(dic.c_str(), words.c_str(), sentences.c_str(), missing.c_str(), np.c_str()), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to build the grammar list"));
    EXPECT_EQ(build_fa_tagger(dic.c_str(), words.c_str(), sentences.c_str(), grammar.c_str(), missing.c_str()),
              nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to open the noun-phrase expressions"));
    // The first line compiles and the second leaves two groups open, so a single bad line refuses
    // the whole build. The message quotes that line with its blanks.
    const std::string bad = dir.write("bad.txt", " N \n N(( \n");
    EXPECT_EQ(build_ar_tagger(dic.c_str(), words.c_str(), sentences.c_str(), grammar.c_str(), bad.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "regex error:  N(( ");
}

TEST_F(GrammarTaggerBuildTest, RefusedAllocationsGiveNoTaggerOrAWholeOne)
{
    uint64_t n = 1;
    // From 60 on the step is a quarter of n: 60, 75, 93, 116 and so on, which keeps the number of
    // builds small.
    for (; n < 50000; n += n < 60 ? 1 : n / 4) {   // the first requests each, then a spread
        bool failed = false;
        ar_tagger *ar = nullptr;
        {
            qv_test::ErrorRecorder errors;
            // The injector lives only in this block, so tagging with the finished tagger below
            // runs with normal allocation.
            qv_test::FailNthAllocation fail(n);
            ar = build_ar_tagger(dic.c_str(), words.c_str(), sentences.c_str(), grammar.c_str(), np.c_str());
            failed = fail.failed();
        }
        // A build may get past a refused request. If it returns a tagger, that tagger must be
        // complete, so it has to find the phrase and choose V for kitab by the grammar.
        if (ar != nullptr) {
            dtagger_result *r = init_dtagger_result(DTAGGER_AR);
            EXPECT_EQ(extract_np_string_ar_tagger(r, "alkitab kitab", ar), 1u) << n;
            EXPECT_EQ(results_of(r).back(), "8-12 V kitab kitab") << n;
            free_dtagger_result(r);
            free_ar_tagger(ar);
        }
        if (!failed)
            break;
    }
    // Reaching past 100 shows that refusals hit deep into the build, and staying below 50000 that
    // a build finally ran without one.
    EXPECT_GT(n, 100u);
    EXPECT_LT(n, 50000u);
}

}   // namespace
