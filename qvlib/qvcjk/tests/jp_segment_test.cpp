// The greedy segmenter: dictionary words against Latin-1 and katakana runs, single unmatched
// characters, the accessors and info texts; the file segmenter over a UCS-2 file with the
// dictionary taken from the working directory.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/jp_segment.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Word {
    int32_t length, info, start, end;
    bool operator==(const Word &) const = default;
};

void PrintTo(const Word &w, std::ostream *os)
{
    *os << "{" << w.length << "," << w.info << "," << w.start << "," << w.end << "}";
}

std::u16string text_of(const d_ustring *s)
{
    const uint16_t *u = get_buff_d_ustring(s);
    return std::u16string(u, u + last_c_d_ustring(s));
}

class JpSegmentTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }   // the dictionary reads its automaton
    void SetUp() override
    {
        // Entry i ends on state type i + 2.
        dic_ = j_mdic_test::make_j_mdic({
            {u"日本", u"0;noun,0;name"},   // 2
            {u"abcd", u"0;latin"},         // 3
            {u"ab", u"0;short"},           // 4
            {u"カタ", u"0;kata"},           // 5
            {u"カタカナ語", u"2;mixed"},     // 6
        });
        ASSERT_NE(dic_, nullptr);
        words_ = init_dl_tab(8);
    }
    void TearDown() override
    {
        free_dl_tab(words_);
        rm_j_mdic(dic_);
    }
    std::vector<Word> segment(const std::u16string &text)
    {
        const uint32_t n = j_segment_ustring(words_, reinterpret_cast<const uint16_t *>(text.c_str()), dic_);
        std::vector<Word> result;
        for (uint32_t i = 0; i < n; i++)
            result.push_back({get_wdlen_j_segment_ustring(words_, i), get_wdinfo_j_segment_ustring(words_, i),
                              get_wdspos_j_segment_ustring(words_, i), get_wdepos_j_segment_ustring(words_, i)});
        return result;
    }
    j_mdic *dic_ = nullptr;
    dl_tab *words_ = nullptr;
};

TEST_F(JpSegmentTest, LongestMatchesAgainstRuns)
{
    struct Case {
        std::u16string text;
        std::vector<Word> want;
    };
    const Case cases[] = {
        {u"Hello", {{5, 0, 0, 4}}},                               // Latin letters only: one word
        {u"abcd", {{4, 3, 0, 3}}},                                // a word as long as the run wins
        {u"abc", {{3, 0, 0, 2}}},                                 // a longer run beats "ab"
        {u"ab日本", {{2, 4, 0, 1}, {2, 2, 2, 3}}},
        {u"日本語", {{2, 2, 0, 1}, {1, 0, 2, 2}}},                  // an unmatched character alone
        {u"カタカナ", {{4, 0, 0, 3}}},                              // a katakana run beats "カタ"
        {u"カタ・カ", {{2, 5, 0, 1}, {1, 0, 2, 2}, {1, 0, 3, 3}}},   // the middle dot breaks the run
        {u"カタカナ語", {{5, 6, 0, 4}}},
        {u"é x", {{3, 0, 0, 2}}},                                  // Latin-1 belongs to the run
        {u"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(j_mdic_test::utf8_of(c.text));
        EXPECT_EQ(segment(c.text), c.want);
    }
    EXPECT_EQ(j_segment_ustring(words_, reinterpret_cast<const uint16_t *>(u"ab"), nullptr), 0u);
    EXPECT_EQ(get_wdlen_j_segment_ustring(words_, 1000), 0);
}

TEST_F(JpSegmentTest, WordTextsAndInfoTexts)
{
    const std::u16string text = u"日本語カタカナ語";
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    ASSERT_EQ(j_segment_ustring(words_, units, dic_), 3u);
    const std::u16string want_words[] = {u"日本", u"語", u"カタカナ語"};
    const std::u16string want_infos[] = {u"日本;noun 日本;name", u"UNKN", u"カタカ;mixed"};
    for (uint32_t n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        d_ustring *out = init_d_ustring(4);
        d_ustring_add_char(out, '>');   // both append
        EXPECT_EQ(get_wdstr_j_segment_ustring(out, units, words_, n), 1);
        EXPECT_EQ(text_of(out), u">" + want_words[n]);
        clear_d_ustring(out);
        EXPECT_EQ(get_wddicinfo_j_segment_ustring(out, units, words_, n, dic_), 1);
        EXPECT_EQ(text_of(out), want_infos[n]);
        free_d_ustring(out);
    }
}

// A list made of a longer text gives nothing for the words past the shorter one's end,
// and never reads beyond it.
TEST_F(JpSegmentTest, AWordPastTheTextGivesNothing)
{
    const std::u16string longer = u"日本語カタカナ語";
    ASSERT_EQ(j_segment_ustring(words_, reinterpret_cast<const uint16_t *>(longer.c_str()), dic_), 3u);
    const std::vector<uint16_t> shorter = {u'日', u'本', 0};   // exactly its own units
    d_ustring *out = init_d_ustring(4);
    EXPECT_EQ(get_wdstr_j_segment_ustring(out, shorter.data(), words_, 0), 1);
    EXPECT_EQ(text_of(out), u"日本");
    clear_d_ustring(out);
    for (uint32_t n : {1u, 2u}) {   // at the 0 unit, and past it
        SCOPED_TRACE(n);
        EXPECT_EQ(get_wdstr_j_segment_ustring(out, shorter.data(), words_, n), 0);
        EXPECT_EQ(get_wddicinfo_j_segment_ustring(out, shorter.data(), words_, n, dic_), 0);
    }
    EXPECT_EQ(last_c_d_ustring(out), 0u);
    free_d_ustring(out);
}

// UCS-2 bytes, high byte first.
std::string ucs2_big_endian(const std::u16string &text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// Runs the file segmenter with the working directory at dir, and back.
int segment_in(const std::string &dir, d_ustring *out, const std::string &bytes)
{
    char back[4096];
    if (getcwd(back, sizeof back) == nullptr || chdir(dir.c_str()) != 0)
        return -1;
    FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    const int ok = jp_segment_uni_file(out, in);
    fclose(in);
    EXPECT_EQ(chdir(back), 0);
    return ok;
}

TEST_F(JpSegmentTest, TheFileSegmenterTakesItsDictionaryFromTheWorkingDirectory)
{
    qv_test::ScratchDir dir;
    const std::string bytes = ucs2_big_endian(u"日本語\n\nabc\n");
    d_ustring *out = init_d_ustring(8);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(segment_in(dir.path(), out, bytes), 0);
        EXPECT_EQ(errors.last(), "Unable to open jm.jmd.");
    }
    FILE *file = fopen((dir.path() + "/jm.jmd").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(write_file_type(file, J_MDIC_DISK_HEADER, J_MDIC_FILE_TYPE), 1);
    ASSERT_EQ(write_j_mdic(file, dic_), 1);
    p_fclose(file);

    clear_d_ustring(out);
    EXPECT_EQ(segment_in(dir.path(), out, bytes), 1);
    EXPECT_EQ(text_of(out), u"日本\n日本;noun 日本;name\n語\nUNKN\nabc\nUNKN\n");
    EXPECT_EQ(get_buff_d_ustring(out)[last_c_d_ustring(out)], 0);

    // A little-endian file announced by its mark.
    clear_d_ustring(out);
    const std::string little("\xFF\xFE" "a\0b\0\n\0\0\0\n\0", 12);   // then a line of a 0 unit
    EXPECT_EQ(segment_in(dir.path(), out, little), 1);
    EXPECT_EQ(text_of(out), u"ab\nab;short\n");
    free_d_ustring(out);
}

// Every refused allocation ends the file segmenter with 0 or with the whole output, and
// nothing leaks; a line longer than the line buffer's first size is never segmented cut.
TEST_F(JpSegmentTest, TheFileSegmenterSurvivesEveryFailedAllocation)
{
    const std::string bytes = ucs2_big_endian(u"日本語カタカナabc\n" + std::u16string(300, u'カ') + u"語\nab日本\n" +
                                              std::u16string(200, u'語'));
    auto run = [&](d_ustring *out) {
        FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
        const int ok = jp_segment_uni_file_with_j_mdic(out, in, dic_);
        fclose(in);
        return ok;
    };
    d_ustring *whole = init_d_ustring(8);
    ASSERT_EQ(run(whole), 1);
    const std::u16string want = text_of(whole);
    free_d_ustring(whole);
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        d_ustring *out = init_d_ustring(8);
        ASSERT_NE(out, nullptr);
        bool failed;
        int ok;
        {
            qv_test::FailNthAllocation fail(n);
            ok = run(out);
            failed = fail.failed();
        }
        if (ok == 1) {
            EXPECT_TRUE(text_of(out) == want);   // not printed: the text is long
        }
        free_d_ustring(out);
        if (!failed)
            break;
    }
}

}  // namespace
