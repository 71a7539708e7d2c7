// The Korean segmenting dictionary: the merge of "G" tags, the split of replaced spans, the
// rules on replacement strings, invalid segmentations, its root and tag texts, and a built
// dictionary through files, images and an mdic.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/kr_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using seg_test::hand_dictionary;
using seg_test::root_list;

class KrMdicTest : public seg_test::KindTest {};

root_list kr_roots(const char *word, const seg_mdic *d) { return seg_test::roots_of(get_roots_kr_mdic, word, d); }
root_list ar_roots(const char *word, const seg_mdic *d) { return seg_test::roots_of(get_roots_ar_mdic, word, d); }

std::vector<std::string> kr_lookup(const char *word, const seg_mdic *d)
{
    kr_mdic_result *r = init_kr_mdic_result();
    const uint32_t n = lookup_kr_mdic(r, word, d);
    std::vector<std::string> found = seg_test::texts_of(r).segmentations;
    EXPECT_EQ(found.size(), n);
    free_kr_mdic_result(r);
    return found;
}

hand_dictionary korean(int32_t type = MDIC_O_KR_SEG)
{
    hand_dictionary h;
    h.type = type;
    return h;
}

TEST_F(KrMdicTest, TagsBeginningWithGJoinThePreviousSegmentExceptThree)
{
    struct g_case {
        const char *tag;
        const char *want;
    };
    const std::vector<g_case> cases = {
        {"GAX", "a,a:N b,b:GAX"}, {"GAC", "a,a:N b,b:GAC"}, {"GAH.N", "a,a:N b,b:GAH.N"},
        {"GAB", "ab,a:N"},        {"G", "ab,a:N"},          {"GAH", "ab,a:N"},
        {"XG", "a,a:N b,b:XG"},
    };
    for (const g_case &c : cases) {
        SCOPED_TRACE(c.tag);
        hand_dictionary h = korean();
        h.stems = {{"a", {{"a", "N"}}}, {"b", {{"b", c.tag}}}};
        h.sequences = {std::string("N/") + c.tag + "/"};
        seg_mdic *d = make(h);
        EXPECT_EQ(kr_lookup("ab", d), (std::vector<std::string>{c.want}));
        // The roots neither merge nor split.
        EXPECT_EQ(kr_roots("ab", d), (root_list{{"/a/b/", std::string("/N/") + c.tag + "/"}}));
        free_seg_mdic(d);
    }
    // A "G" tag of the first segment stands alone.
    hand_dictionary h = korean();
    h.stems = {{"b", {{"b", "GAB"}}}};
    h.sequences = {"GAB/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(kr_lookup("b", d), (std::vector<std::string>{"b,b:GAB"}));
    free_seg_mdic(d);
}

TEST_F(KrMdicTest, AReplacedSpanIsSplitAtTheStemsItHolds)
{
    // "ab" contracts "aXb": "a" ends inside the replacement, "Xb" (stem b) ends the word
    // inside the span, which is split where "b" occurs in the word.
    hand_dictionary h = korean();
    h.stems = {{"a", {{"a", "N"}, {"a", "NN"}}}, {"Xb", {{"b", "V"}}}};
    h.affixes = {{"ab", {"aXb"}}};
    h.sequences = {"N/V/", "NN/V/"};
    seg_mdic *d = make(h);
    kr_mdic_result *r = init_kr_mdic_result();
    EXPECT_EQ(lookup_kr_mdic(r, "ab", d), 2u);
    const seg_test::lookup_texts t = seg_test::texts_of(r);
    EXPECT_EQ(t.segmentations, (std::vector<std::string>{"a,a:NN b,b:V", "a,a:N b,b:V"}));
    EXPECT_EQ(t.dictionary,
              (std::vector<std::pair<std::string, uint32_t>>{{"/a/b/:/NN/V/", 0}, {"/a/b/:/N/V/", 1}}));
    EXPECT_EQ(get_start_seg_mdic_result(r, 0, 1), 1u);
    EXPECT_EQ(get_end_seg_mdic_result(r, 0, 0), 1u);
    free_kr_mdic_result(r);
    EXPECT_EQ(kr_roots("ab", d), (root_list{{"/a/b/", "/NN/V/"}, {"/a/b/", "/N/V/"}}));
    free_seg_mdic(d);
}

TEST_F(KrMdicTest, AReplacementMustBeCutInsideIt)
{
    hand_dictionary h = korean();
    h.stems = {{"a", {{"a", "N"}}}, {"cd", {{"cd", "X"}}}, {"c", {{"c", "C"}}}, {"d", {{"d", "D"}}}};
    h.affixes = {{"b", {"cd"}}};
    h.sequences = {"N/X/", "N/C/D/"};
    seg_mdic *d = make(h);
    // Consumed whole by one stem: the path ends (the Arabic rules would take it). Cut between
    // c and d: a segmentation, whose empty last segment lengthens the one before.
    EXPECT_EQ(kr_roots("ab", d), (root_list{{"/a/c/d/", "/N/C/D/"}}));
    EXPECT_EQ(kr_lookup("ab", d), (std::vector<std::string>{"a,a:N b,c:C"}));
    d->type = MDIC_O_AR_SEG;
    const root_list plain = ar_roots("ab", d);
    EXPECT_NE(std::find(plain.begin(), plain.end(), std::make_pair(std::string("/a/cd/"), std::string("/N/X/"))),
              plain.end());
    free_seg_mdic(d);
}

TEST_F(KrMdicTest, NoBoundaryAtAReplacementsFirstByte)
{
    // "a" could end just before the replacement of "b" and the empty replacement deletes
    // "b": the Arabic rules take both, the Korean ones neither.
    hand_dictionary h = korean();
    h.stems = {{"a", {{"a", "N"}}}, {"cd", {{"cd", "X"}}}};
    h.affixes = {{"b", {"cd", ""}}};
    h.sequences = {"N/X/", "N/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(kr_roots("ab", d), root_list{});
    EXPECT_EQ(kr_lookup("ab", d), std::vector<std::string>{});
    d->type = MDIC_O_AR_SEG;
    const root_list plain = ar_roots("ab", d);
    for (const auto &want : root_list{{"/a/", "/N/"}, {"/a/cd/", "/N/X/"}})
        EXPECT_NE(std::find(plain.begin(), plain.end(), want), plain.end()) << want.first;
    free_seg_mdic(d);
}

TEST_F(KrMdicTest, InvalidSegmentationsAreDroppedByTheLookupOnly)
{
    // The split point past the first "a" of the word empties the middle segment.
    hand_dictionary h = korean();
    h.stems = {{"a", {{"a", "N"}}}, {"z", {{"z", "U"}}}};
    h.affixes = {{"b", {"az"}}};
    h.sequences = {"N/N/U/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(kr_lookup("ab", d), std::vector<std::string>{});
    kr_mdic_result *r = init_kr_mdic_result();
    lookup_kr_mdic(r, "ab", d);
    EXPECT_EQ(get_nb_dic_results_kr_mdic_result(r), 0u);
    free_kr_mdic_result(r);
    EXPECT_EQ(kr_roots("ab", d), (root_list{{"/a/a/z/", "/N/N/U/"}}));
    free_seg_mdic(d);
}

TEST_F(KrMdicTest, ABuiltDictionaryAnswersAlikeThroughFilesImagesAndAnMdic)
{
    const std::string stems = write_text("stems.txt", "a,a:N\nXb,b:V\nab,ab:NNP\nc,c:GAB\n");
    const std::string patterns = write_text("patterns.txt", "");
    const std::string affixes = write_text("affixes.txt", "ab,aXb\n");
    const std::string sequences = write_text("sequences.txt", "N/V/\nNNP/(?:GAB/)?\nN/V/GAB/\n");
    kr_mdic *d = build_kr_mdic(stems.c_str(), patterns.c_str(), affixes.c_str(), sequences.c_str(),
                               dir.path().c_str());
    ASSERT_NE(d, nullptr);
    // The span's path comes first: it was pushed after the word's next letter.
    EXPECT_EQ(kr_lookup("ab", d), (std::vector<std::string>{"a,a:N b,b:V", "ab,ab:NNP"}));
    EXPECT_EQ(kr_lookup("abc", d), (std::vector<std::string>{"a,a:N bc,b:V", "abc,ab:NNP"}));
    EXPECT_EQ(kr_roots("abc", d), (root_list{{"/a/b/c/", "/N/V/GAB/"}, {"/ab/c/", "/NNP/GAB/"}}));
    seg_test::expect_answers_survive(d, {"ab", "abc", "b", "x"}, dir.path());
    free_kr_mdic(d);
}

}   // namespace
