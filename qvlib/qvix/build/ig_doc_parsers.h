// Document parsers: one source document (a file, or text in memory) into the parsed XML
// document of an ig_doc, whose element data every indexed field is read from. Plain text
// becomes one body element, XML keeps its elements, HTML is reduced to a body (or
// pqd_text) element plus elements named after its meta tags where a conversion keeps them.
// The collections call the parser registered for a document's type; the HTML conversions
// that no type registers are library functions for other callers. Nothing here is shared
// state: each call works on the document and the strings it is given.
#pragma once

#include <cstdint>

struct d_string;
struct ig_doc;
struct options_xml;

// Every parser: (document, path, text, options). A non-null text is the source and the
// path is ignored; otherwise the file at path is read whole, every NUL read as a blank and,
// but for linetxt, every CR LF pair as one LF and every other CR as an LF. The parse replaces the
// document's doc_xml. 1 when the XML parse succeeded; 0 when it failed, and 0 after
// raising "Unable to open %s." (code 0) for a file that cannot be opened, the doc_xml
// then emptied. Null options are the parser's defaults.
using ig_doc_parser = int (*)(ig_doc *doc, const char *path, const char *text, const options_xml *options);

// Plain text as the data of one body element. The text is escaped for the parse and its
// data given back unescaped, so the body holds the text as written (from its first byte
// that is not white space, as the XML reader keeps text) and nothing in it can open an
// element of its own. txt parses with default options; linetxt first turns every
// CR and LF into a blank (the file read in binary) and parses with the type's options.
int txt_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);
int line_txt_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);
// txt_parser_ig_doc of the text in text (up to its first NUL), whose heap buffer becomes the
// body's data instead of being copied; text is left empty. A text in a region is copied and
// left as it was.
int take_txt_ig_doc(ig_doc *doc, d_string *text);
// parser over the text in text; the plain-text parser takes text's buffer (take_txt_ig_doc),
// any other parser reads it and leaves it as it was.
int parse_taking_ig_doc(ig_doc *doc, ig_doc_parser parser, d_string *text, const options_xml *options);
// XML with every LF turned into a blank (types xml and sgml); XML unchanged; XML unchanged
// read through libxml2. All with the type's options.
int xml_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);
int xml_parser_no_replace_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);
int xml_parser_no_replace_libxml2_ig_doc(ig_doc *doc, const char *path, const char *text,
                                         const options_xml *options);
// The simple HTML conversion below, parsed with default options (the options are unused).
int simple_html_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);
// The zone-based and the cleaning conversions below, parsed with the given options. Their
// text has no XML header, so options that require one make every parse fail.
int html_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);
int simple_html_clean_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options);

// Every NUL of bytes[0..length) becomes a blank, in place. A parser reads a given text up
// to its first NUL: collections that hold a document's length call this first, so that the
// text after a NUL is read and the words on either side stay apart.
void blank_nul_bytes_ig_doc(char *bytes, uint64_t length);

// The parser of a document type as the builder's extension pairs name it, compared exactly
// (case matters): txt and text/plain, linetxt, sgml and text/sgml, xml and text/xml, XML,
// XML2, html and html/xml. The function, with *name (when name is not null) set to the
// parser's registered name ("txt", "linetxt", "sgml", "xml", "XML", "XML2", "html"); null
// for any other type, which is registered without a parser.
ig_doc_parser find_parser_ig_doc(const char *type, const char **name);

// HTML conversions into strings. All walk the text once; tag names compare without regard
// to case; character entities stay as written. Each empties out first (tqx_html_to_text
// leaves the title alone when the page has none) and gives 1, or 0 when an output could
// not grow. A null html reads as empty.
// The html element's text as "<?xml?><body>" text "</body>": comments, scripts ("<script "
// with a blank only), meta and other tags give one blank each, line ends inside the zone
// " . "; meta tags are dropped.
int ig_parse_simple_html_to_simple_xml(d_string *out, const char *html);
// The cleaning conversion: zone opened only by "<html>" exactly, blanks never doubled nor
// leading, line ends one blank; the meta elements, then "<body>" text "</body>".
int ig_parse_simple_html_clean_to_xml(d_string *out, const char *html);
// The zone-based conversion: every CR and LF a blank, zone pqd_text; the meta elements, then
// "<pqd_text>" text "</pqd_text>".
int ig_parse_zone_html_to_xml(d_string *out, const char *html);
// Chinese-search form: as the cleaning conversion but "<html " also opens the zone,
// scripts and styles are skipped with or without attributes, meta names may be unquoted,
// the title is kept apart: the meta elements each followed by "\n", "<body>\n" text
// "\n</body>\n<title>" title "</title>\n". Not parsed.
int chinese_miposearch_html_to_xml(d_string *out, const char *html);
// Text and title of a page, scanned as the Chinese-search form with meta tags as ordinary
// tags. The title is overwritten only when the page has one.
int tqx_html_to_text(d_string *title, d_string *text, const char *html);
// The title between the first "<title>" and the first "</title>" (compared in lower case,
// kept as written) when both are there in that order, else empty; the text through the
// base runtime's HTML-to-text conversion of the whole page.
int new_tqx_html_to_text(d_string *title, d_string *text, const char *html);
