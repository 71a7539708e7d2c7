// Value mappings: the choice between the three shapes on small tables with known costs,
// lookups that give back every stored value (zeros after a slope, wrap-around, widest signed
// corrections), the exact file bytes, truncation and corruption, images mapped read-only
// elsewhere, the index-value text reader and its error (no longer an exit), display, the
// slope estimators and the text tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/value_map.h"

namespace {

using qv_test::le32;
using Table = std::vector<uint32_t>;

// The ASSERT checks leave only this helper, not the test that called it, so a caller that goes on
// to use the mapping makes its own null check where it needs one. Look-ups stop at the first wrong
// value and print its index; an empty table passes once n is 0.
void expect_maps_back(const reg_mapping *m, const Table &values)
{
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->n, values.size());
    for (uint32_t i = 0; i < values.size(); i++)
        ASSERT_EQ(maps_reg_mapping(i, m), values[i]) << i;
}

// One input table with the cost of each shape and the fields of the mapping that should win.
// Sub-linear and linear results both have type 1, so the signed flag and the slope tell them
// apart.
struct ShapeCase {
    const char *name;
    Table values;
    // Costs are in bits: the number of values times the width of one correction, with the slope
    // not counted. For 0, 10, 20, 30 the identity needs 5 bits for 30, so 4 * 5 = 20; a slope of
    // 10 leaves only zero corrections, which still take 1 bit each, so 4.
    uint64_t identity_cost, sublinear_cost, linear_cost;
    uint32_t type, width, is_signed;
    double slope;   // of the chosen line
};

// Ties go to identity first, then sub-linear, then linear: 5, 5, 5 costs 9 both as identity and as
// sub-linear and stays identity. In the noisy line the smallest ratio is 190 / 2 = 95, leaving
// corrections up to 20, or 5 bits each. The average ratio, (100 + 95 + 100 + 100) / 4 = 98.75,
// leaves smaller ones of both signs that fit in 4 signed bits, so 5 * 4 = 20 beats 25 and 45.
const ShapeCase kShapes[] = {
    {"a line through the origin: tie goes to sub-linear", {0, 10, 20, 30}, 20, 4, 4, 1, 1, 0, 10.0},
    {"flat values: identity", {5, 5, 5}, 9, 9, 12, 0, 3, 0, 0},
    {"one value: no ratio, identity", {42}, 6, 6, 6, 0, 6, 0, 0},
    {"noisy line: linear with signed corrections", {0, 100, 190, 300, 400}, 45, 25, 20, 1, 4, 1, 98.75},
    {"empty table", {}, 0, 0, 0, 0, 0, 0, 0},
};

TEST(RegMapping, ChoosesTheCheapestShape)
{
    for (const ShapeCase &c : kShapes) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<uint32_t>(c.values.size());
        EXPECT_EQ(cost_from_utab_identity_reg_mapping(c.values.data(), n), c.identity_cost);
        EXPECT_EQ(cost_from_utab_sublinear_reg_mapping(c.values.data(), n), c.sublinear_cost);
        EXPECT_EQ(cost_from_utab_linear_reg_mapping(c.values.data(), n), c.linear_cost);
        reg_mapping *m = build_from_utab_reg_mapping(c.values.data(), n);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type, c.type);
        EXPECT_EQ(m->width, c.width);
        EXPECT_EQ(m->is_signed, c.is_signed);
        // The type doubles as the parameter count: identity stores none, a line stores its slope.
        EXPECT_EQ(m->nb_parameters, c.type);
        // An identity mapping has no parameter to read, so the slope is compared only for a line.
        if (c.type == 1) {
            EXPECT_DOUBLE_EQ(m->parameters[0], c.slope);
        }
        expect_maps_back(m, c.values);
        free_reg_mapping(m);
    }
    // A fresh mapping carries QV_NONE as its header and type, so it can't be taken for an identity
    // mapping, whose type is 0. Freeing it must work although it has no corrections.
    reg_mapping *fresh = init_reg_mapping();
    EXPECT_EQ(fresh->header, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(fresh->type, QV_NONE);
    EXPECT_EQ(fresh->corrections, nullptr);
    free_reg_mapping(fresh);
}

// The standard fixes the output of mt19937 for a given seed, so a failure can be repeated exactly.
// Near a line, each value lies 0 to 99 above 37 * i, which suits a sloped shape; otherwise values
// spread over all 32 bits.
Table random_table(uint32_t n, uint32_t seed, bool near_line)
{
    std::mt19937 random(seed);
    Table values(n);
    for (uint32_t i = 0; i < n; i++)
        values[i] = near_line ? 37 * i + random() % 100 : static_cast<uint32_t>(random());
    return values;
}

// Every shape must give back every value, whatever the corrections come to.
TEST(RegMapping, EveryShapeMapsEveryValueBack)
{
    // In the first table only 9 at index 3 gives a ratio, because index 0 and zero values are left
    // out, so the sub-linear slope is 3. The zeros at indices 1 and 4 then need corrections of -3
    // and -12, and a sub-linear mapping can't assume that its corrections are unsigned.
    const struct {
        const char *name;
        Table values;
    } tables[] = {
        {"zeros after a slope (negative sub-linear corrections)", {7, 0, 0, 9, 0}},
        {"descending", {1000, 900, 800, 50}},
        {"alternating extremes", {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1}},
        {"signed 32-bit extremes apart", {0, 0x80000000u, 0, 0x7FFFFFFFu}},
        {"near a line", random_table(1000, 1, true)},
        {"uniform", random_table(500, 2, false)},
        {"all zero", Table(20, 0)},
    };
    // Besides the builder that picks the cheapest shape, each shape is forced on each table, so
    // shapes that would lose on cost are tested too.
    reg_mapping *(*const builders[])(const uint32_t *, uint32_t) = {
        build_from_utab_reg_mapping, build_from_utab_identity_reg_mapping, build_from_utab_sublinear_reg_mapping,
        build_from_utab_linear_reg_mapping};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.name);
        for (auto build : builders) {
            reg_mapping *m = build(t.values.data(), static_cast<uint32_t>(t.values.size()));
            expect_maps_back(m, t.values);
            // A correction is the difference of two 32-bit numbers, which can take 33 bits once it
            // has a sign.
            EXPECT_LE(m->width, REG_MAPPING_MAX_WIDTH);
            free_reg_mapping(m);
        }
    }
}

std::string written(const reg_mapping *m)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_reg_mapping(f, m), 1); });
}

reg_mapping *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_reg_mapping);
}

TEST(RegMappingFile, WritesExactBytesAndReadsBack)
{
    const Table values = {1, 2, 3};
    // The builder is called for identity directly, so the expected bytes don't depend on the
    // choice by cost. With no parameters, the element count follows the parameter count at once: 3
    // values of 2 bits make the 6 bits recorded before the data. The first value sits in the
    // highest bits: 01 10 11 and two zero bits of padding give 0x6C.
    reg_mapping *identity = build_from_utab_identity_reg_mapping(values.data(), 3);
    // Corrections 01 10 11 in one byte; the header word is written as 0.
    EXPECT_TRUE(written(identity) ==
                le32(0) + le32(0) + le32(0) + le32(3) + le32(2) + le32(0) + le32(6) + le32(1) + "\x6C");
    free_reg_mapping(identity);

    const Table line = {0, 100, 190, 300, 400};
    reg_mapping *m = build_from_utab_reg_mapping(line.data(), 5);
    const std::string bytes = written(m);
    EXPECT_TRUE(bytes.substr(0, 12) == le32(0) + le32(1) + le32(1));
    reg_mapping *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->header, 0);   // as stored
    EXPECT_DOUBLE_EQ(back->parameters[0], 98.75);
    expect_maps_back(back, line);
    free_reg_mapping(back);

    // Each proper prefix, the empty one included, must give null and exactly one error, so a
    // failed read may not report the same cut again on its way out.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with("Truncated ")) << errors.last();
    }
    // Offsets are for a mapping with one parameter: header at 0, type at 4, parameter count at 8,
    // the 8-byte slope at 12, then element count at 20, width at 24 and signed flag at 28. The
    // last case claims 50 corrections of 4 bits, 200 bits in all, against the 20 bits that were
    // stored.
    const struct {
        size_t offset;
        std::string replacement;
        const char *message;
    } corruptions[] = {
        {0, le32(-1), "Corrupt reg_mapping: header -1"},
        {4, le32(2), "Corrupt reg_mapping: header 0, type 2"},
        {8, le32(0), "Corrupt reg_mapping: header 0, type 1, 0 parameters"},
        {8, le32(5000), "Corrupt reg_mapping: header 0, type 1, 5000 parameters"},
        {24, le32(34), "Corrupt reg_mapping: width 34"},
        {28, le32(2), "Corrupt reg_mapping: width 4, signed flag 2"},
        {20, le32(50), "Corrupt reg_mapping: 50 corrections of 4 bits"},
    };
    for (const auto &c : corruptions) {
        SCOPED_TRACE(c.message);
        std::string bad = bytes;
        // The replacement is as long as the field it overwrites, so later fields keep their
        // offsets and only one value is wrong.
        bad.replace(c.offset, c.replacement.size(), c.replacement);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bad), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
    free_reg_mapping(m);
}

TEST(RegMappingImage, MappedReadOnlyElsewhereAnswersLikeTheSource)
{
    // The first table gives a sloped mapping with a parameter; the second gives an identity
    // mapping with none, so relocation also meets a mapping without parameters.
    const Table tables[] = {random_table(300, 7, true), Table{5, 5, 5}};
    for (const Table &values : tables) {
        reg_mapping *m = build_from_utab_reg_mapping(values.data(), static_cast<uint32_t>(values.size()));
        FILE *f = tmpfile();
        // The lead-in puts the image at a non-zero offset in the file, while its 8 bytes keep the
        // image aligned for 64-bit fields.
        ASSERT_EQ(fwrite("LEAD-IN!", 1, 8, f), 8u);
        EXPECT_EQ(serialize_to_file_reg_mapping(f, m), mem_reg_mapping(m));
        qv_test::ReadOnlyMapping mapped(f);
        ASSERT_EQ(mapped.length, 8 + mem_reg_mapping(m));
        const auto *image = reinterpret_cast<const reg_mapping *>(mapped.address + 8);
        // The source address is null and the extent covers the whole file, lead-in included, so
        // pointers in the image count from the start of the file, not of the image.
        const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
        plmr *pool = init_plmr(1024);
        // The image can't be written to, so relocated records must be made elsewhere. Without a
        // pool the caller frees them; with one they go when the pool is freed, and freeing them
        // singly is left out.
        for (plmr *where : {static_cast<plmr *>(nullptr), pool}) {
            reg_mapping *relocated = offset_pointers_reg_mapping_with_plmr(image, &extent, where);
            ASSERT_NE(relocated, nullptr);
            // Header -1 marks a relocated mapping; one read from a file has 0.
            EXPECT_EQ(relocated->header, -1);
            expect_maps_back(relocated, values);
            if (where == nullptr)
                free_reg_mapping(relocated);   // only the records the relocation made
        }
        free_plmr(pool);
        fclose(f);

        const uint64_t size = mem_reg_mapping(m);
        // A vector of 64-bit words gives the image its alignment; the size must be a multiple of 8
        // for this division to leave room for all of it.
        std::vector<uint64_t> built(size / 8);
        EXPECT_EQ(serialize_reg_mapping(built.data(), m), size);
        qv_test::ReadOnlyMapping copy(built.data(), size);
        const image_extent move = qv_test::extent_between(built.data(), copy.address, size);
        // The source is wiped only after the copy exists. A pointer that still led to the old
        // buffer would now find zeros, and the look-ups below would fail.
        std::fill(built.begin(), built.end(), 0);
        reg_mapping *moved = offset_pointers_reg_mapping(reinterpret_cast<const reg_mapping *>(copy.address), &move);
        expect_maps_back(moved, values);
        free_reg_mapping(moved);
        free_reg_mapping(m);
    }
}

// An image whose parameters are gone while its count announces some is refused: look-ups
// would read them.
TEST(RegMappingImage, ParametersAnnouncedButAbsentAreRefused)
{
    const Table values = random_table(300, 7, true);
    reg_mapping *m = build_from_utab_reg_mapping(values.data(), static_cast<uint32_t>(values.size()));
    ASSERT_GT(m->nb_parameters, 0u);
    const uint64_t size = mem_reg_mapping(m);
    std::vector<uint64_t> built(size / 8);
    ASSERT_EQ(serialize_reg_mapping(built.data(), m), size);
    // Only the pointer is cleared; the parameter count stays above zero, as asserted before. The
    // extent below maps the buffer onto itself, so the refusal can't come from a wrong move.
    reinterpret_cast<reg_mapping *>(built.data())->parameters = nullptr;
    const image_extent extent = qv_test::extent_between(built.data(), built.data(), size);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(offset_pointers_reg_mapping(reinterpret_cast<const reg_mapping *>(built.data()), &extent), nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
    free_reg_mapping(m);
}

TEST(RegMappingFile, BuildingAndReadingSurviveEveryAllocationFailure)
{
    // The bytes are produced between the two loops, so one loop covers building alone and the
    // other reading alone.
    const Table values = random_table(200, 3, true);
    qv_test::run_fault_loop([&] { return build_from_utab_reg_mapping(values.data(), 200); }, free_reg_mapping);
    reg_mapping *m = build_from_utab_reg_mapping(values.data(), 200);
    const std::string bytes = written(m);
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, free_reg_mapping);
    free_reg_mapping(m);
}

// ---------------------------------------------------------------- text input

TEST(RegMappingText, ReadsIndexValueLinesInOrder)
{
    // The blank line is skipped and not counted. 4000000000 doesn't fit a signed 32-bit cell and
    // is held as -294967296; the cast to unsigned gives it back.
    FILE *f = qv_test::stream_of(std::string("0 5\n1 7\n\n2 4000000000\n"));
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(put_map_file_in_tab(table, f), 3u);
    EXPECT_EQ(get_at_dl_tab(table, 1), 7);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(table, 2)), 4000000000u);
    rewind(f);
    reg_mapping *m = build_from_file_reg_mapping(f);
    expect_maps_back(m, {5, 7, 4000000000u});
    free_reg_mapping(m);
    free_dl_tab(table);
    fclose(f);
}

// An index out of order is an error the caller sees, not the end of the process.
TEST(RegMappingText, IndexOutOfOrderIsAnErrorNotAnExit)
{
    // The four inputs are a gap in the indices, a start other than 0, a line without numbers and
    // an index without a value; all end in the same error.
    for (const char *text : {"0 5\n2 7\n", "1 5\n", "0 5\nfive six\n", "0\n"}) {
        SCOPED_TRACE(text);
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(std::string(text));
        dl_tab *table = init_dl_tab(1);
        EXPECT_EQ(put_map_file_in_tab(table, f), QV_NONE);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(errors.last(), "put_map_file_in_tab: the input numbers should be from 0 to N\n");
        rewind(f);
        // This second reader runs after the error count was checked, so whatever it raises can't
        // disturb that check.
        EXPECT_EQ(build_from_file_reg_mapping(f), nullptr);
        free_dl_tab(table);
        fclose(f);
    }
}

// No ErrorRecorder is in place here, so the default handler acts and ends the process with status
// 1. EXPECT_EXIT runs the block in a child process, which keeps the test program alive.
TEST(RegMappingTextDeathTest, DefaultHandlerReportsTheBadIndexAsAnError)
{
    EXPECT_EXIT(
        {
            FILE *f = qv_test::stream_of(std::string("3 5\n"));
            dl_tab *table = init_dl_tab(1);
            put_map_file_in_tab(table, f);
        },
        testing::ExitedWithCode(1), "ERROR: put_map_file_in_tab: the input numbers should be from 0 to N");
}

// The display writes to two places: the content to the given stream and the heading to stderr.
// Both are captured, and the stderr text replaces whatever the caller's string held.
std::string captured_output(const reg_mapping *m, int mode, std::string *errors)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    testing::internal::CaptureStderr();
    display_reg_mapping(out, m, mode);
    *errors = testing::internal::GetCapturedStderr();
    // The stream must be closed before text and size are read, since open_memstream sets them only
    // on a flush or close. The buffer is then ours to free.
    fclose(out);
    std::string s(text, size);
    free(text);
    return s;
}

TEST(RegMapping, DisplaysByMode)
{
    const Table flat = {5, 5, 5};
    reg_mapping *m = build_from_utab_reg_mapping(flat.data(), 3);
    const std::string header = "mapping of type REG_MAPPING\n";
    const std::string description = "Nb elements: 3\nMapping type: 0 (Identity)\nElement length (in bits): 3\n"
                                    "The list of corrections is not signed\n";
    std::string errors;
    // Mode 1 has no line feed after the type, so the first pair follows on the same line. Mode 2
    // gives the description and the pairs, mode 3 the description alone, and an unknown mode such
    // as 9 nothing but the heading on stderr.
    EXPECT_EQ(captured_output(m, 1, &errors), "Nb elements: 3\nMapping type: 0 0,5\n1,5\n2,5\n");
    EXPECT_EQ(errors, header + "tp=1: the mapping is implemented by an simple array.\n");
    EXPECT_EQ(captured_output(m, 2, &errors), description + "0,5\n1,5\n2,5\n");
    EXPECT_EQ(errors, header);
    EXPECT_EQ(captured_output(m, 3, &errors), description);
    EXPECT_EQ(captured_output(m, 9, &errors), "");
    EXPECT_EQ(errors, header);
    free_reg_mapping(m);

    const Table line = {0, 100, 190, 300, 400};
    reg_mapping *signed_line = build_from_utab_reg_mapping(line.data(), 5);
    EXPECT_EQ(captured_output(signed_line, 3, &errors),
              "Nb elements: 5\nMapping type: 1 (linear)\nElement length (in bits): 4\nThe list of corrections is signed\n");
    free_reg_mapping(signed_line);
}

TEST(RegMapping, SlopeEstimatorsAndTextTools)
{
    // Both estimators use value / index and leave out index 0 and zero values. For 0, 4, 0, 3 the
    // ratios are 4 / 1 and 3 / 3, so the smallest is 1 and the average 2.5. For 9, 0, 0 no ratio
    // is left: the sub-linear one answers QV_NONE, the average one 0.
    const Table line = {0, 10, 20, 30}, none = {9, 0, 0}, mixed = {0, 4, 0, 3};
    EXPECT_DOUBLE_EQ(find_approx_sub_linear_map(line.data(), 4), 10.0);
    EXPECT_DOUBLE_EQ(find_approx_average_linear_map(line.data(), 4), 10.0);
    EXPECT_DOUBLE_EQ(find_approx_sub_linear_map(none.data(), 3), QV_NONE);
    EXPECT_DOUBLE_EQ(find_approx_average_linear_map(none.data(), 3), 0.0);
    EXPECT_DOUBLE_EQ(find_approx_sub_linear_map(mixed.data(), 4), 1.0);
    EXPECT_DOUBLE_EQ(find_approx_average_linear_map(mixed.data(), 4), 2.5);

    FILE *pairs = qv_test::stream_of(std::string("10 25\n0 5\n12abc30\n4 2\nx 9\n"));
    EXPECT_DOUBLE_EQ(find_approx_sub_linear_map_file(pairs), 0.5);
    fclose(pairs);
    FILE *empty = qv_test::stream_of(std::string(""));
    EXPECT_DOUBLE_EQ(find_approx_sub_linear_map_file(empty), 0.0);
    fclose(empty);

    FILE *in = qv_test::stream_of(std::string("0 0\n1 10\n2 20\n3 35\n"));
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(linear_deviation_file(out, in), 1);
    fclose(out);
    EXPECT_EQ(std::string(text, size), "1\t0\t10.000000\n2\t0\t10.000000\n");   // x below the largest index
    free(text);
    fclose(in);

    // Numbers are counted by the whole part of the base-2 logarithm of their size, sign ignored: 0
    // and 1 fall in cell 0, 2 and 3 in cell 1, -8 in cell 3, and 1000, between 512 and 1023, in
    // cell 9. The result is the highest cell used, and the blank line adds nothing.
    FILE *numbers = qv_test::stream_of(std::string("0\n1\n2\n3\n-8\n1000\n\n"));
    dl_tab *histogram = init_dl_tab(1);
    set_at_dl_tab(histogram, 5, 77);   // cleared first
    EXPECT_EQ(histo_log2_file(histogram, numbers), 9u);
    // The table has room for at least 34 cells even though the highest one used here is 9.
    EXPECT_GE(histogram->size, 34u);
    const int32_t want[] = {2, 2, 0, 1, 0, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(get_at_dl_tab(histogram, i), want[i]) << i;
    free_dl_tab(histogram);
    fclose(numbers);
}

}  // namespace
