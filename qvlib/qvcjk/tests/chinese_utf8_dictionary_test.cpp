// The UTF-8 Chinese dictionary tokenizer: tokens of small dictionaries, decompounding and
// decompositions, the body and its files, and the cheapest path against a plain
// distance-ordered search.
#include "qvcjk/chinese/chinese_utf8_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qvcjk/chinese/chinese_utf8_lattice.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"

namespace {

using chinese_utf8_support::entry;

// The kinds are registered once, before the first test of this suite, which the load by tag
// further down relies on. The decomposition and lattice suites use plain TEST and do without it.
class ChineseUtf8Dictionary : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
};

std::u16string ucs2_of(const std::string &utf8)
{
    d_ustring *u = init_d_ustring(16);
    utf8_to_ucs2_d_ustring(u, utf8.c_str());
    // The units are copied by their count, terminator left out, before the buffer they stand in is
    // freed.
    std::u16string out(reinterpret_cast<const char16_t *>(get_buff_d_ustring(u)), last_c_d_ustring(u));
    free_d_ustring(u);
    return out;
}

std::string utf8_of(const uint16_t *units)
{
    d_string *s = init_d_string(16);
    ucs2_to_utf8_d_string(s, units);
    std::string out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

// Every token of the text as "start-end:text:type:info".
std::vector<std::string> tokens_of(u_tokenizer_o *tk, const std::string &text)
{
    // The string must outlive the loop: t16 points into it, and both the first and the next call
    // are given that pointer.
    const std::u16string units = ucs2_of(text);
    const auto *t16 = reinterpret_cast<const uint16_t *>(units.c_str());
    std::vector<std::string> out;
    // One token is reused for the whole walk, each step overwriting it, so its text and info are
    // copied into a string before the next call. Start and end are both inclusive: a two-character
    // word at the beginning reads "0-1".
    utoken *t = get_token_u_tokenizer_o(tk);
    for (utoken *k = first_token_u_tokenizer_o(tk, t, t16); k != nullptr; k = next_token_u_tokenizer_o(tk, t, t16))
        out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" +
                      utf8_of(get_string_buff_utoken(k)) + ":" + std::to_string(k->type) + ":" +
                      utf8_of(get_info_buff_utoken(k)));
    rm_token_u_tokenizer_o(tk, t, 0);
    return out;
}

// The info string of info number v of the dictionary.
std::string info_of_number(const chinese_utf8_dictionary *d, int32_t v)
{
    // Info numbers begin at 1 while the string list begins at 0, so number 1 is the string at
    // index 0.
    return get_at_d_strings(nullptr, d->infos, static_cast<uint32_t>(v - 1));
}

// A segmenter over the entries; the test owns it.
struct segmenter {
    // Null when the build failed, since a constructor cannot return that; tests check it before
    // they cut text.
    u_tokenizer_o *tk;
    explicit segmenter(const std::vector<entry> &entries, bool decompound = false)
        : tk(chinese_utf8_support::segmenter_of(entries, decompound))
    {
    }
    // The shell owns its dictionary, so this one call releases both, and what dictionary()
    // returned must not be used afterwards.
    ~segmenter() { rm_u_tokenizer_o(tk, 0); }
    chinese_utf8_dictionary *dictionary() const { return get_chinese_utf8_dictionary(tk); }
};

// Ten words share six distinct info strings (ns, n, nt, 2/2|a/b, Wpunct, l), so words with the
// same info carry the same info number. An info that begins with lengths, as in 2/2|a/b, is a
// decomposition: two parts of two characters, with infos a and b.
const std::vector<entry> kWords = {
    {"北京", "ns"}, {"大学", "n"}, {"北京大学", "nt"}, {"中国", "ns"}, {"人", "n"},
    {"分开", "2/2|a/b"}, {"一二三四", "2/2|a/b"}, {"标点", "Wpunct"}, {"你好", "l"}, {"T恤", "n"},
};

// ------------------------------------------------------------------ tokens

struct TokenCase {
    const char *text;
    bool decompound;
    std::vector<std::string> want;
};

TEST_F(ChineseUtf8Dictionary, TokensOfSmallTexts)
{
    // In the expected strings type 0 is an unlisted run, 2 a listed word or an English word and 5
    // punctuation. Positions count units of the whole text, so a dropped space still takes up a
    // number: 地 in "天 地" is at 2.
    const TokenCase cases[] = {
        // Unlisted characters next to each other make one token.
        {"天地", false, {"0-1:天地:0:UNKNOWN"}},
        {"天 地", false, {"0-0:天:0:UNKNOWN", "2-2:地:0:UNKNOWN"}},   // a dropped space keeps them apart
        {"天中国地", false, {"0-0:天:0:UNKNOWN", "1-2:中国:2:ns", "3-3:地:0:UNKNOWN"}},
        // ASCII words and a comma through the English tokenizer.
        {"hello,world", false, {"0-4:hello:2:ASCII", "5-5:,:5:Punct", "6-10:world:2:ASCII"}},
        {"我abc你好", false, {"0-0:我:0:UNKNOWN", "1-3:abc:2:ASCII", "4-5:你好:2:l"}},
        // An ASCII letter inside a word leaves the ASCII run before it.
        {"xT恤", false, {"0-0:x:2:ASCII", "1-2:T恤:2:n"}},
        // A four-character word whose halves are words: 1 + 1 beats 3 only when splitting.
        {"北京大学", false, {"0-3:北京大学:2:nt"}},
        {"北京大学", true, {"0-1:北京:2:ns", "2-3:大学:2:n"}},
        // A decomposition: two parts of two characters with their infos.
        {"一二三四", false, {"0-1:一二:2:a", "2-3:三四:2:b"}},
        // An info beginning with W: type 5.
        {"标点", false, {"0-1:标点:5:Wpunct"}},
        // Positions run over sentences.
        {"你好。中国人", false, {"0-1:你好:2:l", "2-2:。:0:UNKNOWN", "3-4:中国:2:ns", "5-5:人:2:n"}},
        {"", false, {}},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.decompound ? " (decompounding)" : ""));
        // The decompounding flag is given when the segmenter is built, so each case gets a
        // segmenter of its own.
        segmenter s(kWords, c.decompound);
        ASSERT_NE(s.tk, nullptr);
        EXPECT_EQ(tokens_of(s.tk, c.text), c.want);
    }
}

TEST_F(ChineseUtf8Dictionary, AWordWhoseInfoReadsUnknownTakesInNoUnlistedCharacter)
{
    // The info has the same spelling as the label of an unlisted run. If neighbours were joined by
    // comparing that string, 中国天地 would become one token; the two stay apart, with types 2 and 0.
    const std::vector<entry> words = {{"中国", "UNKNOWN"}};
    segmenter s(words);
    ASSERT_NE(s.tk, nullptr);
    EXPECT_EQ(tokens_of(s.tk, "中国天地"),
              (std::vector<std::string>{"0-1:中国:2:UNKNOWN", "2-3:天地:0:UNKNOWN"}));
}

TEST_F(ChineseUtf8Dictionary, InfoStringsBeyondAsciiReachTheTokenAsTheirCharacters)
{
    const std::vector<entry> words = {{"中国", "名词"}};
    segmenter s(words);
    ASSERT_NE(s.tk, nullptr);
    EXPECT_EQ(tokens_of(s.tk, "中国"), (std::vector<std::string>{"0-1:中国:2:名词"}));
}

TEST_F(ChineseUtf8Dictionary, ATokenWhoseTextCannotGrowIsNotHandedOut)
{
    segmenter s(kWords);
    ASSERT_NE(s.tk, nullptr);
    // All 300 characters are unlisted and adjacent, so they form a single token, and copying its
    // text forces the token's buffer to grow.
    std::u16string text(300, u'天');   // one unlisted run, longer than a new token's room
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    utoken *t = get_token_u_tokenizer_o(s.tk);
    ASSERT_NE(t, nullptr);
    auto *data = static_cast<chinese_utf8_token_data *>(t->data);
    // The text is cut here, ahead of time and with memory at hand, so that the failing allocation
    // below falls in the step that hands the token out and not in the cutting.
    ASSERT_EQ(tokenize_all_chinese_utf8_dictionary(s.dictionary(), data, units), 1u);
    {
        qv_test::ErrorRecorder errors;
        // Only the first allocation inside this block fails. The check of failed() proves that one
        // was really attempted; without it a null from some other cause would pass as well.
        qv_test::FailNthAllocation failing(1);
        EXPECT_EQ(next_token_chinese_utf8_dictionary(t, units), nullptr);
        EXPECT_TRUE(failing.failed());
    }
    // Memory back, the same token comes whole.
    ASSERT_EQ(next_token_chinese_utf8_dictionary(t, units), t);
    // The end is inclusive, so 300 units end at 299. Getting the whole run here also shows that
    // the failed call did not move past the token.
    EXPECT_EQ(t->end, 299);
    EXPECT_EQ(last_c_d_ustring(t->text), 300u);
    rm_token_u_tokenizer_o(s.tk, t, 0);
}

TEST_F(ChineseUtf8Dictionary, SplitsCostTwiceAWordOverOneCharacterAndEndOnIt)
{
    struct Case {
        std::vector<entry> words;   // the first is the word split
        std::vector<std::string> want;
    };
    // A word over n characters costs n - 1 and a one-character word costs 2. In the first case the
    // whole word costs 4 and the split 2 + 1 + 1 = 4; in the second the whole costs 6 and the
    // split 1 + 2 + 1 + 1 = 5.
    const Case cases[] = {
        // 2 + 1 + 1 ties the whole word's 4: the whole word, reached first, stays.
        {{{"一二三四五", "w"}, {"一", "a"}, {"二三", "b"}, {"四五", "c"}}, {"0-4:一二三四五:2:w"}},
        // 1 + 2 + 1 + 1 beats 6; the walk back ends on the one-character word 三 and the rest
        // of the word, a word of its own included, is one piece with the word's info.
        {{{"一二三四五六七", "w"}, {"一二", "a"}, {"三", "x"}, {"四五", "c"}, {"六七", "d"}},
         {"0-2:一二三:2:w", "3-4:四五:2:c", "5-6:六七:2:d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0].first);
        segmenter s(c.words, true);
        ASSERT_NE(s.tk, nullptr);
        EXPECT_EQ(tokens_of(s.tk, c.words[0].first), c.want);
    }
}

TEST_F(ChineseUtf8Dictionary, ADictionaryWithoutWordsOrEnglishTokenizerStillCutsText)
{
    chinese_utf8_dictionary *d = init_chinese_utf8_dictionary();
    ASSERT_NE(d, nullptr);
    u_tokenizer_o *tk = init_u_tokenizer_o_chinese_utf8_dictionary(d);
    ASSERT_NE(tk, nullptr);
    // With no English tokenizer the ASCII run is left uncut, space included, as one token of type
    // 1. With no words every other character is unlisted, and 。 joins the 天 after it.
    EXPECT_EQ(tokens_of(tk, "中a b。天"), (std::vector<std::string>{"0-0:中:0:UNKNOWN", "1-3:a b:1:ASCII",
                                                                    "4-5:。天:0:UNKNOWN"}));
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(ChineseUtf8Dictionary, AnEmptyTextGivesNoFirstToken)
{
    segmenter s(kWords);
    utoken *t = get_token_u_tokenizer_o(s.tk);
    const uint16_t empty[] = {0};
    EXPECT_EQ(first_token_u_tokenizer_o(s.tk, t, empty), nullptr);
    // Asking for the next token after a null first one is allowed and gives null again.
    EXPECT_EQ(next_token_u_tokenizer_o(s.tk, t, empty), nullptr);
    rm_token_u_tokenizer_o(s.tk, t, 0);
}

TEST_F(ChineseUtf8Dictionary, DecompoundingSwitchesThroughTheShell)
{
    segmenter s(kWords);
    // The switch acts on the dictionary behind the shell and holds from the next text on.
    // tokens_of takes a fresh token each time, so no earlier cut is reused.
    set_do_decompound_u_tokenizer_o_chinese_utf8_dictionary(s.tk, 1);
    EXPECT_EQ(tokens_of(s.tk, "北京大学").size(), 2u);
    set_do_decompound_u_tokenizer_o_chinese_utf8_dictionary(s.tk, 0);
    EXPECT_EQ(tokens_of(s.tk, "北京大学").size(), 1u);
}

TEST_F(ChineseUtf8Dictionary, MatchesThatBeginInsideACharacterAreIgnored)
{
    // "中" is E4 B8 AD: a word made of its last two bytes and "国" matches inside the text
    // from byte 1 (inside the first character) and from byte 4 (inside the second).
    const std::vector<entry> words = {{"\xB8\xAD\xE5\x9B\xBD", "tail"}};
    segmenter s(words);
    // The word's five bytes match bytes 1 to 5 of the six, ending exactly where 国 ends. Its end
    // therefore looks valid, and only a check of where it starts can reject it. In the second text
    // the ASCII letter moves the match to bytes 2 to 6.
    EXPECT_EQ(tokens_of(s.tk, "中国"), (std::vector<std::string>{"0-1:中国:0:UNKNOWN"}));
    EXPECT_EQ(tokens_of(s.tk, "a中国"), (std::vector<std::string>{"0-0:a:2:ASCII", "1-2:中国:0:UNKNOWN"}));
}

TEST_F(ChineseUtf8Dictionary, ABadDecompositionMetWhileTokenizingWarnsAndKeepsTheWord)
{
    // Building in memory does not parse the infos, so a malformed one surfaces only when its word
    // is met in a text. The last one is well formed, but its parts add up to 3 characters and 九十
    // has 2, which shows only against the word itself.
    const std::vector<entry> words = {{"一二三四", "2/2|a"}, {"五六", "2x"}, {"七八", "2/1"}, {"九十", "1/2|a/b"}};
    segmenter s(words);
    struct Case {
        const char *text;
        const char *token;
        const char *message;
    };
    const Case cases[] = {
        {"一二三四", "0-3:一二三四:2:2/2|a", "nb not match"},
        {"五六", "0-1:五六:2:2x", "wrong format, miss / or |"},
        {"七八", "0-1:七八:2:2/1", "wrong format, miss ,"},
        {"九十", "0-1:九十:2:1/2|a/b", "nb not match"},   // parts longer than the word
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(tokens_of(s.tk, c.text), (std::vector<std::string>{c.token}));
        ASSERT_EQ(errors.count(), 1u);
        // Here the fault is a warning, because the word can still be handed out whole with its raw
        // info. The reader raises an error for the same kind of string and returns null.
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(ChineseUtf8Dictionary, PartsOfADecompositionAreSplitWhenLongEnough)
{
    // The first part is the four-character word 北京大学, split into its halves.
    const std::vector<entry> words = {{"北京", "ns"}, {"大学", "n"}, {"北京大学", "nt"}, {"北京大学生", "4/1|x/y"}};
    // The lengths 4 and 1 cover the five characters. The first part's info x does not appear,
    // since both halves are words with infos of their own; 生 is too short to split and keeps y.
    segmenter s(words, true);
    EXPECT_EQ(tokens_of(s.tk, "北京大学生"),
              (std::vector<std::string>{"0-1:北京:2:ns", "2-3:大学:2:n", "4-4:生:2:y"}));
}

// ------------------------------------------------------------------ body and files

std::string body_of(const chinese_utf8_dictionary *d)
{
    return qv_test::bytes_written_by([&](FILE *f) { return write_chinese_utf8_dictionary(f, d); });
}

TEST_F(ChineseUtf8Dictionary, TheBodyRoundTripsAndBeginsAndEndsAsLaidOut)
{
    segmenter s(kWords, true);
    const std::string bytes = body_of(s.dictionary());
    // Guards the substr calls below, as size() - 4 would wrap around on a shorter string.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(1));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), qv_test::le32(1));   // decompounding on
    const chinese_utf8_dictionary *d = s.dictionary();
    // The expected bytes are put together field by field: version, automaton, number of infos,
    // info strings, English tokenizer, decompounding flag. Reader and writer must keep this order;
    // if both changed alike the round trip would still pass, but this comparison would not.
    const std::string laid_out =
        qv_test::le32(1) + qv_test::bytes_written_by([&](FILE *f) { return write_fsobject(d->automaton, f) == 1; }) +
        qv_test::le32(static_cast<int32_t>(d->nb_infos)) +
        qv_test::bytes_written_by([&](FILE *f) { return write_d_strings(f, d->infos) == 1; }) +
        qv_test::bytes_written_by([&](FILE *f) { return write_tokenizer_o(d->english, f) == 1; }) + qv_test::le32(1);
    EXPECT_EQ(bytes, laid_out);
    u_tokenizer_o *back = qv_test::read_from_bytes(bytes, read_u_tokenizer_o_chinese_utf8_dictionary);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, static_cast<int32_t>(CHINESE_UTF8_DICTIONARY_TAG));
    EXPECT_EQ(get_chinese_utf8_dictionary(back)->nb_infos, s.dictionary()->nb_infos);
    // The texts reach the different restored parts: a compound that is split only with the flag
    // on, words for the English tokenizer, and a decomposition beside a W info.
    for (const char *text : {"北京大学", "hello,world 中国人", "一二三四。标点"})
        EXPECT_EQ(tokens_of(back, text), tokens_of(s.tk, text)) << text;
    // Writing the dictionary that was read back must give the same bytes, so reading loses no
    // field and alters none.
    EXPECT_EQ(body_of(get_chinese_utf8_dictionary(back)), bytes);
    rm_u_tokenizer_o(back, 0);
}

TEST_F(ChineseUtf8Dictionary, ASavedFileLoadsAsASegmenterByItsTag)
{
    qv_test::ScratchDir dir;
    segmenter s(kWords);
    const std::string path = dir.at("chinese.utkzo");
    ASSERT_EQ(save_utkzo_chinese_utf8_dictionary(path.c_str(), s.tk), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    // A file is this four-byte tag followed by the body. The body begins with its own version
    // number, so the two must not be confused.
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(12354039));
    EXPECT_EQ(bytes.substr(4), body_of(s.dictionary()));
    // The shell writes the body alone; tokens carry per-token data, so none is copied.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return s.tk->slots.write(f, s.tk) == 1; }), bytes.substr(4));
    EXPECT_EQ(s.tk->slots.cpToken, nullptr);
    // The loader is not told the kind: it goes by the tag, whose registered reader is checked at
    // the end of this test.
    u_tokenizer_o *back = load_u_tokenizer_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(tokens_of(back, "你好中国"), tokens_of(s.tk, "你好中国"));
    rm_u_tokenizer_o(back, 0);
    // The dictionary saved alone gives the same file; failures remove what was begun.
    const std::string alone = dir.at("alone.utkzo");
    ASSERT_EQ(save_chinese_utf8_dictionary(alone.c_str(), s.dictionary()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(alone), bytes);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(save_chinese_utf8_dictionary(dir.at("no/such/dir").c_str(), s.dictionary()), 0);
        EXPECT_TRUE(errors.any_contains("cannot open file for writing")) << errors.last();
        u_tokenizer_o *other = init_u_tokenizer_o_spcmdic_tokenizer();
        ASSERT_NE(other, nullptr);
        // A segmenter of another kind must be turned down without leaving a file behind, hence the
        // check that the path does not exist.
        const std::string refused = dir.at("other.utkzo");
        EXPECT_EQ(save_utkzo_chinese_utf8_dictionary(refused.c_str(), other), 0);
        EXPECT_FALSE(qv_test::exists(refused));
        rm_u_tokenizer_o(other, 0);
    }
    const u_segmenter_kind *kind = find_u_segmenter_kind(12354039);
    ASSERT_NE(kind, nullptr);
    // The registered reader is the one that takes a bare body in the round-trip test, so it
    // expects the stream to stand just after the tag.
    EXPECT_EQ(kind->reader, read_u_tokenizer_o_chinese_utf8_dictionary);
}

TEST_F(ChineseUtf8Dictionary, TheReaderRefusesABadVersionACutBodyAndBadDecompositions)
{
    segmenter s(kWords);
    const std::string bytes = body_of(s.dictionary());
    // Another version: null, no message.
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(2) + bytes.substr(4), read_chinese_utf8_dictionary), nullptr);
        EXPECT_EQ(errors.count(), 0u);
    }
    // Every cut: null, never a crash.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        qv_test::ErrorRecorder errors;
        chinese_utf8_dictionary *d = qv_test::read_from_bytes(bytes.substr(0, n), read_chinese_utf8_dictionary);
        EXPECT_EQ(d, nullptr);
        // EXPECT_EQ does not leave the loop, so a dictionary returned against expectation is still
        // released here.
        rm_chinese_utf8_dictionary(d, 0);
    }
    // A malformed decomposition is refused when read, with its message as it stands.
    const std::vector<entry> bad = {{"中国", "ns"}, {"一二三四", "2/2|a"}};
    segmenter b(bad);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(body_of(b.dictionary()), read_chinese_utf8_dictionary), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "nb not match");
}

TEST_F(ChineseUtf8Dictionary, TheWriterSurvivesEveryFailingWrite)
{
    segmenter s(kWords);
    // The callback must report a failed write as false, so the writer has to pass every failure up
    // to its return value. The bytes handed back are then compared with those of an undisturbed
    // write.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_chinese_utf8_dictionary(f, s.dictionary()) == 1; });
    EXPECT_EQ(whole, body_of(s.dictionary()));
}

TEST(ChineseUtf8Decomposition, ParsesLengthsAndPartInfos)
{
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> parts;
    // An empty info between two bars counts as a part: "a//c" holds three infos against the two
    // lengths 2 and 3.
    EXPECT_EQ(parse_decomposition_chinese_utf8("2/3|a//c", lengths, parts), CHINESE_UTF8_NB_NOT_MATCH);
    EXPECT_EQ(parse_decomposition_chinese_utf8("2/3/1|a//c", lengths, parts), nullptr);
    // The vectors were already used by the failing call above, so exactly three lengths here means
    // that results replace old contents and are not appended.
    EXPECT_EQ(lengths, (std::vector<uint32_t>{2, 3, 1}));
    // Each part info is a pair of offset and length into the whole string. In 2/3/1|a//c the bar
    // is at 5, so "a" is at 6, the empty info at 8 with length 0, and "c" at 9.
    EXPECT_EQ(parts, (std::vector<uint32_t>{6, 1, 8, 0, 9, 1}));   // "a", "", "c"
    EXPECT_EQ(parse_decomposition_chinese_utf8("2,3|a/b", lengths, parts), CHINESE_UTF8_MISS_SEPARATOR);
    EXPECT_EQ(parse_decomposition_chinese_utf8("2/3", lengths, parts), CHINESE_UTF8_MISS_BAR);
    // The number does not fit in 32 bits. It is refused with the separator message and does not
    // wrap to some smaller length.
    EXPECT_EQ(parse_decomposition_chinese_utf8("99999999999|a", lengths, parts), CHINESE_UTF8_MISS_SEPARATOR);
}

// ------------------------------------------------------------------ the cheapest path

// The distance-ordered search as first described: settle the unsettled node of smallest
// distance (ties to the lower node), relax its edges, a strictly smaller distance replacing.
void settle_by_distance(uint32_t nodes, const std::vector<int32_t> &first, const std::vector<int32_t> &targets,
                        const std::vector<int64_t> &costs, std::vector<int64_t> &distance,
                        std::vector<int32_t> &previous)
{
    // Marks a node not reached yet. Such a node is never chosen below, because its distance is not
    // smaller than best, so no cost is ever added to this value and the sum cannot overflow.
    constexpr int64_t kFar = INT64_MAX;
    distance.assign(nodes, kFar);
    previous.assign(nodes, -1);
    std::vector<bool> settled(nodes, false);
    distance[0] = 0;
    for (uint32_t round = 0; round < nodes; round++) {
        int64_t best = kFar;
        uint32_t u = nodes;
        // Nodes are scanned upwards with a strict comparison, so of two equal distances the lower
        // node wins. If u still equals nodes afterwards, no reachable node is left, and the rest
        // keep INT64_MAX and -1.
        for (uint32_t v = 0; v < nodes; v++)
            if (!settled[v] && distance[v] < best) {
                best = distance[v];
                u = v;
            }
        if (u == nodes)
            break;
        settled[u] = true;
        // The last node is the goal and its edges are not read. The split below relies on this:
        // its offset array has exactly as many entries as there are nodes, so first[u + 1] would
        // lie past the end here.
        if (u + 1 == nodes)
            continue;
        for (int32_t e = first[u]; e < first[u + 1]; e++)
            if (distance[u] + costs[e] < distance[targets[e]]) {
                distance[targets[e]] = distance[u] + costs[e];
                // The edge's index is stored, not its source node, so parallel edges between the
                // same two nodes stay distinguishable.
                previous[targets[e]] = e;
            }
    }
}

// A random forward graph with small costs, so that ties are common; parallel edges too.
struct graph {
    // The edges of node u are those from first[u] up to, but not including, first[u + 1]; targets
    // and costs run in parallel.
    uint32_t nodes;
    std::vector<int32_t> first, targets;
    std::vector<int64_t> costs;
};

graph random_graph(std::mt19937 &rng)
{
    graph g;
    g.nodes = 2 + rng() % 9;
    g.first.assign(g.nodes + 1, 0);
    for (uint32_t u = 0; u + 1 < g.nodes; u++) {
        g.first[u] = static_cast<int32_t>(g.targets.size());
        // Zero to three edges. A node may have none, so some graphs have nodes, even the last one,
        // that no path reaches.
        const uint32_t out = rng() % 4;
        for (uint32_t k = 0; k < out; k++) {
            // The target lies between u + 1 and the last node, so each edge goes forward. The loop
            // stops before the last node, which keeps the divisor at 1 or more.
            g.targets.push_back(static_cast<int32_t>(u + 1 + rng() % (g.nodes - 1 - u)));
            g.costs.push_back(1 + rng() % 3);
        }
    }
    g.first[g.nodes - 1] = static_cast<int32_t>(g.targets.size());
    g.first[g.nodes] = g.first[g.nodes - 1];
    return g;
}

TEST(ChineseUtf8Lattice, TheLinearSearchAgreesWithTheDistanceOrderedOneTiesIncluded)
{
    // The fixed seed gives the same graphs on each run, so the run number in the trace is enough
    // to find a failing one again.
    std::mt19937 rng(20260108);
    for (int run = 0; run < 3000; run++) {
        SCOPED_TRACE(run);
        const graph g = random_graph(rng);
        std::vector<int64_t> want_distance;
        std::vector<int32_t> want_previous;
        settle_by_distance(g.nodes, g.first, g.targets, g.costs, want_distance, want_previous);
        std::vector<int64_t> distance(g.nodes);
        std::vector<int32_t> previous(g.nodes);
        cheapest_path_ordered_graph(g.nodes, g.first.data(), g.targets.data(), g.costs.data(), distance.data(),
                                    previous.data());
        ASSERT_EQ(distance, want_distance);
        // Equal distances do not settle the chosen edge. Take edges 0>1 cost 3, 0>2 cost 1, 1>3
        // cost 1 and 2>3 cost 3: both ways to node 3 cost 4, but node 2 settles first, so edge 2>3
        // stands. A search that goes in node order and keeps the first edge found would give 1>3.
        ASSERT_EQ(previous, want_previous);
    }
}

// The split as first described, over the lattice's own edges, with the plain search.
std::vector<std::vector<int32_t>> split_by_distance(const chinese_utf8_lattice &l, uint32_t a, uint32_t b)
{
    const uint32_t n = b - a + 1;
    std::vector<int32_t> first(n + 1, 0), targets, sources, infos;
    std::vector<int64_t> costs;
    for (uint32_t j = 0; j < n; j++) {
        first[j] = static_cast<int32_t>(targets.size());
        for (int32_t e = l.first_edge[a + j]; e < l.first_edge[a + j + 1]; e++) {
            const int32_t d = l.targets[e] - static_cast<int32_t>(a);
            // Edges that end beyond character b belong to words reaching out of the compound and
            // are left out. An edge to node n itself, just after b, is kept.
            if (d > static_cast<int32_t>(n))
                continue;
            const int64_t span = d - static_cast<int32_t>(j);
            targets.push_back(d);
            sources.push_back(static_cast<int32_t>(j));
            infos.push_back(l.infos[e]);
            // The lattice cost is weighted by length: one character doubles it, two keep it, four
            // triple it. An unlisted character of cost 1000 thus counts 2000, so splits through
            // listed words are preferred.
            costs.push_back(span < 2 ? 2 * l.costs[e] : (span - 1) * l.costs[e]);
        }
    }
    first[n] = static_cast<int32_t>(targets.size());
    std::vector<int64_t> distance;
    std::vector<int32_t> previous;
    settle_by_distance(n + 1, first, targets, costs, distance, previous);
    std::vector<std::vector<int32_t>> pieces;
    // The walk goes from the end to the start, so the pieces come last first; the tested function
    // is compared index by index and must store them in the same order.
    for (int32_t node = static_cast<int32_t>(n); node > 0;) {
        const int32_t e = previous[node];
        if (e >= 0 && node - sources[e] > 1 && infos[e] != CHINESE_UTF8_NO_INFO) {
            pieces.push_back({static_cast<int32_t>(a) + sources[e], static_cast<int32_t>(a) + node - 1, infos[e]});
            node = sources[e];
            continue;
        }
        // A one-character edge, an edge without info or an unreached node ends the walk, and all
        // that is left from a on becomes one piece. In a compound of seven characters, once pieces
        // 5-6 and 3-4 are taken, a one-character word at 2 yields the last piece 0-2.
        pieces.push_back({static_cast<int32_t>(a), static_cast<int32_t>(a) + node - 1, CHINESE_UTF8_NO_INFO});
        break;
    }
    return pieces;
}

TEST(ChineseUtf8Lattice, TheSplitAgreesWithTheDistanceOrderedOne)
{
    std::mt19937 rng(7);
    // One lattice serves all runs, so pieces left from a longer split must not show up in a later,
    // shorter one.
    chinese_utf8_lattice *l = init_chinese_utf8_lattice();
    ASSERT_NE(l, nullptr);
    for (int run = 0; run < 2000; run++) {
        SCOPED_TRACE(run);
        // A sentence lattice: an edge to the next node from every node, and random words.
        const uint32_t g = 2 + rng() % 8;
        l->nb_chars = g;
        // There are g + 1 nodes, the one after the last character included, and one more entry
        // closes the last node's range, hence g + 2.
        l->first_edge.assign(g + 2, 0);
        l->sources.clear();
        l->targets.clear();
        l->costs.clear();
        l->infos.clear();
        for (uint32_t k = 0; k < g; k++) {
            l->first_edge[k] = static_cast<int32_t>(l->targets.size());
            const uint32_t words = rng() % 3;
            bool single = false;
            for (uint32_t w = 0; w < words; w++) {
                const auto to = static_cast<int32_t>(k + 1 + rng() % (g - k));
                single = single || to == static_cast<int32_t>(k + 1);
                l->sources.push_back(static_cast<int32_t>(k));
                l->targets.push_back(to);
                l->costs.push_back(1);
                l->infos.push_back(rng() % 4 == 0 ? CHINESE_UTF8_NO_INFO : static_cast<int32_t>(1 + rng() % 5));
            }
            // Without an edge to the next node some nodes could not be reached, and a split might
            // have no path. A random word that already covers this one character serves as that
            // edge.
            if (!single) {
                l->sources.push_back(static_cast<int32_t>(k));
                l->targets.push_back(static_cast<int32_t>(k + 1));
                // Edges without info come with either cost in a built lattice: 1000 for an
                // unlisted character and 1 for an ASCII run.
                l->costs.push_back(rng() % 2 == 0 ? 1000 : 1);
                l->infos.push_back(CHINESE_UTF8_NO_INFO);
            }
        }
        l->first_edge[g] = l->first_edge[g + 1] = static_cast<int32_t>(l->targets.size());
        const uint32_t a = rng() % g;
        // b lies between a and g - 1, so the range holds at least one character and stays inside
        // the sentence.
        const uint32_t b = a + rng() % (g - a);
        const std::vector<std::vector<int32_t>> want = split_by_distance(*l, a, b);
        const uint32_t n = break_compound_chinese_utf8_dictionary(l, a, b);
        ASSERT_EQ(n, want.size());
        for (uint32_t i = 0; i < n; i++)
            ASSERT_EQ((std::vector<int32_t>{l->piece_starts[i], l->piece_ends[i], l->piece_infos[i]}), want[i]) << i;
    }
    free_chinese_utf8_lattice(l);
}

TEST_F(ChineseUtf8Dictionary, TheLatticeHasWordEdgesUnlistedEdgesAndASCIIRuns)
{
    chinese_utf8_dictionary *d = chinese_utf8_support::dictionary_of({{"人", "n"}, {"中国", "ns"}, {"中", "x"}});
    ASSERT_NE(d, nullptr);
    chinese_utf8_lattice *l = init_chinese_utf8_lattice();
    const std::u16string text = u"人ab天中国";
    ASSERT_EQ(build_chinese_utf8_lattice(l, d, reinterpret_cast<const uint16_t *>(text.c_str()), 6), 1);
    std::vector<std::string> edges;
    for (uint32_t k = 0; k <= 6; k++)
        for (int32_t e = l->first_edge[k]; e < l->first_edge[k + 1]; e++)
            edges.push_back(std::to_string(l->sources[e]) + ">" + std::to_string(l->targets[e]) + ":" +
                            std::to_string(l->costs[e]) + ":" +
                            (l->infos[e] == CHINESE_UTF8_NO_INFO ? "-" : info_of_number(d, l->infos[e])));
    // 人 and 中 are one-character words: no unlisted edge beside them; "ab" is one run.
    EXPECT_EQ(edges, (std::vector<std::string>{"0>1:1:n", "1>3:1:-", "3>4:1000:-", "4>5:1:x", "4>6:1:ns", "5>6:1000:-"}));
    free_chinese_utf8_lattice(l);
    rm_chinese_utf8_dictionary(d, 0);
}

TEST(ChineseUtf8Lattice, ATextWithoutSentencePunctuationIsOneLatticeOfLinearSize)
{
    // One long sentence: the edges grow with the text, one per character here.
    const std::vector<entry> words = {{"中国", "ns"}};
    chinese_utf8_dictionary *d = chinese_utf8_support::dictionary_of(words);
    ASSERT_NE(d, nullptr);
    std::u16string text;
    for (int i = 0; i < 20000; i++)
        text += u"天中国";
    chinese_utf8_token_data *data = init_chinese_utf8_token_data();
    EXPECT_EQ(tokenize_all_chinese_utf8_dictionary(d, data, reinterpret_cast<const uint16_t *>(text.c_str())), 40000u);
    // The lattice keeps the size of the last sentence cut, so a count equal to the whole text
    // shows that it was never divided.
    EXPECT_EQ(data->lattice->nb_chars, text.size());
    // Each 天中国 gives four edges, one for each character and one for the word: 80000 for 60000
    // characters, under the limit of 120000.
    EXPECT_LE(data->lattice->targets.size(), 2 * text.size());
    free_chinese_utf8_token_data(data);
    rm_chinese_utf8_dictionary(d, 0);
}

}  // namespace
