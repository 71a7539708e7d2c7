// Unicode database: text loading (an excerpt fixture and the installed UnicodeData file),
// the binary file's exact layout, round trips, read errors and truncation, predicates,
// case, the system's normalisation forms, comparison and search, the hexadecimal helpers
// and utfqv1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/lltab.h"
#include "qvuni/unicode_db.h"

using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::ScratchDir;

namespace {

const char kDebianUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

std::string testdata(const char *name)
{
    return qv_test::source_path(std::string("qvlib/qvuni/tests/testdata/") + name);
}

using units = std::u16string;

// A d_ustring freed at the end of its scope.
struct ustring {
    d_ustring *s = init_d_ustring(16);
    ~ustring() { free_d_ustring(s); }
    // Copies length units, so the result stays valid after the d_ustring has been freed.
    units text() const { return units(reinterpret_cast<const char16_t *>(s->buff), s->length); }
};

// The pointer is terminated but borrowed: it holds only as long as u does. A temporary passed in a
// call lives until the full expression ends, which is long enough for that call.
const uint16_t *raw(const units &u)
{
    return reinterpret_cast<const uint16_t *>(u.c_str());
}

// The database of the excerpt fixture, released at the end of its scope.
struct excerpt_db {
    unicode_db *db = load_from_txt_unicode_db(testdata("unicode_data_excerpt.txt").c_str());
    ~excerpt_db() { rm_unicode_db(db, 0); }
};

// A database from lines written to a scratch file.
unicode_db *db_from_lines(const ScratchDir &dir, const std::string &lines)
{
    return load_from_txt_unicode_db(dir.write("UnicodeData.txt", lines).c_str());
}

// Gives the body alone, which begins with its own type and version; the file header is added only
// by save_unicode_db.
std::string body_of(const unicode_db *db)
{
    FILE *stream = tmpfile();
    EXPECT_EQ(write_unicode_db(stream, db), 1);
    std::string bytes = qv_test::bytes_of_stream(stream);
    fclose(stream);
    return bytes;
}

// The stream reads straight from the string's storage, so bytes must outlive it. Empty input takes
// the other route because fmemopen may refuse a size of zero.
FILE *memory_stream(const std::string &bytes)
{
    if (bytes.empty())
        return qv_test::stream_of(bytes);
    return fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
}

unicode_db *db_from_body(const std::string &bytes)
{
    FILE *stream = memory_stream(bytes);
    unicode_db *db = read_unicode_db(stream);
    fclose(stream);
    return db;
}

// The units that decompose_C_unicode gives for one code point.
units decomposed(uint16_t ch, const unicode_db *db)
{
    const units in(1, static_cast<char16_t>(ch));
    ustring out;
    EXPECT_NE(decompose_C_unicode(out.s, raw(in), db), nullptr);
    return out.text();
}

// Every observable property of two databases agrees.
void expect_same_database(const unicode_db *a, const unicode_db *b, bool b_read_from_file)
{
    // The counter is wider than 16 bits because a uint16_t would wrap from 65535 to 0 and the loop
    // would never end.
    for (uint32_t ch = 0; ch < 65536; ch++) {
        SCOPED_TRACE(ch);
        const auto u = static_cast<uint16_t>(ch);
        std::string category = get_category_unicode_db(u, a);
        // The file has exactly two characters for each category and writes "XX" where there is
        // none, so a database read back gives "XX" where the loaded text gave an empty string.
        if (category.empty() && b_read_from_file)
            category = "XX";
        ASSERT_EQ(get_category_unicode_db(u, b), category);
        ASSERT_EQ(a->combining_classes[ch], b->combining_classes[ch]);
        ASSERT_EQ(a->pair_second_flags[ch], b->pair_second_flags[ch]);
        ASSERT_EQ(a->upper_case[ch], b->upper_case[ch]);
        ASSERT_EQ(a->lower_case[ch], b->lower_case[ch]);
        ASSERT_EQ(a->title_case[ch], b->title_case[ch]);
        const units da = decomposed(u, a);
        ASSERT_EQ(da, decomposed(u, b));
        // Only a decomposition into two units has an entry in the composition table; a unit that
        // stands for itself or for a single other one does not.
        if (da.size() == 2) {
            ASSERT_EQ(get_at_ddim_lltab(da[0], da[1], a->composition_table),
                      get_at_ddim_lltab(da[0], da[1], b->composition_table));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- text loading

TEST(UnicodeDbText, ExcerptGivesCategoriesClassesAndCase)
{
    excerpt_db excerpt;
    const unicode_db *db = excerpt.db;
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(get_category_unicode_db(0x0041, db), "Lu");
    EXPECT_EQ(db->combining_classes[0x0041], 0u);
    EXPECT_EQ(uni_tolower_char(0x0041, db), 0x0061);
    // The single-character functions answer 0 when no mapping is stored, not the character itself.
    // A caller has to handle that 0, whereas the string functions keep such a unit unchanged.
    EXPECT_EQ(uni_toupper_char(0x0041, db), 0) << "only the lower-case field was filled";
    EXPECT_EQ(db->title_case[0x0041], 0);
    EXPECT_EQ(uni_toupper_char(0x0061, db), 0x0041);
    EXPECT_EQ(db->title_case[0x0061], 0x0041);
    EXPECT_EQ(db->combining_classes[0x0301], 230u);
    EXPECT_EQ(db->combining_classes[0x0327], 202u);
    EXPECT_STREQ(get_category_unicode_db(0x0043, db), "") << "never listed";
    EXPECT_EQ(uni_isupper(0x0043, db), 0);
}

TEST(UnicodeDbText, RangeLinesGiveEveryCodePointBetweenThemTheirCategory)
{
    excerpt_db excerpt;
    const unicode_db *db = excerpt.db;
    ASSERT_NE(db, nullptr);
    // Both ends and some code points inside each range, which have no line of their own. The three
    // checks after the loop look just outside: 0x4DFF, 0xD7A4 and 0xA000 must stay without a
    // category.
    for (uint16_t ch : {0x4E00, 0x4E2D, 0x9FFE, 0x9FFF, 0xAC00, 0xAC01, 0xD55C, 0xD7A3}) {
        SCOPED_TRACE(ch);
        EXPECT_STREQ(get_category_unicode_db(ch, db), "Lo");
        EXPECT_EQ(uni_isotherletter(ch, db), 1);
        EXPECT_EQ(decomposed(ch, db), units(1, static_cast<char16_t>(ch))) << "no decomposition by rule";
    }
    EXPECT_STREQ(get_category_unicode_db(0x4DFF, db), "");
    EXPECT_STREQ(get_category_unicode_db(0xD7A4, db), "");
    EXPECT_STREQ(get_category_unicode_db(0xA000, db), "");
}

TEST(UnicodeDbText, DecompositionsIncludingTheFirstOneInThePool)
{
    excerpt_db excerpt;
    const unicode_db *db = excerpt.db;
    ASSERT_NE(db, nullptr);
    // U+00C0 is the first decomposition of the file: it sits at pool offset 0.
    uint32_t offset = QV_NONE;
    // Offset 0 is a real position in the pool, so only the return value tells a hit from a miss.
    // Code that took 0 for "none" would lose the decomposition of U+00C0.
    ASSERT_EQ(find_at_lltab(0x00C0, db->decomposition_index, &offset), 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(decomposed(0x00C0, db), u"\u0041\u0300");
    EXPECT_EQ(decomposed(0x00C5, db), u"\u0041\u030A");
    EXPECT_EQ(decomposed(0x01FA, db), u"\u00C5\u0301") << "one level per call";
    EXPECT_EQ(decomposed(0x212B, db), u"\u00C5") << "singleton";
    EXPECT_EQ(decomposed(0x00A8, db), u"\u00A8") << "compatibility decompositions are ignored";
    EXPECT_EQ(decomposed(0xFF0C, db), u"\uFF0C");
    EXPECT_EQ(uni_ismodifier(0x00A8, db), 1);
    // Each decomposition is stored with a zero after it: six pairs take 3 units each and the one
    // singleton 2, so 18 + 2 = 20.
    EXPECT_EQ(db->decomposition_pool_length, 20u);
    // The flag marks a unit that comes second in some pair, which is what composition needs to
    // know about a following unit.
    EXPECT_EQ(db->pair_second_flags[0x030A], 1);
    EXPECT_EQ(db->pair_second_flags[0x00C5], 0) << "singletons set no flag";
    EXPECT_EQ(get_at_ddim_lltab(0x0041, 0x030A, db->composition_table), 0x00C5u);
    // Composition is stored pair by pair, so U+01FA is reached from U+00C5 and U+0301, not
    // directly from three units.
    EXPECT_EQ(get_at_ddim_lltab(0x00C5, 0x0301, db->composition_table), 0x01FAu);
}

// Each case feeds one or two lines and looks at a single code point. Codes longer than four digits
// must not be cut down to a shorter one: 10041 leaves U+0041 alone. The case field, by contrast,
// does use its last four characters, so 10041 there gives U+0041.
TEST(UnicodeDbText, LineLevelRules)
{
    struct Case {
        const char *name;
        std::string lines;
        uint16_t ch;
        const char *category;
        uint32_t combining_class;
        uint16_t upper;
        units decomposition;
        const char *error;      // expected error, "" for none
    };
    const Case cases[] = {
        {"five-digit code changes nothing", "10041;X;Lu;5;L;;;;;N;;;;0061;\n", 0x0041, "", 0, 0, u"A", ""},
        {"six-digit code changes nothing", "100041;X;Lu;5;L;;;;;N;;;;0061;\n", 0x0041, "", 0, 0, u"A", ""},
        {"empty class keeps the previous line's class",
         "0300;X;Mn;230;NSM;;;;;N;;;;;\n0301;X;Mn;;NSM;;;;;N;;;;;\n", 0x0301, "Mn", 230, 0, u"\u0301", ""},
        {"four-digit class keeps the previous line's class",
         "0300;X;Mn;230;NSM;;;;;N;;;;;\n0301;X;Mn;1000;NSM;;;;;N;;;;;\n", 0x0301, "Mn", 230, 0, u"\u0301", ""},
        {"case field read from its last four characters", "0061;X;Ll;0;L;;;;;N;;;10041;;\n", 0x0061, "Ll", 0,
         0x0041, u"a", ""},
        {"decomposition stops at a group of another length", "00C0;X;Lu;0;L;0041 03000 0301;;;;N;;;;;\n", 0x00C0,
         "Lu", 0, 0, u"A", ""},
        {"non-hexadecimal code is reported and skipped", "00g1;X;Lu;0;L;;;;;N;;;;;\n", 0x0000, "", 0, 0, u"", "Incorrect format in \"00g1\"."},
        {"lower-case code is reported and skipped", "00c0;X;Lu;0;L;0041 0300;;;;N;;;;;\n", 0x00C0, "", 0, 0,
         u"\u00C0", "Incorrect format in \"00c0\"."},
        {"empty category stays absent", "0041;X;;0;L;;;;;N;;;;;\n", 0x0041, "", 0, 0, u"A", ""},
        {"a range whose last line is missing is not filled",
         "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n4E05;X;Lo;0;L;;;;;N;;;;;\n", 0x4E02, "", 0, 0, u"\u4E02", ""},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps the error of one case from showing up in the next.
        ErrorRecorder errors;
        unicode_db *db = db_from_lines(dir, c.lines);
        ASSERT_NE(db, nullptr);
        EXPECT_STREQ(get_category_unicode_db(c.ch, db), c.category);
        EXPECT_EQ(db->combining_classes[c.ch], c.combining_class);
        EXPECT_EQ(uni_toupper_char(c.ch, db), c.upper);
        // Left empty where the code point is U+0000, because a text made of that unit alone is an
        // empty text.
        if (!c.decomposition.empty()) {
            EXPECT_EQ(decomposed(c.ch, db), c.decomposition);
        }
        // Also proves silence: the cases with an empty string expect that no error was raised.
        EXPECT_EQ(errors.last(), c.error);
        rm_unicode_db(db, 0);
    }
}

// The result is not null here, so a caller that tests only the pointer takes an empty database for
// a loaded one. The raised error is the only sign.
TEST(UnicodeDbText, MissingFileIsReportedAndGivesTheEmptyDatabase)
{
    ErrorRecorder errors;
    unicode_db *db = load_from_txt_unicode_db("/nonexistent/UnicodeData.txt");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/UnicodeData.txt.\n");
    EXPECT_STREQ(get_category_unicode_db(0x0041, db), "");
    EXPECT_EQ(db->decomposition_pool_length, 0u);
    rm_unicode_db(db, 0);
}

TEST(UnicodeDbText, LoaderSurvivesEveryAllocationFailure)
{
    const std::string path = testdata("unicode_data_excerpt.txt");
    qv_test::run_fault_loop([&] { return load_from_txt_unicode_db(path.c_str()); },
                            [](unicode_db *db) {
                                // Runs on the load that finally succeeds and shows that the
                                // earlier failed attempts did not disturb its result.
                                EXPECT_EQ(decomposed(0x01FA, db), u"\u00C5\u0301");
                                rm_unicode_db(db, 0);
                            });
}

// ---------------------------------------------------------------- binary file

TEST(UnicodeDbFile, BodyOfTheExcerptHasTheExactLayout)
{
    // The expected bytes are put together by hand rather than through the writer, so a change made
    // alike in writer and reader would still be noticed.
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    const std::string body = body_of(excerpt.db);

    // Type, version, then the decomposition index: pages 0x00, 0x01 and 0x21 in the order
    // the file first used them, each slot the pool offset of its decomposition.
    std::string expected = le32(34348273) + le32(1);
    expected += le32(23847363) + le32(1) + le32(0) + le32(0) + le32(0);
    // The page table maps the high byte of a code point to the first slot of its page. Three pages
    // of 256 slots are in use, hence the 768 below, and 100000000 fills both unused pages and
    // unused slots.
    for (uint32_t page = 0; page < 256; page++)
        expected += le32(page == 0x00 ? 0 : page == 0x01 ? 256 : page == 0x21 ? 512 : 100000000);
    expected += le32(768);
    for (uint32_t slot = 0; slot < 768; slot++) {
        // Offsets rise by 3 because each pair takes two units and a zero. U+212B lies on page
        // 0x21, which starts at slot 512, so its slot is 512 + 0x2B, and its offset 18 follows six
        // pairs.
        const int32_t offset = slot == 0xC0 ? 0 : slot == 0xC5 ? 3 : slot == 0xE0 ? 6 : slot == 0xE5 ? 9
                               : slot == 256 + 0xFA ? 12 : slot == 256 + 0xFB ? 15 : slot == 512 + 0x2B ? 18
                                                                                               : 100000000;
        expected += le32(offset);
    }
    // The pool, as 16-bit units.
    const uint16_t pool[] = {0x41, 0x300, 0, 0x41, 0x30A, 0, 0x61, 0x300, 0, 0x61, 0x30A, 0,
                             0xC5, 0x301, 0, 0xE5, 0x301, 0, 0xC5, 0};
    // The length counts units, not bytes: 20 units take 40 bytes, low byte first.
    expected += le32(20);
    for (uint16_t unit : pool)
        expected += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    // The empty marker index.
    expected += le32(23847363) + le32(1) + le32(0) + le32(0) + le32(0);
    for (uint32_t page = 0; page < 256; page++)
        expected += le32(100000000);
    // No page is in use, so the slot count is 0 and no slots follow.
    expected += le32(0);
    ASSERT_GE(body.size(), expected.size());
    EXPECT_EQ(body.substr(0, expected.size()), expected);

    // Classes, then the flags behind their marker.
    size_t at = expected.size();
    // Classes take four bytes for each code point, so that of U+0301 lies 4 * 0x0301 bytes into
    // the section.
    EXPECT_EQ(body.substr(at + 4 * 0x0301, 4), le32(230));
    EXPECT_EQ(body.substr(at + 4 * 0x0327, 4), le32(202));
    at += 4 * 65536;
    // A word holding 1 comes before the flags, which take one byte each. U+0300 and U+0301 are
    // second in a pair and are set; U+0041 only ever comes first.
    EXPECT_EQ(body.substr(at, 4), le32(1));
    EXPECT_EQ(body[at + 4 + 0x0301], 1);
    EXPECT_EQ(body[at + 4 + 0x0300], 1);
    EXPECT_EQ(body[at + 4 + 0x0041], 0);
    at += 4 + 65536;
    // The composition table behind its marker, then the categories and the case arrays.
    EXPECT_EQ(body.substr(at, 12), le32(99345) + le32(99345) + le32(1));
    // The composition table varies in size, so the sections after it are located from the end of
    // the body. They have fixed sizes: two bytes for each of 65536 code points, once for the
    // categories and three times for the case arrays, 524288 bytes in all.
    const size_t tail = 2 * 65536 + 3 * 2 * 65536;
    const size_t categories = body.size() - tail;
    EXPECT_EQ(body.substr(categories + 2 * 0x0041, 2), "Lu");
    EXPECT_EQ(body.substr(categories + 2 * 0xAC01, 2), "Lo");
    EXPECT_EQ(body.substr(categories + 2 * 0x0043, 2), "XX");
    const size_t upper = categories + 2 * 65536, lower = upper + 2 * 65536, title = lower + 2 * 65536;
    EXPECT_EQ(body.substr(upper + 2 * 0x0061, 2), std::string("\x41\x00", 2));
    EXPECT_EQ(body.substr(lower + 2 * 0x0041, 2), std::string("\x61\x00", 2));
    // The arrays are little-endian, so 0x01FA appears as FA 01.
    EXPECT_EQ(body.substr(title + 2 * 0x01FB, 2), std::string("\xFA\x01", 2));
}

TEST(UnicodeDbFile, RoundTripOfTheExcerpt)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    const std::string body = body_of(excerpt.db);
    unicode_db *read = db_from_body(body);
    ASSERT_NE(read, nullptr);
    expect_same_database(excerpt.db, read, true);
    // Compares whole bodies, which also covers the order of pages and pool entries that the
    // comparison by code point cannot see.
    EXPECT_EQ(body_of(read), body) << "a database read back writes the same bytes";
    rm_unicode_db(read, 0);
}

TEST(UnicodeDbFile, SaveAndLoadGoThroughTheFileHeader)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    ScratchDir dir;
    const std::string path = dir.at("unicode.db");
    ASSERT_EQ(save_unicode_db(path.c_str(), excerpt.db), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    // The file begins with a version and the type, and the body follows with its type and version
    // in the opposite order.
    EXPECT_EQ(bytes.substr(0, 8), le32(1) + le32(34348273));
    unicode_db *loaded = load_unicode_db(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(decomposed(0x00C0, loaded), u"\u0041\u0300");
    rm_unicode_db(loaded, 0);
}

TEST(UnicodeDbFile, LoadAndReadReportTheirErrors)
{
    ScratchDir dir;
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    const std::string body = body_of(excerpt.db);
    // The body here is intact and only the type in the header is wrong, so the refusal has to come
    // from the header check.
    const std::string wrong_type = dir.write("wrong_type.db", le32(1) + le32(442112) + body);
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_unicode_db(wrong_type.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong_type + ".\n");
    }
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_unicode_db("/nonexistent/unicode.db"), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open /nonexistent/unicode.db.\n");
    }
    struct Case {
        std::string bytes;
        const char *error;
    };
    std::string bad_offset = body;   // slot 0xC0 of the decomposition index: past the 20-unit pool
    // Skips type and version (8), the index's five leading words (20), its 256 page words (1024)
    // and the slot count (4), then 0xC0 slots of 4 bytes: byte 1824. The pool has 20 units, so 19
    // is the last valid offset and 20 the first that must be refused.
    bad_offset.replace(8 + 20 + 1024 + 4 + 4 * 0xC0, 4, le32(20));
    const Case cases[] = {
        {le32(442112) + body.substr(4), "Incorrect file type"},
        {body.substr(0, 4) + le32(2) + body.substr(8), "Unknown version"},
        {bad_offset, "Corrupt Unicode database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        ErrorRecorder errors;
        EXPECT_EQ(db_from_body(c.bytes), nullptr);
        // Looks through all recorded errors, because the expected one need not be the last.
        EXPECT_TRUE(errors.any_starts_with(c.error)) << errors.last();
    }
}

TEST(UnicodeDbFile, TruncatedBodiesFailCleanly)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    const std::string body = body_of(excerpt.db);
    // The first words one by one, then a stride, and both sides of every section's edge.
    // (The lookup tables inside are cut at every length by their own tests.)
    std::vector<size_t> lengths;
    for (size_t length = 0; length < 64; length++)
        lengths.push_back(length);
    // The stride is odd, so the cuts do not keep falling on the same byte of a four-byte word.
    for (size_t length = 64; length < body.size(); length += 4093)
        lengths.push_back(length);
    // The edges follow the layout of the excerpt: 8 + 20 + 1024 + 4 + 3072 puts the end of the
    // index at 4128, and the pool's length word and 40 bytes end at 4172. Another fixture with
    // other pages or pool size would need new numbers.
    const size_t index_end = 8 + 20 + 1024 + 4 + 4 * 768, pool_end = index_end + 4 + 2 * 20;
    const size_t marker_end = pool_end + 20 + 1024 + 4, classes_end = marker_end + 4 * 65536;
    const size_t flags_end = classes_end + 4 + 65536, categories = body.size() - 4 * 2 * 65536;
    // The edge itself and the bytes on both sides are tried, since a reader may go wrong exactly
    // where one section ends. Lengths that reach the full body are left out, as a whole body has
    // to be read successfully.
    for (size_t edge : {index_end, pool_end, marker_end, classes_end, flags_end, flags_end + 4, categories,
                        categories + 2 * 65536, categories + 4 * 65536, categories + 6 * 65536, body.size()})
        for (size_t length : {edge - 1, edge, edge + 1})
            if (length < body.size())
                lengths.push_back(length);
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        ErrorRecorder errors;
        EXPECT_EQ(db_from_body(body.substr(0, length)), nullptr);
        // A null result alone is not enough: each truncated body must also be reported.
        EXPECT_GE(errors.count(), 1u);
    }
}

// The body is built before the loop, so the loop covers the reader's own allocations and not those
// of the loader or the writer.
TEST(UnicodeDbFile, ReaderSurvivesEveryAllocationFailure)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    const std::string body = body_of(excerpt.db);
    qv_test::run_fault_loop([&] { return db_from_body(body); },
                            [](unicode_db *db) {
                                EXPECT_EQ(decomposed(0x00C5, db), u"\u0041\u030A");
                                rm_unicode_db(db, 0);
                            });
}

// ---------------------------------------------------------------- predicates and case

TEST(UnicodeDbPredicates, EachPredicateTestsItsCategories)
{
    using predicate = int (*)(uint16_t, const unicode_db *);
    struct Case {
        const char *name;
        predicate test;
        // Lists each category for which the predicate must hold; for all others, and for a code
        // point without a category, it must give 0.
        const char *true_for;   // space-separated categories
    };
    const Case cases[] = {
        {"isupper", uni_isupper, "Lu"},
        {"islower", uni_islower, "Ll"},
        {"istitlecase", uni_istitlecase, "Lt"},
        {"ismodifier", uni_ismodifier, "Lm Sk"},
        {"isotherletter", uni_isotherletter, "Lo"},
        {"isanyletter", uni_isanyletter, "Lu Ll Lt Lm Lo"},
        {"isnonspacing_mark", uni_isnonspacing_mark, "Mn"},
        {"iscombining_mark", uni_iscombining_mark, "Mc"},
        {"isdashpunc", uni_isdashpunc, "Pd"},
        {"isopenpunc", uni_isopenpunc, "Ps"},
        {"isclosepunc", uni_isclosepunc, "Pe"},
        {"isconnectorpunc", uni_isconnectorpunc, "Pc"},
        {"isinitialpunc", uni_isinitialpunc, "Pi"},
        {"isfinalpunc", uni_isfinalpunc, "Pf"},
        {"isotherpunc", uni_isotherpunc, "Po"},
        {"isanypunc", uni_isanypunc, "Pd Ps Pe Pc Pi Pf Po"},
        {"isanynb", uni_isanynb, "Nd Nl No"},
        {"ismath_symb", uni_ismath_symb, "Sm"},
        {"iscurrency_symb", uni_iscurrency_symb, "Sc"},
        {"ismodifier_symb", uni_ismodifier_symb, "Sk"},
        {"isother_symb", uni_isother_symb, "So"},
        {"isany_symb", uni_isany_symb, "Sm Sc Sk So"},
        {"isspace_sep", uni_isspace_sep, "Zs"},
        {"isline_sep", uni_isline_sep, "Zl"},
        {"isparagraph_sep", uni_isparagraph_sep, "Zp"},
        {"isany_sep", uni_isany_sep, "Zs Zl Zp"},
        {"iscontrol_char", uni_iscontrol_char, "Cc"},
        {"isformat_char", uni_isformat_char, "Cf"},
        {"issurrogate_char", uni_issurrogate_char, "Cs"},
        {"isother_char", uni_isother_char, "Cc Cf Cs Co Cn"},
        {"isdecimalnb", uni_isdecimalnb, "Nd"},
        {"isletternb", uni_isletternb, "Nl"},
        {"isothernb", uni_isothernb, "No"},
    };
    // One code point per category, from U+0100 on, and U+0000 left without any.
    const std::vector<std::string> categories = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
                                                 "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc",
                                                 "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
    std::string lines;
    char line[64];
    for (size_t i = 0; i < categories.size(); i++) {
        // Thirty lines, from 0100 to 011D. The format pads to four digits and uses upper case
        // because the loader refuses lower-case codes.
        snprintf(line, sizeof line, "%04zX;X;%s;0;L;;;;;N;;;;;\n", 0x100 + i, categories[i].c_str());
        lines += line;
    }
    ScratchDir dir;
    unicode_db *db = db_from_lines(dir, lines);
    ASSERT_NE(db, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces at both ends let the search below look for " Lu " in the same way for the first,
        // middle and last entry of the list.
        const std::string true_for = std::string(" ") + c.true_for + " ";
        for (size_t i = 0; i < categories.size(); i++) {
            const bool expected = true_for.find(" " + categories[i] + " ") != std::string::npos;
            // The result must be exactly 1, not merely non-zero.
            EXPECT_EQ(c.test(static_cast<uint16_t>(0x100 + i), db), expected ? 1 : 0) << categories[i];
        }
        // A missing category differs from "Cn": isother_char accepts a listed "Cn" but gives 0
        // here.
        EXPECT_EQ(c.test(0x0000, db), 0) << "no category";
    }
    rm_unicode_db(db, 0);
}

TEST(UnicodeDbCase, StringsAreMappedUnitByUnitAndAppended)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    ustring out;
    // The x has no case mapping in the excerpt and is passed through, although the
    // single-character function would give 0 for such a unit.
    ASSERT_EQ(uni_toupper(out.s, raw(u"ab\u00E5x"), excerpt.db), 1);
    EXPECT_EQ(out.text(), u"AB\u00C5x");
    ASSERT_EQ(uni_tolower(out.s, raw(u"A\u01FA"), excerpt.db), 1);
    EXPECT_EQ(out.text(), u"AB\u00C5xa\u01FB") << "the output is not emptied first";
    ASSERT_EQ(uni_tolower(out.s, raw(u""), excerpt.db), 1);
    EXPECT_EQ(out.text(), u"AB\u00C5xa\u01FB");
}

// ---------------------------------------------------------------- normalisation

TEST(UnicodeDbNormalize, ReorderingIsOnePass)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    // X class 0, a = U+0301 (230), b = U+0316 (220), c = U+0327 (202).
    struct Case {
        units in, out;
    };
    const Case cases[] = {
        {u"X\u0301\u0316", u"X\u0316\u0301"},
        {u"X\u0301\u0316\u0327", u"X\u0316\u0327\u0301"},
        {u"X\u0327\u0316\u0301", u"X\u0327\u0316\u0301"},
        {u"\u0301X", u"\u0301X"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        ustring out;
        ASSERT_NE(canonical_reorder(out.s, raw(c.in), excerpt.db), nullptr);
        EXPECT_EQ(out.text(), c.out);
    }
}

// U+0041 and U+030A first become U+00C5, which then joins U+0301 to give U+01FA. With U+0316 in
// between, U+030A meets the mark and not the letter, so nothing is joined even though the letter
// could take it.
TEST(UnicodeDbNormalize, CompositionCombinesWithTheUnitWrittenLast)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    struct Case {
        units in, out;
    };
    const Case cases[] = {
        {u"\u0041\u030A\u0301", u"\u01FA"},         // a composite combines again
        {u"\u0061\u030A", u"\u00E5"},
        {u"\u0041\u0316\u030A", u"\u0041\u0316\u030A"},   // only the preceding unit is looked at
        {u"\u030A\u0041", u"\u030A\u0041"},
        {u"\u00C5", u"\u00C5"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        ustring out;
        ASSERT_NE(compose_C_unicode(out.s, raw(c.in), excerpt.db), nullptr);
        EXPECT_EQ(out.text(), c.out);
    }
}

// Form C decomposes one level, reorders and composes, so U+01FA splits into U+00C5 and U+0301 and
// is joined again. Form KC stops without joining, because its compose step only copies. A
// singleton such as U+212B never returns to its source, as composition knows pairs only.
TEST(UnicodeDbNormalize, FormsCAndKC)
{
    excerpt_db excerpt;
    const unicode_db *db = excerpt.db;
    ASSERT_NE(db, nullptr);
    using step = uint16_t *(*)(d_ustring *, const uint16_t *, const unicode_db *);
    struct Case {
        const char *name;
        step run;
        units in, out;
    };
    const Case cases[] = {
        {"C composes decomposed text", normalize_C_unicode, u"\u0041\u030A\u0301", u"\u01FA"},
        {"C turns the singleton into its target", normalize_C_unicode, u"\u212B", u"\u00C5"},
        {"C reorders before composing", normalize_C_unicode, u"\u0061\u0316\u030A", u"\u0061\u0316\u030A"},
        {"C leaves composed text", normalize_C_unicode, u"x\u01FA\u00E0", u"x\u01FA\u00E0"},
        {"KC decomposes one level", normalize_KC_unicode, u"\u01FA", u"\u00C5\u0301"},
        {"KC ignores compatibility forms", normalize_KC_unicode, u"\uFF0C\u00A8", u"\uFF0C\u00A8"},
        {"decompose two levels by two calls", decompose_unicode, u"\u01FA\u00C0", u"\u00C5\u0301\u0041\u0300"},
        {"decompose KC is the same step", decompose_KC_unicode, u"\u00C0", u"\u0041\u0300"},
        {"compose KC copies", compose_KC_unicode, u"\u0041\u030A", u"\u0041\u030A"},
        {"empty C", normalize_C_unicode, u"", u""},
        {"empty KC", normalize_KC_unicode, u"", u""},
        {"empty decompose", decompose_C_unicode, u"", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ustring out;
        // Writing at index 5 gives the output a length and content from before; the functions here
        // replace it, unlike the case functions, which append.
        set_at_d_ustring(out.s, 5, 'z');   // leftovers must not survive
        ASSERT_NE(c.run(out.s, raw(c.in), db), nullptr);
        EXPECT_EQ(out.text(), c.out);
        EXPECT_EQ(out.s->buff[out.s->length], 0);
    }
}

// A marker takes effect only on a unit that also has a decomposition: U+00C5 disappears, while the
// marked U+0041 stays. U+00C0 is not marked and splits as usual. The markers are set by hand,
// since the loader leaves this index empty for the excerpt.
TEST(UnicodeDbNormalize, MarkedUnitsAreDroppedByDecomposition)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    ASSERT_EQ(set_at_lltab(excerpt.db->marker_index, 0x00C5, 1), 1);
    ASSERT_EQ(set_at_lltab(excerpt.db->marker_index, 0x0041, 1), 1);   // marked, but no decomposition
    ustring out;
    ASSERT_NE(decompose_C_unicode(out.s, raw(u"x\u00C5\u0041\u00C0"), excerpt.db), nullptr);
    EXPECT_EQ(out.text(), u"x\u0041\u0041\u0300");
}

// ---------------------------------------------------------------- comparison and search

TEST(UnicodeDbCompare, ThreeWayComparisonOnNormalisedText)
{
    excerpt_db excerpt;
    ASSERT_NE(excerpt.db, nullptr);
    struct Case {
        units a, b;
        int expected;
    };
    const Case cases[] = {
        {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},
        {u"ab\nx", u"ab\ny", 0},        // a line feed ends the text
        {u"ab\n", u"ab", 0},
        {u"abd", u"abc", 1},
        {u"", u"", 0},
        {u"", u"a", -1},
        {u"\u00C5", u"\u0041\u030A", 0},   // canonically equivalent
        {u"\u212B", u"\u00C5", 0},
        {u"\u0061\u0301\u0316", u"\u0061\u0316\u0301", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.a.begin(), c.a.end())));
        EXPECT_EQ(uni_strcmp(raw(c.a), raw(c.b), excerpt.db), c.expected);
        EXPECT_EQ(uni_strcmp(raw(c.b), raw(c.a), excerpt.db), -c.expected) << "antisymmetric";
    }
    // Case is folded beyond ASCII too: U+00E5 and U+00C5 compare as equal. Length still decides
    // when one text begins the other.
    EXPECT_EQ(uni_stricmp(raw(u"ab\u00E5"), raw(u"AB\u00C5"), excerpt.db), 0);
    EXPECT_EQ(uni_stricmp(raw(u"ab"), raw(u"ABC"), excerpt.db), -1);
}

// A position found here may not be used as an index into the original haystack. In "x", U+0041,
// U+030A the composed letter is found at 1 and the text has shrunk from three units to two. Misses
// give QV_NONE, because 0 is a valid position.
TEST(UnicodeDbCompare, SearchesGivePositionsInTheNormalisedText)
{
    excerpt_db excerpt;
    const unicode_db *db = excerpt.db;
    ASSERT_NE(db, nullptr);
    struct Case {
        units haystack, needle;
        uint32_t expected;
    };
    const Case cases[] = {
        {u"xyabcab", u"ab", 2},
        {u"xyz", u"ab", QV_NONE},       // nothing matches: none, not the terminator
        {u"xya", u"ab", QV_NONE},
        {u"ab", u"abc", QV_NONE},
        {u"abc", u"", 0},
        {u"", u"", 0},
        {u"\u0041\u030A\u0301x", u"\u01FAx", 0},   // both sides normalised
        {u"q\u212B", u"\u00C5", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uni_strstr(raw(c.haystack), raw(c.needle), db), c.expected);

    EXPECT_EQ(uni_strchr(raw(u"abcab"), 'b', db), 1u);
    EXPECT_EQ(uni_strrchr(raw(u"abcab"), 'b', db), 4u);
    EXPECT_EQ(uni_strchr(raw(u"abc"), 'z', db), QV_NONE);
    EXPECT_EQ(uni_strrchr(raw(u"abc"), 'z', db), QV_NONE);
    // Searching for zero finds the terminator, so both directions give the length, as strchr and
    // strrchr do.
    EXPECT_EQ(uni_strchr(raw(u"abc"), 0, db), 3u);
    EXPECT_EQ(uni_strrchr(raw(u"abc"), 0, db), 3u);
    EXPECT_EQ(uni_strchr(raw(u"x\u0041\u030A"), 0x00C5, db), 1u) << "found in the composed form";
}

// ---------------------------------------------------------------- hexadecimal and utfqv1

TEST(UnicodeDbHex, DigitsAndFourDigitValues)
{
    EXPECT_EQ(charex2_num('0'), 0);
    EXPECT_EQ(charex2_num('9'), 9);
    EXPECT_EQ(charex2_num('A'), 10);
    EXPECT_EQ(charex2_num('F'), 15);
    EXPECT_EQ(charex2_num('a'), -1);
    EXPECT_EQ(charex2_num('G'), -1);
    EXPECT_EQ(hexa3_to_decimal("00A8"), 0xA8u);
    EXPECT_EQ(hexa3_to_decimal("FFFF"), 0xFFFFu);
    // Exactly four upper-case digits are accepted. A failure gives 0, which "0000" would give as
    // well, so only the raised error tells them apart. "0x12" has the right length but fails on
    // its x.
    for (const char *bad : {"00a8", "123", "12345", "", "0x12"}) {
        ErrorRecorder errors;
        EXPECT_EQ(hexa3_to_decimal(bad), 0u);
        EXPECT_EQ(errors.last(), std::string("Incorrect format in \"") + bad + "\".");
    }
}

TEST(UnicodeDbUtfqv1, EncodingAndRoundTrips)
{
    d_string *bytes = init_d_string(8);
    ASSERT_NE(ucs2_to_utfqv1(bytes, raw(u"\u00E9\u4E2D")), nullptr);
    // A unit up to 0xFF becomes one byte, a larger one a backslash, u and four upper-case
    // hexadecimal digits.
    EXPECT_EQ(std::string(bytes->buff, bytes->length), "\xE9\\u4E2D");
    ASSERT_NE(ucs2_to_utfqv1(bytes, raw(u"\u0100")), nullptr);
    EXPECT_EQ(std::string(bytes->buff, bytes->length), "\\u0100") << "leading zeros kept; written from position 0";

    // The texts with backslashes are the hard ones: a text that already reads like an escape must
    // come back as its six characters and not as the letter it would decode to.
    const units texts[] = {u"", u"plain", u"\u00E9t\u00E9", u"\u4E2D\u6587", u"\\u0041", u"a\\b", u"\\",
                           u"\\u12", u"\uFFFF\u0100\u00FF"};
    for (const units &text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(text.begin(), text.end())));
        ASSERT_NE(ucs2_to_utfqv1(bytes, raw(text)), nullptr);
        // The decoder takes a C string and would stop at a zero byte, so the encoded form must not
        // hold one.
        for (uint64_t i = 0; i < bytes->length; i++)
            EXPECT_TRUE(bytes->buff[i] != 0);
        ustring back;
        ASSERT_NE(utfqv1_to_ucs2(back.s, bytes->buff), nullptr);
        EXPECT_EQ(back.text(), text);
    }
    free_d_string(bytes);
}

TEST(UnicodeDbUtfqv1, DecodingDropsShortEscapes)
{
    struct Case {
        const char *bytes;
        units expected;
    };
    const Case cases[] = {
        {"\\u12x", u"x"},
        {"\\u", u""},
        {"a\\u00e9", u"ae9"},          // lower case: "\u00" is dropped, "e9" stays
        {"\\u4E2Dz", u"\u4E2Dz"},
        {"\\x\\", u"\\x\\"},
        {"\xE9", u"\u00E9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        ustring out;
        ASSERT_NE(utfqv1_to_ucs2(out.s, c.bytes), nullptr);
        EXPECT_EQ(out.text(), c.expected);
    }
}

// ---------------------------------------------------------------- the installed database

class InstalledUnicodeData : public testing::Test {
  protected:
    // Without the file the tests are skipped and not failed, so a machine lacking it does not
    // check this part at all.
    void SetUp() override
    {
        if (!qv_test::exists(kDebianUnicodeData))
            GTEST_SKIP() << kDebianUnicodeData << " is absent: install the Debian package unicode-data";
        db = load_from_txt_unicode_db(kDebianUnicodeData);
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override { rm_unicode_db(db, 0); }
    // GoogleTest calls TearDown even when SetUp skipped the test, so this must start as null;
    // otherwise an indeterminate pointer would be released.
    unicode_db *db = nullptr;
};

TEST_F(InstalledUnicodeData, IdeographsAndSyllablesHaveTheirCategories)
{
    // The values include both ends of ranges and points inside them, as do the surrogate and
    // private-use checks below: 0xDC01 and 0xE123 get their category only by the filling of a
    // range.
    for (uint16_t ch : {0x3400, 0x4DBF, 0x4E00, 0x4E2D, 0x6587, 0x9FA5, 0xAC00, 0xD55C, 0xD7A3}) {
        SCOPED_TRACE(ch);
        EXPECT_STREQ(get_category_unicode_db(ch, db), "Lo");
        EXPECT_EQ(uni_isanyletter(ch, db), 1);
    }
    EXPECT_STREQ(get_category_unicode_db(0xD800, db), "Cs");
    EXPECT_STREQ(get_category_unicode_db(0xDC01, db), "Cs");
    EXPECT_STREQ(get_category_unicode_db(0xE123, db), "Co");
    EXPECT_STREQ(get_category_unicode_db(0x0041, db), "Lu");
    EXPECT_STREQ(get_category_unicode_db(0x0660, db), "Nd");
    EXPECT_STREQ(get_category_unicode_db(0x2028, db), "Zl");
    EXPECT_EQ(uni_tolower_char(0x0391, db), 0x03B1);
    // The upper-case form lies on another page than the letter, so a mapping that kept only the
    // low byte would fail.
    EXPECT_EQ(uni_toupper_char(0x00FF, db), 0x0178);
    // The title-case form of this letter differs from its upper-case form, which shows that the
    // two fields are not mixed up.
    EXPECT_EQ(db->title_case[0x01C6], 0x01C5);
    EXPECT_EQ(db->combining_classes[0x0323], 220u);
}

// For U+0073, U+0307, U+0323 the marks have classes 230 and 220 and are swapped first; then U+0073
// and U+0323 give U+1E63, which joins U+0307 to give U+1E69. Without the reordering, the joining
// would start with the wrong mark. Syllables pass through because no decomposition is stored for
// them.
TEST_F(InstalledUnicodeData, NormalisationOverTheWholeTable)
{
    struct Case {
        const char *name;
        units in, c;
    };
    const Case cases[] = {
        {"first decomposition of the file", u"\u00C0", u"\u00C0"},
        {"e acute", u"\u0065\u0301", u"\u00E9"},
        {"two marks out of order", u"\u0073\u0307\u0323", u"\u1E69"},
        {"two levels", u"\u1E69", u"\u1E69"},
        {"angstrom sign", u"\u212B", u"\u00C5"},
        {"hangul untouched", u"\uD55C\uAE00", u"\uD55C\uAE00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ustring out;
        ASSERT_NE(normalize_C_unicode(out.s, raw(c.in), db), nullptr);
        EXPECT_EQ(out.text(), c.c);
    }
    EXPECT_EQ(decomposed(0x00C0, db), u"\u0041\u0300");
    EXPECT_EQ(decomposed(0x1E69, db), u"\u1E63\u0307");
    EXPECT_EQ(uni_strcmp(raw(u"\u0073\u0323\u0307"), raw(u"\u1E69"), db), 0);
}

TEST_F(InstalledUnicodeData, BinaryFileRoundTripKeepsEverything)
{
    ScratchDir dir;
    const std::string path = dir.at("unicode.db");
    ASSERT_EQ(save_unicode_db(path.c_str(), db), 1);
    unicode_db *loaded = load_unicode_db(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // Covers all 65536 code points with real data, where many more pages and pairs are in use than
    // in the excerpt.
    expect_same_database(db, loaded, true);
    rm_unicode_db(loaded, 0);
}
