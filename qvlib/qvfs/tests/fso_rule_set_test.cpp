// Tests of rule cascades combined into one automaton.
#include "qvfs/algo/fso_rule_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_loc_rule.h"
#include "qvfs/algo/fso_rule_file.h"
#include "qvfs/tests/loc_rule_test_support.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

using namespace loc_rule_test;

namespace {

// A text whose letters remember whether a rule wrote them.
using marked_text = std::vector<std::pair<char, bool>>;

// Dropping the marks gives the text that contexts are matched on and that is compared with the
// automaton's outputs.
std::string plain(const marked_text &t)
{
    std::string s;
    for (const auto &[c, m] : t)
        s += c;
    return s;
}

// One optional rule over a marked text: a stretch may be rewritten only where no earlier
// rule wrote, its contexts read on the plain text; what it writes is marked.
std::set<marked_text> apply_rule(const random_rule &r, const marked_text &in)
{
    // A set, since different choices can lead to the same marked text. Equal letters with
    // different marks stay separate entries, because a later rule may rewrite one and not the
    // other.
    std::set<marked_text> result;
    // Taken from the input, not from the text being built, so a replacement made earlier in this
    // pass never changes the left context of a later position.
    const std::string text = plain(in);
    // The lambda receives itself as an argument because it has no name to call itself by. Passing
    // out by value keeps the branches independent.
    auto go = [&](auto &&self, size_t pos, marked_text out) -> void {
        if (pos == in.size()) {
            result.insert(out);
            return;
        }
        // The letter is first left as it is, mark included, even where the rule applies. This is
        // what makes the rule optional: a -> b on "a" gives both "a" and "b".
        marked_text copied = out;
        copied.push_back(in[pos]);
        self(self, pos + 1, copied);
        for (const auto &[u, v] : r.rule) {
            // An empty left-hand side would not advance pos and the recursion would never end. A
            // tail shorter than u compares unequal, so the loop over the marks below stays within
            // the input.
            if (u.empty() || text.compare(pos, u.size(), u) != 0)
                continue;
            bool free = true;
            for (size_t i = pos; i < pos + u.size(); i++)
                free = free && !in[i].second;
            // The left context must end right at pos and the right context must begin right after
            // u. At the end of the text the right part is empty, which substr accepts.
            if (!free || !ends_with_one(r.l(), text.substr(0, pos)) ||
                !begins_with_one(r.r(), text.substr(pos + u.size())))
                continue;
            marked_text written = out;
            for (char c : v)
                written.push_back({c, true});
            // Going on after u keeps the rewritten stretches from overlapping, and v is not
            // scanned again in this pass. An empty v leaves no mark behind, since marks live on
            // written letters.
            self(self, pos + u.size(), written);
        }
    };
    go(go, 0, {});
    return result;
}

// Feeds every result of one rule to the next, in the order given. With a -> b then b -> c, "a"
// becomes {a, marked b}; the second rule cannot touch the marked b, so the plain results are {a,
// b}.
std::set<std::string> cascade(const std::vector<random_rule> &rules, const std::string &text)
{
    std::set<marked_text> now;
    marked_text start;
    for (char c : text)
        start.push_back({c, false});
    now.insert(start);
    for (const random_rule &r : rules) {
        std::set<marked_text> next;
        for (const marked_text &t : now)
            for (const marked_text &u : apply_rule(r, t))
                next.insert(u);
        // Replacing the set loses nothing, since apply_rule also returns each text unchanged.
        now = std::move(next);
    }
    // Marks are dropped only after the last rule, because every rule before that needs them. Texts
    // differing only in marks merge here.
    std::set<std::string> out;
    for (const marked_text &t : now)
        out.insert(plain(t));
    return out;
}

// The automata of rules, kept alive for the rule triples handed to the combination.
struct RuleAutomata {
    std::vector<FsoPtr> owned;
    // Borrowed pointers, three for each rule in the order rule, left context, right context, so
    // rule i starts at index 3 * i. They are valid only as long as this object lives.
    std::vector<fso *> triples;
    explicit RuleAutomata(const std::vector<random_rule> &rules)
    {
        for (const random_rule &r : rules) {
            owned.push_back(rule_transducer(r.rule));
            triples.push_back(owned.back().get());
            // Left must come before right, as the triple is read by position. Growth of owned
            // moves the holders but not the automata, so pointers already stored stay valid.
            for (const words *ws : {r.l(), r.r()}) {
                owned.push_back(context(ws, r.apart));
                triples.push_back(owned.back().get());
            }
        }
    }
};

// The right context keeps its defaults; a test that needs one sets right and has_right on the
// result.
random_rule simple_rule(pairs p, std::vector<std::string> left = {}, bool has_left = false)
{
    random_rule r;
    r.rule = std::move(p);
    r.left = std::move(left);
    r.has_left = has_left;
    return r;
}

// The composition itself, before any determinisation: compiled rules combined pair by
// pair give exactly the cascade's outputs.
TEST(CombineRules, CompositionAgreesWithTheBruteForceRewriter)
{
    // A fixed seed makes each run draw the same rules, so a failure can be repeated.
    std::mt19937 gen(1717);
    const std::vector<std::string> all = texts("ab", 4);
    for (int round = 0; round < 40; round++) {
        // Thirty rounds combine two rules and the last ten combine three, where a combined
        // automaton is itself combined again.
        const int n = round < 30 ? 2 : 3;
        std::vector<random_rule> rules;
        std::string described;
        for (int i = 0; i < n; i++) {
            rules.push_back(make_random_rule(gen, "ab"));
            described += rules.back().describe() + "| ";
        }
        RuleAutomata automata(rules);
        FsoPtr combined;
        for (int i = 0; i < n; i++) {
            fso **r = automata.triples.data() + 3 * i;
            FsoPtr compiled(op_rule_compile(r[0], r[1], r[2]));
            ASSERT_NE(compiled, nullptr) << described;
            // Combines from left to right, the earlier rules as first argument. The old automaton
            // is released only when the new one is assigned, after it has been read.
            combined = i == 0 ? std::move(compiled) : FsoPtr(combine_two_loc_rules(combined.get(), compiled.get()));
            ASSERT_NE(combined, nullptr) << described;
        }
        for (const std::string &text : all)
            ASSERT_EQ(outputs(combined.get(), text), cascade(rules, text)) << described << " on '" << text << "'";
    }
}

// The whole linear combination (compilation, composition, determinisation with default
// letters, minimisation) keeps the cascade's outputs.
TEST(CombineRules, LinearCombinationAgreesWithTheBruteForceRewriter)
{
    std::mt19937 gen(4242);
    const std::vector<std::string> all = texts("ab", 4);
    for (int round = 0; round < 30; round++) {
        const int n = round < 20 ? 2 : 3;
        std::vector<random_rule> rules;
        std::string described;
        for (int i = 0; i < n; i++) {
            rules.push_back(make_random_rule(gen, "ab"));
            described += rules.back().describe() + "| ";
        }
        RuleAutomata automata(rules);
        // The count is in rules, not pointers: n rules take 3 * n entries of triples. The final 0
        // asks for a result without marks.
        FsoPtr combined(combine_local_rule_linear_fso(automata.triples.data(), static_cast<uint32_t>(n), 0));
        ASSERT_NE(combined, nullptr) << described;
        // Two bands, input and output; with marks kept there would be a third, as
        // MarksAreKeptOnRequest expects.
        EXPECT_EQ(combined->slots.spaceDim(combined.get()), 2u);
        for (const std::string &text : all)
            ASSERT_EQ(outputs(combined.get(), text), cascade(rules, text)) << described << " on '" << text << "'";
    }
}

TEST(CombineRules, WrittenTextIsNotRewrittenAgain)
{
    // a -> b then b -> c: the b written by the first rule stays a b.
    const std::vector<random_rule> rules{simple_rule({{"a", "b"}}), simple_rule({{"b", "c"}})};
    RuleAutomata automata(rules);
    FsoPtr combined(combine_local_rule_linear_fso(automata.triples.data(), 2, 0));
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(outputs(combined.get(), "a"), (std::set<std::string>{"a", "b"}));
    // A b already in the input carries no mark, so the second rule may still rewrite it.
    EXPECT_EQ(outputs(combined.get(), "b"), (std::set<std::string>{"b", "c"}));
    FsoPtr two(combine_2_extloc_fsobject(nullptr, nullptr));
    EXPECT_EQ(two, nullptr);
    // A count of zero gives no automaton, even with a valid array of triples.
    EXPECT_EQ(combine_local_rule_linear_fso(automata.triples.data(), 0, 0), nullptr);
}

TEST(CombineRules, MarksAreKeptOnRequest)
{
    const std::vector<random_rule> rules{simple_rule({{"a", "b"}}), simple_rule({{"b", "a"}})};
    RuleAutomata automata(rules);
    FsoPtr marked(combine_local_rule_linear_fso(automata.triples.data(), 2, 1));
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->slots.spaceDim(marked.get()), 3u);
    // A marked result can be an operand again, here on both sides, and the combination keeps the
    // third band.
    FsoPtr pair(combine_2_extloc_fsobject(marked.get(), marked.get()));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->slots.spaceDim(pair.get()), 3u);
}

// A '?' of a context or of a later rule is a letter like any other, never the default.
TEST(CombineRules, QuestionMarkInContextsAndRulesIsALetter)
{
    const words left{"?"};
    std::vector<random_rule> rules{simple_rule({{"a", "b"}}, left, true), simple_rule({{"c", "?"}})};
    // On "?a" the cascade gives "?a", "?b", "aa" and "ab". On "c" it gives only "c" and "?": the
    // written '?' is marked, so this last rule leaves it alone.
    rules.push_back(simple_rule({{"?", "a"}}));
    RuleAutomata automata(rules);
    FsoPtr combined(combine_local_rule_linear_fso(automata.triples.data(), 3, 0));
    ASSERT_NE(combined, nullptr);
    for (const std::string &text : texts("?ac", 4))
        ASSERT_EQ(outputs(combined.get(), text), cascade(rules, text)) << "on '" << text << "'";
}

// ---- the rule-set file

class RuleSetFile : public ::testing::Test {
protected:
    qv_test::ScratchDir dir;
    std::vector<random_rule> kept;

    std::string path(const std::string &name) const { return dir.path() + "/" + name; }
    // The rule written as a TR_L143 file; its name.
    std::string transducer(const std::string &name, const pairs &p)
    {
        tr_l143 *tr = rule_tr_l143(p);
        FILE *out = fopen(path(name).c_str(), "wb");
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
        // cannot stand in a function that returns a string.
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(write_tr_l143(out, tr), 1);
        p_fclose(out);
        free_tr_l143(tr);
        return path(name);
    }
    std::string context_file(const std::string &name, const words &ws)
    {
        at_l13 *a = context_at_l13(ws);
        EXPECT_EQ(save_at_l13(path(name).c_str(), a), 1);
        free_at_l13(a);
        return path(name);
    }
    std::string text_file(const std::string &name, const std::string &text)
    {
        FILE *out = fopen(path(name).c_str(), "wb");
        fputs(text.c_str(), out);
        p_fclose(out);
        return path(name);
    }
    // Each call overwrites the file named "rules", so one test can combine several sets in turn,
    // but no transducer or context of a test may take that name.
    FsoPtr combine(const std::string &rules, int keep_marks = 0)
    {
        FILE *in = fopen(text_file("rules", rules).c_str(), "rb");
        return FsoPtr(combine_Sfile(in, keep_marks));
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on. The null check comes
    // first because outputs reads the automaton.
    void expect_cascade(fso *f, const std::vector<random_rule> &rules, size_t length = 4)
    {
        ASSERT_NE(f, nullptr);
        for (const std::string &text : texts("ab", length))
            ASSERT_EQ(outputs(f, text), cascade(rules, text)) << "on '" << text << "'";
    }
};

TEST_F(RuleSetFile, EmptyLineEndsTheRuleSet)
{
    const std::string t1 = transducer("t1", {{"a", "b"}});
    const std::string t2 = transducer("t2", {{"ab", "a"}});
    const std::string t3 = transducer("t3", {{"b", "aa"}});
    // Were t3 read as well, "b" would also give "aa"; with the first two rules it gives only "b".
    FsoPtr f = combine(t1 + "\n" + t2 + "\n\n" + t3 + "\n");
    expect_cascade(f.get(), {simple_rule({{"a", "b"}}), simple_rule({{"ab", "a"}})});
}

TEST_F(RuleSetFile, CommentLineDoesNotEndTheRuleSet)
{
    const std::string t1 = transducer("t1", {{"a", "b"}});
    const std::string t2 = transducer("t2", {{"b", "aa"}});
    // If the comment ended the set, the second rule would be lost and "b" would no longer give
    // "aa".
    FsoPtr f = combine(t1 + "\n# the second rule\n" + t2 + "\n");
    expect_cascade(f.get(), {simple_rule({{"a", "b"}}), simple_rule({{"b", "aa"}})});
}

TEST_F(RuleSetFile, ContextFieldsAndTheZeroField)
{
    const std::string t = transducer("t", {{"a", "b"}});
    const std::string c = context_file("c", {"b"});
    random_rule left = simple_rule({{"a", "b"}}, {"b"}, true);
    random_rule right = simple_rule({{"a", "b"}});
    right.right = {"b"};
    right.has_right = true;
    // The second field is the left context: "ba" may become "bb", while "ab" stays as it is.
    FsoPtr with_left = combine(t + " " + c + "\n");
    expect_cascade(with_left.get(), {left}, 5);
    // The 0 holds the place of the left context, so c is read as the right one: now "ab" may
    // become "bb" and "ba" stays.
    FsoPtr with_right = combine(t + " 0 " + c + "\n");
    expect_cascade(with_right.get(), {right}, 5);
    FsoPtr with_both = combine(t + " " + c + " " + c + "\n");
    random_rule both = right;
    both.left = {"b"};
    both.has_left = true;
    expect_cascade(with_both.get(), {both}, 5);
}

TEST_F(RuleSetFile, TwentyFiveRulesGoByBlocksOfTen)
{
    std::string lines;
    std::vector<random_rule> rules;
    for (int i = 0; i < 25; i++) {
        // Three rules in rotation undo and feed one another, so a rule lost or moved at a block
        // boundary can change the outputs.
        const pairs p = i % 3 == 0 ? pairs{{"a", "b"}} : i % 3 == 1 ? pairs{{"b", "a"}} : pairs{{"ab", "b"}};
        lines += transducer("t" + std::to_string(i), p) + "\n";
        rules.push_back(simple_rule(p));
    }
    // The trace switch outlives the call, so it is turned off again below to keep later tests
    // quiet.
    set_trace_combine_rule_set_RS_fso(1);
    testing::internal::CaptureStderr();
    FsoPtr f = combine(lines);
    const std::string trace = testing::internal::GetCapturedStderr();
    set_trace_combine_rule_set_RS_fso(0);
    EXPECT_NE(trace.find("10 rules\n20 rules\n25 rules\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("*** END OF FUNCTION combine_rule_set_RS_fso ***\n"), std::string::npos);
    expect_cascade(f.get(), rules, 3);
}

TEST_F(RuleSetFile, BadFilesAreErrorsNotTheEndOfTheProcess)
{
    const std::string t = transducer("t", {{"a", "b"}});
    const std::string c = context_file("c", {"b"});
    const std::string junk = text_file("junk", "not an automaton at all");
    struct Case {
        std::string rules, message;
    };
    // Covers files that cannot be opened, unreadable contents, an automaton and a transducer in
    // each other's place, and one field too many. The last case shows that a valid first rule does
    // not yield a partial result.
    const Case cases[] = {
        {path("missing") + "\n", "I can't open the transducer file"},
        {junk + "\n", "Unknown transducer type inf"},
        {c + "\n", "Unknown transducer type inf"},
        {t + " " + path("missing") + "\n", "I can't open the automaton file"},
        {t + " " + junk + "\n", "Unknown automaton file in"},
        {t + " " + t + "\n", "Unknown automaton file in"},
        {t + " " + c + " " + c + " " + c + "\n", "new_rule_Sfile incorrect line format"},
        {t + "\n" + path("missing") + "\n", "I can't open the transducer file"},
    };
    for (const Case &k : cases) {
        // A new recorder for each case, so a message from an earlier case cannot satisfy this one.
        qv_test::ErrorRecorder errors;
        FsoPtr f = combine(k.rules);
        EXPECT_EQ(f, nullptr) << k.rules;
        EXPECT_TRUE(errors.any_contains(k.message)) << k.rules << ": " << errors.last();
    }
    // A file without rules also gives null; no message is checked for it.
    FsoPtr none = combine("");
    EXPECT_EQ(none, nullptr);
}

TEST_F(RuleSetFile, SimpleRuleFileIsCombinedToo)
{
    // Here the rules are written out in the file itself, not as names of transducer files.
    FILE *in = fopen(text_file("simple", "a -> b\nb -> aa\n").c_str(), "rb");
    FsoPtr f(combine_simple_file(in, 0));
    expect_cascade(f.get(), {simple_rule({{"a", "b"}}), simple_rule({{"b", "aa"}})});
}

}   // namespace
