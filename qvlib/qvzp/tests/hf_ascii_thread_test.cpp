// A loaded Huffman code is shared read-only: several threads decode the same text through
// one code (built, and relocated over an image) at once and all get it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "skewed_text.h"

namespace {

// Builds one code, encodes the text with it and makes a relocated copy of that code over a
// serialized image. Four threads then share both codes and the bit vector without a lock, and the
// main thread checks their results after joining them.
TEST(HfAsciiThreads, ThreadsDecodeThroughOneSharedCode)
{
    const std::string text = skewed_text::make(40000, 13);
    hf_ascii *code = skewed_text::code_of_text(text);
    bit_vector *bv = init_bit_vector(8);
    uint32_t position = 0;
    for (unsigned char c : text)
        position += encode_bv_hf_ascii(bv, position, c, code);
    // mem_hf_ascii counts bytes; using 64-bit words for the buffer gives the image 8-byte
    // alignment.
    std::vector<uint64_t> image(mem_hf_ascii(code) / 8);
    serialize_hf_ascii(image.data(), code);
    const image_extent extent =
        image_extent_of(image.data(), image.size() * 8, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    hf_ascii *relocated = offset_pointers_hf_ascii(reinterpret_cast<const hf_ascii *>(image.data()), &extent);

    const int threads = 4;
    // Not bool: std::vector<bool> packs its flags, so threads writing neighbouring elements would
    // race.
    std::vector<int> good(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] {
            // Threads 0 and 2 read the built code, 1 and 3 the relocated one.
            const hf_ascii *shared = t % 2 == 0 ? code : relocated;
            std::string bulk(text.size(), '\0');
            decode_bytes_bv_hf_ascii(shared, bv, 0, reinterpret_cast<unsigned char *>(bulk.data()),
                                     static_cast<uint32_t>(bulk.size()));
            std::string single;
            uint32_t at = 0;
            for (size_t i = 0; i < 5000; i++) {
                uint32_t bits = 0;
                single += static_cast<char>(decode_bv_hf_ascii(shared, bv, at, &bits));
                // Codewords differ in length, so the next one starts where the bits of this one
                // end.
                at += bits;
            }
            good[t] = bulk == text && single == text.substr(0, 5000);
        });
    // The results may be read and the shared objects freed only after every thread has ended.
    for (std::thread &w : workers)
        w.join();
    for (int t = 0; t < threads; t++)
        EXPECT_TRUE(good[t]) << t;
    free_relocated_hf_ascii(relocated);
    free_bit_vector(bv);
    free_hf_ascii(code);
}

}  // namespace
