// nxml_xpath: a small XPath subset evaluated over an nxml document. The expression is read
// by its own lexer and LR grammar, both compiled from the texts in nxml_xpath.cpp, and the
// grammar's actions evaluate each step at once, left to right, turning the current element
// set into a new one. The selection's text is made by the field-walk output rules of
// nxml_fields.h. The checker of nxml_xpath_syntax.h reads the same syntax without a document.
// A process-wide repository keeps the compiled lexer and grammar; it takes no lock.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct dt_ntree_node;
struct hash_string;
struct nxml_doc;
struct tlex;
struct tokenizer_o;
struct treg_engine;
struct ty;

// One element set made by a step: element nodes in order (duplicates kept).
struct nxml_xpath_node {
    int32_t count;       // use count
    int32_t owner;       // owner tag
    dp_tab *elements;    // dt_ntree_node pointers, borrowed from the document (10 at first)
    uint32_t nb;         // entries in use
};

// Per-thread parse scratch.
struct nxml_xpath_engine {
    int32_t count;       // use count
    int32_t owner;       // owner tag
    treg_engine *regex;  // owned; carries the parser engine of the parse
};

// A query with the result of its last parse.
struct nxml_xpath {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag
    nxml_xpath_engine *engine;      // of the last parse; borrowed
    d_string *scratch;              // text of the numeric predicate's child (capacity 100)
    nxml_doc *doc;                  // one use held, or null
    dp_tab *sets;                   // nxml_xpath_node pointers made by the steps (100 at first)
    uint32_t nb_used;               // sets handed out in the last parse
    uint32_t nb_made;               // sets in the table
    nxml_xpath_node *current;       // the current set, or null
    bool failed;                    // a step of the last parse ran out of memory
};

// The compiled lexer and grammars, process-wide between the first create and the last delete.
struct nxml_xpath_repository {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    tlex *lexer;          // one use held, or null
    ty *grammar;          // the evaluator's; one use held, or null
    ty *check_grammar;    // the checker's (nxml_xpath_syntax.h); one use held, or null
};

// Sets. new_ takes the next free set of a query (emptied), making one when all are in use;
// null after a memory error.
nxml_xpath_node *init_nxml_xpath_node();
void rm_nxml_xpath_node(nxml_xpath_node *set, int32_t owner);   // owner first; lowers the use count above 1
void clear_nxml_xpath_node(nxml_xpath_node *set);
nxml_xpath_node *new_nxml_xpath_node(nxml_xpath *query);

// Engines.
nxml_xpath_engine *init_nxml_xpath_engine();   // with a new treg_engine; null without memory
void clear_nxml_xpath_engine(nxml_xpath_engine *engine);   // nothing to clear
void rm_nxml_xpath_engine(nxml_xpath_engine *engine, int32_t owner);

// Queries. init_ gives an empty query (no document, no current set) or null without memory.
nxml_xpath *init_nxml_xpath();
void clear_nxml_xpath(nxml_xpath *query);             // every set free for reuse, no current one
void rm_nxml_xpath(nxml_xpath *query, int32_t owner); // owner first; lowers the use count above 1, else
                                                      // releases the sets and the document
// The query holds one use of the document (the earlier one released). A null document
// raises "NXML_DOC is invalid" (code 0) and leaves the query unchanged.
void set_nxml_doc_nxml_xpath(nxml_xpath *query, nxml_doc *doc);
// Parses the file into a new document and sets it; raises the parser's message, or
// "Unable to parse the document %s" when it has none (code 0), and leaves the query unchanged.
void set_xml_file_nxml_xpath(nxml_xpath *query, const char *path);
// Parses and evaluates the expression: 1 when it parses, else 0 (the engine's parser holds
// the message; the current set holds what the steps before the error made). A step refused
// memory: 0 with no current set, never a partial selection.
int parse_str_nxml_xpath(nxml_xpath *query, const char *expression, nxml_xpath_engine *engine);

// A predicate's integer, as strtol in base 10: blanks, a sign, digits, the rest of the text
// left; the value saturates instead of overflowing. False, with the value 0, when no digit
// is read: the evaluator takes that 0, the checker refuses the number.
bool read_decimal_nxml_xpath(const char *text, int64_t *value);

// Reading the selection. The count is 1 whenever the first selected element is the root.
uint32_t get_nxml_xpath_nb_elems(const nxml_xpath *query);
dt_ntree_node *get_ith_elem_xpath(const nxml_xpath *query, uint32_t i);   // null past the end
// The text of the element's whole subtree by the field-walk rules: output, list, tables
// and position count reset first; separator and marker as in the field queries. 0 at once
// when the element is null or its name is in the tag set; else 1 when something was written.
// The name is not used.
int get_xpath_element_data_with_char_pos_nxml(d_string *out, nxml_doc *doc, dt_ntree_node *element,
                                              uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                              dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                              const char *name, d_strings *list, uint32_t *nb_list,
                                              const char *marker, const char *separator);
// The texts of the selected elements (only the first when it is the root) joined by the
// separator written exactly; positions and anchors follow the joined text. Nothing without
// an output or a current set. 1 when something was written.
int get_nxml_xpath_data_with_char_pos_and_separtor(d_string *out, nxml_xpath *query, uint32_t *nb_anchors,
                                                   dl_tab *anchors, uint32_t *nb_positions, dl_tab *positions,
                                                   tokenizer_o *tokenizer, hash_string *tags,
                                                   const char *separator);
void get_data_nxml_xpath(d_string *out, nxml_xpath *query);   // does nothing

// The repository, counted like the XML reader's: the first create builds it, each create
// adds one, each delete takes one away (0 when none is left) and the last releases it.
int create_nxml_xpath_repository();   // 1, or 0 when the lexer or a grammar does not compile
int delete_nxml_xpath_repository();
nxml_xpath_repository *get_nxml_xpath_repository();   // null when none is current
nxml_xpath_repository *init_nxml_xpath_repository();
void rm_nxml_xpath_repository(nxml_xpath_repository *repository, int32_t owner);

// Compiling. The lexer comes with the caller's use. The grammar is built over the
// repository's lexer (made and stored there when missing; a private one without a
// repository), stored in the repository when there is one, its 13 actions bound; the caller
// holds one use of it. Null when a text does not compile.
tlex *build_tlex_nxml_xpath(treg_engine *engine);
ty *build_ty_nxml_xpath(treg_engine *engine);
// The lexer: the repository's (one more use, counted unlocked: for builds only, which run
// at the repository's creation or without a repository) or a new one, stored in a
// repository without one. Null when it does not compile. Shared with the checker.
tlex *get_tlex_nxml_xpath(treg_engine *engine);
// The evaluator's grammar text, or with check the checker's: the same rules without the
// signed comparison, its action names ending in "_syntax_xpty".
const char *get_grammar_text_nxml_xpath(bool check);
