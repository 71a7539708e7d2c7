// Classifier and concept-extractor matches as the first lattice items: rule ids by kind,
// info texts, exports as dynamic triggers of the first match result, extractor priorities.
#include "qvkowa/li/li_match_classifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "li_classifier_test_support.h"
#include "li_test_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/aut_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

// Each line of the table is a pattern, a comma and a token type. A slash counts as a word
// character here, while a blank fits no pattern and so makes no token.
const char kWordPatterns[] = "[A-Za-z/]+,2\n[0-9]+,4\n[.],5\n";

// A rule set with a word tokenizer and a main classifier of the entries, an engine whose
// lattice reads the set's alphabet.
struct items_fixture {
    qv_test::ScratchDir dir;
    li *set;
    li_engine *engine = init_li_engine();
    li_context *options = init_li_context();

    // With no entries the set keeps whatever classifier set_with_names gave it, which lets a test
    // install an extractor alone or nothing at all.
    explicit items_fixture(const std::vector<li_test::entry> &entries, const std::vector<std::string> &names = {},
                           const li_test::fill_options &fill = {})
        : set(li_test::set_with_names(names))
    {
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("words.txt", kWordPatterns).c_str());
        set->tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        if (!entries.empty())
            set->main_classifier = li_test::fill_li_classifier(entries, fill);
        // The set and the engine's lattice share one alphabet and each releases a use of it, so
        // the second use has to be counted before the lattice is given the alphabet.
        add_count_alph_o(set->alphabet);
        sync_alph_ti(engine->lattice, set->alphabet);
    }
    ~items_fixture()
    {
        // The engine is removed while the set is still alive, because rm_li_engine takes the set
        // as an argument; the set therefore goes last.
        rm_li_context(options, 0);
        rm_li_engine(engine, set, 0);
        rm_li(set, 0);
    }
    // Resets the lattice and the first match result before tokenizing, so one fixture can take
    // several texts in a row without items or dynamic triggers of the earlier one. The assertion
    // only leaves this method; a test that calls it runs on after a failure.
    void fill(const char *text)
    {
        clear_ti(engine->lattice);
        clear_trigset_match_result(engine->match_a);
        set_input_string_ti(engine->lattice, text);
        ASSERT_EQ(tokenize_ti(engine->lattice, set, options), 1);
    }
    std::string name_of(uint32_t label) const
    {
        d_string *s = init_d_string(16);
        getDString_alph_o(engine->lattice->alphabet, s, label);
        std::string out = get_buff_d_string(s);
        free_d_string(s);
        return out;
    }
    // "NAME[s,e) rule r prio p info 'text'" of every item of origin 1, in id order.
    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        const ti *l = engine->lattice;
        for (uint32_t id = 0; id < l->nb_items; id++) {
            const ti_item *it = get_item_at_ti(l, id);
            // Items no longer in the lattice and items of another origin are passed over, so the
            // listed items need not have consecutive ids.
            if (it->in_lattice == 0 || it->origin != 1)
                continue;
            std::string s = name_of(it->label) + "[" + std::to_string(it->start) + "," + std::to_string(it->end) +
                            ") rule " + std::to_string(it->rule_id) + " prio " + std::to_string(it->priority);
            // The item's info is an index into the lattice's info strings and TI_NONE means no
            // text; at() throws on an index that is not there instead of reading past the end.
            if (it->info != TI_NONE)
                s += " info '" + l->info_strings.at(it->info) + "'";
            out.push_back(s);
        }
        return out;
    }
    // Every letter path from the start of A's dynamic automaton to a state without exits.
    std::vector<std::vector<uint32_t>> dynamic_paths() const
    {
        std::vector<std::vector<uint32_t>> out;
        std::vector<uint32_t> path;
        walk(engine->match_a->dyn_trigset, 0, &path, &out);
        return out;
    }
    // Walks depth first with one shared path: a letter is pushed before the descent and popped
    // after it, so the path holds the letters from the start state to the current one. The
    // automaton must have no cycle, or the recursion would not end.
    static void walk(const li_trigset *t, uint32_t state, std::vector<uint32_t> *path,
                     std::vector<std::vector<uint32_t>> *out)
    {
        li_trigset_cursor c{};
        bool any = false;
        for (int more = first_trans_li_trigset(t, &c, state); more == 1; more = next_trans_li_trigset(t, &c)) {
            any = true;
            path->push_back(c.letter);
            li_trigset_cursor saved = c;
            walk(t, c.target, path, out);
            c = saved;
            path->pop_back();
        }
        // Only a state without exits yields a path, so a sequence that is the beginning of a
        // longer one is not listed by itself. An automaton with no transitions gives an empty
        // list, not a list with one empty path.
        if (!any && !path->empty())
            out->push_back(*path);
    }
};

using list = std::vector<std::string>;

TEST(LiMatchClassifier, RuleIdsByKindOfEntry)
{
    // (entries, text, expected items): a plain concept, a concept made by morphological
    // expansion, a REGEX entry.
    li_test::entry city{.name = "CITY", .tokens = {"Paris"}};
    li_test::entry runs{.name = "RUN", .tokens = {"runs"}};
    li_test::entry number{.name = "NUM", .regex = "[0-9]+"};
    items_fixture fx({city, runs, number}, {"CITY", "RUN", "NUM"});
    // Listing the id of RUN here is what turns its rule id from 6, as for the plain CITY, into 10.
    fx.set->expanded_concepts = li_test::frozen_pairs({{static_cast<int32_t>(li_test::id_of(fx.set, "RUN")), 1}});
    fx.fill("Paris runs 42");
    ASSERT_EQ(match_li_classifier_li(fx.engine, fx.set, fx.options), 1);
    EXPECT_EQ(fx.items(), (list{"CITY[0,1) rule 6 prio 10", "RUN[1,2) rule 10 prio 10", "NUM[2,3) rule 8 prio 10"}));
    // Plain items refer to themselves; REGEX items are not in the coreference map.
    for (uint32_t id = 0; id < fx.engine->lattice->nb_items; id++) {
        const ti_item *it = get_item_at_ti(fx.engine->lattice, id);
        if (it->in_lattice == 1 && it->origin == 1) {
            EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(id), fx.engine->coref),
                      it->rule_id == LI_REGEX_RULE ? QV_NONE : id);
        }
    }
    // None of the three entries has exports, so no dynamic trigger is made and no further run is
    // asked for.
    EXPECT_EQ(fx.engine->match_a->rerun, 0);
}

TEST(LiMatchClassifier, EqualItemsAreAddedOnce)
{
    // Two classifiers of one set that find the same concept at the same place.
    li_test::entry city{.name = "CITY", .tokens = {"Paris"}};
    items_fixture fx({city}, {"CITY"});
    // The second classifier is built separately from the same entry, so both report CITY at [0,1)
    // with rule 6 and priority 10, and the lattice must still end up with one item.
    fx.set->secondary_classifier = li_test::fill_li_classifier({city});
    fx.fill("Paris");
    ASSERT_EQ(match_li_classifier_li(fx.engine, fx.set, fx.options), 1);
    EXPECT_EQ(fx.items(), (list{"CITY[0,1) rule 6 prio 10"}));
}

// Entries 0-4 are REGEX entries, so the two export entries are entries 5 and 6.
std::vector<li_test::entry> numbered_entries()
{
    std::vector<li_test::entry> entries;
    // The patterns q0x to q4x are there to take up ids 0 to 4; none of them occurs in the text
    // "Paris".
    for (int k = 0; k < 5; k++)
        entries.push_back({.name = "R" + std::to_string(k), .regex = "q" + std::to_string(k) + "x"});
    li_test::export_item to_loc{.name = "LOC", .parts = {{"Paris"}}};
    entries.push_back({.name = "CITY", .tokens = {"Paris"}, .exports = {to_loc}});
    entries.push_back({.name = "TOWN", .tokens = {"Lyon"}, .exports = {to_loc}});
    return entries;
}

// An info text starts with an entry id and a colon, and that id must be the entry of the match.
// "5:a\cb" on entry 5 gives the info "a,b"; on entry 6 it is dropped with one error. "5:" leaves
// no info and raises nothing, while "x5:a" has no leading number and is an error. The item itself
// is added in all four cases.
TEST(LiMatchClassifier, InfoTextsFollowTheEntryIds)
{
    struct info_case {
        const char *info;
        uint32_t entry_set;         // 5's set or 6's set
        const char *expected;       // the item with its info
        size_t errors;
    };
    items_fixture fx(numbered_entries(), {"CITY", "TOWN", "LOC"});
    const li_classifier *c = fx.set->main_classifier;
    // The entry sets holding entries 5 and 6.
    uint32_t set5 = QV_NONE, set6 = QV_NONE;
    // Entry sets are numbered on their own, not by entry id, so the two sets are found by looking
    // at the first entry of each.
    for (uint32_t s = 0; s < c->nb_entry_sets; s++) {
        if (get_entry_in_entry_set_li_classifier(c, s, 0) == 5)
            set5 = s;
        if (get_entry_in_entry_set_li_classifier(c, s, 0) == 6)
            set6 = s;
    }
    ASSERT_NE(set5, QV_NONE);
    ASSERT_NE(set6, QV_NONE);
    const info_case cases[] = {
        {"5:a\\cb", set5, "CITY[0,1) rule 6 prio 10 info 'a,b'", 0},
        {"5:a\\cb", set6, "TOWN[0,1) rule 6 prio 10", 1},
        {"5:", set5, "CITY[0,1) rule 6 prio 10", 0},
        {"x5:a", set5, "CITY[0,1) rule 6 prio 10", 1},
    };
    for (const info_case &k : cases) {
        fx.fill("Paris");
        li_classifier_results *r = init_li_classifier_results();
        d_string *info = strdup_d_string(k.info);
        // The match is put in by hand over characters 0 to 4, the whole of "Paris". The label
        // comes from the entry set and not from the text, which is why TOWN, whose token is
        // "Lyon", can appear at [0,1).
        add_match_export_li_classifier_results(r, k.entry_set, 0, 0, 0, 4, LI_CLASSIFIER_NO_FIELD, 0, info);
        // A recorder made anew in each round starts its count at zero, so errors of one case do
        // not add to the next.
        qv_test::ErrorRecorder errors;
        const li_info_errors raise{"VXQV.qvkowa.li.li_match", "match_li_classifier_li",
                                   "info id does not match with classifier id \n",
                                   "info id does not match with classifier id \n", 1};
        EXPECT_EQ(add_classifier_items_li(fx.engine, fx.set, c, r, nullptr, &raise), 1);
        EXPECT_EQ(fx.items(), (list{k.expected})) << k.info;
        EXPECT_EQ(errors.count(), k.errors) << k.info;
        if (k.errors != 0) {
            EXPECT_TRUE(errors.any_contains("info id does not match with classifier id")) << errors.last();
        }
        free_d_string(info);
        rm_li_classifier_results(r);
    }
}

TEST(LiMatchClassifier, ConceptSetInfoKeepsTheCommaMarkWhenAsked)
{
    li_test::entry city{.name = "CITY", .tokens = {"Paris"}};
    items_fixture fx({city}, {"CITY"});
    fx.fill("Paris");
    li_classifier_results *r = init_li_classifier_results();
    // Entry 0 is the only entry, so the id in front of the colon agrees and no error text is
    // needed.
    d_string *info = strdup_d_string("0:a\\cb");
    add_match_li_classifier_results(r, 0, 0, 0, 0, 4, LI_CLASSIFIER_NO_FIELD, info);
    // The last member is 0 here and the \c stays in the info; the test before passes 1 and gets a
    // comma in its place.
    const li_info_errors keep{"m", "f", "[1011] e\n", "[1013] e\n", 0};
    EXPECT_EQ(add_classifier_items_li(fx.engine, fx.set, fx.set->main_classifier, r, nullptr, &keep), 1);
    EXPECT_EQ(fx.items(), (list{"CITY[0,1) rule 6 prio 10 info 'a\\cb'"}));
    free_d_string(info);
    rm_li_classifier_results(r);
}

TEST(LiMatchClassifier, ExportSequencesWithUnknownWordsAddNoTrigger)
{
    // One export with three sequences; "Lyon" is no label of the lattice. The words after it
    // in its sequence are still passed over.
    li_test::export_item to_loc{.name = "LOC", .parts = {{"Paris"}, {"Lyon", "is"}, {"in", "France"}}};
    li_test::entry city{.name = "CITY", .tokens = {"Paris"}, .exports = {to_loc}};
    items_fixture fx({city}, {"CITY", "LOC"}, {.priorities = {{"LOC", 14}}});
    fx.fill("Paris is in France");
    ASSERT_EQ(match_li_classifier_li(fx.engine, fx.set, fx.options), 1);
    EXPECT_EQ(fx.items(), (list{"CITY[0,1) rule 6 prio 10"}));
    EXPECT_EQ(fx.engine->match_a->rerun, 1);
    const uint32_t paris = inString_alph_o(fx.engine->lattice->alphabet, "Paris", nullptr);
    const uint32_t in = inString_alph_o(fx.engine->lattice->alphabet, "in", nullptr);
    const uint32_t france = inString_alph_o(fx.engine->lattice->alphabet, "France", nullptr);
    const uint32_t loc = li_test::id_of(fx.set, "LOC");
    // Words, the export label, the export concept's priority.
    const std::vector<std::vector<uint32_t>> expected = {
        {2, 4, paris, 5, loc, 3, 7, 29, 14},
        {2, 4, in, france, 5, loc, 3, 7, 29, 14},
    };
    auto paths = fx.dynamic_paths();
    // Both lists are sorted because the order in which the automaton gives its transitions is not
    // part of what is tested.
    std::sort(paths.begin(), paths.end());
    auto want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(paths, want);
}

TEST(LiMatchClassifier, CoreferenceExportsCarryTheItemAndRuleTextsTheRuleId)
{
    li_test::export_item coref{.name = "LOC", .parts = {{"Paris"}}, .coref = true};
    li_test::entry city{.name = "CITY", .tokens = {"Paris"}, .exports = {coref}};
    items_fixture fx({city}, {"CITY", "LOC"});
    fx.set->nb_rule_texts = 1;   // a debug build keeps rule texts
    fx.fill("Paris");
    ASSERT_EQ(match_li_classifier_li(fx.engine, fx.set, fx.options), 1);
    ASSERT_EQ(fx.items().size(), 1u);
    uint32_t item = QV_NONE;
    // The loop keeps the last item of origin 1; the size check above makes sure that one was
    // added.
    for (uint32_t id = 0; id < fx.engine->lattice->nb_items; id++)
        if (get_item_at_ti(fx.engine->lattice, id)->origin == 1)
            item = id;
    const uint32_t paris = inString_alph_o(fx.engine->lattice->alphabet, "Paris", nullptr);
    const uint32_t loc = li_test::id_of(fx.set, "LOC");
    // Compared with a plain export, the path goes on after the priority: the canonical item pair
    // comes from the coreference flag, the rule id pair with 7 from the set having rule texts. The
    // priority is 10 as none was set for LOC.
    EXPECT_EQ(fx.dynamic_paths(), (std::vector<std::vector<uint32_t>>{
                                      {2, 4, paris, 5, loc, 3, 7, 29, 10, LI_TOP_CANONICAL_ITEM, item, LI_TOP_RULEID,
                                       7}}));
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(item), fx.engine->coref), item);
}

TEST(LiMatchClassifier, ExtractorPrioritiesBelowTenAreRaisedToTen)
{
    struct priority_case {
        uint32_t in_table;
        uint32_t expected;
    };
    // A table value of 7 lies under the floor and comes out as 10; 12 lies above it and is kept.
    for (const priority_case k : {priority_case{7, 10}, priority_case{12, 12}}) {
        items_fixture fx({}, {});
        {
            // The inner block ends the silencing of progress output as soon as the extractor is
            // built.
            qv_test::QuietProgress quiet;
            fx.set->extractor = concepts_test::make_word_extractor({{"place/CITY", "paris"}});
        }
        concepts_context *saved = init_concepts_context();
        // The priority is stored under "CITY", the part of the extractor's name after the slash,
        // which is also the label of the item found.
        set_priority_concepts_context(saved, "CITY", k.in_table);
        set_saved_concepts_context(fx.set->extractor, saved);
        rm_concepts_context(saved, 0);
        fx.fill("we saw paris");
        ASSERT_EQ(match_li_concepts_li(fx.engine, fx.set, fx.options), 1);
        EXPECT_EQ(fx.items(), (list{"CITY[2,3) rule 11 prio " + std::to_string(k.expected)})) << k.in_table;
    }
}

TEST(LiMatchClassifier, ASetWithoutClassifiersOrExtractorsAddsNothing)
{
    items_fixture fx({}, {});
    fx.fill("Paris");
    // Having nothing to match with counts as success: both calls return 1 and leave the lattice
    // without items of origin 1.
    EXPECT_EQ(match_li_classifier_li(fx.engine, fx.set, fx.options), 1);
    EXPECT_EQ(match_li_concepts_li(fx.engine, fx.set, fx.options), 1);
    EXPECT_TRUE(fx.items().empty());
}

}  // namespace
