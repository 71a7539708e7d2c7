#include "qvkowa/li_build/li_template.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvtest/qv_test_support.h"

namespace {

using Seq = std::vector<uint32_t>;
constexpr uint32_t E = LI_TRIGGER_LONG_END;

// Kinds as letters: c code, n number, l letter, e end.
std::string kinds_of(const Seq &s)
{
    std::vector<uint8_t> kinds(s.size(), 9);
    EXPECT_EQ(classify_trigger_elements(s.data(), static_cast<uint32_t>(s.size()), kinds.data()), 1);
    std::string out;
    for (uint8_t k : kinds)
        out += "cnle?"[k < 4 ? k : 4];
    return out;
}

TEST(LiTemplateElements, OperandKindsFollowEachCodeAndProgramType)
{
    const std::vector<std::pair<Seq, std::string>> cases = {
        // CONCEPT on a field: 2, 50 field, 4, terms, 5 name, 3, 7 29 priority
        {{2, 50, 7, 4, 70, 71, 5, 72, 3, 7, 29, 10, E}, "ccncllclccnne"},
        // C_CONCEPT at debug level 2: 61, 58 rule id, 62 36 start end 20 63
        {{2, 4, 70, 71, 72, 5, 73, 3, 7, 29, 10, 61, 58, 90, 62, 36, 1, 90, 20, 63},
         "cclllclccnnccncc" "nncc"},
        // predicate rule: label pairs; 62 strings, per string groups, per group entries; 65 term lists
        {{2, 70, 5, 71, 3, 10, 72, 7, 28, 10, 73, 71, 61, 58, 4, 62, 1, 1, 3, 71, 0, 90, 63, 65, 1, 2, 70, 90, 66},
         "clclcclcnnllccnc" "nnnlnnc" "cnnllc"},
        // label pairs whose label is "Q" or "O" (letters 32 and 67): the group name still a letter
        {{2, 70, 5, 71, 3, 10, 72, 7, 33, 10, 32, 71, 67, 73, 80, 71, 61}, "clclcclcnn" "llllll" "c"},
        // coreference concept: 36 start end, then 39 letter start end
        {{2, 4, 70, 5, 71, 3, 7, 34, 10, 36, 0, 90, 39, 71, 0, 90, 61, 62, 63}, "cclclccnncnnclnnccc"},
        // coreference rule: records carry the argument number
        {{2, 70, 3, 7, 35, 90, 36, 0, 1, 90, 41, 72, 0, 1, 90, 61, 62, 63}, "clccnncnnnclnnnccc"},
        // a removal rule with markers (debug level 2): the referenced concept is a letter
        {{27, 72, 2, 70, 3, 7, 30, 10, 37, 71, 0, 0, 1, 36, 0, 0, 1, 61, 58, 90, 62, 63},
         "clclccnn" "clnnn" "cnnn" "ccncc"},
        // operators: DIST and SENTEND take numbers, ORD none (its term is a letter), OR's sets numbers,
        // REMOVE_ITEM's item a letter
        {{27, 72, 13, 90, 2, 70, 3, 25, 2, 71, 3, 26, 17, 5, 18, 5, 19, 5, 48, 90, 14, 7, 30, 90, 58, 90},
         "clcncl" "ccclcccn" "cncncnc" "cnncn"},
        // a plain rule id after the priority, and what follows an end is no element
        {{2, 70, 3, 7, 29, 90, 58, 91, E, 70, 5}, "clcc" "nncne" "ee"},
        // cut short: counts that claim more than there is
        {{7, 28, 10, 62, 900, 5}, "cnncnn"},
        {{7}, "c"},
        {{}, ""},
    };
    for (const auto &[sequence, want] : cases)
        EXPECT_EQ(kinds_of(sequence), want) << ::testing::PrintToString(sequence);
    EXPECT_EQ(classify_trigger_elements(nullptr, 1, nullptr), 0);
}

struct RmBuilder {
    void operator()(li_builder *b) const { rm_li_builder(b, 0); }
};
struct RmEngine {
    void operator()(li_builder_engine *e) const { rm_li_builder_engine(e, 0); }
};

// A builder holding template concepts and their hand-compiled triggers.
struct Project {
    std::unique_ptr<li_builder, RmBuilder> b{init_li_builder()};
    std::unique_ptr<li_builder_engine, RmEngine> engine{init_li_builder_engine()};

    uint32_t L(const char *name) { return get_letter_li_builder(b.get(), name); }
    uint32_t concept_id(const char *name) { return register_symbol_li_builder(b.get(), name, LI_SYMBOL_CONCEPT); }
    void add(const char *name, const Seq &letters, uint32_t type = 0)
    {
        ASSERT_EQ(add_letters_li_builder(b.get(), letters.data(), static_cast<uint32_t>(letters.size()),
                                         concept_id(name), type),
                  1);
    }
    Seq trigger(uint32_t t)
    {
        const uint32_t *s = get_trigger_sequence_li_builder(b.get(), t);
        return Seq(s, s + get_trigger_length_li_builder(b.get(), t));
    }
    std::string symbol_of(uint32_t t) { return b->symbol_names[b->trigger_symbols[t]]; }
    int instantiate() { return instantiate_template_triggers(b.get(), engine.get()); }
};

TEST(LiTemplateInstances, EveryCopyMapsTheParametersInOrder)
{
    Project p;
    ASSERT_EQ(add_concept_template_li_builder(p.b.get(), "T:{P1,P2}"), 1);
    const uint32_t T = p.L("T"), P1 = p.L("P1"), P2 = p.L("P2"), big = p.L("big");
    // A definition, and an operator rule whose numeric operands (distance, field id,
    // priority, rule id, SENTEND's N, OR's set number) equal the parameters' letters.
    const Seq definition = {2, 4, P1, big, P2, 5, T, 3, 7, 29, 10};
    const Seq rule = {13, P1, 2, 50, P2, P1, 3, 25, 2, P2, 3, 26, 48, P2, 2, P1, 3, 49, 17, P1, 14,
                      7,  29, P2, 58, P1};
    p.add("T", definition);
    p.add("T", rule, LI_TRIGGER_UNLESS);
    p.add("other", {2, P1, 3, 7, 29, 10});   // not a template: untouched, not copied
    ASSERT_EQ(add_activate_template_li_builder(p.b.get(), "X:T{A,B}", p.engine.get()), 1);

    ASSERT_EQ(p.instantiate(), 1);
    ASSERT_EQ(p.b->nb_triggers, 5u);
    const uint32_t A = p.L("A"), B = p.L("B");
    // The first instance of a build is numbered 1.
    const std::string first = "T_X1", second = "T_X2";
    const uint32_t I1 = p.L(first.c_str()), I2 = p.L(second.c_str());
    EXPECT_EQ(p.trigger(3), (Seq{2, 4, A, big, B, 5, I1, 3, 7, 29, 10}));
    EXPECT_EQ(p.trigger(4), (Seq{13, P1, 2, 50, P2, A, 3, 25, 2, B, 3, 26, 48, P2, 2, A, 3, 49, 17, P1, 14,
                                 7,  29, P2, 58, P1}));
    EXPECT_EQ(p.symbol_of(3), first);
    EXPECT_EQ(p.symbol_of(4), second);
    EXPECT_EQ(static_cast<uint8_t>(p.b->trigger_types[3]), LI_TRIGGER_PLAIN);
    EXPECT_EQ(static_cast<uint8_t>(p.b->trigger_types[4]), LI_TRIGGER_UNLESS);
    EXPECT_EQ(p.b->symbol_kinds[p.b->trigger_symbols[3]], static_cast<uint32_t>(LI_SYMBOL_INTERNAL));
    // The template keeps its own triggers; both instance concepts stand for X.
    EXPECT_EQ(p.trigger(0), definition);
    EXPECT_EQ(p.trigger(1), rule);
    const uint32_t X = p.L("X");
    EXPECT_EQ(p.b->instance_map, (std::map<uint32_t, uint32_t>{{I1, X}, {I2, X}}));
    EXPECT_EQ(p.b->nb_instance_map, 2u);
}

TEST(LiTemplateInstances, InstanceNumbersShareOneCounterAcrossTemplates)
{
    Project p;
    ASSERT_EQ(add_concept_template_li_builder(p.b.get(), "T:{P}"), 1);
    ASSERT_EQ(add_concept_template_li_builder(p.b.get(), "U:{Q1,Q2}"), 1);
    const uint32_t P = p.L("P"), Q2 = p.L("Q2");
    p.add("U", {2, Q2, 5, p.L("U"), 3, 7, 29, 10});
    p.add("T", {2, P, 5, p.L("T"), 3, 7, 29, 10});
    // Two lines for T give one entry; an activation without braces passes its instance name.
    for (const char *line : {"X:T{a}", "Y:U{b,c}", "Z:T"})
        ASSERT_EQ(add_activate_template_li_builder(p.b.get(), line, p.engine.get()), 1);
    ASSERT_EQ(p.instantiate(), 1);
    ASSERT_EQ(p.b->nb_triggers, 5u);
    // Storage order of the template triggers decides: U's trigger comes first.
    const std::vector<std::pair<std::string, Seq>> want = {
        {"U_Y1", {2, p.L("c"), 5, 0, 3, 7, 29, 10}},
        {"T_X2", {2, p.L("a"), 5, 0, 3, 7, 29, 10}},
        {"T_Z3", {2, p.L("Z"), 5, 0, 3, 7, 29, 10}},
    };
    for (uint32_t k = 0; k < want.size(); k++) {
        Seq expected = want[k].second;
        expected[3] = p.L(want[k].first.c_str());
        EXPECT_EQ(p.symbol_of(2 + k), want[k].first);
        EXPECT_EQ(p.trigger(2 + k), expected);
    }
    EXPECT_EQ(p.b->instance_counter, 4u);   // the number the next instance would take
    EXPECT_EQ(p.b->instance_map.at(p.L(want[2].first.c_str())), p.L("Z"));
}

TEST(LiTemplateInstances, AWrongArgumentCountFailsTheBuild)
{
    struct Case {
        const char *declaration;
        std::vector<const char *> activations;
        const char *message;
        uint32_t copies;   // instances made before the failure
    };
    const std::vector<Case> cases = {
        {"T:{P1,P2}", {"X:T{A}"}, "Incorrect number of parameters required: (2) specified:(1)\n", 0},
        {"T:{P1,P2}", {"X:T{A,B,C}"}, "Incorrect number of parameters required: (2) specified:(3)\n", 0},
        // "{}" is one empty argument: never zero, so never a match for a template without parameters
        {"T:{P1,P2}", {"X:T{}"}, "Incorrect number of parameters required: (2) specified:(1)\n", 0},
        {"T:plain", {"X:T{}"}, "Incorrect number of parameters required: (0) specified:(1)\n", 0},
        {"T:{P}", {"X:T{}"}, "Empty name in the activation of T\n", 0},
        {"T:{P1,P2}", {"X:T"}, "Incorrect number of parameters required: (2) specified:(1)\n", 0},
        // without parameters a template cannot be activated: the instance name is an argument
        {"T:plain", {"X:T"}, "Incorrect number of parameters required: (0) specified:(1)\n", 0},
        // a good activation before the bad one keeps its copy; the one after is never made
        {"T:{P1,P2}", {"W:T{A,B}", "X:T{A}", "Y:T{A,B}"},
         "Incorrect number of parameters required: (2) specified:(1)\n", 1},
        // an empty argument or instance name would put the empty letter into the copies
        {"T:{P1,P2}", {"X:T{A,}"}, "Empty name in the activation of T\n", 0},
        {"T:{P1,P2}", {":T{A,B}"}, "Empty name in the activation of T\n", 0},
    };
    for (const Case &c : cases) {
        Project p;
        ASSERT_EQ(add_concept_template_li_builder(p.b.get(), c.declaration), 1);
        p.add("T", {2, p.L("P1"), 5, p.L("T"), 3, 7, 29, 10});
        for (const char *a : c.activations)
            ASSERT_EQ(add_activate_template_li_builder(p.b.get(), a, p.engine.get()), 1);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(p.instantiate(), 0) << c.declaration << " " << c.activations.back();
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, 0u);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
        EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_builder")) << errors.last();
        EXPECT_EQ(p.b->nb_triggers, 1 + c.copies);
    }
}

TEST(LiTemplateInstances, AnActivatedNameThatIsNoTemplateHasNoParameters)
{
    Project p;
    p.add("plain", {2, p.L("w"), 3, 7, 29, 10});
    ASSERT_EQ(add_activate_template_li_builder(p.b.get(), "X:plain{A}", p.engine.get()), 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(p.instantiate(), 0);
    EXPECT_TRUE(errors.any_contains("Incorrect number of parameters required: (0) specified:(1)\n"));
}

TEST(LiTemplateInstances, NothingActivatedChangesNothing)
{
    Project p;
    ASSERT_EQ(add_concept_template_li_builder(p.b.get(), "T:{P}"), 1);
    p.add("T", {2, p.L("P"), 3, 7, 29, 10});
    const uint32_t counter = p.b->instance_counter;
    EXPECT_EQ(p.instantiate(), 1);
    EXPECT_EQ(p.b->nb_triggers, 1u);
    EXPECT_EQ(p.b->instance_counter, counter);
    EXPECT_TRUE(p.b->instance_map.empty());
    EXPECT_EQ(instantiate_template_triggers(nullptr, p.engine.get()), 0);
    EXPECT_EQ(instantiate_template_triggers(p.b.get(), nullptr), 0);
}

TEST(LiTemplateInstances, InstancesUseTheNamesOfTheirLettersNotOfTheirNumbers)
{
    Project p;
    ASSERT_EQ(add_concept_template_li_builder(p.b.get(), "T:{P}"), 1);
    const uint32_t P = p.L("P"), other = p.L("other");
    // The priority equals the letter of "other": a number, so no dependency on it.
    p.add("T", {2, P, p.L("word"), 5, p.L("T"), 3, 7, 29, other});
    ASSERT_EQ(add_activate_template_li_builder(p.b.get(), "X:T{Arg}", p.engine.get()), 1);
    std::set<std::pair<std::string, std::string>> seen;
    auto sink = [](li_builder *, const char *from, const char *to, void *state) {
        static_cast<std::set<std::pair<std::string, std::string>> *>(state)->insert({from, to});
        return 1;
    };
    ASSERT_EQ(instantiate_template_triggers(p.b.get(), p.engine.get(), sink, &seen), 1);
    const std::string instance = "T_X1";
    EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{{instance, "Arg"}, {instance, "word"}}));
}

}  // namespace
