// The frequency filter: the default thresholds, exception phrases that cover the start of a
// counted phrase (and those that do not), repeated phrases, a threshold of 0, the trace, and
// the record (errors, every cut) with its writer against a failing device.
#include "qvcl/ffilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// The text collected by the sink. It is static because the sink has no other way to reach a test's
// data; it outlives each test, so a test clears it before tracing.
std::string &traced()
{
    static std::string text;
    return text;
}

// Passed to set_qv_diag_sink as a plain function, so it can carry no state of its own and appends
// to traced(). Messages of kinds other than QV_DIAG_OUTPUT are dropped, which keeps errors out of
// the compared trace.
void capture_sink(uint32_t kind, const char *text, size_t length)
{
    if (kind == QV_DIAG_OUTPUT)
        traced().append(text, length);
}

// The phrases overlap on purpose. The exception "free offer" begins with the A phrase "free" and
// ends with the first word of the X phrase "offer now", while the X phrase "limited free" begins
// one word before it.
const char kPhrases[] = "buy now,X\n"
                        "cheap,A\n"
                        "bargain,A\n"
                        "free,A\n"
                        "free offer,E\n"
                        "offer now,X\n"
                        "limited free,X\n"
                        "odd,Q\n";

class FrequencyFilter : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_trace_build_classifier(0);
        tk_ = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        add_count_tokenizer_o(tk_);   // the fixture's own use
        d_string *message = init_d_string(64);
        clmatcher *cm = build_synonym_list(dir_.write("phrases.txt", kPhrases).c_str(), 1, tk_, message);
        free_d_string(message);
        ASSERT_NE(cm, nullptr);
        filter_ = build_ffilter(cm);
        ASSERT_NE(filter_, nullptr);
        // The matcher still has a single use after the filter is built, so the filter has taken it
        // over. The fixture keeps no pointer to it and removes only the filter.
        EXPECT_EQ(cm->count, 1);
        context_ = init_ffilter_context();
        engine_ = init_ffilter_engine();
    }
    void TearDown() override
    {
        // Removing the filter does not end the fixture's own use of the tokenizer, which is given
        // back separately in the last line.
        rm_ffilter(filter_, 0);
        rm_ffilter_context(context_, 0);
        rm_ffilter_engine(engine_, 0);
        rm_tokenizer_o(tk_, 0);
    }
    // Without a filter argument the fixture's filter is used. The context and engine are shared by
    // every call in a test, so thresholds stay as last set, and a text must not be affected by
    // counts of the one before.
    int fires(const char *text, const ffilter *filter = nullptr)
    {
        return match_ffilter(text, filter != nullptr ? filter : filter_, context_, engine_);
    }

    qv_test::ScratchDir dir_;
    tokenizer_o *tk_ = nullptr;
    ffilter *filter_ = nullptr;
    ffilter_context *context_ = nullptr;
    ffilter_engine *engine_ = nullptr;
};

TEST_F(FrequencyFilter, CountsPhrasesOfBothClassesOutsideExceptions)
{
    EXPECT_EQ(context_->x_threshold, 1);
    EXPECT_EQ(context_->a_threshold, 3);
    struct Case {
        const char *text;
        int want;
    };
    // The defaults ask for one X match or three A matches. In "free, free, free offer" the third
    // "free" lies inside the exception, which leaves two A matches and no firing; "free free free"
    // has three and fires.
    const Case cases[] = {
        {"please buy now", 1},                      // one X phrase
        {"cheap and bargain", 0},                   // two A phrases
        {"cheap and bargain and free", 1},          // three
        {"cheap cheap cheap", 1},                   // a phrase occurring thrice counts thrice
        {"a free offer now", 0},                    // X "offer now" starts inside the exception
        {"limited free offer", 1},                  // X "limited free" starts before it
        {"free offer, free offer, cheap", 0},       // "free" inside exceptions does not count
        {"free, free, free offer", 0},
        {"free free free", 1},
        {"odd odd odd odd", 0},                     // another info counts nowhere
        {"nothing at all", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fires(c.text), c.want) << c.text;
}

TEST_F(FrequencyFilter, ThresholdsDecide)
{
    set_a_threshold_ffilter_context(context_, 2);
    EXPECT_EQ(fires("cheap and bargain"), 1);
    EXPECT_EQ(fires("cheap only"), 0);
    // No matches at all already reach a threshold of 0, so even the empty text fires.
    set_a_threshold_ffilter_context(context_, 0);
    for (const char *text : {"", "nothing at all", "free offer"})
        EXPECT_EQ(fires(text), 1) << text;
    // The A threshold has to leave 0 first, or every text would fire and the X threshold could not
    // be observed.
    set_a_threshold_ffilter_context(context_, 3);
    context_->x_threshold = 2;
    EXPECT_EQ(fires("buy now"), 0);
    EXPECT_EQ(fires("buy now or buy now"), 1);
}

TEST_F(FrequencyFilter, TraceShowsEveryMatchLookedAt)
{
    // The sink serves the whole process, so it is taken away again before the comparison; later
    // tests must not write into traced().
    set_qv_diag_sink(capture_sink);
    traced().clear();
    set_trace_ffilter(1);
    // "offer now" and "free" start inside "free offer", so neither appears in the expected trace.
    fires("limited free offer now");
    set_trace_ffilter(0);
    // Fires with the trace switched off and must add nothing to the collected text.
    fires("buy now");
    set_qv_diag_sink(nullptr);
    // The exception first, then each match whose start it does not cover.
    EXPECT_EQ(traced(), "TRACE: matched \"free offer\", INFO=E\n"
                        "TRACE: matched \"limited free\", INFO=X\n");
}

TEST_F(FrequencyFilter, RecordReadsBackAndRefusesOthers)
{
    char *buffer = nullptr;
    size_t length = 0;
    // open_memstream brings buffer and length up to date on a flush or close, so they are read
    // only after fclose. The buffer then belongs to the caller, who frees it.
    FILE *out = open_memstream(&buffer, &length);
    ASSERT_EQ(write_ffilter(out, filter_), 1);
    fclose(out);
    std::string bytes(buffer, length);
    free(buffer);
    // load_ffilter expects a file header in front of the record: four bytes holding 1, then the
    // record's type, copied here from its first four bytes. The explicit length 4 keeps the zero
    // bytes of the literal.
    const std::string path = dir_.write("filter.ff", std::string("\1\0\0\0", 4) + bytes.substr(0, 4) + bytes);
    ffilter *back = load_ffilter(path.c_str());
    ASSERT_NE(back, nullptr);
    for (const char *text : {"please buy now", "a free offer now", "cheap cheap cheap", "cheap"})
        EXPECT_EQ(fires(text, back), fires(text)) << text;
    rm_ffilter(back, 0);

    qv_test::ErrorRecorder errors;
    // Reads a bare record, without the file header. The string is taken by value, so the bytes
    // behind the stream stay alive until it is closed.
    const auto read = [](std::string b) {
        FILE *in = fmemopen(b.data(), b.size(), "rb");
        ffilter *f = read_ffilter(in);
        fclose(in);
        return f;
    };
    std::string other = bytes;
    // The first four bytes are the type and the next four the version, so index 0 spoils the type
    // and index 4 the version.
    other[0] = 0;
    EXPECT_EQ(read(other), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type.");
    other = bytes;
    other[4] = 2;
    EXPECT_EQ(read(other), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version.");
    // Cuts at every byte below 512, then in steps of a 200th of the record plus 1: a record of
    // 40000 bytes goes on in steps of 201. This keeps long records quick while the dense fields at
    // the start are all tried.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 512 ? 1 : bytes.size() / 200 + 1)
        EXPECT_EQ(read(bytes.substr(0, cut)), nullptr) << cut;
    const std::string missing = dir_.at("none.ff");
    EXPECT_EQ(load_ffilter(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // The header names type 4 while a proper record follows. The refusal comes from the header,
    // hence a message that names the file rather than the record reader's "Incorrect file type.".
    const std::string wrong = dir_.write("wrong.ff", std::string("\1\0\0\0\4\0\0\0", 8) + bytes);
    EXPECT_EQ(load_ffilter(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type in " + wrong + ".");
}

// A refused allocation while a record is read gives null and leaks nothing.
TEST_F(FrequencyFilter, ReaderSurvivesRefusedAllocations)
{
    // The record is written once before the loop, so that only the reading meets refused
    // allocations.
    std::string bytes;
    {
        char *buffer = nullptr;
        size_t length = 0;
        FILE *out = open_memstream(&buffer, &length);
        ASSERT_EQ(write_ffilter(out, filter_), 1);
        fclose(out);
        bytes.assign(buffer, length);
        free(buffer);
    }
    qv_test::run_sampled_fault_loop(
        [&] {
            FILE *in = fmemopen(bytes.data(), bytes.size(), "rb");
            ffilter *f = read_ffilter(in);
            fclose(in);
            return f;
        },
        [](ffilter *f) { rm_ffilter(f, 0); });
    qv_test::run_fault_loop([] { return init_ffilter_engine(); }, [](ffilter_engine *e) { rm_ffilter_engine(e, 0); });
}

TEST_F(FrequencyFilter, WriterReportsEveryFailedWrite)
{
    // Success is exactly 1, so a writer that returned 1 after a failed write would be caught here.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_ffilter(f, filter_) == 1; }, 256);
}

}  // namespace
