// CJK language-map tables: hexadecimal digits, language unions, building from a directory of
// iconv-made tables, frequency marks, the escape dictionary, the binary file and images.
#include "zade/japanese_encoding/cjklang.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"

namespace {

// The position in this list is the table number used by the helpers below, and kInitial has to
// keep the same order. sparse_tables also depends on it, since its number 3 is japanese_encoding.
int32_t **cjk_langmap_tab::*const kFields[] = {
    &cjk_langmap_tab::lang_of_pair,      &cjk_langmap_tab::frequent_lang_of_pair, &cjk_langmap_tab::chinese_encoding,
    &cjk_langmap_tab::japanese_encoding, &cjk_langmap_tab::korean_encoding,
};
// What a cell holds before a table claims it: 7 for no language, 18 for no encoding. It also
// serves as the answer for a row that is absent.
const int32_t kInitial[] = {7, 7, 18, 18, 18};

// Every cell of both, rows absent in either read as the initial value.
void expect_same_tables(const cjk_langmap_tab *a, const cjk_langmap_tab *b)
{
    for (int f = 0; f < 5; f++)
        for (uint32_t i = 0; i < 256; i++)
            for (uint32_t j = 0; j < 256; j++)
                if (cjk_langmap_cell(a->*kFields[f], i, j, kInitial[f]) !=
                    cjk_langmap_cell(b->*kFields[f], i, j, kInitial[f])) {
                    ADD_FAILURE() << "table " << f << " differs at " << i << "," << j;
                    // Stops at the first difference; a wrong table could otherwise report up to
                    // 327680 cells (5 x 256 x 256).
                    return;
                }
}

// Owns the tables for one scope, so they are released even when a failed ASSERT leaves the test
// early. Copying is deleted because two owners would release the same tables twice.
struct Tables {
    cjk_langmap_tab *t;
    explicit Tables(cjk_langmap_tab *tables) : t(tables) {}
    ~Tables() { rm_cjk_langmaptab(t); }
    Tables(const Tables &) = delete;
    Tables &operator=(const Tables &) = delete;
};

// Builds tables from the named code tables alone; the caller owns the result. The recorder made
// here clears the shared list of texts, so a test that counts messages must not call this in
// between.
cjk_langmap_tab *tables_from_dir(const std::vector<std::string> &only, bool frequency = false)
{
    qv_test::ScratchDir dir;
    cjk_test::DiagRecorder quiet;   // the tables left out are reported missing
    cjk_test::write_table_dir(dir, only, frequency);
    return load_cjk_langmaptab(dir.path().c_str());
}

// Built on first use and shared by the tests, hence const: a caller must neither change nor free
// it. It is null when loading failed, which is why the callers assert before using it.
const cjk_langmap_tab *full_tables()
{
    static Tables tables(load_cjk_langmaptab(cjk_test::full_table_dir().c_str()));
    return tables.t;
}

TEST(CjkLang, ReadsHexDigitsOfEitherCase)
{
    struct Case {
        const char *text;
        int value;
    };
    // A digit that is not hexadecimal counts as 0 rather than being refused, so "G1" is 0 x 16 + 1
    // and "z9" is 9. "Bc" is 11 x 16 + 12 = 188.
    const Case cases[] = {{"00", 0}, {"09", 9}, {"A0", 160}, {"FF", 255}, {"ff", 255}, {"a1", 161},
                          {"Bc", 188}, {"G1", 1},  {"z9", 9},  {" 5", 5}};
    for (const Case &c : cases)
        EXPECT_EQ(Cal_hex(c.text), c.value) << c.text;
    EXPECT_EQ(char_to_int('e'), 14);
    EXPECT_EQ(char_to_int('E'), 14);
    EXPECT_EQ(char_to_int('g'), 0);
}

TEST(CjkLang, JoinsLanguageSets)
{
    // Rows are the set so far, columns the language added. 0, 1 and 2 are single languages, 3 is 0
    // with 1, 4 is 0 with 2, 5 is 1 with 2, 6 is all three and 7 is none. Adding 2 to set 3
    // therefore gives 6, and adding to 7 gives back the value added.
    const int32_t expected[8][4] = {
        {0, 3, 4, 7}, {3, 1, 5, 7}, {4, 5, 2, 7}, {3, 3, 6, 7}, {4, 6, 4, 7}, {6, 5, 5, 7}, {6, 6, 6, 6}, {0, 1, 2, 9},
    };
    for (int32_t set = 0; set < 8; set++)
        for (int32_t language = 0; language < 4; language++) {
            // The last column stands for an unknown language. It uses 9 because 3 would equal set
            // 3 and come back unchanged instead of giving 7.
            const int32_t other = language < 3 ? language : 9;
            EXPECT_EQ(comp_langinf(set, other), expected[set][language]) << set << " " << other;
        }
    EXPECT_EQ(comp_langinf(5, 5), 5);   // a set equal to the language
    EXPECT_EQ(comp_langinf(3, 3), 3);
    // A set outside 0 to 7 gives 7, even with a valid language.
    EXPECT_EQ(comp_langinf(8, 1), 7);
    EXPECT_EQ(comp_langinf(-1, 0), 7);
}

TEST(CjkLang, AnEmptyDirectoryGivesInitialTables)
{
    qv_test::ScratchDir dir;
    cjk_test::DiagRecorder diag;
    // A missing file is only reported; loading goes on and still returns usable tables.
    Tables tables(load_cjk_langmaptab(dir.path().c_str()));
    ASSERT_NE(tables.t, nullptr);
    EXPECT_EQ(diag.count("Unable to open " + dir.at("big5enc.tab") + ".\n"), 1u);
    EXPECT_EQ(diag.count("Unable to open " + dir.at("freq.KSX") + ".\n"), 1u);
    // Only the Japanese frequent marks, which need no file, are set.
    for (uint32_t i = 0; i < 256; i++)
        for (uint32_t j = 0; j < 256; j++) {
            ASSERT_EQ(tables.t->lang_of_pair[i][j], 7);
            // Both ranges cover 86 cells: 0x40 to 0x96 is 87 less the skipped 0x56, and 0xA1 to
            // 0xF6 is 86.
            const bool katakana = (i == 0x83 && j >= 0x40 && j <= 0x96 && j != 0x56) || (i == 0xA5 && j >= 0xA1 && j <= 0xF6);
            ASSERT_EQ(tables.t->frequent_lang_of_pair[i][j], katakana ? 1 : 7) << i << "," << j;
            ASSERT_EQ(tables.t->chinese_encoding[i][j], 18);
            ASSERT_EQ(tables.t->japanese_encoding[i][j], 18);
            ASSERT_EQ(tables.t->korean_encoding[i][j], 18);
        }
    // A directory given with its slash joins the same way.
    d_string *path = join_cjk_table_path("/a/", "x.tab");
    EXPECT_STREQ(get_buff_d_string(path), "/a/x.tab");
    free_d_string(path);
    // With an empty directory no slash is added, which would turn the name into a path from the
    // root.
    path = join_cjk_table_path("", "x.tab");
    EXPECT_STREQ(get_buff_d_string(path), "x.tab");
    free_d_string(path);
}

TEST(CjkLang, PairsSharedByTablesOfOneLanguageTellNoEncoding)
{
    // Each set holds two tables of one language, so a shared pair still tells the language, but
    // its encoding goes back to 18 because either table could have supplied it.
    Tables chinese(tables_from_dir({"big5enc.tab", "gb2312.tab"}));
    Tables japanese(tables_from_dir({"sjs.tab", "jis0208.tab"}));
    ASSERT_NE(chinese.t, nullptr);
    ASSERT_NE(japanese.t, nullptr);
    // 0xB0A1 is a Big5 code and the EUC form of GB 2312 row 0x30 cell 0x21.
    EXPECT_EQ(chinese.t->lang_of_pair[0xB0][0xA1], 0);
    EXPECT_EQ(chinese.t->chinese_encoding[0xB0][0xA1], 18);
    EXPECT_EQ(chinese.t->chinese_encoding[0xA1][0x40], 4);   // Big5 alone
    EXPECT_EQ(chinese.t->lang_of_pair[0xA1][0x40], 0);
    // Both bytes of a GB 2312 code are raised by 0x80 before it is stored: 0x3021 becomes 0xB0A1,
    // and the cell of the unraised code keeps its initial value.
    EXPECT_EQ(chinese.t->lang_of_pair[0x30][0x21], 7);       // the 7-bit form is not a cell
    // 0xE0A1 is a Shift-JIS code and the EUC-JP form of JIS row 0x60 cell 0x21.
    EXPECT_EQ(japanese.t->lang_of_pair[0xE0][0xA1], 1);
    EXPECT_EQ(japanese.t->japanese_encoding[0xE0][0xA1], 18);
    EXPECT_EQ(japanese.t->japanese_encoding[0x88][0x9F], 0);   // Shift-JIS alone
    EXPECT_EQ(japanese.t->japanese_encoding[0xA4][0xA2], 1);   // EUC-JP alone (0xA4 leads no Shift-JIS pair)
    // Every pair of both tables agrees with the enumerations.
    const auto &sjs = cjk_test::pairs_of("SHIFT_JIS", false);
    // Takes in the codes shared with the EUC form as well as those of Shift-JIS alone; sharing
    // within a language must not disturb the language.
    for (const cjk_test::code_pair &pair : sjs)
        ASSERT_EQ(japanese.t->lang_of_pair[pair.code >> 8][pair.code & 0xFF], 1) << pair.code;
}

TEST(CjkLang, PairsOfSeveralLanguagesJoinTheirSets)
{
    // One table for each of two languages. The language cell joins 0 and 2 into set 4, while the
    // encodings survive, because each language has its own encoding table and only one claim is
    // made in each.
    Tables mixed(tables_from_dir({"big5enc.tab", "ksc5601.tab"}));
    ASSERT_NE(mixed.t, nullptr);
    EXPECT_EQ(mixed.t->lang_of_pair[0xB0][0xA1], 4);   // Big5 and KS C 5601
    EXPECT_EQ(mixed.t->chinese_encoding[0xB0][0xA1], 4);
    EXPECT_EQ(mixed.t->korean_encoding[0xB0][0xA1], 9);
    const cjk_langmap_tab *full = full_tables();
    ASSERT_NE(full, nullptr);
    // Here 0, 1 and 2 all claim the pair, which joins to 6.
    EXPECT_EQ(full->lang_of_pair[0xB0][0xA1], 6);   // in every language
    EXPECT_EQ(full->lang_of_pair[0x88][0x9F], 1);   // a Shift-JIS kanji whose trail byte no EUC form uses
    EXPECT_EQ(full->korean_encoding[0x88][0x61], 10);   // a Johab syllable
}

TEST(CjkLang, MarksFrequentCharacters)
{
    const cjk_langmap_tab *full = full_tables();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->frequent_lang_of_pair[0x83][0x55], 1);
    EXPECT_EQ(full->frequent_lang_of_pair[0x83][0x56], 7);   // left untouched
    EXPECT_EQ(full->frequent_lang_of_pair[0xA5][0xF6], 1);
    // 的 in Big5 (0xAABA) and GB (0xB5C4); 이 in EUC-KR (0xC0CC).
    EXPECT_EQ(full->frequent_lang_of_pair[0xAA][0xBA], 0);
    EXPECT_EQ(full->frequent_lang_of_pair[0xB5][0xC4], 0);
    EXPECT_EQ(full->frequent_lang_of_pair[0xC0][0xCC], 2);
}

TEST(CjkLang, KoreanFrequencyFilesEndAtZeroAndRefuseBytesPastTheTable)
{
    qv_test::ScratchDir dir;
    // The Korean files are text: two decimal bytes on a line, with further words ignored. 300 and
    // 999 do not fit in a byte, so those two lines are reported and skipped, and reading goes on
    // until the line that starts with 0.
    const std::string ksc = dir.write("freq.KSC", "# hangul\n176 161 first\n300 161 \n176 999 \n176 162 \n0 176 \n176 163 \n");
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    cjk_test::DiagRecorder diag;
    // Korean takes two files. The second is missing here, which gives a message but leaves the
    // result at 1.
    EXPECT_EQ(read_freqchar(tables.t, 2, ksc.c_str(), dir.at("freq.KSX").c_str()), 1);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[176][161], 2);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[176][162], 2);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[176][163], 7);   // after the 0 line
    EXPECT_EQ(diag.count("Bad format, " + ksc + "\n"), 2u);
    EXPECT_EQ(diag.count("Unable to open " + dir.at("freq.KSX") + ".\n"), 1u);
    // A pair marked by two languages drops to none; a later mark by one sets it again.
    EXPECT_EQ(read_freqchar(tables.t, 0, dir.write("freq.B5", "\xB0\xA1\xB1\xA1").c_str(), nullptr), 1);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[176][161], 7);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[177][161], 0);
    // The length 6 is needed because the text contains a 0 byte. The pairs are B0 A1, 00 B0 and B0
    // A3: the first sets the cancelled cell again, since 7 looks the same as never marked, and the
    // second ends the reading.
    EXPECT_EQ(read_freqchar(tables.t, 0, dir.write("freq.GB", std::string("\xB0\xA1\0\xB0\xB0\xA3", 6)).c_str(),
                            nullptr),
              1);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[176][161], 0);
    EXPECT_EQ(tables.t->frequent_lang_of_pair[0xB0][0xA3], 7);   // after the pair holding a 0
}

TEST(CjkLang, CodeTablesRefuseCodesOutsideTheTable)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    cjk_test::DiagRecorder diag;
    // With the GB2312 line both bytes gain 0x80. 0x3021 fits as 0xB0A1, but 0xB0A1 would need row
    // 0x130 and 0x21ff column 0x17F, so both are refused with a message.
    FILE *file = qv_test::stream_of(std::string("GB2312\n0x3021\t0x554A\n0xB0A1\t0x554A\n0x21ff\t0x0000\n"));
    EXPECT_EQ(read_chartab(tables.t, file, 0, 4), 1);
    fclose(file);
    EXPECT_EQ(tables.t->lang_of_pair[0xB0][0xA1], 0);
    EXPECT_EQ(tables.t->chinese_encoding[0xB0][0xA1], 5);   // the GB flag claims 5 whatever was passed
    EXPECT_EQ(diag.count("Bad format table\n"), 2u);
}

TEST(CjkLang, LowerCaseCodeTablesReadAsUpperCaseOnes)
{
    qv_test::ScratchDir upper, lower;
    const auto &pairs = cjk_test::pairs_of("BIG5", false);
    upper.write("big5enc.tab", cjk_test::code_table_text(pairs));
    lower.write("big5enc.tab", cjk_test::code_table_text(pairs, nullptr, true));
    cjk_test::DiagRecorder quiet;   // the other tables are reported missing
    // Both loads run under the one recorder, since each directory holds a single table.
    Tables a(load_cjk_langmaptab(upper.path().c_str())), b(load_cjk_langmaptab(lower.path().c_str()));
    ASSERT_NE(a.t, nullptr);
    ASSERT_NE(b.t, nullptr);
    expect_same_tables(a.t, b.t);
    // Guards against two equally empty tables passing the comparison. 0xA4AB has a letter in both
    // bytes, so it would land in another cell if lower-case digits read as 0.
    EXPECT_EQ(b.t->chinese_encoding[0xA4][0xAB], 4);
}

TEST(CjkLang, ATableThatEndsInsideAnEntryIsAnError)
{
    qv_test::ScratchDir dir;
    // Unlike a missing file, a cut one makes the whole load fail, although its first entry is
    // complete.
    dir.write("sjs.tab", "0x889F\t0x4E9C\n0x88");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_cjk_langmaptab(dir.path().c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("ends inside an entry"));
}

TEST(CjkLang, ReadsTheEscapeDictionary)
{
    qv_test::ScratchDir dir;
    // Each line is a number, a comma and the escape text. The number is stored one higher, so 1
    // for $B is read back as 2. The last line has no line feed and still counts: it changes $)A
    // from 1 to 2.
    const std::string path = dir.write("cjkencdct.tab", "1,$B\n0,$)A\n2,$)C\n3,xx\n1,$)A");
    cjk_test::DiagRecorder diag;
    hash_string *hash = load_jpencdct_tab(dir.path().c_str());
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(get_info_hash_string("$B", hash), 2u);
    EXPECT_EQ(get_info_hash_string("$)C", hash), 3u);
    EXPECT_EQ(get_info_hash_string("$)A", hash), 2u);   // the later line wins
    // "3,xx" is tried character by character: '3', ',', 'x', 'x' and the line feed.
    EXPECT_EQ(diag.count("Bad format, " + path + "\n"), 5u);
    free_hash_string(hash);
    hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    // Takes the directory and adds the file name itself. A missing file gives 0, and the hash
    // stays with the caller to free.
    EXPECT_EQ(read_hash_escstr(hash, dir.at("none").c_str()), 0);
    EXPECT_EQ(diag.count("Unable to open " + dir.at("none/cjkencdct.tab") + ".\n"), 1u);
    free_hash_string(hash);
}

TEST(CjkLang, BinaryFormRoundTrips)
{
    const cjk_langmap_tab *full = full_tables();
    ASSERT_NE(full, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_cjk_langmap_tab(f, full), 1); });
    // 8 bytes of header, then 5 tables of 256 rows of 1024 bytes: 8 + 1310720.
    ASSERT_EQ(bytes.size(), 1310728u);
    // The header is a file type number and a version, both 32-bit little-endian.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(239872983) + qv_test::le32(1));
    // Row 0xB0 of lang_of_pair, column 0xA1, comes after the rows of first bytes below it.
    EXPECT_EQ(bytes.substr(8 + 0xB0 * 5 * 1024 + 0xA1 * 4, 4), qv_test::le32(6));
    FILE *in = qv_test::stream_of(bytes);
    Tables back(read_cjk_langmap_tab(in));
    fclose(in);
    ASSERT_NE(back.t, nullptr);
    expect_same_tables(full, back.t);
}

TEST(CjkLang, BinaryReaderRefusesForeignAndCutFiles)
{
    const cjk_langmap_tab *full = full_tables();
    ASSERT_NE(full, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_cjk_langmap_tab(f, full); });
    struct Case {
        std::string bytes;
        const char *error;
    };
    // The type is checked before the version and both before the rows, so two bytes alone count as
    // a wrong type, while a bare header or a file one byte short ends early.
    const Case cases[] = {
        {qv_test::le32(239872984) + bytes.substr(4), "Incorrect file type"},
        {bytes.substr(0, 4) + qv_test::le32(2) + bytes.substr(8), "Unknown version"},
        {bytes.substr(0, 2), "Incorrect file type"},
        {bytes.substr(0, bytes.size() - 1), "ends early"},
        {bytes.substr(0, 8), "ends early"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(c.bytes);
        EXPECT_EQ(read_cjk_langmap_tab(in), nullptr);
        fclose(in);
        EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
    }
}

TEST(CjkLang, WriterReportsARefusedDevice)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    // The lambda passes on only the writer's return value, so a write that fails has to show up
    // there.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_cjk_langmap_tab(f, tables.t) == 1; }, 64);
}

// Tables whose rows past the first few of each table are left out, as an image may have them.
cjk_langmap_tab *sparse_tables(const cjk_langmap_tab *full)
{
    // Zeroed memory matters here: a table or row that is left out must be a null pointer.
    auto *t = static_cast<cjk_langmap_tab *>(qv_alloc0(sizeof(cjk_langmap_tab)));
    for (int f = 0; f < 5; f++) {
        if (f == 3)
            continue;   // a whole table absent
        auto *rows = static_cast<int32_t **>(qv_alloc0(256 * sizeof(int32_t *)));
        // Gives 11 rows, 0xA0, 0xA3 and so on to 0xBE; the size expected for the sparse image
        // depends on this count.
        for (uint32_t i = 0xA0; i < 0xC0; i += 3) {
            rows[i] = static_cast<int32_t *>(qv_alloc(1024));
            // 1024 bytes is a whole row of 256 four-byte cells, so nothing of the uninitialised
            // allocation remains.
            memcpy(rows[i], (full->*kFields[f])[i], 1024);
        }
        t->*kFields[f] = rows;
    }
    return t;
}

// Releases what sparse_tables allocated from the inside out: rows, then the row arrays, then the
// struct, since each level holds the only pointers to the one below.
void free_sparse(cjk_langmap_tab *t)
{
    for (int f = 0; f < 5; f++) {
        if (t->*kFields[f] == nullptr)
            continue;
        for (uint32_t i = 0; i < 256; i++)
            qv_free((t->*kFields[f])[i]);
        qv_free(t->*kFields[f]);
    }
    qv_free(t);
}

TEST(CjkLang, ImageMappedAtAnotherAddressAnswersLikeTheTables)
{
    const cjk_langmap_tab *full = full_tables();
    ASSERT_NE(full, nullptr);
    cjk_langmap_tab *sparse = sparse_tables(full);
    // The cast gives both elements the same const pointer type, without which the list does not
    // compile.
    for (const cjk_langmap_tab *source : {full, static_cast<const cjk_langmap_tab *>(sparse)}) {
        const uint64_t size = mem_cjk_langmap_tab(source);
        // 64-bit elements keep the image aligned for the pointers it contains; the extra one
        // covers a size that is not a multiple of 8.
        std::vector<uint64_t> buffer(size / 8 + 1, 0);
        ASSERT_EQ(serialize_cjk_langmap_tab(buffer.data(), source), size);
        // The bytes moved to a read-only mapping elsewhere.
        qv_test::ReadOnlyMapping mapping(buffer.data(), size);
        ASSERT_NE(mapping.address, nullptr);
        // The image holds addresses from inside buffer, so the extent carries that address along
        // with the new place, and the pointers can be worked out from the difference. The mapping
        // is read-only, so they cannot be corrected in place.
        const image_extent extent = image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(buffer.data()), nullptr);
        cjk_langmap_tab *image = offset_pointers_cjk_langmap_tab(reinterpret_cast<const cjk_langmap_tab *>(mapping.address), &extent);
        ASSERT_NE(image, nullptr);
        expect_same_tables(source, image);
        rm_relocated_cjk_langmap_tab(image);
    }
    // 40 is the struct of five pointers; a table that is present adds 256 row pointers, 2048
    // bytes, and 1024 bytes for each row. A missing row or table costs only its null pointer.
    EXPECT_EQ(mem_cjk_langmap_tab(full), 40u + 5 * (2048 + 256 * 1024));
    EXPECT_EQ(mem_cjk_langmap_tab(sparse), 40u + 4 * (2048 + 11 * 1024));
    free_sparse(sparse);
}

TEST(CjkLang, ImageWrittenToAFileIsMapped)
{
    const cjk_langmap_tab *full = full_tables();
    ASSERT_NE(full, nullptr);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    // Eight bytes, so the image behind them stays aligned for 64-bit pointers.
    fwrite("header!!", 1, 8, file);   // an image inside a larger file
    const uint64_t size = serialize_to_file_cjk_langmap_tab(file, full);
    ASSERT_EQ(size, mem_cjk_langmap_tab(full));
    qv_test::ReadOnlyMapping mapping(file);
    ASSERT_NE(mapping.address, nullptr);
    // The base is 0 here, not a buffer address, and the extent spans the whole file including the
    // header, while the image itself is passed as the address 8 bytes in.
    const image_extent extent = image_extent_of(mapping.address, mapping.length, 0, nullptr);
    cjk_langmap_tab *image = offset_pointers_cjk_langmap_tab(reinterpret_cast<const cjk_langmap_tab *>(mapping.address + 8), &extent);
    ASSERT_NE(image, nullptr);
    expect_same_tables(full, image);
    rm_relocated_cjk_langmap_tab(image);
    fclose(file);
}

TEST(CjkLang, DamagedImageIsRefused)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    const uint64_t size = mem_cjk_langmap_tab(tables.t);
    std::vector<uint64_t> buffer(size / 8, 0);
    serialize_cjk_langmap_tab(buffer.data(), tables.t);
    // Shorter by exactly one row of 1024 bytes; the image itself is undamaged.
    const image_extent extent = image_extent_of(buffer.data(), size - 1024, reinterpret_cast<uintptr_t>(buffer.data()), nullptr);
    qv_test::ErrorRecorder errors;
    cjk_test::DiagRecorder diag;
    // The last row lies past the extent.
    EXPECT_EQ(offset_pointers_cjk_langmap_tab(reinterpret_cast<const cjk_langmap_tab *>(buffer.data()), &extent), nullptr);
    // A row pointer moved off its place.
    std::vector<uint64_t> damaged = buffer;
    // The first five words are the struct's pointers and the row pointers follow, so word 12 is
    // the pointer of row 7. Adding 1 moves it by a single byte.
    damaged[5 + 7] += 1;
    // The base is still the address of buffer, because the copied pointers refer to it and not to
    // the copy.
    const image_extent whole = image_extent_of(damaged.data(), size, reinterpret_cast<uintptr_t>(buffer.data()), nullptr);
    EXPECT_EQ(offset_pointers_cjk_langmap_tab(reinterpret_cast<const cjk_langmap_tab *>(damaged.data()), &whole), nullptr);
    // A refusal may be reported as an error or as a diagnostic, so the two are added: at least one
    // message for each of the two refusals.
    EXPECT_GE(errors.count() + diag.texts().size(), 2u);
}

}  // namespace
