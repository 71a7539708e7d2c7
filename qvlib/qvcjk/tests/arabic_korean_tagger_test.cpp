// The Arabic and Korean known-sequence taggers: their builders (sorting, skipped lines, the
// private working directory), the choice between a known sequence and the dictionary, the
// two root choices, and the Korean noun phrases with their exclusions.
#include <dirent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/tests/dtagger_test_support.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace known_sequence_test {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Dictionary words: "word,root:tag[,root:tag...]".
const char kDictionary[] = "abcde,a:N,xbcde:V\n"
                           "kitab,ktb:N,kutub:N\n"
                           "city,city:NN\n"
                           "fox,fox:NN\n"
                           "sky,sky:NN\n"
                           "apple,apple:NN\n"
                           "long,lo:NNG.x,longer:NNG.y\n"
                           "aa,aa:N\nbb,bb:N\ncc,cc:N\ndd,dd:N\n"
                           "\xEB\xA8\xB9\xEB\x8B\xA4,\xEB\xA8\xB9:VV\n";   // a one-syllable stem

// Known sequences, unsorted on purpose; a repeated key, a line without comma and lines whose
// stored data is inconsistent.
const char kWordList[] = "new york,x/X y/Y\n"
                         "nocomma\n"
                         "big apple,big/JJ /\n"
                         "new york,new/NNP york/NNP\n"
                         "red fox,red/JJ\n"
                         "blue sky,blue/JJ skyN\n";

using dtagger_test::results_of;

size_t entries_in(const std::string &path)
{
    size_t n = 0;
    DIR *d = opendir(path.c_str());
    if (d == nullptr)
        return QV_NONE;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            n++;
    closedir(d);
    return n;
}

class KnownSequenceTaggerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(dtagger_test::register_kinds(), 1); }
    void SetUp() override
    {
        tokenizer = dtagger_test::save_tokenizer(dir);
        dictionary = dtagger_test::save_dictionary(dir, kDictionary);
        ASSERT_FALSE(tokenizer.empty());
        ASSERT_FALSE(dictionary.empty());
        work = dir.at("work");
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    }

    std::vector<std::string> tag_arabic(const arabic_tagger *t, const char *text)
    {
        dtagger_result *r = init_arabic_tagger_result();
        tag_string_arabic_tagger(r, text, t);
        auto out = results_of(r);
        free_dtagger_result(r);
        return out;
    }

    ScratchDir dir;
    std::string tokenizer, dictionary, work;
};

TEST_F(KnownSequenceTaggerTest, TheBuildSkipsBadLinesAndLeavesNoWorkingFiles)
{
    ErrorRecorder errors;
    arabic_tagger *t = build_arabic_tagger(dictionary.c_str(), tokenizer.c_str(),
                                           dir.write("list.txt", kWordList).c_str(), work.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(errors.any_starts_with("err:039854035"));
    EXPECT_TRUE(errors.any_starts_with("e: 093240928"));
    EXPECT_EQ(entries_in(work), 0u) << "the private working directory was left behind";
    // After sorting, "new york,new/..." comes first and is the one kept.
    EXPECT_EQ(tag_arabic(t, "new york city"),
              (std::vector<std::string>{"new=new/NNP [0-2]", "york=york/NNP [4-7]", "city=city/NN [9-12]"}));
    rm_arabic_tagger(t, 0);
}

TEST_F(KnownSequenceTaggerTest, SequencesAndTheDictionaryShareTheTokens)
{
    arabic_tagger *t = nullptr;
    {
        ErrorRecorder build_errors;   // the list's bad lines
        t = build_arabic_tagger(dictionary.c_str(), tokenizer.c_str(), dir.write("list.txt", kWordList).c_str(),
                                work.c_str());
    }
    ASSERT_NE(t, nullptr);
    struct row {
        const char *text;
        std::vector<std::string> expected;
        const char *warning;   // raised as a warning, or null
    } rows[] = {
        // A part that begins with "/" leaves its word to the dictionary.
        {"big apple", {"big=big/JJ [0-2]", "apple=apple/NN [4-8]"}, nullptr},
        // Fewer parts than words: paired as far as they go.
        {"red fox", {"red=red/JJ [0-2]", "fox=fox/NN [4-6]"}, "e:02394305309"},
        // A part without "/": the whole part is the root, the tag empty.
        {"blue sky", {"blue=blue/JJ [0-3]", "sky=skyN/ [5-7]"}, "err:03295643"},
        // Neither a sequence nor the dictionary: the token's class.
        {"zzz 42 .", {"zzz=zzz/ASCII [0-2]", "42=42/NUMBER [4-5]", ".=./PUNC [7-7]"}, nullptr},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9=\xC3\xA9t\xC3\xA9/DEFAULT [0-4]"}, nullptr},
        // Nearest root: equal distances go to the longer root, else the nearer one wins.
        {"abcde", {"abcde=xbcde/V [0-4]"}, nullptr},
        {"kitab", {"kitab=ktb/N [0-4]"}, nullptr},
    };
    for (const row &r : rows) {
        ErrorRecorder errors;
        EXPECT_EQ(tag_arabic(t, r.text), r.expected) << r.text;
        if (r.warning != nullptr) {
            ASSERT_EQ(errors.count(), 1u) << r.text;
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING) << r.text;
            EXPECT_EQ(errors.last(), r.warning) << r.text;
        } else {
            EXPECT_EQ(errors.count(), 0u) << r.text;
        }
    }
    rm_arabic_tagger(t, 0);
}

TEST_F(KnownSequenceTaggerTest, KoreanTakesTheLongestRootAndAOneSyllableStem)
{
    ErrorRecorder errors;
    korean_tagger *t = build_korean_tagger(dictionary.c_str(), tokenizer.c_str(), nullptr, nullptr, nullptr,
                                           work.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->words, nullptr);
    dtagger_result *r = init_korean_tagger_result();
    // Tags are cut before their first "."; the one-syllable stem is an ordinary root.
    EXPECT_EQ(tag_string_korean_tagger(r, "long abcde \xEB\xA8\xB9\xEB\x8B\xA4", t), 3u);
    EXPECT_EQ(results_of(r), (std::vector<std::string>{"long=longer/NNG [0-3]", "abcde=xbcde/V [5-9]",
                                                       "\xEB\xA8\xB9\xEB\x8B\xA4=\xEB\xA8\xB9/VV [11-16]"}));
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(extract_np_string_korean_tagger(r, "long", t), 0u) << "no pattern list, no phrase";
    free_dtagger_result(r);
    rm_korean_tagger(t, 0);
}

TEST_F(KnownSequenceTaggerTest, KoreanPhrasesOverlapAndSkipExcludedWords)
{
    const std::string patterns = dir.write("patterns.txt", "/N//N/\n/N//N//N/\n\n/N//N//N//N/\n");
    struct row {
        const char *exclusions;   // list text, or null for none
        const char *text;
        std::vector<std::string> phrases;   // "first-last: text (roots) results a-b"
    } rows[] = {
        {nullptr, "aa bb cc", {"0-7: aa bb cc (aa#bb#cc) 0-2", "3-7: bb cc (bb#cc) 1-2"}},
        {"/aa/\n", "aa bb cc dd", {"3-10: bb cc dd (bb#cc#dd) 1-3", "6-10: cc dd (cc#dd) 2-3"}},
        {"/bb//cc/\n", "aa bb cc", {}},
        {nullptr, "aa city bb", {}},
    };
    for (const row &r : rows) {
        const std::string exclusions = r.exclusions != nullptr ? dir.write("exclusions.txt", r.exclusions) : "";
        korean_tagger *t = build_korean_tagger(dictionary.c_str(), tokenizer.c_str(), nullptr, patterns.c_str(),
                                               r.exclusions != nullptr ? exclusions.c_str() : nullptr, work.c_str());
        ASSERT_NE(t, nullptr) << r.text;
        EXPECT_EQ(entries_in(work), 0u);
        dtagger_result *res = init_korean_tagger_result();
        EXPECT_EQ(extract_np_string_korean_tagger(res, r.text, t), r.phrases.size()) << r.text;
        std::vector<std::string> got;
        for (uint32_t i = 0; i < get_nb_np_results_dtagger_result(res); i++)
            got.push_back(std::to_string(get_np_start_pos_dtagger_result(res, i)) + "-" +
                          std::to_string(get_np_end_pos_dtagger_result(res, i)) + ": " + get_np_dtagger_result(res, i) +
                          " (" + get_root_np_dtagger_result(res, i) + ") " +
                          std::to_string(get_word_pos_start_dtagger_result(res, i)) + "-" +
                          std::to_string(get_word_pos_end_dtagger_result(res, i)));
        EXPECT_EQ(got, r.phrases) << r.text;
        // The results keep their own positions.
        EXPECT_EQ(get_char_start_pos_dtagger_result(res, 1), 3) << r.text;
        free_dtagger_result(res);
        rm_korean_tagger(t, 0);
    }
}

TEST_F(KnownSequenceTaggerTest, BuildsThatCannotReadTheirInputsFail)
{
    ErrorRecorder errors;
    const std::string list = dir.write("list.txt", kWordList);
    const std::string missing = dir.at("missing");
    EXPECT_EQ(build_arabic_tagger(missing.c_str(), tokenizer.c_str(), list.c_str(), work.c_str()), nullptr);
    EXPECT_EQ(build_arabic_tagger(dictionary.c_str(), missing.c_str(), list.c_str(), work.c_str()), nullptr);
    EXPECT_EQ(build_arabic_tagger(dictionary.c_str(), tokenizer.c_str(), missing.c_str(), work.c_str()), nullptr);
    EXPECT_EQ(build_korean_tagger(dictionary.c_str(), tokenizer.c_str(), list.c_str(), missing.c_str(), nullptr,
                                  work.c_str()),
              nullptr);
    EXPECT_EQ(build_arabic_tagger(dictionary.c_str(), tokenizer.c_str(), list.c_str(), missing.c_str()), nullptr)
        << "no working directory can be made under a missing directory";
    EXPECT_EQ(entries_in(work), 0u) << "a failed build leaves no working files";
    EXPECT_GT(errors.count(), 0u);
}

TEST_F(KnownSequenceTaggerTest, AnEmptyWordListKnowsNoSequence)
{
    arabic_tagger *t = build_arabic_tagger(dictionary.c_str(), tokenizer.c_str(), dir.write("empty.txt", "").c_str(),
                                           work.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tag_arabic(t, "new york"), (std::vector<std::string>{"new=new/ASCII [0-2]", "york=york/ASCII [4-7]"}));
    rm_arabic_tagger(t, 0);
}

// Arabic text over the Arabic root dictionary kind: the article is a prefix of the stem.
TEST_F(KnownSequenceTaggerTest, ArabicWordsTakeTheirNearestDictionaryRoot)
{
    const std::string kitab = "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8";   // book
    const std::string ktb = "\xD9\x83\xD8\xAA\xD8\xA8";               // its three-letter root
    const std::string al = "\xD8\xA7\xD9\x84";                          // the article
    const std::string bayt = "\xD8\xA8\xD9\x8A\xD8\xAA";              // house
    const std::string fi = "\xD9\x81\xD9\x8A";                          // in
    const std::string arabic = dtagger_test::save_arabic_dictionary(
        dir, kitab + ",0\n" + bayt + ",1\n", al + "\n", ktb + ":NOUN," + kitab + ":NOUN\n" + bayt + ":NOUN.def\n");
    ASSERT_FALSE(arabic.empty());
    // "in the house" is a known sequence; the stored part of "in" wins over the dictionary.
    const std::string list = dir.write("ar_list.txt", fi + " " + al + bayt + "," + fi + "/PREP " + al + bayt + "/NOUN\n");
    arabic_tagger *t = build_arabic_tagger(arabic.c_str(), tokenizer.c_str(), list.c_str(), work.c_str());
    ASSERT_NE(t, nullptr);
    const std::string text = al + kitab + " " + fi + " " + al + bayt + " " + bayt;
    EXPECT_EQ(tag_arabic(t, text.c_str()),
              (std::vector<std::string>{al + kitab + "=" + kitab + "/NOUN [0-11]", fi + "=" + fi + "/PREP [13-16]",
                                        al + bayt + "=" + al + bayt + "/NOUN [18-27]",
                                        bayt + "=" + bayt + "/NOUN [29-34]"}));
    rm_arabic_tagger(t, 0);
}

}   // namespace known_sequence_test
