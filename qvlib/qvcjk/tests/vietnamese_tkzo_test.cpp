// The Vietnamese segmenter: the fewest-token segmentation and its ties, uncovered bytes,
// chunks, compound descriptions, dictionary faults, token copies, files and the Unicode
// tagger's use of it.
#include "qvcjk/vietnamese/vietnamese_tkzo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"
#include "zade/hash_string_io.h"

namespace {

using chinese_utf8_support::ucs2_of;
using chinese_utf8_support::utf8_of;
using vietnamese_support::entry;

// Tests here build a small dictionary, cut short texts and compare the words, written as strings
// of position, text and info, with literal lists or a second computation. The byte segmenter is
// read through words_of; the tokenizer shells are driven through their slots: getToken,
// first_token, next_token until it gives null, then rmToken. The token carries the reading state,
// so the copy tests check that two tokens advance independently. Fault tests alter a finished
// record in place and restore its info count before releasing it. File tests compare written bytes
// with bytes assembled from the part writers, and cut or patch them to see the reader refuse.
class VietnameseTkzo : public testing::Test {
  protected:
    // Runs once before the suite's first test, so the kinds are registered before a test loads a
    // tokenizer by path or by tag.
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
};

// Every word of a UTF-8 text as "first-last:text:info" (bytes, info "-" for none).
std::vector<std::string> words_of(const vietnamese_tkzo *t, const std::string &text)
{
    return vietnamese_support::words_of(t, text, true);
}

// Tokens from the token's current word on, as "start-end:text:info" (16-bit units).
std::vector<std::string> rest_of(u_tokenizer_o *tk, utoken *token, const uint16_t *units, bool first)
{
    // Every word is turned into a string before the next call, because next_token moves the token
    // on and may rewrite its text.
    std::vector<std::string> out;
    // With first false the word the token already holds is left out, since reading begins with
    // next_token: a token standing on ab in "ab cd ef" gives cd and ef.
    utoken *t = first ? tk->slots.first_token(tk, token, units) : tk->slots.next_token(tk, token, units, 0, 0, 0);
    for (; t != nullptr; t = tk->slots.next_token(tk, t, units, 0, 0, 0))
        out.push_back(std::to_string(t->start) + "-" + std::to_string(t->end) + ":" +
                      utf8_of(get_string_buff_utoken(t)) + ":" + utf8_of(get_info_buff_utoken(t)));
    return out;
}

// Reads the whole text with one fresh token. No length is handed over, so the zero that ends the
// string's buffer ends the text, and units has to stay alive until the last next_token call.
std::vector<std::string> tokens_of(u_tokenizer_o *tk, const std::string &text)
{
    const std::u16string units = ucs2_of(text);
    utoken *token = tk->slots.getToken(tk);
    auto out = rest_of(tk, token, reinterpret_cast<const uint16_t *>(units.c_str()), true);
    tk->slots.rmToken(tk, token, 0);
    return out;
}

using words = std::vector<std::string>;

TEST_F(VietnameseTkzo, TheFewestTokensWinAndTiesTakeTheLastTokenStartingEarliest)
{
    // ab and bc share the b, so no path can use both over "abc"; this forces the tie that the
    // first check settles.
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"ab", "X"}, {"bc", "Y"}, {"abcd", "Z"}, {"d", "D"}});
    ASSERT_NE(t, nullptr);
    // ab|c and a|bc both take two tokens: the one whose last token starts earliest.
    EXPECT_EQ(words_of(t, "abc"), (words{"0-0:a:-", "1-2:bc:Y"}));
    // One four-byte token beats ab, c, d and a, bc, d, which take three tokens each.
    EXPECT_EQ(words_of(t, "abcd"), (words{"0-3:abcd:Z"}));
    // The key d counts only where abcd has not already taken the byte: two tokens, against four
    // for ab, c, d, d.
    EXPECT_EQ(words_of(t, "abcdd"), (words{"0-3:abcd:Z", "4-4:d:D"}));
    rm_vietnamese_tkzo(t, 0);
}

// The fewest-token path against a plain distance-ordered search over the same lattice, on
// every short text of a small alphabet.
TEST_F(VietnameseTkzo, ThePathIsThatOfADistanceOrderedSearch)
{
    // The keys are chosen to collide. b and c alone are not keys, so they become steps without
    // info when no chosen match takes them; "c a" and "b b" reach across a space, which is also a
    // key by itself and then gives no word.
    const std::vector<entry> dictionary = {{"a", "A"}, {"ab", "AB"}, {"bc", "BC"}, {"abc", "ABC"},
                                           {"ca", "CA"}, {"c a", "C_A"}, {" ", "SP"}, {"b b", "B_B"}};
    vietnamese_tkzo *t = vietnamese_support::tkzo_of(dictionary);
    ASSERT_NE(t, nullptr);
    dl_tab *positions = init_dl_tab(16);
    dl_tab *values = init_dl_tab(16);
    const std::string alphabet = "abc ";
    // The code is read as seven base-4 digits, lowest first, so the loop covers 4^7 = 16384 texts
    // of exactly seven bytes. Code 0 is "aaaaaaa"; code 6 has the digits 2, 1, 0... and is
    // "cbaaaaa".
    for (uint32_t code = 0; code < 4u * 4 * 4 * 4 * 4 * 4 * 4; code++) {
        std::string text;
        for (uint32_t c = code, k = 0; k < 7; k++, c /= 4)
            text += alphabet[c % 4];
        const auto n = static_cast<int32_t>(text.size());
        // The matches come from the segmenter's own automaton, so the check concerns the choice of
        // path and not the matching. Each match fills two places in positions, its first and last
        // byte, both inclusive, and one place in values.
        const uint32_t found = match_string_fso_with_info(positions, values, text.c_str(), t->automaton, MATCH_ALL);
        struct edge {
            int32_t to, info;
        };
        // Nodes are the gaps between bytes, 0 to n, and an edge is one token from its first byte
        // to the gap after its last one.
        std::vector<std::vector<edge>> edges(static_cast<size_t>(n));
        std::vector<bool> covered(static_cast<size_t>(n), false);
        // Every byte gets a one-byte edge without info, so the end can be reached whatever the
        // dictionary holds. It is pushed first and therefore sits at index 0, which the one-byte
        // matches below rely on.
        for (int32_t p = 0; p < n; p++)
            edges[static_cast<size_t>(p)].push_back({p + 1, static_cast<int32_t>(QV_NONE)});
        for (uint32_t k = 0; k < found; k++) {
            const int32_t f = get_at_dl_tab(positions, 2 * k);
            const int32_t l = get_at_dl_tab(positions, 2 * k + 1);
            // Marks bytes that lie in any match, whether or not the final path uses that match;
            // the merging of words further down asks for exactly this.
            for (int32_t b = f; b <= l; b++)
                covered[static_cast<size_t>(b)] = true;
            // A one-byte match puts its info on the existing edge instead of adding a second one.
            // Of two edges with the same cost the earlier would win, and that is the one without
            // info.
            if (f == l)
                edges[static_cast<size_t>(f)][0].info = get_at_dl_tab(values, k);
            else
                edges[static_cast<size_t>(f)].push_back({l + 1, get_at_dl_tab(values, k)});
        }
        // QV_NONE marks a gap not reached yet and also serves as infinity in the relaxation, which
        // needs it to be greater than any real distance.
        std::vector<int32_t> dist(static_cast<size_t>(n) + 1, static_cast<int32_t>(QV_NONE));
        std::vector<int32_t> pred(static_cast<size_t>(n) + 1, -1);
        std::vector<int32_t> info(static_cast<size_t>(n) + 1, static_cast<int32_t>(QV_NONE));
        std::vector<bool> settled(static_cast<size_t>(n) + 1, false);
        dist[0] = 0;
        // Picks the nearest unsettled gap, and the leftmost among equals because the comparison is
        // strict. Together with the strict relaxation this yields the tie rule: with keys ab and
        // bc over "abc", gaps 1 and 2 both have distance 1, gap 1 settles first and reaches 3
        // through bc, and gap 2 offers the same distance 2 and changes nothing.
        for (;;) {
            int32_t best = -1;
            for (int32_t p = 0; p <= n; p++)
                if (!settled[static_cast<size_t>(p)] && dist[static_cast<size_t>(p)] != static_cast<int32_t>(QV_NONE) &&
                    (best < 0 || dist[static_cast<size_t>(p)] < dist[static_cast<size_t>(best)]))
                    best = p;
            if (best < 0)
                break;
            settled[static_cast<size_t>(best)] = true;
            // The end gap has no entry in edges, which holds n lists, so it must be skipped before
            // the lookup. The search goes on because other gaps may still be unsettled.
            if (best == n)
                continue;
            // Only a strictly shorter way replaces a predecessor, so the first one found, from the
            // leftmost start, stays.
            for (const edge &e : edges[static_cast<size_t>(best)])
                if (dist[static_cast<size_t>(best)] + 1 < dist[static_cast<size_t>(e.to)]) {
                    dist[static_cast<size_t>(e.to)] = dist[static_cast<size_t>(best)] + 1;
                    pred[static_cast<size_t>(e.to)] = best;
                    info[static_cast<size_t>(e.to)] = e.info;
                }
        }
        // Walks back from the end and collects token ends, last token first; a|bc gives 3, 1. The
        // loop below therefore reads the list from its back.
        std::vector<int32_t> path;
        for (int32_t q = n; q > 0; q = pred[static_cast<size_t>(q)])
            path.push_back(q);
        words expected;
        for (size_t k = path.size(); k-- > 0;) {
            // q is the gap after the token, s its first byte and e its last byte, inclusive.
            const int32_t q = path[k];
            const int32_t s = pred[static_cast<size_t>(q)];
            const int32_t e = q - 1;
            const int32_t v = info[static_cast<size_t>(q)];
            if (v == static_cast<int32_t>(QV_NONE)) {
                // A step without info extends the previous word only if the byte before it lies in
                // no match at all. "bbbbbbb" thus becomes the single word 0-6, while in "abb" the
                // last b follows the covered bytes of ab and starts a word of its own.
                if (!expected.empty() && s > 0 && !covered[static_cast<size_t>(s - 1)]) {
                    std::string &last = expected.back();
                    // stoi stops at the dash, so "0-1:bb:-" gives 0: the merged word keeps its
                    // start and only its end and text grow.
                    const int32_t first = std::stoi(last);
                    last = std::to_string(first) + "-" + std::to_string(e) + ":" + text.substr(first, e - first + 1) + ":-";
                    continue;
                }
                expected.push_back(std::to_string(s) + "-" + std::to_string(e) + ":" + text.substr(s, e - s + 1) + ":-");
                continue;
            }
            // Only a token that is the matched space alone gives no word. The space inside "c a"
            // belongs to a longer token and stays in its text.
            if (s == e && text[static_cast<size_t>(s)] == ' ')
                continue;
            // The automaton stores the info number plus one, hence the minus one when the info
            // string is fetched.
            expected.push_back(std::to_string(s) + "-" + std::to_string(e) + ":" + text.substr(s, e - s + 1) + ":" +
                               get_info_vietnamese_tkzo(t, static_cast<uint32_t>(v - 1)));
        }
        // An assertion rather than an expectation: the first differing text ends the test instead
        // of filling the log with thousands of failures.
        ASSERT_EQ(words_of(t, text), expected) << "text \"" << text << "\"";
    }
    free_dl_tab(positions);
    free_dl_tab(values);
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseTkzo, UncoveredBytesMergeIntoOneWordAndMatchedSpacesVanish)
{
    // Positions are UTF-8 bytes. ọ takes three bytes, so "học sinh" is 5 + 1 + 4 = 10 bytes, 0-9;
    // the space is byte 10, and đi, with a two-byte đ, is 11-13.
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"học sinh", "N"}, {" ", "SP"}, {"đi", "V"}});
    ASSERT_NE(t, nullptr);
    // Syllables joined by a space are one dictionary word; the matched space gives no word.
    EXPECT_EQ(words_of(t, "học sinh đi"), (words{"0-9:học sinh:N", "11-13:đi:V"}));
    // Text the automaton does not cover: one word per uncovered run.
    EXPECT_EQ(words_of(t, "xyz"), (words{"0-2:xyz:-"}));
    // A match ends an uncovered run, so the bytes on both sides of đi stay two separate words.
    EXPECT_EQ(words_of(t, "xyzđiqq"), (words{"0-2:xyz:-", "3-5:đi:V", "6-7:qq:-"}));
    EXPECT_TRUE(words_of(t, "").empty());
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseTkzo, AStopFollowedByASpaceEndsAChunk)
{
    // "a. b" is a key on purpose: it would match the whole text if the stop and the space after it
    // did not end a chunk first.
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"a.b", "W"}, {"a. b", "W2"}, {"x", "X"}});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(words_of(t, "a.b"), (words{"0-2:a.b:W"}));
    // No match crosses the chunk's end; the next chunk's uncovered bytes start a word of their own.
    EXPECT_EQ(words_of(t, "a. b"), (words{"0-1:a.:-", "2-3: b:-"}));
    // No key is a space here, so the space that opens the second chunk is an uncovered word; with
    // a space key it would vanish.
    EXPECT_EQ(words_of(t, "qq? x"), (words{"0-2:qq?:-", "3-3: :-", "4-4:x:X"}));
    // A mark at the end of the text, with nothing after it, is simply an uncovered byte.
    EXPECT_EQ(words_of(t, "x!"), (words{"0-0:x:X", "1-1:!:-"}));
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseTkzo, ACompoundDescriptionCutsItsMatchIntoTaggedParts)
{
    // The lengths stand before the bar and the tags after it, pair by pair: 3/3|N/V gives bytes
    // 0-2 the tag N and bytes 3-5 the tag V. The second list adds N and V as infos of their own so
    // that those tags can be found; Q is left out, which the second text uses.
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"abcdef", "3/3|N/V"}, {"gh", "1/1|N/Q"}}, {"N", "V"});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(words_of(t, "abcdef"), (words{"0-2:abc:N", "3-5:def:V"}));
    // A tag the dictionary does not hold gives its part no info.
    EXPECT_EQ(words_of(t, "gh"), (words{"0-0:g:N", "1-1:h:-"}));
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseTkzo, DictionaryFaultsAreFoundWhenItIsMade)
{
    // Each row breaks one rule: a wrong separator, no tags at all, two lengths with one tag, and a
    // zero length. In the last row 0 + 6 still equals the key's six bytes, so the zero alone is
    // the cause.
    const struct {
        const char *info;
        const char *message;
    } cases[] = {
        {"3x3|N/V", "wrong format, miss / or |"},
        {"3/3", "wrong format, miss ,"},
        {"3/3|N", "nb not match"},
        {"0/6|N/V", "num must be non-zero"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(vietnamese_support::tkzo_of({{"abcdef", c.info}}), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
    qv_test::ErrorRecorder errors;
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"ab", "N"}});
    ASSERT_NE(t, nullptr);
    // prepare_vietnamese_tkzo is called again on a finished record that holds one info. A count of
    // 0 and a count of 5 are both refused, and the record stays with the caller, who restores the
    // count before releasing it.
    t->nb_infos = 0;
    EXPECT_EQ(prepare_vietnamese_tkzo(t), 0);
    EXPECT_EQ(errors.last(), "num must be non-zero");
    t->nb_infos = 5;
    EXPECT_EQ(prepare_vietnamese_tkzo(t), 0);
    EXPECT_EQ(errors.last(), "Error in type");
    t->nb_infos = 1;
    rm_vietnamese_tkzo(t, 0);
}

// A record changed after it was made warns at the word and gives its span whole.
TEST_F(VietnameseTkzo, FaultsMetWhileSegmentingWarnAndLeaveTheSpanWhole)
{
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"abcdef", "N"}, {"gh", "V"}});
    ASSERT_NE(t, nullptr);
    qv_test::ErrorRecorder errors;
    t->nb_infos = 1;   // gh's info number lies past the count
    EXPECT_EQ(words_of(t, "gh"), (words{"0-1:gh:-"}));
    EXPECT_EQ(errors.last(), "Error in type");
    // The span stays whole after uncovered bytes too.
    EXPECT_EQ(words_of(t, "xxgh"), (words{"0-1:xx:-", "2-3:gh:-"}));
    EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
    // Replaces info 0 behind the back of the check made at building time. Two lengths with one tag
    // cannot be paired, so the word comes out uncut with the raw description as its info.
    set_at_d_strings(t->infos, 0, "3/3|N");
    EXPECT_EQ(words_of(t, "abcdef"), (words{"0-5:abcdef:3/3|N"}));
    EXPECT_EQ(errors.last(), "nb not match");
    set_at_d_strings(t->infos, 0, "4/4|N/N");   // longer than its match
    EXPECT_EQ(words_of(t, "abcdef"), (words{"0-5:abcdef:4/4|N/N"}));
    EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
    t->nb_infos = 2;
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseTkzo, UnicodeTokensGiveUnitPositionsInfosAndText)
{
    // The Unicode tokenizer counts 16-bit units, ends inclusive: "Việt Nam" is 0-7 here although
    // it takes 10 bytes in UTF-8.
    u_tokenizer_o *tk = vietnamese_support::segmenter_of({{"Việt Nam", "Np"}, {"đẹp", "A"}, {" ", "SP"}});
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tokens_of(tk, "Việt Nam đẹp"), (words{"0-7:Việt Nam:Np", "9-11:đẹp:A"}));
    // A word without info has an empty info text in the Unicode token, not the dash that the byte
    // helper prints.
    EXPECT_EQ(tokens_of(tk, "xy đẹp"), (words{"0-1:xy:", "3-5:đẹp:A"}));
    // A character outside the BMP is two units: the word ends on its second.
    const std::u16string pair = u"x\U0001F600 đẹp";
    // Driven by hand rather than through tokens_of, to look at the token's own fields. x is unit
    // 0, the pair units 1 and 2, the space unit 3, and đẹp units 4 to 6.
    utoken *token = tk->slots.getToken(tk);
    const auto *units = reinterpret_cast<const uint16_t *>(pair.c_str());
    ASSERT_NE(tk->slots.first_token(tk, token, units), nullptr);
    EXPECT_EQ(token->start, 0);
    EXPECT_EQ(token->end, 2);
    EXPECT_EQ(last_c_d_ustring(token->text), 3u);
    ASSERT_NE(tk->slots.next_token(tk, token, units, 0, 0, 0), nullptr);
    EXPECT_EQ(token->start, 4);
    EXPECT_EQ(token->end, 6);
    tk->slots.rmToken(tk, token, 0);
    EXPECT_TRUE(tokens_of(tk, "").empty());
    // Infos are numbered from 0 in the order the entries introduce them, Np, A, SP, so number 3 is
    // past the end and gives null.
    EXPECT_STREQ(get_info_o_vietnamese_tkzo(tk, 1), "A");
    EXPECT_EQ(get_info_o_vietnamese_tkzo(tk, 3), nullptr);
    tk->slots.rm(tk, 0);
}

TEST_F(VietnameseTkzo, ACopiedTokenGivesTheRemainingWords)
{
    u_tokenizer_o *tk = vietnamese_support::segmenter_of({{"ab", "N"}, {"cd", "V"}, {"ef", "A"}, {" ", "SP"}});
    ASSERT_NE(tk, nullptr);
    const std::u16string units = ucs2_of("ab cd ef");
    const auto *u = reinterpret_cast<const uint16_t *>(units.c_str());
    utoken *token = tk->slots.getToken(tk);
    ASSERT_NE(tk->slots.first_token(tk, token, u), nullptr);
    utoken *copy = init_utoken();   // no data of its own yet
    tk->slots.cpToken(copy, token);
    EXPECT_EQ(copy->start, 0);
    // The original is read to its end before the copy moves. If the two shared their state, the
    // copy would have nothing left to give.
    const auto rest = rest_of(tk, token, u, false);
    EXPECT_EQ(rest, (words{"3-4:cd:V", "6-7:ef:A"}));
    EXPECT_EQ(rest_of(tk, copy, u, false), rest);
    tk->slots.rmToken(tk, copy, 0);
    tk->slots.rmToken(tk, token, 0);
    tk->slots.rm(tk, 0);
}

TEST_F(VietnameseTkzo, FilesRoundTripAndDamagedOnesAreRefused)
{
    // V is the info of no key, so it is supplied separately; the compound's second tag needs it
    // both before and after the round trip.
    u_tokenizer_o *tk = vietnamese_support::segmenter_of({{"học sinh", "N"}, {"abcdef", "3/3|N/V"}}, {"V"});
    ASSERT_NE(tk, nullptr);
    const std::string body = qv_test::bytes_written_by([&](FILE *f) { return write_u_tokenizer_o_vietnamese_tkzo(f, tk); });
    FILE *in = qv_test::stream_of(body);
    u_tokenizer_o *back = read_body_u_segmenter(in, VIETNAMESE_TKZO_UTAG);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    const std::string text = "học sinh abcdef x";
    EXPECT_EQ(tokens_of(back, text), tokens_of(tk, text));
    back->slots.rm(back, 0);
    qv_test::ErrorRecorder errors;
    // The info table's reader takes a stream that stops right before its last field (the
    // id-mapping flag) as one without a mapping: every shorter cut is refused.
    for (size_t cut = 0; cut < body.size() - 4; cut++) {
        FILE *part = qv_test::stream_of(body.substr(0, cut));
        u_tokenizer_o *none = read_body_u_segmenter(part, VIETNAMESE_TKZO_UTAG);
        p_fclose(part);
        EXPECT_EQ(none, nullptr) << cut;
        if (none != nullptr)
            none->slots.rm(none, 0);
    }
    // Each refusal is told once and names its own cause.
    const struct {
        size_t at;       // int32 of the body replaced by value
        int32_t value;
        size_t cut;      // bytes kept
        const char *message;
    } refusals[] = {
        {3, 7, body.size(), "Unknown version"},   // the file form's version
        {2, 7, body.size(), "Unknown version"},   // the 1 after the kind tag
        {3, 1, 14, "Truncated Vietnamese tokenizer file."},   // inside the info count
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.message);
        qv_test::ErrorRecorder told;
        std::string damaged = body.substr(0, r.cut);
        // Positions count int32 values, so 3 means bytes 12 to 15. In the row cut at 14 only two
        // of those bytes are left, and replace puts all four in their place: the stream then holds
        // a whole version 1 and ends where the info count would begin.
        damaged.replace(4 * r.at, 4, qv_test::le32(r.value));
        FILE *part = qv_test::stream_of(damaged);
        EXPECT_EQ(read_u_tokenizer_o_vietnamese_tkzo(part), nullptr);
        p_fclose(part);
        // Exactly one message means that no layer above the one that found the fault adds its own.
        ASSERT_EQ(told.raised().size(), 1u);
        EXPECT_EQ(told.last(), r.message);
    }
    qv_test::ScratchDir dir;
    const std::string path = dir.at("v.utkzo");
    ASSERT_EQ(save_u_tokenizer_o_vietnamese_tkzo(path.c_str(), tk), 1);
    u_tokenizer_o *loaded = load_u_tokenizer_o(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(tokens_of(loaded, text), tokens_of(tk, text));
    loaded->slots.rm(loaded, 0);
    const std::string plain = dir.at("v.tkzo");
    ASSERT_EQ(save_vietnamese_tkzo(plain.c_str(), get_vietnamese_tkzo(tk)), 1);
    vietnamese_tkzo *t = load_vietnamese_tkzo(plain.c_str());
    ASSERT_NE(t, nullptr);
    // The segmenter obtained from tk remains tk's, so only the loaded one is released here.
    EXPECT_EQ(words_of(t, text), words_of(get_vietnamese_tkzo(tk), text));
    rm_vietnamese_tkzo(t, 0);
    EXPECT_EQ(load_vietnamese_tkzo(dir.at("none").c_str()), nullptr);
    tk->slots.rm(tk, 0);
}

// Field by field: version, info count, the strings, the automaton, then the info table.
TEST_F(VietnameseTkzo, TheFileHoldsTheStringsTheAutomatonAndTheInfoTable)
{
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"học sinh", "N"}, {"abcdef", "3/3|N/V"}}, {"V"});
    ASSERT_NE(t, nullptr);
    const std::string file = qv_test::bytes_written_by([&](FILE *f) { return write_vietnamese_tkzo(f, t); });
    // The expected bytes come from the part writers themselves, so what is pinned here is the
    // order of the parts and that nothing stands between them.
    const std::string want =
        qv_test::le32(1) + qv_test::le32(t->nb_infos) +
        qv_test::bytes_written_by([&](FILE *f) { return write_d_strings(f, t->infos); }) +
        qv_test::bytes_written_by([&](FILE *f) { return write_fsobject(t->automaton, f); }) +
        qv_test::bytes_written_by([&](FILE *f) { return write_hash_string(f, t->info_table); });
    EXPECT_EQ(file, want);
    // The table read past is built again: the compound's tags still name their numbers.
    FILE *in = qv_test::stream_of(file);
    vietnamese_tkzo *back = read_vietnamese_tkzo(in);
    // The reader must consume the stored info table even though it builds its own, or the stream
    // would be left in the middle of the record for whatever is read next.
    EXPECT_EQ(fgetc(in), EOF);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(words_of(back, "abcdef"), (words{"0-2:abc:N", "3-5:def:V"}));
    rm_vietnamese_tkzo(back, 0);

    // The Unicode tokenizer file repeats its tag; the tokenizer file opens with its header.
    u_tokenizer_o *unicode = init_u_tokenizer_o_vietnamese_tkzo(t);
    ASSERT_NE(unicode, nullptr);
    tokenizer_o *bytes = init_tokenizer_o_vietnamese_tkzo_with(t);
    ASSERT_NE(bytes, nullptr);
    t->count = 2;   // shared by both shells
    qv_test::ScratchDir dir;
    auto contents = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Both files share these two numbers and the record after them; they differ only in the eight
    // bytes in front.
    const std::string kind = qv_test::le32(512343287) + qv_test::le32(1);
    ASSERT_EQ(save_u_tokenizer_o_vietnamese_tkzo(dir.at("u").c_str(), unicode), 1);
    EXPECT_EQ(contents(dir.at("u")), qv_test::le32(329084798) + qv_test::le32(329084798) + kind + want);
    ASSERT_EQ(save_tokenizer_o_vietnamese_tkzo(dir.at("t").c_str(), bytes), 1);
    EXPECT_EQ(contents(dir.at("t")), qv_test::le32(1) + qv_test::le32(8872393) + kind + want);
    // Each shell gives up one of the two counts, so the segmenter goes with the second one and is
    // not released separately.
    rm_tokenizer_o(bytes, 0);
    unicode->slots.rm(unicode, 0);
}

// The byte tokenizer kind: its tokens, a copy reading on, and its tokenizer file.
TEST_F(VietnameseTkzo, TheByteKindGivesByteTokensAndReadsBack)
{
    vietnamese_tkzo *v = vietnamese_support::tkzo_of({{"học sinh", "N"}, {"đi", "V"}, {" ", "SP"}});
    ASSERT_NE(v, nullptr);
    tokenizer_o *tk = init_tokenizer_o_vietnamese_tkzo_with(v);
    ASSERT_NE(tk, nullptr);
    // Lists the words of a text with a token of its own, so calls do not disturb one another. The
    // type printed last is the info number.
    auto cut = [](tokenizer_o *k, const char *text) {
        words out;
        token *t = k->slots.getToken(k);
        for (token *w = k->slots.first_token(k, t, text); w != nullptr; w = k->slots.next_token(k, w, text))
            out.push_back(std::to_string(w->start) + "-" + std::to_string(w->end) + ":" + get_buff_d_string(w->text) +
                          ":" + std::to_string(w->type));
        k->slots.rmToken(k, t, 0);
        return out;
    };
    const char text[] = "học sinh đi xa";
    // The type is 0 for N and 1 for V, by entry order, and QV_NONE for the uncovered xa. The
    // matched spaces leave gaps at bytes 10 and 14.
    const words want = {"0-9:học sinh:0", "11-13:đi:1", "15-16:xa:" + std::to_string(QV_NONE)};
    EXPECT_EQ(cut(tk, text), want);
    EXPECT_STREQ(get_info_tkzo_o_vietnamese_tkzo(tk, 1), "V");
    EXPECT_EQ(tk->slots.assertO(tk), 0);
    // Both slots are filled yet answer null, so a caller may call them without testing the slot
    // first.
    ASSERT_NE(tk->slots.caseSemantic, nullptr);
    ASSERT_NE(tk->slots.casemapping, nullptr);
    EXPECT_EQ(tk->slots.caseSemantic(tk), nullptr);
    EXPECT_EQ(tk->slots.casemapping(tk), nullptr);

    token *t = tk->slots.getToken(tk);
    ASSERT_NE(tk->slots.first_token(tk, t, text), nullptr);
    token *copy = init_token();
    tk->slots.cpToken(tk, copy, t);
    // The copy moves first and the original afterwards, and both must arrive at đi: neither
    // advances the other.
    ASSERT_NE(tk->slots.next_token(tk, copy, text), nullptr);
    EXPECT_STREQ(get_buff_d_string(copy->text), "đi");
    ASSERT_NE(tk->slots.next_token(tk, t, text), nullptr);
    EXPECT_STREQ(get_buff_d_string(t->text), "đi");
    tk->slots.rmToken(tk, copy, 0);
    tk->slots.rmToken(tk, t, 0);

    qv_test::ScratchDir dir;
    ASSERT_EQ(save_tokenizer_o_vietnamese_tkzo(dir.at("v.tkzo").c_str(), tk), 1);
    tokenizer_o *back = universal_load_tokenizer_o(dir.at("v.tkzo").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cut(back, text), want);
    rm_tokenizer_o(back, 0);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_tokenizer_o(tk, s) == 1; });
    rm_tokenizer_o(tk, 0);
}

TEST_F(VietnameseTkzo, TheWriterSurvivesEveryFailingWrite)
{
    vietnamese_tkzo *t = vietnamese_support::tkzo_of({{"học sinh", "N"}, {"đi", "V"}});
    ASSERT_NE(t, nullptr);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_vietnamese_tkzo(s, t) == 1; });
    rm_vietnamese_tkzo(t, 0);
}

TEST_F(VietnameseTkzo, TaggingFillsTheResultsDirectFields)
{
    // The tag is the info up to its comma, so "N,sg" is expected as N, and the uncovered xa gets
    // DEFAULT.
    u_tokenizer_o *tk = vietnamese_support::segmenter_of({{"học sinh", "N,sg"}, {"đi", "V"}, {" ", "SP"}});
    ASSERT_NE(tk, nullptr);
    u_htagger *tagger = init_u_htagger();
    ASSERT_NE(tagger, nullptr);
    u_htagger_result *r = init_u_htagger_result(tagger);
    ASSERT_NE(r, nullptr);
    const char text[] = "học sinh đi xa";
    ASSERT_EQ(tag_string_o_vietnamese_tkzo(r, text, tk), 3u);
    EXPECT_EQ(r->direct, 1);
    EXPECT_EQ(r->nb_words, 3);
    const char *tags[] = {"N", "V", "DEFAULT"};
    const char *texts[] = {"học sinh", "đi", "xa"};
    // Starts are byte positions in the UTF-8 text: đi begins at 11, where a count in 16-bit units
    // would give 9.
    const int32_t starts[] = {0, 11, 15};
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_STREQ(get_at_d_strings(nullptr, r->direct_tags, k), tags[k]);
        EXPECT_STREQ(get_at_d_strings(nullptr, r->direct_words, k), texts[k]);
        EXPECT_EQ(get_at_dl_tab(r->starts, k), starts[k]);
    }
    EXPECT_EQ(get_at_dl_tab(r->ends, 2), 16);
    // The result was made from the tagger, so it is released before it.
    rm_u_htagger_result(r, 0);
    rm_u_htagger(tagger, 0);
    tk->slots.rm(tk, 0);
}

}  // namespace
