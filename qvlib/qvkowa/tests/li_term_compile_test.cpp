// Terms and quoted string arguments compiled into trigger letters: plain words, field lists,
// groups and their closers, coreference markers, case-insensitive concepts, and strings
// whose braces do not balance.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_term_compile.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace term_compile_test {

// Words, stemming forms, tags and the group tokens each come out whole.
constexpr char kPatterns[] = "[A-Za-z][A-Za-z0-9]*,2\n"
                             "[A-Za-z][A-Za-z]*@[A-Za-z]*,2\n"
                             "[:][A-Za-z][A-Za-z]*,2\n"
                             "_[A-Za-z][A-Za-z]*,2\n"
                             "_[A-Za-z][A-Za-z]*[{],6\n"
                             "_ref\\[[A-Za-z_]*\\][{],6\n"
                             "[}]_[A-Za-z],6\n"
                             "[}][>],6\n"
                             "[-{}()<>,;=!'/|.#$%&*+?^~],5\n"
                             "[ \t]+,1\n";

// The same value serves as "no letter" from get_term_letter_li_term and as "no field" in the field
// prefix checks.
constexpr uint32_t kNone = LI_BUILDER_NONE;

// Fixture that owns one builder, engine, trigger and parse state. A new string replaces the
// trigger's ops, but the string counters in parse and the lists in the engine's scratch grow from
// string to string. A test that wants argument number 0 or empty lists again must reset them
// itself.
struct Compiler {
    qv_test::ScratchDir dir;
    tokenizer_o *tokenizer = nullptr;
    li_builder *builder = init_li_builder();
    li_builder_engine *engine = init_li_builder_engine();
    li_trigger *trigger = init_li_trigger();
    li_parse_rule_idata parse{};

    // The kind goes into the parse state and the debug level into the builder. From level 2 on,
    // the tests below see whole strings wrapped in a group and group positions recorded in the
    // scratch.
    explicit Compiler(const char *name = "animal", int32_t kind = 0, uint32_t debug = 0)
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("tokens.txt", kPatterns).c_str());
        tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        EXPECT_NE(tokenizer, nullptr);
        if (tokenizer != nullptr) {
            // The count goes up before the classifier builder gets the tokenizer, so the fixture
            // keeps a hold of its own, which the destructor gives up with rm_tokenizer_o.
            tokenizer->count++;
            set_tkzo_li_classifier_builder(builder->classifier, tokenizer);
        }
        builder->debug_level = debug;
        parse.builder = builder;
        parse.engine = engine;
        parse.concept_name = init_d_string(16);
        parse.kind = kind;
        // With a null name, parse.named stays 0 and no concept is registered.
        if (name != nullptr) {
            strcpy_d_string(parse.concept_name, name);
            parse.named = 1;
            register_symbol_li_builder(builder, name, LI_SYMBOL_CONCEPT);
        }
    }
    // The tokenizer goes last because the builder's classifier was given it and may use it until
    // the builder is gone.
    ~Compiler()
    {
        free_d_string(parse.concept_name);
        rm_li_trigger(trigger, trigger->owner);
        rm_li_builder_engine(engine, 0);
        rm_li_builder(builder, 0);
        if (tokenizer != nullptr)
            rm_tokenizer_o(tokenizer, 0);
    }
    // The destructor frees raw pointers, so a copy would free the same objects a second time.
    Compiler(const Compiler &) = delete;
    Compiler &operator=(const Compiler &) = delete;

    // Looking a name up adds it to the alphabet when it is new. A test that must show the compiler
    // adding a letter itself has to compile first and call this afterwards.
    uint32_t L(const char *text) const { return get_letter_li_builder(builder, text); }
    // Copies the ops out, so the result of one compile can still be compared after the next one
    // has overwritten the trigger. The braces pick the iterator range constructor, since pointers
    // do not convert to uint32_t.
    std::vector<uint32_t> ops() const
    {
        const int32_t *p = get_pointer_dl_tab(trigger->ops);
        return {p, p + trigger->nb_ops};
    }
    // Expects success but goes on after a failure, so the returned ops show what was compiled.
    // Each call also moves parse.nb_strings on, which matters where the first string is treated
    // differently.
    std::vector<uint32_t> plain(const char *text, const char *fields = nullptr)
    {
        EXPECT_EQ(match_string_to_li_trigger(trigger, text, fields, builder, engine, &parse), 1) << text;
        return ops();
    }
    // Hands back the raw result, because some tests expect 0 here; the ops are then read
    // separately with ops().
    int coref(const char *text, const char *fields = nullptr)
    {
        return match_coref_string_to_li_trigger(trigger, text, fields, builder, engine, &parse);
    }
    // A reference into the engine, not a snapshot: labels, params, term_lists and markers seen
    // through it change with the next compiled string.
    li_term_scratch &scratch() { return *get_term_scratch_li_builder_engine(engine); }
};

using Ops = std::vector<uint32_t>;

}  // namespace term_compile_test

using term_compile_test::Compiler;
using term_compile_test::kNone;
using term_compile_test::Ops;

TEST(LiTermCompile, TokensAndGroupTokens)
{
    Compiler c;
    std::vector<std::string> tokens;
    // Blanks separate tokens but are not returned, and an opener keeps its marker, brackets and
    // brace in one piece, which leaves eight tokens.
    EXPECT_EQ(get_tokens_li_term(tokens, "the _c{ big dog }_F _ref[pet]{ it }>", c.builder), 8u);
    EXPECT_EQ(tokens, (std::vector<std::string>{"the", "_c{", "big", "dog", "}_F", "_ref[pet]{", "it", "}>"}));

    std::string marker;
    struct Case {
        const char *token;
        int opener;
        const char *marker;
    };
    // An opener needs both the leading underscore and the final brace, and the marker is the text
    // between them. "_ref[pet]{" gives "ref[pet]", while "_{" is still an opener, with an empty
    // marker.
    for (const Case &k : {Case{"_c{", 1, "c"}, Case{"_per{", 1, "per"}, Case{"_ref[pet]{", 1, "ref[pet]"},
                          Case{"_{", 1, ""}, Case{"c{", 0, ""}, Case{"_c", 0, ""}, Case{"_", 0, ""}, Case{"", 0, ""}}) {
        // Preset to a text no case expects, so that "_{" proves the empty marker is written and
        // not just left over.
        marker = "?";
        EXPECT_EQ(is_group_opener_li_term(k.token, &marker), k.opener) << k.token;
        if (k.opener) {
            EXPECT_EQ(marker, k.marker) << k.token;
        }
    }
    std::string label;
    // The label must be exactly one character, counted in UTF-8 and not in bytes: the two bytes C3
    // A9 pass, while "FP" and the lone lead byte C3 do not.
    for (const auto &[token, closes, text] :
         std::vector<std::tuple<const char *, int, const char *>>{{"}_F", 1, "F"},
                                                                  {"}_\xC3\xA9", 1, "\xC3\xA9"},
                                                                  {"}_FP", 0, ""},
                                                                  {"}_", 0, ""},
                                                                  {"}>", 0, ""},
                                                                  {"}_\xC3", 0, ""}}) {
        EXPECT_EQ(is_label_closer_li_term(token, &label), closes) << token;
        // The label is compared only on success, as the string is shared by all cases and may
        // still hold an earlier label.
        if (closes) {
            EXPECT_EQ(label, text);
        }
    }
    EXPECT_EQ(is_group_opener_li_term(nullptr, nullptr), 0);
    EXPECT_EQ(is_label_closer_li_term(nullptr, nullptr), 0);
}

TEST(LiTermCompile, CoreferenceMarkersAreDetected)
{
    // Detection looks at the text, not at tokens. An underscore with an opening and a closing
    // brace somewhere after it is enough, so "a_b { c }" counts, but braces before the underscore
    // do not. "_ref[" counts even without braces.
    for (const auto &[text, has] : std::vector<std::pair<const char *, int>>{{"a _c{ b }", 1},
                                                                           {"_ref{ it }", 1},
                                                                           {"_ref[x", 1},
                                                                           {"a _x{ b }", 1},
                                                                           {"a_b { c }", 1},
                                                                           {"a { b } _c", 0},
                                                                           {"a _b {c", 0},
                                                                           {"plain words", 0},
                                                                           {"", 0}})
        EXPECT_EQ(has_coref_markers_li_term(text), has) << text;
    EXPECT_EQ(has_coref_markers_li_term(nullptr), 0);
}

TEST(LiTermCompile, TermLetters)
{
    Compiler c("Pets");
    register_symbol_li_builder(c.builder, "dog_concept", LI_SYMBOL_CONCEPT);
    // As written, and tags: a tag also tells the classifier builder a tagger is needed.
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, "Rex", "Pets", 1), c.L("Rex"));
    // Checked before the tag is compiled, so the 1 below can only come from ":N".
    EXPECT_EQ(c.builder->classifier->flag_tagger, 0);
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, ":N", "Pets", 1), c.L(":N"));
    EXPECT_EQ(c.builder->classifier->flag_tagger, 1);
    // Without a language package a stemming form stands for itself.
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, "run@V", "Pets", 1), c.L("run@V"));
    // A case-insensitive rule lower-cases words, not concept names or "_w".
    set_cis_match_concept_li_builder(c.builder, "Pets");
    // The insensitive letter is the lower-cased word with "_I" added: "Rex" becomes "rex_I", a
    // different letter from plain "rex".
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, "Rex", "Pets", 1), c.L("rex_I"));
    // Kept as written because it was registered as a concept at the top of the test.
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, "dog_concept", "Pets", 1), c.L("dog_concept"));
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, "_w", "Pets", 1), c.L("_w"));
    // Without a concept name there is no rule to look the case setting up for, so the word keeps
    // its capital.
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, "Rex", nullptr, 1), c.L("Rex"));
    EXPECT_EQ(get_term_letter_li_term(nullptr, c.engine, "Rex", "Pets", 1), kNone);
    EXPECT_EQ(get_term_letter_li_term(c.builder, c.engine, nullptr, "Pets", 1), kNone);
}

TEST(LiTermCompile, StemmingFormsBecomeTheirEntry)
{
    Compiler c("lamp");
    // One entry, "light", with noun and adjective forms, so that the same word can be asked for
    // under two tags.
    language_pkg *pkg = language_pkg_test::make_package("light:light/N,lights/Npl,light/A,lighter/A\n");
    ASSERT_NE(pkg, nullptr);
    set_tlp_li_builder(c.builder, pkg);
    FILE *tags = qv_test::stream_of("ENGLISH: N, V, A\n");
    c.builder->tlp_context = read_txt_language_pkg_context(tags);
    fclose(tags);
    // Compiled before the entry's name is looked up, which would add it to the alphabet.
    const Ops noun = c.plain("light@N");
    // The entry's name joins the word, a 0 for case-sensitive and the tag. The whole form takes
    // one letter between the codes 2 and 3.
    EXPECT_EQ(noun, (Ops{2, c.L("lightCJS0TAGN"), 3}));
    // The map leads from the entry's letter back to the letter of the form as the rule wrote it.
    EXPECT_EQ(c.builder->stemming_map.at(c.L("lightCJS0TAGN")), c.L("light@N"));
    // A case-insensitive rule makes the insensitive entry of the lower-cased word.
    set_cis_match_concept_li_builder(c.builder, "lamp");
    const Ops adjective = c.plain("Light@a");
    // The tag was written "a" and is found as A, and the digit is now 1 because the rule ignores
    // case.
    EXPECT_EQ(adjective, (Ops{2, c.L("LightCJS1TAGA"), 3}));
    EXPECT_EQ(c.builder->stemming_map.count(c.L("LightCJS1TAGA")), 1u);
}

TEST(LiTermCompile, WithoutTokenizerOrEngine)
{
    // Blanks separate the words when the builder has no splitter; without an engine the
    // string is compiled all the same.
    li_builder *builder = init_li_builder();
    // Built by hand because the fixture would install a tokenizer. This parse state has no concept
    // name either.
    li_trigger *trigger = init_li_trigger();
    li_parse_rule_idata parse{};
    parse.builder = builder;
    EXPECT_EQ(match_string_to_li_trigger(trigger, " big\tdog ", nullptr, builder, nullptr, &parse), 1);
    const int32_t *p = get_pointer_dl_tab(trigger->ops);
    EXPECT_EQ((Ops{p, p + trigger->nb_ops}),
              (Ops{2, get_letter_li_builder(builder, "big"), get_letter_li_builder(builder, "dog"), 3}));
    EXPECT_EQ(match_coref_string_to_li_trigger(trigger, "_c{ big }", nullptr, builder, nullptr, &parse), 1);
    EXPECT_EQ(parse.nb_coref_strings, 1u);
    rm_li_trigger(trigger, trigger->owner);
    rm_li_builder(builder, 0);
}

TEST(LiTermCompile, FieldPrefixes)
{
    Compiler c;
    uint32_t title = kNone;
    add_field_names_to_li_builder(c.builder, "title", &title);
    struct Case {
        const char *text;
        const char *rest;
        bool titled;
    };
    // A prefix is an underscore, the field names and a colon. "_title" has no colon, so it stays
    // part of the text and the id is set to none.
    for (const Case &k : {Case{"_title:big dog", "big dog", true}, Case{"_c{ big }", "_c{ big }", false},
                          Case{"_ big", "_ big", false}, Case{"_title", "_title", false},
                          Case{"big dog", "big dog", false}}) {
        // Starts at a value that is neither the title's id nor none, so a call that leaves the id
        // alone fails the check.
        uint32_t id = 7;
        EXPECT_STREQ(get_field_prefix_li_term(k.text, c.builder, &id), k.rest) << k.text;
        EXPECT_EQ(id, k.titled ? title : kNone) << k.text;
    }
    // A new list becomes a field of its own; the default field stands in for none.
    uint32_t id = kNone;
    get_field_prefix_li_term("_a,b:x", c.builder, &id);
    // Looking the list "a,b" up again gives the id the prefix made, so equal lists share one
    // field.
    EXPECT_EQ(id, get_field_id_li_term(c.builder, "a,b"));
    EXPECT_NE(id, title);
    c.builder->default_fields_id = 9;
    get_field_prefix_li_term("x", c.builder, &id);
    EXPECT_EQ(id, 9u);
    // The default of 9 applies only to a text without a prefix; an empty list of names still gives
    // none.
    EXPECT_EQ(get_field_id_li_term(c.builder, ""), kNone);
}

// In the expected ops, 2 and 3 enclose a string, 50 precedes a field id, 4 opens a group, 5 closes
// it and is followed by the group's name, and 20 marks it as exported. In "_per{ big } dog" the
// group closes after big, so dog comes after 5 and per.
TEST(LiTermCompile, PlainStringsWithoutPositions)
{
    Compiler c("animal");
    const uint32_t big = c.L("big"), dog = c.L("dog"), animal = c.L("animal");
    uint32_t title = kNone;
    add_field_names_to_li_builder(c.builder, "title", &title);
    struct Case {
        const char *text;
        const char *fields;
        Ops want;
    };
    const uint32_t the = c.L("the"), per = c.L("per");
    for (const Case &k : std::vector<Case>{
             {"big dog", nullptr, {2, big, dog, 3}},
             {"big dog", "title", {2, 50, title, big, dog, 3}},
             // "c" names the rule's concept; "}>" exports.
             {"the _c{ big dog }", nullptr, {2, the, 4, big, dog, 5, animal, 3}},
             {"the _c{ big dog }>", nullptr, {2, the, 4, big, dog, 5, animal, 20, 3}},
             {"_per{ big } dog", nullptr, {2, 4, big, 5, per, dog, 3}},
             // An opener inside a group is a term; a stray closer is left out.
             {"_per{ _c{ big } dog }", nullptr, {2, 4, c.L("_c{"), big, 5, per, dog, 3}},
         }) {
        EXPECT_EQ(c.plain(k.text, k.fields), k.want) << k.text;
    }
    // None of these strings has a closer with a label, so no pairs may have been recorded.
    EXPECT_TRUE(c.scratch().labels.empty());
    EXPECT_EQ(c.parse.nb_strings, 6u);
    // A concept declared exported marks every closed group.
    c.builder->symbol_exports[get_symbol_id_li_builder(c.builder, "animal")] = 1;
    // The 20 appears although the string ends in a plain "}", because the export flag is set on
    // the concept.
    EXPECT_EQ(c.plain("_c{ big }"), (Ops{2, 4, big, 5, animal, 20, 3}));
    // Every string leaves its number of terms and their letters.
    const std::vector<uint32_t> &lists = c.scratch().term_lists;
    ASSERT_GE(lists.size(), 7u);
    // Each string adds its term count, then the letters. Group tokens are not terms, and the field
    // of the second string leaves no trace, so both strings give 2, big, dog.
    EXPECT_EQ((Ops{lists.begin(), lists.begin() + 6}), (Ops{2, big, dog, 2, big, dog}));
}

TEST(LiTermCompile, LabelClosersRecordPairs)
{
    Compiler c("likes");
    const uint32_t who = c.L("who"), what = c.L("what"), bob = c.L("bob"), tea = c.L("tea");
    // The labels S and O do not show up in the ops; the groups close as usual with 5 and their
    // marker.
    EXPECT_EQ(c.plain("_who{ bob }_S likes _what{ tea }_O"),
              (Ops{2, 4, bob, 5, who, c.L("likes"), 4, tea, 5, what, 3}));
    // Each pair holds the label first and the group's name second, in the order the groups close.
    EXPECT_EQ(c.scratch().labels, (Ops{c.L("S"), who, c.L("O"), what}));
}

TEST(LiTermCompile, PlainStringsWithPositions)
{
    Compiler c("animal", 0, 2);
    const uint32_t big = c.L("big"), dog = c.L("dog"), the = c.L("the"), animal = c.L("animal");
    // With positions on, one group named after the rule's concept spans the whole string, "the"
    // included. The real extent of "_c" and its export move to the scratch params.
    EXPECT_EQ(c.plain("the _c{ big dog }>"), (Ops{2, 4, the, big, dog, 5, animal, 3}));
    EXPECT_EQ(c.plain("_per{ the } _c{ big dog }"), (Ops{2, 4, the, big, dog, 5, animal, 3}));
    // Per string: its groups, each with its entry count, name, start and end term.
    EXPECT_EQ(c.scratch().params, (Ops{1, 4, animal, 1, 2, 20,   //
                                       2, 3, c.L("per"), 0, 0, 3, animal, 1, 2}));
    EXPECT_EQ(c.scratch().term_lists, (Ops{3, the, big, dog, 3, the, big, dog}));

    // An unmatched closer is reported and ignored.
    qv_test::ErrorRecorder errors;
    // Only the closer is dropped: dog stays inside the group that spans the string, and compiling
    // still succeeds.
    EXPECT_EQ(c.plain("big } dog"), (Ops{2, 4, big, dog, 5, animal, 3}));
    EXPECT_TRUE(errors.any_contains("Syntactically incorrect argument close"));
    EXPECT_TRUE(errors.any_contains("update_string_to_li_trigger"));
    EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_rule"));
}

TEST(LiTermCompile, UnlessFirstStringCarriesNoPositions)
{
    Compiler c("animal", static_cast<int32_t>(LI_PARSE_RULE_KIND_UNLESS), 2);
    const uint32_t dog = c.L("dog"), animal = c.L("animal");
    // The same text gives different ops by its place in the rule: as first string it has no group,
    // as second it is wrapped like any string at debug level 2.
    EXPECT_EQ(c.plain("dog"), (Ops{2, dog, 3}));
    EXPECT_EQ(c.plain("dog"), (Ops{2, 4, dog, 5, animal, 3}));
    // After a first string with markers, a plain one is no longer the first.
    c.parse.nb_strings = 0;
    ASSERT_EQ(c.coref("_c{ dog }"), 1);
    // With nb_strings back at zero, the earlier string with markers must be what keeps this one
    // from being taken as the first.
    c.parse.nb_strings = 0;
    EXPECT_EQ(c.coref("dog"), 1);
    EXPECT_EQ(c.ops(), (Ops{2, 4, dog, 5, animal, 3}));
}

TEST(LiTermCompile, DependenciesFollowTheRuleKind)
{
    for (const auto &[kind, depends] : std::vector<std::pair<int32_t, bool>>{{0, true}, {1, false}, {2, true}}) {
        // A new builder for each kind, so that a dependency recorded for one kind cannot raise the
        // level seen for the next.
        Compiler c("animal", kind);
        register_symbol_li_builder(c.builder, "dog", LI_SYMBOL_CONCEPT);
        c.plain("big dog");
        ASSERT_EQ(compute_levels_li_builder_dependancies(get_dependancies_li_builder(c.builder), c.builder), 1);
        const uint32_t id = get_symbol_id_li_builder(c.builder, "animal");
        // "animal" uses the concept "dog" and so sits one level above it. Kind 1 records no such
        // dependency, which leaves the level at 0.
        EXPECT_EQ(c.builder->symbol_levels[id], depends ? 1u : 0u) << "kind " << kind;
    }
}

TEST(LiTermCompile, CaseInsensitiveConcept)
{
    Compiler c("Animal");
    set_cis_match_concept_li_builder(c.builder, "Animal");
    EXPECT_EQ(c.plain("Big DOG"), (Ops{2, c.L("big_I"), c.L("dog_I"), 3}));
}

TEST(LiTermCompile, CoreferenceMarkers)
{
    Compiler c("person");
    const uint32_t person = c.L("person"), she = c.L("she"), mary = c.L("Mary"), met = c.L("met"), pet = c.L("pet");
    struct Case {
        const char *text;
        Ops want;
        Ops markers;
    };
    // A "_c" record is 36, argument number, start, end. A "_ref" record puts a name after its
    // code: the rule's concept, or the one in brackets. The closer picks the code: 39 for "}_F",
    // 40 for "}_P", 41 for "}>" and 37 for a plain "}". In "Mary met _ref{ she }_F", she is term
    // 2, which gives 39, person, 0, 2, 2.
    for (const Case &k : std::vector<Case>{
             {"_c{ Mary } met", {2, 4, mary, met, 5, person, 3}, {36, 0, 0, 0}},
             {"Mary met _ref{ she }_F", {2, 4, mary, met, she, 5, person, 3}, {39, person, 0, 2, 2}},
             {"_ref{ she }_P", {2, 4, she, 5, person, 3}, {40, person, 0, 0, 0}},
             {"_ref[pet]{ she }>", {2, 4, she, 5, person, 3}, {41, pet, 0, 0, 0}},
             {"_ref{ she }", {2, 4, she, 5, person, 3}, {37, person, 0, 0, 0}},
             // Groups nest; the inner one closes first.
             {"_c{ Mary _ref{ she } met }", {2, 4, mary, she, met, 5, person, 3}, {37, person, 0, 1, 1, 36, 0, 0, 2}},
         }) {
        // Both resets are needed: without the first the argument number would rise from case to
        // case, without the second the markers of earlier cases would pile up.
        c.parse.nb_coref_strings = 0;
        clear_rule_li_term_scratch(&c.scratch());
        EXPECT_EQ(c.coref(k.text), 1) << k.text;
        EXPECT_EQ(c.ops(), k.want) << k.text;
        EXPECT_EQ(c.scratch().markers, k.markers) << k.text;
    }
}

TEST(LiTermCompile, CoreferenceArgumentNumbersCountEveryString)
{
    Compiler c("person");
    const uint32_t person = c.L("person"), she = c.L("she"), mary = c.L("Mary");
    // A string without markers goes to the plain compiler and still counts.
    EXPECT_EQ(c.coref("Mary"), 1);
    EXPECT_EQ(c.ops(), (Ops{2, mary, 3}));
    EXPECT_EQ(c.coref("_ref{ she }_F", "body"), 1);
    EXPECT_EQ(c.ops(), (Ops{2, 50, get_field_id_li_term(c.builder, "body"), 4, she, 5, person, 3}));
    // The argument number is 1 because "Mary" took 0. Positions start again at 0 in each string,
    // and the field does not count as a term.
    EXPECT_EQ(c.scratch().markers, (Ops{39, person, 1, 0, 0}));
    EXPECT_EQ(c.parse.nb_coref_strings, 2u);
    EXPECT_EQ(c.scratch().term_lists, (Ops{1, mary, 1, she}));
}

TEST(LiTermCompile, UnbalancedCoreferenceStringStops)
{
    Compiler c("person");
    qv_test::ErrorRecorder errors;
    const uint32_t she = c.L("she"), a = c.L("a"), person = c.L("person");
    struct Case {
        const char *text;
        Ops want;   // the match is closed where the string stopped
    };
    // The stray closer ends the string on the spot, so "_ref{ it }" in the first case is never
    // compiled. The open group and the match are still closed with 5, the concept and 3.
    for (const auto &[text, want] : std::vector<Case>{{"she } _ref{ it }", {2, 4, she, 5, person, 3}},
                                                      {"_c{ a } }", {2, 4, a, 5, person, 3}},
                                                      {"} _c{ a }", {2, 4, 5, person, 3}}}) {
        c.parse.nb_coref_strings = 0;
        clear_rule_li_term_scratch(&c.scratch());
        EXPECT_EQ(c.coref(text), 0) << text;
        EXPECT_EQ(c.ops(), want) << text;
        // A refused string does not use up an argument number, so the next one would get the same.
        EXPECT_EQ(c.parse.nb_coref_strings, 0u) << text;
        EXPECT_TRUE(c.scratch().term_lists.empty()) << text;
        // This holds even for "_c{ a } }", whose group had closed properly before the stray closer
        // came.
        EXPECT_TRUE(c.scratch().markers.empty()) << text;
    }
    // The coreference compiler signals the stray closer only by returning 0, whereas the plain
    // compiler reports an error and goes on.
    EXPECT_EQ(errors.count(), 0u);
    // An opener left open is closed by the end of the match.
    EXPECT_EQ(c.coref("_c{ she"), 1);
    EXPECT_EQ(c.ops(), (Ops{2, 4, c.L("she"), 5, c.L("person"), 3}));
    // A group that never closes leaves no marker record, although its term is in the ops.
    EXPECT_TRUE(c.scratch().markers.empty());
}

TEST(LiTermCompile, MalformedArgumentsAreRefused)
{
    Compiler c;
    // Trigger, text and builder are required. The engine is not among the refused arguments, as a
    // null engine still compiles.
    EXPECT_EQ(match_string_to_li_trigger(nullptr, "a", nullptr, c.builder, c.engine, &c.parse), 0);
    EXPECT_EQ(match_string_to_li_trigger(c.trigger, nullptr, nullptr, c.builder, c.engine, &c.parse), 0);
    EXPECT_EQ(match_string_to_li_trigger(c.trigger, "a", nullptr, nullptr, c.engine, &c.parse), 0);
    EXPECT_EQ(match_coref_string_to_li_trigger(c.trigger, "_c{ a }", nullptr, c.builder, c.engine, nullptr), 0);
    // Empty and odd texts still give a well-formed match.
    for (const char *text : {"", "   ", "}", "}}}_", "_{", "_ref[]{ }", "_ref[{ a }"})
        EXPECT_EQ(c.plain(text).front(), 2u) << text;
    // Even an empty text gives both ends of a match, 2 and 3, so code reading the ops can count on
    // the pair.
    EXPECT_EQ(c.plain("").back(), 3u);
}

TEST(LiTermCompile, OperatorGrammarHandsItsStringsOver)
{
    Compiler c("animal");
    delete_li_repository();
    treg_engine *regex = init_treg_engine();
    ty *grammar = build_ty_li_rules(regex);
    rm_treg_engine(regex, 0);
    ASSERT_NE(grammar, nullptr);
    li_parse_rule_idata *state = init_li_parse_rule_idata();
    ASSERT_NE(state, nullptr);
    // Runs one rule from text to flat ops. State and scratch are cleared first, then the state is
    // filled again, so runs do not affect each other's argument numbers. The coref flag selects
    // which string compiler the grammar's strings reach.
    const auto run = [&](const char *rule, int coref) {
        clear_li_parse_rule_idata(state);
        clear_rule_li_term_scratch(&c.scratch());
        state->grammar = grammar;
        state->builder = c.builder;
        state->engine = c.engine;
        strcpy_d_string(state->concept_name, "animal");
        state->named = 1;
        state->coref = coref;
        state->nb_strings = state->nb_coref_strings = 0;
        EXPECT_EQ(parse_str_ty(state, rule, grammar, state->parser), 1) << rule;
        li_trigger *flat = init_li_trigger();
        flatten_trigger_li_trigger(flat, get_top_trigger_li_parse_rule_idata(state), state, 0, LI_PARSE_NO_ALTERNATIVE);
        const int32_t *p = get_pointer_dl_tab(flat->ops);
        // Copied before the flat trigger is removed, since p points into its table.
        Ops out{p, p + flat->nb_ops};
        rm_li_trigger(flat, flat->owner);
        return out;
    };
    const uint32_t big = c.L("big"), dog = c.L("dog"), animal = c.L("animal"), she = c.L("she");
    // The FIELD argument restricts its string.
    EXPECT_EQ(run("(AND, \"_c{ big }>\", _title:\"dog\")", 0),
              (Ops{11, 2, 4, big, 5, animal, 20, 3, 2, 50, get_field_id_li_term(c.builder, "title"), dog, 3, 12}));
    EXPECT_EQ(state->nb_strings, 2u);
    EXPECT_EQ(c.scratch().term_lists, (Ops{1, big, 1, dog}));
    // In coreference mode marker records carry their string's argument number.
    EXPECT_EQ(run("(AND, \"dog\", \"_ref{ she }_F\")", 1), (Ops{11, 2, dog, 3, 2, 4, she, 5, animal, 3, 12}));
    EXPECT_EQ(c.scratch().markers, (Ops{39, animal, 1, 0, 0}));
    // The state goes before the grammar, because it still holds a pointer to it.
    rm_li_parse_rule_idata(state, state->owner);
    rm_ty(grammar, 0);
}
