// doc_xml through libxml2: the converted trees and table order, the tag verdicts, failures
// that leave an empty unparsed document, and the guarantee that external entities and DTDs
// are neither expanded nor fetched, from files or from the network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "qvtest/qv_test_support.h"
#include "qvzp/tests/xml_dump.h"
#include "qvzp/xml_libxml2.h"
#include "qvzp/xml_parser.h"

namespace {

using xml_test::dump_table;
using xml_test::dump_tree;

// Each row pairs a text and at most one tag rule with the expected outcome: the return value, the
// dumped tree and the element table. Rows with result 0 expect both dumps to be empty strings.
struct LibxmlCase {
    const char *what;
    const char *text;
    const char *ignore;      // one ignore tag, or null
    const char *restrict_;   // one restrict tag, or null
    int result;
    const char *tree;
    const char *table;
};

// The table is in document order, parents first, unlike the own parser's, which lists descendants
// first. An ignored tag also silences what lies below it: in the third row both "y" and the "w"
// inside i are lost, while the elements b and i stay. When the root is ignored, or is not the
// restrict tag, a holder with the root's name stands at the top. The ignored root b therefore
// becomes b(b,c), with the original b and its child c side by side under the holder.
const LibxmlCase kCases[] = {
    {"parents before their descendants", "<a><b>x</b>y</a>", nullptr, nullptr, 1, "a(b(text:\"x\"),text:\"y\")",
     "a b \"x\" \"y\""},
    {"text trimmed, white space alone dropped", "<a>\n  x  \n<b> \t</b></a>", nullptr, nullptr, 1,
     "a(text:\"x\",b)", "a \"x\" b"},
    {"ignored tag kept without its text", "<p>x<b>y<i>w</i></b>z</p>", "b", nullptr, 1,
     "p(text:\"x\",b(i),text:\"z\")", "p \"x\" b i \"z\""},
    {"restrict tags: a holder for the root, other tags and their text vanish",
     "<html><title>T</title><body>B<title>U</title></body></html>", nullptr, "title", 1,
     "html(title(text:\"T\"),title(text:\"U\"))", "html title \"T\" title \"U\""},
    {"restricted root keeps its element and what is below", "<title>T<b>x</b></title>", nullptr, "title", 1,
     "title(text:\"T\",b(text:\"x\"))", "title \"T\" b \"x\""},
    {"ignored root: holder and element", "<b>x<c>y</c></b>", "b", nullptr, 1, "b(b,c)", "b b c"},
    {"references decoded, CDATA kept, comments and PIs skipped",
     "<a k=\"&amp;\" K2=\"v\">&amp;&#65;<!-- c --><?pi x?><![CDATA[ <raw> ]]></a>", nullptr, nullptr, 1,
     "a[k=&,k2=v](text:\"&A\",\"<raw>\")", "a \"&A\" \"<raw>\""},
    {"not well-formed", "<a><b></a>", nullptr, nullptr, 0, "", ""},
    {"two roots", "<a/><b/>", nullptr, nullptr, 0, "", ""},
    {"empty text", "", nullptr, nullptr, 0, "", ""},
    {"truncated", "<?xml version=\"1.0\"?><a><b>x</b", nullptr, nullptr, 0, "", ""},
};

TEST(XmlLibxml, DocumentsConvertWithTheOptionsVerdicts)
{
    doc_xml *doc = init_doc_xml();
    for (const LibxmlCase &c : kCases) {
        SCOPED_TRACE(c.what);
        // Options are built anew for each row, since a tag added for one row would otherwise still
        // apply to the next.
        options_xml *options = init_options_xml();
        if (c.ignore != nullptr)
            add_ignore_tags_options_xml(options, c.ignore);
        if (c.restrict_ != nullptr)
            add_restrict_tags_options_xml(options, c.restrict_);
        // Start from a filled document: each parse must begin clean.
        ASSERT_EQ(parse_xml(doc, "<?xml version=\"1.0\"?><old>text</old>"), 1);
        EXPECT_EQ(parse_with_options_xml_libxml(doc, c.text, options), c.result);
        // The flag must follow the return value on failure too, although the parse of the old
        // document just before had succeeded.
        EXPECT_EQ(doc->parsed, c.result);
        EXPECT_EQ(dump_tree(doc), c.tree);
        EXPECT_EQ(dump_table(doc), c.table);
        free_options_xml(options);
    }
    free_doc_xml(doc);
}

TEST(XmlLibxml, NullOptionsOrTextAreAccepted)
{
    doc_xml *doc = init_doc_xml();
    // The text has no XML declaration. That is accepted here, while the own parser without options
    // rejects such a text as having an invalid header.
    EXPECT_EQ(parse_with_options_xml_libxml(doc, "<a><b>x</b></a>", nullptr), 1);
    EXPECT_EQ(dump_tree(doc), "a(b(text:\"x\"))");
    // The document still holds the tree of the parse above, so the zero count below shows that a
    // null text empties it as well.
    EXPECT_EQ(parse_with_options_xml_libxml(doc, nullptr, nullptr), 0);
    EXPECT_EQ(doc->parsed, 0);
    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
    free_doc_xml(doc);
}

// The text is well-formed, with 100,000 openings matched by as many closings, so the depth alone
// makes the parse fail.
TEST(XmlLibxml, NestingBeyondLibxml2sLimitFailsCleanly)
{
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += "<a>";
    for (int i = 0; i < 100000; i++)
        text += "</a>";
    doc_xml *doc = init_doc_xml();
    EXPECT_EQ(parse_with_options_xml_libxml(doc, text.c_str(), nullptr), 0);
    EXPECT_EQ(doc->parsed, 0);
    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
    free_doc_xml(doc);
}

// A listening socket on the loopback that records whether anybody connected.
class Listener {
  public:
    // Binds to port 0, so the kernel picks a free port and parallel test runs do not collide. Once
    // listen has succeeded, the kernel completes connections into the backlog by itself, so a
    // client is recorded even though nothing calls accept while the parse runs.
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
        // Overwrites address with the bound one, which is the only way to learn the port the
        // kernel chose.
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
        // Without this, accept in connected() would block forever in the passing case, where
        // nobody has connected.
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    // Takes one pending connection off the backlog, so a second call reports only a further
    // client. An accept error other than "nothing pending" counts as connected, so a broken socket
    // fails the test and does not pass for silence.
    bool connected() const
    {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        close(client);
        return true;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A document that names external resources in every way XML allows: an external subset,
// an external general entity, an external parameter entity defining a general one, each
// from a file holding a marker, and the same over HTTP to a local listener.
struct ExternalFixture {
    qv_test::ScratchDir dir;
    Listener listener;
    std::string text;         // files and network
    std::string local_text;   // the files alone

    // The constructor body needs both members ready: dir to write the files and listener for its
    // port. Each marker can reach the text by one route only: loc through its file, leak through
    // pe.dtd, sub through the external subset.
    ExternalFixture()
    {
        const std::string secret = dir.write("secret.txt", "MARKER-FILE");
        const std::string pe = dir.write("pe.dtd", "<!ENTITY leak \"MARKER-PE\">");
        const std::string subset = dir.write("subset.dtd", "<!ENTITY sub \"MARKER-SUBSET\">");
        const std::string http = "http://127.0.0.1:" + std::to_string(listener.port());
        // Declaring the parameter entity reads nothing by itself. The reference %pe; after it is
        // what pulls in pe.dtd and with it the definition of leak.
        const std::string files = "<!ENTITY loc SYSTEM \"file://" + secret + "\">\n"
                                  "<!ENTITY % pe SYSTEM \"file://" + pe + "\"> %pe;\n";
        const std::string network = "<!ENTITY net SYSTEM \"" + http + "/e.txt\">\n"
                                    "<!ENTITY % npe SYSTEM \"" + http + "/pe.dtd\"> %npe;\n";
        const std::string head = "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"file://" + subset + "\" [\n";
        text = head + files + network + "]>\n<a>x&loc;&net;&leak;&sub;</a>\n";
        // Leaves out the network part because the control parse really loads what is named, and
        // the listener accepts connections but sends no reply.
        local_text = head + files + "]>\n<a>x&loc;&leak;&sub;</a>\n";
    }
};

// The parse must succeed although leak and sub stay undefined for a reader that skips the external
// parts. XML does not count that as a well-formedness error when a document that is not standalone
// has an external subset.
TEST(XmlLibxml, ExternalEntitiesAndDtdsAreNeitherExpandedNorFetched)
{
    ExternalFixture fixture;
    doc_xml *doc = init_doc_xml();
    EXPECT_EQ(parse_with_options_xml_libxml(doc, fixture.text.c_str(), nullptr), 1);
    EXPECT_EQ(dump_tree(doc), "a(text:\"x\")");
    EXPECT_FALSE(fixture.listener.connected());

    // The own parser drops the declaration and keeps the references as written.
    ASSERT_EQ(parse_xml(doc, fixture.text.c_str()), 1);
    EXPECT_EQ(dump_tree(doc), "a(\"x&loc;&net;&leak;&sub;\")");
    free_doc_xml(doc);

    // Control: with substitution and DTD loading libxml2 does read the files, so the
    // fixture would catch a reader that expands them.
    xmlDoc *expanded = xmlReadMemory(fixture.local_text.c_str(), static_cast<int>(fixture.local_text.size()),
                                     nullptr, nullptr,
                                     XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(expanded, nullptr);
    xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(expanded));
    const std::string all = reinterpret_cast<const char *>(content);
    // The order follows the references in the root: x, then loc, leak and sub, each replaced by
    // its marker.
    EXPECT_EQ(all, "xMARKER-FILEMARKER-PEMARKER-SUBSET");
    xmlFree(content);
    xmlFreeDoc(expanded);
}

// The set-up changes libxml2 for the whole process, so it runs in a child and the other tests keep
// their own state. The child's verdict comes back as its exit code.
TEST(XmlLibxml, HostSetUpRoutesLibxml2MemoryThroughTheAllocator)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child counts allocator calls around a bare xmlReadMemory, after init_doc_xml, so the
    // document's own allocations do not count. It exits with 0 only if that count rose and a parse
    // under the same set-up returned 1.
    EXPECT_EXIT(
        {
            init_xml_parser();
            uint64_t calls;
            int result;
            {
                qv_test::FailNthAllocation counting(0);
                doc_xml *doc = init_doc_xml();
                const uint64_t own = qv_test::alloc_calls();
                xmlDoc *parsed = xmlReadMemory("<a>x</a>", 8, nullptr, nullptr, XML_LIBXML_PARSE_OPTIONS);
                calls = qv_test::alloc_calls() - own;
                xmlFreeDoc(parsed);
                result = parse_with_options_xml_libxml(doc, "<a>x</a>", nullptr);
                free_doc_xml(doc);
            }
            cleanup_xml_parser();
            exit(calls > 0 && result == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
