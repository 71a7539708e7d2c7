// Rule trees read off a hand-made lattice's rule pairs, chunk results appended into one
// whole-text result, and rule-set results appended by the match filter type.
#include "qvkowa/li/li_result_merge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "li_test_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_append.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"

namespace {

using li_test::id_of;
using li_test::set_with_names;

// Stands for no index at all: a rule argument that matched nothing has it as child id, a concept
// without info text is added with it, and concept_root and concept_export hold it when an entry
// has no root or export.
constexpr uint32_t kNone = 100000000;

// Every test gets a fresh set, lattice, engine, result and context. Trees start from lattice items
// made with item() and linked with pair(). The append tests also need fill_chunk(), because
// appending reads the words and the chunk position from the lattice. shape() turns a finished tree
// into one string to compare.
struct LiRuleTreeAppend : ::testing::Test {
    li *set = set_with_names({"Person", "Say", "speaker", "Event"});
    ti *lattice = init_ti();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    li_context *context = init_li_context();
    d_string *out = init_d_string(32);

    void SetUp() override
    {
        // The lattice gives up one use of the alphabet when it is removed, and the set still holds
        // its own, so a second use is counted before the two share it.
        add_count_alph_o(set->alphabet);
        ASSERT_EQ(sync_alph_ti(lattice, set->alphabet), 1);
    }
    void TearDown() override
    {
        // Both stores are detached while the lattice still exists, and the set goes last because
        // removing the lattice takes it as an argument.
        free_d_string(out);
        rm_li_context(context, 0);
        rm_li_result(result, 0);
        detach_ti_rel(lattice);
        detach_ti_rules(lattice);
        rm_ti(lattice, set, 0);
        rm_li_engine(engine, nullptr, 0);
        rm_li(set, 0);
    }

    uint32_t label(const char *name) const { return id_of(set, name); }
    // Adds one item and returns the id that pair() and the tree calls work with. The end word is
    // exclusive, so start 0 and end 2 cover words 0 and 1. The rule id comes back as RULE_ID in
    // the item's tree node.
    uint32_t item(const char *name, uint32_t start, uint32_t end, uint32_t rule)
    {
        ti_item *it = get_ti_item(lattice);
        it->label = label(name);
        it->start = start;
        it->end = end;
        it->rule_id = rule;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns an id.
        EXPECT_EQ(add_item_ti(lattice, it), 1);
        return it->id;
    }
    // Records that the argument called name in the rule of item key was filled by item child, or
    // by nothing when child is kNone. Children appear in the tree in the order of these calls, and
    // the expected strings rely on that. A failed ASSERT leaves this helper, not the calling test.
    void pair(uint32_t key, const char *name, uint32_t child)
    {
        ASSERT_EQ(add_lbl_item_id_pair_ti_rules(get_ti_rules(lattice), key, label(name), child), 1);
    }
    // Words given as chunk-relative (first, last) characters; the chunk starts at start.
    void fill_chunk(const char *text, const std::vector<std::pair<uint32_t, uint32_t>> &words, uint32_t start,
                    uint32_t sentences, uint32_t paragraphs)
    {
        // Drops the items of the chunk before, so the ids of the next items start at 0 again; the
        // node names expected in the chunk test depend on it.
        clear_ti(lattice);
        set_input_string_ti(lattice, text);
        lattice->words.clear();
        lattice->word_start.clear();
        lattice->word_end.clear();
        for (const auto &[first, last] : words) {
            // The last character is inclusive, hence the + 1: {4, 6} in "Ann ran ." gives the
            // three characters of "ran".
            lattice->words.emplace_back(text + first, last - first + 1);
            lattice->word_start.push_back(first);
            lattice->word_end.push_back(last);
        }
        lattice->nb_words = static_cast<uint32_t>(words.size());
        // The chunk start moves this chunk's characters to their place in the whole text. The
        // word, sentence and paragraph counts decide how far the chunks after it are moved.
        lattice->chunk_start = start;
        lattice->nb_sentences = sentences;
        lattice->nb_paragraphs = paragraphs;
    }

    std::string info(uint32_t node_id, const char *name)
    {
        clear_d_string(out);
        get_info_dt_tree_node(out, name, get_node_dt_tree(node_id, result->rules_tree));
        return get_buff_d_string(out);
    }
    // name(RULE_TERM,RULE_ID)[children ...]
    std::string shape(const dt_tree *tree, uint32_t id, int depth = 0)
    {
        clear_d_string(out);
        get_info_dt_tree_node(out, "RULE_TERM", get_node_dt_tree(id, tree));
        // The buffer is shared by the whole recursion, so its text is copied into s before the
        // next clear or a child's call overwrites it.
        std::string s = std::string(get_node_name_dt_tree(id, tree)) + "(" + get_buff_d_string(out) + ",";
        clear_d_string(out);
        get_info_dt_tree_node(out, "RULE_ID", get_node_dt_tree(id, tree));
        s += std::string(get_buff_d_string(out)) + ")";
        uint32_t n = nb_children_dt_tree(id, tree);
        // A node at depth 4 is printed without its children, so the string stays finite even if a
        // tree linked back to itself.
        if (n && depth < 4) {
            s += "[";
            for (uint32_t k = 0; k < n; k++)
                s += (k ? " " : "") + shape(tree, get_childid_dt_tree(id, k, tree), depth + 1);
            s += "]";
        }
        return s;
    }
    // Concepts and facts each have a map from entry number to the top node of the entry's tree.
    // The value is a place in rules_tree, not a lattice item id; the item id is found in the
    // node's name.
    uint32_t concept_node(const li_result *r, uint32_t s) const
    {
        return get_info_hash_long(static_cast<int32_t>(s), r->concept_nodes);
    }
};

TEST_F(LiRuleTreeAppend, RuleTreeShowsArgumentsDownToWordsAndNamesUnmatchedArguments)
{
    // The offset is added to the item id to form the node name, so item 2 becomes node 102 and a
    // name cannot be confused with the bare id.
    engine->item_offset = 100;
    uint32_t john = item("Person", 0, 1, TI_ACTUAL_TERM_RULE);
    uint32_t who = item("speaker", 0, 1, 6);
    uint32_t event = item("Event", 0, 3, 7);
    pair(event, "speaker", who);
    pair(event, "Say", kNone);   // the rule's second argument matched nothing
    pair(who, "Person", john);

    add_concept_li_result(result, label("Event"), 0, 3, kNone, 7, lattice);
    // No entry number is passed: the tree goes to the entry added last, so the entry has to be
    // added first. The second argument chooses the kind, 0 for a concept and 1 for a fact.
    ASSERT_EQ(add_rule_tree_li_result(result, 0, event, lattice, set, engine), 1);
    ASSERT_NE(get_concept_matched_rule_tree_li_result(0, result), nullptr);
    // An unmatched argument has no item to be named after. Its node is called L plus the label id
    // plus the offset, so label 5 would give L105, and its rule id is 0. The Person node ends the
    // branch with rule 2, the value of TI_ACTUAL_TERM_RULE.
    std::string want = std::to_string(event + 100) + "(Event,7)[" + std::to_string(who + 100) + "(speaker,6)[" +
                       std::to_string(john + 100) + "(Person,2)] L" + std::to_string(label("Say") + 100) + "(Say,0)]";
    EXPECT_EQ(shape(result->rules_tree, concept_node(result, 0)), want);

    // The speaker already stands in the event's tree: its own concept gets none.
    add_concept_li_result(result, label("speaker"), 0, 1, kNone, 6, lattice);
    // The return value is 1 although no tree is built, so callers have to ask for the tree itself
    // to learn whether there is one.
    ASSERT_EQ(add_rule_tree_li_result(result, 0, who, lattice, set, engine), 1);
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(1, result), nullptr);

    // A fact's tree goes to the fact map only.
    uint32_t say = item("Say", 0, 3, 8);
    pair(say, "speaker", who);
    add_fact_li_result(result, label("Say"), 0, 3, 8, 0, 0, lattice);
    ASSERT_EQ(add_rule_tree_li_result(result, 1, say, lattice, set, engine), 1);
    EXPECT_NE(get_fact_matched_rule_tree_li_result(0, result), nullptr);
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(2, result), nullptr);
    // Node 0 is the root that exists from the start, and the top node of each built tree hangs
    // directly below it. A count of 3 would mean the speaker had received a tree of its own.
    EXPECT_EQ(nb_children_dt_tree(0, result->rules_tree), 2u);   // the event and the fact
}

// A lattice without a rule store and one with an empty store are treated alike: the call succeeds
// and adds nothing.
TEST_F(LiRuleTreeAppend, WithoutRulePairsNoTreeIsBuilt)
{
    uint32_t event = item("Event", 0, 3, 7);
    add_concept_li_result(result, label("Event"), 0, 3, kNone, 7, lattice);
    EXPECT_EQ(add_rule_tree_li_result(result, 0, event, lattice, set, engine), 1);   // no store attached
    // Called for its side effect alone: asking for the store attaches one to the lattice.
    get_ti_rules(lattice);
    EXPECT_EQ(add_rule_tree_li_result(result, 0, event, lattice, set, engine), 1);   // attached, empty
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(0, result), nullptr);
    // The one node left is the root that an empty tree already has.
    EXPECT_EQ(result->rules_tree->nb_nodes, 1u);
}

// The rule id decides which name a node shows. Both items carry the label Event over the same
// word, so a difference in RULE_TERM can come only from the rule.
TEST_F(LiRuleTreeAppend, ExpandedConceptNodesShowTheConceptTheyCameFrom)
{
    // Maps the expanded label to the concept it stands for, here Event to Person.
    set->expanded_concepts = li_test::frozen_pairs({{static_cast<int32_t>(label("Event")), label("Person")}});
    uint32_t expanded = item("Event", 0, 1, LI_MORPHOLOGY_EXPNASION_RULE);
    uint32_t plain = item("Event", 0, 1, 7);
    for (auto [id, term] : {std::pair{expanded, "Person"}, std::pair{plain, "Event"}}) {
        dt_tree_node *node = create_node_from_ti_item(id, lattice, set, engine);
        ASSERT_NE(node, nullptr);
        clear_d_string(out);
        get_info_dt_tree_node(out, "RULE_TERM", node);
        EXPECT_STREQ(get_buff_d_string(out), term);
        // The node was never added to a tree, so no tree will release it and the test has to.
        rm_dt_tree_node(node, 0);
    }
    // An id without an item gives a null node, which callers must check before using it.
    EXPECT_EQ(create_node_from_ti_item(9999, lattice, set, engine), nullptr);
}

TEST_F(LiRuleTreeAppend, RefusedNodeNameRaisesAndLeavesTheEntryWithoutTree)
{
    // Has to exist before the failing call, since it collects the errors raised while it lives.
    qv_test::ErrorRecorder errors;
    uint32_t event = item("Event", 0, 3, 7);
    uint32_t john = item("Person", 0, 1, 2);
    pair(event, "Person", john);
    // A stray node already holds the name the item would take.
    ASSERT_NE(add_child_dt_tree(result->rules_tree, 0, std::to_string(event).c_str(), init_dt_tree_node()), QV_NONE);
    // The engine's offset is still 0 here, so the event would be named by its bare id, which is
    // exactly the name just taken.
    add_concept_li_result(result, label("Event"), 0, 3, kNone, 7, lattice);
    // The refusal does not show in the return value. It shows in the raised error and in the
    // missing tree checked below.
    EXPECT_EQ(add_rule_tree_li_result(result, 0, event, lattice, set, engine), 1);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_NE(errors.raised()[0].text.find("DT TREE NODE already exists"), std::string::npos);
    EXPECT_NE(errors.raised()[0].text.find("VXQV.qvkowa.li.li_result"), std::string::npos);
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(0, result), nullptr);
}

// The two items name each other as arguments, a leads to b and b back to a, so a walk that
// followed every pair would not end.
TEST_F(LiRuleTreeAppend, RulePairsLeadingBackToAnItemEndTheWalk)
{
    uint32_t a = item("Event", 0, 3, 7), b = item("Person", 0, 1, 6);
    pair(a, "Person", b);
    pair(b, "Event", a);
    add_concept_li_result(result, label("Event"), 0, 3, kNone, 7, lattice);
    ASSERT_EQ(add_rule_tree_li_result(result, 0, a, lattice, set, engine), 1);
    EXPECT_NE(get_concept_matched_rule_tree_li_result(0, result), nullptr);
    // The first step, from a to b, is still linked; it is the step back from b to a that is
    // dropped.
    EXPECT_EQ(nb_children_dt_tree(concept_node(result, 0), result->rules_tree), 1u);
    // The item that leads back is not linked under its own descendant: the tree stays acyclic,
    // so printing it and appending it into a whole-text result end.
    uint32_t child = get_childid_dt_tree(concept_node(result, 0), 0, result->rules_tree);
    EXPECT_EQ(nb_children_dt_tree(child, result->rules_tree), 0u);
    // The printed text is not compared, it matters that the call returns. The temporary file
    // removes itself when it is closed.
    FILE *printed = tmpfile();
    ASSERT_NE(printed, nullptr);
    display_concept_matched_rule_tree_li_result(printed, 0, result);
    fclose(printed);
    // This clears the items the tree was built from. The tree does not need them any more, but the
    // append below needs a lattice with words.
    fill_chunk("Ann ran .", {{0, 2}, {4, 6}, {8, 8}}, 0, 1, 1);
    li_result *whole = init_li_result();
    ASSERT_EQ(append_li_result(whole, "", lattice, result, context, set, engine, 1), 1);
    EXPECT_NE(get_concept_matched_rule_tree_li_result(0, whole), nullptr);
    rm_li_result(whole, 0);
}

// "Ann ran . Bob sat . Cy won ." in three chunks at characters 0, 9 and 18. Each chunk result
// holds a concept over words 0-1 with an export over word 1, and a fact over words 0-1 with
// an argument over word 1, with chunk-relative positions; item 0 of each chunk has a tree.
TEST_F(LiRuleTreeAppend, ChunksAreNumberedAfterTheEarlierChunksWithWholeTextCharacters)
{
    // Each text is nine characters long or less, and the starts lie nine apart. The second chunk
    // is given two sentences so that sentence numbers drift away from chunk and paragraph numbers
    // and a mix-up of the counts shows.
    struct chunk {
        const char *text;
        std::vector<std::pair<uint32_t, uint32_t>> words;
        uint32_t start, sentences, paragraphs;
    } chunks[] = {
        {"Ann ran .", {{0, 2}, {4, 6}, {8, 8}}, 0, 1, 1},
        {"Bob sat .", {{0, 2}, {4, 6}, {8, 8}}, 9, 2, 1},
        {"Cy won .", {{0, 1}, {3, 5}, {7, 7}}, 18, 1, 1},
    };
    for (const chunk &c : chunks) {
        fill_chunk(c.text, c.words, c.start, c.sentences, c.paragraphs);
        uint32_t top = item("Event", 0, 2, 7), arg = item("Person", 1, 2, 2);
        pair(top, "Person", arg);
        li_result *part = init_li_result();
        // The concept below is added with project 9, yet 4 is expected after the append: this path
        // takes the project from the chunk result, not from the entry.
        part->project_id = 4;
        // The characters 0 to 6 and 4 to 6 are given for every chunk, although "won" in the third
        // lies at 3 to 5. The expected values follow the lattice's words, so the append works
        // characters out from word positions and does not shift the ones stored here.
        append_concept_li_result(part, "Event", 0, 2, 0, 6, "x", "i", "r", 1, 2, 4, 6, "e", 7, 0, 0, 9);
        ASSERT_EQ(add_rule_tree_li_result(part, 0, top, lattice, set, engine), 1);
        uint32_t f = append_fact_li_result(part, "Say", 0, 2, 0, 6, "x", "", 8, 0, 0, 9);
        append_fact_arg_li_result(part, f, "speaker", 1, 2, 4, 6, "y");
        // The lattice must still hold this chunk, because its word positions, start and counts are
        // read here. The last argument 0 asks for positions in the whole text. The chunk result
        // can be removed right afterwards.
        ASSERT_EQ(append_li_result(result, "", lattice, part, context, set, engine, 0), 1);
        rm_li_result(part, 0);
        // Raised after this chunk's tree is built and before the next one's. Two items per chunk
        // give the offsets 0, 2 and 4; without the step the second event would ask for node name 0
        // again, and a name that is taken is refused.
        engine->item_offset += lattice->nb_items;
    }
    ASSERT_EQ(result->nb_concepts, 3u);
    ASSERT_EQ(result->nb_facts, 3u);
    auto v = [](const dl_tab *t, uint32_t i) { return static_cast<uint32_t>(get_at_dl_tab(t, i)); };
    // concept: start, end, start char, end char, sentence, paragraph, export start/end word and chars
    struct {
        // Each row adds up the chunks before it. For the third chunk that is 3 + 3 = 6 words,
        // character 18, 1 + 2 = 3 sentences and 1 + 1 = 2 paragraphs, and its word 1 starts at 18
        // + 3 = 21.
        uint32_t words, chars, sentence, paragraph, arg_char;
    } want[] = {{0, 0, 0, 0, 4}, {3, 9, 1, 1, 13}, {6, 18, 3, 2, 21}};
    for (uint32_t s = 0; s < 3; s++) {
        SCOPED_TRACE(s);
        // End characters are inclusive. The second chunk ends at 9 + 6 = 15, while "won" ends one
        // character earlier in its chunk, at 5, which gives 18 + 5 = 23.
        uint32_t end_char = s == 2 ? 23 : want[s].chars + 6;
        EXPECT_EQ((std::vector<uint32_t>{v(result->concept_start, s), v(result->concept_end, s),
                                         v(result->concept_start_char, s), v(result->concept_end_char, s),
                                         v(result->concept_sentence, s), v(result->concept_paragraph, s)}),
                  (std::vector<uint32_t>{want[s].words, want[s].words + 2, want[s].chars, end_char, want[s].sentence,
                                         want[s].paragraph}));
        // A concept holds the index of its export, not the export itself, and the export's
        // positions are kept in tables of their own under that index.
        uint32_t e = v(result->concept_export, s);
        EXPECT_EQ((std::vector<uint32_t>{v(result->export_start, e), v(result->export_end, e),
                                         v(result->export_start_char, e), v(result->export_end_char, e)}),
                  (std::vector<uint32_t>{want[s].words + 1, want[s].words + 2, want[s].arg_char, end_char}));
        EXPECT_EQ((std::vector<uint32_t>{v(result->fact_start, s), v(result->fact_start_char, s),
                                         v(result->fact_end_char, s), v(result->fact_sentence, s),
                                         static_cast<uint32_t>(get_at_dl2_tab(result->arg_start, s, 0)),
                                         static_cast<uint32_t>(get_at_dl2_tab(result->arg_start_char, s, 0))}),
                  (std::vector<uint32_t>{want[s].words, want[s].chars, end_char, want[s].sentence,
                                         want[s].words + 1, want[s].arg_char}));
        EXPECT_EQ(get_concept_project_id_li_result(result, s), 4u);   // the chunk result's project
        // Each chunk's tree arrives under a name of its own: item id plus the chunk's offset.
        uint32_t node = concept_node(result, s);
        ASSERT_NE(node, QV_NONE);
        EXPECT_EQ(shape(result->rules_tree, node),
                  std::to_string(2 * s) + "(Event,7)[" + std::to_string(2 * s + 1) + "(Person,2)]");
    }
    // The totals are what a following chunk would be moved by: 3 * 3 words, 1 + 2 + 1 sentences
    // and 1 + 1 + 1 paragraphs.
    EXPECT_EQ((std::vector<uint32_t>{result->nb_words, result->nb_sentences, result->nb_paragraphs}),
              (std::vector<uint32_t>{9, 4, 3}));
}

// The last argument 1 turns all shifting off. With 6 words and 3 sentences already counted and a
// chunk start of 18, a shifted concept would start at word 6 and character 18 in sentence 3; the
// expected values stay 0, 0, 5 and 0. The null export string becomes kNone.
TEST_F(LiRuleTreeAppend, KeepCopiesPositionsUnchanged)
{
    fill_chunk("Cy won .", {{0, 1}, {3, 5}, {7, 7}}, 18, 1, 1);
    result->nb_words = 6;
    result->nb_sentences = 3;
    li_result *part = init_li_result();
    append_concept_li_result(part, "Event", 0, 2, 0, 5, "x", "", nullptr, 0, 0, 0, 0, nullptr, 7, 0, 0, 9);
    ASSERT_EQ(append_li_result(result, "", lattice, part, context, set, engine, 1), 1);
    rm_li_result(part, 0);
    auto v = [](const dl_tab *t) { return static_cast<uint32_t>(get_at_dl_tab(t, 0)); };
    EXPECT_EQ((std::vector<uint32_t>{v(result->concept_start), v(result->concept_start_char),
                                     v(result->concept_end_char), v(result->concept_sentence),
                                     v(result->concept_export)}),
              (std::vector<uint32_t>{0, 0, 5, 0, kNone}));
}

// Two rule sets find the span of "John" under different names and projects.
TEST_F(LiRuleTreeAppend, RuleSetResultsAppendByFilterType)
{
    // Type 0 keeps the entries of both results. Type 1 keeps the one already in the destination
    // when both cover the same span, and type 2 lets the second result's entry take its place.
    struct {
        int32_t type;
        std::vector<std::string> names;
        uint32_t first_project;
    } cases[] = {
        {0, {"PERSON", "NAME"}, 1},
        {1, {"PERSON"}, 1},
        {2, {"NAME"}, 2},
        {3, {"PERSON"}, 1},   // unknown types append nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        li_result *dest = init_li_result();
        li_result *second = init_li_result();
        append_concept_li_result(dest, "PERSON", 0, 1, 0, 3, "John", "", nullptr, 0, 0, 0, 0, nullptr, 1, 0, 0, 1);
        append_concept_li_result(second, "NAME", 0, 1, 0, 3, "John", "", nullptr, 0, 0, 0, 0, nullptr, 5, 0, 0, 2);
        // The append call has no parameter for the type; it reads it from the context, so this
        // must be set first.
        set_match_filter_type_li_context(context, c.type);
        ASSERT_EQ(append_li_result_by_filter_type(dest, "John", lattice, second, context, set, engine), 1);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < get_nb_concepts_li_result(dest); i++) {
            clear_d_string(out);
            get_concept_li_result(out, i, dest);
            names.emplace_back(get_buff_d_string(out));
        }
        EXPECT_EQ(names, c.names);
        // The project shows which result the entry came from. For type 2 it must be 2, so the
        // whole entry was exchanged and not just its name.
        EXPECT_EQ(get_concept_project_id_li_result(dest, 0), c.first_project);
        rm_li_result(second, 0);
        rm_li_result(dest, 0);
    }
}

// The strings of appended entries are read from the source in place: every one of them must
// arrive, also when the destination's string buffers grow many times on the way.
TEST_F(LiRuleTreeAppend, EveryStringOfManyEntriesArrivesByEachAppendPath)
{
    fill_chunk("Cy won .", {{0, 1}, {3, 5}, {7, 7}}, 0, 1, 1);
    constexpr uint32_t kEntries = 300;
    li_result *part = init_li_result();
    // Number and padding make every string differ and the lengths vary, so text read from a wrong
    // place does not match: tag("n", 3) is "n3xxx".
    auto tag = [](const char *what, uint32_t i) { return std::string(what) + std::to_string(i) + std::string(i % 40, 'x'); };
    for (uint32_t i = 0; i < kEntries; i++) {
        const bool extras = i % 3 != 0;   // some entries without root and export
        append_concept_li_result(part, tag("n", i).c_str(), 0, 1, 0, 1, tag("t", i).c_str(), tag("i", i).c_str(),
                                 extras ? tag("r", i).c_str() : nullptr, 0, 1, 0, 1,
                                 extras ? tag("e", i).c_str() : nullptr, i, 0, 0, 0);
        uint32_t f = append_fact_li_result(part, tag("p", i).c_str(), i, i + 1, i, i + 1, tag("ft", i).c_str(),
                                           tag("c", i).c_str(), i, 0, 0, 0);
        append_fact_arg_li_result(part, f, tag("l", i).c_str(), i, i + 1, i, i + 1, tag("a", i).c_str());
    }
    auto text = [](const d_strings *v, uint32_t i) { return std::string(get_at_d_strings(nullptr, v, i)); };
    // Path 0 appends with unchanged positions, path 1 merges with filter type 0. Both read the
    // same source, which therefore must stay unchanged and is removed after the loop.
    for (int path = 0; path < 2; path++) {
        SCOPED_TRACE(path);
        li_result *dest = init_li_result();
        // One entry is already there, so concept numbers in source and destination differ by one
        // and a copied index that is not adjusted is noticed.
        append_concept_li_result(dest, "first", 0, 1, 0, 1, "f", "", nullptr, 0, 0, 0, 0, nullptr, 1, 0, 0, 0);
        if (path == 0)
            ASSERT_EQ(append_li_result(dest, "", lattice, part, context, set, engine, 1), 1);
        else
            merge_by_filter_type_li_result(dest, part, 0, nullptr);
        ASSERT_EQ(dest->nb_concepts, kEntries + 1);
        ASSERT_EQ(dest->nb_facts, kEntries);
        for (uint32_t i = 0; i < kEntries; i++) {
            // Concepts are moved by the entry added first. Facts keep their number i, as the
            // destination had none.
            const uint32_t c = i + 1;
            EXPECT_EQ(text(dest->concept_name, c) + text(dest->concept_text, c) + text(dest->concept_info, c),
                      tag("n", i) + tag("t", i) + tag("i", i));
            // Every third entry has no root or export, so their indexes fall behind the concept
            // numbers and have to be looked up here.
            const uint32_t root = static_cast<uint32_t>(get_at_dl_tab(dest->concept_root, c));
            const uint32_t exported = static_cast<uint32_t>(get_at_dl_tab(dest->concept_export, c));
            if (i % 3 != 0) {
                ASSERT_NE(root, kNone);
                ASSERT_NE(exported, kNone);
                EXPECT_EQ(text(dest->roots, root) + text(dest->exports, exported), tag("r", i) + tag("e", i));
            } else {
                EXPECT_EQ(root, kNone);
                EXPECT_EQ(exported, kNone);
            }
            EXPECT_EQ(text(dest->fact_predicate, i) + text(dest->fact_text, i) + text(dest->fact_context, i),
                      tag("p", i) + tag("ft", i) + tag("c", i));
            EXPECT_STREQ(get_at_d2_strings(dest->arg_label, i, 0), tag("l", i).c_str());
            EXPECT_STREQ(get_at_d2_strings(dest->arg_text, i, 0), tag("a", i).c_str());
        }
        rm_li_result(dest, 0);
    }
    rm_li_result(part, 0);
}

}  // namespace
