// The own XML reader of doc_xml: a lenient reader for document-like XML. A lexer cuts the
// text into tag and text tokens (comments dropped, CDATA sections kept as text, other "<!"
// declarations dropped whole); an optional header gives the header attributes; a reader
// builds the tree without recursion, so nesting depth costs heap, not stack. It decodes no
// character or entity reference, reads no DTD and checks no name. Errors go to the error log.
#pragma once

#include <cstdint>

#include "qvzp/xml_doc.h"

struct d_string;
struct dp_tab;

constexpr uint64_t LLIST_XML_BUFFER_SIZE = 1000000;   // initial room of the token being gathered
constexpr uint64_t LNODE_XML_TOKEN_SIZE = 100;        // initial room of a token's text

// One token: a tag token runs from "<" to its ">"; a text token is the text between tags or
// the content of a CDATA section, which is text whatever its first byte.
struct lnode_xml {
    d_string *token;    // the token's bytes
    int32_t is_text;    // 1 text token, 0 tag token
    lnode_xml *next;    // the next token of the list, or null
};

// The token list a doc_xml owns. Nodes are pooled: clearing keeps them for the next parse.
struct llist_xml {
    lnode_xml *head;       // first token, null when empty
    lnode_xml *tail;       // last token
    d_string *buffer;      // the token being gathered
    dp_tab *pool;          // every node ever made, in order
    uint32_t pool_count;   // nodes made
    uint32_t used_count;   // nodes in the current list (the first used_count of the pool)
};

// Parsing. Clears doc and reads text (null options: a header is required). 1 with the
// parsed flag set; or 0 with the flag 0, the document empty but for header attributes read
// before a broken header value, and the reason in the error log (an empty text, white space
// or no complete tag gives 0 with no message).
int parse_with_options_xml(doc_xml *doc, const char *text, const options_xml *options);
int parse_xml(doc_xml *doc, const char *text);

// Token list. init_ gives null when memory ran out.
llist_xml *init_llist_xml();
void free_llist_xml(llist_xml *list);    // every pooled node, the buffer and the table; null passes
void clear_llist_xml(llist_xml *list);   // empties the list; nodes stay pooled
// Appends the tokens of text to the list. 1, or 0 when memory ran out (the list then holds
// the tokens made so far).
int lex_parse_xml(llist_xml *list, const char *text);
// Reads the tokens into doc (which should be cleared): the header, then the elements. 1, or
// 0 (empty list, missing header, malformed tag or closing tag) with the document cleared,
// except that header attributes read before a broken header value remain.
int llist_parse_xml(doc_xml *doc, const llist_xml *list, const options_xml *options);
