// The XML document model: documents, elements, attributes and parse options. Elements
// live in the document's flat table; trees are only views over it, so freeing and
// printing walk the table or an explicit stack, never the call stack.
#include "qvzp/xml_doc.h"

#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/str_services.h"
#include "qvzp/xml_parser.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t DOC_TABLE_ROOM = 100;      // first room of the element and header tables
constexpr uint32_t DOC_ATTR_BUCKETS = 251;
constexpr uint32_t ELEMENT_ATTR_BUCKETS = 109;
constexpr uint32_t ELEMENT_LIST_ROOM = 8;     // first room of an element's children and attributes
constexpr uint32_t ATTR_LINEAR_LIMIT = 8;     // attributes searched without an index
constexpr uint64_t ELEMENT_TEXT_SIZE = 100;   // first capacity of names, data and values
constexpr uint32_t OPTIONS_BUCKETS = 251;

// Takes an int because callers first widen each byte through unsigned char, so bytes of 0x80 and
// above arrive as positive values. They fall outside 'A' to 'Z' and pass through unchanged, which
// keeps multi-byte UTF-8 text intact. The locale plays no part.
int ascii_lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Replaces s by the lower-cased text. 1, or 0 when s could not grow.
int strcpy_lower_d_string(d_string *s, const char *text)
{
    if (strcpy_d_string(s, text) == 0)
        return 0;
    // The copy is made first and then lowered in place. Lower-casing maps one byte to one byte, so
    // neither the length nor the terminator needs fixing afterwards.
    char *p = get_buff_d_string(s);
    for (uint64_t i = 0; i < s->length; i++)
        p[i] = static_cast<char>(ascii_lower(static_cast<unsigned char>(p[i])));
    return 1;
}

// Stores pointer at index, growing the table (made with room when still null). 1, or 0.
int store_at(dp_tab **table, uint32_t room, uint32_t index, void *pointer)
{
    // Tables are made on first use, so an element without children or attributes carries just null
    // pointers. A failed call may leave a new empty table behind; that is harmless, because
    // callers raise their count only after success.
    if (*table == nullptr) {
        *table = init_dp_tab(room);
        if (*table == nullptr)
            return 0;
    }
    return call_set_at_dp_tab(*table, index, pointer) != nullptr ? 1 : 0;
}

// Room for n entries, doubling so that repeated reservations stay linear. 1, or 0.
int reserve_dp(dp_tab **table, uint32_t room, uint32_t n)
{
    if (*table == nullptr) {
        *table = init_dp_tab(n > room ? n : room);
        return *table != nullptr ? 1 : 0;
    }
    if ((*table)->size >= n)
        return 1;
    // The product is computed in 64 bits so that doubling a large size cannot wrap. With size 100
    // and n 102 the table grows to 200; with size 100 and n 300 doubling is not enough and it
    // grows to exactly 300.
    const uint64_t doubled = 2ull * (*table)->size;
    return dp_tab_adjust_size(*table, doubled > n && doubled <= UINT32_MAX ? static_cast<uint32_t>(doubled) : n);
}

// Appends an attribute to a counted list (the document header or an element). Short lists
// are searched from the end; the name index is made once a list grows past them, so the
// many elements with a few attributes do not each carry a hash table.
int32_t append_attr(dp_tab **attrs, hash_string **index, uint32_t buckets, uint32_t *count, attr_xml *attribute)
{
    const uint32_t position = *count;
    // Positions count from 0, so the ninth attribute (position 8) is the one that triggers the
    // index. The header list of a document never gets here, because init_doc_xml makes its index
    // up front.
    if (*index == nullptr && position >= ATTR_LINEAR_LIMIT) {
        // The index is built under a local name and published only once it holds all earlier
        // attributes. find_attr trusts a non-null index completely, so a half-filled one would
        // make existing attributes unfindable.
        hash_string *made = init_hash_string(buckets, 0);
        if (made == nullptr)
            return -1;
        // Going upward means a repeated name is entered with its highest position last, in the
        // same order as if the index had existed from the start.
        for (uint32_t i = 0; i < position; i++) {
            const attr_xml *a = static_cast<const attr_xml *>(get_at_dp_tab(*attrs, i));
            if (add_elt_hash_string(made, get_attr_name_xml(a), i) == HASH_STRING_ADD_FAILED) {
                free_hash_string(made);
                return -1;
            }
        }
        *index = made;
    }
    // The pointer goes into the table before the name goes into the index, so an index entry never
    // refers to a slot that was not filled.
    if (store_at(attrs, ELEMENT_LIST_ROOM, position, attribute) == 0)
        return -1;
    if (*index != nullptr &&
        add_elt_hash_string(*index, get_attr_name_xml(attribute), position) == HASH_STRING_ADD_FAILED) {
        // The slot is emptied again and the count stays as it was, so the list does not hold the
        // attribute and the caller still owns it after -1.
        call_set_at_dp_tab(*attrs, position, nullptr);
        return -1;
    }
    *count = position + 1;
    return static_cast<int32_t>(position);
}

// The last attribute of that name (the one a repeated name's index entry points to).
attr_xml *find_attr(const dp_tab *attrs, const hash_string *index, uint32_t count, const char *name)
{
    // The name is compared as given, without lower-casing, while stored attribute names are lower
    // case: asking for "ID" does not find an attribute written as ID, but "id" does.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    if (index != nullptr) {
        const uint32_t position = get_info_hash_string(name, index);
        return position == QV_NONE ? nullptr : static_cast<attr_xml *>(get_at_dp_tab(attrs, position));
    }
    // Counts from count down to 1 and reads i - 1, because an unsigned counter tested with i >= 0
    // would never end. Going backwards returns the latest of several equal names.
    for (uint32_t i = count; i > 0; i--) {
        attr_xml *a = static_cast<attr_xml *>(get_at_dp_tab(attrs, i - 1));
        if (strcmp(get_attr_name_xml(a), name) == 0)
            return a;
    }
    return nullptr;
}

void print_indent(FILE *out, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("  ", out);
}

void print_open_tag(FILE *out, const element_xml *element, uint32_t depth)
{
    print_indent(out, depth);
    fprintf(out, "<%s", get_element_name_xml(element));
    for (uint32_t i = 0; i < element->attr_count; i++) {
        const attr_xml *a = get_attr_id_element_xml(element, i);
        fprintf(out, " %s=\"%s\"", get_attr_name_xml(a), get_attr_value_xml(a));
    }
    // The test on child_count must match the one in print_subtree that pushes a frame: an element
    // opened with ">" gets its closing tag when its frame is popped, and one ended with "/>" gets
    // none.
    fputs(element->child_count > 0 ? ">\n" : "/>\n", out);
}

// One subtree, depth first, with an explicit stack so that nesting depth costs heap only.
void print_subtree(FILE *out, const element_xml *root, uint32_t depth)
{
    // One open tag whose children are still being printed. next_child is the position to resume at
    // when control comes back from a child's subtree.
    struct frame {
        const element_xml *element;
        uint32_t next_child;
    };
    uint32_t room = 16;
    uint32_t used = 0;
    frame *stack = static_cast<frame *>(qv_alloc(room * sizeof(frame)));
    if (stack == nullptr)
        return;
    const element_xml *element = root;
    // Each round prints the current element, if there is one, and then picks the next from the top
    // frame. For a tag a holding text x and an empty tag b, the rounds print the opening of a,
    // then x one level deeper, then b as "<b/>", then the closing of a, after which the stack is
    // empty.
    for (;;) {
        if (element != nullptr) {
            // The number of open frames is the nesting below root, so no depth has to be stored
            // per frame. With depth 1 and two open ancestors the element is printed at depth 3.
            const uint32_t d = depth + used;
            if (element->type == ELEMENT_XML_DATA) {
                print_indent(out, d);
                fprintf(out, "%s\n", get_element_data_xml(element));
            } else {
                print_open_tag(out, element, d);
                if (element->child_count > 0) {
                    if (used == room) {
                        frame *grown = static_cast<frame *>(qv_realloc(stack, 2ull * room * sizeof(frame)));
                        if (grown == nullptr)
                            break;
                        stack = grown;
                        room *= 2;
                    }
                    stack[used++] = {element, 0};
                }
            }
        }
        if (used == 0)
            break;
        // The reference stays valid for the rest of this round, since the stack can be moved only
        // by the growth step above, which comes before it is taken.
        frame &top = stack[used - 1];
        if (top.next_child < top.element->child_count) {
            element = get_child_id_element_xml(top.element, top.next_child++);
            continue;
        }
        // The frame still counts in used here, so subtracting 1 gives the depth at which the same
        // element's opening tag was printed. Popping first would change the arithmetic.
        print_indent(out, depth + used - 1);
        fprintf(out, "</%s>\n", get_element_name_xml(top.element));
        used--;
        // Null tells the next round that nothing new is to be printed and that it should carry on
        // with the parent frame. Leaving the old pointer would print that element again.
        element = nullptr;
    }
    qv_free(stack);
}

void print_header(FILE *out, const doc_xml *doc)
{
    fputs("<?xml", out);
    for (uint32_t i = 0; i < doc->attr_count; i++) {
        const attr_xml *a = get_attr_id_doc_xml(doc, i);
        fprintf(out, " %s=\"%s\"", get_attr_name_xml(a), get_attr_value_xml(a));
    }
    fputs(" ?>\n", out);
}

}  // namespace

// ---------------------------------------------------------------- attributes

attr_xml *init_attr_xml()
{
    // The record is zeroed, so if one of the two strings cannot be made, free_attr_xml sees null
    // for it rather than an undefined pointer. init_element_xml, init_doc_xml and init_options_xml
    // rely on the same pattern.
    attr_xml *a = static_cast<attr_xml *>(qv_alloc0(sizeof(attr_xml)));
    if (a == nullptr)
        return nullptr;
    a->name = init_d_string(ELEMENT_TEXT_SIZE);
    a->value = init_d_string(ELEMENT_TEXT_SIZE);
    if (a->name == nullptr || a->value == nullptr) {
        free_attr_xml(a);
        return nullptr;
    }
    return a;
}

void free_attr_xml(attr_xml *attribute)
{
    if (attribute == nullptr)
        return;
    free_d_string(attribute->name);
    free_d_string(attribute->value);
    qv_free(attribute);
}

int set_attr_name_xml(attr_xml *attribute, const char *name)
{
    return strcpy_lower_d_string(attribute->name, name != nullptr ? name : "");
}

int set_attr_value_xml(attr_xml *attribute, const char *value)
{
    return strcpy_d_string(attribute->value, value != nullptr ? value : "");
}

const char *get_attr_name_xml(const attr_xml *attribute) { return get_buff_d_string(attribute->name); }
const char *get_attr_value_xml(const attr_xml *attribute) { return get_buff_d_string(attribute->value); }

// ---------------------------------------------------------------- elements

element_xml *init_element_xml()
{
    element_xml *e = static_cast<element_xml *>(qv_alloc0(sizeof(element_xml)));
    if (e == nullptr)
        return nullptr;
    e->type = ELEMENT_XML_TAG;
    e->name = init_d_string(ELEMENT_TEXT_SIZE);
    e->data = init_d_string(ELEMENT_TEXT_SIZE);
    if (e->name == nullptr || e->data == nullptr) {
        free_element_xml(e);
        return nullptr;
    }
    return e;
}

void free_element_xml(element_xml *element)
{
    if (element == nullptr)
        return;
    // Attributes belong to the element and go with it. The children table is freed below without
    // touching the children, since the document's table owns those; freeing them here as well
    // would release them twice in free_doc_xml.
    for (uint32_t i = 0; i < element->attr_count; i++)
        free_attr_xml(static_cast<attr_xml *>(get_at_dp_tab(element->attrs, i)));
    free_dp_tab(element->attrs);
    free_hash_string(element->attr_index);
    free_dp_tab(element->children);
    free_d_string(element->name);
    free_d_string(element->data);
    qv_free(element);
}

int32_t get_element_type_xml(const element_xml *element) { return element->type; }
void set_element_type_xml(element_xml *element, int32_t type) { element->type = type; }
const char *get_element_name_xml(const element_xml *element) { return get_buff_d_string(element->name); }
const char *get_element_data_xml(const element_xml *element) { return get_buff_d_string(element->data); }

int set_element_name_xml(element_xml *element, const char *name)
{
    // The name keeps its case, unlike attribute names. Code that looks for elements by name
    // therefore has to ignore case itself, as get_element_data_with_separator_doc_xml does.
    return strcpy_d_string(element->name, name != nullptr ? name : "");
}

int set_element_data_xml(element_xml *element, const char *data)
{
    return strcpy_d_string(element->data, data != nullptr ? data : "");
}

uint32_t num_children_element_xml(const element_xml *element)
{
    return element != nullptr ? element->child_count : 0;
}

element_xml *get_child_id_element_xml(const element_xml *element, uint32_t i)
{
    if (element == nullptr || i >= element->child_count)
        return nullptr;
    return static_cast<element_xml *>(get_at_dp_tab(element->children, i));
}

int32_t add_child_element_xml(element_xml *parent, element_xml *child)
{
    if (parent == nullptr || child == nullptr)
        return -1;
    // Linking transfers no ownership: the child must also be added to the document's table, or
    // free_doc_xml will not reach it. Nothing here checks for a child that is already linked
    // elsewhere or for cycles, so callers must keep the structure a tree.
    if (store_at(&parent->children, ELEMENT_LIST_ROOM, parent->child_count, child) == 0)
        return -1;
    return static_cast<int32_t>(parent->child_count++);
}

uint32_t num_attr_element_xml(const element_xml *element)
{
    return element != nullptr ? element->attr_count : 0;
}

attr_xml *get_attr_id_element_xml(const element_xml *element, uint32_t i)
{
    if (element == nullptr || i >= element->attr_count)
        return nullptr;
    return static_cast<attr_xml *>(get_at_dp_tab(element->attrs, i));
}

attr_xml *get_attr_name_element_xml(const element_xml *element, const char *name)
{
    if (element == nullptr)
        return nullptr;
    return find_attr(element->attrs, element->attr_index, element->attr_count, name);
}

int32_t add_attr_element_xml(element_xml *element, attr_xml *attribute)
{
    if (element == nullptr || attribute == nullptr)
        return -1;
    return append_attr(&element->attrs, &element->attr_index, ELEMENT_ATTR_BUCKETS, &element->attr_count, attribute);
}

void write_element_xml(FILE *out, const element_xml *element, uint32_t depth)
{
    if (out != nullptr && element != nullptr)
        print_subtree(out, element, depth);
}

void print_element_xml(const element_xml *element, uint32_t depth)
{
    if (element != nullptr)
        print_subtree(qv_diag_stream(QV_DIAG_OUTPUT), element, depth);
    qv_diag_flush();
}

// ---------------------------------------------------------------- documents

doc_xml *init_doc_xml()
{
    doc_xml *doc = static_cast<doc_xml *>(qv_alloc0(sizeof(doc_xml)));
    if (doc == nullptr)
        return nullptr;
    // Calls made after one has failed do no harm: the results are checked together, and
    // free_doc_xml runs with all counts still 0, so its loops do nothing and just the tables that
    // were made are released.
    doc->attrs = init_dp_tab(DOC_TABLE_ROOM);
    doc->attr_index = init_hash_string(DOC_ATTR_BUCKETS, 0);
    doc->elements = init_dp_tab(DOC_TABLE_ROOM);
    doc->strings = init_ds_engine();
    doc->tokens = init_llist_xml();
    if (doc->attrs == nullptr || doc->attr_index == nullptr || doc->elements == nullptr ||
        doc->strings == nullptr || doc->tokens == nullptr) {
        free_doc_xml(doc);
        return nullptr;
    }
    return doc;
}

namespace {

// Texts beyond this capacity are not reused: one huge text would otherwise hold its memory
// for as long as the document lives.
constexpr uint64_t SPARE_TEXT_LIMIT = 4096;

bool small_text(const d_string *s)
{
    // It is the capacity that counts, not the length, because a short text may sit in a buffer
    // that once held a huge one. A capacity of exactly 4096 is still kept.
    return s->capacity <= SPARE_TEXT_LIMIT;
}

// Moves the spares not yet taken to the front of their table, so that it grows only by
// what a document adds.
void compact_spares(dp_tab *table, uint32_t *next, uint32_t *count)
{
    if (table == nullptr || *next == 0)
        return;
    // The source and target ranges can overlap, hence memmove. With next 3 and count 5, the
    // pointers at 3 and 4 move to 0 and 1 and count becomes 2; the old pointers behind them are
    // out of range and get overwritten by later additions.
    std::memmove(table->items, table->items + *next, (*count - *next) * sizeof(void *));
    *count -= *next;
    *next = 0;
}

// Gives an attribute or element back to the document's spares; frees it when it cannot be
// kept. Only the pointer moves: the object is emptied when taken, so a clear walks no
// element's memory.
void give_back_attr(doc_xml *doc, attr_xml *a)
{
    if (store_at(&doc->spare_attrs, DOC_TABLE_ROOM, doc->spare_attr_count, a) == 0)
        free_attr_xml(a);
    else
        doc->spare_attr_count++;
}

void give_back_element(doc_xml *doc, element_xml *e)
{
    if (store_at(&doc->spare_elements, DOC_TABLE_ROOM, doc->spare_element_count, e) == 0)
        free_element_xml(e);
    else
        doc->spare_element_count++;
}

void empty_text(d_string *s)
{
    s->length = 0;
    s->buff[0] = '\0';
}

}  // namespace

// The elements taken next are known, and each is spread over several blocks (record, texts,
// their buffers, child list): their loads are started a few elements ahead, each stage
// reading only what an earlier stage brought in.
void prefetch_spares(const doc_xml *doc)
{
    // The three distances form a pipeline. With next 0 and count 20, this call starts loading
    // record 12, the strings and child table of element 8, and the buffers of element 4. Record 8
    // was requested four calls before its fields are read, provided that many calls came before.
    // The distances must stay in descending order for that to hold.
    constexpr uint32_t kRecordAhead = 12, kTextsAhead = 8, kBuffersAhead = 4;
    void *const *items = doc->spare_elements->items;
    const uint32_t next = doc->spare_element_next, count = doc->spare_element_count;
    if (next + kRecordAhead < count)
        __builtin_prefetch(items[next + kRecordAhead]);
    if (next + kTextsAhead < count) {
        const auto *e = static_cast<const element_xml *>(items[next + kTextsAhead]);
        __builtin_prefetch(e->name);
        __builtin_prefetch(e->data);
        __builtin_prefetch(e->children);
    }
    if (next + kBuffersAhead < count) {
        const auto *e = static_cast<const element_xml *>(items[next + kBuffersAhead]);
        __builtin_prefetch(e->name->buff);
        __builtin_prefetch(e->data->buff);
        if (e->children != nullptr)
            __builtin_prefetch(e->children->items);
    }
}

element_xml *new_element_doc_xml(doc_xml *doc)
{
    // Equal next and count means that no spare is left; this also covers a document that was never
    // cleared, where both are 0 and the spare table is still null.
    if (doc == nullptr || doc->spare_element_next == doc->spare_element_count)
        return init_element_xml();
    prefetch_spares(doc);
    // Moving next past the entry hands the element to the caller. From then on free_doc_xml no
    // longer reaches it through the spares, so it must be added to the document or freed by the
    // caller.
    auto *e = static_cast<element_xml *>(get_at_dp_tab(doc->spare_elements, doc->spare_element_next++));
    if (!small_text(e->name) || !small_text(e->data)) {
        free_element_xml(e);
        return init_element_xml();
    }
    // The attributes of the element's former life join the spare attributes, where
    // new_attr_doc_xml can pick them up during the same parse. This must come before attr_count is
    // set to 0, which would otherwise lose them.
    for (uint32_t i = 0; i < e->attr_count; i++)
        give_back_attr(doc, static_cast<attr_xml *>(get_at_dp_tab(e->attrs, i)));
    e->attr_count = 0;
    free_hash_string(e->attr_index);   // a fresh element has no name index
    e->attr_index = nullptr;
    e->child_count = 0;                // the lists keep their room
    e->type = ELEMENT_XML_TAG;
    // Emptying sets the length to 0 and keeps the buffer, so filling in a new name or text usually
    // needs no allocation.
    empty_text(e->name);
    empty_text(e->data);
    return e;
}

attr_xml *new_attr_doc_xml(doc_xml *doc)
{
    if (doc == nullptr || doc->spare_attr_next == doc->spare_attr_count)
        return init_attr_xml();
    auto *a = static_cast<attr_xml *>(get_at_dp_tab(doc->spare_attrs, doc->spare_attr_next++));
    if (!small_text(a->name) || !small_text(a->value)) {
        free_attr_xml(a);
        return init_attr_xml();
    }
    // The old name and value survive in the record up to this point, so both must be emptied
    // before the attribute is handed out as new.
    empty_text(a->name);
    empty_text(a->value);
    return a;
}

void clear_doc_xml(doc_xml *doc)
{
    if (doc == nullptr)
        return;
    // Compaction has to come before the loops below, because they append at the spare count.
    // Without it the already taken entries at the front would stay and the tables would grow with
    // every clear and parse cycle.
    compact_spares(doc->spare_elements, &doc->spare_element_next, &doc->spare_element_count);
    compact_spares(doc->spare_attrs, &doc->spare_attr_next, &doc->spare_attr_count);
    for (uint32_t i = 0; i < doc->element_count; i++) {
        give_back_element(doc, static_cast<element_xml *>(get_at_dp_tab(doc->elements, i)));
        // The pointer now lives in the spare table, or has been freed, so the slot is emptied to
        // keep it from being held in two places.
        call_set_at_dp_tab(doc->elements, i, nullptr);
    }
    for (uint32_t i = 0; i < doc->attr_count; i++) {
        give_back_attr(doc, static_cast<attr_xml *>(get_at_dp_tab(doc->attrs, i)));
        call_set_at_dp_tab(doc->attrs, i, nullptr);
    }
    doc->element_count = 0;
    doc->attr_count = 0;
    // The former top element is now a spare, or freed, and may be reused for something else, so
    // the pointer must not outlive the clear. Element and attribute pointers that callers borrowed
    // earlier end here too.
    doc->top = nullptr;
    doc->parsed = 0;
    if (doc->attr_index != nullptr)
        clear_hash_string(doc->attr_index);
    if (doc->tokens != nullptr)
        clear_llist_xml(doc->tokens);
}

void free_doc_xml(doc_xml *doc)
{
    if (doc == nullptr)
        return;
    // Freed outright, not given back: giving back could itself need memory.
    for (uint32_t i = 0; i < doc->element_count; i++)
        free_element_xml(static_cast<element_xml *>(get_at_dp_tab(doc->elements, i)));
    for (uint32_t i = 0; i < doc->attr_count; i++)
        free_attr_xml(static_cast<attr_xml *>(get_at_dp_tab(doc->attrs, i)));
    // Starts at next, not 0: entries below it were handed out and are owned elsewhere, usually by
    // the element table freed above. Starting at 0 would free those twice.
    for (uint32_t i = doc->spare_element_next; i < doc->spare_element_count; i++)
        free_element_xml(static_cast<element_xml *>(get_at_dp_tab(doc->spare_elements, i)));
    for (uint32_t i = doc->spare_attr_next; i < doc->spare_attr_count; i++)
        free_attr_xml(static_cast<attr_xml *>(get_at_dp_tab(doc->spare_attrs, i)));
    free_dp_tab(doc->spare_elements);
    free_dp_tab(doc->spare_attrs);
    free_dp_tab(doc->attrs);
    free_hash_string(doc->attr_index);
    free_dp_tab(doc->elements);
    if (doc->strings != nullptr)
        rm_ds_engine(doc->strings, 0);
    free_llist_xml(doc->tokens);
    qv_free(doc);
}

element_xml *get_doc_top_xml(const doc_xml *doc) { return doc->top; }
void set_doc_top_xml(doc_xml *doc, element_xml *element) { doc->top = element; }
uint32_t num_elements_doc_xml(const doc_xml *doc) { return doc->element_count; }

element_xml *get_element_doc_xml(const doc_xml *doc, uint32_t i)
{
    if (i >= doc->element_count)
        return nullptr;
    return static_cast<element_xml *>(get_at_dp_tab(doc->elements, i));
}

int32_t add_element_doc_xml(doc_xml *doc, element_xml *element)
{
    if (doc == nullptr || element == nullptr)
        return -1;
    if (store_at(&doc->elements, DOC_TABLE_ROOM, doc->element_count, element) == 0)
        return -1;
    // The count is raised only after the pointer is stored, so the returned position is the old
    // count: the first element gets 0.
    return static_cast<int32_t>(doc->element_count++);
}

uint32_t num_attr_doc_xml(const doc_xml *doc) { return doc->attr_count; }

attr_xml *get_attr_id_doc_xml(const doc_xml *doc, uint32_t i)
{
    if (i >= doc->attr_count)
        return nullptr;
    return static_cast<attr_xml *>(get_at_dp_tab(doc->attrs, i));
}

attr_xml *get_attr_name_doc_xml(const doc_xml *doc, const char *name)
{
    return find_attr(doc->attrs, doc->attr_index, doc->attr_count, name);
}

int32_t add_attr_doc_xml(doc_xml *doc, attr_xml *attribute)
{
    if (doc == nullptr || attribute == nullptr)
        return -1;
    return append_attr(&doc->attrs, &doc->attr_index, DOC_ATTR_BUCKETS, &doc->attr_count, attribute);
}

int add_tag_doc_xml(doc_xml *doc, const char *name, const char *text)
{
    if (QV_FAILED(doc != nullptr))
        return 0;
    // Room for both entries first, so that once the tree is linked nothing can fail.
    if (reserve_dp(&doc->elements, DOC_TABLE_ROOM, doc->element_count + 2) == 0)
        return 0;
    element_xml *tag = init_element_xml();
    element_xml *data = init_element_xml();
    // The order of the tests matters. Both null checks come before the setters, which dereference
    // their element, and the link to the top element comes last, so a failure at an earlier test
    // leaves the existing tree untouched.
    if (tag == nullptr || data == nullptr || set_element_name_xml(tag, name) == 0 ||
        set_element_data_xml(data, text) == 0 || add_child_element_xml(tag, data) < 0 ||
        (doc->top != nullptr && add_child_element_xml(doc->top, tag) < 0)) {
        // Both are freed separately because freeing the tag does not free its child. On this path
        // neither is in the element table, and the tag is not a counted child of the top element.
        free_element_xml(tag);
        free_element_xml(data);
        return 0;
    }
    data->type = ELEMENT_XML_DATA;
    // The results need no check: both arguments are non-null and the table already has room for
    // two more entries. The table takes ownership of both here, which the link to the top element
    // alone would not give.
    add_element_doc_xml(doc, tag);
    add_element_doc_xml(doc, data);
    return 1;
}

int get_element_data_with_separator_doc_xml(d_string *out, const doc_xml *doc, const char *name,
                                            const char *separator)
{
    clear_d_string(out);
    if (name == nullptr)
        return 1;
    // The comparison is case-sensitive, so "ALL" is treated as an ordinary element name and
    // matched like any other.
    const bool every = strcmp(name, "all") == 0;
    for (uint32_t i = 0; i < doc->element_count; i++) {
        const element_xml *e = get_element_doc_xml(doc, i);
        if (!every && qv_strcasecmp(get_element_name_xml(e), name) != 0)
            continue;
        // Text inside nested tags is skipped. For <a>x<b>y</b>z</a> and separator ",", the name
        // "a" gives "x,z". With "all", table order decides: the own parser lists b before a and
        // gives "y,x,z", while the libxml2 order gives "x,z,y".
        for (uint32_t c = 0; c < e->child_count; c++) {
            const element_xml *child = get_child_id_element_xml(e, c);
            if (child->type != ELEMENT_XML_DATA)
                continue;
            // The test looks at the output so far, not at the number of texts seen: texts "" and
            // "x" give "x" without a leading separator, while "x" and "" give "x,".
            if (separator != nullptr && out->length > 0 && fast_strcat_d_string(out, separator) == 0)
                return 0;
            if (fast_strncat_d_string(out, get_buff_d_string(child->data), child->data->length) == 0)
                return 0;
        }
    }
    return 1;
}

int get_element_data_doc_xml(d_string *out, const doc_xml *doc, const char *name)
{
    return get_element_data_with_separator_doc_xml(out, doc, name, nullptr);
}

int get_field_doc_xml(const doc_xml *doc, d_string *name_out, d_string *text_out, uint32_t i)
{
    // Checked before anything is written, so a caller can step i upward until 0 comes back with
    // the last outputs intact. The table also holds data elements; those count as fields too,
    // normally with an empty name and no text.
    if (i >= doc->element_count)
        return 0;
    const element_xml *e = get_element_doc_xml(doc, i);
    if (strcpy_d_string(name_out, get_element_name_xml(e)) == 0)
        return 0;
    clear_d_string(text_out);
    for (uint32_t c = 0; c < e->child_count; c++) {
        const element_xml *child = get_child_id_element_xml(e, c);
        if (child->type != ELEMENT_XML_DATA)
            continue;
        if (fast_strncat_d_string(text_out, get_buff_d_string(child->data), child->data->length) == 0 ||
            fast_strcat_d_string(text_out, "\n") == 0)
            return 0;
    }
    return 1;
}

void print_doc_xml(const doc_xml *doc)
{
    print_header(qv_diag_stream(QV_DIAG_OUTPUT), doc);
    if (doc->top != nullptr)
        print_subtree(qv_diag_stream(QV_DIAG_OUTPUT), doc->top, 0);
    qv_diag_flush();
}

void print_all_elements_doc_xml(const doc_xml *doc)
{
    print_header(qv_diag_stream(QV_DIAG_OUTPUT), doc);
    // Each table entry is printed with its whole subtree, so a nested element appears once on its
    // own and again inside each of its ancestors. This shows elements that are in the table but
    // not reachable from the top.
    for (uint32_t i = 0; i < doc->element_count; i++)
        print_subtree(qv_diag_stream(QV_DIAG_OUTPUT), get_element_doc_xml(doc, i), 0);
    qv_diag_flush();
}

// ---------------------------------------------------------------- options

options_xml *init_options_xml()
{
    options_xml *options = static_cast<options_xml *>(qv_alloc0(sizeof(options_xml)));
    if (options == nullptr)
        return nullptr;
    // This is the one default that is not zero; the restrict flag stays 0 from the zeroed
    // allocation. clear_options_xml repeats these defaults, so a new option has to be set in both
    // places.
    options->require_header = 1;
    options->ignore_tags = init_hash_string(OPTIONS_BUCKETS, 0);
    options->restrict_tags = init_hash_string(OPTIONS_BUCKETS, 0);
    if (options->ignore_tags == nullptr || options->restrict_tags == nullptr) {
        free_options_xml(options);
        return nullptr;
    }
    return options;
}

void free_options_xml(options_xml *options)
{
    if (options == nullptr)
        return;
    free_hash_string(options->ignore_tags);
    free_hash_string(options->restrict_tags);
    qv_free(options);
}

void clear_options_xml(options_xml *options)
{
    if (options == nullptr)
        return;
    options->require_header = 1;
    options->restrict_flag = 0;
    clear_hash_string(options->ignore_tags);
    clear_hash_string(options->restrict_tags);
}

void set_require_header_options_xml(options_xml *options, int32_t value)
{
    if (options != nullptr)
        options->require_header = value;
}

int32_t get_require_header_options_xml(const options_xml *options)
{
    return options != nullptr ? options->require_header : 0;
}

namespace {

// Calls use(lower-cased copy of name); names of any length, short ones without allocating.
template <typename Use>
int with_lower_name(const char *name, Use use)
{
    char small[128];
    const size_t n = strlen(name);
    // The comparison leaves room for the terminator: a name of 127 bytes still fits the local
    // buffer, one of 128 is copied to the heap. The address is compared again at the end to decide
    // whether to free it.
    char *copy = n < sizeof small ? small : static_cast<char *>(qv_alloc(n + 1));
    if (copy == nullptr)
        return 0;
    for (size_t i = 0; i < n; i++)
        copy[i] = static_cast<char>(ascii_lower(static_cast<unsigned char>(name[i])));
    copy[n] = '\0';
    // The copy lives only for the duration of this call, so use must not keep the pointer. If no
    // copy could be made, use is not called and the result is 0, which get_ignore_tags_options_xml
    // passes on as "not ignored".
    const int result = use(copy);
    if (copy != small)
        qv_free(copy);
    return result;
}

void add_lower_tag(hash_string *set, const char *tag)
{
    // The value 1 stored with the tag carries no meaning of its own. Lookups test just whether an
    // entry exists, by comparing with QV_NONE, so adding the same tag again does not change the
    // answer.
    with_lower_name(tag, [set](const char *lower) {
        return add_elt_hash_string(set, lower, 1) != HASH_STRING_ADD_FAILED ? 1 : 0;
    });
}

}  // namespace

void add_ignore_tags_options_xml(options_xml *options, const char *tag)
{
    if (options == nullptr || tag == nullptr)
        return;
    add_lower_tag(options->ignore_tags, tag);
}

void add_restrict_tags_options_xml(options_xml *options, const char *tag)
{
    if (options == nullptr || tag == nullptr)
        return;
    add_lower_tag(options->restrict_tags, tag);
    options->restrict_flag = 1;
}

int get_ignore_tags_options_xml(const options_xml *options, const char *name)
{
    if (options == nullptr || name == nullptr)
        return 0;
    return with_lower_name(name, [options](const char *lower) {
        // Once a restrict tag has been added, the ignore set is not consulted at all. With
        // restrict tag "title" and ignore tag "b", the name "Title" gives 0, while "B" and "p"
        // both give 1; with no restrict tag, "p" would give 0.
        if (options->restrict_flag != 0)
            return get_info_hash_string(lower, options->restrict_tags) == QV_NONE ? 1 : 0;
        return get_info_hash_string(lower, options->ignore_tags) != QV_NONE ? 1 : 0;
    });
}
