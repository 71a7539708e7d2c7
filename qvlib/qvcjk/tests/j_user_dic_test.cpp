// The Japanese user dictionary: the proper-noun code, the word-list lines, the words joining
// the dictionary and segmenting, line ends, the failures and where the temporary file goes.
#include "qvcjk/japanese/j_user_dic.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_dic_build.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/tests/j_user_dic_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvcjk/tests/euc_charmap_support.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

using j_mdic_test::entry;
using namespace j_user_dic_test;

// The info string that marks a word as a proper noun, compared as a whole. It is the third entry
// of kWords, so its code there is 3 and words that carry it have type 4, one more than the code.
const char16_t kNP[] = u"0;NP|ROOT";

// The dictionary before the user words: 日本, 語 and the proper noun 東京.
const std::vector<entry> kWords = {
    {u"\u65E5\u672C", u"0;N|ROOT"},    // 日本
    {u"\u8A9E", u"0;SFX|ROOT"},        // 語
    {u"\u6771\u4EAC", kNP},            // 東京
};
// The same words as the EUC-JP constants kYamadaTaro and kHanako, but as the UTF-16 units the
// dictionary holds. A test writes the bytes into a word list and looks the units up afterwards.
const std::u16string kYamadaTaroUnits = u"\u5C71\u7530\u592A\u90CE";
const std::u16string kHanakoUnits = u"\u82B1\u5B50";

// A file that cannot be opened reads as an empty string, the same as an empty file. A test that
// compares two files must therefore also check that one of them is not empty.
std::string read_bytes(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return {};
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// access follows links, so a link whose target is missing counts as absent.
bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The names in a directory, hidden ones included, without the two entries for itself and its
// parent. A directory that cannot be opened gives an empty set. Being a set, two listings compare
// equal whatever order readdir returns.
std::set<std::string> entries_of(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Takes the length from the string object and does not look for a closing zero, so a zero unit
// inside would be kept and would show up in a comparison.
std::u16string text_of(const d_ustring *s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s));
}

// The words of a tokenizer's text with their infos, "word/info" joined by " ".
std::string tokens_of(u_tokenizer_o *t, const std::u16string &text)
{
    std::string out;
    // The token belongs to this function: it is passed to first_token to start the walk and
    // removed at the end. Text and info are copied into out before next_token is called.
    utoken *token = t->slots.getToken(t);
    if (token == nullptr)
        return out;
    // The tokenizer gets no length, so the text must end with a zero, which c_str supplies.
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    for (utoken *u = t->slots.first_token(t, token, units); u != nullptr; u = t->slots.next_token(t, u, units, 0, 0, 0))
        out += (out.empty() ? "" : " ") + j_mdic_test::utf8_of(text_of(u->text)) + "/" +
               j_mdic_test::utf8_of(text_of(u->info));
    t->slots.rmToken(t, token, 0);
    return out;
}

// The state type the dictionary gives word (0 when it is no word).
int32_t type_of(const j_mdic *d, const std::u16string &word)
{
    // The walker starts from the dictionary's own object and walk data, so the type is read
    // directly and no segmentation is involved.
    dic_walker walk(d->dic, d->walk);
    return walk.word_type(reinterpret_cast<const uint16_t *>(word.data()), static_cast<uint32_t>(word.size()));
}

// Counts the words by having them listed; the return value is the count, and the listed text and
// infos are thrown away. Comparing the count with the expected sum shows that no extra word
// slipped in.
uint32_t word_count(const j_mdic *d)
{
    d_string *out = init_d_string(256);
    dl_tab *info = init_dl_tab(16);
    const uint32_t n = word_prefix_fsobject(out, info, "", d->dic);
    free_dl_tab(info);
    free_d_string(out);
    return n;
}

// Gives each test a directory of its own with a character map, a tokenizer file over kWords and an
// empty work directory. Tests name the files by short names through path.
class JUserDicTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        // The slash is added here because path merely joins the directory and the name.
        dir_ = scratch_.path() + "/";
        ASSERT_TRUE(save_user_dic_chmap(path("map.chm")));
        ASSERT_TRUE(save_japanese_tokenizer(path("in.tok"), kWords));
        ASSERT_EQ(mkdir(path("work").c_str(), 0700), 0);
    }
    std::string path(const std::string &name) const { return dir_ + name; }
    // Writes a word list into the scratch directory and returns its path; a second call with the
    // same name replaces the content.
    std::string list(const std::string &name, const std::string &text) const
    {
        return scratch_.write(name, text);
    }
    // The user dictionary of the list text into out.tok; the builder's result.
    int build(const std::string &text, const std::string &out = "out.tok")
    {
        // The strings made for these arguments live until the call returns, so the c_str pointers
        // stay valid during the build. The list is always words.txt, and a test that builds twice
        // gives a different output name to keep both results.
        return build_user_dictionary_japanese_utkzo(path(out).c_str(), list("words.txt", text).c_str(),
                                                    path("map.chm").c_str(), path("in.tok").c_str(),
                                                    path("work").c_str());
    }

    qv_test::QuietProgress quiet_;   // the word-list builder counts its blocks
    qv_test::ScratchDir scratch_;
    std::string dir_;
};

// ------------------------------------------------------------------ the proper-noun code

TEST(JUserDicCode, TheProperNounIsFoundWhereverItStands)
{
    struct row {
        std::vector<std::u16string> infos;
        uint32_t code;
    };
    // The code is the position of the info string counted from 1, so the same string gives 1, 2 or
    // 3 as it moves down the list. The last row holds near misses, a longer list, a cut string and
    // one with a space behind it, and gives 0 for not found.
    const std::vector<row> rows = {
        {{kNP, u"0;N|ROOT", u"0;V|ROOT"}, 1},
        {{u"0;N|ROOT", kNP, u"0;V|ROOT"}, 2},
        {{u"0;N|ROOT", u"0;V|ROOT", kNP}, 3},
        {{u"0;N|ROOT", u"0;NP|ROOT,0;N|ROOT", u"0;NP|ROO", u"0;NP|ROOT "}, 0},   // only the exact string
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        std::vector<entry> entries;
        // The surfaces are a, b, c and so on: different words in rising order, so that the infos
        // alone decide the result.
        for (size_t i = 0; i < r.infos.size(); i++)
            entries.push_back({std::u16string(1, static_cast<char16_t>(u'a' + i)), r.infos[i]});
        j_mdic *d = j_mdic_test::make_j_mdic(entries);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(proper_noun_code_j_mdic(d), r.code);
        rm_j_mdic(d);
    }
    // No dictionary gives the same answer as a dictionary without the proper noun.
    EXPECT_EQ(proper_noun_code_j_mdic(nullptr), 0u);
}

// ------------------------------------------------------------------ word-list lines

TEST(JUserDicLine, TheWordEndsAtTheFirstLineEndAndGetsItsCode)
{
    chmap *map = user_dic_chmap();
    ASSERT_NE(map, nullptr);
    // made is the kind of line reported and units the text expected in the output string: the
    // word, the separator, the code 12 in digits and a line feed.
    struct row {
        std::string line;
        int made;
        std::u16string units;
    };
    // The first five rows differ only in what follows the word and must give the same line. A
    // carriage return or a zero byte ends the word just as a line feed does, and the rest of the
    // line is dropped.
    const std::vector<row> rows = {
        {std::string(kHanako) + "\n", J_USER_LINE_WORD, kHanakoUnits + u",12\n"},
        {std::string(kHanako) + "\r\n", J_USER_LINE_WORD, kHanakoUnits + u",12\n"},
        {std::string(kHanako), J_USER_LINE_WORD, kHanakoUnits + u",12\n"},
        {std::string(kHanako) + "\rtail\n", J_USER_LINE_WORD, kHanakoUnits + u",12\n"},
        {std::string(kHanako) + std::string(1, '\0') + "x", J_USER_LINE_WORD, kHanakoUnits + u",12\n"},
        {"abc", J_USER_LINE_WORD, u"abc,12\n"},
        {"\xB2", J_USER_LINE_EMPTY, u""},   // a character cut off at the end is dropped
        {"a\xB2", J_USER_LINE_WORD, u"a,12\n"},
        {"", J_USER_LINE_EMPTY, u""},
        {"\r\n", J_USER_LINE_EMPTY, u""},
        {"\n", J_USER_LINE_EMPTY, u""},
        {"a,b\n", J_USER_LINE_SEPARATOR, u""},
        {",", J_USER_LINE_SEPARATOR, u""},
    };
    d_ustring *out = init_d_ustring(8);
    // One output string serves all rows, so the rows that expect no text also prove that the word
    // of an earlier row is cleared away.
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        // The size is passed along with the pointer, which lets a row carry a zero byte and text
        // behind it.
        EXPECT_EQ(user_word_line_j_user_dic(out, r.line.data(), r.line.size(), 12, map), r.made);
        EXPECT_EQ(text_of(out), r.units);
    }
    free_d_ustring(out);
    rm_chmap(map, 0);
}

TEST(JUserDicLine, WordsGoOutAsBigEndianLinesAndSeparatorWordsAreLeftOut)
{
    chmap *map = user_dic_chmap();
    ASSERT_NE(map, nullptr);
    const std::string list = std::string(kHanako) + "\r\n\r\n\na,b\nab\n";
    FILE *in = qv_test::stream_of(list);
    FILE *out = tmpfile();
    uint32_t words = 0;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(write_user_words_j_user_dic(out, in, 7, map, &words), 1);
    EXPECT_EQ(words, 2u);
    EXPECT_EQ(errors.last(), "Line 4 of the user word list holds the separator ',' and is left out.\n");
    // The stream was just written, so its position must go back to the start before it is read.
    rewind(out);
    std::string bytes;
    for (int c; (c = fgetc(out)) != EOF;)
        bytes.push_back(static_cast<char>(c));
    // Each unit is two bytes, high byte first. Both lines have five units, the two characters, the
    // comma, the digit 7 and the line feed, which makes 20 bytes. The length is given because the
    // text is full of zero bytes, and the literal is cut before each 7 because \07 would be read
    // as one octal escape.
    EXPECT_EQ(bytes, std::string("\x82\xB1\x5B\x50\0,\0" "7\0\n\0a\0b\0,\0" "7\0\n", 20));
    fclose(out);
    fclose(in);
    rm_chmap(map, 0);
}

// The helper calls the lambda again and again with streams that fail at different points, and the
// lambda reports whether the writer claimed success. The null in place of the word counter shows
// that the count is optional.
TEST(JUserDicLine, TheWriterSurvivesEveryFailingWrite)
{
    chmap *map = user_dic_chmap();
    ASSERT_NE(map, nullptr);
    const std::string list = std::string(kYamadaTaro) + "\n" + kHanako + "\n";
    qv_test::run_write_failure_loop([&](FILE *s) {
        // Opened anew for each attempt, since the attempt before has already read its input.
        FILE *in = qv_test::stream_of(list);
        const bool ok = write_user_words_j_user_dic(s, in, 3, map, nullptr) == 1;
        fclose(in);
        return ok;
    });
    rm_chmap(map, 0);
}

// ------------------------------------------------------------------ the dictionary

TEST_F(JUserDicTest, UserWordsBecomeProperNounsAndSegment)
{
    // Goes the whole way: the list is built into a tokenizer file, the file is loaded, and the
    // words are checked both in the dictionary and in a segmented text.
    const std::string list = std::string(kYamadaTaro) + "\n" + kHanako + "\n";
    ASSERT_EQ(build(list), 1);
    u_tokenizer_o *t = load_u_tokenizer_o(path("out.tok").c_str());
    ASSERT_NE(t, nullptr);
    const j_mdic *d = get_j_mdic_u_tokenizer_o(t);
    ASSERT_NE(d, nullptr);
    // The user words get the code of the existing proper-noun string, 3, and so the type 4, the
    // same as 東京.
    EXPECT_EQ(type_of(d, kYamadaTaroUnits), 3 + 1);   // code 3: the third info string
    EXPECT_EQ(type_of(d, kHanakoUnits), 3 + 1);
    EXPECT_EQ(type_of(d, u"\u5C71\u7530"), 0);         // no prefix became a word
    // Three words from kWords and the two from the list.
    EXPECT_EQ(word_count(d), 5u);
    // Still the three info strings of the input: the new words point at one that was there and
    // bring none of their own.
    EXPECT_EQ(d->nb_infos, 3u);
    // The sentence mixes new and old words. 山田太郎 and 花子 come out as proper nouns, while 日本 and 語
    // between them keep the infos they had.
    EXPECT_EQ(tokens_of(t, u"\u5C71\u7530\u592A\u90CE\u65E5\u672C\u8A9E\u82B1\u5B50"),
              "山田太郎/山田太郎;NP|ROOT 日本/日本;N|ROOT 語/語;SFX|ROOT 花子/花子;NP|ROOT");
    // Comes last, as d was obtained from this tokenizer.
    t->slots.rm(t, 0);
}

TEST_F(JUserDicTest, AListedWordKeepsOneEntry)
{
    // 日本 is a noun already, 東京 a proper noun already, 花子 is listed twice.
    const std::string list = std::string(kNihon) + "\n" + kTokyo + "\n" + kHanako + "\n" + kHanako + "\n";
    ASSERT_EQ(build(list), 1);
    u_tokenizer_o *t = load_u_tokenizer_o(path("out.tok").c_str());
    ASSERT_NE(t, nullptr);
    const j_mdic *d = get_j_mdic_u_tokenizer_o(t);
    // 日本 is the first entry, so its type is 1 + 1. The user list would have made it a proper noun
    // with type 4, but a word already present keeps what it has.
    EXPECT_EQ(type_of(d, u"\u65E5\u672C"), 2);          // its own analysis stays
    EXPECT_EQ(type_of(d, u"\u6771\u4EAC"), 4);
    // The three old words and 花子 once; neither the repeated line nor the two known words add an
    // entry.
    EXPECT_EQ(word_count(d), 4u);
    EXPECT_EQ(tokens_of(t, u"\u65E5\u672C\u82B1\u5B50"), "日本/日本;N|ROOT 花子/花子;NP|ROOT");
    t->slots.rm(t, 0);
}

TEST_F(JUserDicTest, CrlfAndLfListsGiveTheSameFile)
{
    const std::string words[] = {kYamadaTaro, kHanako};
    std::string lf, crlf;
    for (const std::string &w : words) {
        lf += w + "\n";
        crlf += w + "\r\n";
    }
    ASSERT_EQ(build(lf, "lf.tok"), 1);
    // The CRLF list has one blank line more at its end, which must not change the file either.
    ASSERT_EQ(build(crlf + "\r\n", "crlf.tok"), 1);
    const std::string a = read_bytes(path("lf.tok")), b = read_bytes(path("crlf.tok"));
    // Two files that could not be read would also compare equal, so the content is checked first.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Shows that the words really went in and the two outputs are not just copies of the input.
    EXPECT_NE(a, read_bytes(path("in.tok")));
}

TEST_F(JUserDicTest, WithoutWordsTheTokenizerIsWrittenUnchanged)
{
    const std::string in = read_bytes(path("in.tok"));
    // Without a word list neither the character map nor the work directory is needed, so all three
    // may be null. The result is compared byte for byte with the input.
    ASSERT_EQ(build_user_dictionary_japanese_utkzo(path("none.tok").c_str(), nullptr, nullptr, path("in.tok").c_str(),
                                                   nullptr),
              1);
    EXPECT_EQ(read_bytes(path("none.tok")), in);
    // A list of blank lines is still read and processed, and must end in the same bytes as no
    // list.
    ASSERT_EQ(build("\n\r\n\n", "empty.tok"), 1);
    EXPECT_EQ(read_bytes(path("empty.tok")), in);
}

// The input here is a dictionary saved without the tokenizer around it. The builder must accept it
// and still write a file that load_u_tokenizer_o opens as a tokenizer.
TEST_F(JUserDicTest, ABareDictionaryFileComesOutAsATokenizerFile)
{
    j_mdic *d = j_mdic_test::make_j_mdic(kWords);
    ASSERT_NE(d, nullptr);
    // The wrapper now holds the use made above, so releasing it also releases the dictionary and
    // there is no separate rm_j_mdic.
    u_tokenizer_o *bare = jmdic_to_u_tokenizer_o(d);   // takes over our use
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(save_u_tokenizer_o(path("bare.tok").c_str(), bare), 1);
    bare->slots.rm(bare, 0);
    ASSERT_EQ(build_user_dictionary_japanese_utkzo(path("out.tok").c_str(), list("w.txt", kHanako).c_str(),
                                                   path("map.chm").c_str(), path("bare.tok").c_str(), nullptr),
              1);
    const std::string bytes = read_bytes(path("out.tok"));
    ASSERT_GE(bytes.size(), 8u);
    // The two numbers are stored low byte first: 28394847 is 0x01B1455F and appears as 5F 45 B1
    // 01. The length 8 is given so that the comparison does not depend on a closing zero.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x5F\x45\xB1\x01\x54\x70\x0A\x0F", 8));   // 28394847, 252342356
    u_tokenizer_o *t = load_u_tokenizer_o(path("out.tok").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tokens_of(t, u"\u82B1\u5B50\u8A9E"), "花子/花子;NP|ROOT 語/語;SFX|ROOT");
    t->slots.rm(t, 0);
}

// ------------------------------------------------------------------ failures

TEST_F(JUserDicTest, FailuresAreRaisedAndWriteNothing)
{
    // A dictionary whose one info string is not the proper noun, so the build gets as far as
    // looking for the code and fails there.
    ASSERT_TRUE(save_japanese_tokenizer(path("nonp.tok"), {{u"\u65E5\u672C", u"0;N|ROOT"}}));
    // A tokenizer file that loads well but holds another kind of dictionary, to reach the check of
    // the kind and not the one for a missing file.
    u_tokenizer_o *chinese = c_mdic_utkzo_support::cmdic_tokenizer();
    ASSERT_NE(chinese, nullptr);
    ASSERT_EQ(save_u_tokenizer_o(path("chinese.tok").c_str(), chinese), 1);
    chinese->slots.rm(chinese, 0);
    const std::string words = list("words.txt", std::string(kHanako) + "\n");
    struct row {
        std::string list, map, input, work;
        std::string message;
    };
    // Each row starts from working arguments and replaces one, so the message names the step that
    // failed: input, kind of tokenizer, word list, character map, work directory and code number.
    const std::vector<row> rows = {
        {words, path("map.chm"), path("missing.tok"), path("work"), path("missing.tok") + ": cannot open file\n"},
        {words, path("map.chm"), path("chinese.tok"), path("work"),
         "The tokenizer in " + path("chinese.tok") + " is not a Japanese dictionary tokenizer.\n"},
        {path("missing.txt"), path("map.chm"), path("in.tok"), path("work"),
         "Unable to open " + path("missing.txt") + ".\n"},
        {words, path("missing.chm"), path("in.tok"), path("work"), "Unable to open " + path("missing.chm") + "."},
        {words, path("map.chm"), path("in.tok"), path("no/such/dir"),
         "Unable to create a temporary file in the current directory.\n"},
        {words, path("map.chm"), path("nonp.tok"), path("work"), "Couldn't find the code number.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.message);
        // A new recorder for each row, so a message from an earlier row cannot satisfy this one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_user_dictionary_japanese_utkzo(path("out.tok").c_str(), r.list.c_str(), r.map.c_str(),
                                                       r.input.c_str(), r.work.c_str()),
                  0);
        // Any recorded message may match and only its start counts, so further messages or added
        // detail do no harm.
        EXPECT_TRUE(errors.any_starts_with(r.message)) << errors.last();
        EXPECT_FALSE(exists(path("out.tok")));
        // Checked after each row, because a failure late in the build must also take its temporary
        // file away.
        EXPECT_TRUE(entries_of(path("work")).empty());
    }
}

// ------------------------------------------------------------------ the temporary file

TEST_F(JUserDicTest, NothingIsWrittenOutsideTheWorkDirectoryAndItIsLeftEmpty)
{
    ASSERT_EQ(mkdir(path("tmp").c_str(), 0700), 0);
    const char *previous = getenv("TMPDIR");
    // Copied before setenv, because the pointer from getenv need not stay valid once the variable
    // is changed.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TMPDIR", path("tmp").c_str(), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Taken before the link target and the outputs are made, so those names have to be added to
    // the expected set below.
    const std::set<std::string> here = entries_of(cwd), top = entries_of(scratch_.path());
    // A link where the temporary file's name would be is never followed.
    scratch_.write("target.txt", "keep");
    // The link occupies the temporary file's name and points at a file with known content. A
    // builder that opened the name for writing would overwrite that file through the link.
    ASSERT_EQ(symlink(path("target.txt").c_str(), path(std::string("work/") + J_USER_DIC_TEMP_FILE).c_str()), 0);

    EXPECT_EQ(build(std::string(kHanako) + "\n"), 1);
    // The same build with no work directory given. It reads the words.txt that the call before has
    // written.
    EXPECT_EQ(build_user_dictionary_japanese_utkzo(path("default.tok").c_str(), path("words.txt").c_str(),
                                                   path("map.chm").c_str(), path("in.tok").c_str(), nullptr),
              1);
    // Put back before the checks; a variable that was not set is removed again and not left as an
    // empty one.
    if (previous != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_EQ(entries_of(cwd), here);
    // The earlier names and the four files this test accounts for: two outputs, the link target
    // and the word list. Any other new name fails the comparison.
    std::set<std::string> expected = top;
    expected.insert({"out.tok", "default.tok", "target.txt", "words.txt"});
    EXPECT_EQ(entries_of(scratch_.path()), expected);
    // The link itself is the one entry left: it was neither replaced nor removed, and no other
    // file stayed beside it.
    EXPECT_EQ(entries_of(path("work")), std::set<std::string>{J_USER_DIC_TEMP_FILE});
    EXPECT_TRUE(entries_of(path("tmp")).empty());
    // The target still holds its first content, so nothing was written through the link.
    EXPECT_EQ(read_bytes(path("target.txt")), "keep");
    // The choice of work directory has no influence on the result.
    EXPECT_EQ(read_bytes(path("out.tok")), read_bytes(path("default.tok")));
}

// ------------------------------------------------------------------ after the dictionary builder

// A tokenizer file compiled from a word list, then given user words.
class JUserDicAfterBuildTest : public qv_test::ChmapFixture {
  protected:
    static void SetUpTestSuite()
    {
        // A static function of the same name hides the one in the base class, so the base set-up
        // has to be called by hand; otherwise it would not run for this suite.
        qv_test::ChmapFixture::SetUpTestSuite();
        ASSERT_EQ(register_qvcjk_kinds(), 1);
    }
    qv_test::QuietProgress quiet_;
    qv_test::ScratchDir scratch_;
};

// Chains the two builders: the dictionary compiler writes in.tok, and the user dictionary builder
// reads it. Here the position of the proper-noun string is decided by the compiler and not by the
// order of a test list.
TEST_F(JUserDicAfterBuildTest, UserWordsJoinACompiledDictionary)
{
    const std::string map = scratch_.at("map.chm");
    ASSERT_EQ(save_chmap(map.c_str(), full_), 1);
    // Each line gives a form, its base form, a class and a pattern name. The classes come back as
    // NP|ROOT and NC|ROOT in the expected infos below, and the pattern names do not appear there.
    const std::string words = scratch_.write(
        "words.txt", std::string(kTokyo) + ", " + kTokyo + "; NP: pat1\n" + kNihon + ", " + kNihon + "; NC: pat2\n");
    // The compiler is given a path for each of its lists; those this test has no use for are empty
    // files.
    const std::string forms = scratch_.write("forms.txt", "");
    const std::string euc_table = scratch_.write("euc.txt", euc_test::jis0208_table_text());
    const std::string freq = scratch_.write("freq.txt", "");
    const std::string compound = scratch_.write("compound.txt", "");
    const std::string filter = scratch_.write("filter.txt", "");
    const std::string norm = scratch_.write("norm.txt", "");
    const std::string input = scratch_.at("in.tok"), output = scratch_.at("out.tok");
    ASSERT_EQ(build_japanese_utkzo(input.c_str(), words.c_str(), forms.c_str(), map.c_str(), euc_table.c_str(),
                                   freq.c_str(), compound.c_str(), filter.c_str(), norm.c_str(), nullptr, nullptr, 1),
              1);
    // The list has CRLF line ends, so this way through both builders covers them too.
    const std::string users = scratch_.write("users.txt", std::string(kYamadaTaro) + "\r\n" + kHanako + "\r\n");
    ASSERT_EQ(build_user_dictionary_japanese_utkzo(output.c_str(), users.c_str(), map.c_str(), input.c_str(), nullptr),
              1);
    u_tokenizer_o *t = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(t, nullptr);
    // 山田太郎 and 花子 carry the same class as the compiled 東京, while 日本 keeps the NC of its own line.
    EXPECT_EQ(tokens_of(t, u"\u5C71\u7530\u592A\u90CE\u65E5\u672C\u6771\u4EAC\u82B1\u5B50"),
              "山田太郎/山田太郎;NP|ROOT 日本/日本;NC|ROOT 東京/東京;NP|ROOT 花子/花子;NP|ROOT");
    // Released with the tokenizer's own owner number, whatever the loader has set.
    t->slots.rm(t, t->owner);
}

}  // namespace
