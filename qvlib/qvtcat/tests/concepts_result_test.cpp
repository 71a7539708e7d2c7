// Concept engine and result: life cycle, the selection of matches into concepts (the
// heap-sorted order, overlap dropping by match type, omitted matches, activity), the older
// selection and the getters by concept index, over results filled directly and one filled by
// the matcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_engine.h"

namespace {

using concepts_test::fixture;

// Pattern numbers follow the order of this list, so ALPHA is 0, BETA 1 and GAMMA 2, and the tests
// pass these numbers to match() and rule(). The part before the slash shows only in the full type:
// pattern 2 reads back as "GAMMA" or as "place/GAMMA".
tx_test::data_def three_concepts()
{
    tx_test::data_def def;
    def.patterns = {{"org/ALPHA", TX_PATTERN_CLASSIFIER},
                    {"org/BETA", TX_PATTERN_CLASSIFIER},
                    {"place/GAMMA", TX_PATTERN_CLASSIFIER}};
    // Each line holds a term, the number of its pattern and, after a colon, optional information.
    // "new/york" is a term of two words, which the matcher finds in the text as "new york".
    def.classifier_lines = {"alpha,0:a-info", "beta,1", "new/york,2"};
    return def;
}

// Options as the extraction's callers set them; o.o is the record.
struct Options {
    // A reference to the record made in the constructor, which this struct owns and releases in
    // its destructor. That is why copying is deleted: a copy would refer to the same record and
    // release it a second time.
    concepts_context &o;
    explicit Options(uint32_t match_type) : o(*init_concepts_context())
    {
        // The setter has to report success, so for type 7 it is called with 1 and the field is
        // then overwritten directly. This is how a test gets an unknown type into the selection.
        EXPECT_EQ(set_match_type_concepts_context(&o, match_type == 7 ? 1 : match_type), 1);
        o.match_type = match_type;   // 7: as if read from a file
    }
    ~Options() { rm_concepts_context(&o, 0); }
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    // Omission is off until this is called. Matches dropped for overlap are then recorded if their
    // concept has this short name, or whatever their concept if the name is "all".
    void omit(const char *name) { EXPECT_EQ(set_omit_concept_concepts_context(&o, name), 1); }
    void deactivate(const char *name) { EXPECT_EQ(activate_individual_concepts_context(&o, name, 0), 1); }
};

// Pairs one engine with one result over an extractor it only borrows, so the fixture must be
// declared before the session and outlive it. Matches are numbered with pattern matches first and
// rule matches after them. A test must therefore add its pattern matches before it relies on the
// number of a rule match, as a later match() call would shift it.
struct Session {
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result;
    const concepts *extractor;
    explicit Session(const concepts *c) : result(init_concepts_result(c)), extractor(c) {}
    ~Session()
    {
        // Both records are released under owner tag 0, the tag they have when made. If a test set
        // another owner on the result, this call would leave it allocated.
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
    }
    // A pattern match over bytes [first, last] of the text "0123...": one word per match.
    uint32_t match(uint32_t pattern, int32_t first, int32_t last, const char *info = "")
    {
        // The count before the addition is the number the new match gets. It also serves as the
        // word position, so the third match sits on word 2 whatever its byte span is.
        const uint32_t m = get_nb_matches_tx_result(result->tx_result);
        return add_match_tx_result(result->tx_result, static_cast<int32_t>(m), static_cast<int32_t>(m), first, last,
                                   pattern, "m", nullptr, info, extractor->tx);
    }
    // A rule match of concept id over bytes and words [first, last].
    void rule(uint32_t id, uint32_t first, uint32_t last, uint32_t nb_args, uint32_t length)
    {
        // The rule columns run in parallel, one entry per rule match, except for the two position
        // tables, which hold a first and last pair at 2k and 2k+1. For k = 1 the span is at
        // entries 2 and 3.
        const uint32_t k = result->nb_rule_matches++;
        set_at_dl_tab(result->rule_match_concepts, k, static_cast<int32_t>(id));
        set_at_dl_tab(result->rule_match_nb_args, k, static_cast<int32_t>(nb_args));
        // The length is given separately and need not agree with the span, because selection sorts
        // a rule match by this stored value. Some tests make the two differ on purpose.
        set_at_dl_tab(result->rule_match_lengths, k, static_cast<int32_t>(length));
        for (dl_tab *pairs : {result->rule_match_positions, result->rule_match_word_positions}) {
            set_at_dl_tab(pairs, 2 * k, static_cast<int32_t>(first));
            set_at_dl_tab(pairs, 2 * k + 1, static_cast<int32_t>(last));
        }
    }
    // Match numbers in concept order. The position in this list is the concept index the getters
    // take, while the values point back at pattern matches or, from nb_pattern_matches on, at rule
    // matches.
    std::vector<uint32_t> concept_list() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < result->nb_concepts; i++)
            out.push_back(concept_match_concepts_result(result, i));
        return out;
    }
    // Match numbers of the recorded omissions, in the order they were dropped. It stays empty when
    // omission is off, even if overlapping matches were dropped.
    std::vector<uint32_t> omitted_list() const
    {
        std::vector<uint32_t> out;
        for (uint32_t j = 0; j < result->nb_omitted; j++)
            out.push_back(static_cast<uint32_t>(get_at_dl_tab(result->omitted_matches, j)));
        return out;
    }
};

// A string whose buffer is null reads as empty here, since building a std::string from a null
// pointer is undefined.
std::string text_of(const d_string *s) { return get_buff_d_string(s) == nullptr ? "" : get_buff_d_string(s); }

TEST(ConceptsEngine, LifeCycleFollowsTheOwnerAndUseCount)
{
    concepts_engine *engine = init_concepts_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ref_count, 0u);
    EXPECT_NE(engine->tagger_engine, nullptr);
    EXPECT_NE(engine->tx_engine, nullptr);
    EXPECT_NE(engine->pool, nullptr);
    EXPECT_NE(engine->names_table, nullptr);
    EXPECT_NE(engine->control_chars, nullptr);
    EXPECT_NE(engine->xml_document, nullptr);
    EXPECT_NE(engine->zone_positions, nullptr);
    EXPECT_NE(engine->heap, nullptr);
    // The matcher input is the one member left null by the making of the engine, so the test sets
    // it by hand to check that the release covers it too.
    EXPECT_EQ(engine->tx_input, nullptr);
    ASSERT_EQ(init_mcat(), 1);
    engine->tx_input = init_tx_input();   // made by extraction on first use; released with the engine
    engine->owner = 7;
    // With the count at 2 the owner has to release twice: the first call only lowers it to 1, and
    // the second finds the last use and frees. The call by owner 3 in between must not lower it,
    // or the engine would be gone one call early.
    engine->ref_count = 2;
    rm_concepts_engine(engine, 3);        // not the owner: nothing
    EXPECT_EQ(engine->ref_count, 2u);
    rm_concepts_engine(engine, 7);        // drops one use
    EXPECT_EQ(engine->ref_count, 1u);
    rm_concepts_engine(engine, 7);        // frees; the sanitizer reports any leak

    concepts_result *result = init_concepts_result(nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->tagger_result, nullptr);
    EXPECT_NE(result->tx_result, nullptr);
    // An empty result has no concept 0, and the lookup answers CONCEPTS_NONE rather than match
    // number 0, which would be a valid match.
    EXPECT_EQ(concept_match_concepts_result(result, 0), CONCEPTS_NONE);
    result->owner = 4;
    rm_concepts_result(result, 0);
    EXPECT_EQ(result->owner, 4);          // still there
    rm_concepts_result(result, 4);
}

// The tagger results a result holds go with it, also under an owner tag set after creation
// (the sanitizer reports a leak otherwise).
TEST(ConceptsEngine, TaggerResultsGoWithTheirResult)
{
    fixture f(three_concepts());
    hntagger tagger{};
    // The tagger must be set before the result is made, because that is when the result decides to
    // hold tagger results. It is a local declared after the fixture and so is destroyed first,
    // which is why the pointer is cleared again before the fixture goes.
    f.extractor->hntagger = &tagger;
    concepts_result *result = init_concepts_result(f.extractor);
    f.extractor->hntagger = nullptr;
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->tagger_result, nullptr);
    EXPECT_EQ(result->tagger_result->count, 2);   // its own use and the view's
    EXPECT_EQ(result->htagger_result->count, 1u);
    result->owner = 9;
    rm_concepts_result(result, 9);
}

struct SelectCase {
    const char *what;
    uint32_t match_type;
    // Spans are inclusive at both ends, so [0,9] is ten bytes long and [13,20] does not touch
    // [5,12]. The index of a span is its match number.
    std::vector<std::pair<int32_t, int32_t>> spans;   // pattern i % 3 over [first, last]
    const char *omit;                                  // null: omission off
    // Expected match numbers in the order of the concept list, which need not be the order of the
    // spans: {1, 2, 0} means the match added second comes first.
    std::vector<uint32_t> concepts;
    std::vector<uint32_t> omitted;
};

TEST(ConceptsSelect, SortsAndDropsOverlapsByMatchType)
{
    fixture f(three_concepts());
    // Under type 1, [0,9] wins and [5,12] is dropped as it starts inside it, while [13,20] starts
    // after 9 and stays. The same spans run with four omission settings to show that omission
    // changes only what is recorded, never which concepts are selected. Under type 2 the short
    // [10,12] is taken first and the enclosing [0,30] is still kept, but of two spans with the
    // same start only the shorter survives.
    const std::vector<SelectCase> cases = {
        {"type 1 drops the overlapping middle", 1, {{0, 9}, {5, 12}, {13, 20}}, nullptr, {0, 2}, {}},
        {"type 1 omits it by name", 1, {{0, 9}, {5, 12}, {13, 20}}, "BETA", {0, 2}, {1}},
        {"type 1 omits it under all", 1, {{0, 9}, {5, 12}, {13, 20}}, "all", {0, 2}, {1}},
        {"type 1 omits only the named concept", 1, {{0, 9}, {5, 12}, {13, 20}}, "GAMMA", {0, 2}, {}},
        {"type 1 longer first on overlap", 1, {{5, 12}, {0, 20}}, "all", {1}, {0}},
        {"type 2 shorter first, the encloser kept", 2, {{0, 30}, {10, 12}}, "all", {1, 0}, {}},
        {"type 2 equal start: shorter first, longer dropped", 2, {{0, 9}, {0, 5}}, "all", {1}, {0}},
        {"type 0 keeps all, in text order", 0, {{13, 20}, {0, 9}, {5, 12}}, "all", {1, 2, 0}, {}},
        {"type 0 on equal spans: smaller match number", 0, {{0, 9}, {0, 9}}, nullptr, {0, 1}, {}},
        {"an unknown type selects nothing", 7, {{0, 9}}, "all", {}, {}},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(c.what);
        Session s(f.extractor);
        Options o(c.match_type);
        if (c.omit != nullptr)
            o.omit(c.omit);
        for (size_t i = 0; i < c.spans.size(); i++)
            ASSERT_NE(s.match(static_cast<uint32_t>(i % 3), c.spans[i].first, c.spans[i].second), CONCEPTS_NONE);
        // The flag is set beforehand so that the check below sees the selection clear it: a fresh
        // selection is no longer in relevancy order.
        s.result->ordered_by_relevancy = 1;
        EXPECT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), c.omitted.size());
        EXPECT_EQ(s.concept_list(), c.concepts);
        EXPECT_EQ(s.omitted_list(), c.omitted);
        // The number of pattern matches is stored even when nothing is selected, as in the case of
        // the unknown type, where one match is counted and the concept list is empty.
        EXPECT_EQ(s.result->nb_pattern_matches, c.spans.size());
        EXPECT_EQ(s.result->ordered_by_relevancy, 0);
    }
}

TEST(ConceptsSelect, OmittedMatchesNameTheConceptTheyOverlapped)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    Options o(1);
    o.omit("all");
    s.match(0, 0, 9);
    s.match(1, 5, 12);
    s.match(2, 13, 20);
    s.match(0, 15, 25);   // longer than [13,20]: sorts before it and drops it
    ASSERT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), 2u);
    EXPECT_EQ(s.concept_list(), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(s.omitted_list(), (std::vector<uint32_t>{1, 2}));
    // The overlap is given as a concept index and not as a match number. Match 2 was dropped by
    // match 3, which is the second entry of the concept list, so the answer for omission 1 is 1
    // and not 3.
    EXPECT_EQ(get_omitted_concept_overlap_match_concepts_result(s.result, 0), 0u);
    EXPECT_EQ(get_omitted_concept_overlap_match_concepts_result(s.result, 1), 1u);
    EXPECT_EQ(get_omitted_concept_overlap_match_concepts_result(s.result, 2), CONCEPTS_NONE);
    d_string *out = init_d_string(16);
    EXPECT_EQ(get_omitted_concept_type_concepts_result(out, 0, f.extractor, s.result), 1);
    EXPECT_EQ(text_of(out), "BETA");
    uint32_t start = 0, end = 0;
    EXPECT_EQ(get_omitted_concept_pos_concepts_result(&start, &end, 1, s.result), 1);
    EXPECT_EQ(start, 13u);
    EXPECT_EQ(end, 20u);
    EXPECT_EQ(get_omitted_concept_pos_concepts_result(&start, &end, 2, s.result), 0);
    // The buffer still holds "BETA" from the call above, so the empty text after this one shows
    // that a failed getter clears its output.
    EXPECT_EQ(get_omitted_concept_type_concepts_result(out, 2, f.extractor, s.result), 0);
    EXPECT_EQ(text_of(out), "");

    // Mapped, an omitted match reads its own pair, not the concept's of the same index.
    strcpy_d_string(s.result->tx_result->text, "0123456789abcdefghijklmnopqrstuvwxyz");
    // From here on spans come from the mapped tables, as pairs at 2k and 2k+1. For index 1 the
    // omitted table gives 12 and 13, which are "c" and "d" in the text as "a" is at 10, and the
    // concept table gives 2 and 3, which are "2" and "3". Reading the wrong table would therefore
    // show in the string.
    s.result->positions_mapped = 1;
    for (uint32_t k = 0; k < 4; k++) {
        set_at_dl_tab(s.result->mapped_positions, k, static_cast<int32_t>(k));
        set_at_dl_tab(s.result->mapped_omitted_positions, k, static_cast<int32_t>(10 + k));
    }
    EXPECT_EQ(get_omitted_concept_pos_concepts_result(&start, &end, 1, s.result), 1);
    EXPECT_EQ(start, 12u);
    EXPECT_EQ(end, 13u);
    EXPECT_EQ(get_omitted_concept_string_concepts_result(out, 1, s.result), 1);
    EXPECT_EQ(text_of(out), "cd");
    EXPECT_EQ(get_string_concepts_result(out, 1, s.result), 1);
    EXPECT_EQ(text_of(out), "23");
    free_d_string(out);
}

// An inactive concept is left out before overlaps are looked at. ALPHA's [0,20] covers BETA's
// [5,12] and would drop it, but as ALPHA is off BETA is selected, and ALPHA is not recorded as
// omitted although omission covers all. The second call selects afresh from the same matches,
// which stay counted.
TEST(ConceptsSelect, InactiveConceptsAreNeitherSelectedNorOmitted)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    Options o(1);
    o.omit("all");
    o.deactivate("ALPHA");
    s.match(0, 0, 20);   // would win and drop the other
    s.match(1, 5, 12);
    EXPECT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), 0u);
    EXPECT_EQ(s.concept_list(), (std::vector<uint32_t>{1}));
    o.deactivate("BETA");
    EXPECT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), 0u);
    EXPECT_EQ(s.result->nb_concepts, 0u);
    EXPECT_EQ(s.result->nb_pattern_matches, 2u);
}

// Three sort keys are checked apart from each other: the number of arguments, the stored length
// and the priority. Each part keeps the other keys equal or makes them point the other way, so
// that only the key under test can give the expected order.
TEST(ConceptsSelect, RuleMatchesWithArgumentsComeBeforeEqualPlainMatches)
{
    fixture f(three_concepts());
    for (uint32_t type : {0u, 1u, 2u}) {
        SCOPED_TRACE(type);
        Session s(f.extractor);
        Options o(type);
        o.omit("all");
        s.match(0, 0, 9);
        s.rule(2, 0, 9, 3, 10);   // match number 1
        const uint32_t omitted = sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
        ASSERT_GE(s.result->nb_concepts, 1u);
        EXPECT_EQ(concept_match_concepts_result(s.result, 0), 1u);
        // The rule match has the same start and length 10 as the plain one, and its three
        // arguments put it first. Type 0 drops nothing, so both are concepts; types 1 and 2 then
        // drop and record the plain match, which gives one omission.
        EXPECT_EQ(omitted, type == 0 ? 0u : 1u);
    }
    // A rule match's key is its stored length, not its span: here shorter than the plain
    // match's, so the plain match wins under type 1 and the rule match under type 2.
    for (uint32_t type : {1u, 2u}) {
        SCOPED_TRACE(type);
        Session s(f.extractor);
        Options o(type);
        // The plain match has length 6 and the rule match a stored length of 2, although its span
        // covers ten bytes. Longest first under type 1 picks match 0, and shortest first under
        // type 2 picks match 1; with the span as the key the answers would be swapped.
        s.match(0, 0, 5);
        s.rule(2, 0, 9, 1, 2);   // match number 1
        sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
        EXPECT_EQ(s.concept_list(), (std::vector<uint32_t>{type == 1 ? 0u : 1u}));
    }
    // Only rule matches, and a higher priority breaking a tie of equal spans.
    Session s(f.extractor);
    Options o(0);
    EXPECT_EQ(set_priority_concepts_context(&o.o, "BETA", 5), 1);
    // With no pattern matches the rule matches are numbered from 0. Span, length and arguments are
    // equal, and without priorities the smaller number would come first, so the order {1, 0} can
    // only come from BETA's priority of 5.
    s.rule(0, 4, 8, 1, 5);
    s.rule(1, 4, 8, 1, 5);
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    EXPECT_EQ(s.concept_list(), (std::vector<uint32_t>{1, 0}));
    // A concept without its own priority takes the default, here above BETA's.
    set_default_priority_concepts_context(&o.o, 9);
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    // BETA keeps its own 5 and ALPHA now counts with the default 9, so ALPHA moves back to the
    // front.
    EXPECT_EQ(s.concept_list(), (std::vector<uint32_t>{0, 1}));
}

TEST(ConceptsSelect, NothingToSelectLeavesAnEmptyList)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    Options o(1);
    // Counts left over from an earlier document are faked here. With no matches the selection must
    // still write both counters, or the getters would report three concepts that do not exist.
    s.result->nb_concepts = 3;
    s.result->nb_pattern_matches = 3;
    EXPECT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), 0u);
    EXPECT_EQ(s.result->nb_concepts, 0u);
    EXPECT_EQ(s.result->nb_pattern_matches, 0u);
    EXPECT_EQ(nb_concepts_result(s.result), 0u);
}

TEST(ConceptsSelect, WarmSelectionAllocatesNothing)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    Options o(1);
    o.omit("all");
    // Each span shares three bytes with the next, as [0,5] does with [3,8], so the measured calls
    // go through overlap dropping and the recording of omissions and not just through the sort.
    for (int32_t i = 0; i < 40; i++)
        s.match(static_cast<uint32_t>(i % 3), 3 * i, 3 * i + 5);
    s.rule(1, 0, 50, 2, 51);
    // This first call grows the tables of the engine and the result. Only after it can the calls
    // below be expected to need no memory.
    const uint32_t cold = sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    const std::vector<uint32_t> concepts = s.concept_list();
    {
        // Constructed with 0, the guard counts allocations and refuses none. The inner scope ends
        // the counting before concept_list() builds its vector, which allocates.
        qv_test::FailNthAllocation counting(0);
        for (int call = 0; call < 3; call++) {
            EXPECT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), cold);
            EXPECT_EQ(sort_matches_concepts_result_old(s.result, f.extractor, &o.o, s.engine), 0u);
        }
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    // The last measured call was the older selection, which writes its own order into the same
    // concept list, so the current selection must run again before the lists are compared.
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    EXPECT_EQ(s.concept_list(), concepts);
}

TEST(ConceptsSelect, OlderSelection)
{
    fixture f(three_concepts());
    struct OldCase {
        const char *what;
        uint32_t match_type;
        std::vector<std::pair<int32_t, int32_t>> spans;
        std::vector<uint32_t> concepts;
    };
    // Under the older type 1 the spans are walked by start: [5,12] is kept, [8,14] overlaps it and
    // is dropped, and [13,20] is kept because it is compared with the last kept span and not with
    // the dropped one. Under type 2, [5,20] and [6,9] form one run that gives only its shortest
    // member, and [30,40] starts a new run.
    const std::vector<OldCase> cases = {
        {"type 0: by start, then end", 0, {{13, 20}, {5, 12}, {5, 9}}, {2, 1, 0}},
        {"type 1: first kept, overlaps marked, text order", 1, {{13, 20}, {5, 12}, {8, 14}}, {1, 0}},
        {"type 1 stops at a tuple starting at 0 or 1", 1, {{0, 4}, {8, 12}}, {}},
        {"type 2: the shortest of a run", 2, {{5, 20}, {6, 9}, {30, 40}}, {1, 2}},
        {"type 2: separate tuples each", 2, {{2, 3}, {5, 6}}, {0, 1}},
    };
    for (const OldCase &c : cases) {
        SCOPED_TRACE(c.what);
        Session s(f.extractor);
        Options o(c.match_type);
        for (size_t i = 0; i < c.spans.size(); i++)
            s.match(static_cast<uint32_t>(i % 3), c.spans[i].first, c.spans[i].second);
        s.result->ordered_by_relevancy = 1;
        EXPECT_EQ(sort_matches_concepts_result_old(s.result, f.extractor, &o.o, s.engine), 0u);
        EXPECT_EQ(s.concept_list(), c.concepts);
        // Unlike the current selection, the older one leaves this flag as it was, and it reports 0
        // omissions in each of these cases.
        EXPECT_EQ(s.result->ordered_by_relevancy, 1);
    }
}

// A result as extraction leaves it: "alpha beta gamma" with two pattern matches and one rule
// match, read back through the getters.
TEST(ConceptsResult, GettersReadPatternAndRuleMatches)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    Options o(0);
    strcpy_d_string(s.result->tx_result->text, "alpha beta gamma");
    add_match_tx_result(s.result->tx_result, 0, 0, 0, 4, 0, "alpha", nullptr, "a-info", f.extractor->tx);
    add_match_tx_result(s.result->tx_result, 1, 1, 6, 9, 1, "beta", nullptr, "", f.extractor->tx);
    s.rule(2, 11, 15, 0, 5);
    // The helper wrote the byte span 11 to 15 into the word table as well. "gamma" is word 2 of
    // the text, so both ends are corrected here before the word positions are read back.
    set_at_dl_tab(s.result->rule_match_word_positions, 0, 2);
    set_at_dl_tab(s.result->rule_match_word_positions, 1, 2);
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    ASSERT_EQ(s.concept_list(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(nb_concepts_result(s.result), 3u);

    d_string *out = init_d_string(16);
    struct Row {
        const char *type, *full, *string, *info;
        uint32_t start, end, first_word, last_word;
    };
    // The text puts "alpha" at 0 to 4, "beta" at 6 to 9 and "gamma" at 11 to 15, ends included.
    // The first two strings come from the stored matches, while the rule match has none of its own
    // and is cut out of the text by its span; its information reads as empty.
    const Row rows[] = {{"ALPHA", "org/ALPHA", "alpha", "a-info", 0, 4, 0, 0},
                        {"BETA", "org/BETA", "beta", "", 6, 9, 1, 1},
                        {"GAMMA", "place/GAMMA", "gamma", "", 11, 15, 2, 2}};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get_type_concepts_result(out, i, f.extractor, s.result), 1);
        EXPECT_EQ(text_of(out), rows[i].type);
        EXPECT_EQ(get_type_hierarchy_concepts_result(out, i, f.extractor, s.result), 1);
        EXPECT_EQ(text_of(out), rows[i].full);
        EXPECT_EQ(get_string_concepts_result(out, i, s.result), 1);
        EXPECT_EQ(text_of(out), rows[i].string);
        EXPECT_EQ(get_info_concepts_result(out, i, s.result), 1);
        EXPECT_EQ(text_of(out), rows[i].info);
        uint32_t start = 0, end = 0;
        EXPECT_EQ(get_pos_concepts_result(&start, &end, i, s.result), 1);
        EXPECT_EQ(start, rows[i].start);
        EXPECT_EQ(end, rows[i].end);
        EXPECT_EQ(get_word_pos_concepts_result(&start, &end, i, s.result), 1);
        EXPECT_EQ(start, rows[i].first_word);
        EXPECT_EQ(end, rows[i].last_word);
    }

    // Out of range: empty, 0, CONCEPTS_NONE; relevancy 0 and the cut-off test passes.
    strcpy_d_string(out, "stale");
    EXPECT_EQ(get_type_concepts_result(out, 3, f.extractor, s.result), 0);
    EXPECT_EQ(text_of(out), "");
    strcpy_d_string(out, "stale");
    EXPECT_EQ(get_string_concepts_result(out, 3, s.result), 0);
    EXPECT_EQ(text_of(out), "");
    uint32_t start = 0, end = 0;
    EXPECT_EQ(get_pos_concepts_result(&start, &end, 3, s.result), 0);
    EXPECT_EQ(start, CONCEPTS_NONE);
    EXPECT_EQ(get_word_pos_concepts_result(&start, &end, 3, s.result), 0);
    // The information getter differs from the others: past the end it still returns 1 and gives an
    // empty text, so its return value cannot be used to tell whether a concept exists.
    EXPECT_EQ(get_info_concepts_result(out, 3, s.result), 1);
    EXPECT_EQ(text_of(out), "");
    EXPECT_EQ(get_relevancy_concepts_result(3, s.result), 0.0f);
    EXPECT_EQ(get_is_above_relevancy_cutoff_concepts_result(3, s.result), 1);
    EXPECT_EQ(get_original_term_concepts_result(s.result, 3), nullptr);
    EXPECT_EQ(get_original_term_concepts_result(nullptr, 0), nullptr);

    // Relevancies and cut-offs by match number.
    set_at_df_tab(s.result->relevancies, 2, 2.5f);
    set_at_dl_tab(s.result->above_cutoff, 1, 1);
    EXPECT_EQ(get_relevancy_concepts_result(2, s.result), 2.5f);
    EXPECT_EQ(get_is_above_relevancy_cutoff_concepts_result(1, s.result), 1);
    // An entry within the list that was not marked reads as below the cut-off, whereas an index
    // past the list passes, as checked above. A caller must check the index itself to tell the two
    // apart.
    EXPECT_EQ(get_is_above_relevancy_cutoff_concepts_result(0, s.result), 0);

    // Conditional information overrides the pattern's; an unlisted match keeps its own.
    s.result->has_infos = 1;
    d_strings_add_str(s.result->infos, "cond-info");
    // The index table maps a match number to an entry of infos, and CONCEPTS_NONE marks a match
    // without one. Match 0 thus falls back to its pattern's "a-info", and match 1 takes entry 0.
    set_at_dl_tab(s.result->info_indexes, 0, static_cast<int32_t>(CONCEPTS_NONE));
    set_at_dl_tab(s.result->info_indexes, 1, 0);
    EXPECT_EQ(get_info_concepts_result(out, 0, s.result), 1);
    EXPECT_EQ(text_of(out), "a-info");
    EXPECT_EQ(get_info_concepts_result(out, 1, s.result), 1);
    EXPECT_EQ(text_of(out), "cond-info");

    // A rule span ending before it starts gives no string; one past the text is cut.
    set_at_dl_tab(s.result->rule_match_positions, 1, 3);
    // Entry 1 of the position table is the end of the rule match, whose start stays at 11. An end
    // of 3 lies before it and fails; an end of 400 is cut to the last byte at 15, which gives
    // "gamma" again; and an end of CONCEPTS_NONE makes the position itself unavailable.
    EXPECT_EQ(get_string_concepts_result(out, 2, s.result), 0);
    set_at_dl_tab(s.result->rule_match_positions, 1, 400);
    EXPECT_EQ(get_string_concepts_result(out, 2, s.result), 1);
    EXPECT_EQ(text_of(out), "gamma");
    set_at_dl_tab(s.result->rule_match_positions, 1, static_cast<int32_t>(CONCEPTS_NONE));
    EXPECT_EQ(get_pos_concepts_result(&start, &end, 2, s.result), 0);

    // Mapped positions take over the spans and the strings.
    s.result->positions_mapped = 1;
    // Entries 0 and 1 are the pair of concept 0. The span 1 to 3 of "alpha beta gamma" is "lph",
    // so the string is now cut from the text and no longer taken from the stored "alpha".
    set_at_dl_tab(s.result->mapped_positions, 0, 1);
    set_at_dl_tab(s.result->mapped_positions, 1, 3);
    EXPECT_EQ(get_pos_concepts_result(&start, &end, 0, s.result), 1);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(get_string_concepts_result(out, 0, s.result), 1);
    EXPECT_EQ(text_of(out), "lph");

    // Synonym expansions and original terms.
    EXPECT_EQ(get_synonym_expansions_concepts_result(s.result), nullptr);
    strcpy_d_string(s.result->synonym_expansions, "nyc");
    EXPECT_STREQ(get_synonym_expansions_concepts_result(s.result), "nyc");
    EXPECT_EQ(get_synonym_expansions_concepts_result(nullptr), nullptr);
    set_at_d_strings(s.result->original_terms, 1, "Beta");
    EXPECT_STREQ(get_original_term_concepts_result(s.result, 1), "Beta");
    EXPECT_EQ(get_sent_info_concepts_result(s.result), s.result->tx_result->sentence);
    EXPECT_EQ(get_htagger_result_concepts_result(s.result), nullptr);
    free_d_string(out);
}

TEST(ConceptsResult, MetadataColumnsByFullType)
{
    fixture f(three_concepts());
    // One entry per pattern, in pattern order: row 0 belongs to ALPHA and row 1 to BETA.
    d_strings *column = init_d_strings(4);
    d_strings_add_str(column, "first letter");
    d_strings_add_str(column, "second letter");
    d_strings_add_str(column, "");
    f.extractor->meta_description = d_strings_to_static_d_strings(3, column);
    rm_d_strings(column, 0);
    Session s(f.extractor);
    Options o(0);
    // The first concept has type 1 and the second type 0, so concept index and type number are
    // crossed. A lookup by concept index instead of by type would return the two descriptions the
    // wrong way round.
    s.match(1, 0, 3);
    s.rule(0, 5, 9, 1, 5);
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    ASSERT_EQ(s.result->nb_concepts, 2u);
    EXPECT_STREQ(get_external_metadata_concepts_result(0, f.extractor, s.result), "second letter");
    EXPECT_STREQ(get_external_metadata_concepts_result(1, f.extractor, s.result), "first letter");
    EXPECT_EQ(get_external_metadata_concepts_result(2, f.extractor, s.result), nullptr);
    EXPECT_EQ(get_external_author_metadata_concepts_result(0, f.extractor, s.result), nullptr);   // no column
    EXPECT_EQ(get_external_thesaurus_metadata_concepts_result(0, nullptr, s.result), nullptr);
}

// Tagger mode: the concepts are the tagger's noun phrases.
TEST(ConceptsResult, TaggerModeReportsNounPhrases)
{
    fixture f(three_concepts());
    hntagger tagger{};
    f.extractor->hntagger = &tagger;
    // The result gets its tagger part here, while the tagger is set. The getters below run with
    // the extractor's tagger cleared again and still report noun phrases, so they go by what the
    // result holds.
    Session s(f.extractor);
    f.extractor->hntagger = nullptr;   // borrowed for the result only
    ASSERT_NE(s.result->tagger_result, nullptr);
    ASSERT_NE(s.result->htagger_result, nullptr);
    EXPECT_EQ(get_htagger_result_concepts_result(s.result), s.result->htagger_result);
    hntagger_result *tr = s.result->tagger_result;
    strcpy_d_string(tr->text, "red car");
    tr->word_count = 2;
    const int32_t offsets[] = {0, 2, 4, 6};
    // Offsets are inclusive byte pairs per word: "red" is 0 to 2 and "car" 4 to 6. The phrase over
    // words 0 and 1 therefore spans bytes 0 to 6.
    for (uint32_t k = 0; k < 4; k++)
        set_at_dl_tab(tr->offsets, k, offsets[k]);
    for (const char *w : {"red", "car"}) {
        d_strings_add_str(tr->words, w);
        d_strings_add_str(tr->roots, w);
    }
    d_strings_add_str(tr->tag_names, ":JJ");
    d_strings_add_str(tr->tag_names, ":NN");
    ASSERT_EQ(add_concept_match_hntagger(tr, 0, 1), 1);
    // Matcher matches and omissions are ignored in tagger mode.
    s.match(0, 0, 2);
    s.match(1, 1, 5);
    Options o(1);
    o.omit("all");
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);

    EXPECT_EQ(nb_concepts_result(s.result), 1u);
    EXPECT_EQ(nb_omitted_concept_concepts_result(s.result), 0u);
    d_string *out = init_d_string(16);
    d_string *root = init_d_string(16);
    EXPECT_EQ(get_type_concepts_result(out, 0, f.extractor, s.result), 1);
    EXPECT_EQ(text_of(out), "NP");
    EXPECT_EQ(get_type_hierarchy_concepts_result(out, 0, f.extractor, s.result), 1);
    EXPECT_EQ(text_of(out), "NP");
    EXPECT_EQ(get_type_concepts_result(out, 1, f.extractor, s.result), 0);
    EXPECT_EQ(get_string_concepts_result(out, 0, s.result), 1);
    EXPECT_EQ(text_of(out), "red car");
    uint32_t start = 0, end = 0;
    EXPECT_EQ(get_pos_concepts_result(&start, &end, 0, s.result), 1);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(get_word_pos_concepts_result(&start, &end, 0, s.result), 1);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(get_info_concepts_result(out, 0, s.result), 1);
    EXPECT_EQ(text_of(out), "");
    EXPECT_EQ(get_pps_concepts_result(out, root, 1, s.result), 1);
    // The tag was stored as ":NN" and comes back without its colon. The index here is a word and
    // not a concept, so 1 is "car" and 2 is past the two words.
    EXPECT_EQ(text_of(out), "NN");
    EXPECT_EQ(text_of(root), "car");
    EXPECT_EQ(get_pps_concepts_result(out, root, 2, s.result), 0);
    // The omitted type reads as "NP" although the count of omissions is 0, so callers must go by
    // the count; the position getter does fail.
    EXPECT_EQ(get_omitted_concept_type_concepts_result(out, 0, f.extractor, s.result), 1);
    EXPECT_EQ(text_of(out), "NP");
    EXPECT_EQ(get_omitted_concept_pos_concepts_result(&start, &end, 0, s.result), 0);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(get_external_metadata_concepts_result(0, f.extractor, s.result), nullptr);
    free_d_string(out);
    free_d_string(root);
}

// From text through the matcher to the concept list.
TEST(ConceptsResult, EndToEndOverTheMatcher)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    tx_context *context = init_tx_context();
    const char *text = "alpha beta in new york";
    ASSERT_EQ(match_analyze_tx_new(s.result->tx_result, text, f.extractor->tx, context, s.engine->tx_engine, nullptr),
              3u);
    Options o(1);
    // The matcher still finds "beta" and counts it among its three matches. Activity is applied
    // only in the selection, which leaves the other two.
    o.deactivate("BETA");
    sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
    d_string *out = init_d_string(16);
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < nb_concepts_result(s.result); i++) {
        get_type_concepts_result(out, i, f.extractor, s.result);
        // The getters share one output buffer, so each text is copied into the line before the
        // next call overwrites it.
        std::string line = text_of(out) + ":";
        get_string_concepts_result(out, i, s.result);
        line += text_of(out);
        uint32_t start = 0, end = 0;
        get_pos_concepts_result(&start, &end, i, s.result);
        line += ":" + std::to_string(start) + "-" + std::to_string(end);
        get_word_pos_concepts_result(&start, &end, i, s.result);
        line += ":" + std::to_string(start) + "-" + std::to_string(end);
        seen.push_back(line);
    }
    // "new york" starts at byte 14 and ends at 21, and since "in" is word 2 the phrase covers
    // words 3 and 4. Both ends are inclusive.
    EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA:alpha:0-4:0-0", "GAMMA:new york:14-21:3-4"}));
    free_d_string(out);
    rm_tx_context(context, 0);
}

}  // namespace

namespace {

// A refused allocation anywhere in the making gives null, after one report and without leaks.
TEST(ConceptsEngine, RefusedAllocationsGiveNull)
{
    qv_test::run_fault_loop(init_concepts_engine, [](concepts_engine *e) { rm_concepts_engine(e, 0); }, 400);
    fixture f(three_concepts());
    qv_test::run_fault_loop([&] { return init_concepts_result(f.extractor); },
                            [](concepts_result *r) { rm_concepts_result(r, 0); }, 400);
    hntagger tagger{};
    f.extractor->hntagger = &tagger;
    // The loop runs once more with a tagger set, since the result then makes its tagger parts too
    // and has further allocations that can be refused.
    qv_test::run_fault_loop([&] { return init_concepts_result(f.extractor); },
                            [](concepts_result *r) { rm_concepts_result(r, 0); }, 400);
    f.extractor->hntagger = nullptr;
}

// A cold selection refused memory selects a prefix of the full answer or nothing, and the
// next one answers in full.
TEST(ConceptsSelect, RefusedMemorySelectsAPrefixOrNothing)
{
    fixture f(three_concepts());
    Options o(1);
    o.omit("all");
    std::vector<uint32_t> full;
    {
        // The reference answer is taken with memory available and in its own scope, so nothing
        // this session has grown is shared with the sessions below.
        Session s(f.extractor);
        for (int32_t i = 0; i < 300; i++)
            s.match(static_cast<uint32_t>(i % 3), 3 * i, 3 * i + 5);
        sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
        full = s.concept_list();
    }
    for (uint64_t nth = 1; nth < 60; nth++) {
        SCOPED_TRACE(nth);
        // Each round needs a fresh session: a warm one would have its tables already and the
        // refusal would hit nothing. The matches are added before the guard starts, so only
        // allocations made by the selection can be refused. A round whose number is past the last
        // allocation simply gives the full list, which passes as a prefix of itself.
        Session s(f.extractor);
        for (int32_t i = 0; i < 300; i++)
            s.match(static_cast<uint32_t>(i % 3), 3 * i, 3 * i + 5);
        {
            qv_test::FailNthAllocation failing(nth);
            sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
        }
        const std::vector<uint32_t> got = s.concept_list();
        // This must stop the test on failure, because the comparison below reads as many entries
        // of the full list as were selected.
        ASSERT_LE(got.size(), full.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
        // The same session is used again on purpose: a refused allocation must not leave tables or
        // counters behind that spoil the next selection.
        sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine);
        EXPECT_EQ(s.concept_list(), full);
    }
}

}  // namespace

namespace {

// The older order puts heavier rule matches first and, only among equal weights above 1,
// the longer one before the earlier one.
TEST(ConceptsSelect, OlderOrderWeighsRuleMatchesFirst)
{
    fixture f(three_concepts());
    Session s(f.extractor);
    // Type 0 drops nothing, so the whole order is visible even though match 0 covers three of the
    // rule matches.
    Options o(0);
    s.match(0, 0, 30);         // 0: weight 1, longest of all
    s.rule(1, 5, 9, 2, 5);     // 1
    s.rule(2, 8, 20, 2, 13);   // 2: same weight, longer
    s.rule(0, 1, 2, 1, 40);    // 3: weight 1, longer key, yet by start
    s.rule(1, 40, 41, 3, 2);   // 4: heaviest
    EXPECT_EQ(sort_matches_concepts_result_old(s.result, f.extractor, &o.o, s.engine), 0u);
    // Match 4 leads with three arguments although it starts last. Of the two with weight 2, match
    // 2 has length 13 against 5 and goes first despite its later start. The weight of 1 leaves the
    // start to decide, so match 0 at byte 0 precedes match 3 at byte 1, whose length of 40 does
    // not count.
    EXPECT_EQ(s.concept_list(), (std::vector<uint32_t>{4, 2, 1, 0, 3}));
}

}  // namespace

namespace {

// A rule match is named for omission and activity by its concept's short name.
TEST(ConceptsSelect, RuleMatchesGoByTheirConceptsShortName)
{
    fixture f(three_concepts());
    struct Case {
        const char *omit, *inactive;
        std::vector<uint32_t> concepts, omitted;
    };
    // The plain ALPHA match [0,20] encloses the GAMMA rule match and wins whenever it is active.
    // The dropped match is recorded under "GAMMA" but not under the full "place/GAMMA", and naming
    // ALPHA records nothing as it was not dropped. With GAMMA inactive there is nothing to omit,
    // and with ALPHA inactive the rule match is selected itself.
    const Case cases[] = {
        {"GAMMA", nullptr, {0}, {1}},
        {"place/GAMMA", nullptr, {0}, {}},
        {"ALPHA", nullptr, {0}, {}},
        {"all", "GAMMA", {0}, {}},
        {"all", "ALPHA", {1}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.omit) + " " + (c.inactive == nullptr ? "" : c.inactive));
        Session s(f.extractor);
        Options o(1);
        o.omit(c.omit);
        if (c.inactive != nullptr)
            o.deactivate(c.inactive);
        s.match(0, 0, 20);
        s.rule(2, 5, 9, 1, 5);   // match number 1, inside the plain match
        EXPECT_EQ(sort_matches_concepts_result(s.result, f.extractor, &o.o, s.engine), c.omitted.size());
        EXPECT_EQ(s.concept_list(), c.concepts);
        EXPECT_EQ(s.omitted_list(), c.omitted);
    }
}

}  // namespace
