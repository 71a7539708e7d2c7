// Query spelling in the index engine: an index loaded with a -speller_config over the
// English speller data reports the corrected query as the SPELLING alert, whether its
// BINDATA names the binary file or a ".sqs" image of the assembled speller.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/index/query_speller.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "vterm_brute_force.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_search.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/query_spell_support.h"
#include "zedaziz/tests/query_speller_image_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

using vterm_bf::Corpus;
using vterm_bf::GenIndex;

// One search of a single word with a query text; the alerts it raised.
std::string alerts_of_search(const GenIndex &index, rux_engine *engine, const char *text)
{
    // Every search here differs from the others in its query text alone, so a change in the alerts
    // can come from that text and from nothing else in the query.
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    query->kind = RUX_QUERY_FSEARCH;
    query->to = 100000;
    query->sort = RUX_SORT_REL;
    // The vterm is taken from the query's own set and given the query's constraints before it is
    // added to the query.
    vterm *v = get_new_vterm_vterm_set(query->vterms, nullptr);
    // The word searched for is the corpus's only word, whatever the text says: the spelling alert
    // is drawn from query_text, not from the vterms.
    set_term_vterm_word(v->word, index.corpus().word("w"));
    set_constraints_vterm(v, query->constraints);
    add_or_vterm_rux_search_query(query, v, 0, 1.0F);
    query->nb_types = 1;
    strcpy_d_string(query->query_text, text);
    EXPECT_EQ(do_search_query_rux(result, query, index.get(), engine), 1);
    d_string *out = init_d_string(100);
    // A search that raises nothing leaves alerts null; out then stays empty and the function
    // returns "".
    if (result->alerts != nullptr)
        to_string_rux_query_alert_result(out, result->alerts);
    // The text is copied out before out is freed, because the buffer belongs to the d_string.
    std::string alerts = get_buff_d_string(out);
    free_d_string(out);
    rm_rux_result(result, 0);
    rm_rux_search_query(query, 0);
    return alerts;
}

// Gives each test a one-document index that already has an English speller loaded from a
// configuration in a scratch directory. The engine is left to the tests, since it holds the
// per-worker spelling parts that some of them examine.
class RuxSpelling : public ::testing::Test {
  protected:
    // Runs once, ahead of the first SetUp, so the kinds are registered before a speller is loaded.
    static void SetUpTestSuite() { speller_test::register_speller_test_kinds(); }
    void SetUp() override
    {
        const std::string config = qspell_test::write_english_configuration(dir);
        ASSERT_FALSE(config.empty());
        index.get()->speller = load_txt_query_speller(config.c_str());
        ASSERT_NE(index.get()->speller, nullptr);
    }
    void TearDown() override
    {
        // The pointer is cleared once the speller is given back, so the index's own destruction
        // later cannot reach a released speller.
        release_query_speller_rux(index.get()->speller);
        index.get()->speller = nullptr;
    }
    // Static because it runs in the initialiser of index and needs nothing from the fixture.
    static Corpus corpus()
    {
        Corpus c;
        c.add_vdoc({"w"});
        return c;
    }
    // Members are built in this order and destroyed in reverse, so the scratch directory outlives
    // the index.
    qv_test::ScratchDir dir;
    const GenIndex index{corpus(), 0};
};

TEST_F(RuxSpelling, AMisspeltQueryGetsTheSpellingAlertWithItsCorrection)
{
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    // Only the misspelt words change: "activ" becomes "actor", "anglr" becomes "angler", "acid"
    // stays, and the two spaces after the first word are kept.
    EXPECT_EQ(alerts_of_search(index, engine, "activ  anglr acid"), "ALERT=SPELLING\nactor  angler acid\nEND_ALERT\n");
    // The worker keeps its parts: a second query answers alike, a correct one raises nothing.
    EXPECT_NE(engine->speller_context, nullptr);
    EXPECT_EQ(alerts_of_search(index, engine, "activ  anglr acid"), "ALERT=SPELLING\nactor  angler acid\nEND_ALERT\n");
    EXPECT_EQ(alerts_of_search(index, engine, "active angler"), "");
    // An empty query text is no misspelling and raises no alert.
    EXPECT_EQ(alerts_of_search(index, engine, ""), "");
    d_string *out = init_d_string(10);
    // Without an engine the check gives 0, yet it still fills out with the text as it came.
    EXPECT_EQ(check_spelling_rux(out, "activ", index.get(), nullptr), 0);   // no worker parts
    EXPECT_STREQ(get_buff_d_string(out), "activ");
    free_d_string(out);
    rm_rux_engine(engine, 0);
}

TEST_F(RuxSpelling, AQueryOfTooManyWordsIsNotSpelled)
{
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    std::string at_limit;
    // Counting from 1 adds one word fewer than the limit, and "activ" below makes up the last: a
    // limit of 3 would give "acid acid activ".
    for (uint32_t w = 1; w < RUX_SPELLING_MAX_WORDS; w++)
        at_limit += "acid ";
    at_limit += "activ";
    // One more word takes the text over the limit; the mixed blanks before it show that the
    // refused text is not tidied.
    const std::string over = at_limit + " \t acid";
    d_string *out = init_d_string(10);
    // The only misspelling is the last word, so a result of 1 shows that a text exactly at the
    // limit is spelled to its end.
    EXPECT_EQ(check_spelling_rux(out, at_limit.c_str(), index.get(), engine), 1);
    EXPECT_EQ(check_spelling_rux(out, over.c_str(), index.get(), engine), 0);
    EXPECT_EQ(get_buff_d_string(out), over);   // the text comes back unchanged
    free_d_string(out);
    rm_rux_engine(engine, 0);
}

TEST_F(RuxSpelling, TracesGoToTheTraceStreamAndLeaveTheRepliesAlone)
{
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    // The reply with tracing off is the reference for the traced one.
    const std::string quiet = alerts_of_search(index, engine, "activ anglr");
    FILE *trace = tmpfile();
    ASSERT_NE(trace, nullptr);
    // These switches are global to the process, so each is turned off again below, before the
    // results are judged.
    set_speller_trace_stream(trace);
    set_trace_spelling(1);
    set_trace_thread_spelling(1);
    trace_suggestion_sp.store(1);
    show_phase.store(1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string traced = alerts_of_search(index, engine, "activ anglr");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    set_trace_spelling(0);
    set_trace_thread_spelling(0);
    trace_suggestion_sp.store(0);
    show_phase.store(0);
    // The stream is detached before fclose, so no later trace can write to a closed file.
    set_speller_trace_stream(nullptr);
    EXPECT_EQ(traced, quiet);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    // Proves that traces were really written; without it the empty stdout and stderr would also
    // pass with tracing dead.
    EXPECT_GT(ftell(trace), 0);
    fclose(trace);
    rm_rux_engine(engine, 0);
}

TEST(RuxSpellingImage, AnIndexSpellsItsQueriesWithAMappedQuerySpeller)
{
    speller_test::register_speller_test_kinds();
    qv_test::ScratchDir dir;
    // The speller is assembled in memory, written as an image and then removed, so the one loaded
    // below can come only from the file.
    query_speller *built = qs_image_test::english_query_speller(dir, false);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(create_mmapfile_query_speller(built, dir.at("en.sqs").c_str(), nullptr), 1);
    rm_query_speller(built, 0);
    // BINDATA gives a bare file name; the image lies beside the configuration in the scratch
    // directory.
    const std::string config = dir.write("speller.cfg", "BINDATA=en.sqs\n");

    Corpus c;
    c.add_vdoc({"w"});
    const GenIndex index{c, 0};
    // Recording starts before the load, so a failed load reports its reason and a successful one
    // must have raised no error.
    qv_test::ErrorRecorder errors;
    index.get()->speller = load_txt_query_speller(config.c_str());
    ASSERT_NE(index.get()->speller, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // The owner mark tells a mapped speller from one assembled in memory, which would give the
    // same alerts.
    EXPECT_EQ(index.get()->speller->owner, QUERY_SPELLER_MAPPED_OWNER);
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(alerts_of_search(index, engine, "activ  anglr acid"), "ALERT=SPELLING\nactor  angler acid\nEND_ALERT\n");
    EXPECT_EQ(alerts_of_search(index, engine, "activ  anglr acid"), "ALERT=SPELLING\nactor  angler acid\nEND_ALERT\n");
    EXPECT_EQ(alerts_of_search(index, engine, "active angler"), "");
    // The engine keeps spelling parts of its own, so it goes before the speller it worked with.
    rm_rux_engine(engine, 0);
    // The index gives the speller back, and with it the mapping.
    release_query_speller_rux(index.get()->speller);
    index.get()->speller = nullptr;
}

}  // namespace
