// pdf_converter: PDF sources reach simple XML through an outside converter program (by
// default qvpdf2xml, beside the running program), started without a shell with the
// document's path and "-", whose standard output is read whole and flattened by
// clean_up_xml_document. The program's path is a process-wide setting made at start-up.
#pragma once

#include <cstdint>

struct d_string;

struct pdf_converter_limits {
    uint32_t timeout_ms;   // the whole run, start to end of output; 0: no limit
    uint64_t max_output;   // bytes of output; 0: no limit
};
// 120 s and 256 MiB: far above any document a collection takes, low enough that a stuck or
// runaway converter neither blocks a build nor exhausts memory. qvpdf2xml keeps to 100 s
// itself, so that it ends pdftotext before it is stopped.
constexpr pdf_converter_limits PDF_CONVERTER_DEFAULT_LIMITS = {120000, 256ull << 20};

// The converter to start: an absolute path, or null for the default (qvpdf2xml in the
// folder of the running program). 1; 0 after "The PDF converter must be given by an
// absolute path: %s" (code 0) for any other path, the setting then unchanged.
int set_pdf_converter_path(const char *path);
// The path in use copied into out; 1, or 0 when out could not grow.
int get_pdf_converter_path(d_string *out);

// The limits of every later run (a process-wide setting, like the path).
void set_pdf_converter_limits(const pdf_converter_limits &limits);
pdf_converter_limits get_pdf_converter_limits();

// Runs the converter on the PDF at path (handed over as one argument, made "./"-relative
// when it is not absolute, so it never reads as an option) and cleans its output into out.
// 1 when the converter could be started and closed its output within the limits; else 0
// with out empty. A converter still writing at the deadline, or past the size cap, is asked
// to stop (SIGTERM), killed 2 s later if it has not closed its output, and reported with
// the warning "The PDF converter %s was stopped after %u ms on %s" or "The PDF converter
// %s was stopped after more than %llu bytes on %s".
int parse_simple_pdf_to_simple_xml(d_string *out, const char *path);
