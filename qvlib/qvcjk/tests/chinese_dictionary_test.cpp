// The intermediate Chinese dictionary: its build from a word list (merged infos, shared ids,
// ids over a predefined dictionary), its file, the working directory, and the spcmdic
// tokenizer file that the Unicode tokenizer loader reads and segments with.
#include "qvcjk/chinese/chinese_dictionary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_build_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

using chinese_build_support::read_file;
using chinese_build_support::write_file;
using chinese_utf8_support::ucs2_of;
using chinese_utf8_support::utf8_of;

// Each test gets its own fixture object and with it a new scratch folder. That folder holds the
// word list and also serves as the builder's working directory, where dicnum.txt appears.
class ChineseDictionaryBuild : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    std::string path(const std::string &name) const { return dir_.path() + "/" + name; }
    // The dictionary of the list's text, built in the scratch folder.
    chinese_dictionary *build(const std::string &list, const chinese_dictionary *predefined = nullptr)
    {
        // Every build writes the same list.txt, so a second build in a test replaces the list of
        // the first. The check is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(write_file(path("list.txt"), list));
        qv_test::QuietProgress quiet;
        return build_chinese_dictionary(path("list.txt").c_str(), dir_.path().c_str(), predefined, nullptr);
    }

    qv_test::ScratchDir dir_;
};

// The final type of a UTF-8 word, QV_NONE when absent.
uint32_t type_of(const chinese_dictionary *d, const std::string &word)
{
    // Kept in a named string so that the pointer handed to the lookup stays valid. For a word that
    // is found the type is its info id plus 2: id 0 reads as 2, id 1 as 3.
    const std::u16string units = ucs2_of(word);
    return isin_ustr_fso(d->words, reinterpret_cast<const uint16_t *>(units.c_str()));
}

// "(none)" stands for an id without a string, which differs from an id whose string is empty; the
// reload test depends on telling the two apart.
std::string info_of(const chinese_dictionary *d, uint32_t id)
{
    const d_ustring *s = get_info_chinese_dictionary(d, id);
    return s != nullptr ? utf8_of(get_buff_d_ustring(s)) : "(none)";
}

// A UCS-2 high-byte-first text of an ASCII-and-CJK UTF-8 text.
std::string ucs2_bytes(const std::string &utf8)
{
    // Both bytes are written for each unit, so 中 becomes 4E 2D and a comma 00 2C.
    std::string out;
    for (char16_t c : ucs2_of(utf8)) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

TEST_F(ChineseDictionaryBuild, MergesTheInfosOfAWordAndSharesEqualInfos)
{
    // The repeated line counts once (else 中国 would get "a,a,b"); 大学's info is the merged
    // one of 中国, so both share id 0, whose final type is 2. A CR ends an info.
    chinese_dictionary *d = build("大学,a,b\n中国,b\n中国,a\n人民,c\r\n中国,a\n");
    ASSERT_NE(d, nullptr);
    // Three words but two infos: the lines b, a and a of 中国 merge into the sorted "a,b", which 大学
    // already has.
    EXPECT_EQ(d->nb_infos, 2u);
    EXPECT_EQ(info_of(d, 0), "a,b");
    EXPECT_EQ(info_of(d, 1), "c");
    EXPECT_EQ(type_of(d, "中国"), 2u);
    EXPECT_EQ(type_of(d, "人民"), 3u);   // sorted between 中国 and 大学
    EXPECT_EQ(type_of(d, "大学"), 2u);
    // The intermediate file holds the id plus 1, in the order of the character codes 4E2D, 4EBA
    // and 5927: id 0 is written as 1 and id 1 as 2. This is one less than the final type checked
    // above.
    EXPECT_EQ(read_file(path("dicnum.txt")), ucs2_bytes("中国,1\n人民,2\n大学,1\n"));
    rm_chinese_dictionary(d, 0);
}

TEST_F(ChineseDictionaryBuild, IdsOverAPredefinedDictionaryStartAtItsInfoCount)
{
    chinese_dictionary *base = build("中国,ns\n大学,n\n");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->nb_infos, 2u);
    chinese_dictionary *d = build("人民,n\n学生,x\n", base);
    ASSERT_NE(d, nullptr);
    // The count covers the two infos of the base and the two new ones, so new ids begin at 2.
    EXPECT_EQ(d->nb_infos, 4u);   // "n" is new here: only the new infos are compared
    // Ids 0 and 1 belong to the base, and the new dictionary holds no string for them.
    EXPECT_EQ(info_of(d, 0), "(none)");
    EXPECT_EQ(info_of(d, 2), "n");
    EXPECT_EQ(info_of(d, 3), "x");
    // The "n" of 人民 gets the new id 2, hence type 4, although the base already has an "n" of its
    // own. The "x" of 学生 follows with id 3 and type 5.
    EXPECT_EQ(type_of(d, "人民"), 4u);
    EXPECT_EQ(type_of(d, "学生"), 5u);
    rm_chinese_dictionary(d, 0);
    rm_chinese_dictionary(base, 0);
}

TEST_F(ChineseDictionaryBuild, ReportsBadInputs)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_chinese_dictionary(path("missing.txt").c_str(), dir_.path().c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "there is an error in the dictionary");
    chinese_dictionary *d = build("中国,a\nno comma\n\n大学,b");   // the last line has no newline
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(errors.any_starts_with("the entry does not contains a ,"));
    // Lines without a comma take no id: "a" has 0 and "b" has 1, so 大学 gets type 3. The word also
    // shows that a last line without a newline is read.
    EXPECT_EQ(type_of(d, "大学"), 3u);
    rm_chinese_dictionary(d, 0);
}

TEST_F(ChineseDictionaryBuild, NoWorkingDirectoryLeavesNothingBehind)
{
    const std::string temp = path("tmp");
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    // Points temporary files to an empty folder of the test's own, so that whatever the builder
    // creates for itself can be checked afterwards.
    qv_test::EnvGuard env("TMPDIR", temp.c_str());
    ASSERT_TRUE(write_file(path("list.txt"), "中国,a\n"));
    qv_test::QuietProgress quiet;
    chinese_dictionary *d = build_chinese_dictionary(path("list.txt").c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(type_of(d, "中国"), 2u);
    rm_chinese_dictionary(d, 0);
    // rmdir succeeds on an empty directory alone, so its result shows whether the builder removed
    // everything it made there.
    EXPECT_EQ(rmdir(temp.c_str()), 0) << "the private directory was left in " << temp;
}

TEST_F(ChineseDictionaryBuild, TheIntermediateFileIsNotWrittenThroughALink)
{
    const std::string target = path("elsewhere.txt");
    ASSERT_TRUE(write_file(target, "keep"));
    // The link sits where the builder wants to create dicnum.txt. The build must give up, and the
    // file the link points to must keep its four bytes.
    ASSERT_EQ(symlink(target.c_str(), path("dicnum.txt").c_str()), 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build("中国,a\n"), nullptr);
    EXPECT_EQ(errors.last(), "can't open working directory");
    EXPECT_EQ(read_file(target), "keep");
}

TEST_F(ChineseDictionaryBuild, TheFileReadsBackAndRefusesOtherVersions)
{
    chinese_dictionary *base = build("中国,ns\n");
    // The base takes id 0, so the info of 大学 has id 1 and its word type 3.
    chinese_dictionary *d = build("大学,n\n", base);   // id 0 has no string here
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(save_chinese_dictionary(path("d.bin").c_str(), d), 1);
    chinese_dictionary *back = load_chinese_dictionary(path("d.bin").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_infos, 2u);
    // An id without a string is saved as an empty one, so after reading back it is "" and no
    // longer "(none)".
    EXPECT_EQ(info_of(back, 0), "");
    EXPECT_EQ(info_of(back, 1), "n");
    EXPECT_EQ(type_of(back, "大学"), 3u);
    rm_chinese_dictionary(back, 0);

    std::string bytes = read_file(path("d.bin"));
    // The first byte belongs to the version: 2 is refused, while 1, put back in the loop below, is
    // the accepted value. Without putting it back, the cut files would be refused for their
    // version and not for their length.
    bytes[0] = 2;
    FILE *in = qv_test::stream_of(bytes);
    EXPECT_EQ(read_chinese_dictionary(in), nullptr);
    p_fclose(in);
    // Cuts after the first four bytes, in the middle and just before the last byte. Each must give
    // null, not a partly filled dictionary.
    for (size_t cut : {size_t{4}, bytes.size() / 2, bytes.size() - 1}) {
        bytes[0] = 1;
        qv_test::ErrorRecorder errors;
        FILE *part = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_chinese_dictionary(part), nullptr) << cut;
        p_fclose(part);
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_chinese_dictionary(path("none.bin").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "can't open " + path("none.bin"));
    rm_chinese_dictionary(d, 0);
    rm_chinese_dictionary(base, 0);
}

TEST_F(ChineseDictionaryBuild, TheWriterSurvivesEveryFailingWrite)
{
    chinese_dictionary *d = build("中国,ns\n大学,n\n");
    ASSERT_NE(d, nullptr);
    // The dictionary is built once and written again for each attempt, so a failed write must
    // leave it fit for the next one.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_chinese_dictionary(s, d) == 1; });
    rm_chinese_dictionary(d, 0);
}

TEST(ChineseDictionaryOrders, CompareBytesAndUnits)
{
    struct line_case {
        const char *a, *b;
        int order;
    };
    // The pair with \xE4 fixes that bytes compare as unsigned: 228 is above the 97 of "a", whereas
    // a signed char would make it -28 and turn the order round.
    for (const line_case &c : {line_case{"a", "b", -1}, line_case{"ab", "a", 1}, line_case{"a,1", "a,1", 0},
                               line_case{"\xE4", "a", 1}, line_case{"", "a", -1}}) {
        // The comparison takes the addresses of the pointers, as a sort over an array of strings
        // passes them.
        EXPECT_EQ(compare_chinese_dictionary_entry(&c.a, &c.b), c.order) << c.a << " " << c.b;
    }
    struct unit_case {
        const char *a, *b;
        int plain, with_pos;
    };
    // The two comparisons part when one string begins the other or both are equal. For 中 against
    // 中国 the plain one gives -1 and the one with positions gives 1; for 中 against itself they give
    // 0 and 1. When a character differs, as in 中 and 国, they agree.
    for (const unit_case &c : {unit_case{"中", "国", -1, -1}, unit_case{"中国", "中", 1, 1},
                               unit_case{"中", "中国", -1, 1}, unit_case{"中", "中", 0, 1}}) {
        d_ustring *a = init_d_ustring(8), *b = init_d_ustring(8);
        // The converted string is a temporary that lasts until the end of this statement, so its
        // units have to be copied into a before then.
        strcpy_d_ustring(a, reinterpret_cast<const uint16_t *>(ucs2_of(c.a).c_str()));
        strcpy_d_ustring(b, reinterpret_cast<const uint16_t *>(ucs2_of(c.b).c_str()));
        EXPECT_EQ(compare_d_ustring(&a, &b), c.plain) << c.a << " " << c.b;
        EXPECT_EQ(compare_d_ustring_with_pos(&a, &b), c.with_pos) << c.a << " " << c.b;
        free_d_ustring(a);
        free_d_ustring(b);
    }
}

// ------------------------------------------------------------------ spcmdic tokenizer file

class SpcmdicBuild : public ChineseDictionaryBuild {
  protected:
    // Prepares the two input files of a compile for each test: the English tokenizer and a
    // predefined dictionary with two words. The dictionary in memory can go once saved, as the
    // compile takes it by path.
    void SetUp() override
    {
        ASSERT_TRUE(chinese_build_support::save_english_tokenizer(path("english.tok")));
        chinese_dictionary *base = build("中国,ns\n大学,n\n");
        ASSERT_NE(base, nullptr);
        ASSERT_EQ(save_chinese_dictionary(path("predef.bin").c_str(), base), 1);
        rm_chinese_dictionary(base, 0);
    }
    // Returns the builder's own result, 1 when the tokenizer file was written. A null word_list
    // compiles the predefined dictionary by itself.
    int compile(const char *word_list)
    {
        qv_test::QuietProgress quiet;
        return build_utkzo_chinese_dictionary(path("out.tok").c_str(), path("predef.bin").c_str(), word_list,
                                              dir_.path().c_str(), path("english.tok").c_str(), nullptr);
    }
};

TEST_F(SpcmdicBuild, EveryWordRendersItsOwnInfo)
{
    // Distinct infos on neighbouring words: the first info (id 0) and a neighbour's are the
    // faults this guards against.
    ASSERT_TRUE(write_file(path("more.txt"), "人民,nr\n学生,v\n"));
    ASSERT_EQ(compile(path("more.txt").c_str()), 1);
    const std::string bytes = read_file(path("out.tok"));
    ASSERT_GE(bytes.size(), 8u);
    FILE *in = qv_test::stream_of(bytes);
    // The file opens with two types in a row, the tokenizer's and then that of the dictionary
    // inside it. The general loader must return the spcmdic kind from this file.
    EXPECT_EQ(qv_read_int32_t(in), SPCMDIC_FILE_TYPE);
    EXPECT_EQ(qv_read_int32_t(in), C_MDIC_FILE_TYPE);
    p_fclose(in);
    u_tokenizer_o *tk = load_u_tokenizer_o(path("out.tok").c_str());
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(tk), 1);
    // Words of the predefined dictionary and of the added list alternate, and the four infos all
    // differ, so an id shifted by one or taken from the wrong dictionary changes the output.
    EXPECT_EQ(chinese_build_support::tokens_of(tk, "中国学生大学人民"),
              (std::vector<std::string>{"中国/ns", "学生/v", "大学/n", "人民/nr"}));
    // The loader sets the owner, so the release passes that same value back.
    rm_u_tokenizer_o(tk, tk->owner);
}

TEST_F(SpcmdicBuild, WithoutAWordListThePredefinedDictionaryIsCompiled)
{
    ASSERT_EQ(compile(nullptr), 1);
    u_tokenizer_o *tk = load_u_tokenizer_o(path("out.tok").c_str());
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(chinese_build_support::tokens_of(tk, "大学中国"), (std::vector<std::string>{"大学/n", "中国/ns"}));
    rm_u_tokenizer_o(tk, tk->owner);
}

TEST_F(SpcmdicBuild, ReportsMissingInputsAndWritesNothing)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_utkzo_chinese_dictionary(path("out.tok").c_str(), nullptr, nullptr, dir_.path().c_str(),
                                             path("english.tok").c_str(), nullptr),
              0);
    EXPECT_EQ(errors.last(), "can't build without predef dictionary\n");
    // This time the predefined dictionary is there and the word list is missing; the message is
    // the one the dictionary build gives for an unreadable list.
    EXPECT_EQ(compile(path("missing.txt").c_str()), 0);
    EXPECT_EQ(errors.last(), "there is an error in the dictionary");
    // Checked after each group of failures, since a file left by one of them would otherwise be
    // taken for a usable tokenizer.
    EXPECT_FALSE(qv_test::exists(path("out.tok")));
    EXPECT_EQ(build_utkzo_chinese_dictionary(path("out.tok").c_str(), path("predef.bin").c_str(), nullptr,
                                             dir_.path().c_str(), path("none.tok").c_str(), nullptr),
              0);
    EXPECT_FALSE(qv_test::exists(path("out.tok")));

    // A predefined dictionary built over another one lacks the other's infos.
    chinese_dictionary *base = build("人民,n\n");
    // In partial, the id 0 belongs to 人民 of the base and has no string, while "v" has id 1.
    // Compiling needs a string for every id, so this file is refused as a predefined dictionary
    // even though it saves without error.
    chinese_dictionary *partial = build("学生,v\n", base);
    ASSERT_NE(partial, nullptr);
    ASSERT_EQ(save_chinese_dictionary(path("partial.bin").c_str(), partial), 1);
    rm_chinese_dictionary(partial, 0);
    rm_chinese_dictionary(base, 0);
    EXPECT_EQ(build_utkzo_chinese_dictionary(path("out.tok").c_str(), path("partial.bin").c_str(), nullptr,
                                             dir_.path().c_str(), path("english.tok").c_str(), nullptr),
              0);
    EXPECT_EQ(errors.last(), "predef dictionary info wrong\n");
    EXPECT_FALSE(qv_test::exists(path("out.tok")));
}

}  // namespace
