/*
 * Checks how match_trigset_li walks the automaton of a rule set's triggers over a small lattice of
 * labelled items, and which program records it leaves. A test puts items in the lattice of a
 * walk_fixture, composes triggers as plain code vectors, walks them, and reads the records back
 * from the fixture's result. The result is cleared before each walk, but the lattice and the
 * engine's node store live on, so repeated walks in one test see the same items. Table-driven
 * tests build a new fixture per case to keep items and results apart. Where several triggers
 * compete, the program argument (10, 11 or 12) tells which one completed.
 */
#include "qvkowa/li/li_match_trigset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/tests/li_trigger_fixture.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using qv_test::ErrorRecorder;
using Trig = std::vector<uint32_t>;

// In a trigger this code is followed by the program type and then its argument, as in kConcept.
constexpr uint32_t P = LI_TOP_SET_PROG_POINTER;

// A rule-set alphabet whose first letters stand for the operation codes, so that labels are
// term letters (68 and up), an engine whose lattice is bound to it, and a result to fill.
struct walk_fixture {
    alph_o *alphabet = init_identity_string_alph_lei(128);
    li *rules = init_li();
    li_engine *engine = init_li_engine();
    trigset_match_result *result = init_trigset_match_result();
    // Borrowed from the engine by the constructor, so the destructor has no separate release for
    // it.
    ti *lattice = nullptr;
    uint32_t a, b, c, x, y, z, n;

    walk_fixture()
    {
        // The fixture takes its own use of the alphabet, which the destructor gives back at the
        // very end.
        add_count_alph_o(alphabet);
        // These must be the first strings added: the letter of "op" + k then stands for code k,
        // and a, b, c and the rest come after the codes.
        for (uint32_t k = 0; k < LI_TOP_NB_CODES; ++k)
            inAddString_alph_o(alphabet, ("op" + std::to_string(k)).c_str());
        a = inAddString_alph_o(alphabet, "a");
        b = inAddString_alph_o(alphabet, "b");
        c = inAddString_alph_o(alphabet, "c");
        x = inAddString_alph_o(alphabet, "x");
        y = inAddString_alph_o(alphabet, "y");
        z = inAddString_alph_o(alphabet, "z");
        n = inAddString_alph_o(alphabet, "n");
        lattice = engine->lattice;
        sync_alph_ti(lattice, alphabet);
        // Starts each test with 20 words in a single sentence; a test that needs a sentence break
        // calls words again.
        words(20, {});
    }
    // The engine's removal takes the rules, so they go after it, and the alphabet goes last
    // because the engine's lattice is bound to it.
    ~walk_fixture()
    {
        rm_trigset_match_result(result, 0);
        rm_li_engine(engine, rules, 0);
        rm_li(rules, 0);
        rm_alph_o(alphabet, 0);
    }
    // count words; sentence k starts at the k-th word of breaks.
    void words(uint32_t count, const std::vector<uint32_t> &breaks)
    {
        // The arrays get one entry more than there are words, so that the end position of an item
        // closing on the last word is a valid index too.
        lattice->nb_words = count;
        lattice->word_sentence.assign(count + 1, 0);
        lattice->word_paragraph.assign(count + 1, 0);
        // Each break at or before a word raises its sentence number by one. With words(20, {10}),
        // words 0 to 9 are in sentence 0 and positions 10 to 20 in sentence 1; without breaks
        // everything stays at 0.
        for (uint32_t w = 0; w <= count; ++w)
            for (uint32_t at : breaks)
                if (w >= at)
                    ++lattice->word_sentence[w];
    }
    // Adds an item covering words start up to but not including end, and returns its id, or
    // TI_NONE when the lattice does not accept it. The ids are what the recorded memory is later
    // compared with.
    uint32_t add(uint32_t label, uint32_t start, uint32_t end)
    {
        ti_item *item = get_ti_item(lattice);
        item->label = label;
        item->start = start;
        item->end = end;
        return add_item_ti(lattice, item) == 1 ? item->id : TI_NONE;
    }
    // Walks the automaton of the triggers; the number of program records.
    uint32_t walk(const std::vector<Trig> &triggers, const li_context *options = nullptr,
                  uint32_t limit = LI_WALK_STORAGE_LIMIT)
    {
        // The automaton is owned here and released on return; the records stay in the result for
        // the caller to inspect.
        li_test::TrigsetPtr t(li_test::trigset_of(triggers));
        // An EXPECT with a separate return is used because the ASSERT macros of GoogleTest return
        // without a value and so cannot stand in a function that returns a number.
        EXPECT_NE(t, nullptr);
        if (t == nullptr)
            return 0;
        return walk_on(t.get(), options, limit);
    }
    // Walks an automaton the caller keeps, which lets a test alter it first or walk it repeatedly.
    // The call must return 1 even when nothing matches; the absence of matches shows only in the
    // count of 0. Clearing first makes that count belong to this walk alone.
    uint32_t walk_on(const li_trigset *t, const li_context *options = nullptr, uint32_t limit = LI_WALK_STORAGE_LIMIT)
    {
        clear_trigset_match_result(result);
        EXPECT_EQ(match_trigset_li(result, lattice, rules, t, options, engine, limit), 1);
        return result->nb_pending;
    }
    // Copies the memory of record k, top of the stack first. Being a copy, it can be kept and
    // compared after a later walk has refilled the record.
    std::vector<int32_t> mem(uint32_t k) const
    {
        const pli_prog_env *env = result->progs[k];
        return {env->mem->values, env->mem->values + env->nb_mem};
    }
    // Copies the codes that followed the program argument in the trigger, in the order they were
    // written.
    std::vector<int32_t> trailing(uint32_t k) const
    {
        const pli_prog_env *env = result->progs[k];
        return {env->trailing->values, env->trailing->values + env->nb_trailing};
    }
};

// Joins the recorded texts so that a search succeeds whichever of several errors carries the
// wanted words.
std::string raised_texts()
{
    std::string all;
    for (const auto &e : ErrorRecorder::raised())
        all += e.text;
    return all;
}

// Concatenates code pieces into one trigger; cat({match({f.a}), kConcept}) gives START_MATCH, a,
// END_MATCH, then the three codes of kConcept.
Trig cat(std::initializer_list<Trig> parts)
{
    Trig out;
    for (const Trig &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Wraps terms in one match. With no terms it yields just the opening and closing codes, a match
// that completes without consuming an item.
Trig match(std::initializer_list<uint32_t> terms)
{
    Trig out{LI_TOP_START_MATCH};
    out.insert(out.end(), terms.begin(), terms.end());
    out.push_back(LI_TOP_END_MATCH);
    return out;
}

// Usual end of a trigger. Triggers that must be told apart in the same walk end with another
// argument instead.
const Trig kConcept{P, LIT_PROGT_CONCEPT_SEQUENCE, 10};

TEST(LiMatchTrigset, StartWithoutTransitionsOrArgumentsYieldsNothing)
{
    walk_fixture f;
    // The result's own dynamic automaton is a list form of one state without transitions.
    EXPECT_EQ(f.walk_on(f.result->dyn_trigset), 0u);
    // A null result or a null automaton is refused with 0, unlike the walk above, which succeeds
    // with 1 and merely finds nothing.
    EXPECT_EQ(match_trigset_li(nullptr, f.lattice, f.rules, f.result->dyn_trigset, nullptr, f.engine), 0);
    EXPECT_EQ(match_trigset_li(f.result, f.lattice, f.rules, nullptr, nullptr, f.engine), 0);
}

TEST(LiMatchTrigset, ProgramRecordHoldsTypeArgumentTrailingCodesAndMemoryTopFirst)
{
    walk_fixture f;
    uint32_t ia = f.add(f.a, 0, 1);
    uint32_t ib = f.add(f.b, 1, 2);
    ASSERT_EQ(f.walk({cat({match({LI_TOP_START_PUSH, f.a, f.b, LI_TOP_END_PUSH, f.n}),
                           {P, LIT_PROGT_CONCEPT_SEQUENCE, 12, LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 7}})}),
              1u);
    // The codes after the argument 12 are not run as further steps; they are kept as the record's
    // trailing values.
    const pli_prog_env *env = f.result->progs[0];
    EXPECT_EQ(env->type, LIT_PROGT_CONCEPT_SEQUENCE);
    EXPECT_EQ(env->arg, 12u);
    EXPECT_EQ(f.trailing(0), (std::vector<int32_t>{LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 7}));
    // The stack is read from the top: n, pushed when the group closes, then the item of b, then
    // that of a, the reverse of the order in which they were consumed.
    EXPECT_EQ(f.mem(0), (std::vector<int32_t>{static_cast<int32_t>(f.n), static_cast<int32_t>(ib),
                                              static_cast<int32_t>(ia), 100000100}));
}

TEST(LiMatchTrigset, ExportedGroupAndPushedValuesReachTheRecord)
{
    walk_fixture f;
    uint32_t ia = f.add(f.a, 0, 1);
    ASSERT_EQ(f.walk({cat({match({LI_TOP_START_PUSH, f.a, LI_TOP_END_PUSH, f.n, LI_TOP_EXPORT}),
                           {LI_TOP_PUSH_STACK, f.c}, kConcept})}),
              1u);
    // The export code is itself left on the stack above the group's n, and the value c, pushed
    // after the match has ended, lies on top of both.
    EXPECT_EQ(f.mem(0), (std::vector<int32_t>{static_cast<int32_t>(f.c), LI_TOP_EXPORT, static_cast<int32_t>(f.n),
                                              static_cast<int32_t>(ia), 100000100}));
}

TEST(LiMatchTrigset, LatticeWithoutItemsCompletesOnlyPathsWithoutTerms)
{
    walk_fixture f;
    // With no items the path that needs a cannot advance, while the empty match still reaches its
    // program; the argument 10 below confirms which of the two it was.
    EXPECT_EQ(f.walk({cat({match({}), kConcept}), cat({match({f.a}), {P, LIT_PROGT_CONCEPT_SEQUENCE, 11}})}), 1u);
    EXPECT_EQ(f.result->progs[0]->arg, 10u);
}

TEST(LiMatchTrigset, TwoPathsToOneHeadArePoppedLastPushedFirst)
{
    walk_fixture f;
    uint32_t first = f.add(f.a, 0, 1);
    uint32_t second = f.add(f.a, 3, 4);
    ASSERT_EQ(f.walk({cat({match({LI_TOP_START_PUSH, f.a, LI_TOP_END_PUSH, f.n}), kConcept})}), 2u);
    // Index 0 of the memory is n, so index 1 is the item. The item at word 3 was pushed after the
    // one at word 0 and therefore comes out in the first record.
    EXPECT_EQ(f.mem(0)[1], static_cast<int32_t>(second));
    EXPECT_EQ(f.mem(1)[1], static_cast<int32_t>(first));
}

// Operators over small lattices: (trigger, items as label/start/end, records expected).
struct operator_case {
    const char *name;
    // Selects the trigger in shape_of.
    int shape;
    std::vector<std::vector<uint32_t>> items;   // label index (0 a, 1 b, 2 c, 3 x, 4 y, 5 z), start, end
    // Number of program records the walk must leave, 0 when the operator has to reject the items.
    uint32_t expected;
};

// Builds the trigger for one shape: the operator's opening code, with its distance if it takes
// one, a separate match per argument, the closing code, then the program.
Trig shape_of(const walk_fixture &f, int shape)
{
    switch (shape) {
    case 0:   // DIST_2(a, b)
        // With a at word 10, b is accepted at word 8 as well as at word 12 and refused at word 13,
        // so the window reaches to both sides.
        return cat({{LI_TOP_START_DIST, 2}, match({f.a}), match({f.b}), {LI_TOP_END_DIST}, kConcept});
    case 1:   // BEFORE(a, b)
        // a ending at 5 with b starting at 5 counts as before; b starting at 4 overlaps a and is
        // refused.
        return cat({{LI_START_BEFORE}, match({f.a}), match({f.b}), {LI_END_BEFORE}, kConcept});
    case 2:   // AND(a, NOT(b))
        return cat({{LI_TOP_START_AND}, match({f.a}), {LI_START_NOT}, match({f.b}), {LI_END_NOT, LI_TOP_END_AND},
                    kConcept});
    case 3:   // ORDDIST_3(a, b) then c anywhere: both frames are gone after the close
        // The table puts c at word 0, ahead of a and b at 5 and 6 and outside the distance; a
        // frame left open would reject it.
        return cat({{LI_TOP_START_ORDDIST, 3}, match({f.a}), match({f.b}), {LI_TOP_END_ORDDIST}, match({f.c}),
                    kConcept});
    case 4:   // SENT(ALIGNED(x, y), z)
        return cat({{LI_TOP_START_SENT, LI_TOP_START_ALIGNED}, match({f.x}), match({f.y}), {LI_TOP_END_ALIGNED},
                    match({f.z}), {LI_TOP_END_SENT}, kConcept});
    case 5:   // ALIGNED(x, group of y)
        // The group puts values on the stack between the two aligned arguments, so this checks
        // that the comparison of starts and ends still finds both spans.
        return cat({{LI_TOP_START_ALIGNED}, match({f.x}), match({LI_TOP_START_PUSH, f.y, LI_TOP_END_PUSH, f.n}),
                    {LI_TOP_END_ALIGNED}, kConcept});
    case 7:   // UNLESS(a, b): a is the exception
        return cat({{LI_START_UNLESS}, match({f.a}), match({f.b}), {LI_END_UNLESS}, kConcept});
    case 8:   // AND(SENT(a, b), c)
        // c lies at word 12, in the next sentence, so the case completes only if SENT no longer
        // applies once it is closed, although the enclosing AND is still open.
        return cat({{LI_TOP_START_AND, LI_TOP_START_SENT}, match({f.a}), match({f.b}), {LI_TOP_END_SENT},
                    match({f.c}), {LI_TOP_END_AND}, kConcept});
    case 9:   // AND(DIST_1(a, b), c)
        return cat({{LI_TOP_START_AND, LI_TOP_START_DIST, 1}, match({f.a}), match({f.b}), {LI_TOP_END_DIST},
                    match({f.c}), {LI_TOP_END_AND}, kConcept});
    case 10:  // AND(AFTER(b, a), c)
        return cat({{LI_TOP_START_AND, LI_START_AFTER}, match({f.b}), match({f.a}), {LI_END_AFTER}, match({f.c}),
                    {LI_TOP_END_AND}, kConcept});
    case 11:  // SENT(a, DIST_1(b, c), x): the inner close keeps the SENT frame
        // x comes after the inner operator has closed: at word 7 it shares the sentence of a and
        // is accepted, at word 12 it does not and is refused.
        return cat({{LI_TOP_START_SENT}, match({f.a}), {LI_TOP_START_DIST, 1}, match({f.b}), match({f.c}),
                    {LI_TOP_END_DIST}, match({f.x}), {LI_TOP_END_SENT}, kConcept});
    // Shape 6 in the table has no case of its own and lands here.
    default:  // SENT(a, b)
        return cat({{LI_TOP_START_SENT}, match({f.a}), match({f.b}), {LI_TOP_END_SENT}, kConcept});
    }
}

TEST(LiMatchTrigset, OperatorFramesOverTheWalk)
{
    const std::vector<operator_case> cases = {
        {"dist window low end", 0, {{0, 10, 11}, {1, 8, 9}}, 1},
        {"dist window high end", 0, {{0, 10, 11}, {1, 12, 13}}, 1},
        {"dist past the window", 0, {{0, 10, 11}, {1, 13, 14}}, 0},
        {"before touching", 1, {{0, 3, 5}, {1, 5, 6}}, 1},
        {"before overlapping", 1, {{0, 3, 5}, {1, 4, 6}}, 0},
        {"not without its term", 2, {{0, 0, 1}}, 1},
        {"not with its term", 2, {{0, 0, 1}, {1, 4, 5}}, 0},
        {"orddist closes both frames", 3, {{2, 0, 1}, {0, 5, 6}, {1, 6, 7}}, 1},
        {"orddist order", 3, {{1, 5, 6}, {0, 6, 7}, {2, 0, 1}}, 0},
        {"sent across aligned", 4, {{3, 2, 4}, {4, 2, 4}, {5, 5, 6}}, 1},
        {"sent across aligned, z in the next sentence", 4, {{3, 2, 4}, {4, 2, 4}, {5, 12, 13}}, 0},
        {"sent across aligned, x in the next sentence", 4, {{3, 12, 13}, {4, 12, 13}, {5, 5, 6}}, 0},
        {"aligned ends differ", 4, {{3, 2, 4}, {4, 2, 3}, {5, 5, 6}}, 0},
        {"aligned starts differ", 4, {{3, 2, 4}, {4, 3, 4}, {5, 5, 6}}, 0},
        {"aligned with a group", 5, {{3, 2, 4}, {4, 2, 4}}, 1},
        {"aligned group ends differ", 5, {{3, 2, 4}, {4, 2, 3}}, 0},
        {"aligned group starts differ", 5, {{3, 2, 4}, {4, 3, 4}}, 0},
        {"unless, exception consumed nothing", 7, {{1, 4, 5}}, 1},
        {"unless without its argument", 7, {{0, 1, 2}}, 0},
        // A closed operator's frame must not reach the later arguments, wherever it lies on the stack.
        {"sent closed before c", 8, {{0, 1, 2}, {1, 2, 3}, {2, 12, 13}}, 1},
        {"dist closed before c", 9, {{0, 1, 2}, {1, 2, 3}, {2, 9, 10}}, 1},
        {"dist still tests b", 9, {{0, 1, 2}, {1, 5, 6}, {2, 9, 10}}, 0},
        {"after closed, c absent", 10, {{0, 1, 2}, {1, 2, 3}}, 0},
        {"after closed, c present", 10, {{0, 1, 2}, {1, 2, 3}, {2, 15, 16}}, 1},
        {"sent kept past inner dist", 11, {{0, 1, 2}, {1, 4, 5}, {2, 5, 6}, {3, 7, 8}}, 1},
        {"sent kept past inner dist, x in next sentence", 11, {{0, 1, 2}, {1, 4, 5}, {2, 5, 6}, {3, 12, 13}}, 0},
        {"sent same sentence", 6, {{0, 1, 2}, {1, 8, 9}}, 1},
        {"sent next sentence", 6, {{0, 1, 2}, {1, 11, 12}}, 0},
    };
    for (const operator_case &k : cases) {
        walk_fixture f;
        // The break at word 10 is what the sentence cases rely on: items at 8 and 1 share a
        // sentence, items at 11 and 1 do not.
        f.words(20, {10});
        // The order must match the label indices documented in operator_case.
        const uint32_t labels[] = {f.a, f.b, f.c, f.x, f.y, f.z};
        // An item the lattice refused would make a case that expects 0 records pass for the wrong
        // reason, so each addition is asserted.
        for (const auto &it : k.items)
            ASSERT_NE(f.add(labels[it[0]], it[1], it[2]), TI_NONE) << k.name;
        EXPECT_EQ(f.walk({shape_of(f, k.shape)}), k.expected) << k.name;
    }
}

TEST(LiMatchTrigset, GroupOfTheSecondAlignedArgumentIsRecorded)
{
    walk_fixture f;
    f.add(f.x, 2, 4);
    uint32_t iy = f.add(f.y, 2, 4);
    ASSERT_EQ(f.walk({shape_of(f, 5)}), 1u);
    // Only y stands in a pushed group, so its item appears and that of x does not, even though
    // both were matched.
    EXPECT_EQ(f.mem(0), (std::vector<int32_t>{static_cast<int32_t>(f.n), static_cast<int32_t>(iy), 100000100}));
}

// OR as the compiler expands it: the main trigger keeps 17 and the set's number; each
// alternative is its host's prefix, 18 and the number, the alternative, 19 and the number.
TEST(LiMatchTrigset, SiblingAndNestedOrAlternatives)
{
    struct or_case {
        const char *name;
        // Chooses between two OR sets side by side under an AND and one OR set inside another.
        bool nested;
        std::vector<uint32_t> present;   // labels with an item: 0 a, 1 b, 2 c, 3 x
        uint32_t expected;
    };
    const std::vector<or_case> cases = {
        {"sibling, one of each", false, {0, 2}, 1},
        {"sibling, both of the first", false, {0, 1, 2}, 2},
        {"sibling, second set empty", false, {0, 1}, 0},
        {"nested, outer alternative", true, {0}, 1},
        {"nested, inner alternatives", true, {1, 2}, 2},
        {"nested, none", true, {3}, 0},
    };
    for (const or_case &k : cases) {
        walk_fixture f;
        const uint32_t labels[] = {f.a, f.b, f.c, f.x};
        // Items are placed with a free word between them: the first covers word 0, the second word
        // 2, the third word 4.
        for (uint32_t p = 0; p < k.present.size(); ++p)
            f.add(labels[k.present[p]], 2 * p, 2 * p + 1);
        std::vector<Trig> triggers;
        if (!k.nested) {
            // AND(OR(a, b), OR(c, x)): sets 1 and 2.
            const Trig head{LI_TOP_START_AND};
            // Prefix for the alternatives of set 2. In the main trigger set 1 is entered before
            // set 2, so the prefix includes that entry; the alternatives of set 1 need only head.
            const Trig mid{LI_TOP_START_AND, LI_TOP_START_RTN, 1};
            triggers = {cat({head, {LI_TOP_START_RTN, 1, LI_TOP_START_RTN, 2, LI_TOP_END_AND}, kConcept}),
                        cat({mid, {LI_TOP_CF_RTN_HEAD, 2}, match({f.c}), {LI_TOP_CF_RTN_TAIL, 2}}),
                        cat({mid, {LI_TOP_CF_RTN_HEAD, 2}, match({f.x}), {LI_TOP_CF_RTN_TAIL, 2}}),
                        cat({head, {LI_TOP_CF_RTN_HEAD, 1}, match({f.a}), {LI_TOP_CF_RTN_TAIL, 1}}),
                        cat({head, {LI_TOP_CF_RTN_HEAD, 1}, match({f.b}), {LI_TOP_CF_RTN_TAIL, 1}})};
        } else {
            // OR(a, OR(b, c)): the inner set is 1, the outer 2.
            triggers = {cat({{LI_TOP_START_RTN, 2}, kConcept}),
                        cat({{LI_TOP_CF_RTN_HEAD, 2}, match({f.a}), {LI_TOP_CF_RTN_TAIL, 2}}),
                        {LI_TOP_CF_RTN_HEAD, 2, LI_TOP_START_RTN, 1, LI_TOP_CF_RTN_TAIL, 2},
                        cat({{LI_TOP_CF_RTN_HEAD, 2, LI_TOP_CF_RTN_HEAD, 1}, match({f.b}), {LI_TOP_CF_RTN_TAIL, 1}}),
                        cat({{LI_TOP_CF_RTN_HEAD, 2, LI_TOP_CF_RTN_HEAD, 1}, match({f.c}), {LI_TOP_CF_RTN_TAIL, 1}})};
        }
        // The count is the number of ways through the sets. With a, b and c present the sibling
        // form gives (a, c) and (b, c), so 2; without c or x the second set has no way through and
        // the count is 0. In the nested form b and c each complete on their own.
        EXPECT_EQ(f.walk(triggers), k.expected) << k.name;
        // Only the main trigger holds a program, so a record of this type means the walk returned
        // from the alternative to the rest of the main trigger.
        for (uint32_t r = 0; r < f.result->nb_pending; ++r)
            EXPECT_EQ(f.result->progs[r]->type, LIT_PROGT_CONCEPT_SEQUENCE) << k.name;
    }
}

TEST(LiMatchTrigset, RaisedErrorsLeaveTheWalkGoing)
{
    struct error_case {
        const char *name;
        // Picks the malformed trigger: 0 enters a set that has no alternatives, 1 ends an
        // alternative without its set number, 2 closes a SENT that was never opened.
        int shape;
        const char *message;
    };
    const std::vector<error_case> cases = {
        {"or without alternatives", 0, "[3244] Missing rec"},
        {"alternative without set number", 1, "[1347] Incorrect internal"},
        {"frame closed that was never opened", 2, "pop an empty constraint stack"},
    };
    for (const error_case &k : cases) {
        walk_fixture f;
        f.add(f.a, 0, 1);
        std::vector<Trig> triggers;
        if (k.shape == 0)
            triggers = {cat({{LI_TOP_START_RTN, 5}, kConcept})};
        else if (k.shape == 1)
            triggers = {cat({{LI_TOP_START_RTN, 1}, kConcept}),
                        cat({{LI_TOP_CF_RTN_HEAD, 1}, match({f.a}), {LI_TOP_CF_RTN_TAIL}})};
        else
            triggers = {cat({match({f.a}), {LI_TOP_END_SENT}, kConcept})};
        // A sibling path that completes shows the walk went on after the error.
        triggers.push_back(cat({match({f.a}), {P, LIT_PROGT_CONCEPT_SEQUENCE, 11}}));
        // Set up before the walk so that the errors it raises are recorded instead of being
        // missed.
        ErrorRecorder errors;
        // One record, and with argument 11, shows both that the malformed path did not complete
        // and that its sibling did.
        EXPECT_EQ(f.walk(triggers), 1u) << k.name;
        EXPECT_EQ(f.result->progs[0]->arg, 11u) << k.name;
        EXPECT_NE(raised_texts().find(k.message), std::string::npos) << k.name << ": " << raised_texts();
        EXPECT_NE(raised_texts().find("VXQV.qvkowa.li.li_match"), std::string::npos) << k.name;
    }
}

TEST(LiMatchTrigset, OrFlagWithoutItsOperatorIsRefused)
{
    walk_fixture f;
    li_test::TrigsetPtr t(li_test::trigset_of({cat({match({}), kConcept})}));
    ASSERT_NE(t, nullptr);
    li_trigset_cursor c{};
    // The set has a single trigger, so the first transition out of state 0 leads to the state
    // after its opening match code.
    ASSERT_EQ(first_trans_li_trigset(t.get(), &c, 0), 1);
    t->or_flags[c.target] = 1;   // a corrupt flag: the state has no LI_TOP_START_RTN
    ErrorRecorder errors;
    // The same trigger completes when its flags are intact, so the 0 here comes from the altered
    // flag alone.
    EXPECT_EQ(f.walk_on(t.get()), 0u);
    EXPECT_NE(raised_texts().find("[3243] Incorrect LI in match_li"), std::string::npos) << raised_texts();
}

TEST(LiMatchTrigset, FieldMatchesAndTheFieldOnlyOption)
{
    walk_fixture f;
    f.add(f.a, 0, 1);
    // Of the triggers below, the one for field 4 agrees with this number, the one for field 5 does
    // not, and the third sets no field at all.
    f.lattice->field_id = 4;
    const std::vector<Trig> triggers = {
        cat({{LI_TOP_START_MATCH, LI_START_FIELD, 4, f.a, LI_TOP_END_MATCH}, kConcept}),
        cat({{LI_TOP_START_MATCH, LI_START_FIELD, 5, f.a, LI_TOP_END_MATCH}, {P, LIT_PROGT_CONCEPT_SEQUENCE, 11}}),
        cat({match({f.a}), {P, LIT_PROGT_CONCEPT_SEQUENCE, 12}})};
    // Reads the result at the time of the call, so the same helper serves both walks.
    auto args = [&f] {
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < f.result->nb_pending; ++r)
            out.push_back(f.result->progs[r]->arg);
        return out;
    };
    li_context *options = init_li_context();
    EXPECT_EQ(f.walk(triggers, options), 2u);
    // The later trigger comes out first, as paths are popped last pushed first.
    EXPECT_EQ(args(), (std::vector<uint32_t>{12, 10}));
    // With the option on, the plain match of a is dropped as well and only the trigger that names
    // field 4 is left.
    set_match_dravik_li_context(options, 1);
    EXPECT_EQ(f.walk(triggers, options), 1u);
    EXPECT_EQ(args(), (std::vector<uint32_t>{10}));
    rm_li_context(options, 0);
}

TEST(LiMatchTrigset, FieldConstraintOnPlainAndXmlInput)
{
    walk_fixture f;
    ti *l = f.lattice;
    // The item covers words 1 and 2, so its characters run from the start of word 1 to the end of
    // word 2.
    uint32_t item = f.add(f.a, 1, 3);   // characters 4 to 11
    l->word_start = {0, 4, 8, 12};
    l->word_end = {2, 6, 11, 14};
    l->field_id = 2;
    // On plain input the constraint is compared with the lattice's field number: 2 passes and 3
    // does not. The value 100000000 passes too, though it differs from that number.
    EXPECT_EQ(is_field_constraint_matched(100000000, item, l), 1);
    EXPECT_EQ(is_field_constraint_matched(2, item, l), 1);
    EXPECT_EQ(is_field_constraint_matched(3, item, l), 0);
    // XML input: field 0 spans 0-5 and 4-11, field 1 spans 5-20, field 2 has none.
    l->nb_xml_fields = 3;
    // An identity map, so text positions and document positions are the same numbers in the checks
    // below; 20 entries cover the largest word end, 14.
    l->text_to_doc_pos.resize(20);
    for (uint32_t p = 0; p < 20; ++p)
        l->text_to_doc_pos[p] = p;
    // Spans are stored flat as start and end pairs, and the two arrays after it count in pairs:
    // field 0 owns pairs 0 and 1, field 1 owns pair 2. Field 2 starts at pair 3, past the last
    // one, which is only valid because its count is 0.
    l->field_spans = {0, 5, 4, 11, 5, 20};
    l->field_first_span = {0, 2, 3};
    l->field_span_count = {2, 1, 0};
    // One covering span is enough: 0-5 does not hold the item, but 4-11 does, with both limits
    // included.
    EXPECT_EQ(is_field_constraint_matched(0, item, l), 1);
    // The span 5-20 begins one character after the item does, so partial cover is not a match.
    EXPECT_EQ(is_field_constraint_matched(1, item, l), 0);
    EXPECT_EQ(is_field_constraint_matched(2, item, l), 0);
    EXPECT_EQ(is_field_constraint_matched(7, item, l), 0);   // no such field
    // Entry 3 is the end of field 0's second pair, which becomes 4-10 while the item runs to 11.
    l->field_spans[3] = 10;   // the span now ends before the item does
    EXPECT_EQ(is_field_constraint_matched(0, item, l), 0);
}

TEST(LiMatchTrigset, StorageLimitStopsOnlyItemConsumingSteps)
{
    walk_fixture f;
    f.add(f.a, 0, 1);
    const std::vector<Trig> triggers = {cat({match({}), kConcept}),
                                        cat({match({f.a}), {P, LIT_PROGT_CONCEPT_SEQUENCE, 11}})};
    EXPECT_EQ(f.walk(triggers), 2u);
    // With a limit of 0 the step that would consume a is stopped, yet the empty match goes through
    // and its record remains.
    EXPECT_EQ(f.walk(triggers, nullptr, 0), 1u);
    EXPECT_EQ(f.result->progs[0]->arg, 10u);
}

TEST(LiMatchTrigset, AlternativeThatReentersItsOwnSetEndsAtTheBound)
{
    walk_fixture f;
    f.add(f.a, 0, 1);
    // A corrupt set: set 1's only alternative enters set 1 again before completing.
    const std::vector<Trig> triggers = {cat({{LI_TOP_START_RTN, 1}, kConcept}),
                                        {LI_TOP_CF_RTN_HEAD, 1, LI_TOP_START_RTN, 1, LI_TOP_CF_RTN_TAIL, 1}};
    // Each entry into set 1 leads to another entry into set 1, so no path ever reaches the program
    // and only a bound can end the walk.
    EXPECT_EQ(f.walk(triggers, nullptr, 1000), 0u);
    // Ending is not enough: the node store must also stay below 8388608 while the walk runs into
    // the bound.
    EXPECT_LT(f.engine->nodes->size, 8u << 20);
}

TEST(LiMatchTrigset, DebugSwitchTracesTheNodeStoreOnTheGivenStream)
{
    walk_fixture f;
    li_test::TrigsetPtr t(li_test::trigset_of({cat({match({}), kConcept})}));
    ASSERT_NE(t, nullptr);
    f.rules->debug = 1;
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    // The matcher is called directly here, since walk_on does not pass a stream, so the result has
    // to be cleared by hand.
    clear_trigset_match_result(f.result);
    EXPECT_EQ(match_trigset_li(f.result, f.lattice, f.rules, t.get(), nullptr, f.engine, LI_WALK_STORAGE_LIMIT, out),
              1);
    // The buffer and size of a memory stream are dependable only after a flush or close, so the
    // stream is closed before the text is read; the buffer then belongs to the caller and is freed
    // below.
    fclose(out);
    const std::string trace(text, size);
    free(text);
    // Tracing must not change the outcome: the empty match still gives its one record.
    EXPECT_EQ(f.result->nb_pending, 1u);
    EXPECT_NE(trace.find("==========================================>"), std::string::npos);
    EXPECT_NE(trace.find("\tOP:"), std::string::npos) << trace;
}

TEST(LiMatchTrigset, StoreIsReusedBetweenWalks)
{
    walk_fixture f;
    f.add(f.a, 0, 1);
    f.add(f.b, 1, 2);
    // The automaton is built once and walked repeatedly, so any growth measured below comes from
    // the walks themselves.
    li_test::TrigsetPtr t(li_test::trigset_of({cat({match({LI_TOP_START_PUSH, f.a, f.b, LI_TOP_END_PUSH, f.n}),
                                                     kConcept})}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(f.walk_on(t.get()), 1u);
    const std::vector<int32_t> first = f.mem(0);
    // Noted after the first walk, which may still have to make room; later walks of the same size
    // must not move or enlarge the store.
    const int32_t *storage = f.engine->nodes->values;
    const uint32_t room = f.engine->nodes->size;
    const uint32_t allocated = f.result->nb_allocated;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(f.walk_on(t.get()), 1u);
        EXPECT_EQ(f.mem(0), first);
    }
    EXPECT_EQ(f.engine->nodes->values, storage);
    EXPECT_EQ(f.engine->nodes->size, room);
    // Records are reused as well: clearing the result keeps those already allocated, and the next
    // walk fills them again.
    EXPECT_EQ(f.result->nb_allocated, allocated);
}

}  // namespace
