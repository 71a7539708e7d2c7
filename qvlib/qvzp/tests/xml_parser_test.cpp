// The own XML reader: a table of documents with the tree, the table order and the error-log
// lines each must give; the lexer's tokens; truncation at every length; unbalanced and
// malformed input; nesting a million deep; reuse of a document; allocation failures.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/tests/xml_dump.h"
#include "qvzp/xml_parser.h"

namespace {

// The error log lives in the logging library, above this one; the reader reaches it through
// the error-log hook, which this recorder fills whenever a test looks at the lines.
std::vector<std::string> &recorded_errlog()
{
    // One vector lives for the whole program, shared by the hook that appends and the tests that
    // read, so lines from earlier tests remain until somebody clears them.
    static std::vector<std::string> lines;
    return lines;
}

// Copies the text into a string, so the recorded line does not depend on the caller's buffer after
// the hook returns.
void record_errlog(const char *text)
{
    recorded_errlog().push_back(text);
}

// Installs the hook on each call, so it must be called before the parse whose lines are wanted.
// The tests do this with errlog_lines().clear(), which both connects the recorder and drops old
// lines.
std::vector<std::string> &errlog_lines()
{
    set_qv_errlog_hook(record_errlog);
    return recorded_errlog();
}
using xml_test::dump_header;
using xml_test::dump_table;
using xml_test::dump_tree;
using Lines = std::vector<std::string>;

const char kHeader[] = "<?xml version=\"1.0\"?>";
// The reader logs this line first and the name from the offending closing tag as a second line, so
// expected logs list the two together.
const char kMismatch[] = "XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE";

std::string with_header(const std::string &body)
{
    return kHeader + body;
}

// Lies outside the two header settings 0 and 1, so one field can also say that a null options
// pointer is passed.
constexpr int NULL_OPTIONS = -1;

// The ignore and restrict fields take effect only when require_header is 0 or 1, because with
// NULL_OPTIONS no options object exists to hold them.
struct ParseCase {
    const char *what;
    std::string text;
    int require_header;       // NULL_OPTIONS: parse without options
    const char *ignore;       // one ignore tag, or null
    const char *restrict_;    // one restrict tag, or null
    int result;
    const char *tree;         // dump of the top element ("" when none)
    const char *table;        // the element table in order
    // Compared as a whole and in order, so an empty list asserts that the parse logged nothing.
    Lines errlog;
};

const std::vector<ParseCase> &parse_cases()
{
    // An element enters the table when it is closed, so the first row gives "x", b, "y", a. At the
    // end of the text open elements are closed the same way, but text after the last tag is
    // dropped: an open a, an open b and then x give a(b) without the x. An unclosed header value
    // shows two stages. With the header required, the parse stops after the header's own message.
    // With it optional, the same tag is read again and logs a second message, spelled with a small
    // "string".
    static const std::vector<ParseCase> cases = {
        {"header, nesting and text", with_header("<a><b>x</b>y</a>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a(b(\"x\"),\"y\")", "\"x\" b \"y\" a", {}},
        {"no header, header required", "<a><b>x</b>y</a>", NULL_OPTIONS, nullptr, nullptr, 0, "", "",
         {"Invalid XML Header"}},
        {"no header, default options", "<a><b>x</b>y</a>", 1, nullptr, nullptr, 0, "", "", {"Invalid XML Header"}},
        {"no header, header optional", "<a><b>x</b>y</a>", 0, nullptr, nullptr, 1, "a(b(\"x\"),\"y\")",
         "\"x\" b \"y\" a", {}},
        {"header value not closed, header required", "<?xml version=\"1.0?><a/>", 1, nullptr, nullptr, 0, "", "",
         {"ERROR: String literal not closed", "<?xml version=\"1.0?>", "Invalid XML Header"}},
        {"header value not closed, header optional", "<?xml version=\"1.0?><a/>", 0, nullptr, nullptr, 0, "", "",
         {"ERROR: String literal not closed", "<?xml version=\"1.0?>", "ERROR: string literal not closed",
          "<?xml version=\"1.0?>"}},
        {"header value without quote", "<?xml version=1.0?><a/>", NULL_OPTIONS, nullptr, nullptr, 0, "", "",
         {"ERROR: String literal without beginning quote", "<?xml version=1.0?>", "Invalid XML Header"}},
        {"leading white space of text dropped, trailing kept", with_header("<a>  x  </a>"), NULL_OPTIONS, nullptr,
         nullptr, 1, "a(\"x  \")", "\"x  \" a", {}},
        {"a > in text is text", with_header("<a>x > y</a>"), NULL_OPTIONS, nullptr, nullptr, 1, "a(\"x > y\")",
         "\"x > y\" a", {}},
        {"a > opening text", with_header("<a>>x</a>"), NULL_OPTIONS, nullptr, nullptr, 1, "a(\">x\")", "\">x\" a",
         {}},
        {"comment between texts", with_header("<a>x<!-- c <b> -->y</a>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a(\"x\",\"y\")", "\"x\" \"y\" a", {}},
        {"CDATA keeps < and white space", with_header("<a><![CDATA[ 1 < 2 ]]></a>"), NULL_OPTIONS, nullptr, nullptr,
         1, "a(\" 1 < 2 \")", "\" 1 < 2 \" a", {}},
        {"CDATA that begins with a tag is text", with_header("<a><![CDATA[<b>bold</b>]]>z</a>"), NULL_OPTIONS,
         nullptr, nullptr, 1, "a(\"<b>bold</b>\",\"z\")", "\"<b>bold</b>\" \"z\" a", {}},
        {"CDATA holding a closing tag is text", with_header("<a><![CDATA[</a>]]></a>"), NULL_OPTIONS, nullptr,
         nullptr, 1, "a(\"</a>\")", "\"</a>\" a", {}},
        {"empty CDATA gives nothing", with_header("<a><![CDATA[]]></a>"), NULL_OPTIONS, nullptr, nullptr, 1, "a",
         "a", {}},
        {"closing tag differing in case", with_header("<a>x</A>"), NULL_OPTIONS, nullptr, nullptr, 0, "", "",
         {kMismatch, "A"}},
        {"closing tag of another element", with_header("<a><b>x</a></b>"), NULL_OPTIONS, nullptr, nullptr, 0, "",
         "", {kMismatch, "a"}},
        {"closing tag without an open element", with_header("</a>"), NULL_OPTIONS, nullptr, nullptr, 0, "", "",
         {kMismatch, "a"}},
        {"closing tag after the top", with_header("<a/></a>"), NULL_OPTIONS, nullptr, nullptr, 0, "", "",
         {kMismatch, "a"}},
        {"attribute in single quotes", with_header("<a href='x'>y</a>"), NULL_OPTIONS, nullptr, nullptr, 0, "", "",
         {"ERROR: string literal without beginning quote", "<a href='x'>"}},
        {"attribute value not closed", with_header("<a><b href=\"x>y</b></a>"), NULL_OPTIONS, nullptr, nullptr, 0,
         "", "", {"ERROR: string literal not closed", "<b href=\"x>"}},
        {"attributes: lower-cased names, space before = kept, bare word dropped",
         with_header("<a HREF=\"u\" x =\"1\" Y=\" v w\" checked/>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a[href=u,x =1,y=v w]", "a", {}},
        {"attribute values may hold /", with_header("<a p=\"1/2\">t</a>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a[p=1/2](\"t\")", "\"t\" a", {}},
        {"a > inside an attribute value ends the tag", with_header("<a p=\"1>2\">t</a>"), NULL_OPTIONS, nullptr,
         nullptr, 0, "", "", {"ERROR: string literal not closed", "<a p=\"1>"}},
        {"tags treated as text keep their tokens", with_header("<p>x<b>y</b>z</p>"), 1, "b", nullptr,
         1, "p(\"x\",b:\"<b>\",\"y\",\"</b>\",\"z\")", "\"x\" \"<b>\" \"y\" \"</b>\" \"z\" p", {}},
        {"restrict tags alone are structure", with_header("<html><title>T</title><body>B</body></html>"), 1,
         nullptr, "title", 1, "title(\"T\")", "\"T\" title", {}},
        {"two top-level elements: the last is the top", with_header("<a/><b/>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "b", "a b", {}},
        {"text after the last tag is dropped", with_header("<a>x</a>tail"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a(\"x\")", "\"x\" a", {}},
        {"the header alone", kHeader, NULL_OPTIONS, nullptr, nullptr, 1, "", "", {}},
        {"missing closing tags at the end", with_header("<a><b>x"), NULL_OPTIONS, nullptr, nullptr, 1, "a(b)", "b a",
         {}},
        {"an unfinished tag ends at the next <", with_header("<a <b>x</b></a>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a(b(\"x\"))", "\"x\" b a", {}},
        {"references stay as written", with_header("<a t=\"&quot;\">&amp;&lt;&#65;&bogus;</a>"), NULL_OPTIONS,
         nullptr, nullptr, 1, "a[t=&quot;](\"&amp;&lt;&#65;&bogus;\")", "\"&amp;&lt;&#65;&bogus;\" a", {}},
        {"a document type declaration is dropped whole",
         with_header("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\"> <!ATTLIST a b CDATA \"]>\">]><a>&x;</a>"),
         NULL_OPTIONS, nullptr, nullptr, 1, "a(\"&x;\")", "\"&x;\" a", {}},
        {"a section marker in other case is dropped", with_header("<a><![cdata[<b>]]>x</a>"), NULL_OPTIONS, nullptr,
         nullptr, 1, "a(\"x\")", "\"x\" a", {}},
        {"only white space", "  \n\t ", NULL_OPTIONS, nullptr, nullptr, 0, "", "", {}},
        {"empty text", "", NULL_OPTIONS, nullptr, nullptr, 0, "", "", {}},
        {"no complete tag", "<a", NULL_OPTIONS, nullptr, nullptr, 0, "", "", {}},
        {"unclosed comment swallows the rest", with_header("<a>x<!-- y</a>"), NULL_OPTIONS, nullptr, nullptr, 1,
         "a(\"x\")", "\"x\" a", {}},
    };
    return cases;
}

TEST(XmlParser, DocumentsGiveTheirTreeTableAndErrors)
{
    doc_xml *doc = init_doc_xml();   // one document for every case: each parse starts clean
    for (const ParseCase &c : parse_cases()) {
        SCOPED_TRACE(c.what);
        // Stays null for rows with NULL_OPTIONS, which exercises the reader's defaults, where a
        // header is required.
        options_xml *options = nullptr;
        if (c.require_header != NULL_OPTIONS) {
            options = init_options_xml();
            set_require_header_options_xml(options, c.require_header);
            if (c.ignore != nullptr)
                add_ignore_tags_options_xml(options, c.ignore);
            if (c.restrict_ != nullptr)
                add_restrict_tags_options_xml(options, c.restrict_);
        }
        // Has to come before the parse: it removes the previous row's lines and makes sure the
        // recorder is installed.
        errlog_lines().clear();
        EXPECT_EQ(parse_with_options_xml(doc, c.text.c_str(), options), c.result);
        EXPECT_EQ(doc->parsed, c.result);
        EXPECT_EQ(dump_tree(doc), c.tree);
        EXPECT_EQ(dump_table(doc), c.table);
        EXPECT_EQ(errlog_lines(), c.errlog);
        // Also reached with a null pointer, in the rows that parse without options.
        free_options_xml(options);
    }
    free_doc_xml(doc);
}

TEST(XmlParser, HeaderAttributesAreReadAndKeptAfterABrokenValue)
{
    doc_xml *doc = init_doc_xml();
    // The name Version is stored in lower case, the second space between the attributes is
    // skipped, and the blank at the start of the encoding value is trimmed.
    ASSERT_EQ(parse_xml(doc, "<?xml Version=\"1.0\"  encoding=\" UTF-8\" ?><a/>"), 1);
    EXPECT_EQ(dump_header(doc), "version=1.0,encoding=UTF-8");
    EXPECT_STREQ(get_attr_value_xml(get_attr_name_doc_xml(doc, "encoding")), "UTF-8");

    errlog_lines().clear();
    EXPECT_EQ(parse_xml(doc, "<?xml version=\"1.0\" encoding=\"x?><a/>"), 0);
    // A failed parse leaves no elements, but the header attributes read before the broken one stay
    // available: version survives, while the unclosed encoding is not stored.
    EXPECT_EQ(dump_header(doc), "version=1.0");
    // Only the last line is checked, because the message about the unclosed literal comes before
    // it.
    EXPECT_EQ(errlog_lines().back(), "Invalid XML Header");
    free_doc_xml(doc);
}

TEST(XmlParser, TextUnderIgnoredTagsRunsTogether)
{
    options_xml *options = init_options_xml();
    // Given in upper case while the text uses lower case, so the ignore test must not depend on
    // case.
    add_ignore_tags_options_xml(options, "B");
    doc_xml *doc = init_doc_xml();
    ASSERT_EQ(parse_with_options_xml(doc, with_header("<p>x<b>y</b>z<b/></p>").c_str(), options), 1);
    d_string *text = init_d_string(10);
    // The element is looked up as P although the text says p. Its text children "x", the b tags as
    // written, "y" and "z" are joined in document order with nothing between them.
    get_element_data_doc_xml(text, doc, "P");
    EXPECT_STREQ(get_buff_d_string(text), "x<b>y</b>z<b/>");
    free_d_string(text);
    free_doc_xml(doc);
    free_options_xml(options);
}

// Writes T for text or M for a tag, then the token and a bar, so the borders between tokens show
// and an empty list gives an empty string.
std::string dump_tokens(const llist_xml *list)
{
    std::string out;
    for (const lnode_xml *n = list->head; n != nullptr; n = n->next)
        out += std::string(n->is_text ? "T:" : "M:") + get_buff_d_string(n->token) + "|";
    return out;
}

TEST(XmlLexer, CutsTagsAndTextDroppingCommentsAndDeclarations)
{
    // The lexer checks no header, so the texts start directly with their content. In the sixth row
    // the two dashes that open the comment also serve to close it, so the comment ends at once and
    // x is text. The last three rows never leave their construct and give no token.
    struct {
        const char *text;
        const char *tokens;
    } cases[] = {
        {"<a>x</a>", "M:<a>|T:x|M:</a>|"},
        {"  <a>\n  x y \n</a>", "M:<a>|T:x y \n|M:</a>|"},
        {"<a><!--<b>-->y", "M:<a>|"},                                    // text after the last tag goes
        {"<a><![CDATA[<b>]]></a>", "M:<a>|T:<b>|M:</a>|"},
        {"<!DOCTYPE x [<!ENTITY e '>'>]><a>", "M:<a>|"},
        {"<!-->x<a>", "T:x|M:<a>|"},
        {"<a x<b>", "M:<a x|M:<b>|"},
        {"x>y<a>", "T:x>y|M:<a>|"},
        {"<!--", ""},
        {"<![CDATA[never closed", ""},
        {"<!", ""},
    };
    llist_xml *list = init_llist_xml();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        clear_llist_xml(list);
        // Returns 1 for unfinished constructs too. Judging the structure is left to the element
        // reader.
        ASSERT_EQ(lex_parse_xml(list, c.text), 1);
        EXPECT_EQ(dump_tokens(list), c.tokens);
    }
    // Cleared nodes are reused: a second pass makes no new node.
    const uint32_t pooled = list->pool_count;
    clear_llist_xml(list);
    lex_parse_xml(list, "<a>x</a>");
    EXPECT_EQ(list->pool_count, pooled);
    free_llist_xml(list);
}

// A document using every construct of the reader.
const char kRich[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE doc [<!ENTITY e \"v\">]>\n"
    "<doc id=\"7\" lang=\"en\">\n"
    "  <meta a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\" j=\"10\"/>\n"
    "  <title>A &amp; B</title><!-- note -->\n"
    "  <body><p class=\"x\">one<br/>two</p><![CDATA[<raw> & ]]></body>\n"
    "  <b>bold</b>tail > text\n"
    "</doc>\n";

// The lexer takes runs of ordinary bytes whole; it must cut exactly as reading one byte at a
// time does. The reference below reads one byte at a time by the same rules: "<" ends
// pending text or an unfinished tag; "<!--" opens a comment to "-->", "<![CDATA[" a section
// to "]]>" whose content is text, any other "<!" a declaration to the ">" outside quotes and
// brackets; text never starts with white space; what follows the last token is dropped.
using Tokens = std::vector<std::pair<bool, std::string>>;   // (is text, bytes)

// Keeps the bytes of the token being built in b and the construct it belongs to in mode. Whatever
// is still in b when the text ends is discarded, which is how trailing text and unfinished tags,
// comments and sections vanish.
Tokens reference_tokens(const std::string &text)
{
    Tokens out;
    std::string b;
    enum { normal, comment, section, declaration } mode = normal;
    // Both are used in declaration mode only and are reset on entering it: brackets counts open
    // square brackets, and quote holds the quote character that must close the current literal, or
    // 0 outside one.
    int brackets = 0;
    char quote = 0;
    // Lists the six characters by hand so that the result does not depend on the locale, as
    // isspace would.
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    auto ends_with = [&b](const char *t) { return b.size() >= strlen(t) && b.compare(b.size() - strlen(t), strlen(t), t) == 0; };
    auto emit = [&] {
        // The first byte decides the kind: a token that starts with "<" is a tag, anything else is
        // text. Section content must not pass through here, since it may start with "<" and still
        // be text.
        out.push_back({!(b.size() > 0 && b[0] == '<'), b});
        b.clear();
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n; i++) {
        const char c = text[i];
        // Handled before everything else and left with continue, because a "<" or "!" inside a
        // declaration must not cut a token or open another mode.
        if (mode == declaration) {
            b += c;
            // Inside a literal only the same quote character has meaning. In the DOCTYPE case of
            // the test above, the quoted ">" is skipped here, the next one is inside the bracket,
            // and only the last, after "]", ends the declaration.
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                brackets++;
            } else if (c == ']') {
                // A closing bracket without an opening one is ignored. A negative count would keep
                // the later ">" from ending the declaration.
                if (brackets > 0)
                    brackets--;
            } else if (c == '>' && brackets == 0) {
                b.clear();
                mode = normal;
            }
            continue;
        }
        if (c == '<') {
            // In normal mode b holds either text or a tag that never got its ">", and both are
            // emitted as they are. In a comment or section the "<" is only another byte.
            if (mode == normal && !b.empty())
                emit();
            b += c;
        } else if (c == '!') {
            b += c;
            // True only when "!" directly follows the "<" that starts the token, so an exclamation
            // mark in text or further inside a tag is ordinary.
            if (mode == normal && b.compare(0, 2, "<!") == 0) {
                // Counts the bytes after the "!", which keeps the lookahead below inside the text.
                const size_t rest = n - i - 1;
                // Asks for one byte more than the two dashes. A text that ends right after them
                // falls through to a declaration, which gives no token either.
                if (rest >= 3 && text[i + 1] == '-' && text[i + 2] == '-') {
                    mode = comment;
                } else if (rest >= 7 && text.compare(i + 1, 7, "[CDATA[") == 0) {
                    mode = section;
                } else if (b.size() == 2) {
                    mode = declaration;
                    brackets = 0;
                    quote = 0;
                }
            }
        } else if (c == '>') {
            b += c;
            if (mode == comment) {
                // The check runs over the whole buffer including the opening marker, so the
                // shortest comment is five bytes long: its two dashes count for both ends.
                if (ends_with("-->")) {
                    b.clear();
                    mode = normal;
                }
            } else if (mode == section) {
                if (ends_with("]]>")) {
                    mode = normal;
                    // The opening marker has 9 bytes and the closing one 3, so a length of 12
                    // means an empty section, which gives no token. With the three bytes of a b
                    // tag as content the length is 15, and substr(9, 3) returns exactly those. The
                    // text flag is set directly, because the content may begin with "<".
                    if (b.size() > 12)
                        out.push_back({true, b.substr(9, b.size() - 12)});
                    b.clear();
                }
            } else if (b[0] == '<') {
                emit();
            }
        } else if (!(is_space(c) && b.empty())) {
            b += c;
        }
    }
    return out;
}

TEST(XmlLexer, CutsRandomTextAsReadingOneByteAtATimeDoes)
{
    // Pieces that open and close every mode, mixed with plain bytes and white space.
    const char *const pieces[] = {"<", ">", "!", "<!", "<!--", "-->", "--", "<![CDATA[", "]]>", "]", "[", "\"",
                                  "'", " ", "\n", "\t", "a", "bc", "/", "=", "<a x=\"1\">", "</a>", "<?xml?>",
                                  "text with words", "<!DOCTYPE d [", "-", "?"};
    // The fixed seed and the plain modulo give the same texts on every platform, since the output
    // of mt19937 is set by the standard while that of the library's distributions is not.
    std::mt19937 random(12);
    llist_xml *list = init_llist_xml();
    for (int round = 0; round < 3000; round++) {
        std::string text;
        // Between 1 and 40 pieces, so very short texts and deep mixtures of modes both occur.
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; i++)
            text += pieces[random() % std::size(pieces)];
        // The one list is cleared and used again, so the comparison also covers nodes that held
        // other tokens before.
        clear_llist_xml(list);
        ASSERT_EQ(lex_parse_xml(list, text.c_str()), 1);
        Tokens got;
        for (const lnode_xml *node = list->head; node != nullptr; node = node->next)
            got.push_back({node->is_text != 0, std::string(node->token->buff, node->token->length)});
        // Compares kind and bytes of all tokens and prints the text on a mismatch, so a failing
        // input can be copied into the table of cases.
        ASSERT_EQ(got, reference_tokens(text)) << text;
    }
    free_llist_xml(list);
}

// A document that parsed others gives the same tree, table and header as a fresh one, its
// elements and attributes taken from what the earlier parses gave back: whatever their
// names, texts, attribute counts (past the name index's threshold), child lists and kinds.
TEST(XmlParser, AReusedDocumentReadsLikeAFreshOne)
{
    // Used once as element text and once as an attribute value, so buffers that grew large are
    // later taken for short contents.
    const std::string big(10000, 'x');
    const std::vector<std::string> texts = {
        with_header("<a p=\"1\" q=\"2\" r=\"3\" s=\"4\" t=\"5\" u=\"6\" v=\"7\" w=\"8\" x=\"9\" y=\"10\"><b>" + big +
                    "</b><c/>tail</a>"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r><s k=\"v\">one</s><s>two<t/>three</s></r>",
        with_header("<x><y><z>deep</z></y>after<![CDATA[<raw>]]></x>"),
        with_header("<only/>"),
        with_header("<a><b>x</a></b>"),   // a failed parse gives its elements back too
        with_header("<m a=\"" + big + "\">v</m>"),
        with_header("<feed><e i=\"0\">t0</e><e i=\"1\">t1</e><e i=\"2\">t2</e><e i=\"3\">t3</e></feed>"),
    };
    doc_xml *reused = init_doc_xml();
    for (int round = 0; round < 3; round++) {
        for (size_t k = 0; k < texts.size(); k++) {
            SCOPED_TRACE(k);
            // Each round visits all seven texts in a different order: round 0 goes 0 to 6, and
            // round 1 goes 1, 3, 5, 0, 2, 4, 6. This holds because 7 has no common factor with the
            // multipliers 1, 2 and 3. With eight texts, round 1 would reach only the odd ones.
            const size_t pick = (k * (round + 1) + static_cast<size_t>(round)) % texts.size();
            doc_xml *fresh = init_doc_xml();
            errlog_lines().clear();
            // The expected result comes from the fresh document, so the text with the wrong
            // closing tag is compared in the same way, with 0 on both sides.
            const int want = parse_xml(fresh, texts[pick].c_str());
            EXPECT_EQ(parse_xml(reused, texts[pick].c_str()), want);
            EXPECT_EQ(dump_tree(reused), dump_tree(fresh));
            EXPECT_EQ(dump_table(reused), dump_table(fresh));
            EXPECT_EQ(dump_header(reused), dump_header(fresh));
            free_doc_xml(fresh);
        }
    }
    // Elements made by hand and added are given back like parsed ones.
    ASSERT_EQ(add_tag_doc_xml(reused, "hand", "made"), 1);
    // Clearing takes the handmade element as well, and the parse below may then build from it. Its
    // name and text must not show up in that tree.
    clear_doc_xml(reused);
    ASSERT_EQ(parse_xml(reused, texts[2].c_str()), 1);
    EXPECT_EQ(dump_tree(reused), "x(y(z(\"deep\")),\"after\",\"<raw>\")");
    free_doc_xml(reused);
}

TEST(XmlParser, EveryTruncationGivesAResultWithoutFault)
{
    options_xml *options = init_options_xml();
    add_ignore_tags_options_xml(options, "b");
    doc_xml *doc = init_doc_xml();
    const std::string rich = kRich;
    int complete = 0;
    // Runs up to and including the full size, so both the empty text and the whole document are
    // covered.
    for (size_t n = 0; n <= rich.size(); n++) {
        SCOPED_TRACE(n);
        const std::string cut = rich.substr(0, n);
        // Each cut is read twice: with the defaults, and with b ignored, where the tags of b
        // become text tokens and a cut may fall between them.
        for (const options_xml *o : {static_cast<const options_xml *>(nullptr), static_cast<const options_xml *>(options)}) {
            const int result = parse_with_options_xml(doc, cut.c_str(), o);
            ASSERT_TRUE(result == 0 || result == 1);
            if (result == 0) {
                EXPECT_EQ(num_elements_doc_xml(doc), 0u);
                EXPECT_EQ(get_doc_top_xml(doc), nullptr);
            }
            // Adds up the successes. Without the check after the loop, a reader that rejected
            // every input would pass.
            complete += result;
        }
    }
    EXPECT_GT(complete, 0);
    ASSERT_EQ(parse_xml(doc, kRich), 1);
    // The line break after "tail > text" is kept because only white space at the start of a text
    // is dropped, and the comment after the title leaves no node.
    EXPECT_EQ(dump_tree(doc),
              "doc[id=7,lang=en](meta[a=1,b=2,c=3,d=4,e=5,f=6,g=7,h=8,i=9,j=10],title(\"A &amp; B\"),body(p[class=x](\"one\",br,\"two\"),\"<raw> & \"),"
              "b(\"bold\"),\"tail > text\n\")");
    free_doc_xml(doc);
    free_options_xml(options);
}

TEST(XmlParser, UnbalancedAndCorruptInputNeverFaults)
{
    // Byte soup built from the reader's own markers, with a fixed seed.
    const char *fragments[] = {"<", ">", "/", "</", "<!--", "-->", "<![CDATA[", "]]>", "<!", "\"", "=", "a", "b",
                            " ", "&amp;", "?>", "<?xml", "[", "]", "'"};
    // A small linear congruential generator whose unsigned arithmetic wraps by definition, so the
    // sequence is the same everywhere. The code uses the bits from 16 upward, as the low bits of
    // such a generator repeat after a short period.
    uint32_t state = 12345;
    doc_xml *doc = init_doc_xml();
    options_xml *lenient = init_options_xml();
    // Random fragments seldom begin with a valid header. If one were required, nearly every round
    // would end there and the element reader would hardly be tested.
    set_require_header_options_xml(lenient, 0);
    int parsed = 0;
    for (int round = 0; round < 2000; round++) {
        std::string text;
        state = state * 1103515245u + 12345u;
        // Gives 0 to 39 fragments, so the empty text occurs as well.
        const int length = static_cast<int>((state >> 16) % 40);
        for (int i = 0; i < length; i++) {
            state = state * 1103515245u + 12345u;
            text += fragments[(state >> 16) % (sizeof fragments / sizeof *fragments)];
        }
        SCOPED_TRACE(text);
        const int result = parse_with_options_xml(doc, text.c_str(), lenient);
        ASSERT_TRUE(result == 0 || result == 1);
        if (result == 0) {
            EXPECT_EQ(num_elements_doc_xml(doc), 0u);
        }
        parsed += result;
        // The string is not compared. Building it walks the whole tree, so a bad link between
        // elements would fault here.
        dump_tree(doc);
    }
    EXPECT_GT(parsed, 100);   // the soup does reach the element reader
    free_options_xml(lenient);
    free_doc_xml(doc);
}

// A recursive reader needs a frame per level: 100,000 levels on a 512 KiB stack would
// overflow it many times over. The parse runs on a thread with that small a stack.
struct DeepParse {
    const std::string *text;
    doc_xml *doc;
    int result;
};

// Thread entry point. The return value is not used, and the outcome travels back through
// job->result.
void *run_deep_parse(void *argument)
{
    auto *job = static_cast<DeepParse *>(argument);
    job->result = parse_xml(job->doc, job->text->c_str());
    return nullptr;
}

int parse_on_small_stack(doc_xml *doc, const std::string &text)
{
    // Starts at -1, which differs from both results of a parse, so a thread that never ran cannot
    // look like a success or an ordinary failure.
    DeepParse job{&text, doc, -1};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attributes, run_deep_parse, &job), 0);
    // The job lives in this function's frame, so the thread must have ended before the function
    // returns. Joining also makes its result visible here.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return job.result;
}

TEST(XmlParser, DeepNestingParsesWithoutRecursion)
{
    constexpr uint32_t kDepth = 100000;
    std::string text = kHeader;
    // Eight bytes per level are enough for the opening tag's three and a closing tag's four, so
    // the string is not reallocated while it grows.
    text.reserve(8 * kDepth + 64);
    for (uint32_t i = 0; i < kDepth; i++)
        text += "<a>";
    // Placed before the closing tags, because text after the last tag would be dropped.
    text += "x";
    for (uint32_t i = 0; i < kDepth / 2; i++)
        text += "</a>";   // the other half is completed by the end of the text
    doc_xml *doc = init_doc_xml();
    ASSERT_EQ(parse_on_small_stack(doc, text), 1);
    // One element for each of the 100,000 tags and one for the text at the bottom.
    EXPECT_EQ(num_elements_doc_xml(doc), kDepth + 1);
    const element_xml *e = get_doc_top_xml(doc);
    uint32_t depth = 0;
    // Walks down with a loop, as recursion here would bring back the stack use that the test rules
    // out. It ends at the text, the first element that is not a tag, so depth counts the tags
    // alone.
    while (get_element_type_xml(e) == ELEMENT_XML_TAG) {
        ASSERT_EQ(num_children_element_xml(e), 1u);
        e = get_child_id_element_xml(e, 0);
        depth++;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_STREQ(get_element_data_xml(e), "x");
    EXPECT_EQ(get_element_doc_xml(doc, 0), e);   // descendants first
    EXPECT_EQ(get_element_doc_xml(doc, kDepth), get_doc_top_xml(doc));

    // A mismatch at the bottom fails cleanly with every open element freed.
    text.replace(text.find(">x<") + 1, 1, "</b>");
    // Also installs the hook before the thread starts. The thread appends to the shared vector,
    // which is read only after the join.
    errlog_lines().clear();
    EXPECT_EQ(parse_on_small_stack(doc, text), 0);
    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
    EXPECT_EQ(errlog_lines(), (Lines{kMismatch, "b"}));
    free_doc_xml(doc);
}

TEST(XmlParser, ADocumentIsReusedAcrossParses)
{
    doc_xml *doc = init_doc_xml();
    ASSERT_EQ(parse_xml(doc, with_header("<a><b>x</b></a>").c_str()), 1);
    // The first text yields more tokens than the second, so the second parse can run entirely on
    // nodes that already exist.
    const uint32_t pooled = doc->tokens->pool_count;
    ASSERT_EQ(parse_xml(doc, with_header("<c>y</c>").c_str()), 1);
    EXPECT_EQ(dump_tree(doc), "c(\"y\")");
    EXPECT_EQ(dump_table(doc), "\"y\" c");
    EXPECT_EQ(doc->tokens->pool_count, pooled);
    clear_doc_xml(doc);
    EXPECT_EQ(doc->parsed, 0);
    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
    EXPECT_EQ(num_attr_doc_xml(doc), 0u);
    // Both texts carried a version in their header, so a null here shows that clearing drops
    // header attributes along with the elements.
    EXPECT_EQ(get_attr_name_doc_xml(doc, "version"), nullptr);
    free_doc_xml(doc);
}

TEST(XmlParser, AllocationFailuresFailTheParseWithoutLeaks)
{
    qv_test::ErrorRecorder errors;   // pooled regions also raise "Unable to allocate plmr memory."
    const std::string text = kRich;
    // Each round makes one later allocation fail, so every allocation of the whole sequence is hit
    // in turn. The bound only keeps the loop finite: reaching it means that no round ran without a
    // failure.
    for (uint64_t nth = 1; nth < 2000; nth++) {
        SCOPED_TRACE(nth);
        bool failed;
        int result = 0;
        std::string tree;
        {
            qv_test::FailNthAllocation failing(nth);
            doc_xml *doc = init_doc_xml();
            // The failure may already strike while the document is created. Then result stays 0,
            // which the check at the end of the round expects.
            if (doc != nullptr) {
                result = parse_xml(doc, text.c_str());
                tree = dump_tree(doc);
                if (result == 0) {
                    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
                }
                free_doc_xml(doc);
            }
            // Has to be read inside the block, while the object that injects the failure still
            // exists.
            failed = failing.failed();
        }
        // No allocation failed, so the sequence needs fewer than nth of them and every point has
        // been tried. This round must succeed in full, and the test ends here.
        if (!failed) {
            EXPECT_EQ(result, 1);
            EXPECT_NE(tree, "");
            return;
        }
        // A failed allocation anywhere must turn into result 0. A parse that reported success with
        // part of the tree missing would be caught here, and its tree printed.
        EXPECT_EQ(result, 0) << tree;
    }
    FAIL() << "never completed";
}

}  // namespace
