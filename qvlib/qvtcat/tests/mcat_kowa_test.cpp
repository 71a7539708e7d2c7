// Translation into KOWA rules: operator renames and their warnings, dropped and negated
// subtrees, NO_BREAK definitions from NOTIN, term rewriting, and the file translation with
// its header, per-line output and error log.
#include "qvtcat/mcatrules/mcat_kowa.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

// Feeds literal rule expressions, single terms and whole rule files to the KOWA translation
// functions and compares the exact text that comes back. Expression tests go through translate(),
// which copies output, error, warnings and definitions into this struct and frees the library's
// buffers, so a test can hold or overwrite a result freely. File tests first enter a scratch
// directory, because the error log has a fixed name relative to the current directory. Expected
// warnings are compared byte for byte, trailing blanks before a line break included.
struct Translation {
    // Starts at -1, which no test expects, since the translation is checked for 0 or 1.
    int ok = -1;
    std::string output;
    std::string error;
    std::string warnings;
    // The simulated NOTIN operands, one entry each, without the "NO_BREAK:NOTIN_NOBREAK:" prefix
    // that is added when they are written out.
    std::vector<std::string> definitions;
};

// Uses last_c_d_string as the end of the range, so the length comes from the d_string and not from
// a search for a terminator. An empty string gives two equal pointers and so an empty result.
std::string text_of(d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }

// With a null name nothing stands between "PREDICATE_RULE:" and "(term)"; with "Sports" the rule
// starts "PREDICATE_RULE:Sports(term):".
Translation translate(const char *expression, const char *name = nullptr)
{
    d_string *output = init_d_string(64);
    d_string *error = init_d_string(64);
    d_string *warnings = init_d_string(64);
    d_strings *definitions = init_d_strings(8);
    Translation t;
    t.ok = translate_string_to_kowa_mcatrules(expression, name, output, error, warnings, definitions);
    t.output = text_of(output);
    t.error = text_of(error);
    t.warnings = text_of(warnings);
    // One buffer serves every index: push_back copies the text into its own std::string before the
    // next call overwrites the buffer.
    d_string *entry = init_d_string(16);
    for (uint32_t i = 0; i < get_nb_strings_d_strings(definitions); ++i)
        t.definitions.push_back(get_at_d_strings(entry, definitions, i));
    free_d_string(entry);
    free_d_string(output);
    free_d_string(error);
    free_d_string(warnings);
    rm_d_strings(definitions, 0);
    return t;
}

// One expression translated without a name and without NOTIN, so that a single check of empty
// definitions holds for the whole table.
struct RuleCase {
    const char *expression;
    const char *output;     // after "PREDICATE_RULE:"; "" for no output
    const char *warnings;
};

TEST(McatKowa, RulesTranslateWithTheirWarnings)
{
    // Terms are wrapped as "_term{a}" except below a NOT, where they stay bare:
    // (AND,"a",(NOT,"b")) becomes (AND,"_term{a}",(NOT,"b")). Numbers survive only on operators
    // that keep them, so DIST_5 stays DIST_5 while MIN_2 becomes a plain AND.
    const RuleCase cases[] = {
        {R"((MIN_2,"a","b"))", R"((term):(AND,"_term{a}","_term{b}"))", "MIN replaced with AND in KOWA\n"},
        {R"((AND,"a",(NOT,"b")))", R"((term):(AND,"_term{a}",(NOT,"b")))", ""},
        {R"((AND,"a",(NOTINSENT,"b","c")))", R"((term):(AND,"_term{a}"))", "NOTINSENT not supported in KOWA\n"},
        {R"((AND,"a",(NOTINPAR,"b","c")))", R"((term):(AND,"_term{a}"))", "NOTINPAR not supported in KOWA\n"},
        {R"((AND,"a",(NOTINDIST_4,"b","c")))", R"((term):(AND,"_term{a}"))", "NOTINDIST not supported in KOWA\n"},
        {R"((ORDDIST_3,"a","b"))", R"((term):(ORDDIST_3,"_term{a}","_term{b}"))", ""},
        {R"((DIST_5,"a","b"))", R"((term):(DIST_5,"_term{a}","_term{b}"))", ""},
        // A distance beyond 32 bits is written as the rule means it, not wrapped.
        {R"((DIST_10000000000,"a","b"))", R"((term):(DIST_2147483647,"_term{a}","_term{b}"))", ""},
        {R"((START_2,"a"))", R"((term):(SENTSTART_2,"_term{a}"))", "START replaced with SENTSTART in KOWA\n"},
        {R"((END_3,"a"))", R"((term):(SENTEND_3,"_term{a}"))", "END replaced with SENTEND in KOWA\n"},
        {R"((PAR,"a",(SENT,"b"),(ORD,"c")))", R"((term):(PARA,"_term{a}",(SENT,"_term{b}"),(ORD,"_term{c}")))", ""},
        {R"((PARPOS_2,"a"))", R"((term):(PARA,"_term{a}"))", "PARPOS replaced with PARA in KOWA\n"},
        {R"((MINOC_2,"a"))", R"((term):(OR,"_term{a}"))", "MINOC replaced with OR in KOWA\n"},
        {R"((MAXOC_2,"a"))", R"((term):(OR,"_term{a}"))", "MAXOC replaced with OR in KOWA\n"},
        {R"((MAXPAR_2,"a"))", R"((term):(PARA,"_term{a}"))", "MAXPAR replaced with PARA in KOWA\n"},
        {R"((MAXSENT_2,"a"))", R"((term):(PARA,"_term{a}"))", "MAXSENT replaced with PARA in KOWA\n"},
        // Warnings come in the order they arise; a dropped subtree warns for nothing inside it.
        {R"((MIN_1,(NOTINSENT,(MAXOC_2,"x*"),"c"),"d_L"))", R"((term):(AND,"_term{d}"))",
         "MIN replaced with AND in KOWA\nNOTINSENT not supported in KOWA\n"
         "Literal term matches not supported in KOWA \n"},
        // A NOT over several terms negates each one, joined to the AND above it.
        {R"((AND,"a",(NOT,(OR,"b",_title:"c"))))", R"((term):(AND,"_term{a}",(NOT,"b"),(NOT,_title:"c")))", ""},
        // Fields are echoed as written; "all" is never written.
        {R"((OR,_title:"a",_price>100))", R"((term):(OR,_title:"_term{a}",_price>100))", ""},
        // An operator left without operands goes with the comma before it.
        {R"((AND,"a",(OR,(NOTINPAR,"b","c"))))", R"((term):(AND,"_term{a}"))", "NOTINPAR not supported in KOWA\n"},
        {R"((NOTINSENT,"a","b"))", "", "NOTINSENT not supported in KOWA\n"},
        // Weights and metadata are not written.
        {R"((AND[0.5],"a":12:,"b":3:out:))", R"((term):(AND,"_term{a}","_term{b}"))",
         "Partial Rule Weighting not supported in KOWA\nMetadata not supported in KOWA\n"
         "Metadata not supported in KOWA\n"},
        // A "_Q" term is written as its plain text and keeps the expression balanced.
        {R"((OR,"a_Q","b"))", R"((term):(OR,"a","_term{b}"))", ""},
        // A link marker goes with the text after the first "_"; attribute fields are echoed whole.
        {R"((OR,"[c]_U:42",_title\lang="en":"y"))", R"((term):(OR,"_term{c}",_title\lang="en":"_term{y}"))",
         "References to concepts not currently supported in Lexivor\n"},
        {R"((AND,"a",(NOT,_price<3)))", R"((term):(AND,"_term{a}",(NOT,_price<3)))", ""},
        {R"((OR,"[Sport]"))", R"((term):(OR,"_term{Sport}"))",
         "References to concepts not currently supported in Lexivor\n"},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.expression);
        const Translation t = translate(c.expression);
        // An empty expected output means that nothing at all is written, not even the prefix, as
        // when the top operator itself is dropped.
        EXPECT_EQ(t.output, c.output[0] == '\0' ? std::string() : std::string("PREDICATE_RULE:") + c.output);
        EXPECT_EQ(t.warnings, c.warnings);
        // Warnings never reach the error text, which is kept for expressions that do not parse.
        EXPECT_EQ(t.error, "");
        // The result is 1 only for a translation without warnings. MIN_2 gives a complete output
        // and still returns 0, so a caller cannot take 0 to mean that there is no output.
        EXPECT_EQ(t.ok, c.warnings[0] == '\0' ? 1 : 0);
        EXPECT_TRUE(t.definitions.empty());
    }
}

TEST(McatKowa, NameNotinDefinitionsAndFailures)
{
    Translation t = translate(R"((AND,"ball",(NOT,"golf")))", "Sports");
    EXPECT_EQ(t.output, R"(PREDICATE_RULE:Sports(term):(AND,"_term{ball}",(NOT,"golf")))");
    EXPECT_EQ(t.ok, 1);

    t = translate(R"((NOTIN,"a",_title:"b"))");
    // The first operand stays in the rule, inside an OR that takes the place of the NOTIN; the
    // second leaves it and keeps its field in front of the "_c{b}" form.
    EXPECT_EQ(t.output, R"(PREDICATE_RULE:(term):(OR,"_term{a}"))");
    EXPECT_EQ(t.warnings, "NOTIN is simulated KOWA using NO_BREAK\n");
    EXPECT_EQ(t.definitions, (std::vector<std::string>{"_title:_c{b}"}));

    // Every later operand of the NOTIN, nested or not, becomes a definition.
    t = translate(R"((AND,(NOTIN,(OR,"a","b"),"c",(OR,_body:"d","e")),"f"))");
    // The doubled OR is expected: the outer one replaces the NOTIN and the inner one is the first
    // operand's own. Definitions follow in reading order, c, d, e, with the nested OR flattened.
    EXPECT_EQ(t.output, R"(PREDICATE_RULE:(term):(AND,(OR,(OR,"_term{a}","_term{b}")),"_term{f}"))");
    EXPECT_EQ(t.definitions, (std::vector<std::string>{"_c{c}", "_body:_c{d}", "_c{e}"}));

    t = translate(R"((AND,_title:1))");
    // The existence test was the only operand, so the AND is dropped with it and the output is
    // empty. This counts as a warning, not as a parse error.
    EXPECT_EQ(t.output, "");
    EXPECT_EQ(t.warnings, "Field existence rules not supported in KOWA\n");
    EXPECT_EQ(t.ok, 0);

    // Parse errors give the parser's message and no output.
    for (const char *bad : {R"((AND,"a")", R"((FOO,"a"))", "", R"((AND,"a"))))", R"((AND,"a))"}) {
        // In turn: a missing closing parenthesis, an unknown operator, an empty expression,
        // surplus parentheses and an unclosed quote.
        SCOPED_TRACE(bad);
        t = translate(bad);
        EXPECT_EQ(t.output, "");
        EXPECT_NE(t.error, "");
        EXPECT_EQ(t.ok, 0);
    }
}

TEST(McatKowa, TermConversion)
{
    // A nonzero macro keeps only what follows the last "/", so "dir/sub/name" becomes "name"; with
    // 0 the path stays whole. quoted reports a "_Q" suffix. For "foot*ball_L" the literal warning
    // comes before the wildcard one, although the "*" stands first in the term.
    struct TermCase {
        const char *term;
        int macro;
        const char *converted;
        int quoted;
        const char *warnings;
    };
    const TermCase cases[] = {
        {"foot*ball_L", 0, "football", 0,
         "Literal term matches not supported in KOWA \nWildcard character matches not supported in KOWA \n"},
        {"ball_C_Q", 0, "ball", 1, "Case sensitive term matches not supported in KOWA \n"},
        {"[Sport]", 0, "Sport", 0, "References to concepts not currently supported in Lexivor\n"},
        {"[x*]_L", 0, "[x]", 0,
         "Literal term matches not supported in KOWA \nWildcard character matches not supported in KOWA \n"},
        {"dir/sub/name", 1, "name", 0, ""},
        {"dir/sub/name", 0, "dir/sub/name", 0, ""},
        {"_L", 0, "", 0, "Literal term matches not supported in KOWA \n"},
        {"plain", 1, "plain", 0, ""},
    };
    for (const TermCase &c : cases) {
        SCOPED_TRACE(c.term);
        // The conversion rewrites the term in place, so it gets its own copy of the literal.
        d_string *term = strdup_d_string(c.term);
        d_string *scratch = init_d_string(16);
        d_string *warnings = init_d_string(16);
        // Reset for each case, so that a 1 can only come from this call.
        int quoted = 0;
        convert_term_to_kowa(term, scratch, c.macro, &quoted, warnings);
        EXPECT_EQ(text_of(term), c.converted);
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_EQ(text_of(warnings), c.warnings);
        free_d_string(term);
        free_d_string(scratch);
        free_d_string(warnings);
    }

    // In a rule, a macro reference loses its field prefix and keeps its last path part.
    const Translation t = translate(R"((OR,_tmac:"@lib/sports","b"))");
    EXPECT_EQ(t.output, R"(PREDICATE_RULE:(term):(OR,"_term{sports}","_term{b}"))");
}

// Runs in a scratch directory: the error log is written to the current one.
class InScratchDir {
  public:
    InScratchDir()
    {
        // With a null buffer getcwd allocates the path itself, hence the free below once it has
        // been copied.
        char *cwd = getcwd(nullptr, 0);
        previous_ = cwd != nullptr ? cwd : "/";
        free(cwd);
        // Members are constructed before this body runs, so the scratch directory is already there
        // to enter.
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    // The body of a destructor runs before its members are destroyed, so the process has left the
    // directory by the time dir goes away.
    ~InScratchDir() { EXPECT_EQ(chdir(previous_.c_str()), 0); }
    // A copy would change the directory back a second time when it ends.
    InScratchDir(const InScratchDir &) = delete;
    InScratchDir &operator=(const InScratchDir &) = delete;
    qv_test::ScratchDir dir;

  private:
    std::string previous_;
};

TEST(McatKowa, FileTranslationAndLog)
{
    // Declared first, so that it outlives everything in the test that uses the current directory.
    InScratchDir here;
    // Each line reads number, name, expression. The seven lines cover a plain rule, a blank line,
    // a parse error, a warning, a NOTIN with two definitions, a missing expression and an empty
    // one.
    const std::string rules = here.dir.write("rules",
                                             "1:Sports:(AND,\"ball\",(NOT,\"golf\"))\n"
                                             "\n"
                                             "2:Bad:(AND,\"a\"\n"
                                             "3:Min:(MIN_2,\"a\",\"b\")\n"
                                             "4:Titles:(NOTIN,\"a\",_title:\"b\",_head:\"c\")\n"
                                             "5:NoExpression\n"
                                             "6:Empty:\n");
    d_string *output = init_d_string(64);
    // Rules that fail to parse do not fail the file; the result stays 1.
    ASSERT_EQ(translate_to_kowa_mcatrules(rules.c_str(), output), 1);
    // After the header each input line gives exactly one output line, left blank for the blank
    // line, Bad, NoExpression and Empty, so line positions still match the rule file. The NO_BREAK
    // lines come after all rules, and the leading rule numbers are not written.
    EXPECT_EQ(text_of(output), "tokenizer:english_tkzo_aut.bin\n#\n\n"
                               "PREDICATE_RULE:Sports(term):(AND,\"_term{ball}\",(NOT,\"golf\"))\n"
                               "\n"
                               "\n"
                               "PREDICATE_RULE:Min(term):(AND,\"_term{a}\",\"_term{b}\")\n"
                               "PREDICATE_RULE:Titles(term):(OR,\"_term{a}\")\n"
                               "\n"
                               "\n"
                               "NO_BREAK:NOTIN_NOBREAK:_title:_c{b}\n"
                               "NO_BREAK:NOTIN_NOBREAK:_head:_c{c}\n");
    const std::string log = qv_test::bytes_of_file(here.dir.at("parse_error_log"));
    // A log entry holds the name, the rule text and, on the next line, the parser's message.
    EXPECT_NE(log.find("Rule not parsed. Name:Bad --- Rule: (AND,\"a\"\nUnexpected end of rule."), std::string::npos);
    EXPECT_NE(log.find("Warning. Name:Min --- Rule: (MIN_2,\"a\",\"b\")\nMIN replaced with AND in KOWA\n\n"),
              std::string::npos);
    EXPECT_NE(log.find("Warning. Name:Titles"), std::string::npos);
    EXPECT_NE(log.find("Rule not parsed. Name:NoExpression --- Rule: \n"), std::string::npos);
    // A rule translated without warnings leaves no entry in the log.
    EXPECT_EQ(log.find("Sports"), std::string::npos);

    qv_test::ErrorRecorder errors;
    const std::string missing = here.dir.at("missing");
    EXPECT_EQ(translate_to_kowa_mcatrules(missing.c_str(), output), 0);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // A path that opens but cannot be read is no empty rule file.
    EXPECT_EQ(translate_to_kowa_mcatrules(here.dir.path().c_str(), output), 0);
    EXPECT_EQ(errors.last(), here.dir.path() + ": cannot open file\n");
    free_d_string(output);
}

TEST(McatKowa, UnwritableLogLeavesTheTranslation)
{
    InScratchDir here;
    // A directory in the log's place blocks the open even for a privileged user, whom permission
    // bits would not stop.
    ASSERT_EQ(mkdir(here.dir.at("parse_error_log").c_str(), 0700), 0);   // fopen for writing fails
    // One rule warns and the other fails to parse, so both kinds of log entry arise while there is
    // no log to take them.
    const std::string rules = here.dir.write("rules", "1:Min:(MIN_2,\"a\",\"b\")\n2:Bad:(AND\n");
    d_string *output = init_d_string(64);
    EXPECT_EQ(translate_to_kowa_mcatrules(rules.c_str(), output), 1);
    // Bad still leaves its blank line, exactly as when the log can be written.
    EXPECT_EQ(text_of(output), "tokenizer:english_tkzo_aut.bin\n#\n\n"
                               "PREDICATE_RULE:Min(term):(AND,\"_term{a}\",\"_term{b}\")\n\n");
    free_d_string(output);
}

TEST(McatKowa, NoBreakLinesAppend)
{
    d_strings *definitions = init_d_strings(4);
    d_strings_add_str(definitions, "_title:_c{b}");
    d_strings_add_str(definitions, "_c{x}");
    // Starts with text of its own to show that the lines are added behind it.
    d_string *output = strdup_d_string("head\n");
    // The returned text is the whole of output, the earlier "head" line included, with one line
    // per definition in the order added.
    EXPECT_STREQ(create_nobreak_rule_mcatrules(definitions, output),
                 "head\nNO_BREAK:NOTIN_NOBREAK:_title:_c{b}\nNO_BREAK:NOTIN_NOBREAK:_c{x}\n");
    // Both objects still belong to the caller after the call and are released separately.
    free_d_string(output);
    rm_d_strings(definitions, 0);
}

}  // namespace
