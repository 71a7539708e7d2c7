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
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

// Arabic surface forms (UTF-8): k-t-b, the same with fatha marks, k-t-b + yeh, d-r-s.
const std::string kKtb = "\xD9\x83\xD8\xAA\xD8\xA8";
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
const LevelFiles kLevel1 = {"ktb,0\nrest,1\n", "", "", "kataba:V2\nrest:R\n"};

class ArabicMdicTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }

    arabic_mdic *build(const std::vector<LevelFiles> &levels)
    {
        d_strings *paths[4];
        for (d_strings *&p : paths)
            p = init_d_strings(16);
        for (size_t i = 0; i < levels.size(); i++) {
            const std::string tag = std::to_string(counter_++);
            const std::string *texts[4] = {&levels[i].stems, &levels[i].prefixes, &levels[i].suffixes, &levels[i].infos};
            for (int k = 0; k < 4; k++) {
                const std::string path = texts[k]->empty() && k != 3 ? "" : dir_.write("f" + tag + "_" + std::to_string(k), *texts[k]);
                set_at_d_strings(paths[k], static_cast<uint32_t>(i), path.c_str());
            }
        }
        arabic_mdic *d = build_arabic_mdic(paths[0], paths[1], paths[2], paths[3], static_cast<uint32_t>(levels.size()));
        for (d_strings *p : paths)
            rm_d_strings(p, 0);
        return d;
    }

    qv_test::ScratchDir dir_;
    int counter_ = 0;
};

// The pairs of a look-up as "root:tag" joined by "|".
std::string answers(const mdic_o *d, const std::string &word)
{
    d_strings *roots = init_d_strings(16);
    d_strings *tags = init_d_strings(16);
    const uint32_t n = get_roots_mdic_o(roots, tags, word.c_str(), d);
    std::string out;
    for (uint32_t i = 0; i < n; i++)
        out += std::string(i ? "|" : "") + get_at_d_strings(nullptr, roots, i) + ":" + get_at_d_strings(nullptr, tags, i);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    return out;
}
std::string answers(const arabic_mdic *d, const std::string &word)
{
    return answers(&d->head, word);
}

struct LookupCase {
    const char *why;
    std::string word;
    std::string want;
};

TEST_F(ArabicMdicTest, FindsPrefixStemSuffixPathsOfEveryLevelInOrder)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_levels, 2u);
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

TEST_F(ArabicMdicTest, TriesTheWordAgainWithoutItsVowelMarks)
{
    LevelFiles marked = kLevel0;
    marked.stems += kKtbMarked + ",1\n";
    arabic_mdic *d = build({marked});
    ASSERT_NE(d, nullptr);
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
    no_stems.stems.clear();
    arabic_mdic *d = build({no_stems, kLevel1});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(get_at_dp_tab(d->level_stems, 0), nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(answers(d, "ktb"), "kataba:V2");   // the complete level still answers
    EXPECT_TRUE(errors.any_starts_with("Level 0 of the Arabic dictionary"));
    FILE *out = tmpfile();
    EXPECT_EQ(fwrite_arabic_mdic(d, out), 0);
    EXPECT_EQ(ftell(out), 0) << "nothing is written for a dictionary that cannot be read back";
    fclose(out);
    free_arabic_mdic(d);
}

// ------------------------------------------------------------------ files

std::string written(const arabic_mdic *d)
{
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
    EXPECT_EQ(get_at_dp_tab(back->level_prefixes, 1), nullptr);
    for (const char *word : {"ktb", "wktb", "ktbha", "items", "aldrs"})
        EXPECT_EQ(answers(back, word), answers(d, word)) << word;
    EXPECT_EQ(written(back), bytes);
    free_arabic_mdic(back);
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, EveryCutOfAStoredRecordIsRefused)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    const std::string bytes = written(d);
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        arabic_mdic *back = qv_test::read_from_bytes(bytes.substr(0, cut), fread_arabic_mdic);
        EXPECT_EQ(back, nullptr);
        EXPECT_GE(errors.count(), 1u);
        free_arabic_mdic(back);
    }
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, BadPresenceFlagsAndForgedLevelCountsAreRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(2000000000), fread_arabic_mdic), nullptr);
    arabic_mdic *d = build({kLevel1});
    ASSERT_NE(d, nullptr);
    std::string bytes = written(d);
    // The prefix flag follows the stem automaton: find it as the first 0 word after it.
    const std::string stem_only = qv_test::bytes_written_by([&](FILE *s) {
        write_fso_stream(s, static_cast<fso *>(get_at_dp_tab(d->level_stems, 0)));
    });
    bytes.replace(4 + stem_only.size(), 4, qv_test::le32(7));
    errors.raised().clear();
    EXPECT_EQ(qv_test::read_from_bytes(bytes, fread_arabic_mdic), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt Arabic dictionary: presence flag 7\n");
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    qv_test::run_write_failure_loop([&](FILE *s) { return fwrite_arabic_mdic(d, s) == 1; });
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, ReachedThroughTheDispatchAndAWrappingDictionary)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(answers(&d->head, "wktb"), "ktb:V|ktb:N");
    const std::string stream = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_mdic_o(&d->head, s), 1); });
    mdic_o *back = qv_test::read_from_bytes(stream, fread_mdic_o);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, MDIC_O_ARABIC);
    EXPECT_EQ(answers(back, "ktbha"), answers(d, "ktbha"));
    free_mdic_o(back);

    set_qv_write_time_stamp(20100101);   // the layout that carries a per-language record
    mdic *md = init_mdic_mdic_o(&d->head);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->kind, MDIC_O_ARABIC);
    EXPECT_EQ(d->head.count, 1u);
    const std::string file = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mdic(s, md), 1); });
    set_qv_write_time_stamp(0);
    mdic *md_back = qv_test::read_from_bytes(file, read_mdic);
    ASSERT_NE(md_back, nullptr);
    EXPECT_EQ(md_back->kind, MDIC_O_ARABIC);
    ASSERT_NE(md_back->lang_dic, nullptr);
    EXPECT_EQ(answers(md_back->lang_dic, "aldrs"), "drs:V");
    rm_mdic(md_back, 0);
    rm_mdic(md, 0);   // lowers the use count; the record stays the test's
    EXPECT_EQ(d->head.count, 0u);
    EXPECT_EQ(answers(d, "drs"), "drs:V");
    free_arabic_mdic(d);
}

// ------------------------------------------------------------------ memory images

TEST_F(ArabicMdicTest, AnImageMovedElsewhereAnswersAlike)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    const uint64_t size = mem_mdic_o(&d->head);
    ASSERT_GT(size, 0u);
    auto *first = new std::vector<uint64_t>(size / 8 + 1);
    ASSERT_EQ(serialize_mdic_o(first->data(), &d->head), size);
    std::vector<uint64_t> moved(*first);
    const void *built_at = first->data();
    delete first;   // the original goes before the copy is used
    qv_test::ErrorRecorder errors;   // zzz names a missing info line
    for (plmr *pool : {static_cast<plmr *>(nullptr), init_plmr(4096)}) {
        const image_extent extent = qv_test::extent_between(built_at, moved.data(), size);
        mdic_o *r = offset_pointers_mdic_o_with_plmr(moved.data(), &extent, pool);
        ASSERT_NE(r, nullptr);
        for (const char *word : {"ktb", "wktb", "ktbha", "items", "aldrs", "zzz"})
            EXPECT_EQ(answers(r, word), answers(d, word)) << word;
        EXPECT_EQ(answers(r, kDrsMarked), "D:A");
        free_mdic_o(r);   // the kind's free knows a header over an image
        // The shell's release of image headers serves this kind too.
        r = offset_pointers_mdic_o_with_plmr(moved.data(), &extent, pool);
        ASSERT_NE(r, nullptr);
        rm_offset_mdic_o(r, pool);
        free_plmr(pool);
    }
    free_arabic_mdic(d);
}

std::string file_image_of(const arabic_mdic *d)
{
    FILE *file = tmpfile();
    EXPECT_NE(serialize_to_file_arabic_mdic(file, d), 0u);
    std::string bytes = qv_test::bytes_of_stream(file);
    fclose(file);
    return bytes;
}

TEST_F(ArabicMdicTest, AnImageWrittenToAFileRelocatesAndDamageIsRefused)
{
    arabic_mdic *d = build({kLevel0, kLevel1});
    ASSERT_NE(d, nullptr);
    const std::string path = dir_.at("image");
    ASSERT_EQ(create_mmapfile_direct_arabic_mdic(d, path.c_str()), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    EXPECT_EQ(bytes, file_image_of(d));
    qv_test::ReadOnlyMapping mapping(bytes.data(), bytes.size());
    ASSERT_NE(mapping.address, nullptr);
    const image_extent extent = qv_test::extent_between(nullptr, mapping.address, bytes.size());
    arabic_mdic *r = offset_pointers_arabic_mdic(reinterpret_cast<const arabic_mdic *>(mapping.address), &extent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(answers(r, "ktbha"), answers(d, "ktbha"));
    free_arabic_mdic(r);

    // Every cut is refused; a damaged word is refused or loads into a dictionary safe to ask.
    // (A damaged automaton tag is refused by its own message, so no single text is expected.)
    qv_test::ErrorRecorder errors;
    qv_test::for_each_damaged_image(bytes, [&](const void *copy, const image_extent &e, bool cut) {
        errors.raised().clear();
        arabic_mdic *damaged = offset_pointers_arabic_mdic(static_cast<const arabic_mdic *>(copy), &e);
        if (damaged == nullptr) {
            EXPECT_GE(errors.count(), 1u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        for (const char *word : {"ktb", "wktb", "ktbha", "items", "zzz"})
            answers(damaged, word);
        free_arabic_mdic(damaged);
    });
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, AFileImageCutShortIsReportedAndRemoved)
{
    arabic_mdic *d = build({kLevel0});
    ASSERT_NE(d, nullptr);
    const std::string path = dir_.at("cut");
    qv_test::run_output_failure_loop(path, [&] {
        const bool ok = create_mmapfile_direct_arabic_mdic(d, path.c_str()) == 1;
        EXPECT_EQ(qv_test::exists(path), ok) << "a failed image leaves no file";
        return ok;
    }, 64);
    free_arabic_mdic(d);
}

TEST_F(ArabicMdicTest, AnAutomatonWithoutImageIsRefusedBeforeAnyByte)
{
    arabic_mdic *d = build({kLevel1});
    ASSERT_NE(d, nullptr);
    // A list automaton as read from an older file has no image of its own.
    fso *list = build_fso_mdic_o(dir_.write("plain", "ktb,0\n").c_str(), 1);
    ASSERT_NE(list, nullptr);
    rm_fsobject(static_cast<fso *>(get_at_dp_tab(d->level_stems, 0)));
    call_set_at_dp_tab(d->level_stems, 0, list);
    qv_test::ErrorRecorder errors;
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
