// Tests of fpat_union: merged matchers find the entries of both files in one pass (checked
// on random texts against a naive search), unions keep their members in order, and matcher
// list files name the matchers to join.
#include "qvltk/fpat_union.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"

namespace {

// The numeric values matter: the random test casts round % 3 to this type, and traces print it as
// a number. An editable matcher stays as it was built, while the other two are converted
// afterwards.
enum class form { editable, direct, numbered };

// Builds a matcher the caller has to release, and then converts it unless the editable form is
// wanted. The entries may come in any order, as one test passes he, she, hers. A null from the
// build is passed on without trying the conversion.
fpat *plain_matcher(const std::vector<std::string> &entries, form f)
{
    d_strings *list = init_d_strings(16);
    for (const std::string &e : entries)
        d_strings_add_str(list, e.c_str());
    fpat *m = build_from_multiple_str_fpat(static_cast<uint32_t>(entries.size()), list);
    rm_d_strings(list, 0);
    // The conversion is checked with EXPECT because gtest's ASSERT macros return from the function
    // without a value and do not compile in one that returns a pointer.
    if (m != nullptr && f != form::editable) {
        EXPECT_NE(at_l13_at_dir_13_fpat(m, f == form::numbered ? 1 : 0), nullptr);
    }
    return m;
}

// Saves the matcher (and releases it) under name; the path.
std::string saved(const qv_test::ScratchDir &dir, const std::string &name, fpat *m)
{
    // The matcher is released whether or not saving worked, so a caller can pass a freshly built
    // one straight in and must not touch it afterwards. Loops save under the same names again and
    // count on the new file replacing the old.
    const std::string path = dir.at(name);
    EXPECT_EQ(save_fpat(path.c_str(), m), 1);
    rm_fpat(m, 0);
    return path;
}

using spans = std::set<std::pair<int32_t, int32_t>>;

// Collects (first byte, last byte) pairs, both inclusive: the table is flat, with occurrence k at
// places 2k and 2k + 1. Since the result is a set, neither the order of the hits nor a repeated
// pair shows in it. The infos are not compared.
spans found(fpat *m, const std::string &text)
{
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    const uint32_t n = match_string_fpat(occ, nullptr, infos, text.c_str(), m, 0);
    spans out;
    for (uint32_t k = 0; k < n; k++)
        out.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1)});
    free_dl_tab(occ);
    free_dl_tab(infos);
    return out;
}

// Each search resumes one byte after the last start, so overlapping occurrences count: "aa" in
// "aaa" gives (0, 1) and (1, 2). Entries must not be empty, as the last byte is taken as at + size
// - 1.
spans naive(const std::vector<std::string> &entries, const std::string &text)
{
    spans out;
    for (const std::string &e : entries)
        for (size_t at = text.find(e); at != std::string::npos; at = text.find(e, at + 1))
            out.insert({static_cast<int32_t>(at), static_cast<int32_t>(at + e.size() - 1)});
    return out;
}

// gtest makes a new fixture object for each test, so each has a scratch folder of its own and
// names such as "a" and "b" can be used again from test to test.
class FpatUnion : public ::testing::Test {
protected:
    void SetUp() override { register_qvltk_kinds(); }
    qv_test::ScratchDir dir;
};

TEST_F(FpatUnion, TwoPlainMatchersMergeIntoOnePairThatFindsBoth)
{
    // The entries overlap across the two files. In "ushers his", she (1, 3) and he (2, 3) from one
    // end on the same byte as e (3, 3) from the other, and ush (0, 2) ends inside she. With hers
    // (2, 5) and his (7, 9) that makes six pairs.
    const std::vector<std::string> a = {"he", "she", "hers"}, b = {"his", "ush", "e"};
    for (form f : {form::editable, form::direct, form::numbered}) {
        SCOPED_TRACE(static_cast<int>(f));
        const std::string pa = saved(dir, "a", plain_matcher(a, f)), pb = saved(dir, "b", plain_matcher(b, f));
        fpat *m = union_from_file_fpat(pa.c_str(), pb.c_str(), 0);
        ASSERT_NE(m, nullptr);
        // A count of 0 is what tells a merged matcher, which has its own forward and reversed
        // pair, from a union, which holds members.
        EXPECT_EQ(m->member_count, 0u);
        ASSERT_NE(m->forward, nullptr);
        ASSERT_NE(m->reversed, nullptr);
        EXPECT_EQ(m->info, nullptr);
        std::vector<std::string> both = a;
        both.insert(both.end(), b.begin(), b.end());
        EXPECT_EQ(found(m, "ushers his"), naive(both, "ushers his"));
        rm_fpat(m, 0);
    }
}

// Random entry sets over a small alphabet, in every form: the merged matcher finds exactly
// the entries of both files.
TEST_F(FpatUnion, MergedMatchersEqualANaiveSearchOnRandomTexts)
{
    // The fixed seed makes a failing round come back on the next run, as the standard defines the
    // sequence of mt19937.
    std::mt19937 rng(6221);
    for (int round = 0; round < 40; round++) {
        std::vector<std::string> sets[2];
        for (auto &set : sets) {
            for (uint32_t k = 1 + rng() % 5; k > 0; k--) {
                std::string e;
                for (uint32_t l = 1 + rng() % 4; l > 0; l--)
                    e.push_back(static_cast<char>('a' + rng() % 3));
                set.push_back(e);
            }
            // std::unique drops only equal neighbours, hence the sort. An entry may still be in
            // both sets, so merging files that share entries is tried too; the naive search
            // returns a set and does not mind the repeat.
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
        }
        std::vector<std::string> both = sets[0];
        both.insert(both.end(), sets[1].begin(), sets[1].end());
        // Both files of a round have the same form. Over 40 rounds the editable form comes up 14
        // times and the others 13 times each.
        const form f = static_cast<form>(round % 3);
        const std::string pa = saved(dir, "a", plain_matcher(sets[0], f));
        const std::string pb = saved(dir, "b", plain_matcher(sets[1], f));
        fpat *m = union_from_file_fpat(pa.c_str(), pb.c_str(), 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->member_count, 0u);
        for (int t = 0; t < 5; t++) {
            std::string text;
            // Lengths run from 0 to 23, so an empty text, in which nothing may be found, can come
            // up as well.
            for (uint32_t l = rng() % 24; l > 0; l--)
                text.push_back(static_cast<char>('a' + rng() % 3));
            std::string names;
            for (const std::string &e : both)
                names += e + " ";
            SCOPED_TRACE(text + " form " + std::to_string(static_cast<int>(f)) + " entries " + names);
            EXPECT_EQ(found(m, text), naive(both, text));
        }
        rm_fpat(m, 0);
    }
}

TEST_F(FpatUnion, UnionsForceAndWordDictionariesGiveMembersInOrder)
{
    const std::string plain_a = saved(dir, "a", plain_matcher({"ab"}, form::direct));
    const std::string plain_b = saved(dir, "b", plain_matcher({"bc"}, form::direct));
    // The force flag: two plain matchers become a two-member union.
    fpat *forced = union_from_file_fpat(plain_a.c_str(), plain_b.c_str(), 1);
    ASSERT_NE(forced, nullptr);
    ASSERT_EQ(forced->member_count, 2u);
    EXPECT_EQ(forced->members[0]->top.count, 1u);
    EXPECT_EQ(found(forced, "abc"), (spans{{0, 1}, {1, 2}}));
    // Saving releases the forced union, so from here on it exists only as the file that the next
    // join reads.
    const std::string two = saved(dir, "two", forced);

    // A union joined with a plain matcher: the union's members, then the plain matcher.
    const std::string plain_c = saved(dir, "c", plain_matcher({"c"}, form::editable));
    fpat *three = union_from_file_fpat(two.c_str(), plain_c.c_str(), 0);
    ASSERT_NE(three, nullptr);
    // The count is 3 and not 2: the members of the loaded union are taken over one by one instead
    // of being nested as a single member.
    ASSERT_EQ(three->member_count, 3u);
    // The table is read directly here because found() would sort the pairs into a set and hide the
    // order of the members. Places 0, 2 and 4 hold the starts of the three hits.
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    ASSERT_EQ(match_string_fpat(occ, nullptr, infos, "abc", three, 0), 3u);
    EXPECT_EQ(get_at_dl_tab(occ, 0), 0);   // ab, from the first member
    EXPECT_EQ(get_at_dl_tab(occ, 2), 1);   // bc
    EXPECT_EQ(get_at_dl_tab(occ, 4), 2);   // c, the plain matcher last
    rm_fpat(three, 0);

    // A word dictionary is never merged, whether the other matcher is one or not.
    fpat *words = init_fpat();
    // Put together by hand: the flag marks the matcher as a word dictionary, and it has a forward
    // automaton but no reversed one and no tokenizer.
    words->single_words = 1;
    words->forward = fpat_test::number_transducer({"ab"});
    const std::string dictionary = saved(dir, "words", words);
    // The second turn joins the dictionary file with itself, so the same path is read for both
    // operands. The dictionary comes first in both turns, which is why member 0 must carry the
    // flag.
    for (const std::string &other : {plain_a, dictionary}) {
        fpat *u = union_from_file_fpat(dictionary.c_str(), other.c_str(), 0);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->member_count, 2u);
        EXPECT_EQ(u->members[0]->single_words, 1);
        rm_fpat(u, 0);
    }
    // Matchers of different kinds (bytes and word strings) are not merged either.
    fpat *tokenized = plain_matcher({"/ab/"}, form::direct);
    // The tokenizer is what sets this matcher apart from plain_a, which has none. Without it both
    // would be plain matchers and would be merged.
    add_tkzo_fpat(tokenized, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]")), nullptr);
    const std::string with_words = saved(dir, "tokenized", tokenized);
    fpat *mixed = union_from_file_fpat(plain_a.c_str(), with_words.c_str(), 0);
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->member_count, 2u);
    rm_fpat(mixed, 0);
    free_dl_tab(occ);
    free_dl_tab(infos);
}

TEST_F(FpatUnion, AMergedMatcherFindsTheSameAfterItsFile)
{
    // union_fpat takes over both operands, so only the result is released. The operands differ in
    // form on purpose, one numbered and one direct.
    fpat *m = union_fpat(plain_matcher({"he", "hers"}, form::numbered), plain_matcher({"she", "his"}, form::direct), 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->member_count, 0u);
    // The result is taken before saving, because saved() releases m. The loaded matcher is then
    // held to the same pairs.
    const spans want = found(m, "ushers his");
    EXPECT_EQ(want, naive({"he", "hers", "she", "his"}, "ushers his"));
    const std::string path = saved(dir, "merged", m);
    fpat *loaded = load_fpat(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(found(loaded, "ushers his"), want);
    rm_fpat(loaded, 0);
}

// Every allocation of a merge refused in turn: each run gives a matcher or null, and both
// operands are released either way (the sanitizers watch for leaks).
TEST_F(FpatUnion, AMergeEndsCleanlyWhateverAllocationFails)
{
    // Run nth refuses the nth allocation. Once the merge needs fewer than nth, nothing is refused
    // and the loop ends; the cap of 5000 keeps a merge that never completes from looping for good,
    // and the last check then fails.
    bool completed = false;
    for (uint64_t nth = 1; !completed && nth < 5000; nth++) {
        // The operands are built before the failing scope opens, so that only allocations of the
        // merge itself are counted and refused.
        fpat *a = plain_matcher({"he", "hers"}, form::numbered);
        fpat *b = plain_matcher({"she"}, form::direct);
        fpat *m = nullptr;
        {
            qv_test::FailNthAllocation failing(nth);
            m = union_fpat(a, b, 0);
            // This has to be asked while the object still lives. The scope closes right after it,
            // so the search and the release below run with allocation working again.
            completed = !failing.failed();
        }
        if (completed) {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(found(m, "ushers"), naive({"he", "hers", "she"}, "ushers"));
        }
        // After a refused allocation m may be null, so the loop relies on rm_fpat accepting null.
        rm_fpat(m, 0);
    }
    EXPECT_TRUE(completed);
}

// The missing file is tried in both positions, so that a failure with the other operand present is
// covered from either side.
TEST_F(FpatUnion, AMissingFileGivesNull)
{
    qv_test::ErrorRecorder errors;
    const std::string plain = saved(dir, "a", plain_matcher({"ab"}, form::direct));
    const std::string missing = dir.at("missing");
    EXPECT_EQ(union_from_file_fpat(missing.c_str(), plain.c_str(), 0), nullptr);
    EXPECT_EQ(union_from_file_fpat(plain.c_str(), missing.c_str(), 0), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to open"));
}

// A null folder leaves the paths as they are written in the list. The wanted paths are compared
// only when no error is set.
struct ListCase {
    const char *name;
    std::string text;
    const char *folder;
    std::vector<std::string> want;   // empty with error set: refused
    const char *error;
};

TEST(FpatMatcherList, LinesBecomePathsAndBadListsAreRefused)
{
    // Relative names get the folder in front, with a slash added only where it lacks one: "x"
    // under "/d/" gives "/d/x". Absolute paths stay as they are. The NUL case gives its length of
    // 4, since a string made from the bare literal would end after "a". The long line is one byte
    // over the limit.
    const ListCase cases[] = {
        {"plain", "a.fpat\nb.fpat\n", nullptr, {"a.fpat", "b.fpat"}, nullptr},
        {"comments, blank lines, CR", "# list\n\na.fpat\r\n\r\n/abs/b\n", "/d", {"/d/a.fpat", "/abs/b"}, nullptr},
        {"folder with slash, last line unended", "x", "/d/", {"/d/x"}, nullptr},
        {"empty", "", nullptr, {}, nullptr},
        {"a NUL byte", std::string("a\0b\n", 4), nullptr, {}, "holds a NUL byte"},
        {"a line too long", std::string(FPAT_LIST_MAX_LINE + 1, 'a'), nullptr, {}, "is longer than"},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        d_strings *paths = init_d_strings(4);
        const uint32_t n = parse_matcher_list_fpat(paths, c.text.data(), c.text.size(), c.folder);
        if (c.error != nullptr) {
            // A refused list gives QV_NONE, which keeps it apart from an empty list, whose count
            // is 0.
            EXPECT_EQ(n, QV_NONE);
            EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
        } else {
            // This must be an ASSERT: a count larger than expected would make the loop below read
            // past the end of want.
            ASSERT_EQ(n, c.want.size());
            for (uint32_t k = 0; k < n; k++)
                EXPECT_EQ(get_at_d_strings(nullptr, paths, k), c.want[k]);
        }
        rm_d_strings(paths, 0);
    }
}

TEST_F(FpatUnion, AListFileJoinsItsMatchersInOrder)
{
    // The returned paths are dropped because the list names the matchers as bare a, b and c, which
    // have to be found in the folder the list lies in.
    saved(dir, "a", plain_matcher({"he"}, form::direct));
    saved(dir, "b", plain_matcher({"she"}, form::direct));
    saved(dir, "c", plain_matcher({"hers"}, form::direct));
    const std::string list = dir.write("list", "# three\na\nb\n\nc\n");
    fpat *m = union_from_list_file_fpat(list.c_str(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->member_count, 0u);
    EXPECT_EQ(found(m, "ushers"), naive({"he", "she", "hers"}, "ushers"));
    rm_fpat(m, 0);
    // The same list with the force flag keeps three members, where the call above merged them all
    // into one pair.
    fpat *u = union_from_list_file_fpat(list.c_str(), 1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->member_count, 3u);
    rm_fpat(u, 0);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(union_from_list_file_fpat(dir.write("none", "# nothing\n").c_str(), 0), nullptr);
    EXPECT_TRUE(errors.any_contains("names no matcher"));
    // One missing matcher makes the whole join null, though a and c exist; the ones that could be
    // read are not joined without it.
    EXPECT_EQ(union_from_list_file_fpat(dir.write("gap", "a\nmissing\nc\n").c_str(), 0), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to open"));
    EXPECT_EQ(union_from_list_file_fpat(dir.at("no-list").c_str(), 0), nullptr);
}

}  // namespace

