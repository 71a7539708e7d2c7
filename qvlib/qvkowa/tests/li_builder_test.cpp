/*
 * Checks the rule builder by feeding it declarations in memory and then reading its public arrays,
 * counters and maps directly. Names pass through two numberings: the alphabet gives each string a
 * letter, and the builder gives registered symbols an id that leads to that letter through
 * symbol_letters. Most tests start from a fresh builder held by a smart pointer, because ids,
 * offsets and generated names depend on what was added before. The order of the add calls is
 * therefore part of the expected values. Later tests cover the reset of a used builder, the
 * exchange of its alphabet and the engine's field mapping.
 */
#include "qvkowa/li_build/li_builder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

// The deleters pass owner 0, and a release under a different owner does nothing. A builder whose
// owner field has been changed must therefore be released by hand.
struct RmBuilder {
    void operator()(li_builder *b) const { rm_li_builder(b, 0); }
};
struct RmEngine {
    void operator()(li_builder_engine *e) const { rm_li_builder_engine(e, 0); }
};
struct FreeString {
    void operator()(d_string *s) const { free_d_string(s); }
};
using BuilderPtr = std::unique_ptr<li_builder, RmBuilder>;
using EnginePtr = std::unique_ptr<li_builder_engine, RmEngine>;
using StringPtr = std::unique_ptr<d_string, FreeString>;

BuilderPtr new_builder()
{
    BuilderPtr b(init_li_builder());
    // ASSERT macros need a function returning void, so a helper that returns a value can only use
    // EXPECT.
    EXPECT_NE(b, nullptr);
    return b;
}

StringPtr new_string() { return StringPtr(init_d_string(16)); }

std::string text_of(const d_string *s) { return get_buff_d_string(s); }

std::string letter_text(li_builder *b, uint32_t letter)
{
    StringPtr s = new_string();
    getDString_alph_o(b->alphabet, s.get(), letter);
    return text_of(s.get());
}

// Returns the symbol id, not the alphabet letter; symbol_letters[id] converts one into the other.
uint32_t id_of(const li_builder *b, const char *name) { return get_symbol_id_li_builder(b, name); }

// The NUL-separated names of a byte buffer.
std::vector<std::string> names_in(const std::string &buffer)
{
    std::vector<std::string> out;
    // Each step skips a name and its NUL. For "title" and "body" the starts are 0 and 6, and the
    // loop ends at 11. An empty name still advances by one, so the loop always terminates.
    for (size_t at = 0; at < buffer.size(); at += out.back().size() + 1)
        out.emplace_back(buffer.c_str() + at);
    return out;
}

}  // namespace

TEST(LiBuilderLife, NewBuilderHasTheCodesAsLettersAndNoEntries)
{
    BuilderPtr b = new_builder();
    // Letter 0 is the empty string, so the loop over the codes starts at 1.
    EXPECT_EQ(letter_text(b.get(), 0), "");
    for (uint32_t code = 1; code < LI_TOP_NB_CODES; code++)
        EXPECT_EQ(letter_text(b.get(), code), li_top_to_string(code)) << code;
    EXPECT_EQ(b->default_fields_id, LI_BUILDER_NONE);
    EXPECT_EQ(b->ignore_fields_id, LI_BUILDER_NONE);
    EXPECT_EQ(b->instance_counter, 1u);
    EXPECT_EQ(b->enabled->count, 1u);
    // The classifier builder holds the same alphabet object, not a copy, so letters mean the same
    // on both sides.
    EXPECT_EQ(b->classifier->labels, b->alphabet);
    // The first name after the codes gets letter 68.
    EXPECT_EQ(register_symbol_li_builder(b.get(), "first", LI_SYMBOL_CONCEPT), 0u);
    // Symbol ids start at 0 while letters continue after the codes, so the first registered name
    // has id 0 but not letter 0.
    EXPECT_EQ(b->symbol_letters[0], LI_TOP_NB_CODES);
}

TEST(LiBuilderLife, ReleaseFollowsTheOwnerAndUseCount)
{
    li_builder *b = init_li_builder();
    eli *set = init_eli();
    // The extra use keeps the set alive after the builder is freed, so its count can still be
    // read.
    set->count++;   // the test's own use
    ASSERT_EQ(add_included_eli_li_builder(b, set), 1);
    EXPECT_EQ(set->count, 2u);
    EXPECT_EQ(get_nb_included_eli_li_builder(b), 1u);
    EXPECT_EQ(get_included_eli_li_builder(b, 0), set);
    // One set is included, so index 1 is already past the end and yields null.
    EXPECT_EQ(get_included_eli_li_builder(b, 1), nullptr);
    EXPECT_EQ(add_included_eli_li_builder(b, nullptr), 0);
    // The owner is checked before the count: with owner 7 a release under 0 changes nothing, the
    // next one takes the count from 2 to 1, and the last one frees. The builder must not be
    // touched after that.
    b->owner = 7;
    rm_li_builder(b, 0);   // another owner: nothing
    b->count = 2;
    rm_li_builder(b, 7);   // lowers the count
    EXPECT_EQ(b->count, 1u);
    rm_li_builder(b, 7);   // frees; the set keeps the test's use
    EXPECT_EQ(set->count, 1u);
    rm_eli(set, 0);
    rm_li_builder(nullptr, 0);
}

TEST(LiBuilderConcepts, KindsAcrossDeclarationsAndRemovalRules)
{
    BuilderPtr b = new_builder();
    li_builder *p = b.get();
    ASSERT_EQ(add_concept_li_builder(p, "a", "x y", "a:x y", LI_CONCEPT_DEFINITION), 1);
    ASSERT_EQ(add_concept_li_builder(p, "a", "z", "a:z", LI_CONCEPT_CONTEXTUAL), 1);
    ASSERT_EQ(add_concept_li_builder(p, "b", "z", "b:z", LI_CONCEPT_CONTEXTUAL), 1);
    ASSERT_EQ(add_concept_li_builder(p, "b", "w", "b:w", LI_CONCEPT_DEFINITION), 1);
    ASSERT_EQ(add_concept_li_builder(p, "c", "_ref{a}", "c:_ref{a}", LI_CONCEPT_RULE), 1);
    ASSERT_EQ(add_concept_li_builder(p, "gone", "t", "[export=text]:gone:t", LI_CONCEPT_REMOVE), 1);
    // An empty text counts as success but leaves neither a symbol nor an entry. That is why seven
    // calls end in six entries.
    ASSERT_EQ(add_concept_li_builder(p, "empty", "", "empty:", LI_CONCEPT_DEFINITION), 1);

    // Only a, b and c become symbols; a removal gets an entry without registering its name, and
    // its export option has no effect.
    EXPECT_EQ(p->nb_symbols, 3u);
    EXPECT_EQ(id_of(p, "a"), 0u);
    EXPECT_EQ(p->symbol_kinds[id_of(p, "a")], LI_SYMBOL_CONTEXTUAL);   // CONCEPT then C_CONCEPT
    EXPECT_EQ(p->symbol_kinds[id_of(p, "b")], LI_SYMBOL_CONTEXTUAL);   // C_CONCEPT then CONCEPT
    EXPECT_EQ(p->symbol_kinds[id_of(p, "c")], LI_SYMBOL_CONCEPT);
    EXPECT_EQ(is_symbol_li_builder(p, "gone"), 0);
    EXPECT_EQ(do_export_concept_li_builder(p, "gone"), 0);
    EXPECT_EQ(is_symbol_li_builder(p, "empty"), 0);
    EXPECT_EQ(is_contextual_li_builder(p, id_of(p, "a")), 1);
    EXPECT_EQ(is_contextual_li_builder(p, id_of(p, "c")), 0);
    // An id past the last symbol answers 0.
    EXPECT_EQ(is_contextual_li_builder(p, 99), 0);

    ASSERT_EQ(p->nb_concepts, 6u);
    // The explicit length 6 is needed because the literals contain NUL bytes and would otherwise
    // end at the first one. Entries 0 to 3 are definitions, contextual or not, entry 4 is the rule
    // and entry 5 the removal.
    EXPECT_EQ(std::string(p->concept_entry_kinds), std::string("\0\0\0\0\1\3", 6));
    EXPECT_EQ(std::string(p->concept_contextual), std::string("\0\1\1\0\0\0", 6));
    EXPECT_EQ(p->concept_definitions[1], "z");
    // The entry arrays run in parallel, so a rule leaves an empty definition at its index and puts
    // its text in concept_rule_texts.
    EXPECT_EQ(p->concept_definitions[4], "");
    EXPECT_EQ(p->concept_rule_texts[4], "_ref{a}");
    // A removal is stored rewritten as a rule text, with the concept name quoted in front of its
    // term.
    EXPECT_EQ(p->concept_rule_texts[5], "REMOVE_ITEM \"gone\" t");
    // Only entry 4 refers to another concept through _ref{a}, and only it carries the flag.
    EXPECT_EQ(std::string(p->concept_coref), std::string("\0\0\0\0\1\0", 6));
    // Every concept's letter is a label of the classifier builder.
    EXPECT_EQ(p->classifier->concept_labels,
              (std::vector<uint32_t>{p->symbol_letters[0], p->symbol_letters[1], p->symbol_letters[2]}));
}

TEST(LiBuilderConcepts, ExportOptionIsReadOnlyInsideItsBrackets)
{
    struct Case {
        const char *options;
        int exported;
    };
    // Options count only in a block that opens the text with "[" and runs to the first "]" or to
    // the end. In "[export=none]:x:export=text" a search of the whole line would wrongly find the
    // second export.
    const Case cases[] = {
        {"[export=text]:x:t", 1},
        {"[export=text", 1},                // no "]": the block runs to the end
        {"[prio=1,export=text]:x:t", 1},
        {"[export=none]:x:export=text", 0},  // past "]" is no option
        {"[ab]:x:export=text", 0},
        {"[export", 0},                     // shorter than any option: nothing read past it
        {"[", 0},
        {"x:t", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options != nullptr ? c.options : "null");
        BuilderPtr b = new_builder();
        ASSERT_EQ(add_concept_li_builder(b.get(), "x", "t", c.options, LI_CONCEPT_CONTEXTUAL), 1);
        EXPECT_EQ(do_export_concept_li_builder(b.get(), "x"), c.exported);
    }
}

TEST(LiBuilderConcepts, PriorityFollowsTheNameInTheOptionsText)
{
    struct Case {
        const char *options;
        const char *text;
        int32_t priority;
    };
    // The priority is read directly after the name, once an option block has been passed over, so
    // "x:a PRIORITY=5" gives 0. Missing digits give 0, and 99999999999 is held at INT32_MAX
    // instead of wrapping. With null options the concept text itself is read.
    const Case cases[] = {
        {"x:PRIORITY=5:a b", "a b", 5},
        {"[export=text]:x:PRIORITY=7:a", "a", 7},
        {"x:a PRIORITY=5", "a PRIORITY=5", 0},
        {"x:PRIORITY=:a", "a", 0},
        {"x:PRIORITY=99999999999:a", "a", INT32_MAX},
        {nullptr, "PRIORITY=3:a", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options != nullptr ? c.options : c.text);
        BuilderPtr b = new_builder();
        ASSERT_EQ(add_concept_li_builder(b.get(), "x", c.text, c.options, LI_CONCEPT_RULE), 1);
        EXPECT_EQ(b->concept_priorities[0], c.priority);
    }
}

TEST(LiBuilderRuleIds, BuiltInIdsThenOneIdPerRuleAtDebugLevels)
{
    EXPECT_STREQ(li_ruleid_to_string(0), "LI_RULEID_EPSILON");
    EXPECT_STREQ(li_ruleid_to_string(10), "LI_MORPHOLOGY_EXPNASION_RULE");
    EXPECT_STREQ(li_ruleid_to_string(11), "CCS_CONCEPTS_RULE");
    // Ids 0 to 11 are built in, and an id beyond them has no name.
    EXPECT_EQ(li_ruleid_to_string(12), nullptr);
    for (uint32_t level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        BuilderPtr b = new_builder();
        // The built-in texts are registered before any rule is added, so the first rule gets id
        // 12.
        ASSERT_EQ(initialize_ruleids_builder(b.get()), 1);
        b->debug_level = level;
        add_concept_li_builder(b.get(), "x", "a", "x:a", LI_CONCEPT_DEFINITION);
        const char *args[] = {"u"};
        add_predicate_sequence_li_builder(b.get(), "p", 1, args, "b", 0, 0);
        // At level 0 rules share id 0 and add no text, leaving 12 texts. At levels 1 and 2 the
        // concept takes 12 and the predicate 13, which makes 14.
        const uint32_t expected = level == 0 ? 0 : 12;
        EXPECT_EQ(b->concept_rule_ids[0], expected);
        EXPECT_EQ(b->predicate_rule_ids[0], level == 0 ? 0 : 13);
        EXPECT_EQ(b->nb_rule_texts, level == 0 ? 12u : 14u);
        EXPECT_EQ(b->rule_texts[0], "LI_RULEID_EPSILON");
    }
    BuilderPtr b = new_builder();
    // A null rule text gives 0, the same id as the built-in epsilon rule.
    EXPECT_EQ(get_ruleid_li_builder(b.get(), nullptr), 0u);
}

TEST(LiBuilderPredicates, RepeatedPredicatesShareOneText)
{
    BuilderPtr b = new_builder();
    li_builder *p = b.get();
    // The space in " b" is deliberate input: arguments are kept as written and joined with a comma
    // and a space, so the text becomes "P(a,  b)" with two spaces.
    const char *two[] = {"a", " b"};
    ASSERT_EQ(add_predicate_sequence_li_builder(p, "P", 2, two, "x y", 1, 0), 1);
    ASSERT_EQ(add_predicate_sequence_li_builder(p, "P", 2, two, "PRIORITY=4:z", 0, 1), 1);
    // A priority with nothing after it still adds a predicate with empty text, whereas the empty
    // string on the next line succeeds and adds nothing.
    ASSERT_EQ(add_predicate_sequence_li_builder(p, "Q", 0, nullptr, "PRIORITY=4", 0, 0), 1);
    ASSERT_EQ(add_predicate_sequence_li_builder(p, "R", 0, nullptr, "", 0, 0), 1);   // nothing

    ASSERT_EQ(p->nb_predicates, 3u);
    EXPECT_EQ(p->predicate_texts, (std::vector<std::string>{"x y", "z", ""}));
    EXPECT_EQ(p->predicate_priorities, (std::vector<int32_t>{0, 4, 4}));
    EXPECT_EQ(std::string(p->predicate_rule_flags), std::string("\1\0\0", 3));
    EXPECT_EQ(std::string(p->predicate_unique_flags), std::string("\0\1\0", 3));
    EXPECT_EQ(p->predicate_args[1], (std::vector<std::string>{"a", " b"}));
    // Three predicates share two texts, because both declarations of P spell the same head.
    EXPECT_EQ(p->nb_predicate_texts, 2u);
    EXPECT_EQ(names_in(p->predicate_text_buffer), (std::vector<std::string>{"P(a,  b)", "Q()"}));
    // "P(a,  b)" has 8 characters and a NUL, so "Q()" starts at 9.
    EXPECT_EQ(p->predicate_text_offsets, (std::vector<uint32_t>{0, 9}));
    EXPECT_EQ(p->symbol_kinds[id_of(p, "P")], LI_SYMBOL_PREDICATE);
    // A predicate symbol is treated as contextual, like a C_CONCEPT.
    EXPECT_EQ(is_contextual_li_builder(p, id_of(p, "P")), 1);
    EXPECT_EQ(is_symbol_li_builder(p, "R"), 0);
}

TEST(LiBuilderEntries, NoBreakScriptsEnableAndExportTokens)
{
    BuilderPtr b = new_builder();
    li_builder *p = b.get();
    // An empty entry is skipped without using up a number, so the generated names start at
    // no_break_0 with "a b".
    add_no_break_li_builder(p, "");
    add_no_break_li_builder(p, "a b");
    add_no_break_li_builder(p, "c");
    EXPECT_EQ(p->no_break_names, (std::vector<std::string>{"no_break_0", "no_break_1"}));
    EXPECT_EQ(p->symbol_kinds[id_of(p, "no_break_1")], LI_SYMBOL_NO_BREAK);

    add_plio_exec_li_builder(p, "s", "/x/s.plc");
    add_plio_exec_li_builder(p, "t", "/x/t.plc");
    // The index maps a script name to its position in program_paths.
    EXPECT_EQ(p->program_index.at("t"), 1u);
    EXPECT_EQ(p->program_paths[1], "/x/t.plc");

    set_concept_enable_output_li_builder(p, "", 1);
    set_concept_enable_output_li_builder(p, "e", 0);   // the value is not kept
    set_concept_enable_output_li_builder(p, "e", 1);
    // nb_enabled counts accepted calls, not distinct names: e is enabled twice, giving 2 here but
    // a single element in the hash. The empty name counts in neither.
    EXPECT_EQ(p->nb_enabled, 2u);
    // The hash is keyed by the alphabet letter of the name, hence the lookup first and the cast to
    // a signed key.
    const uint32_t e = inString_alph_o(p->alphabet, "e", nullptr);
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(e), p->enabled), 1u);
    EXPECT_EQ(nb_elt_hash_long(p->enabled), 1u);

    set_export_token_type_li_builder(p, "", 3);
    set_export_token_type_li_builder(p, "tok", 3);
    EXPECT_EQ(p->nb_export_tokens, 1u);
    EXPECT_EQ(p->export_token_letters[0], inString_alph_o(p->alphabet, "tok", nullptr));
    EXPECT_EQ(p->export_token_types[0], 3u);

    EXPECT_EQ(set_priority_val_li_builder(p, "", 4), 0);
    set_priority_val_li_builder(p, "e", 4);
    EXPECT_EQ(get_priority_val_li_builder(p, "e"), 4);
    // An unknown name reads as priority 0, so a caller cannot tell it from a name whose priority
    // was set to 0.
    EXPECT_EQ(get_priority_val_li_builder(p, "none"), 0);

    EXPECT_EQ(set_tagger_needed_li_builder(p, "word"), 0);
    EXPECT_EQ(p->classifier->flag_tagger, 0);
    // The tag-like token ":NN" switches the tagger flag on in the classifier builder; the plain
    // word before it leaves the flag at 0.
    set_tagger_needed_li_builder(p, ":NN");
    EXPECT_EQ(p->classifier->flag_tagger, 1);
}

TEST(LiBuilderTerms, ActualWordsAndStemmingForms)
{
    BuilderPtr b = new_builder();
    add_concept_li_builder(b.get(), "c", "t", "c:t", LI_CONCEPT_DEFINITION);
    // This concept is known to the classifier builder alone, so the loop below shows that both
    // registries are consulted.
    add_concept_li_classifier_builder(b->classifier, "k");
    for (const char *token : {"c", "k", ":NN", "_w", "_cap", ""})
        EXPECT_EQ(is_actual_word_token_li_builder(b.get(), token), 0) << token;
    // Reserved tokens and concept names are compared whole and with case: "_wx" is not "_w", and
    // "C" is not the concept c.
    for (const char *token : {"word", "_wx", "C"})
        EXPECT_EQ(is_actual_word_token_li_builder(b.get(), token), 1) << token;

    struct Case {
        const char *token;
        int stemming;
        const char *word, *tag;
    };
    // The token is split at its first "@", so "a@b@N" yields the tag "b@N". A tag is accepted when
    // empty or when it is one of N, V and A in either case. An empty word is accepted too.
    const Case cases[] = {
        {"book@n", 1, "book", "n"}, {"book@N", 1, "book", "N"}, {"book@", 1, "book", ""},
        {"book@a", 1, "book", "a"}, {"book@V", 1, "book", "V"}, {"book@X", 0, "book", "X"},
        {"book@NN", 0, "book", "NN"}, {"a@b@N", 0, "a", "b@N"}, {"@N", 1, "", "N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        StringPtr word = new_string(), tag = new_string();
        EXPECT_EQ(is_stemming_word_li_builder(word.get(), tag.get(), c.token, b.get()), c.stemming);
        // Word and tag are filled in even when the answer is 0, as "book@X" shows.
        EXPECT_EQ(text_of(word.get()), c.word);
        EXPECT_EQ(text_of(tag.get()), c.tag);
    }
    // Null outputs are accepted for a token without "@".
    EXPECT_EQ(is_stemming_word_li_builder(nullptr, nullptr, "book", b.get()), 0);
}

TEST(LiBuilderTerms, StemmingConceptNamesAndTheEntryWithoutPackage)
{
    BuilderPtr b = new_builder();
    EnginePtr e(init_li_builder_engine());
    StringPtr name = new_string();
    // The name is always written to the output, but the alphabet is only searched: the result is
    // the letter if the name is already there and LI_BUILDER_NONE if not. A caller that wants the
    // concept must add it.
    EXPECT_EQ(get_new_concept_li_builder(name.get(), "book", 1, 'N', b.get()), LI_BUILDER_NONE);
    EXPECT_EQ(text_of(name.get()), "bookCJS1TAGN");
    EXPECT_EQ(inString_alph_o(b->alphabet, "bookCJS1TAGN", nullptr), LI_BUILDER_NONE);   // not added
    const uint32_t letter = inAddString_alph_o(b->alphabet, "bookCJS1TAGN");
    EXPECT_EQ(get_new_concept_li_builder(name.get(), "book", 1, 'N', b.get()), letter);
    // Tag 0 appends nothing, so the name ends at TAG.
    EXPECT_EQ(get_new_concept_li_builder(name.get(), "book", 0, 0, b.get()), LI_BUILDER_NONE);
    EXPECT_EQ(text_of(name.get()), "bookCJS0TAG");

    // Without a language package the term stays the plain word@TAG, whatever the tag.
    for (const char *tag : {"N", "", "X"}) {
        EXPECT_EQ(update_stemming_entry_li_builder(name.get(), "book", tag, 0, b.get(), e.get()), 0);
        EXPECT_EQ(text_of(name.get()), std::string("book@") + tag);
    }
    EXPECT_TRUE(b->stemming_map.empty());
    // A tag context is present even though no language package was set.
    EXPECT_NE(b->tlp_context, nullptr);
}

TEST(LiBuilderFields, RegistryAndClassifierLinesInMemory)
{
    qv_test::ScratchDir dir;
    const std::string rules = dir.at("project.txt");
    BuilderPtr b = new_builder();
    EnginePtr e(init_li_builder_engine());
    li_builder *p = b.get();
    // Starting from 7 makes it visible that the failed call overwrites the id with
    // LI_BUILDER_NONE.
    uint32_t id = 7;
    EXPECT_EQ(add_field_names_to_li_builder(p, nullptr, &id), 0);
    EXPECT_EQ(id, LI_BUILDER_NONE);
    EXPECT_EQ(add_field_names_to_li_builder(p, "title", &id), 1);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(add_field_names_to_li_builder(p, "body", &id), 1);
    // The return value says whether the name was new; the id is valid either way, so a repeated
    // title still yields 0.
    EXPECT_EQ(add_field_names_to_li_builder(p, "title", &id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(names_in(p->field_names), (std::vector<std::string>{"title", "body"}));
    // "title" takes 5 bytes and a NUL, so "body" starts at 6, and its own 5 bytes bring the length
    // to 11.
    EXPECT_EQ(p->field_offsets, (std::vector<uint32_t>{0, 6}));
    EXPECT_EQ(p->field_names_length, 11u);

    add_field_based_classfiers_li_builder(p, rules.c_str(), "body", "CLASSIFIER:c:x", e.get());
    // The field head was never registered, so this call adds it as field 2.
    add_field_based_classfiers_li_builder(p, rules.c_str(), "head", "CLASSIFIER:c:y", e.get());
    add_field_based_classfiers_li_builder(p, rules.c_str(), "body", "REGEX:c:z+", e.get());
    EXPECT_EQ(p->nb_fields, 3u);
    // Lines are grouped by field in the order they were added: body has the first and third, head
    // only the second.
    ASSERT_EQ(get_nb_field_classifier_lines_li_builder(p, 1), 2u);
    EXPECT_STREQ(get_field_classifier_line_li_builder(p, 1, 1), "REGEX:c:z+");
    EXPECT_STREQ(get_field_classifier_line_li_builder(p, 2, 0), "CLASSIFIER:c:y");
    EXPECT_EQ(get_nb_field_classifier_lines_li_builder(p, 0), 0u);
    EXPECT_EQ(get_field_classifier_line_li_builder(p, 9, 0), nullptr);
    // Nothing is written beside the rule file.
    DIR *listing = opendir(dir.path().c_str());
    // readdir needs a valid handle, so the test stops here if the directory cannot be opened.
    ASSERT_NE(listing, nullptr);
    int entries = 0;
    // A directory lists "." and ".." even when empty, so they are left out of the count.
    while (const dirent *d = readdir(listing))
        entries += std::string(d->d_name) != "." && std::string(d->d_name) != ".." ? 1 : 0;
    closedir(listing);
    EXPECT_EQ(entries, 0);
}

TEST(LiBuilderFields, DefaultAndIgnoredFieldListsKeepFirstSeenOrder)
{
    BuilderPtr b = new_builder();
    StringPtr out = new_string();
    get_default_field_name_li_builder(out.get(), b.get());
    EXPECT_EQ(text_of(out.get()), "");
    add_field_name_default_fields_li_builder(b.get(), "b,a,b");
    // The second call extends the first list: a is already there, the empty item is dropped, and
    // the space in "d " is kept. That leaves four fields.
    add_field_name_default_fields_li_builder(b.get(), "c,a,,d ");
    get_default_field_name_li_builder(out.get(), b.get());
    EXPECT_EQ(text_of(out.get()), "b,a,c,d ");
    EXPECT_EQ(b->nb_default_fields, 4u);
    // Ignored fields form a list of their own and do not mix with the default ones.
    add_field_name_ignore_fields_li_builder(b.get(), "x");
    get_ignore_field_name_li_builder(out.get(), b.get());
    EXPECT_EQ(text_of(out.get()), "x");
}

TEST(LiBuilderPaths, FirstPathOfAConceptHolds)
{
    BuilderPtr b = new_builder();
    li_builder *p = b.get();
    EXPECT_EQ(add_fullpath_li_builder(p, ""), 0);
    EXPECT_EQ(add_fullpath_li_builder(p, "no colon"), 0);
    ASSERT_EQ(add_fullpath_li_builder(p, "x:A/B/C"), 1);
    // The ignored path still returns 1, so the caller gets no sign of it. Its label does not even
    // enter the alphabet, as the check on "D" shows.
    ASSERT_EQ(add_fullpath_li_builder(p, "x:D"), 1);   // ignored
    ASSERT_EQ(add_fullpath_li_builder(p, "y:B"), 1);
    ASSERT_EQ(p->nb_fullpaths, 2u);
    const auto l = [&](const char *s) { return inString_alph_o(p->alphabet, s, nullptr); };
    EXPECT_EQ(p->fullpath_chain, (std::vector<uint32_t>{l("A"), l("B"), l("C"), LI_BUILDER_NONE, l("B"),
                                                         LI_BUILDER_NONE}));
    // Each path ends with LI_BUILDER_NONE in the shared chain. The first takes three letters and
    // that end mark, so the second starts at 4.
    EXPECT_EQ(p->fullpath_starts, (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(p->fullpath_index.at(l("y")), 1u);
    EXPECT_EQ(l("D"), LI_BUILDER_NONE);
    // This form takes letters instead of text, and LI_BUILDER_NONE must close the array. One label
    // and its end mark take the chain from 6 to 8.
    const uint32_t labels[] = {l("C"), LI_BUILDER_NONE};
    ASSERT_EQ(add_fullpath_labels_li_builder(p, labels, inAddString_alph_o(p->alphabet, "z")), 1);
    EXPECT_EQ(p->fullpath_chain_length, 8u);
}

TEST(LiBuilderNot, LiteralsBecomeGeneratedNames)
{
    struct Case {
        const char *line;
        const char *rewritten;
        std::vector<std::string> literals;
    };
    // Only the literal right after NOT is replaced: "b" becomes notjpr0 while "c" stays. Runs of
    // spaces inside the literal shrink to one, as in "big red". A line without NOT keeps its
    // spacing, and an unclosed literal is left as it is and registers nothing.
    const Case cases[] = {
        {"CONCEPT_RULE:x:(OR, \"a\",  \"b\")", "CONCEPT_RULE:x:(OR, \"a\",  \"b\")", {}},
        {"CONCEPT_RULE:x:(NOT, \"big  red\")", "CONCEPT_RULE:x:(NOT, \"notjpr0\")", {"big red"}},
        {"CONCEPT_RULE: x  y :(AND,  \"a\", ( NOT , \"b\" , \"c\"))",
         "CONCEPT_RULE: x  y :(AND, \"a\", (NOT, \"notjpr0\" , \"c\"))", {"b"}},
        {"PREDICATE_RULE:p(a):(NOT,\"u\") (NOT ,\"v\")", "PREDICATE_RULE:p(a):(NOT, \"notjpr0\") (NOT, \"notjpr1\")",
         {"u", "v"}},
        {"CONCEPT_RULE:x:(NOT, \"open", "CONCEPT_RULE:x:(NOT, \"open", {}},
        {"CONCEPT_RULE:x:(NOT,", "CONCEPT_RULE:x:(NOT, ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A new builder for each case restarts the generated names at notjpr0.
        BuilderPtr b = new_builder();
        EnginePtr e(init_li_builder_engine());
        StringPtr out = new_string();
        ASSERT_EQ(parse_for_not_op_line_li_builder(b.get(), out.get(), c.line, e.get()), 1);
        EXPECT_EQ(text_of(out.get()), c.rewritten);
        EXPECT_EQ(b->not_literal_texts, c.literals);
        EXPECT_EQ(b->nb_not_literals, c.literals.size());
        for (size_t i = 0; i < c.literals.size(); i++) {
            const std::string name = "notjpr" + std::to_string(i);
            EXPECT_EQ(b->not_literal_names[i], name);
            // Generated names are registered as internal symbols, which keeps them apart from
            // declared concepts.
            EXPECT_EQ(b->symbol_kinds[id_of(b.get(), name.c_str())], LI_SYMBOL_INTERNAL);
        }
    }
}

TEST(LiBuilderNot, LiteralOfACaseInsensitiveConceptIsCaseInsensitive)
{
    BuilderPtr b = new_builder();
    EnginePtr e(init_li_builder_engine());
    StringPtr out = new_string();
    // The concept must be marked before its line is parsed, since the generated name takes over
    // the setting at that point. Numbering runs on across lines, so y's literal is notjpr1.
    set_cis_match_concept_li_builder(b.get(), "x");
    parse_for_not_op_line_li_builder(b.get(), out.get(), "CONCEPT_RULE:x:(NOT, \"A\")", e.get());
    parse_for_not_op_line_li_builder(b.get(), out.get(), "CONCEPT_RULE:y:(NOT, \"B\")", e.get());
    EXPECT_EQ(is_cis_concept_match_li_builder(b.get(), "notjpr0"), 1);
    EXPECT_EQ(is_cis_concept_match_li_builder(b.get(), "notjpr1"), 0);
}

TEST(LiBuilderTemplates, DeclarationsKeepTheFirstAndParametersAsWritten)
{
    BuilderPtr b = new_builder();
    li_builder *p = b.get();
    EXPECT_EQ(add_concept_template_li_builder(p, "T:{A, B}"), 1);
    EXPECT_EQ(add_concept_template_li_builder(p, "T:{C}"), 0);   // second declaration ignored
    // A template without braces is valid and has no parameters, but one with nothing after the
    // colon, or no colon, is refused.
    EXPECT_EQ(add_concept_template_li_builder(p, "U:plain"), 1);
    EXPECT_EQ(add_concept_template_li_builder(p, "V:{X,Y"), 1);   // no "}": to the end
    EXPECT_EQ(add_concept_template_li_builder(p, "W:"), 0);
    EXPECT_EQ(add_concept_template_li_builder(p, "W"), 0);
    ASSERT_EQ(p->nb_templates, 3u);
    EXPECT_EQ(names_in(p->template_params), (std::vector<std::string>{"A", " B", "X", "Y"}));
    EXPECT_EQ(p->template_nb_params, (std::vector<uint32_t>{2, 0, 2}));
    // These are byte offsets into the parameter buffer. "A" and " B" with their NULs fill 5 bytes,
    // so U and V both point at 5; the parameter count of 0 is what tells U apart.
    EXPECT_EQ(p->template_first_param, (std::vector<uint32_t>{0, 5, 5}));
    EXPECT_EQ(p->template_params_length, 9u);
    EXPECT_EQ(p->template_index.at("V"), 2u);
}

TEST(LiBuilderTemplates, ActivationsCollectPerTemplateInLineOrder)
{
    BuilderPtr b = new_builder();
    EnginePtr e(init_li_builder_engine());
    li_builder *p = b.get();
    // Without braces the activation's own name serves as its parameter, giving "j:j;", while empty
    // braces give an empty list, "k:;". An unclosed brace reads to the end, and the two bad lines
    // add nothing.
    for (const char *line : {"i1:T{X2,Y}", "j:S", "i2:T{Z,W22}", "k:S{}", "bad", "bad:", "o:R{open"})
        add_activate_template_li_builder(p, line, e.get());
    // ";" ends an item of the entry: inside a name it would make up a second activation.
    for (const char *line : {"a;b:T{X,Y}", "c:T{X;Y}", "d;e:S"})
        EXPECT_EQ(add_activate_template_li_builder(p, line, e.get()), 0) << line;
    // There is one entry per template, not per activation: five accepted lines fall on T, S and R.
    ASSERT_EQ(p->nb_activations, 3u);
    EXPECT_EQ(p->activations[p->activation_index.at("T")], "i1:X2,Y;i2:Z,W22;");
    EXPECT_EQ(p->activations[p->activation_index.at("S")], "j:j;k:;");
    EXPECT_EQ(p->activations[p->activation_index.at("R")], "o:open;");
}

TEST(LiBuilderClear, CountersGoAndSymbolsStay)
{
    BuilderPtr b = new_builder();
    li_builder *p = b.get();
    EnginePtr e(init_li_builder_engine());
    initialize_ruleids_builder(p);
    add_concept_li_builder(p, "x", "a", "x:a", LI_CONCEPT_DEFINITION);
    const char *args[] = {"u"};
    add_predicate_sequence_li_builder(p, "p", 1, args, "b", 0, 0);
    add_fullpath_li_builder(p, "x:A");
    uint32_t id = 0;
    add_field_names_to_li_builder(p, "f", &id);
    add_field_name_default_fields_li_builder(p, "f");
    add_activate_template_li_builder(p, "i:T{A}", e.get());
    add_concept_template_li_builder(p, "T:{P}");
    set_concept_enable_output_li_builder(p, "x", 1);
    // The field is moved off its initial value so that the reset is visible.
    p->default_fields_id = 0;
    ASSERT_EQ(clear_li_builder(p), 1);
    EXPECT_EQ(p->nb_concepts, 0u);
    EXPECT_TRUE(p->concept_names.empty());
    EXPECT_EQ(p->nb_predicates, 0u);
    EXPECT_EQ(p->nb_fullpaths, 0u);
    EXPECT_EQ(p->nb_rule_texts, 0u);
    EXPECT_EQ(p->nb_activations, 0u);
    EXPECT_EQ(p->nb_enabled, 0u);
    EXPECT_EQ(nb_elt_hash_long(p->enabled), 0u);
    EXPECT_EQ(p->default_fields_id, LI_BUILDER_NONE);
    EXPECT_EQ(p->nb_default_fields, 0u);
    // Symbols x and p, the predicate text and the template outlive the clear, so their ids stay
    // valid; the entries that were built from them are gone.
    EXPECT_EQ(p->nb_symbols, 2u);
    EXPECT_EQ(p->nb_predicate_texts, 1u);
    EXPECT_EQ(p->nb_templates, 1u);
    // Reused lists start again: a path and a field added after the clear are the first.
    ASSERT_EQ(add_fullpath_li_builder(p, "x:B"), 1);
    // The earlier path of x must be forgotten too. If its index entry had stayed, this one would
    // be ignored as a second path and no start would be recorded.
    EXPECT_EQ(p->fullpath_starts, (std::vector<uint32_t>{0}));
    EXPECT_EQ(add_field_names_to_li_builder(p, "g", &id), 1);
    EXPECT_EQ(id, 0u);
}

TEST(LiBuilderResources, AlphabetReplacedInBothBuilders)
{
    BuilderPtr b = new_builder();
    li_builder *second = init_li_builder();
    // The replacement is borrowed from a second builder, which is released below; the first
    // builder must hold its own use for the alphabet to survive that.
    alph_o *replacement = second->alphabet;
    ASSERT_EQ(set_alph_o_li_builder(b.get(), replacement), 1);
    EXPECT_EQ(b->alphabet, replacement);
    EXPECT_EQ(b->classifier->labels, replacement);
    rm_li_builder(second, 0);   // the first builder keeps its uses
    EXPECT_EQ(register_symbol_li_builder(b.get(), "n", LI_SYMBOL_CONCEPT), 0u);
    // The name is looked up through the new alphabet, which shows that registration writes there
    // after the exchange.
    EXPECT_EQ(letter_text(b.get(), b->symbol_letters[0]), "n");
    EXPECT_EQ(set_alph_o_li_builder(nullptr, replacement), 0);
    // Resources that failed to load are not installed.
    EXPECT_EQ(set_alph_o_li_builder(b.get(), nullptr), 0);
    // A refused null leaves the installed alphabet in place.
    EXPECT_EQ(b->alphabet, replacement);
    EXPECT_EQ(set_tlp_li_builder(b.get(), nullptr), 0);
    EXPECT_EQ(set_synonym_list_li_builder(b.get(), nullptr), 0);
    EXPECT_EQ(set_concepts_li_builder(b.get(), nullptr), 0);
}

TEST(LiBuilderEngine, ExtendedFieldIdsMapPerSetAndRefuseNone)
{
    EnginePtr e(init_li_builder_engine());
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->rule, nullptr);
    // The engine creates its rule and its triggers up front, so none of them is null before first
    // use.
    for (li_trigger *t : e->triggers)
        EXPECT_NE(t, nullptr);
    eli *one = init_eli();
    eli *two = init_eli();
    // The mapping is keyed by the set together with the field id: 3 leads to 8 in the first set
    // only, and the same id in the other set has no mapping.
    ASSERT_EQ(set_mapped_eli_field_id_li_builder_engine(e.get(), one, 3, 8), 1);
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e.get(), one, 3), 8u);
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e.get(), two, 3), LI_BUILDER_NONE);
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e.get(), one, 4), LI_BUILDER_NONE);
    {
        qv_test::ErrorRecorder errors;
        // The result equals that of an unmapped field, so only the recorded message shows that the
        // field id itself was invalid.
        EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e.get(), one, LI_BUILDER_NONE), LI_BUILDER_NONE);
        EXPECT_TRUE(errors.any_contains("Invalid field id in li trigger translation"));
        EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_builder_engine"));
    }
    rm_eli(one, 0);
    rm_eli(two, 0);
}
