// nxml: the system's own small XML reader, document side. A parse (nxml_parse.h) turns a
// text into an nxml_doc: the three values of the XML declaration and a tree of elements,
// attributes and text pieces, each text piece knowing the byte offset where it starts in
// the parsed text. The field queries and the path queries read documents through the
// element accessors below. No references are decoded and no document type is loaded.
#pragma once

#include <cstdint>

struct d_string;
struct dt_ntree;
struct dt_ntree_node;
struct pstack;
struct strstack;
struct tlex_token;
struct ty;
struct treg_engine;

// Node kinds (the node type of the tree). Every kind that is not a data kind is an element.
constexpr uint32_t NXML_KIND_ELEMENT = 0;
constexpr uint32_t NXML_KIND_CHARDATA = 4;    // character data as written
constexpr uint32_t NXML_KIND_REFERENCE = 5;   // never produced: references stay in the text
constexpr uint32_t NXML_KIND_CDATA = 6;       // the joined text of a run of CDATA pieces
constexpr uint32_t NXML_TEXT_SLOT = 1;        // numbered text slot holding a data node's text

// Kind classes answered by get_tp_nxml_element.
constexpr int NXML_TP_NONE = 0;
constexpr int NXML_TP_DATA = 1;
constexpr int NXML_TP_ELEMENT = 2;

// Per-thread parse scratch, never shared.
struct nxml_engine {
    uint32_t count;              // use count
    int32_t owner;
    treg_engine *treg;           // owned; carries the grammar engine of the parses
    strstack *attributes;        // name, value, name, value ... of the tag being read
    d_string *scratch;           // scratch of the CDATA joins, capacity 100
    d_string *scratch2;          // the end-tag mismatch message, capacity 100
    int32_t max_field_size;      // CDATA pieces cut to this many bytes; 0: no limit
    d_string *cdata_text;        // accumulation of the current CDATA run, made on demand
    dt_ntree_node *cdata_node;   // the node that receives the joined run, or null
    pstack *cdata_run;           // the run's nodes, its first piece on top
    ty *tree_grammar;            // owned: built for the first parse when no repository holds
                                 // one, so later parses of this engine do not compile it again
};

// One parsed document; read-only once parsed, so it may be shared between threads.
struct nxml_doc {
    uint32_t count;              // use count
    int32_t owner;
    d_string *version;           // texts of the XML declaration, empty when absent
    d_string *encoding;
    d_string *standalone;
    dt_ntree *tree;              // top node 0 holds the root element as its only child
    nxml_engine *engine;         // borrowed: the engine of the last parse
};

// Documents. init_ gives null without memory.
nxml_doc *init_nxml_doc();                        // empty, use count 0
// Empties the tree (a new top node) and the three values; resets an attached engine's scratch.
void clear_nxml_doc(nxml_doc *doc);
int has_top_nxml_doc(const nxml_doc *doc);   // 1 when the tree has its top node (0 after a memory failure)
void rm_nxml_doc(nxml_doc *doc, int32_t owner);   // owner first; frees at a use count below 2
// The declaration's values: 1 and a copy into out, or 0 (out untouched) when empty.
int get_version_nxml_doc(d_string *out, const nxml_doc *doc);
int get_encoding_nxml_doc(d_string *out, const nxml_doc *doc);
int get_standalone_nxml_doc(d_string *out, const nxml_doc *doc);

// Engines. init_ gives null without memory.
nxml_engine *init_nxml_engine();                  // maximum field size 0
void clear_nxml_engine(nxml_engine *engine);      // scratch, CDATA run and attribute stack emptied
void rm_nxml_engine(nxml_engine *engine, int32_t owner);
void set_max_field_size_nxml_engine(nxml_engine *engine, int32_t size);   // a null engine is ignored
// The message of the last failed parse (grammar engine's wording); 1, or 0 when none.
int get_parse_error_message_nxml(d_string *out, nxml_engine *engine);

// Elements. "i" counts from 0 in document order; nodes are borrowed from the document.
// Children are stored in reverse document order; these accessors hide that.
dt_ntree_node *get_top_element_nxml_doc(const nxml_doc *doc);   // null unless exactly one root
int get_element_name_nxml_element(d_string *out, const dt_ntree_node *element);   // 1, or 0 when empty
dt_ntree_node *get_element_parent_nxml_element(const nxml_doc *doc, const dt_ntree_node *node);   // or null
uint32_t get_nb_child_elts_nxml_element(const nxml_doc *doc, const dt_ntree_node *element);   // all children
uint32_t get_nb_child_data_elts_nxml_element(const nxml_doc *doc, const dt_ntree_node *element);
uint32_t get_nb_child_non_data_elts_nxml_element(const nxml_doc *doc, const dt_ntree_node *element);
dt_ntree_node *get_child_elt_by_number_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                    uint32_t i);   // i-th element child, or null
int get_child_elt_name_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *element,
                                    uint32_t i);   // 1, or 0 when there is no such child
// Of several children with that name, the last in document order; null when none.
dt_ntree_node *get_child_elt_by_name_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                  const char *name);
int get_data_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *element,
                          uint32_t i);   // i-th data child's text and 1, or 0
uint32_t get_start_char_pos_from_data_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                   uint32_t i);   // or QV_NONE
dt_ntree_node *get_default_child_elt_by_absolute_number_nxml_element(const nxml_doc *doc,
                                                                     const dt_ntree_node *element,
                                                                     uint32_t i);   // any kind, or null
dt_ntree_node *get_child_elt_by_absolute_number_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                             uint32_t i);   // null unless an element
int get_tp_child_elt_nxml_element(const nxml_doc *doc, const dt_ntree_node *element, uint32_t i);   // NXML_TP_
int get_tp_nxml_element(const dt_ntree_node *node);   // NXML_TP_
int get_data_absolute_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *element,
                                   uint32_t i);   // 1 when the i-th child is data, else 0
uint32_t get_start_char_pos_absolute_from_data_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                            uint32_t i);   // or QV_NONE
int get_element_data_nxml_element(d_string *out, const nxml_doc *doc,
                                  const dt_ntree_node *node);   // 1 when the node is data
uint32_t get_nb_attributes_nxml_element(const dt_ntree_node *element);
// Clears out, copies the i-th attribute's name; 1 when it is non-empty.
int get_attribute_name_nxml_element(d_string *out, const dt_ntree_node *element, uint32_t i);
int get_attribute_value_by_name_nxml_element(d_string *out, const dt_ntree_node *element,
                                             const char *name);   // 1, or 0 when absent
int get_attribute_value_by_at_number_nxml_element(d_string *out, const dt_ntree_node *element,
                                                  uint32_t i);   // 1, or 0
// Makes node the only child of the top node and activates the tree; 1, or 0 on failure.
int add_top_element_to_tree(dt_ntree *tree, dt_ntree_node *node);

// The text of a token handed to an action (a grammar value), "" for none or a token
// without text: the one view of a token both readers' actions take.
const char *get_token_text_nxml(const void *token);

// Building steps of the parser's actions, exported for trees built elsewhere. Nodes come
// from the tree as blank nodes; results are null after a memory error.
int add_version_to_tree(nxml_doc *doc, const char *text);
int add_encoding_to_tree(nxml_doc *doc, const char *text);
int add_standalone_to_tree(nxml_doc *doc, const char *text);
// On differing names raises the mismatch as the parse's stop and gives 0; on equal names
// a content node takes the start tag's name and attributes. 1 on a match.
int close_nxml_elt(nxml_doc *doc, dt_ntree *tree, dt_ntree_node *start_tag, dt_ntree_node *content,
                   const tlex_token *end_tag);
// A new unattached element named name, taking (and emptying) the engine's attribute stack.
dt_ntree_node *create_nxml_empty_elt(dt_ntree *tree, const char *name, nxml_engine *engine);
dt_ntree_node *create_start_tag(dt_ntree *tree, const char *name, nxml_engine *engine);
int create_nxml_attr(nxml_engine *engine, const char *name, const char *value);   // pushes one pair
// A blank node of the kind holding the token's text and start offset.
dt_ntree_node *create_content_list_elt(dt_ntree *tree, const tlex_token *token, uint32_t kind);
// A new content node with a new character-data node of the token as only child.
dt_ntree_node *make_single_chardata_content_list(dt_ntree *tree, const tlex_token *token);
// Appends a new character-data node of the token to content; gives content.
dt_ntree_node *prepend_chardata_to_content_list(dt_ntree *tree, const tlex_token *token, dt_ntree_node *content);
dt_ntree_node *make_content_elt_into_list(dt_ntree *tree, dt_ntree_node *piece);   // new content node
dt_ntree_node *prepend_elt_to_content_list(dt_ntree *tree, dt_ntree_node *piece, dt_ntree_node *content);
// A CDATA node: prefix ("", "]" or "]]") then the token text, cut to the engine's maximum
// field size. Its position is the token's start minus before, the bytes where the node's
// text begins ahead of the token: the prefix's length, or 2 for a lone "]" read after "]]"
// (the first of the three brackets is the text).
dt_ntree_node *make_cdata_list_elt(dt_ntree *tree, const tlex_token *token, const char *prefix, uint32_t before,
                                   nxml_engine *engine);
// Joins first (a CDATA node) with the run that follows it (rest); gives first.
dt_ntree_node *prepend_to_cdata_list(nxml_engine *engine, dt_ntree_node *first, dt_ntree_node *rest);
// Stores the joined text of the pending CDATA run when piece is its first node (the piece
// is being attached); nothing otherwise. 1, or 0 when memory ran out.
int finish_cdata_run_nxml_engine(nxml_engine *engine, const dt_ntree_node *piece);
