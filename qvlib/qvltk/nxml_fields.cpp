// nxml_fields: the field walk, the whole-document walk and their output rules, the
// existence test, the printers and the element lists. See nxml_fields.h. The translator
// lives in nxml_fields_translate.cpp.
#include "qvltk/nxml_fields.h"

#include <cstring>
#include <utility>
#include <vector>

#include "qvltk/nxml.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

// Extracts the text of named elements from a parsed document, either joined into one string with
// source positions and token anchors or as a list of strings. The public queries fill a field_walk
// and a field_output inside a walk_scratch and run walk_field, followed in some cases by
// walk_whole; those walks hand each data piece to the writers, which append the bytes, positions
// and anchors in step. The existence test, the printers and the element lists run their own loops
// over the tree. Traversals use explicit stacks instead of recursion. The document is only read,
// while the two scratch strings of a query are overwritten again and again, so a pointer into them
// is good only until the next use.
const char *get_node_name_nxml_fields(const dt_ntree_node *node)
{
    return node != nullptr && node->name != nullptr ? get_buff_d_string(node->name) : "";
}

namespace {

const char kAll[] = "all";

// Where a walk writes: the text (with positions and anchors) or the list.
struct field_output {
    d_string *out;
    d_strings *list;
    uint32_t *nb_list;
    dl_tab *positions;      // recorded only with nb_positions
    uint32_t *nb_positions;
    dl_tab *anchors;        // used only with nb_anchors and a tokenizer
    uint32_t *nb_anchors;
    tokenizer_o *tokenizer;
    token *piece_token;     // the pieces' tokens
    token *part_token;      // separators', markers' and tags' tokens; its own record only with
                            // a separator or marker, a tag's are counted between pieces
    const char *marker;
    const char *separator;
};

// What one query walks for.
struct field_walk {
    nxml_doc *doc;
    const char *name;
    const char *attr_name;    // the filter holds only with both
    const char *attr_value;
    const char *parent;
    hash_string *tags;
    uint32_t k;               // occurrence number, 0 for every piece
    bool everything;          // collect every element of the subtree (the path queries)
    bool found_all;           // an element named "all" was met
    d_string *text;           // a data node's text (capacity 1000)
    d_string *value;          // an attribute value (capacity 100)
    field_output *o;
};

// Compares with the six blank bytes directly, so the answer does not depend on the locale and
// bytes above 127 in multibyte text count as non-blank.
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The table is consulted only with a table and a non-empty name, so a query without tags treats
// each element as untagged.
bool is_tagged(const hash_string *tags, const char *name)
{
    return tags != nullptr && *name != '\0' && get_info_hash_string(name, tags) != QV_NONE;
}

// A table without its counter, or a counter without its table, records nothing; the two are needed
// together.
bool records_positions(const field_output *o) { return o->positions != nullptr && o->nb_positions != nullptr; }
bool records_anchors(const field_output *o)
{
    return o->tokenizer != nullptr && o->anchors != nullptr && o->nb_anchors != nullptr;
}

uint64_t out_length(const field_output *o) { return o->out != nullptr ? last_c_d_string(o->out) : 0; }

// The position given to bytes that have no source of their own, such as spaces and separators. It
// is 0 while nothing is recorded, or when positions are not asked for.
int32_t last_position(const field_output *o)
{
    if (!records_positions(o) || *o->nb_positions == 0)
        return 0;
    return get_at_dl_tab(o->positions, *o->nb_positions - 1);
}

// The walks that record positions append their bytes through here, and reset_outputs empties text
// and count together, so entry i of positions belongs to byte i of out. Appending to out by
// another way would shift the later entries. The caller has already ruled out a null out.
void put_byte(field_output *o, char c, int32_t position)
{
    d_string_add_char(o->out, c);
    if (records_positions(o)) {
        set_at_dl_tab(o->positions, *o->nb_positions, position);
        (*o->nb_positions)++;
    }
}

// Every byte of text at one position.
void put_at(field_output *o, const char *text, int32_t position)
{
    for (const char *p = text; *p != '\0'; p++)
        put_byte(o, *p, position);
}

// Pair n takes slots 2n and 2n + 1: with a count of 3, the new start goes to slot 6 and the end to
// slot 7. The count is in pairs, not in slots.
void add_anchor(field_output *o, int32_t start, int32_t end)
{
    set_at_dl_tab(o->anchors, 2 * *o->nb_anchors, start);
    set_at_dl_tab(o->anchors, 2 * *o->nb_anchors + 1, end);
    (*o->nb_anchors)++;
}

// With a count of 3 this reads slot 5, the end of the third pair. As the count starts from the
// caller's value, the pair may come from before this query.
int32_t last_anchor_end(const field_output *o)
{
    return *o->nb_anchors == 0 ? 0 : get_at_dl_tab(o->anchors, 2 * *o->nb_anchors - 1);
}

// Runs the tokenizer over text with part_token, a token record that can be the same as
// piece_token. That works because counting is finished before a loop over a piece starts, and must
// not be moved inside such a loop.
uint32_t count_tokens(field_output *o, const char *text)
{
    uint32_t n = 0;
    for (token *t = first_token_tokenizer_o(o->tokenizer, o->part_token, text); t != nullptr;
         t = next_token_tokenizer_o(o->tokenizer, o->part_token, text))
        n++;
    return n;
}

// (at, at) once per token of text: the tokens of a separator, marker or tag.
void add_marks(field_output *o, const char *text, bool at_last_end, int32_t at)
{
    if (!records_anchors(o) || text == nullptr)
        return;
    const uint32_t n = count_tokens(o, text);
    for (uint32_t i = 0; i < n; i++) {
        // Reading the last end again in each turn gives the same value, since the pair just added
        // is (e, e).
        const int32_t e = at_last_end ? last_anchor_end(o) : at;
        add_anchor(o, e, e);
    }
}

void add_piece_anchors(field_output *o, const char *piece, int32_t p)
{
    if (!records_anchors(o))
        return;
    // Token offsets are relative to the piece, so p is added to turn them into offsets in the
    // parsed text: a token starting at 3 in a piece at 100 gets the start 103.
    for (token *t = first_token_tokenizer_o(o->tokenizer, o->piece_token, piece); t != nullptr;
         t = next_token_tokenizer_o(o->tokenizer, o->piece_token, piece))
        add_anchor(o, p + t->start, p + t->end);
}

// Where a marker points: the piece's first token, or the piece's start without one.
int32_t first_token_position(field_output *o, const char *piece, int32_t p)
{
    // Restarts tokenizing on piece_token, so it may be called before add_piece_anchors, which
    // starts over, but not from within its loop. It needs a tokenizer, which the callers check
    // through records_anchors.
    token *t = first_token_tokenizer_o(o->tokenizer, o->piece_token, piece);
    return t != nullptr ? p + t->start : p;
}

// The piece itself: bytes at p, p + 1 ... up to its last non-blank byte, whose position
// the trailing blanks repeat. Answers that last position.
int32_t put_piece(field_output *o, const char *piece, int32_t p)
{
    const size_t length = strlen(piece);
    size_t j = 0;
    // Finds the last non-blank byte. For "ab  " at p = 10, j becomes 1, the four bytes get the
    // positions 10, 11, 11, 11 and the answer is 11. In an all-blank or empty piece j stays 0, so
    // the answer is p.
    for (size_t i = length; i > 0; i--)
        if (!is_whitespace(piece[i - 1])) {
            j = i - 1;
            break;
        }
    for (size_t i = 0; i < length; i++)
        put_byte(o, piece[i], p + static_cast<int32_t>(i <= j ? i : j));
    return p + static_cast<int32_t>(j);
}

void add_list_entry(field_output *o, const char *text)
{
    // List output carries no positions, anchors, separators or markers: an entry is the bare piece
    // or tag.
    if (o->list == nullptr)
        return;
    d_strings_add_str(o->list, text);
    if (o->nb_list != nullptr)
        (*o->nb_list)++;
}

// A piece of the field walk: space, separator, marker, then the piece.
void write_field_piece(field_output *o, const char *piece, int32_t p, bool tagged, bool written)
{
    if (o->out == nullptr) {
        add_list_entry(o, piece);
        return;
    }
    // With "ab" at 10 already written, separator "|", marker "#" and " cd" at 20, the text becomes
    // "ab | #  cd" with the positions 10 11 11 11 11 21 21 20 21 22. The separator stays at the
    // end of the old piece, while the marker points at the first non-blank byte of the new one.
    if (written)
        put_byte(o, ' ', last_position(o));
    // The length test keeps a separator from opening the text. Text of a tagged element gets
    // neither separator nor marker, as it continues the field around it.
    const bool with_separator = o->separator != nullptr && out_length(o) > 0 && !tagged;
    if (with_separator) {
        put_at(o, o->separator, last_position(o));
        put_byte(o, ' ', last_position(o));
    }
    const bool with_marker = o->marker != nullptr && out_length(o) > 0 && !tagged;
    if (with_marker) {
        int32_t lead = 0;
        while (piece[lead] != '\0' && is_whitespace(piece[lead]))
            lead++;
        put_at(o, o->marker, p + lead);
        put_byte(o, ' ', p + lead);
    }
    put_piece(o, piece, p);
    // Anchors follow the order of the bytes: separator, marker, piece. The separator's must come
    // first, because they repeat the end of the last anchor, which would otherwise be one of the
    // new piece's own.
    if (with_separator)
        add_marks(o, o->separator, true, 0);
    if (with_marker && records_anchors(o))
        add_marks(o, o->marker, false, first_token_position(o, piece, p));
    add_piece_anchors(o, piece, p);
}

// A piece of the whole-document walk: space, marker, the piece, then the separator.
void write_whole_piece(field_output *o, const char *piece, int32_t p, bool written)
{
    if (o->out == nullptr) {
        add_list_entry(o, piece);
        return;
    }
    // Unlike in the field walk, the space belongs to the new piece and the separator trails the
    // old one. With separator "|", "ab" at 10 and "cd" at 20 give "ab | cd |" with the positions
    // 10 11 11 11 20 20 21 21 21.
    if (written)
        put_byte(o, ' ', p);
    const bool with_marker = o->marker != nullptr && out_length(o) > 0;
    if (with_marker) {
        put_at(o, o->marker, p);
        put_byte(o, ' ', p);
    }
    const int32_t end = put_piece(o, piece, p);
    // Tested after the piece is written, so even the first piece is followed by a separator; only
    // a text still empty at this point goes without.
    const bool with_separator = o->separator != nullptr && out_length(o) > 0;
    if (with_separator) {
        put_byte(o, ' ', end);
        put_at(o, o->separator, end);
    }
    if (with_marker && records_anchors(o))
        add_marks(o, o->marker, false, first_token_position(o, piece, p));
    add_piece_anchors(o, piece, p);
    // Comes after the piece's anchors, so that the separator's pairs repeat the end of the piece's
    // last token.
    if (with_separator)
        add_marks(o, o->separator, true, 0);
}

// An opening tag: bytes at the element's position plus 0, 1, 2 ...; the space before it
// at the last position (field walk) or at the element's position (whole document).
void write_open_tag(field_walk *w, const dt_ntree_node *element, bool written, bool whole)
{
    field_output *o = w->o;
    // Builds the tag in the same scratch that has_attribute_value uses, so an attribute value read
    // before is gone, and tag must be used up before the next lookup.
    sprintf_d_string(w->value, "<%s>", get_node_name_nxml_fields(element));
    const char *tag = get_buff_d_string(w->value);
    if (o->out == nullptr) {
        add_list_entry(o, tag);
        return;
    }
    const auto at = static_cast<int32_t>(element->position);
    if (whole)
        put_byte(o, ' ', at);
    else if (written)
        put_byte(o, ' ', last_position(o));
    for (int32_t i = 0; tag[i] != '\0'; i++)
        put_byte(o, tag[i], at + i);
    // Adds the pair (0, 0) for each token of the tag, so a tag takes its places in the anchor
    // table without pointing into the text.
    add_marks(o, tag, false, 0);
}

void write_close_tag(field_walk *w, const dt_ntree_node *element)
{
    field_output *o = w->o;
    sprintf_d_string(w->value, "</%s>", get_node_name_nxml_fields(element));
    const char *tag = get_buff_d_string(w->value);
    if (o->out == nullptr) {
        add_list_entry(o, tag);
        return;
    }
    // The space and the whole tag repeat the last recorded position, since only the element's
    // start is used as a source position, not its end. The space needs no condition, because the
    // opening tag was written before.
    put_byte(o, ' ', last_position(o));
    put_at(o, tag, last_position(o));
    add_marks(o, tag, false, 0);
}

// A null value asks only whether the attribute is there. The lookup overwrites w->value, whatever
// the comparison then gives.
bool has_attribute_value(field_walk *w, const dt_ntree_node *element, const char *name, const char *value)
{
    if (get_attribute_value_by_name_nxml_element(w->value, element, name) != 1)
        return false;
    return value == nullptr || strcmp(get_buff_d_string(w->value), value) == 0;
}

bool is_data_node(const dt_ntree_node *node) { return get_tp_nxml_element(node) == NXML_TP_DATA; }

// One element being walked: the decisions taken on entering it and the next child to visit.
// The walks keep these on an explicit stack, so a deep document cannot exhaust the call stack.
struct walk_frame {
    dt_ntree_node *e;
    bool collect;    // its data children are collected
    bool pass_on;    // the flag its element children inherit
    bool tagged;
    bool tags;       // its tags are written
    uint32_t c;      // pieces counted along the path so far
    uint32_t next;   // the next child
    uint32_t n;      // its children
};

// Entering an element of the field walk: step 3 of the walk, and the opening tag.
void enter_field(field_walk *w, std::vector<walk_frame> *stack, dt_ntree_node *e, bool inherited, uint32_t c,
                 bool *written)
{
    // An element without a name is not entered, so its whole subtree is left out of the field
    // walk.
    if (e == nullptr || *get_node_name_nxml_fields(e) == '\0')
        return;
    const char *name = get_node_name_nxml_fields(e);
    walk_frame f{e, false, false, is_tagged(w->tags, name), false, c, 0, 0};
    // A subtree query collects from each named element it enters; the field name, parent and
    // filter play no part in this branch.
    if (w->everything) {
        f.collect = f.pass_on = true;
        f.tags = f.tagged;
    } else if (w->parent != nullptr) {
        // The flag means "directly below the parent" here. An element that inherits it can be
        // collected but hands nothing on, so with name n and parent p, <p><n>x</n></p> gives x
        // while <p><q><n>x</n></q></p> gives nothing.
        if (inherited)
            f.collect = strcmp(name, w->name) == 0;
        else
            f.pass_on = strcmp(name, w->parent) == 0;
    } else if (inherited && f.tagged) {
        // A tagged element inside a collected one is part of its text. With name t and tag b,
        // <t>x<b>y</b></t> gives "x <b> y </b>". An untagged element there fails this test: its
        // own text is left out unless it matches the name, and it passes no flag on to its
        // children.
        f.collect = f.pass_on = f.tags = true;
    } else if (strcmp(name, w->name) == 0) {
        const bool filtered = w->attr_name != nullptr && w->attr_value != nullptr;
        // When the filter fails, the element is still pushed, so a nested element of the same name
        // can pass the filter and be collected by itself.
        f.collect = f.pass_on = !filtered || has_attribute_value(w, e, w->attr_name, w->attr_value);
        // Set even when the filter rejects the element; it keeps the whole-document walk from
        // running after this one.
        if (strcmp(w->name, kAll) == 0)
            w->found_all = true;
    } else if (*written && strcmp(w->name, kAll) == 0 && f.tagged) {
        // Outside an element named "all", once something is written, a tagged element leaves only
        // its tags: neither its text nor its flag is taken up.
        f.tags = true;
    }
    if (f.tags) {
        write_open_tag(w, e, *written, false);
        *written = true;   // the text after a tag is set apart by a space
    }
    f.n = get_nb_child_elts_nxml_element(w->doc, e);
    stack->push_back(f);
}

// The next child of the innermost open element; an element whose children are all seen is
// closed (its end tag written when it has tags) and left. Null once the stack is empty.
dt_ntree_node *next_child_walk(field_walk *w, std::vector<walk_frame> *stack)
{
    while (!stack->empty()) {
        walk_frame &f = stack->back();
        if (f.next == f.n) {
            if (f.tags)
                write_close_tag(w, f.e);
            stack->pop_back();
            continue;
        }
        // The index moves on before the child is looked at, so a null child is skipped and the
        // loop still reaches n. The frame stays on top while its child is handed out, and
        // walk_field relies on this to find the parent.
        dt_ntree_node *child = get_default_child_elt_by_absolute_number_nxml_element(w->doc, f.e, f.next++);
        if (child != nullptr)
            return child;
    }
    return nullptr;
}

// The field walk from one element. A data piece is counted along the path from the root:
// what a child's walk counts is not carried back to its parent.
bool walk_field(field_walk *w, dt_ntree_node *root, bool written)
{
    std::vector<walk_frame> stack;
    enter_field(w, &stack, root, false, 0, &written);
    while (dt_ntree_node *child = next_child_walk(w, &stack)) {
        walk_frame &f = stack.back();   // the frame of child's parent
        if (!is_data_node(child)) {
            // When one occurrence is asked for, no further element is entered after it is found.
            // The count passed down starts at the parent's: with name a and k = 2,
            // <a>x<a>y</a></a> counts x as 1 and y as 2 and gives y, while two sibling a elements
            // each start from 0.
            if (w->k == 0 || !written)
                enter_field(w, &stack, child, f.pass_on, f.c, &written);   // f may move: not used after
            continue;
        }
        if (!f.collect)
            continue;
        // Counted before the text is read, so the number depends on the place among the collected
        // data children and not on the content.
        f.c++;
        if (get_element_data_nxml_element(w->text, w->doc, child) != 1)
            continue;
        const char *piece = get_buff_d_string(w->text);
        if (w->k == 0) {
            write_field_piece(w->o, piece, static_cast<int32_t>(child->position), f.tagged, written);
            written = true;
        } else if (f.c == w->k) {
            if (w->o->out != nullptr)
                strcpy_d_string(w->o->out, piece);
            else
                add_list_entry(w->o, piece);
            written = true;
        }
    }
    return written;
}

bool walk_whole(field_walk *w, dt_ntree_node *root, bool written)
{
    std::vector<walk_frame> stack;
    auto enter = [&](dt_ntree_node *e) {
        // The lambda sees the current value of written, so tags appear only around elements
        // entered after the first output. The decision is stored in the frame, so an element
        // entered without an opening tag gets no closing tag either, even if text was written in
        // between.
        walk_frame f{e, false, false, false, written && is_tagged(w->tags, get_node_name_nxml_fields(e)), 0, 0, 0};
        if (f.tags)
            write_open_tag(w, e, written, true);
        f.n = get_nb_child_elts_nxml_element(w->doc, e);
        stack.push_back(f);
    };
    if (root != nullptr)
        enter(root);
    while (dt_ntree_node *child = next_child_walk(w, &stack)) {
        if (!is_data_node(child)) {
            enter(child);
            continue;
        }
        if (get_element_data_nxml_element(w->text, w->doc, child) != 1)
            continue;
        write_whole_piece(w->o, get_buff_d_string(w->text), static_cast<int32_t>(child->position), written);
        written = true;
    }
    return written;
}

// The scratch a walk needs, made and released around one query.
struct walk_scratch {
    field_output o{};
    field_walk w{};
    walk_scratch(tokenizer_o *tokenizer, bool with_parts)
    {
        w.text = init_d_string(1000);
        w.value = init_d_string(100);
        w.o = &o;
        o.tokenizer = tokenizer;
        if (tokenizer != nullptr) {
            o.piece_token = getToken_tokenizer_o(tokenizer);
            // Without separator or marker both names share one token record; the destructor
            // compares them so that it is released only once.
            o.part_token = with_parts ? getToken_tokenizer_o(tokenizer) : o.piece_token;
        }
    }
    ~walk_scratch()
    {
        if (o.tokenizer != nullptr) {
            if (o.part_token != o.piece_token && o.part_token != nullptr)
                rmToken_tokenizer_o(o.tokenizer, o.part_token, 0);
            if (o.piece_token != nullptr)
                rmToken_tokenizer_o(o.tokenizer, o.piece_token, 0);
        }
        free_d_string(w.text);
        free_d_string(w.value);
    }
    // w.o points at the o of the same object; a copy would keep writing through the original's.
    walk_scratch(const walk_scratch &) = delete;
    walk_scratch &operator=(const walk_scratch &) = delete;
    bool ok() const
    {
        return w.text != nullptr && w.value != nullptr &&
               (o.tokenizer == nullptr || (o.piece_token != nullptr && o.part_token != nullptr));
    }
};

// Callers read the tables past the counts too, so the unused capacity is zeroed. The anchor
// count is the caller's and is not reset: the pairs it already counts are kept.
void zero_from_dl_tab(dl_tab *table, uint64_t from)
{
    // The size comparison comes first because the subtraction is unsigned and would wrap round if
    // from were beyond the size.
    if (table != nullptr && table->values != nullptr && from < table->size)
        memset(table->values + from, 0, static_cast<size_t>(table->size - from) * sizeof(int32_t));
}

void reset_outputs(d_string *out, d_strings *list, const uint32_t *nb_anchors, dl_tab *anchors,
                   uint32_t *nb_positions, dl_tab *positions)
{
    if (out != nullptr)
        clear_d_string(out);
    if (list != nullptr)
        clear_d_strings(list);
    // The pair count is widened before doubling: 2^31 pairs doubled in 32 bits would give 0 and
    // wipe the anchors that are to be kept. A missing count zeroes the table from its start.
    zero_from_dl_tab(anchors, nb_anchors != nullptr ? 2 * static_cast<uint64_t>(*nb_anchors) : 0);
    zero_from_dl_tab(positions, 0);
    if (nb_positions != nullptr)
        *nb_positions = 0;
}

// Depth first from e; an element of the name decides for its whole subtree. The order of
// the search does not change the answer.
bool exists_below(field_walk *w, dt_ntree_node *e)
{
    std::vector<dt_ntree_node *> pending;
    if (e != nullptr)
        pending.push_back(e);
    while (!pending.empty()) {
        dt_ntree_node *node = pending.back();
        pending.pop_back();
        // With name a, attribute t and value 2, <a t="1"><a t="2"/></a> gives false: the outer
        // element has the name, fails the filter and closes off its subtree. Here an attribute
        // name alone is a filter, unlike in the field walk, which ignores it without a value.
        if (strcmp(get_node_name_nxml_fields(node), w->name) == 0) {
            if (w->attr_name == nullptr || has_attribute_value(w, node, w->attr_name, w->attr_value))
                return true;
            continue;   // not searched below
        }
        const uint32_t n = get_nb_child_elts_nxml_element(w->doc, node);
        for (uint32_t i = n; i > 0; i--) {
            dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(w->doc, node, i - 1);
            if (child != nullptr && !is_data_node(child))
                pending.push_back(child);
        }
    }
    return false;
}

void append_pointer(dp_tab *table, uint32_t *count, void *pointer)
{
    // A null pointer is counted whatever the call answers, so that the empty entries of
    // get_all_children_nxml keep their place. For other pointers a null answer leaves the count as
    // it is, and the next one takes the same slot.
    if (call_set_at_dp_tab(table, *count, pointer) != nullptr || pointer == nullptr)
        (*count)++;
}

} // namespace

int get_field_data_with_char_pos_nxml_internal(d_string *out, nxml_doc *doc, const char *name,
                                               const char *attr_name, const char *attr_value,
                                               uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                               dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                               int whole_doc, const char *parent, d_strings *list,
                                               uint32_t *nb_list, const char *marker, const char *separator)
{
    // A missing name, or one that is itself a tag, is refused before the reset, so the caller's
    // outputs keep their old content. From here on they are cleared, even if the document then
    // turns out to have no root.
    if (name == nullptr || is_tagged(tags, name))
        return 0;
    reset_outputs(out, list, nb_anchors, anchors, nb_positions, positions);
    dt_ntree_node *root = doc != nullptr ? get_top_element_nxml_doc(doc) : nullptr;
    if (root == nullptr)
        return 0;
    walk_scratch s(tokenizer, separator != nullptr || marker != nullptr);
    if (!s.ok())
        return 0;
    // The two token pointers are read back from the old value while the new one is built; leaving
    // them out would lose the records the destructor has to release. The assignment is made in
    // place, so w.o still points here.
    s.o = {out, list, nb_list, positions, nb_positions, anchors, nb_anchors, tokenizer,
           s.o.piece_token, s.o.part_token, marker, separator};
    s.w.doc = doc;
    s.w.name = name;
    s.w.attr_name = attr_name;
    s.w.attr_value = attr_value;
    s.w.parent = parent;
    s.w.tags = tags;
    bool written = walk_field(&s.w, root, false);
    // With the name "all", the whole document is the fallback for a document that has no such
    // element. The second walk goes on from the first one's state, so its first piece is set apart
    // by a space if something is already written.
    if (whole_doc != 0 && strcmp(name, kAll) == 0 && !s.w.found_all)
        written = walk_whole(&s.w, root, written) || written;
    return written ? 1 : 0;
}

// The plain form: no filter, tags, parent or markers, so only text directly inside elements of
// that name is taken, and pieces are joined by one space.
int get_field_data_nxml(d_string *out, nxml_doc *doc, const char *name)
{
    return get_field_data_with_char_pos_nxml_internal(out, doc, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr);
}

int get_field_data_with_attr_nxml(d_string *out, nxml_doc *doc, const char *name, const char *attr_name,
                                  const char *attr_value)
{
    return get_field_data_with_char_pos_nxml_internal(out, doc, name, attr_name, attr_value, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr);
}

int get_field_data_with_char_pos_nxml(d_string *out, nxml_doc *doc, const char *name, const char *attr_name,
                                      const char *attr_value, uint32_t *nb_anchors, dl_tab *anchors,
                                      uint32_t *nb_positions, dl_tab *positions, tokenizer_o *tokenizer,
                                      hash_string *tags, int whole_doc)
{
    return get_field_data_with_char_pos_nxml_internal(out, doc, name, attr_name, attr_value, nb_anchors, anchors,
                                                      nb_positions, positions, tokenizer, tags, whole_doc,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

int get_field_data_with_char_pos_and_separator_nxml(d_string *out, nxml_doc *doc, const char *name,
                                                    const char *attr_name, const char *attr_value,
                                                    uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                                    dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                                    int whole_doc, const char *separator)
{
    return get_field_data_with_char_pos_nxml_internal(out, doc, name, attr_name, attr_value, nb_anchors, anchors,
                                                      nb_positions, positions, tokenizer, tags, whole_doc,
                                                      nullptr, nullptr, nullptr, nullptr, separator);
}

int get_field_data_with_char_pos_and_anchors_nxml(d_string *out, nxml_doc *doc, const char *name,
                                                  const char *attr_name, const char *attr_value,
                                                  uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                                  dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                                  int whole_doc, const char *marker, const char *separator)
{
    return get_field_data_with_char_pos_nxml_internal(out, doc, name, attr_name, attr_value, nb_anchors, anchors,
                                                      nb_positions, positions, tokenizer, tags, whole_doc,
                                                      nullptr, nullptr, nullptr, marker, separator);
}

int get_field_data_with_parent_nxml(d_string *out, nxml_doc *doc, const char *name, const char *parent)
{
    return get_field_data_with_char_pos_nxml_internal(out, doc, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, 0, parent, nullptr, nullptr,
                                                      nullptr, nullptr);
}

uint32_t get_all_field_data_with_parent_nxml(d_strings *list, nxml_doc *doc, const char *name, const char *parent)
{
    if (list == nullptr)
        return 0;
    // Passing a null out is what switches the writers to list output; one entry is added per
    // piece.
    uint32_t nb = 0;
    if (get_field_data_with_char_pos_nxml_internal(nullptr, doc, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, 0, parent, list, &nb, nullptr,
                                                   nullptr) != 1)
        return 0;
    return get_nb_strings_d_strings(list);
}

int get_nth_occurrence_field_data_nxml(d_string *out, nxml_doc *doc, const char *name, uint32_t k)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    dt_ntree_node *root = doc != nullptr ? get_top_element_nxml_doc(doc) : nullptr;
    if (root == nullptr || name == nullptr)
        return 0;
    walk_scratch s(nullptr, false);
    if (!s.ok())
        return 0;
    s.o.out = out;
    s.w.doc = doc;
    s.w.name = name;
    // With k = 0 the walk does not pick an occurrence but writes each piece, as
    // get_field_data_nxml does.
    s.w.k = k;
    return walk_field(&s.w, root, false) ? 1 : 0;
}

int get_subtree_data_with_char_pos_nxml(d_string *out, nxml_doc *doc, dt_ntree_node *element,
                                        uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                        dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                        d_strings *list, uint32_t *nb_list, const char *marker,
                                        const char *separator)
{
    reset_outputs(out, list, nb_anchors, anchors, nb_positions, positions);
    if (element == nullptr || doc == nullptr)
        return 0;
    walk_scratch s(tokenizer, separator != nullptr || marker != nullptr);
    if (!s.ok())
        return 0;
    s.o = {out, list, nb_list, positions, nb_positions, anchors, nb_anchors, tokenizer,
           s.o.piece_token, s.o.part_token, marker, separator};
    s.w.doc = doc;
    // The name is not compared when everything is set. Tags are still honoured, so tagged elements
    // get their tags around the text.
    s.w.name = "";
    s.w.tags = tags;
    s.w.everything = true;
    return walk_field(&s.w, element, false) ? 1 : 0;
}

int is_field_exists_nxml(nxml_doc *doc, const char *name, const char *attr_name, const char *attr_value)
{
    dt_ntree_node *root = doc != nullptr ? get_top_element_nxml_doc(doc) : nullptr;
    if (root == nullptr || name == nullptr)
        return 0;
    walk_scratch s(nullptr, false);
    if (!s.ok())
        return 0;
    s.w.doc = doc;
    s.w.name = name;
    s.w.attr_name = attr_name;
    s.w.attr_value = attr_value;
    return exists_below(&s.w, root) ? 1 : 0;
}

namespace {

// The opening line of an element, then its data children one a line.
void print_element_head(d_string *out, nxml_doc *doc, dt_ntree_node *element, d_string *name, d_string *value)
{
    strcat_d_string(out, "<");
    strcat_d_string(out, get_node_name_nxml_fields(element));
    const uint32_t nb = get_nb_attributes_nxml_element(element);
    for (uint32_t i = 0; i < nb; i++) {
        // An attribute whose name is empty is left out of the line.
        if (get_attribute_name_nxml_element(name, element, i) != 1)
            continue;
        const bool readable = get_attribute_value_by_name_nxml_element(value, element, get_buff_d_string(name)) == 1;
        append_sprintf_d_string(out, " %s=\"%s\"", get_buff_d_string(name),
                                readable ? get_buff_d_string(value) : "<no value>");
    }
    strcat_d_string(out, ">\n");
    // Data children are written here, ahead of the element children that the caller visits later,
    // so mixed content is regrouped: <a>x<b>y</b>z</a> prints x and z first, then the b element.
    const uint32_t n = get_nb_child_elts_nxml_element(doc, element);
    for (uint32_t i = 0; i < n; i++)
        if (get_data_absolute_nxml_element(value, doc, element, i) == 1) {
            strcat_d_string(out, get_buff_d_string(value));
            strcat_d_string(out, "\n");
        }
}

} // namespace

void print_nxml_element(d_string *out, nxml_doc *doc, dt_ntree_node *element, d_string *scratch,
                        d_string *scratch2)
{
    if (out == nullptr || doc == nullptr || element == nullptr)
        return;
    // Scratch passed in is reused and stays the caller's; scratch made here is released below by
    // the same null test.
    d_string *name = scratch != nullptr ? scratch : init_d_string(100);
    d_string *value = scratch2 != nullptr ? scratch2 : init_d_string(100);
    if (name != nullptr && value != nullptr) {
        // Elements being printed with their next child: an explicit stack for deep documents.
        std::vector<std::pair<dt_ntree_node *, uint32_t>> stack;
        print_element_head(out, doc, element, name, value);
        stack.emplace_back(element, 0);
        while (!stack.empty()) {
            auto &[e, next] = stack.back();
            if (next == get_nb_child_elts_nxml_element(doc, e)) {
                strcat_d_string(out, "</");
                strcat_d_string(out, get_node_name_nxml_fields(e));
                strcat_d_string(out, ">\n");
                stack.pop_back();
                continue;
            }
            // The index runs over children of each kind, but a data child comes back as null here
            // and is passed over, its text having been printed with the head. The increment must
            // come before the push, which may move the stack and leave e and next dangling.
            dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, e, next++);
            if (child != nullptr) {
                print_element_head(out, doc, child, name, value);
                stack.emplace_back(child, 0);
            }
        }
    }
    if (scratch == nullptr)
        free_d_string(name);
    if (scratch2 == nullptr)
        free_d_string(value);
}

int print_field_nxml(d_string *out, nxml_doc *doc, const char *name)
{
    dt_ntree_node *root = doc != nullptr ? get_top_element_nxml_doc(doc) : nullptr;
    if (out == nullptr || root == nullptr || name == nullptr)
        return 0;
    d_string *scratch = init_d_string(100);
    d_string *scratch2 = init_d_string(100);
    int printed = 0;
    std::vector<dt_ntree_node *> stack{root};
    while (scratch != nullptr && scratch2 != nullptr && !stack.empty()) {
        dt_ntree_node *e = stack.back();
        stack.pop_back();
        if (strcmp(get_node_name_nxml_fields(e), name) == 0) {
            // The search goes on below a match, so a nested element of the same name is printed
            // inside the outer one and then again by itself.
            print_nxml_element(out, doc, e, scratch, scratch2);
            printed = 1;
        }
        const uint32_t n = get_nb_child_elts_nxml_element(doc, e);
        // Pushed in ascending order, the last child comes off first: with matches at children 0
        // and 2, child 2 is printed before child 0.
        for (uint32_t i = 0; i < n; i++) {
            dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, e, i);
            if (child != nullptr)
                stack.push_back(child);
        }
    }
    free_d_string(scratch);
    free_d_string(scratch2);
    return printed;
}

// Appends from the current *count on, so results of several calls can be gathered in one table.
// The starting element is tested too, not only what lies below it.
uint32_t get_all_elements_by_name_nxml_internal(dp_tab *table, uint32_t *count, const char *name, nxml_doc *doc,
                                                dt_ntree_node *element)
{
    if (table == nullptr || count == nullptr || name == nullptr || doc == nullptr || element == nullptr)
        return count != nullptr ? *count : 0;
    std::vector<dt_ntree_node *> pending{element};   // pre-order without recursion
    while (!pending.empty()) {
        dt_ntree_node *e = pending.back();
        pending.pop_back();
        if (strcmp(get_node_name_nxml_fields(e), name) == 0)
            append_pointer(table, count, e);
        const uint32_t n = get_nb_child_elts_nxml_element(doc, e);
        // Pushed from last to first, so the first child comes off next and the table is filled in
        // document order.
        for (uint32_t i = n; i > 0; i--)
            if (dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, e, i - 1))
                pending.push_back(child);
    }
    return *count;
}

uint32_t get_all_elements_by_name_nxml(dp_tab *table, uint32_t *count, const char *name, nxml_doc *doc)
{
    if (count == nullptr)
        return 0;
    *count = 0;
    dt_ntree_node *root = doc != nullptr ? get_top_element_nxml_doc(doc) : nullptr;
    // The count is already 0, and a null root or table is caught by the callee, which then answers
    // that 0.
    return get_all_elements_by_name_nxml_internal(table, count, name, doc, root);
}

// The count is not reset, so entries are added behind those already counted, and the element
// itself is not listed. For <a>x<b>y</b></a> and a, the entries are null, b, null, and the count
// grows by 3.
uint32_t get_all_children_nxml(dp_tab *table, uint32_t *count, dt_ntree_node *element, nxml_doc *doc)
{
    if (table == nullptr || count == nullptr || element == nullptr || doc == nullptr)
        return count != nullptr ? *count : 0;
    // Pre-order below the element without recursion; a data node stands as an empty entry.
    std::vector<dt_ntree_node *> pending;
    auto push_children = [&](dt_ntree_node *e) {
        const uint32_t n = get_nb_child_elts_nxml_element(doc, e);
        for (uint32_t i = n; i > 0; i--)
            if (dt_ntree_node *child = get_default_child_elt_by_absolute_number_nxml_element(doc, e, i - 1))
                pending.push_back(child);
    };
    push_children(element);
    while (!pending.empty()) {
        dt_ntree_node *node = pending.back();
        pending.pop_back();
        if (is_data_node(node)) {
            append_pointer(table, count, nullptr);
            continue;
        }
        append_pointer(table, count, node);
        push_children(node);
    }
    return *count;
}
