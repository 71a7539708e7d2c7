// The wildcard term parser: the trees of plain words, globs, literal groups and compounds,
// the terms it refuses, the debugging print and the reuse of given-back nodes.
#include "qvix/qlang/parsed_wildcard_term.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Checks the parser by flattening a tree into one line of text and comparing that line with an
// expected string. The fixture builds a tokenizer and an engine for a test, and parsed() takes a
// term through parsing, rendering and release in that order. Later cases in a test therefore run
// on an engine that has already taken nodes back, which is the state the reuse test is about.
// Tests that call the parser directly hold the tree themselves and must give it back before
// TearDown frees the engine.
const char *kind_name(int32_t type)
{
    switch (type) {
    case PARSED_WILDCARD_TERM_UNKNOWN: return "UNKNOWN";
    case PARSED_WILDCARD_TERM_TOKEN: return "TOKEN";
    case PARSED_WILDCARD_TERM_GLOB: return "GLOB";
    case PARSED_WILDCARD_TERM_PHRASE: return "PHRASE";
    case PARSED_WILDCARD_TERM_EXPANSION: return "EXPANSION";
    case PARSED_WILDCARD_TERM_COMPOUND: return "COMPOUND";
    case PARSED_WILDCARD_TERM_COMPOUND_EXPANSION: return "COMPOUND_EXPANSION";
    default: return "?";
    }
}

// A tree in one line: KIND(token token)[child, child].
std::string render(const parsed_wildcard_term *node)
{
    // A refused term renders as "none", so refusals can be compared as strings like ordinary
    // trees.
    if (node == nullptr)
        return "none";
    std::string out = kind_name(get_type_parsed_wildcard_term(node));
    const uint32_t n = get_number_of_tokens_parsed_wildcard_term(node);
    if (n > 0) {
        out += '(';
        // Tokens are joined by a space and not quoted: "New York" gives two tokens shown as
        // PHRASE(new york), and one token holding a space would look the same.
        for (uint32_t i = 0; i < n; i++)
            out += (i > 0 ? " " : "") + std::string(get_token_parsed_wildcard_term(node, i));
        out += ')';
    }
    // Children are rendered recursively in their stored order, so an expected string fixes the
    // order of the children as well as their kinds.
    const uint32_t c = get_number_of_children_parsed_wildcard_term(node);
    if (c > 0) {
        out += '[';
        for (uint32_t i = 0; i < c; i++)
            out += (i > 0 ? ", " : "") + render(get_child_parsed_wildcard_term(node, i));
        out += ']';
    }
    return out;
}

class ParsedWildcardTerm : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Word bytes are ASCII letters and digits only. That is why "R&D" outside braces falls
        // into two words.
        tokenizer_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        engine_ = init_parsed_wildcard_term_engine();
        // A fatal failure in SetUp keeps the test body from running with a null tokenizer or
        // engine.
        ASSERT_NE(tokenizer_, nullptr);
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        free_parsed_wildcard_term_engine(engine_);
        rm_tokenizer_o(tokenizer_, 0);
    }
    // Parses, renders and gives the tree back.
    std::string parsed(const char *text)
    {
        parsed_wildcard_term *term = parse_wildcard_term(text, tokenizer_, engine_);
        // The text is copied out before the release, because the tokens are read from the nodes
        // that are about to be given back.
        std::string out = render(term);
        release_parsed_wildcard_term_recursively_parsed_wildcard_term_engine(engine_, term);
        return out;
    }

    tokenizer_o *tokenizer_ = nullptr;
    parsed_wildcard_term_engine *engine_ = nullptr;
};

struct TermCase {
    const char *text;
    const char *tree;
};

}   // namespace

TEST_F(ParsedWildcardTerm, TermsBecomeWordsGlobsAndCompounds)
{
    // For "a*b" the expansion holds the whole pattern ^a.*b$, then the phrase of its words, then
    // one glob per piece: the first anchored at the start, the last at the end, and a middle
    // piece, as in "a*b*c", at neither. A star also joins the word after a space: in "new yor*
    // city town" the glob is ^yor.*city$, which leaves "new" and "town" as children of their own.
    // Two plain words left over, "town hall", become one PHRASE.
    const TermCase cases[] = {
        {"york", "TOKEN(york)"},
        {"New York", "PHRASE(new york)"},
        {"yor*", "EXPANSION[GLOB(^yor.*$), TOKEN(yor)]"},
        {"Wash*", "EXPANSION[GLOB(^wash.*$), TOKEN(wash)]"},
        {"*", "EXPANSION[GLOB(^.*$)]"},
        {"*york", "EXPANSION[GLOB(^.*york$), TOKEN(york)]"},
        {"new yor*", "COMPOUND[TOKEN(new), EXPANSION[GLOB(^yor.*$), TOKEN(yor)]]"},
        {"new york ci*", "COMPOUND[PHRASE(new york), EXPANSION[GLOB(^ci.*$), TOKEN(ci)]]"},
        {"a*b", "EXPANSION[GLOB(^a.*b$), PHRASE(a b), COMPOUND_EXPANSION[EXPANSION[GLOB(^a.*$)], "
                "EXPANSION[GLOB(^.*b$)]]]"},
        {"a*b*c", "EXPANSION[GLOB(^a.*b.*c$), PHRASE(a b c), COMPOUND_EXPANSION[EXPANSION[GLOB(^a.*$)], "
                  "EXPANSION[GLOB(^.*b.*$)], EXPANSION[GLOB(^.*c$)]]]"},
        {"new yor* city town",
         "COMPOUND[TOKEN(new), EXPANSION[GLOB(^yor.*city$), PHRASE(yor city), "
         "COMPOUND_EXPANSION[EXPANSION[GLOB(^yor.*$)], EXPANSION[GLOB(^.*city$)]]], TOKEN(town)]"},
        {"new yor* city town hall",
         "COMPOUND[TOKEN(new), EXPANSION[GLOB(^yor.*city$), PHRASE(yor city), "
         "COMPOUND_EXPANSION[EXPANSION[GLOB(^yor.*$)], EXPANSION[GLOB(^.*city$)]]], PHRASE(town hall)]"},
        {"yor*x y*", "EXPANSION[GLOB(^yor.*x$), PHRASE(yor x), COMPOUND_EXPANSION[EXPANSION[GLOB(^yor.*$)], "
                     "EXPANSION[GLOB(^.*x$)]], EXPANSION[GLOB(^y.*$), TOKEN(y)]]"},
        {"yor*x y", "COMPOUND[EXPANSION[GLOB(^yor.*x$), PHRASE(yor x), COMPOUND_EXPANSION[EXPANSION[GLOB(^yor.*$)], "
                    "EXPANSION[GLOB(^.*x$)]]], TOKEN(y)]"},
        // Literal groups: untouched, and escaped for the pattern.
        {"{R&D}", "TOKEN(R&D)"},
        {"{e-mail}*", "EXPANSION[GLOB(^e-mail.*$), TOKEN(e-mail)]"},
        {"{a+b}*", "EXPANSION[GLOB(^a\\+b.*$), TOKEN(a+b)]"},
        {"{c.m}*", "EXPANSION[GLOB(^c\\.m.*$), TOKEN(c.m)]"},
        {"{a}}", "TOKEN(a)"},                 // the first "}" closes; the second is no word
        {"{a\\}", "TOKEN(a)"},                // a backslash before a brace is dropped first
        {"{}}", "TOKEN(})"},
        {"x{IBM}y", "PHRASE(x IBM y)"},
        // Two stars with no word between act as one.
        {"a**", "EXPANSION[GLOB(^a.*$), TOKEN(a)]"},
        {"a* *", "EXPANSION[GLOB(^a.*$), TOKEN(a)]"},
        {"**", "EXPANSION[GLOB(^.*$)]"},
    };
    for (const TermCase &c : cases) {
        // Adds the term to a failure message; since the check is not fatal, the remaining terms
        // still run.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.tree);
    }
}

TEST_F(ParsedWildcardTerm, EscapedStarIsNoGlob)
{
    // The tokenizer sees "a*b" and, the star not being a word byte, gives two words.
    EXPECT_EQ(parsed("a\\*b"), "PHRASE(a b)");
    // Without braces the term is split at the "&" and lowercased, in contrast to {R&D}, which
    // stays one token with its case.
    EXPECT_EQ(parsed("R&D"), "PHRASE(r d)");
}

// No word and no star, and groups that nothing closes, give none; the parser never reads
// past the text for them.
TEST_F(ParsedWildcardTerm, TermsWithoutContentOrWithUnclosedBracesGiveNone)
{
    // One good part does not save a term: "{a} {b" holds a closed group and still gives none. In
    // "\\{a" the backslash does not stop the brace from opening a group, so that group is left
    // unclosed.
    for (const char *text : {"", "   ", "{abc", "{}", "x {a", "\\{a", "{a} {b", "ab{", "\\{a}{"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsed(text), "none");
    }
    EXPECT_EQ(parse_wildcard_term("york", nullptr, engine_), nullptr);
    EXPECT_EQ(parse_wildcard_term(nullptr, tokenizer_, engine_), nullptr);
}

TEST_F(ParsedWildcardTerm, DisplayIndentsFourSpacesALevelAndChildrenTwoLevels)
{
    // This term gives three levels, a compound over a word and an expansion that has two children,
    // so the indentation is seen to add up.
    parsed_wildcard_term *term = parse_wildcard_term("new york*", tokenizer_, engine_);
    ASSERT_NE(term, nullptr);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    // Starting at level 1 and going down two levels per generation, the headers stand at levels 1,
    // 3 and 5, which is 4, 12 and 20 spaces.
    display_parsed_wildcard_term(term, file, 1);
    display_parsed_wildcard_term(nullptr, file, 0);
    // The stream was last written to, so it has to be repositioned before it may be read.
    rewind(file);
    std::string text;
    for (int c = fgetc(file); c != EOF; c = fgetc(file))
        text += static_cast<char>(c);
    fclose(file);
    // The address is formatted with the same %p conversion instead of a fixed text, since the form
    // of a printed pointer, null included, depends on the C library.
    auto header = [](const void *node, int depth) {
        char line[64];
        snprintf(line, sizeof line, "(PARSED_WILDCARD_TERM)(%p)\n", node);
        return std::string(static_cast<size_t>(depth) * 4, ' ') + line;
    };
    const parsed_wildcard_term *word = get_child_parsed_wildcard_term(term, 0);
    const parsed_wildcard_term *expansion = get_child_parsed_wildcard_term(term, 1);
    // The line under a header is one level deeper than the header: 8, 16 and 24 spaces. The null
    // term adds just its header.
    const std::string expected = header(term, 1) + "        (COMPOUND)\n" + header(word, 3) +
        "                (TOKEN: 'new')\n" + header(expansion, 3) + "                (EXPANSION)\n" +
        header(get_child_parsed_wildcard_term(expansion, 0), 5) + "                        (GLOB: '^york.*$')\n" +
        header(get_child_parsed_wildcard_term(expansion, 1), 5) + "                        (TOKEN: 'york')\n" +
        header(nullptr, 0);
    EXPECT_EQ(text, expected);
    release_parsed_wildcard_term_recursively_parsed_wildcard_term_engine(engine_, term);
}

// Given-back nodes come back clean: a tree built from them holds nothing of the last one.
TEST_F(ParsedWildcardTerm, ReusedNodesCarryNothingOver)
{
    // A large tree is followed by a single token, so children or tokens left in a reused node
    // would show up in the short result.
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(parsed("a*b*c"), "EXPANSION[GLOB(^a.*b.*c$), PHRASE(a b c), COMPOUND_EXPANSION[EXPANSION["
                                   "GLOB(^a.*$)], EXPANSION[GLOB(^.*b.*$)], EXPANSION[GLOB(^.*c$)]]]");
        EXPECT_EQ(parsed("york"), "TOKEN(york)");
    }
    parsed_wildcard_term *kept = parse_wildcard_term("new york", tokenizer_, engine_);
    EXPECT_EQ(parsed("x y*"), "COMPOUND[TOKEN(x), EXPANSION[GLOB(^y.*$), TOKEN(y)]]");
    EXPECT_EQ(render(kept), "PHRASE(new york)");   // a tree still held is not handed out again
    // The kept tree is one PHRASE node without children, as its rendering shows, so there is no
    // subtree to release.
    free_parsed_wildcard_term_parsed_wildcard_term_engine(engine_, kept);
}
