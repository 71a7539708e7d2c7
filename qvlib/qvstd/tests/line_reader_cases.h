// The line reader's cases against a plain split at LF, shared by the native run and the one
// under the Windows C library (whose fgets the reader stands on there): lines about the size
// of its first room and of every doubling, NUL bytes, CR before LF, a last line without LF.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/line_reader.h"

namespace line_reader_cases {

// What the reader must give: the pieces between LFs, each without its trailing CRs and LFs,
// and no piece after a final LF.
inline std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, next - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
        start = next;
    }
    return lines;
}

// The lines of the stream (read to its end), each checked to be terminated.
inline std::vector<std::string> read_lines(FILE *in)
{
    std::vector<std::string> lines;
    line_reader reader(in);
    while (reader.next()) {
        EXPECT_EQ(reader.text()[reader.size()], '\0');
        lines.emplace_back(reader.text(), reader.size());
    }
    return lines;
}

inline std::vector<std::string> texts()
{
    std::vector<std::string> texts = {"", "\n", "\n\n", "a", "a\nb", "a\nb\n", "a\r\n\r\nb\r\n", "x\r\r\n",
                                      std::string("a\0b\n\0\n\0", 7), std::string("\0", 1)};
    // One line, alone or before another, with and without its LF, at each size where the
    // reader's room ends or doubles.
    for (size_t n : {254u, 255u, 256u, 257u, 509u, 510u, 511u, 512u, 513u, 1021u, 1022u, 1023u, 1024u, 100000u}) {
        std::string line(n, 'q');
        line[n / 2] = '\0';
        texts.push_back(line);
        texts.push_back(line + "\n");
        texts.push_back(line + "\r\n" + "tail");
        texts.push_back(line + "\n" + line);
        texts.push_back(std::string(n - 1, 'w') + "\n" + std::string(n + 1, 'v') + "\n");
        texts.push_back(line.substr(0, n - 1) + std::string(1, '\0'));   // a NUL last, no LF
    }
    return texts;
}

// Each text through a stream that open_stream makes (positioned at its start).
template <class Open> void check_every_text(Open open_stream)
{
    for (const std::string &text : texts()) {
        FILE *in = open_stream(text);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(read_lines(in), split_lines(text)) << "input of " << text.size() << " bytes";
        fclose(in);
    }
}

}  // namespace line_reader_cases
