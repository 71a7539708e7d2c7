// Fixtures of the thread-speller tests: the English speller of the data folder read back as
// a main-process speller, a list of misspellings, and one correction captured whole (text,
// offsets, costs) so that answers of different threads and spellers compare with ==.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/speller_test_support.h"

namespace speller_thread_test {

// Single edits of words the English data holds (one a transposition, capitalised and
// all-capital ones among them), and one far from every word.
inline const std::vector<const char *> &misspellings()
{
    static const std::vector<const char *> words = {
        "smaler",  "sakcs",    "concieve", "locallize", "spacinh", "Podcsts", "STUK",   "adress",
        "simle",   "bogle",    "speccign", "aglittr",   "pluadits", "gashez", "driled", "qqqqxz",
    };
    return words;
}

// The English speller of the data folder, built from its initialisation file; null after a
// failure.
inline speller *english_speller()
{
    EXPECT_TRUE(speller_test::register_speller_test_kinds());
    speller *sp = load_speller_with_init_file(speller_test::english_data_file("speller.ini").c_str());
    EXPECT_NE(sp, nullptr);
    return sp;
}

// The stored form of sp under a write time stamp (0: the newest layout).
inline std::string stored_speller(const speller *sp, int32_t time_stamp)
{
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(time_stamp);
    std::string bytes = qv_test::bytes_written_by([&](FILE *s) { return write_speller(s, sp) != 0; });
    set_qv_write_time_stamp(previous);
    return bytes;
}

// The layout before 20080428 (version 5) reads back as a main-process speller.
constexpr int32_t MAIN_PROCESS_TIME_STAMP = 20080427;

inline speller *main_process_copy(const speller *sp)
{
    FILE *in = qv_test::stream_of(stored_speller(sp, MAIN_PROCESS_TIME_STAMP));
    speller *back = read_main_process_speller(in);
    p_fclose(in);
    EXPECT_NE(back, nullptr);
    return back;
}

// The English speller as a main-process speller; null after a failure.
inline speller *english_main_process_speller()
{
    speller *full = english_speller();
    if (full == nullptr)
        return nullptr;
    speller *shared = main_process_copy(full);
    rm_speller(full, 0);
    return shared;
}

// One correction as the caller's records hold it.
struct answer {
    uint32_t n = 0;
    std::string text;
    std::vector<int32_t> offsets;   // n + 1 entries
    std::vector<float> costs;       // n entries

    bool operator==(const answer &) const = default;
};

inline void PrintTo(const answer &a, std::ostream *os)
{
    *os << a.n << " [";
    for (uint32_t i = 0; i < a.n && i + 1 < a.offsets.size(); i++)
        *os << (i ? " " : "") << a.text.substr(a.offsets[i], a.offsets[i + 1] - a.offsets[i]) << "/" << a.costs[i];
    *os << "]";
}

// The caller's output records of a correction, made once and reused.
class output_records {
  public:
    output_records() : text_(init_d_string(100)), offsets_(init_dl_tab(20)), costs_(init_df_tab(20)) {}
    ~output_records()
    {
        free_d_string(text_);
        free_dl_tab(offsets_);
        free_df_tab(costs_);
    }
    output_records(const output_records &) = delete;
    output_records &operator=(const output_records &) = delete;

    d_string *text() const { return text_; }
    dl_tab *offsets() const { return offsets_; }
    df_tab *costs() const { return costs_; }

    answer read(uint32_t n) const
    {
        answer a;
        a.n = n;
        a.text.assign(get_buff_d_string(text_), last_c_d_string(text_));
        for (uint32_t i = 0; i <= n; i++)
            a.offsets.push_back(get_at_dl_tab(offsets_, i));
        for (uint32_t i = 0; i < n; i++) {
            const float *cost = get_at_df_tab(costs_, i);
            a.costs.push_back(cost != nullptr ? *cost : -1.0f);
        }
        return a;
    }

  private:
    d_string *text_;
    dl_tab *offsets_;
    df_tab *costs_;
};

inline answer thread_correction(output_records &out, const char *word, thread_speller *ts,
                                thread_speller_engine *engine)
{
    const uint32_t n =
        suggest_correction_with_cost_thread_speller(out.text(), out.offsets(), out.costs(), '|', word, ts, engine);
    return out.read(n);
}

// What each of threads threads got over rounds rounds, each thread on its own engine over ts
// (owner thread index + 1), round r of thread t asking run(ts, engine, t * 3 + r); a thread
// whose engine could not be made has no rounds.
template <typename Round, typename Run>
std::vector<std::vector<Round>> rounds_per_thread(thread_speller *ts, int threads, int rounds, Run run)
{
    std::vector<std::vector<Round>> got(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++)
        running.emplace_back([ts, t, rounds, &run, &got] {
            const int32_t id = t + 1;
            thread_speller_engine *own = init_thread_speller_engine(ts);
            if (own == nullptr)
                return;
            own->owner = id;
            for (int round = 0; round < rounds; round++)
                got[static_cast<size_t>(t)].push_back(run(ts, own, static_cast<size_t>(t) * 3 + round));
            rm_thread_speller_engine(own, id);
        });
    for (std::thread &t : running)
        t.join();
    return got;
}

}   // namespace speller_thread_test
