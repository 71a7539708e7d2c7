// Memory images of query spellers and their contexts: the in-memory and direct images agree,
// an image moved to another address or mapped from a file (twice) spells queries like the
// loaded speller, absent parts leave no section, damaged images are refused, the writers
// survive failing streams, a shared segment serves a speller, and a text configuration
// maps a ".sqs" image.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string_io.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/rspeller/rspeller_image.h"
#include "zedaziz/tests/moved_image_support.h"
#include "zedaziz/tests/query_speller_image_support.h"
#include "zedaziz/tests/query_speller_test_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using qs_image_test::answers;

// The errors a damaged image may raise: the corruption error, or a part's own refusal of
// a kind tag it does not know.
bool is_refusal(const std::string &text)
{
    // The whole text is compared, line end included where there is one, so a part that gains a new
    // refusal message needs it added here, or the damage test will not count it as a refusal.
    return text == "memory image: corrupt image\n" || text == "Unrecognized tokenizer type -- cannot offset pointers" ||
           text == "Unknown subobject type\n";
}

std::string direct_image(const query_speller *qs)
{
    // The result is the bytes of the file, with places counted from the start of the image and not
    // as addresses.
    return moved_image_test::direct_image(qs, serialize_to_file_query_speller);
}

// Copies the word out because the bytes of a string need not be aligned for a 64-bit read. The
// caller keeps at + 8 within the image.
uint64_t word_at(const std::string &image, uint64_t at)
{
    uint64_t word = 0;
    memcpy(&word, image.data() + at, 8);
    return word;
}

// The English query speller with every section, and one without the optional ones, made once.
class QuerySpellerImageTest : public testing::Test {
  protected:
    // Building the spellers and their answers is done once for the suite. The kinds are registered
    // first, and both pointers are checked before answers() uses full_.
    static void SetUpTestSuite()
    {
        register_speller_test_kinds();
        dir_ = new ScratchDir();
        full_ = qs_image_test::english_query_speller(*dir_, true);
        plain_ = qs_image_test::english_query_speller(*dir_, false);
        ASSERT_NE(full_, nullptr);
        ASSERT_NE(plain_, nullptr);
        // Taken from the loaded speller before an image of it exists, so it is the measure for the
        // mapped, moved and shared ones.
        want_ = answers(full_);
    }
    static void TearDownTestSuite()
    {
        rm_query_speller(full_, 0);
        rm_query_speller(plain_, 0);
        // Cleared so that no pointer to a released speller stays behind; the next set-up fills
        // them again if the suite is repeated.
        full_ = plain_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // These are shared by the suite's tests. A test that changed full_ would make want_ wrong for
    // the tests after it.
    static ScratchDir *dir_;
    static query_speller *full_;
    static query_speller *plain_;
    static std::vector<std::string> want_;
};
ScratchDir *QuerySpellerImageTest::dir_ = nullptr;
query_speller *QuerySpellerImageTest::full_ = nullptr;
query_speller *QuerySpellerImageTest::plain_ = nullptr;
std::vector<std::string> QuerySpellerImageTest::want_;

TEST_F(QuerySpellerImageTest, TheFixtureCorrectsUnderBothKeys)
{
    // The answers under "en" come first, then the same queries under "fr". With 7 queries that
    // makes 14 lines, and want_[7] is the first query under "fr".
    ASSERT_EQ(want_.size(), 2 * qs_image_test::queries().size());
    // The numbers are where the incorrect words start: "activ" at 0 and "anglr" at 6, after five
    // letters and a space. "acid" is correct and is not listed. Without real corrections here,
    // equal answers in the other tests would prove little.
    EXPECT_EQ(want_[0], "en: activ anglr acid -> 0>actor 6>angler = actor angler acid");
    // Finding "-> 0>" also shows that the key was accepted, as answers() would otherwise put " (no
    // key)" in between.
    EXPECT_NE(want_[qs_image_test::queries().size()].find("fr: activ anglr acid -> 0>"), std::string::npos)
        << want_[qs_image_test::queries().size()];
}

TEST_F(QuerySpellerImageTest, AnImageInMemoryEqualsTheOneWrittenDirectly)
{
    const uint64_t size = mem_query_speller(full_);
    ASSERT_GT(size, sizeof(query_speller));
    // The comparison below goes in steps of 8 bytes, so a size that is no multiple of 8 would read
    // past the end.
    EXPECT_EQ(size % 8, 0u);
    // Places in a buffer image are addresses; they are turned into offsets here so that they can
    // be compared with those of the file.
    const std::string buffer = qv_test::buffer_image_as_offsets(full_, mem_query_speller, serialize_query_speller);
    const std::string file = direct_image(full_);
    ASSERT_EQ(buffer.size(), size);
    ASSERT_EQ(file.size(), size);
    // Word for word, but for the own-address word of each nested top record: where it was
    // built in memory, 0 in a file written directly.
    for (uint64_t at = 0; at < size; at += 8) {
        const uint64_t a = word_at(buffer, at), b = word_at(file, at);
        if (a != b) {
            // The own-address word is the second word of its record, so it holds at - 8. A nested
            // record at 512, say, has 512 in its word at 520 of the buffer image and 0 there in
            // the file. The test for at >= 8 keeps the unsigned subtraction from wrapping at the
            // first word.
            EXPECT_TRUE(b == 0 && at >= 8 && a == at - 8) << "word at " << at;
        }
    }
    // The special spellers' places come first, right after the record.
    EXPECT_EQ(word_at(file, offsetof(query_speller, special)), amem_size(sizeof(query_speller)));
    // The case map is not put in the image: its word is 0, and a speller rebuilt from the image
    // has a null case_map.
    EXPECT_EQ(word_at(file, offsetof(query_speller, case_map)), 0u);
}

TEST_F(QuerySpellerImageTest, MovedToAnotherAddressItSpellsLikeTheLoadedSpeller)
{
    // The order of the functions matters, as the helper picks them by position: size, write to
    // memory, undo, rebuild at an address, release.
    const moved_image_test::image_ops<query_speller> ops = {mem_query_speller, serialize_query_speller,
                                                            deserialize_query_speller, offset_pointers_query_speller,
                                                            rm_offset_query_speller};
    // The check given last runs on the rebuilt speller: it carries the mapped owner mark and has
    // no case map, and its answers must still equal want_.
    moved_image_test::expect_moved_image_answers_alike(
        full_, ops, [](const query_speller *qs) { return answers(qs); }, want_, [](const query_speller *qs) {
            EXPECT_EQ(qs->owner, QUERY_SPELLER_MAPPED_OWNER);
            EXPECT_EQ(qs->case_map, nullptr);
        });
}

TEST_F(QuerySpellerImageTest, FilesOfBothWritersMapAndOneFileMapsTwice)
{
    const std::string buffered = dir_->at("buffered.sqs"), direct = dir_->at("direct.sqs");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_query_speller(full_, buffered.c_str(), &size), 1);
    EXPECT_EQ(size, mem_query_speller(full_));
    ASSERT_EQ(create_mmapfile_direct_query_speller(full_, direct.c_str()), 1);
    // The size reported by the buffered writer is also expected of the direct file, as both
    // writers give images of one length.
    for (const std::string &path : {buffered, direct}) {
        SCOPED_TRACE(path);
        query_speller *first = get_mmap_query_speller(path.c_str());
        query_speller *second = get_mmap_query_speller(path.c_str());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Mapping one file twice gives two separate mappings, so releasing the first must leave
        // the second whole.
        EXPECT_NE(first->image_map, second->image_map);
        EXPECT_EQ(first->image_length, size);
        EXPECT_EQ(answers(first), want_);
        EXPECT_EQ(answers(second), want_);
        free_mmap_query_speller(first);
        EXPECT_EQ(answers(second), want_);   // each mapping stands alone
        rm_query_speller(second, 0);          // a mapped speller goes with its mapping
    }
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    query_speller *qs = get_mmap_query_speller_with_plmr(direct.c_str(), region);
    ASSERT_NE(qs, nullptr);
    // The region belongs to the caller, so the speller has no pool of its own to give back. That
    // is why the speller is released first and the region after it.
    EXPECT_EQ(qs->image_pool, nullptr);
    EXPECT_EQ(answers(qs), want_);
    free_mmap_query_speller(qs);
    free_plmr(region);
}

TEST_F(QuerySpellerImageTest, AbsentPartsHaveNoSection)
{
    // These hold the test to its premise: if the plain speller gained one of the parts, the zero
    // words expected below would be wrong.
    ASSERT_EQ(plain_->default_context, nullptr);
    ASSERT_EQ(plain_->nb_rspellers, 0u);
    ASSERT_EQ(plain_->map, nullptr);
    const std::string image = direct_image(plain_);
    ASSERT_EQ(image.size(), mem_query_speller(plain_));
    // An absent part is a 0 in the record's word for it, which comes back as a null pointer when
    // the image is rebuilt.
    for (uint64_t at : {offsetof(query_speller, default_context), offsetof(query_speller, keys),
                        offsetof(query_speller, rspellers), offsetof(query_speller, map)})
        EXPECT_EQ(word_at(image, at), 0u) << at;
    // The full speller's image is the plain one's and its extra sections.
    const uint64_t extra = mem_query_speller_context(full_->default_context) + mem_hash_string(full_->keys) + 8 +
                           mem_rspeller(full_->rspellers[0]);
    EXPECT_EQ(mem_query_speller(full_), image.size() + extra);
    // Copying into 64-bit words gives the image the alignment its records need. The vector has to
    // outlive qs, which uses the image in place.
    std::vector<uint64_t> copy(image.size() / 8);
    memcpy(copy.data(), image.data(), image.size());
    // The null base says that the places in the image count from 0, so they are moved by the
    // address of the copy.
    const image_extent extent = qv_test::extent_between(nullptr, copy.data(), image.size());
    query_speller *qs = offset_pointers_query_speller(reinterpret_cast<const query_speller *>(copy.data()), &extent);
    ASSERT_NE(qs, nullptr);
    EXPECT_EQ(qs->default_context, nullptr);
    EXPECT_EQ(qs->rspellers, nullptr);
    EXPECT_EQ(answers(qs), answers(plain_));
    rm_offset_query_speller(qs);
}

TEST_F(QuerySpellerImageTest, MappingWritingAndGrowingErrorsHaveTheirMessages)
{
    ErrorRecorder errors;
    moved_image_test::expect_open_and_write_errors<query_speller>(
        errors, *dir_, ".sqs", full_,
        {get_mmap_query_speller, create_mmapfile_query_speller, create_mmapfile_direct_query_speller});
    const std::string whole = direct_image(full_);
    // The cuts leave the bare record, whose sections are then out of reach, a third of the image,
    // and all but its last word. Each must be noticed from the length alone, as the bytes that
    // remain are good.
    for (uint64_t cut : {uint64_t{sizeof(query_speller)}, whole.size() / 3, whole.size() - 8}) {
        const std::string path = dir_->write("cut.sqs", whole.substr(0, cut));
        EXPECT_EQ(get_mmap_query_speller(path.c_str()), nullptr) << cut;
        EXPECT_EQ(errors.last(), path + ": corrupt image\n");
    }

    // A record that was not mapped is refused and left alone; a rebuilt one takes no keys.
    std::vector<uint64_t> image;
    // The helper puts the image into the vector and returns a speller rebuilt from it, so the
    // vector must live until rm_offset_query_speller is done.
    query_speller *qs = moved_image_test::expect_unmapped_release_refused<query_speller>(
        errors, full_,
        {mem_query_speller, serialize_query_speller, deserialize_query_speller, offset_pointers_query_speller,
         rm_offset_query_speller},
        free_mmap_query_speller, image);
    ASSERT_NE(qs, nullptr);
    // A part already in the speller is offered as the new one. As the call is refused and takes
    // nothing, there is nothing extra to release.
    EXPECT_EQ(add_key_rspeller_query_speller(qs, "de", qs->rspellers[0]), 0);
    EXPECT_EQ(errors.last(), "A query speller rebuilt from an image takes no more keys.\n");
    EXPECT_EQ(add_key_speller_query_speller(qs, "de", qs->special[0]), 0);
    EXPECT_EQ(qs->nb_rspellers, 1u);
    EXPECT_EQ(answers(qs), want_);
    rm_offset_query_speller(qs);

    // A missing special speller leaves no image.
    query_speller *holed = init_query_speller();
    ASSERT_EQ(allocate_special_query_speller(holed, 1), 1);
    // The count now claims a special speller whose place was allocated but not filled. A size of 0
    // is the sign of failure, and the message says what is missing.
    holed->nb_special = 1;
    EXPECT_EQ(mem_query_speller(holed), 0u);
    EXPECT_NE(errors.last().find("missing special"), std::string::npos) << errors.last();
    rm_query_speller(holed, 0);
}

TEST_F(QuerySpellerImageTest, AContextImageCarriesItsTablesAndCopiesAlike)
{
    const query_speller_context *c = full_->default_context;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->nb_languages, 2u);
    const uint64_t size = mem_query_speller_context(c);
    // The active list is counted by its room, not by the entries in use, so a context with a
    // larger room has a larger image.
    EXPECT_EQ(size, amem_size(sizeof(query_speller_context)) + mem_dl_tab(c->languages) +
                        amem_size(4 * uint64_t{c->active_room}) + 24);
    std::vector<uint64_t> image(size / 8, 0);
    ASSERT_EQ(serialize_query_speller_context(image.data(), c), size);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(serialize_to_file_query_speller_context(file, c), size);
    p_fclose(file);
    // Built in memory: its places are addresses in the buffer.
    const image_extent at_home = image_extent_of(image.data(), size, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    query_speller_context *moved = offset_pointers_query_speller_context(
        reinterpret_cast<const query_speller_context *>(image.data()), &at_home);
    ASSERT_NE(moved, nullptr);
    // An owner of -1 marks a context rebuilt from an image.
    EXPECT_EQ(moved->owner, -1);
    EXPECT_EQ(moved->blocking[static_cast<unsigned char>('#')], c->blocking[static_cast<unsigned char>('#')]);
    query_speller_context *copy = init_query_speller_context();
    // The copy is an ordinary context with tables of its own, so it is released in the usual way
    // and apart from the rebuilt one.
    ASSERT_EQ(cp_query_speller_context(copy, moved), 1);
    EXPECT_EQ(copy->nb_languages, 2u);
    EXPECT_EQ(get_at_dl_tab(copy->languages, 1), get_at_dl_tab(c->languages, 1));
    EXPECT_EQ(copy->min_word_length, c->min_word_length);
    rm_query_speller_context(copy, 0);
    rm_offset_query_speller_context(moved);
    // Rebuilt from a region or the heap, the ordinary release gives back only what it may.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    // With a region the rebuilt parts come from it, and with null from the heap. The same release
    // call has to suit both, and the region is freed only after the loop.
    for (plmr *pool : {region, static_cast<plmr *>(nullptr)}) {
        moved = offset_pointers_query_speller_context_with_plmr(
            reinterpret_cast<const query_speller_context *>(image.data()), &at_home, pool);
        ASSERT_NE(moved, nullptr);
        rm_query_speller_context(moved, 0);
    }
    free_plmr(region);

    // An active list without its end mark is a damaged image.
    auto *record = reinterpret_cast<query_speller_context *>(image.data());
    // The image was built in memory, so the word for the list is already an address in the buffer
    // and can be used as a pointer.
    int32_t *active = reinterpret_cast<int32_t *>(reinterpret_cast<uintptr_t>(record->active));
    // The whole room is filled, not just the entries in use, because an end mark left further on
    // would still close the list. With 7 in each entry, a scan for the mark would run out of the
    // room.
    for (uint32_t i = 0; i < record->active_room; i++)
        active[i] = 7;
    ErrorRecorder errors;
    EXPECT_EQ(offset_pointers_query_speller_context(record, &at_home), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

TEST_F(QuerySpellerImageTest, SharedMemoryServesASpeller)
{
    const moved_image_test::segment_ops<query_speller> ops = {mem_query_speller, share_mem_query_speller,
                                                              get_shmem_query_speller, free_shmem_query_speller};
    // The answers from the segment are held against want_, so the sharing and the reading back are
    // both tested by what the speller does.
    moved_image_test::expect_shared_segment_answers_alike(
        full_, ops, 0x51530000, [](const query_speller *qs) { return answers(qs); }, want_, [](int) {});
}

TEST_F(QuerySpellerImageTest, ATextConfigurationMapsAnImage)
{
    const std::string image = dir_->at("en.sqs");
    ASSERT_EQ(create_mmapfile_query_speller(full_, image.c_str(), nullptr), 1);
    struct Case {
        std::string text;
        bool loads;
        const char *error;   // a part of an error raised ("" for none)
    };
    // A BINDATA line alone gives a speller. A key line after it makes the whole load fail, even
    // though the part it names is good, because a speller rebuilt from an image takes no keys.
    const Case cases[] = {
        {"BINDATA=en.sqs\n", true, ""},
        {"BINDATA=en.sqs\nde: en.ts\n", false, "A query speller rebuilt from an image takes no more keys.\n"},
        {"BINDATA=en.sqs\nde: en.srs\n", false, "A query speller rebuilt from an image takes no more keys.\n"},
        {"BINDATA=cut.sqs\n", false, "corrupt image"},
    };
    dir_->write("cut.sqs", qv_test::bytes_of_file(image).substr(0, 1024));
    // Both files named in the key lines really exist, so the error raised is the refusal of the
    // key and not that of a missing file. They lie beside the configuration, which names them
    // without a directory.
    qs_test::write_thread_speller_file(*dir_, "en.ts");
    ASSERT_EQ(create_mmapfile_rspeller(full_->rspellers[0], dir_->at("en.srs").c_str(), nullptr), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ErrorRecorder errors;
        const std::string config = dir_->write("speller.cfg", c.text);
        query_speller *qs = load_txt_query_speller(config.c_str());
        EXPECT_EQ(qs != nullptr, c.loads) << errors.last();
        if (*c.error != '\0') {
            // The text is looked for among all errors of the case, since a failed load may raise
            // others after it.
            EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
        } else {
            EXPECT_EQ(errors.count(), 0u) << errors.last();   // its keyed spellers are the main dictionary
        }
        if (qs != nullptr) {
            EXPECT_EQ(qs->owner, QUERY_SPELLER_MAPPED_OWNER);
            EXPECT_EQ(answers(qs), want_);
        }
        // After a failed load qs is null, so its owner is read only when there is a speller.
        rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
    }
}

// A small query speller: the tiny parts, two special spellers with both triggers, a context.
query_speller *small_query_speller()
{
    query_speller_context *c = init_query_speller_context();
    // An expectation and not an assertion, because the fatal kind returns without a value and
    // cannot stand in a function that returns a pointer.
    EXPECT_NE(c, nullptr);
    return qs_test::assembled(2, false, c);   // the speller takes the context
}

TEST(QuerySpellerImageDamage, DamagedImagesAreRefusedOrSafe)
{
    // This test is outside the fixture, whose set-up does not run for it, so it registers the
    // kinds itself.
    register_speller_test_kinds();
    query_speller *small = small_query_speller();
    ASSERT_NE(small, nullptr);
    const std::string image = direct_image(small);
    // The image is now plain bytes and needs nothing from the speller it came from.
    rm_query_speller(small, 0);
    ASSERT_GT(image.size(), sizeof(query_speller));
    ErrorRecorder errors;
    int survived = 0;
    // Each word of the first 1024 bytes is tried, where the record and its arrays lie, and about
    // 300 places in the rest. If 24000 bytes follow, the step is 24000 / 300 + 1 = 81, rounded by
    // amem_size. At each place a word is changed in up to five ways, the last setting it to zero.
    qs_image_test::for_some_damaged_images(image, 1024, 300, [&](const void *copy, const image_extent &extent, bool cut) {
        // A damaged copy may be refused with one of the known errors or be accepted, and an
        // accepted one must still answer queries without harm, whatever the answers are.
        moved_image_test::expect_damaged_copy_refused_or_safe<query_speller>(
            errors, copy, extent, cut, offset_pointers_query_speller, rm_offset_query_speller, is_refusal,
            [](const query_speller *x) { return answers(x); }, survived);
    });
    // Some changes touch nothing the rebuild depends on. If no copy survived, a reader that
    // refuses all images would pass this test unnoticed.
    EXPECT_GT(survived, 0);
}

TEST(QuerySpellerImageWriters, TheWritersSurviveEveryFailingWrite)
{
    register_speller_test_kinds();
    query_speller *qs = small_query_speller();
    ASSERT_NE(qs, nullptr);
    // The loop hands back the bytes of the write that succeeded, and their number must match the
    // size computed beforehand.
    const std::string direct = qv_test::run_file_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_query_speller(file, qs) != 0; }, 512);
    EXPECT_EQ(direct.size(), mem_query_speller(qs));
    const std::string buffered = qv_test::run_write_failure_loop(
        [&](FILE *file) { return write_mmapfile_query_speller(qs, file, nullptr) != 0; }, 512);
    EXPECT_EQ(buffered.size(), mem_query_speller(qs));
    // The context's writer is run alone too, so that its failures are seen apart from those of the
    // speller around it.
    qv_test::run_file_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_query_speller_context(file, qs->default_context) != 0; });
    rm_query_speller(qs, 0);
}

}  // namespace
