// Matcher results shown as annotated lines, line by line and in the flat-file stream.
#include "qvidx/services/tqx_client/tqx_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_quiet_progress.h"

namespace {

// The number after the comma in a classifier line is an index into patterns: "york,1" picks entry
// 1, so york alone is shown as STATE, while "new/york,0" picks CITY.
tx_test::data_def places()
{
    tx_test::data_def def;
    def.patterns = {{"city/CITY", TX_PATTERN_CLASSIFIER}, {"state/STATE", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"new/york,0", "york,1"};
    return def;
}

// Members are built in declaration order, so quiet is in place before the fixture loads its data.
// The destructor body releases result and context while f is still alive.
struct TxRun {
    qv_test::QuietProgress quiet;
    tx_test::fixture f{places()};
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    ~TxRun()
    {
        rm_tx_result(result, 0);
        rm_tx_context(context, 0);
    }

    // What a driver writes for the given input, and its answer.
    std::pair<std::string, int64_t> drive(bool flat, const std::string &input)
    {
        // Opened read-only, so the const_cast never leads to a write into input.
        FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
        char *bytes = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&bytes, &size);
        const int64_t n = flat ? tqx_match_flatstream_tx(out, in, result, f.data, context, f.engine)
                               : tqx_match_stream_tx(out, in, result, f.data, context, f.engine);
        // bytes and size are only settled once the memory stream is flushed or closed, so this
        // must come before text is built. The buffer then belongs to the caller, hence the free.
        fclose(out);
        fclose(in);
        std::string text(bytes, size);
        free(bytes);
        return {text, n};
    }
};

TEST(TqxDisplayTx, LinesOfMatches)
{
    TxRun run;
    ASSERT_NE(run.f.data, nullptr);
    const auto [lines, n] = run.drive(false, "new york is big\r\nnothing here\n\nyork\n");
    // The count is of input lines, the blank one included.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(lines, "SKIP2/CITY_/new/york/is/big\nnothing/here\n\nSKIP1/STATE_/york\n");
}

TEST(TqxDisplayTx, FlatFileSections)
{
    TxRun run;
    const auto [out, n] = run.drive(true, "head york\n__TEXT x\nnew york\nin york\n__ENDTEXT y\ntail\n");
    // Six lines are read; the annotated section is added output and is not counted. york in the
    // head line stays unmarked because it lies outside the section. Annotated lines follow each
    // other without a separator, so york and in meet as "yorkin".
    EXPECT_EQ(n, 6);
    EXPECT_EQ(out, "head york\n__TEXT\nnew york\nin york\n__ENDTEXT\n__TXTEXT\n"
                   "SKIP2/CITY_/new/yorkin/SKIP1/STATE_/york\n__ENDTXTEXT\ntail\n");
}

TEST(TqxDisplayTx, FailedWriteStopsTheRun)
{
    TxRun run;
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Unbuffered, each write reaches the device and fails at once, instead of the error surfacing
    // only at fclose.
    setvbuf(full, nullptr, _IONBF, 0);
    const std::string input = "new york\nmore\n";
    FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
    EXPECT_EQ(tqx_match_stream_tx(full, in, run.result, run.f.data, run.context, run.f.engine), -1);
    // The first run has already read from in; the second must start again at the first line.
    rewind(in);
    EXPECT_EQ(tqx_match_flatstream_tx(full, in, run.result, run.f.data, run.context, run.f.engine), -1);
    fclose(in);
    fclose(full);
}

TEST(TqxDisplayConcepts, ConceptsNamedByType)
{
    qv_test::QuietProgress quiet;
    concepts_test::fixture f(places());
    ASSERT_NE(f.extractor, nullptr);
    concepts_test::extraction run(f.extractor);
    ASSERT_GT(run.extract("big new york"), 0u);
    d_string *out = init_d_string(16);
    // Takes the same text that was extracted, since the markers are placed among its words: SKIP2
    // spans new and york, and big stays outside.
    ASSERT_EQ(tqx_ds_display_concepts_result(out, "big new york", run.result, f.extractor), 1);
    EXPECT_STREQ(get_buff_d_string(out), "big/SKIP2/CITY_/new/york");
    free_d_string(out);
}

}  // namespace
