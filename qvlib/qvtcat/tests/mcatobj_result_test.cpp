/*
 * Fills a result record by hand, without running a match, and checks what its getters report. The
 * rule-set result inside holds the hits; on top of it start_rows_mcatobj_result begins a fresh set
 * of rows, add_row_mcatobj_result appends one that names its hit, and metadata and relevancy are
 * then set by row number. set_report_mcatobj_result can afterwards choose and reorder the rows
 * that are seen. A getter thus goes from report index to row and, for rule details, from row to
 * hit, and the tests keep these three numbers apart. An index that leads nowhere has to give a
 * fixed neutral value.
 */
#include "qvtcat/mcatobj/mcatobj_result.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_result.h"

namespace {

struct ResultHolder {
    mcatobj_result *result = init_mcatobj_result();
    ~ResultHolder() { rm_mcatobj_result(result, result->owner); }
    // The rule-set result is reached through the result record and is not removed separately, so
    // the pointer is of use only while the holder lives.
    mcat_result *rules() const { return get_mcat_result_mcatobj_result(result); }
};

// What every row getter gives at one report index.
struct RowView {
    int32_t id;
    const char *name;
    const char *description;
    float relevancy;
    int32_t above;
    int32_t matches;
    int32_t terms;
    // The value for the row's first matched term, number 0.
    int32_t term_pos;
    // The original text of the row's first match, number 0.
    const char *original;
};

// The getters do not agree on the order of their arguments: some take the index first, others the
// result. All are read here in the order of RowView's fields.
RowView view(const mcatobj_result *r, int32_t i)
{
    return {get_external_catid_mcatobj_result(i, r),          get_external_stringid_mcatobj_result(i, r),
            get_external_metadata_mcatobj_result(i, r),        get_external_relevancy_mcatobj_result(i, r),
            get_is_above_relevancy_cutoff_mcatobj_result(i, r), get_nb_matches_in_rule_mcatobj_result(r, i),
            get_nb_matching_rule_terms_mcatobj_result(r, i),   get_matching_rule_term_pos_mcatobj_result(r, i, 0),
            get_original_term_mcatobj_result(r, i, 0)};
}

void expect_neutral(const mcatobj_result *r, int32_t i)
{
    SCOPED_TRACE(i);
    const RowView v = view(r, i);
    EXPECT_EQ(v.id, MCAT_NONE);
    EXPECT_EQ(v.name, nullptr);
    EXPECT_EQ(v.description, nullptr);
    EXPECT_EQ(v.relevancy, 0.0f);
    // The flag is 1, not 0, for a row that does not exist, the same as for a row without a
    // relevancy.
    EXPECT_EQ(v.above, 1);
    EXPECT_EQ(v.matches, 0);
    EXPECT_EQ(v.terms, 0);
    EXPECT_EQ(v.term_pos, -1);
    EXPECT_EQ(v.original, nullptr);
    // Starts at 9 so that a getter which returned without writing would be noticed; the two
    // offsets below do the same.
    float out = 9.0f;
    get_external_relevancy_mcatobj_result2(&out, i, r);
    EXPECT_EQ(out, 0.0f);
    int32_t start = 9, end = 9;
    get_rule_matchpos_mcatobj_result(&start, &end, i, 0, r);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

// A rule-set result of three hits (internal rules 10, 11, 12), filled as a match leaves it:
// hit h has h+1 recorded matches at offsets (100h+k, 100h+k+1), h+1 matched terms numbered
// from 50h and an original text for its first match.
void fill_rule_set_result(mcat_result *rules)
{
    rules->nb_rules = 3;
    rules->rule_ids = {10, 11, 12};
    rules->rule_weights = {0.9f, 0.6f, 0.3f};
    rules->rule_nb_matches = {1, 2, 3};
    rules->rule_positions.assign(3, {});
    rules->original_term_index.assign(3, {});
    // Term counts and term ids are indexed by internal rule number, not by hit, so 13 entries are
    // needed to reach rule 12. The positions above are indexed by hit.
    rules->rule_nb_terms.assign(13, 0);
    rules->rule_term_ids.assign(13, {});
    rules->original_terms.clear();
    for (int32_t h = 0; h < 3; h++) {
        // Positions are flat pairs of start and end: hit 2 gets 200, 201, 201, 202, 202, 203.
        for (int32_t k = 0; k <= h; k++) {
            rules->rule_positions[h].push_back(100 * h + k);
            rules->rule_positions[h].push_back(100 * h + k + 1);
        }
        rules->rule_nb_terms[10 + h] = h + 1;
        for (int32_t k = 0; k <= h; k++)
            rules->rule_term_ids[10 + h].push_back(50 * h + k);
        // Taken before the text is appended, so it is the index the new text will get: 0, 1 and 2
        // for the three hits.
        rules->original_term_index[h] = {static_cast<int32_t>(rules->original_terms.size())};
        rules->original_terms.push_back("original" + std::to_string(h));
    }
    // These two pairs, (3, 7) and (20, 24), belong to the match as a whole and not to one rule.
    rules->nb_positions = 2;
    rules->positions = {3, 7, 20, 24};
}

TEST(McatobjResult, NewResultReportsNothing)
{
    ResultHolder h;
    ASSERT_NE(h.result, nullptr);
    // The rule-set result exists from the start, so tests can fill it without a match.
    ASSERT_NE(h.rules(), nullptr);
    EXPECT_EQ(get_nb_rows_mcatobj_result(h.result), 0);
    EXPECT_EQ(get_nb_rules_mcatobj_result(h.result), 0);
    expect_neutral(h.result, 0);
    // With nothing recorded the synonym expansions read as null, but the matched phrases as an
    // empty string.
    EXPECT_EQ(get_synonym_expansions_mcatobj_result(h.result), nullptr);
    EXPECT_EQ(nb_matched_phrases_mcatobj_result(h.result), 0);
    EXPECT_STREQ(get_matched_phrases_mcatobj_result(h.result), "");
}

TEST(McatobjResult, IndexesOutsideTheRowsGiveNeutralValues)
{
    ResultHolder h;
    fill_rule_set_result(h.rules());
    start_rows_mcatobj_result(h.result);
    for (int32_t hit = 0; hit < 3; hit++) {
        const uint32_t row = add_row_mcatobj_result(h.result, 100 + hit, "name", hit);
        // Name, description and a flag of 0 are set on every row, so a value that leaked to an
        // index outside would differ from the neutral one.
        set_row_metadata_mcatobj_result(h.result, row, MCATOBJ_DESCRIPTION, "text");
        set_row_relevancy_mcatobj_result(h.result, row, 0.5f, 0);
    }
    ASSERT_EQ(get_nb_rows_mcatobj_result(h.result), 3);
    // One past the end, further past it, a negative index and the "no category" value are all
    // outside.
    for (int32_t i : {3, 4, -1, MCAT_NONE})
        expect_neutral(h.result, i);
}

// Hit 0 suppressed: row 0 stands for hit 1 and row 1 for hit 2, and the rule-level getters
// follow each row's own hit, not its report index.
TEST(McatobjResult, RowsLeftOutBeforeDoNotShiftTheRuleGetters)
{
    ResultHolder h;
    fill_rule_set_result(h.rules());
    start_rows_mcatobj_result(h.result);
    // The return value is the number of the new row, while the last argument is the hit it stands
    // for; here they differ by one.
    EXPECT_EQ(add_row_mcatobj_result(h.result, 201, "second", 1), 0u);
    EXPECT_EQ(add_row_mcatobj_result(h.result, 202, "third", 2), 1u);
    ASSERT_EQ(get_nb_rows_mcatobj_result(h.result), 2);
    for (int32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        // Row 0 stands for hit 1, which has two matches and two terms: the terms are 50 and 51, a
        // third gives -1, and match 1 lies at 101 to 102. Reading hit 0 instead would give one
        // match and term 0.
        const int32_t hit = i + 1;
        const RowView v = view(h.result, i);
        EXPECT_EQ(v.id, 201 + i);
        EXPECT_EQ(v.matches, hit + 1);
        EXPECT_EQ(v.terms, hit + 1);
        EXPECT_EQ(v.term_pos, 50 * hit);
        EXPECT_EQ(get_matching_rule_term_pos_mcatobj_result(h.result, i, hit), 50 * hit + hit);
        EXPECT_EQ(get_matching_rule_term_pos_mcatobj_result(h.result, i, hit + 1), -1);
        EXPECT_STREQ(v.original, ("original" + std::to_string(hit)).c_str());
        int32_t start = 0, end = 0;
        get_rule_matchpos_mcatobj_result(&start, &end, i, hit, h.result);
        EXPECT_EQ(start, 100 * hit + hit);
        EXPECT_EQ(end, 100 * hit + hit + 1);
    }
    EXPECT_STREQ(get_external_stringid_mcatobj_result(0, h.result), "second");
    EXPECT_STREQ(get_external_stringid_mcatobj_result(1, h.result), "third");
}

// A row without weights gets no relevancy from the match: it reads as 0.0 and above its
// cut-off rather than as whatever an earlier match left in the table.
TEST(McatobjResult, RowsWithoutRelevancyReadAsZeroAndAboveCutoff)
{
    ResultHolder h;
    start_rows_mcatobj_result(h.result);
    add_row_mcatobj_result(h.result, 1, "a", 0);
    set_row_relevancy_mcatobj_result(h.result, 0, 0.8f, 0);
    // Begins the rows anew, so the next row added is number 0 again, the one that held 0.8 and
    // flag 0 before.
    start_rows_mcatobj_result(h.result);
    add_row_mcatobj_result(h.result, 1, "a", 0);
    EXPECT_EQ(get_external_relevancy_mcatobj_result(0, h.result), 0.0f);
    EXPECT_EQ(get_is_above_relevancy_cutoff_mcatobj_result(0, h.result), 1);
    float out = 9.0f;
    get_external_relevancy_mcatobj_result2(&out, 0, h.result);
    EXPECT_EQ(out, 0.0f);
}

TEST(McatobjResult, EmptyAndAbsentMetadataAreBothNull)
{
    using Getter = const char *(*)(int32_t, const mcatobj_result *);
    // The position in this array is the metadata kind: getters[kind] must read back what was set
    // under that kind, so the order has to follow the numbering of the kinds.
    static const Getter getters[MCATOBJ_NB_METADATA] = {
        get_external_metadata_mcatobj_result,
        get_external_uniqueid_metadata_mcatobj_result,
        get_external_comments_metadata_mcatobj_result,
        get_external_related_links_metadata_mcatobj_result,
        get_external_author_metadata_mcatobj_result,
        get_external_creation_date_metadata_mcatobj_result,
        get_external_modification_date_metadata_mcatobj_result,
        get_external_rule_status_metadata_mcatobj_result,
    };
    ResultHolder h;
    start_rows_mcatobj_result(h.result);
    // Row 0 has a text of every kind; row 1 an empty text of every kind; row 2 none at all.
    for (uint32_t row = 0; row < 3; row++) {
        ASSERT_EQ(add_row_mcatobj_result(h.result, static_cast<int32_t>(row), "cat", 0), row);
        for (uint32_t kind = 0; row < 2 && kind < MCATOBJ_NB_METADATA; kind++) {
            const std::string text = row == 0 ? "kind" + std::to_string(kind) : "";
            // Storing an empty text succeeds and returns 1; that it reads as null shows only in
            // the getter.
            EXPECT_EQ(set_row_metadata_mcatobj_result(h.result, row, kind, text.c_str()), 1);
        }
    }
    // Rows 0 to 2 exist, so row 3 is refused with 0, and so is a kind one past the last.
    EXPECT_EQ(set_row_metadata_mcatobj_result(h.result, 3, 0, "x"), 0);
    EXPECT_EQ(set_row_metadata_mcatobj_result(h.result, 0, MCATOBJ_NB_METADATA, "x"), 0);
    for (uint32_t kind = 0; kind < MCATOBJ_NB_METADATA; kind++) {
        SCOPED_TRACE(kind);
        EXPECT_STREQ(getters[kind](0, h.result), ("kind" + std::to_string(kind)).c_str());
        EXPECT_EQ(getters[kind](1, h.result), nullptr);
        EXPECT_EQ(getters[kind](2, h.result), nullptr);
        EXPECT_EQ(getters[kind](3, h.result), nullptr);
    }
}

TEST(McatobjResult, ReportOrderChoosesAndOrdersTheRows)
{
    ResultHolder h;
    start_rows_mcatobj_result(h.result);
    const float relevancy[] = {0.2f, 0.9f, 0.5f};
    for (uint32_t row = 0; row < 3; row++) {
        add_row_mcatobj_result(h.result, 10 + static_cast<int32_t>(row), ("r" + std::to_string(row)).c_str(),
                               static_cast<int32_t>(row));
        // Against the limit of 0.4 the rows get the flags 0, 1 and 1.
        set_row_relevancy_mcatobj_result(h.result, row, relevancy[row], relevancy[row] >= 0.4f ? 1 : 0);
    }
    // The list holds row numbers in the order to report. Index 0 then shows row 1 with id 11, and
    // index 1 shows row 2.
    const uint32_t above[] = {1, 2};
    ASSERT_EQ(set_report_mcatobj_result(h.result, above, 2), 1);
    ASSERT_EQ(get_nb_rows_mcatobj_result(h.result), 2);
    EXPECT_EQ(get_external_catid_mcatobj_result(0, h.result), 11);
    EXPECT_STREQ(get_external_stringid_mcatobj_result(1, h.result), "r2");
    EXPECT_EQ(get_external_relevancy_mcatobj_result(0, h.result), 0.9f);
    // Row 0 still exists but is not in the report, so index 2 is outside.
    EXPECT_EQ(get_external_catid_mcatobj_result(2, h.result), MCAT_NONE);
    // A row this match did not write is refused and the report stays.
    const uint32_t stale[] = {0, 3};
    // Row 0 would be valid, but one bad entry has the whole list refused rather than cut short.
    EXPECT_EQ(set_report_mcatobj_result(h.result, stale, 2), 0);
    EXPECT_EQ(get_nb_rows_mcatobj_result(h.result), 2);
    EXPECT_EQ(get_external_catid_mcatobj_result(0, h.result), 11);
    // Every row, below the cut-off too, sorted by relevancy.
    const uint32_t all[] = {1, 2, 0};
    ASSERT_EQ(set_report_mcatobj_result(h.result, all, 3), 1);
    EXPECT_EQ(get_is_above_relevancy_cutoff_mcatobj_result(2, h.result), 0);
    EXPECT_EQ(get_external_relevancy_mcatobj_result(2, h.result), 0.2f);
}

TEST(McatobjResult, ANewMatchRewritesTheRowsPastTheFirstRoom)
{
    ResultHolder h;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        start_rows_mcatobj_result(h.result);
        // The second round is much shorter, so index 5 must be outside although the first round
        // wrote a row there.
        const int32_t n = round == 0 ? 300 : 5;
        for (int32_t row = 0; row < n; row++) {
            // A name that dies at once: the result keeps its own copy.
            const std::string name = "category-" + std::string(static_cast<size_t>(row % 40), 'x') +
                                     std::to_string(row + round);
            // Ids and names depend on the round: row 4 has id 8 in the first and 9 in the second,
            // so a row left from before would be noticed.
            add_row_mcatobj_result(h.result, row * 2 + round, name.c_str(), row);
            set_row_metadata_mcatobj_result(h.result, static_cast<uint32_t>(row), MCATOBJ_AUTHOR,
                                            ("author" + std::to_string(row)).c_str());
        }
        ASSERT_EQ(get_nb_rows_mcatobj_result(h.result), n);
        for (int32_t i = 0; i < n; i++) {
            EXPECT_EQ(get_external_catid_mcatobj_result(i, h.result), i * 2 + round);
            // One side is a std::string, so the characters are compared and not the pointers.
            EXPECT_EQ(get_external_stringid_mcatobj_result(i, h.result),
                      "category-" + std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i + round));
            EXPECT_STREQ(get_external_author_metadata_mcatobj_result(i, h.result), ("author" + std::to_string(i)).c_str());
            // Only the author was set; the description must not pick up that text.
            EXPECT_EQ(get_external_metadata_mcatobj_result(i, h.result), nullptr);
        }
        EXPECT_EQ(get_external_catid_mcatobj_result(n, h.result), MCAT_NONE);
    }
}

TEST(McatobjResult, ClearEmptiesOnlyTheRuleSetResult)
{
    ResultHolder h;
    fill_rule_set_result(h.rules());
    start_rows_mcatobj_result(h.result);
    add_row_mcatobj_result(h.result, 42, "kept", 1);
    clear_mcatobj_result(h.result);
    EXPECT_EQ(get_nb_rules_mcatobj_result(h.result), 0);
    // Row 0 points at hit 1, which no longer exists, so its rule getter gives 0 while the id and
    // name stored with the row can still be read.
    EXPECT_EQ(get_nb_matches_in_rule_mcatobj_result(h.result, 0), 0);
    EXPECT_EQ(get_nb_rows_mcatobj_result(h.result), 1);
    EXPECT_EQ(get_external_catid_mcatobj_result(0, h.result), 42);
    EXPECT_STREQ(get_external_stringid_mcatobj_result(0, h.result), "kept");
}

TEST(McatobjResult, HitGettersReadTheRuleSetResultByHit)
{
    ResultHolder h;
    fill_rule_set_result(h.rules());
    h.rules()->synonym_expansions = "car,automobile";
    h.rules()->nb_phrases = 1;
    h.rules()->phrases = "red car";
    // No rows are started in this test: the getters below take a hit number and work without any.
    EXPECT_EQ(get_nb_rules_mcatobj_result(h.result), 3);
    EXPECT_EQ(get_internal_id_mcatobj_result(h.result, 2), 12);
    // The last hit is 2, so 3 already gives "no category", and a weight of 0.0 further down.
    EXPECT_EQ(get_internal_id_mcatobj_result(h.result, 3), MCAT_NONE);
    EXPECT_EQ(get_rule_weight_mcatobj_result(h.result, 1), 0.6f);
    EXPECT_EQ(get_rule_weight_mcatobj_result(h.result, 3), 0.0f);
    EXPECT_EQ(get_rule_weight_mcatobj_result(h.result, -1), 0.0f);
    int32_t start = 9, end = 9;
    // Takes the second pair of the match-wide positions, entries 2 and 3 of the flat list.
    get_matchpos_mcatobj_result(&start, &end, 1, h.result);
    EXPECT_EQ(start, 20);
    EXPECT_EQ(end, 24);
    // start and end still hold 20 and 24 from the call before; an index past the two pairs must
    // set them to 0.
    get_matchpos_mcatobj_result(&start, &end, 5, h.result);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_STREQ(get_synonym_expansions_mcatobj_result(h.result), "car,automobile");
    EXPECT_EQ(nb_matched_phrases_mcatobj_result(h.result), 1);
    EXPECT_STREQ(get_matched_phrases_mcatobj_result(h.result), "red car");
}

// The rows of a match over several categorisers carry no hit: their rule getters give the
// out-of-range values.
TEST(McatobjResult, RowsWithoutAHitHaveNoRuleMatches)
{
    ResultHolder h;
    // Filled on purpose: with three hits on record, the neutral values below can come only from
    // the row's missing hit and not from an empty rule-set result.
    fill_rule_set_result(h.rules());
    start_rows_mcatobj_result(h.result);
    add_row_mcatobj_result(h.result, 5, "multi", MCAT_NONE);
    EXPECT_EQ(get_external_catid_mcatobj_result(0, h.result), 5);
    EXPECT_EQ(get_nb_matches_in_rule_mcatobj_result(h.result, 0), 0);
    EXPECT_EQ(get_nb_matching_rule_terms_mcatobj_result(h.result, 0), 0);
    EXPECT_EQ(get_matching_rule_term_pos_mcatobj_result(h.result, 0, 0), -1);
    EXPECT_EQ(get_original_term_mcatobj_result(h.result, 0, 0), nullptr);
}

}  // namespace
