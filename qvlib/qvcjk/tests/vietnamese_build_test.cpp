// The Vietnamese tokenizer builder: info numbering of single and joined tags, the cut at the
// last ',', templates and expressions, the parse errors, the working files and the private
// directory, and the saved result loaded and segmenting.
#include "qvcjk/vietnamese/vietnamese_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/chinese/utf8_build_common.h"
#include "qvcjk/tests/chinese_build_support.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvfs/algo/fso_membership.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"

namespace {

using chinese_build_support::read_file;

// The tests write small word, template and expression lists to a scratch folder, build a
// Vietnamese tokenizer from them and check its info strings, its working files or the reported
// error. The fixture's build() uses the scratch folder as the working directory too, so
// tmp.sort.txt and the combined files can be read back after the call. Info numbers tie the checks
// together: the number after a key in the combined files is the index of its string in infos_of().
// A test that gets a tokenizer releases it itself, while a failed build returns null. The last
// test covers the line parser alone.
class VietnameseBuild : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    // The list's text in a file of the scratch folder, or null for an empty text.
    const char *list(const char *name, const std::string &text, std::string &keep)
    {
        // An empty text means no list at all, which the builder sees as a null path and not as an
        // empty file.
        if (text.empty())
            return nullptr;
        // The returned pointer points into keep, so the string must outlive the build call. The
        // three lists are passed together and therefore need a member each.
        keep = dir_.write(name, text);
        return keep.c_str();
    }
    vietnamese_tkzo *build(const std::string &words, const std::string &templates = "",
                           const std::string &expressions = "")
    {
        qv_test::QuietProgress quiet;
        return build_vietnamese_tkzo(list("words.txt", words, words_), list("templates.txt", templates, templates_),
                                     list("regex.txt", expressions, regex_), dir_.path().c_str());
    }

    qv_test::ScratchDir dir_;
    std::string words_, templates_, regex_;
};

// The info of a key, "(absent)" when the automaton does not hold it.
std::string info_of(const vietnamese_tkzo *t, const std::string &key)
{
    // The automaton stores the info number plus one, so type 1 means info 0. Both 0 and QV_NONE
    // mean that the key is not held; the check must come before the subtraction, or 0 would wrap
    // around.
    const uint32_t type = isin_asword_det_fso(t->automaton, key.c_str());
    if (type == QV_NONE || type == 0)
        return "(absent)";
    const char *info = get_info_vietnamese_tkzo(t, type - 1);
    return info != nullptr ? info : "(none)";
}

// The words of a UTF-8 text as "text:info".
std::vector<std::string> words_of(const vietnamese_tkzo *t, const std::string &text)
{
    return vietnamese_support::words_of(t, text, false);
}

std::vector<std::string> infos_of(const vietnamese_tkzo *t)
{
    std::vector<std::string> out;
    for (int32_t k = 0; k < t->nb_infos; k++)
        out.push_back(get_info_vietnamese_tkzo(t, static_cast<uint32_t>(k)));
    return out;
}

TEST_F(VietnameseBuild, JoinsTheTagsOfAWordAfterItsSingleTags)
{
    // The input has a CRLF end, an empty line and unsorted tags. After sorting, học takes A = 0
    // and N = 1, then the joined "A,N" = 2; sinh viên reuses N, adds V = 3 and joins "N,V" = 4.
    // The combined file therefore holds học,2 and sinh viên,4.
    vietnamese_tkzo *t = build("sinh viên,V\r\n\nhọc,N\nsinh viên,N\nhọc,A\n");
    ASSERT_NE(t, nullptr);
    // Sorted: học,A học,N sinh viên,N sinh viên,V.
    EXPECT_EQ(infos_of(t), (std::vector<std::string>{"A", "N", "A,N", "V", "N,V"}));
    EXPECT_EQ(info_of(t, "học"), "A,N");
    EXPECT_EQ(info_of(t, "sinh viên"), "N,V");
    EXPECT_EQ(read_file(dir_.at("tmp.sort.txt")), "học,A\nhọc,N\nsinh viên,N\nsinh viên,V\n");
    EXPECT_EQ(read_file(dir_.at("tmp.combined.txt")), "học,2\nsinh viên,4\n");
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseBuild, ASingleTagKeepsItsNumberAndTheLastCommaCuts)
{
    // N is info 0 from the words; the templates add y = 1 and T = 2. The cut at the last ','
    // leaves "TP,HCM" and "a,b,x" as keys.
    vietnamese_tkzo *t = build("nhà,N\nTP,HCM,N\n", "a,b,x,y\nnhà,T\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info_of(t, "nhà"), "N") << "a dictionary word wins over its template";
    EXPECT_EQ(info_of(t, "TP,HCM"), "N") << "a key holding ',' stays whole";
    EXPECT_EQ(info_of(t, "a,b,x"), "y");
    // T keeps its number although the template line that brought it loses to the dictionary word,
    // so an info string may have no key.
    EXPECT_EQ(infos_of(t), (std::vector<std::string>{"N", "y", "T"}));
    EXPECT_EQ(read_file(dir_.at("tmp.combined.txt")), "TP,HCM,0\nnhà,0\na,b,x,1\nnhà,2\n");
    // Despite its name this file keeps the order of tmp.combined.txt. What changes is that the
    // second line of a key, nhà,2, is dropped, which lets the dictionary win over the template.
    EXPECT_EQ(read_file(dir_.at("tmp.combined.sort.txt")), "TP,HCM,0\nnhà,0\na,b,x,1\n");
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseBuild, ABackslashInAKeyStaysItself)
{
    // The C++ literal puts a real backslash into the list. If the builder read \x2c as an escape,
    // the key would become "a,", which is checked to be absent below.
    vietnamese_tkzo *t = build("a\\x2c,N\n", "b\\n,T\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info_of(t, "a\\x2c"), "N");
    EXPECT_EQ(info_of(t, "b\\n"), "T");
    EXPECT_EQ(info_of(t, "a,"), "(absent)");
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseBuild, TemplatesAndExpressionsAloneMakeTheAutomaton)
{
    vietnamese_tkzo *t = build("", "xin chào,GREET\n", "[0-9]+,NUM\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info_of(t, "xin chào"), "GREET");
    EXPECT_EQ(info_of(t, "2024"), "NUM");
    // A template matches as a whole; its first word alone is not a key.
    EXPECT_EQ(info_of(t, "xin"), "(absent)");
    EXPECT_EQ(t->nb_infos, 2);
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseBuild, ALineWithoutACommaOrKeyEndsTheBuildWithItsMessage)
{
    // An empty field stands for a list that is not given. In the first row a good line comes
    // before the bad one and does not save the build.
    const struct {
        const char *words, *templates, *expressions, *message;
    } cases[] = {
        {"học,N\nhọc\n", "", "", "can't parse the line in dictionary: học\n"},
        {"học,N\n", "chào\n", "", "can't parse the line in template: chào\n"},
        {"học,N\n", "", "[0-9]+\n", "can't parse the line in regex: [0-9]+\n"},
        // An empty key would be a word of no bytes: refused as the line it comes from.
        {",N\nhọc,V\n", "", "", "can't parse the line in dictionary: ,N\n"},
        {"học,N\n", ",T\n", "", "can't parse the line in template: ,T\n"},
        {"học,N\n", "", ",M\n", "can't parse the line in regex: ,M\n"},
    };
    for (const auto &c : cases) {
        // Each row gets its own recorder, so a message from an earlier row cannot satisfy the
        // check.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build(c.words, c.templates, c.expressions), nullptr) << c.message;
        EXPECT_TRUE(errors.any_contains(c.message)) << c.message << " got: " << errors.last();
    }
}

TEST_F(VietnameseBuild, AnExpressionThatDoesNotCompileEndsTheBuild)
{
    qv_test::ErrorRecorder errors;
    // The line has a comma and a key, but the group in "(ab" is not closed. It is reported with
    // the same message as a line without a comma, and the valid expression before it does not
    // help.
    EXPECT_EQ(build("học,N\n", "", "[0-9]+,M\n(ab,X\n"), nullptr);
    EXPECT_TRUE(errors.any_contains("can't parse the line in regex: (ab,X\n")) << errors.last();
}

TEST_F(VietnameseBuild, ADictionaryThatDoesNotSortEndsTheBuild)
{
    // A directory opens but does not read: never a tokenizer without its words.
    const std::string folder = dir_.at("not_a_list");
    // The path exists, unlike in the next test where a missing list is merely skipped. Here the
    // result must be null.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    qv_test::ErrorRecorder errors;
    qv_test::QuietProgress quiet;
    EXPECT_EQ(build_vietnamese_tkzo(folder.c_str(), nullptr, nullptr, dir_.path().c_str()), nullptr);
}

TEST_F(VietnameseBuild, MissingListsAreSkipped)
{
    // The builder is called directly because build() can pass either a written file or null, but
    // not a path where nothing exists. Such a path counts as no list, and this holds for the words
    // as well: the second build has one template and ends with one info.
    qv_test::QuietProgress quiet;
    vietnamese_tkzo *t = build_vietnamese_tkzo(dir_.write("w.txt", "học,N\n").c_str(), dir_.at("none1").c_str(),
                                               dir_.at("none2").c_str(), dir_.path().c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info_of(t, "học"), "N");
    rm_vietnamese_tkzo(t, 0);
    t = build_vietnamese_tkzo(dir_.at("none3").c_str(), dir_.write("t.txt", "chào,T\n").c_str(), nullptr,
                              dir_.path().c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info_of(t, "chào"), "T");
    EXPECT_EQ(t->nb_infos, 1);
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseBuild, SavedItLoadsAndSegments)
{
    vietnamese_tkzo *t = build("sinh viên,N\nhọc,V\nhọc,N\ntrường,N\n");
    ASSERT_NE(t, nullptr);
    const std::string saved = dir_.at("vi.tkzo");
    ASSERT_EQ(save_vietnamese_tkzo(saved.c_str(), t), 1);
    // The built tokenizer is released before loading, so what follows rests on the saved file
    // alone.
    rm_vietnamese_tkzo(t, 0);
    vietnamese_tkzo *back = load_vietnamese_tkzo(saved.c_str());
    ASSERT_NE(back, nullptr);
    // "sinh viên" stays one word across its inner space, while a space between words becomes a
    // token without info. The tags of học come out as "N,V" although V was listed first.
    EXPECT_EQ(words_of(back, "sinh viên học trường"),
              (std::vector<std::string>{"sinh viên:N", " :-", "học:N,V", " :-", "trường:N"}));
    rm_vietnamese_tkzo(back, 0);
}

TEST_F(VietnameseBuild, NeverFollowsALinkAndLeavesNoPrivateDirectory)
{
    // A link planted at a fixed name is not written through.
    const std::string target = dir_.write("victim.txt", "keep");
    const std::string work = dir_.at("work");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (work + "/tmp.combined.txt").c_str()), 0);
    {
        qv_test::ErrorRecorder errors;
        qv_test::QuietProgress quiet;
        EXPECT_EQ(build_vietnamese_tkzo(dir_.write("w.txt", "học,N\n").c_str(), nullptr, nullptr, work.c_str()),
                  nullptr);
        EXPECT_TRUE(errors.any_contains("can't open tmp.combined.txt"));
    }
    EXPECT_EQ(read_file(target), "keep");
    // symlink() fails when the name exists, so the file left by the failed build has to go first.
    unlink((work + "/tmp.sort.txt").c_str());   // the sorted list of the build above
    ASSERT_EQ(symlink(target.c_str(), (work + "/tmp.sort.txt").c_str()), 0);
    {
        qv_test::ErrorRecorder errors;
        qv_test::QuietProgress quiet;
        // The link at tmp.combined.txt is still there, yet the error names tmp.sort.txt, because
        // the sorted list is written first.
        EXPECT_EQ(build_vietnamese_tkzo(dir_.at("w.txt").c_str(), nullptr, nullptr, work.c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains("/tmp.sort.txt: cannot open file for writing\n")) << errors.last();
    }
    EXPECT_EQ(read_file(target), "keep");

    const std::string temp = dir_.at("tmp");
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    // With a null working directory the builder makes a private one. TMPDIR points to an empty
    // folder for the rest of the test, so anything left behind there can be noticed.
    qv_test::EnvGuard env("TMPDIR", temp.c_str());
    qv_test::QuietProgress quiet;
    vietnamese_tkzo *t = build_vietnamese_tkzo(dir_.at("w.txt").c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info_of(t, "học"), "N");
    rm_vietnamese_tkzo(t, 0);
    // rmdir() succeeds only on an empty directory, which makes it the check that nothing remains.
    EXPECT_EQ(rmdir(temp.c_str()), 0) << "the private directory was left in " << temp;
}

TEST_F(VietnameseBuild, TheLineParserCutsAtTheLastComma)
{
    const std::string text = "\r\n a,b,c\r\r\nnocomma\n,x\nlast,";
    std::vector<std::string> got;
    size_t offset = 0;
    utf8_build_line line;
    // The offset is the cursor between calls and must start at 0. Empty lines are skipped, all
    // trailing CRs are cut and a leading space stays. The comma position counts from the start of
    // the line: 4 in " a,b,c", 0 for an empty key, and the line's length, 7 for "nocomma", when
    // there is none.
    while (next_utf8_build_line(text.data(), text.size(), &offset, &line) == 1)
        got.push_back(text.substr(line.start, line.length) + "|" + std::to_string(line.comma));
    EXPECT_EQ(got, (std::vector<std::string>{" a,b,c|4", "nocomma|7", ",x|0", "last,|4"}));
    // The last line has no newline, and the cursor must still stop exactly at the end of the text.
    EXPECT_EQ(offset, text.size());
}

}  // namespace

