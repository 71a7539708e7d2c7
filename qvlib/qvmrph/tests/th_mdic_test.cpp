// The Thai word dictionary: the builder on a small list of Thai words, whole-word look-ups,
// the dispatch through mdic_o and a wrapping mdic of version 11, the file body and its
// damaged forms, the writer on failing streams, and the memory images relocated elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/th_mdic.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using pairs = std::vector<std::pair<std::string, std::string>>;

// Thai words: "cat", "cats" is not a word here, "eat", "water".
const std::string kCat = "\xE0\xB9\x81\xE0\xB8\xA1\xE0\xB8\xA7";          // แมว
const std::string kEat = "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99";          // กิน
const std::string kWater = "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3";        // น้ำ
// This word begins with the 9 bytes of kEat, so the dictionary holds a word that is also the start
// of a longer one, and neither may be answered for the other.
const std::string kEatRice = kEat + "\xE0\xB8\x82\xE0\xB9\x89\xE0\xB8\xB2\xE0\xB8\xA7";   // กินข้าว

// Collects the analyses of a word as root and tag pairs, in the dictionary's order. The two lists
// run in parallel, so index i in both belongs to one analysis. An empty result means that the word
// is not listed. The dispatch route goes through the general type and must give the same pairs.
pairs roots_of(const std::string &word, const th_mdic *d, bool through_dispatch = false)
{
    d_strings *roots = init_d_strings(4);
    d_strings *tags = init_d_strings(4);
    const uint32_t n = through_dispatch
                           ? get_roots_mdic_o(roots, tags, word.c_str(), reinterpret_cast<const mdic_o *>(d))
                           : get_roots_th_mdic(roots, tags, word.c_str(), d);
    pairs out;
    d_string *buffer = init_d_string(16);
    for (uint32_t i = 0; i < n; i++) {
        // The root is copied out first because the same buffer receives the tag on the next line.
        std::string root = get_at_d_strings(buffer, roots, i);
        out.emplace_back(root, get_at_d_strings(buffer, tags, i));
    }
    free_d_string(buffer);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    return out;
}

class ThMdicTest : public testing::Test {
  protected:
    // The kinds are registered once for the whole suite, before the first dictionary is built.
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }

    ScratchDir dir;

    // Each line is a word, then a comma and its root:tag analyses, also separated by commas. The
    // caller frees the dictionary.
    th_mdic *build(const std::string &lines)
    {
        const std::string tmp = dir.at("tmp");
        mkdir(tmp.c_str(), 0700);
        const std::string list = dir.write("th.txt", lines);
        th_mdic *d = build_th_mdic(list.c_str(), tmp.c_str());
        // rmdir succeeds only on an empty directory, so this also proves that the builder removed
        // its working files.
        EXPECT_EQ(rmdir(tmp.c_str()), 0) << "the working directory was left behind";
        return d;
    }
    // The lines are out of order on purpose: those for kEat are scattered and one for kCat appears
    // twice. The seven lines must come out as four words with six analyses, which needs sorting,
    // grouping and dropping duplicates.
    th_mdic *sample()
    {
        return build(kWater + "," + kWater + ":N\n" + kEat + ",z:V\n" + kCat + ",c:N\n" + kEat + ",a:V\n" + kEat +
                     ",m:N\n" + kCat + ",c:N\n" + kEatRice + ",r:V\n");
    }
};

// Gives the body alone, without the type word that the dispatching writer puts in front.
std::string body_of(const th_mdic *d)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(fwrite_th_mdic(d, f), 1); });
}

// Gives null for a body that is refused; the stream is closed in both cases.
th_mdic *read_body(const std::string &bytes)
{
    FILE *stream = qv_test::stream_of(bytes);
    th_mdic *d = fread_th_mdic(stream);
    p_fclose(stream);
    return d;
}

void expect_same_answers(const th_mdic *a, const th_mdic *b)
{
    // The last two are not in the sample, so both sides must also agree on finding nothing.
    for (const std::string &word : {kCat, kEat, kWater, kEatRice, std::string("x"), std::string()})
        EXPECT_EQ(roots_of(word, a), roots_of(word, b));
}

void expect_same_record(const th_mdic *a, const th_mdic *b)
{
    // The counts are asserted before they are used as bounds, so a mismatch ends the comparison
    // instead of indexing past the shorter table.
    ASSERT_EQ(a->nb_entries, b->nb_entries);
    for (uint32_t k = 0; k < a->nb_entries; k++) {
        ASSERT_EQ(a->entry_counts[k], b->entry_counts[k]);
        for (uint32_t i = 0; i < a->entry_counts[k]; i++) {
            EXPECT_EQ(a->entry_roots[k][i], b->entry_roots[k][i]);
            EXPECT_EQ(a->entry_tags[k][i], b->entry_tags[k][i]);
        }
    }
    ASSERT_EQ(a->text_len, b->text_len);
    // The bytes are compared over the stored length, so a zero byte inside the text does not end
    // the comparison early.
    EXPECT_EQ(std::memcmp(a->text->buff, b->text->buff, a->text_len), 0);
    expect_same_answers(a, b);
}

TEST_F(ThMdicTest, WholeWordsOnlyWithAnalysesInSortedOrder)
{
    th_mdic *d = sample();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, MDIC_O_THAI);
    // Three analyses in the order of the sorted lines ("a:V" < "m:N" < "z:V").
    EXPECT_EQ(roots_of(kEat, d), (pairs{{"a", "V"}, {"m", "N"}, {"z", "V"}}));
    // The duplicate line is kept once.
    EXPECT_EQ(roots_of(kCat, d), (pairs{{"c", "N"}}));
    // Here the root is the word itself, spelled out in the list.
    EXPECT_EQ(roots_of(kWater, d), (pairs{{kWater, "N"}}));
    EXPECT_EQ(roots_of(kEatRice, d), (pairs{{"r", "V"}}));
    // A prefix of a word, a word running past one, and nothing at all.
    EXPECT_TRUE(roots_of(kEatRice.substr(0, kEat.size() + 3), d).empty());
    // Three bytes are the first Thai character of the word, so the cut falls on a character
    // boundary.
    EXPECT_TRUE(roots_of(kCat.substr(0, 3), d).empty());
    EXPECT_TRUE(roots_of(kCat + "x", d).empty());
    EXPECT_TRUE(roots_of("", d).empty());
    // Through the dispatch of mdic_o.
    EXPECT_EQ(roots_of(kEat, d, true), roots_of(kEat, d));
    free_th_mdic(d);
}

TEST_F(ThMdicTest, EmptyRootsAndTagsAreReportedAndTheBuildGoesOn)
{
    ErrorRecorder errors;
    // The first line has one analysis without a root and one without a tag, followed by a good
    // line that must still be read.
    th_mdic *d = build(kCat + ",:N,c:\n" + kEat + ",k:V\n");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(errors.any_starts_with("empty root"));
    EXPECT_TRUE(errors.any_starts_with("empty tag"));
    // An empty root is reported but kept as "", while the analysis with the empty tag is dropped.
    EXPECT_EQ(roots_of(kCat, d), (pairs{{"", "N"}}));
    EXPECT_EQ(roots_of(kEat, d), (pairs{{"k", "V"}}));
    free_th_mdic(d);
    EXPECT_EQ(build_th_mdic(dir.at("none").c_str(), dir.path().c_str()), nullptr);
    EXPECT_EQ(build_th_mdic(dir.path().c_str(), dir.path().c_str()), nullptr);   // a folder is no list
}

TEST_F(ThMdicTest, AnMdicOfVersion11CarriesTheDictionary)
{
    th_mdic *d = sample();
    ASSERT_NE(d, nullptr);
    mdic *md = init_mdic_mdic_o(reinterpret_cast<mdic_o *>(d));
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->kind, MDIC_O_THAI);
    // The wrapping mdic takes over the dictionary, so the test must not free it separately.
    EXPECT_EQ(d->use_count, 1u);
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(write_mdic(stream, md), 1);
    // The same stream is used for reading, so it has to go back to its start first.
    rewind(stream);
    mdic *back = read_mdic(stream);
    p_fclose(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, MDIC_O_THAI);
    ASSERT_NE(back->lang_dic, nullptr);
    EXPECT_EQ(back->lang_dic->type, MDIC_O_THAI);
    // The type was checked just above, which makes this cast valid.
    auto *copy = reinterpret_cast<th_mdic *>(back->lang_dic);
    expect_same_record(d, copy);
    EXPECT_EQ(roots_of(kEat, copy, true), (pairs{{"a", "V"}, {"m", "N"}, {"z", "V"}}));
    // The copy owns a dictionary of its own; releasing it leaves the first one usable.
    rm_mdic(back, 0);
    rm_mdic(md, 0);   // frees the dictionary it holds
}

TEST_F(ThMdicTest, AWrittenDictionaryReadsBackAlike)
{
    th_mdic *d = sample();
    ASSERT_NE(d, nullptr);
    const std::string bytes = body_of(d);
    th_mdic *back = read_body(bytes);
    ASSERT_NE(back, nullptr);
    expect_same_record(d, back);
    // Writing the copy again must give the same bytes, so nothing in the body depends on how the
    // dictionary was made.
    EXPECT_EQ(body_of(back), bytes);
    free_th_mdic(back);
    // Through the dispatch with its type word, and by the writer that survives every failure.
    const std::string whole = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(fwrite_mdic_o(reinterpret_cast<mdic_o *>(d), f), 1); });
    // The dispatching writer puts the type in front as a little-endian 32-bit word, here 4. Its
    // length is given because it contains zero bytes.
    EXPECT_EQ(whole, std::string("\4\0\0\0", 4) + bytes);
    // The loop hands back what was finally written, which must match an undisturbed write.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *file) { return fwrite_th_mdic(d, file) == 1; }), bytes);
    free_th_mdic(d);
}

TEST_F(ThMdicTest, DamagedBodiesAreRefused)
{
    th_mdic *d = sample();
    ASSERT_NE(d, nullptr);
    const std::string bytes = body_of(d);
    free_th_mdic(d);
    ErrorRecorder errors;
    std::string wrong = bytes;
    // The body starts with its version, so changing the first byte makes it one the reader does
    // not know.
    wrong[0] = 3;
    EXPECT_EQ(read_body(wrong), nullptr);
    EXPECT_EQ(errors.last(), "can't read this version");
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        // Each shorter length must be refused, from an empty stream up to a body lacking just its
        // last byte.
        EXPECT_EQ(read_body(bytes.substr(0, cut)), nullptr);
    }
    std::string unended = bytes;
    // The length stays right, but the text no longer ends in a zero byte.
    unended.back() = 'x';
    EXPECT_EQ(read_body(unended), nullptr);
}

TEST_F(ThMdicTest, TheShellReleasesItsImageHeaders)
{
    th_mdic *d = sample();
    ASSERT_NE(d, nullptr);
    const uint64_t size = mem_mdic_o(reinterpret_cast<mdic_o *>(d));
    ASSERT_GT(size, 0u);
    // Words of 64 bits keep the image aligned, and the extra one covers a size that is not a
    // multiple of 8.
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_mdic_o(block.data(), reinterpret_cast<mdic_o *>(d)), size);
    // The first round passes no pool and the second a region, so both ways of holding the headers
    // are released.
    for (plmr *pool : {static_cast<plmr *>(nullptr), init_plmr(4096)}) {
        // The image is used where it was written, so the old and new addresses are the same.
        const image_extent extent = qv_test::extent_between(block.data(), block.data(), size);
        mdic_o *r = offset_pointers_mdic_o_with_plmr(block.data(), &extent, pool);
        ASSERT_NE(r, nullptr);
        // The relocated dictionary reads its lists from the block, which must therefore outlive
        // it.
        EXPECT_EQ(roots_of(kEat, reinterpret_cast<th_mdic *>(r), true), roots_of(kEat, d, true));
        rm_offset_mdic_o(r, pool);   // the lists inside the image are never freed
        free_plmr(pool);
    }
    free_th_mdic(d);
}

TEST_F(ThMdicTest, ImagesRelocatedElsewhereAnswerAlike)
{
    th_mdic *d = sample();
    ASSERT_NE(d, nullptr);
    const uint64_t size = mem_mdic_o(reinterpret_cast<mdic_o *>(d));
    ASSERT_GT(size, 0u);
    image_extent extent;
    // The image is written for one place and then used at another, so a pointer that was not
    // adjusted would lead outside the copy. The call also fills in the extent that relocation
    // needs.
    std::vector<uint64_t> moved = seg_test::moved_image(
        size, [d](void *place) { return serialize_mdic_o(place, reinterpret_cast<mdic_o *>(d)); }, &extent);
    th_mdic *image = offset_pointers_th_mdic(moved.data(), &extent);
    ASSERT_NE(image, nullptr);
    expect_same_record(d, image);
    EXPECT_EQ(roots_of(kEat, image, true), (pairs{{"a", "V"}, {"m", "N"}, {"z", "V"}}));
    rm_offset_th_mdic(image, nullptr);
    plmr *region = init_plmr(4096);
    // The same bytes are relocated a second time, so the first pass must have left them unchanged.
    th_mdic *pooled = offset_pointers_th_mdic_with_plmr(moved.data(), &extent, region);
    ASSERT_NE(pooled, nullptr);
    expect_same_record(d, pooled);
    // The release is given the same region that the headers were taken from.
    rm_offset_th_mdic(pooled, region);
    free_plmr(region);

    const std::string path = dir.at("th.image");
    ASSERT_EQ(create_mmapfile_direct_th_mdic(d, path.c_str()), 1);
    const std::string file = qv_test::bytes_of_file(path);
    // The file is copied into 64-bit words because the buffer of a string does not promise their
    // alignment.
    std::vector<uint64_t> words(file.size() / 8);
    std::memcpy(words.data(), file.data(), file.size());
    // A file image is laid out as if it began at address 0, so relocation has to add the full
    // address of the buffer.
    const image_extent at_zero = qv_test::extent_between(nullptr, words.data(), file.size());
    th_mdic *mapped = offset_pointers_th_mdic(words.data(), &at_zero);
    ASSERT_NE(mapped, nullptr);
    expect_same_record(d, mapped);
    rm_offset_th_mdic(mapped, nullptr);
    {
        ErrorRecorder errors;
        qv_test::for_each_damaged_image(file, [&](const void *bytes, const image_extent &damaged, bool cut) {
            th_mdic *r = offset_pointers_th_mdic(bytes, &damaged);
            // A shortened image must be refused. Other damage may be accepted, since a changed
            // text byte can still leave a well-formed record.
            if (cut) {
                EXPECT_EQ(r, nullptr);
            }
            if (r != nullptr)   // what relocation accepts is safe to look up
                for (const std::string &word : {kCat, kEat, kWater, kEatRice})
                    roots_of(word, r);
            // The pointer may be null here, after a refused image.
            rm_offset_th_mdic(r, nullptr);
        });
    }
    const std::string saved = qv_test::run_save_failure_loop(
        [&](const std::string &out) {
            const bool ok = create_mmapfile_direct_th_mdic(d, out.c_str()) == 1;
            if (!ok) {
                // access returns non-zero when the path does not exist, which is what a failed
                // save must leave behind.
                EXPECT_NE(access(out.c_str(), F_OK), 0) << "a partial image was left";
            }
            return ok;
        },
        64);
    // The save that finally succeeds must give the same file as the one made without failures.
    EXPECT_EQ(saved, file);
    free_th_mdic(d);
}

}  // namespace
