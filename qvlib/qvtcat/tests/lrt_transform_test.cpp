// The lrtc and XML forms of plain concept result files over small documents: contexts at
// line starts and ends, CR deletion, the order of records, escaping (the XML parsed back by
// libxml2), records that are left out, an unreadable result file and refused writes.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag_output_capture.h"
#include "qvstd/d_string.h"
#include "qvtcat/lrt/lrt_transform.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

std::string lrtc_of(const std::string &path, int want = 1)
{
    d_string *s = strdup_d_string("replaced");
    EXPECT_EQ(transform_lrt_to_lrtc_string(s, path.c_str()), want);
    std::string text(get_buff_d_string(s), s->length);
    free_d_string(s);
    return text;
}

std::string xml_of(const std::string &path, int want = 1)
{
    d_string *s = strdup_d_string("replaced");
    EXPECT_EQ(transform_lrt_to_xml_string(s, path.c_str()), want);
    std::string text(get_buff_d_string(s), s->length);
    free_d_string(s);
    return text;
}

// Two documents: one of three lines (the first ending CR LF, the last without a line end),
// one with markup characters, a control character and a file name that needs escaping.
struct Documents {
    ScratchDir dir;
    std::string one = dir.write("a.txt", "Alpha beta\r\ngamma delta\nend");   // offsets after CR deletion
    std::string two = dir.write("b&\"q\".txt", "x < y & \"z\"\f");
};

TEST(LrtTransform, LrtcShowsEachMatchInItsLine)
{
    Documents d;
    // Given out of order: records go by file name, then start.
    const std::string lrt = d.dir.write("r.lrt", d.one + ":W:end:23-25\n" + d.one + ":W:Alpha:0-4\n" + d.one +
                                                     ":W:delta:17-21\n");
    EXPECT_EQ(lrtc_of(lrt), "CONCEPT: " + d.one + ":W:Alpha:0-4\nCONTEXT:  <W>Alpha</W>  beta\n\n" +
                                "CONCEPT: " + d.one + ":W:delta:17-21\nCONTEXT: gamma  <W>delta</W> \n\n" +
                                "CONCEPT: " + d.one + ":W:end:23-25\nCONTEXT:  <W>end</W> \n");
}

TEST(LrtTransform, LrtcGivesNoContextWhereTheTextCannotShowIt)
{
    Documents d;
    const std::string missing = d.dir.at("missing.txt");
    // A "#" line is a record here; its document does not exist, nor the other one; a span
    // past the text or ending before its start shows no context either.
    const std::string lrt = d.dir.write("r.lrt", "#" + d.one + ":W:x:0-0\n" + missing + ":W:gone:0-3\n" + d.one +
                                                     ":W:far:20-99\n" + d.one + ":W:rev:5-3\n");
    EXPECT_EQ(lrtc_of(lrt), "CONCEPT: #" + d.one + ":W:x:0-0\nCONTEXT:  <W>x</W> \n" + "CONCEPT: " + d.one +
                                ":W:rev:5-3\nCONTEXT:  <W>rev</W> \n" + "CONCEPT: " + d.one +
                                ":W:far:20-99\nCONTEXT:  <W>far</W> \n" + "CONCEPT: " + missing +
                                ":W:gone:0-3\nCONTEXT:  <W>gone</W> \n");
}

TEST(LrtTransform, XmlWrapsMatchesInTwoDocumentsEscaped)
{
    Documents d;
    const std::string lrt = d.dir.write("r.lrt", d.two + ":Big Cat:y:4-4\n" + d.one + ":W:delta:17-21\n" + d.one +
                                                     ":W:Alpha:0-4\n" + d.one + ":9lives:end:23-25\n");
    const std::string xml = xml_of(lrt);
    EXPECT_EQ(xml, "<doc file=\"" + d.one + "\">\n<W>Alpha</W> beta\ngamma <W>delta</W>\n<_9lives>end</_9lives></doc>\n\n" +
                       "<doc file=\"" + d.dir.path() + "/b&amp;&quot;q&quot;.txt\">\nx &lt; <Big_Cat>y</Big_Cat> &amp; \"z\" </doc>\n\n");

    // Parsed back, each document's content is its text again (the control character a space).
    const std::string wrapped = "<docs>" + xml + "</docs>";
    xmlDocPtr doc = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), "lrt.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr) << "not well-formed";
    std::vector<std::string> files, texts;
    for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        xmlChar *file = xmlGetProp(n, BAD_CAST "file");
        xmlChar *text = xmlNodeGetContent(n);
        files.emplace_back(reinterpret_cast<const char *>(file));
        texts.emplace_back(reinterpret_cast<const char *>(text));
        xmlFree(file);
        xmlFree(text);
    }
    xmlFreeDoc(doc);
    EXPECT_EQ(files, (std::vector<std::string>{d.one, d.two}));
    EXPECT_EQ(texts, (std::vector<std::string>{"\nAlpha beta\ngamma delta\nend", "\nx < y & \"z\" "}));
}

// Concept names become element names libxml2 takes: characters that cannot be in a name
// (here U+00D7, U+00A0 and bytes that are no UTF-8) become "_", one per character; a name
// that cannot begin with its first character gets "_" in front; letters of any script stay.
TEST(LrtTransform, XmlElementNamesAreNamesForAnyConcept)
{
    Documents d;
    const std::string lrt = d.dir.write("r.lrt", d.one + ":a\u00d7b:A:0-0\n" + d.one + ":caf\u00e9:l:1-1\n" + d.one +
                                                     ":\u00b7x:p:2-2\n" + d.one + ":n\u00a0b:h:3-3\n" + d.one +
                                                     ":z\xff\xc3:a:4-4\n" + d.one + ":\u65e5\u672c:b:6-6\n");
    const std::string xml = xml_of(lrt);
    EXPECT_EQ(xml, "<doc file=\"" + d.one + "\">\n<a_b>A</a_b><caf\u00e9>l</caf\u00e9><_\u00b7x>p</_\u00b7x><n_b>h</n_b>"
                   "<z__>a</z__> <\u65e5\u672c>b</\u65e5\u672c>eta\ngamma delta\nend</doc>\n\n");
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "lrt.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(doc, nullptr) << "not well-formed";
    xmlFreeDoc(doc);
}

// A parser turns a bare CR into LF, and tab and LF in an attribute into spaces: written as
// references they read back as they were.
TEST(LrtTransform, XmlKeepsWhiteSpaceAParserWouldNormalise)
{
    ScratchDir dir;
    const std::string doc = dir.write("t\tab.txt", "xy");
    const std::string lrt = dir.write("r.lrt", doc + ":C:a\rb:0-0\n");
    const std::string xml = xml_of(lrt);
    EXPECT_EQ(xml, "<doc file=\"" + dir.path() + "/t&#9;ab.txt\">\n<C>a&#13;b</C>y</doc>\n\n");
    xmlDocPtr parsed = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "lrt.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(parsed, nullptr) << "not well-formed";
    xmlNodePtr root = xmlDocGetRootElement(parsed);
    xmlChar *file = xmlGetProp(root, BAD_CAST "file");
    xmlChar *text = xmlNodeGetContent(root);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file)), doc);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(text)), "\na\rby");
    xmlFree(file);
    xmlFree(text);
    xmlFreeDoc(parsed);
}

TEST(LrtTransform, XmlLeavesOutWhatItCannotPlace)
{
    Documents d;
    const std::string missing = d.dir.at("missing.txt");
    // The missing document, the pipe and the folder go with their records; the spans past the text or reversed go;
    // a match nested in the one before is shown without copying its text twice.
    const std::string pipe = d.dir.at("pipe.txt");   // would block a reader that opened it
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string lrt = d.dir.write("r.lrt", missing + ":W:gone:0-3\n" + d.one + ":W:Alpha:0-4\n" + d.one +
                                                     ":W:lph:1-3\n" + d.one + ":W:far:20-99\n" + d.one +
                                                     ":W:rev:8-6\n" + pipe + ":W:p:0-0\n" + d.dir.path() + ":W:f:0-0\n");
    EXPECT_EQ(xml_of(lrt), "<doc file=\"" + d.one + "\">\n<W>Alpha</W><W>lph</W> beta\ngamma delta\nend</doc>\n\n");

    const std::string none = d.dir.write("none.lrt", "# nothing\n\nshort:line\n");
    EXPECT_EQ(xml_of(none), "");
    EXPECT_EQ(lrtc_of(none), "");
}

TEST(LrtTransform, AnUnreadableResultFileGivesTheErrorLine)
{
    ScratchDir dir;
    for (const std::string &path : {dir.at("missing.lrt"), dir.path()}) {
        SCOPED_TRACE(path);
        const std::string line = "<Error>Can not open " + path + "</Error>\n";
        EXPECT_EQ(lrtc_of(path, 0), line);
        EXPECT_EQ(xml_of(path, 0), line);
        qv_test::DiagOutputCapture out;
        EXPECT_EQ(transform_lrt_to_xml(path.c_str()), 0);
        EXPECT_EQ(transform_lrt_to_lrtc(path.c_str()), 0);
        fflush(qv_diag_stream(QV_DIAG_OUTPUT));
        EXPECT_EQ(out.text(), line + line);
    }
    // In the XML form the path is element text, so it is escaped there.
    const std::string odd = dir.at("a&<b>.lrt");
    EXPECT_EQ(lrtc_of(odd, 0), "<Error>Can not open " + odd + "</Error>\n");
    EXPECT_EQ(xml_of(odd, 0), "<Error>Can not open " + dir.path() + "/a&amp;&lt;b&gt;.lrt</Error>\n");
}

TEST(LrtTransform, StreamFormsReportARefusedWrite)
{
    Documents d;
    const std::string lrt = d.dir.write("r.lrt", d.one + ":W:Alpha:0-4\n" + d.one + ":W:delta:17-21\n" + d.two +
                                                     ":C:y:4-4\n");
    const std::string xml = qv_test::run_write_failure_loop(
        [&lrt](FILE *f) { return transform_lrt_to_xml_file(f, lrt.c_str()) == 1; });
    EXPECT_EQ(xml, xml_of(lrt));
    const std::string lrtc = qv_test::run_write_failure_loop(
        [&lrt](FILE *f) { return transform_lrt_to_lrtc_file(f, lrt.c_str()) == 1; });
    EXPECT_EQ(lrtc, lrtc_of(lrt));
}

}  // namespace

namespace {

TEST(LrtTransform, StringFormsReportARefusedGrowth)
{
    Documents d;
    const std::string lrt = d.dir.write("r.lrt", d.one + ":W:Alpha:0-4\n" + d.one + ":W:delta:17-21\n");
    const std::string whole = xml_of(lrt);
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        d_string *s = init_d_string(1);
        ASSERT_NE(s, nullptr);
        int result;
        bool refused;
        {
            qv_test::FailNthAllocation refuse(n);
            result = transform_lrt_to_xml_string(s, lrt.c_str());
            refused = refuse.failed();
        }
        if (refused) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(std::string(get_buff_d_string(s), s->length), whole);
        }
        free_d_string(s);
        if (!refused)
            break;
    }
}

}  // namespace
