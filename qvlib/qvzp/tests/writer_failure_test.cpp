// Every writer of a stored file, run against a device that refuses a write at each point in
// turn: it must report the failure, never success on a short write, and leak nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/alpha_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/value_map.h"

namespace {

// A writer: builds a small object, writes it to the stream, frees it; true for a success.
struct WriterCase {
    // Used as the test name suffix through name_of, so it must be unique within its table and made
    // of letters, digits and underscores, as gtest requires.
    const char *name;
    // A plain function pointer: a lambda put here must capture nothing, so each writer has to
    // build its object inside the call.
    bool (*write)(FILE *file);
};
// gtest finds this overload by argument lookup and prints the case name; without it a failing case
// would show as raw bytes.
void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }
std::string name_of(const testing::TestParamInfo<WriterCase> &info) { return info.param.name; }

// Twelve entries over six distinct values, out of order and with repeats, so the coders have to
// handle both.
const int32_t kNumbers[] = {1, 2, 2, 3, 3, 3, 7, 7, 40, 1, 2, 5};
constexpr uint32_t kCount = sizeof kNumbers / sizeof kNumbers[0];
// Negative, zero and repeated values for the gamma and delta builders, which get this array
// instead of kNumbers.
const int32_t kSigned[] = {-3, 0, 4, 4, -1, 9};
constexpr uint32_t kSignedCount = sizeof kSigned / sizeof kSigned[0];

template <class Write>
bool with_bits(Write write)
{
    // Sets the first and last of the 40 positions and one in between. The write result is kept in
    // ok so that the vector is freed on the failure path as well; the writer is run again and
    // again, and a skipped free would count as a leak.
    bit_vector *bv = init_bit_vector(40);
    set_bit_at_bv(bv, 0, 1);
    set_bit_at_bv(bv, 13, 1);
    set_bit_at_bv(bv, 39, 1);
    const bool ok = write(bv);
    free_bit_vector(bv);
    return ok;
}

template <class Write>
bool with_alpha_n(Write write)
{
    // The count comes first here, while build_code_nb_alpha0 takes the array first.
    alpha_n *record = build_alpha_n(kCount, kNumbers);
    const bool ok = write(record);
    free_alpha_n(record);
    return ok;
}

template <class Write>
bool with_mapping(Write write)
{
    static const uint32_t values[] = {1, 2, 3, 10, 100, 1000, 5000};
    // The 7 is the length of values and must change together with it.
    reg_mapping *mapping = build_from_utab_reg_mapping(values, 7);
    const bool ok = write(mapping);
    free_reg_mapping(mapping);
    return ok;
}

template <class Write>
bool with_huffman(Write write)
{
    uint32_t counts[256] = {};
    // The cast keeps the index in 0..255 where char is signed; a negative char would index before
    // the array.
    for (const char c : std::string("abracadabra, a text to code"))
        counts[static_cast<unsigned char>(c)]++;
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    const bool ok = write(code);
    free_hf_ascii(code);
    return ok;
}

// A code object of each kind that writes itself, through its write slot.
code_o *code_of_kind(int kind)
{
    // Kinds 0 to 3 have their own case, and anything else, 4 in the table below, builds the
    // Huffman code. The inner record is not freed here, and write_code releases only the code_o
    // that wraps it.
    switch (kind) {
    case 0:
        return alpha0_to_code_o(build_code_nb_alpha0(kNumbers, kCount));
    case 1:
        return alpha_n_to_code_o(build_alpha_n(kCount, kNumbers));
    case 2:
        return gamma_to_code_o(build_gamma(kSigned, kSignedCount));
    case 3:
        return delta_to_code_o(build_delta(kSigned, kSignedCount));
    default: {
        uint32_t counts[256] = {};
        counts['a'] = 5;
        counts['b'] = 2;
        counts['c'] = 1;
        return hf_ascii_to_code_o(make_hf_code_hf_ascii(counts));
    }
    }
}

// The kind is a template argument rather than a parameter so that each instance, such as
// write_code<2>, has the signature WriterCase::write needs.
template <int kind>
bool write_code(FILE *file)
{
    code_o *code = code_of_kind(kind);
    // The call goes through the object's own slot, so one body covers all five kinds. Only 1
    // counts as success, and the object is removed whatever the answer.
    const bool ok = code->slots.write(file, code) == 1;
    rm_code_o(code, 0);
    return ok;
}

bool put_bits(FILE *file)
{
    // pending and count carry an unfinished byte from one call to the next, so all three calls
    // must share them. The widths 20, 2 and 9 end 4, 6 and 7 bits into a byte, so no call ends on
    // a byte boundary.
    unsigned char pending = 0;
    uint32_t count = 0;
    // The && chain stops at the first call that does not answer 1, so a refused write is not
    // followed by more output.
    return fput_bit_long(file, &pending, &count, 0xABCDE, 20) == 1 &&
           fput_bit_long(file, &pending, &count, 0x3, 2) == 1 && fput_bit_long(file, &pending, &count, 0x1FF, 9) == 1;
}

// A coded text file made with the library's own coder, decoded line by line into the stream.
bool decode_text(FILE *file)
{
    const std::string text = "first line\nsecond line of the text\nthird\n\nnot printed\n";
    uint32_t counts[256] = {};
    for (const char c : text)
        counts[static_cast<unsigned char>(c)]++;
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    bit_vector *bv = init_bit_vector(8);
    // Each call returns what it adds to the position, so position is where the next character's
    // code starts.
    uint32_t position = 0;
    for (const char c : text)
        position += encode_bv_hf_ascii(bv, position, static_cast<unsigned char>(c), code);
    FILE *input = tmpfile();
    // The order is the file layout that decode_hf_file reads back: type, code, text marker, bits.
    // The null test comes first, so nothing is written if tmpfile fails.
    const bool made = input != nullptr && write_file_type(input, 1, static_cast<int32_t>(CODE_O_HF_ASCII)) == 1 &&
                      write_hf_ascii(input, code) == 1 && qv_write_int32_t(input, HF_TEXT_FILE_MARKER) == 1 &&
                      write_bit_vector(input, bv) == 1;
    // This input goes to an ordinary temporary file, so failing to make it is an error of the test
    // itself. EXPECT is used because ASSERT cannot return from a bool function, and the cleanup
    // below must still run.
    EXPECT_TRUE(made);
    bool ok = false;
    if (made) {
        // Goes back to the start for the decoder; C also requires repositioning when a stream
        // switches from writing to reading.
        rewind(input);
        ok = decode_hf_file(file, input) == 1;
    }
    // fclose must not be given a null stream.
    if (input != nullptr)
        fclose(input);
    free_bit_vector(bv);
    free_hf_ascii(code);
    return ok;
}

// Each row turns its writer's answer into a bool by comparing it with 1. The outer lambdas capture
// nothing and so convert to function pointers; the inner ones may capture f because the with_
// helpers are templates.
const WriterCase kWriters[] = {
    {"bit_vector", [](FILE *f) { return with_bits([&](bit_vector *bv) { return write_bit_vector(f, bv) == 1; }); }},
    {"bits", put_bits},
    {"alpha0",
     [](FILE *f) {
         alpha0 *record = build_code_nb_alpha0(kNumbers, kCount);
         const bool ok = write_alpha0(f, record) == 1;
         free_alpha0(record);
         return ok;
     }},
    {"alpha_n", [](FILE *f) { return with_alpha_n([&](alpha_n *r) { return write_for_decode_alpha_n(f, r) == 1; }); }},
    {"gamma",
     [](FILE *f) {
         gamma_code *g = build_gamma(kSigned, kSignedCount);
         const bool ok = write_gamma(f, g) == 1;
         rm_gamma(g, 0);
         return ok;
     }},
    {"delta",
     [](FILE *f) {
         delta_code *d = build_delta(kSigned, kSignedCount);
         const bool ok = write_delta(f, d) == 1;
         rm_delta(d, 0);
         return ok;
     }},
    {"reg_mapping", [](FILE *f) { return with_mapping([&](reg_mapping *m) { return write_reg_mapping(f, m) == 1; }); }},
    {"hf_ascii", [](FILE *f) { return with_huffman([&](hf_ascii *c) { return write_hf_ascii(f, c) == 1; }); }},
    {"hf_ascii_for_decode",
     [](FILE *f) { return with_huffman([&](hf_ascii *c) { return write_for_decode_hf_ascii(f, c) == 1; }); }},
    {"code_o_alpha0", write_code<0>},
    {"code_o_alpha_n", write_code<1>},
    {"code_o_gamma", write_code<2>},
    {"code_o_delta", write_code<3>},
    {"code_o_hf_ascii", write_code<4>},
    {"decoded_text", decode_text},
};

class WriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterFailure, ReportsEveryRefusedWrite)
{
    // The loop hands back the bytes as a string; an empty one fails, so a writer that claims
    // success without output does not pass.
    const std::string bytes = qv_test::run_write_failure_loop(GetParam().write);
    EXPECT_FALSE(bytes.empty());
}

// Gives names such as Qvzp/WriterFailure.ReportsEveryRefusedWrite/gamma. The prefix keeps this
// suite apart from the plain TEST further down that also uses the name WriterFailure.
INSTANTIATE_TEST_SUITE_P(Qvzp, WriterFailure, testing::ValuesIn(kWriters), name_of);

// Memory images map the file they are written to: a real file that stops growing.
const WriterCase kImageWriters[] = {
    {"bit_vector", [](FILE *f) { return with_bits([&](bit_vector *bv) { return serialize_to_file_bit_vector(f, bv) != 0; }); }},
    {"alpha_n", [](FILE *f) { return with_alpha_n([&](alpha_n *r) { return serialize_to_file_alpha_n(f, r) != 0; }); }},
    {"reg_mapping",
     [](FILE *f) { return with_mapping([&](reg_mapping *m) { return serialize_to_file_reg_mapping(f, m) != 0; }); }},
    {"hf_ascii", [](FILE *f) { return with_huffman([&](hf_ascii *c) { return serialize_to_file_hf_ascii(f, c) != 0; }); }},
};

// A type of its own, because each TEST_P body runs for every table instantiated on its fixture,
// and these writers need the loop over a real file.
class ImageWriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(ImageWriterFailure, ReportsAFileCutShort)
{
    // In this table any nonzero answer of a serializer counts as success, not just 1.
    const std::string bytes = qv_test::run_file_write_failure_loop(GetParam().write);
    EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Qvzp, ImageWriterFailure, testing::ValuesIn(kImageWriters), name_of);

// The whole-file coders make their output by name; a cut output must be reported.
TEST(WriterFailure, FileCodersReportACutOutput)
{
    qv_test::ScratchDir dir;
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "the quick brown fox " + std::to_string(i) + "\n";
    const std::string plain = dir.write("plain", text);
    // The encoder is given only the source name, so the path watched here must match the one it
    // derives, plain + ".hf". The bytes that come back are the input for the decoding half.
    const std::string coded =
        qv_test::run_output_failure_loop(plain + ".hf", [&] { return f_encode_hf_ascii(plain.c_str()) == 1; });
    // ASSERT, since decoding an empty file would say nothing about the decoder.
    ASSERT_FALSE(coded.empty());
    // Decoding writes the name without ".hf": a copy keeps the source out of the way.
    const std::string copy = dir.write("copy.hf", coded);
    // Checks two things at once: cut outputs are reported, and the complete one equals the
    // original text, which closes the round trip.
    EXPECT_EQ(qv_test::run_output_failure_loop(dir.at("copy"), [&] { return f_decode_hf_ascii(copy.c_str()) == 1; }),
              text);
}

}  // namespace
