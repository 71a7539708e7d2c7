// nxml: documents, engines, the element accessors and the building steps of the parser's
// actions. Children sit in reverse document order (the content lists are right-recursive);
// the accessors number them in document order.
#include "qvltk/nxml.h"

#include <cstring>
#include <string>

#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_ntree.h"
#include "zade/stacks.h"

namespace {

constexpr uint32_t kDeclarationRoom = 100;   // first capacity of the declaration strings
constexpr uint32_t kScratchRoom = 100;
constexpr uint32_t kAttributeStackRoom = 20;

const char kMismatch[] = "Start tag %s doesn't match end tag %s.\n";

// The building steps set one of these kinds on data pieces and none on elements, so an element is
// recognised by its type not being in this list.
bool is_data_kind(uint32_t kind)
{
    return kind == NXML_KIND_CHARDATA || kind == NXML_KIND_REFERENCE || kind == NXML_KIND_CDATA;
}

// Null gives false, the same answer as an element. Callers that take false to mean "element" have
// to test for null first, as nth_of_class does.
bool is_data(const dt_ntree_node *node) { return node != nullptr && is_data_kind(get_type_dt_ntree_node(node)); }

// The k-th child as stored, read from the element's own table (no lookup by id).
dt_ntree_node *stored_child(const dt_ntree_node *element, uint32_t k)
{
    // k is a slot of the stored, reversed list and must be below nb_children; nothing is checked
    // here.
    return static_cast<dt_ntree_node *>(get_at_dp_tab(element->children, k));
}

// The i-th child in document order (the stored list runs backwards), or null.
dt_ntree_node *child_at(const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    if (doc == nullptr || element == nullptr || i >= element->nb_children)
        return nullptr;
    // With 3 children, i = 0 reads slot 2 and i = 2 reads slot 0. The range test above keeps this
    // unsigned subtraction from wrapping.
    return stored_child(element, element->nb_children - 1 - i);
}

// The i-th child of one class (data or element) in document order, or null: one walk of
// the table from its end.
dt_ntree_node *nth_of_class(const nxml_doc *doc, const dt_ntree_node *element, uint32_t i, bool data)
{
    if (doc == nullptr || element == nullptr)
        return nullptr;
    // The test comes before the decrement, so the body sees nb_children - 1 down to 0, and an
    // element without children skips the loop instead of wrapping.
    for (uint32_t k = element->nb_children; k-- > 0;) {
        dt_ntree_node *child = stored_child(element, k);
        // i drops only when the child is of the wanted class, because && stops earlier otherwise.
        // For stored slots [element C, data, element A] with i = 1 and data false: A lowers i to
        // 0, the data piece is passed over, C is returned.
        if (child != nullptr && is_data(child) == data && i-- == 0)
            return child;
    }
    return nullptr;
}

// The order of children does not matter for a count, so this walk runs forwards. It applies the
// same test as nth_of_class, so valid indexes there run from 0 to this count - 1.
uint32_t count_of_class(const nxml_doc *doc, const dt_ntree_node *element, bool data)
{
    if (doc == nullptr || element == nullptr)
        return 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < element->nb_children; k++) {
        const dt_ntree_node *child = stored_child(element, k);
        if (child != nullptr && is_data(child) == data)
            count++;
    }
    return count;
}

// Returns 0 and leaves out untouched when node is null or an element; for a data node it returns
// 1, even when the text is empty.
int text_of_data(d_string *out, const dt_ntree_node *node)
{
    if (out == nullptr || !is_data(node))
        return 0;
    if (get_num_string_info_dt_ntree_node(out, NXML_TEXT_SLOT, node) == 0)
        clear_d_string(out);   // a data node always has a text, if only an empty one
    return 1;
}

// An empty value counts as not set: the result is 0 and out keeps what it held.
int copy_if_set(d_string *out, const d_string *value)
{
    if (out == nullptr || value == nullptr || last_c_d_string(value) == 0)
        return 0;
    return strcpy_d_string(out, get_buff_d_string(value)) != 0 ? 1 : 0;
}

// Links child as the last stored child of parent (neither was linked before).
bool attach(dt_ntree *tree, dt_ntree_node *parent, dt_ntree_node *child)
{
    return mv_child_dt_ntree(tree, get_id_dt_ntree_node(parent), QV_NONE, get_id_dt_ntree_node(child)) != QV_NONE;
}

// Sets the joined text of the engine's pending CDATA run on its first piece; false when
// memory ran out (the run is dropped then).
bool finish_cdata_run(nxml_engine *engine)
{
    // No engine or no pending run is a success, so callers need not test for a run before calling.
    if (engine == nullptr || engine->cdata_node == nullptr)
        return true;
    // Made at the first joined run and kept for later ones, so an engine that meets no split CDATA
    // section does not allocate it.
    if (engine->cdata_text == nullptr)
        engine->cdata_text = init_d_string(kScratchRoom);
    bool ok = engine->cdata_text != nullptr && engine->scratch != nullptr;
    if (ok) {
        clear_d_string(engine->cdata_text);
        // Pieces were pushed from the last to the first, so popping gives document order: for A,
        // B, C the pushes were C, B, A and the joined text is "ABC".
        while (ok && !eopstack(engine->cdata_run)) {
            auto *piece = static_cast<dt_ntree_node *>(pop_pstack(engine->cdata_run));
            ok = get_num_string_info_dt_ntree_node(engine->scratch, NXML_TEXT_SLOT, piece) != 0 &&
                 fast_strncat_d_string(engine->cdata_text, get_buff_d_string(engine->scratch),
                                       last_c_d_string(engine->scratch)) != 0;
        }
        // The head's own text was already read by the loop as the first popped piece, so
        // overwriting it here loses nothing.
        ok = ok && set_num_string_info_dt_ntree_node(engine->cdata_node, NXML_TEXT_SLOT,
                                                     get_buff_d_string(engine->cdata_text)) != 0;
    }
    // Done on failure too: the loop may have stopped with pieces still stacked, and they would
    // otherwise end up in the next run.
    clear_pstack(engine->cdata_run);
    engine->cdata_node = nullptr;
    return ok;
}

// The tree's store lists a node's names newest first; i counts in order of first appearance.
uint32_t stored_attribute(const dt_ntree_node *element, uint32_t i)
{
    // With 3 attributes, i = 0 becomes 2 and i = 2 becomes 0. The caller has to check that i is
    // below the count, or the subtraction wraps.
    return get_nb_attributes_dt_ntree_node(element) - 1 - i;
}

}   // namespace

// Documents.

int has_top_nxml_doc(const nxml_doc *doc)
{
    // The top node has id 0. next_id above 0 shows that some id was given out, and this is checked
    // before asking whether node 0 is active.
    return doc != nullptr && doc->tree != nullptr && doc->tree->next_id > 0 && is_active_node_dt_ntree(doc->tree, 0)
               ? 1
               : 0;
}

nxml_doc *init_nxml_doc()
{
    // Zeroing sets owner to 0, which is what lets the rm_nxml_doc(doc, 0) calls below pass its
    // owner test and release a half-built document.
    auto *doc = static_cast<nxml_doc *>(qv_alloc0(sizeof(nxml_doc)));
    if (doc == nullptr)
        return nullptr;
    doc->version = init_d_string(kDeclarationRoom);
    doc->encoding = init_d_string(kDeclarationRoom);
    doc->standalone = init_d_string(kDeclarationRoom);
    doc->tree = init_dt_ntree();
    if (doc->version == nullptr || doc->encoding == nullptr || doc->standalone == nullptr || doc->tree == nullptr) {
        rm_nxml_doc(doc, 0);
        return nullptr;
    }
    // No names, no paths, no index mappings: the reader keeps only the tree itself.
    set_use_node_names_dt_ntree(doc->tree, 0);
    set_use_node_paths_dt_ntree(doc->tree, 0);
    set_ignore_id_mappings_dt_ntree(doc->tree, 1);
    add_top_dt_ntree(doc->tree);
    if (has_top_nxml_doc(doc) == 0) {   // the tree says nothing when its top node could not be made
        rm_nxml_doc(doc, 0);
        return nullptr;
    }
    return doc;
}

// Makes the document ready for another parse, with a new top node and no declaration values.
// Element pointers taken before this call must not be used afterwards, since their tree is
// emptied.
void clear_nxml_doc(nxml_doc *doc)
{
    if (doc == nullptr)
        return;
    add_top_dt_ntree(doc->tree);   // empties the tree first
    clear_d_string(doc->version);
    clear_d_string(doc->encoding);
    clear_d_string(doc->standalone);
    // The engine may still hold attributes and CDATA pieces from an interrupted parse, and those
    // pieces point to nodes of the tree just emptied.
    if (doc->engine != nullptr)
        clear_nxml_engine(doc->engine);
}

// A wrong owner is turned away first, whatever the count, so even the last release needs the
// matching tag. The engine the document points to is not released here.
void rm_nxml_doc(nxml_doc *doc, int32_t owner)
{
    if (doc == nullptr || doc->owner != owner)
        return;
    // A count of 0, as set at creation, and a count of 1 both mean the last user, so either one
    // goes on to free the document.
    if (doc->count > 1) {
        doc->count--;
        return;
    }
    free_d_string(doc->version);
    free_d_string(doc->encoding);
    free_d_string(doc->standalone);
    if (doc->tree != nullptr)
        rm_dt_ntree(doc->tree, 0);
    qv_free(doc);
}

// Like the two getters below, returns 0 with out unchanged when the declaration gave no such
// value.
int get_version_nxml_doc(d_string *out, const nxml_doc *doc)
{
    return doc != nullptr ? copy_if_set(out, doc->version) : 0;
}

int get_encoding_nxml_doc(d_string *out, const nxml_doc *doc)
{
    return doc != nullptr ? copy_if_set(out, doc->encoding) : 0;
}

int get_standalone_nxml_doc(d_string *out, const nxml_doc *doc)
{
    return doc != nullptr ? copy_if_set(out, doc->standalone) : 0;
}

// Engines.

nxml_engine *init_nxml_engine()
{
    // The joined CDATA string and the tree grammar stay null here. finish_cdata_run makes the
    // string when it first needs it.
    auto *engine = static_cast<nxml_engine *>(qv_alloc0(sizeof(nxml_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->treg = init_treg_engine();
    engine->attributes = init_strstack(kAttributeStackRoom);
    engine->scratch = init_d_string(kScratchRoom);
    engine->scratch2 = init_d_string(kScratchRoom);
    engine->cdata_run = init_pstack(kAttributeStackRoom);
    if (engine->treg == nullptr || engine->attributes == nullptr || engine->scratch == nullptr ||
        engine->scratch2 == nullptr || engine->cdata_run == nullptr) {
        rm_nxml_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

// Drops the state of one parse but keeps the expression engine, the tree grammar and the field
// limit for the next one.
void clear_nxml_engine(nxml_engine *engine)
{
    if (engine == nullptr)
        return;
    clear_d_string(engine->scratch);
    clear_d_string(engine->scratch2);
    if (engine->cdata_text != nullptr)
        clear_d_string(engine->cdata_text);
    clear_strstack(engine->attributes);
    clear_pstack(engine->cdata_run);
    // prepend_to_cdata_list compares node addresses with this pointer, so an old value could make
    // a node of the next parse look like the head of a pending run.
    engine->cdata_node = nullptr;
}

// Follows the same owner and count rules as rm_nxml_doc.
void rm_nxml_engine(nxml_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count > 1) {
        engine->count--;
        return;
    }
    if (engine->treg != nullptr)
        rm_treg_engine(engine->treg, 0);
    // The grammar is not made by init_nxml_engine, so it can be null in an engine that is released
    // early.
    if (engine->tree_grammar != nullptr)
        rm_ty(engine->tree_grammar, 0);
    free_strstack(engine->attributes);
    free_d_string(engine->scratch);
    free_d_string(engine->scratch2);
    free_d_string(engine->cdata_text);
    free_pstack(engine->cdata_run);
    qv_free(engine);
}

// A size of 0 or less means no limit. make_cdata_list_elt applies it to each piece as it is made,
// counted in bytes and including the prefix.
void set_max_field_size_nxml_engine(nxml_engine *engine, int32_t size)
{
    if (engine != nullptr)
        engine->max_field_size = size;
}

// Messages come from the parser inside the expression engine.
int get_parse_error_message_nxml(d_string *out, nxml_engine *engine)
{
    if (out == nullptr || engine == nullptr || engine->treg == nullptr)
        return 0;
    const ty_engine *parser = get_ty_engine_treg_engine(engine->treg);
    return parser != nullptr ? get_parse_error_message_ty(out, parser) : 0;
}

// Elements.

dt_ntree_node *get_top_element_nxml_doc(const nxml_doc *doc)
{
    // Node 0 is a holder above the document's root element, so the root is its child and not node
    // 0 itself.
    if (doc == nullptr || doc->tree == nullptr)
        return nullptr;
    const dt_ntree_node *top = get_node_dt_ntree(0, doc->tree);
    // No child means that no root was attached by add_top_element_to_tree; more than one leaves no
    // single root to return. Both cases give null.
    if (top == nullptr || get_nb_children_dt_ntree_node(top) != 1)
        return nullptr;
    return get_child_node_dt_ntree(0, 0, doc->tree);
}

// A node without a name gives 0 and leaves out as it was; data pieces are such nodes, as
// create_content_list_elt sets no name.
int get_element_name_nxml_element(d_string *out, const dt_ntree_node *element)
{
    if (out == nullptr || element == nullptr)
        return 0;
    const char *name = get_name_dt_ntree_node(element);
    if (name == nullptr || name[0] == '\0')
        return 0;
    return strcpy_d_string(out, name) != 0 ? 1 : 0;
}

// The root element hangs under node 0, so its parent is that nameless holder and not null. A climb
// through the elements has to stop there.
dt_ntree_node *get_element_parent_nxml_element(const nxml_doc *doc, const dt_ntree_node *node)
{
    if (doc == nullptr || node == nullptr)
        return nullptr;
    return get_parent_dt_ntree_node(doc->tree, node);
}

// Counts data and elements together, which is the range of i for the accessors that number
// children absolutely.
uint32_t get_nb_child_elts_nxml_element(const nxml_doc *doc, const dt_ntree_node *element)
{
    return doc != nullptr && element != nullptr ? get_nb_children_dt_ntree_node(element) : 0;
}

uint32_t get_nb_child_data_elts_nxml_element(const nxml_doc *doc, const dt_ntree_node *element)
{
    return count_of_class(doc, element, true);
}

uint32_t get_nb_child_non_data_elts_nxml_element(const nxml_doc *doc, const dt_ntree_node *element)
{
    return count_of_class(doc, element, false);
}

// i counts elements alone. In "x<a/>y<b/>" element b is number 1 here, but number 3 for the
// absolute accessors.
dt_ntree_node *get_child_elt_by_number_nxml_element(const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    return nth_of_class(doc, element, i, false);
}

int get_child_elt_name_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    const dt_ntree_node *child = nth_of_class(doc, element, i, false);
    if (child == nullptr || out == nullptr)
        return 0;
    return strcpy_d_string(out, get_name_dt_ntree_node(child)) != 0 ? 1 : 0;
}

dt_ntree_node *get_child_elt_by_name_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                  const char *name)
{
    if (doc == nullptr || element == nullptr || name == nullptr)
        return nullptr;
    // The stored list runs backwards, so its first match is the last in document order.
    for (uint32_t k = 0; k < element->nb_children; k++) {
        dt_ntree_node *child = stored_child(element, k);
        if (child != nullptr && strcmp(get_name_dt_ntree_node(child), name) == 0)
            return child;
    }
    return nullptr;
}

// i counts data pieces alone, so in "x<a/>y" the text "y" is number 1. Past the last piece the
// result is 0 and out is unchanged.
int get_data_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    return text_of_data(out, nth_of_class(doc, element, i, true));
}

// The position was taken from the token when the piece was made. QV_NONE means that there is no
// such data piece.
uint32_t get_start_char_pos_from_data_nxml_element(const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    const dt_ntree_node *child = nth_of_class(doc, element, i, true);
    return child != nullptr ? get_position_dt_ntree_node(child) : QV_NONE;
}

// Returns a child of either class; the next accessor gives null for data.
dt_ntree_node *get_default_child_elt_by_absolute_number_nxml_element(const nxml_doc *doc,
                                                                     const dt_ntree_node *element, uint32_t i)
{
    return child_at(doc, element, i);
}

// Null can mean that i is out of range or that the child is data; get_tp_child_elt_nxml_element
// tells the two apart.
dt_ntree_node *get_child_elt_by_absolute_number_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                             uint32_t i)
{
    dt_ntree_node *child = child_at(doc, element, i);
    return child != nullptr && !is_data(child) ? child : nullptr;
}

int get_tp_child_elt_nxml_element(const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    return get_tp_nxml_element(child_at(doc, element, i));
}

int get_tp_nxml_element(const dt_ntree_node *node)
{
    if (node == nullptr)
        return NXML_TP_NONE;
    return is_data(node) ? NXML_TP_DATA : NXML_TP_ELEMENT;
}

int get_data_absolute_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *element, uint32_t i)
{
    return text_of_data(out, child_at(doc, element, i));
}

uint32_t get_start_char_pos_absolute_from_data_nxml_element(const nxml_doc *doc, const dt_ntree_node *element,
                                                            uint32_t i)
{
    const dt_ntree_node *child = child_at(doc, element, i);
    // is_data gives false for null, so an i out of range also ends in QV_NONE without a test of
    // its own.
    return is_data(child) ? get_position_dt_ntree_node(child) : QV_NONE;
}

int get_element_data_nxml_element(d_string *out, const nxml_doc *doc, const dt_ntree_node *node)
{
    return doc != nullptr ? text_of_data(out, node) : 0;
}

uint32_t get_nb_attributes_nxml_element(const dt_ntree_node *element)
{
    return element != nullptr ? get_nb_attributes_dt_ntree_node(element) : 0;
}

// out is cleared before the index is checked, so a failed lookup leaves it empty; the value
// getters below return on bad arguments without touching it.
int get_attribute_name_nxml_element(d_string *out, const dt_ntree_node *element, uint32_t i)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (element == nullptr || i >= get_nb_attributes_dt_ntree_node(element))
        return 0;
    return get_attribute_dt_ntree_node(out, element, stored_attribute(element, i));
}

int get_attribute_value_by_name_nxml_element(d_string *out, const dt_ntree_node *element, const char *name)
{
    if (out == nullptr || element == nullptr || name == nullptr)
        return 0;
    return get_info_dt_ntree_node(out, name, element) != 0 ? 1 : 0;
}

int get_attribute_value_by_at_number_nxml_element(d_string *out, const dt_ntree_node *element, uint32_t i)
{
    if (out == nullptr || element == nullptr || i >= get_nb_attributes_dt_ntree_node(element))
        return 0;
    std::string name;
    if (get_attribute_dt_ntree_node(out, element, stored_attribute(element, i)) == 0)
        return 0;
    // out served to fetch the name and is about to receive the value, so the name is copied first;
    // passing out's own buffer as the key would have it overwritten during the lookup.
    name = get_buff_d_string(out);
    return get_info_dt_ntree_node(out, name.c_str(), element) != 0 ? 1 : 0;
}

// Last building step: hangs the finished root under node 0. The other steps activate none of the
// nodes they make, so the whole tree is activated here at once, after the link exists.
int add_top_element_to_tree(dt_ntree *tree, dt_ntree_node *node)
{
    if (tree == nullptr || node == nullptr)
        return 0;
    dt_ntree_node *top = get_node_dt_ntree(0, tree);
    if (top == nullptr || !attach(tree, top, node))
        return 0;
    activate_subtree_dt_ntree(tree, top);
    return 1;
}

// Building steps.

const char *get_token_text_nxml(const void *token)
{
    // Null never comes back: a missing token or text becomes "", so callers can compare and append
    // without a test.
    const char *text = token != nullptr ? get_match_string_tlex_token(static_cast<const tlex_token *>(token)) : nullptr;
    return text != nullptr ? text : "";
}

int add_version_to_tree(nxml_doc *doc, const char *text)
{
    return doc != nullptr && text != nullptr && strcpy_d_string(doc->version, text) != 0 ? 1 : 0;
}

int add_encoding_to_tree(nxml_doc *doc, const char *text)
{
    return doc != nullptr && text != nullptr && strcpy_d_string(doc->encoding, text) != 0 ? 1 : 0;
}

int add_standalone_to_tree(nxml_doc *doc, const char *text)
{
    return doc != nullptr && text != nullptr && strcpy_d_string(doc->standalone, text) != 0 ? 1 : 0;
}

// Decides which node stands for the element. With content, that node takes over the tag's name and
// attributes: for <a x="1">t</a> the list holding "t" becomes a with x, and the start tag node is
// not linked. Without content, the start tag itself is left as the element. A result of 0 means
// failure.
int close_nxml_elt(nxml_doc *doc, dt_ntree *tree, dt_ntree_node *start_tag, dt_ntree_node *content,
                   const tlex_token *end_tag)
{
    if (doc == nullptr || tree == nullptr || start_tag == nullptr)
        return 0;
    const char *start_name = get_name_dt_ntree_node(start_tag);
    const char *end_name = get_token_text_nxml(end_tag);
    // The comparison is by exact bytes, so <A> is not closed by </a>. A null end tag counts as an
    // empty name.
    if (strcmp(start_name, end_name) != 0) {
        // Names are as long as the text: the message goes into the engine's growing scratch.
        // Without room (memory already reported) the parse still stops, on the bare format.
        d_string *message = doc->engine != nullptr ? doc->engine->scratch2 : nullptr;
        if (message != nullptr && sprintf_d_string(message, kMismatch, start_name, end_name) != 0)
            set_parse_error_from_callback(get_buff_d_string(message));
        else
            set_parse_error_from_callback(kMismatch);
        return 0;
    }
    if (content != nullptr) {
        if (strcpy_d_string(content->name, start_name) == 0)
            return 0;
        // The copy says nothing of a failure: a short copy shows it.
        copy_info_dt_ntree_node(content, start_tag);
        if (get_nb_attributes_dt_ntree_node(content) != get_nb_attributes_dt_ntree_node(start_tag))
            return 0;
    }
    return 1;
}

// Takes every attribute waiting on the engine's stack, so the stack must hold just this tag's
// pairs when it is called.
dt_ntree_node *create_start_tag(dt_ntree *tree, const char *name, nxml_engine *engine)
{
    if (tree == nullptr || name == nullptr || engine == nullptr)
        return nullptr;
    dt_ntree_node *node = get_blank_node_dt_ntree(tree);
    if (node == nullptr || strcpy_d_string(node->name, name) == 0)
        return nullptr;
    // The stack holds name, value, ... in document order from its bottom: set them first
    // to last so that a repeated name keeps its first place and takes the last value.
    const uint32_t depth = depth_strstack(engine->attributes);
    // Index 0 is the top of the stack. With two pairs the depth is 4: k = 0 reads the name at 3
    // and the value at 2, k = 2 reads 1 and 0. Writing k + 1 < depth also handles an empty stack
    // without unsigned wrap.
    for (uint32_t k = 0; k + 1 < depth; k += 2) {
        const char *at_name = n_from_top_strstack(engine->attributes, depth - 1 - k);
        const char *at_value = n_from_top_strstack(engine->attributes, depth - 2 - k);
        if (set_info_dt_ntree_node(node, at_name, at_value != nullptr ? at_value : "") == 0)
            return nullptr;
    }
    // Without this the next tag would inherit these attributes.
    clear_strstack(engine->attributes);
    return node;
}

dt_ntree_node *create_nxml_empty_elt(dt_ntree *tree, const char *name, nxml_engine *engine)
{
    // An empty element is a start tag node that gets no children and has no end tag to compare, so
    // close_nxml_elt is not needed for it.
    return create_start_tag(tree, name, engine);
}

// The name goes first and the value on top of it, the order create_start_tag reads. A null value
// is pushed as "" so that the stack keeps whole pairs.
int create_nxml_attr(nxml_engine *engine, const char *name, const char *value)
{
    if (engine == nullptr || name == nullptr)
        return 0;
    return push_strstack(engine->attributes, name) != 0 &&
                   push_strstack(engine->attributes, value != nullptr ? value : "") != 0
               ? 1
               : 0;
}

// Makes an unlinked data node; the caller attaches it. kind should be one of those in
// is_data_kind, otherwise the accessors take the node for an element.
dt_ntree_node *create_content_list_elt(dt_ntree *tree, const tlex_token *token, uint32_t kind)
{
    if (tree == nullptr || token == nullptr)
        return nullptr;
    dt_ntree_node *node = get_blank_node_dt_ntree(tree);
    if (node == nullptr)
        return nullptr;
    set_type_dt_ntree_node(node, kind);
    set_position_dt_ntree_node(node, get_start_tlex_token(token));
    if (set_num_string_info_dt_ntree_node(node, NXML_TEXT_SLOT, get_token_text_nxml(token)) == 0)
        return nullptr;
    return node;
}

// The result is a nameless list node with the text as its one child. It becomes a real element
// when close_nxml_elt gives it a name.
dt_ntree_node *make_single_chardata_content_list(dt_ntree *tree, const tlex_token *token)
{
    dt_ntree_node *data = create_content_list_elt(tree, token, NXML_KIND_CHARDATA);
    dt_ntree_node *content = data != nullptr ? get_blank_node_dt_ntree(tree) : nullptr;
    if (content == nullptr || !attach(tree, content, data))
        return nullptr;
    return content;
}

// Prepending in document order is appending in the store. For "x<b/>y" the list receives y, then
// b, then x, and child_at with i = 0 reads the last slot, x.
dt_ntree_node *prepend_chardata_to_content_list(dt_ntree *tree, const tlex_token *token, dt_ntree_node *content)
{
    dt_ntree_node *data = create_content_list_elt(tree, token, NXML_KIND_CHARDATA);
    if (data == nullptr || content == nullptr || !attach(tree, content, data))
        return nullptr;
    return content;
}

// Starts a list from a piece that already exists, an element or a data node; a null piece from a
// failed step is passed on as null.
dt_ntree_node *make_content_elt_into_list(dt_ntree *tree, dt_ntree_node *piece)
{
    dt_ntree_node *content = piece != nullptr ? get_blank_node_dt_ntree(tree) : nullptr;
    if (content == nullptr || !attach(tree, content, piece))
        return nullptr;
    return content;
}

// Returns the same list node it was given, so the list keeps its identity while the parser adds
// pieces from right to left.
dt_ntree_node *prepend_elt_to_content_list(dt_ntree *tree, dt_ntree_node *piece, dt_ntree_node *content)
{
    if (tree == nullptr || piece == nullptr || content == nullptr || !attach(tree, content, piece))
        return nullptr;
    return content;
}

// prefix is text that belongs in front of the token's own text, and before is how far the piece
// starts ahead of the token.
dt_ntree_node *make_cdata_list_elt(dt_ntree *tree, const tlex_token *token, const char *prefix, uint32_t before,
                                   nxml_engine *engine)
{
    if (tree == nullptr || token == nullptr || engine == nullptr)
        return nullptr;
    const char *lead = prefix != nullptr ? prefix : "";
    std::string text = std::string(lead) + get_token_text_nxml(token);
    // The limit covers prefix and token text together: with a limit of 10, a prefix of 3 bytes
    // leaves room for 7 bytes of the token.
    if (engine->max_field_size > 0 && text.size() > static_cast<uint32_t>(engine->max_field_size))
        text.resize(static_cast<uint32_t>(engine->max_field_size));
    dt_ntree_node *node = get_blank_node_dt_ntree(tree);
    if (node == nullptr)
        return nullptr;
    set_type_dt_ntree_node(node, NXML_KIND_CDATA);
    const uint32_t start = get_start_tlex_token(token);
    // A token at 120 with before = 3 gives 117. If before is larger than the start, the position
    // becomes 0 instead of wrapping.
    set_position_dt_ntree_node(node, start >= before ? start - before : 0);
    if (set_num_string_info_dt_ntree_node(node, NXML_TEXT_SLOT, text.c_str()) == 0)
        return nullptr;
    return node;
}

dt_ntree_node *prepend_to_cdata_list(nxml_engine *engine, dt_ntree_node *first, dt_ntree_node *rest)
{
    if (engine == nullptr || first == nullptr || rest == nullptr)
        return nullptr;
    // Pieces are joined from the right: rest is the head of the run reduced just before,
    // or, when it is not, the last piece of a new run.
    if (engine->cdata_node != rest) {
        // A pending run with another head is completed before its stack is used again; then rest
        // goes to the bottom as the last piece of the new run.
        if (!finish_cdata_run(engine) || push_pstack(engine->cdata_run, rest) == 0)
            return nullptr;
    }
    if (push_pstack(engine->cdata_run, first) == 0)
        return nullptr;
    // Moving the head to the left lets the next call recognise the run. For A, B, C the call (B,
    // C) pushes C and B and sets B; the call (A, B) finds B as head and pushes just A.
    engine->cdata_node = first;
    return first;
}

// Called when a content piece is attached: a pending CDATA run headed by it is complete.
int finish_cdata_run_nxml_engine(nxml_engine *engine, const dt_ntree_node *piece)
{
    // Nodes are matched by address. Any other piece returns 1 and leaves a pending run as it is; 0
    // means that joining the text failed. Until this runs for the head, the head holds just its
    // own part of the text.
    if (engine != nullptr && engine->cdata_node != nullptr && engine->cdata_node == piece)
        return finish_cdata_run(engine) ? 1 : 0;
    return 1;
}
