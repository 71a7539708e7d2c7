// Runs the built _rux over the sample collection with a -speller_config made by
// make_english_query_speller: a misspelt query gets the SPELLING alert, and with -debug the
// spellers' traces go to standard error while the replies stay as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "tests/rux_program_fixture.h"

namespace {

using rux_test::ProgramRun;

// The newline ends the request, so several results can be joined into one standard input. The
// query goes between the quotes unescaped and must not hold a quote itself.
std::string fsearch(const std::string &query)
{
    return "FSEARCH FROM=0 TO=2 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"" + query +
           "\" ENDTYPE ENDRQ\n";
}

TEST(RuxSpellingProgram, AMisspeltQueryGetsTheSpellingAlertAndTracesLeaveTheRepliesAlone)
{
    qv_test::ScratchDir dir;
    const std::string tokenizers = dir.path() + "/sample";
    ASSERT_EQ(rux_test::run_program(QV_MAKE_TOKENIZERS_PROGRAM, {tokenizers}), 0);
    // Given only the directory; the speller.cfg that the queries below name is expected in it.
    ASSERT_EQ(rux_test::run_program(QV_MAKE_ENGLISH_QUERY_SPELLER_PROGRAM, {dir.path()}), 0);
    std::ifstream relative(qv_test::source_path("samples/sample.list"));
    std::string list, line;
    // The list names its files relative to the source tree, so each line is turned into a full
    // path. A blank line is dropped, since it would otherwise add an entry that names no document.
    while (std::getline(relative, line))
        if (!line.empty())
            list += qv_test::source_path(line) + "\n";
    dir.write("sample.list", list);
    // The same stem as the tokenizers: their files add .tkzo and .stkzo to it, and the index takes
    // it as its prefix.
    const std::string prefix = dir.path() + "/sample";
    ProgramRun build = rux_test::run_with_input(
        QV_RUX_PROGRAM, {"-build", "-prefix", prefix, "-list", dir.at("sample.list"), "-ext", "xml", "xml", "-tkzo",
                         tokenizers + ".tkzo", "-fields", qv_test::source_path("samples/sample.fields"), "-sent_tkzo",
                         tokenizers + ".stkzo"},
        "");
    ASSERT_EQ(build.status, 0) << build.err;

    // One run answers both requests: the first should bring the alert with "angler storm", the
    // second none.
    const std::string requests = fsearch("anglr storm") + fsearch("storm");
    const std::vector<std::string> query = {"-query", "-prefix", prefix, "-speller_config", dir.at("speller.cfg")};
    ProgramRun quiet = rux_test::run_with_input(QV_RUX_PROGRAM, query, requests);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_NE(quiet.out.find("ALERT=SPELLING\nangler storm\nEND_ALERT\n"), std::string::npos) << quiet.out;
    // Equal first and last positions mean one alert at most. They would also be equal with no
    // alert at all (both npos), which the check before this one rules out.
    EXPECT_EQ(quiet.out.find("ALERT=SPELLING"), quiet.out.rfind("ALERT=SPELLING"));   // the correct query has none
    EXPECT_EQ(quiet.err, "");

    // Only -debug differs from the quiet run, so any change in the replies comes from tracing.
    std::vector<std::string> traced_query = query;
    traced_query.push_back("-debug");
    ProgramRun traced = rux_test::run_with_input(QV_RUX_PROGRAM, traced_query, requests);
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.out, quiet.out);
    EXPECT_NE(traced.err.find("CORRECTING(anglr)"), std::string::npos) << traced.err;

    // The same speller mapped from its image answers alike.
    ASSERT_EQ(rux_test::run_program(QV_MAKE_QUERY_SPELLER_PROGRAM,
                                    {"-sqs", dir.at("en.sqs"), "-speller_config", dir.at("speller.cfg")}),
              0);
    // The image is named without its directory, and Child does not change the working directory,
    // so this relies on the name being looked up beside mapped.cfg.
    dir.write("mapped.cfg", "BINDATA=en.sqs\n");
    const std::vector<std::string> mapped_query = {"-query", "-prefix", prefix, "-speller_config",
                                                   dir.at("mapped.cfg")};
    ProgramRun mapped = rux_test::run_with_input(QV_RUX_PROGRAM, mapped_query, requests);
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    // Compared with the quiet run's whole output, so the alert and its correction must match too.
    EXPECT_EQ(mapped.out, quiet.out);
    EXPECT_EQ(mapped.err, "");
}

}  // namespace
