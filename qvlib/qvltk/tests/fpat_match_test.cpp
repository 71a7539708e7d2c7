// Tests of fpat_match: whole-text matching over bytes, words and whole strings.
#include "qvltk/fpat_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/tests/fpat_match_test_support.h"
#include "qvfs/core/props.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_incremental.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using fpat_match_test::WordTables;
using fpat_match_test::form;
using fpat_match_test::occurrence;

// Caller-owned tables and a matcher, released at the end.
struct Tables {
    // The occurrence table holds pairs: occurrence k has its start at 2k and its end at 2k + 1.
    // The information table holds one number per occurrence, at k.
    dl_tab *occ = init_dl_tab(4);
    dl_tab *infos = init_dl_tab(4);
    ~Tables()
    {
        free_dl_tab(occ);
        free_dl_tab(infos);
    }
};

// Owns the matcher: rm_fpat runs at the end of the scope, also when an ASSERT leaves the test
// early. It must not be copied, or the matcher would be removed twice.
struct MatcherHolder {
    fpat *m;
    explicit MatcherHolder(fpat *matcher) : m(matcher) {}
    ~MatcherHolder() { rm_fpat(m, 0); }
};

// An occurrence given by entry index: positions and the information the form gives it.
struct Expected {
    // The information number depends on the form of the matcher, so a case names the entry and
    // info_of works out the number for the form under test.
    int32_t start, end;
    size_t entry;
};

// One text matched with one type. The order of want matters, since whole vectors are compared:
// occurrences come by rising end and, at the same end, the shorter one first.
struct StringCase {
    const char *name;
    std::vector<std::string> entries;
    const char *text;
    int32_t match_type;
    std::vector<Expected> want;
};

// Match types over the entries of the classic examples; positions are inclusive.
const StringCase kStringCases[] = {
    {"all_shortest_first", {"ab", "b"}, "ab", 0, {{1, 1, 1}, {0, 1, 0}}},
    {"longest_per_end", {"ab", "b"}, "ab", 1, {{0, 1, 0}}},
    {"longest_keeps_overlap", {"ab", "bcd"}, "abcd", 1, {{0, 1, 0}, {1, 3, 1}}},
    {"no_overlap_drops_later_start", {"ab", "bcd"}, "abcd", 3, {{0, 1, 0}}},
    {"failure_links", {"he", "she", "his", "hers"}, "ushers", 0, {{2, 3, 0}, {1, 3, 1}, {2, 5, 3}}},
    {"longest_swallows_inner", {"he", "she", "his", "hers"}, "ushers", 1, {{1, 3, 1}, {2, 5, 3}}},
    {"longest_replaces_nested", {"b", "abc"}, "abc", 1, {{0, 2, 1}}},
    {"no_overlap_keeps_disjoint", {"ab", "cd"}, "abcdab", 3, {{0, 1, 0}, {2, 3, 1}, {4, 5, 0}}},
    {"repeated_entry", {"aa"}, "aaaa", 0, {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}},
    {"no_occurrence", {"xyz"}, "xyxy", 0, {}},
    {"fall_back_to_root", {"abc", "c"}, "abxc", 0, {{3, 3, 1}}},
    {"type_two_ends_at_one", {"bc"}, "abc", 2, {{1, 1, 0}}},
};

// Each case runs in each of the three forms, so a difference between representations shows up as a
// failure of one form only.
class StringMatching : public ::testing::TestWithParam<std::tuple<form, StringCase>> {};

// In "ushers" with type 0, she ends at 3 and so does he, which gives {2,3} and then {1,3}; hers
// follows with {2,5}. Type 1 drops he, which lies inside she, but keeps hers, which only overlaps
// it. Type 3 would drop hers as well, since it starts before she has ended.
TEST_P(StringMatching, ReportsTheOccurrencesOfItsMatchType)
{
    const auto &[f, c] = GetParam();
    MatcherHolder h(fpat_match_test::matcher(c.entries, f));
    Tables t;
    const uint32_t n = match_string_fpat(t.occ, nullptr, t.infos, c.text, h.m, c.match_type);
    std::vector<occurrence> want;
    // With type 2 the second number of a pair is 1 and not the end: bc in "abc" ends at 2 but is
    // reported as {1,1}.
    for (const Expected &e : c.want)
        want.push_back({e.start, c.match_type == 2 ? 1 : e.end, fpat_match_test::info_of(c.entries, e.entry, f)});
    EXPECT_EQ(fpat_match_test::occurrences(t.occ, t.infos, n), want);
}

INSTANTIATE_TEST_SUITE_P(Forms, StringMatching,
                         ::testing::Combine(::testing::Values(form::editable, form::direct, form::numbered),
                                            ::testing::ValuesIn(kStringCases)),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so a new case needs a name of that sort that no other
                             // case has.
                             return std::string(fpat_match_test::form_name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

class EveryForm : public ::testing::TestWithParam<form> {};
INSTANTIATE_TEST_SUITE_P(Forms, EveryForm, ::testing::Values(form::editable, form::direct, form::numbered),
                         [](const auto &info) { return std::string(fpat_match_test::form_name(info.param)); });

// The last argument is the number of occurrences already stored. With 3 of them, slots 0 to 5 are
// taken: b at {2,2} goes to slots 6 and 7, ab at {1,2} to slots 8 and 9, and the call returns 3 +
// 2 = 5. The -7 filling shows which slots were written.
TEST_P(EveryForm, AppendsAfterTheOccurrencesSoFarAndNeverShrinksTheTables)
{
    MatcherHolder h(fpat_match_test::matcher({"ab", "b"}, GetParam()));
    Tables t;
    for (uint32_t k = 0; k < 40; k++)
        set_at_dl_tab(t.occ, k, -7);
    const uint32_t n = match_string_fpat_internal(t.occ, nullptr, t.infos, "xab", QV_NONE, h.m, 0, 3);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(get_at_dl_tab(t.occ, 5), -7);   // the occurrences before are left alone
    EXPECT_EQ(get_at_dl_tab(t.occ, 6), 2);
    EXPECT_EQ(get_at_dl_tab(t.occ, 9), 2);
    EXPECT_EQ(get_at_dl_tab(t.occ, 39), -7);
    EXPECT_GE(t.occ->size, 40u);
}

// The 42 put in beforehand shows that a call which finds nothing writes nothing, so callers must
// go by the returned count and not by what the table holds.
TEST_P(EveryForm, AnEmptyTextFindsNothingAndLeavesTheTablesAlone)
{
    MatcherHolder h(fpat_match_test::matcher({"a"}, GetParam()));
    Tables t;
    set_at_dl_tab(t.occ, 0, 42);
    EXPECT_EQ(match_string_fpat(t.occ, nullptr, t.infos, "", h.m, 0), 0u);
    EXPECT_EQ(get_at_dl_tab(t.occ, 0), 42);
}

// The limit counts bytes of the text: 2 lets the scan see the first two letters of "aaaa". A limit
// of 0 means no bytes at all, not a text without limit; QV_NONE is what the appending test passes
// to have the whole text scanned.
TEST_P(EveryForm, TheLimitStopsTheScan)
{
    MatcherHolder h(fpat_match_test::matcher({"a"}, GetParam()));
    Tables t;
    EXPECT_EQ(match_string_fpat_internal(t.occ, nullptr, t.infos, "aaaa", 2, h.m, 0, 0), 2u);
    EXPECT_EQ(match_string_fpat_internal(t.occ, nullptr, t.infos, "aaaa", 0, h.m, 0, 0), 0u);
}

// Two occurrences are the sign of type 0, which gives b and ab; type 1 would give ab alone. The
// recorder collects the raised errors so that they can be counted and read.
TEST_P(EveryForm, AnUnknownMatchTypeIsReportedAndMatchesAsTypeZero)
{
    MatcherHolder h(fpat_match_test::matcher({"ab", "b"}, GetParam()));
    Tables t;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(match_string_fpat(t.occ, nullptr, t.infos, "ab", h.m, 7), 2u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_TRUE(errors.any_contains("Unknown match_type"));
    // The earlier form takes types 0 to 2 only.
    EXPECT_EQ(match_string_fpat_old(t.occ, nullptr, t.infos, "ab", h.m, 3), 2u);
    // Type 3 is valid for match_string_fpat but was reported here, which makes the second error.
    EXPECT_EQ(errors.count(), 2u);
}

// Only the text is lowered, so the entries must be stored in lower case to be found. Lowering
// keeps the length, and the positions 3 to 10 hold for the caller's text as well.
TEST_P(EveryForm, InsensitiveFormsLowerTheText)
{
    MatcherHolder h(fpat_match_test::matcher({"new york"}, GetParam()));
    Tables t;
    EXPECT_EQ(match_string_fpat(t.occ, nullptr, t.infos, "in New York", h.m, 0), 0u);
    EXPECT_EQ(match_string_fpat_insensitive(t.occ, nullptr, t.infos, "in New York", h.m, 0), 1u);
    EXPECT_EQ(get_at_dl_tab(t.occ, 0), 3);
    EXPECT_EQ(get_at_dl_tab(t.occ, 1), 10);
}

// Anchors are marked in the forward automaton's props: the text is framed by bytes 2 and
// 3 and positions are given back in the caller's text.
TEST_P(EveryForm, AnchoredEntriesMatchOnlyAtTheEdgesOfTheText)
{
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // and a and b are hex digits.
    MatcherHolder h(fpat_match_test::matcher({"\x02" "ab", "cd\x03", "b"}, GetParam()));
    props *p = h.m->forward->slots.props(h.m->forward);
    p->start_anchor = 1;
    p->end_anchor = 1;
    Tables t;
    const int32_t b = fpat_match_test::info_of({"\x02" "ab", "cd\x03", "b"}, 2, GetParam());
    const int32_t ab = fpat_match_test::info_of({"\x02" "ab", "cd\x03", "b"}, 0, GetParam());
    const int32_t cd = fpat_match_test::info_of({"\x02" "ab", "cd\x03", "b"}, 1, GetParam());
    // Framed, the text is 2 a b c d 3. The first entry covers framed positions 0 to 2 and is given
    // back as {0,1}, the second covers 3 to 5 and is given back as {2,3}: the framing bytes are
    // never part of a reported range.
    uint32_t n = match_string_fpat(t.occ, nullptr, t.infos, "abcd", h.m, 0);
    EXPECT_EQ(fpat_match_test::occurrences(t.occ, t.infos, n),
              (std::vector<occurrence>{{1, 1, b}, {0, 1, ab}, {2, 3, cd}}));
    // With an x at both ends neither anchored entry touches a framing byte, and b alone remains.
    n = match_string_fpat(t.occ, nullptr, t.infos, "xabcdx", h.m, 0);
    EXPECT_EQ(fpat_match_test::occurrences(t.occ, t.infos, n), (std::vector<occurrence>{{2, 2, b}}));
    int32_t info = 0;
    EXPECT_EQ(lookup_string_fpat(&info, nullptr, "ab", h.m), 0);   // framed, the whole text is 2 a b 3
}

// The default letter stands for any byte a state has no transition of its own for (a
// numbering transducer holds none).
TEST(FpatMatch, TheDefaultLetterMatchesAnyByte)
{
    for (form f : {form::editable, form::direct}) {
        SCOPED_TRACE(fpat_match_test::form_name(f));
        MatcherHolder h(fpat_match_test::matcher({"a?c", "xc"}, f));
        // Both automata need the setting: the forward one finds where an occurrence ends, and the
        // reversed one is read back from there to find where it starts. In "abc" the b has no
        // transition of its own in either, so ? stands for it and a?c is found at 0 to 2.
        for (fso *a : {h.m->forward, h.m->reversed}) {
            props *p = a->slots.props(a);
            p->default_band = 0;
            p->defaults[0] = '?';
        }
        Tables t;
        const uint32_t n = match_string_fpat(t.occ, nullptr, t.infos, "abc axc", h.m, 0);
        // At the end of axc the reversed automaton reads x as a letter of its own, so a?c is
        // not seen there: the default letter stands only for bytes without a transition.
        EXPECT_EQ(fpat_match_test::occurrences(t.occ, t.infos, n), (std::vector<occurrence>{{0, 2, 1}, {5, 6, 2}}));
    }
}

// Members run one after another and each appends to the same tables, so cd at 2 comes before ab at
// 0. Information numbers are those of the member that matched: b is 2 because it is the second
// entry of its own matcher. The members have no holders of their own, as they go with the union.
TEST(FpatMatch, AUnionReportsEachMembersOccurrencesInMemberOrder)
{
    fpat *u = init_fpat();
    u->member_count = 2;
    u->members = static_cast<fpat **>(qv_alloc0(2 * sizeof(fpat *)));
    u->members[0] = fpat_match_test::matcher({"cd"}, form::direct);
    u->members[1] = fpat_match_test::matcher({"ab", "b"}, form::editable);
    MatcherHolder h(u);
    Tables t;
    const uint32_t n = match_string_fpat(t.occ, nullptr, t.infos, "abcd", u, 0);
    EXPECT_EQ(fpat_match_test::occurrences(t.occ, t.infos, n),
              (std::vector<occurrence>{{2, 3, 1}, {1, 1, 2}, {0, 1, 1}}));
    int32_t info = 0;
    // A lookup asks the members too, but the whole string must be one entry of one member: "abcd"
    // is ab followed by cd and is not found, which sets the information to 0.
    EXPECT_EQ(lookup_string_fpat(&info, nullptr, "b", u), 1);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(lookup_string_fpat(&info, nullptr, "abcd", u), 0);
    EXPECT_EQ(info, 0);
}

// Members append: a later member's longer occurrence never drops an earlier member's, whose
// occurrences lie anywhere in the text.
TEST(FpatMatch, MembersOfAUnionKeepEachOthersOccurrencesWithTypeOne)
{
    // In a single matcher, type 1 would drop b at 1 once ab at {0,1} is found. As members of a
    // union both stay, because dropping must stop at the occurrences the member itself has added.
    fpat *u = init_fpat();
    u->member_count = 2;
    u->members = static_cast<fpat **>(qv_alloc0(2 * sizeof(fpat *)));
    u->members[0] = fpat_match_test::matcher({"b"}, form::direct);
    u->members[1] = fpat_match_test::matcher({"ab"}, form::direct);
    MatcherHolder h(u);
    Tables t;
    const uint32_t n = match_string_fpat(t.occ, nullptr, t.infos, "ab b", u, 1);
    EXPECT_EQ(fpat_match_test::occurrences(t.occ, t.infos, n),
              (std::vector<occurrence>{{1, 1, 1}, {3, 3, 1}, {0, 1, 1}}));
}

// Stored matchers match as built: one read back from its file, and one mapped from its
// image (relocated, its arrays read in place), find the same occurrences.
TEST(FpatMatch, MatchersReadFromFilesAndImagesMatchAsBuilt)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const char *text = "ushers and his heirs, she said";
    // Each call starts again at the front of the same tables, so its occurrences are copied out
    // before the next type runs. Type 0 goes first, and the comparison with the incremental
    // matcher below relies on that.
    const auto every_type = [&](fpat *m) {
        std::vector<occurrence> out;
        Tables t;
        for (int32_t type : {0, 1, 3}) {
            const uint32_t n = match_string_fpat(t.occ, nullptr, t.infos, text, m, type);
            const std::vector<occurrence> found = fpat_match_test::occurrences(t.occ, t.infos, n);
            out.insert(out.end(), found.begin(), found.end());
        }
        return out;
    };
    for (form f : {form::direct, form::numbered}) {
        SCOPED_TRACE(fpat_match_test::form_name(f));
        MatcherHolder built(fpat_match_test::matcher({"he", "she", "his", "hers"}, f));
        const std::vector<occurrence> want = every_type(built.m);
        // In type 0, ushers gives he, she and hers, his gives one, heirs gives he, and she gives
        // he and she. Type 1 loses the two he inside she, and type 3 also loses hers, which
        // overlaps the she before it.
        ASSERT_EQ(want.size(), 16u);   // 7 of type 0, 5 of type 1, 4 of type 3
        const std::string file = dir.at("m.fpat"), image = dir.at("m.image");
        ASSERT_EQ(save_fpat(file.c_str(), built.m), 1);
        MatcherHolder loaded(load_fpat(file.c_str()));
        ASSERT_NE(loaded.m, nullptr);
        EXPECT_EQ(every_type(loaded.m), want);
        uint64_t size = 0;
        ASSERT_EQ(create_mmapfile_fpat(built.m, image.c_str(), &size), 1);
        // A mapped matcher is given back with free_mmap_fpat and not rm_fpat, so it must not be
        // put in a MatcherHolder.
        fpat *mapped = get_mmap_fpat(image.c_str());
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(every_type(mapped), want);
        fpat_state *st = init_fpat_state();
        std::vector<occurrence> increments;
        // The state remembers matcher, text and position between calls: first_match_inc_fpat
        // starts the walk, next_match_inc_fpat goes on from there, and the loop ends at the first
        // return other than 1. The state is freed before the mapping it walks over.
        for (int found = first_match_inc_fpat(st, mapped, text); found == 1; found = next_match_inc_fpat(st)) {
            occurrence o{};
            get_match_fpat_state(&o.start, &o.end, &o.info, st);
            increments.push_back(o);
        }
        free_fpat_state(st);
        // The incremental matcher reports what type 0 reports, in the same order, and those are
        // the first 7 of the 16.
        EXPECT_EQ(increments, std::vector<occurrence>(want.begin(), want.begin() + 7));
        free_mmap_fpat(mapped);
    }
}

// A matcher fresh from init_fpat has nothing to walk. Matching, lookup and both prefix questions
// must all answer 0, and the holder must still be able to remove it.
TEST(FpatMatch, AMatcherWithoutAutomataFindsNothing)
{
    fpat *m = init_fpat();
    MatcherHolder h(m);
    Tables t;
    EXPECT_EQ(match_string_fpat(t.occ, nullptr, t.infos, "abc", m, 0), 0u);
    int32_t info = 9;
    EXPECT_EQ(lookup_string_fpat(&info, nullptr, "abc", m), 0);
    EXPECT_EQ(string_is_prefix_fpat(&info, "abc", m), 0);
    EXPECT_EQ(string_has_prefix_fpat(&info, "abc", m), 0);
    // A union whose member array never came ends the same way.
    fpat *u = init_fpat();
    // The count alone is set, so a loop over the members has to check the array before it trusts
    // the count.
    u->member_count = 3;
    MatcherHolder hu(u);
    EXPECT_EQ(match_string_fpat(t.occ, nullptr, t.infos, "abc", u, 0), 0u);
}

// Failure tables come from files: a table that loops or names no state must end the walk,
// not hang or read outside the automaton.
TEST_P(EveryForm, ADamagedFailureTableNeitherHangsNorReadsOutside)
{
    // The text makes the walk use the failure table: after abc the next byte is first a and later
    // x, and abcd goes on with neither. With a sound table, abc followed by x falls back to bc and
    // completes bcx.
    MatcherHolder h(fpat_match_test::matcher({"abcd", "bcx"}, GetParam()));
    Tables t;
    // Here -1 and 1000000000 name no state, while 0 is only a mark for the loop below, which makes
    // each state its own failure state. The occurrences are not checked, since a damaged table may
    // lose some; the test passes when the calls return.
    for (int32_t bad : {-1, 1000000000, 0}) {
        SCOPED_TRACE(bad);
        for (uint32_t k = 0; k < h.m->fail_count; k++)
            set_at_dl_tab(h.m->fail, k, bad == 0 ? static_cast<int32_t>(k) : bad);   // 0: every state its own
        match_string_fpat(t.occ, nullptr, t.infos, "abcabcxabcd", h.m, 0);
    }
    h.m->fail_count = 1000;   // more than the table holds
    match_string_fpat(t.occ, nullptr, t.infos, "abcabcxabcd", h.m, 0);
}

// The mended convention: the information number is the state type itself (or the
// transducer's sum) in every representation.
TEST_P(EveryForm, LookupGivesTheInformationOfAWholeEntry)
{
    const std::vector<std::string> entries{"ab", "abcd", "b"};
    MatcherHolder h(fpat_match_test::matcher(entries, GetParam()));
    for (size_t k = 0; k < entries.size(); k++) {
        int32_t info = -1;
        EXPECT_EQ(lookup_string_fpat(&info, nullptr, entries[k].c_str(), h.m), 1) << entries[k];
        EXPECT_EQ(info, fpat_match_test::info_of(entries, k, GetParam())) << entries[k];
    }
    // These are the near misses: the empty string, two beginnings of entries, an entry with a byte
    // too many, and a string that merely ends in the entry b. The information starts at -1 to show
    // that a failed lookup sets it to 0.
    for (const char *not_entry : {"", "a", "abc", "abcde", "xb"}) {
        int32_t info = -1;
        EXPECT_EQ(lookup_string_fpat(&info, nullptr, not_entry, h.m), 0) << not_entry;
        EXPECT_EQ(info, 0) << not_entry;
    }
}

TEST_P(EveryForm, LookupWalksTheForwardAutomatonWhenThereIsNoReversedOne)
{
    MatcherHolder h(fpat_match_test::matcher({"ab", "abcd"}, GetParam()));
    rm_fsobject(h.m->reversed);
    // The pointer must be cleared, because the holder removes the whole matcher later and would
    // release the reversed automaton a second time.
    h.m->reversed = nullptr;
    int32_t info = 0;
    EXPECT_EQ(lookup_string_fpat(&info, nullptr, "abcd", h.m), 1);
    // The forward automaton marks its entries with 5 here, whichever entry and form it is. The
    // number that tells entries apart comes from the reversed one, so without it a lookup still
    // says whether, but not which.
    EXPECT_EQ(info, 5);
    EXPECT_EQ(lookup_string_fpat(&info, nullptr, "abc", h.m), 0);
}

// Having a prefix is judged at the state where the walk stops, not at the entries passed on the
// way: "abce" passes ab but stops after abc and gives 0, while "abx" stops right at ab and gives
// 1. Being a prefix needs the whole text to be read; the type then tells whether it is an entry
// itself, 5 for abcd and 0 for abc.
TEST_P(EveryForm, PrefixQuestionsWalkTheForwardAutomaton)
{
    MatcherHolder h(fpat_match_test::matcher({"ab", "abcd"}, GetParam()));
    int32_t type = -1;
    EXPECT_EQ(string_has_prefix_fpat(&type, "abce", h.m), 0);   // stops after abc, no entry
    EXPECT_EQ(type, 0);
    EXPECT_EQ(string_has_prefix_fpat(&type, "abx", h.m), 1);
    EXPECT_EQ(type, 5);
    type = -1;
    EXPECT_EQ(string_is_prefix_fpat(&type, "abc", h.m), 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(string_is_prefix_fpat(&type, "abcd", h.m), 1);
    EXPECT_EQ(type, 5);
    type = -1;
    EXPECT_EQ(string_is_prefix_fpat(&type, "abd", h.m), 0);
    EXPECT_EQ(type, -1);   // untouched
}

// ---------------------------------------------------------------------------------------
// Word matching

class WordMatching : public ::testing::TestWithParam<form> {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }

    // Words of the class; entries in the normal form /w1/w2/.
    fpat *word_matcher(const std::vector<std::string> &entries, const char *word_class)
    {
        // The word class decides which bytes form words, and the tokenizer made from it is handed
        // to the matcher. Matching cuts the text into words, joins them as /w1/w2/ and runs the
        // string matcher over that, which is why entries carry the slashes at both ends.
        fpat *m = fpat_match_test::matcher(entries, GetParam());
        m->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(word_class));
        return m;
    }
};
INSTANTIATE_TEST_SUITE_P(Forms, WordMatching, ::testing::Values(form::editable, form::direct, form::numbered),
                         [](const auto &info) { return std::string(fpat_match_test::form_name(info.param)); });

// Word numbers count from 0, and both ranges include their last element. The byte positions refer
// to the caller's text, not to the joined word string.
struct WordOccurrence {
    int32_t first_word, last_word, start, end;
    bool operator==(const WordOccurrence &) const = default;
};
std::ostream &operator<<(std::ostream &os, const WordOccurrence &o)
{
    return os << "[" << o.first_word << "-" << o.last_word << " @" << o.start << "-" << o.end << "]";
}

// The two tables run in step: pair k of words and pair k of chars describe the same occurrence.
std::vector<WordOccurrence> word_occurrences(const dl_tab *words, const dl_tab *chars, uint32_t n)
{
    std::vector<WordOccurrence> out;
    for (uint32_t k = 0; k < n; k++)
        out.push_back({get_at_dl_tab(words, 2 * k), get_at_dl_tab(words, 2 * k + 1), get_at_dl_tab(chars, 2 * k),
                       get_at_dl_tab(chars, 2 * k + 1)});
    return out;
}

// The words are in, new, york, or, yorkshire, numbered 0 to 4. Word 2 ends both york and new york,
// so the shorter comes first. In yorkshire the byte after york is s and not a slash, so /york/
// does not match there.
TEST_P(WordMatching, EntriesMatchWholeWordsOnly)
{
    MatcherHolder h(word_matcher({"/new/york/", "/york/", "/or/"}, "[a-z]"));
    WordTables t;
    const uint32_t n =
        match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "in new york, or yorkshire", 0, h.m, t.engine);
    EXPECT_EQ(word_occurrences(t.words, t.chars, n),
              (std::vector<WordOccurrence>{{2, 2, 7, 10}, {1, 2, 3, 10}, {3, 3, 13, 14}}));
    EXPECT_EQ(get_at_dl_tab(t.infos, 1), fpat_match_test::info_of({"/new/york/", "/york/", "/or/"}, 0, GetParam()));
    // The engine's tables are reused: a shorter text afterwards leaves nothing stale.
    const uint32_t again = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "york", 0, h.m, t.engine);
    EXPECT_EQ(word_occurrences(t.words, t.chars, again), (std::vector<WordOccurrence>{{0, 0, 0, 3}}));
    // Type 1 keeps only the longest at each end, so york inside new york is not counted.
    EXPECT_EQ(match_word_string_fpat_insensitive(t.words, t.chars, nullptr, t.infos, "New York", 1, h.m, t.engine),
              1u);
}

// Left as it is, the slash in a/b would look like the border between two words and /a/ would match
// inside it. The word is written as "a sb" in the joined string, one byte longer, yet its reported
// range is still 2 to 4, its place in the text.
TEST_P(WordMatching, ASlashInsideAWordIsMatchedAsSpaceS)
{
    MatcherHolder h(word_matcher({"/a sb/", "/a/"}, "[a-z/]"));
    WordTables t;
    const uint32_t n = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "x a/b a", 0, h.m, t.engine);
    EXPECT_EQ(word_occurrences(t.words, t.chars, n), (std::vector<WordOccurrence>{{1, 1, 2, 4}, {2, 2, 6, 6}}));
}

TEST_P(WordMatching, MarkedBytesAreWordsOfTheirOwn)
{
    MatcherHolder h(word_matcher({"/x/-/y/", "/ s/"}, "[a-z/-]"));
    // The table has one element per byte value, and a nonzero element marks a byte that forms a
    // word alone even though the word class contains it. Unmarked, "ax-y/" would be one word;
    // marked, it is cut into ax, -, y and /.
    h.m->char_words_used = 1;
    h.m->char_words = static_cast<uint8_t *>(qv_alloc0(256));
    h.m->char_words['-'] = 1;
    h.m->char_words['/'] = 1;
    WordTables t;
    d_string *scratch = init_d_string(4);
    const uint32_t n = match_word_string_fpat(t.words, t.chars, scratch, t.infos, "ax-y/", 0, h.m, t.engine);
    EXPECT_STREQ(get_buff_d_string(t.engine->words), "/ax/-/y/ s/");
    // The entry /x/-/y/ fails because the first word is ax, so only the slash, word 3, is found.
    // In "x-y" below the same entry covers words 0 to 2.
    EXPECT_EQ(word_occurrences(t.words, t.chars, n), (std::vector<WordOccurrence>{{3, 3, 4, 4}}));
    const uint32_t m = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "x-y", 0, h.m, t.engine);
    EXPECT_EQ(word_occurrences(t.words, t.chars, m), (std::vector<WordOccurrence>{{0, 2, 0, 2}}));
    free_d_string(scratch);
}

// Entries must be stored with the separator the matcher is set to, since the text's words are
// joined with that byte: "new york" becomes |new|york|.
TEST_P(WordMatching, AnotherSeparatorJoinsTheWords)
{
    MatcherHolder h(word_matcher({"|new|york|"}, "[a-z]"));
    h.m->separator = '|';
    WordTables t;
    const uint32_t n = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new york", 0, h.m, t.engine);
    EXPECT_EQ(word_occurrences(t.words, t.chars, n), (std::vector<WordOccurrence>{{0, 1, 0, 7}}));
}

// The returned count includes the 4 occurrences said to be stored already, so 4 means that none
// was added.
TEST_P(WordMatching, WithoutTokenizerNothingIsFound)
{
    MatcherHolder h(fpat_match_test::matcher({"/a/"}, GetParam()));
    WordTables t;
    EXPECT_EQ(match_word_string_fpat_internal(t.words, t.chars, nullptr, t.infos, "a", 0, h.m, t.engine, 4), 4u);
}

// Refused allocations (tables that cannot grow, a word string or token that cannot be had)
// end a call with the occurrences stored so far, never a fault or a leak.
TEST_P(WordMatching, RefusedAllocationsGiveFewerOccurrencesNeverAFault)
{
    // The text has 300 times a, b and a b, so 900 occurrences. In the slashed string type 1 keeps
    // one /a/b/ per round, because /a/ and /b/ lie inside it, which makes 300.
    MatcherHolder h(word_matcher({"/a/", "/a/b/", "/b/"}, "[a-z]"));
    std::string text;
    for (int k = 0; k < 300; k++)
        text += "a b ";
    WordTables full;
    const uint32_t all = match_word_string_fpat(full.words, full.chars, nullptr, full.infos, text.c_str(), 0, h.m,
                                                full.engine);
    ASSERT_EQ(all, 900u);
    std::string slashed = "/";
    for (int k = 0; k < 300; k++)
        slashed += "a/b/";
    const uint32_t longest = match_string_fpat(full.words, nullptr, full.infos, slashed.c_str(), h.m, 1);
    ASSERT_EQ(longest, 300u);
    bool completed = false;
    // Each round refuses one allocation, the first, then the second and so on, until a round needs
    // fewer than nth and nothing is refused. That last round must give the full counts; the
    // earlier ones may only give fewer. The tables are made before the refusing starts, so only
    // allocations inside the two calls are hit.
    for (uint64_t nth = 1; nth < 60; nth++) {
        SCOPED_TRACE(nth);
        WordTables t;
        bool failed = false;
        uint32_t n = 0, m = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            n = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, text.c_str(), 0, h.m, t.engine);
            m = match_string_fpat(t.words, nullptr, t.infos, slashed.c_str(), h.m, 1);
            // Read inside the block, because the refusing object ends with it and the checks after
            // it must be able to allocate.
            failed = failing.failed();
        }
        EXPECT_LE(n, all);
        EXPECT_LE(m, longest);
        if (!failed) {
            EXPECT_EQ(n, all);
            EXPECT_EQ(m, longest);
            completed = true;
            break;
        }
    }
    // Had no round run without a refusal, the bound of the loop would be too low and the full
    // counts would never have been checked.
    EXPECT_TRUE(completed);
}

// Each member cuts the text with its own tokenizer, while all share one engine and append to the
// same tables: b from the first member, then a b from the second.
TEST_P(WordMatching, AUnionOfWordMatchersAppends)
{
    fpat *u = init_fpat();
    u->member_count = 2;
    u->members = static_cast<fpat **>(qv_alloc0(2 * sizeof(fpat *)));
    u->members[0] = word_matcher({"/b/"}, "[a-z]");
    u->members[1] = word_matcher({"/a/b/"}, "[a-z]");
    MatcherHolder h(u);
    WordTables t;
    const uint32_t n = match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "a b", 0, u, t.engine);
    EXPECT_EQ(word_occurrences(t.words, t.chars, n), (std::vector<WordOccurrence>{{1, 1, 2, 2}, {0, 1, 0, 2}}));
}

// A tokenizer kind that offers no way to cut text finds no word, whichever matching asks.
TEST(FpatMatch, ATokenizerThatCannotCutTextFindsNoWord)
{
    // Only the removal slot is filled, so the tokenizer can be released with the matcher but has
    // no function for cutting text. The count comes back as the 2 that was passed in, and the
    // incremental matcher answers 0 at its first step.
    tokenizer_o_slots slots;
    slots.rm = [](tokenizer_o *tk, int32_t) { qv_free(tk); };
    fpat *m = fpat_match_test::matcher({"/a/"}, form::direct);
    m->tokenizer = init_tokenizer_o_of_kind(77, slots);
    MatcherHolder h(m);
    WordTables t;
    EXPECT_EQ(match_word_string_fpat_internal(t.words, t.chars, nullptr, t.infos, "a", 0, m, t.engine, 2), 2u);
    fpat_state *st = init_fpat_state();
    EXPECT_EQ(first_match_inc_fpat(st, m, "a"), 0);
    free_fpat_state(st);
}

}  // namespace
