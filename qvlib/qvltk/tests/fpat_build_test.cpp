// Tests of fpat_build, the phrase matcher builders.
#include "qvltk/fpat_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Registration runs before each test, so it has to answer 1 on repeated calls within one process.
// A failed assertion here keeps the test body from running.
class FpatBuild : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

// Owns one matcher for the length of a scope, so it is released even when an ASSERT leaves the
// test early. A null matcher takes owner 0, because top.owner cannot be read through a null
// pointer.
struct matcher_guard {
    fpat *m;
    explicit matcher_guard(fpat *m_) : m(m_) {}
    ~matcher_guard() { rm_fpat(m, m == nullptr ? 0 : m->top.owner); }
};

// The list is released before the matcher is returned, so the matcher must not need the caller's
// list any more. The caller takes over the result, in these tests through a matcher_guard.
fpat *from_strings(const std::vector<std::string> &entries)
{
    d_strings *list = init_d_strings(10);
    for (const std::string &e : entries)
        d_strings_add_str(list, e.c_str());
    fpat *m = build_from_multiple_str_fpat(static_cast<uint32_t>(entries.size()), list);
    rm_d_strings(list, 0);
    return m;
}

// The state reached from the start over word, or QV_NONE.
uint32_t walk(fso *f, const std::string &word)
{
    // Each step looks up one byte on band 0 and follows the first transition found, without using
    // failure links: QV_NONE therefore means that no forward path spells the word. The empty word
    // stays in state 0, the start. Reading bytes as unsigned keeps those above 127 from being
    // sign-extended into other labels.
    fso_trans_iterator it(f);
    uint32_t s = 0;
    for (unsigned char c : word) {
        if (f->slots.firstTransLetX(f, it.get(), s, c, 0) == nullptr)
            return QV_NONE;
        s = f->slots.arrStateX(f, it.get());
    }
    return s;
}

uint32_t fail_of(const fpat *m, uint32_t s) { return static_cast<uint32_t>(get_at_dl_tab(m->fail, s)); }

// An Aho-Corasick machine: every prefix of an entry is a forward state whose failure state
// is that of its longest proper suffix that is itself a prefix, and it is final exactly
// when one of its suffixes is an entry.
void expect_aho_corasick(const fpat *m, const std::vector<std::string> &entries)
{
    std::set<std::string> prefixes, words(entries.begin(), entries.end());
    // With n running up to the full length, the set holds the empty word and each whole entry as
    // well. The empty word stands for the start state and ends the suffix search below when no
    // longer suffix fits.
    for (const std::string &e : entries)
        for (size_t n = 0; n <= e.size(); n++)
            prefixes.insert(e.substr(0, n));
    for (const std::string &p : prefixes) {
        SCOPED_TRACE(p);
        const uint32_t s = walk(m->forward, p);
        ASSERT_NE(s, QV_NONE);
        // The bound comes before fail_of, which uses s as an index into the failure table.
        ASSERT_LT(s, m->fail_count);
        std::string suffix = p.empty() ? p : p.substr(1);
        // For "hers" among he, she, his and hers, the candidates are "ers", "rs" and "s", and the
        // search stops at "s", the first letter of "she". One entry is enough to put the empty
        // word in the set, so substr(1) is never applied to an empty string.
        while (!prefixes.count(suffix))
            suffix = suffix.substr(1);
        if (!p.empty()) {
            EXPECT_EQ(fail_of(m, s), walk(m->forward, suffix));
        }
        // A prefix can be final without being an entry: with "she" and "ushers" in the list,
        // "ushe" ends in "she" and must be final. The loop stops before the empty suffix, so the
        // start state is expected not to be final.
        bool final_suffix = false;
        for (size_t i = 0; i < p.size(); i++)
            final_suffix = final_suffix || words.count(p.substr(i)) != 0;
        EXPECT_EQ(m->forward->slots.stateType(m->forward, s) != 0, final_suffix);
    }
}

// The reversed automaton accepts exactly the entries read backwards.
void expect_reversed(const fpat *m, const std::vector<std::string> &entries)
{
    for (const std::string &e : entries) {
        const std::string back(e.rbegin(), e.rend());
        // The lookup gives the type of the final state reached, or QV_NONE when the word is
        // refused, so the comparison is with QV_NONE and not with zero.
        EXPECT_NE(isin_asword_det_fso(m->reversed, back.c_str()), QV_NONE) << e;
    }
}

TEST_F(FpatBuild, FailureLinksOfHeSheHisHers)
{
    matcher_guard g(from_strings({"he", "she", "his", "hers"}));
    ASSERT_NE(g.m, nullptr);
    fso *f = g.m->forward;
    // After "sh" the longest proper suffix that begins an entry is "h". A text such as "shis" can
    // thus leave the path of "she" and go on along "his" without rereading a byte.
    EXPECT_EQ(fail_of(g.m, walk(f, "sh")), walk(f, "h"));
    const uint32_t she = walk(f, "she");
    EXPECT_EQ(f->slots.stateType(f, she), FPAT_ENTRY_TYPE);
    EXPECT_EQ(fail_of(g.m, she), walk(f, "he"));
    EXPECT_EQ(f->slots.stateType(f, walk(f, "he")), FPAT_ENTRY_TYPE);
    EXPECT_EQ(fail_of(g.m, walk(f, "hers")), walk(f, "s"));
    EXPECT_EQ(fail_of(g.m, walk(f, "his")), walk(f, "s"));
    EXPECT_EQ(f->slots.stateType(f, walk(f, "hi")), 0);
    expect_aho_corasick(g.m, {"he", "she", "his", "hers"});
    expect_reversed(g.m, {"he", "she", "his", "hers"});
    // "eh" is "he" read backwards. "e" is a proper prefix of "eh" and "ehs", so its path exists
    // but ends in a state that is not final.
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "eh"), static_cast<uint32_t>(FPAT_ENTRY_TYPE));
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "e"), QV_NONE);
    EXPECT_EQ(g.m->case_insensitive, 0);
}

// Random word sets over a small alphabet share prefixes and suffixes in every way.
TEST_F(FpatBuild, RandomEntrySetsGiveAhoCorasickMachines)
{
    std::mt19937 random(2718);
    for (int round = 0; round < 40; round++) {
        std::vector<std::string> entries;
        // One to seven words of one to six letters from a, b and c. The same word may be drawn
        // twice and stays in the list; the expectations put the entries in sets, so a repeat
        // changes nothing in them.
        const int n = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < n; i++) {
            std::string w;
            const int len = 1 + static_cast<int>(random() % 6);
            for (int k = 0; k < len; k++)
                w += static_cast<char>('a' + random() % 3);
            entries.push_back(w);
        }
        SCOPED_TRACE(::testing::PrintToString(entries));
        matcher_guard g(from_strings(entries));
        ASSERT_NE(g.m, nullptr);
        expect_aho_corasick(g.m, entries);
        expect_reversed(g.m, entries);
    }
}

// A dictionary automaton with its own final types, entries added as paths.
fso *typed_dictionary(const std::vector<std::pair<std::string, uint32_t>> &entries)
{
    // State 0 has to exist before the first path is added, because each path starts there. The
    // caller gets the wrapping object and releases that alone.
    at_l13 *a = init_at_l13(100);
    add_state_atl13(a);
    for (const auto &[word, type] : entries)
        add_path_tree_atl13(a, 0, word.c_str(), type);
    return at_l13_to_fsobject(a);
}

TEST_F(FpatBuild, ForwardStateTakesTheTypeOfTheFirstFinalStateOnItsChain)
{
    // "abc" is not an entry, but its failure chain passes "bc" with type 9 and then "c" with type
    // 7, and the first one met wins. "abcd" keeps its own 11, while "ab" leads to "b", which only
    // begins "bc", so its type stays 0.
    fso *d = typed_dictionary({{"abcd", 11}, {"bc", 9}, {"c", 7}});
    matcher_guard g(build_fpat(d));
    ASSERT_NE(g.m, nullptr);
    fso *f = g.m->forward;
    EXPECT_EQ(f->slots.stateType(f, walk(f, "abc")), 9);   // bc before c on the chain
    EXPECT_EQ(f->slots.stateType(f, walk(f, "bc")), 9);
    EXPECT_EQ(f->slots.stateType(f, walk(f, "abcd")), 11);
    EXPECT_EQ(f->slots.stateType(f, walk(f, "ab")), 0);
    rm_fsobject(d);
}

TEST_F(FpatBuild, DefaultLetterSpreadsOverWhatTheFailureChainReads)
{
    // '*' is the default letter: b then any letter then c.
    fso *d = typed_dictionary({{"ab", 5}, {"b*c", 5}});
    // Until these fields are set, '*' is an ordinary label of the path. They have to be set before
    // the build, and the forward automaton is expected to carry both over.
    props *p = d->slots.props(d);
    p->defaults[0] = '*';
    p->default_band = 0;
    matcher_guard g(build_fpat(d));
    ASSERT_NE(g.m, nullptr);
    fso *f = g.m->forward;
    EXPECT_EQ(f->slots.props(f)->defaults[0], static_cast<uint32_t>('*'));
    EXPECT_EQ(f->slots.props(f)->default_band, 0u);
    const uint32_t b = walk(f, "b");
    ASSERT_NE(b, QV_NONE);
    // From b the failure chain (the start state) reads a and b: both get explicit
    // transitions into the default target, remembering where the chain would go.
    const uint32_t ba = walk(f, "ba"), bb = walk(f, "bb"), bstar = walk(f, "b*");
    ASSERT_NE(ba, QV_NONE);
    ASSERT_NE(bb, QV_NONE);
    // The three words need separate states, since a state has one failure entry and these differ:
    // "ba" continues the "a" of "ab", "bb" starts "b*c" again at its second b, and "b*" falls back
    // to the start, which reads no '*'.
    EXPECT_EQ(fail_of(g.m, ba), walk(f, "a"));
    EXPECT_EQ(fail_of(g.m, bb), b);
    EXPECT_EQ(fail_of(g.m, bstar), 0u);
    // Each of the three states must keep the transition on c of the default target, otherwise the
    // explicit transitions on a and b would hide the default one and lose "bac" and "bbc".
    for (const char *w : {"bac", "bbc", "b*c"})
        EXPECT_NE(f->slots.stateType(f, walk(f, w)), 0) << w;
    // No state gets two transitions on one letter.
    fso_trans_iterator it(f);
    // walk follows the first transition it finds, so a second one on the same label would go
    // unnoticed in the checks above. Here insert reports false on a repeated label.
    for (uint32_t s = 0; s < g.m->fail_count; s++) {
        std::set<uint32_t> labels;
        for (void *t = it.first(s); t != nullptr; t = it.next())
            EXPECT_TRUE(labels.insert(f->slots.labelX(f, t, 0)).second) << "state " << s;
    }
    rm_fsobject(d);
}

TEST_F(FpatBuild, EmptyDictionaryGivesAnEmptyForwardAutomaton)
{
    // No state is added, not even the start state that typed_dictionary creates. The build must
    // still give a matcher with a forward automaton of zero states, not null.
    at_l13 *a = init_at_l13(10);
    fso *d = at_l13_to_fsobject(a);
    matcher_guard g(build_fpat(d));
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(g.m->fail_count, 0u);
    ASSERT_NE(g.m->forward, nullptr);
    EXPECT_EQ(g.m->forward->nb_states, 0u);
    EXPECT_EQ(d->count, 0u);   // still the caller's
    rm_fsobject(d);
}

TEST_F(FpatBuild, GeneralVariantMatchesTheAcyclicOneOnAcyclicDictionaries)
{
    const std::vector<std::string> entries = {"he", "she", "his", "hers", "ushers"};
    matcher_guard g(from_strings(entries));
    ASSERT_NE(g.m, nullptr);
    fso *d = typed_dictionary({{"he", 5}, {"she", 5}, {"his", 5}, {"hers", 5}, {"ushers", 5}});
    d->slots.props(d)->acyclic = PROP_UNKNOWN;
    dl_tab *fail = init_dl_tab(10);
    uint32_t count = 0;
    fso *forward = build_forward_fso_fpat(fail, &count, d);
    ASSERT_NE(forward, nullptr);
    // The checker reads forward, fail and fail_count, so the other fields can stay zeroed. The
    // probe owns nothing: its automaton and its table are released one by one below.
    fpat probe{};
    probe.forward = forward;
    probe.fail = fail;
    probe.fail_count = count;
    expect_aho_corasick(&probe, entries);
    rm_fsobject(forward);
    free_dl_tab(fail);
    rm_fsobject(d);
}

TEST_F(FpatBuild, SingleStringAndInsensitiveBuilds)
{
    matcher_guard one(build_from_str_fpat("abab"));
    ASSERT_NE(one.m, nullptr);
    expect_aho_corasick(one.m, {"abab"});
    // After "abab" the suffix "bab" begins no entry but "ab" does, so in "ababab" the second
    // occurrence is found by going on from "ab" with the last two letters.
    EXPECT_EQ(fail_of(one.m, walk(one.m->forward, "abab")), walk(one.m->forward, "ab"));

    matcher_guard folded(build_from_str_fpat_insensitive("AbC"));
    ASSERT_NE(folded.m, nullptr);
    EXPECT_EQ(folded.m->case_insensitive, 1);
    EXPECT_NE(walk(folded.m->forward, "abc"), QV_NONE);
    EXPECT_EQ(walk(folded.m->forward, "A"), QV_NONE);

    d_strings *list = init_d_strings(4);
    for (const char *w : {"Tea", "TEN", "unused"})
        d_strings_add_str(list, w);
    matcher_guard many(build_from_multiple_str_fpat_insensitive(2, list));
    rm_d_strings(list, 0);
    ASSERT_NE(many.m, nullptr);
    EXPECT_EQ(many.m->case_insensitive, 1);
    expect_aho_corasick(many.m, {"tea", "ten"});
    EXPECT_EQ(walk(many.m->forward, "u"), QV_NONE);   // only the first count strings

    fso *d = typed_dictionary({{"Ab", 5}});
    matcher_guard lowered(build_fpat_insensitive(d));
    rm_fsobject(d);
    ASSERT_NE(lowered.m, nullptr);
    EXPECT_EQ(lowered.m->case_insensitive, 1);
    expect_aho_corasick(lowered.m, {"ab"});
}

struct FoldCase {
    const char *regex;
    const char *folded;
};
// A group opening with "(?$" is copied byte for byte up to its closing parenthesis, and letters
// outside it are lowered. Without the "$", as in "(?X)", a group is folded like the rest, and one
// that is not closed is copied to the end.
const FoldCase kFold[] = {
    {"ABC", "abc"},
    {"AB(?$File.TXT)CD", "ab(?$File.TXT)cd"},
    {"(?$A)(?$B)X", "(?$A)(?$B)x"},
    {"(?$Open", "(?$Open"},
    {"(?X)", "(?x)"},
    {"", ""},
};

TEST_F(FpatBuild, RegexFoldingKeepsFileNameGroups)
{
    for (const FoldCase &c : kFold) {
        // Folding keeps the length, so the input's size plus a terminator is enough room. The 'z'
        // filling makes a missing terminator show, even for the empty expression with its buffer
        // of one byte.
        std::string out(std::string(c.regex).size() + 1, 'z');
        fold_regex_fpat(out.data(), c.regex);
        EXPECT_STREQ(out.c_str(), c.folded) << c.regex;
    }
}

TEST_F(FpatBuild, RegexBuilds)
{
    matcher_guard g(build_regex_fpat("ab[cd]"));
    ASSERT_NE(g.m, nullptr);
    expect_aho_corasick(g.m, {"abc", "abd"});
    expect_reversed(g.m, {"abc", "abd"});

    matcher_guard folded(build_regex_fpat_insensitive("AB"));
    ASSERT_NE(folded.m, nullptr);
    EXPECT_EQ(folded.m->case_insensitive, 1);
    EXPECT_NE(walk(folded.m->forward, "ab"), QV_NONE);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_regex_fpat("(ab"), nullptr);
}

// Iterators over a sorted list, one of entries and one of entries read backwards.
struct entry_lists {
    std::vector<std::string> forward, backward;
};

// The position lives in the builder's cursor and not in the lists, so the same lists can serve a
// second build. Null ends the stream and leaves the type untouched. The returned string belongs to
// the vector, which must not change while the build reads it.
const char *next_forward(uint32_t *cursor, int32_t *type, void *state)
{
    auto *lists = static_cast<entry_lists *>(state);
    if (*cursor >= lists->forward.size())
        return nullptr;
    *type = FPAT_ENTRY_TYPE;
    return lists->forward[(*cursor)++].c_str();
}

const char *next_backward(uint32_t *cursor, int32_t *type, void *state)
{
    auto *lists = static_cast<entry_lists *>(state);
    if (*cursor >= lists->backward.size())
        return nullptr;
    *type = 12;
    return lists->backward[(*cursor)++].c_str();
}

TEST_F(FpatBuild, IncrementalBuildFromSortedStreams)
{
    const std::vector<std::string> entries = {"hers", "he", "his", "she"};
    entry_lists lists;
    for (const std::string &e : entries) {
        lists.forward.push_back(e);
        lists.backward.emplace_back(e.rbegin(), e.rend());
    }
    // The lists are sorted separately, so equal positions do not hold the same entry: the forward
    // order is he, hers, his, she and the backward order eh, ehs, sih, sreh, where "ehs" is "she".
    std::sort(lists.forward.begin(), lists.forward.end());
    std::sort(lists.backward.begin(), lists.backward.end());
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        matcher_guard g(inc_build_from_iterator_fpat(next_forward, next_backward, &lists, flag));
        ASSERT_NE(g.m, nullptr);
        expect_aho_corasick(g.m, entries);
        // The backward stream is the reversed automaton as it is, with its own types.
        EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "ehs"), 12u);
    }
}

TEST_F(FpatBuild, CompactionRenumbersTheFailureTable)
{
    const std::vector<std::string> entries = {"he", "she", "his", "hers", "ushers", "sh"};
    for (int numbering : {0, 1}) {
        SCOPED_TRACE(numbering);
        matcher_guard g(from_strings(entries));
        ASSERT_NE(g.m, nullptr);
        // The call returns the matcher's own reversed automaton without adding a use, as the
        // counts of 1 below show, so the test must not release it.
        fso *reversed = at_l13_at_dir_13_fpat(g.m, numbering);
        ASSERT_NE(reversed, nullptr);
        EXPECT_EQ(reversed, g.m->reversed);
        EXPECT_EQ(g.m->forward->type, FSO_AT_DIR_13);
        EXPECT_EQ(g.m->reversed->type, numbering ? FSO_TR_D143 : FSO_AT_DIR_13);
        EXPECT_EQ(g.m->forward->count, 1u);
        EXPECT_EQ(g.m->reversed->count, 1u);
        // The checker reaches states through words and not through fixed numbers, so it holds
        // under the new numbering, and a failure table left in the old one would not pass.
        expect_aho_corasick(g.m, entries);
        // Already compact: nothing changes.
        fso *forward = g.m->forward;
        dl_tab *fail = g.m->fail;
        EXPECT_EQ(atd_fpat(g.m), reversed);
        EXPECT_EQ(g.m->forward, forward);
        EXPECT_EQ(g.m->fail, fail);
    }
}

TEST_F(FpatBuild, CompactionNumbersEntriesInByteOrderOfTheirReversedForms)
{
    // The numbers follow the reversed words: the entry "ab" would come first as written, but
    // backwards it is "ba" and gets 1, while "ba" becomes "ab" and gets 0.
    matcher_guard g(from_strings({"ba", "ab", "cc"}));
    ASSERT_NE(g.m, nullptr);
    ASSERT_NE(at_l13_at_dir_13_fpat(g.m, 1), nullptr);
    // Read backwards the entries are ab, ba and cc: numbered 0, 1 and 2.
    const auto *numbers = static_cast<const tr_d143 *>(g.m->reversed->surface);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "ab", numbers), 0u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "ba", numbers), 1u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "cc", numbers), 2u);
    EXPECT_EQ(app_trans_tr_d143(nullptr, "a", numbers), 0u);   // a prefix still gives its sum
}

TEST_F(FpatBuild, AttachingTwiceReleasesTheFirstObjectsOnce)
{
    matcher_guard g(build_from_str_fpat("a"));
    ASSERT_NE(g.m, nullptr);
    tokenizer_o *first = init_tokenizer_o_bytetkzo();
    case_semantic *first_cs = init_case_semantic();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first_cs, nullptr);
    // Attaching takes over one of the caller's uses instead of adding one: the count stays 2 after
    // the first attachment and falls to 1 when the second replaces it. A null case semantic
    // releases the earlier one in the same way.
    first->count = 2;   // the test keeps one use of each
    first_cs->count = 2;
    add_tkzo_fpat(g.m, first, first_cs);
    EXPECT_EQ(g.m->tokenizer, first);
    EXPECT_EQ(first->count, 2);
    tokenizer_o *second = init_tokenizer_o_bytetkzo();
    add_tkzo_fpat(g.m, second, nullptr);
    EXPECT_EQ(g.m->tokenizer, second);
    EXPECT_EQ(g.m->case_semantic, nullptr);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(first_cs->count, 1u);
    rm_tokenizer_o(first, 0);
    rm_case_semantic(first_cs, 0);
}

}  // namespace

namespace {

// Under a refused allocation a build gives null, or a matcher that still finds every entry
// (the automaton operations may carry on without an optional part, an alphabet record or
// a minimisation); never a wrong machine, a crash or a leak.
TEST_F(FpatBuild, RefusedAllocationsGiveNullOrASoundMatcher)
{
    const std::vector<std::string> entries = {"he", "she", "his", "hers"};
    d_strings *list = init_d_strings(4);
    for (const std::string &w : entries)
        d_strings_add_str(list, w.c_str());
    // Each round refuses a later allocation until nth lies beyond the last one the build makes.
    // That round runs undisturbed, so it must give a matcher, and it ends the loop.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        fpat *m = nullptr;
        {
            qv_test::FailNthAllocation failing(nth);
            m = build_from_multiple_str_fpat(4, list);
            // When compaction gives null the matcher still belongs to the caller, so it is
            // released here and the round counts as one without a result.
            if (m != nullptr && !at_l13_at_dir_13_fpat(m, 1)) {
                rm_fpat(m, m->top.owner);
                m = nullptr;
            }
            failed = failing.failed();
        }
        if (m != nullptr) {
            expect_aho_corasick(m, entries);
            rm_fpat(m, m->top.owner);
        }
        if (!failed) {
            EXPECT_NE(m, nullptr);
            break;
        }
        ASSERT_LT(nth, 2000u);
    }
    rm_d_strings(list, 0);
}

}  // namespace

namespace {

TEST_F(FpatBuild, DictionaryOfTwoBandsIsRefused)
{
    tr_l143 *tr = init_tr_l143(4);
    fso *two = tr_l143_to_fsobject(tr);
    ASSERT_NE(two, nullptr);
    qv_test::ErrorRecorder errors;
    dl_tab *fail = init_dl_tab(4);
    // Starting from 7 shows that the refused build itself writes the zero.
    uint32_t count = 7;
    EXPECT_EQ(build_forward_fso_fpat(fail, &count, two), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(errors.last(), "A phrase matcher is built from an automaton of one band, not 2\n");
    free_dl_tab(fail);
    rm_fsobject(two);
}

}  // namespace

namespace {

// Cyclic dictionaries have no finite Aho-Corasick machine; the construction still ends and
// the forward automaton still reads every entry to a final state.
TEST_F(FpatBuild, CyclicDictionariesGiveFiniteMachines)
{
    struct CyclicCase {
        const char *regex;
        std::vector<std::string> entries;
    };
    const CyclicCase cases[] = {
        {"x[a-z]*y", {"xy", "xaby", "xxxxxxxy", "xyxy"}},
        {"ab*c", {"ac", "abbbc"}},
        {"a[ab]*c", {"ac", "ababbc", "aaaac"}},
        {"[a-c]*d", {"d", "abcd", "ccccd"}},
    };
    for (const CyclicCase &c : cases) {
        SCOPED_TRACE(c.regex);
        matcher_guard g(build_regex_fpat(c.regex));
        ASSERT_NE(g.m, nullptr);
        // A loop in the expression has endlessly many words, so the check on all prefixes cannot
        // be used here. The bound on states and a few sample entries, with zero and with several
        // turns of the loop, take its place.
        EXPECT_LT(g.m->fail_count, 1000u);
        for (const std::string &e : c.entries) {
            const uint32_t s = walk(g.m->forward, e);
            ASSERT_NE(s, QV_NONE) << e;
            EXPECT_NE(g.m->forward->slots.stateType(g.m->forward, s), 0) << e;
        }
        expect_reversed(g.m, c.entries);
    }
}

}  // namespace

namespace {

// Every occurrence match type 0 reports, as (start, end) pairs.
std::set<std::pair<int, int>> matched(fpat *m, const std::string &text)
{
    // Cells 2i and 2i + 1 hold the first and the last position of occurrence i, the last one
    // included. Collecting the pairs in a set makes the order of reporting irrelevant.
    dl_tab *occ = init_dl_tab(16);
    dl_tab *infos = init_dl_tab(16);
    const uint32_t n = match_string_fpat(occ, nullptr, infos, text.c_str(), m, 0);
    std::set<std::pair<int, int>> found;
    for (uint32_t i = 0; i < n; i++)
        found.insert({get_at_dl_tab(occ, 2 * i), get_at_dl_tab(occ, 2 * i + 1)});
    free_dl_tab(occ);
    free_dl_tab(infos);
    return found;
}

// The failure table is what lets one pass find every occurrence: a missing or wrong link
// loses the occurrences that overlap an unfinished longer entry.
TEST_F(FpatBuild, BuiltMatchersFindEveryOccurrence)
{
    std::mt19937 random(31337);
    for (int round = 0; round < 30; round++) {
        std::vector<std::string> entries;
        for (int i = 0, n = 1 + static_cast<int>(random() % 6); i < n; i++) {
            std::string w;
            for (int k = 0, len = 1 + static_cast<int>(random() % 5); k < len; k++)
                w += static_cast<char>('a' + random() % 3);
            entries.push_back(w);
        }
        std::string text;
        for (int k = 0; k < 40; k++)
            text += static_cast<char>('a' + random() % 3);
        // The search goes on from at + 1 and not from the end of the occurrence, so overlaps
        // count: "aa" in "aaa" gives (0, 1) and (1, 2).
        std::set<std::pair<int, int>> expected;
        for (const std::string &e : entries)
            for (size_t at = text.find(e); at != std::string::npos; at = text.find(e, at + 1))
                expected.insert({static_cast<int>(at), static_cast<int>(at + e.size() - 1)});
        SCOPED_TRACE(::testing::PrintToString(entries) + " in " + text);
        // -1 leaves the matcher as built, while 0 and 1 are passed on as the numbering argument.
        // Compaction changes a matcher in place, so each value starts from a new one.
        for (int compact : {-1, 0, 1}) {
            SCOPED_TRACE(compact);
            matcher_guard g(from_strings(entries));
            ASSERT_NE(g.m, nullptr);
            if (compact >= 0) {
                ASSERT_NE(at_l13_at_dir_13_fpat(g.m, compact), nullptr);
            }
            EXPECT_EQ(matched(g.m, text), expected);
        }
    }
}

// Expressions first, any run of the class, last: every such span of the text is one.
TEST_F(FpatBuild, CyclicMatchersFindOccurrencesOfTheirExpressions)
{
    struct CyclicCase {
        const char *regex;
        char first, last;
        const char *run;   // the bytes the middle may hold
        const char *text;
    };
    const CyclicCase cases[] = {
        {"x[a-z]*y", 'x', 'y', "abcdefghijklmnopqrstuvwxyz", "axxaybxyyqxzzzy xy xxxxxxxy"},
        {"a[ab]*c", 'a', 'c', "ab", "aababcabcaac bac aaaaaaaaac"},
        {"b[ab]*b", 'b', 'b', "ab", "abababbbaab cbb"},
    };
    for (const CyclicCase &c : cases) {
        SCOPED_TRACE(c.regex);
        const std::string text = c.text, run = c.run;
        std::set<std::pair<int, int>> expected;
        // The last letter is tested before the run may break, because it can lie outside the run,
        // as c does in "a[ab]*c". In "aababc" the starts 0, 1 and 3 all reach the c at 5, giving
        // (0, 5), (1, 5) and (3, 5), and c then ends the run.
        for (size_t i = 0; i < text.size(); i++)
            for (size_t j = i + 1; j < text.size() && text[i] == c.first; j++) {
                if (text[j] == c.last)
                    expected.insert({static_cast<int>(i), static_cast<int>(j)});
                if (run.find(text[j]) == std::string::npos)
                    break;
            }
        matcher_guard g(build_regex_fpat(c.regex));
        ASSERT_NE(g.m, nullptr);
        EXPECT_EQ(matched(g.m, text), expected);
    }
}

}  // namespace
