// Tests of fpat_builder: how added entries are rewritten, the information table numbered
// by the reversed automaton, and matchers of both representations that find exactly their
// entries on random texts, checked against a naive search.
#include "qvltk/fpat_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvstd/d_strings.h"
#include "qvltk/fpat_serialized.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Feeds entries to a builder, builds matchers from it and checks them by stored entry, by
// information number and by search. The two holders own the builder and the matcher, so a test
// that stops at a failed assertion still releases both. Options go in before the entries they are
// to change, and the build comes last. A search fills two tables: one takes start and end pairs,
// the other takes numbers, which get_num_info_fpat turns into the informations given when the
// entries were added.
struct BuilderHolder {
    fpat_builder *b = init_fpat_builder();
    ~BuilderHolder() { free_fpat_builder(b); }
};

// Takes over the matcher it is given. The tests fill it before they check for null, so rm_fpat
// also gets the null of a failed build.
struct MatcherHolder {
    fpat *m;
    explicit MatcherHolder(fpat *matcher) : m(matcher) {}
    ~MatcherHolder() { rm_fpat(m, 0); }
};

// The cases fill this by position: escapes, lower, input separator, output separator. A separator
// of 0 means that none is set.
struct Options {
    bool escapes = false;
    bool lower = false;
    uint8_t in = 0;
    uint8_t out = 0;
};

// Calls a setter just for the options that differ from the default, so a case with none of them
// runs on the builder as init_fpat_builder left it.
void apply(fpat_builder *b, const Options &o)
{
    if (o.escapes)
        set_use_c_escaping_fpat_builder(b);
    if (o.lower)
        set_case_insensitive_fpat_builder(b);
    if (o.in != 0)
        set_input_token_separator_fpat_builder(b, o.in);
    if (o.out != 0)
        set_output_token_separator_fpat_builder(b, o.out);
}

struct RewriteCase {
    const char *name;
    Options options;
    const char *added;
    std::string stored;
};

// Escapes are decoded first, then letters are lowered, then separators replaced. With '_' as input
// separator, "new\x5fyork" becomes "new_york" and then "/new/york/"; in another order the decoded
// '_' would stay in the entry.
TEST(FpatBuilder, AddedEntriesAreRewrittenInOrder)
{
    // Separators act as a pair: with one of the two missing, the entry keeps its spaces. With both
    // set, the output separator also goes at each end, which is why the empty entry is stored as
    // "//".
    const RewriteCase cases[] = {
        {"both separators", {false, false, ' ', '/'}, "new york", "/new/york/"},
        {"one word, both separators", {false, false, ' ', '/'}, "york", "/york/"},
        {"input separator alone", {false, false, ' ', 0}, "new york", "new york"},
        {"output separator alone", {false, false, 0, '/'}, "new york", "new york"},
        {"lowered", {false, true, 0, 0}, "New YORK", "new york"},
        {"escapes", {true, false, 0, 0}, "a\\tb\\x41\\\\", "a\tbA\\"},
        {"escapes, then lowered", {true, true, 0, 0}, "\\x41B", "ab"},
        {"an escaped NUL ends the entry", {true, false, 0, 0}, "ab\\0cd", "ab"},
        {"escapes left alone", {false, false, 0, 0}, "a\\tb", "a\\tb"},
        {"an escaped separator is a separator", {true, false, '_', '/'}, "new\\x5fyork", "/new/york/"},
        {"empty", {false, false, ' ', '/'}, "", "//"},
    };
    for (const RewriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        BuilderHolder h;
        apply(h.b, c.options);
        ASSERT_EQ(add_entry_fpat_builder(h.b, c.added, 7), 1);
        ASSERT_EQ(h.b->entry_count, 1u);
        // The expected side is a std::string, so this compares the characters and not two
        // pointers.
        EXPECT_EQ(get_at_d_strings(nullptr, h.b->entries, 0), c.stored);
        // The length kept is that of the rewritten entry: "new york" has 8 bytes, "/new/york/" has
        // 10.
        EXPECT_EQ(get_at_dl_tab(h.b->lengths, 0), static_cast<int32_t>(c.stored.size()));
        EXPECT_EQ(get_at_dl_tab(h.b->infos, 0), 7);
    }
}

TEST(FpatBuilder, OptionsApplyToEntriesAddedAfterThem)
{
    BuilderHolder h;
    add_entry_fpat_builder(h.b, "A B", 1);
    set_case_insensitive_fpat_builder(h.b);
    add_entry_fpat_builder(h.b, "A B", 2);
    set_input_token_separator_fpat_builder(h.b, ' ');
    set_output_token_separator_fpat_builder(h.b, '/');
    add_entry_fpat_builder(h.b, "A B", 3);
    // A setter leaves the stored entries as they are: the same "A B" is kept in three forms, one
    // for each state of the options.
    EXPECT_STREQ(get_at_d_strings(nullptr, h.b->entries, 0), "A B");
    EXPECT_STREQ(get_at_d_strings(nullptr, h.b->entries, 1), "a b");
    EXPECT_STREQ(get_at_d_strings(nullptr, h.b->entries, 2), "/a/b/");
    MatcherHolder m(build_from_builder_fpat(h.b));
    ASSERT_NE(m.m, nullptr);
    // The matcher has one separator and one case flag for all its entries, taken from the
    // builder's settings at the build, although the first entry went in before either was set.
    EXPECT_EQ(m.m->separator, '/');
    EXPECT_EQ(m.m->case_insensitive, 1);
}

// The information of entry e, through its number in the reversed automaton.
int32_t info_of(fpat *m, const char *e)
{
    int32_t number = 0;
    // -1 stands for an entry that is not found, so tests that use this helper need other values as
    // informations.
    if (lookup_string_fpat(&number, nullptr, e, m) != 1)
        return -1;
    return get_num_info_fpat(static_cast<uint32_t>(number), m);
}

TEST(FpatBuilder, InformationSitsAtTheBackwardRankOfEachEntry)
{
    for (int serializable = 0; serializable <= 1; serializable++) {
        SCOPED_TRACE(serializable);
        BuilderHolder h;
        if (serializable != 0)
            set_serializable_fpat_builder(h.b);
        add_entry_fpat_builder(h.b, "ab", 10);
        add_entry_fpat_builder(h.b, "b", 20);
        add_entry_fpat_builder(h.b, "cb", 30);
        MatcherHolder m(build_from_builder_fpat(h.b));
        ASSERT_NE(m.m, nullptr);
        ASSERT_NE(m.m->info, nullptr);
        // Read backwards: b, ba, bc.
        ASSERT_EQ(m.m->info->num_count, 3u);
        // The table follows the order of the reversed entries, not the order of adding: "ab" came
        // first, but its reversal "ba" sorts after "b", so its 10 sits at index 1.
        EXPECT_EQ(m.m->info->num_infos[0], 20);
        EXPECT_EQ(m.m->info->num_infos[1], 10);
        EXPECT_EQ(m.m->info->num_infos[2], 30);
        // The serializable option changes the form of the forward automaton; the reversed one is
        // of the same type either way.
        EXPECT_EQ(m.m->forward->type, serializable != 0 ? FSO_MUL_DIR_4 : FSO_AT_LT14);
        EXPECT_EQ(m.m->reversed->type, FSO_TR_D143);
        // The builder stays usable: a second build gives the same table.
        MatcherHolder again(build_from_builder_fpat(h.b));
        ASSERT_NE(again.m, nullptr);
        EXPECT_EQ(again.m->info->num_infos[1], 10);
    }
}

TEST(FpatBuilder, EntriesEqualAfterRewritingKeepTheLaterInformation)
{
    BuilderHolder h;
    set_case_insensitive_fpat_builder(h.b);
    add_entry_fpat_builder(h.b, "Paris", 1);
    add_entry_fpat_builder(h.b, "rome", 5);
    add_entry_fpat_builder(h.b, "PARIS", 2);
    // The builder keeps both spellings as separate, equal entries. The repeat is settled during
    // the build, where the information 2 of "PARIS" replaces the 1 of "Paris".
    EXPECT_STREQ(get_at_d_strings(nullptr, h.b->entries, 0), "paris");
    EXPECT_STREQ(get_at_d_strings(nullptr, h.b->entries, 2), "paris");
    MatcherHolder m(build_from_builder_fpat(h.b));
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(info_of(m.m, "paris"), 2);
    EXPECT_EQ(info_of(m.m, "rome"), 5);
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    // The entry was added twice, yet the text gives one occurrence. The text has capitals, so the
    // search has to be the insensitive one.
    EXPECT_EQ(match_string_fpat_insensitive(occ, nullptr, infos, "to PARIS", m.m, 0), 1u);
    free_dl_tab(occ);
    free_dl_tab(infos);
}

TEST(FpatBuilder, AnEmptyBuilderGivesATableOfOneZero)
{
    BuilderHolder h;
    MatcherHolder m(build_from_builder_fpat(h.b));
    ASSERT_NE(m.m, nullptr);
    ASSERT_NE(m.m->info, nullptr);
    // Without entries the build still gives a usable matcher: its table has one element, 0, and a
    // search finds nothing.
    ASSERT_EQ(m.m->info->num_count, 1u);
    EXPECT_EQ(m.m->info->num_infos[0], 0);
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    EXPECT_EQ(match_string_fpat(occ, nullptr, infos, "anything", m.m, 0), 0u);
    free_dl_tab(occ);
    free_dl_tab(infos);
}

using hit = std::tuple<int32_t, int32_t, int32_t>;   // start, end (inclusive), information

// Random entries (repeats too) with random informations, in both representations, folded
// or not: every occurrence and its information as a naive search finds them.
TEST(FpatBuilder, BuiltMatchersEqualANaiveSearchOnRandomTexts)
{
    // The fixed seed repeats the same rounds on each run, so a failure can be reproduced.
    std::mt19937 rng(6224);
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    for (int round = 0; round < 40; round++) {
        // The remainders by 2, 3 and 4 combine so that 12 rounds in a row cover both forms, folded
        // and not, with both alphabets.
        const bool serializable = round % 2 == 1, lower = round % 3 == 2;
        // Few letters pack the direct tables densely; many spread the state bases.
        const uint32_t letters = round % 4 < 2 ? 3 : 20;
        BuilderHolder h;
        if (serializable)
            set_serializable_fpat_builder(h.b);
        if (lower)
            set_case_insensitive_fpat_builder(h.b);
        std::map<std::string, int32_t> want_info;   // the later information of a repeat
        // Up to 10 entries over 3 letters, or up to 40 over 20. With lengths of 1 to 4, the small
        // alphabet readily gives repeats and entries inside other entries.
        for (uint32_t k = 1 + rng() % (letters == 3 ? 10 : 40); k > 0; k--) {
            std::string e;
            for (uint32_t l = 1 + rng() % 4; l > 0; l--)
                e.push_back(static_cast<char>((lower && rng() % 2 == 0 ? 'A' : 'a') + rng() % letters));
            // The range is -500 to 499, so negative informations have to come through as well.
            const int32_t info = static_cast<int32_t>(rng() % 1000) - 500;
            ASSERT_EQ(add_entry_fpat_builder(h.b, e.c_str(), info), 1);
            // The expected key is folded here independently of the builder, so "Ab" and a later
            // "aB" share the key "ab" and the later information wins.
            if (lower)
                for (char &c : e)
                    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            want_info[e] = info;
        }
        MatcherHolder m(build_from_builder_fpat(h.b));
        ASSERT_NE(m.m, nullptr);
        for (int t = 0; t < 4; t++) {
            std::string text;
            // The text may be empty. It draws on one letter more than the entries do, 'd' beside
            // 'a' to 'c' for instance, so the search also has to recover from bytes that no entry
            // holds.
            for (uint32_t l = rng() % (letters == 3 ? 24 : 400); l > 0; l--)
                text.push_back(static_cast<char>('a' + rng() % (letters + 1)));
            SCOPED_TRACE(text);
            std::set<hit> want, got;
            // The search goes on one byte after each find, so overlaps count: "aa" in "aaa" gives
            // 0 to 1 and 1 to 2.
            for (const auto &[e, info] : want_info)
                for (size_t at = text.find(e); at != std::string::npos; at = text.find(e, at + 1))
                    want.insert({static_cast<int32_t>(at), static_cast<int32_t>(at + e.size() - 1), info});
            // The two tables are reused without being cleared here, and the results are read from
            // index 0 up to the returned count.
            const uint32_t n = match_string_fpat(occ, nullptr, infos, text.c_str(), m.m, 0);
            for (uint32_t k = 0; k < n; k++)
                got.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1),
                            get_num_info_fpat(static_cast<uint32_t>(get_at_dl_tab(infos, k)), m.m)});
            // The set would swallow a hit reported twice, so the raw count is compared with the
            // set's size too.
            EXPECT_EQ(n, got.size());
            EXPECT_EQ(got, want);
        }
    }
    free_dl_tab(occ);
    free_dl_tab(infos);
}

}  // namespace

namespace {

// Collects the hits as a set, so two matchers compare equal whatever order they report in. In
// "ushers", the entry "us" of sample_build gives (0, 1, 104).
std::set<hit> hits_of(fpat *m, const char *text)
{
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    const uint32_t n = match_string_fpat(occ, nullptr, infos, text, m, 0);
    std::set<hit> out;
    for (uint32_t k = 0; k < n; k++)
        out.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1),
                    get_num_info_fpat(static_cast<uint32_t>(get_at_dl_tab(infos, k)), m)});
    free_dl_tab(occ);
    free_dl_tab(infos);
    return out;
}

// Entry k gets the information 100 + k, and count may be at most 5, the size of the list. The null
// checks serve the test that refuses allocations; on an early return the holder releases the
// builder, and the matcher outlives it on success.
fpat *sample_build(bool serializable, int32_t count = 5)
{
    BuilderHolder h;
    if (h.b == nullptr)
        return nullptr;
    if (serializable)
        set_serializable_fpat_builder(h.b);
    const char *entries[] = {"he", "she", "his", "hers", "us"};
    for (int32_t k = 0; k < count; k++)
        if (add_entry_fpat_builder(h.b, entries[k], 100 + k) == 0)
            return nullptr;
    return build_from_builder_fpat(h.b);
}

// Both representations survive the matcher's file and its memory image unchanged.
TEST(FpatBuilder, BuiltMatchersMatchTheSameAfterAFileAndAMemoryImage)
{
    qv_test::ScratchDir dir;
    for (bool serializable : {false, true}) {
        SCOPED_TRACE(serializable);
        MatcherHolder built(sample_build(serializable));
        ASSERT_NE(built.m, nullptr);
        const std::set<hit> want = hits_of(built.m, "ushers and his us");
        // The six are "us" at 0, "she" at 1, "he" and "hers" at 2, "his" at 11 and "us" at 15.
        ASSERT_EQ(want.size(), 6u);
        const std::string file = dir.at("m"), image = dir.at("m.image");
        ASSERT_EQ(save_fpat(file.c_str(), built.m), 1);
        MatcherHolder loaded(load_fpat(file.c_str()));
        ASSERT_NE(loaded.m, nullptr);
        EXPECT_EQ(hits_of(loaded.m, "ushers and his us"), want);
        uint64_t size = 0;
        ASSERT_EQ(create_mmapfile_fpat(built.m, image.c_str(), &size), 1);
        fpat *mapped = get_mmap_fpat(image.c_str());
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(hits_of(mapped, "ushers and his us"), want);
        // A mapped matcher has its own release function, so it is not put into a MatcherHolder.
        free_mmap_fpat(mapped);
    }
}

// Every allocation of a build refused in turn: each run gives a matcher or null, and no
// leak (the sanitizers watch). The direct form's build passes every step the table form's
// does, and the renumbering of the failure table besides.
TEST(FpatBuilder, ABuildEndsCleanlyWhateverAllocationFails)
{
    for (bool serializable : {true}) {
        bool completed = false;
        // The loop ends at the first run in which no allocation was refused. The bound of 5000
        // stops it if that never happens, and the check after the loop then fails.
        for (uint64_t nth = 1; !completed && nth < 5000; nth++) {
            fpat *m = nullptr;
            {
                // The refusals end with this block, so the release below runs with allocation
                // working again.
                qv_test::FailNthAllocation failing(nth);
                m = sample_build(serializable, 2);
                // If the nth allocation was never reached, the build has run through undisturbed,
                // and a null matcher would then be an error.
                completed = !failing.failed();
            }
            if (completed) {
                EXPECT_NE(m, nullptr);
            }
            rm_fpat(m, 0);
        }
        EXPECT_TRUE(completed);
    }
}

}  // namespace
