// The line reader over the Windows C library's fgets: the cases of the native run, through
// binary temporary streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/tests/line_reader_cases.h"

namespace {

FILE *binary_stream_of(const std::string &bytes)
{
    FILE *stream = tmpfile();   // binary, as every stream the reader's callers open
    if (stream == nullptr)
        return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), stream);
    rewind(stream);
    return stream;
}

TEST(LineReaderWin32, GivesTheLinesOfAPlainSplitAtEveryLengthAroundItsRoom)
{
    line_reader_cases::check_every_text(binary_stream_of);
}

}  // namespace
