// Tests of concept_grammar_check: concept grammars parsed by the checker and the messages it
// gathers for references that do not resolve.
#include "qvltk/concept_grammar_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvltk/parse_repository.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

const char kDollar[] =
    "The $ character cannot be used by itself in grammar concepts.  Use a regular expression concept instead.";

hash_string *table_of(const std::vector<const char *> &names)
{
    hash_string *table = init_hash_string(31, 0);
    for (const char *name : names)
        add_elt_hash_string(table, name, 1);
    return table;
}

struct CheckCase {
    const char *text;
    int accepted;          // parse_str_ty's answer
    const char *messages;  // the message text when accepted
    uint32_t nb_messages;
};

// Project concepts Person and Place, dictionary entry dog, tag NN.
const CheckCase kCases[] = {
    {"#ROOT = *main\n*main = !Person _dog :NN word\n", 1, "", 0},
    {"# ROOT = *main\n*main = !Place\n", 1, "", 0},
    {"#ROOT=*main\n*main=a b\n", 1, "", 0},
    {"#ROOT = *main\n# a comment line\n*main = a\n", 1, "", 0},
    {"#ROOT = *main\n*main = !Animal _cat :XX\n", 1,
     "Grammar refers to concept Animal, which is not in the current project.\n"
     "Grammar refers to entry cat, which is not in the semantic dictionary.\n"
     "Grammar refers to part of speech tag XX, which is not valid.",
     3},
    // The root message comes after every other one.
    {"#ROOT = *top\n*main = !Animal *sub\n", 1,
     "Grammar refers to concept Animal, which is not in the current project.\n"
     "Intermediate concept sub not defined in grammar.\n"
     "Root top not defined in grammar.",
     3},
    // Intermediate concepts may be defined after their use; each undefined use is reported.
    {"#ROOT = *main\n*main = *sub *other\n*sub = x *other\n", 1,
     "Intermediate concept other not defined in grammar.\nIntermediate concept other not defined in grammar.", 2},
    {"#ROOT = *main\n*main = !{New York} _{hot dog} :{NN}\n", 1,
     "Grammar refers to concept New York, which is not in the current project.\n"
     "Grammar refers to entry hot dog, which is not in the semantic dictionary.",
     2},
    // A "$" at the end of a line is reported once, as is "$" and a blank before a word.
    {"#ROOT = *main\n*main = a $\n*b = c\n", 1, kDollar, 1},
    {"#ROOT = *main\n*main = $ x\n", 1, kDollar, 1},
    // A "$" inside a word is a plain word; a bare modifier and a blank is no reference.
    {"#ROOT = *main\n*main = a$b ! b\n", 1, "", 0},
    // Braces without a modifier are a plain word; blanks may open the first statement.
    {"#ROOT = *main\n*main = {a}\n", 1, "", 0},
    {"#ROOT = *main\n  *main = a\n", 1, "", 0},
    // Not concept grammars.
    {"", 0, "", 0},
    {"*main = a\n", 0, "", 0},
    {"#ROOT = *main\n", 0, "", 0},
    {"#ROOT = *main\n*main =\n", 0, "", 0},
    {"#ROOT = *main\n*main = !{}\n", 0, "", 0},
    {"#ROOT = *main\n*main = a\n  *b = c\n", 0, "", 0},
};

class ConceptGrammarCheck : public lang_test::LangFixture {
  protected:
    void SetUp() override
    {
        lang_test::LangFixture::SetUp();
        concepts_ = table_of({"Person", "Place"});
        entries_ = table_of({"dog"});
        tags_ = table_of({"NN"});
        parser_ = init_ty_engine();
    }
    void TearDown() override
    {
        rm_ty_engine(parser_, 0);
        free_hash_string(concepts_);
        free_hash_string(entries_);
        free_hash_string(tags_);
        lang_test::LangFixture::TearDown();
    }

    // Each case's answer and messages, one line a case.
    std::vector<std::string> outcomes(ty *grammar)
    {
        std::vector<std::string> out;
        concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
        for (const CheckCase &c : kCases) {
            clear_concept_grammar_check(check);
            const int accepted = parse_str_ty(check, c.text, grammar, parser_);
            out.push_back(std::to_string(accepted) + " " + std::to_string(check->nb_messages) + " " +
                          get_buff_d_string(check->message));
        }
        free_concept_grammar_check(check);
        return out;
    }

    hash_string *concepts_ = nullptr;
    hash_string *entries_ = nullptr;
    hash_string *tags_ = nullptr;
    ty_engine *parser_ = nullptr;
};

TEST_F(ConceptGrammarCheck, ReportsEachUnresolvedReferenceInParseOrder)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
    ASSERT_NE(check, nullptr);
    for (const CheckCase &c : kCases) {
        SCOPED_TRACE(c.text);
        clear_concept_grammar_check(check);
        EXPECT_EQ(parse_str_ty(check, c.text, grammar, parser_), c.accepted);
        if (c.accepted == 1) {
            EXPECT_EQ(get_parse_error_tp_ty(parser_), TY_PARSE_OK);
            EXPECT_STREQ(get_buff_d_string(check->message), c.messages);
            EXPECT_EQ(check->nb_messages, c.nb_messages);
        } else {
            EXPECT_NE(get_parse_error_tp_ty(parser_), TY_PARSE_OK);
        }
    }
    free_concept_grammar_check(check);
    rm_ty(grammar, 0);
}

TEST_F(ConceptGrammarCheck, ErrorsOfTextsThatAreNotConceptGrammars)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
    struct Bad {
        const char *text;
        uint32_t status;
        const char *error;
    };
    const Bad bad[] = {
        {"", TY_PARSE_LEXICAL, ""},
        {"*main = a\n", TY_PARSE_LEXICAL, "*main = a\n"},
        {"#ROOT = *main\n", TY_PARSE_GRAMMAR, "Cannot find a terminal grammar rule to apply.  Current string:\n\n"},
        {"#ROOT = *main\n*main =\n", TY_PARSE_GRAMMAR, "Cannot find a terminal grammar rule to apply.  Current string:\n =\n"},
        {"#ROOT = *main\n*main = !{}\n", TY_PARSE_GRAMMAR, "Cannot find a grammar rule to apply.  Current string:\n}\n"},
        {"#ROOT = *main\n*main = a\n  *b = c\n", TY_PARSE_LEXICAL, "\n  *b = c\n"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(parse_str_ty(check, b.text, grammar, parser_), 0);
        EXPECT_EQ(get_parse_error_tp_ty(parser_), b.status);
        EXPECT_STREQ(get_str_at_parse_error_point_ty(parser_), b.error);
    }
    free_concept_grammar_check(check);
    rm_ty(grammar, 0);
}

TEST_F(ConceptGrammarCheck, WithoutTablesEveryMarkedReferenceIsReported)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    concept_grammar_check *check = init_concept_grammar_check(nullptr, nullptr, nullptr);
    ASSERT_EQ(parse_str_ty(check, "#ROOT = *main\n*main = !Person !Person _dog :NN plain\n", grammar, parser_), 1);
    EXPECT_STREQ(get_buff_d_string(check->message),
                 "Grammar refers to concept Person, which is not in the current project.\n"
                 "Grammar refers to concept Person, which is not in the current project.\n"
                 "Grammar refers to entry dog, which is not in the semantic dictionary.\n"
                 "Grammar refers to part of speech tag NN, which is not valid.");
    EXPECT_EQ(check->nb_messages, 4u);
    EXPECT_EQ(check->underscore_seen, 1u);
    EXPECT_EQ(check->colon_seen, 1u);
    EXPECT_EQ(check->nb_intermediates, 0u);
    free_concept_grammar_check(check);
    rm_ty(grammar, 0);
}

TEST_F(ConceptGrammarCheck, ModifierFlagsAndIntermediatesAreKept)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
    ASSERT_EQ(parse_str_ty(check, "#ROOT = *main\n*main = !Person *a\n*a = *main\n", grammar, parser_), 1);
    EXPECT_EQ(check->nb_messages, 0u);
    EXPECT_EQ(check->underscore_seen, 0u);
    EXPECT_EQ(check->colon_seen, 0u);
    ASSERT_EQ(check->nb_intermediates, 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, check->intermediates, 0), "a");
    EXPECT_STREQ(get_at_d_strings(nullptr, check->intermediates, 1), "main");
    EXPECT_EQ(get_info_hash_string("main", check->defined), 1u);
    EXPECT_EQ(get_info_hash_string("a", check->defined), 1u);
    // A clear starts the next grammar afresh.
    ASSERT_EQ(parse_concept_grammar(check, "#ROOT = *r\n*r = _x\n", grammar, parser_), 1);
    EXPECT_STREQ(get_buff_d_string(check->message),
                 "Grammar refers to entry x, which is not in the semantic dictionary.");
    EXPECT_EQ(check->nb_intermediates, 0u);
    EXPECT_EQ(check->underscore_seen, 1u);
    EXPECT_EQ(get_info_hash_string("main", check->defined), QV_NONE);
    free_concept_grammar_check(check);
    rm_ty(grammar, 0);
}

// The lexer knows a "$" by what follows it: without a line end after the last line a final
// "$" would read as a plain word.
TEST_F(ConceptGrammarCheck, FinalDollarWithoutLineEndIsReported)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
    for (const char *text : {"#ROOT = *main\n*main = a $", "#ROOT = *main\n*main = a $\n"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse_concept_grammar(check, text, grammar, parser_), 1);
        EXPECT_STREQ(get_buff_d_string(check->message), kDollar);
        EXPECT_EQ(check->nb_messages, 1u);
    }
    free_concept_grammar_check(check);
    rm_ty(grammar, 0);
}

// A message that cannot be kept fails the check: a grammar never passes for clean because
// memory ran out while its messages were recorded.
TEST_F(ConceptGrammarCheck, MemoryFailureWhileCheckingNeverLosesAMessageSilently)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    const char text[] = "#ROOT = *top\n*main = !Animal _cat :XX *sub !{New York} $ x\n";
    const char want[] = "Grammar refers to concept Animal, which is not in the current project.\n"
                        "Grammar refers to entry cat, which is not in the semantic dictionary.\n"
                        "Grammar refers to part of speech tag XX, which is not valid.\n"
                        "Grammar refers to concept New York, which is not in the current project.\n"
                        "The $ character cannot be used by itself in grammar concepts.  Use a regular "
                        "expression concept instead.\n"
                        "Intermediate concept sub not defined in grammar.\n"
                        "Root top not defined in grammar.";
    concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
    ASSERT_NE(check, nullptr);
    // A first run gives the messages every later run must give whenever it accepts; they
    // pass the record's first room, so recording them allocates.
    ASSERT_EQ(parse_concept_grammar(check, text, grammar, parser_), 1);
    ASSERT_STREQ(get_buff_d_string(check->message), want);
    free_concept_grammar_check(check);
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 400; nth++) {
        SCOPED_TRACE(nth);
        int accepted = 0;
        std::string messages;
        uint32_t count = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            concept_grammar_check *c = init_concept_grammar_check(entries_, tags_, concepts_);
            if (c != nullptr) {
                accepted = parse_concept_grammar(c, text, grammar, parser_);
                messages = get_buff_d_string(c->message);
                count = c->nb_messages;
            }
            free_concept_grammar_check(c);
            refused = failing.failed();
        }
        if (accepted == 1) {
            EXPECT_EQ(messages, want);
            EXPECT_EQ(count, 7u);
        }
        if (!refused) {
            EXPECT_EQ(accepted, 1);
        }
    }
    EXPECT_FALSE(refused);
    rm_ty(grammar, 0);
}

// The actions are bound last: a refusal there gives no checker rather than one that would
// pass every grammar.
TEST_F(ConceptGrammarCheck, RefusedAllocationsWhileBindingTheActionsGiveNoChecker)
{
    qv_test::ErrorRecorder errors;   // a name left unbound is raised as well
    auto make = [this] { return build_ty_grammar(engine_); };
    auto release = [](ty *grammar) { rm_ty(grammar, 0); };
    release(make());   // the engine keeps what it compiled: later runs allocate alike
    uint64_t total = 0;
    {
        qv_test::FailNthAllocation counting(0);
        ty *grammar = make();
        total = qv_test::alloc_calls();
        ASSERT_NE(grammar, nullptr);
        release(grammar);
    }
    ASSERT_GT(total, 16u);
    for (uint64_t nth = total - 15; nth <= total; nth++)
        EXPECT_TRUE(qv_test::fault_run(make, release, nth));
    EXPECT_FALSE(qv_test::fault_run(make, release, total + 1));
}

// The defined-names table never rehashes, so a long grammar would chain its names in the
// first table's buckets: it is sized from the text, and back down for a short one.
TEST_F(ConceptGrammarCheck, DefinedNamesTableFollowsTheTextsLength)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    concept_grammar_check *check = init_concept_grammar_check(entries_, tags_, concepts_);
    ASSERT_NE(check, nullptr);
    constexpr uint32_t kStatements = 20000;
    std::string text = "#ROOT = *top\n*top = *s0 *s19999\n";
    for (uint32_t i = 0; i < kStatements; i++)
        text += "*s" + std::to_string(i) + " = !Animal\n";
    ASSERT_EQ(parse_concept_grammar(check, text.c_str(), grammar, parser_), 1);
    EXPECT_EQ(nb_elt_hash_string(check->defined), kStatements + 1);
    EXPECT_GE(check->defined->nb_buckets, kStatements / 2);
    EXPECT_EQ(check->nb_messages, kStatements);   // Animal is no concept; every name resolves

    ASSERT_EQ(parse_concept_grammar(check, "#ROOT = *top\n*top = *sub\n", grammar, parser_), 1);
    EXPECT_LT(check->defined->nb_buckets, 1000u);
    EXPECT_STREQ(get_buff_d_string(check->message), "Intermediate concept sub not defined in grammar.");
    free_concept_grammar_check(check);
    rm_ty(grammar, 0);
}

TEST_F(ConceptGrammarCheck, ActionsWithoutUserObjectChangeNothing)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    EXPECT_EQ(parse_str_ty(nullptr, "#ROOT = *top\n*main = !x _y :z *w $ v !{a} $\n", grammar, parser_), 1);
    EXPECT_EQ(parse_concept_grammar(nullptr, "#ROOT = *top\n*main = !x\n", grammar, parser_), 0);
    rm_ty(grammar, 0);
}

TEST_F(ConceptGrammarCheck, LexerAloneReadsTheTokensOfAGrammar)
{
    tlex *lexer = build_tlex_grammar(engine_);
    ASSERT_NE(lexer, nullptr);
    // Codes in order of first appearance: __ignore 0, STAR 1, ROOT 2, LSTAR 3, LHS 4, BANG 5, RHS 10.
    EXPECT_EQ(lang_test::tokens(lexer, "#ROOT = *main\n*main = !x y\n"), "1:* 2:main 3:* 4:main 5:! 10:x 10:y");
    rm_tlex(lexer, 0);
}

// A repository written and loaded again builds the same checker, whose actions are bound
// by name again.
TEST_F(ConceptGrammarCheck, ReloadedRepositoryBuildsTheSameChecker)
{
    ty *grammar = build_ty_grammar(engine_);
    ASSERT_NE(grammar, nullptr);
    const std::vector<std::string> built = outcomes(grammar);
    rm_ty(grammar, 0);

    qv_test::ScratchDir dir;
    ASSERT_TRUE(lang_test::reload_repository(dir));
    ty *reloaded = build_ty_grammar(engine_);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(outcomes(reloaded), built);
    rm_ty(reloaded, 0);
    // The grammar written to a file and read back, its actions bound again.
    ty *again = build_ty_grammar(engine_);
    FILE *stored = tmpfile();
    ASSERT_EQ(write_ty(stored, again), 1);
    rm_ty(again, 0);
    rewind(stored);
    ty *read = read_ty(stored);
    p_fclose(stored);
    ASSERT_NE(read, nullptr);
    set_ty_grammar_callbacks(read);
    EXPECT_EQ(outcomes(read), built);
    rm_ty(read, 0);
    // set_parse_repository dropped the fixture's creation: the fixture's deletion ends it.
}

}   // namespace
