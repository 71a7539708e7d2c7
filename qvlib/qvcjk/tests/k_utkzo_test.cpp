// The Korean dictionary tokenizer: Latin, Hangul and other runs in coarse and fine grain,
// the token's state across calls and texts, the roots and analysis queries, the shell's
// file and release rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_analysis.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

std::u16string units_of(const d_ustring *s)
{
    return {reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s)};
}

const uint16_t *raw(const std::u16string &s)
{
    return reinterpret_cast<const uint16_t *>(s.c_str());
}

struct seen {
    std::u16string text;
    int32_t start;
    int32_t end;
    int32_t type;
    int32_t last_kind;
    int32_t number;
    std::u16string info;
    bool operator==(const seen &) const = default;
};

void PrintTo(const seen &s, std::ostream *out)
{
    *out << s.start << "-" << s.end << " type " << s.type << " kind " << s.last_kind << " #" << s.number << " info";
    for (char16_t c : s.info)
        *out << ' ' << std::hex << static_cast<uint32_t>(c) << std::dec;
}

seen seen_of(const utoken *t)
{
    return {units_of(t->text), t->start, t->end, t->type, get_korean_token_type_utoken(t), t->token_number,
            units_of(t->info)};
}

class KUtkzoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    void SetUp() override
    {
        tokenizer_ = k_utkzo_support::tokenizer_of(true);
        ASSERT_NE(tokenizer_, nullptr);
        token_ = get_token_u_tokenizer_o(tokenizer_);
        ASSERT_NE(token_, nullptr);
    }

    void TearDown() override
    {
        rm_token_u_tokenizer_o(tokenizer_, token_, 0);
        rm_u_tokenizer_o(tokenizer_, 0);
    }

    std::vector<seen> all(const std::u16string &text, bool fine)
    {
        set_korean_fine_grain_u_tokenizer_o(tokenizer_, fine ? 1 : 0);
        std::vector<seen> out;
        for (utoken *t = first_token_u_tokenizer_o(tokenizer_, token_, raw(text)); t != nullptr;
             t = next_token_u_tokenizer_o(tokenizer_, token_, raw(text)))
            out.push_back(seen_of(t));
        return out;
    }

    u_tokenizer_o *tokenizer_ = nullptr;
    utoken *token_ = nullptr;
};

// Latin letters, a blank and two syllables: the byte tokenizer's words, then the Hangul run
// whole (coarse) or in the pieces every analysis agrees on (fine).
TEST_F(KUtkzoTest, LatinPlusHangulInCoarseAndFineGrain)
{
    const std::u16string text = u"abc \uB2E4\uB294";   // 다는: 다/N 는/J, its only analysis
    EXPECT_EQ(all(text, false), (std::vector<seen>{
                                    {u"abc", 0, 2, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_LATIN, 0, u""},
                                    {u"\uB2E4\uB294", 4, 5, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 1,
                                     u"\uB2E4:N/\uB294:J/|"},
                                }));
    EXPECT_EQ(all(text, true), (std::vector<seen>{
                                   {u"abc", 0, 2, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_LATIN, 0, u""},
                                   {u"\uB2E4", 4, 4, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 1, u""},
                                   {u"\uB294", 5, 5, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 2, u""},
                               }));
}

TEST_F(KUtkzoTest, RunsOfEveryKindInOneText)
{
    // 가 漢字 가나다 라, x1: an ideograph run between Hangul words is one token of type 0; the
    // ambiguous 가나다 (가나 다 / 가 나다) stays whole in fine grain; 라 has no analysis.
    const std::u16string text = u"\uAC00\u6F22\u5B57\uAC00\uB098\uB2E4 \uB77C, x1";
    const std::vector<seen> coarse = all(text, false);
    ASSERT_EQ(coarse.size(), 7u);
    EXPECT_EQ(coarse[1], (seen{u"\u6F22\u5B57", 1, 2, TOKEN_UNKNOWN, SPKMDIC_LAST_LATIN, 1, u""}));
    EXPECT_EQ(coarse[2].text, u"\uAC00\uB098\uB2E4");
    EXPECT_EQ(coarse[2].start, 3);
    EXPECT_EQ(coarse[2].end, 5);
    EXPECT_EQ(coarse[3], (seen{u"\uB77C", 7, 7, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 3, u""}));
    // The Latin run ", x1" is cut by the byte tokenizer, offsets moved to the text's.
    EXPECT_EQ(coarse[4], (seen{u",", 8, 8, TOKEN_PUNCT, SPKMDIC_LAST_LATIN, 4, u""}));
    EXPECT_EQ(coarse[5], (seen{u"x", 10, 10, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_LATIN, 5, u""}));
    EXPECT_EQ(coarse[6].text, u"1");
    EXPECT_EQ(coarse[6].start, 11);
    EXPECT_EQ(coarse[6].end, 11);

    const std::vector<seen> fine = all(text, true);
    ASSERT_EQ(fine.size(), 7u);
    EXPECT_EQ(fine[0], (seen{u"\uAC00", 0, 0, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 0, u""}));
    EXPECT_EQ(fine[2], (seen{u"\uAC00\uB098\uB2E4", 3, 5, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 2, u""}));
    EXPECT_EQ(fine[3], (seen{u"\uB77C", 7, 7, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_UNSPLIT, 3, u""}));
}

// A verb form that the stem dictionary knows carries its lemma; a noun its analysis.
TEST_F(KUtkzoTest, CoarseTokensCarryTheLemmaOrTheAnalyses)
{
    const std::u16string text = u"\uAC11\uB2C8\uB2E4 \uAC00";
    EXPECT_EQ(all(text, false), (std::vector<seen>{
                                    {u"\uAC11\uB2C8\uB2E4", 0, 2, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 0,
                                     u"\uAC00\uB2E4:VP"},
                                    {u"\uAC00", 4, 4, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 1, u"\uAC00:N/|"},
                                }));
    // One syllable, one analysis of one segment: one piece covering it.
    EXPECT_EQ(all(u"\uAC00", true),
              (std::vector<seen>{{u"\uAC00", 0, 0, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 0, u""}}));
}

TEST_F(KUtkzoTest, BlankTextsAndEmptyTextsGiveNoToken)
{
    for (bool fine : {false, true}) {
        EXPECT_TRUE(all(u"", fine).empty());
        EXPECT_TRUE(all(u"    ", fine).empty());
    }
}

// A token reused for a new text starts afresh, whatever the last text left pending.
TEST_F(KUtkzoTest, AReusedTokenNeverReturnsTheLastTextsPieces)
{
    const std::u16string latin = u"abc def ghi";
    const std::u16string pieces = u"\uB2E4\uB294";
    const std::u16string other = u"\u6F22\u5B57";
    const std::u16string next = u"\uAC00 zz";
    for (bool fine : {false, true}) {
        SCOPED_TRACE(fine);
        set_korean_fine_grain_u_tokenizer_o(tokenizer_, fine ? 1 : 0);
        for (const std::u16string *left : {&latin, &pieces, &other}) {
            // The first token alone: a Latin run, pieces or nothing else stays pending.
            ASSERT_NE(first_token_u_tokenizer_o(tokenizer_, token_, raw(*left)), nullptr);
            std::vector<seen> out;
            for (utoken *t = first_token_u_tokenizer_o(tokenizer_, token_, raw(next)); t != nullptr;
                 t = next_token_u_tokenizer_o(tokenizer_, token_, raw(next)))
                out.push_back(seen_of(t));
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0].text, u"\uAC00");
            EXPECT_EQ(out[0].number, 0);
            EXPECT_EQ(out[1], (seen{u"zz", 2, 3, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_LATIN, 1, u""}));
        }
    }
}

TEST_F(KUtkzoTest, RootsOfTheInfoText)
{
    struct root_case {
        std::u16string info;
        std::u16string text;
        std::u16string roots;
        uint32_t count;
    };
    const root_case cases[] = {
        {u"\uB2E4:N/\uB294:J/|\uB2E4\uB294:N/|", u"\uB2E4\uB294", u"\uB2E4|\uB294|", 2},
        {u"\uAC00\uB2E4:VP", u"\uAC11\uB2C8\uB2E4", u"\uAC00\uB2E4|", 1},
        {u"", u"\uB77C", u"\uB77C|", 0},
        {u"a:N", u"a", u"a|", 1},
    };
    d_ustring *out = init_d_ustring(4);
    ASSERT_NE(out, nullptr);
    for (const root_case &c : cases) {
        ASSERT_EQ(strncpy_d_ustring(token_->info, raw(c.info), static_cast<uint32_t>(c.info.size())), 1);
        ASSERT_EQ(strncpy_d_ustring(token_->text, raw(c.text), static_cast<uint32_t>(c.text.size())), 1);
        EXPECT_EQ(get_roots_utoken(out, token_, tokenizer_), c.count);
        EXPECT_EQ(units_of(out), c.roots);
    }
    // The Japanese kind: the info up to its first ';'. Other kinds leave out alone.
    u_tokenizer_o *japanese = init_u_tokenizer_o_spjmdic_tokenizer();
    u_tokenizer_o *chinese = init_u_tokenizer_o_spcmdic_tokenizer();
    ASSERT_NE(japanese, nullptr);
    ASSERT_NE(chinese, nullptr);
    const std::u16string info = u"\u65E5\u672C;\u540D\u8A5E;x";
    ASSERT_EQ(strncpy_d_ustring(token_->info, raw(info), static_cast<uint32_t>(info.size())), 1);
    EXPECT_EQ(get_roots_utoken(out, token_, japanese), 1u);
    EXPECT_EQ(units_of(out), u"\u65E5\u672C|");
    EXPECT_EQ(get_roots_utoken(out, token_, chinese), 0u);
    EXPECT_EQ(units_of(out), u"\u65E5\u672C|");
    rm_u_tokenizer_o(japanese, 0);
    rm_u_tokenizer_o(chinese, 0);
    free_d_ustring(out);
}

TEST_F(KUtkzoTest, TheGenericAnalysisQueryGivesTheKoreanAnalysis)
{
    d_ustring *direct = init_d_ustring(8);
    d_ustring *generic = init_d_ustring(8);
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(generic, nullptr);
    const std::u16string word = u"\uB2E4\uB294";
    const int analyses = morpho_analyze_segmented_token_kutkzo(direct, raw(word), tokenizer_);
    EXPECT_EQ(morpho_analyze_utkzo(generic, raw(word), tokenizer_), static_cast<uint32_t>(analyses));
    EXPECT_EQ(units_of(generic), units_of(direct));
    EXPECT_NE(units_of(generic), word);   // not the plain copy other kinds give
    free_d_ustring(direct);
    free_d_ustring(generic);
}

TEST_F(KUtkzoTest, TheAnalysisQueryAnswersForHangulTokensOnly)
{
    dl_tab *positions = init_dl_tab(10);
    d_ustring *labels = init_d_ustring(10);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(labels, nullptr);
    set_korean_fine_grain_u_tokenizer_o(tokenizer_, 0);
    const std::u16string text = u"ab \uB2E4\uB294";
    ASSERT_NE(first_token_u_tokenizer_o(tokenizer_, token_, raw(text)), nullptr);
    EXPECT_EQ(analyze_korean_token_utkzo(positions, labels, token_, tokenizer_), 0u);
    ASSERT_NE(next_token_u_tokenizer_o(tokenizer_, token_, raw(text)), nullptr);
    ASSERT_EQ(analyze_korean_token_utkzo(positions, labels, token_, tokenizer_), 1u);
    EXPECT_EQ(units_of(labels).substr(0, 3), u"N,J");
    EXPECT_EQ(get_at_dl_tab(positions, 0), 0);
    EXPECT_EQ(get_at_dl_tab(positions, 1), 1);
    EXPECT_EQ(get_at_dl_tab(positions, 2), 2);

    // A word outside any text: the dictionary's analyses without frequencies, both of 가나다;
    // a shell of another kind has none.
    const std::u16string word = u"\uAC00\uB098\uB2E4";
    dl_tab *direct_positions = init_dl_tab(10);
    dl_tab *label_list = init_dl_tab(10);
    d_ustring *direct_labels = init_d_ustring(10);
    ASSERT_NE(direct_positions, nullptr);
    ASSERT_NE(label_list, nullptr);
    ASSERT_NE(direct_labels, nullptr);
    ASSERT_EQ(analyze_word_kutkzo(labels, positions, raw(word), tokenizer_), 2u);
    ASSERT_EQ(analyze_token_k_mdic(direct_labels, label_list, direct_positions, raw(word),
                                   get_k_mdic_spkmdic_tokenizer(tokenizer_), 0),
              2u);
    EXPECT_EQ(units_of(labels), units_of(direct_labels));
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(get_at_dl_tab(positions, i), get_at_dl_tab(direct_positions, i)) << i;
    u_tokenizer_o *other = init_u_tokenizer_o_spcmdic_tokenizer();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(analyze_word_kutkzo(labels, positions, raw(word), other), 0u);
    rm_u_tokenizer_o(other, 0);
    free_d_ustring(direct_labels);
    free_dl_tab(label_list);
    free_dl_tab(direct_positions);
    free_dl_tab(positions);
    free_d_ustring(labels);
}

TEST(KUtkzoShell, CharacterClasses)
{
    EXPECT_EQ(is_korean_kr(0xAC00), 1);
    EXPECT_EQ(is_korean_kr(0xD7A3), 1);
    EXPECT_EQ(is_korean_kr(0xD7A4), 0);
    EXPECT_EQ(is_korean_kr(0xABFF), 0);
    EXPECT_EQ(is_punct_kr(0x3000), 1);
    EXPECT_EQ(is_punct_kr(0x303F), 1);
    EXPECT_EQ(is_punct_kr(0x3040), 0);
    EXPECT_EQ(is_ascii_kr(0xFF), 1);
    EXPECT_EQ(is_ascii_kr(0x100), 0);
}

// Without a Latin tokenizer the dictionary cannot cut a Latin run: it is one token, without
// the blanks that end it, as no token carries the blanks between tokens.
TEST(KUtkzoShell, ALatinRunWithoutByteTokenizerIsOneToken)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(tokenizer, nullptr);
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    ASSERT_NE(token, nullptr);
    const struct {
        std::u16string text;
        int32_t hangul_start;
    } cases[] = {{u"ab, cd\uB2E4\uB294", 6}, {u"ab, cd  \uB2E4\uB294", 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hangul_start);
        utoken *t = first_token_u_tokenizer_o(tokenizer, token, raw(c.text));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(seen_of(t), (seen{u"ab, cd", 0, 5, TOKEN_DEFAULT, SPKMDIC_LAST_LATIN, 0, u""}));
        t = next_token_u_tokenizer_o(tokenizer, token, raw(c.text));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->start, c.hangul_start);
        EXPECT_EQ(next_token_u_tokenizer_o(tokenizer, token, raw(c.text)), nullptr);
    }
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    rm_u_tokenizer_o(tokenizer, 0);
}

TEST(KUtkzoShell, AShellWithoutDictionaryGivesNoTokenAndWritesNothing)
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o_spkmdic_tokenizer();
    ASSERT_NE(tokenizer, nullptr);
    EXPECT_EQ(tokenizer->type, 923874);
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(first_token_u_tokenizer_o(tokenizer, token, raw(u"abc")), nullptr);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(writeO_spkmdic_tokenizer(out, tokenizer), 0);
    p_fclose(out);
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    rm_u_tokenizer_o(tokenizer, 0);
}

TEST(KUtkzoShell, ReleasesCountDownAndOnlyTheOwnerReleases)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(true);
    ASSERT_NE(tokenizer, nullptr);
    k_mdic *dictionary = get_k_mdic_spkmdic_tokenizer(tokenizer);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->count, 1);
    tokenizer->count = 2;
    rm_u_tokenizer_o(tokenizer, 7);   // not the owner: nothing
    EXPECT_EQ(tokenizer->count, 2);
    rm_u_tokenizer_o(tokenizer, 0);
    EXPECT_EQ(tokenizer->count, 1);
    // A copied token gets the text and offsets, not the pending runs.
    utoken *a = get_token_u_tokenizer_o(tokenizer);
    utoken *b = get_token_u_tokenizer_o(tokenizer);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::u16string text = u"abc def";
    ASSERT_NE(first_token_u_tokenizer_o(tokenizer, a, raw(text)), nullptr);
    tokenizer->slots.cpToken(b, a);
    EXPECT_EQ(units_of(b->text), u"abc");
    EXPECT_EQ(b->end, 2);
    EXPECT_EQ(static_cast<spkmdic_utoken_idata *>(b->data)->latin_pending, 0);
    rm_token_u_tokenizer_o(tokenizer, a, 0);
    rm_token_u_tokenizer_o(tokenizer, b, 0);
    rm_u_tokenizer_o(tokenizer, 0);
}

// Files: the saved file (23098, the write slot's kind tag, the body) and the form holders
// write (the kind tag first) both load; the reloaded tokenizer cuts text as the original.
TEST_F(KUtkzoTest, TheTokenizerFileRoundTripsUnderBothTags)
{
    const std::u16string text = u"abc \uB2E4\uB294 \u6F22 \uAC00\uB098\uB2E4";
    const std::vector<seen> before = all(text, false);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("k.utkzo");
    ASSERT_EQ(save_u_tokenizer_o(path.c_str(), tokenizer_), 1);
    std::string bytes = qv_test::bytes_of_file<std::string>(path);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(23098) + qv_test::le32(923874) + qv_test::le32(923874));
    const std::string builder = dir.write("k.kt", qv_test::le32(923874) + bytes.substr(4));
    for (const std::string &file : {path, builder}) {
        SCOPED_TRACE(file);
        u_tokenizer_o *back = load_u_tokenizer_o(file.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, 923874);
        std::swap(back, tokenizer_);
        rm_token_u_tokenizer_o(back, token_, 0);
        token_ = get_token_u_tokenizer_o(tokenizer_);
        EXPECT_EQ(all(text, false), before);
        rm_u_tokenizer_o(back, 0);
    }
}

// The bytes of a small tokenizer, field by field (automata in their own stored form): the
// write slot's kind tag, then the dictionary body. Its file puts 23098 in front, as the
// builder's does; a holder's copy puts the kind tag there; the reader drops the int32 after
// that, whatever it holds.
TEST(KUtkzoShell, TheTokenizerFileLayoutFieldByField)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    using qv_test::le32;
    const k_mdic_test::dic_lists words{
        .labels = {{"N", {u"\uAC00"}}},
        .pattern = {.nb_states = 2, .finals = {1}, .edges = {{0, "N", 1}, {1, "N", 1}}, .extra_names = {}},
        .adjectives = {},
        .verbs = {},
        .frequencies = {},
    };
    k_mdic *d = k_mdic_test::make_k_mdic(words);
    ASSERT_NE(d, nullptr);
    u_tokenizer_o *tokenizer = spkmdic_to_u_tokenizer_o(d);
    ASSERT_NE(tokenizer, nullptr);
    // One stream for the whole: automata number their shared parts per stream.
    const std::string expected = qv_test::bytes_written_by([&](FILE *f) {
        auto word = [&](int32_t v) { return qv_write_int32_t(f, v) == 1; };
        auto automaton = [&](fso *a) { return a == nullptr ? word(100000000) : word(543) && write_fso_stream(f, a); };
        bool ok = word(923874) && word(923874) && word(4) && word(1) && word(static_cast<int32_t>(d->nb_slots));
        for (uint32_t i = 0; i < d->nb_slots; i++)
            ok = ok && automaton(d->labels[i]);
        return ok && automaton(d->pattern) && word(100000000) && word(100000000) && word(100000000) && word(0);
    });
    const std::string body = qv_test::bytes_written_by([&](FILE *f) { return writeO_spkmdic_tokenizer(f, tokenizer); });
    EXPECT_EQ(body, expected);

    qv_test::ScratchDir dir;
    const std::string saved = dir.at("k.utkzo");
    ASSERT_EQ(save_u_tokenizer_o(saved.c_str(), tokenizer), 1);
    EXPECT_EQ(qv_test::bytes_of_file<std::string>(saved), le32(23098) + body);
    rm_u_tokenizer_o(tokenizer, 0);
    const std::string files[] = {saved, dir.write("k.kt", le32(923874) + body),
                                 dir.write("k0.kt", le32(23098) + le32(0) + body.substr(4))};
    const std::u16string text = u"\uAC00\uAC00 \uAC00";
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        u_tokenizer_o *back = load_u_tokenizer_o(file.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, 923874);
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return writeO_spkmdic_tokenizer(f, back); }), body);
        utoken *token = get_token_u_tokenizer_o(back);
        ASSERT_NE(token, nullptr);
        std::vector<seen> out;
        for (utoken *t = first_token_u_tokenizer_o(back, token, raw(text)); t != nullptr;
             t = next_token_u_tokenizer_o(back, token, raw(text)))
            out.push_back(seen_of(t));
        EXPECT_EQ(out, (std::vector<seen>{
                           {u"\uAC00\uAC00", 0, 1, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 0, u"\uAC00:N/\uAC00:N/|"},
                           {u"\uAC00", 3, 3, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL, 1, u"\uAC00:N/|"},
                       }));
        rm_token_u_tokenizer_o(back, token, 0);
        rm_u_tokenizer_o(back, 0);
    }
}

TEST_F(KUtkzoTest, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return writeO_spkmdic_tokenizer(s, tokenizer_) == 1; });
}

std::vector<std::string> texts_of(const std::vector<qv_test::RaisedError> &errors)
{
    std::vector<std::string> out;
    for (const qv_test::RaisedError &e : errors)
        out.push_back(e.text);
    return out;
}

// Every cut of a tokenizer body is refused with what the dictionary reader says of the same
// cut of the dictionary body: the tokenizer adds no message of its own, also when the cut
// falls inside its leading kind tag. A foreign dictionary header gets the reader's text.
TEST(KUtkzoShell, ACutOrForeignBodyIsRefused)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(tokenizer, nullptr);
    const std::string body =
        qv_test::bytes_written_by([&](FILE *f) { return writeO_spkmdic_tokenizer(f, tokenizer); });
    rm_u_tokenizer_o(tokenizer, 0);
    ASSERT_GT(body.size(), 8u);
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < body.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder::raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(body.substr(0, cut), readO_spkmdic_tokenizer), nullptr);
        const std::vector<std::string> ours = texts_of(qv_test::ErrorRecorder::raised());
        qv_test::ErrorRecorder::raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(body.substr(4, cut < 4 ? 0 : cut - 4), read_k_mdic), nullptr);
        EXPECT_EQ(ours, texts_of(qv_test::ErrorRecorder::raised()));
        EXPECT_FALSE(ours.empty());
    }
    qv_test::ErrorRecorder::raised().clear();
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(923874) + qv_test::le32(5), readO_spkmdic_tokenizer), nullptr);
    EXPECT_EQ(texts_of(qv_test::ErrorRecorder::raised()), std::vector<std::string>{"Incorrect file type (5)\n"});
}

}   // namespace
