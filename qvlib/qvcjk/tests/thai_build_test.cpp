// The Thai tokenizer builders: infos of words and templates, the length check, the reduced
// builder's segmenting and the wrapper into a byte tokenizer file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_build.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

class ThaiBuildTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    // Writes the bytes in binary mode, so "\r\n" and 16-bit text reach the builder unchanged. A
    // failed open is recorded as a test failure, and the path is returned all the same.
    std::string file(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir_.path() + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            p_fclose(f);
        }
        return path;
    }
    // 16-bit text, high byte first.
    static std::string be16(const std::u16string &text)
    {
        // Works on UTF-16 code units: ก (U+0E01) becomes the bytes 0E 01 and "\n" becomes 00 0A.
        std::string out;
        for (char16_t c : text) {
            out.push_back(static_cast<char>(c >> 8));
            out.push_back(static_cast<char>(c & 0xFF));
        }
        return out;
    }
    // The tag is consumed here and read_thai_utkzo goes on from the position after it. A file that
    // doesn't open, is too short for the tag or has another tag gives nullptr; the caller releases
    // a tokenizer it gets with rm_thai_utkzo.
    static thai_utkzo *read_back(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "rb");
        if (f == nullptr)
            return nullptr;
        int32_t tag = 0;
        thai_utkzo *tk = nullptr;
        if (qv_try_read_int32_t(f, &tag) == 1 && tag == static_cast<int32_t>(THAI_UTKZO_TAG))
            tk = read_thai_utkzo(f);
        p_fclose(f);
        return tk;
    }
    // The info string of the word, "" when it is not a dictionary entry.
    static std::string info_of(const thai_utkzo *tk, const std::u16string &word)
    {
        const uint32_t type = isin_ustr_fso(tk->dictionary, reinterpret_cast<const uint16_t *>(word.c_str()));
        // The dictionary stores the info's index plus one, so type 1 means infos entry 0. QV_NONE,
        // 0 and numbers above nb_infos have no info, and testing them first keeps type - 1 in
        // range.
        if (type == QV_NONE || type == 0 || type > static_cast<uint32_t>(tk->nb_infos))
            return "";
        d_string *text = init_d_string(16);
        // The info is copied into a std::string before the d_string that was handed to the lookup
        // is freed.
        const std::string info = get_at_d_strings(text, tk->infos, type - 1);
        free_d_string(text);
        return info;
    }
    // Loads the file through the general u_tokenizer reader and gives the words as "0-1:ผม |
    // 2-5:ครับ", with inclusive character positions. The token is released before the shell
    // because releasing it needs the shell.
    static std::string segment(const std::string &path, const std::u16string &text)
    {
        u_tokenizer_o *shell = load_u_tokenizer_o(path.c_str());
        if (shell == nullptr)
            return "(no tokenizer)";
        utoken *t = get_token_u_tokenizer_o(shell);
        std::string out = thai_support::words_of(shell, t, text);
        rm_token_u_tokenizer_o(shell, t, t->owner);
        rm_u_tokenizer_o(shell, 0);
        return out;
    }

    qv_test::ScratchDir dir_;
    qv_test::QuietProgress quiet_;
};

TEST_F(ThaiBuildTest, TemplatesAndWordsGetTheirPartLengths)
{
    // The list mixes line ends, has an empty line, repeats a compound that the templates also give
    // (กขคงจ) and has one line with a comma. The "\r" must not count as part of ผม, or its info
    // would not be "2".
    const std::string words = file("words.txt", "ผม\r\nสวัสดี\n\nครับ\nกขคงจ\nฐฑ,ฒ\n");
    // A "/" marks a joint between parts: ซฌ/ญฎฏ is entered as ซฌญฎฏ with the info "2/3", the part
    // lengths in characters.
    const std::string templates = file("templ.txt", "ซฌ/ญฎฏ\nกข/คงจ\nฉ,ช/ซ\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string out = dir_.path() + "/thai.utkzo";
    ASSERT_EQ(build_utf8_thai_utkzo(out.c_str(), words.c_str(), marks.c_str(), templates.c_str(),
                                    dir_.path().c_str(), nullptr),
              1);
    thai_utkzo *tk = read_back(out);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(info_of(tk, u"ซฌญฎฏ"), "2/3");
    EXPECT_EQ(info_of(tk, u"สวัสดี"), "6");
    EXPECT_EQ(info_of(tk, u"ผม"), "2");
    // Listed as word and as template: the info that sorts first.
    EXPECT_EQ(info_of(tk, u"กขคงจ"), "2/3");
    // Lines with a comma are ignored in both lists.
    EXPECT_EQ(info_of(tk, u"ฐฑ"), "");
    EXPECT_EQ(info_of(tk, u"ฐฑ,ฒ"), "");
    EXPECT_EQ(info_of(tk, u"ฉ,ชซ"), "");
    rm_thai_utkzo(tk, 0);
    // The intermediate files stay in the caller's directory.
    for (const char *name : {"dic-templ.txt", "dic-templ-sort.txt", "pre-dicnum.txt", "dicnum.txt", "punc-uni.txt"})
        EXPECT_EQ(access((dir_.path() + "/" + name).c_str(), F_OK), 0) << name;
    // A compound's parts stay one word where their joint is not a valid word end and start.
    EXPECT_EQ(segment(out, u"ผมสวัสดีครับซฌญฎฏ"), "0-1:ผม | 2-7:สวัสดี | 8-11:ครับ | 12-16:ซฌญฎฏ");
}

TEST_F(ThaiBuildTest, WithoutAWorkingDirectoryNothingStaysBehind)
{
    const std::string words = file("words.txt", "ผม\nครับ\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string out = dir_.path() + "/thai.utkzo";
    ASSERT_EQ(build_utf8_thai_utkzo(out.c_str(), words.c_str(), marks.c_str(), nullptr, nullptr, nullptr), 1);
    // The path is relative, so this looks in the test's current directory for one of the
    // intermediate files that a build with a working directory leaves there.
    EXPECT_EQ(access("dicnum.txt", F_OK), -1);
    EXPECT_EQ(segment(out, u"ผมครับ"), "0-1:ผม | 2-5:ครับ");
}

// The words of hunspell-th's list (count line and affix flags cut) that start with one of
// the characters of starts: enough to compete with each other for the longest match.
std::vector<std::string> hunspell_thai_words(const std::u16string &starts)
{
    std::vector<std::string> words;
    FILE *in = fopen("/usr/share/hunspell/th_TH.dic", "rb");
    // An empty list stands for a missing dictionary, which the caller turns into a skipped test.
    if (in == nullptr)
        return words;
    std::vector<std::string> firsts;
    // The starts are turned into UTF-8 because the lines are compared as bytes. Each Thai
    // character takes three bytes, so the prefix test below matches whole characters.
    for (char16_t c : starts)
        firsts.push_back(j_mdic_test::utf8_of(std::u16string(1, c)));
    char line[1024];
    // The first line of a hunspell .dic file holds the number of entries, not a word, so it is
    // dropped whatever it contains.
    bool count_line = true;
    while (fgets(line, sizeof line, in) != nullptr) {
        std::string word(line);
        // Cuts at the first "/", "\r" or "\n", whichever comes first: "กิน/A" becomes "กิน". A
        // line with none of them stays whole.
        word.resize(word.find_first_of("/\r\n") == std::string::npos ? word.size() : word.find_first_of("/\r\n"));
        if (count_line || word.empty()) {
            count_line = false;
            continue;
        }
        for (const std::string &f : firsts)
            if (word.compare(0, f.size(), f) == 0) {
                words.push_back(word);
                // One matching start is enough; going on would list the word twice if starts
                // repeated a character.
                break;
            }
    }
    p_fclose(in);
    return words;
}

TEST_F(ThaiBuildTest, HunspellThaiWordsSegmentBackIntoThoseWords)
{
    const std::vector<std::u16string> sentence = {u"ผม", u"รัก", u"ภาษาไทย", u"แมว", u"กิน", u"ปลา"};
    // ฮ starts listed words, none of which is a prefix of ฮฮฮ.
    std::u16string starts = u"ฮ", text;
    for (const auto &w : sentence) {
        // Taking the first character of each sentence word brings in the other listed words that
        // begin alike, so the segmenter has to choose between them.
        starts.push_back(w[0]);
        text += w;
    }
    const std::vector<std::string> listed = hunspell_thai_words(starts);
    if (listed.empty())
        GTEST_SKIP() << "/usr/share/hunspell/th_TH.dic missing (Debian package hunspell-th)";
    std::string list;
    for (const std::string &w : listed)
        list += w + "\n";
    const std::string words = file("words.txt", list);
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string out = dir_.path() + "/thai.utkzo";
    ASSERT_EQ(build_utf8_thai_utkzo(out.c_str(), words.c_str(), marks.c_str(), nullptr, dir_.path().c_str(), nullptr),
              1);
    std::string expected;
    size_t at = 0;
    for (const auto &w : sentence) {
        if (!expected.empty())
            expected += " | ";
        // Positions count UTF-16 units and the end is inclusive. With lengths 2, 3, 7, 3, 3 and 3
        // the words lie at 0-1, 2-4, 5-11, 12-14, 15-17 and 18-20.
        expected += std::to_string(at) + "-" + std::to_string(at + w.size() - 1) + ":" + j_mdic_test::utf8_of(w);
        at += w.size();
    }
    EXPECT_EQ(segment(out, text), expected);
    // Words absent from the list: a Latin run and a Thai run no listed word starts with.
    EXPECT_EQ(segment(out, u"ผมabcรักฮฮฮ"), "0-1:ผม | 2-4:abc | 5-7:รัก | 8-10:ฮฮฮ");
    // Here the unknown run stands between two listed words: it must end where กิน begins and not
    // swallow it.
    EXPECT_EQ(segment(out, u"แมวฮฮฮกินปลา"), "0-2:แมว | 3-5:ฮฮฮ | 6-8:กิน | 9-11:ปลา");
}

// A "/" inside a character's UTF-8 bytes gives parts that do not add up to the compound;
// empty parts are no parts. Either way the file must load: its reader refuses a part of
// length 0 or below.
TEST_F(ThaiBuildTest, TheBuilderDropsATemplateWhosePartsDoNotAddUp)
{
    // Without its slashes the first line reads กขค, since E0 B8 84 is the UTF-8 form of ค, but the
    // cut pieces do not sum to 3 characters. The third line has an empty part at the start, in the
    // middle and at the end, and still has to give "2/3".
    const std::string templates = file("templ.txt", "กข/\xE0\xB8/\x84\nงจ/ฉ\n/ซฌ//ญฎฏ/\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string out = dir_.path() + "/thai.utkzo";
    qv_test::ErrorRecorder errors;
    // The word list may be null when templates are given. The build succeeds although one template
    // is dropped.
    ASSERT_EQ(build_utf8_thai_utkzo(out.c_str(), nullptr, marks.c_str(), templates.c_str(), dir_.path().c_str(),
                                    nullptr),
              1);
    // The bad template is the one line that raises a message; the empty parts are passed over
    // silently.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "length mismatch\n");
    thai_utkzo *tk = read_back(out);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(info_of(tk, u"กขค"), "");
    EXPECT_EQ(info_of(tk, u"งจฉ"), "2/1");
    EXPECT_EQ(info_of(tk, u"ซฌญฎฏ"), "2/3");
    rm_thai_utkzo(tk, 0);
}

TEST_F(ThaiBuildTest, ALinkPlantedInTheWorkingDirectoryIsNotFollowed)
{
    const std::string words = file("words.txt", "ผม\nครับ\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string victim = file("victim.txt", "keep");
    const std::string work = dir_.path() + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    // The link carries the name of an intermediate file, so the builder meets it when it comes to
    // create dicnum.txt.
    ASSERT_EQ(symlink(victim.c_str(), (work + "/dicnum.txt").c_str()), 0);
    const std::string out = dir_.path() + "/thai.utkzo";
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_utf8_thai_utkzo(out.c_str(), words.c_str(), marks.c_str(), nullptr, work.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), "can't open working directory");
    FILE *f = fopen(victim.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char kept[8] = {};
    // Exactly the 4 original bytes must come back. The zeroed 8-byte buffer leaves a terminator
    // after them for the string comparison.
    EXPECT_EQ(fread(kept, 1, sizeof kept, f), 4u);
    p_fclose(f);
    EXPECT_STREQ(kept, "keep");
    EXPECT_EQ(access(out.c_str(), F_OK), -1);
}

TEST_F(ThaiBuildTest, TheLengthCheckDropsEntriesThatDoNotAddUp)
{
    d_strings *infos = init_d_strings(4);
    ASSERT_NE(infos, nullptr);
    // The number after the comma in a line is a zero-based index into these infos: 0 asks for 2 +
    // 3 = 5 characters and 1 asks for 4.
    d_strings_add_str(infos, "2/3");
    d_strings_add_str(infos, "4");
    struct row {
        std::u16string lines;
        int result;
        std::u16string kept;
        const char *raised;
    };
    // A length mismatch drops that line alone and the result stays 1: กขค has 3 characters where
    // info 1 wants 4, yet the lines after it are still copied. A missing comma or a bad tag ends
    // the copy with 0, leaving the lines already written. With two infos, tag 9 is out of range,
    // while "1x" and an empty tag are not numbers.
    const std::vector<row> rows = {
        {u"กขคงจ,0\nกขค,1\nกขคงจ,0\nกขคง,1\n", 1, u"กขคงจ,0\nกขคง,1\n", "length mismatch\n"},
        {u"กขคงจ,0\nกขค\n", 0, u"กขคงจ,0\n", "Missing comma\n"},
        {u"กขคง,9\n", 0, u"", "Wrong tag\n"},
        {u"กขคง,1x\n", 0, u"", "Wrong tag\n"},
        {u"กขคง,\n", 0, u"", "Wrong tag\n"},
    };
    for (const row &r : rows) {
        FILE *in = tmpfile();
        FILE *out = tmpfile();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        const std::string bytes = be16(r.lines);
        fwrite(bytes.data(), 1, bytes.size(), in);
        rewind(in);
        // A recorder for each row keeps last() from showing the message of the row before.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(check_lengths_thai_build(in, out, infos), r.result) << bytes;
        EXPECT_EQ(errors.last(), r.raised);
        // The output position after the copy is the number of bytes written, so it has to be taken
        // before the rewind.
        std::string kept(static_cast<size_t>(ftell(out)), '\0');
        rewind(out);
        EXPECT_EQ(fread(kept.data(), 1, kept.size(), out), kept.size());
        EXPECT_EQ(kept, be16(r.kept));
        p_fclose(in);
        p_fclose(out);
    }
    // The copy reports every refused write.
    const std::string lines = be16(u"กขคงจ,0\nกขคง,1\n");
    qv_test::run_write_failure_loop([&](FILE *out) {
        // The copy reads its input to the end, so each run of the loop needs a fresh input file.
        FILE *in = tmpfile();
        if (in == nullptr)
            return false;
        fwrite(lines.data(), 1, lines.size(), in);
        rewind(in);
        const bool ok = check_lengths_thai_build(in, out, infos) == 1;
        p_fclose(in);
        return ok;
    });
    rm_d_strings(infos, 0);
}

TEST_F(ThaiBuildTest, MissingInputsAreErrorsAndWriteNothing)
{
    const std::string words = file("words.txt", "ผม\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string missing = dir_.path() + "/none.txt";
    const std::string out = dir_.path() + "/thai.utkzo";
    const std::string work = dir_.path();
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_utf8_thai_utkzo(out.c_str(), words.c_str(), marks.c_str(), missing.c_str(), work.c_str(),
                                        nullptr),
                  0);
        EXPECT_EQ(errors.last(), "Cannot open template file\n");
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_utf8_thai_utkzo(out.c_str(), missing.c_str(), marks.c_str(), nullptr, work.c_str(), nullptr),
                  0);
        // The word list and the templates share this message, so the text does not tell which of
        // them was missing.
        EXPECT_EQ(errors.last(), "Cannot open template file\n");
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_utf8_thai_utkzo(out.c_str(), words.c_str(), missing.c_str(), nullptr, work.c_str(), nullptr),
                  0);
        EXPECT_EQ(errors.last(), "I can't open the file " + missing + ".\n");
    }
    {
        qv_test::ErrorRecorder errors;
        // The inputs are all good here; the output fails because its directory does not exist.
        const std::string bad = dir_.path() + "/no/such/dir.utkzo";
        EXPECT_EQ(build_utf8_thai_utkzo(bad.c_str(), words.c_str(), marks.c_str(), nullptr, work.c_str(), nullptr), 0);
        EXPECT_EQ(errors.last(), "Can't open file: " + bad + "\n");
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_thai_utkzo(out.c_str(), nullptr, marks.c_str()), 0);
        EXPECT_EQ(errors.last(), "punc and dictinoary are requiered to build thai dicitonary");
        EXPECT_EQ(build_thai_utkzo(out.c_str(), missing.c_str(), marks.c_str()), 0);
        EXPECT_EQ(errors.last(), "I can't open the file " + missing + ".\n");
    }
    // Except for the build with the bad path, each build above was aimed at out, so one check at
    // the end covers them.
    EXPECT_EQ(access(out.c_str(), F_OK), -1);
}

// A list that opens but does not read (a directory) fails the build instead of building
// from what came before the error.
TEST_F(ThaiBuildTest, AListThatDoesNotReadFailsTheBuild)
{
    const std::string words = file("words.txt", "ผม\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string folder = dir_.path() + "/folder";
    // On Linux a directory can be opened for reading and the first read then fails, which gets
    // past the builder's open checks and reaches its read checks.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string out = dir_.path() + "/thai.utkzo";
    // Each row puts the directory in the place of one input and leaves the others good; the last
    // one tries it as the template list.
    struct row {
        const char *word_list, *punctuation, *templates;
    } rows[] = {{folder.c_str(), marks.c_str(), nullptr},
                {words.c_str(), folder.c_str(), nullptr},
                {words.c_str(), marks.c_str(), folder.c_str()}};
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_utf8_thai_utkzo(out.c_str(), r.word_list, r.punctuation, r.templates, nullptr, nullptr), 0);
        EXPECT_EQ(errors.last(), "Unable to read " + folder + ".\n");
        EXPECT_EQ(access(out.c_str(), F_OK), -1);
    }
}

TEST_F(ThaiBuildTest, TheReducedBuilderSegmentsIntoItsWords)
{
    // This builder takes its lists as 16-bit text, high byte first, and has no template list, so
    // the info of a word is its whole length.
    const std::string words = file("words16.txt", be16(u"ผม\nสวัสดี\nครับ\n"));
    const std::string marks = file("punc16.txt", be16(u"ฯ\n"));
    const std::string out = dir_.path() + "/reduced.utkzo";
    ASSERT_EQ(build_thai_utkzo(out.c_str(), words.c_str(), marks.c_str()), 1);
    thai_utkzo *tk = read_back(out);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(info_of(tk, u"สวัสดี"), "6");
    rm_thai_utkzo(tk, 0);
    EXPECT_EQ(segment(out, u"ผมสวัสดีครับ"), "0-1:ผม | 2-7:สวัสดี | 8-11:ครับ");
}

TEST_F(ThaiBuildTest, TheWrapperWritesAByteTokenizerFile)
{
    const std::string words = file("words.txt", "ผม\nครับ\n");
    const std::string marks = file("punc.txt", "ฯ\n");
    const std::string thai = dir_.path() + "/thai.utkzo";
    ASSERT_EQ(build_utf8_thai_utkzo(thai.c_str(), words.c_str(), marks.c_str(), nullptr, nullptr, nullptr), 1);
    chmap *map = chinese_tkzo_support::small_chmap();
    ASSERT_NE(map, nullptr);
    const std::string out = dir_.path() + "/thai.tkzo";
    ASSERT_EQ(build_thai_tkzo_from_utkzo(out.c_str(), thai.c_str(), map), 1);
    {
        // The tokenizer-file header (first word 0, its type), then the Chinese kind's tag.
        FILE *f = fopen(out.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Starting from -1 keeps a word that was not read from passing as the expected 0.
        int32_t head[3] = {-1, -1, -1};
        for (int32_t &v : head)
            EXPECT_EQ(qv_try_read_int32_t(f, &v), 1);
        p_fclose(f);
        EXPECT_EQ(head[0], 0);
        EXPECT_EQ(head[1], 8872393);
        EXPECT_EQ(head[2], 544590807);
    }
    tokenizer_o *tk = universal_load_tokenizer_o(out.c_str());
    ASSERT_NE(tk, nullptr);
    // UTF-8 text, cut by the wrapped Thai tokenizer.
    EXPECT_EQ(chinese_tkzo_support::tokens_of(tk, "ผมครับ"), "0-5:ผม | 6-17:ครับ");
    rm_tokenizer_o(tk, 0);
    {
        qv_test::ErrorRecorder errors;
        const std::string bad = dir_.path() + "/no/such/dir.tkzo";
        // The Thai file and the map are the ones that worked above, so the failure comes from the
        // output path alone.
        EXPECT_EQ(build_thai_tkzo_from_utkzo(bad.c_str(), thai.c_str(), map), 0);
        EXPECT_EQ(errors.last(), "Can't open tkzo to write\n");
    }
    // The map stays with the test through both wrapper calls, the failed one included, and is
    // released here.
    rm_chmap(map, 0);
}

}  // namespace
