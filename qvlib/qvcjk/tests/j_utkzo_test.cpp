// The Japanese dictionary tokenizers: chunking, the chunked lattice kind's tokens (types,
// word numbers, Latin runs, compounds), the longest-match kind, files and the generic
// tokenizer questions.
#include "qvcjk/japanese/j_utkzo.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

using j_mdic_test::entry;
using j_mdic_test::make_j_mdic;

// The slots take no length, so the 0 that c_str puts after the last unit is the only end of text
// they can see. The pointer lives no longer than the string, so a temporary is good for one full
// expression only.
const uint16_t *units(const std::u16string &s)
{
    return reinterpret_cast<const uint16_t *>(s.c_str());
}

std::u16string text_of(const d_ustring *s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s));
}

// A snapshot of one token. Positions count UTF-16 units from the start of the text, and end is the
// last unit, not one past it: in 日本、 the word has 0 and 1, the comma 2 and 2.
struct tok {
    std::u16string text;
    int32_t start;
    int32_t end;
    int32_t type;
    int32_t number;
    std::u16string info;
};

// Runs one whole pass in the order the slots need: getToken, first_token, next_token until null,
// rmToken. The token is refilled by each step, so its fields are copied out before the next call.
// A refused token gives an empty list, the same answer as a text without tokens.
std::vector<tok> tokens_of(u_tokenizer_o *t, const std::u16string &text)
{
    std::vector<tok> out;
    utoken *token = t->slots.getToken(t);
    if (token == nullptr)
        return out;
    for (utoken *u = t->slots.first_token(t, token, units(text)); u != nullptr;
         u = t->slots.next_token(t, u, units(text), 0, 0, 0))
        out.push_back({text_of(u->text), u->start, u->end, u->type, u->word_number, text_of(u->info)});
    t->slots.rmToken(t, token, 0);
    return out;
}

const std::vector<entry> kWords = {
    {u"\u65E5\u672C", u"noun"},        // 日本
    {u"\u8A9E", u"suffix"},            // 語
    {u"\u5186", u"counter"},           // 円
    {u"\u30C6\u30EC", u"tele"},        // テレ
};

// Both kinds stand on one dictionary and look up its optional parts, such as latin_tkzo or filter,
// while they work. A test can therefore hang a part on d_ after SetUp and see it take effect.
class JUtkzoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        d_ = make_j_mdic(kWords);
        ASSERT_NE(d_, nullptr);
        sp_ = spjmdic_to_u_tokenizer_o(d_);   // holds a use of d_
        ASSERT_NE(sp_, nullptr);
        jm_ = jmdic_to_u_tokenizer_o(d_);     // takes over our use
        ASSERT_NE(jm_, nullptr);
    }
    void TearDown() override
    {
        sp_->slots.rm(sp_, 0);
        jm_->slots.rm(jm_, 0);
    }
    j_mdic *d_ = nullptr;
    u_tokenizer_o *sp_ = nullptr;
    u_tokenizer_o *jm_ = nullptr;
};

TEST(SpjmdicChunks, CutAtTheMostAtAThousandAndBeforeSpacesAfterNineHundred)
{
    struct row {
        std::u16string text;
        std::vector<int32_t> ends;
    };
    const std::u16string hira(2500, u'\u3042');
    // The space stands at index 950 of 1051 units. That is past 900, so the first chunk stops
    // there instead of running to 1000, and the remaining 101 units fit in one chunk.
    std::u16string spaced(950, u'\u3042');
    spaced += u" " + std::u16string(100, u'\u3042');
    // The line feed is at index 899, one short of 900, so the cut falls at 1000 and leaves 100 of
    // the 1100 units.
    std::u16string early(899, u'\u3042');   // a space before 900 does not cut
    early += u"\n" + std::u16string(200, u'\u3042');
    std::u16string punct(920, u'\u3042');
    punct += u"\u3001" + std::u16string(10, u'\u3042');
    const std::vector<row> rows = {
        {hira, {1000, 2000, 2500}},
        {spaced, {950, 1051}},
        {early, {1000, 1100}},
        {punct, {920, 931}},
        {u"ab", {2}},
    };
    spjmdic_chunks *chunks = init_spjmdic_chunks();
    ASSERT_NE(chunks, nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.ends.size());
        ASSERT_EQ(break_unibuff_spjmdic_chunks(chunks, units(r.text), static_cast<uint32_t>(r.text.size())),
                  r.ends.size());
        int32_t at = 0;
        for (size_t k = 0; k < r.ends.size(); k++) {
            int32_t start = -1;
            const uint16_t *chunk = get_chunk_spjmdic_utoken_idata(&start, chunks, static_cast<int32_t>(k));
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(start, at);
            // The string is built up to the first 0, so this also demands that each chunk is ended
            // by a 0 of its own.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(chunk)), r.text.substr(at, r.ends[k] - at));
            at = r.ends[k];
        }
        // One chunk object serves all rows. The first row leaves three chunks in it, so for the
        // second row, with two, index 2 must be null in spite of the older contents.
        EXPECT_EQ(get_chunk_spjmdic_utoken_idata(nullptr, chunks, static_cast<int32_t>(r.ends.size())), nullptr);
    }
    // A chunk cut before a space keeps the space as its first character.
    int32_t start = 0;
    ASSERT_EQ(break_unibuff_spjmdic_chunks(chunks, units(spaced), static_cast<uint32_t>(spaced.size())), 2u);
    EXPECT_EQ(get_chunk_spjmdic_utoken_idata(&start, chunks, 1)[0], u' ');
    EXPECT_EQ(break_unibuff_spjmdic_chunks(chunks, units(u""), 0), 0u);
    rm_spjmdic_chunks(chunks, 0);
}

TEST_F(JUtkzoTest, PunctuationIsTypeFiveAndNotCounted)
{
    const auto t = tokens_of(sp_, u"\u65E5\u672C\u3001\u8A9E");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, u"\u65E5\u672C");
    EXPECT_EQ(t[0].type, J_UTKZO_TYPE_WORD);
    EXPECT_EQ(t[0].info, u"\u65E5\u672Cnoun");   // the word and its analysis
    EXPECT_EQ(t[1].text, u"\u3001");
    EXPECT_EQ(t[1].type, J_UTKZO_TYPE_PUNCT);
    EXPECT_EQ(t[1].start, 2);
    EXPECT_EQ(t[1].end, 2);
    EXPECT_EQ(t[2].type, J_UTKZO_TYPE_WORD);
    // The numbers run 0, 1, 1: the comma shows the number that the next word will get but does not
    // use it up.
    EXPECT_EQ(t[1].number, t[0].number + 1);
    EXPECT_EQ(t[2].number, t[1].number);   // the comma took no number
}

TEST_F(JUtkzoTest, WithoutLatinTokenizerALatinRunIsOneAsciiToken)
{
    const auto t = tokens_of(sp_, u"ab cd\u65E5\u672C");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, u"ab cd");
    EXPECT_EQ(t[0].info, u"ASCII");
    EXPECT_EQ(t[0].start, 0);
    EXPECT_EQ(t[0].end, 4);
    EXPECT_EQ(t[1].start, 5);
}

TEST_F(JUtkzoTest, TheLatinTokenizerCutsLatinRunsAtTextPositions)
{
    d_->latin_tkzo = chinese_utf8_support::english_tokenizer();
    ASSERT_NE(d_->latin_tkzo, nullptr);
    const auto t = tokens_of(sp_, u"\u65E5\u672C ab 12\u8A9E");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].text, u"ab");
    // Seen from the Latin run, which begins with the blank at 2, ab would start at 1; the token
    // must give 2 + 1 = 3.
    EXPECT_EQ(t[1].start, 3);
    EXPECT_EQ(t[1].end, 4);
    EXPECT_EQ(t[1].info, u"ASCII");
    EXPECT_EQ(t[1].type, 2);   // the Latin tokenizer's type
    EXPECT_EQ(t[2].text, u"12");
    EXPECT_EQ(t[2].start, 6);
    EXPECT_EQ(t[2].type, 4);
    EXPECT_EQ(t[3].text, u"\u8A9E");
    EXPECT_EQ(t[3].start, 8);
    for (size_t k = 1; k < t.size(); k++)
        EXPECT_EQ(t[k].number, t[k - 1].number + 1);
}

// Tokens of a long text cross the chunk cuts at their text positions and rebuild it.
TEST_F(JUtkzoTest, TokensOfManyChunksRebuildTheText)
{
    std::u16string text;
    // Each round adds 11 units, so the loop stops after 319 rounds with 3509 units. With at most
    // 1000 units in a chunk, that takes four chunks or more.
    while (text.size() < 3500)
        text += u"\u65E5\u672C\u8A9E\u3042\u3044 abc\u3002\n";
    const auto t = tokens_of(sp_, text);
    std::u16string rebuilt;
    for (const tok &k : t) {
        // A token must start where the one before it ended, so a unit lost or doubled at a chunk
        // cut stops the test at that token. Blanks and line feeds have to appear in tokens too.
        ASSERT_EQ(k.start, static_cast<int32_t>(rebuilt.size()));
        ASSERT_EQ(k.end - k.start + 1, static_cast<int32_t>(k.text.size()));
        rebuilt += k.text;
    }
    EXPECT_EQ(rebuilt, text);
    // A reused token starts the next text afresh.
    const auto again = tokens_of(sp_, u"\u65E5\u672C");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].number, 0);
}

TEST_F(JUtkzoTest, AWordOfTheCompoundListIsACompound)
{
    d_->compound = j_mdic_test::frequency_classifier({{u"\u65E5\u672C", 12}});
    ASSERT_NE(d_->compound, nullptr);
    d_->compound->count++;
    utoken *token = sp_->slots.getToken(sp_);
    ASSERT_NE(token, nullptr);
    const std::u16string text = u"\u65E5\u672C\u8A9E";
    ASSERT_NE(sp_->slots.first_token(sp_, token, units(text)), nullptr);
    EXPECT_EQ(token->type, J_UTKZO_TYPE_COMPOUND);
    EXPECT_EQ(token->is_compound, 1);
    EXPECT_EQ(text_of(token->compound), u"12");
    ASSERT_NE(sp_->slots.next_token(sp_, token, units(text), 0, 0, 0), nullptr);
    EXPECT_EQ(token->type, J_UTKZO_TYPE_WORD);
    // The same token object is refilled, so the flag left at 1 by 日本 has to be cleared for 語.
    EXPECT_EQ(token->is_compound, 0);

    // A copy holds the segments.
    utoken *copy = sp_->slots.getToken(sp_);
    ASSERT_NE(copy, nullptr);
    sp_->slots.cpToken(copy, token);
    const auto *a = static_cast<spjmdic_utoken_idata *>(token->data);
    const auto *b = static_cast<spjmdic_utoken_idata *>(copy->data);
    EXPECT_EQ(b->nb_segments, a->nb_segments);
    EXPECT_EQ(text_of(copy->text), text_of(token->text));
    // Copy and original are released one after the other, so cpToken must leave them no buffer in
    // common, or it would be freed twice.
    sp_->slots.rmToken(sp_, copy, 0);
    sp_->slots.rmToken(sp_, token, 0);
}

TEST_F(JUtkzoTest, LongestMatchTokens)
{
    struct row {
        std::u16string text;
        std::vector<std::u16string> words;
        std::vector<std::u16string> infos;
    };
    // In the first row the number covers units 2 to 7 and 円 is unit 8. The info shows which rule
    // won: テレビ is a run of three against a word of two, so its info is empty, while テレ ties at two
    // and carries the dictionary's analysis.
    const std::vector<row> rows = {
        // Leading blanks are skipped; digits with a comma before a kanji numeral are one number.
        {u"  1,000\u4E07\u5186", {u"1,000\u4E07", u"\u5186"}, {u"1,000\u4E07;NUM", u"\u5186counter"}},
        {u"abc12 \u65E5\u672C\u8A9E", {u"abc12", u"\u65E5\u672C", u"\u8A9E"}, {u"", u"\u65E5\u672Cnoun", u"\u8A9Esuffix"}},
        // A katakana run longer than the word wins; the word wins a tie.
        {u"\u30C6\u30EC\u30D3", {u"\u30C6\u30EC\u30D3"}, {u""}},
        {u"\u30C6\u30EC", {u"\u30C6\u30EC"}, {u"\u30C6\u30ECtele"}},
        {u"\uFF21\uFF22\u3042", {u"\uFF21\uFF22", u"\u3042"}, {u"", u""}},
        {u"\u4E09\u5206\u306E\u4E00", {u"\u4E09\u5206\u306E\u4E00"}, {u"\u4E09\u5206\u306E\u4E00;NUM"}},
        {u" , ", {}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.text.begin(), r.text.end()));
        const auto t = tokens_of(jm_, r.text);
        ASSERT_EQ(t.size(), r.words.size());
        for (size_t k = 0; k < t.size(); k++) {
            EXPECT_EQ(t[k].text, r.words[k]);
            EXPECT_EQ(t[k].info, r.infos[k]);
            EXPECT_EQ(r.text.substr(t[k].start, t[k].end - t[k].start + 1), r.words[k]);
            EXPECT_EQ(t[k].number, static_cast<int32_t>(k));
        }
    }
    EXPECT_EQ(tokens_of(jm_, u"  1,000\u4E07")[0].start, 2);
}

TEST_F(JUtkzoTest, BothKindsWriteAndReadBack)
{
    for (u_tokenizer_o *t : {sp_, jm_}) {
        const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return t->slots.write(f, t) == 1; });
        ASSERT_EQ(bytes.substr(0, 4), qv_test::le32(J_UTKZO_TAG));
        FILE *in = qv_test::stream_of(bytes);
        u_tokenizer_o *back = read_body_u_segmenter(in, U_SEGMENTER_JAPANESE);
        p_fclose(in);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, J_UTKZO_TAG);
        const std::u16string text = u"\u65E5\u672C\u3001ab";
        // The expected tokens come from sp_ in both rounds, since even what jm_ wrote reads back
        // as the chunked kind. The ab at the end tells the kinds apart: the chunked one gives it
        // the info ASCII, the longest-match one leaves the info of a Latin word empty.
        const auto a = tokens_of(sp_, text);
        const auto b = tokens_of(back, text);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); k++) {
            EXPECT_EQ(a[k].text, b[k].text);
            EXPECT_EQ(a[k].info, b[k].info);
        }
        back->slots.rm(back, 0);
    }
    // The dictionary's own writer is run against every failing write beside it; here the tag
    // and the dictionary's first records.
    qv_test::run_write_failure_loop([&](FILE *f) { return sp_->slots.write(f, sp_) == 1; }, 16);
    // The jmdic reader takes the dictionary directly.
    const std::string dic = qv_test::bytes_written_by([&](FILE *f) { return write_j_mdic(f, d_) == 1; });
    FILE *in = qv_test::stream_of(dic);
    u_tokenizer_o *plain = read_u_tokenizer_o_jmdic_tokenizer(in);
    p_fclose(in);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(tokens_of(plain, u"\u65E5\u672C").size(), 1u);
    plain->slots.rm(plain, 0);
}

TEST_F(JUtkzoTest, TruncatedFilesAreRefused)
{
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return sp_->slots.write(f, sp_) == 1; });
    qv_test::ErrorRecorder errors;
    // Cuts 0 and 2 fall inside the four-byte tag, 4 right behind it and the others inside the
    // dictionary; the last lacks a single byte.
    for (size_t cut : {size_t{0}, size_t{2}, size_t{4}, size_t{9}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_u_tokenizer_o_spjmdic_tokenizer(in), nullptr);
        p_fclose(in);
    }
    EXPECT_GT(errors.count(), 0u);
}

TEST_F(JUtkzoTest, GenericQuestions)
{
    d_ustring *out = init_d_ustring(10);
    ASSERT_NE(out, nullptr);
    const std::u16string word = u"\u65E5\u672C";
    // No lists are loaded yet, and a missing list answers 0 just like a word that is not listed.
    EXPECT_EQ(filter_info_utkzo(out, units(word), sp_), 0);
    EXPECT_EQ(normalization_info_utkzo(out, units(word), sp_), 0);
    d_->filter = j_mdic_test::frequency_classifier({{word, 111112}, {u"\u8A9E", 111111}});
    d_->normalize = j_mdic_test::frequency_classifier({{word, 7}});
    ASSERT_NE(d_->filter, nullptr);
    ASSERT_NE(d_->normalize, nullptr);
    d_->filter->count++;
    d_->normalize->count++;
    // The answer depends on the listed value: 111112 gives 2, 111111 gives 1, and an unlisted word
    // gives 0. The value itself goes to out as digits.
    EXPECT_EQ(filter_info_utkzo(out, units(word), sp_), 2);
    EXPECT_EQ(text_of(out), u"111112");
    EXPECT_EQ(filter_info_utkzo(out, units(u"\u8A9E"), jm_), 1);
    EXPECT_EQ(filter_info_utkzo(out, units(u"\u5186"), jm_), 0);
    EXPECT_EQ(normalization_info_utkzo(out, units(word), sp_), 1);
    EXPECT_EQ(morpho_analyze_utkzo(out, units(word), sp_), 1u);
    EXPECT_EQ(text_of(out), u"\u65E5\u672Cnoun");

    // Another kind: the word itself.
    u_tokenizer_o *other = init_u_tokenizer_o_spcmdic_tokenizer();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(morpho_analyze_utkzo(out, units(word), other), 1u);
    EXPECT_EQ(text_of(out), word);
    EXPECT_EQ(filter_info_utkzo(out, units(word), other), 0);
    rm_u_tokenizer_o(other, 0);
    free_d_ustring(out);
}

TEST_F(JUtkzoTest, ATokenOfAnotherThreadIsNotReleased)
{
    utoken *token = sp_->slots.getToken(sp_);
    ASSERT_NE(token, nullptr);
    // The last argument is the thread number, and a mismatch makes the call do nothing. Only for
    // that reason may token->data still be read afterwards, and the call with 0 is still needed to
    // free the token.
    sp_->slots.rmToken(sp_, token, 7);   // not the owner: kept whole
    EXPECT_NE(token->data, nullptr);
    sp_->slots.rmToken(sp_, token, 0);
}

TEST_F(JUtkzoTest, ARefusedAllocationGivesNoTokenAndLeaksNothing)
{
    // The second function releases what a round did produce. sp_ serves all rounds, so a getToken
    // that fails must leave the tokenizer usable for the next one.
    qv_test::run_fault_loop([&] { return sp_->slots.getToken(sp_); },
                            [&](utoken *t) { sp_->slots.rmToken(sp_, t, 0); });
    qv_test::run_fault_loop([] { return init_spjmdic_utoken_idata(); },
                            [](spjmdic_utoken_idata *data) { rm_spjmdic_utoken_idata(data, 0); });
}

}   // namespace
