// Tests of concept dependencies: the builder's graph (recording, levels, cycles, trigger
// levels) and the project reader's listings.
#include "qvkowa/li_build/li_deps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_build/li_rule_file.h"
#include "qvkowa/li_build/li_template.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// The callback receives the text and nothing else, so the list has to be reachable without an
// object. It lives as long as the process and is shared by the tests, which is why a test that
// counts messages must clear it first, directly or through Project.
std::vector<std::string> &messages()
{
    static std::vector<std::string> all;
    return all;
}
// Copies the text into a string, so the sender's buffer need not outlive the call.
void record(const char *text) { messages().emplace_back(text); }

// Releases with owner 0, which fits as long as a test leaves the builder's owner alone. The graph
// goes with the builder, so no test may release b->dependencies itself.
struct RmBuilder {
    void operator()(li_builder *b) const { rm_li_builder(b, 0); }
};
using BuilderPtr = std::unique_ptr<li_builder, RmBuilder>;
struct RmEngine {
    void operator()(li_builder_engine *e) const { rm_li_builder_engine(e, 0); }
};

using Edge = std::pair<const char *, const char *>;

// A builder knowing the concepts in the given order (ids 0, 1, ...) and the dependencies.
BuilderPtr builder_with(const std::vector<const char *> &concepts, const std::vector<Edge> &uses)
{
    BuilderPtr b(init_li_builder());
    for (const char *name : concepts)
        register_symbol_li_builder(b.get(), name, LI_SYMBOL_CONCEPT);
    // Fetched even when there are no uses, because this call makes the graph; tests that pass an
    // empty list still read b->dependencies afterwards. The callback and extension_mode are set by
    // the tests after this function returns, so they have no effect on the edges added here.
    li_builder_dependancies *g = get_dependancies_li_builder(b.get());
    // Both names must already be registered, otherwise the call returns 0 and the expectation
    // prints the edge.
    for (const Edge &e : uses)
        EXPECT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), e.first, e.second), 1) << e.first << e.second;
    return b;
}

// Valid only after the levels have been computed, and only for a registered name: the id found is
// used as an index without a check.
uint32_t level_of(const li_builder *b, const char *name) { return b->symbol_levels[get_symbol_id_li_builder(b, name)]; }

// ---------------------------------------------------------------- levels

TEST(LiDepsLevels, EachConceptSitsAboveEveryConceptItUses)
{
    // A concept that uses no other has level 0; the others sit one above the highest concept they
    // use, and nb_levels is the top level plus one.
    struct Case {
        const char *what;
        std::vector<const char *> concepts;
        std::vector<Edge> uses;
        std::map<std::string, uint32_t> levels;
        uint32_t nb_levels;
    };
    // In "longest path counts", d is 0, b and e are 1, c is 2 through e, and a takes 1 + max(1, 2)
    // = 3, which makes 4 levels. The backwards case has the same edges as a plain chain but the
    // opposite ids, so a result that leaned on id order would fail.
    const Case cases[] = {
        {"chain, one unrelated", {"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}}, {{"a", 2}, {"b", 1}, {"c", 0}, {"d", 0}}, 3},
        {"chain declared backwards", {"c", "b", "a"}, {{"a", "b"}, {"b", "c"}}, {{"a", 2}, {"b", 1}, {"c", 0}}, 3},
        {"shared use", {"a", "b", "c"}, {{"a", "b"}, {"a", "c"}, {"c", "b"}}, {{"a", 2}, {"b", 0}, {"c", 1}}, 3},
        {"no dependency", {"a", "b", "c"}, {}, {{"a", 0}, {"b", 0}, {"c", 0}}, 1},
        {"longest path counts", {"a", "b", "c", "d", "e"}, {{"a", "b"}, {"b", "d"}, {"a", "c"}, {"c", "e"}, {"e", "d"}},
         {{"a", 3}, {"b", 1}, {"c", 2}, {"d", 0}, {"e", 1}}, 4},
        // Using itself is no cycle and lifts nothing.
        {"self use", {"a", "b"}, {{"a", "a"}, {"a", "b"}}, {{"a", 1}, {"b", 0}}, 2},
        {"only a self use", {"a", "b"}, {{"b", "b"}}, {{"a", 0}, {"b", 0}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        BuilderPtr b = builder_with(c.concepts, c.uses);
        // Set so that a cycle report would land in the list. It has to stay empty, for the self
        // uses as well.
        b->message = record;
        ASSERT_EQ(compute_levels_li_builder_dependancies(b->dependencies, b.get()), 1);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(b->nb_levels, c.nb_levels);
        // One entry for each concept, even one without a graph state: d in the first case is in no
        // edge and lies beyond the largest id used, yet it gets level 0. The check also guards the
        // indexing in level_of.
        ASSERT_EQ(b->symbol_levels.size(), c.concepts.size());
        for (const auto &[name, level] : c.levels)
            EXPECT_EQ(level_of(b.get(), name.c_str()), level) << name;
    }
}

TEST(LiDepsLevels, DeepChainNeedsNoRecursion)
{
    // A chain of 20000 concepts: the search walks it without the call stack.
    BuilderPtr b(init_li_builder());
    const uint32_t n = 20000;
    for (uint32_t i = 0; i < n; i++)
        register_symbol_li_builder(b.get(), ("c" + std::to_string(i)).c_str(), LI_SYMBOL_CONCEPT);
    li_builder_dependancies *g = get_dependancies_li_builder(b.get());
    // Edge i to i + 1 makes c0 the top and the last concept the bottom. The bound i + 1 < n stops
    // at 19998 to 19999, since id 20000 belongs to no symbol and would be refused.
    for (uint32_t i = 0; i + 1 < n; i++)
        ASSERT_EQ(add_dependancy_li_builder_dependancies_with_ids(g, b.get(), i, i + 1), 1);
    // With one concept per level, 20000 concepts give 20000 levels, and c0 sits at 19999.
    ASSERT_EQ(compute_levels_li_builder_dependancies(g, b.get()), 1);
    EXPECT_EQ(b->nb_levels, n);
    EXPECT_EQ(b->symbol_levels[0], n - 1);
    EXPECT_EQ(b->symbol_levels[n - 1], 0u);
}

TEST(LiDepsLevels, TriggersTakeTheirConceptsLevelExceptRemovals)
{
    BuilderPtr b = builder_with({"a", "b"}, {{"a", "b"}});
    // Only the letters' number varies between the triggers below; what counts for the expected
    // levels is the concept each is added to and its type.
    const uint32_t letters[] = {70, 71};
    const uint32_t a = get_symbol_id_li_builder(b.get(), "a");
    const uint32_t bb = get_symbol_id_li_builder(b.get(), "b");
    ASSERT_EQ(add_letters_li_builder(b.get(), letters, 2, a, LI_TRIGGER_PLAIN), 1);
    ASSERT_EQ(add_letters_li_builder(b.get(), letters, 1, a, LI_TRIGGER_UNLESS), 1);
    ASSERT_EQ(add_letters_li_builder(b.get(), letters, 2, a, LI_TRIGGER_REMOVE), 1);
    ASSERT_EQ(add_letters_li_builder(b.get(), letters, 1, bb, LI_TRIGGER_PLAIN), 1);
    ASSERT_EQ(compute_levels_li_builder_dependancies(b->dependencies, b.get()), 1);
    // Listed in the order of adding: the plain and the unless trigger take level 1 from a, the
    // removal of the same concept takes none, and the plain trigger of b takes 0.
    const std::vector<uint32_t> expected = {1, 1, LI_TRIGGER_NO_LEVEL, 0};
    EXPECT_EQ(b->trigger_levels, expected);

    // Without any dependency the removal still gets no level.
    BuilderPtr plain = builder_with({"a"}, {});
    // The removal comes first this time, so its missing level cannot be mistaken for an entry left
    // over at the end. Symbol 0 is a, the first name registered.
    ASSERT_EQ(add_letters_li_builder(plain.get(), letters, 2, 0, LI_TRIGGER_REMOVE), 1);
    ASSERT_EQ(add_letters_li_builder(plain.get(), letters, 2, 0, LI_TRIGGER_PLAIN), 1);
    ASSERT_EQ(compute_levels_li_builder_dependancies(plain->dependencies, plain.get()), 1);
    EXPECT_EQ(plain->trigger_levels, (std::vector<uint32_t>{LI_TRIGGER_NO_LEVEL, 0}));
    EXPECT_EQ(plain->nb_levels, 1u);
}

TEST(LiDepsLevels, ComputingAgainAfterMoreDependenciesStartsOver)
{
    BuilderPtr b = builder_with({"a", "b", "c"}, {{"a", "b"}});
    li_builder_dependancies *g = b->dependencies;
    ASSERT_EQ(compute_levels_li_builder_dependancies(g, b.get()), 1);
    // Two components, not three: the graph has states up to the largest id in an edge, here b with
    // id 1, so c is not part of it yet.
    EXPECT_EQ(g->nb_components, 2u);
    ASSERT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), "b", "c"), 1);
    ASSERT_EQ(compute_levels_li_builder_dependancies(g, b.get()), 1);
    // Starting over gives 3, one each for a, b and c. Results added to those of the first run
    // would give 5. The level of a rises from 1 to 2 because b no longer sits at the bottom.
    EXPECT_EQ(g->nb_components, 3u);
    EXPECT_EQ(level_of(b.get(), "a"), 2u);
    EXPECT_EQ(b->nb_levels, 3u);
}

// ---------------------------------------------------------------- cycles

TEST(LiDepsCycles, ACycleIsReportedWithTheSearchPathAndFails)
{
    struct Case {
        std::vector<const char *> concepts;
        std::vector<Edge> uses;
        const char *message;
    };
    // The path follows the direction of use and starts at the second concept the search reached on
    // the cycle. In the second case a leads to b, b to c and c back to a, and the text reads b, c,
    // a. The concept above the cycle, top, is left out. The arrow and the two spaces before
    // "detected" are part of the text, so a change in search order or formatting shows here.
    const Case cases[] = {
        {{"a", "b"}, {{"a", "b"}, {"b", "a"}}, "Cyclic dependency of concepts:b -> a ->  detected"},
        {{"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}}, "Cyclic dependency of concepts:b -> c -> a ->  detected"},
        // The cycle sits below a concept that is fine.
        {{"top", "x", "y"}, {{"top", "x"}, {"x", "y"}, {"y", "x"}}, "Cyclic dependency of concepts:y -> x ->  detected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        messages().clear();
        BuilderPtr b = builder_with(c.concepts, c.uses);
        b->message = record;
        // The failure is told twice, by the result 0 and by one message for the whole cycle, not
        // one for each concept in it.
        EXPECT_EQ(compute_levels_li_builder_dependancies(b->dependencies, b.get()), 0);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], c.message);
    }
}

TEST(LiDepsCycles, WithoutACallbackTheCycleIsRaised)
{
    // The recorder must exist before the levels are computed. builder_with leaves the callback
    // unset, so the same text goes to the error channel, along with the name of the module.
    qv_test::ErrorRecorder errors;
    BuilderPtr b = builder_with({"a", "b"}, {{"a", "b"}, {"b", "a"}});
    EXPECT_EQ(compute_levels_li_builder_dependancies(b->dependencies, b.get()), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
    EXPECT_TRUE(errors.any_contains("Cyclic dependency of concepts:b -> a ->  detected"));
    EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_builder_dependancies"));
}

// ---------------------------------------------------------------- recording

TEST(LiDepsRecording, ADependencyIsRecordedOnce)
{
    BuilderPtr b = builder_with({"a", "b"}, {});
    // Switched on before the first edge, because pairs are listed at the moment an edge is
    // recorded.
    b->extension_mode = 1;
    li_builder_dependancies *g = b->dependencies;
    EXPECT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), "a", "b"), 1);
    // A repeat also returns 1: the result says that the dependency is there, not that it is new.
    // Names and ids lead to the same record, since a is 0 and b is 1.
    EXPECT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), "a", "b"), 1);
    EXPECT_EQ(add_dependancy_li_builder_dependancies_with_ids(g, b.get(), 0, 1), 1);
    EXPECT_EQ(g->pairs.size(), 1u);
    EXPECT_EQ(g->forward->nb_transitions, 1u);
    EXPECT_EQ(g->reverse->nb_transitions, 1u);
    // The list is flat, user first and used concept second. nb_pair_elements therefore counts ids,
    // 2 for a single pair.
    EXPECT_EQ(b->dependency_pairs, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(b->nb_pair_elements, 2u);
    // The reverse direction is another dependency.
    EXPECT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), "b", "a"), 1);
    EXPECT_EQ(b->dependency_pairs, (std::vector<uint32_t>{0, 1, 1, 0}));
}

TEST(LiDepsRecording, PairsAreListedOnlyWhileBuildingAnExtendedSet)
{
    // The edge itself was accepted, as builder_with checks; what stays empty is the separate list,
    // because extension_mode is not set.
    BuilderPtr b = builder_with({"a", "b"}, {{"a", "b"}});
    EXPECT_TRUE(b->dependency_pairs.empty());
    EXPECT_EQ(b->nb_pair_elements, 0u);
}

TEST(LiDepsRecording, UnknownNamesAndIdsAddNothing)
{
    BuilderPtr b = builder_with({"a"}, {});
    li_builder_dependancies *g = b->dependencies;
    // The unknown name is tried on either side, so neither end may be taken on trust.
    EXPECT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), "a", "nobody"), 0);
    EXPECT_EQ(add_dependancy_li_builder_dependancies(g, b.get(), "nobody", "a"), 0);
    // An id no symbol has would otherwise make that many graph states.
    EXPECT_EQ(add_dependancy_li_builder_dependancies_with_ids(g, b.get(), 0, QV_NONE), 0);
    EXPECT_EQ(add_dependancy_li_builder_dependancies(nullptr, b.get(), "a", "a"), 0);
    // In the first and third calls one end is valid. If a state were made for it before the other
    // end is checked, nb_states would no longer be 0.
    EXPECT_TRUE(g->pairs.empty());
    EXPECT_EQ(g->forward->nb_states, 0u);
}

TEST(LiDepsRecording, StatesCoverTheLargestIdInBothGraphs)
{
    // The edge goes from id 1 to id 3, so states 0 to 3 are needed, 4 in all. The reverse graph
    // starts its edge at 3 and needs the same range, even though a and c are in no edge.
    BuilderPtr b = builder_with({"a", "b", "c", "d"}, {{"b", "d"}});
    EXPECT_EQ(b->dependencies->forward->nb_states, 4u);
    EXPECT_EQ(b->dependencies->reverse->nb_states, 4u);
}

TEST(LiDepsRecording, TheBuilderClearsAndReleasesItsGraph)
{
    BuilderPtr b = builder_with({"a", "b"}, {{"a", "b"}});
    li_builder_dependancies *g = get_dependancies_li_builder(b.get());
    EXPECT_EQ(g, b->dependencies);   // made once
    // Clearing empties the graph but keeps the object, so the pointer g taken before stays usable.
    ASSERT_EQ(clear_li_builder(b.get()), 1);
    EXPECT_TRUE(g->pairs.empty());
    EXPECT_EQ(g->forward->nb_states, 0u);
    EXPECT_EQ(g->reverse->nb_transitions, 0u);
    // Recording works again after the clear; the builder's release frees it (ASan watches).
    EXPECT_EQ(add_dependancy_li_builder(b.get(), "b", "a", nullptr), 1);
    EXPECT_EQ(g->forward->nb_transitions, 1u);
}

TEST(LiDepsRecording, ReleaseFollowsOwnerAndCount)
{
    li_builder_dependancies *g = init_li_builder_dependancies();
    ASSERT_NE(g, nullptr);
    g->owner = 7;
    g->count = 2;
    // The owner is compared before the count is touched, so a stranger's release changes nothing.
    rm_li_builder_dependancies(g, 0);   // wrong owner: nothing
    EXPECT_EQ(g->count, 2u);
    rm_li_builder_dependancies(g, 7);
    EXPECT_EQ(g->count, 1u);
    // With the count at 1 this release frees the graph, and g must not be read after it. The call
    // below shows that a null graph is accepted.
    rm_li_builder_dependancies(g, 7);   // freed
    rm_li_builder_dependancies(nullptr, 0);
}

// ---------------------------------------------------------------- a project end to end

TEST(LiDepsProject, TemplateInstancesOfAReadProjectSitAboveWhatTheyUse)
{
    // The repository's template project read as the build reads it; the rules' triggers are
    // compiled by hand in the compiler's layout (definition: 2 4 terms 5 name 3 7 29 10).
    messages().clear();
    BuilderPtr b(init_li_builder());
    // Declared after the builder, so the engine is released first.
    std::unique_ptr<li_builder_engine, RmEngine> e(init_li_builder_engine());
    ASSERT_NE(b, nullptr);
    ASSERT_NE(e, nullptr);
    b->message = record;
    const std::string path = qv_test::source_path("qvlib/qvkowa/tests/data/projects/templates.rules");
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    // One open file serves both readers, the configuration first and the rules second, and is
    // closed when both are done.
    ASSERT_EQ(read_config_li_builder(f, b.get(), e.get()), 1);
    ASSERT_EQ(read_rules_li_builder(f, path.c_str(), b.get(), e.get()), 1);
    std::fclose(f);

    li_builder *bp = b.get();
    // The lambdas hold the plain pointer, because a unique_ptr cannot be copied into them; b keeps
    // the ownership.
    auto L = [bp](const char *name) { return get_letter_li_builder(bp, name); };
    auto id = [bp](const char *name) { return get_symbol_id_li_builder(bp, name); };
    auto add = [bp](uint32_t symbol, const std::vector<uint32_t> &letters, uint32_t type) {
        return add_letters_li_builder(bp, letters.data(), static_cast<uint32_t>(letters.size()), symbol, type);
    };
    // The ids are used directly below, so a name the readers did not register must stop the test
    // here and not turn up later as a wrong symbol.
    ASSERT_NE(id("T"), LI_BUILDER_NONE);
    ASSERT_NE(id("city"), LI_BUILDER_NONE);
    ASSERT_NE(id("number"), LI_BUILDER_NONE);
    // The order of these four calls fixes the trigger positions that later checks rely on: city is
    // 0, number 1, the template T 2 and the removal 3.
    ASSERT_EQ(add(id("city"), {2, 4, L("paris"), 5, L("city"), 3, 7, 29, 10}, LI_TRIGGER_PLAIN), 1);
    ASSERT_EQ(add(id("number"), {2, 4, L("_w"), 5, L("number"), 3, 7, 29, 10}, LI_TRIGGER_PLAIN), 1);
    ASSERT_EQ(add(id("T"), {2, 4, L("A"), L("B"), 5, L("T"), 3, 7, 29, 10}, LI_TRIGGER_PLAIN), 1);
    ASSERT_EQ(add(id("city"), {27, L("city"), 2, L("paris"), 3, 7, 30, 10}, LI_TRIGGER_REMOVE), 1);

    // T{city,number} and T{X2,city}: each instance records what it uses through the sink.
    ASSERT_EQ(instantiate_template_triggers(b.get(), e.get(), add_dependancy_li_builder, nullptr), 1);
    // Four triggers added by hand plus two instances. The new ones come after the old, hence
    // positions 4 and 5 for the lookups below.
    ASSERT_EQ(b->nb_triggers, 6u);
    const std::string first = b->symbol_names[b->trigger_symbols[4]];
    const std::string second = b->symbol_names[b->trigger_symbols[5]];
    // rfind with start 0 tests for a prefix: the rest of the generated name is left open.
    EXPECT_EQ(first.rfind("T_pair1", 0), 0u) << first;
    EXPECT_EQ(second.rfind("T_pair2", 0), 0u) << second;

    li_builder_dependancies *g = b->dependencies;
    ASSERT_NE(g, nullptr);
    // A pair is one 64-bit key with the user's id in the upper half and the used id in the lower:
    // user 5 using 2 is (5 << 32) | 2. The id is widened before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    const auto pair = [&](const std::string &from, const char *to) {
        return g->pairs.count((uint64_t{id(from.c_str())} << 32) | id(to)) == 1;
    };
    EXPECT_TRUE(pair(first, "city"));
    EXPECT_TRUE(pair(first, "number"));
    EXPECT_TRUE(pair(second, "city"));
    EXPECT_EQ(g->pairs.size(), 3u);   // X2 is no concept: nothing recorded for it

    ASSERT_EQ(compute_levels_li_builder_dependancies(g, b.get()), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(b->nb_levels, 2u);
    EXPECT_EQ(level_of(b.get(), "city"), 0u);
    EXPECT_EQ(level_of(b.get(), "number"), 0u);
    // The template itself stays at 0. Its instances record the uses under their own names, so they
    // rise to level 1 and T does not.
    EXPECT_EQ(level_of(b.get(), "T"), 0u);
    EXPECT_EQ(level_of(b.get(), first.c_str()), 1u);
    EXPECT_EQ(level_of(b.get(), second.c_str()), 1u);
    // By position: city, number and T at 0, the removal without a level, then the two instances at
    // 1.
    EXPECT_EQ(b->trigger_levels, (std::vector<uint32_t>{0, 0, 0, LI_TRIGGER_NO_LEVEL, 1, 1}));

    // The level-1 selection of the sorted store holds exactly the two instance triggers.
    ASSERT_EQ(sort_triggers_li_builder(b.get()), 1);
    ASSERT_EQ(set_trigger_selection_li_builder(b.get(), 1, 0, 0), 1);
    // The iterator keeps its place in these two variables between calls, so they start at 0 and
    // are not touched in the loop. A null result ends the walk.
    uintptr_t position = 0;
    uint32_t final_value = 0;
    uint32_t selected = 0;
    while (trigger_iterator(&position, &final_value, b.get()) != nullptr)
        selected++;
    EXPECT_EQ(selected, 2u);
}

// ---------------------------------------------------------------- project reader

struct Project {
    // Declared first, so the folder exists before the tokenizer is saved into it and is the last
    // member destroyed.
    qv_test::ScratchDir dir;
    std::string tokenizer;
    Project()
    {
        // Messages of earlier tests would spoil the counts, so each Project starts with an empty
        // list.
        messages().clear();
        tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
        tokenizer = dir.at("rules.tkz");
        // The reader loads the tokenizer by path, so the one in memory can be released once it is
        // saved. EXPECT is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
    }
    // The file name is fixed, so a second write in the same project replaces the first. The
    // returned path is a temporary string at most call sites; its c_str() lasts until the end of
    // the full expression, which covers the call to the reader.
    std::string write(const std::string &text) const { return dir.write("project.rules", text); }
};

// A unique_ptr does not call its deleter for null, so a reader that returned null needs no special
// handling.
struct RmDeps {
    void operator()(li_dependencies *d) const { rm_li_dependencies(d, 0); }
};
using DepsPtr = std::unique_ptr<li_dependencies, RmDeps>;

// One buffer serves every question, and each answer replaces the one before. Both methods return a
// string copy, so an earlier result survives the next call.
struct Listing {
    std::unique_ptr<d_string, decltype(&free_d_string)> out{init_d_string(64), free_d_string};
    std::string forward(const li_dependencies *d)
    {
        get_all_forward_li_dependencies(out.get(), d);
        return get_buff_d_string(out.get());
    }
    std::string reverse(const li_dependencies *d)
    {
        get_all_reverse_li_dependencies(out.get(), d);
        return get_buff_d_string(out.get());
    }
};

TEST(LiDepsReader, ListsWhatEachConceptUsesAndIsUsedBy)
{
    Project p;
    DepsPtr d(build_dependencies_from_li_config(
        p.write("tokenizer:" + p.tokenizer + "\n\nCONCEPT:a:_c{b}\nCONCEPT:b:hello\n").c_str(), record));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(messages().empty());
    Listing l;
    // The two listings differ in layout: forward puts a space after the colon, reverse does not. A
    // concept without entries still has its line.
    EXPECT_EQ(l.forward(d.get()), "a: b\nb: \n");
    EXPECT_EQ(l.reverse(d.get()), "a:\nb:a\n");
    // The result is the number of concepts, and it is given even without a buffer to write to. The
    // single-concept calls at the end of this test return 0 in that case, although a does use b.
    EXPECT_EQ(get_all_forward_li_dependencies(nullptr, d.get()), 2u);

    EXPECT_EQ(get_forward_li_dependencies(l.out.get(), "a", d.get()), 1u);
    EXPECT_STREQ(get_buff_d_string(l.out.get()), "b");
    EXPECT_EQ(get_reverse_li_dependencies(l.out.get(), "b", d.get()), 1u);
    EXPECT_STREQ(get_buff_d_string(l.out.get()), "a");
    // An unknown name also empties the buffer, so the answer to the question before it cannot be
    // taken for this one's.
    EXPECT_EQ(get_forward_li_dependencies(l.out.get(), "nobody", d.get()), 0u);
    EXPECT_STREQ(get_buff_d_string(l.out.get()), "");
    EXPECT_EQ(get_forward_li_dependencies(nullptr, "a", d.get()), 0u);
    EXPECT_EQ(get_reverse_li_dependencies(nullptr, "b", d.get()), 0u);
}

TEST(LiDepsReader, EveryKindOfDeclarationCounts)
{
    Project p;
    // Each line carries something that must not end up in a name or a list: arguments after near
    // and pair, a priority, an export option, a field. In place, city is named twice and listed
    // once, while place itself stays. In title, the number after the # is a comment. The removal
    // names city, but greeting lists title alone.
    const std::string rules =
        "tokenizer:" + p.tokenizer + "\n"
        "default_fields:body\n"
        "\n"
        "CLASSIFIER:city:paris\n"
        "REGEX:number:_title:[0-9]+\n"
        "SEQUENCE:near(x, y):PRIORITY=3:_c{city} _c{number}\n"
        "PREDICATE_RULE_UNIQ:pair(x,y):\"#1\" _c{near}\n"
        "C_CONCEPT[export=text]:place:_c{city} _c{city} _c{place}\n"
        "CONCEPT_RULE:title:\"Dr\" _c{place} # _c{number}\n"
        "CONCEPT:greeting:PRIORITY=20:_c{title}\n"
        "REMOVE_ITEM:greeting:_c{city}\n"
        "RULE:_c{city}\n"
        "# CONCEPT:ghost:_c{city}\n";
    DepsPtr d(build_dependencies_from_li_config(p.write(rules).c_str(), record));
    ASSERT_NE(d, nullptr);
    Listing l;
    // Duplicates once, self uses kept, removals, comments and unknown kinds ignored.
    EXPECT_EQ(l.forward(d.get()), "city: \n"
                                  "number: \n"
                                  "near: city, number\n"
                                  "pair: near\n"
                                  "place: city, place\n"
                                  "title: place\n"
                                  "greeting: title\n");
    // The same edges turned round, users in the order of declaration: city is used by near and
    // then place, and greeting is missing there because its removal does not count as a use.
    EXPECT_EQ(l.reverse(d.get()), "city:near, place\n"
                                  "number:near\n"
                                  "near:pair\n"
                                  "pair:\n"
                                  "place:place, title\n"
                                  "title:greeting\n"
                                  "greeting:\n");
}

TEST(LiDepsReader, TheLineKindsProjectOfTheRepository)
{
    Project p;
    // The project is copied with a tokenizer line put in front, because the scratch tokenizer's
    // path exists only during the test. A file that did not open would give an empty text, which
    // the assertion below catches.
    std::ifstream in(qv_test::source_path("qvlib/qvkowa/tests/data/projects/line_kinds.rules"));
    std::ostringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    DepsPtr d(build_dependencies_from_li_config(p.write("tokenizer:" + p.tokenizer + "\n" + text.str()).c_str(), record));
    ASSERT_NE(d, nullptr);
    Listing l;
    // Two uses in the whole project, place of city and title of greeting; the reverse listing must
    // show just these two, the other way round.
    EXPECT_EQ(l.forward(d.get()), "city: \nnumber: \nnear: \npair: \nonce: \nfirst: \ngreeting: \nplace: city\n"
                                  "title: greeting\n");
    EXPECT_EQ(l.reverse(d.get()), "city:place\nnumber:\nnear:\npair:\nonce:\nfirst:\ngreeting:title\nplace:\n"
                                  "title:\n");
}

TEST(LiDepsReader, ARuleRightAfterTheConfigurationIsRead)
{
    Project p;
    // There is no blank line between the configuration and the first rule. A reader that consumed
    // this line while looking for the end of the configuration would lose a, and the listing would
    // start with b.
    DepsPtr d(build_dependencies_from_li_config(
        p.write("tokenizer:" + p.tokenizer + "\nCONCEPT:a:_c{b}\nCONCEPT:b:x\n").c_str(), record));
    ASSERT_NE(d, nullptr);
    Listing l;
    EXPECT_EQ(l.forward(d.get()), "a: b\nb: \n");
}

TEST(LiDepsReader, WithoutATokenizerConceptsAreListedWithoutUses)
{
    Project p;
    // Without a tokenizer the rule bodies cannot be split into terms, so the use of b by a is not
    // seen. The names come from the declarations and are still listed, which is why the result is
    // not null.
    const std::string path = p.write("default_fields:body\n\nCONCEPT:a:_c{b}\nCONCEPT:b:x\n");
    DepsPtr d(build_dependencies_from_li_config(path.c_str(), record));
    ASSERT_NE(d, nullptr);
    // One message for the file, although two rules are affected.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "valid kowa tokenizer is needed to compute dependencies");
    Listing l;
    EXPECT_EQ(l.forward(d.get()), "a: \nb: \n");

    qv_test::ErrorRecorder errors;
    // With no callback the same text is raised as an error, and the listing is still returned.
    DepsPtr raised(build_dependencies_from_li_config(path.c_str(), nullptr));
    ASSERT_NE(raised, nullptr);
    EXPECT_TRUE(errors.any_contains("valid kowa tokenizer is needed to compute dependencies"));
}

TEST(LiDepsReader, ATokenizerThatCannotBeLoadedIsNoTokenizer)
{
    Project p;
    qv_test::ErrorRecorder errors;   // the loader raises its own text first
    // The path is in the scratch folder but nothing is written there. The outcome equals that of a
    // project without a tokenizer line, and the loader's own error does not reach the callback, so
    // the count stays at 1.
    const std::string missing = p.dir.at("absent.tkz");
    DepsPtr d(build_dependencies_from_li_config(
        p.write("tokenizer:" + missing + "\n\nCONCEPT:a:_c{b}\nCONCEPT:b:x\n").c_str(), record));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "valid kowa tokenizer is needed to compute dependencies");
    Listing l;
    EXPECT_EQ(l.forward(d.get()), "a: \nb: \n");
}

TEST(LiDepsReader, AMissingFileGivesNull)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    const std::string missing = dir.at("absent.rules");
    // Failure to open is raised as an error even though a callback is given, and the result is
    // null, not an empty listing.
    EXPECT_EQ(build_dependencies_from_li_config(missing.c_str(), record), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open " + missing));
    EXPECT_EQ(build_dependencies_from_li_config(nullptr, record), nullptr);
    // A folder opens but reads nothing: no empty listing passes for its dependencies.
    messages().clear();
    EXPECT_EQ(build_dependencies_from_li_config(dir.path().c_str(), record), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open " + dir.path()));
    EXPECT_TRUE(messages().empty());   // no tokenizer complaint about a file never read
}

TEST(LiDepsReader, ClearForgetsEveryConcept)
{
    Project p;
    DepsPtr d(build_dependencies_from_li_config(
        p.write("tokenizer:" + p.tokenizer + "\n\nCONCEPT:a:_c{b}\nCONCEPT:b:x\n").c_str(), record));
    ASSERT_NE(d, nullptr);
    // Success is 0 here, while clearing a builder gives 1, so the two results cannot be tested the
    // same way.
    EXPECT_EQ(clear_li_dependencies(d.get()), 0);
    EXPECT_EQ(d->nb_concepts, 0u);
    EXPECT_EQ(d->names_length, 0u);
    Listing l;
    // The cleared object can still be asked, and it answers like one that has read no concept;
    // DepsPtr releases it as usual.
    EXPECT_EQ(l.forward(d.get()), "");
    EXPECT_EQ(get_forward_li_dependencies(l.out.get(), "a", d.get()), 0u);
}

}   // namespace
