// Tests of the concept definition check: the kind a text is taken for, the classifier-line
// faults with their exact messages, condition directives handed to the rule validator,
// expression lists, grammar definitions and the parse-data record itself.
#include "qvtcat/concepts_parse/concepts_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvtcat/concepts_parse/concepts_parse_data.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// GoogleTest builds a new fixture for each test, so the record and the engine start unused every
// time. Within one test the record is reused from parse to parse, which is what the reset tests
// rely on.
class ConceptsParse : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The checks are here and not in a constructor because ASSERT macros return from the
        // function, which a constructor does not allow.
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_NE(pd, nullptr);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        rm_concepts_parse_data(pd, 0);
        rm_treg_engine(engine, 0);
    }
    // Returns 1 for a clean text and 0 otherwise. Kind, error count and messages stay in pd for
    // the getters until another parse replaces them, so read them before parsing again. Without a
    // grammar argument a grammar definition cannot succeed.
    int parse(const std::string &text, ty *grammar = nullptr)
    {
        return parse_concepts_definition(pd, text.c_str(), engine, nullptr, grammar);
    }
    std::string message() const { return get_errmsg_concepts_definition(pd); }

    concepts_parse_data *pd = init_concepts_parse_data();
    treg_engine *engine = init_treg_engine();
};

// The message is the whole expected text: several faults are joined by a line feed with none at
// the end, and a clean text has an empty message.
struct line_case {
    const char *name;
    const char *text;
    int result;
    const char *message;
};

const line_case kClassifierLines[] = {
    {"entry, comma, number", "Paris,12\n", 1, ""},
    {"word alone", "Paris,1\nLyon\n", 0, "Missing comma on line 2"},
    {"two commas, reported once", "Paris,1,2,3\n", 0, "More than one comma on line 1"},
    {"empty lines counted but not checked", "\n\nLyon\n", 0, "Missing comma on line 3"},
    {"carriage returns and a last line without line feed", "a,1\r\nb", 0, "Missing comma on line 2"},
    {"directive name neither IF nor UNLESS", "Paris,1 __QVWHEN:{x}:\n", 0, "Invalid __QV directive on line 1"},
    {"directive without colon", "Paris,1 __QVIF{x}:\n", 0, "Missing leading colon for __QV directive on line 1"},
    {"directive without bracket", "Paris,1 __QVUNLESS:x}:\n", 0,
     "Missing leading left bracket for __QV directive on line 1"},
    {"directive never closed", "Paris,1 __QVIF:{france\n", 0,
     "Missing closing right bracket or trailing colon for __QV directive on line 1"},
    {"directive inside an open one", "Paris,1 __QVIF:{france __QVIF:{x}:\n", 0,
     "Missing closing right bracket or trailing colon for __QV directive on line 1"},
    {"bad directive inside an open one", "Paris,1 __QVIF:{france __QVX\n", 0,
     "Invalid __QV directive on line 1\n"
     "Missing closing right bracket or trailing colon for __QV directive on line 1"},
    {"__QV before the comma is text", "__QVX,1\n", 1, ""},
    {"reference to another concept", "Paris,1 __QVIF:{(OR,\"[City]\")}:\n", 0,
     "MCO rule on line 1 contains a reference to another concept, which is not allowed in a __QV directive "
     "rule."},
    {"two faulty lines", "Lyon\nParis,1,2\n", 0, "Missing comma on line 1\nMore than one comma on line 2"},
};

TEST_F(ConceptsParse, ClassifierLinesReportEachFault)
{
    for (const line_case &c : kClassifierLines) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), c.result);
        // Text without a leading marker is taken for a classifier list even when its lines are
        // faulty.
        EXPECT_EQ(get_type_concepts_definition(pd), CONCEPTS_DEFINITION_CLASSIFIER);
        EXPECT_EQ(message(), c.message);
        // The expected count comes from the message: none for an empty text, otherwise one more
        // than its line feeds. "Two faulty lines" has one line feed and so two errors. This works
        // only as long as no single message contains a line feed.
        const int lines = *c.message == '\0' ? 0 : 1 + static_cast<int>(std::count(c.message, c.message + strlen(c.message), '\n'));
        EXPECT_EQ(get_nb_errors_concepts_definition(pd), lines);
    }
}

TEST_F(ConceptsParse, DirectiveRulesGoToTheValidator)
{
    // Commas inside the braces are the rule's, not the line's.
    EXPECT_EQ(parse("Paris,1 __QVIF:{(OR,\"france\",\"spain\")}: __QVUNLESS:{(AND,\"a\",\"b\")}:\n"), 1);
    EXPECT_EQ(message(), "");
    // Bracket and colon of the directive are in place, but the rule lacks its closing parenthesis.
    // The line check therefore passes, and the fault comes from the rule validator.
    EXPECT_EQ(parse("Paris,1 __QVIF:{(OR,\"france\"}:\n"), 0);
    EXPECT_EQ(get_error_count_concepts_parse_data(pd), 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The next check asks that some text from the validator follows; its wording is not
    // fixed here.
    EXPECT_EQ(message().rfind("Error in MCO rule for __QV directive on line 1: ", 0), 0u) << message();
    EXPECT_GT(message().size(), strlen("Error in MCO rule for __QV directive on line 1: "));
}

TEST_F(ConceptsParse, LaterCleanParseResetsCountAndMessage)
{
    EXPECT_EQ(parse("Lyon\nParis,1,2\n"), 0);
    EXPECT_EQ(get_error_count_concepts_parse_data(pd), 2);
    EXPECT_EQ(message(), "Missing comma on line 1\nMore than one comma on line 2");
    // The same record is used again, so two old errors and their text would still show if the
    // parse did not clear them first.
    EXPECT_EQ(parse("Lyon,1\n"), 1);
    EXPECT_EQ(get_error_count_concepts_parse_data(pd), 0);
    EXPECT_EQ(message(), "");
}

TEST_F(ConceptsParse, EmptyTextGivesZeroAndKeepsTheKind)
{
    EXPECT_EQ(parse("__REGEX__\n"), 1);
    EXPECT_EQ(parse("Lyon\n"), 0);
    // The empty text returns 0 although it has no errors, so the return value alone does not mean
    // a fault was found. Count and message of the Lyon parse are cleared, while the kind stays
    // that of Lyon and not of the earlier expression list.
    EXPECT_EQ(parse(""), 0);
    EXPECT_EQ(get_nb_errors_concepts_definition(pd), 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(get_tp_concepts_parse_data(pd), CONCEPTS_DEFINITION_CLASSIFIER);
    EXPECT_EQ(parse_concepts_definition(pd, nullptr, engine, nullptr, nullptr), 0);
}

TEST_F(ConceptsParse, RegexListsCheckEachLineBeforeItsLastComma)
{
    // The expression ends at the last comma of its line, so "(a|b),x,y" is checked as "(a|b),x".
    // The empty line is passed over.
    EXPECT_EQ(parse("__REGEX__\n[0-9]+,number\n\n(a|b),x,y\n"), 1);
    EXPECT_EQ(get_type_concepts_definition(pd), CONCEPTS_DEFINITION_REGEX);
    // Text after the marker on the first line is allowed. A line without a comma is reported
    // whole, "(ab,x" is reported as the unclosed "(ab", and the third line is good, which makes
    // two errors.
    EXPECT_EQ(parse("__REGEX__ list\nno comma here\n(ab,x\n[0-9]+,n\n"), 0);
    EXPECT_EQ(message(), "Syntax incorrect for regular expression no comma here\n"
                         "Syntax incorrect for regular expression (ab");
    EXPECT_EQ(get_nb_errors_concepts_definition(pd), 2);
    // Without an engine of the caller's, one of its own checks the lines.
    EXPECT_EQ(parse_concepts_definition(pd, "__REGEX__\n(ab,x\n", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(get_nb_errors_concepts_definition(pd), 1);
}

// Both spellings of the first line become the same HEAD token, lower-case words become WORD, and
// blanks and line feeds are dropped. No rule covers digits, which the test uses to make a parse
// fail.
const char kLexer[] = "[0,\"#ROOT\",\"HEAD\",0]\n"
                      "[0,\"# ROOT\",\"HEAD\",0]\n"
                      "[0,/[a-z]+/,\"WORD\",0]\n"
                      "[0,/[ \\n]+/,\"__ignore\",0]\n";
// The list needs at least one word and recurses on its right side. The name in braces marks the
// rule to which the test binds its action.
const char kGrammar[] = "#ROOT ::= definition\n"
                        "definition ::= HEAD words\n"
                        "words ::= word\n"
                        "words ::= word words\n"
                        "word ::= WORD {word}\n";

// Runs once for each word reduced. The user pointer is the parse data handed to the parse, so the
// action can leave its results there: the tagging flag and a count in nb_strings. No value is
// passed up the grammar.
void *word_action(void *user, void **)
{
    set_requires_tagging_concepts_parse_data(static_cast<concepts_parse_data *>(user), 1);
    static_cast<concepts_parse_data *>(user)->nb_strings++;
    return nullptr;
}

TEST_F(ConceptsParse, GrammarDefinitionsRunTheGrammarWithTheParseData)
{
    // The repository is made before lexer and grammar and deleted after both are released.
    ASSERT_EQ(create_parse_repository(), 1);
    tlex *lexer = string_to_tlex_obj(kLexer, engine);
    ASSERT_NE(lexer, nullptr);
    ty *grammar = string_to_ty_obj(kGrammar, lexer, engine);
    ASSERT_NE(grammar, nullptr);
    // The action is bound by name before the parse; an unbound rule would leave flag and count at
    // zero.
    ASSERT_EQ(map_callback_to_name_ty_lri(grammar->tables, "word", word_action), 1);
    EXPECT_EQ(parse("#ROOT\nalpha beta\n", grammar), 1);
    EXPECT_EQ(get_type_concepts_definition(pd), CONCEPTS_DEFINITION_GRAMMAR);
    EXPECT_EQ(get_requires_tagging_concepts_parse_data(pd), 1);
    // "alpha beta" reduces the word rule twice.
    EXPECT_EQ(pd->nb_strings, 2);
    // The header is accepted, but 42 matches no lexer rule, so the parse fails without running the
    // action. The flag and the count from the parse before must be gone all the same.
    EXPECT_EQ(parse("# ROOT\n42\n", grammar), 0);
    EXPECT_EQ(pd->nb_strings, 0);   // cleared by the parse
    EXPECT_EQ(get_requires_tagging_concepts_parse_data(pd), 0);
    EXPECT_EQ(parse("#ROOT\nalpha\n"), 0);   // no grammar given
    EXPECT_EQ(get_type_concepts_definition(pd), CONCEPTS_DEFINITION_GRAMMAR);
    rm_ty(grammar, 0);
    rm_tlex(lexer, 0);
    delete_parse_repository();
}

TEST_F(ConceptsParse, FilesAreParsedOrLeaveTheDataUntouched)
{
    qv_test::ScratchDir dir;
    EXPECT_EQ(parse("Lyon\n"), 0);
    // A file that cannot be opened differs from an empty text: it also returns 0, but the messages
    // of the earlier parse stay.
    EXPECT_EQ(parse_concepts_definition_file(pd, dir.at("missing").c_str(), engine, nullptr, nullptr), 0);
    EXPECT_EQ(message(), "Missing comma on line 1");
    EXPECT_EQ(parse_concepts_definition_file(pd, dir.write("ok.txt", "Lyon,1\r\nParis,2").c_str(), engine, nullptr,
                                             nullptr),
              1);
    EXPECT_EQ(get_nb_errors_concepts_definition(pd), 0);
}

TEST_F(ConceptsParse, RecordKeepsItsTablesAndFlags)
{
    hash_string *semdic = init_hash_string(251, 0), *tagger = init_hash_string(251, 0);
    // The record takes over the tables it is given, so the test does not release them itself. The
    // null third table is made when its first entry is added.
    concepts_parse_data *r = init2_concepts_parse_data(semdic, tagger, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->semdic_entries, semdic);
    EXPECT_EQ(r->tagger_entries, tagger);
    EXPECT_EQ(r->other_entries, nullptr);
    EXPECT_EQ(add_other_entry_concepts_parse_data(r, "PERSON"), 1);
    ASSERT_NE(r->other_entries, nullptr);
    EXPECT_EQ(get_info_hash_string("PERSON", r->other_entries), 1u);
    rm_other_entry_concepts_parse_data(r, "PERSON");
    EXPECT_EQ(get_info_hash_string("PERSON", r->other_entries), QV_NONE);
    set_requires_semdic_concepts_parse_data(r, 1);
    set_requires_tagging_concepts_parse_data(r, 1);
    EXPECT_EQ(requires_semdic_concepts_parse_data(r), 1);
    EXPECT_EQ(requires_tagging_concepts_parse_data(r), 1);
    add_elt_hash_string(r->string_table, "x", 3);
    r->nb_strings = 4;
    add_error_concepts_parse_data(r, "first");
    add_error_concepts_parse_data(r, "second");
    // The line feed stands between messages, not after the last one.
    EXPECT_STREQ(get_error_message_concepts_parse_data(r), "first\nsecond");
    r->type = CONCEPTS_DEFINITION_REGEX;
    // Clearing resets what belongs to one parse: flags, errors, the string table and its count.
    // The kind and the entry tables given at the start survive it.
    clear_concepts_parse_data(r);
    EXPECT_EQ(get_requires_semdic_concepts_parse_data(r), 0);
    EXPECT_EQ(get_requires_tagging_concepts_parse_data(r), 0);
    EXPECT_EQ(get_error_count_concepts_parse_data(r), 0);
    EXPECT_EQ(r->nb_strings, 0);
    EXPECT_EQ(get_info_hash_string("x", r->string_table), QV_NONE);
    EXPECT_EQ(get_tp_concepts_parse_data(r), CONCEPTS_DEFINITION_REGEX);
    EXPECT_EQ(r->semdic_entries, semdic);
    // Another owner's release does nothing; a second use is dropped before the record goes.
    r->count = 2;
    rm_concepts_parse_data(r, 7);
    EXPECT_EQ(r->count, 2u);
    rm_concepts_parse_data(r, 0);
    EXPECT_EQ(r->count, 1u);
    rm_concepts_parse_data(r, 0);   // frees the record and all three tables
}

}  // namespace
