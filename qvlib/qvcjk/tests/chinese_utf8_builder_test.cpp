// The UTF-8 Chinese dictionary builder: merged infos and shared ids, templates and regular
// expressions, the intermediate files, a build over a predefined dictionary, and the saved
// tokenizer file loaded and segmenting.
#include "qvcjk/chinese/chinese_utf8_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_build_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

using chinese_build_support::read_file;
using chinese_build_support::write_file;

// Writes small word, template and expression lists to a scratch folder, runs the builder on them
// and checks the dictionary that comes back. Tests go through build() and then ask for single
// words with info_of_word, or save the dictionary as a tokenizer file and load it again. Each
// build in a test reuses the same list names and working folder, so a later build overwrites the
// lists and intermediate files of an earlier one. What must outlive the next build is saved under
// another name, such as base.tok.
class ChineseUtf8Builder : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    // build() passes this file on every call. A failed assertion here keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(chinese_build_support::save_english_tokenizer(path("english.tok"))); }

    std::string path(const std::string &name) const { return dir_.path() + "/" + name; }
    // The list's text in a file of the scratch folder, or null for an empty text.
    const char *list(const std::string &name, const std::string &text)
    {
        // A null path stands for a list that is not given, which differs from the path of an empty
        // file.
        if (text.empty())
            return nullptr;
        EXPECT_TRUE(write_file(path(name), text));
        // One build holds up to three of these pointers at once. A deque leaves its elements in
        // place on push_back, while a growing vector could move the strings and leave the earlier
        // pointers dangling.
        names_.push_back(path(name));
        return names_.back().c_str();
    }
    chinese_utf8_dictionary *build(const std::string &words, const std::string &templates = "",
                                   const std::string &expressions = "", const char *predefined = nullptr)
    {
        const char *w = list("words.txt", words);
        const char *t = list("templates.txt", templates);
        const char *r = list("regex.txt", expressions);
        qv_test::QuietProgress quiet;
        // The scratch folder is also the working directory, which is why the tests find
        // tmp.combined.txt and its sorted form there.
        return build_chinese_utf8_dictionary_with_predefined_dic(w, t, r, predefined, path("english.tok").c_str(),
                                                                 dir_.path().c_str(), path("sorted.txt").c_str());
    }

    qv_test::ScratchDir dir_;
    std::deque<std::string> names_;   // the lists' paths, which stay where they are
};

// The info of a UTF-8 word, "(absent)" when the automaton does not list it.
std::string info_of_word(const chinese_utf8_dictionary *d, const std::string &word)
{
    // The automaton stores the info id plus one, so 0 is free to mean no word, as QV_NONE does. A
    // type of 1 reads info 0.
    const uint32_t type = isin_asword_det_fso(d->automaton, word.c_str());
    if (type == QV_NONE || type == 0)
        return "(absent)";
    return get_at_d_strings(nullptr, d->infos, type - 1);
}

TEST_F(ChineseUtf8Builder, MergesInfosSharesIdsAndPrefersTheWordList)
{
    // Ids follow the sorted word list: "a,b" of 中国 is 0, "c" is 1 and "b" of 大学,a is 2. The
    // templates come after it: "t" is new and takes 3, while "b" of 学生,a is known and shares 2.
    chinese_utf8_dictionary *d = build("大学,a,b\n中国,b\n中国,a\n\n中国,a\n人民,c\n", "中国,t\n学生,a,b\n");
    ASSERT_NE(d, nullptr);
    // Sorted: 中国,a 中国,b (one 中国,a dropped) 人民,c 大学,a,b; the cut is at the last ','.
    EXPECT_EQ(d->nb_infos, 4u);
    EXPECT_EQ(d->automaton->type, static_cast<uint32_t>(AT_DIR_13_TYPE)) << "the fast form segments";
    EXPECT_EQ(info_of_word(d, "中国"), "a,b");
    EXPECT_EQ(info_of_word(d, "人民"), "c");
    EXPECT_EQ(info_of_word(d, "大学,a"), "b");
    EXPECT_EQ(info_of_word(d, "学生,a"), "b");
    EXPECT_EQ(read_file(path("tmp.combined.txt")), "中国,0\n人民,1\n大学,a,2\n中国,3\n学生,a,2\n");
    // One line is left for each word, the one with the lowest id: 中国,3 from the template gives way
    // to 中国,0 from the word list. Info 3 still counts in nb_infos although no word uses it.
    EXPECT_EQ(read_file(path("tmp.combined.sort.txt")), "中国,0\n人民,1\n大学,a,2\n学生,a,2\n");
    EXPECT_EQ(read_file(path("sorted.txt")), "中国,a\n中国,b\n人民,c\n大学,a,b\n");
    rm_chinese_utf8_dictionary(d, 0);
}

TEST_F(ChineseUtf8Builder, ABackslashInAWordStaysItself)
{
    // In the list file these are a real backslash followed by t, and a real backslash before a
    // comma. The second line is still cut at its last comma, so its word is a\,b.
    chinese_utf8_dictionary *d = build("中\\t国,n\n", "a\\,b,x\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(info_of_word(d, "中\\t国"), "n");
    EXPECT_EQ(info_of_word(d, "a\\,b"), "x");
    // Looks up a real tab, which would match only if the builder had turned the two characters
    // into one.
    EXPECT_EQ(info_of_word(d, "中\t国"), "(absent)");
    rm_chinese_utf8_dictionary(d, 0);
}

TEST_F(ChineseUtf8Builder, AnExpressionWithANewInfoTakesTheNextId)
{
    // The word list gives "n" id 0, so "m" takes 1. The expression 中国,n finds "n" already there
    // and adds no third info.
    chinese_utf8_dictionary *d = build("中国,n\n", "", "第[一二三]+,m\n中国,n\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_infos, 2u);
    EXPECT_EQ(std::string(get_at_d_strings(nullptr, d->infos, 1)), "m");
    EXPECT_EQ(info_of_word(d, "第一二"), "m");
    EXPECT_EQ(info_of_word(d, "中国"), "n");
    // The + asks for at least one character of the set, so the prefix alone is no word.
    EXPECT_EQ(info_of_word(d, "第"), "(absent)");
    rm_chinese_utf8_dictionary(d, 0);
}

TEST_F(ChineseUtf8Builder, LinesWithoutACommaAreReportedAndSkipped)
{
    qv_test::ErrorRecorder errors;
    // Each list has one line without a comma. The build still succeeds with the one good line, and
    // each message names the list it came from.
    chinese_utf8_dictionary *d = build("中国,n\n人民\n", "大学\n", "x+\n");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(errors.any_starts_with("can't parse the line in dictionary: 人民\n"));
    EXPECT_TRUE(errors.any_starts_with("can't parse the line in template: 大学\n"));
    EXPECT_TRUE(errors.any_starts_with("can't parse the line in regex: x+\n"));
    EXPECT_EQ(info_of_word(d, "中国"), "n");
    EXPECT_EQ(info_of_word(d, "人民"), "(absent)");
    rm_chinese_utf8_dictionary(d, 0);
    // A predefined dictionary that cannot be loaded fails the whole build, unlike a bad line.
    EXPECT_EQ(build("中国,n\n", "", "", path("missing.tok").c_str()), nullptr);
}

TEST_F(ChineseUtf8Builder, SavedItLoadsAndSegmentsAndCarriesAPredefinedDictionary)
{
    chinese_utf8_dictionary *base = build("中国,ns\n大学,n\n");
    ASSERT_NE(base, nullptr);
    u_tokenizer_o *shell = init_u_tokenizer_o_chinese_utf8_dictionary(base);
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(save_utkzo_chinese_utf8_dictionary(path("base.tok").c_str(), shell), 1);
    rm_u_tokenizer_o(shell, shell->owner);

    // words.txt now holds only these two words, so 中国 and 大学 can come only from base.tok. In
    // sorted order 人民 reuses "n" and 学生 brings "v" as id 2.
    chinese_utf8_dictionary *d = build("学生,v\n人民,n\n", "", "", path("base.tok").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_infos, 3u);   // ns, n kept as ids 0 and 1; v new
    EXPECT_EQ(info_of_word(d, "中国"), "ns");
    EXPECT_EQ(info_of_word(d, "人民"), "n");
    EXPECT_EQ(info_of_word(d, "学生"), "v");
    u_tokenizer_o *tk = init_u_tokenizer_o_chinese_utf8_dictionary(d);
    ASSERT_NE(tk, nullptr);
    ASSERT_EQ(save_utkzo_chinese_utf8_dictionary(path("out.tok").c_str(), tk), 1);
    rm_u_tokenizer_o(tk, tk->owner);
    u_tokenizer_o *loaded = load_u_tokenizer_o(path("out.tok").c_str());
    ASSERT_NE(loaded, nullptr);
    // The text mixes words of both builds, so the loaded file must hold the old and the new ones
    // in one automaton.
    EXPECT_EQ(chinese_build_support::tokens_of(loaded, "中国学生大学人民"),
              (std::vector<std::string>{"中国/ns", "学生/v", "大学/n", "人民/n"}));
    rm_u_tokenizer_o(loaded, loaded->owner);
}

TEST_F(ChineseUtf8Builder, APredefinedDictionaryAloneIsCarriedOver)
{
    // The stored automaton is in the fast form, which the builder cannot edit in place.
    chinese_utf8_dictionary *base = build("中国,ns\n大学,n\n");
    ASSERT_NE(base, nullptr);
    u_tokenizer_o *shell = init_u_tokenizer_o_chinese_utf8_dictionary(base);
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(save_utkzo_chinese_utf8_dictionary(path("base.tok").c_str(), shell), 1);
    rm_u_tokenizer_o(shell, shell->owner);

    // All three lists are null here, so the predefined file is the only source of words.
    chinese_utf8_dictionary *d = build("", "", "", path("base.tok").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->automaton->type, static_cast<uint32_t>(AT_DIR_13_TYPE));
    EXPECT_EQ(d->nb_infos, 2u);
    EXPECT_EQ(info_of_word(d, "中国"), "ns");
    EXPECT_EQ(info_of_word(d, "大学"), "n");
    // A prefix of a stored word must not become a word when the automaton is converted.
    EXPECT_EQ(info_of_word(d, "中"), "(absent)");
    rm_chinese_utf8_dictionary(d, 0);
}

TEST_F(ChineseUtf8Builder, InfoIdsAbove65535SurviveTheFastForm)
{
    // Every template line takes an id, the word's first one only is kept: a small automaton
    // whose last word's type needs more than 16 bits.
    std::string templates;
    // These lines take ids 0 to 65538 and "last" takes 65539, which the automaton stores as 65540.
    // Cut to 16 bits that would be 4, and b would read "i3".
    for (uint32_t k = 0; k < 65539; k++)
        templates += "a,i" + std::to_string(k) + "\n";
    templates += "b,last\n";
    chinese_utf8_dictionary *d = build("", templates);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nb_infos, 65540u);
    EXPECT_EQ(d->automaton->type, static_cast<uint32_t>(AT_DIR_13_TYPE));
    EXPECT_EQ(info_of_word(d, "a"), "i0");
    EXPECT_EQ(info_of_word(d, "b"), "last");
    rm_chinese_utf8_dictionary(d, 0);
}

TEST_F(ChineseUtf8Builder, APredefinedDictionaryWithEqualInfosKeepsEveryId)
{
    // Sorted ids: 中国 x 0, 人民 v 1, 大学 n 2; then info 0 is made equal to info 1, as a
    // dictionary from elsewhere may hold it. Its words must keep ids 0..2 as they are.
    chinese_utf8_dictionary *base = build("中国,x\n大学,n\n人民,v\n");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->nb_infos, 3u);
    // The infos are now v, v, n. Merging the equal pair would move "n" down to id 1, while the
    // type stored for 大学 still points at id 2.
    ASSERT_EQ(set_at_d_strings(base->infos, 0, "v"), 1);
    u_tokenizer_o *shell = init_u_tokenizer_o_chinese_utf8_dictionary(base);
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(save_utkzo_chinese_utf8_dictionary(path("base.tok").c_str(), shell), 1);
    rm_u_tokenizer_o(shell, shell->owner);

    chinese_utf8_dictionary *d = build("学生,n\n", "", "", path("base.tok").c_str());
    ASSERT_NE(d, nullptr);
    // 学生 finds "n" at id 2, so no info is added.
    EXPECT_EQ(d->nb_infos, 3u);
    EXPECT_EQ(info_of_word(d, "中国"), "v");
    EXPECT_EQ(info_of_word(d, "人民"), "v");
    EXPECT_EQ(info_of_word(d, "大学"), "n");
    EXPECT_EQ(info_of_word(d, "学生"), "n");
    rm_chinese_utf8_dictionary(d, 0);
}

TEST_F(ChineseUtf8Builder, NoWorkingDirectoryLeavesNothingBehind)
{
    const std::string temp = path("tmp");
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    // With no working directory given, the builder makes a private one, and this variable sends it
    // to a folder that starts out empty.
    qv_test::EnvGuard env("TMPDIR", temp.c_str());
    const char *w = list("words.txt", "中国,n\n");
    qv_test::QuietProgress quiet;
    chinese_utf8_dictionary *d =
        build_chinese_utf8_dictionary(w, nullptr, nullptr, path("english.tok").c_str(), nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(info_of_word(d, "中国"), "n");
    rm_chinese_utf8_dictionary(d, 0);
    // rmdir removes only an empty directory, so its success shows that the builder deleted its
    // files and its folder.
    EXPECT_EQ(rmdir(temp.c_str()), 0) << "the private directory was left in " << temp;
}

}  // namespace
