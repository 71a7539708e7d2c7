// Accented-letter tables: the alphabet text, tests and conversions, the binary record
// (round trip, golden bytes, the stripping table rebuilt, bad versions, truncation at
// every length), memory images mapped read-only elsewhere and damaged, failing writes and
// allocation failure.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/tests/case_test_support.h"

using case_test::dstring;
using case_test::latin_table;
using case_test::table_from_text;
using qv_test::ErrorRecorder;

namespace {

// Releases its table at the end of the scope, also when an ASSERT leaves the test early. The
// release passes the table's own owner value, so one guard serves heap tables and mapped ones; a
// null table goes through with owner 0 because there is no field to read. Copying is deleted,
// since two guards would release the same table twice.
struct table_guard {
    accentuated_char *table;
    explicit table_guard(accentuated_char *t) : table(t) {}
    ~table_guard() { rm_accentuated_char(table, table != nullptr ? table->owner : 0); }
    table_guard(const table_guard &) = delete;
    table_guard &operator=(const table_guard &) = delete;
};

std::string binary_of(const accentuated_char *table)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_accentuated_char(f, table), 1); });
}

accentuated_char *read_binary(const std::string &bytes)
{
    FILE *stream = qv_test::stream_of(bytes);
    accentuated_char *table = read_accentuated_char(stream);
    fclose(stream);
    return table;
}

// What a table built from the Latin alphabet answers, whatever form it came through.
void expect_latin_answers(const accentuated_char *t)
{
    EXPECT_TRUE(isupper_acc_char('E', t));
    EXPECT_TRUE(isupper_acc_char(0xC9, t));
    EXPECT_FALSE(isupper_acc_char('e', t));
    EXPECT_TRUE(t->accented[0xC9]);
    EXPECT_FALSE(t->accented['E']);
    EXPECT_TRUE(islower_acc_char(0xE9, t));
    // A digit passes as lower case here, so a true answer cannot be read as "this is a small
    // letter".
    EXPECT_TRUE(islower_acc_char('1', t));
    EXPECT_TRUE(all_upper_acc_char("E\xC9", t));
    EXPECT_TRUE(has_accentuated_upper("CAF\xC9", t));
    EXPECT_FALSE(has_accentuated_upper("CAFE", t));
    EXPECT_EQ(toupper_char_brute_acc_char('e', t), 'E');
    // Brute raising gives 0xE9 back unchanged; its capital 0xC9 comes from the separate
    // upper_accent map.
    EXPECT_EQ(toupper_char_brute_acc_char(0xE9, t), 0xE9);
    EXPECT_EQ(t->upper_accent[0xE9], 0xC9);
    EXPECT_EQ(t->upper_accent[0xDF], 'S') << "a second lower-case form raises to its capital";
    EXPECT_EQ(tolower_char_brute_acc_char(0xC9, t), 0xE9);
    EXPECT_EQ(tolower_char_brute_acc_char('S', t), 's') << "the first lower-case form";
    EXPECT_EQ(tolower_char_brute_acc_char('1', t), '1');
    EXPECT_EQ(t->strip[0xC9], 'E');
    EXPECT_EQ(t->strip[0xE9], 'e');
    EXPECT_EQ(t->strip[0xD0], 0xDE);
    EXPECT_EQ(t->strip[0xF0], 0xF0) << "a base without a lower-case form leaves its accented ones";
    // A family text starts with the base capital and lists its accented capitals behind it. An
    // accented capital has an empty text, not a null one, while a byte that is no capital, such as
    // 'e' among the lower forms below, has null. Code that walks these entries must tell the cases
    // apart.
    EXPECT_STREQ(t->families['E'], "E\xC9\xC8");
    EXPECT_STREQ(t->families[0xC9], "");
    EXPECT_STREQ(t->lower_forms['S'], "s\xDF");
    EXPECT_STREQ(t->lower_forms[0xDE], "");
    EXPECT_EQ(t->lower_forms['e'], nullptr);
}

}  // namespace

// ---------------------------------------------------------------- alphabet text

TEST(AccentChar, AlphabetTextDescribesCapitalsAndTheirAccents)
{
    table_guard t(latin_table());
    ASSERT_NE(t.table, nullptr);
    expect_latin_answers(t.table);
}

TEST(AccentChar, NewTableIsEmptyWithIdentityMappings)
{
    table_guard t(init_accentuated_char());
    for (unsigned c = 0; c < 256; c++) {
        EXPECT_FALSE(t.table->capital[c]);
        EXPECT_EQ(t.table->upper_brute[c], c);
        EXPECT_EQ(t.table->strip[c], c);
        EXPECT_EQ(t.table->lower_forms[c], nullptr);
    }
    EXPECT_TRUE(all_upper_acc_char("", t.table));
    EXPECT_TRUE(all_lower_acc_char("", t.table));
    EXPECT_FALSE(has_accentuated_upper("\xC9", nullptr));
}

TEST(AccentChar, SectionEndsAtAnEmptyOrIndentedLineWhichIsConsumed)
{
    // Three ways to end a section: an empty line, a line starting with a blank and one starting
    // with a tab. What follows the blank or tab is ignored, which is why 'X' must not become a
    // capital.
    for (const char *stop : {"\n", " Xx\n", "\tXx\n"}) {
        SCOPED_TRACE(stop);
        FILE *stream = qv_test::stream_of(std::string("Aa\n") + stop + "Bb\nrest\n");
        table_guard t(read_from_alphabet_file(stream));
        ASSERT_NE(t.table, nullptr);
        EXPECT_TRUE(t.table->capital['A']);
        EXPECT_FALSE(t.table->capital['X']);
        EXPECT_FALSE(t.table->capital['B']);
        // The stop line must be gone from the stream and the line after it untouched, so that a
        // caller can go on reading its own data from there.
        char next[8] = {};
        ASSERT_NE(fgets(next, sizeof next, stream), nullptr);
        EXPECT_STREQ(next, "Bb\n");
        fclose(stream);
    }
}

TEST(AccentChar, MalformedPairsEndTheirLine)
{
    // A pair cut short, and a line ending after a blank.
    table_guard t(table_from_text("Ee \xC9\xE9 \xC8\nOo \nUu\n"));
    ASSERT_NE(t.table, nullptr);
    // The line breaks off at the lone 0xC8, but the pair before it was already taken: 0xC9 stays
    // in the family of E while 0xC8 does not enter it.
    EXPECT_TRUE(t.table->accented[0xC9]);
    EXPECT_FALSE(t.table->capital[0xC8]);
    EXPECT_STREQ(t.table->families['E'], "E\xC9");
    EXPECT_STREQ(t.table->lower_forms['O'], "o");
    EXPECT_STREQ(t.table->families['O'], "O");
    // A bad pair ends its own line and not the section, so the lines after it are still read.
    EXPECT_TRUE(t.table->capital['U']);
}

TEST(AccentChar, AlphabetTextRoundTrips)
{
    table_guard t(latin_table());
    const std::string text = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_to_alphabet_file_accentuated_char(f, t.table), 1); });
    EXPECT_EQ(text.substr(0, 11), "Aa \xC0\xE0\xC1\xE1\nBb\n");
    // A capital with no small letter is written alone before the blank, and the text closes with
    // an empty line, the mark at which the reader ends its section.
    EXPECT_EQ(text.substr(text.size() - 6), "\xDE \xD0\xF0\n\n");
    table_guard back(table_from_text(text));
    ASSERT_NE(back.table, nullptr);
    case_test::expect_same_tables(t.table, back.table);
}

// ---------------------------------------------------------------- conversions

namespace {

using convert_into = int (*)(d_string *, const char *, accentuated_char *);

struct conversion_case {
    const char *name;
    convert_into convert;
    const char *word;
    const char *want;
};

// Lambdas without captures turn into the plain function pointer of the row type, so the
// conversions share one loop. The rows also share one table, and the upper-casing rows change its
// mode, so a row must not count on the mode it finds.
const conversion_case kConversions[] = {
    {"lower all", [](d_string *o, const char *w, accentuated_char *t) { return tolower_all_brute_acc_char(o, w, t); },
     "E\xC9", "e\xE9"},
    {"lower all, digits", [](d_string *o, const char *w, accentuated_char *t) { return tolower_all_brute_acc_char(o, w, t); },
     "AB1-", "ab1-"},
    {"strip capitals", [](d_string *o, const char *w, accentuated_char *t) { return strip_accents_acc_char(o, w, t); },
     "E\xC9", "EE"},
    {"strip small", [](d_string *o, const char *w, accentuated_char *t) { return strip_accents_acc_char(o, w, t); },
     "e\xE9\xE0", "eea"},
    {"upper brute", [](d_string *o, const char *w, accentuated_char *t) { return toupper_all_brute_acc_char(o, w, t); },
     "e\xE9", "E\xE9"},
    {"upper accents",
     [](d_string *o, const char *w, accentuated_char *t) { return toupper_all_brute_acc_char_preserve_accents(o, w, t); },
     "e\xE9", "E\xC9"},
    {"lower after first", [](d_string *o, const char *w, accentuated_char *t) { return tolower_after_first_acc_char(o, w, t); },
     "PARIS", "Paris"},
    {"lower after first, empty",
     [](d_string *o, const char *w, accentuated_char *t) { return tolower_after_first_acc_char(o, w, t); }, "", ""},
};

}  // namespace

TEST(AccentChar, WordConversions)
{
    table_guard t(latin_table());
    dstring out;
    for (const conversion_case &c : kConversions) {
        SCOPED_TRACE(c.name);
        // The output starts out longer than the result, so a conversion that appends or leaves the
        // old length behind gives a wrong text.
        strcpy_d_string(out.s, "stale text longer than the word");
        ASSERT_EQ(c.convert(out.s, c.word, t.table), 1);
        EXPECT_EQ(out.text(), c.want);
        EXPECT_EQ(out.s->buff[out.s->length], '\0');
    }
}

TEST(AccentChar, UpperCasingFormsFollowAndSetTheMode)
{
    table_guard t(latin_table());
    dstring out;
    // This form sets the table's mode as a side effect. The next call, toupper_brute_acc_char,
    // follows that mode and so raises 0xE9 to 0xC9; under the brute mode it would leave the byte
    // alone. The order of the calls is therefore part of the test.
    toupper_all_brute_acc_char_preserve_accents(out.s, "e\xE9", t.table);
    EXPECT_EQ(t.table->mode, ACC_CHAR_MODE_ACCENTS);
    toupper_brute_acc_char(out.s, "e\xE9", t.table);
    EXPECT_EQ(out.text(), "E\xC9");
    toupper_all_brute_acc_char(out.s, "e\xE9", t.table);
    EXPECT_EQ(t.table->mode, ACC_CHAR_MODE_BRUTE);
    char buffer[8] = "e\xE9";
    toupper_brute_str_acc_char(buffer, buffer, t.table);   // in place
    EXPECT_STREQ(buffer, "E\xE9");
    toupper_all_brute_str_acc_char_preserve_accents(buffer, "e\xE9", t.table);
    EXPECT_STREQ(buffer, "E\xC9");
    EXPECT_EQ(t.table->mode, ACC_CHAR_MODE_ACCENTS);
    toupper_all_brute_str_acc_char(buffer, "e\xE9", t.table);
    EXPECT_STREQ(buffer, "E\xE9");
    EXPECT_EQ(t.table->mode, ACC_CHAR_MODE_BRUTE);
    strip_accents_str_acc_char(buffer, "\xC8t\xE8", t.table);
    EXPECT_STREQ(buffer, "Ete");
}

TEST(AccentChar, ChangeTypeRewritesBetweenCaseClasses)
{
    // Case classes as the rows show them: 0 is all capitals, 1 a capital followed by small
    // letters, 2 all small.
    struct change_case {
        int source, target;
        const char *word, *want;
    };
    // From 2 to 0, 0xE9 keeps its small form although the mode set below asks for accents, so this
    // conversion does not follow the mode. An equal source and target, an unknown source such as 3
    // and an unknown target such as 7 copy the word unchanged and still answer 1.
    const change_case cases[] = {
        {1, 0, "Paris", "PARIS"}, {2, 1, "paris", "Paris"}, {1, 2, "Paris", "paris"}, {0, 1, "PARIS", "Paris"},
        {0, 2, "\xC9T\xC9", "\xE9t\xE9"}, {2, 0, "\xE9t\xE9", "\xE9T\xE9"}, {1, 1, "Paris", "Paris"},
        {3, 0, "paris", "paris"}, {0, 7, "PARIS", "PARIS"}, {2, 0, "", ""},
    };
    table_guard t(latin_table());
    t.table->mode = ACC_CHAR_MODE_ACCENTS;
    dstring out;
    for (const change_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target) + " " + c.word);
        ASSERT_EQ(change_type_accentuated_char(out.s, c.target, c.word, c.source, t.table), 1);
        EXPECT_EQ(out.text(), c.want);
    }
    EXPECT_EQ(t.table->mode, ACC_CHAR_MODE_ACCENTS) << "the mode is left alone";
}

TEST(AccentChar, LowerCasingTable)
{
    table_guard t(latin_table());
    unsigned char tab[256];
    make_tolower_tab_acc_char(tab, t.table);
    for (unsigned c = 0; c < 256; c++) {
        // Identity unless a case below applies. Small forms lie 32 above their capitals: 'A' (65)
        // gives 97, 0xC9 (201) gives 0xE9 (233), and 0xD0 gives 0xF0 by the same distance.
        unsigned char want = static_cast<unsigned char>(c);
        if (c >= 'A' && c <= 'Z')
            want = static_cast<unsigned char>(c + 32);
        else if (c == 0xC0 || c == 0xC1 || c == 0xC8 || c == 0xC9 || c == 0xD0)
            want = static_cast<unsigned char>(c == 0xD0 ? 0xF0 : c + 32);
        EXPECT_EQ(tab[c], want) << c;
    }
    EXPECT_EQ(tab[0xDE], 0xDE) << "an empty lower-form entry keeps the byte";
}

// ---------------------------------------------------------------- binary record

TEST(AccentChar, BinaryRecordRoundTripsAndStripsAsWritten)
{
    table_guard t(latin_table());
    t.table->mode = ACC_CHAR_MODE_ACCENTS;
    const std::string bytes = binary_of(t.table);
    EXPECT_EQ(bytes.size(), file_size_accentuated_char(t.table));
    table_guard back(read_binary(bytes));
    ASSERT_NE(back.table, nullptr);
    EXPECT_EQ(back.table->mode, ACC_CHAR_MODE_ACCENTS);
    EXPECT_EQ(back.table->count, 0u);
    expect_latin_answers(back.table);
    case_test::expect_same_tables(t.table, back.table);
    dstring out;
    strip_accents_acc_char(out.s, "\xC9t\xE9", back.table);
    EXPECT_EQ(out.text(), "Ete");
}

TEST(AccentChar, BinaryRecordHasTheExactLayout)
{
    table_guard t(table_from_text("Ee \xC9\xE9\n\n"));
    const std::string bytes = binary_of(t.table);
    using qv_test::le32;
    // The record opens with three 32-bit numbers, the second being the version, followed by four
    // maps of 256 bytes. With both pools at 4 bytes the whole comes to 12 + 1024 + 2 * (4 + 4 +
    // 1024) = 3100 bytes.
    std::string want = le32(23093) + le32(1) + le32(0);
    std::string flags(256, '\0'), accented(256, '\0'), upper(256, '\0'), accent_upper(256, '\0');
    flags['E'] = flags[0xC9] = 1;
    accented[0xC9] = 1;
    for (unsigned c = 0; c < 256; c++)
        upper[c] = accent_upper[c] = static_cast<char>(c);
    upper['e'] = accent_upper['e'] = 'E';
    accent_upper[0xE9] = static_cast<char>(0xC9);
    want += flags + accented + upper + accent_upper;
    // Lower pool: "e", then "\xE9"; family pool: "" (for accented capitals), then "E\xC9".
    want += le32(4) + std::string("e\0\xE9\0", 4);
    // Entries are byte offsets into the pool just written. "e" and its NUL take bytes 0 and 1, so
    // the text for 0xC9 starts at 2. A byte without a text gets 100000000 where an offset would
    // stand.
    for (unsigned c = 0; c < 256; c++)
        want += le32(c == 'E' ? 0 : c == 0xC9 ? 2 : 100000000);
    // The explicit length keeps the NUL bytes of the literal. The empty text lies at 0 for 0xC9,
    // so the family of E starts at 1.
    want += le32(4) + std::string("\0E\xC9\0", 4);
    for (unsigned c = 0; c < 256; c++)
        want += le32(c == 'E' ? 1 : c == 0xC9 ? 0 : 100000000);
    EXPECT_TRUE(bytes == want);
    // Comparing with a stored file as well catches a change made to the writer and to the expected
    // bytes above at the same time, which could leave existing records unreadable.
    const std::string golden =
        qv_test::bytes_of_file(qv_test::source_path("qvlib/qvtkzo/tests/testdata/accent_char_v1.bin"));
    EXPECT_TRUE(golden == want) << "the stored golden record";
}

TEST(AccentChar, ReadersFromStreamPipeAndMemoryAgree)
{
    table_guard t(latin_table());
    const std::string bytes = binary_of(t.table);
    // A pipe cannot seek or tell its size, so the reader has to take the record strictly front to
    // back.
    FILE *pipe = qv_test::pipe_of(bytes.data(), bytes.size());
    ASSERT_NE(pipe, nullptr);
    table_guard from_pipe(read_accentuated_char(pipe));
    fclose(pipe);
    ASSERT_NE(from_pipe.table, nullptr);
    case_test::expect_same_tables(t.table, from_pipe.table);

    std::string room(file_size_accentuated_char(t.table), '\0');
    auto *cursor = reinterpret_cast<unsigned char *>(room.data());
    mem_write_accentuated_char(&cursor, t.table);
    EXPECT_EQ(cursor, reinterpret_cast<unsigned char *>(room.data()) + room.size());
    EXPECT_TRUE(room == bytes);
    const auto *position = reinterpret_cast<const unsigned char *>(room.data());
    table_guard from_memory(mem_read_accentuated_char(&position, position + room.size()));
    ASSERT_NE(from_memory.table, nullptr);
    EXPECT_EQ(position, reinterpret_cast<const unsigned char *>(room.data()) + room.size());
    case_test::expect_same_tables(t.table, from_memory.table);
}

TEST(AccentChar, UnknownVersionGivesTheEmptyTable)
{
    ErrorRecorder errors;
    // The version is 2 where the writer puts 1. Unlike a corrupt record, this gives an empty table
    // together with an error, so a caller cannot take a non-null answer as proof that the record
    // was read.
    table_guard t(read_binary(qv_test::le32(23093) + qv_test::le32(2) + std::string(64, '\0')));
    ASSERT_NE(t.table, nullptr);
    EXPECT_EQ(errors.last(), "ADD MESSAGE.");
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_FALSE(t.table->capital['A']);
}

TEST(AccentChar, TruncatedOrCorruptRecordsAreRefused)
{
    table_guard t(latin_table());
    const std::string bytes = binary_of(t.table);
    ErrorRecorder errors;
    // Stops one byte short of the whole record. Each prefix, the empty one included, must give
    // null and raise exactly one error; clearing the recorder first keeps the count per cut.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(read_binary(bytes.substr(0, cut)), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with("Corrupt accented-letter table: ")) << errors.last();
    }
    // Offset of the 256 lower-form entries: 12 bytes of header, 1024 of maps, 4 for the pool
    // length, then the pool itself. The entry for 'A' (65) lies 260 bytes further on.
    const size_t lower_entries = 12 + 1024 + 4 + t.table->lower_pool_length;
    struct damage {
        size_t at;
        int32_t value;
        const char *reason;
    };
    // The first row damages the pool length, which follows the maps. The others put an entry just
    // past its pool and before its start, so both ends of the range check are hit.
    const damage damages[] = {
        {12 + 1024, 2000000000, "pool longer than the record"},
        {lower_entries + 4 * 'A', static_cast<int32_t>(t.table->lower_pool_length + 1), "entry outside its pool"},
        {lower_entries + 4 * 'B', -1, "entry outside its pool"},
    };
    for (const damage &d : damages) {
        SCOPED_TRACE(d.reason);
        std::string broken = bytes;
        broken.replace(d.at, 4, qv_test::le32(d.value));
        errors.raised().clear();
        EXPECT_EQ(read_binary(broken), nullptr);
        EXPECT_EQ(errors.last(), std::string("Corrupt accented-letter table: ") + d.reason);
    }
}

TEST(AccentChar, WritersReportEveryFailedWrite)
{
    table_guard t(latin_table());
    qv_test::run_write_failure_loop([&](FILE *f) { return write_accentuated_char(f, t.table) == 1; });
    // Stdio may hold the text back until the flush, so the write counts as done only when fflush
    // succeeds too.
    qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_to_alphabet_file_accentuated_char(f, t.table) == 1 && fflush(f) == 0; });
    qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_accentuated_char(f, t.table) == mem_accentuated_char(t.table); });
}

// ---------------------------------------------------------------- memory image

TEST(AccentChar, ImageMappedElsewhereAnswersAsTheTable)
{
    table_guard t(latin_table());
    // Declared before the guard and so destroyed after it: the mapping must still be there when
    // the mapped table is released.
    case_test::mapped_image image(t.table, serialize_accentuated_char, mem_accentuated_char);
    table_guard mapped(offset_pointers_accentuated_char(image.mapping->address, &image.extent));
    ASSERT_NE(mapped.table, nullptr);
    EXPECT_EQ(mapped.table->owner, ACCENTUATED_CHAR_MAPPED_OWNER);
    expect_latin_answers(mapped.table);
    case_test::expect_same_tables(t.table, mapped.table);
    dstring out;
    EXPECT_EQ(change_type_accentuated_char(out.s, 0, "\xE9t\xE9", 2, mapped.table), 1);
    EXPECT_EQ(out.text(), "\xE9T\xE9");
}

TEST(AccentChar, ImageWrittenToAFileMatchesTheBufferImage)
{
    table_guard t(latin_table());
    FILE *stream = tmpfile();
    ASSERT_EQ(fwrite("12345678", 1, 8, stream), 8u);   // the image need not open the file
    ASSERT_EQ(serialize_to_file_accentuated_char(stream, t.table), mem_accentuated_char(t.table));
    {
        // The image starts 8 bytes into the file, so the mapping address is not its start. The
        // extent covers the whole mapping while the relocation gets address + 8.
        qv_test::ReadOnlyMapping mapping(stream);
        const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
        plmr *region = init_plmr(4096);
        accentuated_char *mapped = offset_pointers_accentuated_char_with_plmr(mapping.address + 8, &extent, region);
        ASSERT_NE(mapped, nullptr);
        expect_latin_answers(mapped);
        rm_accentuated_char(mapped, -1);   // the region holds it
        // Comes after the last use of the table, which lives in the region, and before the mapping
        // under it goes at the end of the block.
        free_plmr(region);
    }
    fclose(stream);
    const std::string from_file = qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_accentuated_char(f, t.table); });
    EXPECT_TRUE(from_file == qv_test::buffer_image_as_offsets(static_cast<const accentuated_char *>(t.table),
                                                              mem_accentuated_char, serialize_accentuated_char));
}

TEST(AccentChar, DamagedImagesAreRefusedOrSafe)
{
    qv_test::check_damaged_images(
        {"accentuated_char",
         [] {
             accentuated_char *t = table_from_text("Ee \xC9\xE9\nAa\n\n");
             std::string bytes = qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_accentuated_char(f, t); });
             rm_accentuated_char(t, 0);
             return bytes;
         },
         [](const void *image, const image_extent *extent) -> void * {
             return offset_pointers_accentuated_char(image, extent);
         },
         [](const void *object) {
             // Runs on an image that was accepted in spite of its damage. The conversions use the
             // maps, and strlen walks each family text, so an accepted pointer that leads outside
             // the image would show as a bad read.
             const auto *t = static_cast<const accentuated_char *>(object);
             char buffer[8];
             strip_accents_str_acc_char(buffer, "E\xC9\xE9", t);
             tolower_all_brute_str_acc_char(buffer, "E\xC9\xE9", t);
             toupper_brute_str_acc_char(buffer, "e\xE9", t);
             for (unsigned c = 0; c < 256; c++)
                 if (t->families[c] != nullptr)
                     (void)strlen(t->families[c]);
         },
         [](void *object) { rm_accentuated_char(static_cast<accentuated_char *>(object), -1); }});
}

TEST(AccentChar, ReadersAndRelocationSurviveEveryAllocationFailure)
{
    const std::string text = case_test::latin_alphabet();
    // The alphabet text is built before the loop, so the failures hit table_from_text. A run that
    // succeeds must hand over a complete table, not one lacking the entries whose allocation
    // failed.
    qv_test::run_fault_loop([&] { return table_from_text(text); },
                            [](accentuated_char *t) {
                                expect_latin_answers(t);
                                rm_accentuated_char(t, 0);
                            });
    table_guard t(latin_table());
    const std::string bytes = binary_of(t.table);
    qv_test::run_fault_loop([&] { return read_binary(bytes); }, [](accentuated_char *r) { rm_accentuated_char(r, 0); });
    case_test::mapped_image image(t.table, serialize_accentuated_char, mem_accentuated_char);
    qv_test::run_fault_loop([&] { return offset_pointers_accentuated_char(image.mapping->address, &image.extent); },
                            [](accentuated_char *r) {
                                expect_latin_answers(r);
                                rm_accentuated_char(r, -1);
                            });
}
