/*
 * Exercises a categoriser context through its public functions and checks what arrives in the rule
 * set options behind it or in the context's own fields. Each test works on a ContextHolder, which
 * makes a context and releases it when the scope ends. Tests that walk a table build a new holder
 * for every row, so no setting carries over from one row to the next. Restoring needs two contexts
 * with opposing settings, so that copied and kept values can be told apart. The last tests cover
 * the field weight file and the order in which a cut-off is chosen.
 */
#include "qvtcat/mcatobj/mcatobj_context.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtest/qv_test_support.h"

namespace {

// Holds one context for a scope. Release passes the context's own owner tag, since a release under
// another tag leaves the record alive. A copy of the holder would release the same context twice,
// so keep it local and pass the raw pointer on instead.
struct ContextHolder {
    mcatobj_context *context = init_mcatobj_context();
    ~ContextHolder() { rm_mcatobj_context(context, context->owner); }
    // Gives the options that the context itself uses, not const, so a test can also write settings
    // that have no context setter.
    mcatrules_context *options() const { return get_mcat_context_mcatobj_context(context); }
};

// The starting state that the other tests build on. Of the options read here
// output_qualifier_terms alone starts at 1; the weighting mode is 0 and also marked as not given,
// which keeps a default apart from a mode set to 0.
TEST(McatobjContext, StartsWithFreshRuleSetOptionsAndNoCutoff)
{
    ContextHolder h;
    ASSERT_NE(h.context, nullptr);
    const mcatrules_context *o = h.options();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->weight_mode, 0);
    EXPECT_EQ(o->weight_mode_given, 0);
    EXPECT_EQ(o->output_qualifier_terms, 1);
    EXPECT_EQ(o->nb_active_rules, 0);
    EXPECT_EQ(o->match_positions, 0);
    EXPECT_EQ(o->min_scale, 0.0f);
    EXPECT_TRUE(h.context->active_names.empty());
    EXPECT_EQ(h.context->use_cutoff, 0);
    EXPECT_EQ(h.context->context_default_cutoff, 0.0f);
}

// Each setter reaches its own option and, where it names two, both.
TEST(McatobjContext, SettersRouteToTheirOptions)
{
    // One row pairs a setter call with the condition it must bring about. The condition receives
    // both the context and its options because the two cut-off settings live in the context
    // itself, while the other settings land in the options.
    struct SetterCase {
        const char *name;
        std::function<void(mcatobj_context *)> set;
        std::function<bool(const mcatobj_context *, const mcatrules_context *)> holds;
    };
    // Some rows check a side effect as well: a weight mode of 4 also raises weight_mode_given,
    // matching each rule also turns on match_positions, and a threshold of 0.75 also switches the
    // threshold on. The two keep rows read the same option, keep_apos. The value 2 for original
    // terms is not taken over, so that option stays 0.
    const std::vector<SetterCase> cases = {
        {"compute weight", [](mcatobj_context *c) { set_compute_weight_mcatobj_context(c, 4); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->weight_mode == 4 && o->weight_mode_given == 1; }},
        {"match each rule", [](mcatobj_context *c) { set_match_each_rule_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->match_each_rule == 1 && o->match_positions == 1; }},
        {"matching phrases", [](mcatobj_context *c) { set_matching_phrases_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->matching_phrases == 1; }},
        {"alternate spellings", [](mcatobj_context *c) { set_use_alternate_spellings_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->use_alternate_spellings == 1; }},
        {"count threshold", [](mcatobj_context *c) { set_count_threshold_mcatobj_context(c, 0.75f); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->count_threshold_on == 1 && o->count_threshold == 0.75f; }},
        {"keep apos", [](mcatobj_context *c) { set_keep_apos_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->keep_apos == 1; }},
        {"keep special char", [](mcatobj_context *c) { set_keep_special_char_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->keep_apos == 1; }},
        {"anchor instances", [](mcatobj_context *c) { set_anchor_individual_field_instances_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->anchor_individual_field_instances == 1; }},
        {"original terms", [](mcatobj_context *c) { set_compute_original_terms_mcatobj_context(c, 1); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->compute_original_terms == 1; }},
        {"original terms 2 ignored", [](mcatobj_context *c) { set_compute_original_terms_mcatobj_context(c, 2); },
         [](const mcatobj_context *, const mcatrules_context *o) { return o->compute_original_terms == 0; }},
        {"cut-off switch", [](mcatobj_context *c) { use_relevancy_cutoff_mcatobj_context(c, 1); },
         [](const mcatobj_context *c, const mcatrules_context *) { return c->use_cutoff == 1; }},
        {"default cut-off", [](mcatobj_context *c) { set_default_relevancy_cutoff_mcatobj_context(c, 0.4f); },
         [](const mcatobj_context *c, const mcatrules_context *) { return c->context_default_cutoff == 0.4f; }},
    };
    // A new context per row means a condition can hold only through that row's setter, or through
    // its starting value.
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        ContextHolder h;
        c.set(h.context);
        EXPECT_TRUE(c.holds(h.context, h.options()));
    }
}

// Types 0 to 4 each write one value to all three scales; a type outside that range must leave them
// as they were.
TEST(McatobjContext, TextTypeSetsTheThreeScalesOnlyForKnownTypes)
{
    const struct {
        int32_t type;
        float want;
    } cases[] = {{0, 0.0f}, {1, 0.5f}, {2, 2.0f}, {3, 0.25f}, {4, 2.5f}, {5, 7.0f}, {-1, 7.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ContextHolder h;
        mcatrules_context *o = h.options();
        // The marker 7.0 is no known type's scale, so it shows whether anything was written. Type
        // 3 turns it into 0.25, type 0 into 0.0, which could otherwise pass for the untouched
        // starting value, and types 5 and -1 must leave 7.0 standing.
        o->min_scale = o->minoc_scale = o->maxoc_scale = 7.0f;
        set_text_type_mcatobj_context(h.context, c.type);
        EXPECT_EQ(o->min_scale, c.want);
        EXPECT_EQ(o->minoc_scale, c.want);
        EXPECT_EQ(o->maxoc_scale, c.want);
    }
}

// The result is 1 when an entry was added and 0 when nothing changed: for a tag already present,
// or for a null name.
TEST(McatobjContext, IgnoreTagsAndFieldWeightsReportWhetherTheyWereAdded)
{
    ContextHolder h;
    EXPECT_EQ(add_ignore_tag_mcatobj_context(h.context, "script"), 1);
    EXPECT_EQ(add_ignore_tag_mcatobj_context(h.context, "script"), 0);
    EXPECT_EQ(add_ignore_tag_mcatobj_context(h.context, nullptr), 0);
    EXPECT_EQ(is_ignore_tag_mcatrules_context(h.options(), "script"), 1);
    EXPECT_EQ(add_xml_field_weighting_mcatobj_context(h.context, "title", 2.5f), 1);
    EXPECT_EQ(add_xml_field_weighting_mcatobj_context(h.context, nullptr, 1.0f), 0);
    EXPECT_EQ(h.options()->nb_xml_field_weights, 1);
    // The weight is reached in two steps, from the field name to its key and from the key to the
    // weight, so the test need not assume which key a field receives.
    EXPECT_EQ(h.options()->xml_field_weights.at(h.options()->xml_field_names.at("title")), 2.5f);
}

// Restoring is a partial copy. Weighting, matching, qualifier output, field weights and cut-offs
// come from the source, while active rules, ignored tags, the count threshold, phrases,
// apostrophes and scales stay with the destination. A new option has to be put in one of these
// groups, with a value on each side that shows it.
TEST(McatobjContext, RestoreCopiesTheMatchOptionsAndKeepsTheDestinationsOwn)
{
    ContextHolder source, destination;
    set_compute_weight_mcatobj_context(source.context, 3);
    set_match_each_rule_mcatobj_context(source.context, 1);
    set_use_longest_match_mcatrules_context(source.options(), 1);
    set_output_qualifier_terms_context(source.options(), 0);
    set_anchor_individual_field_instances_mcatobj_context(source.context, 1);
    set_compute_original_terms_mcatobj_context(source.context, 1);
    add_xml_field_weighting_mcatobj_context(source.context, "title", 3.0f);
    use_relevancy_cutoff_mcatobj_context(source.context, 1);
    set_default_relevancy_cutoff_mcatobj_context(source.context, 0.6f);
    // What the source has and the destination must not take.
    add_ignore_tag_mcatobj_context(source.context, "style");
    add_active_rule_mcatrules_context(source.options(), 9, 0);
    set_text_type_mcatobj_context(source.context, 4);

    add_active_rule_mcatrules_context(destination.options(), 2, 0);
    add_ignore_tag_mcatobj_context(destination.context, "script");
    set_count_threshold_mcatobj_context(destination.context, 0.5f);
    set_matching_phrases_mcatobj_context(destination.context, 1);
    set_keep_apos_mcatobj_context(destination.context, 1);
    // Unlike the other settings made on the destination, this weight must not survive: the weights
    // are replaced as a whole, not merged.
    add_xml_field_weighting_mcatobj_context(destination.context, "body", 9.0f);
    restore_mcatobj_context(destination.context, source.context);

    const mcatrules_context *d = destination.options();
    EXPECT_EQ(d->weight_mode, 3);
    EXPECT_EQ(d->weight_mode_given, 1);
    EXPECT_EQ(d->match_each_rule, 1);
    EXPECT_EQ(d->match_positions, 1);
    EXPECT_EQ(d->use_longest_match, 1);
    EXPECT_EQ(d->output_qualifier_terms, 0);
    EXPECT_EQ(d->anchor_individual_field_instances, 1);
    EXPECT_EQ(d->compute_original_terms, 1);
    // A merge of title and body would give 2 here.
    EXPECT_EQ(d->nb_xml_field_weights, 1);
    EXPECT_FALSE(d->xml_field_names.contains("body"));
    EXPECT_EQ(d->xml_field_weights.at(d->xml_field_names.at("title")), 3.0f);
    EXPECT_EQ(destination.context->use_cutoff, 1);
    EXPECT_EQ(destination.context->context_default_cutoff, 0.6f);

    // From here on the values are the destination's own: rule 2 and the script tag remain, rule 9
    // and the style tag have not come across.
    EXPECT_EQ(d->nb_active_rules, 1);
    EXPECT_EQ(is_rule_active_mcatrules_context(2, d), 1);
    EXPECT_EQ(is_rule_active_mcatrules_context(9, d), 0);
    EXPECT_EQ(is_ignore_tag_mcatrules_context(d, "script"), 1);
    EXPECT_EQ(is_ignore_tag_mcatrules_context(d, "style"), 0);
    EXPECT_EQ(d->count_threshold, 0.5f);
    EXPECT_EQ(d->matching_phrases, 1);
    EXPECT_EQ(d->keep_apos, 1);
    // Text type 4 put 2.5 into the source's scale; the destination still has its starting 0.0.
    EXPECT_EQ(d->min_scale, 0.0f);
}

// Clearing empties the list of active rules, so the lookup for rule 4 answers 0 afterwards, but
// the names stored in the context stay.
TEST(McatobjContext, ClearMakesEveryRuleActiveAndKeepsTheNames)
{
    ContextHolder h;
    add_active_rule_mcatrules_context(h.options(), 4, 0);
    h.context->active_names = {"sports"};
    clear_mcatobj_context(h.context);
    EXPECT_EQ(h.options()->nb_active_rules, 0);
    EXPECT_EQ(is_rule_active_mcatrules_context(4, h.options()), 0);
    EXPECT_EQ(h.context->active_names, std::vector<std::string>{"sports"});
}

// Each line is a field name, a colon and a weight. Reading stops at the first bad line with result
// 0, and the weights added before it stay in the options.
TEST(McatobjContext, FieldWeightFileAddsLinesUntilOneFails)
{
    struct FileCase {
        const char *name;
        std::string text;
        int want;
        std::vector<std::pair<std::string, float>> weights;   // the weights then in the options
    };
    // In the last row the weight 1.5x is read as 1.5, and b:c:3 is split at its first colon, so
    // c:3 gives 0.0 and is still accepted. Nothing at all after the colon is a failure instead.
    // With an empty second line, title is kept and body is never reached.
    const std::vector<FileCase> cases = {
        {"two lines", "title:2.5\nbody:1\n", 1, {{"title", 2.5f}, {"body", 1.0f}}},
        {"empty file", "", 1, {}},
        {"no final line end", "title:2.5", 1, {{"title", 2.5f}}},
        {"CR LF line ends", "title:2.5\r\nbody:0.5\r\n", 1, {{"title", 2.5f}, {"body", 0.5f}}},
        {"second line empty", "title:2.5\n\nbody:1\n", 0, {{"title", 2.5f}}},
        {"line without colon", "title:2\nbody\n", 0, {{"title", 2.0f}}},
        {"nothing after the colon", "title:\n", 0, {}},
        {"weight read as far as it is a number", "a:1.5x\nb:c:3\n", 1, {{"a", 1.5f}, {"b", 0.0f}}},
    };
    qv_test::ScratchDir dir;
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        ContextHolder h;
        EXPECT_EQ(parse_xml_field_weight_file_mcatobj_context(h.context, dir.write("weights", c.text).c_str()), c.want);
        const mcatrules_context *o = h.options();
        // The count catches weights that should not be there; the loop below catches missing or
        // wrong ones.
        EXPECT_EQ(o->nb_xml_field_weights, static_cast<int32_t>(c.weights.size()));
        for (const auto &[field, weight] : c.weights) {
            ASSERT_TRUE(o->xml_field_names.contains(field)) << field;
            EXPECT_EQ(o->xml_field_weights.at(o->xml_field_names.at(field)), weight) << field;
        }
    }
    // A null name or a file that cannot be opened gives 0, unlike an empty file, which gives 1.
    ContextHolder h;
    EXPECT_EQ(parse_xml_field_weight_file_mcatobj_context(h.context, nullptr), 0);
    EXPECT_EQ(parse_xml_field_weight_file_mcatobj_context(h.context, dir.at("absent").c_str()), 0);
    // A directory opens on some systems but does not read: not an empty file.
    EXPECT_EQ(parse_xml_field_weight_file_mcatobj_context(h.context, dir.path().c_str()), 0);
}

// A cut-off of 0 counts as not set, and the first one set wins. With 0.3 for the category the
// result is 0.3 whatever follows; with 0.0 it is the context's default of 0.5 once that is set,
// and the categoriser's 0.9 before. A null context just drops the middle step.
TEST(McatobjContext, CutoffFallsBackFromCategoryToContextToCategoriser)
{
    ContextHolder h;
    EXPECT_EQ(get_relevancy_cutoff_mcatobj_context(h.context, 0.3f, 0.9f), 0.3f);
    EXPECT_EQ(get_relevancy_cutoff_mcatobj_context(h.context, 0.0f, 0.9f), 0.9f);
    set_default_relevancy_cutoff_mcatobj_context(h.context, 0.5f);
    EXPECT_EQ(get_relevancy_cutoff_mcatobj_context(h.context, 0.3f, 0.9f), 0.3f);
    EXPECT_EQ(get_relevancy_cutoff_mcatobj_context(h.context, 0.0f, 0.9f), 0.5f);
    EXPECT_EQ(get_relevancy_cutoff_mcatobj_context(nullptr, 0.0f, 0.9f), 0.9f);
}

}  // namespace
