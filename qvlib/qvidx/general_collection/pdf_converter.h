// pdf_converter: PDF sources reach simple XML through an outside converter program (by
// default qvpdf2xml, beside the running program), started without a shell with the
// document's path and "-", whose standard output is read whole and flattened by
// clean_up_xml_document. The program's path is a process-wide setting made at start-up.
#pragma once

struct d_string;

// The converter to start: an absolute path, or null for the default (qvpdf2xml in the
// folder of the running program). 1; 0 after "The PDF converter must be given by an
// absolute path: %s" (code 0) for any other path, the setting then unchanged.
int set_pdf_converter_path(const char *path);
// The path in use copied into out; 1, or 0 when out could not grow.
int get_pdf_converter_path(d_string *out);

// Runs the converter on the PDF at path (handed over as one argument, made "./"-relative
// when it is not absolute, so it never reads as an option) and cleans its output into out.
// 1 when the converter could be started; else 0 with out empty.
int parse_simple_pdf_to_simple_xml(d_string *out, const char *path);
