// Bounded reads of a pipe: each way a read ends, and what reached the sink before it.
#include "qvstd/bounded_read.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe()
    {
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
    }
    void write_text(const std::string &text) { ASSERT_EQ(write(ends[1], text.data(), text.size()), ssize_t(text.size())); }
    void close_writer()
    {
        close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

TEST(BoundedRead, EachEndAndWhatWasHandedOn)
{
    struct Case {
        const char *name;
        std::string input;
        bool closed;          // the writer closed: the end of the input can be read
        uint64_t max_bytes;
        int64_t deadline_ms;  // from now; INT64_MAX for none
        bool stop;            // the stop descriptor readable
        bool refuse;          // the sink refuses every chunk
        bounded_read_end end;
        std::string seen;
    };
    const Case cases[] = {
        {"whole", "abc", true, UINT64_MAX, INT64_MAX, false, false, bounded_read_end::whole, "abc"},
        {"at the cap", "abc", true, 3, INT64_MAX, false, false, bounded_read_end::whole, "abc"},
        {"past the cap", "abcd", true, 3, INT64_MAX, false, false, bounded_read_end::too_long, ""},
        {"deadline passed", "abc", false, UINT64_MAX, 0, false, false, bounded_read_end::late, ""},
        {"stopped", "abc", false, UINT64_MAX, INT64_MAX, true, false, bounded_read_end::stopped, ""},
        {"sink refuses", "abc", true, UINT64_MAX, INT64_MAX, false, true, bounded_read_end::failed, ""},
        {"empty input", "", true, 0, INT64_MAX, false, false, bounded_read_end::whole, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pipe data, stop;
        data.write_text(c.input);
        if (c.closed)
            data.close_writer();
        if (c.stop)
            stop.write_text("x");
        std::string seen;
        const int64_t deadline = c.deadline_ms == INT64_MAX ? INT64_MAX : monotonic_ms() + c.deadline_ms;
        const bounded_read_end end =
            bounded_read(data.ends[0], stop.ends[0], c.max_bytes, deadline, [&](const char *chunk, size_t n) {
                if (c.refuse)
                    return false;
                seen.append(chunk, n);
                return true;
            });
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(BoundedRead, NoStopDescriptorWaitsForTheInputAlone)
{
    Pipe data;
    data.write_text("text");
    data.close_writer();
    std::string seen;
    EXPECT_EQ(bounded_read(data.ends[0], -1, UINT64_MAX, monotonic_ms() + 60000,
                           [&](const char *chunk, size_t n) {
                               seen.append(chunk, n);
                               return true;
                           }),
              bounded_read_end::whole);
    EXPECT_EQ(seen, "text");
}

}  // namespace
