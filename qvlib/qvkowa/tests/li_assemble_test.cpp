// Assembly of compiled and extended rule sets from a builder whose trigger store is filled
// by hand, so the levels, automata, classifiers and copied tables are checked on their own.
#include "qvkowa/li_build/li_assemble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

std::vector<std::string> &messages()
{
    static std::vector<std::string> seen;
    return seen;
}
void record(const char *text) { messages().emplace_back(text); }

struct Build {
    qv_test::ScratchDir dir;
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    Build()
    {
        messages().clear();
        b->message = record;
    }
    ~Build()
    {
        rm_li_builder_engine(e, 0);
        rm_li_builder(b, 0);
    }
    uint32_t concept_id(const char *name) { return register_symbol_li_builder(b, name, LI_SYMBOL_CONCEPT); }
    // A trigger of plain letters producing the concept.
    void trigger(const char *concept_name, std::vector<const char *> terms, uint32_t type)
    {
        std::vector<uint32_t> letters{2};
        for (const char *t : terms)
            letters.push_back(get_letter_li_builder(b, t));
        letters.push_back(3);
        add_letters_li_builder(b, letters.data(), static_cast<uint32_t>(letters.size()), concept_id(concept_name),
                               type);
    }
    void uses(const char *from, const char *to) { add_dependancy_li_builder(b, from, to, nullptr); }
    void give_tokenizer()
    {
        tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
        ASSERT_NE(tk, nullptr);
        set_tkzo_li_classifier_builder(b->classifier, tk);
        rm_tokenizer_o(tk, 0);
    }
};

struct RmLi {
    void operator()(li *s) const { rm_li(s, 0); }
};
using LiPtr = std::unique_ptr<li, RmLi>;

TEST(LiAssemble, ProjectWithoutSymbolsHasNoLevels)
{
    Build p;
    LiPtr set(build_li_from_li_builder(p.b, p.e));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nb_levels, 0u);
    EXPECT_EQ(set->levels, nullptr);
    EXPECT_EQ(set->late_trigset, nullptr);
    EXPECT_EQ(set->nb_second_levels, 0u);
    EXPECT_EQ(set->main_classifier, nullptr);
    EXPECT_EQ(set->alphabet, p.b->alphabet);
    EXPECT_EQ(build_li_from_li_builder(nullptr, p.e), nullptr);
    EXPECT_EQ(build_eli_from_li_builder(p.b, nullptr), nullptr);
}

// One automaton per level, the late set only with REMOVE_ITEM triggers, the second-pass sets
// only at the levels that have UNLESS triggers; the set survives a save and a load.
TEST(LiAssemble, LevelsLateAndSecondPassSets)
{
    Build p;
    p.trigger("A", {"x"}, LI_TRIGGER_PLAIN);
    p.trigger("B", {"A", "y"}, LI_TRIGGER_PLAIN);
    p.trigger("B", {"z"}, LI_TRIGGER_UNLESS);
    p.trigger("A", {"w"}, LI_TRIGGER_REMOVE);
    p.uses("B", "A");
    LiPtr set(build_li_from_li_builder(p.b, p.e));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_levels, 2u);
    EXPECT_NE(set->levels[0], nullptr);
    EXPECT_NE(set->levels[1], nullptr);
    EXPECT_NE(set->late_trigset, nullptr);
    ASSERT_EQ(set->nb_second_levels, 2u);
    EXPECT_EQ(set->second_levels[0], nullptr);
    EXPECT_NE(set->second_levels[1], nullptr);

    const std::string path = p.dir.path() + "/set.li";
    ASSERT_EQ(save_li(path.c_str(), set.get()), 1);
    LiPtr back(load_li(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_levels, 2u);
    EXPECT_NE(back->late_trigset, nullptr);
    EXPECT_EQ(back->nb_second_levels, 2u);
}

TEST(LiAssemble, PlainTriggersOnlyGiveNoLateOrSecondPassSets)
{
    Build p;
    p.trigger("A", {"x"}, LI_TRIGGER_PLAIN);
    LiPtr set(build_li_from_li_builder(p.b, p.e));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nb_levels, 1u);
    EXPECT_EQ(set->late_trigset, nullptr);
    EXPECT_EQ(set->nb_second_levels, 0u);
    EXPECT_EQ(set->second_levels, nullptr);
}

TEST(LiAssemble, CycleFailsWithItsReport)
{
    Build p;
    p.trigger("A", {"B"}, LI_TRIGGER_PLAIN);
    p.trigger("B", {"A"}, LI_TRIGGER_PLAIN);
    p.uses("A", "B");
    p.uses("B", "A");
    EXPECT_EQ(build_li_from_li_builder(p.b, p.e), nullptr);
    ASSERT_FALSE(messages().empty());
    EXPECT_NE(messages().back().find("Cyclic dependency of concepts:"), std::string::npos);
    EXPECT_EQ(get_nb_triggers_li_builder(p.b), 2u);   // the builder keeps its triggers
}

// A program that cannot be loaded fails the build instead of leaving an empty slot.
TEST(LiAssemble, UnloadableProgramFailsTheBuild)
{
    Build p;
    p.trigger("A", {"x"}, LI_TRIGGER_PLAIN);
    const std::string missing = p.dir.path() + "/none.plc";
    add_plio_exec_li_builder(p.b, "script", missing.c_str());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_li_from_li_builder(p.b, p.e), nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Unable to load the rule script script from " + missing + "\n");
    EXPECT_EQ(build_eli_from_li_builder(p.b, p.e), nullptr);
}

// Field classifier lines kept in memory become one classifier per field, with its id; the
// project classifier comes first among the extension classifiers.
TEST(LiAssemble, FieldClassifiersFromTheBuildersLines)
{
    Build p;
    p.give_tokenizer();
    char entry[] = "big cat";
    add_classifier_entry_li_classifier_builder(p.b->classifier, "ANIMAL", entry);
    add_field_based_classfiers_li_builder(p.b, nullptr, "title", "CLASSIFIER:TITLE_WORD:head line", p.e);
    add_field_based_classfiers_li_builder(p.b, nullptr, "body", "REGEX:NUMBER:[0-9]+", p.e);
    add_field_based_classfiers_li_builder(p.b, nullptr, "title", "# a comment line is no entry", p.e);
    p.trigger("A", {"x"}, LI_TRIGGER_PLAIN);
    LiPtr set(build_li_from_li_builder(p.b, p.e));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_extension_classifiers, 1u);
    EXPECT_NE(set->extension_classifiers[0], nullptr);
    ASSERT_EQ(set->nb_field_classifiers, 2u);
    EXPECT_EQ(set->field_classifier_ids[0], 0u);
    EXPECT_EQ(set->field_classifier_ids[1], 1u);
    EXPECT_EQ(set->nb_field_names, 2u);
    EXPECT_STREQ(get_ith_fieldname_li(1, set.get()), "body");
}

// An extended set keeps the raw store, its own extractor last, the templates and the
// dependency pairs; no automata are made.
TEST(LiAssemble, ExtendedSetKeepsTheBuilderForm)
{
    Build p;
    p.b->extension_mode = 1;
    p.trigger("A", {"x"}, LI_TRIGGER_PLAIN);
    p.trigger("B", {"A"}, LI_TRIGGER_REMOVE);
    p.uses("B", "A");
    add_concept_template_li_builder(p.b, "T:{P,Q}");
    eli *set = build_eli_from_li_builder(p.b, p.e);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nb_triggers, 2u);
    EXPECT_EQ(set->trigger_stream, p.b->trigger_stream);
    EXPECT_EQ(set->trigger_types, p.b->trigger_types);
    EXPECT_EQ(set->nb_type1_triggers, 1);
    EXPECT_EQ(set->dependency_pairs, p.b->dependency_pairs);
    EXPECT_EQ(set->symbol_letters, p.b->symbol_letters);
    ASSERT_EQ(set->template_nb_params.size(), 1u);
    EXPECT_EQ(set->template_nb_params[0], 2u);
    EXPECT_EQ(set->alphabet, p.b->alphabet);
    rm_eli(set, 0);
}

}  // namespace
