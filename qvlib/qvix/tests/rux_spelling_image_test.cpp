// Query spelling in the index engine from a mapped query speller: an index loaded with a
// -speller_config whose BINDATA names a ".sqs" image reports the corrected query as the
// SPELLING alert, as one loaded from the binary file does.
#include <string>

#include <gtest/gtest.h>

#include "qvix/index/query_speller.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "vterm_brute_force.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/tests/query_speller_image_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

using vterm_bf::Corpus;
using vterm_bf::GenIndex;

// One search of a single word with a query text; the alerts it raised.
std::string alerts_of_search(const GenIndex &index, rux_engine *engine, const char *text)
{
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    query->kind = RUX_QUERY_FSEARCH;
    query->to = 100000;
    query->sort = RUX_SORT_REL;
    vterm *v = get_new_vterm_vterm_set(query->vterms, nullptr);
    set_term_vterm_word(v->word, index.corpus().word("w"));
    set_constraints_vterm(v, query->constraints);
    add_or_vterm_rux_search_query(query, v, 0, 1.0F);
    query->nb_types = 1;
    strcpy_d_string(query->query_text, text);
    EXPECT_EQ(do_search_query_rux(result, query, index.get(), engine), 1);
    d_string *out = init_d_string(100);
    if (result->alerts != nullptr)
        to_string_rux_query_alert_result(out, result->alerts);
    std::string alerts = get_buff_d_string(out);
    free_d_string(out);
    rm_rux_result(result, 0);
    rm_rux_search_query(query, 0);
    return alerts;
}

Corpus corpus()
{
    Corpus c;
    c.add_vdoc({"w"});
    return c;
}

TEST(RuxSpellingImage, AnIndexSpellsItsQueriesWithAMappedQuerySpeller)
{
    register_speller_test_kinds();
    qv_test::ScratchDir dir;
    query_speller *built = qs_image_test::english_query_speller(dir, false);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(create_mmapfile_query_speller(built, dir.at("en.sqs").c_str(), nullptr), 1);
    rm_query_speller(built, 0);
    const std::string config = dir.write("speller.cfg", "BINDATA=en.sqs\n");

    const GenIndex index{corpus(), 0};
    qv_test::ErrorRecorder errors;
    index.get()->speller = load_txt_query_speller(config.c_str());
    ASSERT_NE(index.get()->speller, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_EQ(index.get()->speller->owner, QUERY_SPELLER_MAPPED_OWNER);
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(alerts_of_search(index, engine, "activ  anglr acid"), "ALERT=SPELLING\nactor  angler acid\nEND_ALERT\n");
    EXPECT_EQ(alerts_of_search(index, engine, "activ  anglr acid"), "ALERT=SPELLING\nactor  angler acid\nEND_ALERT\n");
    EXPECT_EQ(alerts_of_search(index, engine, "active angler"), "");
    rm_rux_engine(engine, 0);
    // The index gives the speller back, and with it the mapping.
    release_query_speller_rux(index.get()->speller);
    index.get()->speller = nullptr;
}

}  // namespace
