// The flush of a hand-made lattice into a result: the four match policies over overlapping
// concepts, the candidates it leaves out, the three forms of concept output and facts
// reported once per chunk.
#include "qvkowa/li/li_flush.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "li_test_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_prog_exec.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/li/li_result_merge.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "zade/hash_string.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

using li_test::frozen_pairs;
using li_test::id_of;
using li_test::set_with_names;

// Origin given to an item so that the flush treats it as a concept. The tests also pass a bare 0
// for plain lattice items and 3 for sequence arguments, and neither of those is reported as a
// concept.
constexpr uint32_t kConcept = 1;
// Origin of a fact item. Its arguments are separate items tied to it by relations, as built by
// fact().
constexpr uint32_t kFact = 2;

// Twelve words "w0 w1 ... w11", one character apart.
struct LiFlush : ::testing::Test {
    // Labels are looked up here by name, so a test can use just these seven names with item(),
    // fact() and enable().
    li *set = set_with_names({"A", "B", "C", "Meet", "who", "whom", "Other"});
    ti *lattice = init_ti();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    li_context *options = init_li_context();
    d_string *out = init_d_string(32);
    std::string text;

    void SetUp() override
    {
        // The lattice must share the set's alphabet before items are added, because item() puts
        // label ids taken from the set straight into the lattice. A failed ASSERT here keeps the
        // test body from running, while TearDown still runs.
        add_count_alph_o(set->alphabet);
        ASSERT_EQ(sync_alph_ti(lattice, set->alphabet), 1);
        fill({"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11"});
    }
    void TearDown() override
    {
        // The order matters: relations and rules are detached while the lattice still exists, and
        // rm_ti takes the set as an argument, so the set is removed last.
        free_d_string(out);
        rm_li_context(options, 0);
        rm_li_result(result, 0);
        detach_ti_rel(lattice);
        detach_ti_rules(lattice);
        rm_ti(lattice, set, 0);
        rm_li_engine(engine, nullptr, 0);
        rm_li(set, 0);
    }

    // A fresh chunk holding these words.
    void fill(const std::vector<std::string> &words)
    {
        // Words are rebuilt by hand after the clear, and the parallel vectors must stay the same
        // length. Character ends are inclusive: "Ann met Bob" gives Ann 0-2, met 4-6, Bob 8-10.
        // Item spans, by contrast, count words and exclude their end. The words passed in must not
        // be empty, since the end is computed as size minus one.
        clear_ti(lattice);
        text.clear();
        lattice->words.clear();
        lattice->word_start.clear();
        lattice->word_end.clear();
        lattice->word_sentence.clear();
        lattice->word_paragraph.clear();
        for (const std::string &w : words) {
            if (!text.empty())
                text += ' ';
            lattice->word_start.push_back(static_cast<uint32_t>(text.size()));
            text += w;
            lattice->word_end.push_back(static_cast<uint32_t>(text.size() - 1));
            lattice->words.push_back(w);
            // One sentence and one paragraph hold the whole chunk, so no test here depends on a
            // boundary between them.
            lattice->word_sentence.push_back(0);
            lattice->word_paragraph.push_back(0);
        }
        // The text lives in the fixture, not in this function, so the pointer handed over stays
        // valid after fill returns.
        set_input_string_ti(lattice, text.c_str());
        lattice->nb_words = static_cast<uint32_t>(words.size());
    }

    uint32_t label(const char *name) const { return id_of(set, name); }
    // Adds one item covering words start to end - 1 and returns its id, which tests use to remove
    // the item, link it or attach values to it. The checks use EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    uint32_t item(const char *name, uint32_t start, uint32_t end, uint32_t priority = 0, uint32_t origin = kConcept)
    {
        ti_item *it = get_ti_item(lattice);
        it->label = label(name);
        it->start = start;
        it->end = end;
        it->priority = priority;
        it->origin = origin;
        it->info = TI_NONE;
        // The same rule id goes on every item made here, so it cannot be what separates two
        // competing items.
        it->rule_id = 40;
        EXPECT_EQ(add_item_ti(lattice, it), 1);
        return it->id;
    }
    // Builds a fact as one item plus one argument item per tuple, joined by a predicate-argument
    // relation. Relations are added in the order of the list, and that is the order in which
    // facts() shows the arguments. Argument items get origin 3, so they do not turn up among the
    // concepts.
    uint32_t fact(uint32_t start, uint32_t end, const std::vector<std::tuple<const char *, uint32_t, uint32_t>> &args)
    {
        uint32_t f = item("Meet", start, end, 0, kFact);
        for (const auto &[name, s, e] : args)
            EXPECT_EQ(add_rel_ti(lattice, TI_REL_PREDICATE_ARG, f, item(name, s, e, 0, 3)), 1);
        return f;
    }

    // Sets both match options on every call, so nothing carries over from an earlier flush. The
    // other options do carry over, and the result is appended to, not replaced: a test that wants
    // a fresh result calls clear_li_result first.
    int flush(int32_t type, int32_t longest = 0)
    {
        set_match_type_li_context(options, type);
        set_longest_match_type_li_context(options, longest);
        return flush_results_li(result, lattice, set, options, engine);
    }
    // "Name[start-end]" of every concept in result order.
    std::string concepts()
    {
        // The string keeps the result's own order, so comparing it checks the order of selection
        // as well as the choice. Character positions are fetched because the call fills them, but
        // they are not shown.
        std::string s;
        for (uint32_t i = 0; i < get_nb_concepts_li_result(result); i++) {
            uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
            get_concept_li_result(out, i, result);
            get_concept_pos_li_result(&sc, &ec, &sw, &ew, i, result, set);
            s += (s.empty() ? "" : " ") + std::string(get_buff_d_string(out)) + "[" + std::to_string(sw) + "-" +
                 std::to_string(ew) + "]";
        }
        return s;
    }
    // "Pred(label=text,...)" of every fact.
    std::string facts()
    {
        // A second string is needed because the argument's label and its text are fetched by one
        // call and must both be readable when the pair is written.
        std::string s;
        d_string *value = init_d_string(16);
        for (uint32_t i = 0; i < get_nb_facts_li_result(result); i++) {
            get_fact_predicate_li_result(out, i, result);
            s += (s.empty() ? "" : " ") + std::string(get_buff_d_string(out)) + "(";
            for (uint32_t j = 0; j < get_fact_nb_args_li_result(i, result); j++) {
                get_fact_arg_li_result(out, value, i, j, result, set);
                s += (j ? "," : "") + std::string(get_buff_d_string(out)) + "=" + get_buff_d_string(value);
            }
            s += ")";
        }
        free_d_string(value);
        return s;
    }
    // Restricts output to the named concepts. The table and its count are set together so that
    // they agree; labels are stored by id, so the names must belong to the set.
    void enable(const std::vector<const char *> &names)
    {
        set->enabled_concepts = init_hash_long(7);
        for (const char *n : names)
            add_elt_hash_long(set->enabled_concepts, static_cast<int32_t>(label(n)), 1);
        set->nb_enabled = static_cast<uint32_t>(names.size());
    }
};

// One concept to add, with its span in words and the end excluded. Rows are added in list order,
// so among equal rows the earlier one has the lower id.
struct concept_row {
    const char *name;
    uint32_t start, end, priority;
};
// One call of the flush with its expected concepts. Type 0 reports every candidate, 1 prefers the
// longest, 2 the highest priority and then the longest, 3 the highest priority and then the
// shortest. With longest at 1, exact ties are kept instead of being cut to one.
struct policy_case {
    const char *what;
    int32_t type, longest;
    std::vector<concept_row> items;
    const char *want;
};

TEST_F(LiFlush, PoliciesChooseAmongOverlappingConcepts)
{
    // In the first case A covers words 3-4 and B words 4-8; they share word 4, so the five-word B
    // shuts out A. In the disjoint case B has four words and comes first, then A and C with two
    // each follow by id; C ends at 5, where B starts, and that is no overlap. A same-span tie
    // under type 1 survives a difference in priority, which then just sets the order, while under
    // type 2 the priorities must be equal. An unknown type still returns 1 but reports nothing.
    const std::vector<policy_case> cases = {
        {"longest wins", 1, 0, {{"A", 3, 5, 0}, {"B", 4, 9, 0}}, "B[4-9]"},
        {"tie: lower id", 1, 0, {{"A", 2, 4, 1}, {"B", 2, 4, 1}}, "A[2-4]"},
        {"tie kept", 1, 1, {{"A", 2, 4, 1}, {"B", 2, 4, 1}}, "A[2-4] B[2-4]"},
        {"tie, other priority", 1, 1, {{"A", 2, 4, 1}, {"B", 2, 4, 7}}, "B[2-4] A[2-4]"},
        {"weight: priority first", 2, 0, {{"A", 0, 8, 1}, {"B", 2, 3, 5}}, "B[2-3]"},
        {"weight ties need the priority", 2, 1, {{"A", 2, 4, 1}, {"B", 2, 4, 7}}, "B[2-4]"},
        {"weight tie kept", 2, 1, {{"A", 2, 4, 3}, {"B", 2, 4, 3}}, "A[2-4] B[2-4]"},
        {"weight, equal priorities: longer", 2, 0, {{"A", 2, 4, 3}, {"B", 2, 7, 3}}, "B[2-7]"},
        {"shortest, equal priorities", 3, 0, {{"A", 2, 4, 3}, {"B", 2, 7, 3}}, "A[2-4]"},
        {"shortest still priority first", 3, 0, {{"A", 2, 4, 3}, {"B", 2, 7, 4}}, "B[2-7]"},
        {"disjoint all kept, longest first", 1, 0, {{"A", 0, 2, 0}, {"B", 5, 9, 0}, {"C", 3, 5, 0}},
         "B[5-9] A[0-2] C[3-5]"},
        {"adjacent spans do not overlap", 3, 0, {{"A", 0, 3, 0}, {"B", 3, 6, 0}}, "A[0-3] B[3-6]"},
        {"all, in item order", 0, 0, {{"C", 4, 9, 0}, {"A", 3, 5, 0}, {"B", 5, 6, 0}, {"A", 3, 5, 0}},
         "C[4-9] A[3-5] B[5-6] A[3-5]"},
        {"type 4", 4, 0, {{"A", 3, 5, 0}}, ""},
        {"type 9", 9, 1, {{"A", 3, 5, 0}}, ""},
        {"negative type", -1, 0, {{"A", 3, 5, 0}}, ""},
    };
    for (const policy_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Refilling drops the items of the previous case, and clearing the result is needed as
        // well because the flush appends.
        fill({"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11"});
        clear_li_result(result);
        for (const concept_row &s : c.items)
            item(s.name, s.start, s.end, s.priority);
        EXPECT_EQ(flush(c.type, c.longest), 1);
        EXPECT_EQ(concepts(), c.want);
    }
}

TEST_F(LiFlush, LeavesOutNonCandidatesAndKeepsAResultWithoutCandidatesUnchanged)
{
    // The result starts non-empty on purpose. C[0-1] must come through four flushes untouched, and
    // anything wrongly taken as a candidate would show up as extra text after it.
    add_concept_li_result(result, label("C"), 0, 1, TI_NONE, 7, lattice);   // from an earlier chunk
    item("A", 0, 5, 0, 0);   // lattice filling
    item("B", 0, 5, 0, 3);   // sequence argument
    // A real concept until it is removed, and the longest of the three, so it would be chosen
    // under any of the types if removal were ignored.
    uint32_t gone = item("C", 2, 9);
    remove_item_ti(lattice, gone);
    for (int32_t type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(flush(type, 1), 1);
        EXPECT_EQ(concepts(), "C[0-1]");
        EXPECT_EQ(get_nb_facts_li_result(result), 0u);
    }
}

TEST_F(LiFlush, RemovedAndStemmingExpansionItemsNeitherReportNorBlock)
{
    // Marks C as an expansion concept for the whole test; the loop changes the lattice and the
    // result but not the set.
    set->expanded_concepts = frozen_pairs({{static_cast<int32_t>(label("C")), 1}});
    for (int32_t type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        fill({"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"});
        clear_li_result(result);
        // C and the removed B both cover A's words 2-3 and beat A on length and on priority. If
        // either were still a candidate, it would block A under types 1 to 3 and be listed beside
        // it under type 0.
        item("C", 0, 9, 9);   // expansion concept: longest and heaviest
        remove_item_ti(lattice, item("B", 0, 8, 8));
        item("A", 2, 4, 1);
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(concepts(), "A[2-4]");
    }
}

TEST_F(LiFlush, ConceptsNotEnabledForOutputShadowOrBlock)
{
    enable({"A"});
    struct row {
        int32_t type, longest;
        const char *want;
    };
    // B is first in every order; it is never reported. For types 1 and 2 it marks nothing,
    // so A inside it is reported; type 3 lets it hold its words.
    for (const row &r : std::vector<row>{{0, 0, "A[2-4] A[7-9]"},
                                         {1, 0, "A[2-4] A[7-9]"},
                                         {2, 0, "A[2-4] A[7-9]"},
                                         {3, 0, "A[7-9]"}}) {
        SCOPED_TRACE(r.type);
        fill({"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10"});
        clear_li_result(result);
        // B has six words and priority 5 against two words and priority 1 for either A. The A at
        // 2-4 lies inside B and shows whether B held its words; the A at 7-9 lies outside and must
        // come through in all four rows.
        item("B", 0, 6, 5);
        item("A", 2, 4, 1);
        item("A", 7, 9, 1);
        EXPECT_EQ(flush(r.type, r.longest), 1);
        EXPECT_EQ(concepts(), r.want);
    }
    // A shadowed tie under longest match: B takes the span first, A ties with it and passes.
    fill({"w0", "w1", "w2", "w3", "w4", "w5"});
    clear_li_result(result);
    // Length and priority are equal, so B goes first by its lower id. The flush runs with longest
    // at 1, which is what lets the tied A through.
    item("B", 1, 3, 2);
    item("A", 1, 3, 2);
    EXPECT_EQ(flush(1, 1), 1);
    EXPECT_EQ(concepts(), "A[1-3]");
}

TEST_F(LiFlush, InactiveConceptsAreChosenButNotReported)
{
    // Making A active leaves B inactive. This differs from a concept that is not enabled: under
    // type 1 an inactive B still holds words 0-5, so A is lost although B is not shown. Type 0
    // does no overlap check, and A appears.
    ASSERT_EQ(set_concept_active_concepts_li_context(options, set, "A"), 1);
    item("B", 0, 6);
    item("A", 2, 4);
    EXPECT_EQ(flush(1), 1);
    EXPECT_EQ(concepts(), "");   // B was selected and holds A's words
    clear_li_result(result);
    EXPECT_EQ(flush(0), 1);
    EXPECT_EQ(concepts(), "A[2-4]");
}

TEST_F(LiFlush, ConceptRootsAndCanonicalExportSpans)
{
    // Six roots cover words 0 to 5, which is enough for A, the one concept here whose root text is
    // asked for.
    lattice->word_roots = {"r0", "r1", "r2", "r3", "r4", "r5"};
    options->concept_roots = init_hash_long(7);
    add_elt_hash_long(options->concept_roots, static_cast<int32_t>(label("A")), 1);
    set_output_canonical_label_li_context(options, 1);
    uint32_t a = item("A", 1, 4);
    uint32_t b = item("B", 6, 8);
    uint32_t c = item("C", 9, 10);
    // The table maps an item id to the id of its referent. B refers to A, so B exports A's span
    // and text in place of its own. A also has a referent, C, but it is a root concept and gets
    // root text instead.
    add_elt_hash_long(engine->coref, static_cast<int32_t>(b), a);
    add_elt_hash_long(engine->coref, static_cast<int32_t>(a), c);   // roots win over the canonical label
    EXPECT_EQ(flush(0), 1);
    ASSERT_EQ(concepts(), "A[1-4] B[6-8] C[9-10]");

    ASSERT_EQ(get_concept_match_root_li_result(out, 0, result, set), 1);
    // A covers words 1 to 3, as its end 4 is excluded, and their roots are joined with '#'.
    EXPECT_STREQ(get_buff_d_string(out), "r1#r2#r3");
    uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
    EXPECT_EQ(get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, 0, result, set), 0);

    ASSERT_EQ(get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, 1, result, set), 1);
    EXPECT_EQ(sw, 1u);
    EXPECT_EQ(ew, 4u);
    ASSERT_EQ(get_concept_export_li_result(out, 1, result, set), 1);
    EXPECT_STREQ(get_buff_d_string(out), "w1 w2 w3");
    // C is neither a root concept nor linked to a referent, so it has no export span.
    EXPECT_EQ(get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, 2, result, set), 0);

    // Without the option the referent is not exported.
    clear_li_result(result);
    set_output_canonical_label_li_context(options, 0);
    // Longest match sorts by length, here three, two and one words, so B is still at index 1
    // although the match type has changed.
    EXPECT_EQ(flush(1), 1);
    EXPECT_EQ(get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, 1, result, set), 0);
}

// A root named when the options were set up but made only by the match (a label of the
// lattice's own, not of the set) still gets its root text.
TEST_F(LiFlush, RootsNamedOutsideTheSetAreKnownByTheirText)
{
    // The id table stays empty and the name goes into the text table alone, so a match on LATE can
    // come only from comparing the label's text.
    lattice->word_roots = {"r0", "r1", "r2", "r3", "r4", "r5"};
    options->concept_roots = init_hash_long(7);
    options->concept_root_names = init_hash_string(7, 0);
    add_elt_hash_string(options->concept_root_names, "LATE", 1);
    const uint32_t late = label_of_string_ti(lattice, "LATE");
    ASSERT_NE(late, QV_NONE);
    // The item is built by hand because item() looks labels up in the set, and LATE is known to
    // the lattice only.
    ti_item *it = get_ti_item(lattice);
    it->label = late;
    it->start = 2;
    it->end = 4;
    it->origin = kConcept;
    ASSERT_EQ(add_item_ti(lattice, it), 1);
    item("B", 4, 5);   // a set label that is no root
    EXPECT_EQ(flush(0), 1);
    ASSERT_EQ(get_concept_match_root_li_result(out, 0, result, set), 1);
    EXPECT_STREQ(get_buff_d_string(out), "r2#r3");
    EXPECT_EQ(get_concept_match_root_li_result(out, 1, result, set), 0);
}

TEST_F(LiFlush, ReportedConceptsGetTheirRuleTrees)
{
    // A plain lattice item with origin 0: it serves as the piece from which A was built and is not
    // itself a candidate.
    uint32_t word = item("B", 2, 3, 0, 0);
    uint32_t a = item("A", 2, 4);
    // Records under A's id that label B was matched by that item. The flush has to carry this over
    // to the reported concept, whose rule tree is checked to be present, though not for its
    // content.
    ASSERT_EQ(add_lbl_item_id_pair_ti_rules(get_ti_rules(lattice), a, label("B"), word), 1);
    // Shares word 3 with A and is shorter, so A is the one concept left and index 0 must be its
    // tree.
    item("C", 3, 4);   // loses to A
    EXPECT_EQ(flush(1), 1);
    ASSERT_EQ(concepts(), "A[2-4]");
    EXPECT_NE(get_concept_matched_rule_tree_li_result(0, result), nullptr);
}

TEST_F(LiFlush, FactsWithTheirArgumentsInRelationOrder)
{
    fill({"Ann", "met", "Bob", "today"});
    fact(0, 3, {{"who", 0, 1}, {"whom", 2, 3}});
    // Duplicate removal is off, so the fact is reported without any comparison of signatures.
    set_remove_duplicate_predicates_li_context(options, 0);
    EXPECT_EQ(flush(1), 1);
    EXPECT_EQ(facts(), "Meet(who=Ann,whom=Bob)");
    EXPECT_EQ(concepts(), "");
}

TEST_F(LiFlush, DuplicateFactsOncePerChunk)
{
    const std::vector<std::string> words = {"Ann", "met", "Bob", ".", "Bob", "met", "Ann", ".", "Ann", "met", "Cy"};
    // Rebuilds the same chunk with three facts. The second has who=Bob and whom=Ann, the texts of
    // the first swapped, and counts as its duplicate: the signature does not tell which label held
    // which text. The third differs by Cy and stays.
    auto chunk = [&] {
        fill(words);
        fact(0, 3, {{"who", 0, 1}, {"whom", 2, 3}});
        fact(4, 7, {{"who", 4, 5}, {"whom", 6, 7}});   // same texts, other order
        fact(8, 11, {{"who", 8, 9}, {"whom", 10, 11}});
    };
    for (int32_t type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        clear_li_result(result);
        set_remove_duplicate_predicates_li_context(options, 1);
        chunk();
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(facts(), "Meet(who=Ann,whom=Bob) Meet(who=Ann,whom=Cy)");
        // A later chunk reports it again; the same chunk flushed twice does not.
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(get_nb_facts_li_result(result), 2u);
        // The record of reported facts outlives a single flush but ends when the chunk is
        // refilled, so the count goes from 2 to 4 here.
        chunk();
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(get_nb_facts_li_result(result), 4u);

        clear_li_result(result);
        set_remove_duplicate_predicates_li_context(options, 0);
        // With removal off, the swapped fact is reported too, which makes three.
        chunk();
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(get_nb_facts_li_result(result), 3u);
    }
}

// The argument ids of a signature are sorted whatever order the relations give them in.
TEST_F(LiFlush, DuplicateFactsWithManyArgumentsInAnyOrder)
{
    // The last eight words are the first eight in another order. Labels alternate by word
    // position, so "b" is a who in the first fact and a whom in the second; sorting must still
    // bring both to one signature.
    fill({"a", "b", "c", "d", "e", "f", "g", "h", "b", "e", "a", "h", "c", "g", "d", "f"});
    auto many = [&](uint32_t at) {
        std::vector<std::tuple<const char *, uint32_t, uint32_t>> args;
        for (uint32_t w = at; w < at + 8; w++)
            args.emplace_back(w % 2 ? "who" : "whom", w, w + 1);
        // The fact spans exactly its eight one-word arguments, so the two facts do not overlap.
        fact(at, at + 8, args);
    };
    many(0);
    many(8);
    set_remove_duplicate_predicates_li_context(options, 1);
    EXPECT_EQ(flush(0), 1);
    EXPECT_EQ(get_nb_facts_li_result(result), 1u);
}

TEST_F(LiFlush, AttachedValuesLeaveArgumentsOutOfTheSignature)
{
    fill({"Ann", "met", "Bob", ".", "Ann", "met", "Cy"});
    // The facts differ only in whom, Bob against Cy. Once that argument is left out of the
    // signature, both come down to Ann, and the second is dropped. The reported fact still shows
    // its whom argument.
    uint32_t first = fact(0, 3, {{"who", 0, 1}, {"whom", 2, 3}});
    uint32_t second = fact(4, 7, {{"who", 4, 5}, {"whom", 6, 7}});
    // Both facts carry a value naming the "whom" label.
    const uint32_t whom = label("whom");
    ASSERT_EQ(attach_values_ti(lattice, first, &whom, 1), 1);
    ASSERT_EQ(attach_values_ti(lattice, second, &whom, 1), 1);
    set_remove_duplicate_predicates_li_context(options, 1);
    EXPECT_EQ(flush(0), 1);
    EXPECT_EQ(facts(), "Meet(who=Ann,whom=Bob)");
}

// Facts made by their program records: a (32, label) pair keeps that argument out of the
// signature, a (67, label) pair only out of the fact's span.
TEST_F(LiFlush, ProgramRuleInfoLeavesArgumentsOutOfTheSignatureExcludedLabelsDoNot)
{
    struct row {
        const char *what;
        uint32_t code;   // 0: no pair
        const char *want;
    };
    // With the rule info pair the signatures are equal and one fact remains. In the other two rows
    // Bob and Cy keep the facts apart.
    const std::vector<row> rows = {
        {"rule info", LI_TOP_Q, "Meet(whom=Bob,who=Ann)"},
        {"excluded label", LI_TOP_O, "Meet(whom=Bob,who=Ann) Meet(whom=Cy,who=Ann)"},
        {"neither", 0, "Meet(whom=Bob,who=Ann) Meet(whom=Cy,who=Ann)"},
    };
    pli_prog_env *env = init_pli_prog_env();
    ASSERT_NE(env, nullptr);
    set_remove_duplicate_predicates_li_context(options, 1);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fill({"Ann", "met", "Bob", ".", "Ann", "met", "Cy"});
        clear_li_result(result);
        std::vector<uint32_t> words;
        // One plain item per word, so that the program records below can name their arguments by
        // item id.
        for (uint32_t w = 0; w < 7; w++)
            words.push_back(item("Other", w, w + 1, 0, 0));
        for (const auto &[who, whom] : {std::pair<uint32_t, uint32_t>{0, 2}, {4, 6}}) {
            // The record starts with the predicate's label, followed by a group for each argument
            // that begins with its label and item id. Here whom comes before who, and the reported
            // facts keep that order.
            const std::vector<uint32_t> mem = {label("Meet"), label("whom"), words[whom], 100000100,
                                               label("who"),  words[who],    100000100};
            // The environment is reused for both facts and all rows, so it is cleared first;
            // otherwise the trailing pair of an earlier row could reach the row that has none.
            clear_pli_prog_env(env);
            for (uint32_t k = 0; k < mem.size(); k++)
                set_at_dl_tab(env->mem, k, static_cast<int32_t>(mem[k]));
            env->nb_mem = static_cast<uint32_t>(mem.size());
            env->type = LIT_PROGT_PREDICATE_SEQUENCE;
            env->arg = 10;
            if (r.code != 0) {
                set_at_dl_tab(env->trailing, 0, static_cast<int32_t>(r.code));
                set_at_dl_tab(env->trailing, 1, static_cast<int32_t>(label("whom")));
                env->nb_trailing = 2;
            }
            // Running the record is what adds the fact to the lattice; fact() is not used in this
            // test.
            ASSERT_EQ(execute_sequence_li(env, lattice, set, options, engine, 0), 1);
        }
        EXPECT_EQ(flush(0), 1);
        EXPECT_EQ(facts(), r.want);
        if (r.code == LI_TOP_O) {
            uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
            // Index 1 is the second fact, with who at word 4 and whom at word 6. Leaving whom out
            // of the span shrinks it to 4-5.
            get_fact_pos_li_result(&sc, &ec, &sw, &ew, 1, result, set);
            EXPECT_EQ(sw, 4u);
            EXPECT_EQ(ew, 5u);
        }
    }
    free_pli_prog_env(env);
}

TEST_F(LiFlush, InactiveFactsRecordTheirKeyExceptWhenEveryItemIsReported)
{
    for (int32_t type : {0, 1}) {
        SCOPED_TRACE(type);
        fill({"Ann", "met", "Bob"});
        clear_li_result(result);
        fact(0, 3, {{"who", 0, 1}, {"whom", 2, 3}});
        set_remove_duplicate_predicates_li_context(options, 1);
        // With Other as the active fact, Meet is matched but not reported.
        ASSERT_EQ(set_fact_active_facts_li_context(options, set, "Other"), 1);
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(facts(), "");
        ASSERT_EQ(set_fact_active_facts_li_context(options, set, "Meet"), 1);
        // Same chunk, no refill. Under type 1 the first flush already noted the key of the
        // unreported Meet, so it now counts as a duplicate; under type 0 nothing was noted, and
        // the fact appears.
        EXPECT_EQ(flush(type), 1);
        EXPECT_EQ(facts(), type == 0 ? "Meet(who=Ann,whom=Bob)" : "");
        // Lets the next type start without any active facts set.
        clear_active_facts_li_context(options);
    }
}

TEST_F(LiFlush, MissingArgumentsAreRefused)
{
    // One pointer at a time is null while the other four are valid, so a refusal can be traced to
    // that argument alone.
    EXPECT_EQ(flush_results_li(nullptr, lattice, set, options, engine), 0);
    EXPECT_EQ(flush_results_li(result, nullptr, set, options, engine), 0);
    EXPECT_EQ(flush_results_li(result, lattice, nullptr, options, engine), 0);
    EXPECT_EQ(flush_results_li(result, lattice, set, nullptr, engine), 0);
    EXPECT_EQ(flush_results_li(result, lattice, set, options, nullptr), 0);
}

TEST_F(LiFlush, ItemsPastTheLastWordDoNotOverrunTheMask)
{
    fill({"w0", "w1", "w2"});
    // Both spans run past the three words of the chunk, and they overlap each other on words 30 to
    // 39. Type 3 is used because it marks the words it has taken. The test asks for one concept
    // and does not say which.
    item("A", 1, 40);
    item("B", 30, 45);
    EXPECT_EQ(flush(3), 1);
    EXPECT_EQ(get_nb_concepts_li_result(result), 1u);
}

TEST(LiFlushDisplay, LightConceptResultsOnTheGivenStream)
{
    // Matches are added with word positions first and character positions second, while the
    // display prints the characters first. Ends are printed as given, so "river" at 25-29 and 5-5
    // is one word with an inclusive end.
    light_concepts_results *r = init_light_concepts_results();
    ASSERT_EQ(add_match_light_concepts_results(r, "city", 2, 3, 10, 18), 1);
    ASSERT_EQ(add_match_light_concepts_results(r, "river", 5, 5, 25, 29), 1);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    display_light_concepts_results(r, stream);
    // Null results must print nothing: the expected text holds just the two rows from the call
    // before.
    display_light_concepts_results(nullptr, stream);
    // A memory stream's buffer and size can be relied on only after a flush or close, so the close
    // comes before the comparison. The buffer then belongs to the caller and is freed below.
    fclose(stream);
    EXPECT_EQ(std::string(buffer, size),
              "char position [10-18], word position [2-3], concept=city\n"
              "char position [25-29], word position [5-5], concept=river\n");
    free(buffer);
    rm_light_concepts_results(r, 0);
}

}  // namespace
