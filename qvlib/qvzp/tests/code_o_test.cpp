// The integer-code shell: the empty record, the registry of kinds, reading by tag with the
// one unknown-kind error, release by use count, the image entry points, and one contract run
// over every kind: what a code encodes, the code written by its write slot and read back by
// read_code_o decodes with equal bit counts, and a cut file is a clean error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"

namespace {

TEST(CodeO, StartsEmpty)
{
    code_o *code = init_code_o();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->count, 0u);
    EXPECT_EQ(code->object, nullptr);
    EXPECT_EQ(code->kind, QV_NONE);
    const code_o_slots none{};
    EXPECT_EQ(std::memcmp(&code->slots, &none, sizeof none), 0);
    EXPECT_EQ(assert_struct_code_o(code), 1);   // no assert slot: still 1
    rm_code_o(code, 0);                         // no rm slot: freed at count 0
}

TEST(CodeO, RegistryHasOneRowPerTag)
{
    std::set<uint32_t> tags;
    for (size_t i = 0; i < code_o_kind_count; i++) {
        const code_o_kind &row = code_o_kinds[i];
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(tags.insert(row.tag).second);
        EXPECT_EQ(find_code_o_kind(row.tag), &row);
        code_o *code = row.make();
        ASSERT_NE(code, nullptr);
        EXPECT_NE(code->slots.read, nullptr);
        free_code_o_surface(code);
    }
    EXPECT_EQ(find_code_o_kind(CODE_O_GAMMA)->make, init_code_o_gamma);
    EXPECT_EQ(find_code_o_kind(CODE_O_DELTA)->make, init_code_o_delta);
    EXPECT_EQ(find_code_o_kind(12345), nullptr);
    EXPECT_EQ(find_code_o_kind(QV_NONE), nullptr);
}

TEST(CodeO, KindConstructorsSetTheirTagAndSlots)
{
    const struct {
        code_o *(*make)();
        uint32_t tag;
    } kinds[] = {{init_code_o_gamma, 38384344}, {init_code_o_delta, 38344}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.tag);
        code_o *code = k.make();
        EXPECT_EQ(code->kind, k.tag);
        EXPECT_EQ(code->object, nullptr);
        EXPECT_EQ(code->slots.bitModelCost, nullptr);
        EXPECT_EQ(code->slots.serialize, nullptr);
        EXPECT_EQ(code->slots.byteModelCost(code), 12u);
        EXPECT_EQ(code->slots.shrinkForDecode(code), code);
        EXPECT_EQ(assert_struct_code_o(code), 1);
        rm_code_o(code, 0);   // no record yet: only the shell goes
    }
    EXPECT_EQ(bitModelCost_gamma(nullptr), 96u);
    EXPECT_EQ(bitModelCost_delta(nullptr), 96u);
}

// ---------------------------------------------------------------- one body for every kind

struct KindCase {
    const char *name;
    code_o *(*build)(const int32_t *values, uint32_t count);   // a code_o owning a code built from the values
    std::string header;   // first bytes of the written code
};
const KindCase kKinds[] = {
    {"gamma", [](const int32_t *v, uint32_t n) { return gamma_to_code_o(build_gamma(v, n)); },
     std::string("\xD8\xB2\x49\x02\x6A\0\0\0", 8)},
    {"delta", [](const int32_t *v, uint32_t n) { return delta_to_code_o(build_delta(v, n)); },
     std::string("\xC8\x95\0\0\x02\0\0\0", 8)},
};

void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class EveryKind : public ::testing::TestWithParam<KindCase> {};

const std::vector<std::vector<int32_t>> kValueSets = {
    {3, 5, 9, 1, 1, 200000},
    {0, 4, 0, 17},
    {-2, -7, -1, -100000},
    {0, -1, 5, INT32_MAX, INT32_MIN + 1},
};

TEST_P(EveryKind, WrittenCodeReadsBackAndDecodesWhatWasEncoded)
{
    for (const std::vector<int32_t> &values : kValueSets) {
        SCOPED_TRACE(::testing::PrintToString(values));
        const auto n = static_cast<uint32_t>(values.size());
        code_o *code = GetParam().build(values.data(), n);
        ASSERT_NE(code, nullptr);
        bit_vector *bv = init_bit_vector(0);
        std::vector<uint32_t> widths;
        uint32_t position = 0;
        for (int32_t v : values) {
            const uint32_t bits = code->slots.l_encode_bv(code, bv, position, v);
            ASSERT_GT(bits, 0u);
            widths.push_back(bits);
            position += bits;
        }

        FILE *f = tmpfile();
        ASSERT_EQ(code->slots.write(f, code), 1);
        EXPECT_EQ(qv_test::bytes_of_stream(f).substr(0, GetParam().header.size()), GetParam().header);
        rewind(f);
        code_o *back = read_code_o(f);
        fclose(f);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, code->kind);
        EXPECT_EQ(back->count, 0u);
        position = 0;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t bits = 0, ubits = 0;
            EXPECT_EQ(back->slots.l_decode_bv(back, bv, position, &bits), values[i]) << i;
            EXPECT_EQ(back->slots.ul_decode_bv(back, bv, position, &ubits), static_cast<uint32_t>(values[i]));
            EXPECT_EQ(bits, widths[i]);
            EXPECT_EQ(ubits, widths[i]);
            position += bits;
        }
        // The unsigned slots code the same bits.
        bit_vector *again = init_bit_vector(0);
        for (uint32_t i = 0, p = 0; i < n; i++)
            p += back->slots.ul_encode_bv(back, again, p, static_cast<uint32_t>(values[i]));
        EXPECT_EQ(again->bit_length, bv->bit_length);
        EXPECT_EQ(std::memcmp(again->bytes, bv->bytes, (bv->bit_length + 7) / 8), 0);
        free_bit_vector(again);
        free_bit_vector(bv);
        rm_code_o(back, 0);
        rm_code_o(code, 0);
    }
}

TEST_P(EveryKind, CutFilesGiveOneCleanError)
{
    const int32_t values[] = {0, -3, 8};
    code_o *code = GetParam().build(values, 3);
    FILE *f = tmpfile();
    code->slots.write(f, code);
    const std::string bytes = qv_test::bytes_of_stream(f);
    fclose(f);
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_code_o(in), nullptr);
        fclose(in);
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated", 0), 0u)
            << qv_test::ErrorRecorder::raised()[0].text;
    }
    rm_code_o(code, 0);
}

TEST_P(EveryKind, ReadingSurvivesEveryAllocationFailure)
{
    const int32_t values[] = {1, 2};
    code_o *code = GetParam().build(values, 2);
    FILE *f = tmpfile();
    code->slots.write(f, code);
    for (uint64_t nth = 1;; nth++) {
        rewind(f);
        code_o *back;
        bool failed;
        {
            qv_test::FailNthAllocation fail(nth);
            back = read_code_o(f);
            failed = fail.failed();
        }
        if (!failed) {
            ASSERT_NE(back, nullptr);
            rm_code_o(back, 0);
            break;
        }
        EXPECT_EQ(back, nullptr);
    }
    fclose(f);
    rm_code_o(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- errors of the shell

TEST(CodeOErrors, UnknownTagIsOneErrorInOnePlace)
{
    qv_test::ErrorRecorder errors;
    FILE *f = qv_test::stream_of(std::string("\x1B\x86\x01\x00\x6A\0\0\0", 8));   // 99867: no kind
    EXPECT_EQ(read_code_o(f), nullptr);
    fclose(f);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "ADD MESSAGE.");
}

TEST(CodeOErrors, ImageEntryPointsReportKindsWithoutImages)
{
    qv_test::ErrorRecorder errors;
    const int32_t values[] = {1};
    code_o *code = gamma_to_code_o(build_gamma(values, 1));
    unsigned char image[256] = {};
    EXPECT_EQ(serialize_code_o(image, code), 0u);
    EXPECT_EQ(serialize_to_file_code_o(nullptr, code), 0u);
    // A copied gamma record: gamma has no relocatable image.
    EXPECT_EQ(offset_pointers_code_o(code, 0, 1), nullptr);
    code_o unknown{};
    unknown.kind = 4242;
    EXPECT_EQ(offset_pointers_code_o_with_plmr(&unknown, 0, 1, nullptr), nullptr);
    const auto &raised = qv_test::ErrorRecorder::raised();
    ASSERT_EQ(raised.size(), 4u);
    EXPECT_EQ(raised[0].text, "ADD MESSAGE.");
    EXPECT_EQ(raised[1].text, "Function not implemented");
    EXPECT_EQ(raised[2].text, "ADD MESSAGE.");
    EXPECT_EQ(raised[3].text, "ADD MESSAGE.");
    for (const auto &e : raised)
        EXPECT_EQ(e.code, 0u);
    rm_code_o(code, 0);
}

// ---------------------------------------------------------------- release

TEST(CodeORelease, UseCountDecidesAndTheWrapperSharesTheRecord)
{
    for (uint32_t count : {0u, 1u}) {   // freed (the sanitizer reports a leak otherwise)
        code_o *code = init_code_o_gamma();
        code->count = count;
        code->slots.rm(code, 0);
    }
    code_o *code = gamma_to_code_o(init_gamma());
    code->count = 3;
    code->slots.rm(code, 0);
    EXPECT_EQ(code->count, 2u);
    code->count = 0;
    rm_code_o(code, 0);

    // A record of owner 0 gains a use per wrapper; the last release frees it.
    gamma_code *shared = init_gamma();
    code_o *a = gamma_to_code_o(shared);
    code_o *b = gamma_to_code_o(shared);
    EXPECT_EQ(shared->count, 2u);
    rm_code_o(a, 0);
    EXPECT_EQ(shared->count, 1u);
    rm_code_o(b, 0);

    // A record of another owner keeps its count; its owner releases it.
    delta_code *owned = init_delta();
    owned->owner = 9;
    code_o *c = delta_to_code_o(owned);
    EXPECT_EQ(owned->count, 0u);
    free_code_o_surface(c);
    rm_delta(owned, 9);
}

}  // namespace
