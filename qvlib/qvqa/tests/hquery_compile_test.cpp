// Passage patterns compiled into the three-band automaton: the language against a reference
// matcher over short element sequences, the letters' triples and the wildcard, names looked
// up (never added) in a shared alphabet, and every refusal with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvqa/hquery_compile.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

struct letter {
    uint32_t id;
    float weight;
    uint32_t count;
    bool operator<(const letter &o) const
    {
        return std::tie(id, weight, count) < std::tie(o.id, o.weight, o.count);
    }
};

// Compares weights by their stored bits, as the automaton keeps them in an integer label, so no
// rounding tolerance can hide a difference.
uint32_t bits(float w)
{
    uint32_t b;
    std::memcpy(&b, &w, sizeof b);
    return b;
}

// Gives each test a small alphabet and a pattern holder. The alphabet contains "?", so patterns
// compiled against it have a wildcard; the test without one builds its own alphabet.
struct fixture {
    alph_o *alphabet = nullptr;
    hquery_pattern *holder = init_hquery_pattern();
    fixture()
    {
        EXPECT_EQ(register_qvfs_kinds(), 1);
        alphabet = hash_string_to_alph_o(init_hash_string(64, 1));
        // The use taken here is given back by rm_alph_o in the destructor.
        add_count_alph_o(alphabet);
        for (const char *w : {"a", "b", "c", "?", "paris"})
            inAddString_alph_o(alphabet, w);
    }
    ~fixture()
    {
        // The holder goes before the alphabet it was compiled against.
        rm_hquery_pattern(holder);
        rm_alph_o(alphabet, 0);
    }
    uint32_t id(const char *w) { return inString_alph_o(alphabet, w, nullptr); }
    // Read afresh from the holder each time, because compiling replaces the automaton and a
    // refused pattern leaves null.
    fso *f() { return holder->automaton; }

    // Every transition of the compiled automaton, as (state, letter, target).
    std::vector<std::tuple<uint32_t, letter, uint32_t>> transitions()
    {
        std::vector<std::tuple<uint32_t, letter, uint32_t>> out;
        fso_trans_iterator cursor(f());
        uint32_t labels[3];
        for (uint32_t s = 0; s < f()->nb_states; s++)
            for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
                // The three labels are the id, the weight's bits and the count. The weight must be
                // copied back bytewise, since converting the integer would give a different
                // number.
                f()->slots.labelsX(f(), labels, t);
                float w;
                std::memcpy(&w, &labels[1], sizeof w);
                out.push_back({s, letter{labels[0], w, labels[2]}, f()->slots.arrStateX(f(), t)});
            }
        return out;
    }

    // Runs the automaton as a deterministic acceptor of letter sequences.
    bool accepts(const std::vector<letter> &word) { return accepts(word, transitions()); }
    // Takes the transition list as a parameter so that a caller testing many words extracts it
    // once per pattern. The walk starts in state 0.
    bool accepts(const std::vector<letter> &word, const std::vector<std::tuple<uint32_t, letter, uint32_t>> &all)
    {
        uint32_t s = 0;
        for (const letter &l : word) {
            uint32_t next = QV_NONE, found = 0;
            // Looks at every transition instead of stopping at the first hit, so that two equal
            // letters leaving one state are counted and fail the test.
            for (const auto &[from, x, to] : all)
                if (from == s && x.id == l.id && bits(x.weight) == bits(l.weight) && x.count == l.count) {
                    next = to;
                    found++;
                }
            EXPECT_LE(found, 1u) << "not deterministic";
            if (found == 0)
                return false;
            s = next;
        }
        return f()->slots.stateType(f(), s) != 0;
    }
};

// Turns each pattern into an ordinary regular expression with one character per element and
// requires both to agree on every short word. "<a/1/0>+ <b/0.5/1>?" becomes "A+B?".
TEST(HqueryCompile, LanguageEqualsReferenceMatcher)
{
    fixture x;
    // Each element stands for one character in the reference expression.
    const std::vector<std::pair<std::string, char>> elements = {
        {"<a/1/0>", 'A'}, {"<b/0.5/1>", 'B'}, {"<c/0/0>", 'C'}, {"<?/0/0>", 'D'}};
    // Same order as elements: index l names both the character and the letter in the words below,
    // so the two lists must change together.
    const std::vector<letter> letters = {{x.id("a"), 1.0f, 0}, {x.id("b"), 0.5f, 1}, {x.id("c"), 0.0f, 0},
                                         {x.id("?"), 0.0f, 0}};
    // Several patterns offer one letter two ways on, as in a*a*b or (a|ab), which tests that the
    // construction merges them into one transition. The last pattern also accepts the empty word.
    const char *patterns[] = {
        "<a/1/0><b/0.5/1>",
        "(<a/1/0>|<b/0.5/1>)*<c/0/0>",
        "<a/1/0>+ <b/0.5/1>?",
        "( <a/1/0> | <c/0/0> <b/0.5/1> )+",
        "((<a/1/0>)?)(<b/0.5/1>|<c/0/0>)*<?/0/0>",
        "<a/1/0>*<a/1/0>*<b/0.5/1>",
        "(<a/1/0>|<a/1/0><b/0.5/1>)(<b/0.5/1>|<c/0/0>)?",
        "<?/0/0>?<?/0/0>?",
    };
    for (const char *pattern : patterns) {
        ASSERT_EQ(compile_hquery_pattern(x.holder, pattern, x.alphabet), 1) << pattern;
        std::string reference;
        for (size_t i = 0; pattern[i] != '\0'; i++) {
            if (pattern[i] == ' ')
                continue;
            bool element = false;
            // Elements are replaced before anything else is copied, so the "?" inside <?/0/0>
            // becomes D and is not taken for an operator.
            for (const auto &[text, c] : elements)
                if (std::strncmp(pattern + i, text.c_str(), text.size()) == 0) {
                    reference += c;
                    // One less than the element's length, because the loop adds the last step
                    // itself.
                    i += text.size() - 1;
                    element = true;
                    break;
                }
            if (!element)
                reference += pattern[i];
        }
        const std::regex re(reference);
        const auto all = x.transitions();
        // Every sequence of up to five letters.
        std::vector<std::vector<size_t>> words{{}};
        // Each round extends only the words of the previous length, which lie from begin to end.
        // That makes 1 + 4 + 16 + 64 + 256 + 1024 = 1365 words per pattern.
        for (size_t begin = 0, n = 1; n <= 5; n++) {
            const size_t end = words.size();
            for (size_t i = begin; i < end; i++)
                for (size_t l = 0; l < letters.size(); l++) {
                    // Words are reached by index because push_back may move the vector's storage.
                    words.push_back(words[i]);
                    words.back().push_back(l);
                }
            begin = end;
        }
        for (const auto &w : words) {
            std::string text;
            std::vector<letter> word;
            for (size_t l : w) {
                text += elements[l].second;
                word.push_back(letters[l]);
            }
            EXPECT_EQ(x.accepts(word, all), std::regex_match(text, re)) << pattern << " on " << text;
        }
    }
}

TEST(HqueryCompile, LettersCarryIdWeightAndCountAndTheWildcardIsTheDefault)
{
    fixture x;
    ASSERT_EQ(compile_hquery_pattern(x.holder, "<a/1/0> < b / 0.25 / 3 >", x.alphabet), 1);
    ASSERT_NE(x.f(), nullptr);
    EXPECT_EQ(spaceDim_fsobject(x.f()), HQUERY_PATTERN_BANDS);
    const auto all = x.transitions();
    // The pattern is a plain chain, so its two transitions come out in pattern order; blanks
    // inside an element do not change the letter.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::get<1>(all[0]).id, x.id("a"));
    EXPECT_EQ(std::get<1>(all[0]).weight, 1.0f);
    EXPECT_EQ(std::get<1>(all[0]).count, 0u);
    EXPECT_EQ(std::get<1>(all[1]).id, x.id("b"));
    EXPECT_EQ(std::get<1>(all[1]).weight, 0.25f);
    EXPECT_EQ(std::get<1>(all[1]).count, 3u);
    props *p = x.f()->slots.props(x.f());
    ASSERT_NE(p, nullptr);
    // The default of the first band, the one holding ids, carries the wildcard's id.
    EXPECT_EQ(p->defaults[0], x.id("?"));

    // A weight too large for truncate(weight * 1000) in an int32 is cut; a long count saturates.
    ASSERT_EQ(compile_hquery_pattern(x.holder, "<a/99999999999999/99999999999999>", x.alphabet), 1);
    EXPECT_EQ(std::get<1>(x.transitions()[0]).weight, HQUERY_MAX_WEIGHT);
    EXPECT_EQ(std::get<1>(x.transitions()[0]).count, static_cast<uint32_t>(INT32_MAX));
}

TEST(HqueryCompile, NamesAreLookedUpNeverAdded)
{
    fixture x;
    const uint32_t before = nbStrings_alph_o(x.alphabet);
    uint32_t unknown = 0;
    // The alternative with the unknown name is dropped and the other still compiles, so one bad
    // name does not refuse the pattern; the caller learns of it through the count.
    ASSERT_EQ(compile_hquery_pattern(x.holder, "<zebra/1/0>|<a/1/0>", x.alphabet, &unknown), 1);
    EXPECT_EQ(unknown, 1u);
    EXPECT_EQ(nbStrings_alph_o(x.alphabet), before);
    const auto all = x.transitions();
    ASSERT_EQ(all.size(), 1u);   // the unknown element can never match
    EXPECT_EQ(std::get<1>(all[0]).id, x.id("a"));
    // Stray characters are letters no transition keeps.
    ASSERT_EQ(compile_hquery_pattern(x.holder, "x<a/1/0>|<b/1/0>", x.alphabet), 1);
    ASSERT_EQ(x.transitions().size(), 1u);
    EXPECT_EQ(std::get<1>(x.transitions()[0]).id, x.id("b"));
    // Two spellings of one letter are one transition: the automaton stays deterministic.
    ASSERT_EQ(compile_hquery_pattern(x.holder, "<a/1/0><b/1/0>|<a/1.0/0><c/1/0>", x.alphabet), 1);
    EXPECT_EQ(x.transitions().size(), 3u);
    EXPECT_TRUE(x.accepts({{x.id("a"), 1.0f, 0}, {x.id("c"), 1.0f, 0}}));

    // Without "?" there is no wildcard.
    alph_o *plain = hash_string_to_alph_o(init_hash_string(16, 1));
    add_count_alph_o(plain);
    inAddString_alph_o(plain, "a");
    ASSERT_EQ(compile_hquery_pattern(x.holder, "<a/1/0>", plain), 1);
    EXPECT_EQ(x.f()->slots.props(x.f())->defaults[0], QV_NONE);
    // The holder last compiled against plain is released before plain itself. A new one takes its
    // place because the fixture's destructor releases x.holder again.
    rm_hquery_pattern(x.holder);
    x.holder = init_hquery_pattern();
    rm_alph_o(plain, 0);
}

TEST(HqueryCompile, IdLimitLooksUpTheLowerCasedName)
{
    fixture x;
    // Taken before "Paris" is added, so "paris" lies below the limit and "Paris" does not.
    x.holder->id_limit = static_cast<int32_t>(nbStrings_alph_o(x.alphabet));
    inAddString_alph_o(x.alphabet, "Paris");   // at or above the limit
    // "Paris" is in the alphabet but past the limit, while "PARIS" is not in it at all; both must
    // end at "paris".
    for (const char *pattern : {"<Paris/1/0>", "<PARIS/1/0>"}) {
        ASSERT_EQ(compile_hquery_pattern(x.holder, pattern, x.alphabet), 1) << pattern;
        ASSERT_EQ(x.transitions().size(), 1u) << pattern;
        EXPECT_EQ(std::get<1>(x.transitions()[0]).id, x.id("paris")) << pattern;
    }
    // A limit of 0 turns the rule off, and the name is found as spelled.
    x.holder->id_limit = 0;
    ASSERT_EQ(compile_hquery_pattern(x.holder, "<Paris/1/0>", x.alphabet), 1);
    EXPECT_EQ(std::get<1>(x.transitions()[0]).id, x.id("Paris"));
}

TEST(HqueryCompile, RefusedPatternsRaiseTheirMessage)
{
    fixture x;
    // One level more than allowed, with the parentheses balanced, so that depth is the only reason
    // to refuse it.
    std::string deep(HQUERY_MAX_NESTING + 1, '(');
    deep += "<a/1/0>" + std::string(HQUERY_MAX_NESTING + 1, ')');
    // (a|b)* a (a|b)^12 needs 2^13 deterministic states.
    std::string wide = "(<a/1/0>|<b/1/0>)*<a/1/0>";
    // The automaton has to remember which of the last 13 letters were a, hence a state for each of
    // the 2^13 = 8192 combinations.
    for (int i = 0; i < 12; i++)
        wide += "(<a/1/0>|<b/1/0>)";
    // 400 alternatives under a loop: few states, but each holds every alternative, so the
    // construction's work grows with the cube of the width.
    std::string loop = "(<a/0/0>";
    // The weight i makes each alternative a letter of its own; equal ones would merge into a
    // single transition.
    for (int i = 1; i < 400; i++)
        loop += "|<a/" + std::to_string(i) + "/0>";
    loop += ")*";
    // The number in a message is an offset into the pattern. <a/1/0> fills offsets 0 to 6, so a
    // ")" after it is reported at 7, while a missing ")" is reported at its "(".
    const std::pair<std::string, std::string> cases[] = {
        {"", "Invalid passage pattern: empty expression at 0"},
        {"   ", "Invalid passage pattern: empty expression at 3"},
        {"<a/1/0", "Invalid passage pattern: element not closed at 0"},
        {"(<a/1/0>", "Invalid passage pattern: missing ')' at 0"},
        {"<a/1/0>)", "Invalid passage pattern: ')' without '(' at 7"},
        {"*<a/1/0>", "Invalid passage pattern: operator without operand at 0"},
        {"<a/1/0>|", "Invalid passage pattern: empty expression at 8"},
        {"()", "Invalid passage pattern: empty expression at 1"},
        {"<a/1>", "Invalid passage pattern: malformed element at 0"},
        {"<b/1/0></1/0>", "Invalid passage pattern: malformed element at 7"},
        {"<a/x/0>", "Invalid passage pattern: malformed element at 0"},
        {"<a/1/-1>", "Invalid passage pattern: malformed element at 0"},
        {deep, "Passage pattern nested too deeply"},
        {wide, "Passage pattern too large"},
        {loop, "Passage pattern too large"},
    };
    for (const auto &[pattern, message] : cases) {
        // Compiles a good pattern first, so that the null automaton checked below comes from this
        // refusal and not from the case before.
        ASSERT_EQ(compile_hquery_pattern(x.holder, "<a/1/0>", x.alphabet), 1);
        // Made anew for each case and after the good compile, so the count of 1 means that this
        // refusal raised exactly one error.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(compile_hquery_pattern(x.holder, pattern.c_str(), x.alphabet), 0) << pattern;
        EXPECT_EQ(errors.count(), 1u) << pattern;
        EXPECT_EQ(errors.last(), message) << pattern;
        EXPECT_EQ(x.f(), nullptr) << "a refused pattern leaves no automaton: " << pattern;
    }
    // A null pattern or a null alphabet is refused with 0 as well.
    EXPECT_EQ(compile_hquery_pattern(x.holder, nullptr, x.alphabet), 0);
    EXPECT_EQ(compile_hquery_pattern(x.holder, "<a/1/0>", nullptr), 0);
}

}  // namespace
