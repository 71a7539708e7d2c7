// Thread speller images: the image built in memory and the one written to a file agree,
// absent parts take no room, a thread speller rebuilt at another address (heap, region,
// read-only mapping, shared memory, a ".ss" path) corrects exactly like the loaded one, with
// its accepted words and predefined corrections, and damaged images are refused.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <string>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"
#include "qvcl/classifier.h"
#include "zade/hash_string_io.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"
#include "zedaziz/tests/thread_speller_image_support.h"

using namespace thread_speller_image_test;

namespace {

// A tiny speller with a phase and no checking automaton (its core's state lists must travel)
// and the English speller, shared by the tests; each builds its thread spellers over them.
class ThreadSpellerImageTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        speller_test::register_speller_test_kinds();
        tiny_ = speller_test::make_tiny_speller_with_cheap_phase(false);
        english_ = speller_thread_test::english_speller();
        // The suite keeps a use of its own: each thread speller takes and gives back another.
        for (speller *sp : {tiny_, english_})
            if (sp != nullptr)
                sp->count++;
    }
    static void TearDownTestSuite()
    {
        // Null is passed through when a speller failed to build; the conditional just keeps its
        // owner from being read through a null pointer.
        for (speller *sp : {tiny_, english_})
            rm_speller(sp, sp != nullptr ? sp->owner : 0);
        tiny_ = english_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // spellers without checking them. TearDown still runs, with made_ empty.
        ASSERT_NE(tiny_, nullptr);
        ASSERT_NE(english_, nullptr);
    }
    void TearDown() override
    {
        // Each thread speller is released under the owner it carries. This happens before dir_ is
        // destroyed, as members outlive TearDown.
        for (thread_speller *ts : made_)
            rm_thread_speller(ts, ts->owner);
    }

    // The suite keeps a use of its own.
    thread_speller *full() { return keep(thread_speller_over(tiny_)); }
    thread_speller *english() { return keep(thread_speller_over(english_)); }
    thread_speller *without_speller() { return keep(thread_speller_over(nullptr)); }
    // Hands ts over to the fixture, which releases it in TearDown. A test must not release a
    // thread speller that came through here, while one it gets from a deserializer, a mapping or a
    // segment is its own to release.
    thread_speller *keep(thread_speller *ts)
    {
        EXPECT_NE(ts, nullptr);
        made_.push_back(ts);
        return ts;
    }

    static speller *tiny_;
    static speller *english_;
    std::vector<thread_speller *> made_;
    qv_test::ScratchDir dir_;
};

speller *ThreadSpellerImageTest::tiny_ = nullptr;
speller *ThreadSpellerImageTest::english_ = nullptr;

// Equal images, but that a nested top record built in memory (a classifier) notes its own
// address in its second word, where the file holds 0.
bool same_but_nested_own_addresses(const std::string &buffer, const std::string &file)
{
    // Equal sizes are settled first because the loop below indexes both word lists by the length
    // of one.
    if (buffer.size() != file.size())
        return false;
    const std::vector<uint64_t> a = words_of(buffer), b = words_of(file);
    // A differing word is accepted if the file has 0 there and memory has the byte offset of the
    // word before it. A nested record starting at word 12 lies at byte 96, so its second word, 13,
    // may hold 8 * 12 = 96. The w > 1 test leaves out the top record and keeps w - 1 from wrapping
    // at 0.
    for (size_t w = 0; w < a.size(); w++)
        if (a[w] != b[w] && !(w > 1 && b[w] == 0 && a[w] == 8 * (w - 1))) {
            ADD_FAILURE() << "word " << w << ": " << a[w] << " in memory, " << b[w] << " in the file";
            return false;
        }
    return true;
}

}  // namespace

TEST_F(ThreadSpellerImageTest, TheImageInMemoryAndTheFileImageAreTheSame)
{
    // The record is ten 8-byte words, and the loops below rely on that: words 1 to 4 are the top
    // words and 5 to 9 the offsets of the parts. A field added to the struct stops the build here,
    // so that these indexes get revised too.
    static_assert(sizeof(thread_speller) == 80);
    for (thread_speller *ts : {without_speller(), full(), english()}) {
        SCOPED_TRACE(ts->sp == nullptr ? "without speller" : ts->sp == tiny_ ? "tiny speller" : "English speller");
        const uint64_t size = mem_thread_speller(ts);
        ASSERT_GT(size, sizeof(thread_speller));
        EXPECT_EQ(size % 8, 0u);
        const std::string file = file_image(ts);
        EXPECT_EQ(file.size(), size);
        const std::string buffer = qv_test::buffer_image_as_offsets(ts, mem_thread_speller, serialize_thread_speller);
        EXPECT_TRUE(same_but_nested_own_addresses(buffer, file));
        // The top words are zero in a file; the parts follow the record in their order.
        const std::vector<uint64_t> words = words_of(file);
        for (size_t w = 1; w < 5; w++)
            EXPECT_EQ(words[w], 0u) << w;
        // Lowest offset the next part may have; the first part starts right behind the record, at
        // byte 80.
        uint64_t at = sizeof(thread_speller);
        // Word 5 locates the main speller and word 6 the whitespace speller. Without a main
        // speller the whitespace one moves up and takes offset 80 itself.
        EXPECT_EQ(words[ts->sp != nullptr ? 5 : 6], at);
        for (size_t w = 5; w < 10; w++) {
            // An absent speller is stored as 0, which would fail the lower bound below, so it is
            // checked apart and leaves that bound where it was.
            if (w == 5 && ts->sp == nullptr) {
                EXPECT_EQ(words[w], 0u);
                continue;
            }
            EXPECT_GE(words[w], at) << w;
            // The offsets must rise by at least one word: after a part at 80 the next may not
            // start before 88. Two parts sharing an offset, or stored out of order, fail here.
            at = words[w] + 8;
            EXPECT_LT(words[w], size);
        }
    }
}

TEST_F(ThreadSpellerImageTest, AbsentPartsTakeNoRoom)
{
    thread_speller *all = without_speller();
    // Has a whitespace speller and nothing else, so its image is the record plus a single part.
    thread_speller *bare = keep(init_thread_speller(nullptr, cspeller_test::speller_of(cspeller_test::kWords)));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(mem_thread_speller(bare), sizeof(thread_speller) + amem_size(mem_cspeller(bare->whitespace)));
    // The difference between the two sizes must be exactly the three extra parts. This holds only
    // while thread_speller_over gives a whitespace speller whose image is as large as the one
    // built here from kWords.
    EXPECT_EQ(mem_thread_speller(all), mem_thread_speller(bare) + amem_size(mem_hash_string(all->accepted)) +
                                           amem_size(mem_classifier(all->phrases)) +
                                           amem_size(mem_thsrs_speller(all->thesaurus)));
    const std::vector<uint64_t> words = words_of(file_image(bare));
    EXPECT_EQ(words[5], 0u);
    EXPECT_EQ(words[6], sizeof(thread_speller));
    // Zero can stand for an absent part because offset 0 is the record itself, where no part can
    // start.
    for (size_t w = 7; w < 10; w++)
        EXPECT_EQ(words[w], 0u) << w;
    thread_speller *empty = keep(init_thread_speller(nullptr, nullptr));
    EXPECT_EQ(mem_thread_speller(empty), sizeof(thread_speller));
}

// The accepted words and the predefined corrections are not stored, but the image carries them.
TEST_F(ThreadSpellerImageTest, AnImageMovedElsewhereCorrectsLikeTheLoadedSpeller)
{
    for (thread_speller *ts : {without_speller(), full(), english()}) {
        SCOPED_TRACE(ts->sp == nullptr ? "without speller" : ts->sp == tiny_ ? "tiny speller" : "English speller");
        const std::string want = answers_of(ts);
        // The image is kept as 64-bit words, which gives it 8-byte alignment; lengths are
        // therefore multiplied by 8 wherever bytes are expected.
        std::vector<uint64_t> moved = moved_image(ts);
        for (bool with_region : {false, true}) {
            SCOPED_TRACE(with_region ? "region" : "heap");
            plmr *region = with_region ? init_plmr(65536) : nullptr;
            thread_speller *r = deserialize_thread_speller(moved.data(), moved.size() * 8, region);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->owner, -1);
            // The parts are checked one by one, since equal answers alone might not show that one
            // of them was lost.
            EXPECT_NE(r->accepted, nullptr);
            EXPECT_NE(r->phrases, nullptr);
            EXPECT_NE(r->thesaurus, nullptr);
            EXPECT_EQ(answers_of(r), want);
            rm_thread_speller(r, -1);   // rebuilt inside an image: left to its releaser
            // Has to come before free_plmr, as what was rebuilt may lie in the region, and while
            // moved still exists, as the speller uses the image in place.
            rm_offset_thread_speller(r);
            free_plmr(region);
        }
        // Where it was laid out: no distance to move by.
        std::vector<uint64_t> here(moved.size(), 0);
        // The writer returns the bytes it wrote, which must fill the buffer exactly; the same
        // buffer is then read back where it stands.
        ASSERT_EQ(serialize_thread_speller(here.data(), ts), here.size() * 8);
        thread_speller *in_place = deserialize_thread_speller(here.data(), here.size() * 8, nullptr);
        ASSERT_NE(in_place, nullptr);
        EXPECT_EQ(answers_of(in_place), want);
        rm_offset_thread_speller(in_place);
    }
}

TEST_F(ThreadSpellerImageTest, MappedFilesCorrectLikeTheLoadedSpeller)
{
    for (thread_speller *ts : {without_speller(), full(), english()}) {
        SCOPED_TRACE(ts->sp == nullptr ? "without speller" : ts->sp == tiny_ ? "tiny speller" : "English speller");
        const std::string want = answers_of(ts);
        // Two writers are tried: one builds the whole image and then writes it, the other writes
        // straight to the file. Both files must load through the same calls.
        const std::string built = dir_.at("built.ss"), direct = dir_.at("direct.ss");
        uint64_t size = 0;
        ASSERT_EQ(create_mmapfile_thread_speller(ts, built.c_str(), &size), 1);
        EXPECT_EQ(size, mem_thread_speller(ts));
        ASSERT_EQ(create_mmapfile_direct_thread_speller(ts, direct.c_str()), 1);
        // Only the direct file is compared byte for byte. The built one holds the addresses it was
        // built at, so it is judged by its size and its answers.
        EXPECT_TRUE(qv_test::bytes_of_file(direct) == file_image(ts));
        for (const std::string &path : {built, direct}) {
            SCOPED_TRACE(path);
            thread_speller *mapped = get_mmap_thread_speller(path.c_str());
            ASSERT_NE(mapped, nullptr);
            // Owner -1 marks a speller that lives in an image. The map, length and pool fields
            // hold what free_mmap_thread_speller needs to undo the mapping.
            EXPECT_EQ(mapped->owner, -1);
            EXPECT_NE(mapped->image_map, nullptr);
            EXPECT_EQ(mapped->image_length, size);
            EXPECT_NE(mapped->image_pool, nullptr);
            EXPECT_EQ(answers_of(mapped), want);
            free_mmap_thread_speller(mapped);

            // Through the loader: owned by the caller, released with its last use.
            thread_speller *loaded = load_thread_speller(path.c_str(), 7);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->owner, 7);
            EXPECT_EQ(answers_of(loaded), want);
            rm_thread_speller(loaded, 7);
        }
        plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
        // With a region from the caller the speller has no pool of its own, so image_pool stays
        // null and the region is freed here, after the speller that uses it.
        thread_speller *pooled = get_mmap_thread_speller_with_plmr(direct.c_str(), region);
        ASSERT_NE(pooled, nullptr);
        EXPECT_EQ(pooled->image_pool, nullptr);
        EXPECT_EQ(answers_of(pooled), want);
        free_mmap_thread_speller(pooled);
        free_plmr(region);
    }
}

TEST_F(ThreadSpellerImageTest, OnlyAMappedSpellerIsUnmapped)
{
    thread_speller *ts = without_speller();
    qv_test::ErrorRecorder errors;
    free_mmap_thread_speller(ts);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    // The refusal must leave the speller whole, because TearDown still releases it in the ordinary
    // way.
    EXPECT_NE(ts->whitespace, nullptr) << "nothing of it was released";
}

TEST_F(ThreadSpellerImageTest, BadFilesAreRefusedWithTheirMessage)
{
    thread_speller *ts = without_speller();
    const std::string file = file_image(ts);
    const std::string cut = dir_.write("cut.ss", file.substr(0, file.size() / 2));
    // Exactly the 80 bytes of the record: long enough to be read as one, but its offsets point
    // past the end of the file.
    const std::string header = dir_.write("header.ss", file.substr(0, sizeof(thread_speller)));
    // 40 bytes is half a record, so the file is turned down before any offset is looked at, with a
    // different message from the other cut files.
    const std::string short_file = dir_.write("short.ss", file.substr(0, 40));
    const std::string missing = dir_.at("missing.ss");
    const std::string unwritable = dir_.at("no/such/dir/x.ss");
    struct Case {
        const char *name;
        std::string path;
        std::string error;
    } const cases[] = {
        {"cut in half", cut, cut + ": corrupt image\n"},
        {"a header only", header, header + ": corrupt image\n"},
        {"shorter than the record", short_file, "mmap() load error\n"},
        {"no such file", missing, missing + ": cannot open file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that last() cannot return the message of the case
        // before.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_mmap_thread_speller(c.path.c_str()), nullptr);
        EXPECT_EQ(errors.last(), c.error);
        EXPECT_EQ(load_thread_speller(c.path.c_str(), 3), nullptr);
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(create_mmapfile_thread_speller(ts, unwritable.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), unwritable + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_thread_speller(ts, unwritable.c_str()), 0);
    // 16 bytes cannot hold the 80-byte record. There is no path to name here, so the message says
    // "memory image" instead.
    EXPECT_EQ(deserialize_thread_speller(file.data(), 16, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

TEST_F(ThreadSpellerImageTest, DamagedImagesAreRefusedOrSafe)
{
    // Just three words, which keeps the image small: every damaged copy that is accepted gets
    // rebuilt and queried in full.
    thread_speller *ts = keep(init_thread_speller(nullptr, cspeller_test::speller_of({"cat", "dark", "horse"})));
    ASSERT_NE(ts, nullptr);
    // Adds an accepted-words table by hand, so that the damage also reaches a hash table and not
    // just the whitespace speller.
    ts->accepted = init_hash_string(4, 0);
    add_elt_hash_string(ts->accepted, "zorkish", 0);
    const std::string image = file_image(ts);
    qv_test::ErrorRecorder errors;
    int refused = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        // Cleared for every copy, so that the count checked below belongs to this copy alone.
        errors.raised().clear();
        thread_speller *r = offset_pointers_thread_speller(static_cast<const thread_speller *>(copy), &extent);
        if (r == nullptr) {
            EXPECT_GT(errors.count(), 0u) << "refused without an error";
            refused++;
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        (void)answers_of(r);   // whatever it answers, it stays within its tables
        rm_offset_thread_speller(r);
    });
    // Guards against a loop that damages nothing of importance, in which case the checks on
    // refusal would never have run.
    EXPECT_GT(refused, 0);
}

TEST_F(ThreadSpellerImageTest, TheWritersSurviveEveryFailingWrite)
{
    thread_speller *ts = full();
    const std::string file = file_image(ts);
    // The in-memory image holds the addresses it was built at: only its length is fixed.
    EXPECT_EQ(qv_test::run_write_failure_loop(
                  [&](FILE *s) { return write_mmapfile_thread_speller(ts, s, nullptr) == 1; }, 256)
                  .size(),
              file.size());
    // This writer stores offsets instead of addresses, so what it finally writes can be compared
    // whole with the file image.
    EXPECT_TRUE(qv_test::run_write_failure_loop([&](FILE *s) { return serialize_to_file_thread_speller(s, ts) != 0; },
                                                256) == file);
}

TEST_F(ThreadSpellerImageTest, RebuildingSurvivesEveryFailedAllocation)
{
    thread_speller *ts = full();
    const std::vector<uint64_t> words = words_of(file_image(ts));
    // The words hold offsets, which are addresses counted from zero; the extent therefore gives
    // null as the old base and the buffer as the new one.
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), words.size() * 8);
    // The same const words serve every attempt, so a rebuild that failed halfway must leave
    // nothing behind in them that would spoil the next.
    qv_test::run_fault_loop(
        [&] { return offset_pointers_thread_speller(reinterpret_cast<const thread_speller *>(words.data()), &extent); },
        [](thread_speller *r) { rm_offset_thread_speller(r); }, 500);
}

TEST_F(ThreadSpellerImageTest, ASharedSegmentCorrectsLikeTheLoadedSpeller)
{
    thread_speller *ts = full();
    const std::string want = answers_of(ts);
    const int key = qv_test::fresh_segment_key(0x54530000);
    uint64_t size = 0;
    qv_test::ErrorRecorder errors;
    void *segment = share_mem_thread_speller(ts, key, &size);
    // Some systems and containers do not allow System V segments, so a refusal skips the test
    // instead of failing it.
    if (segment == nullptr)
        GTEST_SKIP() << "shmget refused here: " << errors.last();
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);
    EXPECT_EQ(size, mem_thread_speller(ts));
    thread_speller *attached = get_shmem_thread_speller(key, size);
    // EXPECT and not ASSERT: a fatal failure would return at once and skip the removal at the end,
    // and a System V segment outlives the process that made it.
    EXPECT_NE(attached, nullptr);
    if (attached != nullptr) {
        EXPECT_EQ(attached->owner, -1);
        EXPECT_EQ(answers_of(attached), want);
        free_shmem_thread_speller(attached);
    }
    // Given an owner, its last use detaches it.
    attached = get_shmem_thread_speller(key, size);
    EXPECT_NE(attached, nullptr);
    if (attached != nullptr) {
        // Takes one use for owner 4, so the release under 4 below is the last one and no
        // free_shmem_thread_speller call follows.
        acquire_thread_thread_speller(attached, 4, 1);
        EXPECT_EQ(answers_of(attached), want);
        rm_thread_speller(attached, 4);
    }
    // The creator's own attachment goes first; IPC_RMID then destroys the segment once nothing is
    // attached. The id stays -1 if the segment could not be looked up, and then there is nothing
    // to remove.
    qv_detach_shmem(segment);
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
}

// A mapped speller is read-only and shared: adding a user word is refused, never written
// into the mapping, and the speller answers as before.
TEST_F(ThreadSpellerImageTest, AMappedSpellerRefusesNewUserWords)
{
    thread_speller *ts = full();
    const std::string want = answers_of(ts);
    const std::string path = dir_.at("words.ss");
    ASSERT_EQ(create_mmapfile_thread_speller(ts, path.c_str(), nullptr), 1);
    thread_speller *mapped = load_thread_speller(path.c_str(), 0);
    ASSERT_NE(mapped, nullptr);
    thread_speller_engine *engine = init_thread_speller_engine(mapped);
    ASSERT_NE(engine, nullptr);
    // A writable array, as the call may want a plain char pointer, which a string literal does not
    // give.
    char word[] = "zebrafish";
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_word_user_dic_thread_speller(mapped, engine, word), 0u);
        EXPECT_NE(errors.last().find("read-only"), std::string::npos) << errors.last();
    }
    // The engine was made for the mapped speller, so it goes before it.
    rm_thread_speller_engine(engine, 0);
    // Asked again after the refusal, to show that the attempt left no trace in the answers.
    EXPECT_EQ(answers_of(mapped), want);
    rm_thread_speller(mapped, 0);
}
