// Side results of a result set: alerts, time cells, concept counts, and the merging of the
// parts' alerts, Boolean returns and time cells when component results are glued.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <cstring>

#include "qvix/query/accumulator.h"
#include "qvix/query/boolean_return_score.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_patch.h"
#include "qvix/query/rux_boolean_return.h"
#include "qvix/query/rux_concept_counts.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_result_side.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/rux_time_sampling.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"
#include "qvix/query/vterm.h"
#include "qvstd/d_tabs.h"
#include "qvtest/qv_test_support.h"
#include "qvix/tests/vterm_fixture.h"

namespace {

std::string alerts_text(const rux_query_alert_result *alerts)
{
    // The string starts with old text, so an exact comparison, above all with the empty string,
    // shows that the output replaces what was there and is not appended to it.
    d_string *out = strdup_d_string("stale");
    to_string_rux_query_alert_result(out, alerts);
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

TEST(QueryAlerts, ValuesGatherUnderTheirExactName)
{
    rux_query_alert_result *alerts = init_rux_query_alert_result();
    EXPECT_EQ(alerts_text(alerts), "");
    add_rux_query_alert_result(alerts, "MAPPING", "a");
    add_rux_query_alert_result(alerts, "SPELL", "colour");
    add_rux_query_alert_result(alerts, "MAPPING", "b");
    add_rux_query_alert_result(alerts, "mapping", "c");   // names are case-sensitive
    // Blocks stand in the order in which their names first came, not sorted. The second MAPPING
    // value joins the first block although SPELL was added in between.
    EXPECT_EQ(alerts_text(alerts),
              "ALERT=MAPPING\na\nb\nEND_ALERT\nALERT=SPELL\ncolour\nEND_ALERT\nALERT=mapping\nc\nEND_ALERT\n");
    // A cleared record starts its alerts afresh, former values not carried.
    clear_rux_query_alert_result(alerts);
    EXPECT_EQ(alerts_text(alerts), "");
    add_rux_query_alert_result(alerts, "SPELL", "x");
    EXPECT_EQ(alerts_text(alerts), "ALERT=SPELL\nx\nEND_ALERT\n");
    rm_rux_query_alert_result(alerts, 0);
    // Freeing a null record is allowed.
    rm_rux_query_alert_result(nullptr, 0);
}

// One date with its expected cell number and the key that the cell decodes to. Dates are written
// as yyyymmdd; keys keep the leading digits that the unit needs.
struct CellCase {
    uint32_t unit;
    uint32_t date;
    uint32_t cell;
    uint32_t key;
};

// Months and days count from 1 inside a cell number, so the year ends are the hard cases. December
// 2001 is 2001 * 12 + 12 = 24024, which divides evenly by 12 into 2002 with nothing left, yet must
// decode to 200112. January 2002 follows directly as 24025. Day 31 has the same trap with 31: 31
// October has the number that a day 0 of November would have.
const CellCase kCells[] = {
    {RUX_TIME_SAMPLING_MONTH, 20010815, 2001 * 12 + 8, 200108},
    {RUX_TIME_SAMPLING_DAY, 20010811, 2001 * 372 + 8 * 31 + 11, 20010811},
    {RUX_TIME_SAMPLING_MONTH, 20011231, 2001 * 12 + 12, 200112},
    {RUX_TIME_SAMPLING_DAY, 20011231, 2001 * 372 + 12 * 31 + 31, 20011231},
    {RUX_TIME_SAMPLING_DAY, 20011031, 2001 * 372 + 10 * 31 + 31, 20011031},
    {RUX_TIME_SAMPLING_DAY, 20020101, 2002 * 372 + 31 + 1, 20020101},
    {RUX_TIME_SAMPLING_MONTH, 20020101, 2002 * 12 + 1, 200201},
    {RUX_TIME_SAMPLING_YEAR, 20011231, 2001, 2001},
    {RUX_TIME_SAMPLING_NONE, 20011231, 0, 0},
};

// Each entry of kCells becomes a test of its own, so one wrong date does not hide the others.
class TimeCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(TimeCells, CellAndKeyOfADate)
{
    const CellCase &c = GetParam();
    EXPECT_EQ(time_cell_of_date(c.unit, c.date), c.cell);
    // Decoded from the expected cell, not from the result above, so a mistake in one direction
    // cannot cancel out a mistake in the other.
    EXPECT_EQ(time_cell_key(c.unit, c.cell), c.key);
}

INSTANTIATE_TEST_SUITE_P(Dates, TimeCells, ::testing::ValuesIn(kCells));

TEST(TimeCells, EveryDayOfAYearKeepsItsOwnKey)
{
    // Cells of consecutive days must never decode to a neighbour's key.
    static const uint32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2023 has no leap day, so the 28 for February in the table is right for it.
    for (uint32_t m = 1; m <= 12; ++m)
        for (uint32_t d = 1; d <= days[m - 1]; ++d) {
            const uint32_t date = 2023 * 10000 + m * 100 + d;
            // Unit 1 works by day and gives the whole date back; unit 2 works by month and gives
            // the date without its last two digits, as 20230131 becomes 202301.
            ASSERT_EQ(time_cell_key(1, time_cell_of_date(1, date)), date);
            ASSERT_EQ(time_cell_key(2, time_cell_of_date(2, date)), date / 100);
        }
}

// Three sample sets of the same unit are merged by state, and a set without a unit shows that
// counting is off there.
TEST(TimeCells, CountsAndMergesPartsInState1)
{
    rux_time_samples *a = init_rux_time_samples(RUX_TIME_SAMPLING_MONTH);
    rux_time_samples *b = init_rux_time_samples(RUX_TIME_SAMPLING_MONTH);
    rux_time_samples *skipped = init_rux_time_samples(RUX_TIME_SAMPLING_MONTH);
    rux_time_samples *none = init_rux_time_samples(RUX_TIME_SAMPLING_NONE);
    add_time_sample(a, 20010815);
    add_time_sample(a, 20010801);
    add_time_sample(b, 20010820);
    add_time_sample(b, 20030101);
    add_time_sample(skipped, 20050101);
    add_time_sample(none, 20010815);
    EXPECT_EQ(none->nb_cells, 0u);
    // The cell count is the highest cell used plus one: August 2001 is cell 2001 * 12 + 8. The
    // second sample falls into the same cell and does not raise it.
    EXPECT_EQ(a->nb_cells, 2001u * 12 + 9);

    // The target starts without a unit and has to take it from the parts.
    rux_time_samples *glued = init_rux_time_samples(RUX_TIME_SAMPLING_NONE);
    const rux_time_samples *parts[] = {a, skipped, b};
    // The middle part has state 0, so its sample of January 2005 must leave no trace in the counts
    // or in the size.
    const int32_t states[] = {1, 0, 1};
    EXPECT_EQ(finish_time_sampling(glued, parts, states, 3), 1);
    EXPECT_EQ(glued->unit, RUX_TIME_SAMPLING_MONTH);
    EXPECT_EQ(glued->nb_cells, 2003u * 12 + 2);
    // Two samples of August 2001 come from the first part and one from the last.
    EXPECT_EQ(get_at_dl_tab(glued->counts, 2001 * 12 + 8), 3);
    EXPECT_EQ(get_at_dl_tab(glued->counts, 2003 * 12 + 1), 1);
    // This cell lies past nb_cells, and reading it gives 0.
    EXPECT_EQ(get_at_dl_tab(glued->counts, 2005 * 12 + 1), 0);
    for (auto *s : {a, b, skipped, none, glued})
        rm_rux_time_samples(s, 0);
}

// Types: place > city > {paris, rome}; place > river; untyped words elsewhere.
struct ConceptFixture {
    qv_test::ScratchDir dir;
    rux_concept_types *types = nullptr;
    uint32_t place = 0, city = 0, river = 0;

    ConceptFixture()
    {
        // Each line of the text names a parent and its child, so city and river both become direct
        // children of place. The second path names a file that the fixture does not write.
        types = build_rux_concept_types(dir.write("concepts.txt", "place:city\nplace:river\n").c_str(),
                                        dir.at("none.alph").c_str());
        place = get_concept_type_id_rux_concept_types(types, "place");
        city = get_concept_type_id_rux_concept_types(types, "city");
        river = get_concept_type_id_rux_concept_types(types, "river");
        // Words 5 and 6 are cities, 7 a river.
        set_at_dl_tab(types->word_types, 5, static_cast<int32_t>(city));
        set_at_dl_tab(types->word_types, 6, static_cast<int32_t>(city));
        set_at_dl_tab(types->word_types, 7, static_cast<int32_t>(river));
        // One more than the highest typed word, 7. Words below it that were given no type, such as
        // 3, stay untyped.
        types->nb_words = 8;
    }
    ~ConceptFixture() { rm_rux_concept_types(types, 0); }
};

TEST(ConceptCounts, TermsCountForTheirTypeAndAskedAncestors)
{
    ConceptFixture f;
    ASSERT_NE(f.types, nullptr);
    rux_concept_counts *counts = init_rux_concept_counts();
    // Asking for place also asks for the types below it. The mask has to be set before counting,
    // because a term adds only to types that were asked for.
    EXPECT_EQ(populate_concept_type_mask(counts, f.types, f.place), 1);
    // Word 5 comes twice and 6 once, which makes 3 for city; 7 makes 1 for river; place collects
    // both, 4. Word 3 has no type and counts nowhere, not even among the terms.
    for (uint32_t word : {5u, 6u, 5u, 7u, 3u})
        count_concept_boolean_term(counts, f.types, word);
    EXPECT_EQ(shown_concept_type_count(counts, f.city), 3u);
    EXPECT_EQ(shown_concept_type_count(counts, f.river), 1u);
    EXPECT_EQ(shown_concept_type_count(counts, f.place), 4u);
    EXPECT_EQ(get_at_dl_tab(counts->term_counts, 5), 2);
    EXPECT_EQ(get_at_dl_tab(counts->term_counts, 3), 0);
    // The highest counted word, 7, plus one.
    EXPECT_EQ(counts->nb_terms, 8u);
    rm_rux_concept_counts(counts, 0);
}

TEST(ConceptCounts, OnlyTheAskedSubtreeCounts)
{
    ConceptFixture f;
    rux_concept_counts *counts = init_rux_concept_counts();
    populate_concept_type_mask(counts, f.types, f.city);
    populate_concept_type_mask(counts, f.types, 100000000);   // asks for nothing
    populate_concept_type_mask(counts, f.types, 999);         // no such type
    // Neither of the two calls above may stretch the table: it still ends right after city, the
    // one type asked for.
    EXPECT_EQ(counts->nb_types, f.city + 1);
    // A type asked for with nothing counted keeps its mark and is not shown.
    EXPECT_EQ(get_at_dl_tab(counts->type_counts, f.city), 1);
    // The stored number is the mark of 1 plus the terms counted, so the shown count is one less.
    // This lets a type that was asked for but not met be told from one never asked for, which
    // holds 0.
    EXPECT_EQ(shown_concept_type_count(counts, f.city), 0u);
    count_concept_boolean_term(counts, f.types, 7);   // a river: not asked
    count_concept_boolean_term(counts, f.types, 6);
    EXPECT_EQ(shown_concept_type_count(counts, f.city), 1u);
    EXPECT_EQ(get_at_dl_tab(counts->type_counts, f.place), 0);   // the parent was not asked
    // A term whose type was not asked for is left out of the term counts as well.
    EXPECT_EQ(get_at_dl_tab(counts->term_counts, 7), 0);
    rm_rux_concept_counts(counts, 0);
}

// Boolean return lists of parts.
rux_boolean_return *list_of(std::vector<std::pair<const char *, int32_t>> terms)
{
    // The terms keep the order given, which the merge tests depend on for ties and for the order
    // of fields. The caller frees the list.
    rux_boolean_return *list = init_rux_boolean_return();
    for (auto &t : terms)
        add_rux_boolean_return(list, t.first, t.second);
    return list;
}

using Pairs = std::vector<std::pair<std::string, int32_t>>;

// Copies terms and counts in list order, so that comparing two results also compares their
// ranking.
Pairs pairs_of(const rux_boolean_return *list)
{
    Pairs got;
    for (uint32_t i = 0; i < list->nb_terms; ++i)
        got.emplace_back(get_at_d_strings(nullptr, list->terms, i), get_at_dl_tab(list->counts, i));
    return got;
}

// The two outputs of a merge, freed when the test ends, however it ends.
struct Merged {
    rux_query_alert_result *alerts = init_rux_query_alert_result();
    rux_boolean_return *bln = init_rux_boolean_return();
    ~Merged()
    {
        rm_rux_query_alert_result(alerts, 0);
        rm_rux_boolean_return(bln, 0);
    }
};

TEST(MergeSideResults, EqualTermsAddUpAndEachFieldKeepsMaxbln)
{
    rux_boolean_return *a = list_of({{"xybt-site-a", 3}, {"xybt-site-b", 5}, {"au:x", 2}});
    rux_boolean_return *b = list_of({{"xybt-site-a", 4}, {"au:y", 9}, {"au:x", 1}});
    // A part is its state, its alerts and its Boolean return list; here both parts count and
    // neither has alerts. In the calls below, the last two arguments are the number of parts and
    // the most terms kept for a field.
    const rux_result_part parts[] = {{1, nullptr, a}, {1, nullptr, b}};
    Merged m;
    // The sums are 3 + 4 = 7 for xybt-site-a, 5 for xybt-site-b, 2 + 1 = 3 for au:x and 9 for
    // au:y. With one term kept for each field, site-b and au:x drop out. The cut has to come after
    // adding up: cut by part, site-b with 5 would have beaten site-a with 3 in the first list.
    EXPECT_EQ(merge_query_alerts(m.alerts, m.bln, parts, 2, 1), 1);
    // Fields by first appearance: site 0, au 1; later fields first.
    EXPECT_EQ(pairs_of(m.bln), (Pairs{{"au:y", 9}, {"xybt-site-a", 7}}));
    // Merging again into the same outputs starts afresh: xybt-site-a is 7 again, not 14.
    EXPECT_EQ(merge_query_alerts(m.alerts, m.bln, parts, 2, 10), 1);
    EXPECT_EQ(pairs_of(m.bln), (Pairs{{"au:y", 9}, {"au:x", 3}, {"xybt-site-a", 7}, {"xybt-site-b", 5}}));
    rm_rux_boolean_return(a, 0);
    rm_rux_boolean_return(b, 0);
}

TEST(MergeSideResults, EqualCountsPutTheLaterTermFirst)
{
    rux_boolean_return *a = list_of({{"f:one", 2}, {"f:two", 2}});
    rux_boolean_return *b = list_of({{"f:three", 2}});
    const rux_result_part parts[] = {{1, nullptr, a}, {1, nullptr, b}};
    Merged m;
    // All three terms stand at 2, so the order of appearance decides, last one first. The limit of
    // 2 then drops f:one, the earliest.
    merge_query_alerts(m.alerts, m.bln, parts, 2, 2);
    EXPECT_EQ(pairs_of(m.bln), (Pairs{{"f:three", 2}, {"f:two", 2}}));
    rm_rux_boolean_return(a, 0);
    rm_rux_boolean_return(b, 0);
}

TEST(MergeSideResults, OnePartWithTermsKeepsMergeOrderUncut)
{
    rux_boolean_return *a = list_of({{"f:one", 1}, {"f:two", 5}, {"f:three", 2}});
    rux_boolean_return *empty = list_of({});
    rux_boolean_return *skipped = list_of({{"f:two", 100}});
    const rux_result_part parts[] = {{1, nullptr, a}, {1, nullptr, empty}, {0, nullptr, skipped}};
    Merged m;
    // Just one counted part has terms, so its list is taken over as it is: f:one with 1 stays
    // ahead of f:two with 5, and the limit of 1 cuts nothing. The third part has state 0, so its
    // 100 is not added to f:two.
    merge_query_alerts(m.alerts, m.bln, parts, 3, 1);
    EXPECT_EQ(pairs_of(m.bln), (Pairs{{"f:one", 1}, {"f:two", 5}, {"f:three", 2}}));
    for (auto *l : {a, empty, skipped})
        rm_rux_boolean_return(l, 0);
}

TEST(MergeSideResults, OnlyTheFirstMappingAlertIsCarried)
{
    rux_query_alert_result *first = init_rux_query_alert_result();
    rux_query_alert_result *second = init_rux_query_alert_result();
    rux_query_alert_result *skipped = init_rux_query_alert_result();
    add_rux_query_alert_result(skipped, "MAPPING", "z");
    add_rux_query_alert_result(first, "SPELL", "s");
    add_rux_query_alert_result(first, "MAPPING", "a");
    add_rux_query_alert_result(first, "MAPPING", "b");
    add_rux_query_alert_result(second, "MAPPING", "c");
    // State 2 keeps a part out just as 0 does; only the parts in state 1 take part. The skipped
    // one is put first so that its value would win if states were ignored.
    const rux_result_part parts[] = {{2, skipped, nullptr}, {1, first, nullptr}, {1, second, nullptr}};
    Merged m;
    // An alert already in the output must be gone after the merge.
    add_rux_query_alert_result(m.alerts, "OLD", "o");
    EXPECT_EQ(merge_query_alerts(m.alerts, m.bln, parts, 3, 5), 1);
    // The first counted part that has a MAPPING alert gives all its values. The SPELL alert beside
    // it and the MAPPING value of the next part are dropped.
    EXPECT_EQ(alerts_text(m.alerts), "ALERT=MAPPING\na\nb\nEND_ALERT\n");
    EXPECT_EQ(m.bln->nb_terms, 0u);
    for (auto *r : {first, second, skipped})
        rm_rux_query_alert_result(r, 0);
}


// The same side results through a search query, a result set and its glued parts.
struct ResultSide {
    rux_search_query *query = init_rux_search_query();
    rux *index = init_rux();
    rux_result *result = init_rux_result();
    rux_result *parts[2] = {init_rux_result(), init_rux_result()};

    // Builds the smallest index that can answer for dates: one date for each virtual document, and
    // none at all by default.
    explicit ResultSide(const std::vector<uint32_t> &dates = {})
    {
        index->docs = init_rux_docs();
        index->docs->nb_vdocs = static_cast<uint32_t>(dates.size());
        // The 8 extra bytes keep the allocation from being empty when there are no dates. The copy
        // is skipped then, because data() of an empty vector may be null.
        auto *column = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * dates.size() + 8));
        if (!dates.empty())
            std::memcpy(column, dates.data(), sizeof(uint32_t) * dates.size());
        index->docs->dates = column;
    }
    ~ResultSide()
    {
        // The parts are freed here and not at the glue, since the finishing calls of the tests
        // come after it.
        for (rux_result *r : {result, parts[0], parts[1]})
            rm_rux_result(r, 0);
        rm_rux(index, 0);
        rm_rux_search_query(query, 0);
    }
    // Parts as a component search leaves them: filled, then glued.
    void glue()
    {
        // A part counts only in state 1, so the state is set for both before they are glued. Tests
        // must fill the parts first.
        for (rux_result *part : parts)
            part->state = 1;
        glue_rux_result(result, parts, 2);
    }
};

void set_blnrtns(rux_result *result, const std::vector<std::pair<const char *, int32_t>> &terms)
{
    // A list laid over the result's own tables: added terms go straight into them, so nothing is
    // copied and nothing may be freed here. The number of terms is held by value, though, and has
    // to be written back at the end, or the result would not know of the new terms.
    rux_boolean_return list{result->nb_blnrtns, result->blnrtn, result->blnrtn_count};
    for (auto &t : terms)
        add_rux_boolean_return(&list, t.first, t.second);
    result->nb_blnrtns = list.nb_terms;
}

// Documents 0 and 2 fall in August 2001 and document 1 in December. The first part counts 0 and 1,
// the second counts 2, so August gets 2 and December 1 after the glue.
TEST(ResultSide, TimeCellsOfDocumentsAddUpOverGluedParts)
{
    ResultSide s({20010815, 20011231, 20010801});
    for (uint32_t v : {0u, 1u})
        EXPECT_EQ(add_time_sample_rux_result(s.parts[0], v, s.index), 1);
    add_time_sample_rux_result(s.parts[1], 2, s.index);
    s.parts[1]->time_sampling_unit = 0;   // a part without time sampling counts nothing
    add_time_sample_rux_result(s.parts[1], 1, s.index);
    // The unit is put back because the merge has to see this part as one that samples by month.
    // Had document 1 been counted while the unit was 0, December would hold 2.
    s.parts[1]->time_sampling_unit = RUX_TIME_SAMPLING_MONTH;
    s.glue();
    // Cleared to show that finishing takes the unit from the parts and not from what the result
    // held.
    s.result->time_sampling_unit = 0;
    EXPECT_EQ(finish_time_sampling_rux_result(s.result), 1);
    EXPECT_EQ(s.result->time_sampling_unit, RUX_TIME_SAMPLING_MONTH);
    // December 2001 is the highest cell, 2001 * 12 + 12, and the size is one more.
    EXPECT_EQ(s.result->nb_time_samples, 2001u * 12 + 13);
    EXPECT_EQ(get_at_dl_tab(s.result->time_samples, 2001 * 12 + 8), 2);
    EXPECT_EQ(get_at_dl_tab(s.result->time_samples, 2001 * 12 + 12), 1);
}

TEST(ResultSide, ConceptCountsLiveInTheResultSet)
{
    ConceptFixture f;
    ResultSide s;
    EXPECT_EQ(populate_concept_type_mask_rux_result(s.result, f.types, f.place), 1);
    for (uint32_t word : {5u, 7u, 5u})
        count_concept_boolean_term_rux_result(s.result, f.types, word);
    // Counts one for the type itself, with no word behind it, and for its ancestor place too. City
    // then has 2 from word 5 plus 1, and place has those 3 plus 1 from the river. The stored
    // values below carry the mark of 1 on top.
    count_concept_type_rux_result(s.result, f.types, f.city);
    EXPECT_EQ(s.result->nb_concept_types, std::max({f.place, f.city, f.river}) + 1);
    EXPECT_EQ(s.result->nb_concept_terms, 8u);
    EXPECT_EQ(get_at_dl_tab(s.result->concept_term_counts, 5), 2);
    EXPECT_EQ(get_at_dl_tab(s.result->concept_type_counts, f.city), 1 + 3);
    EXPECT_EQ(get_at_dl_tab(s.result->concept_type_counts, f.place), 1 + 4);
    // Cleared for the next query, nothing stays asked.
    clear_rux_result(s.result);
    // Clearing drops the mask as well as the counts, so the same word that counted before now adds
    // nothing. A new query has to set its mask again.
    count_concept_boolean_term_rux_result(s.result, f.types, 5);
    EXPECT_EQ(s.result->nb_concept_terms, 0u);
}

TEST(ResultSide, GluedPartsMergeAlertsAndBooleanReturnsByTheQuerysMaxbln)
{
    ResultSide s;
    s.query->maxbln = 1;
    for (rux_result *part : s.parts)
        part->alerts = init_rux_query_alert_result();
    add_rux_query_alert_result(s.parts[0]->alerts, "MAPPING", "a");
    add_rux_query_alert_result(s.parts[1]->alerts, "MAPPING", "b");
    set_blnrtns(s.parts[0], {{"xybt-site-a", 3}, {"au:x", 2}});
    set_blnrtns(s.parts[1], {{"xybt-site-a", 4}, {"xybt-site-b", 5}});
    s.glue();
    // Gluing alone merges no alerts; they come into being in the finishing step, which needs the
    // query for its limit.
    EXPECT_EQ(s.result->alerts, nullptr);
    EXPECT_EQ(finish_query_alert_rux_result(s.result, s.query, s.index, nullptr), 1);
    EXPECT_EQ(alerts_text(s.result->alerts), "ALERT=MAPPING\na\nEND_ALERT\n");
    // One term for each of the two fields: xybt-site-a with 3 + 4 = 7 beats xybt-site-b with 5,
    // and au:x stands alone in its field. The site field appeared first and so comes last.
    ASSERT_EQ(get_nb_blnrtns_rux_result(s.result), 2u);
    EXPECT_STREQ(get_blnrtn_rux_result(s.result, 0), "au:x");
    EXPECT_EQ(get_blnrtn_count_rux_result(s.result, 0), 2u);
    EXPECT_STREQ(get_blnrtn_rux_result(s.result, 1), "xybt-site-a");
    EXPECT_EQ(get_blnrtn_count_rux_result(s.result, 1), 7u);
    // The result owns its alerts: a cleared result keeps none for the next query, and
    // freeing it frees them (the leak checker watches).
    clear_rux_result(s.result);
    EXPECT_EQ(alerts_text(s.result->alerts), "");
}

std::string text_of(const d_string *s)
{
    return get_buff_d_string(s);
}

TEST(ResultSide, GlobalInformationTravelsInTheQuerysRequest)
{
    ResultSide s;
    strcpy_d_string(s.query->request, "_FSEARCH QUERY=\"x y\" INDEX_PREFIX=\"/old\"");
    rux_global_info_result *info = init_rux_global_info_result();
    set_nb_docs_rux_global_info_result(info, 7);
    // The value comes before its position: 11 is the frequency of term 0 and 22 that of term 1.
    set_ft_rux_global_info_result(info, 11, 0);
    set_ft_rux_global_info_result(info, 22, 1);
    ASSERT_EQ(update_global_information_rux_search_query(s.query, info), 1);
    // The new fields go in at the first blank, right behind the command word, and the rest of the
    // request is kept as it was.
    EXPECT_EQ(text_of(s.query->request),
              "_FSEARCH GLOBAL_NB_DOCS=7 GLOBAL_FT=\"11,22\" QUERY=\"x y\" INDEX_PREFIX=\"/old\"");
    d_string *out = strdup_d_string("stale");
    global_information_to_string_rux_search_query(out, s.query);
    EXPECT_EQ(text_of(out), "NB_GLOBAL_DOCS=7\nNB_ORS=2\n11\n22\n");
    ASSERT_EQ(set_index_path_rux_search_query(s.query, "/part1"), 1);
    // The old path is replaced in place, so the request still has one INDEX_PREFIX; the global
    // fields before it are untouched.
    EXPECT_EQ(text_of(s.query->request),
              "_FSEARCH GLOBAL_NB_DOCS=7 GLOBAL_FT=\"11,22\" QUERY=\"x y\" INDEX_PREFIX=\"/part1\"");

    // A request without a blank is refused and kept.
    strcpy_d_string(s.query->request, "_FSEARCH");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_index_path_rux_search_query(s.query, "/p"), 0);
    EXPECT_EQ(update_global_information_rux_search_query(s.query, info), 0);
    // Each of the two refused calls raises one error, so the entry at 1 belongs to the second
    // call.
    ASSERT_EQ(errors.raised().size(), 2u);
    EXPECT_EQ(errors.raised()[1].text, "query structure malformated\n");
    EXPECT_EQ(text_of(s.query->request), "_FSEARCH");
    free_d_string(out);
    rm_rux_global_info_result(info, 0);
}

// ---- Boolean return and global information over a loaded index ----

// Four virtual documents of one document each; Boolean terms per virtual document, their
// standard forms in the word table with the document frequencies given.
class BooleanReturnIndex {
public:
    // The flag chooses between a loaded index and one with a live builder. The Boolean terms and
    // their stbt forms are passed as extra words, so that id() finds them although the documents
    // hold nothing but "w".
    explicit BooleanReturnIndex(bool builder)
        : index_({{1, {{"w"}}}, {2, {{"w"}}}, {3, {{"w"}}}, {4, {{"w"}}}}, 0, builder,
                 {"xybt-author-ann", "xybt-author-bob", "xybt-year-2001", "xybt-year-2002", "xybt-other-x",
                  "stbt-author-ann", "stbt-author-bob"})
    {
        set_bools({{"xybt-author-ann", "xybt-author-bob", "xybt-year-2001"},
                   {"xybt-author-ann", "xybt-year-2001"},
                   {"xybt-author-bob", "xybt-year-2002", "xybt-other-x"},
                   {"xybt-author-ann"}});
        // The frequencies are set on the stbt forms, while the documents carry the xybt forms;
        // ranking by frequency has to go from one to the other.
        set_df("stbt-author-ann", 4);
        set_df("stbt-author-bob", 1);
    }
    rux *get() { return index_.get(); }
    uint32_t id(const char *word) { return index_.id(word); }
    void set_df(const char *word, uint32_t df)
    {
        rux *index = index_.get();
        // With a live builder the frequencies are in its table, otherwise in the index's own.
        // Writing to the wrong one would leave the tests' numbers unseen.
        uint32_t *table = index->builder != nullptr ? index->builder->term_df : index->term_df;
        table[id(word)] = df;
    }

private:
    void set_bools(const std::vector<std::vector<std::string>> &per_vdoc)
    {
        rux_docs *docs = index_.docs();
        std::vector<uint32_t> starts, ids;
        for (const auto &terms : per_vdoc) {
            // Each start is the number of ids stored so far. The lists here have 3, 2, 3 and 1
            // terms, so the starts are 0, 3, 5 and 8; the last list ends at nb_bool, 9.
            starts.push_back(static_cast<uint32_t>(ids.size()));
            std::vector<uint32_t> sorted;
            for (const std::string &t : terms)
                sorted.push_back(id(t.c_str()));
            // The ids of one virtual document are stored in rising order, whatever order the words
            // were given in.
            std::sort(sorted.begin(), sorted.end());
            ids.insert(ids.end(), sorted.begin(), sorted.end());
        }
        // The arrays the index came with are released before their replacements go in, which are
        // heap copies because the vectors end with this function.
        qv_free(docs->bool_starts);
        qv_free(docs->bool_ids);
        docs->bool_starts = vterm_test::heap_copy(starts);
        docs->bool_ids = vterm_test::heap_copy(ids);
        docs->nb_bool = static_cast<uint32_t>(ids.size());
    }
    vterm_test::TestIndex index_;
};

struct BooleanReturnRun {
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    accumulator *acc = init_accumulator(4, 1);
    ~BooleanReturnRun()
    {
        rm_accumulator(acc, 0);
        rm_rux_result(result, 0);
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
    }
    void ask(const char *prefix, int32_t blnsort)
    {
        // A prefix and its measure belong together by position, so the two counters must move in
        // step. Measure 1 ranks by frequency, 0 by raw count.
        set_at_d_strings(query->blnrtn, query->nb_blnrtn++, prefix);
        set_at_dl_tab(query->blnsort, query->nb_blnsort++, blnsort);
    }
    // Virtual documents 0, 1 and 2 found, 6 hits estimated: counts are scaled by 2.
    void accumulate()
    {
        // The scores rise with the number, 1, 2 and 3, so an order by relevance would differ from
        // the order of arrival.
        for (uint32_t v : {0u, 1u, 2u})
            append_accumulator(acc, v, 1, QV_NONE, nullptr, 1.0f + static_cast<float>(v));
        acc->count = acc->cursor;
        // 6 estimated hits over 3 accumulated documents give the factor 2.
        result->nb_doc = 6;
    }
    std::vector<std::pair<std::string, uint32_t>> list() const
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (uint32_t i = 0; i < get_nb_blnrtns_rux_result(result); i++)
            out.emplace_back(get_blnrtn_rux_result(result, i), get_blnrtn_count_rux_result(result, i));
        return out;
    }
};

using TermCounts = std::vector<std::pair<std::string, uint32_t>>;

// Authors by N x c / df (bob: 4 x 2 / 1 = 8, ann: 4 x 2 / 4 = 2), years by raw count, each
// times 2 hits per accumulated document; "xybt-other-x" has no prefix and v3 was not found.
TEST(ResultBooleanReturn, EachPrefixRanksItsTermsByItsMeasureUpToMaxbln)
{
    struct Case {
        int32_t maxbln;
        TermCounts expected;
    };
    // Bob is in v0 and v2, ann in v0 and v1, so both have a raw count of 2 and the frequencies
    // alone put bob ahead. For the years, 2001 is found twice and 2002 once, doubled to 4 and 2.
    // The limit holds for each prefix, so 1 still leaves two terms, and the prefixes keep the
    // order in which they were asked.
    const Case cases[] = {
        {5, {{"xybt-author-bob", 16}, {"xybt-author-ann", 4}, {"xybt-year-2001", 4}, {"xybt-year-2002", 2}}},
        {1, {{"xybt-author-bob", 16}, {"xybt-year-2001", 4}}},
        {0, {}},
    };
    BooleanReturnIndex index(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxbln);
        // A new run for each case, because prefixes and results gather in it; the index is shared
        // by all cases.
        BooleanReturnRun run;
        run.ask("xybt-author-", 1);
        run.ask("xybt-year-", 0);
        run.query->maxbln = c.maxbln;
        run.accumulate();
        ASSERT_EQ(compute_boolean_return_rux_search_query(run.result, run.acc, run.query, index.get(), run.engine), 1);
        EXPECT_EQ(run.list(), c.expected);
    }
}

TEST(ResultBooleanReturn, TheCollectingStepComputesItFirst)
{
    BooleanReturnIndex index(false);
    BooleanReturnRun run;
    run.ask("xybt-year-", 0);
    run.query->maxbln = 5;
    run.query->sort = RUX_SORT_REL;
    run.accumulate();
    // No separate call for the Boolean return is made here: collecting the results computes it
    // along the way.
    flush_from_accumulator_rux_result(run.result, run.acc, run.query, index.get(), run.engine);
    EXPECT_EQ(run.result->state, 1);
    EXPECT_EQ(run.list(), (TermCounts{{"xybt-year-2001", 4}, {"xybt-year-2002", 2}}));
    // Without BLNRTN values there is none.
    BooleanReturnRun plain;
    plain.accumulate();
    flush_from_accumulator_rux_result(plain.result, plain.acc, plain.query, index.get(), plain.engine);
    EXPECT_EQ(plain.list(), TermCounts{});
}

TEST(ResultBooleanReturn, ThePatchedListsAreCounted)
{
    BooleanReturnIndex index(false);
    rux_patch *patch = init_rux_patch();
    // v1 gains bob; ann is replaced everywhere by the patch and so left out of stored lists.
    set_at_dl_tab(patch->bool_lists, 1, static_cast<int32_t>(index.id("xybt-author-bob")));
    set_at_dl_tab(patch->bool_lists, 2, static_cast<int32_t>(QV_NONE));
    patch->nb_bool_lists = 3;
    // The list of v1 starts at position 1 and runs to QV_NONE at 2. The start of v0 stays 0 and
    // adds no term, and v2 lies past nb_vdoc_starts, so it has no patched list either.
    set_at_dl_tab(patch->vdoc_starts, 1, 1);
    patch->nb_vdoc_starts = 2;
    // One state for each word id, zeroed so that just the word set below is taken out of the
    // stored lists.
    patch->term_states = static_cast<unsigned char *>(qv_alloc0(64));
    patch->nb_term_states = 64;
    patch->term_states[index.id("xybt-author-ann")] = 1;
    index.get()->patch = patch;
    BooleanReturnRun run;
    run.ask("xybt-author-", 0);
    run.query->maxbln = 5;
    run.accumulate();
    ASSERT_EQ(compute_boolean_return_rux_search_query(run.result, run.acc, run.query, index.get(), run.engine), 1);
    // Bob is stored for v0 and v2 and patched into v1: 3 documents, doubled to 6. Ann is absent
    // altogether, not listed with 0.
    EXPECT_EQ(run.list(), (TermCounts{{"xybt-author-bob", 6}}));
}

TEST(ResultBooleanReturn, ALiveBuilderWithoutTheStandardFormScoresZero)
{
    BooleanReturnIndex index(true);
    // A frequency of 0 must not be divided by: the term stays in the list with a score of 0,
    // behind bob.
    index.set_df("stbt-author-ann", 0);   // the builder has not seen it
    BooleanReturnRun run;
    run.ask("xybt-author-", 1);
    run.query->maxbln = 5;
    run.accumulate();
    ASSERT_EQ(compute_boolean_return_rux_search_query(run.result, run.acc, run.query, index.get(), run.engine), 1);
    EXPECT_EQ(run.list(), (TermCounts{{"xybt-author-bob", 16}, {"xybt-author-ann", 0}}));

    boolean_term_counts stats{};
    stats.scaled_count = 4;
    stats.estimated_hits = 6;
    // The measure taken alone, for a count of 2 under measure 1. Bob gives 4 x 2 / 1 = 8, worked
    // out from the count passed in and not from the scaled count of 4; the doubling to 16 in the
    // list above is not part of it.
    EXPECT_EQ(boolean_term_count_to_relevancy(index.id("xybt-author-ann"), 2, 1, &stats, index.get(), run.query,
                                              run.engine),
              0u);
    EXPECT_EQ(boolean_term_count_to_relevancy(index.id("xybt-author-bob"), 2, 1, &stats, index.get(), run.query,
                                              run.engine),
              8u);
    // The call also leaves the number of documents and the term's frequency in the stats, here
    // from the last call, bob's.
    EXPECT_EQ(stats.nb_docs, 4u);
    EXPECT_EQ(stats.df, 1u);
}

TEST(ResultBooleanReturn, ConceptTermsOfTheFoundDocumentsCountWithoutAnyPrefix)
{
    ConceptFixture f;
    ASSERT_NE(f.types, nullptr);
    BooleanReturnIndex index(false);
    const uint32_t other = index.id("xybt-other-x"), year = index.id("xybt-year-2001");
    // The fixture typed words 5 to 7, which may be quite different words in this index, so the
    // table is emptied before its ids are typed.
    clear_dl_tab(f.types->word_types);
    set_at_dl_tab(f.types->word_types, other, static_cast<int32_t>(f.city));
    set_at_dl_tab(f.types->word_types, year, static_cast<int32_t>(f.river));
    f.types->nb_words = std::max(other, year) + 1;
    for (bool with_types : {false, true}) {
        SCOPED_TRACE(with_types);
        // The index only borrows the types. The mask is set from the fixture in both rounds, so
        // the rounds differ just in whether the index can tell a word's type.
        index.get()->concept_types = with_types ? f.types : nullptr;
        BooleanReturnRun run;
        run.query->concept_return = f.place;
        ASSERT_EQ(populate_concept_type_mask_rux_result(run.result, f.types, f.place), 1);
        run.accumulate();
        flush_from_accumulator_rux_result(run.result, run.acc, run.query, index.get(), run.engine);
        // No prefix was asked for, so the list stays empty even when the concept counts are filled
        // by the same step.
        EXPECT_EQ(run.list(), TermCounts{});
        // v2 holds the city term, v0 and v1 the river term; v3 was not found.
        EXPECT_EQ(get_at_dl_tab(run.result->concept_term_counts, other), with_types ? 1 : 0);
        EXPECT_EQ(get_at_dl_tab(run.result->concept_term_counts, year), with_types ? 2 : 0);
        // With types, place holds its mark of 1 plus one city term and two river terms. Without
        // them the mark is all there is.
        EXPECT_EQ(get_at_dl_tab(run.result->concept_type_counts, f.place), with_types ? 1 + 3 : 1);
    }
    // Taken off before the end of the test, where the index is destroyed ahead of the fixture, so
    // that the fixture alone frees the types.
    index.get()->concept_types = nullptr;   // the fixture's
}

// An index still building answers from its live builder's document table.
TEST(ResultBooleanReturn, ALiveBuilderGivesUrlsDatesAndTimeCellsToo)
{
    for (bool builder : {false, true}) {
        SCOPED_TRACE(builder);
        vterm_test::TestIndex index({{20010815, {{"w"}}}, {20020101, {{"w"}}}, {20000301, {{"w"}}}}, 0, builder);
        BooleanReturnRun run;
        run.accumulate();
        run.query->sort = RUX_SORT_NEWEST;
        flush_from_accumulator_rux_result(run.result, run.acc, run.query, index.get(), run.engine);
        ASSERT_EQ(run.result->nb_doc_returned, 3u);
        // Newest first puts document 1 ahead of 0 and 2. By score it would be 2, 1, 0, so the
        // order shows that the dates were found in both kinds of index.
        const char *urls[] = {"u1", "u0", "u2"};
        const uint32_t dates[] = {20020101, 20010815, 20000301};
        for (uint32_t r = 0; r < 3; r++) {
            EXPECT_STREQ(get_url_rux_result(run.result, r), urls[r]);
            EXPECT_EQ(get_date_rux_result(run.result, r), dates[r]);
        }
        // Document 0 is dated 15 August 2001, so its cell is 2001 * 12 + 8.
        ASSERT_EQ(add_time_sample_rux_result(run.result, 0, index.get()), 1);
        EXPECT_EQ(get_at_dl_tab(run.result->time_samples, 2001 * 12 + 8), 1);
    }
}

TEST(ResultGlobalInformation, FrequencyOfEveryTermInTermOrderAndTheDocuments)
{
    // The first entry holds two documents, which makes four documents in three virtual ones.
    // Frequencies and the total go by documents: "cats" is in 3, "fish" in 1 and "dogs" in 2.
    vterm_test::TestIndex index({{1, {{"cats dogs"}, {"cats"}}}, {2, {{"dogs fish"}}}, {3, {{"cats"}}}});
    BooleanReturnRun run;
    // Asked in an order that is neither alphabetical nor by frequency, so the result has to follow
    // the query's terms.
    for (const char *word : {"cats", "fish", "dogs"}) {
        vterm *v = get_new_vterm_vterm_set(run.query->vterms, index.router());
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(parse_vterm(v, word, VTERM_WORD, run.query, index.router(), run.engine), 1);
        ASSERT_EQ(add_or_vterm_rux_search_query(run.query, v, 0, 1.0f), 1);
    }
    rux_global_info_result *info = init_rux_global_info_result();
    ASSERT_EQ(do_global_information_request_search_query_rux(info, run.query, index.get(), run.engine), 1);
    EXPECT_EQ(info->nb_docs, 4);
    ASSERT_EQ(info->nb_ft, 3u);
    EXPECT_EQ(get_at_dl_tab(info->ft, 0), 3);
    EXPECT_EQ(get_at_dl_tab(info->ft, 1), 1);
    EXPECT_EQ(get_at_dl_tab(info->ft, 2), 2);

    // A set of indexes answers through its components: refused, info left as it was.
    index.get()->kind = RUX_SET;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(do_global_information_request_search_query_rux(info, run.query, index.get(), run.engine), 0);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "global information needs a single index");
    // The record from the earlier, successful call is still whole after the refusal.
    EXPECT_EQ(info->nb_docs, 4);
    index.get()->kind = RUX_LOCAL;
    rm_rux_global_info_result(info, 0);
}

}   // namespace
