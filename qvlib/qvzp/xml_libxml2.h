// doc_xml filled through libxml2: libxml2 reads the text into its own tree, which is then
// converted into the document's elements with the options' tag verdicts applied. Unlike the
// own parser, text is trimmed, text under tags treated as text is dropped, and the table
// lists an element before its descendants. libxml2 never substitutes entities, never loads
// a DTD and never touches the network here.
#pragma once

#include <cstdint>

#include "qvzp/xml_doc.h"

struct _xmlNode;

// The only libxml2 options of this reader: errors and warnings silenced, no network
// (XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET). Never XML_PARSE_NOENT or
// XML_PARSE_DTDLOAD: entities stay unexpanded and external subsets unread.
constexpr int XML_LIBXML_PARSE_OPTIONS = (1 << 5) | (1 << 6) | (1 << 11);

// Clears doc and fills it from text. 1 with the parsed flag set when libxml2 produced a
// document; 0 when it did not (not well-formed, too deep for libxml2, null text), with the
// document empty and its parsed flag 0. Null options: every tag is structure.
int parse_with_options_xml_libxml(doc_xml *doc, const char *text, const options_xml *options);
// The conversion of one libxml2 node (and its subtree) under parent with the inherited mark;
// used by the reader above. 1, or 0 when memory ran out. libxml2 bounds the depth of the
// trees it builds (256 levels), which bounds this recursion.
int add_to_dom_tree_doc_xml(doc_xml *doc, _xmlNode *node, element_xml *parent, const options_xml *options,
                             int mark, uint32_t depth);

// libxml2's process-wide set-up for an embedding host: its memory through the system's
// allocator, then xmlInitParser. The system itself calls neither; both belong to start-up
// and shutdown, outside any parse.
void init_xml_parser();
void cleanup_xml_parser();   // xmlCleanupParser
