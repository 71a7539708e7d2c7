// The Japanese dictionary builder over a small word list: every intermediate file's text and
// order, the tokenizer file it ends with (loaded and segmenting a sentence of the list's
// words), and the errors of missing and malformed inputs and of a private work directory.
#include "qvcjk/japanese/j_dic_build.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_build_support.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/euc_charmap_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

// EUC-JP bytes of UTF-8 text (glibc's converter; the fixtures hold only JIS X 0208 text).
std::string euc(const std::string &utf8)
{
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    // One character in the fixtures takes two or three bytes in UTF-8 and two in EUC-JP, ASCII one
    // in both, so twice the input plus four is more than the conversion can fill.
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    char *to = out.data();
    size_t to_left = out.size();
    // The call moves in and to forward and lowers both counts, so to_left ends as the number of
    // bytes of out that were not used.
    iconv(cd, &in, &in_left, &to, &to_left);
    iconv_close(cd);
    // Cuts the unused tail: 学生 is 6 bytes of UTF-8, out starts with 16, 4 are written, to_left is
    // 12 and the length becomes 4. Without this the padding zeros would end up in the input files
    // and in every comparison.
    out.resize(out.size() - to_left);
    return out;
}

using chinese_build_support::read_file;

// The word list: nouns (one of them under two parts of speech, listed twice and once more
// with another rest), a noun used as a する-verb, an adjective of class AJI, a verb whose
// forms keep a common prefix with the base, headwords spelt unlike their base (one of three
// bytes), and lines without "pat" or without ", " that must stay out.
const char *const kWordList =
    "学生, 学生; NC: pat1\n"
    "学生, 学生; NC: pat1\n"
    "学生, 学生; NP: pat2\n"
    "勉強, 勉強; NV: pat3\n"
    "高い, 高い; AJ:AJI pat4\n"
    "書く, 書く; V:VK5 pat5\n"
    "猫, 猫; NC: xyz\n"
    "犬 犬; NC: pat1\n"
    "たべもの, 食べ物; NC: pat6\n"
    "A型, Ａ型; NC: pat7\n"
    "学生, 学生; NC: pat9\n"
    "\n";

// Each class is a name line, lines of "x,ending;tag" and a closing "$". The ending is put after
// the word's stem and the tag goes behind the part of speech: "x,き;RY" under VK5 turns 書く into 書き
// with V|RY. The ending "stem" adds nothing, so 勉強 itself gets VSN|BS. SURU1 serves the NV noun
// although its word line names no class.
const char *const kForms =
    "SURU1\n"
    "x,stem;BS\n"
    "x,し;RY\n"
    "x,する;KY\n"
    "$\n"
    "AJI\n"
    "x,い;KY\n"
    "x,く;RY\n"
    "$\n"
    "VK5\n"
    "x,く;KY\n"
    "x,き;RY\n"
    "$\n";

// Holds one full set of builder inputs as files, with their paths in members. build() reads those
// members when it is called, so a test makes one input bad by pointing its member elsewhere first.
// GoogleTest makes a new fixture object for each test, so such a change does not reach the next
// one.
class JDicBuildTest : public qv_test::ChmapFixture {
  protected:
    // This static function hides the one of the base fixture, and GoogleTest calls only this one,
    // so the base's has to be called from here.
    static void SetUpTestSuite()
    {
        qv_test::ChmapFixture::SetUpTestSuite();
        ASSERT_EQ(register_qvcjk_kinds(), 1);
    }
    void SetUp() override
    {
        // The builder takes paths and not objects, so the character map, and below it the Latin
        // tokenizer, are saved to files before any build.
        ASSERT_EQ(save_chmap(scratch_.at("map.chm").c_str(), full_), 1);
        euc_table_ = scratch_.write("euc.txt", euc_test::jis0208_table_text());
        tokenizer_o *latin = chinese_utf8_support::english_tokenizer();
        ASSERT_NE(latin, nullptr);
        ASSERT_EQ(save_tokenizer_o(scratch_.at("latin.tok").c_str(), latin), 1);
        // The tokenizer in memory is no longer needed once its file is written; the builds get
        // latin.tok by path.
        rm_tokenizer_o(latin, latin->owner);
        // The word list and the forms are converted to EUC-JP, while the four lists after them are
        // written as the UTF-8 of this source. A new input has to follow the encoding of its kind.
        words_ = scratch_.write("words.txt", euc(kWordList));
        forms_ = scratch_.write("forms.txt", euc(kForms));
        freq_ = scratch_.write("freq.txt", "学生,120\n");
        compound_ = scratch_.write("compound.txt", "勉強,勉/強\n");
        // 猫 is listed here but makes no dictionary entry, because its word line lacks "pat". The
        // filter lookup in the tokenizer test therefore depends on this list alone.
        filter_ = scratch_.write("filter.txt", "猫,000002\n");
        norm_ = scratch_.write("norm.txt", "学生,学生\n");
        // The path has no slash at its end: the J_DIC_ names bring their own leading slash, so the
        // two are simply joined.
        work_ = scratch_.at("work");
        ASSERT_EQ(mkdir(work_.c_str(), 0700), 0);
    }
    // Runs the whole build on the current member paths. work may be null or empty, and the builder
    // then makes a directory of its own. suru is handed on as the last argument, the same switch
    // that jpdic_japanese_utkzo takes.
    int build(const std::string &output, const char *work, int suru = 1)
    {
        qv_test::QuietProgress quiet;
        return build_japanese_utkzo(output.c_str(), words_.c_str(), forms_.c_str(), scratch_.at("map.chm").c_str(),
                                    euc_table_.c_str(), freq_.c_str(), compound_.c_str(), filter_.c_str(),
                                    norm_.c_str(), scratch_.at("latin.tok").c_str(), work, suru);
    }
    std::string work_file(const char *name) const { return read_file(work_ + name); }

    qv_test::ScratchDir scratch_;
    std::string euc_table_, words_, forms_, freq_, compound_, filter_, norm_, work_;
};

std::u16string text_of(const d_ustring *s)
{
    // The length is passed explicitly, so the result does not depend on a terminator in the
    // buffer.
    return std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s));
}

// The words a Unicode tokenizer cuts text into, each "word" or "word=info" when with_info.
std::vector<std::u16string> words_of(u_tokenizer_o *t, const std::u16string &text, bool with_info)
{
    std::vector<std::u16string> out;
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    // The token taken here has to go back through rmToken; the early return below is for the case
    // where there is none to give back.
    utoken *token = t->slots.getToken(t);
    if (token == nullptr)
        return out;
    // end is the index of the word's last unit, not one past it, hence the + 1: 学生 at the start of
    // the text has start 0 and end 1, which makes a length of 2. units points into text, which
    // stays alive for the whole walk.
    for (utoken *u = t->slots.first_token(t, token, units); u != nullptr; u = t->slots.next_token(t, u, units, 0, 0, 0))
        out.push_back(text.substr(u->start, u->end - u->start + 1) + (with_info ? u"=" + text_of(u->info) : u""));
    // Gives back the token from getToken rather than u, which is null once the loop has ended.
    t->slots.rmToken(t, token, 0);
    return out;
}

// Reads four bytes from offset at, lowest byte first, whatever the machine's own byte order: 6A 00
// 00 00 gives 106. A file too short for them gives -1, so the caller's comparison fails instead of
// reading past the end.
int32_t first_int32(const std::string &bytes, size_t at)
{
    if (bytes.size() < at + 4)
        return -1;
    // The bytes pass through uint8_t because a plain char may be signed, and a value from 0x80 up
    // would then set all the higher bits. The top byte is widened to uint32_t because shifting it
    // by 24 could overflow an int.
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

// One build is checked pass by pass, since each intermediate file stays in work_. The form 書き can
// be followed through the table: "書き, 書く; 書く: V|RY" becomes "書き, 1く; V|RY", then "書き 1く;V|RY",
// then the bare analysis "1く;V|RY", which is numbered 7, and the surface ends as "書き,7".
TEST_F(JDicBuildTest, EveryIntermediateFileHoldsItsLinesInTheirOrder)
{
    ASSERT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 1);
    const struct {
        const char *file;
        const char *text;   // UTF-8 here; EUC-JP on disk
    } cases[] = {
        // Malformed and "pat"-less lines are gone; the copy with another rest stays.
        {J_DIC_ADDVERB, "学生, 学生; NC: pat1\n学生, 学生; NP: pat2\n勉強, 勉強; NV: pat3\n高い, 高い; AJ:AJI pat4\n"
                        "書く, 書く; V:VK5 pat5\nたべもの, 食べ物; NC: pat6\nA型, Ａ型; NC: pat7\n学生, 学生; NC: pat9\n"},
        {J_DIC_MKCONJNV, "学生, 学生; 学生: NC|ROOT\n学生, 学生; 学生: NP|ROOT\n勉強, 勉強; 勉強: NV|ROOT\n"
                         "勉強, 勉強; 勉強: VSN|BS\n勉強し, 勉強; 勉強: VSN|RY\n勉強する, 勉強; 勉強: VSN|KY\n"
                         "高い, 高い; 高い: AJ|KY\n高く, 高い; 高い: AJ|RY\n高さ, 高い; 高い: NC|AJG\n"
                         "書く, 書く; 書く: V|KY\n書き, 書く; 書く: V|RY\nたべもの, 食べ物; 食べ物: NC|ROOT\n"
                         "A型, Ａ型; Ａ型: NC|ROOT\n学生, 学生; 学生: NC|ROOT\n"},
        // Surface equal to the form's base: "0" and a final "|"; the whole surface replaced
        // for a ROOT of another base; "1.5" for three bytes.
        {J_DIC_JPDIC, "学生, 0; NC|ROOT\n学生, 0; NP|ROOT\n勉強, 0; NV|ROOT\n勉強, 2; VSN|BS\n勉強し, 1; VSN|RY\n"
                      "勉強する, 2; VSN|KY\n高い, 0; AJ|KY|\n高く, 1い; AJ|RY\n高さ, 1い; NC|AJG\n書く, 0; V|KY|\n"
                      "書き, 1く; V|RY\nたべもの, 4食べ物; NC|ROOT\nA型, 1.5Ａ型; NC|ROOT\n学生, 0; NC|ROOT\n"},
        // The repeated line once, after the others.
        {J_DIC_UNIQ_JPDIC, "学生, 0; NP|ROOT\n勉強, 0; NV|ROOT\n勉強, 2; VSN|BS\n勉強し, 1; VSN|RY\n"
                           "勉強する, 2; VSN|KY\n高い, 0; AJ|KY|\n高く, 1い; AJ|RY\n高さ, 1い; NC|AJG\n書く, 0; V|KY|\n"
                           "書き, 1く; V|RY\nたべもの, 4食べ物; NC|ROOT\nA型, 1.5Ａ型; NC|ROOT\n学生, 0; NC|ROOT\n"},
        // Surfaces met once first, then each repeated surface's lines together.
        {J_DIC_CLUSTER_JPDIC, "勉強し, 1; VSN|RY\n勉強する, 2; VSN|KY\n高い, 0; AJ|KY|\n高く, 1い; AJ|RY\n"
                              "高さ, 1い; NC|AJG\n書く, 0; V|KY|\n書き, 1く; V|RY\nたべもの, 4食べ物; NC|ROOT\n"
                              "A型, 1.5Ａ型; NC|ROOT\n学生, 0; NP|ROOT\n学生, 0; NC|ROOT\n勉強, 0; NV|ROOT\n"
                              "勉強, 2; VSN|BS\n"},
        {J_DIC_UNIQ_ENTRY, "勉強し 1;VSN|RY\n勉強する 2;VSN|KY\n高い 0;AJ|KY|\n高く 1い;AJ|RY\n高さ 1い;NC|AJG\n"
                           "書く 0;V|KY|\n書き 1く;V|RY\nたべもの 4食べ物;NC|ROOT\nA型 1.5Ａ型;NC|ROOT\n"
                           "学生 0;NP|ROOT,0;NC|ROOT\n勉強 0;NV|ROOT,2;VSN|BS\n"},
        {J_DIC_AWK, "1;VSN|RY\n2;VSN|KY\n0;AJ|KY|\n1い;AJ|RY\n1い;NC|AJG\n0;V|KY|\n1く;V|RY\n4食べ物;NC|ROOT\n"
                    "1.5Ａ型;NC|ROOT\n0;NP|ROOT,0;NC|ROOT\n0;NV|ROOT,2;VSN|BS\n"},
        {J_DIC_INFOTYPE, "1;VSN|RY\n2;VSN|KY\n0;AJ|KY|\n1い;AJ|RY\n1い;NC|AJG\n0;V|KY|\n1く;V|RY\n4食べ物;NC|ROOT\n"
                         "1.5Ａ型;NC|ROOT\n0;NP|ROOT,0;NC|ROOT\n0;NV|ROOT,2;VSN|BS\n"},
        {J_DIC_LINE_NUM, "1 1;VSN|RY\n2 2;VSN|KY\n3 0;AJ|KY|\n4 1い;AJ|RY\n5 1い;NC|AJG\n6 0;V|KY|\n7 1く;V|RY\n"
                         "8 4食べ物;NC|ROOT\n9 1.5Ａ型;NC|ROOT\n10 0;NP|ROOT,0;NC|ROOT\n11 0;NV|ROOT,2;VSN|BS\n"},
        {J_DIC_INF_NUM, "勉強し,1\n勉強する,2\n高い,3\n高く,4\n高さ,5\n書く,6\n書き,7\nたべもの,8\nA型,9\n学生,10\n"
                        "勉強,11\n"},
        {J_DIC_MKCONJNV_SRT, "学生: NC|ROOT 学生, 学生;\n学生: NP|ROOT 学生, 学生;\n学生: NC|ROOT 学生, 学生;\n"
                             "勉強: NV|ROOT 勉強, 勉強;\n勉強: VSN|BS 勉強, 勉強;\n勉強: VSN|RY 勉強し, 勉強;\n"
                             "勉強: VSN|KY 勉強する, 勉強;\n高い: AJ|KY 高い, 高い;\n高い: AJ|RY 高く, 高い;\n"
                             "高い: NC|AJG 高さ, 高い;\n書く: V|KY 書く, 書く;\n書く: V|RY 書き, 書く;\n"
                             "食べ物: NC|ROOT たべもの, 食べ物;\nＡ型: NC|ROOT A型, Ａ型;\n"},
        // A base whose only ROOT surface is itself makes no group; the sort puts Ａ (A3C1)
        // before 食 (BFA9).
        {J_DIC_NORM_PRESORT, "食べ物,たべもの\nＡ型,A型\n"},
        {J_DIC_NORM_EUC, "Ａ型,A型\n食べ物,たべもの\n"},
    };
    // The expected text is converted only here, so the table stays readable while the comparison
    // is made on the bytes on disk. The file name is printed to tell which pass went wrong.
    for (const auto &c : cases)
        EXPECT_EQ(work_file(c.file), euc(c.text)) << c.file;

    // The UCS-2 lines, high byte first.
    const std::string uni = work_file(J_DIC_INF_NUM_UNI);
    ASSERT_GE(uni.size(), 8u);
    // The length 8 is needed because the comma's high byte is zero, and a string built without a
    // length would stop there.
    EXPECT_EQ(uni.substr(0, 8), std::string("\x52\xC9\x5F\x37\x30\x57\x00\x2C", 8));   // 勉強し,
    // The binary files are checked by their first two integers only: a tag they all share, then a
    // type that tells automaton, dictionary and classifier files apart.
    const struct {
        const char *file;
        int32_t type;
    } headers[] = {{J_DIC_FSO, 543}, {J_DIC_DIR_FSO, 543}, {J_DIC_JMD, 252342356}, {J_DIC_FREQ_CL, 20398493},
                   {J_DIC_COMPOUND_CL, 20398493}, {J_DIC_FILTER_CL, 20398493}, {J_DIC_NORMALIZATION_CL, 20398493}};
    for (const auto &h : headers) {
        const std::string bytes = work_file(h.file);
        EXPECT_EQ(first_int32(bytes, 0), 106) << h.file;
        EXPECT_EQ(first_int32(bytes, 4), h.type) << h.file;
    }
}

TEST_F(JDicBuildTest, TheTokenizerFileLoadsAndSegmentsASentenceOfTheListsWords)
{
    const std::string output = scratch_.at("out.tok");
    ASSERT_EQ(build(output, work_.c_str()), 1);
    EXPECT_EQ(first_int32(read_file(output), 0), SPJMDIC_FILE_TAG);
    u_tokenizer_o *t = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(t, nullptr);
    // 勉強 is an entry too, so this result needs the longer 勉強する to win. The words come out as they
    // stand in the text: たべもの, not its base 食べ物.
    const std::vector<std::u16string> expected = {u"学生", u"勉強する", u"高い", u"たべもの"};
    EXPECT_EQ(words_of(t, u"学生勉強する高いたべもの", false), expected);
    // Each word's info is its analyses, expanded against the surface.
    const std::vector<std::u16string> infos = words_of(t, u"学生書き", true);
    // Stops the test here if the cut is wrong, because the lines below index both elements.
    ASSERT_EQ(infos.size(), 2u);
    // 学生 has two analyses, which an earlier pass joined with a comma on one line; both must still
    // be found. Only parts are searched for, so the exact layout of the expanded info is left
    // open.
    EXPECT_NE(infos[0].find(u"NC|ROOT"), std::u16string::npos);
    EXPECT_NE(infos[0].find(u"NP|ROOT"), std::u16string::npos);
    EXPECT_NE(infos[1].find(u"V|RY"), std::u16string::npos);
    // The lists became the dictionary's classifiers, each in its own slot.
    d_ustring *out = init_d_ustring(16);
    ASSERT_NE(out, nullptr);
    // One buffer serves these lookups. A found word returns a nonzero value, 2 for 猫 here, and
    // leaves its info in out; 学生 stands in the normalization list but not in the filter list, so
    // the two lookups give 1 and 0 for the same word.
    EXPECT_EQ(filter_info_utkzo(out, reinterpret_cast<const uint16_t *>(u"猫"), t), 2);
    EXPECT_EQ(text_of(out), u"000002");
    EXPECT_EQ(normalization_info_utkzo(out, reinterpret_cast<const uint16_t *>(u"学生"), t), 1);
    EXPECT_EQ(filter_info_utkzo(out, reinterpret_cast<const uint16_t *>(u"学生"), t), 0);
    // Looks at the dictionary inside t, so these checks come before t is removed; the test does
    // not release d itself.
    const j_mdic *d = get_j_mdic_u_tokenizer_o(t);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->freq, nullptr);
    EXPECT_NE(d->compound, nullptr);
    EXPECT_NE(d->latin_tkzo, nullptr);
    free_d_ustring(out);
    t->slots.rm(t, t->owner);
}

// Runs the one pass on single lines. The number in a result says how much to cut from the end of
// the surface, and the text after it is then added: "1く" turns 書き into 書 and then 書く. It counts
// two bytes as one, so the three bytes of Cけ, left of ABCけ after the common AB, give 1.5.
TEST_F(JDicBuildTest, FormLinesBecomeDictionaryLines)
{
    const struct {
        const char *form;
        int suru;
        const char *line;
    } cases[] = {
        {"学生, 学生; 学生: NC|ROOT", 1, "学生, 0; NC|ROOT"},
        {"たべもの, 食べ物; 食べ物: NC|ROOT", 1, "たべもの, 4食べ物; NC|ROOT"},
        {"A型, Ａ型; Ａ型: NC|ROOT", 1, "A型, 1.5Ａ型; NC|ROOT"},
        {"勉強, 勉強; 勉強: VSN|BS", 1, "勉強, 2; VSN|BS"},
        {"勉強, 勉強する; 勉強: VSN|BS", 0, "勉強, 0; VSN|BS"},
        {"勉強し, 勉強する; 勉強: VSN|RY", 0, "勉強し, 1する; VSN|RY"},
        {"書く, 書く; 書く: V|KY", 1, "書く, 0; V|KY|"},
        {"書き, 書く; 書く: V|RY", 1, "書き, 1く; V|RY"},
        {"見せ, 書く; 書く: V|RY", 1, "見せ, 2書く; V|RY"},      // no common prefix
        {"Aけ, Aく; Aく: V|RY", 1, "Aけ, 1く; V|RY"},            // an odd base: byte by byte
        {"Aかっ, Aい; Aい: AJ|TA", 1, "Aかっ, 2い; AJ|TA"},
        {"ABCけ, ABい; ABい: AJ|RY", 1, "ABCけ, 1.5い; AJ|RY"},  // odd remaining surface
        {"no separators here", 1, nullptr},
    };
    for (const auto &c : cases) {
        // Every round writes the same two names, so the comparison also fails if the pass appends
        // to an existing output instead of replacing it.
        const std::string in = scratch_.write("form.txt", euc(c.form) + "\n");
        const std::string out = scratch_.at("line.txt");
        ASSERT_EQ(jpdic_japanese_utkzo(out.c_str(), in.c_str(), c.suru), 1) << c.form;
        // A null line means that the input is dropped: the pass still returns 1 and its output is
        // empty.
        EXPECT_EQ(read_file(out), c.line != nullptr ? euc(c.line) + "\n" : "") << c.form;
    }
}

// Two repeated keys whose first and last occurrences come in opposite orders tell the
// order of the last occurrence from that of the first; malformed lines drop out.
TEST_F(JDicBuildTest, RepeatedLinesFollowTheOthersInTheOrderOfTheirLastOccurrence)
{
    // In the first case a's line stands first and seventh, b's second and sixth. By first
    // occurrence they would come out as a, b; the expected b, a shows that the last one counts.
    // "a, 1x" shares only the surface with a's line and so counts as a line of its own. In the
    // cluster case q repeats before p does, yet p's group leads because p appeared first.
    const struct {
        const char *name;
        int (*pass)(const char *, const char *);
        const char *input;
        const char *output;
    } cases[] = {
        {"uniq_jpdic", uniq_jpdic_japanese_utkzo,
         "a, 0; X|ROOT\nb, 0; X|ROOT\na, 1x; X|ROOT\nno separator\nc, 0; X|ROOT\nb, 0; X|ROOT\na, 0; X|ROOT\n",
         "a, 1x; X|ROOT\nc, 0; X|ROOT\nb, 0; X|ROOT\na, 0; X|ROOT\n"},
        {"uniq_infotype", uniq_infotype_japanese_utkzo,
         "1;A|B\n2;C|D\nx|y;z\n3;E|F\n2;C|D\n1;A|B\nno analysis\n", "3;E|F\n2;C|D\n1;A|B\n"},
        // The lines of one surface come together in input order; the groups follow the
        // surfaces met once, in the order of their first lines.
        {"cluster_jpdic", cluster_jpdic_japanese_utkzo,
         "p, 0; X|A\nq, 0; X|A\nr, 0; X|A\nq, 1; X|B\np, 1; X|B\nnone\ns, 0; X|A\n",
         "r, 0; X|A\ns, 0; X|A\np, 0; X|A\np, 1; X|B\nq, 0; X|A\nq, 1; X|B\n"},
    };
    for (const auto &c : cases) {
        const std::string in = scratch_.write("lines.txt", c.input);
        const std::string out = scratch_.at("lines_out.txt");
        ASSERT_EQ(c.pass(out.c_str(), in.c_str()), 1) << c.name;
        EXPECT_EQ(read_file(out), c.output) << c.name;
    }
}

TEST_F(JDicBuildTest, EachMissingInputIsAnErrorAndNoTokenizerFileIsWritten)
{
    const std::string missing = scratch_.at("missing");
    // Pointers to the members, so that the assignment in the loop changes what build() reads.
    std::string *inputs[] = {&words_, &forms_, &euc_table_, &freq_, &compound_, &filter_, &norm_};
    for (std::string *input : inputs) {
        // The copy puts the good path back at the end of the round, so that just one input is
        // missing at a time, and it names that input when a check fails.
        const std::string kept = *input;
        *input = missing;
        const std::string output = scratch_.at("out.tok");
        // A new recorder for each round, so the count below cannot be met by an error from an
        // earlier input.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build(output, work_.c_str()), 0) << kept;
        EXPECT_GE(errors.count(), 1u) << kept;
        EXPECT_FALSE(qv_test::exists(output)) << kept;
        *input = kept;
    }
    qv_test::ErrorRecorder errors;
    // The character map and the Latin tokenizer have no member to redirect, so these two cases
    // call the builder directly.
    EXPECT_EQ(build_japanese_utkzo(scratch_.at("out.tok").c_str(), words_.c_str(), forms_.c_str(), missing.c_str(),
                                   euc_table_.c_str(), freq_.c_str(), compound_.c_str(), filter_.c_str(),
                                   norm_.c_str(), scratch_.at("latin.tok").c_str(), work_.c_str(), 1),
              0);
    EXPECT_EQ(build_japanese_utkzo(scratch_.at("out.tok").c_str(), words_.c_str(), forms_.c_str(),
                                   scratch_.at("map.chm").c_str(), euc_table_.c_str(), freq_.c_str(),
                                   compound_.c_str(), filter_.c_str(), norm_.c_str(), missing.c_str(), work_.c_str(), 1),
              0);
    EXPECT_FALSE(qv_test::exists(scratch_.at("out.tok")));
    // The passes that read what an earlier one wrote.
    EXPECT_EQ(inf_num_japanese_utkzo(scratch_.at("x").c_str(), missing.c_str(), work_.c_str()), 0);
    // The recorder already holds the errors of the two builds above, so the message is searched
    // for among all of them.
    EXPECT_TRUE(errors.any_contains("can't open file " + missing));
    EXPECT_EQ(build_jmd_japanese_utkzo(work_.c_str(), scratch_.at("map.chm").c_str(), euc_table_.c_str()), 0);
    EXPECT_EQ(addverb_japanese_utkzo(scratch_.at("x").c_str(), missing.c_str()), 0);
    EXPECT_EQ(errors.last(), "can't open files\n");
}

TEST_F(JDicBuildTest, AMalformedFormsLineIsAnError)
{
    // The SURU1 class is complete and closed by "$"; only the line after it breaks the syntax.
    forms_ = scratch_.write("bad_forms.txt", euc("SURU1\nx,し;RY\n$\nnot a class\n"));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("Incorrect syntax in the cforms file"));
    EXPECT_FALSE(qv_test::exists(scratch_.at("out.tok")));
}

TEST_F(JDicBuildTest, AWordListOfOnlyMalformedLinesBuildsNothingAndSaysSo)
{
    // Each line lacks a different separator: the first has no comma, the second no semicolon and
    // the third no colon.
    words_ = scratch_.write("bad_words.txt", euc("学生 学生; NC: pat1\n学生, 学生 NC: pat1\n学生, 学生; NC pat1\n"));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 0);
    EXPECT_EQ(errors.last(), words_ + ": no line of the word list makes a dictionary entry\n");
    // The first pass kept none of the three lines.
    EXPECT_EQ(work_file(J_DIC_ADDVERB), "");
    EXPECT_FALSE(qv_test::exists(scratch_.at("out.tok")));
}

TEST_F(JDicBuildTest, AFailedWriteIsAnErrorInEveryPass)
{
    // A good build comes first to leave in work_ the input that each later pass reads; only the
    // output is then made to fail.
    ASSERT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 1);
    // This Linux device can be opened, but every write to it fails for lack of space. Output as
    // short as this can sit in a stdio buffer until it is flushed or closed, so a pass has to
    // notice an error at that point too.
    const char *full = "/dev/full";
    const auto in = [this](const char *name) { return work_ + name; };
    // The passes are held as plain function pointers with two arguments. jpdic takes a third, so a
    // lambda without captures, which converts to such a pointer, supplies it.
    const struct {
        const char *name;
        int (*pass)(const char *, const char *);
        std::string input;
    } cases[] = {
        {"addverb", addverb_japanese_utkzo, words_},
        {"jpdic", [](const char *o, const char *i) { return jpdic_japanese_utkzo(o, i, 1); }, in(J_DIC_MKCONJNV)},
        {"uniq_jpdic", uniq_jpdic_japanese_utkzo, in(J_DIC_JPDIC)},
        {"cluster_jpdic", cluster_jpdic_japanese_utkzo, in(J_DIC_UNIQ_JPDIC)},
        {"uniq_entry_jpdic", uniq_entry_jpdic_japanese_utkzo, in(J_DIC_CLUSTER_JPDIC)},
        {"awk", awk_japanese_utkzo, in(J_DIC_UNIQ_ENTRY)},
        {"uniq_infotype", uniq_infotype_japanese_utkzo, in(J_DIC_AWK)},
        {"line_num", line_num_japanese_utkzo, in(J_DIC_INFOTYPE)},
    };
    for (const auto &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(c.pass(full, c.input.c_str()), 0) << c.name;
        EXPECT_TRUE(errors.any_contains("write error")) << c.name;
    }
    qv_test::ErrorRecorder errors;
    // This pass also needs the work directory and so does not fit the table above.
    EXPECT_EQ(inf_num_japanese_utkzo(full, in(J_DIC_LINE_NUM).c_str(), work_.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("write error"));
}

TEST_F(JDicBuildTest, AnUnreadableAutomatonFileIsAnError)
{
    ASSERT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 1);
    // Replaces an automaton file by a bare header: the usual tag 106 (6A) followed by type 1,
    // where the build's automaton files carry 543. The length 8 keeps the zero bytes in the
    // string.
    scratch_.write("work/jpdic02.fso", std::string("\x6A\0\0\0\x01\0\0\0", 8));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_jmd_japanese_utkzo(work_.c_str(), scratch_.at("map.chm").c_str(), euc_table_.c_str()), 0);
    // The message is compared whole, so its spelling and the lack of a newline have to match.
    EXPECT_EQ(errors.last(), "Unknwon file type in dictionary");
}

TEST_F(JDicBuildTest, ATruncatedAutomatonFileIsAnError)
{
    ASSERT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 1);
    // Taken before the loop, which replaces the file in each round.
    const std::string whole = work_file(J_DIC_DIR_FSO);
    ASSERT_GT(whole.size(), 16u);
    // The cuts fall right after the tag and type, four bytes later, in the middle, and one byte
    // before the end, so a loader that checks only the header would still fail some of them. The
    // size check above makes sure that all four are real cuts.
    for (const size_t keep : {size_t{8}, size_t{12}, whole.size() / 2, whole.size() - 1}) {
        // A successful removal proves that this path is the file the build wrote, so the shortened
        // copy takes its place and does not land beside it.
        ASSERT_EQ(remove((work_ + J_DIC_DIR_FSO).c_str()), 0);
        scratch_.write(std::string("work") + J_DIC_DIR_FSO, whole.substr(0, keep));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_jmd_japanese_utkzo(work_.c_str(), scratch_.at("map.chm").c_str(), euc_table_.c_str()), 0)
            << keep;
        EXPECT_GE(errors.count(), 1u) << keep;
    }
}

TEST_F(JDicBuildTest, WithoutAWorkDirectoryTheBuildUsesAPrivateOneAndRemovesIt)
{
    // TMPDIR is pointed at an empty directory of the test's own, where anything the build leaves
    // behind can be seen.
    const std::string tmp = scratch_.at("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    qv_test::EnvGuard env("TMPDIR", tmp.c_str());
    const std::string output = scratch_.at("out.tok");
    ASSERT_EQ(build(output, nullptr), 1);
    EXPECT_TRUE(qv_test::exists(output));
    // rmdir succeeds only on an empty directory, so this is the check for leftovers as well as the
    // removal.
    EXPECT_EQ(rmdir(tmp.c_str()), 0) << "something was left in the temporary directory";
    // The + 1 skips the leading slash of the name, which makes it relative to the current
    // directory.
    EXPECT_FALSE(qv_test::exists(J_DIC_ADDVERB + 1));   // nothing in the current directory
    // And also after a failure.
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    forms_ = scratch_.at("missing");
    qv_test::ErrorRecorder errors;
    // An empty string this time, where the first build passed null.
    EXPECT_EQ(build(scratch_.at("out2.tok"), ""), 0);
    EXPECT_EQ(rmdir(tmp.c_str()), 0);
}

TEST_F(JDicBuildTest, AnIntermediateNameIsNeverFollowedAsALink)
{
    const std::string victim = scratch_.write("victim.txt", "keep\n");
    // The link stands where the jpdic pass puts its output, after the first two passes have
    // written theirs. The build has to fail there rather than write through the link.
    ASSERT_EQ(symlink(victim.c_str(), (work_ + J_DIC_JPDIC).c_str()), 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build(scratch_.at("out.tok"), work_.c_str()), 0);
    EXPECT_EQ(read_file(victim), "keep\n");
    // What was written before is the owner's alone.
    EXPECT_EQ(qv_test::permission_bits(work_ + J_DIC_ADDVERB), 0600);
    EXPECT_EQ(qv_test::permission_bits(work_ + J_DIC_MKCONJNV), 0600);
}

TEST_F(JDicBuildTest, ARebuildInTheSameDirectoryGivesTheSameFiles)
{
    ASSERT_EQ(build(scratch_.at("a.tok"), work_.c_str()), 1);
    // Kept in memory because the second build writes the same name again.
    const std::string first = work_file(J_DIC_INF_NUM);
    ASSERT_EQ(build(scratch_.at("b.tok"), work_.c_str()), 1);
    EXPECT_EQ(work_file(J_DIC_INF_NUM), first);
    // The outputs must agree byte for byte, so anything in the file that varied from run to run,
    // or was carried over from the first build's files, would show here.
    EXPECT_EQ(read_file(scratch_.at("a.tok")), read_file(scratch_.at("b.tok")));
}

}  // namespace
