// Tests of the XML reader's parser: what each accepted text becomes (text pieces with
// their byte positions, attributes, declaration values), what is refused and with which
// message, the element accessors, and the repository that keeps the compiled reader.
#include "qvltk/nxml_parse.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "qvltk/nxml.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvltk/ty_stack.h"
#include "qvltk/tests/nxml_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_ntree.h"

namespace {

using nxml_test::parsed;

const char kLexical[] = "ERROR Lexer parse error.  Showing string from parse error point:\n\n";
const char kGrammar[] = "ERROR Grammar parse error:\n\nCannot find a grammar rule to apply.  Current string:\n";

class NxmlParse : public nxml_test::RepositoryTest {
  protected:
    void SetUp() override
    {
        engine = init_nxml_engine();
        doc = init_nxml_doc();
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override
    {
        rm_nxml_doc(doc, 0);
        rm_nxml_engine(engine, 0);
    }
    std::string parse(const char *text) { return parsed(text, engine, doc); }
    nxml_engine *engine = nullptr;
    nxml_doc *doc = nullptr;
};

struct ParseCase {
    const char *what;
    const char *text;
    std::string want;   // the picture (nxml_test::draw), or the error and its message
};

// Pictures: name[attributes]{children}, a text piece kind@byte-position"text" (4 character
// data, 6 CDATA).
const ParseCase kCases[] = {
    {"one empty-element tag", "<a/>", "a"},
    {"start tag then its end tag", "<a></a>", "a"},
    {"indentation after a start tag is text; blanks after end tags are skipped",
     "<a>\n  <b>x</b>\n  <c/>\n  tail\n</a>", "a{4@3\"\n  \" b{4@9\"x\"} c 4@24\"tail\n\"}"},
    {"text after children in document order", "<a>x<b/>y<c>z</c>w</a>",
     "a{4@3\"x\" b 4@8\"y\" c{4@12\"z\"} 4@17\"w\"}"},
    {"attributes in order of first appearance; a repeat takes the last value",
     "<a x=\"1\" y='2' x=\"3\" z=\"\"/>", "a[x=3,y=2,z=]"},
    {"attributes of an element with content", "<a k='v' j=\"w\">t</a>", "a[k=v,j=w]{4@15\"t\"}"},
    {"a value holds < > and line ends; blanks around = and before >", "<a x = \"<>\n\" >t</a >",
     "a[x=<>\n]{4@14\"t\"}"},
    {"an attribute without a value", "<a x/>", std::string(kLexical) + "/>"},
    {"every name character", "<a.b-c_d:e;f\\g,h+i(j)/>", "a.b-c_d:e;f\\g,h+i(j)"},
    {"a name byte above 127", "<\xc3\xa9/>", std::string(kLexical) + "\xc3\xa9/>"},
    {"an attribute name byte above 127", "<a \xc3\xa9=\"1\"/>", std::string(kLexical) + " \xc3\xa9=\"1\"/>"},
    {"blank after <", "< a/>", std::string(kLexical) + " a/>"},
    {"blank inside />", "<a/ >", std::string(kLexical) + "/ >"},
    {"full declaration, either quote", "<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?><a/>",
     "version=1.0 encoding=UTF-8 standalone=yes a"},
    {"declaration with blanks around =", "<?xml  version = '1.1'  encoding = \"latin1\" ?>\n<a/>",
     "version=1.1 encoding=latin1 a"},
    {"standalone needs an encoding", "<?xml version='1.0' standalone='no'?><a/>",
     std::string(kLexical) + "' standalone='no'?><a/>"},
    {"declaration closed right away", "<?xml?><a/>", "a"},
    {"a byte-order mark counts in positions", "\xef\xbb\xbf<a>x</a>", "a{4@6\"x\"}"},
    {"document type with an internal subset is skipped", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
     "a{4@33\"&e;\"}"},
    {"document type after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"x.dtd\"><a/>",
     "version=1.0 a"},
    {"a second document type", "<!DOCTYPE a><!-- c --> <!DOCTYPE a><a/>", std::string(kLexical) + "!DOCTYPE a><a/>"},
    {"comments and instructions before the root", "<!-- c --> <?pi x?>\n<a/>", "a"},
    {"text before the root", "x<a/>", std::string(kLexical) + "x<a/>"},
    {"a second root", "<a/><b/>", std::string(kGrammar) + "<b/>"},
    {"text after the root", "<a/>x", std::string(kGrammar) + "x"},
    {"blanks and comments after the root", "<a/> <!-- c --> \n", "a"},
    {"an empty text", "", std::string(kLexical)},
    {"an unclosed root", "<a>", "ERROR Grammar parse error:\n\nCannot find a terminal grammar rule to apply.  "
                                "Current string:\n"},
    {"mismatched end tag", "<a></b>", "ERROR Grammar parse error:\n\nStart tag a doesn't match end tag b.\n"},
    {"mismatch deeper down", "<a>t<b>u</c></a>", "ERROR Grammar parse error:\n\nStart tag b doesn't match end tag c.\n"},
    {"references stay as written", "<a>&amp;&#65;x&lt;</a>", "a{4@3\"&amp;&#65;x&lt;\"}"},
    {"blanks after an instruction in content are kept", "<a>x<?pi y?> z</a>", "a{4@3\"x\" 4@12\" z\"}"},
    {"blanks after a comment in content are skipped", "<a>x<!-- c -->  y</a>", "a{4@3\"x\" 4@16\"y\"}"},
    {"CDATA x]]y", "<a><![CDATA[x]]y]]></a>", "a{6@12\"x]]y\"}"},
    {"CDATA x]", "<a><![CDATA[x]]]></a>", "a{6@12\"x]\"}"},
    {"CDATA of brackets only", "<a><![CDATA[]]]]></a>", "a{6@12\"]]\"}"},
    {"CDATA with bracket runs inside", "<a><![CDATA[a]b]]c]]]d]]></a>", "a{6@12\"a]b]]c]]]d\"}"},
    {"CDATA back to back", "<a><![CDATA[p]]><![CDATA[q]]></a>", "a{6@12\"pq\"}"},
    {"CDATA across a comment and an instruction", "<a><![CDATA[p]]><!-- c --> <?x?><![CDATA[]q]]></a>",
     "a{6@12\"p]q\"}"},
    {"an empty CDATA section", "<a><![CDATA[]]></a>", "a"},
    {"two CDATA runs keep their own texts", "<a><![CDATA[p]]>m<![CDATA[q]]>n</a>",
     "a{6@12\"p\" 4@16\"m\" 6@26\"q\" 4@30\"n\"}"},
    {"CDATA runs in nested elements", "<a><![CDATA[p]]><b><![CDATA[q]]><![CDATA[r]]></b><![CDATA[s]]></a>",
     "a{6@12\"p\" b{6@28\"qr\"} 6@58\"s\"}"},
};

TEST_F(NxmlParse, EdgeCasesGiveTheirTreesOrErrors)
{
    for (const ParseCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.text), c.want);
    }
}

TEST_F(NxmlParse, MaximumFieldSizeCutsEachCdataPiece)
{
    set_max_field_size_nxml_engine(engine, 3);
    EXPECT_EQ(parse("<a><![CDATA[abcdef]]><![CDATA[ghijk]]>lmnopq</a>"), "a{6@12\"abcghi\" 4@38\"lmnopq\"}");
    EXPECT_EQ(parse("<a><![CDATA[ab]]cdefg]]></a>"), "a{6@12\"ab]]cdef\"}");   // pieces ab, ]]c, defg
    set_max_field_size_nxml_engine(engine, 0);
    EXPECT_EQ(parse("<a><![CDATA[abcdef]]></a>"), "a{6@12\"abcdef\"}");
    set_max_field_size_nxml_engine(nullptr, 3);   // ignored
}

TEST_F(NxmlParse, AccessorsNumberChildrenInDocumentOrder)
{
    ASSERT_EQ(parse("<r id='7'>one<x n='1'/>two<y/><x n='2'>in</x></r>"),
              "r[id=7]{4@10\"one\" x[n=1] 4@23\"two\" y x[n=2]{4@39\"in\"}}");
    const dt_ntree_node *root = get_top_element_nxml_doc(doc);
    ASSERT_NE(root, nullptr);
    d_string *s = init_d_string(10);
    EXPECT_EQ(get_nb_child_elts_nxml_element(doc, root), 5u);
    EXPECT_EQ(get_nb_child_data_elts_nxml_element(doc, root), 2u);
    EXPECT_EQ(get_nb_child_non_data_elts_nxml_element(doc, root), 3u);
    ASSERT_EQ(get_child_elt_name_nxml_element(s, doc, root, 1), 1);
    EXPECT_STREQ(get_buff_d_string(s), "y");
    EXPECT_EQ(get_child_elt_name_nxml_element(s, doc, root, 3), 0);
    EXPECT_EQ(get_child_elt_by_number_nxml_element(doc, root, 3), nullptr);
    ASSERT_EQ(get_data_nxml_element(s, doc, root, 1), 1);
    EXPECT_STREQ(get_buff_d_string(s), "two");
    EXPECT_EQ(get_data_nxml_element(s, doc, root, 2), 0);
    EXPECT_EQ(get_start_char_pos_from_data_nxml_element(doc, root, 1), 23u);
    EXPECT_EQ(get_start_char_pos_from_data_nxml_element(doc, root, 2), QV_NONE);
    EXPECT_EQ(get_start_char_pos_absolute_from_data_nxml_element(doc, root, 2), 23u);
    EXPECT_EQ(get_start_char_pos_absolute_from_data_nxml_element(doc, root, 1), QV_NONE);
    EXPECT_EQ(get_tp_child_elt_nxml_element(doc, root, 0), NXML_TP_DATA);
    EXPECT_EQ(get_tp_child_elt_nxml_element(doc, root, 1), NXML_TP_ELEMENT);
    EXPECT_EQ(get_tp_child_elt_nxml_element(doc, root, 5), NXML_TP_NONE);
    EXPECT_EQ(get_tp_nxml_element(nullptr), NXML_TP_NONE);
    EXPECT_EQ(get_child_elt_by_absolute_number_nxml_element(doc, root, 0), nullptr);
    EXPECT_EQ(get_data_absolute_nxml_element(s, doc, root, 1), 0);
    EXPECT_EQ(get_default_child_elt_by_absolute_number_nxml_element(doc, root, 5), nullptr);
    // Of two children named x, the later one.
    const dt_ntree_node *x = get_child_elt_by_name_nxml_element(doc, root, "x");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(get_attribute_value_by_name_nxml_element(s, x, "n"), 1);
    EXPECT_STREQ(get_buff_d_string(s), "2");
    EXPECT_EQ(get_attribute_value_by_name_nxml_element(s, x, "m"), 0);
    EXPECT_EQ(get_child_elt_by_name_nxml_element(doc, root, "z"), nullptr);
    EXPECT_EQ(get_element_parent_nxml_element(doc, x), root);
    EXPECT_EQ(get_element_parent_nxml_element(doc, root), get_node_dt_ntree(0, doc->tree));
    EXPECT_EQ(get_element_name_nxml_element(s, get_default_child_elt_by_absolute_number_nxml_element(doc, root, 0)), 0);
    EXPECT_EQ(get_attribute_name_nxml_element(s, root, 1), 0);
    EXPECT_EQ(get_attribute_value_by_at_number_nxml_element(s, root, 1), 0);
    // Declaration values stay untouched when absent.
    strcpy_d_string(s, "kept");
    EXPECT_EQ(get_version_nxml_doc(s, doc), 0);
    EXPECT_STREQ(get_buff_d_string(s), "kept");
    free_d_string(s);
}

TEST_F(NxmlParse, EachParseStartsFromAnEmptyDocument)
{
    EXPECT_EQ(parse("<?xml version='1.0'?><a>x</a>"), "version=1.0 a{4@24\"x\"}");
    EXPECT_EQ(parse("<b/>"), "b");
    EXPECT_EQ(parse("<a></b>").rfind("ERROR", 0), 0u);
    EXPECT_EQ(parse("<c k='v'/>"), "c[k=v]");
}

// The content of a wide element stays on the parser's stack until the element closes; the
// tokens of its children must not stay with it. Both parses of 20,000 children use a few
// token records, however wide the element.
void count_element(const char *, d_strings *, uint32_t, void *user) { ++*static_cast<uint32_t *>(user); }

TEST_F(NxmlParse, AWideElementIsReadWithAFewTokenRecords)
{
    std::string text = "<r>";
    for (int i = 0; i < 20000; i++)
        text += i % 2 == 0 ? "<a k='v'>t</a>" : "<b/>";
    text += "</r>";
    const ty_engine *grammar_engine = get_ty_engine_treg_engine(engine->treg);
    ASSERT_EQ(parse_doc_nxml(doc, text.c_str(), engine), 1);
    EXPECT_EQ(get_nb_child_elts_nxml_element(doc, get_top_element_nxml_doc(doc)), 20000u);
    EXPECT_LE(grammar_engine->stack->nb_records, 32u);

    nxml_sax_listener *listener =
        construct_nxml_sax_listener(nullptr, nullptr, nullptr, nullptr, count_element, nullptr, nullptr, nullptr);
    uint32_t elements = 0;
    ASSERT_EQ(parse_doc_nxml_sax(text.c_str(), listener, engine, &elements), 1);
    EXPECT_EQ(elements, 20001u);
    EXPECT_LE(grammar_engine->stack->nb_records, 32u);
    rm_nxml_sax_listener(listener, 0);
}

TEST_F(NxmlParse, FilesAreReadWholeAndUnreadableOnesGiveZero)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/d.xml";
    ASSERT_TRUE(nxml_test::write_file(path, "<a>\n <b>x</b>\n</a>\n"));
    ASSERT_EQ(parse_doc_from_file_nxml(doc, path.c_str(), engine), 1);
    EXPECT_EQ(nxml_test::picture(doc), "a{4@3\"\n \" b{4@8\"x\"}}");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(parse_doc_from_file_nxml(doc, (dir.path() + "/missing.xml").c_str(), engine), 0);
    EXPECT_EQ(errors.count(), 0u);
}

// An external entity and an external document type would change the text if they were
// fetched: both files exist, and the reader reads neither.
TEST_F(NxmlParse, ExternalEntitiesAndDocumentTypesAreNeverFetched)
{
    qv_test::ScratchDir dir;
    const std::string entity = dir.path() + "/entity.txt";
    const std::string dtd = dir.path() + "/doc.dtd";
    ASSERT_TRUE(nxml_test::write_file(entity, "FETCHED"));
    ASSERT_TRUE(nxml_test::write_file(dtd, "<!ENTITY d \"FROM-DTD\">"));
    const std::string text = "<!DOCTYPE a SYSTEM \"" + dtd + "\" [<!ENTITY e SYSTEM \"file://" + entity +
                             "\">]><a>&e;&d;</a>";
    const std::string want = "a{4@" + std::to_string(text.find("<a>") + 3) + "\"&e;&d;\"}";
    EXPECT_EQ(parse(text.c_str()), want);
    // A reader that loads and substitutes reads both files into the text.
    xmlDoc *loaded = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr,
                                   XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(loaded, nullptr);
    xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(loaded));
    EXPECT_STREQ(reinterpret_cast<const char *>(content), "FETCHEDFROM-DTD");
    xmlFree(content);
    xmlFreeDoc(loaded);
}

// The document parsed with the repository, with none (each parse builds its own) and
// after the language repository went through a file gives the same pictures.
TEST(NxmlRepository, PrivateBuildsAndReloadedLanguagesParseTheSame)
{
    // Without a repository an engine compiles the reader for its first parse and keeps it
    // for the next ones; with one it borrows the repository's.
    auto pictures = [](size_t step) {
        nxml_engine *engine = init_nxml_engine();
        nxml_doc *doc = init_nxml_doc();
        std::string out;
        const ty *kept = nullptr;
        for (size_t i = 0; i < std::size(kCases); i += step) {
            out += parsed(kCases[i].text, engine, doc) + "\n";
            if (i == 0)
                kept = engine->tree_grammar;
            EXPECT_EQ(engine->tree_grammar, kept);
        }
        EXPECT_EQ(kept != nullptr, get_nxml_repository() == nullptr);
        rm_nxml_doc(doc, 0);
        rm_nxml_engine(engine, 0);
        return out;
    };
    auto wanted = [](size_t step) {
        std::string want;
        for (size_t i = 0; i < std::size(kCases); i += step)
            want += kCases[i].want + "\n";
        return want;
    };
    ASSERT_EQ(get_nxml_repository(), nullptr);
    EXPECT_EQ(pictures(1), wanted(1));   // no repository of either kind
    create_parse_repository();
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/languages.rep";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write_rep_parse_repository(f), 1);
    p_fclose(f);
    delete_parse_repository();
    ASSERT_NE(set_parse_repository(path.c_str()), nullptr);
    EXPECT_EQ(create_nxml_repository(), 1);
    nxml_repository *repository = get_nxml_repository();
    ASSERT_NE(repository, nullptr);
    EXPECT_NE(repository->lexer, nullptr);
    EXPECT_NE(repository->tree_grammar, nullptr);
    EXPECT_NE(repository->sax_grammar, nullptr);
    EXPECT_EQ(pictures(1), wanted(1));
    EXPECT_EQ(create_nxml_repository(), 1);   // counted, not rebuilt
    EXPECT_EQ(get_nxml_repository(), repository);
    EXPECT_EQ(delete_nxml_repository(), 1);
    EXPECT_EQ(get_nxml_repository(), repository);
    EXPECT_EQ(delete_nxml_repository(), 1);
    EXPECT_EQ(get_nxml_repository(), nullptr);
    EXPECT_EQ(delete_nxml_repository(), 0);
    delete_parse_repository();
}

TEST(NxmlRepository, GrammarsCompileFromTheirTexts)
{
    treg_engine *engine = init_treg_engine();
    tlex *lexer = build_tlex_nxml(engine);
    ASSERT_NE(lexer, nullptr);
    rm_tlex(lexer, 0);
    ty *grammar = build_ty_nxml(engine);   // no repository: a private lexer
    ASSERT_NE(grammar, nullptr);
    ASSERT_NE(grammar->tables, nullptr);
    rm_ty(grammar, 0);
    rm_treg_engine(engine, 0);
    // Nothing was left behind in a repository that does not exist.
    EXPECT_EQ(get_nxml_repository(), nullptr);
}

}   // namespace

namespace {

// Each allocation of a parse refused in turn: the parse then fails after one memory
// report and leaks nothing; the run that refuses none gives the whole document.
TEST_F(NxmlParse, RefusedAllocationsFailTheParseCleanly)
{
    const char text[] = "<?xml version='1.0'?><r a='1'>x<b k='v'>y</b><![CDATA[p]]><![CDATA[q]]><c/>z</r>";
    const std::string want = parse(text);
    qv_test::ErrorRecorder errors;   // the region reports its refusals as errors too
    qv_test::run_sampled_fault_loop(
        [&]() -> nxml_doc * {
            nxml_engine *e = init_nxml_engine();
            nxml_doc *d = init_nxml_doc();
            const int ok = e != nullptr && d != nullptr && parse_doc_nxml(d, text, e) == 1;
            rm_nxml_engine(e, 0);
            if (!ok) {
                rm_nxml_doc(d, 0);
                return nullptr;
            }
            return d;
        },
        [&](nxml_doc *d) {   // allocations succeed again here
            EXPECT_EQ(nxml_test::picture(d), want);
            rm_nxml_doc(d, 0);
        });
}

}   // namespace

namespace {

// A document keeps a borrowed pointer to the engine of its last parse; that engine may be
// gone when the document is parsed again with another.
TEST_F(NxmlParse, ADocumentIsReparsedAfterTheEngineOfItsLastParseIsFreed)
{
    nxml_engine *first = init_nxml_engine();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(parse_doc_nxml(doc, "<a x='1'>t<![CDATA[c]]></a>", first), 1);
    rm_nxml_engine(first, 0);
    EXPECT_EQ(parse("<b k='v'>u</b>"), "b[k=v]{4@9\"u\"}");
}

// The mismatch message holds both names whole, however long they are.
TEST_F(NxmlParse, AMismatchNamesLongTagsWhole)
{
    const std::string start(300, 's'), end(200, 'e');
    const std::string text = "<" + start + "></" + end + ">";
    EXPECT_EQ(parse(text.c_str()), "ERROR Grammar parse error:\n\nStart tag " + start + " doesn't match end tag " + end +
                                       ".\n");
}

// A NUL byte would end the text early and the rest of the file would go unread: such a
// file is refused like an unreadable one, and the document keeps what it held.
TEST_F(NxmlParse, AFileHoldingANulByteIsRefused)
{
    ASSERT_EQ(parse("<k/>"), "k");
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/nul.xml";
    const char text[] = "<a>x</a>\0<b/>";
    ASSERT_TRUE(nxml_test::write_file(path, std::string(text, sizeof text - 1)));
    EXPECT_EQ(parse_doc_from_file_nxml(doc, path.c_str(), engine), 0);
    EXPECT_EQ(nxml_test::picture(doc), "k");
    d_string *loaded = init_d_string(10);
    EXPECT_EQ(load_text_nxml(loaded, path.c_str()), 0);
    free_d_string(loaded);
}

// Without an XML repository each parse compiles the reader on its own engine. The language
// repository's expression grammar is shared by every thread: a parse must leave its use
// count alone (only building the XML repository, at start-up, lends it).
TEST(NxmlRepository, PrivateBuildsLeaveTheSharedExpressionGrammarAlone)
{
    ASSERT_EQ(get_nxml_repository(), nullptr);
    create_parse_repository();
    const parse_repository *languages = get_parse_repository();
    ASSERT_NE(languages, nullptr);
    ASSERT_NE(languages->ty_regex, nullptr);
    const uint32_t uses = languages->ty_regex->count;
    nxml_engine *engine = init_nxml_engine();
    nxml_doc *doc = init_nxml_doc();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(parsed("<a>x</a>", engine, doc), "a{4@3\"x\"}");
    EXPECT_EQ(languages->ty_regex->count, uses);
    EXPECT_NE(engine->treg->grammar, languages->ty_regex);
    rm_nxml_doc(doc, 0);
    rm_nxml_engine(engine, 0);
    delete_parse_repository();
}

}   // namespace
