// The Arabic and Persian segmenting dictionaries: root and tag texts of prefixes and
// suffixes, escaping, de-duplication, the noun-suffix merge of the lookup, the shell's
// dispatch, and the answers of a built dictionary through files, images and an mdic.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/fa_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using seg_test::hand_dictionary;
using seg_test::root_list;

class ArMdicTest : public seg_test::KindTest {};

// Binds the Arabic root getter to the shared helper, so a test compares one ordered list of root
// and tag pairs. The order in the expected lists matters.
root_list ar_roots(const char *word, const seg_mdic *d) { return seg_test::roots_of(get_roots_ar_mdic, word, d); }

// In "abc" the prefix reading of "a" loses its own segment and leaves its text "c" behind the V
// tag, before the suffix text: "/V" + ".c" + ".3MS". The plain reading "P" carries no mark, so it
// stays as a segment of its own and the result is "/a/b/" with "/P/V.3MS/".
TEST_F(ArMdicTest, PrefixesAndSuffixesExtendTheStemsTag)
{
    // The worked example: a prefix "PF$c" goes to the next tag, a suffix "SF$3MS" to the
    // previous one. The later analysis of "a" is walked first.
    hand_dictionary h;
    h.stems = {{"a", {{"a", "P"}, {"a", "PF$c"}}}, {"b", {{"b", "V"}}}, {"c", {{"c", "SF$3MS"}}}};
    // A sequence spells the tags of a whole path, marks included, with "/" after each tag. A path
    // whose tags are not listed here gives no analysis, so both readings of "a" need their own
    // line.
    h.sequences = {"P/V/SF$3MS/", "PF$c/V/SF$3MS/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(ar_roots("abc", d), (root_list{{"/b/", "/V.c.3MS/"}, {"/a/b/", "/P/V.3MS/"}}));
    free_seg_mdic(d);
}

// A bare "PF$" or "SF$" still takes its segment out of the roots, but has no text to hand over.
// When nothing but a prefix is left, the answer is a lone "/" for roots and tags, not an empty
// list.
TEST_F(ArMdicTest, MarksAloneAddNothing)
{
    struct mark_case {
        const char *word;
        root_list want;
    };
    hand_dictionary h;
    h.stems = {{"l", {{"l", "PF$"}}}, {"k", {{"k", "V"}}}, {"s", {{"s", "SF$"}}}, {"p", {{"p", "PF$Q"}}}};
    // Each word below needs its own line here: "pks" is accepted through "PF$Q/V/SF$/", and its Q
    // then lands on the tag of "k", giving "V.Q".
    h.sequences = {"PF$/", "PF$/V/", "V/SF$/", "PF$Q/V/SF$/", "PF$/PF$Q/V/"};
    seg_mdic *d = make(h);
    const std::vector<mark_case> cases = {
        {"l", {{"/", "/"}}},                 // one prefix segment and nothing else
        {"lk", {{"/k/", "/V/"}}},            // an empty extension adds no "."
        {"ks", {{"/k/", "/V/"}}},            // an empty suffix extension is skipped too
        {"pks", {{"/k/", "/V.Q/"}}},
        {"lpk", {{"/k/", "/V.Q/"}}},         // the nearer prefix wins
    };
    for (const mark_case &c : cases)
        EXPECT_EQ(ar_roots(c.word, d), c.want) << c.word;
    free_seg_mdic(d);
}

// The slash separates segments in the root text, so a slash or backslash inside a stem gets a
// backslash before it: x/y\z comes out as x\/y\\z. The tag "N/M" is copied as it stands, so its
// one segment reads like two tags in "/N/M/".
TEST_F(ArMdicTest, StemsAreEscapedAndTagsAreNot)
{
    hand_dictionary h;
    h.stems = {{"q", {{"x/y\\z", "N/M"}}}, {"r", {{"", "N/M"}}}};
    h.sequences = {"N/M/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(ar_roots("q", d), (root_list{{"/x\\/y\\\\z/", "/N/M/"}}));
    // An empty dictionary stem is the word's bytes.
    EXPECT_EQ(ar_roots("r", d), (root_list{{"/r/", "/N/M/"}}));
    free_seg_mdic(d);
}

// The prefix stem w1 or w2 is dropped from the root text, so both paths end as "/ktb/" with "/V/"
// and the root getter returns one pair. The lookup result counts paths, hence 2 for the same word.
TEST_F(ArMdicTest, EqualAnalysesAreGivenOnce)
{
    // Two paths differ only in the stem of the prefix segment.
    hand_dictionary h;
    h.stems = {{"w", {{"w1", "PF$"}, {"w2", "PF$"}}}, {"ktb", {{"ktb", "V"}}}};
    h.sequences = {"PF$/V/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(ar_roots("wktb", d), (root_list{{"/ktb/", "/V/"}}));
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "wktb", d), 2u);   // the lookup keeps both stems
    free_ar_mdic_result(r);
    free_seg_mdic(d);
}

// A segment tagged N_SUFF is joined to the one before it by stretching that segment's surface,
// while stem and tag stay those of the earlier segment. A leading N_SUFF has nothing to join, so
// it remains and can itself take the next one.
TEST_F(ArMdicTest, NounSuffixesJoinThePreviousSegmentOnly)
{
    hand_dictionary h;
    h.stems = {{"a", {{"a", "N_SUFF"}}}, {"t", {{"t", "N_SUFF"}}}, {"k", {{"k", "N"}}}};
    h.sequences = {"N_SUFF/N_SUFF/", "N/N_SUFF/"};
    seg_mdic *d = make(h);
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "at", d), 1u);
    seg_test::lookup_texts t = seg_test::texts_of(r);
    // "a" covers byte 0 and "t" is joined to it, so the surface grows to "at" while the stem is
    // still "a".
    EXPECT_EQ(t.segmentations, (std::vector<std::string>{"at,a:N_SUFF"}));   // the first stays
    EXPECT_EQ(t.dictionary, (std::vector<std::pair<std::string, uint32_t>>{{"/a/t/:/N_SUFF/N_SUFF/", 0}}));
    // The same result object is filled again: the second lookup replaces the answer for "at" and
    // does not add to it.
    EXPECT_EQ(lookup_ar_mdic(r, "kt", d), 1u);
    t = seg_test::texts_of(r);
    EXPECT_EQ(t.segmentations, (std::vector<std::string>{"kt,k:N"}));
    // The dictionary side still counts the two segments k and t, although the merged segmentation
    // has one, which ends at byte 2, the end of the word.
    EXPECT_EQ(get_nb_dic_segs_ar_mdic_result(r, 0), 2u);
    EXPECT_EQ(get_end_seg_mdic_result(r, 0, 0), 2u);
    // The roots do not merge.
    EXPECT_EQ(ar_roots("kt", d), (root_list{{"/k/t/", "/N/N_SUFF/"}}));
    free_ar_mdic_result(r);
    free_seg_mdic(d);
}

TEST_F(ArMdicTest, PersianAndArabicAgreeAndOnlyArabicLooksUp)
{
    hand_dictionary h;
    h.stems = {{"a", {{"a", "P"}, {"a", "PF$c"}}}, {"b", {{"b", "V"}}}, {"c", {{"c", "SF$3MS"}}}};
    // "V/" lets "b" stand alone. No line accepts P or PF$c followed by V at the end of a word, so
    // "ab" has known stems but no answer, while "x" fails for want of a stem.
    h.sequences = {"P/V/SF$3MS/", "PF$c/V/SF$3MS/", "V/"};
    seg_mdic *ar = make(h);
    // The second dictionary differs from the first in its type alone, so a difference in the
    // answers below could come only from the type.
    h.type = MDIC_O_FA_SEG;
    seg_mdic *fa = make(h);
    for (const char *word : {"abc", "b", "ab", "x"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(seg_test::roots_of(get_roots_fa_mdic, word, fa), ar_roots(word, ar));
        const seg_test::answers a = seg_test::answers_of(reinterpret_cast<mdic_o *>(ar), {word});
        const seg_test::answers f = seg_test::answers_of(reinterpret_cast<mdic_o *>(fa), {word});
        EXPECT_EQ(a.roots, f.roots);
    }
    mdic_result_o *r = init_mdic_result_o(MDIC_O_AR_SEG);
    // The Persian dictionary gives 0 through the dispatch even for a word whose roots it knows,
    // while the Arabic one counts both paths of "abc".
    EXPECT_EQ(lookup_mdic_o(r, "abc", reinterpret_cast<mdic_o *>(fa)), 0u);
    EXPECT_EQ(lookup_mdic_o(r, "abc", reinterpret_cast<mdic_o *>(ar)), 2u);
    free_mdic_result_o(r);
    free_seg_mdic(ar);
    free_seg_mdic(fa);
}

// ---------------------------------------------------------------------------------------
// Built from lists.

TEST_F(ArMdicTest, ABuiltDictionaryAnswersAlikeThroughFilesImagesAndAnMdic)
{
    // The line "ktb,:N" has an empty stem, which is read as the word's own bytes; that is why the
    // N reading of "wktb" still shows "/w/ktb/".
    const std::string stems = write_text("stems.txt", "w,w:CONJ\nktb,ktb:V\nh,h:SF$3MS\nktb,:N\n");
    const std::string patterns = write_text("patterns.txt", "");
    // N is accepted only after CONJ and at the end of a word. So "wktb" has an N and a V reading,
    // while "wktbh" and "ktb" keep the V reading alone.
    const std::string sequences = write_text("sequences.txt", "CONJ/V/\nCONJ/V/SF$3MS/\nV/\nV/SF$3MS/\nCONJ/N/\n");
    const std::vector<std::string> words = {"wktbh", "wktb", "ktb", "ktbh", "x", ""};
    ar_mdic *ar = build_ar_mdic(stems.c_str(), patterns.c_str(), nullptr, nullptr, sequences.c_str(),
                                dir.path().c_str());
    fa_mdic *fa = build_fa_mdic(stems.c_str(), patterns.c_str(), nullptr, nullptr, sequences.c_str(),
                                dir.path().c_str());
    ASSERT_NE(ar, nullptr);
    ASSERT_NE(fa, nullptr);
    // CONJ has no "PF$" mark, so "w" stays a root segment; "h" is a marked suffix and turns into
    // ".3MS" on the V tag.
    EXPECT_EQ(ar_roots("wktbh", ar), (root_list{{"/w/ktb/", "/CONJ/V.3MS/"}}));
    EXPECT_EQ(ar_roots("wktb", ar), (root_list{{"/w/ktb/", "/CONJ/N/"}, {"/w/ktb/", "/CONJ/V/"}}));
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "wktbh", ar), 1u);
    // The lookup leaves the marks alone: "h" is a segment of its own with its full tag "SF$3MS",
    // unlike in the root text above.
    EXPECT_EQ(seg_test::texts_of(r).segmentations, (std::vector<std::string>{"w,w:CONJ ktb,ktb:V h,h:SF$3MS"}));
    free_ar_mdic_result(r);
    for (const std::string &w : words)
        EXPECT_EQ(seg_test::roots_of(get_roots_fa_mdic, w.c_str(), fa), ar_roots(w.c_str(), ar)) << w;
    seg_test::expect_answers_survive(ar, words, dir.path());
    seg_test::expect_answers_survive(fa, words, dir.path());
    free_ar_mdic(ar);
    free_fa_mdic(fa);
}

TEST_F(ArMdicTest, TheShellWrapsArabicAndPersianInAnMdic)
{
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_FA_SEG}) {
        hand_dictionary h;
        h.type = type;
        h.stems = {{"ab", {{"ab", "N"}}}};
        h.sequences = {"N/"};
        seg_mdic *d = make(h);
        mdic *md = init_mdic_mdic_o(reinterpret_cast<mdic_o *>(d));
        ASSERT_NE(md, nullptr);
        // Arabic and Persian are wrapped under the same kind, so the kind of the mdic does not
        // tell which of the two it holds.
        EXPECT_EQ(md->kind, MDIC_O_KR_SEG);
        // The wrapping counts as one use of d. The test must not free d itself afterwards, since
        // rm_mdic does so.
        EXPECT_EQ(d->use_count, 1u);
        d_string *out = init_d_string(16);
        EXPECT_EQ(lookup_word_mdic(out, "ab", md), 1u);
        EXPECT_STREQ(get_buff_d_string(out), "/ab/:/N/");
        free_d_string(out);
        rm_mdic(md, 0);   // frees d with it
    }
}

}   // namespace
