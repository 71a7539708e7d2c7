// The XML reader against libxml2 and xmllint on generated documents within the XML both
// accept: the same verdict on well-formedness, and per element the same name, attributes
// and content in document order, child elements and the text between them (libxml2's text
// decoded, nxml's read with its references decoded and without the blanks it skips after
// end tags, empty-element tags and comments).
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tests/nxml_test_support.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_ntree.h"

namespace {

// Documents of elements, attributes, character data with references, CDATA sections,
// comments and processing instructions, with or without a declaration.
class Generator {
  public:
    // The seed fixes the sequence of draws, so a failing document comes up again on the next run
    // with the same standard library.
    explicit Generator(uint32_t seed) : random_(seed) {}
    // The parts of the last document: before, the root element, after.
    std::string prolog, root, epilog;
    // The three parts stay in the members after the return, because broken() needs them
    // separately. They describe the last document only, so call broken() before the next
    // document().
    std::string document()
    {
        prolog.clear();
        root.clear();
        epilog.clear();
        if (pick(2) == 0)
            prolog += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (pick(3) == 0)
            prolog += "<!-- before -->\n";
        // The name r need not match the root element, since that is a matter of validity, and only
        // well-formedness is compared.
        if (pick(4) == 0)
            prolog += "<!DOCTYPE r [<!ELEMENT r ANY>]>\n";
        element(root, 0);
        if (pick(3) == 0)
            epilog += "\n<!-- after -->\n";
        return prolog + root + epilog;
    }

  private:
    // Gives 0 to n - 1, so pick(3) == 0 holds one time in three. n must be at least 1, as n - 1
    // would wrap round at 0.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    std::string name()
    {
        // XML names may not begin with a digit, a dot or a hyphen, so those appear only in the
        // second set. The - 1 at each pick leaves out the terminating null.
        static const char first[] = "abcxyzABZ_";
        static const char rest[] = "abcxyz09._-";
        std::string n(1, first[pick(sizeof first - 1)]);
        for (uint32_t k = pick(5); k > 0; k--)
            n += rest[pick(sizeof rest - 1)];
        return n;
    }
    std::string text()
    {
        // Ampersands occur only within complete references and "<" only as a reference, as a bare
        // one would break the document. The blank pieces exercise the skipping of blanks that the
        // drawings have to even out.
        static const char *const pieces[] = {"a", "word", " ", "\n", "  \n\t", "x y", "&amp;", "&lt;", "&gt;", "&#65;",
                                             "&#x42;", "&quot;", "]", ">", "\xc3\xa9t\xc3\xa9", "'", "\""};
        std::string t;
        for (uint32_t k = 1 + pick(4); k > 0; k--)
            t += pieces[pick(sizeof pieces / sizeof pieces[0])];
        return t;
    }
    // Appends one element with its whole content, calling itself for children. The root has depth
    // 0 and depth 4 is forced to be an empty-element tag, so there are at most five levels.
    void element(std::string &out, uint32_t depth)
    {
        const std::string tag = name();
        out += "<" + tag;
        std::vector<std::string> used;
        for (uint32_t k = pick(3); k > 0; k--) {
            std::string at = name();
            bool seen = false;
            // An attribute name may occur only once in a tag. A repeated draw is dropped, so the
            // element may have fewer attributes than were picked.
            for (const std::string &u : used)
                seen = seen || u == at;
            if (seen)
                continue;
            used.push_back(at);
            const char quote = pick(2) == 0 ? '"' : '\'';
            // A raw ">" is allowed in a value and neither quote character occurs in it, so both
            // quoting styles work.
            out += std::string(pick(2) == 0 ? " " : "  ") + at + "=" + quote + (pick(2) == 0 ? "v > w" : "") + quote;
        }
        if (depth > 3 || pick(5) == 0) {
            out += "/>";
            return;
        }
        out += ">";
        // Zero pieces are possible and give a start tag directly followed by its end tag, the
        // other way to write an empty element.
        for (uint32_t k = pick(5); k > 0; k--) {
            switch (pick(6)) {
            case 0: case 1: out += text(); break;
            case 2: element(out, depth + 1); break;
            // The first content holds characters that would be markup elsewhere. The second has
            // runs of "]" but no "]]>", which would end the section early.
            case 3: out += "<![CDATA[" + std::string(pick(2) == 0 ? "c]d<&" : "]x]]y") + "]]>"; break;
            case 4: out += "<!-- note -->"; break;
            default: out += "<?pi data?>"; break;
            }
        }
        out += "</" + tag + (pick(4) == 0 ? " >" : ">");
    }
    std::mt19937 random_;
};

// Faults both readers must refuse, made in the root element of the last document.
std::string broken(const std::string &prolog, const std::string &root, const std::string &epilog, uint32_t how)
{
    // The last "</" is the root's own end tag. None is found only when the root itself is an
    // empty-element tag, and cases 2 and 3 then need another way to break it.
    const size_t end_tag = root.rfind("</");
    switch (how % 5) {
    case 0: return prolog + root + "<again/>" + epilog;
    case 1: return prolog + root + "tail" + epilog;
    case 2:   // unclosed
        if (end_tag == std::string::npos)
            return prolog + root.substr(0, root.size() - 2) + ">" + epilog;
        return prolog + root.substr(0, end_tag) + epilog;
    case 3:   // mismatched
        if (end_tag == std::string::npos)
            return prolog + "<r></q>" + epilog;
        // Puts a Q at the front of the name: </abc> becomes </Qabc>, one character longer than the
        // start tag's name and so different from it.
        return prolog + root.substr(0, end_tag + 2) + "Q" + root.substr(end_tag + 2) + epilog;
    default: return prolog + "text" + root + epilog;
    }
}

// Replaces the five predefined entities and numeric references. In "a&#x42;b" the reference runs
// from 1 to 6, "#x42" gives B, and reading goes on at 7. An ampersand with no semicolon after it
// is copied as it stands. A number becomes a single byte, which is enough for the 65 and 66 the
// generator writes.
std::string decode_references(const std::string &in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        const size_t semi = in[i] == '&' ? in.find(';', i) : std::string::npos;
        if (semi == std::string::npos) {
            out += in[i];
            continue;
        }
        const std::string ref = in.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 2 && ref[0] == '#' && ref[1] == 'x') out += static_cast<char>(std::stoul(ref.substr(2), nullptr, 16));
        else if (ref.size() > 1 && ref[0] == '#') out += static_cast<char>(std::stoul(ref.substr(1)));
        else out += "&" + ref + ";";
        i = semi;
    }
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The content of one element in document order: each run of text between two child
// elements (the pieces of a run joined, CDATA or not) as "text", each child as |child.
struct content_drawing {
    // run holds text not yet written to out. The readers may cut the same text into different
    // pieces, so it is quoted only when a child or the end closes it: "a", "b", child D, "c" gives
    // "ab"|D"c".
    std::string out, run;
    void text(const std::string &piece) { run += piece; }
    void child(const std::string &drawn)
    {
        flush();
        out += "|" + drawn;
    }
    std::string done()
    {
        flush();
        return out;
    }
    void flush()
    {
        // An empty run leaves no trace, so a piece stripped down to nothing looks the same as no
        // text at all.
        if (!run.empty())
            out += "\"" + run + "\"";
        run.clear();
    }
};

// One element as name[attributes]{content}.
std::string draw_libxml(const xmlNode *node)
{
    // draw_nxml must produce the same format character for character, as the two strings are
    // compared whole.
    std::string out = reinterpret_cast<const char *>(node->name);
    out += "[";
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        // The string is a copy that has to be freed with xmlFree. An empty value may come back as
        // null and is drawn as nothing after the equals sign.
        xmlChar *value = xmlNodeListGetString(node->doc, a->children, 1);
        out += std::string(reinterpret_cast<const char *>(a->name)) + "=" +
               (value != nullptr ? reinterpret_cast<const char *>(value) : "") + ";";
        xmlFree(value);
    }
    content_drawing content;
    const xmlNode *previous = nullptr;
    // previous advances in the loop header, so it also passes over nodes that are not drawn, such
    // as comments, which the test on blanks below depends on.
    for (const xmlNode *c = node->children; c != nullptr; previous = c, c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            content.child(draw_libxml(c));
        } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            std::string piece = reinterpret_cast<const char *>(c->content);
            // nxml skips the blanks after an end tag, an empty-element tag or a comment.
            if (c->type == XML_TEXT_NODE && previous != nullptr &&
                (previous->type == XML_ELEMENT_NODE || previous->type == XML_COMMENT_NODE)) {
                // Only leading blanks go: in y<!-- note -->  z the second piece becomes "z" and
                // the run "yz". CDATA is left alone, as is text after a processing instruction.
                size_t k = 0;
                while (k < piece.size() && is_blank(piece[k]))
                    k++;
                piece.erase(0, k);
            }
            content.text(piece);
        }
    }
    return out + "]{" + content.done() + "}";
}

std::string draw_nxml(const nxml_doc *doc, const dt_ntree_node *node)
{
    // One buffer serves every getter and each call overwrites it, so its content is copied out
    // before the next. A recursive call has a buffer of its own.
    d_string *s = init_d_string(10);
    get_element_name_nxml_element(s, node);
    std::string out = get_buff_d_string(s);
    out += "[";
    for (uint32_t i = 0; i < get_nb_attributes_nxml_element(node); i++) {
        get_attribute_name_nxml_element(s, node, i);
        out += std::string(get_buff_d_string(s)) + "=";
        get_attribute_value_by_at_number_nxml_element(s, node, i);
        out += decode_references(get_buff_d_string(s)) + ";";
    }
    content_drawing content;
    for (uint32_t i = 0; i < get_nb_child_elts_nxml_element(doc, node); i++) {
        const dt_ntree_node *c = get_default_child_elt_by_absolute_number_nxml_element(doc, node, i);
        if (get_tp_nxml_element(c) == NXML_TP_ELEMENT) {
            content.child(draw_nxml(doc, c));
        } else {
            get_element_data_nxml_element(s, doc, c);
            // In CDATA an ampersand is an ordinary character, so only other text has its
            // references decoded.
            content.text(get_type_dt_ntree_node(c) == NXML_KIND_CDATA ? std::string(get_buff_d_string(s))
                                                                      : decode_references(get_buff_d_string(s)));
        }
    }
    free_d_string(s);
    return out + "]{" + content.done() + "}";
}

// Well-formedness and the drawing of the root, or "" for a refused text.
std::string by_libxml(const std::string &text)
{
    // NONET keeps the parser off the network, and the other two options silence messages, since
    // broken texts are passed on purpose. Without a recovery option a malformed text gives null.
    // The "" returned for it cannot be mistaken for a drawing, which has at least its brackets and
    // braces.
    xmlDoc *doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "generated.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return "";
    const std::string out = draw_libxml(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return out;
}

class NxmlDifferential : public nxml_test::RepositoryTest {
  protected:
    void SetUp() override
    {
        engine = init_nxml_engine();
        doc = init_nxml_doc();
    }
    void TearDown() override
    {
        rm_nxml_doc(doc, 0);
        rm_nxml_engine(engine, 0);
    }
    // The document is refilled by each call, so it is drawn to a string before the next parse. A
    // refusal gives "" as in by_libxml, which lets verdict and content be compared in one step.
    std::string by_nxml(const std::string &text)
    {
        if (parse_doc_nxml(doc, text.c_str(), engine) != 1)
            return "";
        return draw_nxml(doc, get_top_element_nxml_doc(doc));
    }
    nxml_engine *engine = nullptr;
    nxml_doc *doc = nullptr;
};

TEST_F(NxmlDifferential, GeneratedDocumentsAgreeWithLibxml2)
{
    Generator generator(20261219);
    for (uint32_t k = 0; k < 400; k++) {
        const std::string good = generator.document();
        SCOPED_TRACE(good);
        const std::string want = by_libxml(good);
        // Without this check a text refused by both readers would count as agreement, "" being
        // equal to "".
        ASSERT_NE(want, "") << "the generator made a text libxml2 refuses";
        EXPECT_EQ(by_nxml(good), want);
        // broken() takes k modulo 5, so 400 documents give each kind of fault 80 times.
        const std::string bad = broken(generator.prolog, generator.root, generator.epilog, k);
        SCOPED_TRACE(bad);
        // Confirms that the change really is a fault before nxml is expected to refuse it.
        EXPECT_EQ(by_libxml(bad), "");
        EXPECT_EQ(by_nxml(bad), "");
    }
}

// xmllint reports on standard error exactly when a file is not well-formed.
std::string xmllint_report(const std::string &path)
{
    FILE *err = nullptr;
    const int pid = qvpopen(nullptr, nullptr, &err, "xmllint", "--noout", "--nonet", path.c_str(), nullptr);
    // Not empty, so a missing xmllint reads as a refusal and fails the test on the first good
    // document instead of passing unnoticed.
    if (pid == 0)
        return "not started";
    std::string report;
    char buffer[4096];
    size_t n;
    // Reads to the end before waiting for the process, which could otherwise block on a full pipe.
    while ((n = fread(buffer, 1, sizeof buffer, err)) > 0)
        report.append(buffer, n);
    fclose(err);
    qvpopen_close_pid(pid);
    return report;
}

// Even rounds use a good document and odd ones a broken one. With k = 1, 3 and 5 the faults are
// text after the root, a mismatched end tag and a second root.
TEST_F(NxmlDifferential, WellFormednessAgreesWithXmllint)
{
    qv_test::ScratchDir dir;
    Generator generator(7);
    for (uint32_t k = 0; k < 6; k++) {
        const std::string good = generator.document();
        const std::string text =
            k % 2 == 0 ? good : broken(generator.prolog, generator.root, generator.epilog, k);
        SCOPED_TRACE(text);
        const std::string path = dir.path() + "/g" + std::to_string(k) + ".xml";
        ASSERT_TRUE(nxml_test::write_file(path, text));
        const bool lint_accepts = xmllint_report(path).empty();
        // Holds xmllint itself to the expected verdict, so the comparison below cannot succeed on
        // two equally wrong answers.
        EXPECT_EQ(lint_accepts, k % 2 == 0);
        EXPECT_EQ(parse_doc_from_file_nxml(doc, path.c_str(), engine) == 1, lint_accepts);
    }
}

}   // namespace
