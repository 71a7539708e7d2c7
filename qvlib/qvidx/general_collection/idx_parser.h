// idx_parser: parsers for the content types of newspaper feeds ("pqd_html", "pqd_xml",
// "pqd_sgml"), with the signature of the general document's parsers. Their HTML converter
// compares tag names exactly and takes text only inside a bare "<pqd_text>" element.
#pragma once

struct collection_context;
struct d_string;
struct general_document;
struct options_xml;

// "pqd_html" assigns html_parser_idx_parser, "pqd_xml" and "pqd_sgml" xml_parser_idx_parser
// (names compared exactly), through set_parser_collection_context: 0. Any other name assigns
// nothing: non-zero.
int set_unknown_idx_parser(collection_context *context, const char *type_name, options_xml *options);
// The content, or the file's bytes, converted by parse_html_to_simple_xml_idx_parser and
// parsed; 1 when the XML parse succeeded, else 0.
int html_parser_idx_parser(general_document *doc, const char *path, const char *content, options_xml *options);
// The content, or the file with every "\r" removed, parsed unchanged; 1 or 0 likewise.
int xml_parser_idx_parser(general_document *doc, const char *path, const char *content, options_xml *options);
// Clears out and writes meta elements, then "<pqd_text>", the text inside "<pqd_text>"
// elements (line ends dropped, each comment, meta, script or other tag one blank), and
// "</pqd_text>". 1, or 0 when out could not grow.
int parse_html_to_simple_xml_idx_parser(d_string *out, const char *source);
