// The cmdic (longest-prefix) and spcmdic (lattice) tokenizers over a small Chinese dictionary:
// tokens, numbering, ASCII runs, compounds, reuse of a token, UTF-8 offsets and the slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_protocol.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/chinese/c_webpage.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

// One token copied out by value, so a whole text's tokens can be compared in a single expectation.
// start and end are both inclusive: a four-character word at the beginning of a text reads 0 and
// 3.
struct seen {
    std::u16string text;
    std::u16string info;
    int32_t start;
    int32_t end;
    int32_t number;
    bool operator==(const seen &) const = default;
};

std::ostream &operator<<(std::ostream &os, const seen &s)
{
    os << '{';
    for (char16_t c : s.text)
        os << (c < 128 ? static_cast<char>(c) : '?');
    os << '/';
    for (char16_t c : s.info)
        os << (c < 128 ? static_cast<char>(c) : '?');
    return os << ' ' << s.start << '-' << s.end << " #" << s.number << '}';
}

// The length comes from last_c_d_ustring, not from a search for a zero unit, and the result is a
// copy that stays valid when the token moves on.
std::u16string units_of(const d_ustring *s)
{
    return {reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s)};
}

// The pointer is borrowed from s and ends with it. A literal passed straight in lives until the
// end of the full expression, which is enough for one tokenizer call. c_str() supplies the closing
// zero unit, needed because the tokenizer calls take no length.
const uint16_t *raw(const std::u16string &s)
{
    return reinterpret_cast<const uint16_t *>(s.c_str());
}

// Walks a text to its end with the caller's token, which may have served another text before. The
// same text has to go into the first call and each next call, and each result is copied before the
// following call is made.
std::vector<seen> tokens_of(u_tokenizer_o *tk, utoken *token, const std::u16string &text)
{
    std::vector<seen> out;
    for (utoken *t = first_token_u_tokenizer_o(tk, token, raw(text)); t != nullptr;
         t = next_token_u_tokenizer_o(tk, t, raw(text)))
        out.push_back({units_of(t->text), units_of(t->info), t->start, t->end, t->token_number});
    return out;
}

class CMdicUtkzoTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
};

// The cmdic kind numbers from 1, while the spcmdic tests below expect numbers from 0. Words such
// as 北京大学 carry their dictionary info; the ASCII run and the lone 日 come out with an empty one.
TEST_F(CMdicUtkzoTest, LongestPrefixTokensSkipLatinPunctuationAndNumberFromOne)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::cmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->type, CMDIC_TOKENIZER_TAG);
    utoken *token = get_token_u_tokenizer_o(tk);
    ASSERT_NE(token, nullptr);
    // The skipped characters lie inside the next token's span, not in its text.
    EXPECT_EQ(tokens_of(tk, token, u"\u5317\u4EAC\u5927\u5B66, ab12\u65E5x!"),
              (std::vector<seen>{{u"\u5317\u4EAC\u5927\u5B66", u"nt", 0, 3, 1},
                                 {u"ab12", u"", 4, 9, 2},
                                 {u"\u65E5", u"", 10, 10, 3},
                                 {u"x", u"", 11, 11, 4}}));
    // The closing "!" yields no token, so the count stays at the number of the last token handed
    // out.
    EXPECT_EQ(token->word_number, 4);
    // One text of nine skipped characters, two of them beyond ASCII, and one empty text. Both must
    // end in null from the very first call; the traced size, 9 or 0, tells which one failed.
    for (const std::u16string &text : {std::u16string(u", .!?- \u00A0\u00BF"), std::u16string()}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(first_token_u_tokenizer_o(tk, token, raw(text)), nullptr);
    }
    // A next call after an empty text found nothing stays inside the text's one unit.
    const std::vector<uint16_t> empty{0};
    // A heap buffer of exactly one unit is used here, since a short std::u16string has spare room
    // of its own in which a read past the zero would go unnoticed by a memory checker.
    EXPECT_EQ(first_token_u_tokenizer_o(tk, token, empty.data()), nullptr);
    EXPECT_EQ(next_token_u_tokenizer_o(tk, token, empty.data()), nullptr);
    // A reused token numbers a new text from 1 again.
    EXPECT_EQ(tokens_of(tk, token, u"\u65E5\u672C"), (std::vector<seen>{{u"\u65E5\u672C", u"n", 0, 1, 1}}));
    // The token is released through its tokenizer, so it has to go before the tokenizer does.
    rm_token_u_tokenizer_o(tk, token, 0);
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(CMdicUtkzoTest, AsciiRunsGoThroughTheEnglishTokenizerNumberedWithoutGaps)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->type, CMDIC_TOKENIZER_TAG);
    // Both kinds carry CMDIC_TOKENIZER_TAG, so the type field cannot tell them apart and this
    // predicate has to.
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(tk), 1);
    utoken *token = get_token_u_tokenizer_o(tk);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(tokens_of(tk, token, u"abc\u65E5\u672C"),
              (std::vector<seen>{{u"abc", u"ASCII", 0, 2, 0}, {u"\u65E5\u672C", u"n", 3, 4, 1}}));
    // A space does not end an ASCII run: "ab cd" and "x 9" each go through the English tokenizer
    // as a piece, and its tokens are placed back at text positions. The second run starts at 9, so
    // its "9" lands at 11. Numbers run on across runs and Chinese words, 0 to 5, and a lone 日 is
    // marked UNKNOWN where the cmdic kind leaves the info empty.
    EXPECT_EQ(tokens_of(tk, token, u"ab cd\u5317\u4EAC\u5927\u5B66x 9\u65E5"),
              (std::vector<seen>{{u"ab", u"ASCII", 0, 1, 0},
                                 {u"cd", u"ASCII", 3, 4, 1},
                                 {u"\u5317\u4EAC\u5927\u5B66", u"nt", 5, 8, 2},
                                 {u"x", u"ASCII", 9, 9, 3},
                                 {u"9", u"ASCII", 11, 11, 4},
                                 {u"\u65E5", u"UNKNOWN", 12, 12, 5}}));
    EXPECT_EQ(first_token_u_tokenizer_o(tk, token, raw(u"")), nullptr);
    rm_token_u_tokenizer_o(tk, token, 0);
    rm_u_tokenizer_o(tk, 0);

    // Without an English tokenizer an ASCII run is one token of its own.
    u_tokenizer_o *plain = c_mdic_utkzo_support::spcmdic_tokenizer(false);
    ASSERT_NE(plain, nullptr);
    utoken *t = get_token_u_tokenizer_o(plain);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tokens_of(plain, t, u"ab\u65E5\u672C"),
              (std::vector<seen>{{u"ab", u"ASCII", 0, 1, 0}, {u"\u65E5\u672C", u"n", 2, 3, 1}}));
    rm_token_u_tokenizer_o(plain, t, 0);
    rm_u_tokenizer_o(plain, 0);
}

// The gram English tokenizer keeps "-" between letters inside the word, whether it came
// with the dictionary or was loaded into the tokenizer afterwards.
TEST_F(CMdicUtkzoTest, DashedAsciiWordsStayWholeAlsoWithALaterLoadedEnglishTokenizer)
{
    // The dash is at position 1 between letters, so e-mail covers 0 to 5 and 日本 follows at 6 to 7.
    // Both halves of the test must give this same list.
    const std::u16string text = u"e-mail\u65E5\u672C";
    const std::vector<seen> expected{{u"e-mail", u"ASCII", 0, 5, 0}, {u"\u65E5\u672C", u"n", 6, 7, 1}};
    u_tokenizer_o *with = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(with, nullptr);
    utoken *token = get_token_u_tokenizer_o(with);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(tokens_of(with, token, text), expected);
    rm_token_u_tokenizer_o(with, token, 0);
    rm_u_tokenizer_o(with, 0);

    qv_test::ScratchDir dir;
    tokenizer_o *english = ascii_gram_tokenizer_o();
    ASSERT_NE(english, nullptr);
    const std::string path = dir.at("english.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), english), 1);
    // The file is complete at this point, and the later load reads from it alone, so the tokenizer
    // in memory can be released first.
    rm_tokenizer_o(english, english->owner);
    u_tokenizer_o *later = c_mdic_utkzo_support::spcmdic_tokenizer(false);
    ASSERT_NE(later, nullptr);
    // The load comes before the token is taken, so the token is made by a tokenizer that already
    // has its English part.
    ASSERT_EQ(load_ascii_tok_cmdic(later, path.c_str()), 1);
    token = get_token_u_tokenizer_o(later);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(tokens_of(later, token, text), expected);
    rm_token_u_tokenizer_o(later, token, 0);
    rm_u_tokenizer_o(later, 0);
}

// A first-token call on a reused token never hands out what the previous text left pending.
TEST_F(CMdicUtkzoTest, AReusedTokenStartsCleanOnANewText)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    utoken *token = get_token_u_tokenizer_o(tk);
    ASSERT_NE(token, nullptr);
    // Four English words in one run: stopping after the first token leaves bb, cc and dd still to
    // be handed out.
    const std::u16string first = u"aa bb cc dd";
    ASSERT_NE(first_token_u_tokenizer_o(tk, token, raw(first)), nullptr);   // inside the run
    // A leftover bb would show up here as an extra token, and a numbering that was not reset would
    // give 日本 a number other than 0.
    EXPECT_EQ(tokens_of(tk, token, u"\u65E5\u672C"), (std::vector<seen>{{u"\u65E5\u672C", u"n", 0, 1, 0}}));
    // Leaves the run half read again, this time before a text with no token at all. There both
    // calls must give null, although the earlier text still had words to offer.
    ASSERT_NE(first_token_u_tokenizer_o(tk, token, raw(first)), nullptr);
    EXPECT_EQ(first_token_u_tokenizer_o(tk, token, raw(u"  ")), nullptr);
    EXPECT_EQ(next_token_u_tokenizer_o(tk, token, raw(u"  ")), nullptr);
    rm_token_u_tokenizer_o(tk, token, 0);
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(CMdicUtkzoTest, AListedSegmentOfFourCharactersIsACompound)
{
    c_mdic *dic = c_mdic_utkzo_support::fixture_dictionary();
    ASSERT_NE(dic, nullptr);
    // 北京大学 (4) and 日本 (2) are listed; only the long one may be a compound.
    add_comp_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"\u5317\u4EAC\u5927\u5B66", 27}, {"\u65E5\u672C", 5}}));
    // From here the dictionary is reached through the tokenizer, and releasing the tokenizer is
    // the one release the test makes for both.
    u_tokenizer_o *tk = spcmdic_to_u_tokenizer_o(dic);
    ASSERT_NE(tk, nullptr);
    utoken *token = get_token_u_tokenizer_o(tk);
    ASSERT_NE(token, nullptr);
    // Cut as 北京大学, 日本 and 中华人民: listed and long, listed but short, long but not listed. Only the
    // first meets both conditions.
    const std::u16string text = u"\u5317\u4EAC\u5927\u5B66\u65E5\u672C\u4E2D\u534E\u4EBA\u6C11";
    utoken *t = first_token_u_tokenizer_o(tk, token, raw(text));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->is_compound, 1);
    // The compound string is the listed number written in decimal, here 27.
    EXPECT_EQ(units_of(t->compound), u"27");
    t = next_token_u_tokenizer_o(tk, t, raw(text));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(units_of(t->text), u"\u65E5\u672C");
    // The token before this one was a compound, so the flag has to go back to 0 as the walk moves
    // on. The 5 listed for 日本 has no effect at two characters.
    EXPECT_EQ(t->is_compound, 0);
    t = next_token_u_tokenizer_o(tk, t, raw(text));   // four characters, not listed
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(units_of(t->text), u"\u4E2D\u534E\u4EBA\u6C11");
    EXPECT_EQ(t->is_compound, 0);
    EXPECT_EQ(next_token_u_tokenizer_o(tk, t, raw(text)), nullptr);
    rm_token_u_tokenizer_o(tk, token, 0);
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(CMdicUtkzoTest, Utf8TextsGiveByteOffsetsAndUtf8Forms)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    utoken *token = get_token_u_tokenizer_o(tk);
    ASSERT_NE(token, nullptr);
    // The UTF-8 counterpart of seen, without the token number. Its offsets come from start_utoken
    // and end_utoken, which answer in bytes or characters according to the text the token was last
    // started on.
    struct utf8_seen {
        std::string text, info;
        int32_t start, end;
        bool operator==(const utf8_seen &) const = default;
    };
    std::vector<utf8_seen> got;
    // The next call takes no text, so the token has to carry its place in the text from one call
    // to the other. With three bytes per Chinese character, 日 begins at byte 3, 本 at 6, 北 at 9 and
    // 京 at 12.
    for (utoken *t = first_utf_token_u_tokenizer_o(tk, token, "ab \u65E5\u672C\u5317\u4EAC"); t != nullptr;
         t = next_utf_token_u_tokenizer_o(tk, t))
        got.push_back({get_utf_string_utoken(t), get_buff_d_string(t->utf8_info), start_utoken(t), end_utoken(t)});
    // The end reads as the byte where the last character begins.
    EXPECT_EQ(got, (std::vector<utf8_seen>{
                       {"ab", "ASCII", 0, 1}, {"\u65E5\u672C", "n", 3, 6}, {"\u5317\u4EAC", "ns", 9, 12}}));
    // Parts made for a short text serve a longer one.
    ASSERT_NE(first_utf_token_u_tokenizer_o(tk, token, "a"), nullptr);
    // Each round adds 7 bytes, two characters of three bytes and a space, so the text grows to
    // 2100 bytes after the one-byte text just before it.
    std::string longer;
    for (int i = 0; i < 300; i++)
        longer += "\u65E5\u672C ";
    size_t count = 0;
    // Starts at -1, which no token end can equal, so a walk without tokens fails the check below.
    // The expected value is 2100 - 4 = 2096.
    int32_t last_end = -1;
    for (utoken *t = first_utf_token_u_tokenizer_o(tk, token, longer.c_str()); t != nullptr;
         t = next_utf_token_u_tokenizer_o(tk, t)) {
        count++;
        last_end = end_utoken(t);
    }
    EXPECT_EQ(count, 300u);
    EXPECT_EQ(last_end, static_cast<int32_t>(longer.size()) - 4);   // where the last 本 begins
    // The same token on a UCS-2 text gives character positions again.
    const std::u16string text = u"x\u65E5\u672C";
    utoken *t = first_token_u_tokenizer_o(tk, token, raw(text));
    ASSERT_NE(t, nullptr);
    t = next_token_u_tokenizer_o(tk, t, raw(text));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(start_utoken(t), 1);
    // Byte offsets would give 4 here, since 本 begins at byte 4 of the UTF-8 form. The start is 1
    // in both countings and proves nothing by itself.
    EXPECT_EQ(end_utoken(t), 2);
    rm_token_u_tokenizer_o(tk, token, 0);

    // Another kind's tag gives nothing.
    u_tokenizer_o *other = init_u_tokenizer_o();
    ASSERT_NE(other, nullptr);
    // Any type other than the cmdic tag will do. The token for it comes from init_utoken and not
    // from a tokenizer, so it is released with rm_utoken.
    other->type = CMDIC_TOKENIZER_TAG + 1;
    utoken *plain = init_utoken();
    EXPECT_EQ(first_utf_token_u_tokenizer_o(other, plain, "ab"), nullptr);
    EXPECT_EQ(next_utf_token_u_tokenizer_o(other, plain), nullptr);
    rm_utoken(plain, 0);
    rm_u_tokenizer_o(other, 0);
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(CMdicUtkzoTest, FilterAndNormalisationListsAnswerListedWordsOnly)
{
    c_mdic *dic = c_mdic_utkzo_support::fixture_dictionary(false);
    ASSERT_NE(dic, nullptr);
    // The number 42 is what the lookup writes out as the text "42". Only a normalisation list is
    // added, which lets the filter lookup of the same word show that the two lists are kept apart.
    add_norm_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"\u65E5\u672C", 42}}));
    u_tokenizer_o *tk = spcmdic_to_u_tokenizer_o(dic);
    ASSERT_NE(tk, nullptr);
    d_ustring *out = init_d_ustring(10);
    EXPECT_EQ(normalization_info_cutkzo(out, raw(u"\u65E5\u672C"), tk), 1);
    EXPECT_EQ(units_of(out), u"42");
    EXPECT_EQ(normalization_info_cutkzo(out, raw(u"\u5317\u4EAC"), tk), 0);
    EXPECT_EQ(filter_info_cutkzo(out, raw(u"\u65E5\u672C"), tk), 0);   // no filter list
    // A null tokenizer answers 0, the same as an unlisted word.
    EXPECT_EQ(normalization_info_cutkzo(out, raw(u"\u65E5\u672C"), nullptr), 0);
    free_d_ustring(out);
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(CMdicUtkzoTest, SlotsWriteReadCopyAndReleaseByTheOwnerRule)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    // Goes through the slot, not the writer function, so the test covers what a caller holding
    // just a u_tokenizer_o would run.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return tk->slots.write(f, tk); });
    // Checked first because the cuts at byte 4 below need at least that many bytes.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(CMDIC_TOKENIZER_TAG));
    FILE *in = qv_test::stream_of(bytes);
    u_tokenizer_o *back = readO_spcmdic_tokenizer(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, CMDIC_TOKENIZER_TAG);
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(back), 1);
    const std::u16string text = u"ab\u5317\u4EAC\u5927\u5B66\u65E5\u672C";
    utoken *a = get_token_u_tokenizer_o(tk);
    utoken *b = get_token_u_tokenizer_o(back);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal tokens on a mixed text show that the dictionary and the ASCII handling both came back
    // from the file.
    EXPECT_EQ(tokens_of(back, b, text), tokens_of(tk, a, text));

    // The copy takes the segmentation along.
    ASSERT_NE(first_token_u_tokenizer_o(tk, a, raw(text)), nullptr);
    // The destination comes first: b, made by the other tokenizer, takes over the state of a. Each
    // token still goes back to the tokenizer that made it.
    tk->slots.cpToken(b, a);
    EXPECT_EQ(static_cast<spcmdic_utoken_idata *>(b->data)->nb_segments,
              static_cast<spcmdic_utoken_idata *>(a->data)->nb_segments);
    EXPECT_EQ(units_of(b->text), u"ab");
    rm_token_u_tokenizer_o(tk, a, 0);
    rm_token_u_tokenizer_o(back, b, 0);

    // The cmdic body has no leading tag of its own beyond the write slot's.
    in = qv_test::stream_of(bytes.substr(4));
    // The stream starts after the four tag bytes. What follows reads as a plain cmdic body, so the
    // result has a dictionary but is not of the spcmdic kind.
    u_tokenizer_o *bare = readO_cmdic_tokenizer(in);
    p_fclose(in);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(bare), 0);
    EXPECT_NE(get_c_mdic_u_tokenizer_o(bare), nullptr);
    rm_u_tokenizer_o(bare, 0);

    // Another owner's release leaves a shell with two uses as it is.
    back->count = 2;
    // With two uses and owner 7, a release by 3 changes nothing, while a release by 7 takes one
    // use, from 2 to 1, and leaves the shell readable for the check. The second release by 7 gives
    // up the last use, so back must not be touched after it.
    back->owner = 7;
    rm_u_tokenizer_o(back, 3);
    EXPECT_EQ(back->count, 2);
    rm_u_tokenizer_o(back, 7);
    EXPECT_EQ(back->count, 1);
    rm_u_tokenizer_o(back, 7);
    rm_u_tokenizer_o(tk, 0);

    // The recorder has to exist before the failing read to catch its message. Two bytes are too
    // few for the four-byte tag.
    qv_test::ErrorRecorder errors;
    in = qv_test::stream_of(std::string("ab"));
    EXPECT_EQ(readO_spcmdic_tokenizer(in), nullptr);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "Truncated tokenizer file.\n");
}

TEST_F(CMdicUtkzoTest, TheWriterSurvivesEveryFailingWrite)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    // The writer's result is turned into a bool, so a write counts as done only when it returns
    // exactly 1.
    qv_test::run_write_failure_loop([&](FILE *s) { return writeO_spcmdic_tokenizer(s, tk) == 1; });
    rm_u_tokenizer_o(tk, 0);
    // A tokenizer with nothing set in it: writing to a null stream must give 0, and a token can
    // still be taken from it and released.
    u_tokenizer_o *empty = init_u_tokenizer_o_spcmdic_tokenizer();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(writeO_spcmdic_tokenizer(nullptr, empty), 0);
    utoken *token = get_token_u_tokenizer_o(empty);
    EXPECT_EQ(first_token_u_tokenizer_o(empty, token, raw(u"\u65E5")), nullptr);   // no dictionary, no token
    rm_token_u_tokenizer_o(empty, token, 0);
    rm_u_tokenizer_o(empty, 0);
}

TEST_F(CMdicUtkzoTest, AWebPageGivesOneTokenALineInBigEndianUcs2)
{
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    // Covers a space between words, an entity and text on both sides of tags. The tags leave no
    // token, and &amp; arrives as the single character &.
    const std::string page = "<html><body><p>ab \u65E5\u672C</p>&amp;<b>\u5317\u4EAC</b></body></html>";
    const std::string written = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(tokenize_webpage(f, page.data(), page.size(), 85, nullptr, tk), 1); });
    // Rebuilds the units from byte pairs, high byte first. The casts to unsigned char matter: 日 is
    // 65 E5, and a signed E5 would widen to a negative number whose set bits overwrite the high
    // byte, giving FFE5 in place of 65E5.
    std::u16string units;
    for (size_t i = 0; i + 1 < written.size(); i += 2)
        units += static_cast<char16_t>((static_cast<unsigned char>(written[i]) << 8) |
                                       static_cast<unsigned char>(written[i + 1]));
    EXPECT_EQ(units, u"ab\n\u65E5\u672C\n&\n\u5317\u4EAC\n");
    // Without an output stream the call reports 0.
    EXPECT_EQ(tokenize_webpage(nullptr, page.data(), page.size(), 85, nullptr, tk), 0);
    rm_u_tokenizer_o(tk, 0);
}

}   // namespace
