/*
 * Checks what match_string_mcat_matcher makes of a text: the token string and its folded twin, the
 * tables that lead from characters back to words and offsets, and the hits of the plain, "?",
 * literal, numeric and concept matchers. Most tests build a TermMatcher from "term,action" lines,
 * run match() on an engine and compare sorted hits, or the action sets that the set numbers stand
 * for. Some swap in a tokenizer or classifier by hand and have to keep the reference counts right
 * while doing so. The last test compares random terms and texts with a simple scan of the folded
 * token string.
 */
#include "qvtcat/mcatrules/mcat_term_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mcat_term_match_fixture.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvmemd/mem.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"

namespace {

using mcat_test::Call;
using mcat_test::Hit;
using mcat_test::match;
using mcat_test::TermMatcher;

struct Engine {
    mcat_engine *e;
    Engine()
    {
        EXPECT_EQ(init_mcat(), 1);
        e = init_mcat_engine();
    }
    ~Engine() { rm_mcat_engine(e, 0); }
};

struct Mappings {
    uni_punc_mapping *punctuation = init_uni_punc_mapping();
    case_mapping *cases = init_case_mapping();
    Mappings()
    {
        set_at_dl_tab(punctuation->map, 0x2019, '\'');   // right single quotation mark -> apostrophe
        set_at_dl_tab(punctuation->map, 0x2014, '-');     // em dash -> hyphen
        // With this one entry, a test can tell a given case mapping, which leaves T alone, from
        // the default folding, which lowers it.
        set_at_dl_tab(cases->lower, 0xC9, 0xE9);          // only E acute gets a lower case
    }
    ~Mappings()
    {
        rm_uni_punc_mapping(punctuation, 0);
        rm_case_mapping(cases, 0);
    }
};

struct TokenCase {
    // One text, the call settings to run it with, and the token strings and token count it must
    // give.
    const char *text;
    int first_unit, last_unit;
    bool punctuation, cases;
    const char *literal, *folded;
    uint32_t tokens;
};

TEST(McatTermMatch, TokenStrings)
{
    // A slash inside a token is written as " s", so and/or becomes "and sor" and the remaining
    // slashes can only be separators. Default folding adds 0x20 to the Latin-1 capitals and to
    // U+00D7 among them, which is why the multiplication sign comes out as U+00F7.
    const TokenCase cases[] = {
        {"", 1, 1, false, false, "/\xBC\xBD/\xBD\xBC/", "/\xBC\xBD/\xBD\xBC/", 0},
        {"  ,, ", 0, 0, false, false, "/!!/!!/", "/!!/!!/", 0},
        {"and/or x", 0, 0, false, false, "/!!/and sor/x/!!/", "/!!/and sor/x/!!/", 2},
        {"and/or x", 1, 1, false, false, "/\xBC\xBD/and sor/x/\xBD\xBC/", "/\xBC\xBD/and sor/x/\xBD\xBC/", 2},
        {"Mid", 1, 0, false, false, "/\xBC\xBD/Mid/!!/", "/\xBC\xBD/mid/!!/", 1},
        {"Mid", 0, 1, false, false, "/!!/Mid/\xBD\xBC/", "/!!/mid/\xBD\xBC/", 1},
        {"l\u2019homme", 0, 0, true, false, "/!!/l/homme/!!/", "/!!/l/homme/!!/", 2},
        {"l\u2019homme", 0, 0, false, false, "/!!/l\u2019homme/!!/", "/!!/l\u2019homme/!!/", 1},
        {"a\u2014b", 0, 0, true, false, "/!!/a-b/!!/", "/!!/a-b/!!/", 1},
        {"\u00c9T\u00c9 \u041f\u0420\u0418\u0412\u0415\u0422", 0, 0, false, false,
         "/!!/\u00c9T\u00c9/\u041f\u0420\u0418\u0412\u0415\u0422/!!/",
         "/!!/\u00e9t\u00e9/\u043f\u0440\u0438\u0432\u0435\u0442/!!/", 2},
        // With a mapping only what it maps is folded, ASCII included.
        {"\u00c9T\u00c9", 0, 0, false, true, "/!!/\u00c9T\u00c9/!!/", "/!!/\u00e9T\u00e9/!!/", 1},
        {"\u00dcber \u00d7 \u00e9", 0, 0, false, false, "/!!/\u00dcber/\u00d7/\u00e9/!!/",
         "/!!/\u00fcber/\u00f7/\u00e9/!!/", 3},
    };
    Engine engine;
    Mappings maps;
    // The term occurs in none of the texts, so each case must end with no hits.
    TermMatcher tm("word,1\n");
    ASSERT_NE(tm.m, nullptr);
    // One engine serves all cases, so leftovers of a longer token string would show up in the next
    // case.
    for (const TokenCase &c : cases) {
        Call call = mcat_test::full_call(tm.m);
        call.first_unit = c.first_unit;
        call.last_unit = c.last_unit;
        call.punctuation = c.punctuation ? maps.punctuation : nullptr;
        call.cases = c.cases ? maps.cases : nullptr;
        const auto r = match(engine.e, c.text, call);
        EXPECT_EQ(mcat_test::token_string(engine.e), c.literal) << c.text;
        EXPECT_EQ(mcat_test::folded_token_string(engine.e), c.folded) << c.text;
        EXPECT_EQ(r.nb_tokens, c.tokens) << c.text;
        EXPECT_EQ(r.count, 0u) << c.text;
    }
}

// The caller releases the result with rm_mcat_matcher. Null means that the stream could not be
// made or the bytes could not be read.
mcat_matcher *read_back(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    mcat_matcher *m = in != nullptr ? read_mcat_matcher(in) : nullptr;
    if (in != nullptr)
        fclose(in);
    return m;
}

// The first n cells of a table, as a vector that gtest can compare and print.
std::vector<int32_t> cells(const dl_tab *table, uint32_t n)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; i++)
        out.push_back(get_at_dl_tab(table, i));
    return out;
}

TEST(McatTermMatch, PositionTables)
{
    Engine engine;
    TermMatcher tm("cd,1\n");
    ASSERT_NE(tm.m, nullptr);
    Call call = mcat_test::full_call(tm.m);
    call.first_unit = call.last_unit = 0;
    const auto r = match(engine.e, "ab  cd e", call);
    ASSERT_EQ(r.nb_tokens, 3u);
    // The positions below rest on this string: ab starts at 4, cd at 7, e at 10, and the slashes
    // around the end marker are at 11 and 14.
    ASSERT_EQ(mcat_test::token_string(engine.e), "/!!/ab/cd/e/!!/");
    // Token 0 is the start marker, token 4 the end: its cells are token-string lengths.
    EXPECT_EQ(cells(engine.e->token_offsets, 10), (std::vector<int32_t>{0, 6, 0, 1, 4, 5, 7, 7, 11, 14}));
    // Indexed by byte of the text, with words from 0. A gap belongs to the word before it: the
    // blanks at 2 and 3 give word 0, the one at 6 gives word 1.
    EXPECT_EQ(cells(engine.e->word_of_char, 8), (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 2}));
    // Indexed by position in the token string, with tokens from 1 as the start marker is 0. A
    // slash belongs to the token after it, so position 6 gives 2, and the end marker is held at
    // the last real token, 3.
    EXPECT_EQ(cells(engine.e->token_chars, 15),
              (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.hits[0], (Hit{1, 1, 4, 5, "0"}));
}

TEST(McatTermMatch, SplitTokensKeepTheOffsetsOfTheirToken)
{
    Engine engine;
    Mappings maps;
    TermMatcher tm("homme,1\nl,2\nx,3\n");
    ASSERT_NE(tm.m, nullptr);
    Call call = mcat_test::full_call(tm.m);
    call.punctuation = maps.punctuation;
    // In bytes, l is 0, the quotation mark 1 to 3, homme 4 to 8 and x 10.
    const auto r = match(engine.e, "l\u2019homme x", call);
    ASSERT_EQ(r.nb_tokens, 3u);
    EXPECT_EQ(cells(engine.e->token_offsets, 8), (std::vector<int32_t>{0, 6, 0, 8, 0, 8, 10, 10}));
    auto hits = r.hits;
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<Hit>{{0, 0, 0, 8, "1"}, {1, 1, 0, 8, "0"}, {2, 2, 10, 10, "2"}}));
}

TEST(McatTermMatch, MembersAreConcatenatedInRecordOrder)
{
    Engine engine;
    TermMatcher tm("apple,1\nbanana,2\nb?nana,3\n", false);
    ASSERT_NE(tm.m, nullptr);
    // Both members have to exist, or the order of their hits would not be tested.
    ASSERT_NE(tm.m->term_clmatcher, nullptr);
    ASSERT_NE(tm.m->quest_fpat, nullptr);
    Call call = mcat_test::full_call(tm.m);
    const auto r = match(engine.e, "apple banana x bonana apple", call);
    ASSERT_EQ(r.count, 5u);
    ASSERT_EQ(r.hits.size(), 5u);
    // The plain terms come first with three hits, then the "?" terms with two. Order inside one
    // member is not part of the check, so each share is sorted by itself; sorting all five
    // together would hide a wrong order of members.
    std::vector<Hit> classified(r.hits.begin(), r.hits.begin() + 3);
    std::sort(classified.begin(), classified.end());
    EXPECT_EQ(classified, (std::vector<Hit>{{0, 0, 0, 4, "0"}, {1, 1, 6, 11, "1"}, {4, 4, 22, 26, "0"}}));
    std::vector<Hit> questioned(r.hits.begin() + 3, r.hits.end());
    std::sort(questioned.begin(), questioned.end());
    EXPECT_EQ(questioned, (std::vector<Hit>{{1, 1, 6, 11, "2"}, {3, 3, 15, 20, "2"}}));
}

TEST(McatTermMatch, WordsNeverPassTheLastToken)
{
    Engine engine;
    TermMatcher tm("alpha,1\nomega,2\nomega ._L,3\n");
    ASSERT_NE(tm.m, nullptr);
    ASSERT_NE(tm.m->literal_fpat, nullptr);
    Call call = mcat_test::full_call(tm.m);
    // The final period is at offset 16 and makes no token, so the text has three words though the
    // literal term reaches past the third.
    const auto r = match(engine.e, "alpha mid omega .", call);
    ASSERT_EQ(r.nb_tokens, 3u);
    auto hits = r.hits;
    std::sort(hits.begin(), hits.end());
    // The literal hit runs past the last token: its words stop at N-1, its offsets in the text.
    EXPECT_EQ(hits, (std::vector<Hit>{{0, 0, 0, 4, "0"}, {2, 2, 10, 14, "1"}, {2, 2, 10, 16, "2"}}));
}

TEST(McatTermMatch, AnchoredTermsMatchOnlyAtTheFieldEnds)
{
    Engine engine;
    TermMatcher tm("\xBC\xBD apple,1\nz \xBD\xBC,2\n");
    ASSERT_NE(tm.m, nullptr);
    // The default units of 1 put the field markers in the token string, and the anchored entries
    // match them like words.
    Call call = mcat_test::full_call(tm.m);
    // A hit that begins on the start marker begins at word 0; one ending on the end marker
    // ends at the last word.
    auto hits = match(engine.e, "apple y z", call).hits;
    std::sort(hits.begin(), hits.end());
    // Set numbers need not follow the entry lines: here the first entry has set 1 and the second
    // has set 0.
    EXPECT_EQ(hits, (std::vector<Hit>{{0, 0, 0, 4, "1"}, {2, 2, 8, 8, "0"}}));
    // With units of 0 the token string has "!!" at both ends, so the same text no longer holds the
    // markers that the two terms need.
    call.first_unit = call.last_unit = 0;
    EXPECT_TRUE(match(engine.e, "apple y z", call).hits.empty());
}

TEST(McatTermMatch, NumericHitsKeepTheirOwnSpan)
{
    Engine engine;
    TermMatcher tm("QVNUMGT10,5\nQVNUMLT10,6\n");
    ASSERT_NE(tm.m, nullptr);
    ASSERT_NE(tm.m->numeric_matcher, nullptr);
    Call call = mcat_test::full_call(tm.m);
    // The two leading blanks part word numbers from offsets: 42 is word 0 but starts at offset 2.
    // It satisfies one of the two entries, hence a single hit.
    const auto r = match(engine.e, "  42", call);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.hits[0].first_word, 0);
    EXPECT_EQ(r.hits[0].last_word, 0);
    EXPECT_EQ(r.hits[0].first_offset, 2);
    EXPECT_EQ(r.hits[0].last_offset, 3);
}

TEST(McatTermMatch, MatchTypeReachesOnlyTheTermMatchers)
{
    Engine engine;
    TermMatcher tm("new,1\nnew york,2\nn?w,3\nn?w y?rk,4\n");
    ASSERT_NE(tm.m, nullptr);
    Call call = mcat_test::full_call(tm.m);
    // Counts hits by set number, as the "?" hits lie in the same list as the plain ones.
    const auto count_info = [](const std::vector<Hit> &hits, const char *info) {
        return std::count_if(hits.begin(), hits.end(), [&](const Hit &h) { return h.info == info; });
    };
    const auto all = match(engine.e, "new york", call);
    // Type 1 keeps only the longest plain match at a place: "new york" stays and "new" goes.
    call.match_type = 1;
    const auto longest = match(engine.e, "new york", call);
    // Sets: "new" 0, "new york" 1, then one "?" set per distinct action sequence.
    EXPECT_EQ(count_info(all.hits, "0") + count_info(all.hits, "1"), 2);
    EXPECT_EQ(count_info(longest.hits, "0") + count_info(longest.hits, "1"), 1);
    EXPECT_EQ(count_info(longest.hits, "1"), 1);
    // Taking off the plain hits, two before and one now, leaves the "?" hits: 4 - 2 and 3 - 1, so
    // 2 both times.
    EXPECT_EQ(all.count - 2, longest.count - 1);   // the "?" matcher reports every match both times
    EXPECT_EQ(all.count, 4u);
}

TEST(McatTermMatch, ConceptsRunUnlessSkippedOrAlone)
{
    TermMatcher tm("john,1\n[Person],2\n", true);
    Engine engine;
    ASSERT_NE(tm.m, nullptr);
    ASSERT_NE(tm.m->concept_matcher, nullptr);
    Call call = mcat_test::full_call(tm.m);
    auto full = match(engine.e, "met John there", call).hits;
    std::sort(full.begin(), full.end());
    // The same word is hit twice, by the plain term with set 0 and through the Person concept with
    // set 1.
    EXPECT_EQ(full, (std::vector<Hit>{{1, 1, 4, 7, "0"}, {1, 1, 4, 7, "1"}}));
    call.skip_concepts = 1;
    EXPECT_EQ(match(engine.e, "met John there", call).hits, (std::vector<Hit>{{1, 1, 4, 7, "0"}}));

    // Concept-only matching takes the concept matcher's own tokenizer.
    mcat_concept_matcher *cm = tm.m->concept_matcher;
    Call alone;
    alone.concept_matcher = cm;
    // The tokenizer is lent without raising its count, so it is taken back right after the call,
    // before tm releases its matchers.
    cm->tokenizer = tm.tokenizer;
    const auto r = match(engine.e, "met John there", alone);
    cm->tokenizer = nullptr;
    EXPECT_EQ(r.nb_tokens, 3u);
    // The set number is still 1, as in the full run: the concept matcher carries its own numbers
    // and needs no term matcher to give them.
    EXPECT_EQ(r.hits, (std::vector<Hit>{{1, 1, 4, 7, "1"}}));
    EXPECT_EQ(mcat_test::token_string(engine.e), "/\xBC\xBD/met/John/there/\xBD\xBC/");
}

// An engine is per thread and may outlive every matcher it ran with: the matcher and its
// tokenizer go first here, and the engine's release must not reach into either.
TEST(McatTermMatch, EngineOutlivesTheMatcherItRanWith)
{
    // Declared outside the loop so that it is destroyed after both matchers.
    Engine engine;
    for (int round = 0; round < 2; round++) {
        // Each round ends with the release of tm while the engine lives on. The second round then
        // runs the used engine with a new matcher, so anything the engine kept from the first
        // would be stale by now.
        TermMatcher tm("john,1\n[Person],2\n", true);
        ASSERT_NE(tm.m, nullptr);
        auto full = match(engine.e, "met John there", mcat_test::full_call(tm.m)).hits;
        std::sort(full.begin(), full.end());
        EXPECT_EQ(full, (std::vector<Hit>{{1, 1, 4, 7, "0"}, {1, 1, 4, 7, "1"}}));
        Call alone;
        alone.concept_matcher = tm.m->concept_matcher;
        tm.m->concept_matcher->tokenizer = tm.tokenizer;
        EXPECT_EQ(match(engine.e, "met John there", alone).hits, (std::vector<Hit>{{1, 1, 4, 7, "1"}}));
        // Taken back before the round ends, because the loan was not counted.
        tm.m->concept_matcher->tokenizer = nullptr;
    }
}

TEST(McatTermMatch, NoTokenizerLeavesTheOutputsAlone)
{
    Engine engine;
    TermMatcher tm("john,1\n[Person],2\n", true);
    ASSERT_NE(tm.m, nullptr);
    mcat_matcher *old = init_mcat_matcher();   // as read from a file of version 1 or 2
    // Three ways to have no tokenizer: no matcher of either sort, a term matcher without one, and
    // a concept matcher alone without one.
    const Call calls[] = {Call{}, Call{old}, Call{nullptr, tm.m->concept_matcher}};
    for (const Call &c : calls) {
        // Made anew for each call, so the message has to come from that call.
        qv_test::ErrorRecorder errors;
        strcpy_d_string(engine.e->hit_infos, "kept");
        // Values that a match would overwrite. The function is called directly here since match()
        // starts from a fresh Result and could not show that outputs were left alone.
        uint32_t n = 77;
        int32_t content = 77;
        EXPECT_EQ(match_string_mcat_matcher(engine.e->hit_words, engine.e->hit_offsets, engine.e->hit_infos, &n,
                                            "some text", nullptr, 1, 1, 0, c.matcher, engine.e, nullptr, 0, nullptr,
                                            nullptr, &content, c.concept_matcher, 0),
                  0u);
        EXPECT_TRUE(errors.any_contains("NO Tokenizer found \n"));
        EXPECT_EQ(n, 77u);
        EXPECT_EQ(content, 77);
        EXPECT_STREQ(get_buff_d_string(engine.e->hit_infos), "kept");
    }
    rm_mcat_matcher(old, 0);
}

// A tokenizer that gives a fixed list of tokens, whatever the text.
struct ScriptedToken {
    // Offsets are inclusive and free of any tie to the text, so a script can also give spans that
    // the text does not have.
    int32_t start, end;
    const char *text;
    int32_t type;
};
struct Script {
    // Has to outlive the tokenizers made from it, which hold a bare pointer to it.
    std::vector<ScriptedToken> tokens;
};
token *next_scripted(tokenizer_o *tk, token *t, const char *)
{
    const auto *script = static_cast<const Script *>(tk->object);
    // The token's own progress field is the index of the next script entry; running off the list
    // ends the text.
    if (t->progress < 0 || static_cast<size_t>(t->progress) >= script->tokens.size())
        return nullptr;
    // Moves progress on and then fills the caller's token in place, so one token object serves the
    // whole walk.
    const ScriptedToken &s = script->tokens[static_cast<size_t>(t->progress++)];
    t->start = s.start;
    t->end = s.end;
    t->type = s.type;
    strcpy_d_string(t->text, s.text);
    return t;
}
token *first_scripted(tokenizer_o *tk, token *t, const char *text)
{
    // Starts the script over, so one tokenizer can serve several calls.
    t->progress = 0;
    return next_scripted(tk, t, text);
}
tokenizer_o *scripted_tokenizer(Script *script, bool can_cut = true)
{
    tokenizer_o_slots slots;
    // Without these slots the object is still a tokenizer but has no way to give tokens, which is
    // the case the matcher must refuse.
    if (can_cut) {
        slots.first_token = first_scripted;
        slots.next_token = next_scripted;
        slots.getToken = [](tokenizer_o *) { return init_token(); };
        slots.rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); };
    }
    tokenizer_o *tk = init_tokenizer_o_of_kind(0x7e57, slots);
    tk->object = script;
    return tk;
}

TEST(McatTermMatch, TokensAsTheTokenizerGivesThem)
{
    Engine engine;
    // The text has 14 bytes, 0 to 13. The spans fit it except for the entry ending at 40, and
    // "color" differs from the "Colour" it covers, to show which of the two is used.
    Script script{{{0, 5, "color", TOKEN_SIMPLE_WORD},
                   {6, 6, ",", TOKEN_PUNCT},
                   {8, 9, "12", TOKEN_NUM},
                   {9, 40, "past", TOKEN_SIMPLE_WORD},   // beyond the text: left out
                   {11, 11, "\n", TOKEN_NEWLINE},
                   {12, 12, "?", TOKEN_DEFAULT},
                   {13, 13, "~", TOKEN_UNKNOWN}}};
    // The matcher holds a tokenizer and no terms, so the call does nothing but build tokens.
    mcat_matcher *m = init_mcat_matcher();
    m->tokenizer = scripted_tokenizer(&script);
    Call call = mcat_test::full_call(m);
    const auto r = match(engine.e, "Colour, 12 \n?~", call);
    // Seven entries less the one beyond the text. The content count is kept apart and takes in
    // just two of the six.
    EXPECT_EQ(r.nb_tokens, 6u);
    EXPECT_EQ(r.content, 2);
    // Takes the tokenizer's text, "color", while the offsets 0 to 5 below still span all of
    // "Colour". A newline token stands in the string as itself.
    EXPECT_EQ(mcat_test::token_string(engine.e), "/\xBC\xBD/color/,/12/\n/?/~/\xBD\xBC/");
    EXPECT_EQ(cells(engine.e->token_offsets, 8), (std::vector<int32_t>{0, 6, 0, 5, 6, 6, 8, 9}));

    // A kind that cannot cut text is refused like a missing tokenizer.
    tokenizer_o *mute = scripted_tokenizer(&script, false);
    tokenizer_o *kept = m->tokenizer;
    m->tokenizer = mute;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(match(engine.e, "Colour", call).count, 0u);
        EXPECT_TRUE(errors.any_contains("NO Tokenizer found \n"));
    }
    // Taken out first so that releasing the matcher leaves both tokenizers to the calls below; the
    // Script they point to is on the stack.
    m->tokenizer = nullptr;
    rm_mcat_matcher(m, 0);
    qv_free(kept);
    qv_free(mute);
}

// ---------------------------------------------------------------- whole terms only

// The term with every character that a thinned key would not keep (those after the sixth
// other than every third) changed; word breaks stay where they are.
std::string near_miss(const std::string &term)
{
    const size_t n = term.size();
    std::vector<bool> kept(n, false);
    for (size_t p = 0; p < n && p < 6; p++)
        kept[p] = true;
    // For the 11 characters of "abcdefghijk", 0 to 5 are kept, then 8; the next step lands on 11,
    // past the end. Positions 6, 7, 9 and 10 change, which gives "abcdefxxixx". A term of six
    // characters or fewer comes back unchanged.
    for (size_t p = 5; p + 2 < n;) {
        p += 3;
        if (p < n)
            kept[p] = true;
    }
    std::string out = term;
    // An x turns into y so that a replaced character does differ from the old one.
    for (size_t p = 0; p < n; p++)
        if (!kept[p] && out[p] != ' ')
            out[p] = out[p] == 'x' ? 'y' : 'x';
    return out;
}

// Each near miss also opens a term of its own ("<near miss> tail"), so its words are known
// to the matcher and only a comparison of whole keys turns the near miss away.
const char *const kLongTerms[] = {"abcdefghijk", "international business", "information retrieval system",
                                  "extraordinarily", "documentation center"};

struct LongTerms {
    std::vector<std::string> terms, nears;
    std::string entries;
    LongTerms()
    {
        for (const char *t : kLongTerms) {
            terms.push_back(t);
            nears.push_back(near_miss(t));
        }
        // Term i has action 2i and its near miss with the tail 2i+1, so an action tells which of
        // the two was found: "abcdefghijk,0" goes with "abcdefxxixx tail,1".
        for (size_t i = 0; i < terms.size(); i++) {
            entries += terms[i] + "," + std::to_string(2 * i) + "\n";
            entries += nears[i] + " tail," + std::to_string(2 * i + 1) + "\n";
        }
    }
};

// The actions of every hit of text.
std::multiset<std::vector<int32_t>> hit_actions(mcat_engine *e, const mcat_matcher *m, const mcat_test::Counters &c,
                                                const std::string &text)
{
    // A multiset, so a term reported twice is not taken for one hit. Comparing actions instead of
    // set numbers frees the tests from the order in which the build numbers its sets.
    std::multiset<std::vector<int32_t>> out;
    for (const Hit &h : match(e, text.c_str(), mcat_test::full_call(m)).hits)
        out.insert(c.set(static_cast<uint32_t>(std::stoul(h.info))));
    return out;
}

using Actions = std::multiset<std::vector<int32_t>>;

// What a matcher must answer for the long terms: nothing for a near miss; each term and
// each near miss followed by its tail found once.
void expect_whole_terms(mcat_engine *e, const mcat_matcher *m, const mcat_test::Counters &c, const LongTerms &lt)
{
    std::string all_nears;
    for (size_t i = 0; i < lt.terms.size(); i++) {
        const int32_t a = static_cast<int32_t>(2 * i);
        // The words of the near miss are known from its tail entry, but neither whole term is
        // there.
        EXPECT_EQ(hit_actions(e, m, c, lt.nears[i]), Actions{}) << lt.nears[i];
        EXPECT_EQ(hit_actions(e, m, c, lt.terms[i]), (Actions{{a}})) << lt.terms[i];
        // The leading word moves the term off the start of the text.
        EXPECT_EQ(hit_actions(e, m, c, "a " + lt.nears[i] + " tail"), (Actions{{a + 1}})) << lt.nears[i];
        // The comma makes no token, so the near misses stand side by side as words, and none of
        // them is followed by its tail.
        all_nears += lt.nears[i] + " , ";
    }
    EXPECT_EQ(hit_actions(e, m, c, all_nears), Actions{}) << all_nears;
}

TEST(McatTermMatch, NearMissesOfLongTermsAreNoHits)
{
    const LongTerms lt;
    // If a near miss equalled its term, the checks below would contradict each other; this shows
    // the cause at once.
    for (size_t i = 0; i < lt.terms.size(); i++)
        ASSERT_NE(lt.terms[i], lt.nears[i]);
    Engine engine;
    TermMatcher tm(lt.entries);
    ASSERT_NE(tm.m, nullptr);
    ASSERT_NE(tm.m->term_clmatcher, nullptr);
    expect_whole_terms(engine.e, tm.m, tm.counters, lt);

    // Read back, the matcher still compares whole keys.
    mcat_matcher *back = read_back(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcat_matcher(s, tm.m), 1); }));
    ASSERT_NE(back, nullptr);
    // Set numbers are stored with the matcher, so the counters of the first build still name the
    // actions.
    expect_whole_terms(engine.e, back, tm.counters, lt);
    rm_mcat_matcher(back, 0);
}

// A matcher stored while its plain terms were kept thinned reads back thinned and answers as
// it always did: its terms are found, and near misses still come out as the terms.
TEST(McatTermMatch, MatchersStoredWithThinnedTermsReadAsBefore)
{
    const LongTerms lt;
    Engine engine;
    TermMatcher tm(lt.entries);
    ASSERT_NE(tm.m, nullptr);
    clmatcher *cm = tm.m->term_clmatcher;
    ASSERT_NE(cm, nullptr);
    // The classifier the earlier build made: the same keys and action sets, keys thinned.
    std::string source;
    // A classifier key joins its words with slashes: "documentation center" becomes
    // "documentation/center".
    const auto key_of = [](std::string text) {
        std::replace(text.begin(), text.end(), ' ', '/');
        return text;
    };
    for (size_t i = 0; i < lt.terms.size(); i++) {
        const std::string with_tail = lt.nears[i] + " tail";
        for (const std::string &t : {lt.terms[i], with_tail}) {
            // Asks the matcher itself which set each term has, as the new classifier must give the
            // same numbers for the counters to fit. This has to run before the old classifier is
            // released.
            const auto r = match(engine.e, t.c_str(), mcat_test::full_call(tm.m));
            ASSERT_EQ(r.count, 1u) << t;
            source += key_of(t) + "," + r.hits[0].info + "\n";
        }
    }
    classifier *thinned;
    {
        const qv_test::QuietProgress quiet;
        thinned = build_classifier_with_strings(tm.dir.write("thinned", source).c_str(), '/', ',', 1);
    }
    ASSERT_NE(thinned, nullptr);
    // The clmatcher will release the classifier along with itself, so it needs a reference of its
    // own before it takes the place of the old one.
    inc_refcount_classifier(thinned);
    rm_classifier(cm->cl, 0);
    cm->cl = thinned;

    mcat_matcher *back = read_back(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcat_matcher(s, tm.m), 1); }));
    ASSERT_NE(back, nullptr);
    // The matcher in memory and the one read back must agree, which shows that writing and reading
    // leave the thinned keys as they are.
    for (const mcat_matcher *m : {static_cast<const mcat_matcher *>(tm.m), static_cast<const mcat_matcher *>(back)}) {
        for (size_t i = 0; i < lt.terms.size(); i++) {
            const int32_t a = static_cast<int32_t>(2 * i);
            EXPECT_EQ(hit_actions(engine.e, m, tm.counters, lt.terms[i]), (Actions{{a}})) << lt.terms[i];
            // "abcdefxxixx" differs from "abcdefghijk" only where a thinned key keeps nothing, so
            // it answers with the term's action a, not with a + 1.
            EXPECT_EQ(hit_actions(engine.e, m, tm.counters, lt.nears[i]), (Actions{{a}})) << lt.nears[i];
        }
    }
    rm_mcat_matcher(back, 0);
}

// Random words of 1 to 14 characters, each beside variants changed at one position, so
// that texts are full of near misses of the terms.
std::vector<std::string> random_words(std::mt19937 &random)
{
    static const char alphabet[] = "abcdefgh0";
    // The size counts the closing NUL, which must not be drawn, so the index runs over 9
    // characters.
    const auto letter = [&] { return alphabet[random() % (sizeof alphabet - 1)]; };
    // A variant may come out equal to its word when the same letter is drawn; the set drops such
    // repeats, which leaves 18 words at most.
    std::set<std::string> out;
    for (int i = 0; i < 6; i++) {
        std::string w;
        const size_t length = 1 + random() % 14;
        for (size_t k = 0; k < length; k++)
            w.push_back(letter());
        out.insert(w);
        for (int v = 0; v < 2; v++) {
            std::string near = w;
            near[random() % near.size()] = letter();
            out.insert(near);
        }
    }
    return {out.begin(), out.end()};
}

// Random plain and "?" terms over random texts of random words: every hit must be what a
// scan of the folded token string finds, with the offsets of the tokens the scan names.
TEST(McatTermMatch, HitsAgreeWithAScanOfTheTokenString)
{
    // A fixed seed and plain remainders, with no library distribution, make a failing round come
    // back on each run.
    std::mt19937 random(89);
    size_t checked = 0;
    for (int round = 0; round < 16; round++) {
        const std::vector<std::string> words = random_words(random);
        struct Term {
            std::vector<std::string> tokens;
            bool quest;
        };
        std::vector<Term> terms;
        std::string entries;
        for (int t = 0; t < 12; t++) {
            Term term;
            const int length = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < length; k++)
                term.tokens.push_back(words[random() % words.size()]);
            term.quest = random() % 3 == 0;
            // One character of one word becomes "?". A one-letter word can thus turn into a lone
            // "?", which fits any one-character word made of a letter or digit.
            if (term.quest) {
                std::string &w = term.tokens[random() % term.tokens.size()];
                const size_t at = random() % w.size();
                if (w[at] != '/')
                    w[at] = '?';
            }
            std::string text;
            for (const std::string &w : term.tokens)
                text += (text.empty() ? "" : " ") + w;
            // The action of a term is its index t, so the actions of a hit name the terms it
            // stands for.
            entries += text + "," + std::to_string(t) + "\n";
            terms.push_back(term);
        }
        TermMatcher tm(entries);
        ASSERT_NE(tm.m, nullptr);
        Engine engine;
        for (int doc = 0; doc < 20; doc++) {
            std::string text;
            // Zero is possible, so the empty text is tried too.
            const int length = static_cast<int>(random() % 12);
            for (int k = 0; k < length; k++) {
                std::string w = words[random() % words.size()];
                // The terms stay in lower case, so capitals in the text match only by way of
                // folding; a digit is left as it is.
                if (random() % 4 == 0)
                    w[0] = static_cast<char>(toupper(w[0]));
                text += w + (random() % 5 == 0 ? " , " : " ");
            }
            const Call call = mcat_test::full_call(tm.m);
            const auto r = match(engine.e, text.c_str(), call);
            // The tokens of the folded string and their offsets in the text.
            std::vector<std::string> tokens;
            std::vector<std::pair<int32_t, int32_t>> spans;
            const std::string folded = mcat_test::folded_token_string(engine.e);
            size_t from = 4;   // past "/\xBC\xBD/"
            // Markers take 4 bytes at the front and 3 at the back. With the single token ab the
            // string has 10 bytes: 4 < 6 takes ab, then 7 stops the loop. With no tokens it has 7,
            // and 4 < 3 fails at once.
            while (from < folded.size() - 4) {
                const size_t end = folded.find('/', from);
                tokens.push_back(folded.substr(from, end - from));
                from = end + 1;
            }
            // The scan below uses one index for tokens and spans, so both lists have to be of
            // equal length.
            ASSERT_EQ(tokens.size(), r.nb_tokens) << text;
            for (size_t i = 0; i < text.size();) {
                if (text[i] == ' ' || text[i] == ',') {
                    i++;
                    continue;
                }
                // Each word is followed by a blank, so the search finds an end for the last word
                // as well.
                const size_t end = text.find_first_of(" ,", i);
                spans.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(end) - 1);
                i = end;
            }
            ASSERT_EQ(spans.size(), tokens.size()) << text;
            // Spells the key as the token string does, then compares byte by byte. As the lengths
            // must agree, a "?" stands for exactly one letter or digit.
            const auto token_matches = [](const std::string &key, const std::string &token) {
                std::string spelt = key;
                for (size_t at; (at = spelt.find('/')) != std::string::npos;)
                    spelt.replace(at, 1, " s");
                if (spelt.size() != token.size())
                    return false;
                for (size_t i = 0; i < spelt.size(); i++)
                    if (spelt[i] != token[i] && !(spelt[i] == '?' && isalnum(static_cast<unsigned char>(token[i]))))
                        return false;
                return true;
            };
            // Expected: per plain key and span one hit; per span one hit of all "?" keys.
            std::multiset<std::tuple<int32_t, int32_t, int32_t, int32_t, std::set<int32_t>>> expected, found;
            // "?" terms are gathered by span alone: if two different ones cover the same words,
            // one hit with both actions is expected.
            std::map<std::pair<size_t, size_t>, std::set<int32_t>> quest_spans;
            // Plain terms are gathered by key and start: entries 3 and 7 with the same words give
            // one hit with actions 3 and 7.
            std::map<std::tuple<std::vector<std::string>, size_t>, std::set<int32_t>> plain_spans;
            for (size_t t = 0; t < terms.size(); t++) {
                const Term &term = terms[t];
                // Written as a sum because tokens.size() minus the term's length would wrap around
                // for a text shorter than the term.
                for (size_t i = 0; i + term.tokens.size() <= tokens.size(); i++) {
                    bool all = true;
                    for (size_t k = 0; k < term.tokens.size() && all; k++)
                        all = token_matches(term.tokens[k], tokens[i + k]);
                    if (!all)
                        continue;
                    const size_t j = i + term.tokens.size() - 1;
                    if (term.quest)
                        quest_spans[{i, j}].insert(static_cast<int32_t>(t));
                    else
                        plain_spans[{term.tokens, i}].insert(static_cast<int32_t>(t));
                }
            }
            for (const auto &[key, actions] : plain_spans) {
                const size_t i = std::get<1>(key), j = i + std::get<0>(key).size() - 1;
                // A hit of several words runs from the start of its first word to the end of its
                // last, with any blanks and commas between them.
                expected.insert({static_cast<int32_t>(i), static_cast<int32_t>(j), spans[i].first, spans[j].second,
                                 actions});
            }
            for (const auto &[span, actions] : quest_spans)
                expected.insert({static_cast<int32_t>(span.first), static_cast<int32_t>(span.second),
                                 spans[span.first].first, spans[span.second].second, actions});
            for (const Hit &h : r.hits) {
                const auto set = tm.counters.set(static_cast<uint32_t>(std::stoul(h.info)));
                // Actions go into a set, since the order in which a hit lists them is not under
                // test.
                found.insert({h.first_word, h.last_word, h.first_offset, h.last_offset,
                              std::set<int32_t>(set.begin(), set.end())});
            }
            // An empty expectation agrees with an empty result, so the total is kept to prove at
            // the end that real hits were compared.
            checked += expected.size();
            EXPECT_EQ(found, expected) << "round " << round << " text '" << text << "' terms\n" << entries;
        }
    }
    EXPECT_GT(checked, 300u);   // the scan found enough to compare
}

}  // namespace
