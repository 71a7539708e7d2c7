// Tests of aut_tokenizer, the automaton tokenizer.
#include "qvltk/aut_tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

using aut_test::build;
using aut_test::cut;
using aut_test::resources;
using Tokens = std::vector<std::string>;

// Base for the tests written out one by one. Each test gets a fresh fixture, so files such as
// patterns.txt written by one test are never read by another.
class AutTokenizer : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no tokenizer is built
    // while the kinds are unregistered.
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    qv_test::ScratchDir dir_;
};

// ---------------------------------------------------------------------------------------
// The search over each resource.

struct SearchCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters and digits.
    const char *name;
    // Members left out of a row mean no such resource. Trail comes last, so a row that sets it has
    // to spell out the three empty texts before it.
    resources res;
    const char *text;
    // Position of the first character the search may not use, or QV_NONE for no limit. With "abc",
    // limit 1 still gives "a" at 0-0, and limit 0 gives nothing.
    int32_t limit;
    // Start and end are both inclusive byte positions. N is word_start, which counts skipped
    // default tokens too: in "  ab  cd " the blanks take 0 and 2, so the words carry w1 and w3.
    Tokens want;   // "start-end:text:type:wN"
};

// Length decides first, then line order. After "[a-z]+,2" and "the,5", the text "the" is accepted
// by both at the same length and the later line gives type 5, while "then" runs on under the first
// line alone and stays type 2. Swapping the lines turns "the" into type 2. In a pattern line only
// the last comma separates the type, so "a,b,3" is the expression "a,b" with type 3. Rows that pin
// such a rule depend on the order of their lines.
const SearchCase kSearch[] = {
    {"PunctuationRunsComeOneMarkAtATime", {"[.],5\n[.][.],5\n"}, "...", QV_NONE,
     {"0-0:.:5:w0", "1-1:.:5:w1", "2-2:.:5:w2"}},
    {"LongerTokenOfAnotherTypeWins", {"-,5\n-[0-9]+,4\n"}, "-1", QV_NONE, {"0-1:-1:4:w0"}},
    {"TextWithoutStartingCharacterGivesNothing", {"[a-z]+,2\n"}, "123 !", QV_NONE, {}},
    {"CharactersStartingNoTokenAreSkipped", {"[a-z]+,2\n"}, "1ab2c", QV_NONE, {"1-2:ab:2:w0", "4-4:c:2:w1"}},
    {"DefaultTokensAreNeverDelivered", {"[a-z]+,2\n[ ]+,1\n"}, "  ab  cd ", QV_NONE, {"2-3:ab:2:w1", "6-7:cd:2:w3"}},
    {"TrailIsLeftForTheNextSearch", {"Mr,TRAIL,[.],2\n[.],5\n", "", "", "", true}, "Mr. X", QV_NONE,
     {"0-1:Mr:2:w0", "2-2:.:5:w1"}},
    {"CompoundOfThreeWords", {"[A-Za-z]+,2\n", "New York\nNew York City\n"}, "New York City is", QV_NONE,
     {"0-12:New York City:3:w3", "14-15:is:2:w4"}},
    {"UnfinishedCompoundGivesItsFirstWord", {"[A-Za-z]+,2\n", "New York\nNew York City\n"}, "New Yorker", QV_NONE,
     {"0-2:New:2:w0", "4-9:Yorker:2:w1"}},
    {"ContractionGivesItsParts", {"[A-Za-z']+,2\n", "", "don't:do/n't:2\n"}, "I don't", QV_NONE,
     {"0-0:I:2:w0", "2-3:do:2:w1", "4-6:n't:2:w2"}},
    {"KnownSequenceCutsAndTypesAToken", {"[^ ]+,2\n", "", "", "\\x3a\\x29,5\n"}, "hi:)", QV_NONE,
     {"0-1:hi:2:w0", "2-3::):5:w1"}},
    {"LimitAtSecondCharacterEndsTheToken", {"[a-z]+,2\n"}, "abc", 1, {"0-0:a:2:w0"}},
    {"LimitAtFirstCharacterGivesNothing", {"[a-z]+,2\n"}, "abc", 0, {}},
    {"LaterLineWinsWhereBothAccept", {"[a-z]+,2\nthe,5\n"}, "the then", QV_NONE, {"0-2:the:5:w0", "4-7:then:2:w1"}},
    {"EarlierLineLosesWhereBothAccept", {"the,5\n[a-z]+,2\n"}, "the", QV_NONE, {"0-2:the:2:w0"}},
    {"ExpressionSplitsAtTheLastComma", {"a,b,3\n"}, "a,b", QV_NONE, {"0-2:a,b:3:w0"}},
};

// A parameterized test needs its own base class, so the registration and the scratch directory are
// repeated here.
class AutTokenizerSearch : public ::testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    qv_test::ScratchDir dir_;
};

TEST_P(AutTokenizerSearch, GivesTheExpectedTokens)
{
    const SearchCase &c = GetParam();
    aut_tokenizer *at = build(dir_, c.res);
    ASSERT_NE(at, nullptr);
    // The final true adds the ":wN" part, without which no row could match its wanted text.
    EXPECT_EQ(cut(at, c.text, c.limit, true), c.want);
    rm_aut_tokenizer(at, 0);
}

// Tokenizers are installed with their token automaton compiled to the direct-access form
// (16- or 32-bit targets), which the search reads through its arrays: it must cut every text
// as the automaton it was compiled from.
TEST_P(AutTokenizerSearch, TheDirectFormGivesTheSameTokens)
{
    const SearchCase &c = GetParam();
    // Repeats the text among blanks, a tab, capitals, digits and a two-byte letter, so the direct
    // arrays are also read for bytes that the row's own text may lack. No wanted result is listed
    // for it: the automaton as built serves as the reference.
    const std::string mixed = std::string(c.text) + " " + c.text + "\t!" + c.text + "-A1a b_c\xC3\xA9" + c.text;
    for (const int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        aut_tokenizer *at = build(dir_, c.res);
        ASSERT_NE(at, nullptr);
        // The cast of the surface below is valid only for this type.
        ASSERT_EQ(at->automaton->type, FSO_AT_L13);
        // Both references must be cut now, because the automaton that gives them is released
        // further down.
        const Tokens built = cut(at, c.text, c.limit, true), built_mixed = cut(at, mixed.c_str(), QV_NONE, true);
        at_dir_13 *dir = at_l13_to_at_dir_13(static_cast<at_l13 *>(at->automaton->surface), nullptr, wide);
        ASSERT_NE(dir, nullptr);
        // Confirms that each round really tests the target width it asked for. Otherwise both
        // rounds could pass on the same form.
        ASSERT_EQ(dir->targets32 != nullptr, wide == 1);
        fso *direct = at_dir_13_to_fsobject(dir);
        ASSERT_NE(direct, nullptr);
        // The object is put into the record by plain assignment, so the use held by the tokenizer
        // has to be counted by hand.
        direct->count++;
        // Comes after the conversion, which reads the old surface, and before the assignment,
        // which overwrites the only pointer to it used here.
        rm_fsobject(at->automaton);
        at->automaton = direct;
        EXPECT_EQ(cut(at, c.text, c.limit, true), built);
        EXPECT_EQ(cut(at, mixed.c_str(), QV_NONE, true), built_mixed);
        rm_aut_tokenizer(at, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AutTokenizerSearch, ::testing::ValuesIn(kSearch),
                         [](const ::testing::TestParamInfo<SearchCase> &i) { return std::string(i.param.name); });

TEST_F(AutTokenizer, ProgressCountsSkippedDefaultTokens)
{
    aut_tokenizer *at = build(dir_, {"[a-z]+,2\n[ ]+,1\n"});
    token *t = init_token_aut_tokenizer(at);
    ASSERT_NE(first_token_aut_tokenizer(t, at, "ab cd"), nullptr);
    // The first token follows nothing, so its progress is 0.
    EXPECT_EQ(t->progress, 0);
    ASSERT_NE(next_token_aut_tokenizer(t, at, "ab cd"), nullptr);
    EXPECT_STREQ(f_token_word(t), "cd");
    EXPECT_EQ(t->progress, 2);   // the blank and the word
    EXPECT_EQ(next_token_aut_tokenizer(t, at, "ab cd"), nullptr);
    rm_token_aut_tokenizer(at, t, 0);
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizer, LongRunsOfDefaultTokensDoNotExhaustTheStack)
{
    // The blank pattern has no "+", so every blank is a default token of its own and the search
    // has to skip 200000 of them between the two words. With "[ ]+" they would form a single token
    // and the test would prove nothing.
    aut_tokenizer *at = build(dir_, {"[a-z]+,2\n[ ],1\n"});
    const std::string text = "a" + std::string(200000, ' ') + "b";
    // "a" is at 0 and the blanks fill 1 to 200000, which puts "b" at 200001.
    EXPECT_EQ(cut(at, text.c_str()), (Tokens{"0-0:a:2", "200001-200001:b:2"}));
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizer, CaseClassesOfWordsAndNumbers)
{
    aut_tokenizer *at = build(dir_, {"[A-Za-z]+,2\n[0-9]+,4\n"});
    ASSERT_EQ(add_case_mapping_aut_tokenizer(at, aut_test::write_ascii_case_mapping(dir_).c_str()), 1);
    ASSERT_NE(at->case_map, nullptr);
    const char *text = "ABC Abc aBC 12";
    std::vector<int32_t> classes;
    token *t = init_token_aut_tokenizer(at);
    for (token *k = first_token_aut_tokenizer(t, at, text); k != nullptr; k = next_token_aut_tokenizer(t, at, text))
        classes.push_back(k->case_type);
    // In text order: "ABC" gives 0, "Abc" 1, "aBC" 7 and the number "12" 3.
    EXPECT_EQ(classes, (std::vector<int32_t>{0, 1, 7, 3}));
    at->case_flag = 0;   // classes only while the flag is 85
    // The same word gave class 0 above, so the unknown class can only come from the changed flag.
    ASSERT_NE(first_token_aut_tokenizer(t, at, "ABC"), nullptr);
    EXPECT_EQ(t->case_type, TOKEN_CASE_UNKNOWN);
    rm_token_aut_tokenizer(at, t, 0);
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizer, TokensThroughTheTokenizerObject)
{
    aut_tokenizer *at = build(dir_, {"[a-z]+,2\n"});
    // From here on the record belongs to the tokenizer object, which is why the test makes no
    // rm_aut_tokenizer call.
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_AUTOMATON);
    // Compares pointers: the object must hand out the record's own automaton, not a copy.
    EXPECT_EQ(get_fso_object_aut_tokenizer(tk), at->automaton);
    token *t = getToken_tokenizer_o(tk);
    ASSERT_NE(first_token_tokenizer_o(tk, t, "ab cd"), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk, t, "ab cd"), nullptr);
    EXPECT_STREQ(f_token_word(t), "cd");
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);   // the record goes with its last user
}

// ---------------------------------------------------------------------------------------
// Builders.

TEST_F(AutTokenizer, TrailFlagAndLetterByBuilder)
{
    const std::string path = dir_.write("p.txt", "[a-z]+,2\n");
    aut_tokenizer *plain = build_aut_tokenizer(nullptr, path.c_str());
    aut_tokenizer *trail = build_with_trail_aut_tokenizer(nullptr, path.c_str());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(plain->lookahead, 0);
    EXPECT_EQ(plain->lookahead_letter, 0);
    EXPECT_EQ(trail->lookahead, 0);
    // The trail builder sets the letter even though this file has no TRAIL line. The lookahead
    // flag stays 0 until a pattern uses one, as the last tokenizer of this test shows.
    EXPECT_EQ(trail->lookahead_letter, 4);
    rm_aut_tokenizer(plain, 0);
    rm_aut_tokenizer(trail, 0);
    aut_tokenizer *with = build(dir_, {"Mr,TRAIL,[.],2\n", "", "", "", true});
    EXPECT_EQ(with->lookahead, 1);
    rm_aut_tokenizer(with, 0);
}

TEST_F(AutTokenizer, MapCommentsFillTheMapWhenGiven)
{
    // The first line maps the key "x" to "abc". The second is an ordinary comment and must give
    // neither a pattern nor an error.
    const std::string path = dir_.write("p.txt", "#MAP:x abc\n# other\n[a-z]+,2\n");
    hash_string *map = init_hash_string(16, 1);
    aut_tokenizer *at = build_aut_tokenizer(map, path.c_str());
    ASSERT_NE(at, nullptr);
    d_string *value = init_d_string(10);
    // QV_NONE would mean that the key is not in the map.
    EXPECT_NE(get_string_hash_string(value, "x", map), QV_NONE);
    EXPECT_STREQ(get_buff_d_string(value), "abc");
    free_d_string(value);
    rm_aut_tokenizer(at, 0);
    // The map stays the caller's: removing the tokenizer does not free it.
    free_hash_string(map);
    aut_tokenizer *plain = build_aut_tokenizer(nullptr, path.c_str());   // a comment without a map
    EXPECT_EQ(cut(plain, "ab"), (Tokens{"0-1:ab:2"}));
    rm_aut_tokenizer(plain, 0);
}

TEST_F(AutTokenizer, BadConfigurationsAreReported)
{
    // Declared before the first bad call, so that it records the messages of every step below.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_aut_tokenizer(nullptr, dir_.at("missing.txt").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains(",build_aut_tokenizer] error 0.\n"));
    EXPECT_TRUE(errors.any_contains("missing.txt: cannot open configuration file\n"));

    aut_tokenizer *at = build(dir_, {"[a-z+,2\n[0-9]+,4\n"});
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(errors.any_contains("Failed to parse regular expression \"[a-z+\"\n"));
    // "ab" starts no token once the first line is dropped, so the search skips to the digits at
    // 3-4.
    EXPECT_EQ(cut(at, "ab 12"), (Tokens{"3-4:12:4"}));   // the bad line adds nothing

    EXPECT_EQ(add_compounds_aut_tokenizer(at, dir_.at("none").c_str()), 0);
    EXPECT_EQ(add_contractions_aut_tokenizer(at, dir_.at("none").c_str()), 0);
    EXPECT_EQ(add_known_tokens_types_aut_tokenizer(at, dir_.at("none").c_str()), 0);
    // The middle line is refused because its sequence is written as plain letters. The last one
    // names the byte 0x31, the digit "1".
    const std::string known = dir_.write("k.txt", "# comment\nab,5\n\\x31,5\n");
    // A refused line does not fail the file: the answer is still 1, unlike the 0 given for a file
    // that cannot be opened.
    EXPECT_EQ(add_known_tokens_types_aut_tokenizer(at, known.c_str()), 1);
    EXPECT_TRUE(errors.any_contains(",add_known_tokens_types_aut_tokenizer] error 0.\n"
                                    "Failed to parse byte sequence \"ab,5\"\n"));
    // By the number pattern alone "12" would be one token of type 4. The known sequence cuts off
    // "1" with type 5 and leaves "2" to the pattern.
    EXPECT_EQ(cut(at, "12"), (Tokens{"0-0:1:5", "1-1:2:4"}));   // the good line still counts
    rm_aut_tokenizer(at, 0);
}

// Categories of the compound token as one text, names separated by "|".
std::string categories_of(aut_tokenizer *at, const char *text)
{
    token *t = init_token_aut_tokenizer(at);
    std::string out;
    // Reads the first token only, so the compound must open the text. The result is empty when
    // there is no token or no category buffer, which differs from "/3", a compound with zero
    // categories.
    if (first_token_aut_tokenizer(t, at, text) != nullptr && t->categories != nullptr) {
        const char *p = get_buff_d_string(t->categories);
        // The names lie one after another, each closed by a zero byte, so the step is the length
        // plus one. Two names, ":city" and ":state", come out as ":city|:state".
        for (int32_t i = 0; i < t->nb_categories; i++, p += strlen(p) + 1)
            out += std::string(i ? "|" : "") + p;
        out += "/" + std::to_string(t->type);
    }
    rm_token_aut_tokenizer(at, t, 0);
    return out;
}

TEST_F(AutTokenizer, CompoundLinesGiveTypesAndCategories)
{
    struct Case {
        const char *lines;
        const char *text;
        // A missing type or a type of 0 gives 3. When an expression is repeated, the first line
        // settles the type and later lines only add categories not yet present: "New York"
        // followed by "New York:7:city" gives ":city/3".
        const char *want;   // categories "/" type
    } cases[] = {
        {"New York:0\n", "New York", "/3"},
        {"New York:7:city\n", "New York", ":city/7"},
        {"New York\n", "New York", "/3"},
        {"New York:7:city\nNew York:7:state\n", "New York", ":city|:state/7"},
        {"New York:7:city\nNew York:7:city\n", "New York", ":city/7"},
        {"New York\nNew York:7:city\n", "New York", ":city/3"},
        {"New York:7:city\nNew York\nNew York:7:state\n", "New York", ":city/7"},   // the end mark hides the rest
        {"New\\:York:9:x\n", "New:York", ":x/9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        // The ":" pattern lets "New:York" be cut into three tokens, which the escaped compound
        // line then joins.
        aut_tokenizer *at = build(dir_, {"[A-Za-z]+,2\n[:],5\n", c.lines});
        EXPECT_EQ(categories_of(at, c.text), c.want);
        rm_aut_tokenizer(at, 0);
    }
}

TEST_F(AutTokenizer, ContractionLinesNeedTwoParts)
{
    aut_tokenizer *at = build(dir_, {"[A-Za-z']+,2\n", "", "don't:do/n't:2\ncan't:ca\nwon't\n"});
    // Only the first line counts: "can't" lists a single part and "won't" lists none. The two
    // stored parts are "do" and "n't".
    EXPECT_EQ(at->nb_contractions, 1u);
    EXPECT_EQ(at->nb_parts, 2u);
    // Its line was refused, so the word stays whole with the type of its pattern.
    EXPECT_EQ(cut(at, "can't"), (Tokens{"0-4:can't:2"}));
    rm_aut_tokenizer(at, 0);
}

// ---------------------------------------------------------------------------------------
// Refused allocations: a build gives null, an added resource answers 0 and the tokenizer
// keeps what it had; nothing leaks either way.

TEST_F(AutTokenizer, RefusedAllocationsFailThePatternBuild)
{
    qv_test::ErrorRecorder errors;
    for (bool trail : {false, true}) {
        SCOPED_TRACE(trail);
        // Written outside the fault loop, so refused allocations hit the build and not the writing
        // of its input. The TRAIL line is given to both builders.
        const std::string path = dir_.write("patterns.txt", "[a-z]+,2\n[0-9]+,4\nMr,TRAIL,[.],2\n");
        qv_test::run_sampled_fault_loop(
            [&] {
                return trail ? build_with_trail_aut_tokenizer(nullptr, path.c_str())
                             : build_aut_tokenizer(nullptr, path.c_str());
            },
            [](aut_tokenizer *at) {
                EXPECT_NE(at->automaton, nullptr);
                rm_aut_tokenizer(at, 0);
            });
    }
}

TEST_F(AutTokenizer, RefusedAllocationsLeaveAResourceAsItWas)
{
    struct Case {
        const char *name;
        // Adds the resource and answers 1, or 0 when it could not.
        std::function<int(aut_tokenizer *)> add;
        // Gives the pointer that the resource fills in the record, null as long as it has not been
        // added.
        std::function<const void *(const aut_tokenizer *)> held;
        const char *text;
        Tokens want;
    };
    // Both files are written before any allocation is refused, so the adding functions find
    // complete input in every round.
    const std::string contractions = dir_.write("contractions.txt", "don't:do/n't:2\n");
    const std::string known = dir_.write("known.txt", "\\x3a\\x29,6\n");
    const Case cases[] = {
        {"compounds", [](aut_tokenizer *at) { return add_compounds_buff_aut_tokenizer(at, "New York:7:city\n"); },
         [](const aut_tokenizer *at) -> const void * { return at->compound_automaton; }, "New York",
         {"0-7:New York:7"}},
        {"contractions", [&](aut_tokenizer *at) { return add_contractions_aut_tokenizer(at, contractions.c_str()); },
         [](const aut_tokenizer *at) -> const void * { return at->contraction_automaton; }, "don't",
         {"0-1:do:2", "2-4:n't:2"}},
        {"known types", [&](aut_tokenizer *at) { return add_known_tokens_types_aut_tokenizer(at, known.c_str()); },
         [](const aut_tokenizer *at) -> const void * { return at->known_types; }, "hi:)", {"0-1:hi:2", "2-3::):6"}},
    };
    qv_test::ErrorRecorder errors;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One tokenizer serves all rounds of a case. That works only because a failed round leaves
        // it unchanged, so the loop also checks that adding can be tried again.
        aut_tokenizer *at = build(dir_, {"[^ ]+,2\n"});
        ASSERT_NE(at, nullptr);
        bool done = false;
        // Each round refuses one allocation further on, until the add finishes before reaching the
        // nth. The upper bound only keeps a broken case from looping forever.
        for (uint64_t nth = 1; !done && nth < 100000; nth++) {
            SCOPED_TRACE(nth);
            int answer;
            bool failed;
            {
                // Lives in a block of its own, so the checks after it, which allocate strings
                // themselves, run with normal memory.
                qv_test::FailNthAllocation failing(nth);
                answer = c.add(at);
                // Has to be read before the block ends and the object is gone.
                failed = failing.failed();
            }
            // Any refused allocation must make the add fail as a whole: answer 0 and no half-built
            // resource left in the record.
            if (failed) {
                EXPECT_EQ(answer, 0);
                EXPECT_EQ(c.held(at), nullptr);
                continue;
            }
            EXPECT_EQ(answer, 1);
            EXPECT_NE(c.held(at), nullptr);
            // Cuts a text that only the new resource can cut this way, which shows that the
            // earlier failed rounds left nothing harmful behind.
            EXPECT_EQ(cut(at, c.text), c.want);
            done = true;
        }
        // Tells a loop that ended in success from one that ran into its upper bound.
        EXPECT_TRUE(done);
        rm_aut_tokenizer(at, 0);
    }
}

}  // namespace
