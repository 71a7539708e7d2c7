// Tests of bytetkzo, the byte tokenizer.
#include "qvtkzo/bytetkzo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// One token as the tests compare it: offset in the text, the byte itself and its word number. The
// defaulted comparison lets whole vectors be compared at once.
struct cut {
    int32_t start;
    std::string text;
    int32_t word;
    bool operator==(const cut &) const = default;
};

void PrintTo(const cut &c, std::ostream *out)
{
    *out << "(" << c.start << " '" << c.text << "' #" << c.word << ")";
}

// Every token of one pass, checked for the one-byte shape on the way.
std::vector<cut> cuts(tokenizer_o *tk, token *t, const char *text)
{
    std::vector<cut> got;
    // The tokenizer refills the same token on each step, so its text has to be copied into the
    // list before the next call. The end is inclusive, hence equal to the start for a single byte,
    // and progress is the offset at which the next search begins.
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text)) {
        EXPECT_EQ(at, t);
        EXPECT_EQ(t->end, t->start);
        EXPECT_EQ(t->word_end, t->word_start);
        EXPECT_EQ(t->progress, t->start + 1);
        got.push_back({t->start, get_buff_d_string(t->text), t->word_start});
    }
    return got;
}

class ByteTokenizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        tk = init_tokenizer_o_bytetkzo();
        ASSERT_NE(tk, nullptr);
        t = getToken_tokenizer_o(tk);
        ASSERT_NE(t, nullptr);
    }
    void TearDown() override
    {
        // The token goes first, since its release is made through the tokenizer.
        rmToken_tokenizer_o(tk, t, 0);
        rm_tokenizer_o(tk, 0);
    }
    // Holds as long as the tokenizer is of the byte kind. The record is the one the tokenizer
    // works with, so a test that writes to its separators changes the cuts that follow.
    bytetkzo *record() const { return static_cast<bytetkzo *>(tk->object); }

    tokenizer_o *tk = nullptr;
    token *t = nullptr;
};

TEST_F(ByteTokenizer, DefaultRecordSeparatesOnlyTheSpace)
{
    EXPECT_EQ(tk->kind, TKZO_BYTE);
    EXPECT_EQ(record()->count, 1);
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(record()->separators[b], b == ' ' ? 1 : 0) << b;
}

TEST_F(ByteTokenizer, EveryOtherByteIsAToken)
{
    EXPECT_EQ(cuts(tk, t, "a b"), (std::vector<cut>{{0, "a", 1}, {2, "b", 2}}));
    token *fresh = getToken_tokenizer_o(tk);
    // The two leading blanks are skipped but count in the offsets, so x starts at 2; the tab is no
    // separator by default and becomes a token.
    EXPECT_EQ(cuts(tk, fresh, "  x\t\xE9  "), (std::vector<cut>{{2, "x", 1}, {3, "\t", 2}, {4, "\xE9", 3}}));
    rmToken_tokenizer_o(tk, fresh, 0);
}

TEST_F(ByteTokenizer, TextsWithoutTokensGiveNone)
{
    for (const char *text : {"", " ", "     "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(first_token_tokenizer_o(tk, t, text), nullptr);
    }
    // Marks each of the 256 bytes as a separator, so the pass finds nothing; the word number of
    // the token must then stay 0.
    memset(record()->separators, 1, sizeof record()->separators);
    EXPECT_EQ(first_token_tokenizer_o(tk, t, "any text at all \xFF"), nullptr);
    EXPECT_EQ(t->word_start, 0);
}

TEST_F(ByteTokenizer, WordNumbersRunOnAcrossPasses)
{
    // The word number is kept in the token, not in the tokenizer: after 2 the second pass gives 3
    // and 4 while the offsets start at 0 again, and a fresh token begins at 1.
    EXPECT_EQ(cuts(tk, t, "ab").back().word, 2);
    EXPECT_EQ(cuts(tk, t, "c d"), (std::vector<cut>{{0, "c", 3}, {2, "d", 4}}));
    token *fresh = getToken_tokenizer_o(tk);
    EXPECT_EQ(cuts(tk, fresh, "e").front().word, 1);
    rmToken_tokenizer_o(tk, fresh, 0);
}

TEST_F(ByteTokenizer, LeavesTheOtherFieldsAlone)
{
    // Given marked values beforehand so that a pass which resets these fields is noticed; a later
    // user of the token must not expect the byte tokenizer to fill them.
    t->type = TOKEN_URL;
    t->sentence_end = 1;
    t->case_type = 3;
    t->length_is_variable = 1;
    ASSERT_NE(first_token_tokenizer_o(tk, t, "z"), nullptr);
    EXPECT_EQ(t->type, TOKEN_URL);
    EXPECT_EQ(t->sentence_end, 1);
    EXPECT_EQ(t->case_type, 3);
    EXPECT_EQ(t->length_is_variable, 1);
    // A progress no pass can have gives nothing rather than reading elsewhere.
    t->progress = -5;
    EXPECT_EQ(next_token_tokenizer_o(tk, t, "z"), nullptr);
}

TEST_F(ByteTokenizer, TokensCopyThroughTheSlot)
{
    ASSERT_NE(first_token_tokenizer_o(tk, t, " q"), nullptr);
    token *copy = getToken_tokenizer_o(tk);
    cpToken_tokenizer_o(tk, copy, t);
    EXPECT_EQ(copy->start, 1);
    EXPECT_EQ(copy->progress, 2);
    EXPECT_STREQ(get_buff_d_string(copy->text), "q");
    rmToken_tokenizer_o(tk, copy, 0);
}

std::string table_with(std::initializer_list<int> separators)
{
    std::string table(256, '\0');
    for (int b : separators)
        table[b] = 1;
    return table;
}

// The stand-alone file: the common header, then what the write slot puts out.
std::string file_of(tokenizer_o *tk)
{
    return qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(write_file_type(f, 1, 8872393), 1);
        EXPECT_EQ(write_tokenizer_o(tk, f), 1);
    });
}

TEST_F(ByteTokenizer, FileIs272BytesAndReadsBack)
{
    record()->separators[','] = 1;
    using qv_test::le32;
    const std::string file = file_of(tk);
    EXPECT_EQ(file.size(), 272u);
    // Two 32-bit numbers of file header, the kind tag of the tokenizer, the same tag again opening
    // the record, then the table: 4 * 4 + 256 = 272 bytes.
    EXPECT_EQ(file, le32(1) + le32(8872393) + le32(564642352) + le32(564642352) + table_with({' ', ','}));

    FILE *in = qv_test::stream_of(file);
    int32_t version = 0;
    // The header has to be consumed first: read_tokenizer_o expects the stream to stand at the
    // kind tag.
    ASSERT_EQ(read_file_type(in, &version), 8872393);
    tokenizer_o *back = read_tokenizer_o(in);
    fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, TKZO_BYTE);
    EXPECT_EQ(static_cast<bytetkzo *>(back->object)->count, 1);
    EXPECT_EQ(file_of(back), file);
    token *bt = getToken_tokenizer_o(back);
    EXPECT_EQ(cuts(back, bt, "a,b c"), (std::vector<cut>{{0, "a", 1}, {2, "b", 2}, {4, "c", 3}}));
    rmToken_tokenizer_o(back, bt, 0);
    rm_tokenizer_o(back, 0);
}

TEST(ByteTokenizerBody, BadBodiesAreRefused)
{
    using qv_test::le32;
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    qv_test::ErrorRecorder errors;
    const std::string body = le32(564642352) + table_with({' '});
    struct bad_case {
        std::string bytes;
        const char *message;
    };
    std::vector<bad_case> cases = {{le32(564642353) + table_with({}), "Unknown type"},
                                   {le32(3837483) + table_with({}), "Unknown type"}};
    // Cuts the 260-byte body at each length below the full one. Under 4 bytes the tag itself
    // cannot be read, which counts as an unknown type; from 4 on it is the table that is short.
    for (size_t n = 0; n < body.size(); n++)
        cases.push_back({body.substr(0, n), n < 4 ? "Unknown type" : "Truncated separator table"});
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_bytetkzo), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, 0u);
        EXPECT_EQ(errors.last(), c.message);
        // Through the tokenizer reader: nothing, and the default record is not leaked.
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(le32(564642352) + c.bytes, read_tokenizer_o), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
    // Bytes after the body do not make it invalid. The record comes back with count 0, as no
    // tokenizer holds it yet; read as part of a tokenizer, its count is 1.
    bytetkzo *record = qv_test::read_from_bytes(body + "more", read_bytetkzo);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 0);
    rm_bytetkzo(record, 0);
}

TEST(ByteTokenizerBody, WritersReportFailedWrites)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
    // 8 bytes of tags and 256 of table; the file header is not part of what write_tokenizer_o puts
    // out.
    EXPECT_EQ(whole.size(), 264u);
    rm_tokenizer_o(tk, 0);
}

TEST(ByteTokenizerBody, ConstructionAndReadingSurviveAllocationFailures)
{
    qv_test::run_fault_loop([] { return init_tokenizer_o_bytetkzo(); },
                            [](tokenizer_o *tk) { rm_tokenizer_o(tk, 0); });
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    const std::string file = qv_test::le32(564642352) + qv_test::le32(564642352) + table_with({'x'});
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(file, read_tokenizer_o); },
                            [](tokenizer_o *tk) { rm_tokenizer_o(tk, 0); });
}

TEST(ByteTokenizerBody, ReleaseFollowsCountsAndOwners)
{
    bytetkzo *record = init_bytetkzo();
    record->owner = 7;
    tokenizer_o *tk = bytetkzo_to_tokenizer_o(record);
    EXPECT_EQ(record->count, 0);   // an owned record is not taken by the wrapper
    // Two uses on each object, given back separately: releasing one use of the tokenizer leaves
    // the record's count alone, and a release with a foreign owner changes nothing while more than
    // one use remains.
    record->count = 2;
    tk->owner = 7;
    tk->count = 2;
    rm_tokenizer_o(tk, 8);   // another owner: nothing
    EXPECT_EQ(tk->count, 2);
    rm_tokenizer_o(tk, 7);
    EXPECT_EQ(tk->count, 1);
    rm_bytetkzo(record, 8);
    EXPECT_EQ(record->count, 2);
    rm_bytetkzo(record, 7);
    EXPECT_EQ(record->count, 1);
    rm_tokenizer_o(tk, 8);   // the last use goes whatever the owner, the record with it
}

// The image in memory and the one written directly agree but for the kind's place; mapped
// read-only at another address (the built buffer gone), with and without a region, it cuts
// as the tokenizer does; a cut or retagged image is refused.
TEST_F(ByteTokenizer, ImageMappedElsewhereCutsTheSameTokens)
{
    record()->separators[','] = 1;
    const char text[] = "ab, c\xE9,d";
    const uint64_t size = mem_tokenizer_o(tk);
    EXPECT_EQ(size, 440u);
    std::string built(size, '\0');
    {
        // Words of 64 bits give the image its alignment. The buffer is dropped at the end of the
        // block, so an address that still pointed into it would be exposed once the copy is
        // mapped.
        std::vector<uint64_t> buffer(size / 8);
        ASSERT_EQ(serialize_tokenizer_o(buffer.data(), tk), size);
        memcpy(built.data(), buffer.data(), size);
        const std::string direct = qv_test::bytes_written_by(
            [&](FILE *f) { EXPECT_EQ(serialize_to_file_tokenizer_o(f, tk), size); });
        ASSERT_EQ(direct.size(), size);
        uint64_t place = 0;
        // Bytes 8 to 15 hold the place of the record: a real address in the buffer form, an offset
        // in the file form. Once the address is checked, the offset is copied over it and the rest
        // must agree byte for byte; the copy mapped below thus has the offset form.
        memcpy(&place, built.data() + 8, 8);
        EXPECT_EQ(place, reinterpret_cast<uintptr_t>(buffer.data()) + TKZO_IMAGE_RECORD);
        memcpy(built.data() + 8, direct.data() + 8, 8);   // the file form names its offset
        EXPECT_EQ(built, direct);
    }
    qv_test::ReadOnlyMapping mapped(built.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, size);
    plmr *region = init_plmr(4096);
    // Null relocates without a region, the second round with one; both must cut the same tokens.
    for (plmr *pool : {static_cast<plmr *>(nullptr), region}) {
        SCOPED_TRACE(pool != nullptr ? "region" : "heap");
        tokenizer_o *image = offset_pointers_tokenizer_o_with_plmr(mapped.address, &extent, pool);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->owner, -1);
        EXPECT_EQ(static_cast<bytetkzo *>(image->object)->owner, -1);
        token *it = getToken_tokenizer_o(image);
        // A new token from the original tokenizer, so that both passes number their words from 1.
        token *mine = getToken_tokenizer_o(tk);
        EXPECT_EQ(cuts(image, it, text), cuts(tk, mine, text));
        rmToken_tokenizer_o(image, it, 0);
        rmToken_tokenizer_o(tk, mine, 0);
        rm_tokenizer_o(image, 0);   // over an image: rm leaves it
        if (image->slots.rm_client_shmem != nullptr)
            image->slots.rm_client_shmem(image);
    }
    free_plmr(region);

    qv_test::ErrorRecorder errors;
    for (uint64_t cut : {uint64_t{0}, TKZO_IMAGE_RECORD, size - 8}) {
        SCOPED_TRACE(cut);
        // The mapping stays whole and just the stated extent shrinks: the refusal must come from
        // comparing sizes, as the bytes beyond are still readable.
        const image_extent short_extent = qv_test::extent_between(nullptr, mapped.address, cut);
        EXPECT_EQ(offset_pointers_bytetkzo_o(mapped.address, &short_extent, nullptr), nullptr);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
    std::vector<uint64_t> retagged(size / 8);
    memcpy(retagged.data(), built.data(), size);
    const auto other = static_cast<int32_t>(TKZO_HTML_WORD);
    // Writes another kind over the one at offset 16; the size stays right, so it is the kind check
    // that has to refuse the image.
    memcpy(reinterpret_cast<char *>(retagged.data()) + 16, &other, 4);
    const image_extent own = qv_test::extent_between(nullptr, retagged.data(), size);
    EXPECT_EQ(offset_pointers_bytetkzo_o(retagged.data(), &own, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

}  // namespace
