// general_document_parsers: the parsers that turn one source document (a file, or content
// given instead) into the general document's XML record, and the table of the six content
// type names that assigns them to a collection configuration. Each parser answers 1 when
// the XML parse succeeded, else 0 (the collection then skips the source document).
#pragma once

struct collection_context;
struct d_strings;
struct general_document;
struct options_xml;

// The whole file read as bytes with every "\n" made a blank, or the content; parsed as XML.
int xml_parser_general_document(general_document *doc, const char *path, const char *content, options_xml *options);
// The same without the newline replacement.
int tis_xml_parser_general_document(general_document *doc, const char *path, const char *content,
                                    options_xml *options);
// The content, or the file with every "\r" removed (unreadable or empty: an empty text),
// converted to simple XML by the converter of the same name, then parsed.
int simple_html_parser_general_document(general_document *doc, const char *path, const char *content,
                                        options_xml *options);
int html_parser_general_document(general_document *doc, const char *path, const char *content, options_xml *options);
int text_parser_general_document(general_document *doc, const char *path, const char *content, options_xml *options);
int simple_html_clean_parser_general_document(general_document *doc, const char *path, const char *content,
                                              options_xml *options);
// The PDF converter's output for the file (content is not read; a null path gives 0).
int simple_pdf_parser_general_document(general_document *doc, const char *path, const char *content,
                                       options_xml *options);

// Walks the parallel lists of type names and extensions: each pair is registered as an
// extension; for the names "XML", "SGML" (XML parser), "PQDV_HTML" (HTML parser), "HTML"
// (simple HTML parser), "PDF" (simple PDF parser) and "TEXT" (text parser) the options stop
// requiring an XML header and the parser is assigned. Other names leave the extension
// without a parser. The number of parser assignments made.
int set_content_type_collection_context(const d_strings *type_names, const d_strings *extensions,
                                        options_xml *options, collection_context *context);
