// Tests of the weighted category matcher's memory image: an image moved to another place
// matches as the built record does, and a damaged image is refused rather than followed.
#include "qvtcat/wcat/wcat_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/wcat_test_support.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_file.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using wcat_test::BuildFiles;
using wcat_test::reported;
using wcat_test::wcat_guard;

const char kWeights[] =
    "__threshold,sports:2.5\ngoal,sports:1\nmatch point,sports:2\n"
    "__threshold,space:1\nNASA_C,space:1\n__threshold,both:2\ngoal,both:1\nnasa_C,both:1.5\n";

const char *const kTexts[] = {
    "one goal here", "a goal and later a match point", "the NASA probe", "the nasa probe",
    "goal nasa NASA match point goal", "", "nothing at all",
};

// Image bytes in 8-aligned storage of their own.
struct Block {
    std::vector<uint64_t> words;
    void *data() { return words.data(); }
    explicit Block(uint64_t bytes) : words((bytes + 7) / 8, 0) {}
};

// Everything a match puts in the result: entries with their spans.
struct Outcome {
    std::vector<int32_t> ids;
    std::vector<float> scores;
    std::vector<int32_t> matches;
    std::vector<int32_t> positions;
    std::vector<int32_t> word_positions;
    bool operator==(const Outcome &) const = default;
};

Outcome outcome(const wcat *w, const char *text)
{
    mcat_result *result = init_mcat_result();
    wcat_engine *engine = init_wcat_engine();
    match_wcat(result, text, 0, nullptr, w, engine, nullptr);
    Outcome o;
    const auto n = static_cast<size_t>(result->nb_rules);
    o.ids.assign(result->rule_ids.begin(), result->rule_ids.begin() + static_cast<std::ptrdiff_t>(n));
    o.scores.assign(result->rule_weights.begin(), result->rule_weights.begin() + static_cast<std::ptrdiff_t>(n));
    o.matches.assign(result->rule_nb_matches.begin(), result->rule_nb_matches.begin() + static_cast<std::ptrdiff_t>(n));
    const auto p = 2 * static_cast<size_t>(result->nb_positions);
    o.positions.assign(result->positions.begin(), result->positions.begin() + static_cast<std::ptrdiff_t>(p));
    o.word_positions.assign(result->word_positions.begin(),
                            result->word_positions.begin() + static_cast<std::ptrdiff_t>(p));
    rm_wcat_engine(engine, 0);
    rm_mcat_result(result, 0);
    return o;
}

class WcatImage : public ::testing::Test {
  protected:
    // The byte tokenizer has an image (the word tokenizer of the other tests has none):
    // every byte but the space is a token, so terms are found as strings of characters.
    void SetUp() override
    {
        tokenizer_o *bytes = init_tokenizer_o_bytetkzo();
        ASSERT_NE(bytes, nullptr);
        files.tokenizer = files.dir.at("bytes.tkzo");
        ASSERT_EQ(save_tokenizer_o(files.tokenizer.c_str(), bytes), 1);
        rm_tokenizer_o(bytes, 0);
        built.w = files.build(kWeights);
        ASSERT_NE(built.w, nullptr);
        ASSERT_NE(built.w->case_matcher, nullptr);
        built.w->id_map = new int32_t[2]{70, 71};   // category 2 lies past it: reported as 2
        built.w->id_map_length = 2;
    }

    // The image built in one block and moved to a fresh one, the first block released.
    std::unique_ptr<Block> moved_image(uint64_t *bytes, uint64_t *built_at)
    {
        *bytes = mem_wcat(built.w);
        EXPECT_GT(*bytes, 0u) << errors.last();
        auto first = std::make_unique<Block>(*bytes);
        EXPECT_EQ(serialize_wcat(first->data(), built.w), *bytes);
        auto second = std::make_unique<Block>(*bytes);
        std::memcpy(second->data(), first->data(), *bytes);
        *built_at = reinterpret_cast<uintptr_t>(first->data());
        return second;
    }

    qv_test::ErrorRecorder errors;   // a refusal must fail the test, not end it
    BuildFiles files;
    wcat_guard built;
};

TEST_F(WcatImage, MovedImageMatchesAsTheBuiltRecord)
{
    for (bool with_tokenizer : {false, true}) {
        SCOPED_TRACE(with_tokenizer ? "with a tokenizer" : "without a tokenizer");
        if (with_tokenizer)
            set_wcat_tokenizer(built.w, get_tkzo_fpat(built.w->matcher));
        uint64_t bytes = 0;
        uint64_t built_at = 0;
        std::unique_ptr<Block> image = moved_image(&bytes, &built_at);
        const image_extent extent = image_extent_of(image->data(), bytes, built_at, nullptr);
        wcat *moved = offset_pointers_wcat(static_cast<const wcat *>(image->data()), &extent);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->owner, -1);
        EXPECT_EQ(moved->tokenizer != nullptr, with_tokenizer);
        rm_wcat(moved, -1);   // a relocated record is not freed this way
        rm_wcat(moved, 0);
        for (const char *text : kTexts) {
            SCOPED_TRACE(text);
            EXPECT_EQ(outcome(moved, text), outcome(built.w, text));
        }
        EXPECT_EQ(outcome(moved, "goal nasa NASA match point goal").ids, (std::vector<int32_t>{70, 2, 71}));
        rm_offset_wcat(moved);
    }
}

TEST_F(WcatImage, FileImageAndCallersPoolMatchAlike)
{
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    const uint64_t bytes = serialize_to_file_wcat(file, built.w);
    ASSERT_EQ(bytes, mem_wcat(built.w));
    Block image(bytes);
    rewind(file);
    ASSERT_EQ(fread(image.data(), 1, bytes, file), bytes);
    fclose(file);
    const image_extent extent = image_extent_of(image.data(), bytes, 0, "weights.image");
    plmr *pool = init_plmr(1024);
    ASSERT_NE(pool, nullptr);
    wcat *moved = offset_pointers_wcat_with_plmr(static_cast<const wcat *>(image.data()), &extent, pool);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->image_pool, nullptr);
    for (const char *text : kTexts)
        EXPECT_EQ(outcome(moved, text), outcome(built.w, text)) << text;
    rm_offset_wcat(moved);
    free_plmr(pool);
}

// A tokenizer attached to a relocated record without one holds its uses until the record ends.
TEST_F(WcatImage, TokenizerAttachedAfterRelocationIsGivenBack)
{
    tokenizer_o *tk = get_tkzo_fpat(built.w->matcher);
    ASSERT_NE(tk, nullptr);
    add_count_tokenizer_o(tk);
    rm_fpat(built.w->case_matcher, 0);
    built.w->case_matcher = nullptr;
    uint64_t bytes = 0;
    uint64_t built_at = 0;
    std::unique_ptr<Block> image = moved_image(&bytes, &built_at);
    rm_wcat(built.w, 0);
    built.w = nullptr;
    const image_extent extent = image_extent_of(image->data(), bytes, built_at, nullptr);
    wcat *moved = offset_pointers_wcat(static_cast<const wcat *>(image->data()), &extent);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->tokenizer, nullptr);
    set_wcat_tokenizer(moved, tk);
    EXPECT_EQ(moved->tokenizer, tk);
    EXPECT_EQ(reported(moved, "a goal and later a match point").size(), 1u);
    rm_offset_wcat(moved);
    rm_tokenizer_o(tk, 0);   // the last use: the leak checker sees any left behind
}

TEST_F(WcatImage, RecordWithoutImageableMembersHasNoImage)
{
    wcat *empty = init_wcat();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(mem_wcat(empty), 0u);
    Block block(64);
    EXPECT_EQ(serialize_wcat(block.data(), empty), 0u);
    EXPECT_EQ(errors.last(), "Incomplete weighted category matcher\n");
    rm_wcat(empty, 0);
    EXPECT_EQ(mem_wcat(nullptr), 0u);
}

// A record read back from its file form images and matches as the built one.
TEST_F(WcatImage, ReadRecordImagesAlike)
{
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(write_wcat(file, built.w), 1);
    rewind(file);
    wcat_guard read{read_wcat(file)};
    fclose(file);
    ASSERT_NE(read.w, nullptr);
    const uint64_t bytes = mem_wcat(read.w);
    ASSERT_GT(bytes, 0u) << errors.last();
    Block image(bytes);
    ASSERT_EQ(serialize_wcat(image.data(), read.w), bytes);
    const image_extent extent = image_extent_of(image.data(), bytes, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    wcat *moved = offset_pointers_wcat(static_cast<const wcat *>(image.data()), &extent);
    ASSERT_NE(moved, nullptr);
    for (const char *text : kTexts)
        EXPECT_EQ(outcome(moved, text), outcome(built.w, text)) << text;
    rm_offset_wcat(moved);
}

// Every word of the image in turn made to point far outside it, or to hold a negative
// count: relocation refuses it or gives a record that matches within the image.
TEST_F(WcatImage, DamagedWordsAreRefusedNotFollowed)
{
    uint64_t bytes = 0;
    uint64_t built_at = 0;
    std::unique_ptr<Block> pristine = moved_image(&bytes, &built_at);
    const uint64_t words = bytes / 8;
    // Every stored place of the image, and every word of the record's head: damaging the
    // bulk of the tables' plain numbers would only repeat those cases at a great cost.
    std::vector<uint64_t> places;
    for (uint64_t i = 0; i < words; i++) {
        const uint64_t word = pristine->words[i];
        if (i < 512 || (word >= built_at && word < built_at + bytes))
            places.push_back(i);
    }
    size_t refused = 0;
    Block image(bytes);
    for (uint64_t bad : {uint64_t{0x7FFFFFFFFFFFFFF0}, built_at + bytes, built_at - 8, uint64_t{0xFFFFFFFF}}) {
        for (uint64_t i : places) {
            std::memcpy(image.data(), pristine->data(), bytes);
            image.words[i] = bad;
            const image_extent extent = image_extent_of(image.data(), bytes, built_at, nullptr);
            wcat *moved = offset_pointers_wcat(static_cast<const wcat *>(image.data()), &extent);
            if (moved == nullptr) {
                refused++;
                continue;
            }
            outcome(moved, "goal nasa NASA match point goal");
            rm_offset_wcat(moved);
        }
    }
    EXPECT_GT(refused, 0u);
    // Each place of the record itself is checked.
    static constexpr size_t kPlaces[] = {offsetof(wcat, categories), offsetof(wcat, thresholds),
                                         offsetof(wcat, terms),      offsetof(wcat, weights),
                                         offsetof(wcat, matcher),    offsetof(wcat, case_matcher),
                                         offsetof(wcat, id_map)};
    for (size_t at : kPlaces) {
        Block image(bytes);
        std::memcpy(image.data(), pristine->data(), bytes);
        image.words[at / 8] = built_at + bytes;
        const image_extent extent = image_extent_of(image.data(), bytes, built_at, nullptr);
        EXPECT_EQ(offset_pointers_wcat(static_cast<const wcat *>(image.data()), &extent), nullptr) << at;
    }
}

TEST_F(WcatImage, CutOrForgedRecordIsRefused)
{
    uint64_t bytes = 0;
    uint64_t built_at = 0;
    std::unique_ptr<Block> image = moved_image(&bytes, &built_at);
    for (uint64_t length : {uint64_t{0}, uint64_t{8}, uint64_t{sizeof(wcat)}, bytes / 2, bytes - 8}) {
        const image_extent extent = image_extent_of(image->data(), length, built_at, nullptr);
        EXPECT_EQ(offset_pointers_wcat(static_cast<const wcat *>(image->data()), &extent), nullptr) << length;
    }
    const image_extent extent = image_extent_of(image->data(), bytes, built_at, nullptr);
    auto *record = static_cast<wcat *>(image->data());
    struct Forge {
        const char *name;
        void (*apply)(wcat *);
    };
    const Forge forges[] = {
        {"negative categories", [](wcat *r) { r->nb_categories = -1; }},
        {"categories past the thresholds", [](wcat *r) { r->nb_categories = 1 << 28; }},
        {"negative terms", [](wcat *r) { r->nb_terms = -5; }},
        {"negative map", [](wcat *r) { r->id_map_length = -2; }},
        {"map past its array", [](wcat *r) { r->id_map_length = 1 << 28; }},
        {"map without its array", [](wcat *r) { r->id_map = nullptr; }},
        {"no term hash", [](wcat *r) { r->terms = nullptr; }},
        {"no weights", [](wcat *r) { r->weights = nullptr; }},
        {"no matcher", [](wcat *r) { r->matcher = nullptr; }},
        {"no thresholds", [](wcat *r) { r->thresholds = nullptr; }},
    };
    for (const Forge &forge : forges) {
        const wcat saved = *record;
        forge.apply(record);
        EXPECT_EQ(offset_pointers_wcat(record, &extent), nullptr) << forge.name;
        *record = saved;
    }
    wcat *moved = offset_pointers_wcat(record, &extent);
    ASSERT_NE(moved, nullptr);   // the untouched image still relocates
    rm_offset_wcat(moved);
}

}  // namespace
