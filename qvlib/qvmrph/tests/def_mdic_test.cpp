// The default root dictionary: roots and tags joined by "/", no de-duplication, foreign type
// words served alike, no lookup, and a built dictionary through files, images and an mdic.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qvmrph/mdic_o/def_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using seg_test::hand_dictionary;
using seg_test::root_list;

class DefMdicTest : public seg_test::KindTest {};

root_list def_roots(const char *word, const seg_mdic *d) { return seg_test::roots_of(get_roots_def_mdic, word, d); }

hand_dictionary two_words()
{
    hand_dictionary h;
    h.type = MDIC_O_DEFAULT;
    h.stems = {{"a", {{"a", "N"}}}, {"b", {{"b", "V"}}}, {"ab", {{"x", "N"}, {"y", "N"}, {"x", "N"}, {"", "V"}}}};
    h.sequences = {"N/V/", "N/", "V/"};
    return h;
}

TEST_F(DefMdicTest, RootsAndTagsAreJoinedBySlashes)
{
    seg_mdic *d = make(two_words());
    // Every accepted analysis of "ab" in order, equal ones twice, an empty root empty; then
    // the two segments.
    EXPECT_EQ(def_roots("ab", d),
              (root_list{{"x", "N"}, {"y", "N"}, {"x", "N"}, {"", "V"}, {"a/b", "N/V"}}));
    EXPECT_EQ(def_roots("ba", d), root_list{});
    EXPECT_EQ(def_roots("a", d), (root_list{{"a", "N"}}));
    free_seg_mdic(d);
}

TEST_F(DefMdicTest, AForeignTypeWordReadsLikeTheDefault)
{
    seg_mdic *d = make(two_words());
    const seg_test::answers want = seg_test::answers_of(reinterpret_cast<mdic_o *>(d), {"ab", "a", "x"});
    d->type = 7;
    const std::string path = dir.path() + "/seven.bin";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_EQ(fwrite_mdic_o(reinterpret_cast<mdic_o *>(d), out), 1);
    fclose(out);
    mdic_o *back = load_mdic_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, 7);
    EXPECT_TRUE(seg_test::answers_of(back, {"ab", "a", "x"}) == want);
    mdic_result_o *r = init_mdic_result_o(MDIC_O_AR_SEG);
    EXPECT_EQ(lookup_mdic_o(r, "ab", back), 0u);
    d->type = MDIC_O_DEFAULT;
    EXPECT_EQ(lookup_mdic_o(r, "ab", reinterpret_cast<mdic_o *>(d)), 0u);
    EXPECT_EQ(get_nb_results_mdic_result_o(r), 0u);
    free_mdic_result_o(r);
    free_mdic_o(back);
    free_seg_mdic(d);
}

TEST_F(DefMdicTest, ABuiltDictionaryAnswersAlikeThroughFilesImagesAndAnMdic)
{
    const std::string stems = write_text("stems.txt", "a,a:N\nb,b:V\nab,x:N\nab,y:N\n");
    const std::string sequences = write_text("sequences.txt", "N/V/\nN/\n,skipped\n");
    def_mdic *d = build_def_mdic(stems.c_str(), nullptr, sequences.c_str(), dir.path().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(def_roots("ab", d), (root_list{{"x", "N"}, {"y", "N"}, {"a/b", "N/V"}}));
    seg_test::expect_answers_survive(d, {"ab", "a", "b", "zz"}, dir.path());
    mdic *md = init_mdic_def_mdic(d);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->kind, MDIC_O_KR_SEG);
    EXPECT_EQ(d->use_count, 1u);
    {
        // The shell offers the default kind no wrapping of its own.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_mdic_mdic_o(reinterpret_cast<mdic_o *>(d)), nullptr);
        EXPECT_EQ(errors.last(), MDIC_O_INVALID_TYPE);
    }
    rm_mdic(md, 0);   // frees d with it
}

}   // namespace
