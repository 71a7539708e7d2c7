// Golden dumps of a whole pass over a collection, shared by the tests of every collection
// kind: dump_collection_pass gives the library's text of one pass (collection_pass_dump.h:
// what each document hands through its slots, walked as the index builders do);
// expect_golden compares the text with a committed file of the source tree. QV_UPDATE_GOLDEN=1 in the environment rewrites the file instead.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/collection_pass_dump.h"
#include "qvtest/qv_test_support.h"

namespace qv_test {

// One line per value: control characters and the backslash are written escaped, so a
// dump keeps one document field a line.
inline void append_escaped_dump(std::string &out, const char *text)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(write_escaped_collection_pass_dump(stream, text), 1);
    EXPECT_EQ(fclose(stream), 0);
    out.append(buffer, size);
    free(buffer);
}

using collection_dump_options = collection_pass_dump_options;

// One whole pass as the library writes it (collection_pass_dump.h); a pass the library
// stops (a slot missing, a runaway) fails the test and gives what was written before.
inline std::string dump_collection_pass(collection_o *collection, const collection_dump_options &options = {})
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    if (stream == nullptr) {
        ADD_FAILURE() << "no memory stream";
        return {};
    }
    uint32_t documents = 0;
    const collection_pass_dump_status status = write_collection_pass_dump(stream, collection, options, &documents);
    EXPECT_EQ(fclose(stream), 0);
    std::string out(buffer, size);
    free(buffer);
    if (status != COLLECTION_PASS_DUMP_OK)
        ADD_FAILURE() << text_of_collection_pass_dump_status(status) << " (after " << documents << " documents)";
    return out;
}

// Compares text with the committed file at relative_path (from the source root, e.g.
// "qvlib/qvidx/tests/testdata/gf_collection/pass.golden"). With QV_UPDATE_GOLDEN=1 the file
// is rewritten instead and the test passes.
inline void expect_golden(const std::string &relative_path, const std::string &text)
{
    const std::string path = source_path(relative_path);
    const char *update = getenv("QV_UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << "cannot write " << path;
        const size_t written = fwrite(text.data(), 1, text.size(), file);
        EXPECT_EQ(fclose(file), 0) << path;
        EXPECT_EQ(written, text.size()) << path;
        return;
    }
    std::string want;
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "no golden file " << path << " (run with QV_UPDATE_GOLDEN=1 to make it)";
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        want.append(buffer, got);
    fclose(file);
    EXPECT_EQ(text, want) << "the pass differs from " << path << " (QV_UPDATE_GOLDEN=1 rewrites it)";
}

}   // namespace qv_test
