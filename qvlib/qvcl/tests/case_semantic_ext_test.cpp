// Lower-casing text of one encoding with a Latin-1 case table through the character map:
// the direct path, the round trip through the table's encoding, characters the table's
// encoding cannot hold, failures both ways, use counts, the binary form and the memory
// images mapped elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"

namespace {

using qv_test::bytes_of;

// Capitals with their lower forms, then accented pairs; 'Q' lowers to 0x81, a byte code
// page 1252 leaves undefined, so the way back from that code page fails.
const char kAlphabet[] = "CASE_STANDARD\n"
                         "Aa \xC0\xE0 \xC1\xE1 \xC4\xE4\n"
                         "Ee \xC8\xE8 \xC9\xE9\n"
                         "Oo \xD6\xF6\n"
                         "Nn \xD1\xF1\n"
                         "Pp\nRr\nSs\nTt\nIi\nCc\nDd\nLl\nBb\n"
                         "Q\x81\n"
                         "\n";

case_semantic *latin_table()
{
    FILE *stream = qv_test::stream_of(std::string(kAlphabet));
    case_semantic *cs = read_from_txt_file_case_semantic(stream);
    fclose(stream);
    return cs;
}

class CaseSemanticExtTest : public qv_test::ChmapFixture {
  protected:
    void SetUp() override
    {
        cs_ = latin_table();
        ASSERT_NE(cs_, nullptr);
        ASSERT_NE(full_, nullptr);
        cs_->count = 1;   // the test's own uses keep both alive past every record
        full_->top.count++;
    }
    void TearDown() override
    {
        full_->top.count--;
        rm_case_semantic(cs_, 0);
    }

    // A record over the shared table and map.
    case_semantic_ext *ext(int32_t table_encoding, int32_t text_encoding)
    {
        return build_case_semantic_ext(cs_, full_, table_encoding, text_encoding);
    }
    static std::string lower(const case_semantic_ext *e, const std::string &text, int32_t encoding, int *result)
    {
        d_string *out = init_d_string(8), *scratch = init_d_string(8);
        *result = tolower_enc_case_semantic_ext(out, text.c_str(), encoding, e, scratch);
        std::string s = bytes_of(out);
        free_d_string(out);
        free_d_string(scratch);
        return s;
    }
    static void expect_lowers(const case_semantic_ext *e)
    {
        qv_test::ErrorRecorder quiet;   // Latin-1 text to a Latin-1 table warns of equal encodings
        int r = 0;
        EXPECT_EQ(lower(e, "\xC3\x89T\xC3\x89 \xC3\x80 PARIS", QV_ENCODING_UTF8, &r), "\xC3\xA9t\xC3\xA9 \xC3\xA0 paris");
        EXPECT_EQ(r, 1);
        EXPECT_EQ(lower(e, "\xC9T\xC9", QV_ENCODING_ISO8859_1, &r), "\xE9t\xE9");
    }

    case_semantic *cs_ = nullptr;
};

TEST_F(CaseSemanticExtTest, EqualEncodingsLowerDirectlyWhateverTheCallerNames)
{
    case_semantic_ext *e = ext(QV_ENCODING_ISO8859_1, QV_ENCODING_ISO8859_1);
    for (int32_t named : {QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, 59, 0, 9999}) {
        int r = 0;
        EXPECT_EQ(lower(e, "\xC9T\xC9 Caf\xC9", named, &r), "\xE9t\xE9 caf\xE9") << named;
        EXPECT_EQ(r, 1);
    }
    rm_case_semantic_ext(e, 0);
}

TEST_F(CaseSemanticExtTest, TextOfAnotherEncodingGoesThroughTheTablesEncodingAndBack)
{
    struct lower_case {
        int32_t table, text;
        std::string in, want;
    };
    const lower_case cases[] = {
        // UTF-8 text, Latin-1 table: accented capitals come back as UTF-8 lower case.
        {QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        {QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, "\xC3\x91" "ANDO \xC3\x96L", "\xC3\xB1" "ando \xC3\xB6l"},
        // A character the table's encoding cannot hold becomes a space and stays one. The
        // direct UTF-8 to Latin-1 conversion writes one space per byte of such a character.
        {QV_ENCODING_CP1252, QV_ENCODING_UTF8, "A\xE6\x97\xA5" "B\xD0\x96", "a b "},
        {QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, "A\xE6\x97\xA5" "B\xD0\x96", "a   b  "},
        {QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, "\xE2\x82\xAC" "E", "   e"},
        // The euro sign exists in code page 1252: kept.
        {QV_ENCODING_CP1252, QV_ENCODING_UTF8, "\xE2\x82\xAC" "E\xC3\x84", "\xE2\x82\xAC" "e\xC3\xA4"},
        // Code page 1252 text, Latin-1 table: the euro sign (0x80) has no Latin-1 byte.
        {QV_ENCODING_ISO8859_1, QV_ENCODING_CP1252, "\x80\xC9", " \xE9"},
        {QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, "", ""},
    };
    for (const lower_case &c : cases) {
        SCOPED_TRACE(c.in);
        case_semantic_ext *e = ext(c.table, c.text);
        d_string *out = init_d_string(4), *scratch = init_d_string(4);
        EXPECT_EQ(tolower_case_semantic_ext(out, c.in.c_str(), e, scratch), 1);
        EXPECT_EQ(bytes_of(out), c.want);
        free_d_string(out);
        free_d_string(scratch);
        rm_case_semantic_ext(e, 0);
    }
}

TEST_F(CaseSemanticExtTest, FailedConversionsEndWithZero)
{
    qv_test::ErrorRecorder errors;
    int r = 1;
    // An encoding without a conversion: the first step fails silently.
    case_semantic_ext *e = ext(QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);
    (void)lower(e, "ABC", 9999, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(errors.count(), 0u);
    rm_case_semantic_ext(e, 0);
    // 'Q' lowers to 0x81, which code page 1252 refuses on the way back.
    e = ext(QV_ENCODING_CP1252, QV_ENCODING_UTF8);
    (void)lower(e, "AQ", QV_ENCODING_UTF8, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(errors.last(), "unable to map back");
    rm_case_semantic_ext(e, 0);
}

TEST_F(CaseSemanticExtTest, ReleaseLowersAUseCountAboveOneAndHonoursTheOwner)
{
    case_semantic_ext *e = ext(QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);
    const uint32_t table_uses = cs_->count, map_uses = full_->top.count;
    e->count = 2;
    rm_case_semantic_ext(e, 0);
    EXPECT_EQ(e->count, 1u);
    EXPECT_EQ(cs_->count, table_uses);
    EXPECT_EQ(full_->top.count, map_uses);
    rm_case_semantic_ext(e, 7);   // a foreign owner: nothing
    EXPECT_EQ(e->count, 1u);
    expect_lowers(e);
    rm_case_semantic_ext(e, 0);
    EXPECT_EQ(cs_->count, table_uses - 1);
    EXPECT_EQ(full_->top.count, map_uses - 1);
}

TEST_F(CaseSemanticExtTest, RecordWrittenAndReadBackLowersAlike)
{
    case_semantic_ext *e = ext(QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_case_semantic_ext(f, e), 1); });
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(29347923) + qv_test::le32(1));
    case_semantic_ext *back = qv_test::read_from_bytes(bytes, read_case_semantic_ext);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->table_encoding, QV_ENCODING_ISO8859_1);
    EXPECT_EQ(back->text_encoding, QV_ENCODING_UTF8);
    EXPECT_EQ(back->cs->count, 1u);
    EXPECT_EQ(back->map->top.count, 1u);
    expect_lowers(back);
    rm_case_semantic_ext(back, 0);

    // A standalone file holds the record from its first byte.
    const std::string file = path("fold.bin");
    qv_test::write_text_file(file, bytes);
    back = load_case_semantic_ext(file.c_str());
    expect_lowers(back);
    rm_case_semantic_ext(back, 0);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_case_semantic_ext(path("absent.bin").c_str()), nullptr);
        EXPECT_EQ(errors.count(), 0u);
    }
    qv_test::run_write_failure_loop([&](FILE *f) { return write_case_semantic_ext(f, e) == 1; }, 64);
    rm_case_semantic_ext(e, 0);
}

TEST_F(CaseSemanticExtTest, WrongTypesVersionsCutsAndMissingPartsAreRefused)
{
    case_semantic_ext *e = ext(QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_case_semantic_ext(f, e); });
    qv_test::ErrorRecorder errors;
    struct refused {
        std::string bytes, error;
    };
    const refused cases[] = {
        {qv_test::le32(29347924) + bytes.substr(4), "Incorrect file type"},
        {bytes.substr(0, 4) + qv_test::le32(2) + bytes.substr(8), "Unknown version"},
        {bytes.substr(0, 4) + qv_test::le32(0) + bytes.substr(8), "Unknown version"},
        {bytes.substr(0, 6), "Unknown version"},
        {"", "Incorrect file type"},
    };
    for (const refused &c : cases) {
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_case_semantic_ext), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
    // Cut anywhere after the version: refused with some part's error, never a record.
    for (size_t cut = 8; cut < bytes.size(); cut += 1 + cut / 3) {
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_case_semantic_ext), nullptr) << cut;
        EXPECT_GT(errors.count(), before) << cut;
    }
    // The format has no mark for an absent part: the writer refuses, naming it.
    case_semantic_ext no_map = *e;
    no_map.map = nullptr;
    FILE *sink = tmpfile();
    EXPECT_EQ(write_case_semantic_ext(sink, &no_map), 0);
    EXPECT_EQ(errors.last(), "Case folding without its character map: not written");
    no_map = *e;
    no_map.cs = nullptr;
    EXPECT_EQ(write_case_semantic_ext(sink, &no_map), 0);
    EXPECT_EQ(errors.last(), "Case folding without its case semantics: not written");
    fclose(sink);
    rm_case_semantic_ext(e, 0);
}

TEST_F(CaseSemanticExtTest, ImagesMappedAtAnotherAddressLowerLikeTheRecord)
{
    case_semantic_ext *e = ext(QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);
    const uint64_t size = mem_case_semantic_ext(e);
    EXPECT_EQ(size, sizeof(case_semantic_ext) + amem_size(mem_case_semantic(cs_)) + amem_size(mem_chmap(full_)));
    std::vector<uint64_t> buffer(size / 8);
    ASSERT_EQ(serialize_case_semantic_ext(buffer.data(), e), size);
    // Built in memory, read through a mapping elsewhere: on the heap and in a region.
    {
        qv_test::ReadOnlyMapping mapping(buffer.data(), size);
        ASSERT_NE(mapping.address, nullptr);
        const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);
        case_semantic_ext *moved = offset_pointers_case_semantic_ext(mapping.address, &extent);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->owner, -1);
        EXPECT_EQ(moved->table_encoding, QV_ENCODING_ISO8859_1);
        expect_lowers(moved);
        rm_case_semantic_ext(moved, 0);   // an ordinary holder's release leaves it alone
        expect_lowers(moved);
        rm_case_semantic_ext(moved, -1);
        plmr *region = init_plmr(4096);
        case_semantic_ext *pooled = offset_pointers_case_semantic_ext_with_plmr(mapping.address, &extent, region);
        expect_lowers(pooled);
        rm_case_semantic_ext(pooled, -1);
        free_plmr(region);
    }
    // Written straight to a file (places as offsets), mapped and relocated.
    FILE *file = tmpfile();
    ASSERT_EQ(serialize_to_file_case_semantic_ext(file, e), size);
    {
        qv_test::ReadOnlyMapping mapping(file);
        ASSERT_NE(mapping.address, nullptr);
        ASSERT_EQ(mapping.length, size);
        const image_extent extent = qv_test::extent_between(nullptr, mapping.address, size);
        case_semantic_ext *moved = offset_pointers_case_semantic_ext(mapping.address, &extent);
        expect_lowers(moved);
        rm_case_semantic_ext(moved, -1);
        // Cut images are refused.
        qv_test::ErrorRecorder errors;
        for (uint64_t cut : {uint64_t{0}, uint64_t{16}, uint64_t{40}, size / 2, size - 8}) {
            const image_extent short_extent = qv_test::extent_between(nullptr, mapping.address, cut);
            EXPECT_EQ(offset_pointers_case_semantic_ext(mapping.address, &short_extent), nullptr) << cut;
        }
    }
    fclose(file);
    rm_case_semantic_ext(e, 0);
}

}  // namespace

namespace {

// A record over a map of code page 1252 alone, so that every word of its image can be
// damaged in turn.
std::string small_image_bytes()
{
    qv_test::ScratchDir dir;
    const std::string page = dir.write("cp1252.txt", qv_test::byte_map_text(qv_test::read_glibc_charmap("CP1252")));
    chmap *map = build_chmap(dir.write("one.cfg", "CP1252=" + page + "\n").c_str());
    case_semantic_ext *ext = build_case_semantic_ext(latin_table(), map, QV_ENCODING_CP1252, QV_ENCODING_UTF8);
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_case_semantic_ext(f, ext), 0u); });
    rm_case_semantic_ext(ext, 0);
    return bytes;
}

TEST(CaseSemanticExtImage, DamagedImagesAreRefusedOrLowerSafely)
{
    static const std::string image = small_image_bytes();
    auto exercise = [](const case_semantic_ext *ext) {
        d_string *out = init_d_string(8), *scratch = init_d_string(8);
        for (const char *text : {"\xC3\x89T\xC3\x89 \xE2\x82\xAC", "ABC", ""})
            (void)tolower_case_semantic_ext(out, text, ext, scratch);
        free_d_string(out);
        free_d_string(scratch);
    };
    // Every cut is refused; a damaged word is refused with one corruption error or loads into
    // a record that lowers safely.
    qv_test::ErrorRecorder errors;
    int survived = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder::raised().clear();
        case_semantic_ext *ext = offset_pointers_case_semantic_ext(copy, &extent);
        if (ext == nullptr) {
            ASSERT_TRUE(errors.any_starts_with("memory image: corrupt image")) << "refused without its error";
            EXPECT_EQ(errors.count(), 1u) << "one refusal, one error";
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        survived++;
        exercise(ext);
        rm_case_semantic_ext(ext, -1);
    });
    EXPECT_GT(survived, 0);
    // The intact image lowers through the map.
    std::vector<uint64_t> words(image.size() / 8);
    memcpy(words.data(), image.data(), image.size());
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), image.size());
    case_semantic_ext *ext = offset_pointers_case_semantic_ext(words.data(), &extent);
    ASSERT_NE(ext, nullptr);
    d_string *out = init_d_string(8), *scratch = init_d_string(8);
    EXPECT_EQ(tolower_case_semantic_ext(out, "\xC3\x89T\xC3\x89 \xE2\x82\xAC", ext, scratch), 1);
    EXPECT_EQ(bytes_of(out), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    free_d_string(out);
    free_d_string(scratch);
    rm_case_semantic_ext(ext, -1);
}

}  // namespace
