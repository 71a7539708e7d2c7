// The iterator shell: the pool's numbering and release, the empty answers of a kind outside
// the table, and the display headers.
#include "qvix/query/vterm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/query/rux_constraints.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(Vterm, PoolNumbersIteratorsInOrderAndClearsForTheNextQuery)
{
    vterm_set *set = init_vterm_set();
    ASSERT_NE(set, nullptr);
    for (int32_t i = 0; i < 150; i++) {   // past the first room
        // The parts for a word, a phrase and an operator all exist from the start, whatever the
        // kind, so code that changes the kind later finds its part ready. The word begins with
        // QV_NONE as its term, which means no word.
        vterm *v = get_new_vterm_vterm_set(set, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->id, i);
        EXPECT_EQ(v->kind, VTERM_WORD);
        EXPECT_NE(v->word, nullptr);
        EXPECT_NE(v->phrase, nullptr);
        EXPECT_NE(v->op, nullptr);
        EXPECT_EQ(v->word->term, QV_NONE);
    }
    EXPECT_EQ(get_vterm_vterm_set(set, 149)->id, 149);
    // Numbers run from 0, so 150 is the first one not handed out, and asking for it gives null.
    EXPECT_EQ(get_vterm_vterm_set(set, 150), nullptr);
    // Clearing sets the count back to zero but leaves the set usable: old numbers are no longer
    // found, and the next iterator is number 0 again.
    clear_vterm_set(set);
    EXPECT_EQ(set->nb_vterms, 0u);
    EXPECT_EQ(get_vterm_vterm_set(set, 0), nullptr);
    EXPECT_EQ(get_new_vterm_vterm_set(set, nullptr)->id, 0);
    rm_vterm_set(set, 0);
}

// A cleared pool hands its iterators out again: each must come back as init_vterm made it,
// whatever kind the last query gave it, or the next query inherits children and words.
TEST(Vterm, ClearedPoolHandsBackIteratorsAsNew)
{
    vterm_set *set = init_vterm_set();
    ASSERT_NE(set, nullptr);
    std::vector<vterm *> first;
    for (int32_t i = 0; i < 300; i++)   // past what a cleared pool keeps
        first.push_back(get_new_vterm_vterm_set(set, nullptr));
    // One iterator is marked in all three of its parts, and in its kind and type, so that a field
    // the reset forgets shows up in the loop below. The child it is given comes from the same
    // pool.
    vterm *used = first[0];
    used->kind = VTERM_BOOL;
    used->type = 3;
    set_operator_vterm_bool(used->op, VTERM_BOOL_OPERATOR_AND, 2);
    ASSERT_EQ(add_child_vterm_bool(used->op, first[1]), 1);
    set_term_vterm_word(used->word, 7);
    used->word->doc = 12;
    used->phrase->nb_words = 2;
    ASSERT_EQ(add_field_constraint_rux_constraints(used->word->constraints, 4), 1);

    clear_vterm_set(set);
    // Asking for 300 again goes through both the iterators that were kept and those made anew, and
    // the two must look the same.
    for (int32_t i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        vterm *v = get_new_vterm_vterm_set(set, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->id, i);
        EXPECT_EQ(v->kind, VTERM_WORD);
        EXPECT_EQ(v->type, 0);
        EXPECT_EQ(v->word->term, QV_NONE);
        EXPECT_EQ(v->word->doc, 0u);
        EXPECT_EQ(v->word->constraints->nb_fields, 0u);
        EXPECT_EQ(v->phrase->nb_words, 0u);
        EXPECT_EQ(v->op->op, VTERM_BOOL_OPERATOR_OR);
        EXPECT_EQ(v->op->nb_children, 0u);
    }
    // This shows that the checks at i = 0 looked at the iterator that was marked, and not at a
    // fresh one in its place. The old pointer is only compared as an address.
    EXPECT_EQ(get_vterm_vterm_set(set, 0), used);   // kept, not made again
    rm_vterm_set(set, 0);
}

TEST(Vterm, KindOutsideTheTableGivesEmptyAnswers)
{
    // The kinds lie on both sides of the table, so a test for the upper end alone would not be
    // enough: -1 must be turned away as well.
    for (int32_t kind : {-1, 3, 1000}) {
        SCOPED_TRACE(kind);
        vterm *v = init_vterm(0);
        ASSERT_NE(v, nullptr);
        v->kind = kind;
        // A null index proves nothing is looked up.
        uint32_t vdoc = 7;
        match_pos match{}, start{};
        match_flags flags{1, 1, 0, 0, 0};
        // The questions that give a doc, a date match or a position answer QV_NONE, and so does
        // get_ft_vterm. The match count and the number of paths answer 0 instead, and the
        // constraints are null.
        EXPECT_EQ(next_doc_min_vterm(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_doc_min_vterm_old(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_doc_max_vterm(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_doc_min_date_vterm(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_doc_max_date_vterm(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_min_match_vterm(&match, v, nullptr, &start, &flags, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_max_match_vterm(&match, v, nullptr, &start, &flags, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_min_date_match_vterm(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_max_date_match_vterm(&vdoc, v, nullptr, 0, 0, nullptr), QV_NONE);
        EXPECT_EQ(next_hoc_vterm(v, nullptr), QV_NONE);
        EXPECT_EQ(get_ft_vterm(v, nullptr), QV_NONE);
        EXPECT_EQ(first_doc_vterm(nullptr, nullptr, v, nullptr), QV_NONE);
        EXPECT_EQ(last_doc_vterm(nullptr, nullptr, v, nullptr), QV_NONE);
        EXPECT_EQ(get_match_count_vterm(v, 0, nullptr), 0u);
        EXPECT_EQ(add_to_ccd_vterm(v, nullptr), 0u);
        EXPECT_EQ(get_constraints_vterm(v), nullptr);
        // The weight starts at 5 so that the 0 below has to be written by the call; a call that
        // left it alone would fail the test.
        float weight = 5;
        get_weight_vterm(&weight, v, 0, 0, nullptr, nullptr);
        EXPECT_EQ(weight, 0.0f);
        // These two return nothing to compare. They pass by coming back without reading the null
        // index, and the release after them must also cope with the odd kind.
        initiate_vterm(v, nullptr, nullptr);
        initiate_reverse_vterm(v, nullptr, nullptr);
        rm_vterm(v, 0);
    }
}

TEST(Vterm, DisplayOfAnUnknownKindPrintsOnlyTheHeader)
{
    vterm *v = init_vterm(0);
    v->kind = 9;
    // The last argument is the depth: 1 puts three spaces before the header, while the phrase
    // display test uses 0 and gets none. The alphabet is null, so printing must not try to look up
    // a word.
    const std::string text = qv_test::bytes_written_by([&](FILE *f) { display_vterm(v, nullptr, f, 1); });
    char want[64];
    snprintf(want, sizeof want, "   (VTERM)(%p)\n", static_cast<void *>(v));
    EXPECT_EQ(text, want);
    rm_vterm(v, 0);
}

}  // namespace
