// Case semantics and the standard case tables: the text form and its rule lines, case
// classes and variants, the listing, the binary record in both versions (round trip,
// golden files, bad versions, truncation at every length, damaged lists), memory images
// mapped read-only elsewhere and damaged, failing writes, allocation failure; and the
// two Latin-1 tables over all 256 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tests/case_test_support.h"

using case_test::dstring;
using qv_test::ErrorRecorder;
using qv_test::le32;

namespace {

struct semantic_guard {
    case_semantic *cs;
    explicit semantic_guard(case_semantic *c) : cs(c) {}
    ~semantic_guard() { rm_case_semantic(cs, cs != nullptr ? cs->owner : 0); }
    semantic_guard(const semantic_guard &) = delete;
    semantic_guard &operator=(const semantic_guard &) = delete;
};

// Sets the compatibility date for a scope.
struct date_guard {
    int32_t previous = get_qv_write_time_stamp();
    explicit date_guard(int32_t date) { set_qv_write_time_stamp(date); }
    ~date_guard() { set_qv_write_time_stamp(previous); }
};

const char kRules[] = "# lookups of a language with capitals\n"
                      "\n"
                      "FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]; PN\n"
                      "ANY_WORD START_UPPER: [START_UPPER]\n"
                      "UPPER: [UPPER][START_UPPER,LOWER];\n"
                      "FIRST_WORD UPPER: [LOWER]\n";

std::string semantic_text(const char *type_line, const char *rules)
{
    return std::string(type_line) + "\n" + case_test::latin_alphabet() + rules;
}

case_semantic *from_text(const std::string &text)
{
    FILE *stream = qv_test::stream_of(text);
    case_semantic *cs = read_from_txt_file_case_semantic(stream);
    fclose(stream);
    return cs;
}

case_semantic *standard_semantic()
{
    return from_text(semantic_text("CASE_STANDARD", kRules));
}

// A list as its numbers up to and including its closing 8.
std::vector<int32_t> list_of(const case_semantic *cs, int case_class, int other_position)
{
    std::vector<int32_t> values;
    const int32_t *at = get_case_directions_case_semantic(cs, case_class, other_position);
    if (at == nullptr)
        return values;
    do
        values.push_back(*at);
    while (*at++ != CASE_STR_END_SEQUENCE);
    return values;
}

std::string tag_of(const case_semantic *cs, int c)
{
    return cs->tags[c] != nullptr ? cs->tags[c] : "(null)";
}

// Equal case type, alphabet, lists, tags and codes.
void expect_same_semantics(const case_semantic *a, const case_semantic *b)
{
    EXPECT_EQ(a->case_type, b->case_type);
    ASSERT_EQ(a->table == nullptr, b->table == nullptr);
    if (a->table != nullptr)
        case_test::expect_same_tables(a->table, b->table);
    for (int c = 0; c < CASE_STR_CLASSES; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(list_of(a, c, 0), list_of(b, c, 0));
        EXPECT_EQ(list_of(a, c, 1), list_of(b, c, 1));
        EXPECT_EQ(tag_of(a, c), tag_of(b, c));
        EXPECT_EQ(a->codes[c], b->codes[c]);
    }
}

std::string binary_of(const case_semantic *cs)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_case_semantic(f, cs), 1); });
}

case_semantic *read_binary(const std::string &bytes)
{
    FILE *stream = qv_test::stream_of(bytes);
    case_semantic *cs = read_case_semantic(stream);
    fclose(stream);
    return cs;
}

std::string testdata(const char *name)
{
    return qv_test::source_path(std::string("qvlib/qvtkzo/tests/testdata/") + name);
}

using list = std::vector<int32_t>;

}  // namespace

// ---------------------------------------------------------------- text form

TEST(CaseSemantic, FirstLineNamesTheCaseType)
{
    struct type_case {
        const char *line;
        int32_t type;
    };
    const type_case cases[] = {{"CASE_INVARIANT", 0},  {"CASE_STANDARD", 1}, {"CASE_LOWER_AMBIGUOUS", 2},
                               {"case_standard", 0},   {"CASE_STANDARD ", 0}, {"", 0}};
    for (const type_case &c : cases) {
        SCOPED_TRACE(c.line);
        semantic_guard s(from_text(semantic_text(c.line, "")));
        ASSERT_NE(s.cs, nullptr);
        EXPECT_EQ(s.cs->case_type, c.type);
        EXPECT_FALSE(s.cs->table->capital['c']) << "the first line is never part of the alphabet";
        EXPECT_TRUE(s.cs->table->capital['C']);
        EXPECT_EQ(s.cs->table->count, 1u) << "the table holds one use of its alphabet";
    }
}

TEST(CaseSemantic, RuleLinesGiveListsAndTags)
{
    semantic_guard s(standard_semantic());
    ASSERT_NE(s.cs, nullptr);
    EXPECT_EQ(list_of(s.cs, 1, 0), (list{1, 9, 2, 6, 9, 8}));
    EXPECT_EQ(list_of(s.cs, 1, 1), (list{1, 9, 8}));
    EXPECT_EQ(list_of(s.cs, 0, 1), (list{0, 9, 1, 2, 9, 8}));
    EXPECT_EQ(list_of(s.cs, 0, 0), (list{2, 9, 8}));
    for (int c : {2, 3, 4, 5, 6, 7, 8, 9}) {
        EXPECT_EQ(list_of(s.cs, c, 0), (list{8})) << c;
        EXPECT_EQ(list_of(s.cs, c, 1), (list{8})) << c;
    }
    EXPECT_EQ(tag_of(s.cs, 1), "PN");
    EXPECT_EQ(tag_of(s.cs, 0), "inc");
    EXPECT_EQ(tag_of(s.cs, 2), "(null)");
    EXPECT_EQ(s.cs->codes[1], CASE_SEMANTIC_NO_CODE);
    EXPECT_EQ(get_case_directions_case_semantic(s.cs, 10, 0), nullptr);
    EXPECT_EQ(get_case_directions_case_semantic(s.cs, -1, 1), nullptr);
}

TEST(CaseSemantic, RuleLineEdgeCases)
{
    struct rule_case {
        const char *name;
        const char *rules;
        int input;
        int other_position;
        list want;
        const char *tag;
    };
    const rule_case cases[] = {
        {"a later line replaces the list, the first sets the tag", "UPPER: [LOWER]; PN\nUPPER: [START_UPPER]\n", 0, 1,
         {1, 9, 8}, "PN"},
        {"START_UPPER before UPPER, UPPERCASE as UPPER", "LOWER: [START_UPPER,UPPERCASE,PNX,OTHER]\n", 2, 1,
         {1, 0, 6, 9, 8}, "inc"},
        {"semicolon, blanks and PN", "DIGIT: [LOWER];  \t PN\n", 3, 1, {2, 9, 8}, "PN"},
        {"semicolon alone", "DIGIT: [LOWER];\n", 3, 1, {2, 9, 8}, "inc"},
        {"empty list before the semicolon", "LOWER:; PN\n", 2, 1, {8}, "PN"},
        {"keyword ends the line", "LOWER\n", 2, 1, {8}, "inc"},
        {"no bracket", "LOWER: nothing here\n", 2, 1, {8}, "inc"},
        {"missing closing bracket", "LOWER: [UPPER,LOWER\n", 2, 1, {0, 2, 9, 8}, "inc"},
        {"empty alternative", "LOWER: [][PN]\n", 2, 1, {9, 6, 9, 8}, "inc"},
        {"text between alternatives", "LOWER: [UPPER] or [LOWER] ; PN\n", 2, 1, {0, 9, 2, 9, 8}, "PN"},
        {"no class keeps the previous one", "LOWER: [UPPER]\nFIRST_WORD [PN]\n", 2, 0, {6, 9, 8}, "inc"},
        {"no class before any keeps class 0", "FIRST_WORD [PN]\n", 0, 0, {6, 9, 8}, "inc"},
        {"blanks inside a list are not skipped", "LOWER: [UPPER, PN]\n", 2, 1, {0, 9, 8}, "inc"},
    };
    for (const rule_case &c : cases) {
        SCOPED_TRACE(c.name);
        semantic_guard s(from_text(semantic_text("CASE_STANDARD", c.rules)));
        ASSERT_NE(s.cs, nullptr);
        EXPECT_EQ(list_of(s.cs, c.input, c.other_position), c.want);
        EXPECT_EQ(tag_of(s.cs, c.input), c.tag);
    }
}

TEST(CaseSemantic, TextFilesLoadAndWriteTheirHead)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("case.txt", semantic_text("CASE_LOWER_AMBIGUOUS", kRules));
    semantic_guard s(load_from_txt_file_case_semantic(path.c_str()));
    ASSERT_NE(s.cs, nullptr);
    EXPECT_EQ(s.cs->case_type, CASE_LOWER_AMBIGUOUS);
    const std::string text =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_to_txt_file_case_semantic(f, s.cs), 1); });
    EXPECT_EQ(text, "CASE_LOWER_AMBIGUOUS\n" + qv_test::bytes_written_by([&](FILE *f) {
                        write_to_alphabet_file_accentuated_char(f, s.cs->table);
                    }));
    semantic_guard back(from_text(text));
    ASSERT_NE(back.cs, nullptr);
    EXPECT_EQ(back.cs->case_type, CASE_LOWER_AMBIGUOUS);
    case_test::expect_same_tables(s.cs->table, back.cs->table);

    ErrorRecorder errors;
    EXPECT_EQ(load_from_txt_file_case_semantic(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("missing") + ".");
}

// ---------------------------------------------------------------- look-ups

TEST(CaseSemantic, CaseClassOfAWord)
{
    semantic_guard s(standard_semantic());
    struct class_case {
        const char *word;
        int want;
    };
    for (const class_case &c : {class_case{"", 0}, {"Paris", 1}, {"paris", 2}, {"123", 2}, {"PARIS", 0},
                                class_case{"\xC9T\xC9", 0}, {"\xC9t\xE9", 1}, {"1A", 2}}) {
        EXPECT_EQ(get_case_str_case_semantic(c.word, s.cs), c.want) << c.word;
    }
    semantic_guard empty(init_case_semantic());
    EXPECT_EQ(get_case_str_case_semantic("Paris", empty.cs), CASE_STR_LOWER) << "no alphabet, no capitals";
}

TEST(CaseSemantic, VariantsFollowTheCaseType)
{
    struct variant_case {
        int32_t type;
        const char *word;
        int first_position;
        std::vector<std::string> want;
        list marks;
    };
    const variant_case cases[] = {
        {CASE_INVARIANT, "PARIS", 1, {"PARIS"}, {0}},
        {CASE_STANDARD, "PARIS", 0, {"PARIS", "paris", "Paris"}, {0, 1, 1}},
        {CASE_STANDARD, "\xC9T\xC9", 0, {"\xC9T\xC9", "\xE9t\xE9", "\xC9t\xE9"}, {0, 1, 1}},
        {CASE_STANDARD, "Paris", 1, {"Paris", "paris"}, {0, 0}},
        {CASE_STANDARD, "Paris", 0, {"Paris"}, {0}},
        {CASE_STANDARD, "paris", 1, {"paris"}, {0}},
        {CASE_STANDARD, "", 0, {"", "", ""}, {0, 1, 1}},
        {CASE_LOWER_AMBIGUOUS, "\xE9t\xE9", 0, {"\xE9t\xE9", "\xC9t\xE9", "\xC9T\xC9"}, {0, 1, 1}},
        {CASE_LOWER_AMBIGUOUS, "PARIS", 0, {"PARIS", "paris", "Paris"}, {0, 1, 1}},
        {CASE_LOWER_AMBIGUOUS, "Paris", 0, {"Paris", "paris"}, {0, 0}},
        {CASE_LOWER_AMBIGUOUS, "pAris", 0, {"pAris"}, {0}},
        {7, "Paris", 0, {}, {}},
    };
    semantic_guard s(standard_semantic());
    s.cs->table->mode = ACC_CHAR_MODE_BRUTE;
    dstring out;
    dl_tab *marks = init_dl_tab(4);
    for (const variant_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.word);
        s.cs->case_type = c.type;
        const int n = variants_case(out.s, marks, c.word, c.first_position, s.cs);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        const size_t stride = strlen(c.word) + 1;
        for (int k = 0; k < n; k++) {
            EXPECT_STREQ(out.s->buff + k * stride, c.want[k].c_str()) << k;
            EXPECT_EQ(get_at_dl_tab(marks, static_cast<uint32_t>(k)), c.marks[k]) << k;
        }
    }
    EXPECT_EQ(s.cs->table->mode, ACC_CHAR_MODE_BRUTE) << "raising leaves the mode alone";
    free_dl_tab(marks);
}

TEST(CaseSemantic, ClassNames)
{
    char buffer[25];
    const char *names[] = {"CASE_STR_UPPER", "CASE_STR_FIRST_UPPER", "CASE_STR_LOWER", "CASE_STR_DIGIT",
                           "CASE_STR_SLASH", nullptr, "CASE_STR_PN", "CASE_STR_UNKNOWN", "CASE_STR_END_SEQUENCE",
                           "CASE_STR_END_SUBSEQUENCE"};
    for (int c = 0; c < 10; c++) {
        if (names[c] == nullptr)
            EXPECT_EQ(case_str_type_to_str(buffer, c), nullptr);
        else
            EXPECT_STREQ(case_str_type_to_str(buffer, c), names[c]);
    }
    EXPECT_EQ(case_str_type_to_str(buffer, 10), nullptr);
    EXPECT_EQ(case_str_type_to_str(buffer, -1), nullptr);
}

TEST(CaseSemantic, ListingShowsEveryClassInBothPositions)
{
    semantic_guard s(from_text(semantic_text("CASE_STANDARD", "FIRST_WORD START_UPPER: [START_UPPER][][LOWER,PN]\n")));
    const std::string text = qv_test::bytes_written_by([&](FILE *f) { display_case_semantic(f, s.cs); });
    std::string want = "CASE_SEMANTIC:\nCASE_TYPE: CASE_STANDARD\nLookup order:\n";
    const char *names[] = {"CASE_STR_UPPER", "CASE_STR_FIRST_UPPER", "CASE_STR_LOWER", "CASE_STR_DIGIT",
                           "CASE_STR_SLASH", "", "CASE_STR_PN", "CASE_STR_UNKNOWN", "CASE_STR_END_SEQUENCE",
                           "CASE_STR_END_SUBSEQUENCE"};
    for (int c = 0; c < 10; c++) {
        want += std::string("Word in first position for case ") + names[c] + ":\n";
        if (c == 1)
            want += "CASE_STR_FIRST_UPPER \n\nCASE_STR_LOWER CASE_STR_PN \n";
        want += std::string("Word other positions for case ") + names[c] + ":\n\n";
    }
    EXPECT_EQ(text, want);
}

// ---------------------------------------------------------------- binary record

TEST(CaseSemantic, BinaryRecordRoundTripsInBothVersions)
{
    semantic_guard s(standard_semantic());
    s.cs->codes[1] = 42;
    struct version_case {
        int32_t date;
        int32_t version;
    };
    for (const version_case &v : {version_case{0, 3}, {20040831, 3}, {20040830, 2}, {19990101, 2}}) {
        SCOPED_TRACE(v.date);
        date_guard date(v.date);
        const std::string bytes = binary_of(s.cs);
        EXPECT_EQ(bytes.substr(0, 16), le32(230983) + le32(v.version) + le32(100000000) + le32(CASE_STANDARD));
        EXPECT_EQ(bytes.substr(16, 8), v.version == 3 ? le32(1) + le32(23093) : le32(23093) + le32(1))
            << "version 3 flags the accented-letter record";
        semantic_guard back(read_binary(bytes));
        ASSERT_NE(back.cs, nullptr);
        EXPECT_EQ(back.cs->count, 0u);
        EXPECT_EQ(back.cs->table->count, 1u);
        expect_same_semantics(s.cs, back.cs);
        dstring out;
        strip_accents_acc_char(out.s, "\xC9t\xE9", back.cs->table);
        EXPECT_EQ(out.text(), "Ete") << "the alphabet read back strips as the one written";
    }
}

TEST(CaseSemantic, TableWithoutAlphabetNeedsVersion3)
{
    semantic_guard s(init_case_semantic());
    s.cs->case_type = CASE_INVARIANT;
    const std::string bytes = binary_of(s.cs);
    EXPECT_EQ(bytes.substr(16, 4), le32(0));
    semantic_guard back(read_binary(bytes));
    ASSERT_NE(back.cs, nullptr);
    EXPECT_EQ(back.cs->table, nullptr);
    EXPECT_EQ(get_case_directions_case_semantic(back.cs, 0, 0), nullptr);
    dstring out;
    EXPECT_EQ(variants_case(out.s, nullptr, "Paris", 1, back.cs), 1);

    date_guard date(20000101);
    ErrorRecorder errors;
    FILE *stream = tmpfile();
    EXPECT_EQ(write_case_semantic(stream, s.cs), 0);
    fclose(stream);
    EXPECT_EQ(errors.last(), "Version 2 needs an accented-letter table.");
}

TEST(CaseSemantic, GoldenFilesOfBothVersionsReadBack)
{
    semantic_guard s(from_text(semantic_text("CASE_STANDARD", "FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]; PN\n")));
    for (const char *name : {"case_semantic_v2.bin", "case_semantic_v3.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = testdata(name);
        date_guard date(std::string(name).find("v2") != std::string::npos ? 20040830 : 0);
        const std::string bytes = qv_test::bytes_of_file(path);
        EXPECT_TRUE(bytes.substr(8) == binary_of(s.cs)) << "the writer still makes the stored bytes";
        semantic_guard back(load_case_semantic(path.c_str()));
        ASSERT_NE(back.cs, nullptr);
        expect_same_semantics(s.cs, back.cs);
    }
}

TEST(CaseSemantic, LoadReportsItsErrors)
{
    qv_test::ScratchDir dir;
    ErrorRecorder errors;
    EXPECT_EQ(load_case_semantic(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("missing") + ".");
    const std::string wrong = dir.write("wrong", le32(1) + le32(8872393) + std::string(40, '\0'));
    EXPECT_EQ(load_case_semantic(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong + ".");

    errors.raised().clear();
    const std::string unknown = dir.write("unknown", le32(1) + le32(230983) + le32(4) + std::string(64, '\0'));
    EXPECT_EQ(load_case_semantic(unknown.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version.");
}

TEST(CaseSemantic, TruncatedOrDamagedRecordsAreRefused)
{
    semantic_guard s(standard_semantic());
    const std::string bytes = binary_of(s.cs);
    ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(read_binary(bytes.substr(0, cut)), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with("Corrupt ")) << errors.last();
    }
    // Versions other than 2 and 3 have no layout to read: null, so no embedding reader goes on.
    for (int32_t version : {0, 1, 4, -1}) {
        SCOPED_TRACE(version);
        std::string other = bytes;
        other.replace(4, 4, le32(version));
        errors.raised().clear();
        EXPECT_EQ(read_binary(other), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), "Unknown version.");
    }
    const size_t lists = 20 + file_size_accentuated_char(s.cs->table);   // the other-position index
    struct damage {
        size_t at;
        int32_t value;
        const char *reason;
    };
    const damage damages[] = {
        {lists + 4 * 3, static_cast<int32_t>(s.cs->other_size), "list outside its data"},
        {lists + 4 * 3, -1, "list outside its data"},
        {lists + 40 + 4 + 4 * (s.cs->other_size - 1), 9, "list without its end"},
        {lists + 40, 2000000000, "lists longer than the record"},
        {bytes.size() - 4, 7, "tag flag neither 0 nor 1"},   // class 9 has no tag
    };
    for (const damage &d : damages) {
        SCOPED_TRACE(d.reason);
        std::string broken = bytes;
        broken.replace(d.at, 4, le32(d.value));
        errors.raised().clear();
        EXPECT_EQ(read_binary(broken), nullptr);
        EXPECT_EQ(errors.last(), std::string("Corrupt case semantics: ") + d.reason);
    }
}

TEST(CaseSemantic, WritersReportEveryFailedWrite)
{
    semantic_guard s(standard_semantic());
    qv_test::run_write_failure_loop([&](FILE *f) { return write_case_semantic(f, s.cs) == 1; });
    qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_to_txt_file_case_semantic(f, s.cs) == 1 && fflush(f) == 0; });
    qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_case_semantic(f, s.cs) == mem_case_semantic(s.cs); });
}

// ---------------------------------------------------------------- memory image

TEST(CaseSemantic, ImageMappedElsewhereAnswersAsTheTable)
{
    semantic_guard s(standard_semantic());
    s.cs->codes[0] = 7;
    case_test::mapped_image image(s.cs, serialize_case_semantic, mem_case_semantic);
    semantic_guard mapped(offset_pointers_case_semantic(image.mapping->address, &image.extent));
    ASSERT_NE(mapped.cs, nullptr);
    EXPECT_EQ(mapped.cs->owner, CASE_SEMANTIC_MAPPED_OWNER);
    EXPECT_EQ(mapped.cs->table->owner, ACCENTUATED_CHAR_MAPPED_OWNER);
    expect_same_semantics(s.cs, mapped.cs);
    dstring out;
    EXPECT_EQ(variants_case(out.s, nullptr, "PARIS", 0, mapped.cs), 3);
    EXPECT_STREQ(out.s->buff + 12, "Paris");
}

TEST(CaseSemantic, ImageWrittenToAFileMatchesTheBufferImage)
{
    semantic_guard s(standard_semantic());
    FILE *stream = tmpfile();
    ASSERT_EQ(fwrite("12345678", 1, 8, stream), 8u);
    ASSERT_EQ(serialize_to_file_case_semantic(stream, s.cs), mem_case_semantic(s.cs));
    {
        qv_test::ReadOnlyMapping mapping(stream);
        const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
        plmr *region = init_plmr(4096);
        case_semantic *mapped = offset_pointers_case_semantic_with_plmr(mapping.address + 8, &extent, region);
        ASSERT_NE(mapped, nullptr);
        expect_same_semantics(s.cs, mapped);
        rm_case_semantic(mapped, -1);
        free_plmr(region);
    }
    fclose(stream);
    const std::string from_file = qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_case_semantic(f, s.cs); });
    EXPECT_TRUE(from_file == qv_test::buffer_image_as_offsets(static_cast<const case_semantic *>(s.cs),
                                                              mem_case_semantic, serialize_case_semantic));
}

TEST(CaseSemantic, DamagedImagesAreRefusedOrSafe)
{
    qv_test::check_damaged_images(
        {"case_semantic",
         [] {
             case_semantic *cs = from_text("CASE_STANDARD\nEe \xC9\xE9\nAa\n\nUPPER: [LOWER][PN]; PN\n");
             std::string bytes = qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_case_semantic(f, cs); });
             rm_case_semantic(cs, 0);
             return bytes;
         },
         [](const void *image, const image_extent *extent) -> void * {
             return offset_pointers_case_semantic(image, extent);
         },
         [](const void *object) {
             const auto *cs = static_cast<const case_semantic *>(object);
             for (int c = 0; c < CASE_STR_CLASSES; c++) {
                 (void)list_of(cs, c, 0);
                 (void)list_of(cs, c, 1);
                 if (cs->tags[c] != nullptr)
                     (void)strlen(cs->tags[c]);
                 (void)cs->codes[c];
             }
             dstring out;
             (void)variants_case(out.s, nullptr, "E\xC9", 1, cs);
             (void)qv_test::bytes_written_by([&](FILE *f) { display_case_semantic(f, cs); });
         },
         [](void *object) { rm_case_semantic(static_cast<case_semantic *>(object), -1); }});
}

TEST(CaseSemantic, ReadersAndRelocationSurviveEveryAllocationFailure)
{
    const std::string text = semantic_text("CASE_STANDARD", kRules);
    qv_test::run_fault_loop([&] { return from_text(text); }, [](case_semantic *cs) { rm_case_semantic(cs, 0); });
    semantic_guard s(standard_semantic());
    const std::string bytes = binary_of(s.cs);
    qv_test::run_fault_loop([&] { return read_binary(bytes); }, [](case_semantic *cs) { rm_case_semantic(cs, 0); });
    case_test::mapped_image image(s.cs, serialize_case_semantic, mem_case_semantic);
    qv_test::run_fault_loop([&] { return offset_pointers_case_semantic(image.mapping->address, &image.extent); },
                            [](case_semantic *cs) { rm_case_semantic(cs, -1); });
}

TEST(CaseSemantic, SharedTablesAreReleasedByUse)
{
    semantic_guard s(standard_semantic());
    s.cs->count = 2;
    rm_case_semantic(s.cs, 5);
    EXPECT_EQ(s.cs->count, 2u) << "another owner's release changes nothing";
    rm_case_semantic(s.cs, 0);
    EXPECT_EQ(s.cs->count, 1u);
    accentuated_char *table = s.cs->table;
    table->count = 2;   // a second user of the alphabet
    rm_case_semantic(s.cs, 0);
    s.cs = nullptr;
    EXPECT_EQ(table->count, 1u);
    rm_accentuated_char(table, 0);
}

// ---------------------------------------------------------------- standard case tables

TEST(StdCase, TablesOverAllBytes)
{
    const unsigned char *lower = get_std_tolower_tab();
    const unsigned char *upper = get_std_toupper_tab();
    for (unsigned c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        unsigned want_lower = c, want_upper = c;
        if (c >= 'A' && c <= 'Z')
            want_lower = c + 32;
        if (c >= 'a' && c <= 'z')
            want_upper = c - 32;
        if (c >= 0xC0 && c <= 0xDF)
            want_lower = want_upper = c + 32;   // both tables move these up
        EXPECT_EQ(lower[c], want_lower);
        EXPECT_EQ(upper[c], want_upper);
    }
    EXPECT_EQ(lower[0xC9], 0xE9);
    EXPECT_EQ(upper[0xC9], 0xE9);
    EXPECT_EQ(upper[0xE9], 0xE9);
    EXPECT_EQ(upper[0x65], 0x45);
    EXPECT_EQ(lower[0xD7], 0xF7);
    EXPECT_EQ(lower[0xDF], 0xFF);
}

TEST(StdCase, WordFunctions)
{
    dstring out;
    strcpy_d_string(out.s, "stale");
    ASSERT_EQ(tolower_all_brute_std(out.s, ""), 1);
    EXPECT_EQ(out.text(), "");
    ASSERT_EQ(tolower_all_brute_std(out.s, "Caf\xC9 D\xD7"), 1);
    EXPECT_EQ(out.text(), "caf\xE9 d\xF7");
    ASSERT_EQ(toupper_all_brute_std(out.s, "caf\xE9 \xC9t\xE9"), 1);
    EXPECT_EQ(out.text(), "CAF\xE9 \xE9T\xE9");
    char buffer[16] = "AbC\xC0";
    tolower_str(buffer, buffer);
    EXPECT_STREQ(buffer, "abc\xE0");
    toupper_all_brute_str_direct(buffer, "abc", get_std_toupper_tab());
    EXPECT_STREQ(buffer, "ABC");
    tolower_all_brute_str_direct(buffer, "abc", get_std_toupper_tab());
    EXPECT_STREQ(buffer, "ABC") << "the table decides, not the name";
}

TEST(StdCase, CaseInsensitiveComparison)
{
    struct compare_case {
        const char *a, *b;
        int want;
    };
    for (const compare_case &c : {compare_case{"Paris", "PARIS", 0}, {"abc", "abd", -1}, {"abd", "abc", 1},
                                  {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0}, {"\xC9", "\xE9", 0},
                                  {"a", "\xE0", -1}, {"Z", "a", 1}}) {
        EXPECT_EQ(strcmp_i(c.a, c.b), c.want) << c.a << " " << c.b;
    }
}
