// Best-code selection: which kind wins on sets shaped for each candidate, what each level
// allows, that the returned code decodes every input number, that the code written by its
// write slot reads back, and the printed estimates.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/alpha_code.h"
#include "qvzp/best_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii_io.h"

namespace {

// Encodes every number through the code's signed slot and decodes them back.
void expect_round_trip(const code_o *code, const std::vector<int32_t> &values)
{
    // Starting from 0 bits is enough because writing past the end grows the vector, so the total
    // code length need not be known beforehand.
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (int32_t v : values) {
        // The returned bit count is the only record of where the next code begins, since nothing
        // separates codes in the vector. A return of 0 would leave the position unmoved and the
        // next code would overwrite this one, so it counts as a failure.
        const uint32_t bits = code->slots.l_encode_bv(code, bv, position, v);
        ASSERT_GT(bits, 0u) << v;
        position += bits;
    }
    position = 0;
    for (size_t i = 0; i < values.size(); i++) {
        uint32_t bits = 0;
        // The value is compared before the position moves on: after one wrong decode the later
        // positions would mean nothing, so the loop stops at the first mismatch.
        ASSERT_EQ(code->slots.l_decode_bv(code, bv, position, &bits), values[i]) << i;
        position += bits;
    }
    free_bit_vector(bv);
}

std::vector<int32_t> repeated(int32_t value, uint32_t count)
{
    return std::vector<int32_t>(count, value);
}

// Ten large values in turn: alpha_n with 10 listed values codes each in about 3.3 bits.
std::vector<int32_t> ten_large_values(uint32_t count)
{
    std::vector<int32_t> values(count);
    // The values repeat with period 10, for example i = 13 gives 1000000 + 37 * 3 = 1000111. With
    // a count of 10000 each value occurs exactly 1000 times, so no value is favoured.
    for (uint32_t i = 0; i < count; i++)
        values[i] = 1000000 + 37 * static_cast<int32_t>(i % 10);
    return values;
}

// Small positive gaps: gamma's short codes for small numbers win among the fixed codes.
std::vector<int32_t> geometric_gaps(uint32_t count)
{
    // The fixed seed makes the engine's output the same on each run; the distribution's mapping
    // may still differ between standard libraries.
    std::mt19937 random(3);
    std::geometric_distribution<int32_t> gaps(0.3);
    std::vector<int32_t> values(count);
    // The distribution starts at 0, so adding 1 keeps the gaps positive. A gap of 1 has
    // probability 0.3 and the mean is 1 + 0.7 / 0.3, about 3.3.
    for (int32_t &v : values)
        v = 1 + gaps(random);
    return values;
}

// Magnitudes spread evenly over 29 powers of two: nearly every value distinct, so no list
// pays, and delta's short length prefix beats gamma's unary one.
std::vector<int32_t> log_uniform(uint32_t count)
{
    std::mt19937 random(5);
    std::vector<int32_t> values(count);
    for (int32_t &v : values) {
        const uint32_t e = random() % 29;
        // The exponent e picks the range from 2^e to 2^(e+1) - 1; e = 3 gives 8 to 15. The largest
        // result, with e = 28, is 2^29 - 1, so the cast to int32_t cannot overflow.
        v = static_cast<int32_t>((1u << e) + random() % (1u << e));
    }
    return values;
}

struct Choice {
    const char *name;
    std::vector<int32_t> values;
    uint32_t level;
    uint32_t kind;
    uint32_t listed;   // for alpha_n
};

TEST(BestCode, ChoosesTheCheapestKindTheLevelAllows)
{
    // 7919 leaves 19 modulo 100, which shares no factor with 100, so each run of 100 indexes
    // visits all the residues once, in scattered order. That gives 300 copies of each value from
    // -250000 to 245000, zero included; i = 1 gives 5000 * 19 - 250000 = -155000.
    std::vector<int32_t> hundred(30000);
    for (uint32_t i = 0; i < hundred.size(); i++)
        hundred[i] = 5000 * static_cast<int32_t>((i * 7919) % 100) - 250000;
    std::vector<int32_t> sixty(30000);
    for (uint32_t i = 0; i < sixty.size(); i++)
        sixty[i] = 4096 * static_cast<int32_t>(i % 60);
    // The ten-value set appears at levels 0, 1 and 2, so only the level can explain the different
    // winners. In the last row the expected count is 60, not 100: n is the number of values really
    // held, not the size of list that was tried.
    const Choice choices[] = {
        {"equal numbers cost one bit each in alpha0", repeated(77, 500), 2, CODE_O_ALPHA0, 0},
        {"empty set", {}, 2, CODE_O_ALPHA0, 0},
        {"level 0 allows no alpha_n", ten_large_values(10000), 0, CODE_O_ALPHA0, 0},
        {"level 1 stops at five listed values", ten_large_values(10000), 1, CODE_O_ALPHA_N, 5},
        {"level 2 lists ten", ten_large_values(10000), 2, CODE_O_ALPHA_N, 10},
        {"a hundred frequent values", hundred, 2, CODE_O_ALPHA_N, 100},
        {"a list of 100 holds the 60 values there are", sixty, 2, CODE_O_ALPHA_N, 60},
    };
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.name);
        code_o *code =
            build_best_code_nb_code_o_level(c.values.data(), static_cast<uint32_t>(c.values.size()), c.level);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->kind, c.kind);
        if (c.kind == CODE_O_ALPHA_N) {
            // The type behind object depends on kind, so the cast is made only after the kind has
            // been tested.
            const auto *r = static_cast<const alpha_n *>(code->object);
            EXPECT_EQ(r->n, c.listed);
            uint32_t index = 0;
            // This must hold even for the level 1 row, where five of the ten values are not
            // listed: being exact does not require a value to be in the list.
            EXPECT_EQ(is_exact_on_array_alpha_n(c.values.data(), static_cast<uint32_t>(c.values.size()), r, &index), 1);
        }
        expect_round_trip(code, c.values);
        rm_code_o(code, 0);
    }
}

TEST(BestCode, SpreadNumbersGoToGammaOrDeltaAndDecodeExactly)
{
    const struct {
        const char *name;
        std::vector<int32_t> values;
        uint32_t level;
        uint32_t kind;
    } cases[] = {
        {"small gaps, fixed codes only", geometric_gaps(20000), 0, CODE_O_GAMMA},
        {"log-uniform magnitudes", log_uniform(20000), 2, CODE_O_DELTA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto count = static_cast<uint32_t>(c.values.size());
        code_o *code = build_best_code_nb_code_o_level(c.values.data(), count, c.level);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->kind, c.kind);
        uint32_t index = 0;
        // The branch follows the kind actually returned, not the expected one, because each
        // checker needs its own object type. The round trip below runs in either case.
        if (code->kind == CODE_O_GAMMA) {
            EXPECT_EQ(is_exact_on_array_gamma(c.values.data(), count, static_cast<const gamma_code *>(code->object), &index), 1);
        } else if (code->kind == CODE_O_DELTA) {
            EXPECT_EQ(is_exact_on_array_delta(c.values.data(), count, static_cast<const delta_code *>(code->object), &index), 1);
        }
        expect_round_trip(code, c.values);
        rm_code_o(code, 0);
    }

    // Mixed signs and zeros: whatever wins still decodes every number.
    std::vector<int32_t> mixed = log_uniform(3000);
    // Index 15 falls in both this loop and the next, and ends as zero.
    for (size_t i = 0; i < mixed.size(); i += 3)
        mixed[i] = -mixed[i];
    for (size_t i = 1; i < mixed.size(); i += 7)
        mixed[i] = 0;
    // INT32_MIN + 1 is the lowest value whose negation still fits in int32_t, so the two additions
    // are the extremes of equal magnitude.
    mixed.push_back(INT32_MIN + 1);
    mixed.push_back(INT32_MAX);
    for (uint32_t level : {0u, 2u}) {
        code_o *any = build_best_code_nb_code_o_level(mixed.data(), static_cast<uint32_t>(mixed.size()), level);
        expect_round_trip(any, mixed);
        rm_code_o(any, 0);
    }
}

// What the selection returns is stored with its write slot and read back by its tag.
TEST(BestCode, ChosenCodeReadsBackFromItsFile)
{
    const std::vector<int32_t> sets[] = {repeated(3, 50), ten_large_values(5000), log_uniform(5000)};
    for (const std::vector<int32_t> &values : sets) {
        code_o *code = build_best_code_nb_code_o(values.data(), static_cast<uint32_t>(values.size()));
        SCOPED_TRACE(code->kind);
        FILE *f = tmpfile();
        ASSERT_EQ(code->slots.write(f, code), 1);
        // Besides returning to the start, repositioning is required by C between writing to a
        // stream and reading from it.
        rewind(f);
        code_o *back = nullptr;
        if (find_code_o_kind(code->kind) != nullptr) {
            back = read_code_o(f);
        } else {   // kinds not yet in the shell's registry: their own constructors
            // In this branch the tag has to be consumed by hand, because the read slot starts
            // after it. A tag other than CODE_O_ALPHA0 is taken as alpha_n, so another
            // unregistered kind would need its own case here.
            int32_t tag = 0;
            qv_try_read_int32_t(f, &tag);
            back = tag == static_cast<int32_t>(CODE_O_ALPHA0) ? init_code_o_alpha0() : init_code_o_alpha_n();
            ASSERT_NE(back->slots.read(back, f), nullptr);
        }
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, code->kind);
        bit_vector *bv = init_bit_vector(0);
        uint32_t position = 0;
        // Encoding uses the original code and decoding uses the copy, so the test passes only if
        // the file carried what the decoder needs. Using one object for both would hide a loss.
        for (int32_t v : values)
            position += code->slots.l_encode_bv(code, bv, position, v);
        position = 0;
        for (int32_t v : values) {
            uint32_t bits = 0;
            ASSERT_EQ(back->slots.l_decode_bv(back, bv, position, &bits), v);
            position += bits;
        }
        free_bit_vector(bv);
        rm_code_o(back, 0);
        rm_code_o(code, 0);
        fclose(f);
    }
}

TEST(BestCode, DisplaysTheEstimates)
{
    const std::vector<int32_t> values = {1, 1, 2, 3, 1, 40};
    const auto count = static_cast<uint32_t>(values.size());
    char *text = nullptr;
    size_t size = 0;
    // The stream sets text and size when it is flushed or closed, so neither may be used before
    // fclose. The buffer then belongs to the caller, hence the free at the end.
    FILE *out = open_memstream(&text, &size);
    display_cost_num(out, values.data(), count);
    fclose(out);
    char line[64];
    std::string want;
    snprintf(line, sizeof line, "ALPHA : %f\n", alpha_average_length(values.data(), count));
    want += line;
    // This estimate is a total for the set, while the average_length functions already give a
    // value per number. The divisor 6.0 is the number of values above and must change with them.
    snprintf(line, sizeof line, "ALPHA0 : %f\n", cost_encode_nb_alpha0(values.data(), count) / 6.0);
    want += line;
    snprintf(line, sizeof line, "DELTA : %f\n", delta_average_length(values.data(), count));
    want += line;
    snprintf(line, sizeof line, "GAMMA : %f\n", gamma_average_length(values.data(), count));
    want += line;
    // The order of these sizes is part of the expected text, since the whole output is compared as
    // one string.
    for (uint32_t n : {2u, 5u, 10u, 100u}) {
        snprintf(line, sizeof line, "ALPHA_N (N=%u) : %f\n", n, bitcost_given_n_alpha_n(count, values.data(), n) / 6.0);
        want += line;
    }
    EXPECT_EQ(std::string(text, size), want);
    free(text);
}

}  // namespace
