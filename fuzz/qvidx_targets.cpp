// The legacy index's small stored objects from outside bytes: a Huffman table for integer
// arrays (then the rest of the input decoded with it, and the whole input as a chunked
// coded file), a document-id set list, and a word table of any kind an index holds. Seeds:
// the writers' output of small objects, and cut copies.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/fast_sets.h"
#include "qvidx/qv_index/hufftab.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// The counts are uneven: 7 occurs five times, 3 three times, and -9, 42, 100000 and 0 once each. A
// Huffman code then has reason to use different lengths, and the set also covers a negative
// number, zero and a number that needs more than 16 bits.
const int32_t kValues[] = {7, 7, 7, 7, 3, 3, -9, 42, 100000, 7, 3, 0};
constexpr uint32_t kValueCount = sizeof kValues / sizeof kValues[0];

// The values as raw 4-byte integers in host byte order, 48 bytes for the twelve of them. This is
// the uncoded input that the two file compressors read in the seeds below.
std::string values_bytes()
{
    return bytes_written([](FILE *f) {
        for (int32_t v : kValues)
            if (fwrite(&v, 4, 1, f) != 1)
                return false;
        return true;
    });
}

}  // namespace

// ---------------------------------------------------------------- Huffman tables
QV_FUZZ_TARGET(hufftab)
{
    {
        // One stream serves both steps: read_hufftab takes the table from the front, and the loop
        // then collects the bytes that follow it as coded data.
        MemFile in(data, size);
        if (hufftab *t = read_hufftab(in.get())) {
            std::vector<unsigned char> rest;
            int c;
            // c is an int so that a data byte 0xFF stays different from EOF. The size cap bounds
            // the work on long inputs.
            while ((c = fgetc(in.get())) != EOF && rest.size() < 4096)
                rest.push_back(static_cast<unsigned char>(c));
            if (!rest.empty()) {
                std::vector<int32_t> out(1024);
                // The return value is compared with the room of 1024 values. A larger count means
                // the decoder reported more output than it was given space for, and the trap turns
                // that into a crash the fuzzer records.
                if (decompress_long_buff_hufftab(out.data(), out.size(), rest.data(), rest.size(), t) > out.size())
                    __builtin_trap();
            }
            rm_hufftab(t);
        }
    }
    // The same bytes as a chunked coded file and as the older word-stream file.
    for (auto decode : {decompress_long_file_hufftab, decompress_long_file_hufftab_old}) {
        // A new stream for each decoder, so that the second starts at the first byte and not where
        // the first one stopped. The decoded output goes to a temporary file and is dropped.
        MemFile coded(data, size);
        if (FILE *out = tmpfile()) {
            decode(out, coded.get());
            fclose(out);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(hufftab)
{
    if (hufftab *t = init_hufftab(8)) {
        // The table has to be built from the value counts before anything can be coded with it; a
        // build that does not return 1 yields no seed here.
        if (build_values_hufftab(t, kValues, kValueCount) == 1) {
            d_string *bits = init_d_string(16);
            const uint32_t n = compress_long_buff_hufftab(bits, kValues, kValueCount, t);
            const std::string table = bytes_written([t](FILE *f) { return write_hufftab(f, t) == 1; });
            // Table first, coded bits after it, which is the order in which the target reads them.
            // The explicit length n keeps zero bytes inside the coded data.
            sink.add(table + std::string(bits->buff, n));
            sink.add(table.substr(0, table.size() / 2));
            free_d_string(bits);
        }
        rm_hufftab(t);
    }
    const std::string values = values_bytes();
    sink.add(bytes_written([&](FILE *f) {
        MemFile in(reinterpret_cast<const uint8_t *>(values.data()), values.size());
        return compress_long_file_hufftab(f, in.get()) == 1;
    }));
    // This older compressor takes the input stream first and the output second, the reverse of the
    // call above.
    sink.add(bytes_written([&](FILE *f) {
        MemFile in(reinterpret_cast<const uint8_t *>(values.data()), values.size());
        return compress_long_file_hufftab_old(in.get(), f) == 1;
    }));
}

// ---------------------------------------------------------------- document-id sets
QV_FUZZ_TARGET(fast_sets)
{
    MemFile in(data, size);
    if (fast_sets *s = read_fast_sets(in.get())) {
        dl_tab *out = init_dl_tab(4);
        const uint32_t wanted[] = {1, 3};
        // The stored count comes from the input, so the walk stops at 64 documents to keep one run
        // short.
        for (uint32_t i = 0; i < s->count && i < 64; i++) {
            const auto doc = static_cast<uint32_t>(get_at_dl_tab(s->set_docs, i));
            if (get_sets_fast_sets(out, doc, s) == 0)
                __builtin_trap();   // a document of the list has at least its own pair
            (void)is_doc_in_fast_sets(doc, 2, wanted, s);
        }
        free_dl_tab(out);
        uint32_t docs[] = {5, 0};
        uint32_t sets[] = {2, 1};
        int32_t flags[] = {1, 0};
        // The loaded set is passed as both the first and the second argument, so the merge runs
        // with its target and its source being the same object. The new pairs are (5, 2) and (0,
        // 1), with the documents out of ascending order.
        merge_fast_sets(s, s, docs, sets, flags, 2);
        free_fast_sets(s);
    }
    return 0;
}

QV_FUZZ_SEEDS(fast_sets)
{
    fast_sets *empty = init_fast_sets();
    // The arrays run in parallel and form the pairs (5, 1), (5, 3) and (9, 1), so document 5
    // belongs to two sets.
    uint32_t docs[] = {5, 5, 9};
    uint32_t sets[] = {1, 3, 1};
    int32_t flags[] = {1, 1, 1};
    if (empty != nullptr && merge_fast_sets(empty, nullptr, docs, sets, flags, 3) == 1) {
        const std::string bytes = bytes_written([empty](FILE *f) { return write_fast_sets(f, empty) == 1; });
        sink.add(bytes);
        // Without its last three bytes the record ends early, which leads the reader into its
        // short-input path.
        sink.add(bytes.substr(0, bytes.size() - 3));
    }
    free_fast_sets(empty);
}

// ---------------------------------------------------------------- word tables
QV_FUZZ_TARGET(alph_i)
{
    // The kinds are registered before the first read, and the seed writer does the same before it
    // writes.
    register_qvidx_kinds();
    alph_o *a = nullptr;
    {
        MemFile in(data, size);
        a = read_i_alph_o(in.get());
        alph_o *b = a != nullptr ? read_i_alph_o(in.get()) : nullptr;   // perhaps a reference to a
        // When the second record refers to the first, b is the same pointer as a. Releasing it
        // here would leave a dangling for the lookups below, so just a distinct table is released.
        if (b != nullptr && b != a)
            rm_alph_o(b, 0);
    }
    if (a != nullptr) {
        d_string *text = init_d_string(8);
        (void)inString_alph_o(a, "apple", nullptr);
        (void)inString_alph_o(a, "__c12", nullptr);
        (void)getDString_alph_o(a, text, 3);
        free_d_string(text);
        rm_alph_o(a, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(alph_i)
{
    register_qvidx_kinds();
    if (alph_i *t = init_alph_i(16, 4)) {
        // After a successful conversion the table is released through a alone. If the conversion
        // fails, t is still held here and goes to rm_alph_i.
        alph_o *a = alph_i_to_alph_o(t);
        if (a != nullptr) {
            inAddString_alph_o(a, "apple");
            inAddString_alph_o(a, "pear");
            // The same table is written twice to one stream, so that the second record can be a
            // reference to the first, the case the target's second read is there for.
            const std::string bytes =
                bytes_written([a](FILE *f) { return write_alph_o(f, a) == 1 && write_alph_o(f, a) == 1; });
            sink.add(bytes);
            sink.add(bytes.substr(0, 40));
            rm_alph_o(a, 0);
        } else {
            rm_alph_i(t, 0);
        }
    }
}
