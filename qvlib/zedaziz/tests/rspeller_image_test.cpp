// Memory images of dictionary spellers and their contexts: the in-memory and direct images
// agree, an image moved to another address or mapped from a file spells like the loaded
// speller, damaged images are refused, the writers survive failing streams, a shared
// segment serves a speller, and a configuration line maps an ".srs" image.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shared_uses.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_image.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/tests/moved_image_support.h"
#include "zedaziz/tests/query_speller_test_support.h"
#include "zedaziz/tests/rspeller_test_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

const char *const kQueries[] = {"new yrok", "teh quick brwn fox", "walk", "notebok", "the hause is", "note book",
                                "york city", "acid anglr"};

// What the speller makes of every query, in both modes: "first-last:suggestion/weight" per segment.
std::string answers(const rspeller *rs)
{
    rspeller_engine *engine = init_rspeller_engine();
    rspeller_context *context = init_rspeller_context();
    rspeller_result *result = init_rspeller_result();
    std::string out;
    if (engine != nullptr && context != nullptr && result != nullptr) {
        context->min_word_length = 2;
        for (const char *q : kQueries)
            for (int mode = 0; mode < 2; mode++) {
                const int ok = mode == 0 ? spell_string_rspeller(result, q, rs, context, engine)
                                         : suggest_correct_string_rspeller(result, q, rs, context, engine);
                out += std::string(q) + (mode == 0 ? " spell" : " suggest") + (ok != 0 ? ":" : ": failed");
                for (uint32_t i = 0; i < get_nb_incorrect_rspeller_result(result); i++) {
                    int32_t first = 0, last = 0;
                    get_word_pos_rspeller_result(&first, &last, i, result);
                    out += " " + std::to_string(first) + "-" + std::to_string(last);
                    for (uint32_t k = 0; k < nb_suggestions_rspeller_result(i, result); k++)
                        out += std::string(" ") + nth_suggestion_rspeller_result(i, k, result) + "/" +
                               std::to_string(nth_weight_rspeller_result(i, k, result));
                }
                out += "\n";
            }
    }
    rm_rspeller_engine(engine, 0);
    rm_rspeller_result(result, 0);
    rm_rspeller_context(context, 0);
    return out;
}

// The errors a damaged image may raise: the corruption error, or a part's own refusal of
// a kind tag it does not know.
bool is_refusal(const std::string &text)
{
    return text == "memory image: corrupt image\n" || text == "Unrecognized tokenizer type -- cannot offset pointers" ||
           text == "Unknown subobject type\n";
}

// A dictionary speller over the tiny thread speller with one list: small enough to damage
// every word of its image.
rspeller *tiny_rspeller(const ScratchDir &dir)
{
    rspeller *rs = init_rspeller();
    rs->ts = qs_test::tiny_thread_speller();
    take_shared_use(rs->ts->count);
    set_trace_build_classifier(0);
    rs->variations = build_classifier_with_strings(dir.write("tiny_var.txt", "cat,cats\n").c_str(), '/', ',', 0);
    EXPECT_NE(rs->variations, nullptr);
    inc_refcount_classifier(rs->variations);
    return rs;
}

std::string direct_image(const rspeller *rs)
{
    return moved_image_test::direct_image(rs, serialize_to_file_rspeller);
}

// The English speller with every list of the test configuration, loaded once.
class RspellerImageTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        register_speller_test_kinds();
        dir_ = new ScratchDir();
        const std::string config = rspeller_test::write_english_configuration(*dir_);
        rs_ = load_config_rspeller(config.c_str());
        ASSERT_NE(rs_, nullptr);
        take_shared_use(rs_->count);
        want_ = answers(rs_);
    }
    static void TearDownTestSuite()
    {
        rm_rspeller(rs_, rs_ != nullptr ? rs_->owner : 0);
        rs_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    static ScratchDir *dir_;
    static rspeller *rs_;
    static std::string want_;
};
ScratchDir *RspellerImageTest::dir_ = nullptr;
rspeller *RspellerImageTest::rs_ = nullptr;
std::string RspellerImageTest::want_;

TEST_F(RspellerImageTest, TheFixtureHoldsEveryListAndCorrects)
{
    EXPECT_NE(rs_->variations, nullptr);
    EXPECT_NE(rs_->simple_freq, nullptr);
    EXPECT_NE(rs_->user_compound_freq, nullptr);
    EXPECT_NE(rs_->compound_predefined, nullptr);
    EXPECT_NE(rs_->blacklist, nullptr);
    EXPECT_NE(want_.find("new york"), std::string::npos) << want_;
}

TEST_F(RspellerImageTest, AnImageInMemoryEqualsTheOneWrittenDirectly)
{
    const uint64_t size = mem_rspeller(rs_);
    ASSERT_GT(size, 144u);
    EXPECT_EQ(size % 8, 0u);
    const std::string buffer = qv_test::buffer_image_as_offsets(rs_, mem_rspeller, serialize_rspeller);
    const std::string file = direct_image(rs_);
    ASSERT_EQ(buffer.size(), size);
    ASSERT_EQ(file.size(), size);
    // Word for word, but for the own-address word of each nested top record: where it was
    // built in memory, 0 in a file written directly.
    std::vector<uint64_t> a(size / 8), b(size / 8);
    memcpy(a.data(), buffer.data(), size);
    memcpy(b.data(), file.data(), size);
    uint64_t own_words = 0;
    for (uint64_t i = 0; i < size / 8; i++) {
        if (a[i] == b[i])
            continue;
        EXPECT_TRUE(b[i] == 0 && i > 0 && a[i] == 8 * (i - 1)) << "word " << i;
        ++own_words;
    }
    EXPECT_GT(own_words, 0u);   // the lists are top-level images of their own
    // The record: the thread speller right after it, the lists in their order.
    EXPECT_EQ(b[48 / 8], 144u);
    EXPECT_LT(b[56 / 8], b[72 / 8]);
    EXPECT_LT(b[72 / 8], b[128 / 8]);
    EXPECT_EQ(b[64 / 8], 0u);   // the reserved slots stay empty
    EXPECT_EQ(b[104 / 8], 0u);
}

TEST_F(RspellerImageTest, MovedToAnotherAddressItSpellsLikeTheLoadedSpeller)
{
    const moved_image_test::image_ops<rspeller> ops = {mem_rspeller, serialize_rspeller, deserialize_rspeller,
                                                       offset_pointers_rspeller, rm_offset_rspeller};
    moved_image_test::expect_moved_image_answers_alike(
        rs_, ops, [](const rspeller *rs) { return answers(rs); }, want_,
        [](const rspeller *rs) { EXPECT_EQ(rs->owner, RSPELLER_MAPPED_OWNER); });
}

TEST_F(RspellerImageTest, MappedFilesOfBothWritersSpellLikeTheLoadedSpeller)
{
    const std::string buffered = dir_->at("buffered.srs"), direct = dir_->at("direct.srs");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_rspeller(rs_, buffered.c_str(), &size), 1);
    EXPECT_EQ(size, mem_rspeller(rs_));
    ASSERT_EQ(create_mmapfile_direct_rspeller(rs_, direct.c_str()), 1);
    for (const std::string &path : {buffered, direct}) {
        SCOPED_TRACE(path);
        rspeller *rs = get_mmap_rspeller(path.c_str());
        ASSERT_NE(rs, nullptr);
        EXPECT_NE(rs->image_map, nullptr);
        EXPECT_EQ(rs->image_length, size);
        EXPECT_EQ(answers(rs), want_);
        free_mmap_rspeller(rs);
    }
    // With the caller's region, which outlives the record.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    rspeller *rs = get_mmap_rspeller_with_plmr(direct.c_str(), region);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->image_pool, nullptr);
    EXPECT_EQ(answers(rs), want_);
    free_mmap_rspeller(rs);
    free_plmr(region);
}

TEST_F(RspellerImageTest, MappingAndWritingErrorsHaveTheirMessages)
{
    ErrorRecorder errors;
    moved_image_test::expect_open_and_write_errors<rspeller>(
        errors, *dir_, ".srs", rs_, {get_mmap_rspeller, create_mmapfile_rspeller, create_mmapfile_direct_rspeller});

    // A file cut short names itself.
    const std::string whole = direct_image(rs_);
    const std::string cut = dir_->write("cut.srs", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(get_mmap_rspeller(cut.c_str()), nullptr);
    EXPECT_EQ(errors.last(), cut + ": corrupt image\n");

    // A record that was not mapped is refused and left alone.
    std::vector<uint64_t> image;
    rspeller *rs = moved_image_test::expect_unmapped_release_refused<rspeller>(
        errors, rs_,
        {mem_rspeller, serialize_rspeller, deserialize_rspeller, offset_pointers_rspeller, rm_offset_rspeller},
        free_mmap_rspeller, image);
    ASSERT_NE(rs, nullptr);
    rm_offset_rspeller(rs);

    // A speller without its thread speller has no image.
    rspeller *bare = init_rspeller();
    EXPECT_EQ(mem_rspeller(bare), 0u);
    EXPECT_NE(errors.last().find("without a thread speller"), std::string::npos);
    rm_rspeller(bare, 0);
}

TEST_F(RspellerImageTest, WithoutListsTheImageIsTheRecordThenItsThreadSpeller)
{
    rspeller *rs = init_rspeller();
    rs->ts = rs_->ts;
    take_shared_use(rs->ts->count);
    const uint64_t size = mem_rspeller(rs);
    EXPECT_EQ(size, 144 + mem_thread_speller(rs->ts));
    std::vector<uint64_t> image(size / 8, 0);
    ASSERT_EQ(serialize_rspeller(image.data(), rs), size);
    EXPECT_EQ(image[48 / 8], reinterpret_cast<uint64_t>(image.data()) + 144);
    for (uint64_t at = 56; at < 144; at += 8) {
        if (at != 120 && at != 136) {
            EXPECT_EQ(image[at / 8], 0u) << at;
        }
    }
    rspeller *moved = deserialize_rspeller(image.data(), size, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->variations, nullptr);
    EXPECT_EQ(answers(moved), answers(rs));
    rm_offset_rspeller(moved);
    rm_rspeller(rs, 0);
}

TEST_F(RspellerImageTest, SharedMemoryServesASpeller)
{
    const moved_image_test::segment_ops<rspeller> ops = {mem_rspeller, share_mem_rspeller, get_shmem_rspeller,
                                                         free_shmem_rspeller};
    moved_image_test::expect_shared_segment_answers_alike(
        rs_, ops, 0x52530000, [](const rspeller *rs) { return answers(rs); }, want_,
        [](int key) { EXPECT_EQ(get_shmem_rspeller(key, 8), nullptr); });   // shorter than the record
}

TEST_F(RspellerImageTest, AConfigurationLineMapsAnImageAndAddsItsLists)
{
    rspeller *tiny = tiny_rspeller(*dir_);
    const std::string image = dir_->at("main.srs");
    ASSERT_EQ(create_mmapfile_rspeller(tiny, image.c_str(), nullptr), 1);
    const std::string want = answers(tiny);
    rm_rspeller(tiny, 0);
    ErrorRecorder errors;
    for (const char *line : {"en : main.srs", "en : main.srs, VARIATIONS=variations.cl, SIMPLE_FREQ=simple.cl"}) {
        SCOPED_TRACE(line);
        rspeller *rs = load_from_line_rspeller(line, dir_->path().c_str());
        ASSERT_NE(rs, nullptr) << errors.last();
        EXPECT_EQ(rs->owner, RSPELLER_MAPPED_OWNER);
        EXPECT_NE(rs->variations, nullptr);
        if (strstr(line, "SIMPLE") == nullptr) {
            EXPECT_EQ(answers(rs), want);
        } else {
            EXPECT_NE(rs->simple_freq, nullptr);
        }
        take_shared_use(rs->count);
        rm_rspeller(rs, rs->owner);   // the mapping and its region go with the last use
    }
    // A speller over an image has no word engine of its own, as a main-process speller: a
    // user dictionary is refused with the line, the mapping given back.
    errors.raised().clear();
    EXPECT_EQ(load_from_line_rspeller("en : main.srs, EXCLUDED_WORDS=excluded.txt, USER_DIC=user.dic",
                                      dir_->path().c_str()),
              nullptr);
    EXPECT_TRUE(errors.any_contains("no word engine of its own")) << errors.last();
    rspeller *excluded = load_from_line_rspeller("en : main.srs, EXCLUDED_WORDS=excluded.txt", dir_->path().c_str());
    ASSERT_NE(excluded, nullptr) << errors.last();
    EXPECT_NE(excluded->ts->accepted, nullptr);
    rm_rspeller(excluded, excluded->owner);
    // A line whose list fails gives the mapping back too.
    EXPECT_EQ(load_from_line_rspeller("en : main.srs, VARIATIONS=absent.cl", dir_->path().c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("absent.cl for the dictionary speller line."));
}

TEST_F(RspellerImageTest, AContextsImageIsItsTwentyFourBytes)
{
    rspeller_context *c = init_rspeller_context();
    c->min_word_length = 3;
    c->simple_spelling = 1;
    c->enable_merges = 1;
    c->correct_to_phrase = 1;
    EXPECT_EQ(mem_rspeller_context(c), 24u);
    std::vector<uint64_t> image(3, ~uint64_t{0});
    ASSERT_EQ(serialize_rspeller_context(image.data(), c), 24u);
    EXPECT_EQ(memcmp(image.data(), c, 24), 0);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(serialize_to_file_rspeller_context(file, c), 24u);
    rewind(file);
    EXPECT_EQ(qv_test::rest_of_stream(file), std::string(reinterpret_cast<const char *>(c), 24));
    p_fclose(file);
    const image_extent extent = qv_test::extent_between(nullptr, image.data(), 24);
    rspeller_context *moved = offset_pointers_rspeller_context(reinterpret_cast<const rspeller_context *>(image.data()),
                                                               &extent);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->owner, -1);
    EXPECT_EQ(moved->min_word_length, 3u);
    EXPECT_EQ(moved->correct_to_phrase, 1);
    rm_offset_rspeller_context(moved);
    // Rebuilt from a region or the heap, the ordinary release gives back only what it may.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    for (plmr *pool : {region, static_cast<plmr *>(nullptr)}) {
        moved = offset_pointers_rspeller_context_with_plmr(reinterpret_cast<const rspeller_context *>(image.data()),
                                                           &extent, pool);
        ASSERT_NE(moved, nullptr);
        rm_rspeller_context(moved, moved->owner);
    }
    free_plmr(region);
    ErrorRecorder errors;
    const image_extent cut = qv_test::extent_between(nullptr, image.data(), 16);
    EXPECT_EQ(offset_pointers_rspeller_context(reinterpret_cast<const rspeller_context *>(image.data()), &cut),
              nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    rm_rspeller_context(c, 0);
}

// Every damaged copy (cut, or a word flipped or zeroed) is refused with the errors of
// relocation alone, or loads into a speller that spells without fault.
TEST(RspellerImageDamage, DamagedImagesAreRefusedOrSafe)
{
    register_speller_test_kinds();
    ScratchDir dir;
    rspeller *tiny = tiny_rspeller(dir);
    const std::string image = direct_image(tiny);
    rm_rspeller(tiny, 0);
    ASSERT_GT(image.size(), 144u);
    ErrorRecorder errors;
    int survived = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        moved_image_test::expect_damaged_copy_refused_or_safe<rspeller>(
            errors, copy, extent, cut, offset_pointers_rspeller, rm_offset_rspeller, is_refusal,
            [](const rspeller *x) { return answers(x); }, survived);
    });
    EXPECT_GT(survived, 0);   // words that name no place (counts, flags) may change
}

TEST(RspellerImageWriters, TheWritersSurviveEveryFailingWrite)
{
    register_speller_test_kinds();
    ScratchDir dir;
    rspeller *rs = tiny_rspeller(dir);
    const std::string direct =
        qv_test::run_file_write_failure_loop([&](FILE *file) { return serialize_to_file_rspeller(file, rs) != 0; });
    EXPECT_EQ(direct.size(), mem_rspeller(rs));
    const std::string buffered = qv_test::run_write_failure_loop(
        [&](FILE *file) { return write_mmapfile_rspeller(rs, file, nullptr) != 0; });
    EXPECT_EQ(buffered.size(), mem_rspeller(rs));
    rspeller_context *c = init_rspeller_context();
    qv_test::run_write_failure_loop([&](FILE *file) { return serialize_to_file_rspeller_context(file, c) != 0; });
    rm_rspeller_context(c, 0);
    rm_rspeller(rs, 0);
}

}  // namespace
