// Document text loading: the choice by file name, what each format gives, the converter
// program's command line, failures and limits.
#include "qvtcat/doc_text/doc_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "qvfs/algo/p_engine.h"
#include "qvltk/nxml.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvmemd/mem.h"
#include "qvtcat/doc_text/pdf_converter.h"
#include "qvtest/qv_test_support.h"

namespace {

// Writes small files into a scratch directory, loads them and compares the result code and the
// text. Loader owns the output, the raw buffer and the optional helpers; full() passes all the
// helpers and plain() none, which shows what is converted and what is only copied. For PDF files
// write_script() makes shell programs that note their arguments in a file beside them, which
// slurp() reads back. Where a load must give nothing, the output is usually set to "kept" first,
// so that any change to it shows.
struct Loader {
    d_string *out = init_d_string(10);
    d_string *raw = init_d_string(10);
    unsigned char *table = create_control_char();
    p_engine *pool = init_p_engine();
    nxml_doc *xml = init_nxml_doc();
    nxml_engine *xml_engine = init_nxml_engine();
    ~Loader()
    {
        free_d_string(out);
        free_d_string(raw);
        qv_free(table);
        rm_p_engine(pool, 0);
        rm_nxml_doc(xml, 0);
        rm_nxml_engine(xml_engine, 0);
    }
    // Built from the length, so a NUL inside the text is kept and compared too.
    std::string text() const { return std::string(out->buff, out->length); }
    int plain(const std::string &path)
    {
        return get_file_text_and_convert(out, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, raw);
    }
    int full(const std::string &path, const char *converter = nullptr, int utf8 = 0)
    {
        return get_file_text_and_convert(out, path.c_str(), xml, xml_engine, table, pool, converter, utf8, raw);
    }
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A converter stand-in: records its arguments one a line, then runs body.
std::string write_script(const qv_test::ScratchDir &dir, const std::string &name, const std::string &body)
{
    // "$0" comes first, so the record starts with the program's own path. The redirection empties
    // the file at each run, which leaves only the arguments of the last one. Its full name is
    // fixed here and does not depend on the directory the program runs in.
    const std::string path = dir.write(name, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                 dir.at(name + ".args") + "\"\n" + body + "\n");
    EXPECT_EQ(chmod(path.c_str(), 0700), 0);
    return path;
}

TEST(DocText, TextFormatsGiveTheirBytesWithTwoNulsAfterTheRaw)
{
    qv_test::ScratchDir dir;
    // The length 13 is given because the literal has a NUL inside, where a plain C string would
    // end. The tag and the entity must come through unchanged in these formats.
    const std::string bytes("a <b>&amp;\0c\n", 13);
    // No ending, unknown endings and .html.bak are all plain text: only the last ending counts, so
    // the html inside the name does not start a conversion.
    for (const char *name : {"plain", "notes.sgm", "dir.txt", "odd.tx", "x.html.bak"}) {
        SCOPED_TRACE(name);
        Loader s;
        ASSERT_EQ(s.full(dir.write(name, bytes)), DOC_TEXT_CONVERTED);
        EXPECT_EQ(s.text(), bytes);
        ASSERT_EQ(std::string(s.raw->buff, s.raw->length), bytes);
        // The two NULs lie beyond raw->length, which counts the bytes of the file only.
        EXPECT_EQ(s.raw->buff[bytes.size()], '\0');
        EXPECT_EQ(s.raw->buff[bytes.size() + 1], '\0');
    }
}

TEST(DocText, MissingEmptyDirectoryAndPipeGiveNothingAndLeaveTheOutput)
{
    qv_test::ScratchDir dir;
    Loader s;
    strcpy_d_string(s.out, "kept");
    EXPECT_EQ(s.full(dir.at("missing")), DOC_TEXT_NONE);
    EXPECT_EQ(s.full(dir.write("empty.html", "")), DOC_TEXT_NONE);
    EXPECT_EQ(s.full(dir.path()), DOC_TEXT_NONE);
    ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0600), 0);
    EXPECT_EQ(s.full(dir.at("pipe")), DOC_TEXT_NONE);   // not opened: no writer would come
    EXPECT_STREQ(get_buff_d_string(s.out), "kept");
    EXPECT_EQ(get_file_text_and_convert(s.out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, s.raw),
              DOC_TEXT_NONE);
}

TEST(DocText, SizesAboveTheLimitAreRefusedWithoutWrapping)
{
    qv_test::ScratchDir dir;
    Loader s;
    strcpy_d_string(s.out, "kept");
    const std::string small = dir.write("small.txt", "abcd");
    EXPECT_EQ(get_file_text_and_convert_ex(s.out, small.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                           s.raw, 3),
              DOC_TEXT_NONE);
    // The limit is inclusive: the 4 bytes of the file are refused with 3 and accepted with 4.
    EXPECT_EQ(get_file_text_and_convert_ex(s.out, small.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                           s.raw, 4),
              DOC_TEXT_CONVERTED);
    // 4 GiB + 3 bytes, sparse: a 32-bit size would wrap to 3 and read "abc"-sized garbage.
    strcpy_d_string(s.out, "kept");
    const std::string big = dir.write("big.txt", "");
    // truncate extends the empty file without writing data, so the test needs hardly any disk
    // space. The ll suffix matters, since 4 << 30 does not fit a 32-bit int.
    ASSERT_EQ(truncate(big.c_str(), (4ll << 30) + 3), 0);
    EXPECT_EQ(s.plain(big), DOC_TEXT_NONE);
    EXPECT_STREQ(get_buff_d_string(s.out), "kept");
}

TEST(DocText, HtmlIsConvertedByNameAndCopiedRawWithoutTableOrPool)
{
    qv_test::ScratchDir dir;
    const std::string html = "<html><body><p>Hello &amp; bye</p><script>x<y</script></body></html>";
    for (const char *name : {"page.HTM", "page.html"}) {
        SCOPED_TRACE(name);
        Loader s;
        ASSERT_EQ(s.full(dir.write(name, html)), DOC_TEXT_CONVERTED);
        EXPECT_NE(s.text().find("Hello & bye"), std::string::npos) << s.text();
        // This covers the script as well as the tags: its x<y would leave a "<" behind if the
        // script text were taken over.
        EXPECT_EQ(s.text().find('<'), std::string::npos) << s.text();
    }
    Loader s;
    const std::string path = dir.write("raw.htm", html);
    EXPECT_EQ(s.plain(path), DOC_TEXT_HTML_RAW);
    EXPECT_EQ(s.text(), html);
    strcpy_d_string(s.out, "");
    // With the table but no pool the page is still copied raw, so the conversion needs both.
    EXPECT_EQ(get_file_text_and_convert(s.out, path.c_str(), nullptr, nullptr, s.table, nullptr, nullptr, 0, s.raw),
              DOC_TEXT_HTML_RAW);
    EXPECT_EQ(s.text(), html);
}

TEST(DocText, XmlGivesItsTextOrTheRawContentWhenItCannotBeParsed)
{
    qv_test::ScratchDir dir;
    Loader s;
    ASSERT_EQ(s.full(dir.write("good.xml", "<doc><a>alpha</a><b>beta</b></doc>")), DOC_TEXT_CONVERTED);
    EXPECT_NE(s.text().find("alpha"), std::string::npos) << s.text();
    EXPECT_NE(s.text().find("beta"), std::string::npos) << s.text();
    EXPECT_EQ(s.text().find('<'), std::string::npos) << s.text();

    // The end tag b does not match the open a, so parsing fails and the whole content is given as
    // it stands. The ending in capitals still selects XML.
    const std::string broken = "<doc><a>alpha</b></doc>";
    EXPECT_EQ(s.full(dir.write("bad.XML", broken)), DOC_TEXT_XML_RAW);
    EXPECT_EQ(s.text(), broken);
    const std::string good = "<doc>x</doc>";
    // This document is well formed; it comes back raw because plain() passes no XML document or
    // engine to parse it with.
    EXPECT_EQ(s.plain(dir.write("nodoc.xml", good)), DOC_TEXT_XML_RAW);
    EXPECT_EQ(s.text(), good);
}

TEST(DocText, FilterFormatsWithoutTextGiveNothing)
{
    // The Word, RTF and built-in PDF readers yield no text yet; a file they cannot read
    // gives nothing rather than an empty success.
    qv_test::ScratchDir dir;
    const std::string ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13);
    // Only the first element spells out its pair type; the braced ones take it from there, so the
    // first must keep it if the list is reordered.
    for (const auto &[name, content] : {std::pair<const char *, std::string>{"plain.doc", "just text"},
                                        {"ole.DOC", ole2},
                                        {"ole.docx", ole2},
                                        {"letter.rtf", "{\\rtf1 Hello}"},
                                        {"report.pdf", "%PDF-1.4 nothing"}}) {
        SCOPED_TRACE(name);
        Loader s;
        strcpy_d_string(s.out, "kept");
        EXPECT_EQ(s.full(dir.write(name, content)), DOC_TEXT_NONE);
        EXPECT_STREQ(get_buff_d_string(s.out), "kept");
    }
}

TEST(DocText, ConverterGetsTheEncodingOptionsAndASafeDocumentPath)
{
    qv_test::ScratchDir dir;
    const std::string program = write_script(dir, "conv", "echo converted text");
    Loader s;
    const std::string pdf = dir.write("report.pdf", "%PDF-1.4");
    ASSERT_EQ(s.full(pdf, program.c_str(), 1), DOC_TEXT_CONVERTED);
    EXPECT_EQ(s.text(), "converted text\n");
    // The encoding options come first and only when utf8 is 1; the quiet option, the document and
    // a final "-" are passed in both cases. The text itself is read from the program's standard
    // output.
    EXPECT_EQ(slurp(program + ".args"), program + "\n-enc\nUTF-8\n-q\n" + pdf + "\n-\n");
    ASSERT_EQ(s.full(pdf, program.c_str(), 0), DOC_TEXT_CONVERTED);
    EXPECT_EQ(slurp(program + ".args"), program + "\n-q\n" + pdf + "\n-\n");

    // A relative name that looks like an option reaches the program as a path.
    char *here = getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    dir.write("-o.pdf", "%PDF-1.4");
    // The result is stored and checked later because the working directory belongs to the whole
    // process: an assertion failing here would leave the test before chdir(here) and upset the
    // tests that follow.
    const int result = s.full("-o.pdf", program.c_str(), 0);
    EXPECT_EQ(chdir(here), 0);
    std::free(here);
    EXPECT_EQ(result, DOC_TEXT_CONVERTED);
    EXPECT_EQ(slurp(program + ".args"), program + "\n-q\n./-o.pdf\n-\n");
}

TEST(DocText, ConverterFailuresGiveNothing)
{
    qv_test::ScratchDir dir;
    const std::string pdf = dir.write("report.pdf", "%PDF-1.4");
    // Output alone is not enough, nor is a clean exit: the first program prints and then exits
    // with 3, the second exits with 0 but prints nothing, and the third prints and dies by a
    // signal. In no case may the partial text reach the output.
    for (const auto &[name, body] : {std::pair<const char *, const char *>{"fails", "echo partial; exit 3"},
                                     {"silent", "exit 0"},
                                     {"killed", "echo partial; kill -9 $$"}}) {
        SCOPED_TRACE(name);
        Loader s;
        strcpy_d_string(s.out, "kept");
        EXPECT_EQ(s.full(pdf, write_script(dir, name, body).c_str()), DOC_TEXT_NONE);
        EXPECT_STREQ(get_buff_d_string(s.out), "kept");
    }
    Loader s;
    EXPECT_EQ(s.full(pdf, dir.at("no-such-program").c_str()), DOC_TEXT_NONE);
}

TEST(DocText, ConverterLimitsStopAStuckOrRunawayProgram)
{
    qv_test::ScratchDir dir;
    const std::string pdf = dir.write("report.pdf", "%PDF-1.4");
    d_string *out = init_d_string(10);
    // Stuck while holding its output open, after closing it, and through a helper of its own.
    for (const char *body : {"echo begun; exec sleep 30", "exec >&-; exec sleep 30", "sleep 30 & wait"}) {
        SCOPED_TRACE(body);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run_pdf_converter(out, write_script(dir, "stuck", body).c_str(), pdf.c_str(), 0, {300, 1 << 20}), 0);
        // 20 seconds is well below the 30 the programs sleep, so a call that waited for them to
        // finish would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    const std::string chatty = write_script(dir, "chatty", "head -c 100000 /dev/zero");
    // The second figure limits the output bytes: 100000 bytes against 1000 give 0 and leave out
    // empty, while a limit of exactly 100000 is enough. The output is all NULs, so its length is
    // checked rather than its text.
    EXPECT_EQ(run_pdf_converter(out, chatty.c_str(), pdf.c_str(), 0, {30000, 1000}), 0);
    EXPECT_EQ(out->length, 0u);
    EXPECT_EQ(run_pdf_converter(out, chatty.c_str(), pdf.c_str(), 0, {30000, 100000}), 1);
    EXPECT_EQ(out->length, 100000u);
    free_d_string(out);
}

// A one-page PDF showing "Hello PDF", its cross-reference table computed.
std::string tiny_pdf()
{
    const std::string stream = "BT /F1 18 Tf 20 40 Td (Hello PDF) Tj ET";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    for (size_t i = 0; i < 5; i++) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        // The offset must be taken before the object is added. The first object follows the 9
        // bytes of the header line, so its entry starts with 0000000009. Each entry is exactly 20
        // bytes, as the format requires: 10 digits, a space, 5 digits, a space, n, a space and the
        // newline.
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The table is added after the last object, so this length is its offset, the number that
    // startxref has to give.
    const size_t at = pdf.size();
    return pdf + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

TEST(DocText, PdftotextConvertsAHandMadePdf)
{
    if (access("/usr/bin/pdftotext", X_OK) != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    qv_test::ScratchDir dir;
    Loader s;
    ASSERT_EQ(s.full(dir.write("hello.pdf", tiny_pdf()), "pdftotext", 1), DOC_TEXT_CONVERTED);
    EXPECT_NE(s.text().find("Hello PDF"), std::string::npos) << s.text();
    strcpy_d_string(s.out, "kept");
    // The file has the PDF header but no objects, so the real program finds no text to give, and
    // the output must stay as it was.
    EXPECT_EQ(s.full(dir.write("broken.pdf", "%PDF-1.4 no objects"), "pdftotext", 1), DOC_TEXT_NONE);
    EXPECT_STREQ(get_buff_d_string(s.out), "kept");
}

}  // namespace
