/*
 * Fills program records by hand, runs them over a small lattice and checks what they leave behind:
 * items, relations, coreference entries, rule pairs and exported triggers. A test first lays out a
 * text as one item per word, then queues records in match result A of the engine and executes
 * them. A record's memory holds labels and item ids, last matched first, while its trailing part
 * holds codes with operands that change the span, rule id or links. The lattice, the coreference
 * table and the queued records live on between runs in one test, so looping tests clear the match
 * result before queuing the next record.
 */
#include "qvkowa/li/li_prog_exec.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/dl_tab.h"
#include "zade/hash_long.h"

namespace {

// Returned by find when no live item fits. The tests also compare hash lookups with it to tell a
// missing key from a stored value.
constexpr uint32_t kNone = 100000000;
// Closes a list of item ids in a record's memory; a record with several groups has one after each
// group.
constexpr uint32_t kEnd = 100000100;
// Word labels count up from 200, so these ids stay apart from them as long as a test uses fewer
// than 100 distinct words.
constexpr uint32_t kConcept = 300;   // concept ids and labels the tests use
constexpr uint32_t kOther = 301;
constexpr uint32_t kArgA = 310;
constexpr uint32_t kArgB = 311;

using V = std::vector<uint32_t>;

// An engine whose lattice holds the words of a text (one word item each, labelled by the
// word's text) and the items a test adds; one program record filled by hand.
struct prog_fixture : ::testing::Test {
    li_engine *engine = init_li_engine();
    // Borrowed from the engine, and members are initialised in declaration order, so engine has to
    // stay declared above it.
    ti *lattice = engine->lattice;
    li_context *options = init_li_context();
    std::map<std::string, uint32_t> labels;
    std::vector<uint32_t> word_items;

    prog_fixture() { clear_trigset_match_result(engine->match_a); }
    // The lattice gets no release of its own, because the fixture only borrows it from the engine.
    ~prog_fixture() override
    {
        rm_li_context(options, 0);
        rm_li_engine(engine, nullptr, 0);
    }

    uint32_t label_of(const std::string &word)
    {
        // emplace leaves a known word's entry alone, so a repeated word gets its first label back:
        // in "ab cd ab cd" words 0 and 2 both get 200, words 1 and 3 both get 201.
        auto [it, added] = labels.emplace(word, 200 + static_cast<uint32_t>(labels.size()));
        return it->second;
    }
    // Appends to the lattice's word tables and to word_items without emptying them, so a second
    // call in one test needs all of them cleared first.
    void words(const std::string &text)
    {
        lattice->text = text;
        std::istringstream in(text);
        std::string w;
        size_t from = 0;
        while (in >> w) {
            // The search starts behind the previous word, so a repeated word gets its own offset
            // instead of the first one's. Offsets are inclusive at both ends: in "the big", big
            // has start 4 and end 6.
            const size_t at = text.find(w, from);
            lattice->words.push_back(w);
            lattice->word_start.push_back(static_cast<uint32_t>(at));
            lattice->word_end.push_back(static_cast<uint32_t>(at + w.size() - 1));
            lattice->word_label.push_back(label_of(w));
            from = at + w.size();
        }
        // The item of word k spans k to k + 1 in word positions with the end exclusive, unlike the
        // inclusive character offsets above. A match on words 1 and 2 therefore spans 1 to 3.
        lattice->nb_words = static_cast<uint32_t>(lattice->words.size());
        for (uint32_t k = 0; k < lattice->nb_words; ++k)
            word_items.push_back(add(lattice->word_label[k], k, k + 1));
    }
    // Expects the lattice to accept the item, so a test that wants a refusal has to call
    // add_item_ti itself.
    uint32_t add(uint32_t label, uint32_t start, uint32_t end, uint32_t priority = 0)
    {
        ti_item *item = get_ti_item(lattice);
        item->label = label;
        item->start = start;
        item->end = end;
        item->priority = priority;
        EXPECT_EQ(add_item_ti(lattice, item), 1);
        return item->id;
    }
    // A pending record of match result A.
    pli_prog_env *prog(uint32_t type, uint32_t arg, const V &mem, const V &trailing = {})
    {
        // Records pile up in match result A until it is cleared, and run executes all of them, so
        // a loop that queues one record per case must clear the result first.
        pli_prog_env *env = next_prog_trigset_match_result(engine->match_a);
        env->type = type;
        env->arg = arg;
        for (size_t k = 0; k < mem.size(); ++k)
            set_at_dl_tab(env->mem, static_cast<uint32_t>(k), static_cast<int32_t>(mem[k]));
        // The lengths are set from the vectors, so an empty vector gives a record whose memory or
        // trailing part has length zero.
        env->nb_mem = static_cast<uint32_t>(mem.size());
        for (size_t k = 0; k < trailing.size(); ++k)
            set_at_dl_tab(env->trailing, static_cast<uint32_t>(k), static_cast<int32_t>(trailing[k]));
        env->nb_trailing = static_cast<uint32_t>(trailing.size());
        return env;
    }
    int run() { return execute_all_trigset_matches_li(engine->match_a, lattice, nullptr, options, engine); }
    bool live(uint32_t id) const
    {
        // The bound is tested first, so kNone or any other id past the table gives false without
        // indexing it.
        return id < lattice->nb_items && lattice->items[id]->in_lattice == 1 && lattice->deleted[id] == 0;
    }
    // Live items with the label: (start, end, origin) each.
    std::vector<V> items(uint32_t label) const
    {
        // Ids are walked upwards, so results come in id order and not in text order; expected
        // lists with several entries depend on that.
        std::vector<V> out;
        for (uint32_t id = 0; id < lattice->nb_items; ++id)
            if (live(id) && lattice->items[id]->label == label) {
                const ti_item *i = lattice->items[id].get();
                out.push_back({i->start, i->end, i->origin});
            }
        return out;
    }
    uint32_t find(uint32_t label, uint32_t start, uint32_t end) const
    {
        for (uint32_t id = 0; id < lattice->nb_items; ++id)
            if (live(id) && lattice->items[id]->label == label && lattice->items[id]->start == start &&
                lattice->items[id]->end == end)
                return id;
        return kNone;
    }
    uint32_t coref(uint32_t id) const { return get_info_hash_long(static_cast<int32_t>(id), engine->coref); }
    // Gives the target items of the relations that start at the fact, in the order the lattice
    // lists them. The table first receives relation ids, and each is then resolved to its end
    // item.
    V related(uint32_t fact) const
    {
        dl_tab *out = init_dl_tab(4);
        const uint32_t n = get_rel_start_at_ti(out, fact, lattice);
        V ends;
        for (uint32_t r = 0; r < n; ++r) {
            uint32_t from = 0, to = 0, type = 0;
            get_rel_info_ti(&from, &to, &type, static_cast<uint32_t>(get_at_dl_tab(out, r)), lattice);
            ends.push_back(to);
        }
        free_dl_tab(out);
        return ends;
    }
    V pairs(uint32_t key) const
    {
        const int32_t *p = nullptr;
        // The count is in pairs, so the flat result has 2 * n numbers: label, item, label, item.
        // With no pairs the pointer is not used.
        const uint32_t n = get_pairs_ti_rules(&p, static_cast<ti_rules *>(lattice->rule_pairs), key);
        return n == 0 ? V{} : V(p, p + 2 * n);
    }
    // The letters of the dynamic automaton's single path from its start state.
    V dynamic_path() const
    {
        // Follows the first transition out of each state until a state with a non-zero type, a
        // state without transitions, or 200 letters, which also stops a cycle. With more than one
        // exported trigger the other branches would not show, so tests export at most one before
        // calling it.
        V out;
        const li_trigset *t = engine->match_a->dyn_trigset;
        uint32_t s = 0;
        li_trigset_cursor c{};
        while (state_type_li_trigset(t, s) == 0 && first_trans_li_trigset(t, &c, s) == 1 && out.size() < 200) {
            out.push_back(c.letter);
            s = c.target;
        }
        return out;
    }
};

using LiProgExec = prog_fixture;

TEST_F(LiProgExec, ConceptSpansItsItemsAndAnExistingOneReportsZero)
{
    // Words 1 and 2 give the span 1 to 3. The priority 12 comes from the record's arg and the rule
    // id 6 from its trailing part.
    words("the big dog barks");
    // Items come last-matched first: dog, then big.
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 12, {kConcept, word_items[2], word_items[1], kEnd}, {LI_TOP_RULEID, 6});
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(items(kConcept), (std::vector<V>{{1, 3, 1}}));
    const ti_item *made = lattice->items[find(kConcept, 1, 3)].get();
    EXPECT_EQ(made->priority, 12u);
    EXPECT_EQ(made->rule_id, 6u);
    EXPECT_EQ(engine->match_a->rerun, 0);

    // The run left read_at past the memory, so a direct call sees an empty record and returns 1.
    // Set back to 0, the same record is read again, finds its concept at 1 to 3 and returns 0
    // without adding a second one.
    const uint32_t before = lattice->nb_items;
    EXPECT_EQ(execute_concept_sequence_li(engine->match_a->progs[0], lattice, nullptr, options, engine), 1)
        << "read position left past the memory reads as an empty record";
    engine->match_a->progs[0]->read_at = 0;
    EXPECT_EQ(execute_concept_sequence_li(engine->match_a->progs[0], lattice, nullptr, options, engine), 0);
    EXPECT_EQ(items(kConcept).size(), 1u);
    EXPECT_GE(lattice->nb_items, before);
    EXPECT_EQ(run(), 0) << "the only record found its item already there";
}

TEST_F(LiProgExec, ExportedConceptBecomesADynamicTriggerWithItsRuleId)
{
    words("new york is big");
    // The export code stands before the concept label in memory and is what turns rerun from 0 to
    // 1.
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 7, {LI_TOP_EXPORT, kConcept, word_items[1], word_items[0], kEnd},
         {LI_TOP_RULEID, 8});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(engine->match_a->rerun, 1);
    // The words appear in text order, new before york, although memory lists york first. The
    // record's priority 7 follows 29 and its rule id 8 follows 58.
    EXPECT_EQ(dynamic_path(), (V{2, 4, label_of("new"), label_of("york"), 5, kConcept, 3, 7, 29, 7, 58, 8}));
}

TEST_F(LiProgExec, ExportTakesTheWordsOfTheItemsNotOfTheGaps)
{
    words("new big city");
    // The items of a distance match: new, then city; the word between is no item's.
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 7, {LI_TOP_EXPORT, kConcept, word_items[2], word_items[0], kEnd});
    EXPECT_EQ(run(), 1);
    // The concept still covers the gap, 0 to 3, while the trigger holds only new and city. With no
    // rule id in the trailing part, the path ends after the priority.
    EXPECT_EQ(items(kConcept), (std::vector<V>{{0, 3, 1}}));
    EXPECT_EQ(dynamic_path(), (V{2, 4, label_of("new"), label_of("city"), 5, kConcept, 3, 7, 29, 7}));
}

TEST_F(LiProgExec, CanonicalLinkFollowsItsCondition)
{
    words("Mary said she and Mary left");
    // The early item spans 0 to 1 and the late one 4 to 5. For the follow marker, word 2 starts
    // after position 1 and is linked, but word 1 lies before position 4 and is not. For the
    // precede marker, word 3 ends at 4, where the late item starts, and is linked.
    const uint32_t early = add(kOther, 0, 1);   // the canonical item
    const uint32_t late = add(kOther, 4, 5);
    struct {
        uint32_t canonical;
        uint32_t condition;   // 0 none
        uint32_t word;
        bool linked;
    } cases[] = {
        {early, LI_TOP_REF_FOLLOW_MARKER, 2, true},    // she follows Mary
        {late, LI_TOP_REF_FOLLOW_MARKER, 1, false},    // the canonical item starts after
        {late, LI_TOP_REF_PRECEDE_MARKER, 3, true},
        {early, LI_TOP_REF_PRECEDE_MARKER, 5, false},
        {late, 0, 0, true},
    };
    for (const auto &k : cases) {
        // The lattice is kept across cases; each case uses a different word, so a concept left by
        // an earlier case cannot be mistaken for this one's.
        clear_trigset_match_result(engine->match_a);
        V trailing{LI_TOP_CANONICAL_ITEM, k.canonical};
        if (k.condition != 0)
            trailing.push_back(k.condition);
        prog(LIT_PROGT_CONCEPT_SEQUENCE, 10, {kConcept, word_items[k.word], kEnd}, trailing);
        run();
        const uint32_t id = find(kConcept, k.word, k.word + 1);
        // A failed condition suppresses the concept itself and not just its link, so find returns
        // kNone.
        EXPECT_EQ(id != kNone, k.linked) << k.word << " " << k.condition;
        if (id != kNone) {
            EXPECT_EQ(coref(id), k.canonical);
        }
    }
}

TEST_F(LiProgExec, ExistingConceptWithCanonicalItemIsMappedByChoice)
{
    words("a b c");
    set_match_type_li_context(options, 1);   // longest
    const uint32_t short_one = add(kOther, 0, 1);
    const uint32_t long_one = add(kOther, 0, 2);
    const uint32_t existing = add(kConcept, 2, 3, 10);
    // The concept at 2 to 3 already points to the item of length 1. The record offers the one of
    // length 2, and match type 1 prefers the longer, so the entry is replaced. The run reports 1
    // although no new item appears.
    add_elt_hash_long(engine->coref, static_cast<int32_t>(existing), short_one);
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 10, {kConcept, word_items[2], kEnd}, {LI_TOP_CANONICAL_ITEM, long_one});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(items(kConcept).size(), 1u);
    EXPECT_EQ(coref(existing), long_one);
}

TEST_F(LiProgExec, RuleParametersSetTheSpanAndRecordThePairs)
{
    words("the big red dog");
    // 61 58 9 62 36 1 2 20 63: the context is listed items 1..2 (red dog), exported.
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 10, {kConcept, word_items[3], word_items[2], word_items[1], kEnd},
         {LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 9, LI_TOP_RULE_START_PARAMS, LI_TOP_C_MARKER, 1, 2, LI_TOP_EXPORT,
          LI_TOP_RULE_END_PARAMS});
    EXPECT_EQ(run(), 1);
    const uint32_t id = find(kConcept, 2, 4);
    ASSERT_NE(id, kNone);
    EXPECT_EQ(lattice->items[id]->rule_id, 9u);
    // The pairs cover all three listed items, including big, which lies outside the concept's
    // span.
    EXPECT_EQ(pairs(id), (V{label_of("big"), word_items[1], label_of("red"), word_items[2], label_of("dog"),
                            word_items[3]}));
    // The keys table maps an item id to the index of its pairs; the trigger ends with that index
    // after 64, so a later match can reach the same pairs.
    const uint32_t index = get_info_hash_long(static_cast<int32_t>(id), static_cast<ti_rules *>(lattice->rule_pairs)->keys);
    EXPECT_EQ(dynamic_path(), (V{2, 4, label_of("red"), label_of("dog"), 5, kConcept, 3, 7, 29, 10, 58, 9, 64, index}));
}

TEST_F(LiProgExec, RemovalWithExportRemovesAndAddsARemovalTrigger)
{
    words("ab cd ab cd");
    const uint32_t x = add(kOther, 0, 1);
    const uint32_t y = add(kOther, 1, 2);
    // Has the same label and the same word as x but is not named in the record, so it must survive
    // this run.
    const uint32_t keep = add(kOther, 2, 3);
    prog(LIT_PROGT_REMOVE_ITEM, 10, {LI_TOP_EXPORT, kOther, y, x, kEnd});
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(live(x));
    EXPECT_FALSE(live(y));
    EXPECT_TRUE(live(keep));
    EXPECT_EQ(engine->match_a->rerun, 1);
    // The same words later in the chunk trigger a removal of a kOther item aligned with them.
    EXPECT_EQ(dynamic_path(), (V{27, kOther, 21, 2, 4, kOther, 5, kOther, 3, 2, label_of("ab"), label_of("cd"), 3,
                                 22, 7, 30, 10}));
}

TEST_F(LiProgExec, RemovalWithoutExportAddsNoTrigger)
{
    words("ab cd");
    const uint32_t x = add(kOther, 0, 2);
    prog(LIT_PROGT_REMOVE_ITEM, 10, {kOther, x, 12345, kEnd});   // an unknown id is passed over
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(live(x));
    // Without the export code at the head of memory, the removal neither asks for a rerun nor adds
    // a path to the dynamic automaton.
    EXPECT_EQ(engine->match_a->rerun, 0);
    EXPECT_TRUE(dynamic_path().empty());
}

TEST_F(LiProgExec, NoBreakOverThreeWords)
{
    words("one two three four");
    const uint32_t inside = add(kOther, 1, 2);    // starts inside
    const uint32_t across = add(kOther, 0, 3);    // touches but neither starts nor ends inside
    const uint32_t outside = add(kOther, 3, 4);
    prog(LIT_PROGT_NO_BREAK, 10, {kOther, word_items[2], word_items[1], word_items[0], kEnd});
    EXPECT_EQ(run(), 1);
    // The words span 0 to 3, so only the inner positions 1 and 2 are marked. The table may end
    // there or hold a 0 at position 3, because the outer edges stay open to items.
    ASSERT_GE(lattice->no_break.size(), 3u);
    EXPECT_EQ(V(lattice->no_break.begin(), lattice->no_break.begin() + 3), (V{0, 1, 1}));
    EXPECT_TRUE(lattice->no_break.size() == 3 || lattice->no_break[3] == 0);
    EXPECT_FALSE(live(inside));
    EXPECT_TRUE(live(across));
    EXPECT_TRUE(live(outside));
    EXPECT_FALSE(live(word_items[0])) << "ends at 1";
    EXPECT_FALSE(live(word_items[1]));
    EXPECT_FALSE(live(word_items[2])) << "starts at 2";
    EXPECT_TRUE(live(word_items[3]));
    // No item may end inside the span any more.
    ti_item *item = get_ti_item(lattice);
    item->label = kOther;
    item->start = 0;
    item->end = 1;
    EXPECT_EQ(add_item_ti(lattice, item), 0);
}

TEST_F(LiProgExec, InternalConceptHasOriginZeroAndNoRuleId)
{
    words("not this one");
    prog(LIT_PROGT_INTERNAL_CONCEPT, 10, {kConcept, word_items[1], word_items[0], kEnd}, {LI_TOP_RULEID, 4});
    EXPECT_EQ(run(), 1);
    // The third value is the origin, 0 here against 1 for an ordinary concept. The rule id 4 in
    // the trailing part is not carried over to the item.
    ASSERT_EQ(items(kConcept), (std::vector<V>{{0, 2, 0}}));
    EXPECT_EQ(lattice->items[find(kConcept, 0, 2)]->rule_id, 0u);
}

// Facts without rule parameters: argument label, then its items (last matched first).
TEST_F(LiProgExec, FactSpansItsArgumentsAndRelatesToEach)
{
    words("Paris is in France");
    // Each argument is a label, its items and an end mark, with the last argument first. The fact
    // spans from the earliest argument start, 0, to the latest end, 4, and its relations keep the
    // memory order, B before A.
    prog(LIT_PROGT_PREDICATE_SEQUENCE, 11,
         {kConcept, kArgB, word_items[3], kEnd, kArgA, word_items[0], kEnd}, {LI_TOP_RULEID, 10});
    EXPECT_EQ(run(), 1);
    const uint32_t fact = find(kConcept, 0, 4);
    ASSERT_NE(fact, kNone);
    EXPECT_EQ(lattice->items[fact]->origin, 2u);
    EXPECT_EQ(lattice->items[fact]->priority, 11u);
    EXPECT_EQ(lattice->items[fact]->rule_id, 10u);
    const uint32_t a = find(kArgA, 0, 1), b = find(kArgB, 3, 4);
    ASSERT_NE(a, kNone);
    ASSERT_NE(b, kNone);
    EXPECT_EQ(lattice->items[a]->origin, 3u);
    EXPECT_EQ(related(fact), (V{b, a}));
    // The same record again makes no second fact and no second relation.
    engine->match_a->progs[0]->read_at = 0;
    run();
    EXPECT_EQ(items(kConcept).size(), 1u);
    EXPECT_EQ(related(fact), (V{b, a}));
}

TEST_F(LiProgExec, UniqueFactWithEqualArgumentTextsMakesNoFact)
{
    words("Bob met Bob and Ann");
    struct {
        uint32_t second_word;
        bool fact;
    } cases[] = {{2, false}, {4, true}};
    for (const auto &k : cases) {
        // Clears the engine, then empties by hand the tables that words appends to. The labels map
        // is kept, so both cases use the same word labels.
        clear_li_engine(engine);
        lattice->words.clear();
        lattice->word_start.clear();
        lattice->word_end.clear();
        lattice->word_label.clear();
        word_items.clear();
        words("Bob met Bob and Ann");
        clear_trigset_match_result(engine->match_a);
        // Words 0 and 2 are different items with the same text Bob, and that is enough to drop the
        // fact; Bob and Ann make one.
        prog(LIT_PROGT_PREDICATE_SEQUENCE_UNIQ, 10,
             {kConcept, kArgB, word_items[k.second_word], kEnd, kArgA, word_items[0], kEnd});
        run();
        EXPECT_EQ(items(kConcept).size(), k.fact ? 1u : 0u) << k.second_word;
        // The repeating argument is still added; no relation exists without a fact.
        EXPECT_EQ(items(kArgB).size(), 1u);
        // The relation table may still be null when no fact was made, so it is tested before
        // related reads from it.
        if (!k.fact) {
            EXPECT_EQ(lattice->relations == nullptr ? 0u : related(find(kArgA, 0, 1)).size(), 0u);
        }
    }
}

TEST_F(LiProgExec, RuleInfoAndExcludedLabels)
{
    words("x buys y from z");
    // (32, 58) rule info (an operand that reads like the rule-id code), (67, kArgB) leaves
    // kArgB out of the span; the rule id comes after the pairs.
    prog(LIT_PROGT_PREDICATE_SEQUENCE, 10,
         {kConcept, kArgB, word_items[4], kEnd, kArgA, word_items[2], kEnd, kArgA, word_items[0], kEnd},
         {LI_TOP_Q, LI_TOP_RULEID, LI_TOP_O, kArgB, LI_TOP_RULEID, 10});
    EXPECT_EQ(run(), 1);
    const uint32_t fact = find(kConcept, 0, 3);
    ASSERT_NE(fact, kNone);
    const int32_t *values = nullptr;
    const uint32_t n = get_attached_values_ti(&values, lattice, fact);
    EXPECT_EQ(V(values, values + n), (V{LI_TOP_RULEID, kArgB}));
    EXPECT_EQ(lattice->items[fact]->rule_id, 10u);
    EXPECT_EQ(related(fact).size(), 3u) << "excluded arguments stay arguments";
}

TEST_F(LiProgExec, FactWithRuleParametersUsesGroupElements)
{
    words("John Smith works at Acme Corp");
    // Two groups in text order: (John Smith) and (Acme Corp). One parameter group with two
    // parameters: (kArgA, 0, 1) and (kArgB, 1, 1).
    const V params{LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 5, LI_TOP_RULE_START_PARAMS, 1, 2, 3, kArgA, 0, 1, 3, kArgB, 1, 1,
                   LI_TOP_RULE_END_PARAMS};
    prog(LIT_PROGT_PREDICATE_SEQUENCE, 10,
         {kConcept, 400, word_items[5], word_items[4], kEnd, 401, word_items[1], word_items[0], kEnd}, params);
    EXPECT_EQ(run(), 1);
    // Elements 0 to 1 of the first group are John Smith, span 0 to 2, and element 1 alone is
    // Smith, span 1 to 2. The fact stays at 0 to 2 because no parameter uses the Acme Corp group.
    EXPECT_EQ(items(kArgA), (std::vector<V>{{0, 2, 3}}));
    EXPECT_EQ(items(kArgB), (std::vector<V>{{1, 2, 3}}));
    const uint32_t fact = find(kConcept, 0, 2);
    ASSERT_NE(fact, kNone);
    EXPECT_EQ(pairs(fact), (V{kArgA, find(kArgA, 0, 2), kArgB, find(kArgB, 1, 2)}));
}

TEST_F(LiProgExec, TypeListsSelectTheGroup)
{
    words("John Smith works at Acme Corp");
    const uint32_t person = label_of("John"), company = label_of("Acme");
    // The parameter group 0 wants the group whose labels are (Acme Corp); with one type
    // list and two groups the list decides which group is used.
    struct {
        V type_lists;
        V expect;   // span of the kArgA item, empty for none
    } cases[] = {
        {{}, {0, 1}},                                                       // no lists: group 0
        {{LI_TOP_START_OR_UNLESS_TYPE, 1, 2, company, label_of("Corp"), LI_TOP_END_OR_UNLESS_TYPE}, {4, 5}},
        {{LI_TOP_START_OR_UNLESS_TYPE, 2, 1, person, 1, company, LI_TOP_END_OR_UNLESS_TYPE}, {0, 1}},   // as many lists as groups
        {{LI_TOP_START_OR_UNLESS_TYPE, 1, 2, person, company, LI_TOP_END_OR_UNLESS_TYPE}, {}},          // none fits: skipped
    };
    for (const auto &k : cases) {
        clear_trigset_match_result(engine->match_a);
        // The one parameter takes element 0 of the chosen group. A single list (Acme, Corp) fits
        // the second group and gives Acme at 4 to 5; with two lists for two groups the order
        // stands and John at 0 to 1 is used; the list (John, Acme) fits neither group, so no
        // argument is made.
        V trailing{LI_TOP_RULE_START_PARAMS, 1, 1, 3, kArgA, 0, 0, LI_TOP_RULE_END_PARAMS};
        trailing.insert(trailing.end(), k.type_lists.begin(), k.type_lists.end());
        prog(LIT_PROGT_PREDICATE_SEQUENCE, 10,
             {kConcept, 400, word_items[5], word_items[4], kEnd, 401, word_items[1], word_items[0], kEnd}, trailing);
        run();
        const auto found = items(kArgA);
        if (k.expect.empty()) {
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_NE(find(kArgA, k.expect[0], k.expect[1]), kNone) << k.expect[0];
        }
        // Removes this case's arguments, since one left behind could satisfy the next case or
        // break the one that expects none.
        for (uint32_t id = 0; id < lattice->nb_items; ++id)
            if (live(id) && lattice->items[id]->label == kArgA)
                remove_item_ti(lattice, id);
    }
}

TEST_F(LiProgExec, ArgSequenceMatchReplacesTheIndex)
{
    words("a b c");
    const uint32_t items_[] = {word_items[0], word_items[1], word_items[2]};
    // Group 0 is a b and group 1 is c, while the type lists loaded below come the other way round:
    // list 0 is c and list 1 is a b.
    const uint32_t starts[] = {0, 2}, lengths[] = {2, 1};
    prog(LIT_PROGT_PREDICATE_SEQUENCE, 10, {},
         {LI_TOP_START_OR_UNLESS_TYPE, 2, 1, label_of("c"), 2, label_of("a"), label_of("b"),
          LI_TOP_END_OR_UNLESS_TYPE});
    // Loads the type lists into the engine, where the matching calls below look them up, so it has
    // to come first.
    ASSERT_EQ(read_rule_params_li(engine->match_a->progs[0], engine), 1);
    uint32_t index = 0;
    // The index goes in as a list number and comes out as the number of the matching group. List 0
    // does not fit group 0, so the index stays 0; it fits group 1, so the index becomes 1.
    EXPECT_EQ(is_arg_sequence_matched(lattice, &index, 0, starts, lengths, items_, engine), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(is_arg_sequence_matched(lattice, &index, 1, starts, lengths, items_, engine), 1);
    EXPECT_EQ(index, 1u);
    index = 1;
    EXPECT_EQ(is_arg_sequence_matched(lattice, &index, 0, starts, lengths, items_, engine), 1);
    EXPECT_EQ(index, 0u);
    index = 5;   // no such list
    EXPECT_EQ(is_arg_sequence_matched(lattice, &index, 0, starts, lengths, items_, engine), 0);
}

TEST_F(LiProgExec, CoreferenceSequenceLinksReferencesAndExports)
{
    words("Acme said it grew");
    // One group in text order after reversal: Acme said it. 36 0 0: the concept is Acme;
    // 37 kOther 2 2: "it" refers to it; 39 kConcept 0 0: "Acme" later is exported.
    prog(LIT_PROGT_COREF_SEQUENCE, 10, {kConcept, word_items[2], word_items[1], word_items[0], kEnd},
         {LI_TOP_C_MARKER, 0, 0, LI_TOP_REF_MARKER, kOther, 2, 2, LI_TOP_REF_FOLLOW_MARKER, kConcept, 0, 0,
          LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 3});
    EXPECT_EQ(run(), 1);
    const uint32_t acme = find(kConcept, 0, 1), it = find(kOther, 2, 3);
    ASSERT_NE(acme, kNone);
    ASSERT_NE(it, kNone);
    // The concept is entered as its own canonical item, and the reference at 2 to 3 points to it.
    EXPECT_EQ(coref(acme), acme);
    EXPECT_EQ(coref(it), acme);
    EXPECT_EQ(lattice->items[acme]->rule_id, 3u);
    EXPECT_EQ(engine->match_a->rerun, 1);
    // The trigger for later mentions carries the id of the Acme item as canonical item, plus the
    // follow marker, so a mention it matches can be tied back to this one.
    EXPECT_EQ(dynamic_path(), (V{2, 4, label_of("Acme"), 5, kConcept, 3, 7, 29, 10, LI_TOP_CANONICAL_ITEM, acme,
                                 LI_TOP_REF_MARKER, LI_TOP_REF_FOLLOW_MARKER, 58, 3}));
}

TEST_F(LiProgExec, CoreferenceRuleMapsThroughChoice)
{
    words("the firm and the company");
    set_match_type_li_context(options, 1);   // longest
    // Groups in memory last first: (the company), then (the firm); the head of the first
    // read group is the concept.
    const V mem{kConcept, word_items[4], word_items[3], kEnd, kConcept, word_items[1], word_items[0], kEnd};
    // 36 0 0 1: the firm; 37 r 1 0 1: the company refers to it; 41 kConcept 0 1 1: export "firm".
    prog(LIT_PROGT_COREF_RULE, 10, mem,
         {LI_TOP_C_MARKER, 0, 0, 1, LI_TOP_REF_MARKER, kOther, 1, 0, 1, LI_TOP_REF_EXPORT_MARKER, kConcept, 0, 1, 1,
          LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 8});
    EXPECT_EQ(run(), 1);
    const uint32_t firm = find(kConcept, 0, 2), company = find(kConcept, 3, 5);
    ASSERT_NE(firm, kNone);
    ASSERT_NE(company, kNone);
    EXPECT_EQ(coref(firm), firm);
    EXPECT_EQ(coref(company), firm);
    EXPECT_EQ(dynamic_path(), (V{2, 4, label_of("firm"), 5, kConcept, 3, 7, 29, 10, LI_TOP_CANONICAL_ITEM, firm,
                                 LI_TOP_REF_EXPORT_MARKER, 58, 8}));
    // A second match whose reference existed with an entry maps it by choice: the longer.
    const uint32_t longer = add(kOther, 0, 5);
    add_elt_hash_long(engine->coref, static_cast<int32_t>(company), longer);
    engine->match_a->progs[0]->read_at = 0;
    clear_trigset_match_result(engine->match_a);
    prog(LIT_PROGT_COREF_RULE, 10, mem, {LI_TOP_C_MARKER, 0, 0, 1, LI_TOP_REF_MARKER, kOther, 1, 0, 1});
    run();
    EXPECT_EQ(coref(company), longer);
}

// Records that end early or name items the lattice does not hold do nothing for that step.
TEST_F(LiProgExec, ShortAndBogusRecordsAreHarmless)
{
    words("a b c");
    // Every memory is run with every trailing part, 55 records in all. The last memory is well
    // formed and names a real item, so only its type can be why no concept appears.
    const std::vector<std::pair<uint32_t, V>> memories = {
        {LIT_PROGT_CONCEPT_SEQUENCE, {}},
        {LIT_PROGT_CONCEPT_SEQUENCE, {LI_TOP_EXPORT}},
        {LIT_PROGT_CONCEPT_SEQUENCE, {kConcept, 99999, kEnd}},
        {LIT_PROGT_PREDICATE_SEQUENCE, {kConcept, kArgA}},
        {LIT_PROGT_PREDICATE_SEQUENCE, {kConcept, kArgA, 99999, kEnd}},
        {LIT_PROGT_REMOVE_ITEM, {LI_TOP_EXPORT}},
        {LIT_PROGT_NO_BREAK, {kOther, 99999}},
        {LIT_PROGT_COREF_SEQUENCE, {kConcept}},
        {LIT_PROGT_COREF_RULE, {kConcept, 99999, kEnd}},
        {LIT_PROGT_INTERNAL_CONCEPT, {kConcept}},
        {12, {kConcept, word_items[0], kEnd}},
    };
    const std::vector<V> trailings = {
        {},
        {LI_TOP_C_MARKER, 7, 9, LI_TOP_REF_MARKER, 1, 2},
        {LI_TOP_RULE_START_PARAMS, 5, 9},
        {LI_TOP_START_OR_UNLESS_TYPE, 9, 100},
        {LI_TOP_CANONICAL_ITEM, 99999, LI_TOP_REF_FOLLOW_MARKER, LI_TOP_REF_EXPORT_MARKER, kConcept, 0, 5},
    };
    // Counts the items of word a beforehand, to show at the end that no broken record removed one.
    const uint32_t words_before = static_cast<uint32_t>(items(label_of("a")).size());
    for (const auto &[type, mem] : memories)
        for (const V &trailing : trailings) {
            clear_trigset_match_result(engine->match_a);
            prog(type, 10, mem, trailing);
            run();
            EXPECT_EQ(items(kConcept).size(), 0u) << type;
        }
    EXPECT_EQ(items(label_of("a")).size(), words_before);
}

// What the exported trigger's record looks like when it fires later in the chunk: the new
// item is linked to the canonical item and shares the rule pairs of the exporting item.
TEST_F(LiProgExec, FiredExportLinksTheLaterMentionAndSharesRulePairs)
{
    words("Acme said it grew and Acme fell");
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 10, {kConcept, word_items[0], kEnd},
         {LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 3, LI_TOP_RULE_START_PARAMS, LI_TOP_C_MARKER, 0, 0,
          LI_TOP_RULE_END_PARAMS});
    run();
    const uint32_t acme = find(kConcept, 0, 1);
    ASSERT_NE(acme, kNone);
    // Finds where the first concept's pairs are kept; kNone would mean that the rule parameters
    // recorded none.
    const uint32_t index =
        get_info_hash_long(static_cast<int32_t>(acme), static_cast<ti_rules *>(lattice->rule_pairs)->keys);
    ASSERT_NE(index, kNone);
    // Drops only the queued record. The first concept, its pairs and the coreference table remain,
    // and the next record refers to them by id and index.
    clear_trigset_match_result(engine->match_a);
    prog(LIT_PROGT_CONCEPT_SEQUENCE, 10, {kConcept, word_items[5], kEnd},
         {LI_TOP_CANONICAL_ITEM, acme, LI_TOP_REF_FOLLOW_MARKER, LI_TOP_RULEID, 3, LI_TOP_RULE_PARAM_POS, index});
    EXPECT_EQ(run(), 1);
    const uint32_t later = find(kConcept, 5, 6);
    ASSERT_NE(later, kNone);
    EXPECT_EQ(coref(later), acme);
    EXPECT_EQ(lattice->items[later]->rule_id, 3u);
    // The later item shares the pairs recorded for the first mention, so they name the word item
    // at position 0 and not the one at position 5.
    EXPECT_EQ(pairs(later), pairs(acme));
}

}  // namespace
