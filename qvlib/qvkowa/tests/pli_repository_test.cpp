/*
 * Checks the language's lexer and its two grammars, built in memory and read back from a file.
 * create_pli_repository installs one process-wide repository whose statement and parsable grammars
 * share its lexer; the getters, the writer and set_pli_repository work on that installed object.
 * Both grammars must accept the same texts, but only the statement grammar has functions bound to
 * its actions. The helpers turn tokens, bindings and reductions into strings and vectors that can
 * be compared, and the file tests compare bytes, bindings and parsing behaviour before and after a
 * round trip.
 */
#include "qvkowa/pli/pli_repository.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using qv_test::ErrorRecorder;

// The installed repository is process-wide: every test starts and ends without one.
class PliRepository : public testing::Test {
  protected:
    // Called without asking whether a repository exists: with none installed, the delete returns 0
    // and does nothing more. Cleaning up on both sides also covers a test that an ASSERT ends
    // early.
    void SetUp() override { delete_pli_repository(); }
    void TearDown() override { delete_pli_repository(); }
};

// "TOKEN:match" for each token of the text, in order; "!" at a position no rule reads.
std::string tokens_of(const char *text, const tlex *lexer)
{
    // The engine and the token carry the scan from one call to the next, so the same pair goes
    // into the first call and the following ones.
    tlex_engine *engine = init_tlex_engine();
    tlex_token *token = init_tlex_token();
    std::string out;
    d_string *name = init_d_string(32);
    int more = first_token_tlex(token, text, lexer, engine);
    while (more == 1) {
        // The token holds a type number; the lexer's alphabet turns it into the name used in the
        // expected strings. One buffer is reused for all the names.
        getDString_alph_o(lexer->alphabet, name, get_token_type_tlex_token(token));
        out += std::string(get_buff_d_string(name)) + ":" + get_match_string_tlex_token(token) + " ";
        more = next_token_tlex(token, lexer, engine);
    }
    // The loop ends both at the end of the text and at a character that no rule reads; unread text
    // tells them apart. For "x @ y" scanning stops before "@", giving "IDENTIFIER:x !".
    if (token->read != nullptr && *token->read != '\0')
        out += "!";
    free_d_string(name);
    rm_tlex_token(token, 0);
    rm_tlex_engine(engine, 0);
    return out;
}

bool parses(const char *text, ty *grammar)
{
    ty_engine *engine = init_ty_engine();
    // Only a result of 1 counts as accepted; any other value is reported as a refusal.
    const int accepted = parse_str_ty(nullptr, text, grammar, engine);
    rm_ty_engine(engine, 0);
    return accepted == 1;
}

// Rule number -> (action name, bound function) of a grammar.
std::vector<std::pair<std::string, ty_action>> bindings_of(const ty *grammar)
{
    // The index in the vector is the rule number, so two grammars compare equal only if their
    // rules agree in order, name and function.
    std::vector<std::pair<std::string, ty_action>> out;
    for (uint32_t rule = 0; rule < grammar->tables->nb_rules; rule++)
        out.emplace_back(get_action_name_ty_lri(grammar->tables, rule),
                         get_callback_ty_lri(nullptr, rule, grammar->tables));
    return out;
}

// One recorder per action name: it appends its number to the parse's user vector.
template <size_t N> void *recorder(void *user, void **)
{
    // An action receives the user pointer and its arguments but not its own name, so the number
    // has to be part of the function. This is why there is one template instance per number. The
    // cast relies on the parse being started with a std::vector<size_t>.
    static_cast<std::vector<size_t> *>(user)->push_back(N);
    return nullptr;
}
// Expands to one recorder for each number, with recorder N at index N, so an index into the array
// is also the number that gets recorded.
template <size_t... N> constexpr std::array<ty_action, sizeof...(N)> recorders(std::index_sequence<N...>)
{
    return {recorder<N>...};
}
// 96 leaves room above the 87 action names of the statement grammar; a larger vocabulary needs a
// larger number here.
constexpr auto kRecorders = recorders(std::make_index_sequence<96>());

// The actions a grammar reduces by while it accepts the text, in order, as names: every
// named action is rebound to a recorder for it.
std::vector<std::string> reductions_of(const char *text, ty *grammar)
{
    // Rules can share an action name, and the set keeps each name once. Its sorted order fixes the
    // numbering: recorder k stands for names[k]. Rules without a name get no recorder, so their
    // reductions do not appear in the result.
    std::set<std::string> unique;
    for (uint32_t rule = 0; rule < grammar->tables->nb_rules; rule++)
        if (const char *name = get_action_name_ty_lri(grammar->tables, rule); name[0] != '\0')
            unique.insert(name);
    const std::vector<std::string> names(unique.begin(), unique.end());
    EXPECT_LE(names.size(), kRecorders.size());
    // This changes the grammar's own tables and is not undone, so the grammar's former actions no
    // longer run afterwards. The second bound is needed because the expectation above does not
    // stop the function when there are too many names.
    for (size_t k = 0; k < names.size() && k < kRecorders.size(); k++)
        map_callback_to_name_ty_lri(grammar->tables, names[k].c_str(), kRecorders[k]);
    std::vector<size_t> seen;
    ty_engine *engine = init_ty_engine();
    EXPECT_EQ(parse_str_ty(&seen, text, grammar, engine), 1) << text;
    rm_ty_engine(engine, 0);
    std::vector<std::string> out;
    // Only recorders below names.size() were bound, so each recorded number is a valid index.
    for (size_t k : seen)
        out.push_back(names[k]);
    return out;
}

std::string repository_bytes()
{
    // Writes the installed repository, so one must have been created or set beforehand.
    return qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_pli_repository(f), 1); });
}

}   // namespace

TEST_F(PliRepository, LexerSeparatesKeywordsIdentifiersOperatorsAndStrings)
{
    treg_engine *regex = init_treg_engine();
    tlex *lexer = build_tlex_pli(regex);
    // The regex engine is needed only while the lexer is built; the scans below run without it.
    rm_treg_engine(regex, 0);
    ASSERT_NE(lexer, nullptr);
    struct Case {
        const char *text;
        const char *tokens;
    };
    // The longest match wins: "whilex" is one identifier, and "++--+-" gives INCREMENT, DECREMENT,
    // PLUS, MINUS. At equal length the keyword wins over the identifier, as with "while". Blanks
    // and tabs separate tokens and produce none, and a quoted string is reported without its
    // quotes.
    const Case cases[] = {
        {"x=1;", "IDENTIFIER:x EQUAL_ASSIGN:= INTEGER:1 SMCOLUMN:; "},
        {"x = 1 ;", "IDENTIFIER:x EQUAL_ASSIGN:= INTEGER:1 SMCOLUMN:; "},
        {"while whilex _w1 if iff", "WHILE:while IDENTIFIER:whilex IDENTIFIER:_w1 IF:if IDENTIFIER:iff "},
        {"kx_pred kx_fact ?var ? .", "PRED:kx_pred FACT:kx_fact INTERPRETER_VAR:?var QUEST_MARK:? POINT_MARK:. "},
        {"a==b!=c<=d>=e<<f>>g", "IDENTIFIER:a EQUAL:== IDENTIFIER:b NOT_EQUAL:!= IDENTIFIER:c SMALLER_EQUAL:<= "
                                "IDENTIFIER:d LARGER_EQUAL:>= IDENTIFIER:e SHIFT_LEFT:<< IDENTIFIER:f "
                                "SHIFT_RIGHT:>> IDENTIFIER:g "},
        {"&&= ||= && || & | ^ ~ !", "AND_ASSIGN:&&= OR_ASSIGN:||= LOGICAL_AND:&& LOGICAL_OR:|| BITWISE_AND:& "
                                   "BITWISE_OR:| BITWISE_XOR:^ BITWISE_COMP:~ LOGICAL_NOT:! "},
        {"+=-=*=/=%= ++--+-*/%", "PLUS_ASSIGN:+= MINUS_ASSIGN:-= MULTIPLY_ASSIGN:*= DIVIDE_ASSIGN:/= MOD_ASSIGN:%= "
                                 "INCREMENT:++ DECREMENT:-- PLUS:+ MINUS:- MULTIPLY:* DIVIDE:/ MOD:% "},
        {"\t( ) { } [ ] , : ", "OPEN_PARENTH:( CLOSE_PARENTH:) OPEN_CURB:{ CLOSE_CURB:} OPEN_SQUARE_BRACKET:[ "
                               "CLOSE_SQUARE_BRACKET:] COMMA:, COLUMN:: "},
        // No escapes: the string ends at the next quote, whatever precedes it.
        {"s = \"a b\\\" + 1;", "IDENTIFIER:s EQUAL_ASSIGN:= QUOTED_STRING:a b\\ PLUS:+ INTEGER:1 SMCOLUMN:; "},
        {"12ab", "INTEGER:12 IDENTIFIER:ab "},
        {"x @ y", "IDENTIFIER:x !"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens_of(c.text, lexer), c.tokens);
    }
    rm_tlex(lexer, 0);
}

// What the statement grammar accepts: top-level lists, one function definition, break only
// in loops, return only in functions, no bare block in a function, unused tokens nowhere.
TEST_F(PliRepository, StatementGrammarAcceptsTheLanguageAndRefusesTheRest)
{
    ASSERT_EQ(create_pli_repository(), 1);
    ty *statement = get_statement_ty_pli_repository();
    ty *parsable = get_parsable_ty_pli_repository();
    ASSERT_NE(statement, nullptr);
    ASSERT_NE(parsable, nullptr);
    struct Case {
        const char *text;
        bool accepted;
    };
    // The refused texts include near misses of accepted ones: "if (a) { break; }" fails only for
    // want of a loop around it, and "void f() { } x;" because nothing may follow a function. Words
    // such as "class" and "new", and "[" or ".", are not used by the grammar's rules, so texts
    // with them are refused. A list needs at least one statement, and "1 + 2" lacks its semicolon.
    const Case cases[] = {
        {"1 + 2;", true},
        {"x += 1;", true},
        {"c ? 1 : 2;", true},
        {"int a = 1, b;", true},
        {"int a; a = a + 1;", true},
        {"int a, b = 2, c;", true},
        {"x = y = -z++ * ~(a - b) % 3 << 1 | 4 ^ 5 & 6 || !q && r >= s;", true},
        {"f(); g(1, \"s\", h(2));", true},
        {"{ } { x; { y; } }", true},
        {"if (a) { b; } else if (c) { d; } else { e; }", true},
        {"while (i < 3) { i++; if (i == 2) { break; } else { break; } }", true},
        {"for (i = 0; i < 3; i++) { break; }", true},
        {"for (;;) { }", true},
        // A block after "if" in a loop body may hold break in any branch.
        {"while (a) { if (x) { y; } else { break; } }", true},
        {"while (a) { if (x) { } else if (z) { break; } }", true},
        {"for (;;) { if (x) { y; } else if (z) { w; } else { break; } }", true},
        {"void f() { while (a) { if (x) { y; } else { break; } } }", true},
        {"void f() { if (x) { y; } else { return; } }", true},
        {"for (i = 0, j = 1; ; ) { }", true},
        {"for (; i; ) { }", true},
        {"void f() { }", true},
        {"int f(int a, string b) { int c = a; while (c) { return c; } return; }", true},
        {"void f() { for (;;) { if (x) { break; } return 1; } }", true},
        {"", false},
        {"1 + 2", false},
        {"break;", false},
        {"if (a) { break; }", false},
        {"return 1;", false},
        {"void f() { { x; } }", false},
        {"void f() { } x;", false},
        {"class a;", false},
        {"a[1];", false},
        {"a.b;", false},
        {"?var;", false},
        {"new x;", false},
        {"x = = 1;", false},
        {"1 = x;", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Both grammars are run on each text, because a change to the language must reach the two
        // of them alike.
        EXPECT_EQ(parses(c.text, statement), c.accepted);
        EXPECT_EQ(parses(c.text, parsable), c.accepted);
    }
}

TEST_F(PliRepository, StatementGrammarBindsEveryActionNameAndTheParsableOneNone)
{
    ASSERT_EQ(create_pli_repository(), 1);
    std::set<std::string> names;
    for (const auto &[name, function] : bindings_of(get_statement_ty_pli_repository())) {
        if (name.empty())
            continue;
        // Collected in a set, so an action shared by several rules counts once and the total below
        // is of names, not of rules.
        names.insert(name);
        EXPECT_NE(function, nullptr) << name;
    }
    EXPECT_EQ(names.size(), 87u);   // the code generator's whole vocabulary
    // The parsable grammar's rules may carry names, but no function may be bound to them: it tells
    // whether a text parses and runs no actions.
    for (const auto &[name, function] : bindings_of(get_parsable_ty_pli_repository()))
        EXPECT_EQ(function, nullptr) << name;
}

TEST_F(PliRepository, CreateIsOnceAndDeleteClearsIt)
{
    EXPECT_EQ(get_pli_repository(), nullptr);
    EXPECT_EQ(get_statement_ty_pli_repository(), nullptr);
    EXPECT_EQ(get_parsable_ty_pli_repository(), nullptr);
    ASSERT_EQ(create_pli_repository(), 1);
    pli_repository *first = get_pli_repository();
    ASSERT_NE(first, nullptr);
    // Compared as pointers: the repository and its two grammars use one lexer object, not equal
    // copies.
    EXPECT_EQ(first->statement->tables->lexer, first->lexer);
    EXPECT_EQ(first->parsable->tables->lexer, first->lexer);
    // A second create also returns 1 but keeps the installed object, so pointers obtained earlier
    // stay valid. Only a delete removes it, returning 1, and 0 when nothing is left to remove.
    EXPECT_EQ(create_pli_repository(), 1);
    EXPECT_EQ(get_pli_repository(), first);
    EXPECT_EQ(delete_pli_repository(), 1);
    EXPECT_EQ(get_pli_repository(), nullptr);
    EXPECT_EQ(delete_pli_repository(), 0);
}

TEST_F(PliRepository, GrammarBuiltWithoutRepositoryHasItsOwnLexer)
{
    treg_engine *regex = init_treg_engine();
    ty *grammar = build_ty_pli_statement(regex);
    rm_treg_engine(regex, 0);
    ASSERT_NE(grammar, nullptr);
    ASSERT_NE(grammar->tables->lexer, nullptr);
    EXPECT_TRUE(parses("int a;", grammar));
    // Building a grammar directly must not install a repository as a side effect. The grammar
    // belongs to the caller, who releases it.
    EXPECT_EQ(get_pli_repository(), nullptr);
    rm_ty(grammar, 0);
}

TEST_F(PliRepository, WritingWithoutRepositoryRaisesAndWritesNothing)
{
    ErrorRecorder errors;
    std::string bytes = qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_pli_repository(f), 0); });
    EXPECT_EQ(bytes, "");
    // The message is compared as a whole, so its spelling here has to match the raised text letter
    // for letter.
    EXPECT_EQ(errors.last(), "Non existant pli repository");
    EXPECT_EQ(ErrorRecorder::raised().back().code, 0u);
}

// Written, read back and written again to the same bytes; the grammar read back parses
// as the built one does, with its actions bound again.
TEST_F(PliRepository, FileRoundTripsAndReadGrammarParsesAsBuilt)
{
    ASSERT_EQ(create_pli_repository(), 1);
    const std::string bytes = repository_bytes();
    ASSERT_GE(bytes.size(), 16u);
    // The first 8 bytes are the file header, a 1 and the type. The record follows with the type
    // again and its version, 1.
    EXPECT_EQ(bytes.substr(0, 16), qv_test::le32(1) + qv_test::le32(PLI_REPOSITORY_TYPE) +
                                       qv_test::le32(PLI_REPOSITORY_TYPE) + qv_test::le32(1));
    // Taken while the built repository is still installed, and before reductions_of replaces the
    // bindings at the end.
    const auto built = bindings_of(get_statement_ty_pli_repository());
    ty *built_grammar = get_statement_ty_pli_repository();
    // set_pli_repository below replaces the installed repository, which would otherwise release
    // this grammar. The extra count keeps it alive for the last comparison, and the rm_ty at the
    // end gives it back.
    built_grammar->count++;   // kept past the repository it came from

    qv_test::ScratchDir dir;
    const std::string path = dir.write("pli.rep", bytes);
    ASSERT_NE(set_pli_repository(path.c_str()), nullptr);
    pli_repository *read = get_pli_repository();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->statement->tables->lexer, read->lexer);
    EXPECT_EQ(read->parsable->tables->lexer, read->lexer);
    // This compares function addresses, which a file cannot carry over between runs, so reading
    // has to bind the actions again by name.
    EXPECT_EQ(bindings_of(read->statement), built);
    for (const auto &[name, function] : bindings_of(read->parsable))
        EXPECT_EQ(function, nullptr) << name;
    for (const char *text : {"int a;", "a = a + 1;", "void f() { return; }"}) {
        EXPECT_TRUE(parses(text, read->statement)) << text;
        EXPECT_TRUE(parses(text, read->parsable)) << text;
    }
    EXPECT_FALSE(parses("class a;", read->statement));
    EXPECT_EQ(repository_bytes(), bytes);
    // The same reductions in the same order as the built grammar (last: it rebinds actions).
    const std::vector<std::string> expected = {
        "single_variable_declaration_tty", "f_statement_2_tty", "assign_operator_equal_assign_tty",
        "primary_expression_id_tty", "additive_operator_plus_tty", "primary_expression_int_tty",
        "binary_expression_tty", "assign_expression_tty", "f_statement_tty", "f_statement_lst_tty",
        "pli_statement_tty"};
    EXPECT_EQ(reductions_of("int a; a = a + 1;", read->statement), expected);
    EXPECT_EQ(reductions_of("int a; a = a + 1;", built_grammar), expected);
    rm_ty(built_grammar, 0);
}

TEST_F(PliRepository, FileMatchesItsGolden)
{
    ASSERT_EQ(create_pli_repository(), 1);
    const std::string bytes = repository_bytes();
    const std::string golden = qv_test::source_path("qvlib/qvkowa/tests/data/pli_repository.bin");
    if (std::getenv("QV_WRITE_GOLDEN") != nullptr) {   // only on request, never to make the test pass
        FILE *out = std::fopen(golden.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    FILE *in = std::fopen(golden.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(qv_test::bytes_of_stream(in), bytes);
    std::fclose(in);
    // The loaded repository belongs to the caller and is released below, while the created one
    // stays installed until TearDown.
    pli_repository *read = load_pli_repository(golden.c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(parses("int a; a = a + 1;", read->statement));
    rm_pli_repository(read, 0);
}

TEST_F(PliRepository, BadFilesGiveTheirErrorsAndInstallNothing)
{
    ASSERT_EQ(create_pli_repository(), 1);
    const std::string bytes = repository_bytes();
    // Removed first, so that the null check after each bad file shows that the file installed
    // nothing.
    ASSERT_EQ(delete_pli_repository(), 1);
    // Skips the 8-byte file header. read_pli_repository takes such a record without the header, as
    // the cuts below use it.
    const std::string record = bytes.substr(8);
    qv_test::ScratchDir dir;
    struct Case {
        const char *what;
        std::string file;
        std::string error;
    };
    const std::string missing = dir.at("missing.rep");
    // The type is checked twice, and the messages tell which check refused: a wrong file header
    // names the path, a wrong record type does not. A file that ends right after the header fails
    // on the record type as well.
    const Case cases[] = {
        {"missing", "", "Unable to open " + missing + "."},
        {"header", qv_test::le32(1) + qv_test::le32(5) + record, "Incorrect file type in " + dir.at("header.rep") + "."},
        {"record type", bytes.substr(0, 8) + qv_test::le32(5) + record.substr(4), "Incorrect file type"},
        {"version", bytes.substr(0, 12) + qv_test::le32(2) + record.substr(8), "Unknown version"},
        {"empty record", bytes.substr(0, 8), "Incorrect file type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder errors;
        const std::string what = c.what;
        // The header case needs its own file name, because the expected message contains the path.
        // The missing case writes no file at all.
        const std::string path = what == "missing" ? missing : dir.write(what == "header" ? "header.rep" : "bad.rep", c.file);
        EXPECT_EQ(set_pli_repository(path.c_str()), nullptr);
        EXPECT_EQ(get_pli_repository(), nullptr);
        EXPECT_EQ(errors.last(), c.error);
        EXPECT_EQ(ErrorRecorder::raised().back().code, 0u);
    }
    // Cut anywhere inside the toolkit's records: refused, never a crash.
    for (size_t cut : {record.size() / 4, record.size() / 2, record.size() - 1}) {
        SCOPED_TRACE(cut);
        ErrorRecorder errors;
        pli_repository *r = qv_test::read_from_bytes(record.substr(0, cut), read_pli_repository);
        EXPECT_EQ(r, nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(PliRepository, WriteErrorsAreReported)
{
    ASSERT_EQ(create_pli_repository(), 1);
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer, /dev/full makes the write itself fail, so both writers have to return 0
    // before the stream is closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_rep_pli_repository(full), 0);
    EXPECT_EQ(write_pli_repository(full, get_pli_repository()), 0);
    p_fclose(full);
}
