// The PDF converter: its path setting, a run of qvpdf2xml (built beside this program) over a
// small PDF made here, names that begin with "-", a converter that cannot start, and the
// program's own failures. Runs that need pdftotext are skipped when it is not installed.
#include "qvidx/general_collection/pdf_converter.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvzp/xml_doc.h"

namespace {

const char kPdftotext[] = "/usr/bin/pdftotext";

// A one-page PDF showing text in Helvetica, its cross-reference offsets computed.
std::string small_pdf(const std::string &text)
{
    // The text goes between parentheses as it is, so a parenthesis or backslash in it would have
    // to be escaped by the caller. The stream is built first because object 4 states its length,
    // final newline included.
    std::string stream = "BT /F1 12 Tf 10 50 Td (" + text + ") Tj ET\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    // The table has six entries: the free entry 0, written here, and one for each of the five
    // objects.
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    for (int i = 0; i < 5; i++) {
        char entry[32];
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The header line takes 9 bytes, so object 1 gets 0000000009. An entry must be
        // exactly 20 bytes, which is why a space stands before the newline.
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before the table is appended, because startxref must give the offset of the word
    // "xref" itself.
    size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return pdf;
}

std::string converter()
{
    return qv_test::program_dir() + "/qvpdf2xml";
}

// Restores the default converter and limits at the end.
struct ConverterGuard {
    // As a destructor this also runs when a failed ASSERT leaves the test early, so one test's
    // path and limits never reach the next. A null path brings the default back.
    ~ConverterGuard()
    {
        set_pdf_converter_path(nullptr);
        set_pdf_converter_limits(PDF_CONVERTER_DEFAULT_LIMITS);
    }
};

// A program that never writes and never ends by itself.
std::string stuck_program(const qv_test::ScratchDir &dir)
{
    // exec puts sleep in the place of the shell, so stopping the started process stops the sleep
    // too and no child is left behind.
    std::string path = dir.write("stuck.sh", "#!/bin/sh\nexec sleep 60\n");
    chmod(path.c_str(), 0755);
    return path;
}

// A program that writes for ever.
std::string runaway_program(const qv_test::ScratchDir &dir)
{
    std::string path = dir.write("runaway.sh", "#!/bin/sh\nwhile :; do echo runaway; done\n");
    chmod(path.c_str(), 0755);
    return path;
}

TEST(PdfConverter, PathIsAbsoluteOrTheDefaultBesideTheProgram)
{
    ConverterGuard restore;
    d_string *path = init_d_string(10);
    ASSERT_EQ(get_pdf_converter_path(path), 1);
    EXPECT_EQ(std::string(get_buff_d_string(path)), converter());
    {
        qv_test::ErrorRecorder errors;
        // A refused path must leave the setting as it was, which is why the default is read again
        // after this block. "./qvpdf2xml" is refused as well: only a path from the root will do.
        EXPECT_EQ(set_pdf_converter_path("qvpdf2xml"), 0);
        EXPECT_EQ(errors.last(), "The PDF converter must be given by an absolute path: qvpdf2xml");
        EXPECT_EQ(set_pdf_converter_path("./qvpdf2xml"), 0);
    }
    get_pdf_converter_path(path);
    EXPECT_EQ(std::string(get_buff_d_string(path)), converter());
    EXPECT_EQ(set_pdf_converter_path("/opt/x/qvpdf2xml"), 1);
    get_pdf_converter_path(path);
    EXPECT_STREQ(get_buff_d_string(path), "/opt/x/qvpdf2xml");
    free_d_string(path);
}

TEST(PdfConverter, ConverterThatCannotStartGivesNothing)
{
    ConverterGuard restore;
    // Setting a path does not check that a program is there; the failure comes only when a
    // conversion is tried.
    ASSERT_EQ(set_pdf_converter_path("/nonexistent/qvpdf2xml"), 1);
    // The output starts with old text to show that a failed conversion empties it instead of
    // leaving a previous result to be taken for the new one.
    d_string *out = strdup_d_string("old");
    EXPECT_EQ(parse_simple_pdf_to_simple_xml(out, "/tmp/a.pdf"), 0);
    EXPECT_STREQ(get_buff_d_string(out), "");
    EXPECT_EQ(parse_simple_pdf_to_simple_xml(out, nullptr), 0);
    free_d_string(out);
}

// Before, a converter that hung or wrote without end held the build for ever or filled the
// memory; it is now stopped at the deadline or the cap, with nothing kept.
TEST(PdfConverter, StuckOrRunawayConverterIsStopped)
{
    ConverterGuard restore;
    qv_test::ScratchDir dir;
    std::string pdf = dir.write("a.pdf", "%PDF-1.4\n");
    d_string *out = strdup_d_string("old");
    {
        ASSERT_EQ(set_pdf_converter_path(stuck_program(dir).c_str()), 1);
        // The limits are milliseconds first, then bytes. The stuck script writes nothing, so only
        // the 100 ms deadline can stop it.
        set_pdf_converter_limits({100, 1u << 20});
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(parse_simple_pdf_to_simple_xml(out, pdf.c_str()), 0);
        EXPECT_STREQ(get_buff_d_string(out), "");
        EXPECT_TRUE(errors.any_starts_with("The PDF converter " + dir.path() + "/stuck.sh was stopped after 100 ms on " +
                                           pdf))
            << errors.last();
    }
    {
        ASSERT_EQ(set_pdf_converter_path(runaway_program(dir).c_str()), 1);
        // Now the deadline is a full minute, so the cap is reached first: 1 << 16 is the 65536
        // named in the message.
        set_pdf_converter_limits({60000, 1u << 16});
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(parse_simple_pdf_to_simple_xml(out, pdf.c_str()), 0);
        EXPECT_STREQ(get_buff_d_string(out), "");
        EXPECT_TRUE(errors.any_contains("was stopped after more than 65536 bytes on " + pdf)) << errors.last();
    }
    free_d_string(out);
}

TEST(PdfConverter, PdfTextReachesTheDocumentWhole)
{
    if (access(kPdftotext, X_OK) != 0)
        GTEST_SKIP() << kPdftotext << " is not installed (Debian package poppler-utils)";
    qv_test::ScratchDir dir;
    // A name that reads like an option, and text that XML would refuse unescaped.
    std::string path = dir.write("-x.pdf", small_pdf("R&D a < b"));

    d_string *out = init_d_string(10);
    ASSERT_EQ(parse_simple_pdf_to_simple_xml(out, path.c_str()), 1);
    // A copy is kept because out is filled again by the second conversion and the two results are
    // compared.
    std::string xml = get_buff_d_string(out);
    // Only the start is compared, as the text may be followed by more spacing from pdftotext.
    EXPECT_EQ(xml.rfind("<body>R&amp;D a &lt; b", 0), 0u) << xml;

    // Relative to the working folder: handed over as "./-x.pdf"; limits lifted by 0.
    ConverterGuard restore;
    set_pdf_converter_limits({0, 0});
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The working folder belongs to the whole process, so the result is kept and checked only
    // after the change back, and later tests do not run from the scratch folder.
    int started = parse_simple_pdf_to_simple_xml(out, "-x.pdf");
    std::string relative = get_buff_d_string(out);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(relative, xml);
    free_d_string(out);

    // Through the parser into a document's text.
    collection_context *context = load_config_collection_context(dir.write("pdf.cfg", "std:pdf:body\n").c_str());
    options_xml *options = init_options_xml();
    // The converted text begins directly with <body> and has no XML header, so the parser must not
    // ask for one.
    set_require_header_options_xml(options, 0);
    tokenizer_o *tokenizer = qv_test::make_test_words_tokenizer();
    general_document *doc = init_general_document(tokenizer);
    ASSERT_TRUE(context != nullptr && options != nullptr && doc != nullptr);
    doc->context = context;
    EXPECT_EQ(simple_pdf_parser_general_document(doc, path.c_str(), nullptr, options), 1);
    update_current_text_general_document(doc);
    // The escapes needed in the XML are undone again: the document holds "&" and "<" themselves.
    EXPECT_EQ(std::string(get_buff_d_string(doc->text)).rfind("R&D a < b", 0), 0u) << get_buff_d_string(doc->text);
    // The document goes before the tokenizer, whose owner field is still read for this call.
    rm_general_document(doc, tokenizer->owner);
    rm_tokenizer_o(tokenizer, tokenizer->owner);
    free_options_xml(options);
    rm_collection_context(context, 0);
}

TEST(PdfConverter, ProgramReportsItsFailures)
{
    qv_test::ScratchDir dir;
    std::string program = converter();
    std::string bad = dir.write("bad.pdf", "not a pdf");
    struct ProgramCase {
        const char *what;
        std::string command;
        int want_status;
    };
    // Status 2 stands for a wrong command line and 1 for a run that failed. Error messages are
    // thrown away in these commands, so the output checked below is standard output, which must
    // stay empty on failure.
    const ProgramCase kCases[] = {
        {"no arguments", program + " 2>/dev/null", 2},
        {"no dash", program + " '" + bad + "' x 2>/dev/null", 2},
        {"pdftotext missing", "QV_PDFTOTEXT=/nonexistent/pdftotext " + program + " '" + bad + "' - 2>/dev/null", 1},
        {"relative pdftotext", "QV_PDFTOTEXT=pdftotext " + program + " '" + bad + "' - 2>/dev/null", 1},
        {"malformed time limit", "QV_PDFTOTEXT_TIMEOUT_MS=1x " + program + " '" + bad + "' - 2>/dev/null", 1},
        {"zero size cap", "QV_PDFTOTEXT_MAX_BYTES=0 " + program + " '" + bad + "' - 2>/dev/null", 1},
    };
    for (const ProgramCase &c : kCases) {
        SCOPED_TRACE(c.what);
        auto [status, output] = qv_test::run_shell(c.command);
        EXPECT_EQ(status, c.want_status);
        EXPECT_EQ(output, "");
    }
    // A pdftotext that hangs or writes without end is killed, and says so.
    {
        // Here the limits are given to the program by environment variables, and 2>&1 brings its
        // message into the output under test.
        auto [status, output] = qv_test::run_shell("QV_PDFTOTEXT=" + stuck_program(dir) +
                                                   " QV_PDFTOTEXT_TIMEOUT_MS=100 " + program + " '" + bad + "' - 2>&1");
        EXPECT_EQ(status, 1);
        EXPECT_NE(output.find("stuck.sh did not finish within 100 ms on"), std::string::npos) << output;
    }
    {
        auto [status, output] = qv_test::run_shell("QV_PDFTOTEXT=" + runaway_program(dir) +
                                                   " QV_PDFTOTEXT_MAX_BYTES=1000 " + program + " '" + bad + "' - 2>&1");
        EXPECT_EQ(status, 1);
        EXPECT_NE(output.find("runaway.sh wrote more than 1000 bytes on"), std::string::npos) << output;
    }
    if (access(kPdftotext, X_OK) != 0)
        GTEST_SKIP() << kPdftotext << " is not installed (Debian package poppler-utils)";
    // With no QV_PDFTOTEXT given, the program runs the installed tool, and its message names that
    // path.
    auto [status, output] = qv_test::run_shell(program + " '" + bad + "' - 2>&1");
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("qvpdf2xml: /usr/bin/pdftotext failed on"), std::string::npos) << output;
    std::string good = dir.write("good.pdf", small_pdf("x > y"));
    auto [ok, text] = qv_test::run_shell(program + " '" + good + "' -");
    EXPECT_EQ(ok, 0);
    // pdftotext chooses the spacing; the angle comes out escaped.
    EXPECT_EQ(text.rfind("<body>x", 0), 0u) << text;
    EXPECT_NE(text.find("&gt;"), std::string::npos) << text;
    // The ">" of the opening "<body>" is at index 5, so the search starts at 6. The next one must
    // be the last character, the end of "</body>", which shows that no bare ">" is left in the
    // text and nothing follows the closing tag.
    EXPECT_EQ(text.find('>', 6), text.size() - 1) << text;
    EXPECT_EQ(text.substr(text.size() - 7), "</body>");
}

}   // namespace
