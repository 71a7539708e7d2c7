// The Arabic root dictionary by levels over small hand-made lists: prefix + stem + suffix
// paths, the vowel-mark second look-up, info-line items, levels in order; the file body and
// its damage, the failing writer, memory images moved elsewhere and written to files, and
// the dispatch and mdic wrapping that reach it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_o_levels_samples.h"
#include "qvmrph/tests/mdic_o_levels_test_support.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using mdic_o_levels_test::answers;

// Arabic surface forms (UTF-8): k-t-b, the same with fatha marks, k-t-b + yeh, d-r-s.
const std::string kKtb = "\xD9\x83\xD8\xAA\xD8\xA8";
// A fatha (0xD9 0x8E) follows each of the three letters; with the marks taken out, the bytes equal
// kKtb.
const std::string kKtbMarked = "\xD9\x83\xD9\x8E\xD8\xAA\xD9\x8E\xD8\xA8\xD9\x8E";
const std::string kKtbYeh = kKtb + "\xD9\x8A";
const std::string kDrs = "\xD8\xAF\xD8\xB1\xD8\xB3";
const std::string kDrsMarked = "\xD8\xAF\xD9\x90\xD8\xB1\xD9\x92\xD8\xB3\xD9\x8B";   // kasra, sukun, fathatan

// Level 0: prefixes w and al, suffixes ha and "h a" (two walks ending alike).
// Level 1: no prefix automaton; shares ktb with level 0 under another tag.
struct LevelFiles {
    std::string stems, prefixes, suffixes, infos;
};
const LevelFiles kLevel0 = {
    "ktb,0\ndrs,1\nzzz,7\n" + kKtb + ",2\n" + kKtbYeh + ",3\n" + kDrs + ",4\nitems,5\nbare,6\n",
    "w\nal\n",
    "ha\nh a\n",
    "ktb:V,ktb:N\ndrs:V\nK:A\nKY:A\nD:A\nx:N,,y:V,\nNOUN\n",
};
// The tag and root of ktb differ from level 0, so an answer shows which level it came from.
const LevelFiles kLevel1 = {"ktb,0\nrest,1\n", "", "", "kataba:V2\nrest:R\n"};

class ArabicMdicTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }

    // Writes the four texts of a level to files and builds the dictionary from their paths. The
    // caller owns the result and frees it with free_arabic_mdic.
    arabic_mdic *build(const std::vector<LevelFiles> &levels)
    {
        std::vector<mdic_o_levels_test::level_paths> paths(levels.size());
        for (size_t i = 0; i < levels.size(); i++) {
            // The counter moves on with each level, so file names such as "f0_0" and "f1_0" stay
            // distinct inside the scratch directory, also when a test builds twice.
            const std::string tag = std::to_string(counter_++);
            const std::string *texts[4] = {&levels[i].stems, &levels[i].prefixes, &levels[i].suffixes, &levels[i].infos};
            // An empty text becomes an empty path, which leaves that automaton out of the level;
            // the infos (k == 3) are written even when empty. kLevel1 as second level gives f1_0,
            // "", "" and f1_3.
            for (int k = 0; k < 4; k++)
                paths[i][k] = texts[k]->empty() && k != 3 ? "" : dir_.write("f" + tag + "_" + std::to_string(k), *texts[k]);
        }
        return mdic_o_levels_test::arabic_of_paths(paths);
    }

    qv_test::ScratchDir dir_;
    int counter_ = 0;
};

// Goes through the common head at the start of the dictionary. The answer lists "root:tag" pairs
// in the order found, joined by "|", and is empty when nothing is found.
std::string answers(const arabic_mdic *d, const std::string &word)
{
    return answers(&d->head, word);
}

struct LookupCase {
    const char *why;
    std::string word;
    std::string want;
};

// A match must use up the whole word: an optional prefix, a stem, an optional suffix. The levels
// answer one after the other, and a level's affixes serve only its own stems. So "wktb" does not
// reach the ktb of level 1, and "wrest" fails although level 0 knows "w" and level 1 knows "rest".
TEST_F(ArabicMdicTest, FindsPrefixStemSuffixPathsOfEveryLevelInOrder)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_levels, 2u);
    // For "items" the info line "x:N,,y:V," splits into x:N, an empty item printed as a bare ":",
    // and y:V; the comma at the end opens no further item.
    const LookupCase cases[] = {
        {"the stem alone, then level 1 (no prefix automaton: from 0)", "ktb", "ktb:V|ktb:N|kataba:V2"},
        {"a prefix, then the stem; level 1 has no prefix", "wktb", "ktb:V|ktb:N"},
        {"prefix al", "aldrs", "drs:V"},
        {"two suffix walks reach the end: the items twice", "ktbha", "ktb:V|ktb:N|ktb:V|ktb:N"},
        {"a stem that ends the word gives its items once", "drs", "drs:V"},
        {"a suffix that does not end the word gives nothing", "ktbhax", ""},
        {"an empty item between commas counts, a last one does not", "items", "x:N|:|y:V"},
        {"an item without ':' has an empty root", "bare", ":NOUN"},
        {"level 1 from position 0 only", "wrest", ""},
        {"unknown", "qqq", ""},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(answers(d, c.word), c.want);
    }
    free_arabic_mdic(d);
}

// The second look-up runs on a copy without the marks, and only when the word as written gave
// nothing.
TEST_F(ArabicMdicTest, TriesTheWordAgainWithoutItsVowelMarks)
{
    LevelFiles marked = kLevel0;
    marked.stems += kKtbMarked + ",1\n";
    arabic_mdic *d = build({marked});
    ASSERT_NE(d, nullptr);
    // The marks dropped are 0xD9 followed by 0x8B to 0x92. The yeh (0x8A) and the maddah (0x93)
    // sit just outside both ends of that range, so these cases catch a bound that is off by one.
    // The lone 0xD9 checks a lead byte with no byte after it.
    const LookupCase cases[] = {
        {"found as written: no second look-up", kKtbMarked, "drs:V"},
        {"found only without fatha, kasra, sukun, fathatan", kDrsMarked, "D:A"},
        {"0xD9 0x8A (yeh) stays in the copy", "\xD9\x83\xD9\x8E\xD8\xAA\xD8\xA8\xD9\x8A", "KY:A"},
        {"0xD9 0x93 (maddah) stays: the copy is not k-t-b", kKtb + "\xD9\x8E\xD9\x93", ""},
        {"a lone 0xD9 at the end is copied", kKtb + "\xD9", ""},
        {"the marks of every kind are dropped", kKtb + "\xD9\x8B\xD9\x8C\xD9\x8D\xD9\x8F\xD9\x91\xD9\x92", "K:A"},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(answers(d, c.word), c.want);
    }
    free_arabic_mdic(d);
}

// The stem "zzz" is found, but its number 7 lies beyond the last info line, 6. The look-up reports
// this once and adds no pair, not even an empty one.
TEST_F(ArabicMdicTest, AMissingInfoLineIsReportedAndGivesNoPair)
{
    arabic_mdic *d = build({kLevel0});
    ASSERT_NE(d, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(answers(d, "zzz"), "");
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "e:2342987349");
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, ALevelWithoutStemsOrInfosIsRefusedByLookupAndWriter)
{
    LevelFiles no_stems = kLevel1;
    // An empty stem text becomes an empty path in build, so the level exists but its stem slot is
    // null.
    no_stems.stems.clear();
    arabic_mdic *d = build({no_stems, kLevel1});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(get_at_dp_tab(d->level_stems, 0), nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(answers(d, "ktb"), "kataba:V2");   // the complete level still answers
    EXPECT_TRUE(errors.any_starts_with("Level 0 of the Arabic dictionary"));
    FILE *out = tmpfile();
    EXPECT_EQ(fwrite_arabic_mdic(d, out), 0);
    // Position 0 shows that the writer looks at the levels before it puts out even the level
    // count.
    EXPECT_EQ(ftell(out), 0) << "nothing is written for a dictionary that cannot be read back";
    fclose(out);
    free_arabic_mdic(d);
}

// ------------------------------------------------------------------ files

std::string written(const arabic_mdic *d)
{
    // Expects the writer to return 1, so the callers below can take the bytes as a complete
    // record.
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_arabic_mdic(d, s), 1); });
}

TEST_F(ArabicMdicTest, WritesAndReadsBackEveryLevel)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    const std::string bytes = written(d);
    arabic_mdic *back = qv_test::read_from_bytes(bytes, fread_arabic_mdic);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_levels, 2u);
    // Level 1 was built without prefixes; the absence itself is stored and comes back as a null
    // slot, not as an empty automaton.
    EXPECT_EQ(get_at_dp_tab(back->level_prefixes, 1), nullptr);
    for (const char *word : {"ktb", "wktb", "ktbha", "items", "aldrs"})
        EXPECT_EQ(answers(back, word), answers(d, word)) << word;
    // Writing the copy again must give the same bytes, which also catches differences that the
    // five words above do not touch.
    EXPECT_EQ(written(back), bytes);
    free_arabic_mdic(back);
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, EveryCutOfAStoredRecordIsRefused)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    mdic_o_levels_test::expect_every_cut_refused(written(d), fread_arabic_mdic, free_arabic_mdic);
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, BadPresenceFlagsAndForgedLevelCountsAreRefused)
{
    qv_test::ErrorRecorder errors;
    // The input is a level count with nothing behind it, so the reader has to refuse it without
    // filling two billion levels.
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(2000000000), fread_arabic_mdic), nullptr);
    arabic_mdic *d = build({kLevel1});
    ASSERT_NE(d, nullptr);
    std::string bytes = written(d);
    // The prefix flag follows the stem automaton: find it as the first 0 word after it.
    const std::string stem_only = qv_test::bytes_written_by([&](FILE *s) {
        // Writes the stem automaton by itself to learn its length in the record.
        write_fso_stream(s, static_cast<fso *>(get_at_dp_tab(d->level_stems, 0)));
    });
    // The record opens with the level count in 4 bytes, then comes the stem automaton of level 0,
    // so the prefix flag starts at 4 + stem_only.size(). It is 0 here because kLevel1 has no
    // prefixes, and 7 is neither absent nor present.
    bytes.replace(4 + stem_only.size(), 4, qv_test::le32(7));
    // Drops what the forged count reported, so the last message below can come only from the flag.
    errors.raised().clear();
    EXPECT_EQ(qv_test::read_from_bytes(bytes, fread_arabic_mdic), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt Arabic dictionary: presence flag 7\n");
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    // Success is the return value 1 alone; the loop needs a plain yes or no to tell a reported
    // failure from a finished write.
    qv_test::run_write_failure_loop([&](FILE *s) { return fwrite_arabic_mdic(d, s) == 1; });
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, ReachedThroughTheDispatchAndAWrappingDictionary)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(answers(&d->head, "wktb"), "ktb:V|ktb:N");
    mdic_o_levels_test::expect_reached_through_dispatch(&d->head, MDIC_O_ARABIC, "ktbha", answers(d, "ktbha"), "aldrs",
                                                        "drs:V");
    // The dictionary still answers after the helper has wrapped it, and it is still the test that
    // frees it.
    EXPECT_EQ(answers(d, "drs"), "drs:V");
    free_arabic_mdic(d);
}

// ------------------------------------------------------------------ memory images

TEST_F(ArabicMdicTest, AnImageMovedElsewhereAnswersAlike)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    // Has to be in place before the helper runs, because looking up zzz raises an error.
    qv_test::ErrorRecorder errors;   // zzz names a missing info line
    // The extra check asks the moved image for a word that needs the second look-up without marks,
    // which the word list does not cover.
    mdic_o_levels_test::expect_moved_image_answers_alike(&d->head, {"ktb", "wktb", "ktbha", "items", "aldrs", "zzz"},
                                                         [](const mdic_o *r) { EXPECT_EQ(answers(r, kDrsMarked), "D:A"); });
    free_arabic_mdic(d);
}

// The initialisers follow the member order of image_calls: write to a stream, make the image file,
// shift the pointers, free.
const mdic_o_levels_test::image_calls<arabic_mdic> kImageCalls = {
    serialize_to_file_arabic_mdic, create_mmapfile_direct_arabic_mdic, offset_pointers_arabic_mdic, free_arabic_mdic};

TEST_F(ArabicMdicTest, AnImageWrittenToAFileRelocatesAndDamageIsRefused)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    // A damaged automaton tag is refused by its own message, so no single text is expected.
    mdic_o_levels_test::expect_file_image_relocates_and_damage_is_refused(
        d, kImageCalls, dir_.at("image"), "ktbha", answers(d, "ktbha"), {"ktb", "wktb", "ktbha", "items", "zzz"});
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, AFileImageCutShortIsReportedAndRemoved)
{
    arabic_mdic *d = build({kLevel0});
    ASSERT_NE(d, nullptr);
    mdic_o_levels_test::expect_cut_file_image_removed(d, kImageCalls, dir_.at("cut"));
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, AnAutomatonWithoutImageIsRefusedBeforeAnyByte)
{
    arabic_mdic *d = build({kLevel1});
    ASSERT_NE(d, nullptr);
    // A list automaton as read from an older file has no image of its own.
    fso *list = build_fso_mdic_o(dir_.write("plain", "ktb,0\n").c_str(), 1);
    ASSERT_NE(list, nullptr);
    // The stem automaton in the slot is freed before the slot is overwritten; afterwards nothing
    // would point to it. The new list then goes away with d, so the test does not free it
    // separately.
    rm_fsobject(static_cast<fso *>(get_at_dp_tab(d->level_stems, 0)));
    call_set_at_dp_tab(d->level_stems, 0, list);
    qv_test::ErrorRecorder errors;
    // A size of 0 is the refusal. The two writers below must follow it: one leaves the stream at
    // position 0, the other returns 0 and leaves no file behind.
    EXPECT_EQ(mem_arabic_mdic(d), 0u);
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_arabic_mdic(file, d), 0u);
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
    EXPECT_EQ(create_mmapfile_direct_arabic_mdic(d, dir_.at("none").c_str()), 0);
    EXPECT_FALSE(qv_test::exists(dir_.at("none")));
    EXPECT_GE(errors.count(), 1u);
    EXPECT_EQ(answers(d, "ktb"), "kataba:V2");
    free_arabic_mdic(d);
}

}   // namespace
