// The integer-code shell: the empty record, the registry of kinds, reading by tag with the
// one unknown-kind error, release by use count, the image record and entry points, and one
// contract run over every registered kind: what a code encodes, the code written by its
// write slot and read back by read_code_o decodes with equal bit counts, and a cut file is a
// clean error.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/alpha_code.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/qvzp_kinds.h"

// Every kind a file may name is registered before the tests run, as a program's main does.
class RegisteredKinds : public ::testing::Environment {
public:
    // For the parameterized tests registered_rows() has already registered the kinds while gtest
    // collected its parameters, so this call also relies on a repeated registration returning 1.
    void SetUp() override { ASSERT_EQ(register_qvzp_kinds(), 1); }
};
// Runs during static initialization, before main. gtest takes ownership of the environment and
// deletes it, so nothing here may free it.
static ::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

// gtest finds this printer by argument-dependent lookup, so it has to stay in the global namespace
// beside code_o_kind and outside the unnamed one below. Without it a failing parameter would be
// shown as raw bytes.
void PrintTo(const code_o_kind &row, std::ostream *os)
{
    *os << row.name;
}

namespace {

TEST(CodeO, StartsEmpty)
{
    code_o *code = init_code_o();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->count, 0u);
    EXPECT_EQ(code->object, nullptr);
    EXPECT_EQ(code->kind, QV_NONE);
    const code_o_slots none{};
    // Comparing the whole slot block with a zeroed one also covers slots that no test names,
    // including one added later.
    EXPECT_EQ(std::memcmp(&code->slots, &none, sizeof none), 0);
    EXPECT_EQ(assert_struct_code_o(code), 1);   // no assert slot: still 1
    rm_code_o(code, 0);                         // no rm slot: freed at count 0
}

TEST(CodeO, RegistryHasOneRowPerTagAndRegisteringAgainChangesNothing)
{
    std::set<uint32_t> tags;
    for (const code_o_kind &row : code_o_kinds()) {
        SCOPED_TRACE(row.name);
        // insert() reports false in .second when the tag is already in the set, so two rows
        // sharing a tag fail here.
        EXPECT_TRUE(tags.insert(row.tag).second);
        // The addresses are compared, not the contents: the lookup has to return this very row of
        // the table.
        EXPECT_EQ(find_code_o_kind(row.tag), &row);
        ASSERT_NE(row.reader, nullptr);
        code_o *code = row.reader();
        ASSERT_NE(code, nullptr);
        EXPECT_NE(code->slots.read, nullptr);
        // The fresh shell has no object yet, so releasing the surface releases everything the
        // reader made.
        free_code_o_surface(code);
    }
    EXPECT_EQ(find_code_o_kind(CODE_O_GAMMA)->reader, init_code_o_gamma);
    EXPECT_EQ(find_code_o_kind(CODE_O_DELTA)->reader, init_code_o_delta);
    EXPECT_EQ(find_code_o_kind(CODE_O_ALPHA0)->relocator, offset_pointers_alpha0_code_o);
    EXPECT_EQ(find_code_o_kind(12345), nullptr);
    EXPECT_EQ(find_code_o_kind(QV_NONE), nullptr);

    // Taken before the repeated registration and the refused one, so that either of them adding a
    // row shows as a changed size.
    const size_t rows = code_o_kinds().size();
    EXPECT_EQ(register_qvzp_kinds(), 1);
    EXPECT_EQ(code_o_kinds().size(), rows);
    // The recorder has to exist before the refused call, because the test reads the error text
    // back from it.
    qv_test::ErrorRecorder errors;
    // The refused row takes gamma's tag but carries another name and delta's reader. If it
    // replaced the old row, the reader check below would return init_code_o_delta.
    EXPECT_EQ(register_code_o_kind({CODE_O_GAMMA, "mine", init_code_o_delta, nullptr}), 0);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Code kind 38384344 is already registered.");
    EXPECT_EQ(find_code_o_kind(CODE_O_GAMMA)->reader, init_code_o_gamma);
    EXPECT_EQ(code_o_kinds().size(), rows);
}

TEST(CodeO, ImageRecordHoldsCountTagAndObjectOverZeros)
{
    code_o *code = gamma_to_code_o(init_gamma());
    // Nonzero, so a record that forgot to copy the count would differ from the expected bytes.
    code->count = 7;
    // The 8 bytes after the 120 of the record are a guard: they keep 0xAB unless the writer runs
    // over the end.
    std::vector<unsigned char> image(CODE_O_IMAGE_RECORD_BYTES + 8, 0xAB);
    EXPECT_EQ(put_image_record_code_o(image.data(), code, 4242), 120u);
    code_o expected{};
    expected.count = 7;
    // The object pointer must name the place right behind the record, at byte 120, and not the
    // live gamma record that code->object points to.
    expected.object = image.data() + 120;
    // The tag comes from the argument: code is a gamma code, yet the image must say 4242.
    expected.kind = 4242;
    // The wanted bytes are built from zeros and three copied fields, because the padding of a
    // struct has no defined contents and could not be compared directly. The sizes 4, 8 and 4
    // assume 64-bit pointers.
    std::vector<unsigned char> want(120, 0);
    std::memcpy(want.data() + offsetof(code_o, count), &expected.count, 4);
    std::memcpy(want.data() + offsetof(code_o, object), &expected.object, 8);
    std::memcpy(want.data() + offsetof(code_o, kind), &expected.kind, 4);
    EXPECT_EQ(std::vector<unsigned char>(image.begin(), image.begin() + 120), want);   // slots and padding zero
    EXPECT_EQ(image[120], 0xAB);                                                         // nothing past the record
    // With 7 uses a release would only lower the count, so it is reset to let the next line free
    // the code.
    code->count = 0;
    rm_code_o(code, 0);
}

TEST(CodeO, KindConstructorsSetTheirTagAndSlots)
{
    // The tags are written as plain numbers because they are part of the file format: a changed
    // constant fails here instead of silently making old files unreadable.
    const struct {
        code_o *(*make)();
        uint32_t tag;
    } kinds[] = {{init_code_o_gamma, 38384344}, {init_code_o_delta, 38344}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.tag);
        code_o *code = k.make();
        EXPECT_EQ(code->kind, k.tag);
        EXPECT_EQ(code->object, nullptr);
        // These slots stay null for gamma and delta, so a caller has to test them before calling
        // through them.
        EXPECT_EQ(code->slots.bitModelCost, nullptr);
        EXPECT_EQ(code->slots.serialize, nullptr);
        EXPECT_EQ(code->slots.byteModelCost(code), 12u);
        // The same pointer comes back, so there is no second code to release here. The Huffman
        // kind can return a new one.
        EXPECT_EQ(code->slots.shrinkForDecode(code), code);
        EXPECT_EQ(assert_struct_code_o(code), 1);
        rm_code_o(code, 0);   // no record yet: only the shell goes
    }
    // The same model cost as the 12 bytes above, in bits: 12 * 8 = 96. The record is not needed
    // for it, hence the null argument.
    EXPECT_EQ(bitModelCost_gamma(nullptr), 96u);
    EXPECT_EQ(bitModelCost_delta(nullptr), 96u);
}

// ---------------------------------------------------------------- one body for every kind
// The parameters are the registry's rows; each needs a fixture below (a kind registered
// without one fails here).

// A code_o owning a code built from the values.
using Build = code_o *(*)(const std::vector<int32_t> &values);

hf_ascii *byte_code_of(const std::vector<int32_t> &values)
{
    uint32_t counts[256] = {};
    // Masking with 0xFF keeps the index in 0..255 for negative values too: -1 counts as byte 255.
    for (int32_t v : values)
        counts[v & 0xFF]++;
    return make_hf_code_hf_ascii(counts);
}

struct KindFixture {
    // The key by which fixture_of() pairs this entry with a row of the registry.
    uint32_t tag;
    Build build;
    std::string header;   // first bytes of the written code
    // Must not be empty: the tests below take front() and back() of it.
    std::vector<std::vector<int32_t>> value_sets;
};

// The sets differ in the flags they teach: positive only, with a zero, negative only, and both
// signs with a zero. In the last one magnitudes are coded plus one, so INT32_MAX is written as
// 2^31 and needs the top bit of a 32-bit word.
const std::vector<std::vector<int32_t>> kSignedSets = {
    {3, 5, 9, 1, 1, 200000},
    {0, 4, 0, 17},
    {-2, -7, -1, -100000},
    {0, -1, 5, INT32_MAX, INT32_MIN + 1},
};
// Codes that code only the values they were built from, one most frequent.
const std::vector<std::vector<int32_t>> kFrequentSets = {
    {3, 3, 3, 5, 3, 9, 3, 200000},
    {0, 0, 1, 0, 2, 0},
};
// Values stay within 0..255, since the byte code keeps only the low byte and a larger number would
// not compare equal after decoding.
const std::vector<std::vector<int32_t>> kByteSets = {
    {'a', 'b', 'a', 'c', 'a', 0, 255},
    {'x', 'y', 'x', 'x'},
};

// The headers give their length explicitly because they contain zero bytes, at which a plain C
// string would end. Each starts with the tag, low byte first: 3A C6 02 00 is 0x2C63A = 181818. For
// gamma and delta the version word follows, 106 and 2.
const KindFixture kFixtures[] = {
    {CODE_O_GAMMA,
     [](const std::vector<int32_t> &v) { return gamma_to_code_o(build_gamma(v.data(), uint32_t(v.size()))); },
     std::string("\xD8\xB2\x49\x02\x6A\0\0\0", 8), kSignedSets},
    {CODE_O_DELTA,
     [](const std::vector<int32_t> &v) { return delta_to_code_o(build_delta(v.data(), uint32_t(v.size()))); },
     std::string("\xC8\x95\0\0\x02\0\0\0", 8), kSignedSets},
    {CODE_O_ALPHA0,
     [](const std::vector<int32_t> &v) { return alpha0_to_code_o(build_code_nb_alpha0(v.data(), uint32_t(v.size()))); },
     std::string("\x99\x86\x01\0", 4), kFrequentSets},
    {CODE_O_ALPHA_N,
     [](const std::vector<int32_t> &v) { return alpha_n_to_code_o(build_alpha_n(uint32_t(v.size()), v.data())); },
     std::string("\x9A\x86\x01\0", 4), kFrequentSets},
    {CODE_O_HF_ASCII, [](const std::vector<int32_t> &v) { return hf_ascii_to_code_o(byte_code_of(v)); },
     std::string("\x3A\xC6\x02\0", 4), kByteSets},
};

// Returns null for a tag without an entry, which callers must check.
const KindFixture *fixture_of(uint32_t tag)
{
    for (const KindFixture &f : kFixtures)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

std::vector<code_o_kind> registered_rows()
{
    register_qvzp_kinds();   // the test environment runs after the parameters are taken
    const std::span<const code_o_kind> rows = code_o_kinds();
    // Copies the rows out of the span, so the parameters belong to the vector and not to the
    // registry's storage.
    return {rows.begin(), rows.end()};
}

TEST(CodeOKindsTable, EveryRegisteredKindHasAFixtureAndEveryFixtureIsRegistered)
{
    // Checked in both directions: a new kind without a fixture fails here by name, and so does a
    // fixture whose kind has left the registry.
    for (const code_o_kind &row : code_o_kinds())
        EXPECT_NE(fixture_of(row.tag), nullptr) << "kind " << row.name << " (" << row.tag << ") has no fixture";
    for (const KindFixture &f : kFixtures)
        EXPECT_NE(find_code_o_kind(f.tag), nullptr) << f.tag;
}

class EveryKind : public ::testing::TestWithParam<code_o_kind> {
protected:
    const KindFixture &fixture() const
    {
        const KindFixture *f = fixture_of(GetParam().tag);
        if (f == nullptr)
            ADD_FAILURE() << "kind " << GetParam().name << " has no fixture";
        // A reference cannot be null, so after recording the failure the first fixture stands in.
        // The test has failed by then, but its body can go on without a null pointer.
        return f != nullptr ? *f : kFixtures[0];
    }
};

TEST_P(EveryKind, WrittenCodeReadsBackAndDecodesWhatWasEncoded)
{
    // For each set the values are encoded with the built code, the code goes through a file, and
    // the copy that was read decodes the bits. Any state the writer leaves out therefore shows as
    // a wrong value or width.
    for (const std::vector<int32_t> &values : fixture().value_sets) {
        SCOPED_TRACE(::testing::PrintToString(values));
        const auto n = static_cast<uint32_t>(values.size());
        code_o *code = fixture().build(values);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->kind, GetParam().tag);
        bit_vector *bv = init_bit_vector(0);
        std::vector<uint32_t> widths;
        uint32_t position = 0;
        for (int32_t v : values) {
            // The unsigned slot takes the bit pattern of a signed number, -2 as 0xFFFFFFFE. The
            // decoded result is compared after the same cast.
            const uint32_t bits = code->slots.ul_encode_bv(code, bv, position, static_cast<uint32_t>(v));
            ASSERT_GT(bits, 0u);
            // Kept for the reading half, where each decode must report the width its encode
            // returned.
            widths.push_back(bits);
            position += bits;
        }

        FILE *f = tmpfile();
        ASSERT_EQ(code->slots.write(f, code), 1);
        EXPECT_EQ(qv_test::bytes_of_stream(f).substr(0, fixture().header.size()), fixture().header);
        rewind(f);
        code_o *back = read_code_o(f);
        // Closed before the first decode: the code read must hold all it needs in memory.
        fclose(f);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, code->kind);
        EXPECT_EQ(back->count, 0u);
        position = 0;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t bits = 0;
            EXPECT_EQ(back->slots.ul_decode_bv(back, bv, position, &bits), static_cast<uint32_t>(values[i])) << i;
            EXPECT_EQ(bits, widths[i]);
            // Not every kind has signed slots. Where they exist they must give the same value and
            // width from the same position, which is why position moves on only afterwards.
            if (back->slots.l_decode_bv != nullptr) {
                uint32_t signed_bits = 0;
                EXPECT_EQ(back->slots.l_decode_bv(back, bv, position, &signed_bits), values[i]) << i;
                EXPECT_EQ(signed_bits, widths[i]);
            }
            position += bits;
        }
        // The signed slots, where the kind has them, code the same bits.
        if (back->slots.l_encode_bv != nullptr) {
            bit_vector *again = init_bit_vector(0);
            // Encodes with the code that was read, not the one built, so its encoding side is
            // tested as well.
            for (uint32_t i = 0, p = 0; i < n; i++)
                p += back->slots.l_encode_bv(back, again, p, values[i]);
            EXPECT_EQ(again->bit_length, bv->bit_length);
            // The length is rounded up to whole bytes, 13 bits to 2, so the unused bits of the
            // last byte must agree too.
            EXPECT_EQ(std::memcmp(again->bytes, bv->bytes, (bv->bit_length + 7) / 8), 0);
            free_bit_vector(again);
        }
        free_bit_vector(bv);
        rm_code_o(back, 0);
        rm_code_o(code, 0);
    }
}

TEST_P(EveryKind, CutFilesGiveOneCleanError)
{
    code_o *code = fixture().build(fixture().value_sets.back());
    ASSERT_NE(code, nullptr);
    FILE *f = tmpfile();
    code->slots.write(f, code);
    const std::string bytes = qv_test::bytes_of_stream(f);
    fclose(f);
    // Starts at 0, an empty file without even a tag, and stops one byte short of the whole, which
    // would read correctly.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        // A new recorder for each cut, so the count of one below belongs to this cut alone.
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_code_o(in), nullptr);
        fclose(in);
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        // rfind with start 0 can match only at index 0, which makes it a test for the prefix.
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated", 0), 0u)
            << qv_test::ErrorRecorder::raised()[0].text;
    }
    rm_code_o(code, 0);
}

TEST_P(EveryKind, ReadingSurvivesEveryAllocationFailure)
{
    code_o *code = fixture().build(fixture().value_sets.front());
    ASSERT_NE(code, nullptr);
    FILE *f = tmpfile();
    code->slots.write(f, code);
    // Fails the first allocation, then the second, and so on. The loop ends at the first pass in
    // which nothing failed, when nth has passed the number of allocations a read makes.
    for (uint64_t nth = 1;; nth++) {
        // The attempt before may have stopped anywhere in the file.
        rewind(f);
        code_o *back;
        bool failed;
        {
            // The inner scope limits the forced failure to the read. The checks and the release
            // after it allocate normally.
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

// The names of the rows become parts of test names, so they have to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Registered, EveryKind, ::testing::ValuesIn(registered_rows()),
                         [](const ::testing::TestParamInfo<code_o_kind> &info) { return info.param.name; });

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
    // The stream is null because a gamma code is to be refused before anything is written.
    EXPECT_EQ(serialize_to_file_code_o(nullptr, code), 0u);
    // A copied gamma record: gamma has no relocatable image.
    const image_extent extent = qv_test::extent_between(code, code, sizeof(code_o));
    // Here the kind has a row but no relocator, while the tag 4242 below has no row at all. Both
    // must return null with one error.
    EXPECT_EQ(offset_pointers_code_o(code, &extent), nullptr);
    code_o unknown{};
    unknown.kind = 4242;
    const image_extent unknown_extent = qv_test::extent_between(&unknown, &unknown, sizeof unknown);
    EXPECT_EQ(offset_pointers_code_o_with_plmr(&unknown, &unknown_extent, nullptr), nullptr);
    const auto &raised = qv_test::ErrorRecorder::raised();
    // One error for each of the four calls, listed in the order of the calls.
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
    // A count of 0 or 1 means the caller is the last user, so one release has to free the code in
    // both cases.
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
    // Each wrapper added one use, so the gamma record outlives the first release and goes with the
    // second.
    EXPECT_EQ(shared->count, 2u);
    rm_code_o(a, 0);
    EXPECT_EQ(shared->count, 1u);
    rm_code_o(b, 0);

    // A record of another owner keeps its count; its owner releases it.
    delta_code *owned = init_delta();
    owned->owner = 9;
    code_o *c = delta_to_code_o(owned);
    EXPECT_EQ(owned->count, 0u);
    // Releases the wrapper alone, which leaves the delta record valid for its owner's release on
    // the next line.
    free_code_o_surface(c);
    rm_delta(owned, 9);
}

}  // namespace
