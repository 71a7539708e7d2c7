// Tests of search automata with a failure function (Aho-Corasick, KMP).
#include "qvfs/algo/fso_failure.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_minimise.h"
#include "qvfs/tests/fso_det_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

using namespace fso_det_test;

namespace {

// A dictionary tree (states numbered in order of creation) as a one-band table.
Table trie(const std::vector<std::string> &words)
{
    Table t;
    t.types = {0};
    std::map<std::pair<uint32_t, char>, uint32_t> next;
    for (const std::string &w : words) {
        uint32_t s = 0;
        for (char c : w) {
            auto [it, fresh] = next.try_emplace({s, c}, static_cast<uint32_t>(t.types.size()));
            if (fresh) {
                t.types.push_back(0);
                t.trans.push_back({s, {static_cast<uint32_t>(static_cast<unsigned char>(c))}, it->second});
            }
            s = it->second;
        }
        t.types[s] = 5;
    }
    return t;
}

struct Failure {
    FsoPtr out;
    dl_tab *fail = init_dl_tab(1);
    Failure() : out(at_l13_to_fsobject(init_at_l13(0))) {}
    ~Failure() { free_dl_tab(fail); }
    std::vector<int32_t> failures() const
    {
        std::vector<int32_t> v;
        for (uint32_t s = 0; s < out->nb_states; s++)
            v.push_back(get_at_dl_tab(fail, s));
        return v;
    }
    uint32_t target(uint32_t s, uint32_t x) const
    {
        for (const Tr &tr : read_back(out.get()).trans)
            if (tr.from == s && tr.labels[0] == x)
                return tr.to;
        return QV_NONE;
    }
    // The state after each letter of text, continuing through failures (and through a
    // default letter when one is given) as a searching automaton does.
    std::vector<bool> ends(const std::string &text, uint32_t def = QV_NONE) const
    {
        std::vector<bool> v;
        uint32_t s = 0;
        for (char ch : text) {
            const auto c = static_cast<uint32_t>(static_cast<unsigned char>(ch));
            for (;;) {
                uint32_t t = target(s, c);
                if (t == QV_NONE && def != QV_NONE)
                    t = target(s, def);
                if (t != QV_NONE) {
                    s = t;
                    break;
                }
                if (s == 0)
                    break;
                s = static_cast<uint32_t>(get_at_dl_tab(fail, s));
            }
            v.push_back(out->slots.stateType(out.get(), s) != 0);
        }
        return v;
    }
};

std::vector<std::string> all_texts(const std::string &letters, size_t max_length)
{
    std::vector<std::string> texts{""};
    for (size_t i = 0; i < texts.size(); i++)
        if (texts[i].size() < max_length)
            for (char c : letters)
                texts.push_back(texts[i] + c);
    return texts;
}

TEST(FailureFunction, ChainOfAbab)
{
    Built in(trie({"abab"}));
    Failure r;
    ASSERT_EQ(det_failure_fso(r.out.get(), r.fail, in.get(), 0), r.out.get());
    EXPECT_EQ(r.failures(), (std::vector<int32_t>{0, 0, 0, 1, 2}));
    EXPECT_EQ(r.out->nb_states, 5u);
}

TEST(FailureFunction, HeSheHisHers)
{
    // 0 h 1 e 2 | 0 s 3 h 4 e 5 | 1 i 6 s 7 | 2 r 8 s 9
    Built in(trie({"he", "she", "his", "hers"}));
    Failure r;
    ASSERT_NE(det_failure_fso(r.out.get(), r.fail, in.get(), 0), nullptr);
    EXPECT_EQ(r.failures(), (std::vector<int32_t>{0, 0, 0, 0, 1, 2, 0, 3, 0, 3}));
    // she ends with he: its final state is final through its failure alone.
    EXPECT_EQ(r.out->slots.stateType(r.out.get(), 5), 5);
    EXPECT_EQ(r.out->slots.stateType(r.out.get(), 4), 0);
    EXPECT_EQ(r.out->nb_states, 10u);
}

TEST(FailureFunction, SharedStateNeedingTwoFailuresIsDuplicated)
{
    // State 1 is reached by x (failure 0) and by yx (failure: the state after x, 1 itself).
    Table t;
    t.types = {0, 7, 0};
    t.trans = {{0, {'x'}, 1}, {0, {'y'}, 2}, {2, {'x'}, 1}, {1, {'z'}, 0}};
    Built in(t);
    Failure r;
    ASSERT_NE(det_failure_fso(r.out.get(), r.fail, in.get(), 0), nullptr);
    ASSERT_EQ(r.out->nb_states, 4u);
    EXPECT_EQ(r.failures(), (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(r.target(2, 'x'), 3u);
    EXPECT_EQ(r.target(0, 'x'), 1u);
    EXPECT_EQ(r.out->slots.stateType(r.out.get(), 3), 7);
    EXPECT_EQ(r.target(3, 'z'), 0u);
}

TEST(FailureFunction, SourceWithoutTransitions)
{
    Table t;
    t.types = {0};
    Built in(t);
    Failure r;
    ASSERT_NE(det_failure_fso(r.out.get(), r.fail, in.get(), 0), nullptr);
    EXPECT_EQ(r.out->nb_states, 1u);
    EXPECT_EQ(r.failures(), std::vector<int32_t>{0});
}

TEST(FailureFunction, BandOutsideTheAutomatonIsRefused)
{
    Built in(trie({"ab"}));
    Failure r;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(det_failure_fso(r.out.get(), r.fail, in.get(), 3), nullptr);
    EXPECT_EQ(errors.count(), 1u);
}

// Every dictionary of up to three words over {a, b} of length 1 to 3 (as a tree and as
// its minimal shared-suffix graph): the searching automaton is final after exactly the
// prefixes of a text that end with a word, on every text up to length 5.
class FailureAgainstBruteForce : public ::testing::TestWithParam<bool> {};

TEST_P(FailureAgainstBruteForce, FinalExactlyWhereAWordEnds)
{
    const std::vector<std::string> words = all_texts("ab", 3);
    const std::vector<std::string> texts = all_texts("abc", 5);
    for (size_t i = 1; i < words.size(); i++)
        for (size_t j = i; j < words.size(); j += 3)
            for (size_t k = j; k < words.size(); k += 5) {
                const std::vector<std::string> dictionary{words[i], words[j], words[k]};
                Built in(trie(dictionary));
                if (GetParam())
                    gmnm_fso(in.get(), 0, nullptr, nullptr, nullptr);
                Failure r;
                ASSERT_NE(det_failure_fso(r.out.get(), r.fail, in.get(), 0), nullptr);
                for (const std::string &text : texts) {
                    std::vector<bool> expected;
                    for (size_t end = 1; end <= text.size(); end++) {
                        bool found = false;
                        for (const std::string &w : dictionary)
                            found = found || (w.size() <= end && text.compare(end - w.size(), w.size(), w) == 0);
                        expected.push_back(found);
                    }
                    ASSERT_EQ(r.ends(text), expected) << words[i] << " " << words[j] << " " << words[k] << " in "
                                                      << text;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(TreeAndGraph, FailureAgainstBruteForce, ::testing::Values(false, true));

// a, any letter, b: the default letter stands for the middle one.
TEST(FailureFunction, DefaultLetterMatchesAnyMiddleLetter)
{
    constexpr uint32_t DEF = '?';
    Table t = trie({"a?b"});
    t.default_letter = DEF;
    Built in(t);
    Failure r;
    ASSERT_NE(det_failure_fso(r.out.get(), r.fail, in.get(), 0), nullptr);
    for (const std::string &text : all_texts("abc", 5)) {
        std::vector<bool> expected;
        for (size_t end = 1; end <= text.size(); end++)
            expected.push_back(end >= 3 && text[end - 3] == 'a' && text[end - 1] == 'b');
        ASSERT_EQ(r.ends(text, DEF), expected) << text;
    }
}

}   // namespace
