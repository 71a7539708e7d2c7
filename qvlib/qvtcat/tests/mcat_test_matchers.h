// Shared fixtures of the term-matcher member tests: action-set counters over fresh tables,
// a stream whose writes fail, and the bytes a writer gives.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_action_sets.h"
#include "qvtest/qv_test_support.h"

namespace mcat_test {

struct Counters {
    uint32_t next_set;
    uint32_t next_position;
    dl_tab *set_starts = init_dl_tab(4);
    dl_tab *actions = init_dl_tab(4);
    mcat_action_counters view{&next_set, set_starts, &next_position, actions};
    explicit Counters(uint32_t first_set = 0, uint32_t first_position = 0)
        : next_set(first_set), next_position(first_position)
    {
    }
    ~Counters()
    {
        free_dl_tab(set_starts);
        free_dl_tab(actions);
    }
    Counters(const Counters &) = delete;
    Counters &operator=(const Counters &) = delete;
    // The actions of one set, its closing mark left out.
    std::vector<int32_t> set(uint32_t number) const
    {
        std::vector<int32_t> out;
        for (uint32_t at = static_cast<uint32_t>(get_at_dl_tab(set_starts, number)); at < next_position; at++) {
            const int32_t action = get_at_dl_tab(actions, at);
            if (action == 100000001)
                break;
            out.push_back(action);
        }
        return out;
    }
};

// The bytes write puts into a fresh stream.
inline std::string written(const std::function<int(FILE *)> &write)
{
    FILE *out = tmpfile();
    if (out == nullptr)
        return {};
    EXPECT_EQ(write(out), 1);
    rewind(out);
    std::string bytes = qv_test::rest_of_stream(out);
    p_fclose(out);   // nested extractors register the stream for cookies
    return bytes;
}

// What read gives from a pipe holding the bytes: a stream that cannot tell its size.
template <class Read>
auto read_from_pipe(const std::string &bytes, Read read)
{
    FILE *in = qv_test::pipe_of(bytes);
    EXPECT_NE(in, nullptr);
    decltype(read(in)) got{};
    if (in != nullptr) {
        got = read(in);
        p_fclose(in);
    }
    return got;
}

// A stream every write to which fails at once (no buffering hides it).
inline FILE *full_stream()
{
    FILE *out = fopen("/dev/full", "w");
    if (out != nullptr)
        setvbuf(out, nullptr, _IONBF, 0);
    return out;
}

}  // namespace mcat_test
