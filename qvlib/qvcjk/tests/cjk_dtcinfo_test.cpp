// The CJK detection information: built from a table directory made through iconv, it
// detects as the tables do; its stream form, memory image (moved to another address) and
// direct file image rebuild the same tables and escape dictionary; damaged input is refused.
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/cjk_dtcinfo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_ustring.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"
#include "zade/static_hash_string.h"

namespace {

cjk_dtcinfo *full_info()
{
    return load_from_config_cjk_dtcinfo(cjk_test::full_table_dir().c_str());
}

// Language and encoding of a text given as UTF-8 and converted to encoding.
std::pair<int32_t, int32_t> detect_converted(const cjk_dtcinfo *info, const char *utf8, const char *encoding)
{
    const std::string bytes = cjk_test::convert(utf8, "UTF-8", encoding);
    d_ustring *units = init_d_ustring(static_cast<uint32_t>(bytes.size() + 1));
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
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto cells = [](const cjk_langmap_tab *t, int which) {
        int32_t *const *table[] = {t->lang_of_pair, t->frequent_lang_of_pair, t->chinese_encoding,
                                   t->japanese_encoding, t->korean_encoding};
        return table[which];
    };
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
    EXPECT_EQ(get_info_static_hash_string("$B", info->escapes), 2u);
    struct Case {
        const char *utf8;
        const char *encoding;
        int32_t language;
        int32_t code;
    };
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
    cjk_dtcinfo *back = qv_test::read_from_bytes(bytes, read_cjk_dtcinfo);
    expect_same_info(info, back);
    rm_cjk_dtcinfo(back);

    qv_test::ErrorRecorder errors;
    std::string wrong_type = bytes;
    wrong_type[0] ^= 1;
    EXPECT_EQ(qv_test::read_from_bytes(wrong_type, read_cjk_dtcinfo), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type\n");
    std::string wrong_version = bytes;
    wrong_version[4] = 9;
    EXPECT_EQ(qv_test::read_from_bytes(wrong_version, read_cjk_dtcinfo), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version\n");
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
    std::vector<uint64_t> built(bytes / 8 + 1, 0), moved(bytes / 8 + 1, 0);
    ASSERT_EQ(serialize_cjk_dtcinfo(built.data(), info), bytes);
    std::memcpy(moved.data(), built.data(), bytes);
    built.assign(built.size(), 0);   // nothing may still point at the place it was built in

    const image_extent extent = image_extent_of(moved.data(), bytes, reinterpret_cast<uintptr_t>(built.data()), nullptr);
    cjk_dtcinfo *heap = offset_pointers_cjk_dtcinfo_with_plmr(reinterpret_cast<const cjk_dtcinfo *>(moved.data()),
                                                              &extent, nullptr);
    expect_same_info(info, heap);
    EXPECT_EQ(heap->owner, -1);
    rm_cjk_dtcinfo(heap);

    plmr *region = init_plmr(65536);
    cjk_dtcinfo *pooled = offset_pointers_cjk_dtcinfo_with_plmr(reinterpret_cast<const cjk_dtcinfo *>(moved.data()),
                                                                &extent, region);
    expect_same_info(info, pooled);
    rm_cjk_dtcinfo(pooled);   // a region's record is left for the region
    free_plmr(region);

    // Written straight to a file: places are file offsets, made addresses by the mapping's.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(serialize_to_file_cjk_dtcinfo(file, info), bytes);
    qv_test::ReadOnlyMapping mapping(file);
    fclose(file);
    ASSERT_NE(mapping.address, nullptr);
    const image_extent file_extent = image_extent_of(mapping.address, mapping.length, 0, "info image");
    cjk_dtcinfo *mapped = offset_pointers_cjk_dtcinfo_with_plmr(
        reinterpret_cast<const cjk_dtcinfo *>(mapping.address), &file_extent, nullptr);
    expect_same_info(info, mapped);
    rm_cjk_dtcinfo(mapped);

    // The direct writer reports a file cut short.
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_cjk_dtcinfo(f, info) == bytes; }, 16);

    // A cut image fails at relocation.
    qv_test::ErrorRecorder errors;
    const image_extent cut = image_extent_of(moved.data(), bytes / 2, reinterpret_cast<uintptr_t>(built.data()), nullptr);
    EXPECT_EQ(offset_pointers_cjk_dtcinfo_with_plmr(reinterpret_cast<const cjk_dtcinfo *>(moved.data()), &cut, nullptr),
              nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image"));
    rm_cjk_dtcinfo(info);
}

}  // namespace
