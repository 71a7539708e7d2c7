// Tagging with the hierarchical Unicode tagger: byte positions in the caller's text, the
// lexicon made from the segmenter's information, noun phrases with titles, the Vietnamese
// segmenter's own tagging and the getters of the dictionary modes.
#include "qvcjk/u_htagger/u_htagger_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/dtagger_result.h"
#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/qv_encoding.h"

namespace {

using u_htagger_test::UHtaggerTest;

struct word_seen {
    std::string word, tag;
    int32_t start, end;
    bool operator==(const word_seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const word_seen &w)
{
    return out << w.word << "/" << w.tag << "@" << w.start << "-" << w.end;
}

std::vector<word_seen> words_of(const u_htagger_result *r)
{
    std::vector<word_seen> seen;
    for (uint32_t i = 0; i < nb_words_u_htagger_result(r); i++) {
        const char *w = get_word_u_htagger_result(r, i);
        const char *t = get_tagname_u_htagger_result(r, i);
        seen.push_back({w != nullptr ? w : "(none)", t != nullptr ? t : "(none)", get_start_u_htagger_result(r, i),
                        get_end_u_htagger_result(r, i)});
    }
    return seen;
}

struct phrase_seen {
    std::string text, root;
    int32_t first_word, last_word, start, end;
    bool operator==(const phrase_seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const phrase_seen &p)
{
    return out << p.text << "[" << p.root << "] words " << p.first_word << "-" << p.last_word << " bytes " << p.start
               << "-" << p.end;
}

std::vector<phrase_seen> phrases_of(const u_htagger_result *r)
{
    std::vector<phrase_seen> seen;
    for (uint32_t i = 0; i < nb_nps_u_htagger_result(r); i++)
        seen.push_back({get_np_u_htagger_result(r, i), get_root_np_u_htagger_result(r, i),
                        get_word_pos_start_u_htagger_result(r, i), get_word_pos_end_u_htagger_result(r, i),
                        get_np_start_u_htagger_result(r, i), get_np_end_u_htagger_result(r, i)});
    return seen;
}

class UHtaggerTagTest : public UHtaggerTest {
  protected:
    void use(u_htagger *t)
    {
        tagger_ = t;
        result_ = init_u_htagger_result(t);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        rm_u_htagger_result(result_, 0);
        rm_u_htagger_engine(engine_, 0);
        rm_u_htagger(tagger_, 0);
        UHtaggerTest::TearDown();
    }
    uint32_t tag(const char *text, int32_t encoding = QV_ENCODING_UTF8)
    {
        return tag_string_u_htagger(result_, text, encoding, tagger_, engine_, nullptr);
    }
    uint32_t extract(const char *text)
    {
        return extract_np_string_u_htagger(result_, text, QV_ENCODING_UTF8, tagger_, engine_, nullptr);
    }

    u_htagger *tagger_ = nullptr;
    u_htagger_result *result_ = nullptr;
    u_htagger_engine *engine_ = init_u_htagger_engine();
};

TEST_F(UHtaggerTagTest, WordPositionsAreBytesOfTheUtf8Input)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE));
    ASSERT_EQ(tag("我读了"), 3u);
    EXPECT_EQ(words_of(result_), (std::vector<word_seen>{{"我", "N", 0, 2}, {"读", "N", 3, 5}, {"了", "N", 6, 8}}));
    // Letters, ideographs and digits mixed, blanks between: each word keeps its own bytes.
    ASSERT_EQ(tag("ab  我12 ,"), 4u);
    EXPECT_EQ(words_of(result_), (std::vector<word_seen>{
                                     {"ab", "ASCII", 0, 1}, {"我", "N", 4, 6}, {"12", "digit", 7, 8}, {",", "ASCII", 10, 10}}));
    d_string *root = init_d_string(10);
    EXPECT_EQ(get_root_u_htagger_result(root, result_, 2), 1);
    EXPECT_STREQ(get_buff_d_string(root), "12");
    free_d_string(root);
    EXPECT_EQ(get_start_u_htagger_result(result_, 4), 0);   // past the words
    EXPECT_EQ(get_word_u_htagger_result(result_, 4), nullptr);
}

TEST_F(UHtaggerTagTest, AnIdeographicSpaceLeavesNoTrace)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE));
    ASSERT_EQ(tag("我\u3000读"), 2u);
    EXPECT_EQ(words_of(result_), (std::vector<word_seen>{{"我", "N", 0, 2}, {"读", "N", 6, 8}}));
}

TEST_F(UHtaggerTagTest, AnEmptyTextChangesNothing)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE));
    ASSERT_EQ(tag("我读"), 2u);
    const auto before = words_of(result_);
    EXPECT_EQ(tag(""), 0u);
    EXPECT_EQ(words_of(result_), before);
}

// A call that fails answers no words, never the words of the text before.
TEST_F(UHtaggerTagTest, AFailedCallLeavesNoWordsOfTheTextBefore)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE));
    ASSERT_EQ(tag("我读"), 2u);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(tag("我读", 987654), 0u);   // no encoding of that number
    EXPECT_EQ(nb_words_u_htagger_result(result_), 0u);
    EXPECT_EQ(get_word_u_htagger_result(result_, 0), nullptr);
}

// Outside UTF-8 the positions are those of the text the pattern tagger saw.
TEST_F(UHtaggerTagTest, OtherEncodingsGivePositionsOfTheTaggingText)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE));
    ASSERT_EQ(tag("ab   cd", QV_ENCODING_ISO8859_1), 2u);
    EXPECT_EQ(words_of(result_), (std::vector<word_seen>{{"ab", "ASCII", 0, 1}, {"cd", "ASCII", 3, 4}}));
}

TEST_F(UHtaggerTagTest, TitlesComeAfterThePhrasesAndNoPhraseLeavesOrEntersOne)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"}));
    // 我 读 《 红 楼 梦 》 了: "红楼" lies inside the title and is dropped.
    ASSERT_EQ(extract("我读《红楼梦》了"), 2u);
    EXPECT_EQ(phrases_of(result_), (std::vector<phrase_seen>{{"我读", "我#读", 0, 1, 0, 5},
                                                             {"红楼梦", "红楼梦", 3, 5, 9, 17}}));
    // Word positions stay the words' after an extraction.
    EXPECT_EQ(get_start_u_htagger_result(result_, 1), 3);
    EXPECT_EQ(get_end_u_htagger_result(result_, 1), 5);
    EXPECT_STREQ(get_part_of_speech_u_htagger_result(result_, 2), "PUC");
    // Quotation marks make titles too; a closing mark with no opening before it, or right
    // behind one, makes none.
    ASSERT_EQ(extract("》“书”《》"), 1u);
    EXPECT_EQ(phrases_of(result_), (std::vector<phrase_seen>{{"书", "书", 2, 2, 6, 8}}));
}

// An opening mark stays open after its title: each further closing mark makes a longer title.
TEST_F(UHtaggerTagTest, AFurtherClosingMarkReusesTheOpening)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"}));
    ASSERT_EQ(extract("“书”了”"), 2u);
    EXPECT_EQ(phrases_of(result_), (std::vector<phrase_seen>{{"书", "书", 1, 1, 3, 5}, {"书”了", "书”了", 1, 3, 3, 11}}));
    // A phrase touching bytes marked by the first title only is still dropped.
    ASSERT_EQ(extract("《书读》了》"), 2u);
    EXPECT_EQ(phrases_of(result_),
              (std::vector<phrase_seen>{{"书读", "书读", 1, 2, 3, 8}, {"书读》了", "书读》了", 1, 4, 3, 14}}));
}

// One opening followed by many closing marks: each title would repeat the ones before, so
// their texts are held to a few times the text and the rest is reported.
TEST_F(UHtaggerTagTest, ManyClosingMarksAfterOneOpeningGiveBoundedTitles)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE, {"/N/"}));
    std::string text = "《书";
    for (int i = 0; i < 2000; i++)
        text += "》书";
    qv_test::ErrorRecorder errors;
    const uint32_t found = extract(text.c_str());
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < found; i++)
        bytes += strlen(get_np_u_htagger_result(result_, i));
    EXPECT_GT(found, 2u);
    EXPECT_LE(bytes, 4 * text.size() + 64);
    EXPECT_NE(errors.last().find("Titles cut after"), std::string::npos);
}

TEST_F(UHtaggerTagTest, NoOneCharacterPhraseIsReturned)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE, {"/ASCII/"}));
    ASSERT_EQ(extract("我 a ab é"), 1u);
    EXPECT_EQ(phrases_of(result_), (std::vector<phrase_seen>{{"ab", "ab", 2, 2, 6, 7}}));
    EXPECT_EQ(get_np_u_htagger_result(result_, 1), nullptr);
    EXPECT_EQ(get_word_pos_start_u_htagger_result(result_, 1), 0);
}

// A tagger over the Vietnamese segmenter of a small dictionary; matched spaces give no word.
u_htagger *vietnamese_tagger(u_htagger *t)
{
    rm_u_tokenizer_o(t->utkzo, t->utkzo->owner);
    t->utkzo = vietnamese_support::segmenter_of({{"Việt", "N"}, {"Nam", "N"}, {"ab", "N"}, {"12", "NUM"},
                                                 {".", "PUC"}, {"《", "PUC"}, {"》", "PUC"}, {" ", "SP"}});
    EXPECT_NE(t->utkzo, nullptr);
    return t;
}

TEST_F(UHtaggerTagTest, TheVietnameseSegmenterFillsTheResultItself)
{
    use(vietnamese_tagger(mode0_tagger(U_SEGMENTER_CHINESE)));
    ASSERT_EQ(tag("Việt 12 ."), 3u);
    EXPECT_EQ(result_->direct, 1);
    EXPECT_EQ(words_of(result_), (std::vector<word_seen>{{"Việt", "N", 0, 5}, {"12", "NUM", 7, 8}, {".", "PUC", 10, 10}}));
    EXPECT_EQ(ambiguous_u_htagger_result(result_, 0), 0);
    d_string *root = init_d_string(10);
    EXPECT_EQ(get_root_u_htagger_result(root, result_, 0), 1);
    EXPECT_STREQ(get_buff_d_string(root), "Việt");
    free_d_string(root);
}

// The segmenter's own words are UTF-8 words too: a title between its marks is a phrase.
TEST_F(UHtaggerTagTest, TheVietnameseSegmenterFindsTitles)
{
    use(vietnamese_tagger(mode0_tagger(U_SEGMENTER_CHINESE, {"/N/"})));
    ASSERT_EQ(extract("ab 《Việt Nam》"), 2u);
    EXPECT_EQ(phrases_of(result_),
              (std::vector<phrase_seen>{{"ab", "ab", 0, 0, 0, 1}, {"Việt Nam", "Việt Nam", 2, 3, 6, 15}}));
}

TEST_F(UHtaggerTagTest, AmbiguousWordsGiveTheirAlternativesInEntryOrder)
{
    use(mode0_tagger(U_SEGMENTER_CHINESE));
    ASSERT_EQ(tag("我"), 1u);
    EXPECT_EQ(ambiguous_u_htagger_result(result_, 0), 0);
    // An entry string of two alternatives, as a dictionary segmenter's information gives it.
    set_at_d_strings(result_->entries, 0, "我:N,我:V");
    EXPECT_EQ(ambiguous_u_htagger_result(result_, 0), 1);
    d_string *out = init_d_string(10);
    EXPECT_EQ(get_ambiguous_u_htagger_result(out, result_, 0, ' '), 1);
    EXPECT_STREQ(get_buff_d_string(out), "N V");
    free_d_string(out);
}

// Modes 1 to 4 read the dictionary result; the phrase text only in modes 2 and 3.
TEST_F(UHtaggerTagTest, DictionaryModesAnswerFromTheirResult)
{
    for (int32_t mode : {U_HTAGGER_MODE_ARABIC, U_HTAGGER_MODE_KOREAN, U_HTAGGER_MODE_THAI, U_HTAGGER_MODE_PERSIAN}) {
        SCOPED_TRACE(mode);
        u_htagger *t = member_tagger(mode);
        u_htagger_result *r = init_u_htagger_result(t);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->dresult, nullptr);
        set_original_string_dtagger_result(r->dresult, "ab cd");
        add_dtagger_result(r->dresult, 0, 1, "N", "ab-root", "ab");
        add_dtagger_result(r->dresult, 3, 4, "V", "cd-root", "cd");
        add_np_dtagger_result(r->dresult, "ab cd", "ab-root#cd-root", 0, 4, 0, 1);
        EXPECT_EQ(nb_words_u_htagger_result(r), 2u);
        EXPECT_EQ(words_of(r), (std::vector<word_seen>{{"ab", "N", 0, 1}, {"cd", "V", 3, 4}}));
        d_string *root = init_d_string(10);
        EXPECT_EQ(get_root_u_htagger_result(root, r, 1), 1);
        EXPECT_STREQ(get_buff_d_string(root), "cd-root");
        free_d_string(root);
        const char *np = get_np_u_htagger_result(r, 0);
        if (mode == U_HTAGGER_MODE_KOREAN || mode == U_HTAGGER_MODE_THAI)
            EXPECT_STREQ(np, get_np_tagger_result_o(r->dresult, 0));
        else
            EXPECT_EQ(np, nullptr);
        EXPECT_EQ(ambiguous_u_htagger_result(r, 0), 0);
        rm_u_htagger_result(r, 0);
        rm_u_htagger(t, 0);
    }
}

// In modes 1 to 4 the text goes to the dictionary tagger unchanged: the words are the
// member's own, as tagging it directly gives them.
TEST_F(UHtaggerTagTest, DictionaryModesTagThroughTheirMember)
{
    for (int32_t mode : {U_HTAGGER_MODE_ARABIC, U_HTAGGER_MODE_KOREAN, U_HTAGGER_MODE_THAI, U_HTAGGER_MODE_PERSIAN}) {
        SCOPED_TRACE(mode);
        u_htagger *t = member_tagger(mode);
        u_htagger_result *r = init_u_htagger_result(t);
        ASSERT_NE(r, nullptr);
        tagger_result_o *direct = init_tagger_result_o_for_tagger(t->tagger);
        const char text[] = "the dog. cat";
        const uint32_t n = tag_string_tagger_o(direct, text, t->tagger);
        EXPECT_EQ(tag_string_u_htagger(r, text, QV_ENCODING_UTF8, t, engine_, nullptr), n);
        ASSERT_EQ(nb_words_u_htagger_result(r), get_nb_results_tagger_result_o(direct));
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_STREQ(get_word_u_htagger_result(r, i), get_word_tagger_result_o(direct, i));
            EXPECT_STREQ(get_tagname_u_htagger_result(r, i), get_tag_name_tagger_result_o(direct, i));
            EXPECT_EQ(get_start_u_htagger_result(r, i), get_char_start_pos_tagger_result_o(direct, i));
        }
        free_tagger_result_o(direct);
        rm_u_htagger_result(r, 0);
        rm_u_htagger(t, 0);
    }
}

}   // namespace
