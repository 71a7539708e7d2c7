// Code choice for a compressed automaton: the chosen codes give back what they encode for
// the automaton's own offsets and state types, the byte-type code gives way to an integer
// code at a type of 256, and the AT_L13 entry points leave the use count alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_codes.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_codes.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/alpha_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/hf_ascii.h"
#include "zade/alph_o.h"

namespace {

using at_l13_test::AtL13Ptr;

// Builds small AT_L13 automata from lists of edges, asks for codes fitted to their offsets, state
// types or labels, and checks that the codes encode what they were made from. An offset is the
// target's number minus the source's, so it may be negative, while types and labels are not. The
// expected offsets come from the automaton's own printed listing, which one test first compares
// with values worked out by hand; the others then rely on it. Wrappers and codes are released
// before the automaton they came from.
struct Edge {
    uint32_t from;
    char label;
    uint32_t to;
};

AtL13Ptr build(uint32_t n, const std::vector<Edge> &edges, const std::vector<uint32_t> &types = {})
{
    AtL13Ptr a(init_at_l13(n + 1));
    // The states are added before the edges, so an edge may lead forward to a higher number. Types
    // are set last and by position: the list may be shorter than n but must not be longer, since
    // state s has to exist.
    for (uint32_t s = 0; s < n; s++)
        add_state_atl13(a.get());
    // The label is a plain char, which may be signed; going through unsigned char keeps a letter
    // from 128 up from turning into a huge number when widened.
    for (const Edge &e : edges)
        add_tr_atl13_ordered(a.get(), e.from, static_cast<unsigned char>(e.label), e.to);
    for (uint32_t s = 0; s < types.size(); s++)
        set_type_at_l13(a.get(), s, types[s]);
    return a;
}

// Self loop (0), back to the previous state (-1), forward jumps and a long way back.
AtL13Ptr mixed()
{
    // The offsets, target minus source, are 0, 3, -1, -1, 1, -4 and 0. The tests below count on
    // these seven transitions and on the types 0, 1, 0, 1, 1.
    return build(5, {{0, 'a', 0}, {0, 'b', 3}, {1, 'a', 0}, {2, 'c', 1}, {3, 'a', 4}, {4, 'b', 0}, {4, 'c', 4}},
                 {0, 1, 0, 1, 1});
}

struct FsoRelease {
    // free_fso_surface takes the address of a pointer. Here that is the deleter's own parameter,
    // so the unique_ptr is not touched by whatever is written through it.
    void operator()(fso *f) const { free_fso_surface(&f); }
};
using FsoPtr = std::unique_ptr<fso, FsoRelease>;
// unique_ptr does not call its deleter on null, so a CodePtr may hold the result of a failed build
// until the assertion reports it.
struct CodeRelease {
    void operator()(code_o *c) const { rm_code_o(c, 0); }
};
using CodePtr = std::unique_ptr<code_o, CodeRelease>;

// Every value encoded one after the other, then decoded from the start.
std::vector<int32_t> round_trip(const code_o *code, const std::vector<int32_t> &values)
{
    // Allows 64 bits for each value and 64 more, 512 for the seven offsets of mixed(); an empty
    // list still asks for a vector of 64.
    std::unique_ptr<bit_vector, decltype(&free_bit_vector)> bv(init_bit_vector(64 * values.size() + 64),
                                                              free_bit_vector);
    // A code without a signed encoder is driven through its unsigned slots, and the values given
    // to it must then not be negative. Encoding and decoding have to take the same form, hence one
    // flag for both loops.
    const bool is_signed = code->slots.l_encode_bv != nullptr;
    uint32_t at = 0;
    for (int32_t v : values) {
        const uint32_t bits = is_signed ? code->slots.l_encode_bv(code, bv.get(), at, v)
                                        : code->slots.ul_encode_bv(code, bv.get(), at, static_cast<uint32_t>(v));
        // A length of 0 would mean that the value has no code. The position would not move on, and
        // the values decoded later would no longer line up.
        EXPECT_GT(bits, 0u) << v;
        at += bits;
    }
    std::vector<int32_t> back;
    // Decoding starts again at the first bit and learns each length from the code itself. One
    // wrong length shifts all that follows, so the comparison tests the lengths as well as the
    // values.
    at = 0;
    for (size_t i = 0; i < values.size(); i++) {
        uint32_t bits = 0;
        back.push_back(is_signed ? code->slots.l_decode_bv(code, bv.get(), at, &bits)
                                 : static_cast<int32_t>(code->slots.ul_decode_bv(code, bv.get(), at, &bits)));
        at += bits;
    }
    return back;
}

std::vector<int32_t> offsets_listed(at_l13 *a)
{
    const std::string text = at_l13_test::printed([&](FILE *out) { display_offset_at_l13(out, a); });
    std::vector<int32_t> values;
    size_t at = 0;
    // The listing holds one number to a line. The loop relies on the last line ending in a newline
    // too, since the next start is taken from the position of the newline found.
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        values.push_back(std::stoi(text.substr(at, end - at)));
        at = end + 1;
    }
    return values;
}

TEST(FsoCodes, OffsetsAreListedInStateAndTransitionOrder)
{
    AtL13Ptr a = mixed();
    EXPECT_EQ(offsets_listed(a.get()), (std::vector<int32_t>{0, 3, -1, -1, 1, -4, 0}));
    // Three states without transitions print nothing at all, not even an empty line.
    AtL13Ptr empty = build(3, {});
    EXPECT_EQ(at_l13_test::printed([&](FILE *out) { display_offset_at_l13(out, empty.get()); }), "");
}

TEST(FsoCodes, OffsetCodeDecodesTheOffsets)
{
    AtL13Ptr a = mixed();
    // The list includes negative offsets and repeated ones, so the chosen code has to carry signs
    // and give back duplicates in their places.
    const std::vector<int32_t> offsets = offsets_listed(a.get());
    CodePtr code(build_best_offset_code_o_at_l13(a.get()));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(round_trip(code.get(), offsets), offsets);

    // No transitions: still a code, for a compressed automaton always names one.
    AtL13Ptr bare = build(2, {});
    CodePtr none(build_best_offset_code_o_at_l13(bare.get()));
    EXPECT_NE(none, nullptr);
}

struct TypeCase {
    const char *name;
    // The type of each state by position; the number of entries is also the number of states. The
    // test adds an edge from 0 to 1, so a case needs at least two.
    std::vector<uint32_t> types;
    bool byte_code;
};

class FsoStypeCodes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FsoStypeCodes, TypeCodeDecodesTheTypes)
{
    const TypeCase &c = GetParam();
    AtL13Ptr a = build(static_cast<uint32_t>(c.types.size()), {{0, 'a', 1}}, c.types);
    CodePtr code(build_best_stype_code_o_at_l13(a.get()));
    ASSERT_NE(code, nullptr);
    // The two sides are booleans: a missing signed encoder must go together with byte_code. The
    // kind of code chosen is recognised by this slot alone.
    EXPECT_EQ(code->slots.l_encode_bv == nullptr, c.byte_code);   // the byte code has no signed form
    std::vector<int32_t> types(c.types.begin(), c.types.end());
    EXPECT_EQ(round_trip(code.get(), types), types);
}

// The limit lies between 255 and 256: a type of 255 still fits a byte, and a single 256 among
// small types moves the whole automaton to the integer code. The names become part of the test
// names, where googletest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, FsoStypeCodes,
                         ::testing::Values(TypeCase{"zero_one", {0, 1, 1, 0, 1}, true},
                                           TypeCase{"all_zero", {0, 0, 0}, true},
                                           TypeCase{"up_to_255", {255, 0, 7, 255}, true},
                                           TypeCase{"one_256", {0, 1, 256, 1}, false},
                                           TypeCase{"large", {70000, 5, 5, 0}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FsoCodes, ByteTypeCodeLeavesOutATypeAbove255)
{
    // State 1 has type 300. The builder reports it, leaves it out and still returns a code for the
    // other types, so type 1 has a length above 0. Callers cannot take a non-null result to mean
    // that each type is covered.
    AtL13Ptr a = build(3, {}, {1, 300, 1});
    FsoPtr f(at_l13_to_fsobject(a.get()));
    qv_test::ErrorRecorder errors;
    std::unique_ptr<hf_ascii, decltype(&free_hf_ascii)> code(build_hf_ascii_stype_fso(f.get()), free_hf_ascii);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(errors.last(),
              "The type 300 of the state 1 is bigger than 255 and cannot be encoded with a HF_ASCII code");
    EXPECT_GT(encode_length_hf_ascii(1, code.get()), 0u);
}

TEST(FsoCodes, TypeAndLabelArrays)
{
    AtL13Ptr a = mixed();
    FsoPtr f(at_l13_to_fsobject(a.get()));
    // The caller provides the room: one entry for each state here, one for each transition for the
    // labels below. The return value is the number of entries written, 5 and 7 for mixed(), in
    // state order and then transition order.
    std::vector<int32_t> types(a->nb_states);
    ASSERT_EQ(build_type_array_fso(types.data(), f.get()), 5u);
    EXPECT_EQ(types, (std::vector<int32_t>{0, 1, 0, 1, 1}));
    std::vector<int32_t> labels(a->nb_trans);
    ASSERT_EQ(build_label_array_fso(labels.data(), f.get(), 0), 7u);
    EXPECT_EQ(labels, (std::vector<int32_t>{'a', 'b', 'a', 'c', 'a', 'b', 'c'}));
}

TEST(FsoCodes, BandCodesCountTheLetters)
{
    AtL13Ptr a = mixed();
    FsoPtr f(at_l13_to_fsobject(a.get()));
    using HfPtr = std::unique_ptr<hf_ascii, decltype(&free_hf_ascii)>;
    HfPtr one(make_hf_ascii_from_band_fso(f.get(), 0), free_hf_ascii);
    ASSERT_NE(one, nullptr);
    // 'a' three times, 'b' and 'c' twice each: no code for a letter never seen.
    EXPECT_GT(encode_length_hf_ascii('a', one.get()), 0u);
    // The more frequent letter may not get the longer code. A length of 0 is how the code says
    // that it has no entry for a letter, as for 'z' below.
    EXPECT_LE(encode_length_hf_ascii('a', one.get()), encode_length_hf_ascii('c', one.get()));
    EXPECT_EQ(encode_length_hf_ascii('z', one.get()), 0u);

    // A list of bands has no length of its own and must end with FSO_CODES_END_OF_BANDS. Listing
    // band 0 alone must give the same lengths as the single-band call, for the absent 'z' too.
    const uint32_t band0[] = {0, FSO_CODES_END_OF_BANDS};
    HfPtr listed(hf_ascii_of_fso(f.get(), band0), free_hf_ascii);
    ASSERT_NE(listed, nullptr);
    for (unsigned char c : {'a', 'b', 'c', 'z'})
        EXPECT_EQ(encode_length_hf_ascii(c, listed.get()), encode_length_hf_ascii(c, one.get())) << c;

    // With no band there are no letters to count, yet the result is a code and not null: it has an
    // entry for 0 and none for 'a'.
    const uint32_t none[] = {FSO_CODES_END_OF_BANDS};
    HfPtr empty(hf_ascii_of_fso(f.get(), none), free_hf_ascii);
    ASSERT_NE(empty, nullptr);
    EXPECT_GT(encode_length_hf_ascii(0, empty.get()), 0u);
    EXPECT_EQ(encode_length_hf_ascii('a', empty.get()), 0u);
}

TEST(FsoCodes, BandBeyondTheDimensionIsRefused)
{
    AtL13Ptr a = mixed();
    FsoPtr f(at_l13_to_fsobject(a.get()));
    qv_test::ErrorRecorder errors;
    // An AT_L13 automaton has dimension 1, so 0 is its one valid band. The valid band at the head
    // of the list does not help: one band out of range refuses the whole list.
    const uint32_t bands[] = {0, 1, FSO_CODES_END_OF_BANDS};
    EXPECT_EQ(hf_ascii_of_fso(f.get(), bands), nullptr);
    EXPECT_EQ(errors.last(), "The band 1 is too large for the dimension : 1");
}

TEST(FsoCodes, Alpha0CostIsTheSumOverTheOffsets)
{
    AtL13Ptr a = mixed();
    FsoPtr f(at_l13_to_fsobject(a.get()));
    std::unique_ptr<alpha0, decltype(&free_alpha0)> code(build_code_fso_alpha0(f.get()), free_alpha0);
    ASSERT_NE(code, nullptr);
    uint64_t expected = 0;
    // The cost is the sum of the code lengths over the seven offsets, a repeated offset being paid
    // for each time it occurs.
    for (int32_t x : offsets_listed(a.get()))
        expected += num_cost_alpha0(code.get(), x);
    EXPECT_EQ(cost_state_offset_fso_alpha0(f.get(), code.get()), expected);
    // Without a code the function must arrive at the same cost as with the code built from this
    // automaton.
    EXPECT_EQ(cost_state_offset_fso_alpha0(f.get(), nullptr), expected);
    // Offsets -1 and 0 are the most frequent (twice each); one of them costs a single bit.
    EXPECT_EQ(num_cost_alpha0(code.get(), code->most_frequent), 1u);
}

TEST(AtL13Codes, UseCountIsUnchanged)
{
    for (uint32_t count : {0u, 1u, 3u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        AtL13Ptr a = mixed();
        // The counts 0, 1 and 3 are set by hand to show that the calls leave whatever value they
        // find, not merely that they return it to one particular number.
        a->count = count;
        CodePtr offsets(build_best_offset_code_o_at_l13(a.get()));
        CodePtr types(build_best_stype_code_o_at_l13(a.get()));
        (void)at_l13_test::printed([&](FILE *out) { display_offset_at_l13(out, a.get()); });
        EXPECT_NE(offsets, nullptr);
        EXPECT_NE(types, nullptr);
        EXPECT_EQ(a->count, count);
        // The count goes back to 0 before the AtL13Ptr releases the automaton, so that the release
        // does not meet a use count standing for users that do not exist.
        a->count = 0;
    }
}

}  // namespace

namespace {

// A band of a byte alphabet holding a letter above 255: its byte code would stand for the
// letter's low byte (300 for 44), so the code is refused instead.
TEST(FsoCodes, RefusesALetterAboveAByteForAByteCode)
{
    mul_l4 *m = init_mul_l4(0, 2);
    add_state_mul_l4(m);
    add_state_mul_l4(m);
    // One alphabet serves both bands, and a use is added for each of them before the automaton
    // holds it twice.
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    add_count_alph_o(chars);
    m->alph[0] = chars;
    m->alph[1] = chars;
    // Read by columns, band 0 carries 'a' and 'c' and band 1 carries 'b' and 300. Just one band is
    // at fault, so the cases can tell a refusal of that band from a refusal of the automaton.
    const uint32_t cells[][2] = {{'a', 'b'}, {'c', 300}};
    for (const auto &c : cells)
        add_tr_mul_l4_ordered(m, 0, c, 1);
    fso *f = mul_l4_to_fsobject(m);
    qv_test::ErrorRecorder errors;
    struct Case {
        // Room for two bands and the end mark. In the shorter lists the 0 after the mark is filler
        // and does not name band 0.
        const uint32_t bands[3];
        bool refused;
    };
    const Case cases[] = {{{0, FSO_CODES_END_OF_BANDS, 0}, false},
                          {{1, FSO_CODES_END_OF_BANDS, 0}, true},
                          {{0, 1, FSO_CODES_END_OF_BANDS}, true}};
    const std::string text = "The letter 300 of the band 1 is bigger than 255 and cannot be encoded with a HF_ASCII code";
    for (const Case &c : cases) {
        // Emptied for each case, so that an accepted list can be recognised by last() being empty
        // and a refused one must raise its error anew.
        errors.raised().clear();
        hf_ascii *code = hf_ascii_of_fso(f, c.bands);
        EXPECT_EQ(code == nullptr, c.refused);
        EXPECT_EQ(errors.last(), c.refused ? text : "");
        free_hf_ascii(code);
    }
    // The single-band call keeps the same rule: band 0 gets its code although band 1 of the same
    // automaton cannot have one.
    hf_ascii *band0 = make_hf_ascii_from_band_fso(f, 0);
    EXPECT_NE(band0, nullptr);
    free_hf_ascii(band0);
    EXPECT_EQ(make_hf_ascii_from_band_fso(f, 1), nullptr);
    EXPECT_EQ(errors.last(), text);
    // The wrapper goes first, while the automaton it reads still exists; its release leaves the
    // mul_l4 to be freed separately.
    free_fso_surface(&f);
    free_mul_l4(m);
}

}  // namespace
