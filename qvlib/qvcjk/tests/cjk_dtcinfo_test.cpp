// The CJK detection information: built from a table directory made through iconv, it
// detects as the tables do; its stream form, memory image (moved to another address) and
// direct file image rebuild the same tables and escape dictionary; damaged input is refused.
// Whole text files read as bytes or as UCS-2 after a byte-order mark.
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_ustring.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"
#include "zade/static_hash_string.h"

namespace {

// The tests rebuild a detection record through each of its stored forms and require the result to
// equal the original. Every table test loads its own record from one shared directory and releases
// it with rm_cjk_dtcinfo. A rebuilt record goes through a cell-by-cell comparison, and the stream
// test also compares what both records detect. Damage is made by altering bytes already shown to
// read back correctly, so a refusal comes from that one change. The last test uses no tables and
// only reads small temporary files into a string.
cjk_dtcinfo *full_info()
{
    return load_from_config_cjk_dtcinfo(cjk_test::full_table_dir().c_str());
}

// Language and encoding of a text given as UTF-8 and converted to encoding.
std::pair<int32_t, int32_t> detect_converted(const cjk_dtcinfo *info, const char *utf8, const char *encoding)
{
    const std::string bytes = cjk_test::convert(utf8, "UTF-8", encoding);
    // Each unit holds one byte, not one character. The extra one keeps the requested size above
    // zero when the conversion yields nothing.
    d_ustring *units = init_d_ustring(static_cast<uint32_t>(bytes.size() + 1));
    // Going through unsigned char keeps high bytes in 128..255. Where char is signed, 0x83 would
    // otherwise arrive as -125.
    for (size_t i = 0; i < bytes.size(); i++)
        set_at_d_ustring(units, static_cast<uint32_t>(i), static_cast<unsigned char>(bytes[i]));
    int32_t code = -1;
    const int32_t language = get_lang_encoding(&code, units, info);
    free_d_ustring(units);
    return {language, code};
}

// The same tables cell by cell and the same escape infos.
void expect_same_info(const cjk_dtcinfo *a, const cjk_dtcinfo *b)
{
    // ASSERT_* and FAIL return from this helper only; the calling test carries on after them.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto cells = [](const cjk_langmap_tab *t, int which) {
        int32_t *const *table[] = {t->lang_of_pair, t->frequent_lang_of_pair, t->chinese_encoding,
                                   t->japanese_encoding, t->korean_encoding};
        return table[which];
    };
    // Indexed in step with the list in cells: 7 for the two language tables, 18 for the three
    // encoding tables. Detection gives the same two values for a null text. A table added to one
    // list needs its entry here and a higher loop bound.
    const int32_t absent[] = {7, 7, 18, 18, 18};
    for (int which = 0; which < 5; which++)
        for (uint32_t first = 0; first < 256; first++)
            for (uint32_t second = 0; second < 256; second++)
                if (cjk_langmap_cell(cells(a->tables, which), first, second, absent[which]) !=
                    cjk_langmap_cell(cells(b->tables, which), first, second, absent[which]))
                    FAIL() << "table " << which << " differs at " << first << "," << second;
    for (const char *key : {"$B", "$@", "(J", "$)C", "$)A", "$)G", "zz"})
        EXPECT_EQ(get_info_static_hash_string(key, a->escapes), get_info_static_hash_string(key, b->escapes)) << key;
}

TEST(CjkDtcinfo, DetectsLanguageAndEncodingOverItsTables)
{
    cjk_dtcinfo *info = full_info();
    ASSERT_NE(info, nullptr);
    // The 2 stored for this escape is also the code expected of the ISO-2022-JP text below.
    EXPECT_EQ(get_info_static_hash_string("$B", info->escapes), 2u);
    struct Case {
        const char *utf8;
        const char *encoding;
        int32_t language;
        int32_t code;
    };
    // The Shift_JIS text is told by its language, 1. The two escape-coded texts give language 7,
    // the same as no text at all, so only their codes 2 and 9 identify them.
    const Case cases[] = {
        {"これはテストです。カタカナとひらがなの文章をシフトジスで書きました。", "SHIFT_JIS", 1, 0},
        {"これはテストです。日本語の文章をジスで書きました。", "ISO-2022-JP", 7, 2},
        {"한국어 문장입니다. 이것은 시험입니다.", "ISO-2022-KR", 7, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto [language, code] = detect_converted(info, c.utf8, c.encoding);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(code, c.code);
    }
    // Starting from -1 shows that the call itself writes 18 when there is no text.
    int32_t code = -1;
    EXPECT_EQ(get_lang_encoding(&code, nullptr, info), 7);
    EXPECT_EQ(code, 18);
    rm_cjk_dtcinfo(info);
}

TEST(CjkDtcinfo, StreamFormRoundTripsAndRefusesDamage)
{
    cjk_dtcinfo *info = full_info();
    ASSERT_NE(info, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_cjk_dtcinfo(f, info), 1); });
    ASSERT_GT(bytes.size(), 8u);
    // The explicit length is needed because the literal contains zero bytes. The type is
    // little-endian: 0x01 + 0xa9 * 256 + 0x03 * 65536 = 239873.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\xa9\x03\x00\x01\x00\x00\x00", 8));   // 239873, 1
    cjk_dtcinfo *back = qv_test::read_from_bytes(bytes, read_cjk_dtcinfo);
    expect_same_info(info, back);
    EXPECT_EQ(detect_converted(back, "これはテストです。カタカナとひらがなの文章をシフトジスで書きました。", "SHIFT_JIS"),
              detect_converted(info, "これはテストです。カタカナとひらがなの文章をシフトジスで書きました。", "SHIFT_JIS"));
    EXPECT_EQ(detect_converted(back, "한국어 문장입니다. 이것은 시험입니다.", "ISO-2022-KR"),
              detect_converted(info, "한국어 문장입니다. 이것은 시험입니다.", "ISO-2022-KR"));
    rm_cjk_dtcinfo(back);

    // A record without a dictionary is written with an empty one.
    static_hash_string *escapes = info->escapes;
    // The dictionary is detached only for the write. Until it is put back, the local pointer is
    // the sole hold on it, and info needs it again for the later writes and its release.
    info->escapes = nullptr;
    const std::string bare = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_cjk_dtcinfo(f, info), 1); });
    info->escapes = escapes;
    back = qv_test::read_from_bytes(bare, read_cjk_dtcinfo);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->escapes, nullptr);
    // With nothing stored, a real escape must look up exactly like an unknown key, so no
    // particular "not found" value is assumed here.
    EXPECT_EQ(get_info_static_hash_string("$B", back->escapes), get_info_static_hash_string("zz", back->escapes));
    rm_cjk_dtcinfo(back);

    qv_test::ErrorRecorder errors;
    std::string wrong_type = bytes;
    // Flips the lowest bit of the type, turning 239873 into 239872.
    wrong_type[0] ^= 1;
    EXPECT_EQ(qv_test::read_from_bytes(wrong_type, read_cjk_dtcinfo), nullptr);
    EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    EXPECT_TRUE(errors.last().starts_with("[qvcjk/cjkencoding/cjkencoding,")) << errors.last();
    EXPECT_TRUE(errors.last().ends_with(",read_cjk_dtcinfo] error 0.\nIncorrect file type\n")) << errors.last();
    // Only the one type reads: a body under any other, however well formed, is refused.
    const std::string other_type = qv_test::le32(20398471) + bytes.substr(4);
    EXPECT_EQ(qv_test::read_from_bytes(other_type, read_cjk_dtcinfo), nullptr);
    EXPECT_TRUE(errors.last().ends_with("Incorrect file type\n")) << errors.last();
    std::string wrong_version = bytes;
    // Byte 4 is the low byte of the version, 1 in a good file. The type before it stays intact, so
    // the reader gets as far as the version check.
    wrong_version[4] = 9;
    EXPECT_EQ(qv_test::read_from_bytes(wrong_version, read_cjk_dtcinfo), nullptr);
    EXPECT_TRUE(errors.last().ends_with(",read_cjk_dtcinfo] error 0.\nUnknown version\n")) << errors.last();
    // The cuts fall before the type, inside the version, one byte into the body, halfway, and
    // twice near the end, where only the last piece is missing.
    for (size_t cut : {size_t{0}, size_t{6}, size_t{9}, bytes.size() / 2, bytes.size() - 20, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_cjk_dtcinfo), nullptr);
    }

    // A refused device shows as a failed write, never as a success.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_cjk_dtcinfo(f, info) == 1; }, 24);
    rm_cjk_dtcinfo(info);
}

TEST(CjkDtcinfo, ImagesRelocateToAnotherAddress)
{
    cjk_dtcinfo *info = full_info();
    ASSERT_NE(info, nullptr);
    const uint64_t bytes = mem_cjk_dtcinfo(info);
    // Words of 64 bits give the image its alignment, and the added word covers a remainder: 20
    // bytes need 20 / 8 + 1 = 3 words.
    std::vector<uint64_t> built(bytes / 8 + 1, 0), moved(bytes / 8 + 1, 0);
    // The buffer was sized from mem_cjk_dtcinfo, so a serializer that wrote more than that count
    // would overrun it.
    ASSERT_EQ(serialize_cjk_dtcinfo(built.data(), info), bytes);
    std::memcpy(moved.data(), built.data(), bytes);
    built.assign(built.size(), 0);   // nothing may still point at the place it was built in

    // The third argument is the address the image was built for. A stored built + 64 therefore
    // means moved + 64. Refilling built at its own size did not reallocate it, so built.data() is
    // still that address.
    const image_extent extent = image_extent_of(moved.data(), bytes, reinterpret_cast<uintptr_t>(built.data()), nullptr);
    cjk_dtcinfo *heap = offset_pointers_cjk_dtcinfo_with_plmr(reinterpret_cast<const cjk_dtcinfo *>(moved.data()),
                                                              &extent, nullptr);
    expect_same_info(info, heap);
    // A rebuilt record carries -1 where its image stores 0. An image with a header of 1 is among
    // the refused cases below.
    EXPECT_EQ(heap->header, -1);
    // A rebuilt record images again with a zero header, and that image relocates too.
    ASSERT_EQ(mem_cjk_dtcinfo(heap), bytes);
    std::vector<uint64_t> again(bytes / 8 + 1, 0);
    ASSERT_EQ(serialize_cjk_dtcinfo(again.data(), heap), bytes);
    EXPECT_EQ(again[0], 0u);
    // This image stays where it was built, so old and new base are equal and the pointers shift by
    // zero.
    const image_extent again_extent =
        image_extent_of(again.data(), bytes, reinterpret_cast<uintptr_t>(again.data()), nullptr);
    cjk_dtcinfo *twice =
        offset_pointers_cjk_dtcinfo(reinterpret_cast<const cjk_dtcinfo *>(again.data()), &again_extent);
    expect_same_info(info, twice);
    rm_cjk_dtcinfo(twice);
    rm_cjk_dtcinfo(heap);

    plmr *region = init_plmr(65536);
    // The same image is relocated again here and copied for the damage cases, which relies on
    // relocation leaving the image unchanged.
    cjk_dtcinfo *pooled = offset_pointers_cjk_dtcinfo_with_plmr(reinterpret_cast<const cjk_dtcinfo *>(moved.data()),
                                                                &extent, region);
    expect_same_info(info, pooled);
    EXPECT_EQ(pooled->header, -1);
    rm_cjk_dtcinfo(pooled);   // a region's record is left for the region
    free_plmr(region);

    // Written straight to a file: places are file offsets, made addresses by the mapping's.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(serialize_to_file_cjk_dtcinfo(file, info), bytes);
    qv_test::ReadOnlyMapping mapping(file);
    // A mapping outlives the descriptor it was made from, so the stream can be closed first.
    fclose(file);
    ASSERT_NE(mapping.address, nullptr);
    const image_extent file_extent = image_extent_of(mapping.address, mapping.length, 0, "info image");
    // The mapping is read-only, so a relocation that wrote into its source image would fault here.
    cjk_dtcinfo *mapped = offset_pointers_cjk_dtcinfo_with_plmr(
        reinterpret_cast<const cjk_dtcinfo *>(mapping.address), &file_extent, nullptr);
    expect_same_info(info, mapped);
    rm_cjk_dtcinfo(mapped);

    // The direct writer reports a file cut short.
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_cjk_dtcinfo(f, info) == bytes; }, 16);

    // A cut image fails at relocation.
    qv_test::ErrorRecorder errors;
    // Only the stated length is halved; the memory behind it is whole. The refusal must therefore
    // come from checking the extent, not from running into bad memory.
    const image_extent cut = image_extent_of(moved.data(), bytes / 2, reinterpret_cast<uintptr_t>(built.data()), nullptr);
    EXPECT_EQ(offset_pointers_cjk_dtcinfo_with_plmr(reinterpret_cast<const cjk_dtcinfo *>(moved.data()), &cut, nullptr),
              nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image"));

    // A stored pointer or header word bent out of shape is refused, never followed.
    struct Damage {
        const char *what;
        size_t word;      // 64-bit word of the record
        uint64_t value;
    };
    // Word 0 is the header, 1 the tables pointer and 2 the escapes pointer, so reordering those
    // fields breaks this list. The first outside value lies 65 below 2^64, where adding a size can
    // wrap around. The pointer over the record is in range but resolves to the record's own start.
    const Damage damages[] = {
        {"header", 0, 1},
        {"tables outside", 1, ~uint64_t{0} - 64},
        {"tables absent", 1, 0},
        {"tables over the record", 1, reinterpret_cast<uintptr_t>(built.data())},
        {"escapes outside", 2, reinterpret_cast<uintptr_t>(built.data()) + bytes + 64},
        {"escapes misaligned", 2, moved[2] + 1},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // Each case bends one word of a fresh copy, so damage never adds up between cases.
        std::vector<uint64_t> bent = moved;
        bent[d.word] = d.value;
        const image_extent bent_extent =
            image_extent_of(bent.data(), bytes, reinterpret_cast<uintptr_t>(built.data()), nullptr);
        // The recorder keeps errors from earlier cases, so only a growing count shows that this
        // one was reported.
        const size_t before = errors.count();
        EXPECT_EQ(offset_pointers_cjk_dtcinfo(reinterpret_cast<const cjk_dtcinfo *>(bent.data()), &bent_extent),
                  nullptr);
        EXPECT_GT(errors.count(), before);
    }
    rm_cjk_dtcinfo(info);
}

// Writes bytes to a fresh stream and reads them back as one text.
struct FileText {
    int ok;
    std::vector<uint16_t> units;
    int32_t order;
};
FileText text_of_file(const std::string &bytes, int32_t order)
{
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr)
        return {0, {}, order};
    fwrite(bytes.data(), 1, bytes.size(), file);
    // A stream open for update must be repositioned between writing and reading.
    rewind(file);
    d_ustring *out = init_d_ustring(4);
    // Braced initializers run left to right, so the read updates order before it is copied into
    // the last member. Moving order ahead of ok in FileText would record the caller's value
    // instead.
    FileText text{get_d_ustring_from_file(out, file, &order), {}, order};
    // The units are copied out while the string that owns the buffer still exists.
    text.units.assign(get_buff_d_ustring(out), get_buff_d_ustring(out) + last_c_d_ustring(out));
    free_d_ustring(out);
    fclose(file);
    return text;
}

TEST(CjkDtcinfo, WholeTextFilesReadAsBytesOrAfterAMark)
{
    struct Case {
        const char *what;
        std::string bytes;
        int ok;
        std::vector<uint16_t> units;
        int32_t order;   // the caller's 7 stays unless a mark is read
    };
    // Without a mark each byte becomes a unit and a 0 ends the text; after a mark, zero bytes are
    // halves of units. FF FE 41 00 42 gives 0x0041 and drops the unpaired 42. An empty file
    // succeeds with no units, while a file starting with 0 fails.
    const Case cases[] = {
        {"FE not followed by FF", std::string("\xfe\x41", 2), 1, {0x00FE, 0x0041}, 7},
        {"little-endian mark", std::string("\xff\xfe\x2d\x4e\x41\x00", 6), 1, {0x4E2D, 0x0041}, 1},
        {"big-endian mark", std::string("\xfe\xff\x4e\x2d\x00\x41", 6), 1, {0x4E2D, 0x0041}, 0},
        {"mark and an odd last byte", std::string("\xff\xfe\x41\x00\x42", 5), 1, {0x0041}, 1},
        {"bytes up to a 0", std::string("ab\xe9\0cd", 6), 1, {'a', 'b', 0x00E9}, 7},
        {"a lone byte", std::string("\xff", 1), 1, {0x00FF}, 7},
        {"empty", std::string(), 1, {}, 7},
        {"a leading 0", std::string("\0ab", 3), 0, {}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FileText text = text_of_file(c.bytes, 7);
        EXPECT_EQ(text.ok, c.ok);
        EXPECT_EQ(text.units, c.units);
        EXPECT_EQ(text.order, c.order);
    }
}

}  // namespace
