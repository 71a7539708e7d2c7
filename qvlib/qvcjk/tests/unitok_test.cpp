// The mixed-script tokenizer: ASCII runs through the English tokenizer with whole-text
// offsets, one token per other character (malformed bytes included), its body through the
// general reader, its writers on a failing device, its memory image moved elsewhere and the
// release rule of both levels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/unitok_support.h"
#include "qvcjk/unitok/unitok.h"
#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using strings = std::vector<std::string>;
using unitok_support::cut;
using unitok_support::CutCase;

// Gives each test a unitok tokenizer over a new English one. The value 77 differs from the
// helper's default of 0, so files and images can show that the field was carried over. Releasing
// the shell in TearDown also gives up its use of the record.
class UnitokTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        tk_ = unitok_support::unitok_tokenizer(77);
        ASSERT_NE(tk_, nullptr);
    }
    void TearDown() override { rm_tokenizer_o(tk_, tk_->owner); }

    // The bytes of the general writer, kind tag included. The file tests take them as the
    // reference and cut or patch copies of them.
    std::string written() const
    {
        return qv_test::bytes_written_by([this](FILE *f) { return write_tokenizer_o(tk_, f) == 1; });
    }

    tokenizer_o *tk_ = nullptr;
};

// 中 E4 B8 AD, 文 E6 96 87, Ａ EF BC A1.
const CutCase kCuts[] = {
    {"ideographs only", "\xE4\xB8\xAD\xE6\x96\x87", {"0-2:\xE4\xB8\xAD", "3-5:\xE6\x96\x87"}},
    {"a Latin word between ideographs", "\xE4\xB8\xAD" "abc\xE6\x96\x87",
     {"0-2:\xE4\xB8\xAD", "3-5:abc", "6-8:\xE6\x96\x87"}},
    {"words and numbers counted in the whole text", "\xE4\xB8\xAD hello 42 world\xE6\x96\x87",
     {"0-2:\xE4\xB8\xAD", "4-8:hello", "10-11:42", "13-17:world", "18-20:\xE6\x96\x87"}},
    {"a run of spaces only", "\xE4\xB8\xAD   \xE6\x96\x87", {"0-2:\xE4\xB8\xAD", "6-8:\xE6\x96\x87"}},
    {"spaces only", "   ", {}},
    {"the text ends inside an ASCII run", "\xE4\xB8\xAD" "ab cd ", {"0-2:\xE4\xB8\xAD", "3-4:ab", "6-7:cd"}},
    {"ASCII only", "one two", {"0-2:one", "4-6:two"}},
    {"empty", "", {}},
    {"a full-width letter led by 0xEF", "\xEF\xBC\xA1x", {"0-2:\xEF\xBC\xA1", "3-3:x"}},
    {"a two-byte and a four-byte character", "\xC3\xA9\xF0\x9F\x98\x80", {"0-1:\xC3\xA9", "2-5:\xF0\x9F\x98\x80"}},
    {"continuation bytes are one byte each", "\x80\xBF" "a", {"0-0:\x80", "1-1:\xBF", "2-2:a"}},
    {"0xF8 to 0xFF are one byte each", "\xF8\xFF", {"0-0:\xF8", "1-1:\xFF"}},
    {"a lead byte at the end takes what is left", "ab\xE4\xB8", {"0-1:ab", "2-3:\xE4\xB8"}},
    {"a four-byte lead cut short", "\xE4\xB8\xAD\xF0\x9F", {"0-2:\xE4\xB8\xAD", "3-4:\xF0\x9F"}},
};

// The English tokenizer handles only the ASCII runs, yet every offset counts from the start of the
// whole text. In the row with "hello", the ideograph fills 0-2 and the space is 3, so the word is
// 4-8 and not 0-4 or 1-5.
TEST_F(UnitokTest, CutsAsciiRunsIntoWordsAndEveryOtherCharacterAlone)
{
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut(tk_, c.text), c.want);
    }
}

TEST_F(UnitokTest, AWordCarriesTheEnglishTypeAndACharacterNone)
{
    token *t = getToken_tokenizer_o(tk_);
    ASSERT_NE(first_token_tokenizer_o(tk_, t, "42\xE4\xB8\xAD"), nullptr);
    // The sample English tokenizer gives digits type 4, and the mixed tokenizer passes that type
    // on.
    EXPECT_EQ(t->type, 4);
    ASSERT_NE(next_token_tokenizer_o(tk_, t, "42\xE4\xB8\xAD"), nullptr);
    // The token still held type 4 from the word before, so the character has to set its own type.
    EXPECT_EQ(t->type, TOKEN_UNKNOWN);
    EXPECT_EQ(next_token_tokenizer_o(tk_, t, "42\xE4\xB8\xAD"), nullptr);
    // The same token serves a new text from its start.
    ASSERT_NE(first_token_tokenizer_o(tk_, t, "x"), nullptr);
    // The pass above had run to its end. Starting again has to drop the old position, or "x" would
    // not be found at 0.
    EXPECT_EQ(unitok_support::describe(t), "0-0:x");
    rmToken_tokenizer_o(tk_, t, t->owner);
}

TEST_F(UnitokTest, GivesNothingWithoutTextOrTokenData)
{
    token *t = getToken_tokenizer_o(tk_);
    EXPECT_EQ(first_token_tokenizer_o(tk_, t, nullptr), nullptr);
    EXPECT_EQ(next_token_tokenizer_o(tk_, t, nullptr), nullptr);
    rmToken_tokenizer_o(tk_, t, t->owner);
    // A token from init_token and not from this tokenizer's getToken lacks the data a pass works
    // with, so the call must give null. It is released with rm_token, the counterpart of how it
    // was made.
    token *plain = init_token();
    EXPECT_EQ(first_token_tokenizer_o(tk_, plain, "abc"), nullptr);
    rm_token(plain, plain->owner);
    // A record without English tokenizer skips the ASCII runs.
    unitok *bare = init_unitok();
    tokenizer_o *shell = unitok_to_tokenizer_o(bare);
    // Skipped runs still move the position: "ab" gives no token, but the ideograph is reported at
    // 2-4. The final "cd" ends the pass without one.
    EXPECT_EQ(cut(shell, "ab\xE4\xB8\xAD" "cd"), strings({"2-4:\xE4\xB8\xAD"}));
    // The shell holds the only use of the bare record, so this releases both.
    rm_tokenizer_o(shell, shell->owner);
}

TEST_F(UnitokTest, CopiesTheTokenRecord)
{
    token *t = getToken_tokenizer_o(tk_);
    token *copy = getToken_tokenizer_o(tk_);
    ASSERT_NE(first_token_tokenizer_o(tk_, t, "\xE4\xB8\xAD" "abc"), nullptr);
    // Moves on to the word, so that the copy is made from a token filled by way of the English
    // tokenizer, with offsets already counted in the whole text.
    ASSERT_NE(next_token_tokenizer_o(tk_, t, "\xE4\xB8\xAD" "abc"), nullptr);
    cpToken_tokenizer_o(tk_, copy, t);
    EXPECT_EQ(unitok_support::describe(copy), "3-5:abc");
    EXPECT_EQ(tk_->slots.caseSemantic(tk_), nullptr);
    EXPECT_EQ(tk_->slots.casemapping(tk_), nullptr);
    rmToken_tokenizer_o(tk_, copy, copy->owner);
    rmToken_tokenizer_o(tk_, t, t->owner);
}

// ---------------------------------------------------------------- files

TEST_F(UnitokTest, ReadsBackThroughTheGeneralReader)
{
    const std::string bytes = written();
    using qv_test::le32;
    // Five int32 make a head of 20 bytes: the tag three times, version 1 and the value 77. The
    // English tokenizer starts right after it.
    const std::string head = le32(58886189) + le32(58886189) + le32(58886189) + le32(1) + le32(77);
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), 4), le32(TKZO_AUTOMATON));   // the English tokenizer follows
    FILE *in = qv_test::stream_of(bytes);
    tokenizer_o *back = universal_read_tokenizer_o(in);
    ASSERT_NE(back, nullptr);
    // The reader must stop exactly at the end of its body. Stopping early would leave bytes behind
    // for whoever reads the stream next.
    EXPECT_EQ(fgetc(in), EOF);
    p_fclose(in);
    EXPECT_EQ(back->kind, UNITOK_TAG);
    ASSERT_NE(get_unitok(back), nullptr);
    EXPECT_EQ(get_unitok(back)->value, 77u);
    // The new shell is the record's only holder.
    EXPECT_EQ(get_unitok(back)->count, 1);
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut(back, c.text), c.want);
    }
    rm_tokenizer_o(back, back->owner);

    // The helper writes one tag fewer: what read_unitok reads after the kind tag.
    const std::string helper =
        qv_test::bytes_written_by([this](FILE *f) { return write_tokenizer_o_unitok(tk_, f) == 1; });
    EXPECT_EQ(helper, bytes.substr(4));
    // The restricted reader does not take the kind.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tokenizer_o(f); }), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown tokenizer type."));
}

// A tokenizer file as the indexer reads one: the universal loader builds the kind from its
// tag, the restricted loader refuses it.
TEST_F(UnitokTest, ATokenizerFileLoadsThroughTheUniversalLoaderOnly)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/mixed.tkzo";
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk_), 1);
    using qv_test::le32;
    // A tokenizer file puts two int32, 1 and 8872393, in front of what the general writer gives.
    // From there on the head is the same as in the stream test above.
    const std::string head = le32(1) + le32(8872393) + le32(58886189) + le32(58886189) + le32(58886189) +
                             le32(1) + le32(77) + le32(TKZO_AUTOMATON);
    const std::string bytes = qv_test::bytes_of_file(path);
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    tokenizer_o *back = universal_load_tokenizer_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, UNITOK_TAG);
    EXPECT_EQ(get_unitok(back)->value, 77u);
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut(back, c.text), c.want);
    }
    rm_tokenizer_o(back, back->owner);
    qv_test::ErrorRecorder errors;
    // The file has just been loaded by the universal loader, so this refusal comes from the loader
    // and not from the bytes.
    EXPECT_EQ(load_tokenizer_o(path.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown tokenizer type."));
}

TEST_F(UnitokTest, RefusesABadTypeOrVersionAndEveryCut)
{
    using qv_test::le32;
    const std::string bytes = written();
    // Skips the kind tag, the two tags after it, the version and the value, 20 bytes in all, which
    // leaves a valid English tokenizer to attach to the patched heads.
    const std::string english = bytes.substr(20);
    struct Bad {
        std::string body;   // after the general reader's tag
        const char *error;
    };
    // Each row spoils one field and keeps the rest valid, English tokenizer included, so the
    // message has to name that very field.
    const Bad bad[] = {
        {le32(58886189) + le32(5) + le32(1) + le32(0) + english, "Incorrect file type (5)\n"},
        {le32(58886189) + le32(58886189) + le32(2) + le32(0) + english, "Unknown version (2)\n"},
        {le32(7) + le32(58886189) + le32(1) + le32(0) + english, "Incorrect file type (7)\n"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.error);
        qv_test::ErrorRecorder errors;
        // The correct tag in front takes the universal reader to this kind, so the failure arises
        // in the kind's own reader.
        EXPECT_EQ(qv_test::read_from_bytes(le32(58886189) + b.body,
                                           [](FILE *f) { return universal_read_tokenizer_o(f); }),
                  nullptr);
        EXPECT_EQ(errors.last(), b.error);
    }
    // Tries every proper prefix, from no bytes up to all but the last one. At 20 bytes the head is
    // complete, and the read must still fail because the English tokenizer is missing.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        qv_test::ErrorRecorder errors;
        tokenizer_o *back = qv_test::read_from_bytes(bytes.substr(0, n),
                                                     [](FILE *f) { return universal_read_tokenizer_o(f); });
        EXPECT_EQ(back, nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(UnitokTest, TheWriterSurvivesEveryFailingWrite)
{
    const std::string whole = qv_test::run_write_failure_loop([this](FILE *f) { return write_tokenizer_o(tk_, f) == 1; });
    // The loop hands back the bytes of a complete write, which must match a write that met no
    // failure.
    EXPECT_EQ(whole, written());
    const unitok *u = get_unitok(tk_);
    // The image writer returns a byte count and not 1, so success here means that the count equals
    // mem_unitok.
    const std::string image = qv_test::run_write_failure_loop(
        [u](FILE *f) { return serialize_to_file_unitok(f, u) == mem_unitok(u); });
    EXPECT_EQ(image.size(), mem_unitok(u));
    qv_test::ErrorRecorder errors;
    unitok *bare = init_unitok();
    // Without an English tokenizer the record is refused before its first byte goes out.
    EXPECT_EQ(qv_test::bytes_written_by([bare](FILE *f) { return write_unitok(f, bare) == 1; }), "");
    rm_unitok(bare, 0);
}

// ---------------------------------------------------------------- memory images

TEST_F(UnitokTest, AnImageMovedToAnotherAddressCutsAlike)
{
    const unitok *u = get_unitok(tk_);
    const uint64_t size = mem_unitok(u);
    // The size covers the English tokenizer as well as the record, so it has to exceed the bare
    // struct.
    ASSERT_GT(size, sizeof(unitok));
    auto *built = static_cast<uint64_t *>(qv_alloc0(size));
    ASSERT_EQ(serialize_unitok(built, u), size);
    // Words of uint64_t give the copy 8-byte alignment. The division relies on the image size
    // being a multiple of 8, as the memcpy below writes all size bytes.
    std::vector<uint64_t> moved(size / 8);
    std::memcpy(moved.data(), built, size);
    // Needs the address the image was built at as well as the new one, so it is taken before the
    // original is freed.
    const image_extent extent = qv_test::extent_between(built, moved.data(), size);
    qv_free(built);   // nothing may point back into the original
    unitok *image = offset_pointers_unitok(reinterpret_cast<const unitok *>(moved.data()), &extent);
    ASSERT_NE(image, nullptr);
    // A relocated record has owner -1. That is why the release with 0 at the end does nothing and
    // the one with -1 takes effect.
    EXPECT_EQ(image->owner, -1);
    EXPECT_EQ(image->value, 77u);
    tokenizer_o *shell = unitok_to_tokenizer_o(image);   // owner -1: the shell takes no use
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut(shell, c.text), c.want);
    }
    // Frees the shell's own memory only. It took no use of the image, so there is none to give
    // back, and the image is released separately below.
    qv_free(shell);
    rm_unitok(image, 0);   // not the owner: nothing
    rm_unitok(image, -1);
}

// Returns the image of a new record with value 5, or an empty string if the record cannot be
// built. It registers the kinds itself and so does not depend on the fixture's setup.
std::string file_image()
{
    register_qvcjk_kinds();
    unitok *u = unitok_support::unitok_record(5);
    std::string bytes;
    if (u != nullptr) {
        bytes = qv_test::bytes_written_by([u](FILE *f) { return serialize_to_file_unitok(f, u) == mem_unitok(u); });
        rm_unitok(u, u->owner);
    }
    return bytes;
}

// Cut or damaged copies relocate into a tokenizer safe to use or are refused with an error;
// the errors of a damaged English tokenizer are its own kind's.
TEST_F(UnitokTest, AnImageWrittenToAFileRelocatesAndADamagedOneIsRefused)
{
    const std::string image = file_image();
    // The fixture's record holds 77 and this one 5, but the value takes the same space in both, so
    // the sizes agree.
    ASSERT_EQ(image.size(), mem_unitok(get_unitok(tk_)));
    const char text[] = "\xE4\xB8\xAD" "ab 12.";
    // Walks one pass through the unitok functions without a shell. A damaged image that still
    // relocates may cut differently, so only the upper bound is checked: three bytes of ideograph
    // and six of ASCII make the last index 8.
    auto use = [&text](unitok *u) {
        token *t = get_token_unitok(u);
        for (token *k = first_token_unitok(u, t, text); k != nullptr; k = next_token_unitok(u, t, text))
            EXPECT_LE(k->end, 8);   // the text's last byte
        rm_token_unitok(u, t, t->owner);
    };
    {
        std::vector<uint64_t> whole(image.size() / 8);
        std::memcpy(whole.data(), image.data(), image.size());
        // The image in the file counts its addresses from null, unlike the one above that was
        // built at a real address.
        const image_extent extent = qv_test::extent_between(nullptr, whole.data(), image.size());
        unitok *u = offset_pointers_unitok(reinterpret_cast<const unitok *>(whole.data()), &extent);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->value, 5u);
        tokenizer_o *shell = unitok_to_tokenizer_o(u);
        EXPECT_EQ(cut(shell, text), strings({"0-2:\xE4\xB8\xAD", "3-4:ab", "6-7:12", "8-8:."}));
        qv_free(shell);
        rm_unitok(u, -1);
    }
    qv_test::ErrorRecorder errors;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut_short) {
        // Emptied for each copy, so that an error left from an earlier copy cannot pass for the
        // reason of this refusal.
        qv_test::ErrorRecorder::raised().clear();
        unitok *u = offset_pointers_unitok(static_cast<const unitok *>(copy), &extent);
        if (u == nullptr) {
            EXPECT_GT(errors.count(), 0u) << "refused without a reason";
            return;
        }
        // Damage inside a full-length copy may go unnoticed by relocation, for instance where any
        // value is valid, but a shortened copy must be refused.
        EXPECT_FALSE(cut_short) << "a cut image relocated";
        use(u);
        rm_unitok(u, -1);
    });
}

TEST_F(UnitokTest, AnImageRelocatedIntoARegionLeavesItsRecordsToTheRegion)
{
    const std::string image = file_image();
    std::vector<uint64_t> whole(image.size() / 8);
    std::memcpy(whole.data(), image.data(), image.size());
    const image_extent extent = qv_test::extent_between(nullptr, whole.data(), image.size());
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    ASSERT_NE(region, nullptr);
    unitok *u = offset_pointers_unitok_with_plmr(reinterpret_cast<const unitok *>(whole.data()), &extent, region);
    ASSERT_NE(u, nullptr);
    // Marks the record as living in the region.
    EXPECT_EQ(u->in_region, 1);
    tokenizer_o *shell = unitok_to_tokenizer_o(u);
    EXPECT_EQ(cut(shell, "\xE4\xB8\xAD" "ab"), strings({"0-2:\xE4\xB8\xAD", "3-4:ab"}));
    qv_free(shell);
    // Comes before free_plmr, because the record being released lies in the region's memory.
    rm_unitok(u, -1);   // what the region does not hold
    free_plmr(region);
}

TEST_F(UnitokTest, NoImageWithoutAnEnglishTokenizer)
{
    unitok *bare = init_unitok();
    // Size 0 stands for "no image", in agreement with the serializer below, which writes 0 bytes
    // even though it is given a buffer of 64.
    EXPECT_EQ(mem_unitok(bare), 0u);
    std::vector<uint64_t> buffer(8);
    EXPECT_EQ(serialize_unitok(buffer.data(), bare), 0u);
    rm_unitok(bare, 0);
}

// ---------------------------------------------------------------- releases

TEST_F(UnitokTest, ANewEnglishTokenizerReleasesThePreviousOne)
{
    unitok *record = init_unitok();
    tokenizer_o *first = unitok_support::english_tokenizer();
    tokenizer_o *second = unitok_support::english_tokenizer();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    add_count_tokenizer_o(first);
    add_count_tokenizer_o(first);   // the record's use and the test's own
    // Setting takes over a use that is already counted and adds none: after two adds and two sets
    // the count is still 2.
    set_english_tkzo_unitok(record, first);
    set_english_tkzo_unitok(record, first);   // the same one again keeps its use
    EXPECT_EQ(first->count, 2);
    tokenizer_o *shell = unitok_to_tokenizer_o(record);
    // Goes through the shell, yet it is the record inside that changes, as the check on
    // record->english shows.
    set_english_tkzo_tokenizer_o_unitok(shell, second);
    EXPECT_EQ(first->count, 1);   // the record gave up its use
    EXPECT_EQ(record->english, second);
    EXPECT_EQ(cut(shell, "ab\xE4\xB8\xAD"), strings({"0-1:ab", "2-4:\xE4\xB8\xAD"}));
    // Gives up the use the test kept for itself, which let it read the count after the record had
    // dropped this tokenizer.
    rm_tokenizer_o(first, first->owner);
    // The last use of the shell takes the record with it, and the record takes the second
    // tokenizer.
    rm_tokenizer_o(shell, shell->owner);   // the sanitizer sees what the record leaves
}

TEST_F(UnitokTest, OnlyTheOwnerReleasesAndTheLastUseFreesBothLevels)
{
    tokenizer_o *tk = unitok_support::unitok_tokenizer();
    ASSERT_NE(tk, nullptr);
    unitok *record = get_unitok(tk);
    EXPECT_EQ(record->count, 1);   // the shell's use
    add_count_tokenizer_o(tk);
    add_count_tokenizer_o(tk);     // three holders
    rm_tokenizer_o(tk, 9);         // another owner: nothing, even at the end
    EXPECT_EQ(tk->count, 2);
    // The owner's release only lowers the count from 2 to 1, so the tokenizer has to keep working.
    rm_tokenizer_o(tk, tk->owner);
    EXPECT_EQ(tk->count, 1);
    // The telling case: at count 1 this release would free everything if the owner were not
    // compared first.
    rm_tokenizer_o(tk, 9);
    EXPECT_EQ(cut(tk, "ab"), strings({"0-1:ab"}));   // still whole
    // A record another shell also holds survives this shell's last use.
    record->count++;
    rm_tokenizer_o(tk, tk->owner);   // the shell's last use: freed, the record loses one use
    EXPECT_EQ(record->count, 1);
    // A record checks the owner just as its shell does, so a release under 9 leaves the last use
    // in place.
    rm_unitok(record, 9);
    EXPECT_EQ(record->count, 1);
    rm_unitok(record, record->owner);   // the sanitizer sees what it leaves
}

}  // namespace
