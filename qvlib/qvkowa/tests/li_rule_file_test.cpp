/*
 * Checks how rule text becomes tables in a li_builder, working upward from comment stripping to
 * line parsers, single lines, whole streams and project files. The Rules fixture owns a fresh
 * builder and engine and feeds them text through a real FILE, after which the tests look directly
 * at the builder's tables and symbols. Messages go to one global list, which the fixture clears
 * when it is constructed, so the order in which fixtures are created matters. For project files
 * the configuration section has to be read before the rules, from the same stream. Malformed lines
 * are expected to add nothing, and the stream read still returns 1.
 */
#include "qvkowa/li_build/li_rule_file.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

// The four deleters let unique_ptr hand each object back to the library function that pairs with
// its init call. Plain delete would bypass those functions.
struct RmBuilder {
    void operator()(li_builder *b) const { rm_li_builder(b, 0); }
};
struct RmEngine {
    void operator()(li_builder_engine *e) const { rm_li_builder_engine(e, 0); }
};
struct FreeString {
    void operator()(d_string *s) const { free_d_string(s); }
};
struct RmStrings {
    void operator()(d_strings *s) const { rm_d_strings(s, 0); }
};
using BuilderPtr = std::unique_ptr<li_builder, RmBuilder>;
using EnginePtr = std::unique_ptr<li_builder_engine, RmEngine>;
using StringPtr = std::unique_ptr<d_string, FreeString>;
using StringsPtr = std::unique_ptr<d_strings, RmStrings>;

// The 16 is no limit on the text: several cases store longer results in these strings, such as the
// 23 characters left of the first CONCEPT_RULE comment case.
StringPtr new_string() { return StringPtr(init_d_string(16)); }
// Copies up to the first NUL, so the result can be compared by content and no longer depends on
// the d_string's buffer.
std::string text_of(const d_string *s) { return get_buff_d_string(s); }

// Every message a builder reports while reading; reading rules reports none.
std::vector<std::string> g_messages;
// A plain function has no object to write to, hence the global list. Whatever it holds belongs to
// the Rules constructed last, since the constructor empties it.
void record_message(const char *text) { g_messages.emplace_back(text); }

// A builder and engine that read rule text through a real stream.
struct Rules {
    BuilderPtr builder{init_li_builder()};
    EnginePtr engine{init_li_builder_engine()};
    // Must stay declared after builder, because members are initialised in declaration order and
    // this one reads builder.get(). It is a borrowed pointer for shorter test code; builder
    // remains the owner.
    li_builder *b = builder.get();

    // Clearing here gives each test case its own message list. It also means that constructing a
    // second Rules wipes what the first one reported, so a helper that builds one has to run
    // before the read being checked.
    Rules()
    {
        EXPECT_NE(b, nullptr);
        g_messages.clear();
        b->message = record_message;
    }
    // Expects 1 for the malformed texts too: the result tells whether the stream was read, not
    // whether a rule was added. The ASSERT leaves only this helper on failure, and the calling
    // test goes on.
    void read(const std::string &text)
    {
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        // The length comes from the string and tmpfile opens in binary mode, so "\r\n" and a
        // missing last newline reach the reader exactly as the test wrote them.
        fwrite(text.data(), 1, text.size(), f);
        // Without this the reader would start at the end of what was just written. C also requires
        // a repositioning or flush between writing and reading on one stream.
        rewind(f);
        EXPECT_EQ(read_rules_li_builder(f, "project.rules", b, engine.get()), 1);
        fclose(f);
    }
    // A project file: its configuration section, then its rules.
    void read_project(const std::string &relative)
    {
        const std::string path = qv_test::source_path("qvlib/qvkowa/tests/data/projects/" + relative);
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        // Both readers share the stream, and the rule reader carries on where the settings ended.
        // Swapping the two calls would hand the settings to the rule reader.
        EXPECT_EQ(read_config_li_builder(f, b, engine.get()), 1);
        EXPECT_EQ(read_rules_li_builder(f, path.c_str(), b, engine.get()), 1);
        fclose(f);
    }
    uint32_t classifier_concept(const char *name) const
    {
        return get_concept_id_from_name_li_classifier_builder(b->classifier, name);
    }
    uint32_t field(const char *name) const
    {
        // Uses find because operator[] would add the name it is asked about and so change the
        // table under test. An unknown name gives LI_BUILDER_NONE.
        auto it = b->field_ids.find(name);
        return it == b->field_ids.end() ? LI_BUILDER_NONE : it->second;
    }
    std::vector<std::string> field_lines(const char *name) const
    {
        // Lines are gathered in index order and copied, so comparing with an expected vector
        // checks the number, the content and the order at once.
        std::vector<std::string> lines;
        const uint32_t id = field(name);
        for (uint32_t i = 0; i < get_nb_field_classifier_lines_li_builder(b, id); i++)
            lines.emplace_back(get_field_classifier_line_li_builder(b, id, i));
        return lines;
    }
};

// ---------------------------------------------------------------- comments

TEST(LiRuleFileComments, QuotesProtectOnlyInRuleLinesAndEscapesGivePlainHash)
{
    struct Case {
        const char *line;
        const char *stripped;
    };
    // Take CONCEPT_RULE:X:"a\"#b" #c. The first quote opens, the escaped one does not close, so
    // the "#" before b stays; the next quote closes, and the "#" before c starts the comment. The
    // blank before it is kept. In \#x the backslash is the first character and is not examined as
    // an escape, so the "#" ends the line and a lone backslash remains.
    const Case cases[] = {
        {"", ""},
        {"# a whole comment", ""},
        {"CONCEPT:X:a b # comment", "CONCEPT:X:a b "},
        // Quote-aware lines keep a quoted "#"; the others end at it.
        {"CONCEPT_RULE:X:\"a#b\" c # rest", "CONCEPT_RULE:X:\"a#b\" c "},
        {"PREDICATE_RULE:P(a):\"#\" _c{a}#x", "PREDICATE_RULE:P(a):\"#\" _c{a}"},
        {"PREDICATE_RULE_UNIQ:P(a):\"x#y\"", "PREDICATE_RULE_UNIQ:P(a):\"x#y\""},
        {"REMOVE_ITEM:X:\"#\"", "REMOVE_ITEM:X:\"#\""},
        {"CONCEPT:X:\"a#b\"", "CONCEPT:X:\"a"},
        {"SEQUENCE:P(a):\"a#b\"", "SEQUENCE:P(a):\"a"},
        // Only the colon forms are quote-aware: an options block makes a plain line.
        {"REMOVE_ITEM[export=text]:X:\"a#b\"", "REMOVE_ITEM[export=text]:X:\"a"},
        {"CONCEPT_RULE[export=text]:X:\"a#b\"", "CONCEPT_RULE[export=text]:X:\"a"},
        // An escaped quote neither opens nor closes a quoted part.
        {"CONCEPT_RULE:X:\"a\\\"#b\" #c", "CONCEPT_RULE:X:\"a\\\"#b\" "},
        {"CONCEPT_RULE:X:\\\"a#b", "CONCEPT_RULE:X:\\\"a"},
        // "\#" is a plain "#" anywhere after the first character, in quotes or not.
        {"CONCEPT:X:a\\#b", "CONCEPT:X:a#b"},
        {"CONCEPT_RULE:X:\"a\\#b\"", "CONCEPT_RULE:X:\"a#b\""},
        {"CONCEPT:X:\\#\\#", "CONCEPT:X:##"},
        {"\\#x", "\\"},
        // Examining starts after the first character (after the colon in rule lines).
        {"CONCEPT_RULE:#x", "CONCEPT_RULE:"},
        {"X#", "X"},
        {"C_CONCEPT:X:a\\", "C_CONCEPT:X:a\\"},
    };
    StringPtr out = new_string();
    for (const Case &c : cases) {
        // The old text shows that the result replaces the content. With an empty buffer, the cases
        // that expect "" would pass even if the function wrote nothing.
        strcpy_d_string(out.get(), "stale");
        EXPECT_EQ(update_rule_comments_li_builder(out.get(), c.line), 1) << c.line;
        EXPECT_EQ(text_of(out.get()), c.stripped) << c.line;
    }
}

// ---------------------------------------------------------------- line parsers

TEST(LiRuleFileParsers, ConceptLineFields)
{
    struct Case {
        const char *line;
        int ok;
        const char *name, *options, *text;
    };
    // The options output runs from the "[" or, without a block, from the name to the end of the
    // line. For CONCEPT_RULE[export=text]:X:PRIORITY=5:t it is [export=text]:X:PRIORITY=5:t, while
    // the name is X and the cursor ends at t. The priority is thus skipped in the text but still
    // readable in the options. With PRIORITY=5 and nothing behind it, the text is empty and the
    // line still parses.
    const Case cases[] = {
        {"CONCEPT:X:a b", 1, "X", "X:a b", "a b"},
        {"CONCEPT:X:", 1, "X", "X:", ""},
        {"C_CONCEPT[export=text]:X:t:u", 1, "X", "[export=text]:X:t:u", "t:u"},
        {"CONCEPT_RULE:X:PRIORITY=5:t", 1, "X", "X:PRIORITY=5:t", "t"},
        {"CONCEPT_RULE[export=text]:X:PRIORITY=5:t", 1, "X", "[export=text]:X:PRIORITY=5:t", "t"},
        {"CONCEPT_RULE:X:PRIORITY=5", 1, "X", "X:PRIORITY=5", ""},
        // The character after the block's "]" is skipped whatever it is.
        {"REMOVE_ITEM[a]bX:t", 1, "X", "[a]bX:t", "t"},
        {"C_CONCEPT", 0, "", "", ""},
        {"C_CONCEPT[export=text", 0, "", "", ""},
        {"C_CONCEPT[export=text]", 0, "", "", ""},
        {"CONCEPT:X", 0, "", "", ""},
        {"C_CONCEPT[export=text]:X", 0, "", "", ""},
    };
    StringPtr name = new_string(), options = new_string();
    for (const Case &c : cases) {
        // The cursor is both input and output: it enters at the start of the line and, on success,
        // leaves at the text after the name and any priority.
        const char *cursor = c.line;
        ASSERT_EQ(parse_concept_li(name.get(), &cursor, options.get()), c.ok) << c.line;
        if (c.ok == 0) {
            // Compares addresses, not characters: a line that fails must leave the cursor exactly
            // where it was, so a caller can still try the line another way. The name and options
            // are not checked after a failure.
            EXPECT_EQ(cursor, c.line) << c.line;
            continue;
        }
        EXPECT_EQ(text_of(name.get()), c.name) << c.line;
        EXPECT_EQ(text_of(options.get()), c.options) << c.line;
        EXPECT_STREQ(cursor, c.text) << c.line;
    }
}

TEST(LiRuleFileParsers, PredicateLineFieldsKeepBlanksAndEmptyArguments)
{
    struct Case {
        const char *rest;   // after the prefix
        int ok;
        const char *name;
        std::vector<std::string> args;
        const char *text;
    };
    // Commas alone decide the number of arguments: "a,,b" gives three with an empty middle one and
    // "a," gives two, but "()" gives none instead of one empty argument. Blanks belong to the
    // argument. A colon before the parenthesis, a missing ")" or a missing colon after it rejects
    // the line.
    const Case cases[] = {
        {"P(a, b):TEXT", 1, "P", {"a", " b"}, "TEXT"},
        {"P(a,,b):T", 1, "P", {"a", "", "b"}, "T"},
        {"P( a ):T", 1, "P", {" a "}, "T"},
        {"P():T", 1, "P", {}, "T"},
        {"P(a,):T", 1, "P", {"a", ""}, "T"},
        // The priority prefix stays for the builder, which reads it.
        {"P(a):PRIORITY=3:T", 1, "P", {"a"}, "PRIORITY=3:T"},
        {"P(a,b)TEXT", 0, "", {}, ""},
        {"P(a,b)", 0, "", {}, ""},
        {"P:x(a):T", 0, "", {}, ""},
        {"P", 0, "", {}, ""},
        {"P(a", 0, "", {}, ""},
        {"P(a,b", 0, "", {}, ""},
    };
    StringPtr name = new_string();
    // One list serves all cases, so arguments left from an earlier line would show up. "P():T"
    // comes after a line with one argument and must bring the list back to zero.
    StringsPtr args(init_d_strings(16));
    for (const Case &c : cases) {
        const char *cursor = c.rest;
        // No case has 99 arguments, so the comparison below fails if the parser leaves the count
        // unwritten.
        uint32_t nb_args = 99;
        ASSERT_EQ(parse_predicate_sequence_li(name.get(), &nb_args, args.get(), &cursor), c.ok) << c.rest;
        if (c.ok == 0) {
            EXPECT_EQ(cursor, c.rest) << c.rest;
            continue;
        }
        EXPECT_EQ(text_of(name.get()), c.name) << c.rest;
        ASSERT_EQ(nb_args, c.args.size()) << c.rest;
        // The count given back and the size of the list are separate outputs and have to agree.
        // Both are asserted before the loop, which indexes the list and the expected arguments
        // with them.
        ASSERT_EQ(get_nb_strings_d_strings(args.get()), c.args.size()) << c.rest;
        for (uint32_t i = 0; i < nb_args; i++)
            EXPECT_STREQ(get_at_d_strings(nullptr, args.get(), i), c.args[i].c_str()) << c.rest << " " << i;
        EXPECT_STREQ(cursor, c.text) << c.rest;
    }
}

TEST(LiRuleFileParsers, FieldFormOnlyWithEveryPart)
{
    struct Case {
        const char *line;
        int ok;
        const char *field, *rest;
    };
    // The field part is cut out and the rest joined again: REGEX:C:[export=text]:_body:a+ gives
    // body and REGEX:C:[export=text]:a+. Only the first colon after the field name ends it, so the
    // text w:x keeps its own colon. An empty concept, field or text, a blank or tab in the field
    // name, an option block that is unclosed or starts with other=, and a different line prefix
    // are all refused.
    const Case cases[] = {
        {"CLASSIFIER:C:_title:word", 1, "title", "CLASSIFIER:C:word"},
        {"REGEX:C:[export=text]:_body:a+", 1, "body", "REGEX:C:[export=text]:a+"},
        {"CLASSIFIER:C:[coref=x]:_f:w:x", 1, "f", "CLASSIFIER:C:[coref=x]:w:x"},
        {"CLASSIFIER:C:_:w", 0, "", ""},
        {"CLASSIFIER:C:_a b:w", 0, "", ""},
        {"CLASSIFIER:C:_a\tb:w", 0, "", ""},
        {"CLASSIFIER:C:word", 0, "", ""},
        {"CLASSIFIER:C:_f:", 0, "", ""},
        {"CLASSIFIER:C:_f", 0, "", ""},
        {"CLASSIFIER::_f:w", 0, "", ""},
        {"CLASSIFIER:C:[other=x]:_f:w", 0, "", ""},
        {"CLASSIFIER:C:[export=text:_f:w", 0, "", ""},
        {"SEQUENCE:C:_f:w", 0, "", ""},
    };
    StringPtr field = new_string(), rest = new_string();
    for (const Case &c : cases) {
        ASSERT_EQ(parse_fieldname_line_li_builder(field.get(), rest.get(), c.line), c.ok) << c.line;
        // Outputs are compared only on success; this test promises nothing about their content
        // after a refused line.
        if (c.ok == 1) {
            EXPECT_EQ(text_of(field.get()), c.field) << c.line;
            EXPECT_EQ(text_of(rest.get()), c.rest) << c.line;
        }
    }
}

// ---------------------------------------------------------------- line kinds

std::vector<std::string> files_in(const std::string &path)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which differs from the one-file list the
    // caller expects, so that failure does not go unnoticed.
    if (DIR *d = opendir(path.c_str()); d != nullptr) {
        // Names starting with a dot are skipped, which drops "." and ".." but also hidden files.
        // The order is that of readdir, unsorted, so comparing a result of several names would
        // need a sort first.
        for (dirent *e; (e = readdir(d)) != nullptr;)
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// What a builder holds after reading: the size of each table a rule line can fill.
using Counts = std::map<std::string, size_t>;
Counts counts(const Rules &r)
{
    const li_builder *b = r.b;
    const li_classifier_builder *c = b->classifier;
    // Classifier lines are stored in one list per field, so the total needs a sum over the fields;
    // "fields" counts the fields themselves.
    size_t field_lines = 0;
    for (const auto &lines : b->field_classifier_lines)
        field_lines += lines.size();
    // The names are the keys that the expected tables use, so a new table has to be added here
    // before a case can mention it. "exported" counts the symbols whose flag is 1, not the length
    // of the flag list.
    return {{"concepts", b->nb_concepts},
            {"predicates", b->nb_predicates},
            {"no_breaks", b->nb_no_breaks},
            {"programs", b->nb_programs},
            {"export_tokens", b->nb_export_tokens},
            {"fullpaths", b->nb_fullpaths},
            {"templates", b->nb_templates},
            {"activations", b->nb_activations},
            {"not_literals", b->nb_not_literals},
            {"enabled", b->nb_enabled},
            {"fields", b->nb_fields},
            {"field_lines", field_lines},
            {"exported", static_cast<size_t>(std::count(b->symbol_exports.begin(), b->symbol_exports.end(), 1u))},
            {"classifier_concepts", c->concept_names.size()},
            {"regex_patterns", c->regex.patterns.size()},
            {"priorities", c->priorities_by_name.size()},
            {"cis", c->cis_labels.size()}};
}

// The counts of an empty builder with some of them changed.
Counts counts_with(const Counts &changed)
{
    // The baseline is measured on a fresh builder, so tables that do not start empty need no
    // special treatment. Constructing it clears g_messages, so call this function before the read
    // whose messages are to be checked.
    Rules empty;
    Counts all = counts(empty);
    for (const auto &[key, value] : changed) {
        // The assignment below would quietly insert a misspelt key. The value it sets is the final
        // count, not an amount added to the baseline.
        EXPECT_EQ(all.count(key), 1u) << key;
        all[key] = value;
    }
    return all;
}

TEST(LiRuleFileKinds, EachLineBecomesItsBuilderCall)
{
    struct Case {
        const char *line;
        std::function<void(const Rules &)> check;
    };
    const Case cases[] = {
        {"RULE:CONCEPT:X:y", [](const Rules &r) { EXPECT_EQ(r.b->nb_concepts, 0u); }},
        {"CONCEPT_RULE:X:\"a#b\" c#d", [](const Rules &r) {
             // An ASSERT in a lambda returns from the lambda alone, which is enough to keep the
             // indexing below from running on an empty table.
             ASSERT_EQ(r.b->nb_concepts, 1u);
             // Comments are stripped before the line is parsed: the quoted "#" survives, and "#d"
             // is gone from the stored text.
             EXPECT_EQ(r.b->concept_rule_texts[0], "\"a#b\" c");
             EXPECT_EQ(r.b->concept_entry_kinds[0], LI_ENTRY_RULE);
         }},
        {"CONCEPT:X:\"a#b\"", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_concepts, 1u);
             EXPECT_EQ(r.b->concept_definitions[0], "\"a");
             EXPECT_EQ(r.b->concept_entry_kinds[0], LI_ENTRY_DEFINITION);
             EXPECT_EQ(r.b->concept_contextual[0], 0);
         }},
        {"CONCEPT:X:a\\#b", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_concepts, 1u);
             EXPECT_EQ(r.b->concept_definitions[0], "a#b");
         }},
        {"C_CONCEPT[export=text]:X:t", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_concepts, 1u);
             // The option block and the C_ prefix act separately: the first sets the export flag
             // of the symbol X, the second marks the entry as contextual. The next case has the
             // prefix without the block and is not exported.
             EXPECT_EQ(do_export_concept_li_builder(r.b, "X"), 1);
             EXPECT_EQ(r.b->concept_contextual[0], 1);
             EXPECT_EQ(r.b->concept_definitions[0], "t");
         }},
        {"C_CONCEPT:X:PRIORITY=12:t", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_concepts, 1u);
             EXPECT_EQ(do_export_concept_li_builder(r.b, "X"), 0);
             // From PRIORITY=12:t the number goes to the priority table and only t remains as the
             // definition.
             EXPECT_EQ(r.b->concept_definitions[0], "t");
             EXPECT_EQ(r.b->concept_priorities[0], 12);
         }},
        {"CONCEPT[export=text]:X:t", [](const Rules &r) {
             // An option block is accepted after C_CONCEPT but not after CONCEPT, so the line is
             // of no known kind and not even the name X becomes a symbol.
             EXPECT_EQ(r.b->nb_concepts, 0u);
             EXPECT_EQ(is_symbol_li_builder(r.b, "X"), 0);
         }},
        {"REMOVE_ITEM:X:t", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_concepts, 1u);
             EXPECT_EQ(r.b->concept_entry_kinds[0], LI_ENTRY_REMOVE);
             // The stored text is rebuilt, with the keyword in front and the name in quotes,
             // instead of being the bare text after the name.
             EXPECT_EQ(r.b->concept_rule_texts[0], "REMOVE_ITEM \"X\" t");
         }},
        {"SEQUENCE:P(a, b):TEXT", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_predicates, 1u);
             EXPECT_EQ(r.b->predicate_names[0], "P");
             EXPECT_EQ(r.b->predicate_args[0], (std::vector<std::string>{"a", " b"}));
             EXPECT_EQ(r.b->predicate_texts[0], "TEXT");
             // Flags are bytes of value 0 or 1, one per predicate, not the digits '0' and '1'.
             // std::string(1, 0) is one NUL character, whereas "" would have length zero and not
             // match.
             EXPECT_EQ(r.b->predicate_rule_flags, std::string(1, 0));
             EXPECT_EQ(r.b->predicate_unique_flags, std::string(1, 0));
         }},
        {"SEQUENCE:P(a,b)TEXT", [](const Rules &r) { EXPECT_EQ(r.b->nb_predicates, 0u); }},
        {"PREDICATE_RULE:P(a):PRIORITY=3:T", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_predicates, 1u);
             // The parser leaves PRIORITY=3: in the text it returns; it is taken off on the way
             // into the table, which holds T and 3 apart.
             EXPECT_EQ(r.b->predicate_texts[0], "T");
             EXPECT_EQ(r.b->predicate_priorities[0], 3);
             EXPECT_EQ(r.b->predicate_rule_flags, std::string(1, 1));
             EXPECT_EQ(r.b->predicate_unique_flags, std::string(1, 0));
         }},
        {"SEQUENCE_UNIQ:P(a):T", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_predicates, 1u);
             EXPECT_EQ(r.b->predicate_rule_flags, std::string(1, 0));
             EXPECT_EQ(r.b->predicate_unique_flags, std::string(1, 1));
         }},
        {"PREDICATE_RULE_UNIQ:P(a):\"#\" T", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_predicates, 1u);
             EXPECT_EQ(r.b->predicate_texts[0], "\"#\" T");
             // The rule and unique flags are independent, and the four prefixes cover the
             // combinations: SEQUENCE 0 and 0, PREDICATE_RULE 1 and 0, SEQUENCE_UNIQ 0 and 1,
             // PREDICATE_RULE_UNIQ 1 and 1.
             EXPECT_EQ(r.b->predicate_rule_flags, std::string(1, 1));
             EXPECT_EQ(r.b->predicate_unique_flags, std::string(1, 1));
         }},
        // The literal is recorded after blank runs shrink; the rule names the generated concept.
        {"CONCEPT_RULE:X  Y:_c{a}   (NOT,  \"b  c\") \"d\"", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_not_literals, 1u);
             // Blank runs shrink inside the quotes as well, so "b  c" is recorded as "b c". The
             // concept name is left alone and keeps both blanks of "X  Y".
             EXPECT_EQ(r.b->not_literal_texts[0], "b c");
             ASSERT_EQ(r.b->nb_concepts, 1u);
             EXPECT_EQ(r.b->concept_names[0], "X  Y");
             EXPECT_EQ(r.b->concept_rule_texts[0], "_c{a} (NOT, \"notjpr0\") \"d\"");
         }},
        {"PREDICATE_RULE:P(a):_c{a} ( NOT , \"x\")", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_not_literals, 1u);
             EXPECT_EQ(r.b->not_literal_texts[0], "x");
             ASSERT_EQ(r.b->nb_predicates, 1u);
             // The group is written back in one fixed form, (NOT, "..."), whatever blanks
             // surrounded NOT and the comma. The name ends in 0 here and in the case before
             // because each is the first literal of its own builder.
             EXPECT_EQ(r.b->predicate_texts[0], "_c{a} (NOT, \"notjpr0\")");
         }},
        // Definitions and sequences keep NOT groups as written.
        {"CONCEPT:X:(NOT, \"b\")", [](const Rules &r) {
             EXPECT_EQ(r.b->nb_not_literals, 0u);
             ASSERT_EQ(r.b->nb_concepts, 1u);
             EXPECT_EQ(r.b->concept_definitions[0], "(NOT, \"b\")");
         }},
        {"NO_BREAK:New York:x", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_no_breaks, 1u);
             // Everything after the prefix is the text; a further colon does not split it.
             EXPECT_EQ(r.b->no_break_texts[0], "New York:x");
         }},
        {"PLIO_EXEC:P", [](const Rules &r) { EXPECT_EQ(r.b->nb_programs, 0u); }},
        {"PLIO_EXEC:P:dir/p.plo", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_programs, 1u);
             EXPECT_EQ(r.b->program_names[0], "P");
             EXPECT_EQ(r.b->program_paths[0], "dir/p.plo");
         }},
        {"PRIORITY:X:7", [](const Rules &r) { EXPECT_EQ(get_priority_val_li_builder(r.b, "X"), 7); }},
        {"PRIORITY:X:-2", [](const Rules &r) { EXPECT_EQ(get_priority_val_li_builder(r.b, "X"), -2); }},
        // A comment after the number leaves blanks behind it; the number still counts.
        {"PRIORITY:X:7 # high", [](const Rules &r) { EXPECT_EQ(get_priority_val_li_builder(r.b, "X"), 7); }},
        {"PRIORITY:X:\t8\t", [](const Rules &r) { EXPECT_EQ(get_priority_val_li_builder(r.b, "X"), 8); }},
        {"EXPORT_TOKEN_TYPE:3 :X", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_export_tokens, 1u);
             EXPECT_EQ(r.b->export_token_types[0], 3u);
         }},
        {"ENABLE:X", [](const Rules &r) { EXPECT_EQ(r.b->nb_enabled, 1u); }},
        {"CASE_INSENSITIVE_MATCH:X", [](const Rules &r) { EXPECT_EQ(is_cis_concept_match_li_builder(r.b, "X"), 1); }},
        {"EXPORT_TOKEN_TYPE:3:X", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_export_tokens, 1u);
             EXPECT_EQ(r.b->export_token_types[0], 3u);
             // The expected letter is looked up by name after the read, so the case does not
             // depend on how letters are numbered.
             EXPECT_EQ(r.b->export_token_letters[0], get_letter_li_builder(r.b, "X"));
         }},
        {"FULLPATH:X:a/b", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_fullpaths, 1u);
             EXPECT_EQ(r.b->fullpath_chain.size(), 3u);
         }},
        {"CONCEPT_TEMPLATE:T:{A,B}", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_templates, 1u);
             EXPECT_EQ(r.b->template_nb_params[0], 2u);
         }},
        {"ACTIVATE:I:T{x,y}", [](const Rules &r) {
             ASSERT_EQ(r.b->nb_activations, 1u);
             // An activation is kept as its name, a colon, the arguments joined by commas and a
             // closing semicolon.
             EXPECT_EQ(r.b->activations[0], "I:x,y;");
         }},
        {"CLASSIFIER:C:word", [](const Rules &r) {
             EXPECT_NE(r.classifier_concept("C"), LI_CLASSIFIER_BUILDER_NONE);
             EXPECT_EQ(r.b->nb_fields, 0u);
         }},
        {"REGEX:C:a+", [](const Rules &r) {
             EXPECT_NE(r.classifier_concept("C"), LI_CLASSIFIER_BUILDER_NONE);
             EXPECT_EQ(r.b->classifier->regex.patterns.size(), 1u);
         }},
        {"CLASSIFIER:C:_title:word", [](const Rules &r) {
             EXPECT_EQ(r.field_lines("title"), (std::vector<std::string>{"CLASSIFIER:C:word"}));
             // A line with a field is only stored, without its _title: part. It does not reach the
             // classifier, so C is unknown there, unlike in the plain CLASSIFIER case above.
             EXPECT_EQ(r.classifier_concept("C"), LI_CLASSIFIER_BUILDER_NONE);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A new fixture per line keeps the counts at zero or one, lets the checks use index 0 and
        // empties the message list.
        Rules r;
        r.read(std::string(c.line) + "\n");
        c.check(r);
        EXPECT_TRUE(g_messages.empty());
    }
}

TEST(LiRuleFileKinds, LinesOfNoKindOrThatDoNotParseLeaveNoTrace)
{
    const Counts before = counts_with({});
    // The lines fail for different reasons: unknown or lower-case keywords, a leading blank,
    // missing parts, or numbers that do not fit. PRIORITY:X:12 3 is refused because something
    // other than blanks follows the number, and 99999999999 because it exceeds 32 bits. A token
    // type may not be negative, although a priority may.
    const char *const lines[] = {
        "UNKNOWN:X:y",
        "concept:X:y",
        " CONCEPT:X:y",
        "#CONCEPT:X:y",
        "CONCEPT[export=text]:X:y",
        "CONCEPT:X",
        "C_CONCEPT[export=text",
        "C_CONCEPT]X:y",
        "CONCEPT_RULE",
        "REMOVE_ITEM[x]",
        "SEQUENCE:P(a,b)TEXT",
        "SEQUENCE:P",
        "PREDICATE_RULE:P(a",
        "SEQUENCE_UNIQ:P:(a):T",
        "PLIO_EXEC:P",
        "PRIORITY:X",
        "PRIORITY:X:",
        "PRIORITY:X:12abc",
        "PRIORITY:X:12 3",
        "PRIORITY:X: ",
        "PRIORITY:X:99999999999",
        "EXPORT_TOKEN_TYPE:X",
        "EXPORT_TOKEN_TYPE:x:X",
        "EXPORT_TOKEN_TYPE:-1:X",
        "CLASSIFIER:C",
        "REGEX:C:",
        "FULLPATH:X",
        "CONCEPT_TEMPLATE:T",
        "ACTIVATE:I",
        "ENABLE:",
        "CASE_INSENSITIVE_MATCH:",
        // An empty name would take the trigger alphabet's letter 0, an operation code.
        "CONCEPT::x",
        "C_CONCEPT[export=text]::x",
        "CONCEPT_RULE::x",
        "REMOVE_ITEM::x",
        "SEQUENCE:(a):x",
        "PREDICATE_RULE_UNIQ:(a):x",
        "EXPORT_TOKEN_TYPE:3:",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        Rules r;
        r.read(std::string(line) + "\n");
        EXPECT_EQ(counts(r), before);
        EXPECT_TRUE(g_messages.empty());
        // The stream read returned 1 for the same text, so only this direct call shows that the
        // line was refused. It comes after the counts, which therefore describe the stream read
        // alone.
        EXPECT_EQ(read_rule_line_li_builder(line, nullptr, r.b, r.engine.get()), 0);
    }
}

TEST(LiRuleFileKinds, UnclosedNotLiteralKeepsTheRuleAsWritten)
{
    Rules r;
    // The quote before b is never closed, so there is no complete group to replace. The rule is
    // still added, with its text unchanged and no literal recorded.
    r.read("CONCEPT_RULE:X:_c{a} (NOT, \"b c)\n");
    EXPECT_EQ(r.b->nb_not_literals, 0u);
    ASSERT_EQ(r.b->nb_concepts, 1u);
    EXPECT_EQ(r.b->concept_rule_texts[0], "_c{a} (NOT, \"b c)");
}

// ---------------------------------------------------------------- files

TEST(LiRuleFileRead, LinesInFileOrderWhateverTheirEndsAndLengths)
{
    Rules r;
    const std::string long_text(100000, 'w');
    // Mixes "\r\n", "\n", empty lines and a comment line, then a line of 100010 characters and a
    // last one without a newline. The long line has to arrive in one piece; if it were split, its
    // definition would come back shorter.
    r.read("CONCEPT:a:1\r\n\r\n# skipped\nCONCEPT:b:2\r\n\nSEQUENCE:p(x):3\nCONCEPT:c:" + long_text +
           "\nCONCEPT:d:last");
    ASSERT_EQ(r.b->nb_concepts, 4u);
    EXPECT_EQ(r.b->concept_names, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The carriage return before the newline is not part of the definition: the result is "1", not
    // "1\r".
    EXPECT_EQ(r.b->concept_definitions[0], "1");
    EXPECT_EQ(r.b->concept_definitions[1], "2");
    EXPECT_EQ(r.b->concept_definitions[2], long_text);
    EXPECT_EQ(r.b->concept_definitions[3], "last");
    // Symbols are numbered in line order, the predicate between b and c.
    EXPECT_LT(get_symbol_id_li_builder(r.b, "b"), get_symbol_id_li_builder(r.b, "p"));
    EXPECT_LT(get_symbol_id_li_builder(r.b, "p"), get_symbol_id_li_builder(r.b, "c"));
    EXPECT_TRUE(g_messages.empty());
}

TEST(LiRuleFileRead, NullArgumentsAndAnEmptyFile)
{
    Rules r;
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_rules_li_builder(nullptr, "x", r.b, r.engine.get()), 0);
    EXPECT_EQ(read_rules_li_builder(f, "x", nullptr, r.engine.get()), 0);
    // Neither the file name nor the engine is required here, and an empty stream counts as read.
    // The stream and the builder are required, as the two calls above show.
    EXPECT_EQ(read_rules_li_builder(f, nullptr, r.b, nullptr), 1);
    fclose(f);
    // Has to stand before the single-line calls, since the last of them adds the concept x.
    EXPECT_EQ(r.b->nb_concepts, 0u);
    EXPECT_EQ(read_rule_line_li_builder(nullptr, nullptr, r.b, nullptr), 0);
    EXPECT_EQ(read_rule_line_li_builder("CONCEPT:x:y", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(read_rule_line_li_builder("CONCEPT:x:y", nullptr, r.b, nullptr), 1);
    EXPECT_EQ(update_rule_comments_li_builder(nullptr, "x"), 0);
    // The parsers get a valid address that holds a null pointer, which they must refuse without
    // reading from it.
    const char *cursor = nullptr;
    EXPECT_EQ(parse_concept_li(nullptr, &cursor, nullptr), 0);
    EXPECT_EQ(parse_predicate_sequence_li(nullptr, nullptr, nullptr, &cursor), 0);
    EXPECT_EQ(parse_fieldname_line_li_builder(nullptr, nullptr, nullptr), 0);
    // Outputs may be left out.
    cursor = "CONCEPT:x:y";
    EXPECT_EQ(parse_concept_li(nullptr, &cursor, nullptr), 1);
    // With no name or options wanted, the cursor is still moved past CONCEPT:x: to y.
    EXPECT_STREQ(cursor, "y");
    cursor = "p(a):t";
    EXPECT_EQ(parse_predicate_sequence_li(nullptr, nullptr, nullptr, &cursor), 1);
    EXPECT_STREQ(cursor, "t");
}

TEST(LiRuleFileRead, RulesRightAfterTheSettingsAreAllRead)
{
    // The settings end only when a line is seen that is not one of them, and that line is already
    // a rule. It must still reach the rule reader, whether it follows directly, after an empty
    // line, or with no settings at all. In the third text the last rule also lacks its newline.
    for (const char *text : {"default_fields:body\nCONCEPT:a:x\nCONCEPT:b:y\n",
                             "default_fields:body\n\nCONCEPT:a:x\nCONCEPT:b:y\n",
                             "CONCEPT:a:x\nCONCEPT:b:y"}) {
        SCOPED_TRACE(text);
        Rules r;
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        rewind(f);
        EXPECT_EQ(read_config_li_builder(f, r.b, r.engine.get()), 1);
        EXPECT_EQ(read_rules_li_builder(f, nullptr, r.b, r.engine.get()), 1);
        fclose(f);
        EXPECT_EQ(r.b->concept_names, (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(g_messages.empty());
    }
}

// A pipe cannot go back: the rule line that ended the settings is handed over and read
// first, so no rule is lost and the order holds.
TEST(LiRuleFileRead, RulesAfterTheSettingsOfAPipeKeepTheirOrder)
{
    FILE *f = qv_test::pipe_of(std::string("default_fields:body\nCONCEPT:a:x\nSEQUENCE:p(v):y\nCONCEPT:b:z\n"));
    ASSERT_NE(f, nullptr);
    Rules r;
    std::string rule_line;
    // The line that ended the settings comes back in rule_line, without its newline, because the
    // stream has already moved past it.
    EXPECT_EQ(read_config_lines_li_builder(f, r.b, r.engine.get(), &rule_line), 1);
    EXPECT_EQ(rule_line, "CONCEPT:a:x");
    // Must run before the rest of the pipe is read. Left out, the concept a would be lost; run
    // afterwards, a would be numbered behind p and b, and the order checks below would fail.
    EXPECT_EQ(read_rule_line_li_builder(rule_line.c_str(), nullptr, r.b, r.engine.get()), 1);
    EXPECT_EQ(read_rules_li_builder(f, nullptr, r.b, r.engine.get()), 1);
    fclose(f);
    EXPECT_EQ(r.b->concept_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.b->predicate_names, (std::vector<std::string>{"p"}));
    EXPECT_LT(get_symbol_id_li_builder(r.b, "a"), get_symbol_id_li_builder(r.b, "p"));
    EXPECT_LT(get_symbol_id_li_builder(r.b, "p"), get_symbol_id_li_builder(r.b, "b"));
    EXPECT_TRUE(g_messages.empty());
}

TEST(LiRuleFileRead, AStreamThatFailsIsNotASuccess)
{
    qv_test::ScratchDir dir;
    Rules r;
    // A folder opens as a stream whose first read fails.
    FILE *f = fopen(dir.path().c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Created before the read so that it is in place when the error is reported.
    qv_test::ErrorRecorder errors;
    // A read error and an end of file both stop the reading, but only the second is a success: the
    // empty file in the earlier test returns 1, this stream 0.
    EXPECT_EQ(read_rules_li_builder(f, "broken.rules", r.b, r.engine.get()), 0);
    fclose(f);
    EXPECT_TRUE(errors.any_contains("Unable to read the rule file broken.rules\n"));
    // Only the start is compared, up to the comma after the module name, so the test does not
    // depend on what follows it.
    EXPECT_TRUE(errors.any_starts_with("[VXQV.qvkowa.li_build.li_rule_file,"));
}

// ---------------------------------------------------------------- projects

// One small project per line kind; the malformed lines in each add nothing.
TEST(LiRuleFileProjects, OneProjectPerLineKind)
{
    // changed lists only the tables that differ from an empty builder. All the others are compared
    // too, so a line that also fills an unrelated table fails the test.
    struct Case {
        const char *file;
        Counts changed;
    };
    const Case cases[] = {
        {"rule.rules", {}},
        {"classifier.rules", {{"classifier_concepts", 1}, {"fields", 1}, {"field_lines", 1}}},
        {"regex.rules", {{"classifier_concepts", 1}, {"regex_patterns", 1}, {"fields", 1}, {"field_lines", 1}}},
        {"sequence.rules", {{"predicates", 1}}},
        {"predicate_rule.rules", {{"predicates", 1}, {"not_literals", 1}}},
        {"sequence_uniq.rules", {{"predicates", 1}}},
        {"predicate_rule_uniq.rules", {{"predicates", 1}}},
        {"concept.rules", {{"concepts", 2}}},
        {"c_concept.rules", {{"concepts", 2}, {"exported", 1}}},
        {"concept_rule.rules", {{"concepts", 2}, {"exported", 1}, {"not_literals", 1}}},
        // A removal rule registers no symbol, so its export option changes nothing.
        {"remove_item.rules", {{"concepts", 2}}},
        {"no_break.rules", {{"no_breaks", 2}}},
        {"plio_exec.rules", {{"programs", 1}}},
        {"priority.rules", {{"priorities", 1}}},
        {"enable.rules", {{"enabled", 1}}},
        {"case_insensitive_match.rules", {{"cis", 1}}},
        {"export_token_type.rules", {{"export_tokens", 1}}},
        // The first path of a concept holds.
        {"fullpath.rules", {{"fullpaths", 1}}},
        {"concept_template.rules", {{"templates", 1}}},
        {"activate.rules", {{"activations", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Computed before r reads anything, because counts_with constructs a Rules and clears the
        // messages. After the read it would wipe them, and the check at the end of the loop would
        // pass whatever was reported.
        const Counts expected = counts_with(c.changed);
        Rules r;
        r.read_project(std::string("kinds/") + c.file);
        EXPECT_EQ(counts(r), expected);
        EXPECT_TRUE(g_messages.empty());
    }
}

TEST(LiRuleFileProjects, EveryLineKind)
{
    Rules r;
    r.read_project("line_kinds.rules");
    const li_builder *b = r.b;
    // One entry per line, not per name: greeting appears twice. The tables of definitions, rule
    // texts and names share one index, so rule text 2 belongs to title.
    EXPECT_EQ(b->concept_names, (std::vector<std::string>{"greeting", "place", "title", "greeting"}));
    EXPECT_EQ(b->concept_definitions[0], "hello ");
    EXPECT_EQ(b->concept_rule_texts[2], "\"Dr.#\" _c{greeting}");
    EXPECT_EQ(do_export_concept_li_builder(b, "place"), 1);
    EXPECT_EQ(b->predicate_names, (std::vector<std::string>{"near", "pair", "once", "first"}));
    EXPECT_EQ(b->predicate_texts[1], "_c{x} (NOT, \"notjpr0\") _c{y}");
    EXPECT_EQ(b->not_literal_texts, (std::vector<std::string>{"and then"}));
    EXPECT_EQ(b->predicate_priorities[2], 4);
    // The closing blanks are kept, so blank runs do not shrink in this rule, unlike in the rules
    // with a NOT group tested earlier.
    EXPECT_EQ(b->predicate_texts[3], "\"#1\" _c{a}   ");
    // The length 4 is needed because the literal starts with a NUL and would otherwise give an
    // empty string. The bytes follow the order of the names: near, pair, once, first.
    EXPECT_EQ(b->predicate_unique_flags, std::string("\0\0\1\1", 4));
    EXPECT_EQ(b->predicate_rule_flags, std::string("\0\1\0\1", 4));
    EXPECT_EQ(b->no_break_texts, (std::vector<std::string>{"New York"}));
    EXPECT_EQ(b->program_paths, (std::vector<std::string>{"tally.plo"}));
    EXPECT_EQ(get_priority_val_li_builder(b, "greeting"), 20);
    EXPECT_EQ(b->nb_enabled, 1u);
    EXPECT_EQ(is_cis_concept_match_li_builder(b, "city"), 1);
    EXPECT_EQ(b->export_token_types, (std::vector<uint32_t>{7}));
    EXPECT_EQ(b->nb_fullpaths, 1u);
    EXPECT_EQ(b->nb_templates, 1u);
    EXPECT_EQ(b->activations, (std::vector<std::string>{"twice_city:city;"}));
    EXPECT_NE(r.classifier_concept("city"), LI_CLASSIFIER_BUILDER_NONE);
    EXPECT_EQ(b->classifier->regex.patterns.size(), 1u);
    EXPECT_TRUE(g_messages.empty());
}

TEST(LiRuleFileProjects, TemplatesAndActivationsInLineOrder)
{
    Rules r;
    r.read_project("templates.rules");
    const li_builder *b = r.b;
    // The second declaration of T is ignored; solo has no parameter.
    EXPECT_EQ(b->nb_templates, 2u);
    EXPECT_EQ(b->template_nb_params, (std::vector<uint32_t>{2, 0}));
    ASSERT_EQ(b->nb_activations, 2u);
    // Activations are grouped by template: both lines for T end up in one string, in line order,
    // so nb_activations counts templates, not lines. The lookup by name keeps the check
    // independent of the order of the groups.
    EXPECT_EQ(b->activations[b->activation_index.at("T")], "pair1:city,number;pair2:X2,city;");
    EXPECT_EQ(b->activations[b->activation_index.at("solo")], "alone:alone;");
    EXPECT_EQ(b->concept_names, (std::vector<std::string>{"T", "city", "number"}));
    EXPECT_TRUE(g_messages.empty());
}

TEST(LiRuleFileProjects, FieldClassifierLinesKeptPerFieldInMemory)
{
    qv_test::ScratchDir dir;
    // The project is copied to a folder of its own so that the listing at the end can show whether
    // reading created another file next to it.
    const std::string copy = dir.at("fields.rules");
    {
        const std::string from = qv_test::source_path("qvlib/qvkowa/tests/data/projects/fields.rules");
        FILE *in = fopen(from.c_str(), "rb");
        FILE *out = fopen(copy.c_str(), "wb");
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        // c is an int because fgetc returns EOF outside the range of a byte; in a char, a byte of
        // 0xFF could be taken for the end of the file.
        for (int c; (c = fgetc(in)) != EOF;)
            fputc(c, out);
        fclose(in);
        // Closing writes out what is still buffered. The file is opened again below, and without
        // this the reader could find only part of it.
        fclose(out);
    }
    Rules r;
    FILE *f = fopen(copy.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_config_li_builder(f, r.b, r.engine.get()), 1);
    EXPECT_EQ(read_rules_li_builder(f, copy.c_str(), r.b, r.engine.get()), 1);
    fclose(f);
    // Each line keeps its option block and its place in the file, and only the field part is gone.
    // The two lines differ in options and text but share the concept person.
    EXPECT_EQ(r.field_lines("title"),
              (std::vector<std::string>{"CLASSIFIER:person:Smith", "CLASSIFIER:person:[export=text]:Jones"}));
    EXPECT_EQ(r.field_lines("body"),
              (std::vector<std::string>{"REGEX:code:[A-Z][0-9]+", "REGEX:code:[coref=x]:X[0-9]"}));
    // A field name with a blank makes a plain line; so does a line without a field.
    EXPECT_EQ(r.field("two words"), LI_BUILDER_NONE);
    EXPECT_NE(r.classifier_concept("person"), LI_CLASSIFIER_BUILDER_NONE);
    EXPECT_EQ(r.b->concept_names, (std::vector<std::string>{"author"}));
    // Nothing is written beside the rule file.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"fields.rules"}));
    EXPECT_TRUE(g_messages.empty());
}

}  // namespace
