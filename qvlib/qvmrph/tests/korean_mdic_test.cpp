// The Korean dictionary by groups of chained dictionaries over small hand-made lists: one
// dictionary groups, re-read syllables, frames pushed once, compound nouns and the keys that
// report a stem once, the info items and their errors, paths with no stem or a left-out
// noun; then the builder's private directory and shared paths, the file body and its
// damage, the failing writer, memory images moved elsewhere or written to files, the
// dispatch and the mdic wrapping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_o_levels_samples.h"
#include "qvmrph/tests/mdic_o_levels_test_support.h"
#include "qvstd/common_options.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using mdic_o_levels_test::answers;

// The lists by name: word, ',' and the word's items (stem/tag/number).
const std::map<std::string, std::string> kLists = {
    {"school", "학교,학교/N/0\n"},
    {"library", "도서관,도서관/N/0\n관,관/N/0\n에서,에서/JKB/0\n"},
    {"compound", "학교도서관,도서관/N/0\n"},
    {"went", "갔,가/V/3\n"},
    {"went_twice", "갔,가/V/3,가/A/3\n"},
    {"ending", "갔다,/E/0\n"},
    {"ending_bad_number", "갔다,/E,/F/0\n"},
    {"bare_ending", "다,/E/0\n"},
    {"syllable_noun", "가,가/N/0,가/N/3\n"},
    {"ending_from_noun", "가다,/E/0\n"},
    {"empty_word", ",/Z/0\nabc,abc/N/0\n"},
};

// Fixture with two scratch directories: one holds the list files, the other is handed to the
// builder as its work directory. Keeping them apart lets a test check that the work directory is
// empty after a build.
class KoreanMdicTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }

    // Writes the list on demand under a path made from its name. The same name gives the same
    // path, which is how a test makes the builder meet one path at several places. A name missing
    // from kLists throws from at().
    std::string list_path(const std::string &name) { return dir_.write(name + ".txt", kLists.at(name)); }

    // The outer vector is the groups, the inner one the dictionaries chained within a group, in
    // walking order. The caller frees the result with free_korean_mdic.
    korean_mdic *build(const std::vector<std::vector<std::string>> &groups)
    {
        // Sized by the number of groups before filling, so a group with no names keeps its place
        // as an empty group.
        std::vector<std::vector<std::string>> paths(groups.size());
        for (size_t g = 0; g < groups.size(); g++)
            for (const std::string &name : groups[g])
                paths[g].push_back(list_path(name));
        return mdic_o_levels_test::korean_of_paths(paths, work_.path().c_str());
    }

    qv_test::ScratchDir dir_;
    qv_test::ScratchDir work_;
};

// Overload beside the imported one: &d->head is a pointer to the common head, so the inner call
// resolves to the support version and does not recurse.
std::string answers(const korean_mdic *d, const std::string &word)
{
    return answers(&d->head, word);
}

// One look-up: "want" holds the answers as stem:tag joined by '|' in the order reported, and
// "errors" is the exact number of errors the look-up raises.
struct ChainCase {
    const char *why;
    std::vector<std::vector<std::string>> groups;
    std::string word;
    std::string want;
    size_t errors;
};

TEST_F(KoreanMdicTest, ChainsTheDictionariesOfEachGroup)
{
    // Two traces. In "went", 갔 takes 3 bytes and its item 가/V/3 gives those 3 bytes back, so
    // "ending" meets the whole of 갔다 from its first byte; its empty stem adds nothing and 가:V is
    // reported. For the keys, 학교 + 도서관 is reported as 학교도서관:N but remembered as 도서관 with N, so the
    // second group's 도서관:N counts as a repeat; with the groups swapped, the other form is
    // reported.
    const ChainCase cases[] = {
        {"a group of one dictionary matching the whole word", {{"school"}}, "학교", "학교:N", 0},
        {"a match short of the end reports nothing", {{"school"}}, "학교도", "", 0},
        {"number 3: the ending re-reads the contracted syllable", {{"went", "ending"}}, "갔다", "가:V", 0},
        {"a frame reached twice while pending is walked once (its bad number raised once)",
         {{"went_twice", "ending_bad_number"}}, "갔다", "가:V|가:A", 1},
        {"a final noun of more than 3 bytes after a noun gets the noun in front",
         {{"school", "library"}}, "학교도서관", "학교도서관:N", 0},
        {"a final single syllable after a noun reports nothing", {{"school", "library"}}, "학교관", "", 0},
        {"a final non-noun after a noun reports the compound as a noun", {{"school", "library"}}, "학교에서", "학교:N", 0},
        {"keys leave the prefix out: the compound first hides the plain stem",
         {{"school", "library"}, {"compound"}}, "학교도서관", "학교도서관:N", 0},
        {"keys leave the prefix out: the plain stem first hides the compound",
         {{"compound"}, {"school", "library"}}, "학교도서관", "도서관:N", 0},
        {"a final empty stem with no stem before it reports nothing", {{"bare_ending"}}, "다", "", 0},
        {"the only noun left out before an empty final stem reports nothing",
         {{"syllable_noun", "ending_from_noun"}}, "가다", "", 0},
        {"a line beginning with ',' gives the empty word, which no walk reaches", {{"empty_word"}}, "abc", "abc:N", 0},
    };
    for (const ChainCase &c : cases) {
        SCOPED_TRACE(c.why);
        korean_mdic *d = build(c.groups);
        ASSERT_NE(d, nullptr);
        // Created after the build, so the count below covers the look-up alone.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(answers(d, c.word), c.want);
        EXPECT_EQ(errors.count(), c.errors);
        free_korean_mdic(d);
    }
}

// One info line, the stem:tag pairs expected from it and the number of errors it raises.
struct ItemCase {
    const char *line;
    std::string want;
    size_t errors;
};

TEST_F(KoreanMdicTest, ReadsTheItemsOfAnInfoLine)
{
    // An item is read as stem/tag/number. The key for repeats leaves the number out: 가/V/0 and
    // 가/V/1 give one 가:V.
    const ItemCase cases[] = {
        {"가/V/0,나/N/2", "가:V|나:N", 0},
        {"가/V,나/N/2,다/A", "가:V|나:N", 1},   // missing before ',': kept; last without number: dropped
        {",가/V/1", ":|가:V", 1},                 // a leading ',' starts with an empty item
        {"a/b/c/d/3", "c:d", 0},                  // a further '/' makes the text before it the stem
        {"가/V/0,가/V/1", "가:V", 0},              // one key once
        {"", "", 0},
    };
    // The lines go into one table in case order, so the index of a case is also the number of its
    // info line in the calls below.
    d_strings *infos = init_d_strings(16);
    for (const ItemCase &c : cases)
        d_strings_add_str(infos, c.line);
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(cases[i].line);
        qv_test::ErrorRecorder errors;
        // A new key set for each case: 가 with V occurs in several lines, and a set kept between
        // them would hide the later ones as repeats.
        hash_string *seen = init_hash_string(100, 0);
        d_strings *stems = init_d_strings(8);
        d_strings *tags = init_d_strings(8);
        // The third argument is the number of pairs already stored, and the result is the new
        // total. Starting from 0, n is the number of pairs this line added.
        const uint32_t n = add_match_korean_mdic(stems, tags, 0, i, infos, seen, nullptr);
        EXPECT_EQ(mdic_o_levels_test::joined_pairs(stems, tags, n), cases[i].want);
        EXPECT_EQ(errors.count(), cases[i].errors);
        if (cases[i].errors != 0) {
            EXPECT_EQ(errors.last(), "err: 03425093853");
        }
        free_hash_string(seen);
        rm_d_strings(stems, 0);
        rm_d_strings(tags, 0);
    }
    // A new recorder, key set and lists for the two calls that follow, which share them: the
    // second one continues from the total of the first.
    qv_test::ErrorRecorder errors;
    hash_string *seen = init_hash_string(100, 0);
    d_strings *stems = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    EXPECT_EQ(add_match_korean_mdic(stems, tags, 0, 0, infos, seen, "학교"), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, stems, 1), "학교나");
    EXPECT_EQ(add_match_korean_mdic(stems, tags, 2, 99, infos, seen, nullptr), 2u);
    EXPECT_EQ(errors.last(), "e:2342987349");
    free_hash_string(seen);
    rm_d_strings(stems, 0);
    rm_d_strings(tags, 0);
    rm_d_strings(infos, 0);
}

TEST_F(KoreanMdicTest, AMatchWithoutItsInfoLineIsReported)
{
    korean_mdic *d = build({{"school"}});
    ASSERT_NE(d, nullptr);
    // The group refers to the same table as dic_infos, so both pointers are replaced together.
    // Changing one alone would leave the other pointing at the freed table. The automaton still
    // matches 학교, but its info line is gone.
    rm_d_strings(d->dic_infos[0], 0);
    d->dic_infos[0] = init_d_strings(4);   // no line for word 0
    d->group_infos[0][0] = d->dic_infos[0];
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(answers(d, "학교"), "");
    EXPECT_EQ(errors.last(), "e:2342987349");
    free_korean_mdic(d);
}

// ------------------------------------------------------------------ building

std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, like one without entries. Names come
    // in readdir order, unsorted, which is enough for callers that expect none or one.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST_F(KoreanMdicTest, APathMetAgainSharesItsDictionaryAndTheWorkDirectoryGoes)
{
    // Five places name two paths, so two dictionaries are expected. The checks below compare
    // pointers and numbers, not contents, to show that the places share one object.
    korean_mdic *d = build({{"school", "library"}, {"school"}, {"library", "school"}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_dics, 2u);
    EXPECT_EQ(d->group_ids[1][0], d->group_ids[0][0]);
    EXPECT_EQ(d->group_fsos[2][1], d->group_fsos[0][0]);
    EXPECT_EQ(d->group_infos[2][0], d->group_infos[0][1]);
    EXPECT_EQ(answers(d, "학교"), "학교:N");
    EXPECT_TRUE(entries_of(work_.path()).empty()) << "the private directory is removed";
    free_korean_mdic(d);
}

TEST_F(KoreanMdicTest, BuildsFromARelativePathWithFolders)
{
    // The folder serves both as home of the list and as work directory, so the builder's own files
    // appear beside the list while it runs.
    ASSERT_EQ(mkdir(dir_.at("data").c_str(), 0700), 0);
    dir_.write("data/ko.txt", kLists.at("school"));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working directory belongs to the whole process. It is restored right after the build and
    // before the result is checked, so a failed build does not leave the later tests in the
    // scratch directory.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    d2_strings *paths = init_d2_strings(1);
    set_at_d2_strings(paths, 0, 0, "data/ko.txt");
    dl_tab *sizes = init_dl_tab(1);
    // Group 0 has one dictionary; the sizes tell the builder how many paths to take from each row.
    set_at_dl_tab(sizes, 0, 1);
    korean_mdic *d = build_korean_mdic(paths, sizes, 1, "data");
    ASSERT_EQ(chdir(here), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(answers(d, "학교"), "학교:N");
    // The list itself must survive the clean-up, and nothing else may remain next to it.
    EXPECT_EQ(entries_of(dir_.at("data")), std::vector<std::string>{"ko.txt"});
    free_korean_mdic(d);
    free_d2_strings(paths);
    free_dl_tab(sizes);
}

TEST_F(KoreanMdicTest, AListThatCannotBeReadFailsTheBuild)
{
    // Row 0 names a file that was not written. The failed build has to return null, raise an error
    // and still leave the work directory empty.
    d2_strings *paths = init_d2_strings(1);
    set_at_d2_strings(paths, 0, 0, dir_.at("missing.txt").c_str());
    dl_tab *sizes = init_dl_tab(1);
    set_at_dl_tab(sizes, 0, 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_korean_mdic(paths, sizes, 1, work_.path().c_str()), nullptr);
    EXPECT_GE(errors.count(), 1u);
    EXPECT_TRUE(entries_of(work_.path()).empty());
    free_d2_strings(paths);
    free_dl_tab(sizes);
}

// ------------------------------------------------------------------ files

std::string written(const korean_mdic *d)
{
    // Collects the file body in memory and expects the writer to return 1, its success value.
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_korean_mdic(d, s), 1); });
}

// Words with and without answers: 학교관, for example, finds nothing through "school" and "library".
// Comparing two dictionaries over them therefore covers misses as well as hits.
const char *const kProbes[] = {"학교", "학교도서관", "학교관", "학교에서", "갔다", "도서관"};

TEST_F(KoreanMdicTest, WritesAndReadsBackEveryGroup)
{
    // "library" is in the first and third groups, so the file has to say that two places use one
    // dictionary.
    korean_mdic *d = build({{"school", "library"}, {"went", "ending"}, {"library"}});
    ASSERT_NE(d, nullptr);
    const std::string bytes = written(d);
    korean_mdic *back = qv_test::read_from_bytes(bytes, fread_korean_mdic);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_dics, d->nb_dics);
    EXPECT_EQ(back->group_fsos[2][0], back->group_fsos[0][1]) << "a shared dictionary is read once";
    for (const char *word : kProbes)
        EXPECT_EQ(answers(back, word), answers(d, word)) << word;
    // Writing the dictionary read back must give the same bytes, which also covers the order and
    // numbering of the dictionaries, not just their answers.
    EXPECT_EQ(written(back), bytes);
    free_korean_mdic(back);
    free_korean_mdic(d);
}

TEST_F(KoreanMdicTest, EveryCutAndEveryForeignDictionaryNumberIsRefused)
{
    korean_mdic *d = build({{"school", "library"}});
    ASSERT_NE(d, nullptr);
    const std::string bytes = written(d);
    mdic_o_levels_test::expect_every_cut_refused(bytes, fread_korean_mdic, free_korean_mdic);
    // Created after the cuts, so the errors they raise are not mixed with those of the forged
    // numbers.
    qv_test::ErrorRecorder errors;
    // The last word is the second group position's dictionary number.
    for (int32_t number : {2, -1, 100000000}) {
        // Two dictionaries give the valid numbers 0 and 1. The values tried are the first one past
        // the end, a negative one and one far outside; each replaces the last 4 bytes of an
        // otherwise intact body.
        std::string forged = bytes;
        forged.replace(forged.size() - 4, 4, qv_test::le32(number));
        // Cleared on each pass, so last() cannot return the message of the previous number.
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(forged, fread_korean_mdic), nullptr);
        // rfind from position 0 compares the start of the message only, leaving the number after
        // it free.
        EXPECT_EQ(errors.last().rfind("Corrupt Korean dictionary: dictionary number ", 0), 0u) << errors.last();
    }
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(0) + qv_test::le32(2000000000) + qv_test::le32(0), fread_korean_mdic),
              nullptr);
    free_korean_mdic(d);
}

TEST_F(KoreanMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    korean_mdic *d = build({{"school", "library"}, {"went"}});
    ASSERT_NE(d, nullptr);
    // The same dictionary serves each attempt, so a write that fails must leave it usable for the
    // next.
    qv_test::run_write_failure_loop([&](FILE *s) { return fwrite_korean_mdic(d, s) == 1; });
    free_korean_mdic(d);
}

TEST_F(KoreanMdicTest, ReachedThroughTheDispatchAndAWrappingDictionary)
{
    // The two words take different ways through the chain: in 학교도서관 the final noun is joined to
    // 학교, while in 학교에서 the final part is no noun and 학교 is reported alone.
    korean_mdic *d = build({{"school", "library"}});
    ASSERT_NE(d, nullptr);
    mdic_o_levels_test::expect_reached_through_dispatch(&d->head, MDIC_O_KOREAN, "학교도서관", "학교도서관:N", "학교에서",
                                                        "학교:N");
    free_korean_mdic(d);
}

// ------------------------------------------------------------------ memory images

TEST_F(KoreanMdicTest, AnImageMovedElsewhereAnswersAlike)
{
    // The empty fourth group checks that a group without dictionaries can be stored and relocated,
    // and the repeated "library" does the same for a shared one.
    korean_mdic *d = build({{"school", "library"}, {"went", "ending"}, {"library"}, {}});
    ASSERT_NE(d, nullptr);
    mdic_o_levels_test::expect_moved_image_answers_alike(&d->head, {std::begin(kProbes), std::end(kProbes)});
    free_korean_mdic(d);
}

TEST_F(KoreanMdicTest, AnImageStoresEveryPlaceOfItsGroups)
{
    korean_mdic *d = build({{"school", "library"}, {"library"}});
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nb_dics, 2u);
    const uint64_t size = mem_korean_mdic(d);
    ASSERT_GT(size, 0u);
    // Words of 8 bytes give the block the alignment its pointers need. The extra word covers a
    // size that is not a multiple of 8: 20 bytes need 3 words, where 20 / 8 gives 2.
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_korean_mdic(block.data(), d), size);
    // The image stores its pointers as addresses within this block, so subtracting the start of
    // the block turns one into an offset.
    const auto offset_of = [&](const void *stored) {
        return reinterpret_cast<uintptr_t>(stored) - reinterpret_cast<uintptr_t>(block.data());
    };
    // The record, then its parts in this order, each inside the image.
    const auto *image = reinterpret_cast<const korean_mdic *>(block.data());
    const void *parts[] = {image->group_sizes, image->group_fsos, image->group_infos,
                           image->group_ids,   image->dic_fsos,   image->dic_infos};
    // The record itself sits at offset 0, so the strict comparison also rejects a first part
    // placed on top of it.
    uintptr_t previous = 0;
    for (const void *part : parts) {
        ASSERT_NE(part, nullptr);
        EXPECT_GT(offset_of(part), previous);
        EXPECT_LT(offset_of(part), size);
        previous = offset_of(part);
    }

    // "library" sits at two places: each relocates into an automaton and a table of its own.
    std::vector<uint64_t> moved(block);
    // The copied bytes still hold addresses of the first block; the extent gives the relocation
    // the old and new places and the size.
    const image_extent extent = qv_test::extent_between(block.data(), moved.data(), size);
    korean_mdic *r = offset_pointers_korean_mdic(reinterpret_cast<const korean_mdic *>(moved.data()), &extent);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->group_fsos[0][1], r->group_fsos[1][0]);
    // Unlike a built dictionary, where the places share pointers, a relocated one has an object at
    // each place, distinct even from the entry in dic_fsos that the place's number selects.
    EXPECT_NE(r->group_fsos[1][0], r->dic_fsos[r->group_ids[1][0]]);
    EXPECT_NE(r->group_infos[0][1], r->group_infos[1][0]);
    for (const char *word : kProbes)
        EXPECT_EQ(answers(r, word), answers(d, word)) << word;
    free_korean_mdic(r);

    // A group id that names no dictionary is refused.
    std::vector<uint64_t> damaged(block);
    uint64_t ids_of_group_1 = 0;
    // group_ids is an array of 8-byte pointers, so 8 bytes on lies the pointer to the ids of group
    // 1. It holds an address in the first block, which is turned into an offset to reach the same
    // id in the damaged copy. With two dictionaries, the 2 written there is the first number out
    // of range.
    memcpy(&ids_of_group_1, reinterpret_cast<const char *>(block.data()) + offset_of(image->group_ids) + 8, 8);
    const uint32_t past = d->nb_dics;
    memcpy(reinterpret_cast<char *>(damaged.data()) + offset_of(reinterpret_cast<const void *>(ids_of_group_1)), &past, 4);
    qv_test::ErrorRecorder errors;
    const image_extent bad = qv_test::extent_between(block.data(), damaged.data(), size);
    EXPECT_EQ(offset_pointers_korean_mdic(reinterpret_cast<const korean_mdic *>(damaged.data()), &bad), nullptr);
    EXPECT_EQ(errors.count(), 1u);
    free_korean_mdic(d);
}

// The image functions of this type, bundled so that the shared file-image checks below can run on
// it.
const mdic_o_levels_test::image_calls<korean_mdic> kImageCalls = {
    serialize_to_file_korean_mdic, create_mmapfile_direct_korean_mdic, offset_pointers_korean_mdic, free_korean_mdic};

TEST_F(KoreanMdicTest, AnImageWrittenToAFileRelocatesAndDamageIsRefused)
{
    korean_mdic *d = build({{"school", "library"}, {"library"}});
    ASSERT_NE(d, nullptr);
    // A stored dictionary number is checked against the dictionaries.
    mdic_o_levels_test::expect_file_image_relocates_and_damage_is_refused(
        d, kImageCalls, dir_.at("image"), "학교도서관", "학교도서관:N", {std::begin(kProbes), std::end(kProbes)});
    free_korean_mdic(d);
}

TEST_F(KoreanMdicTest, AFileImageCutShortIsReportedAndRemoved)
{
    // The file holds a real image of two chained dictionaries, so the cut falls in stored data and
    // not in an empty file.
    korean_mdic *d = build({{"school", "library"}});
    ASSERT_NE(d, nullptr);
    mdic_o_levels_test::expect_cut_file_image_removed(d, kImageCalls, dir_.at("cut"));
    free_korean_mdic(d);
}

}   // namespace
