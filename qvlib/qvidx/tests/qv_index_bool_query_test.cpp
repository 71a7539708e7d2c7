// The Boolean query record: a new query is empty; groups get their cursors at each term's
// list start; clearing keeps the set list and the attached fielded query while releasing
// the groups; the ranking-term order by global document frequency, with and without an aux
// index, cursors moving with their term; the record's release paths; the term result.
#include "qvidx/qv_index/qv_index_bool_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace bool_query_test {

struct Built : qvidx_test::mem_built_index {
    using mem_built_index::mem_built_index;
};

// "rare" in 1 document, "mid" in 2, "common" in 3.
const std::vector<std::string> main_texts = {"common mid rare", "common mid", "common"};

std::vector<uint32_t> group(const internal_bool_query *q, uint32_t g)
{
    return {q->group_terms[g], q->group_terms[g] + q->group_sizes[g]};
}

TEST(BoolQueryRecord, NewQueryIsEmpty)
{
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->group_count, 0u);
    EXPECT_EQ(q->group_sizes, nullptr);
    EXPECT_EQ(q->group_terms, nullptr);
    EXPECT_EQ(q->nb_doc_types, 0u);
    EXPECT_EQ(q->nb_required_sets, 0u);
    EXPECT_EQ(q->text_set, 0);
    EXPECT_EQ(last_c_d_string(q->text), 0u);
    EXPECT_GE(q->text->capacity, 1000u);
    EXPECT_EQ(q->fsearch, nullptr);
    ASSERT_EQ(set_text_internal_bool_query(q, "cat and dog"), 1);
    EXPECT_STREQ(get_buff_d_string(q->text), "cat and dog");
    EXPECT_EQ(q->text_set, 1);
    EXPECT_EQ(set_text_internal_bool_query(q, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(q->text), "");
    // Groups with nothing in them sort and clear without complaint.
    EXPECT_EQ(sort_ranking_terms_internal_bool_query(q, nullptr, nullptr, nullptr), 1);
    clear_pos_bool_query(q, nullptr);
    rm_internal_bool_query(q);
    rm_internal_bool_query(nullptr);
    free_internal_bool_query(nullptr);
}

TEST(BoolQueryRecord, BooleanGroupCursorsStartAtTheList)
{
    Built b(main_texts);
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_EQ(set_group_count_internal_bool_query(q, 2), 1);
    const uint32_t ranking[] = {b.word("common")};
    const uint32_t boolean[] = {b.word("mid"), b.word("rare")};
    ASSERT_EQ(set_group_internal_bool_query(q, 0, ranking, 1, b.index), 1);
    ASSERT_EQ(set_group_internal_bool_query(q, 1, boolean, 2, b.index), 1);
    EXPECT_EQ(set_group_internal_bool_query(q, 3, boolean, 2, b.index), 0);   // past the groups
    for (uint32_t i = 0; i < 2; i++) {
        const int32_t start = get_at_dl_tab(b.index->tdpos, boolean[i]);
        EXPECT_EQ(q->pos_offset[1][i], start);
        EXPECT_EQ(q->pos_start[1][i], start);
        EXPECT_EQ(q->pos_consumed[1][i], 0);
        EXPECT_EQ(q->pos_last_doc[1][i], 0);
        EXPECT_EQ(q->pos_aux_consumed[1][i], 0);
        EXPECT_EQ(q->pos_aux_offset[1][i], 0);
    }
    EXPECT_EQ(q->group_sizes[2], 0u);   // never filled: no terms
    // Refilling a group replaces it.
    ASSERT_EQ(set_group_internal_bool_query(q, 1, boolean + 1, 1, b.index), 1);
    EXPECT_EQ(group(q, 1), std::vector<uint32_t>{boolean[1]});
    rm_internal_bool_query(q);
}

// The fielded preprocessing makes the term lists of its sub-queries itself, without cursor
// tables; such a group can still be refilled, and gets its cursors then.
TEST(BoolQueryRecord, GroupRefilledWhenOnlyTermListsWereMade)
{
    Built b(main_texts);
    internal_bool_query *q = init_internal_bool_query();
    q->group_count = 1;
    q->group_terms = static_cast<uint32_t **>(qv_alloc0(2 * sizeof(uint32_t *)));
    ASSERT_NE(q->group_terms, nullptr);
    q->group_sizes = static_cast<uint32_t *>(qv_alloc0(2 * sizeof(uint32_t)));
    ASSERT_NE(q->group_sizes, nullptr);
    q->group_terms[0] = static_cast<uint32_t *>(qv_alloc0(2 * sizeof(uint32_t)));   // one spare
    ASSERT_NE(q->group_terms[0], nullptr);
    q->group_terms[0][0] = b.word("common");
    q->group_sizes[0] = 1;
    const uint32_t boolean[] = {b.word("rare")};
    ASSERT_EQ(set_group_internal_bool_query(q, 1, boolean, 1, b.index), 1);
    EXPECT_EQ(group(q, 1), std::vector<uint32_t>{boolean[0]});
    EXPECT_EQ(q->pos_offset[1][0], get_at_dl_tab(b.index->tdpos, boolean[0]));
    EXPECT_EQ(q->pos_start[1][0], get_at_dl_tab(b.index->tdpos, boolean[0]));
    EXPECT_EQ(group(q, 0), std::vector<uint32_t>{b.word("common")});
    rm_internal_bool_query(q);
}

TEST(BoolQueryRecord, ClearKeepsSetListAndFieldedQuery)
{
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_EQ(set_group_count_internal_bool_query(q, 1), 1);
    const uint32_t terms[] = {4, 5};
    ASSERT_EQ(set_group_internal_bool_query(q, 1, terms, 2, nullptr), 1);
    q->doc_types = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t)));
    ASSERT_NE(q->doc_types, nullptr);
    q->nb_doc_types = 1;
    set_at_dl_tab(q->required_sets, 0, 7);
    q->nb_required_sets = 1;
    q->searchable_bool = 1;
    q->all_terms = 1;
    set_text_internal_bool_query(q, "x");
    fsearch_query *f = init_fsearch_query();
    q->fsearch = f;

    clear_internal_bool_query(q);
    EXPECT_EQ(q->group_count, 0u);
    EXPECT_EQ(q->group_terms, nullptr);
    EXPECT_EQ(q->group_sizes, nullptr);
    EXPECT_EQ(q->pos_offset, nullptr);
    EXPECT_EQ(q->doc_types, nullptr);
    EXPECT_EQ(q->nb_doc_types, 0u);
    EXPECT_EQ(q->nb_required_sets, 0u);
    EXPECT_EQ(q->searchable_bool, 0);
    EXPECT_EQ(q->all_terms, 1);   // left to the fielded preprocessing
    EXPECT_EQ(last_c_d_string(q->text), 0u);
    EXPECT_EQ(q->fsearch, f);
    EXPECT_NE(q->required_sets, nullptr);

    // Filled again after clearing.
    ASSERT_EQ(set_group_count_internal_bool_query(q, 1), 1);
    ASSERT_EQ(set_group_internal_bool_query(q, 1, terms, 2, nullptr), 1);

    // free_ leaves the fielded query to its owner; rm_fsearch_query then releases it and
    // the sub-queries it owns.
    free_internal_bool_query(q);
    f->queries = static_cast<internal_bool_query **>(qv_alloc0(2 * sizeof(internal_bool_query *)));
    ASSERT_NE(f->queries, nullptr);
    f->queries[0] = init_internal_bool_query();
    f->queries[1] = init_internal_bool_query();
    f->nb_queries = 2;
    ASSERT_EQ(set_group_count_internal_bool_query(f->queries[1], 1), 1);
    ASSERT_EQ(set_group_internal_bool_query(f->queries[1], 1, terms, 2, nullptr), 1);
    rm_fsearch_query(f);   // leak checking shows what it missed
}

TEST(BoolQueryRecord, RmReleasesTheFieldedQuery)
{
    internal_bool_query *q = init_internal_bool_query();
    q->fsearch = init_fsearch_query();
    q->fsearch->queries = static_cast<internal_bool_query **>(qv_alloc0(sizeof(internal_bool_query *)));
    q->fsearch->queries[0] = init_internal_bool_query();
    q->fsearch->nb_queries = 1;
    rm_internal_bool_query(q);
    rm_fsearch_query(nullptr);
}

TEST(BoolQueryRecord, RankingTermsByGlobalFrequency)
{
    Built main(main_texts);
    // The same first document numbers the words alike; "rare" then fills the aux index, so
    // the summed frequencies (common 3 + 1, mid 2 + 1, rare 1 + 5) change the order.
    Built aux({"common mid rare", "rare", "rare", "rare", "rare"});
    const char *words[] = {"common", "rare", "mid"};
    for (const char *w : words)
        ASSERT_EQ(aux.word(w), main.word(w)) << w;
    struct Case {
        bool with_aux;
        std::vector<const char *> expected;
    };
    const Case cases[] = {
        {false, {"rare", "mid", "common"}},
        {true, {"mid", "common", "rare"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.with_aux ? "aux" : "plain");
        main.index->aux = c.with_aux ? aux.index : nullptr;
        main.index->has_aux = c.with_aux ? 1 : 0;
        internal_bool_query *q = init_internal_bool_query();
        ASSERT_EQ(set_group_count_internal_bool_query(q, 1), 1);
        std::vector<uint32_t> terms;
        for (const char *w : words)
            terms.push_back(main.word(w));
        // The same terms in a Boolean group: their cursors move with them.
        ASSERT_EQ(set_group_internal_bool_query(q, 0, terms.data(), 3, main.index), 1);
        ASSERT_EQ(set_group_internal_bool_query(q, 1, terms.data(), 3, main.index), 1);
        for (uint32_t i = 0; i < 3; i++)
            q->pos_consumed[1][i] = static_cast<int32_t>(terms[i]) + 100;
        ASSERT_EQ(sort_ranking_terms_internal_bool_query(q, main.index, nullptr, nullptr), 1);
        std::vector<uint32_t> want;
        for (const char *w : c.expected)
            want.push_back(main.word(w));
        EXPECT_EQ(group(q, 0), want);
        EXPECT_EQ(group(q, 1), want);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(q->pos_consumed[1][i], static_cast<int32_t>(want[i]) + 100);
            EXPECT_EQ(q->pos_start[1][i], get_at_dl_tab(main.index->tdpos, want[i]));
        }
        rm_internal_bool_query(q);
    }
    main.index->aux = nullptr;
    main.index->has_aux = 0;
}

TEST(BoolQueryRecord, TermAboveMaxTermCountsNothing)
{
    Built b(main_texts);
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_EQ(set_group_count_internal_bool_query(q, 0), 1);
    const uint32_t terms[] = {b.word("common"), b.index->max_term + 50};
    ASSERT_EQ(set_group_internal_bool_query(q, 0, terms, 2, b.index), 1);
    ASSERT_EQ(sort_ranking_terms_internal_bool_query(q, b.index, nullptr, nullptr), 1);
    EXPECT_EQ(group(q, 0), (std::vector<uint32_t>{terms[1], terms[0]}));
    rm_internal_bool_query(q);
}

// Memory running out at any step leaves a record that is still released cleanly (the leak
// checker shows what a failure path dropped) and a group that is either whole or empty.
TEST(BoolQueryRecord, MemoryExhaustionAtEveryStep)
{
    const uint32_t terms[] = {3, 1, 2};
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        internal_bool_query *q = init_internal_bool_query();
        if (q != nullptr) {
            set_text_internal_bool_query(q, "a longer query text than the first capacity would need?");
            if (set_group_count_internal_bool_query(q, 2) == 1) {
                if (set_group_internal_bool_query(q, 1, terms, 3, nullptr) == 1)
                    EXPECT_EQ(q->group_sizes[1], 3u);
                else
                    EXPECT_EQ(q->group_sizes[1], 0u);
                set_group_internal_bool_query(q, 0, terms, 3, nullptr);
                sort_ranking_terms_internal_bool_query(q, nullptr, nullptr, nullptr);
            } else {
                EXPECT_EQ(q->group_terms, nullptr);
                EXPECT_EQ(q->group_count, 0u);
            }
            rm_internal_bool_query(q);
        }
        boolean_term_result *r = init_boolean_term_result();
        free_boolean_term_result(r);
        if (!failing.failed())
            break;
    }
}

TEST(BoolQueryRecord, TermResultStartsAtZero)
{
    boolean_term_result *r = init_boolean_term_result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 0u);
    EXPECT_EQ(r->value, 0u);
    ASSERT_NE(r->terms, nullptr);
    EXPECT_EQ(get_nb_strings_d_strings(r->terms), 0u);
    free_boolean_term_result(r);
    free_boolean_term_result(nullptr);
}

} // namespace bool_query_test
