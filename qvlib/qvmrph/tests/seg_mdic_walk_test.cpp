// The segmentation walk and the segmentation results over small hand-made dictionaries:
// the order the walk's pushes give, the exact text forms, the result's tables and checks,
// and the reuse of one result across words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_walk.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using seg_test::hand_dictionary;

class SegMdicWalkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }
    qv_test::ScratchDir dir;
    seg_mdic *make(const hand_dictionary &h) { return seg_test::make_seg_mdic(h, dir.path()); }
};

// "ab" is one stem and also "a" then "b". The walk pops the longer stem first: the entry
// that continues the word was pushed after the one that ends a segment at "a".
hand_dictionary two_ways()
{
    hand_dictionary h;
    h.stems = {{"a", {{"a", "A"}}}, {"b", {{"", "B"}}}, {"ab", {{"ab", "AB"}}}};
    h.sequences = {"A/", "A/B/", "AB/"};
    return h;
}

struct collected {
    std::vector<std::vector<seg_walk_segment>> paths;
};

int collect(void *context, const seg_walk_segment *segments, uint32_t count)
{
    static_cast<collected *>(context)->paths.emplace_back(segments, segments + count);
    return 1;
}

TEST_F(SegMdicWalkTest, PushOrderDecidesTheOrderOfSegmentations)
{
    seg_mdic *d = make(two_ways());
    collected c;
    ASSERT_EQ(seg_mdic_walk(d, "ab", seg_walk_rules::plain, nullptr, collect, &c), 1);
    ASSERT_EQ(c.paths.size(), 2u);
    ASSERT_EQ(c.paths[0].size(), 1u);
    EXPECT_STREQ(text_seg_mdic_walk(d, c.paths[0][0].tag), "AB");
    EXPECT_EQ(c.paths[0][0].start, 0u);
    EXPECT_EQ(c.paths[0][0].end, 2u);
    ASSERT_EQ(c.paths[1].size(), 2u);
    EXPECT_STREQ(text_seg_mdic_walk(d, c.paths[1][0].tag), "A");
    EXPECT_STREQ(text_seg_mdic_walk(d, c.paths[1][1].tag), "B");
    EXPECT_EQ(c.paths[1][1].start, 1u);
    EXPECT_EQ(c.paths[1][1].end, 2u);

    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "ab", d), 2u);
    const seg_test::lookup_texts t = seg_test::texts_of(r);
    // An empty dictionary stem is the segment's own bytes, in the key and in the dictionary form.
    EXPECT_EQ(t.segmentations, (std::vector<std::string>{"ab,ab:AB", "a,a:A b,b:B"}));
    EXPECT_EQ(t.dictionary,
              (std::vector<std::pair<std::string, uint32_t>>{{"/ab/:/AB/", 0}, {"/a/b/:/A/B/", 1}}));
    d_string *buffer = init_d_string(8);
    EXPECT_STREQ(get_term_ar_mdic_result(buffer, r, 1, 1), "b");
    EXPECT_STREQ(get_stem_ar_mdic_result(nullptr, r, 1, 1), "b");
    EXPECT_STREQ(get_tag_ar_mdic_result(buffer, r, 1, 0), "A");
    EXPECT_STREQ(get_dic_tag_ar_mdic_result(nullptr, r, 1, 1), "B");
    EXPECT_EQ(get_nb_dic_segs_ar_mdic_result(r, 1), 2u);
    // Past the counts: nothing, never a stale row.
    EXPECT_EQ(get_stem_ar_mdic_result(nullptr, r, 1, 2), nullptr);
    EXPECT_EQ(get_term_ar_mdic_result(buffer, r, 2, 0), nullptr);
    EXPECT_EQ(get_nb_segs_ar_mdic_result(r, 2), 0u);
    EXPECT_EQ(dic_id_to_id_ar_mdic_result(r, 2), QV_NONE);
    free_d_string(buffer);
    free_ar_mdic_result(r);
    free_seg_mdic(d);
}

TEST_F(SegMdicWalkTest, TagsTheSequencesRefuseEndNoSegment)
{
    hand_dictionary h;
    h.stems = {{"a", {{"a", "X"}, {"a", "A"}, {"a", "Y"}}}};
    h.sequences = {"A/"};
    seg_mdic *d = make(h);
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "a", d), 1u);
    EXPECT_EQ(seg_test::texts_of(r).segmentations, (std::vector<std::string>{"a,a:A"}));
    // A word the stems cannot cover: no result, only the copy of the word.
    EXPECT_EQ(lookup_ar_mdic(r, "ax", d), 0u);
    EXPECT_EQ(get_nb_dic_results_ar_mdic_result(r), 0u);
    EXPECT_STREQ(get_buff_d_string(r->word), "ax");
    h.sequences = {"X/X/"};
    seg_mdic *refusing = make(h);
    EXPECT_EQ(lookup_ar_mdic(r, "a", refusing), 0u);
    free_ar_mdic_result(r);
    free_seg_mdic(refusing);
    free_seg_mdic(d);
}

TEST_F(SegMdicWalkTest, PathsGivingTheSameSegmentsShareOneSegmentation)
{
    // Two analyses with the same stem and tag: two dictionary results, one segmentation.
    hand_dictionary h;
    h.stems = {{"ab", {{"x", "N"}, {"x", "N"}}}};
    h.sequences = {"N/"};
    seg_mdic *d = make(h);
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "ab", d), 1u);
    const seg_test::lookup_texts t = seg_test::texts_of(r);
    EXPECT_EQ(t.segmentations, (std::vector<std::string>{"ab,x:N"}));
    EXPECT_EQ(t.dictionary, (std::vector<std::pair<std::string, uint32_t>>{{"/x/:/N/", 0}, {"/x/:/N/", 0}}));
    free_ar_mdic_result(r);
    free_seg_mdic(d);
}

TEST_F(SegMdicWalkTest, AResultIsReusedAcrossWordsWithoutStaleSegments)
{
    seg_mdic *d = make(two_ways());
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "ab", d), 2u);
    EXPECT_EQ(lookup_ar_mdic(r, "a", d), 1u);
    const seg_test::lookup_texts t = seg_test::texts_of(r);
    EXPECT_EQ(t.segmentations, (std::vector<std::string>{"a,a:A"}));
    EXPECT_EQ(t.dictionary, (std::vector<std::pair<std::string, uint32_t>>{{"/a/:/A/", 0}}));
    EXPECT_EQ(get_nb_segs_ar_mdic_result(r, 0), 1u);
    EXPECT_EQ(get_nb_segs_ar_mdic_result(r, 1), 0u);
    EXPECT_EQ(lookup_ar_mdic(r, "zz", d), 0u);
    EXPECT_EQ(get_nb_dic_results_ar_mdic_result(r), 0u);
    clear_ar_mdic_result(r);
    EXPECT_EQ(get_nb_results_ar_mdic_result(r), 0u);
    EXPECT_STREQ(get_buff_d_string(r->word), "");
    free_ar_mdic_result(r);
    free_seg_mdic(d);
}

TEST_F(SegMdicWalkTest, TextFormsOfResultsMadeByHand)
{
    ar_mdic_result *r = init_ar_mdic_result();
    d_string *buffer = init_d_string(8);
    // A dictionary result without segments.
    EXPECT_STREQ(to_dic_string_ar_mdic_result(buffer, r, 0), "/:/");
    EXPECT_STREQ(to_string_ar_mdic_result(buffer, r, 0), "");
    free_d_string(buffer);
    free_ar_mdic_result(r);
}

TEST_F(SegMdicWalkTest, InvalidSegmentationsAreThoseGoingBackOrEmpty)
{
    struct invalid_case {
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        int invalid;
    };
    const std::vector<invalid_case> cases = {
        {{}, 0},
        {{{0, 2}}, 0},
        {{{1, 1}}, 0},                  // the first segment is never checked
        {{{0, 2}, {2, 3}}, 0},
        {{{0, 2}, {2, 2}}, 1},          // empty second segment
        {{{0, 3}, {1, 2}}, 1},          // ends before the one before it
        {{{0, 2}, {1, 2}, {2, 4}}, 0},  // overlapping but never going back
        {{{0, 1}, {1, 3}, {3, 3}}, 1},
    };
    for (const invalid_case &c : cases) {
        kr_mdic_result *r = init_kr_mdic_result();
        strcpy_d_string(r->word, "abcd");
        for (const auto &[start, end] : c.spans)
            ASSERT_EQ(add_seg_kr_mdic_result(r, 0, "s", "t", start, end), 1);
        EXPECT_EQ(is_invalid_kr_mdic_result(r, 0), c.invalid) << c.spans.size();
        EXPECT_EQ(is_invalid_ar_mdic_result(r, 0), c.invalid);
        free_kr_mdic_result(r);
    }
}

TEST_F(SegMdicWalkTest, ResultsOfBothKindsCarryTheirTypeWords)
{
    mdic_result_o *ar = init_mdic_result_o(MDIC_O_AR_SEG);
    mdic_result_o *kr = init_mdic_result_o(MDIC_O_KR_SEG);
    ASSERT_NE(ar, nullptr);
    ASSERT_NE(kr, nullptr);
    EXPECT_EQ(ar->type, MDIC_O_AR_SEG);
    EXPECT_EQ(kr->type, MDIC_O_KR_SEG);
    seg_mdic *d = make(two_ways());
    EXPECT_EQ(lookup_mdic_o(ar, "ab", reinterpret_cast<mdic_o *>(d)), 2u);
    d_string *buffer = init_d_string(8);
    EXPECT_EQ(get_nb_results_mdic_result_o(ar), 2u);
    EXPECT_EQ(get_nb_segs_mdic_result_o(ar, 1), 2u);
    EXPECT_STREQ(get_term_mdic_result_o(buffer, ar, 1, 0), "a");
    EXPECT_STREQ(get_stem_mdic_result_o(nullptr, ar, 0, 0), "ab");
    EXPECT_STREQ(get_tag_mdic_result_o(buffer, ar, 1, 1), "B");
    clear_mdic_result_o(ar);
    EXPECT_EQ(get_nb_results_mdic_result_o(ar), 0u);
    free_d_string(buffer);
    free_mdic_result_o(ar);
    free_mdic_result_o(kr);
    free_seg_mdic(d);
}

TEST_F(SegMdicWalkTest, AWalkNeedsStemsAndSequences)
{
    seg_mdic *d = make(two_ways());
    fso *sequences = d->sequence_fso;
    d->sequence_fso = nullptr;
    collected c;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(seg_mdic_walk(d, "ab", seg_walk_rules::plain, nullptr, collect, &c), 0);
        EXPECT_TRUE(errors.any_contains("sequence")) << errors.last();
    }
    EXPECT_TRUE(c.paths.empty());
    d->sequence_fso = sequences;
    free_seg_mdic(d);
}

TEST_F(SegMdicWalkTest, OneScratchServesManyWalks)
{
    seg_mdic *d = make(two_ways());
    seg_walk_scratch *scratch = init_seg_walk_scratch();
    for (int i = 0; i < 3; i++) {
        collected c;
        ASSERT_EQ(seg_mdic_walk(d, "ab", seg_walk_rules::plain, scratch, collect, &c), 1);
        EXPECT_EQ(c.paths.size(), 2u);
    }
    EXPECT_GT(peak_stack_seg_walk_scratch(scratch), 0u);
    EXPECT_GT(peak_nodes_seg_walk_scratch(scratch), 1u);
    free_seg_walk_scratch(scratch);
    free_seg_mdic(d);
}

}   // namespace

// ---------------------------------------------------------------------------------------
// Affix spans at the word's edges, and walks that must end.

namespace {

seg_test::root_list ar_roots(const char *word, const seg_mdic *d)
{
    return seg_test::roots_of(get_roots_ar_mdic, word, d);
}

TEST_F(SegMdicWalkTest, AnchoredAffixesSpanTheWordsEdgesBesideFreeOnes)
{
    // "^a" covers the word's first byte, "b$" its last, "c" any c: each is replaced by the
    // upper-case stem.
    hand_dictionary h;
    h.stems = {{"A", {{"A", "X"}}}, {"B", {{"B", "Y"}}}, {"C", {{"C", "Z"}}}};
    h.affixes = {{"^a", {"A"}}, {"b$", {"B"}}, {"c", {"C"}}};
    h.sequences = {"X/Y/", "X/Z/Y/", "Z/Z/"};
    seg_mdic *d = make(h);
    EXPECT_EQ(ar_roots("ab", d), (seg_test::root_list{{"/A/B/", "/X/Y/"}}));
    EXPECT_EQ(ar_roots("acb", d), (seg_test::root_list{{"/A/C/B/", "/X/Z/Y/"}}));
    EXPECT_EQ(ar_roots("cc", d), (seg_test::root_list{{"/C/C/", "/Z/Z/"}}));
    EXPECT_EQ(ar_roots("ba", d), seg_test::root_list{});
    // A segment may also end where a span ends, before its replacement is fed: the lookup
    // tells these cuts apart, the roots do not.
    ar_mdic_result *r = init_ar_mdic_result();
    EXPECT_EQ(lookup_ar_mdic(r, "acb", d), 4u);
    EXPECT_EQ(seg_test::texts_of(r).segmentations,
              (std::vector<std::string>{"ac,A:X b,C:Z ,B:Y", "ac,A:X ,C:Z b,B:Y", "a,A:X cb,C:Z ,B:Y",
                                        "a,A:X c,C:Z b,B:Y"}));
    EXPECT_EQ(get_end_seg_mdic_result(r, 3, 2), 3u);
    free_ar_mdic_result(r);
    free_seg_mdic(d);
}

// Stems "a*" accept the empty word and the sequences "(?:N/)*" any number of segments: a
// segment that consumed nothing could be ended again and again.
hand_dictionary cyclic()
{
    hand_dictionary h;
    h.stem_regex = "a*";
    h.stems = {{"", {}}, {"", {}}, {"", {}}, {"", {}}, {"", {{"", "N"}}}};   // type 5: entry 4
    h.sequence_regex = "(?:N/)*";
    return h;
}

TEST_F(SegMdicWalkTest, CyclicAutomataAndEmptySpansEndTheWalk)
{
    hand_dictionary h = cyclic();
    seg_mdic *d = make(h);
    const seg_test::root_list both = {{"/aa/", "/N/"}, {"/a/a/", "/N/N/"}};
    EXPECT_EQ(ar_roots("aa", d), both);
    EXPECT_EQ(ar_roots("", d), seg_test::root_list{});
    free_seg_mdic(d);
    // Affixes that match only a mark span no byte, and empty replacements delete a span.
    h.affixes = {{"^", {""}}, {"$", {"", "a"}}, {"^a", {"", "aa"}}};
    d = make(h);
    for (seg_walk_rules rules : {seg_walk_rules::plain, seg_walk_rules::korean}) {
        collected c;
        ASSERT_EQ(seg_mdic_walk(d, "aa", rules, nullptr, collect, &c), 1);
        EXPECT_GE(c.paths.size(), 2u);
        for (const auto &path : c.paths)
            for (const seg_walk_segment &s : path)
                EXPECT_LE(s.end, 2u);
    }
    free_seg_mdic(d);
}

}   // namespace
