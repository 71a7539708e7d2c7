// Damaged memory images of the bit vector, the value mapping, the byte Huffman code and the
// alpha codes: cut or with a word
// flipped, an image either relocates into an object that answers safely or is refused with
// one corruption error; no byte outside the image is ever read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/alpha_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/value_map.h"

using qv_test::ErrorRecorder;

namespace {

std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

using image_kind = qv_test::damaged_image_kind;

// Ten rising values, then a repeated 7, then a drop to 1 and 2. The builder below is given the
// count as a literal 15, so it has to change with this list.
const int32_t kValues[] = {3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 7, 7, 7, 1, 2};

// Decodes a run of bits with a relocated code, as a reader of a damaged index would.
template <typename Decode> void decode_some(Decode decode)
{
    bit_vector *bv = init_bit_vector(16);
    // Sets bits 0, 3, 6 and so on up to 126, so the decoder meets a repeating 1, 0, 0 pattern that
    // was not encoded with its code.
    for (uint32_t position = 0; position < 128; position += 3)
        set_bit_at_bv(bv, position, 1);
    uint32_t position = 0;
    for (int i = 0; i < 20 && position < 128; i++) {
        uint32_t bits = 0;
        decode(bv, position, &bits);
        // A damaged code may report a length of 0; stepping by one bit then still moves the
        // position on. The loop ends after 20 decodes or once the position reaches 128.
        position += bits > 0 ? bits : 1;
    }
    free_bit_vector(bv);
}

// Eighteen values with uneven counts: 4 occurs seven times, 9 five times, -2 twice, and 17, 300,
// -7000 and 1 once each. Negative and large values are there as well as small ones.
const int32_t kSkewed[] = {4, 4, 4, 4, 9, 9, 9, -2, -2, 17, 4, 9, 300, -7000, 4, 4, 9, 1};

// Each row holds a name and four functions: one returns the bytes of a good image, one relocates
// an image within an extent, one uses the relocated object, and one frees it. The use step has no
// expectations of its own; it exists to make the object read its memory. The free step has to
// match how relocation allocates, which is why some rows call a different function from the one
// that frees a built object.
const image_kind kKinds[] = {
    {"bit_vector",
     [] {
         bit_vector *bv = init_bit_vector(3);
         for (uint32_t position : {1u, 5u, 6u, 17u, 23u})
             set_bit_at_bv(bv, position, 1);
         std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_bit_vector(f, bv), 0u); });
         free_bit_vector(bv);
         return bytes;
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_bit_vector(static_cast<const bit_vector *>(image), extent);
     },
     [](const void *object) {
         const auto *bv = static_cast<const bit_vector *>(object);
         uint32_t ones = 0;
         // The bound is the length held by the relocated object, not the 24 positions known here.
         // If relocation let through a length too large for the array, this loop would read past
         // it.
         for (uint32_t position = 0; position < bv->bit_length; position++)
             ones += static_cast<uint32_t>(bit_at_bv(bv, position));
         (void)ones;
     },
     [](void *object) { free_without_array_bit_vector(static_cast<bit_vector *>(object)); }},
    {"reg_mapping",
     [] {
         reg_mapping *m = build_from_utab_reg_mapping(reinterpret_cast<const uint32_t *>(kValues), 15);
         std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_reg_mapping(f, m), 0u); });
         free_reg_mapping(m);
         return bytes;
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_reg_mapping(static_cast<const reg_mapping *>(image), extent);
     },
     [](const void *object) {
         const auto *m = static_cast<const reg_mapping *>(object);
         // Here too the count comes from the object, so a damaged n that got past relocation would
         // show up as a bad lookup.
         for (uint32_t i = 0; i < m->n; i++)
             maps_reg_mapping(i, m);
     },
     [](void *object) { free_reg_mapping(static_cast<reg_mapping *>(object)); }},
    {"hf_ascii",
     [] {
         uint32_t counts[256] = {};
         const char text[] = "abracadabra, a cadaver";
         // The cast keeps the index within 0 to 255 even where char is signed. The text gives nine
         // distinct symbols, from 8 times for 'a' down to once for 'v', 'e' and the comma.
         for (const char *c = text; *c != '\0'; c++)
             counts[static_cast<unsigned char>(*c)]++;
         hf_ascii *code = make_hf_code_hf_ascii(counts);
         std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_hf_ascii(f, code), 0u); });
         free_hf_ascii(code);
         return bytes;
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_hf_ascii(static_cast<const hf_ascii *>(image), extent);
     },
     [](const void *object) {
         const auto *code = static_cast<const hf_ascii *>(object);
         decode_some([&](const bit_vector *bv, uint32_t position, uint32_t *bits) {
             decode_bv_hf_ascii(code, bv, position, bits);
         });
     },
     [](void *object) { free_relocated_hf_ascii(static_cast<hf_ascii *>(object)); }},
    {"alpha_n",
     [] {
         alpha_n *code = build_given_n_alpha_n(sizeof kSkewed / sizeof kSkewed[0], kSkewed, 3);
         std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_alpha_n(f, code), 0u); });
         free_alpha_n(code);
         return bytes;
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_alpha_n(static_cast<const alpha_n *>(image), extent);
     },
     [](const void *object) {
         const auto *code = static_cast<const alpha_n *>(object);
         decode_some([&](const bit_vector *bv, uint32_t position, uint32_t *bits) {
             (void)l_decode_bv_alpha_n(code, bv, position, bits);
         });
     },
     [](void *object) { free_alpha_n(static_cast<alpha_n *>(object)); }},
    {"alpha0",
     [] {
         // Built in memory: the one stored place is made an offset from 0, as in a file.
         code_o *code = alpha0_to_code_o(build_code_nb_alpha0(kSkewed, sizeof kSkewed / sizeof kSkewed[0]));
         // Seventeen 64-bit words, exactly the 136 bytes the next check expects. The size is
         // written out three times in this function, and all three must agree.
         std::vector<uint64_t> built(136 / 8, 0);
         EXPECT_EQ(serialize_alpha0_code_o(built.data(), code), 136u);
         rm_code_o(code, 0);
         uint64_t place = 0;
         std::memcpy(&place, reinterpret_cast<const char *>(built.data()) + offsetof(code_o, object), sizeof place);
         // The serializer stored the address of a place inside this buffer. Taking away the
         // buffer's start leaves a plain offset: with a buffer at 4096, a stored 4200 becomes 104.
         // Without this the bytes would depend on where the vector was allocated.
         place -= reinterpret_cast<uintptr_t>(built.data());
         std::memcpy(reinterpret_cast<char *>(built.data()) + offsetof(code_o, object), &place, sizeof place);
         return std::string(reinterpret_cast<const char *>(built.data()), 136);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_alpha0_code_o(static_cast<const code_o *>(image), extent, nullptr);
     },
     [](const void *object) {
         const auto *code = static_cast<const code_o *>(object);
         // The decoder is called through the function pointer in the object's own slots, so a
         // usable pointer has to be there after relocation.
         decode_some([&](const bit_vector *bv, uint32_t position, uint32_t *bits) {
             (void)code->slots.l_decode_bv(code, bv, position, bits);
         });
     },
     [](void *object) { rm_code_o(static_cast<code_o *>(object), 0); }},
};

// An empty fixture: everything a test needs comes from its table row through GetParam().
class DamagedCodeImage : public testing::TestWithParam<image_kind> {};

}  // namespace

TEST_P(DamagedCodeImage, IsRefusedOrSafeNeverReadOutside)
{
    qv_test::check_damaged_images(GetParam());
}

// The row's name becomes the suffix of the test name, so names must be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(EveryCodeImage, DamagedCodeImage, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<image_kind> &info) { return std::string(info.param.name); });

namespace {

// Sets the same five bits as the bit_vector row above. A change here alters the bytes that are
// pinned below.
bit_vector *sparse_bits()
{
    bit_vector *bv = init_bit_vector(3);
    for (uint32_t position : {1u, 5u, 6u, 17u, 23u})
        set_bit_at_bv(bv, position, 1);
    return bv;
}

// The pinned bytes depend on these symbol counts, so the text must stay as it is.
hf_ascii *cadaver_code()
{
    uint32_t counts[256] = {};
    const char text[] = "abracadabra, a cadaver";
    for (const char *c = text; *c != '\0'; c++)
        counts[static_cast<unsigned char>(*c)]++;
    return make_hf_code_hf_ascii(counts);
}

// Without codewords and lengths: the image ends after the symbol tables.
hf_ascii *cadaver_decode_code()
{
    hf_ascii *code = cadaver_code();
    hf_ascii *decode_only = cpy_for_decode_hf_ascii(code);
    // The full code is freed before the copy is used, so the copy must not point into it.
    free_hf_ascii(code);
    return decode_only;
}

// The maker is a template argument, so each instantiation is a function without parameters that
// can stand directly in the table below.
template <hf_ascii *(*Make)()> std::string hf_file_image()
{
    hf_ascii *code = Make();
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_hf_ascii(f, code), 0u); });
    free_hf_ascii(code);
    return bytes;
}

// Makes a fresh object and serializes it into memory rather than to a file. The size function, the
// serializer and the free function passed here must all belong to the type of object that Make
// returns.
template <hf_ascii *(*Make)()> std::string hf_buffer_image()
{
    return qv_test::buffer_image_of<hf_ascii>(Make, mem_hf_ascii, serialize_hf_ascii, free_hf_ascii);
}

// Each row gives two ways of producing an image of the same content, through the file writer and
// through the memory writer, and one constant. Both makers of a row must build equal objects,
// since a single constant serves the two.
const qv_test::pinned_image kPinned[] = {
    {"hf_ascii", hf_file_image<cadaver_code>, hf_buffer_image<cadaver_code>, 0x1f5dc9f87817836ull},
    {"hf_ascii_decode_only", hf_file_image<cadaver_decode_code>, hf_buffer_image<cadaver_decode_code>,
     0x507bc20a0c7e94full},
    {"bit_vector",
     [] {
         bit_vector *bv = sparse_bits();
         std::string bytes =
             qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_bit_vector(f, bv), 0u); });
         free_bit_vector(bv);
         return bytes;
     },
     [] {
         return qv_test::buffer_image_of<bit_vector>(sparse_bits, mem_bit_vector, serialize_bit_vector,
                                                     free_bit_vector);
     },
     0xf7e77dc9d17f2459ull},
};

class PinnedCodeImage : public testing::TestWithParam<qv_test::pinned_image> {};

}  // namespace

// Images stored on disk are read in place: their bytes never change.
TEST_P(PinnedCodeImage, KeepsItsExactBytes)
{
    qv_test::check_pinned_image(GetParam());
}

INSTANTIATE_TEST_SUITE_P(CodeImages, PinnedCodeImage, testing::ValuesIn(kPinned),
                         [](const testing::TestParamInfo<qv_test::pinned_image> &info) {
                             // These names follow the same GoogleTest rules as the ones above and
                             // have to be unique within this table.
                             return std::string(info.param.name);
                         });
