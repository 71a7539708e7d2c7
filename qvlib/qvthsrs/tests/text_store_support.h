// Helpers of the thesaurus storage tests: a small entry text compressed with the positions
// of its entries, and streams over bytes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/text_o.h"

namespace thsrs_test {

// A text of entries, each ending with a newline, and the byte offset of each.
struct entry_text {
    std::string text;
    std::vector<uint32_t> offsets;
};

inline entry_text make_entry_text(const std::vector<std::string> &entries)
{
    entry_text e;
    for (const std::string &entry : entries) {
        e.offsets.push_back(static_cast<uint32_t>(e.text.size()));
        e.text += entry + "\n";
    }
    return e;
}

// Reads the "%d\n" lines of a file.
inline std::vector<uint32_t> read_numbers(const std::string &path)
{
    std::vector<uint32_t> numbers;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return numbers;
    unsigned value = 0;
    while (fscanf(in, "%u", &value) == 1)
        numbers.push_back(value);
    p_fclose(in);
    return numbers;
}

// The compressed text of e (files under dir) and the bit positions of its entries.
inline hf_text *compress_entries(const qv_test::ScratchDir &dir, const entry_text &e, std::vector<uint32_t> *bits)
{
    std::string positions;
    for (uint32_t offset : e.offsets)
        positions += std::to_string(offset) + "\n";
    const std::string text = dir.write("entries.txt", e.text);
    const std::string in = dir.write("entries.pos", positions);
    const std::string out = dir.at("entries.bits");
    hf_text *t = compresses_index_and_text(out.c_str(), text.c_str(), in.c_str());
    if (bits != nullptr)
        *bits = read_numbers(out);
    return t;
}

// A read stream over bytes (a temporary file, so that it seeks and tells its size).
using qv_test::stream_of;

// The bytes a writer puts in a stream, or "" when it reports failure.
template <class Write> std::string bytes_written(Write write)
{
    FILE *file = tmpfile();
    if (file == nullptr)
        return "";
    std::string bytes;
    if (write(file)) {
        rewind(file);
        bytes = qv_test::rest_of_stream(file);
    }
    p_fclose(file);
    return bytes;
}

// The text at a position, through a text_o.
inline std::string text_at(text_o *t, uint32_t position, uint32_t length)
{
    d_string *out = init_d_string(8);
    const uint32_t n = get_ds_at_text_o(t, out, position, length);
    std::string s(get_buff_d_string(out), n);
    free_d_string(out);
    return s;
}

}   // namespace thsrs_test
