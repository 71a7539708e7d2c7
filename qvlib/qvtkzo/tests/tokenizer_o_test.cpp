// Tests of tokenizer_o, the tokenizer shell and its reader by tag.
#include "qvtkzo/tokenizer_o.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"

namespace {

// A kind of the test's own: its body is one int32 that becomes the object's value.
constexpr uint32_t kEchoTag = 777001;

// Made with new in read_echo and deleted in rm_echo; the shell around it is released separately
// with qv_free.
struct echo_object {
    int32_t value;
};

// Called once read_tokenizer_o has consumed the tag, so the next four bytes are the value. If they
// are cut short it returns null before anything is allocated or set in tk.
void *read_echo(tokenizer_o *tk, FILE *file)
{
    int32_t value = 0;
    if (!qv_try_read_int32_t(file, &value))
        return nullptr;
    auto *object = new echo_object{value};
    tk->object = object;
    // init_echo leaves the kind at 0, so a shell that was read gets its tag here.
    tk->kind = kEchoTag;
    return object;
}

// Puts the tag in front of the value, so the bytes can go straight back into read_tokenizer_o. The
// second write is skipped when the first fails.
int write_echo(tokenizer_o *tk, FILE *file)
{
    return qv_write_int32_t(file, kEchoTag) && qv_write_int32_t(file, static_cast<echo_object *>(tk->object)->value);
}

// Takes no notice of the owner or the use count: one call frees both the object and the shell.
void rm_echo(tokenizer_o *tk, int32_t)
{
    delete static_cast<echo_object *>(tk->object);
    qv_free(tk);
}

tokenizer_o *init_echo()
{
    tokenizer_o *tk = init_tokenizer_o();
    // Slots not named here become null; the refusal tests below rely on that for the image slots.
    tk->slots = {.write = write_echo, .read = read_echo, .rm = rm_echo};
    return tk;
}

class TokenizerO : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        // The same row is registered before each test, so a repeat has to return 1 and not count
        // as a conflict.
        ASSERT_EQ(register_tokenizer_o_kind({kEchoTag, "echo", init_echo, nullptr}), 1);
    }
};

TEST_F(TokenizerO, EmptyRecordHasNoKindAndNoSlots)
{
    tokenizer_o *tk = init_tokenizer_o();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, 0u);
    EXPECT_EQ(tk->count, 0);
    EXPECT_EQ(tk->object, nullptr);
    const tokenizer_o_slots empty{};
    // Compares raw bytes, so one slot that is not null is enough to fail.
    EXPECT_EQ(std::memcmp(&tk->slots, &empty, sizeof empty), 0);
    add_count_tokenizer_o(tk);
    EXPECT_EQ(tk->count, 1);
    // Without an rm slot there is nothing to dispatch to, so the bare record is freed directly.
    qv_free(tk);
}

TEST_F(TokenizerO, ReaderBuildsTheKindItsTagRegistered)
{
    // The first word selects the registered row, and the second is left for that row's reader.
    FILE *in = qv_test::stream_of(qv_test::le32(kEchoTag) + qv_test::le32(42));
    tokenizer_o *tk = read_tokenizer_o(in);
    fclose(in);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, kEchoTag);
    EXPECT_EQ(static_cast<echo_object *>(tk->object)->value, 42);

    // The generic write is the slot's; the universal one puts the tag in front once more.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return write_tokenizer_o(tk, f); }),
              qv_test::le32(kEchoTag) + qv_test::le32(42));
    // 12 bytes against 8 from the generic writer, because write_echo writes the tag itself.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return universal_write_tokenizer_o(tk, f); }),
              qv_test::le32(kEchoTag) + qv_test::le32(kEchoTag) + qv_test::le32(42));
    rm_tokenizer_o(tk, 0);
}

TEST_F(TokenizerO, ReaderRefusesAnUnknownTagAndStopsAfterIt)
{
    qv_test::ErrorRecorder errors;
    FILE *in = qv_test::stream_of(qv_test::le32(5) + qv_test::le32(42));
    EXPECT_EQ(read_tokenizer_o(in), nullptr);
    // Only the four bytes of the tag are consumed; the 42 behind it stays unread.
    EXPECT_EQ(ftell(in), 4);
    fclose(in);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
    const std::string &text = errors.last();
    // A search from the end limited to position 0 succeeds only when the text begins with this
    // prefix.
    EXPECT_EQ(text.rfind("[qvtkzo/tokenizer_o/tokenizer_o,", 0), 0u) << text;
    EXPECT_NE(text.find(",read_tokenizer_o] error 0.\nUnknown tokenizer type.\n"), std::string::npos) << text;
}

TEST_F(TokenizerO, ReaderGivesNothingForACutBody)
{
    // One byte where the body needs four: the tag is known, read_echo gives null, and the reader
    // must pass that on.
    FILE *in = qv_test::stream_of(qv_test::le32(kEchoTag) + "\x01");
    EXPECT_EQ(read_tokenizer_o(in), nullptr);
    fclose(in);
}

TEST_F(TokenizerO, FileImageOfAKindWithoutThatSlotIsRefused)
{
    qv_test::ErrorRecorder errors;
    tokenizer_o *tk = init_echo();
    FILE *out = tmpfile();
    EXPECT_EQ(serialize_to_file_tokenizer_o(out, tk), 0u);
    // The refusal comes before any byte reaches the file.
    EXPECT_EQ(ftell(out), 0);
    fclose(out);
    EXPECT_EQ(errors.last(), "Direct-to-file serialization is not available for this type of tokenizer.");
    qv_free(tk);
}

TEST_F(TokenizerO, MemoryImageOfAKindWithoutThoseSlotsIsRefused)
{
    qv_test::ErrorRecorder errors;
    tokenizer_o *tk = init_echo();
    tk->slots.mem = nullptr;
    tk->slots.serialize = nullptr;
    unsigned char block[64] = {};
    // Both calls give 0 for the missing image; the message is looked at once, after the second.
    EXPECT_EQ(mem_tokenizer_o(tk), 0u);
    EXPECT_EQ(serialize_tokenizer_o(block, tk), 0u);
    EXPECT_EQ(errors.last(), "Memory images are not available for this type of tokenizer.");
    qv_free(tk);
}

// A kind built in memory only has no write slot: both writers refuse it and write nothing.
TEST_F(TokenizerO, WritersRefuseAKindWithoutAWriteSlot)
{
    // One expectation for two entry points: universal_write_tokenizer_o must notice the missing
    // slot before it puts out its tag, or ftell would show 4.
    for (auto writer : {write_tokenizer_o, universal_write_tokenizer_o}) {
        qv_test::ErrorRecorder errors;
        tokenizer_o *tk = init_tokenizer_o();
        ASSERT_NE(tk, nullptr);
        // Set by hand, since the message is expected to name this number.
        tk->kind = kEchoTag;
        FILE *out = tmpfile();
        EXPECT_EQ(writer(tk, out), 0);
        EXPECT_EQ(ftell(out), 0);
        fclose(out);
        EXPECT_EQ(errors.last(), "Tokenizer kind 777001 cannot be written.");
        qv_free(tk);
    }
}

TEST_F(TokenizerO, RelocationRefusesAKindWithoutAnImage)
{
    qv_test::ErrorRecorder errors;
    tokenizer_o *tk = init_echo();
    tk->kind = kEchoTag;
    alignas(8) unsigned char image[TKZO_IMAGE_RECORD + 8];
    // The body is said to begin right behind the record, which lies inside the image, so the
    // refusal that follows is due to the kind: its registered row ends in nullptr.
    put_tokenizer_o_image_record(image, tk, reinterpret_cast<uintptr_t>(image) + TKZO_IMAGE_RECORD);
    const image_extent extent = image_extent_of(image, sizeof image, reinterpret_cast<uintptr_t>(image), nullptr);
    EXPECT_EQ(offset_pointers_tokenizer_o(image, &extent), nullptr);
    EXPECT_EQ(errors.last(), "Unrecognized tokenizer type -- cannot offset pointers");

    // A record block cut short, or naming a place outside the image, is corrupt.
    const image_extent cut = image_extent_of(image, 100, reinterpret_cast<uintptr_t>(image), nullptr);
    EXPECT_EQ(offset_pointers_tokenizer_o(image, &cut), nullptr);
    EXPECT_NE(errors.last().find("corrupt image"), std::string::npos);
    // 4096 bytes from the start is beyond the record and its 8 spare bytes. The place is refused,
    // yet the kind is still reported.
    put_tokenizer_o_image_record(image, tk, reinterpret_cast<uintptr_t>(image) + 4096);
    uint32_t kind = 0;
    EXPECT_EQ(tokenizer_o_image_kind_place(image, &extent, &kind), nullptr);
    EXPECT_EQ(kind, kEchoTag);
    qv_free(tk);
}

TEST_F(TokenizerO, RegistryKeepsTheFirstRowOfATag)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(register_tokenizer_o_kind({kEchoTag, "echo", init_echo, nullptr}), 1);   // same row again
    // Same tag with another name and reader: refused, and the lookup below still finds the first
    // reader.
    EXPECT_EQ(register_tokenizer_o_kind({kEchoTag, "other", init_tokenizer_o, nullptr}), 0);
    EXPECT_EQ(errors.last(), "Tokenizer kind 777001 is already registered.");
    EXPECT_EQ(find_tokenizer_o_kind(kEchoTag)->reader, init_echo);
    EXPECT_EQ(find_tokenizer_o_kind(4), nullptr);
}

}  // namespace
