// mem_doc_tree: the document tree's nodes, lists and free lists, its walks, and its XML form.
#include "qvix/build/mem_doc_tree.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "qvltk/nxml.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvuni/escape.h"

namespace {

// ---------------------------------------------------------------- lists

template <class Node> void append_node(Node *node, Node *&first, Node *&last)
{
    // The old tail is read here before the final assignment replaces it, and next is cleared so
    // that the node ends the list whatever it held before.
    node->prev = last;
    node->next = nullptr;
    // An empty list has both ends null, so the first node becomes first as well as last. Later
    // nodes leave first alone.
    if (last != nullptr)
        last->next = node;
    else
        first = node;
    last = node;
}

// Takes a node out from any position. A missing neighbour means the node sat at that end, so the
// list's own end pointer moves instead; removing the only node leaves both ends null. The parent
// link stays, since callers clear it through give_node.
template <class Node> void unlink_node(Node *node, Node *&first, Node *&last)
{
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        first = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        last = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
}

// The free list is chained through next; a reused node keeps its strings, emptied.
template <class Node> Node *take_node(Node *&free_list)
{
    // Last given, first taken. The text of a reused node is whatever its strings last held, so the
    // add functions fill the strings before they link the node.
    Node *node = free_list;
    if (node != nullptr) {
        free_list = node->next;
        node->next = nullptr;
        return node;
    }
    // Zeroed memory gives a new node null links, null child lists and null strings; fill_string
    // makes the strings when they are needed.
    return static_cast<Node *>(qv_alloc0(sizeof(Node)));
}

// Parks a node for reuse instead of freeing it. It must already be unlinked and have no children,
// because its child pointers are not touched here and take_node hands them out as they are.
template <class Node> void give_node(Node *node, Node *&free_list)
{
    // A null parent marks the node as out of the tree: the remove functions return -1 for it, and
    // nothing can be added below it.
    node->parent = nullptr;
    node->prev = nullptr;
    // From here on next leads into the free list, so a loop that removes nodes while walking must
    // fetch the following node before the removal.
    node->next = free_list;
    free_list = node;
}

// A node's string, made on first use, then holding text.
int fill_string(d_string *&s, const char *text)
{
    // If the copy below fails, a string made here stays with the node and is released with it by
    // free_chain.
    if (s == nullptr && (s = init_d_string(16)) == nullptr)
        return -1;
    return strcpy_d_string(s, text) != 0 ? 0 : -1;
}

// A string that was never made reads as empty, so callers get a usable pointer for such a node.
const char *text_of(const d_string *s) { return s != nullptr ? get_buff_d_string(s) : ""; }

// These three climb the parent links one level at a time. A removed node anywhere on the way has a
// null parent, so the result is null and the add functions refuse to work below it.
idoc *doc_of_paragraph(const iparagraph *p) { return p->parent != nullptr ? p->parent->parent : nullptr; }
idoc *doc_of_sentence(const isentence *s) { return s->parent != nullptr ? doc_of_paragraph(s->parent) : nullptr; }
idoc *doc_of_word(const iword *w) { return w->parent != nullptr ? doc_of_sentence(w->parent) : nullptr; }

// Releases a whole free list with the strings of its nodes. One template serves the node types
// because each string member is tested for at compile time; a type without text, name or value
// skips that step.
template <class Node> void free_chain(Node *node)
{
    while (node != nullptr) {
        // The link is read before the node's memory is released.
        Node *next = node->next;
        if constexpr (requires { node->text; })
            free_d_string(node->text);
        if constexpr (requires { node->name; })
            free_d_string(node->name);
        if constexpr (requires { node->value; })
            free_d_string(node->value);
        qv_free(node);
        node = next;
    }
}

// The stored date is the number taken modulo 2^32.
uint32_t parse_date(const char *text) { return static_cast<uint32_t>(c_atol_saturated(text)); }

}   // namespace

// ---------------------------------------------------------------- life cycle

idoc *init_idoc()
{
    // Zeroing matters: it leaves the lists and free lists empty and the reader's engine and
    // listener unmade, which ready_reader_idoc tests for.
    idoc *doc = static_cast<idoc *>(qv_alloc0(sizeof(idoc)));
    if (doc == nullptr)
        return nullptr;
    doc->url = init_d_string(64);
    doc->scratch = init_d_string(64);
    doc->pending = init_d_string(64);
    // free_idoc copes with a half-built document. It skips clear_idoc when url is missing, and
    // otherwise finds only empty lists.
    if (doc->url == nullptr || doc->scratch == nullptr || doc->pending == nullptr) {
        free_idoc(doc);
        return nullptr;
    }
    // An unset date is IDOC_NO_DATE, not whatever zeroing left, because saving leaves out a date
    // by comparing with this value.
    doc->date = IDOC_NO_DATE;
    doc->to_date = IDOC_NO_DATE;
    return doc;
}

// Empties the document for reuse. Nodes go to the free lists, so the next fill can do without new
// allocations, but node pointers the caller still holds must not be used afterwards. The engine
// and listener are kept.
int clear_idoc(idoc *doc)
{
    if (doc == nullptr)
        return -1;
    clear_d_string(doc->url);
    doc->date = IDOC_NO_DATE;
    doc->to_date = IDOC_NO_DATE;
    // Each removal moves the tail back by one, which ends the loop. Removing a standard field also
    // removes its paragraphs, sentences, words and alternatives.
    while (doc->last_std != nullptr)
        remove_istandardfield(doc->last_std);
    while (doc->last_bool != nullptr)
        remove_ibooleanfield(doc->last_bool);
    while (doc->last_info != nullptr)
        remove_iinfofield(doc->last_info);
    return 0;
}

// Takes null as nothing to do. The nodes are released in two stages: first moved to the free
// lists, then freed from there.
void free_idoc(idoc *doc)
{
    if (doc == nullptr)
        return;
    // Without this step the nodes still in the tree would be on no free list, and the chains freed
    // below would miss them.
    if (doc->url != nullptr)
        clear_idoc(doc);
    free_chain(doc->free_std);
    free_chain(doc->free_paragraph);
    free_chain(doc->free_sentence);
    free_chain(doc->free_word);
    free_chain(doc->free_alternative);
    free_chain(doc->free_bool);
    free_chain(doc->free_info);
    rm_nxml_sax_listener(doc->listener, 0);
    rm_nxml_engine(doc->engine, 0);
    free_d_string(doc->url);
    free_d_string(doc->scratch);
    free_d_string(doc->pending);
    qv_free(doc);
}

// ---------------------------------------------------------------- document

int set_url_idoc(idoc *doc, const char *url)
{
    if (doc == nullptr || url == nullptr)
        return -1;
    return strcpy_d_string(doc->url, url) != 0 ? 0 : -1;
}
// The result points into the document's own string, so it belongs to the document and can change
// with the next set_url_idoc, clear_idoc or load.
const char *get_url_idoc(const idoc *doc) { return doc != nullptr ? get_buff_d_string(doc->url) : nullptr; }
int set_date_idoc(idoc *doc, uint32_t date)
{
    if (doc == nullptr)
        return -1;
    doc->date = date;
    return 0;
}
// IDOC_NO_DATE comes back both for a null document and for a date that was not set; the caller
// can't tell the two apart.
uint32_t get_date_idoc(const idoc *doc) { return doc != nullptr ? doc->date : IDOC_NO_DATE; }
int set_to_date_idoc(idoc *doc, uint32_t date)
{
    if (doc == nullptr)
        return -1;
    doc->to_date = date;
    return 0;
}
uint32_t get_to_date_idoc(const idoc *doc) { return doc != nullptr ? doc->to_date : IDOC_NO_DATE; }

// ---------------------------------------------------------------- adding

istandardfield *add_istandardfield_idoc(idoc *doc, const char *name)
{
    if (doc == nullptr || name == nullptr)
        return nullptr;
    istandardfield *field = take_node(doc->free_std);
    if (field == nullptr)
        return nullptr;
    // The name is filled before the field is linked, so a failure only returns the node to its
    // free list and the tree stays as it was.
    if (fill_string(field->name, name) != 0) {
        give_node(field, doc->free_std);
        return nullptr;
    }
    field->parent = doc;
    append_node(field, doc->first_std, doc->last_std);
    return field;
}

// Boolean and information fields share this code. The free list and both list ends come in by
// reference, so the caller's choice of the three decides which list of the document grows; all
// three must belong to the same kind.
template <class Field>
Field *add_named_field(idoc *doc, Field *&free_list, Field *&first, Field *&last, const char *name, const char *value)
{
    if (doc == nullptr || name == nullptr || value == nullptr)
        return nullptr;
    Field *field = take_node(free_list);
    if (field == nullptr)
        return nullptr;
    // If the value fails after the name was copied, the node goes back with that name still in it.
    // This does no harm, as the next user overwrites both strings.
    if (fill_string(field->name, name) != 0 || fill_string(field->value, value) != 0) {
        give_node(field, free_list);
        return nullptr;
    }
    field->parent = doc;
    append_node(field, first, last);
    return field;
}

ibooleanfield *add_ibooleanfield_idoc(idoc *doc, const char *name, const char *value)
{
    // The test has to come before the call, because binding references to the document's members
    // already needs a valid document.
    return doc == nullptr ? nullptr
                          : add_named_field(doc, doc->free_bool, doc->first_bool, doc->last_bool, name, value);
}

iinfofield *add_iinfofield_idoc(idoc *doc, const char *name, const char *value)
{
    return doc == nullptr ? nullptr
                          : add_named_field(doc, doc->free_info, doc->first_info, doc->last_info, name, value);
}

iparagraph *add_iparagraph_istandardfield(istandardfield *field)
{
    if (field == nullptr || field->parent == nullptr)
        return nullptr;
    // Nodes at every level come from the free lists of the owning document, which is why a field
    // without a parent is refused above.
    iparagraph *paragraph = take_node(field->parent->free_paragraph);
    if (paragraph == nullptr)
        return nullptr;
    paragraph->parent = field;
    append_node(paragraph, field->first, field->last);
    return paragraph;
}

isentence *add_isentence_iparagraph(iparagraph *paragraph)
{
    // A null paragraph and one that has been removed end the same way, with no document and a null
    // result.
    idoc *doc = paragraph != nullptr ? doc_of_paragraph(paragraph) : nullptr;
    if (doc == nullptr)
        return nullptr;
    isentence *sentence = take_node(doc->free_sentence);
    if (sentence == nullptr)
        return nullptr;
    sentence->parent = paragraph;
    append_node(sentence, paragraph->first, paragraph->last);
    return sentence;
}

isentence *add_isentence_istandardfield(istandardfield *field)
{
    if (field == nullptr)
        return nullptr;
    // The sentence joins the last paragraph, and a paragraph is made only when the field has none.
    // If that fails, the null passes through the next call and comes back as null.
    iparagraph *paragraph = field->last != nullptr ? field->last : add_iparagraph_istandardfield(field);
    return add_isentence_iparagraph(paragraph);
}

iword *add_iword_isentence(isentence *sentence, const char *text)
{
    idoc *doc = sentence != nullptr ? doc_of_sentence(sentence) : nullptr;
    if (doc == nullptr || text == nullptr)
        return nullptr;
    iword *word = take_node(doc->free_word);
    if (word == nullptr)
        return nullptr;
    // A word without its text is not linked; the node returns to the free list and the sentence is
    // unchanged.
    if (fill_string(word->text, text) != 0) {
        give_node(word, doc->free_word);
        return nullptr;
    }
    word->parent = sentence;
    append_node(word, sentence->first, sentence->last);
    return word;
}

// Adds a word at the end of the field and builds the levels it lacks. On an empty field the first
// call makes a paragraph, a sentence and the word; a second call puts its word into that same
// sentence.
iword *add_iword_istandardfield(istandardfield *field, const char *text)
{
    if (field == nullptr || text == nullptr)
        return nullptr;
    iparagraph *paragraph = field->last != nullptr ? field->last : add_iparagraph_istandardfield(field);
    if (paragraph == nullptr)
        return nullptr;
    // A paragraph or sentence made on the way stays in the field even if the word itself can't be
    // added.
    isentence *sentence = paragraph->last != nullptr ? paragraph->last : add_isentence_iparagraph(paragraph);
    return add_iword_isentence(sentence, text);
}

ialternative *add_ialternative_iword(iword *word, const char *text)
{
    // The document is found through word, sentence, paragraph and field, so the word has to be in
    // a tree.
    idoc *doc = word != nullptr ? doc_of_word(word) : nullptr;
    if (doc == nullptr || text == nullptr)
        return nullptr;
    ialternative *alternative = take_node(doc->free_alternative);
    if (alternative == nullptr)
        return nullptr;
    if (fill_string(alternative->text, text) != 0) {
        give_node(alternative, doc->free_alternative);
        return nullptr;
    }
    alternative->parent = word;
    append_node(alternative, word->first, word->last);
    return alternative;
}

// ---------------------------------------------------------------- removing

int remove_ialternative(ialternative *alternative)
{
    if (alternative == nullptr || alternative->parent == nullptr)
        return -1;
    // The parent and the document are looked up first, because give_node clears the parent link
    // that leads to them.
    iword *word = alternative->parent;
    idoc *doc = doc_of_word(word);
    unlink_node(alternative, word->first, word->last);
    give_node(alternative, doc->free_alternative);
    return 0;
}

int remove_iword(iword *word)
{
    if (word == nullptr || word->parent == nullptr)
        return -1;
    // Children go first, while the word is still linked: remove_ialternative reaches the
    // document's free list through the word's parents. It also leaves the word childless, as
    // give_node requires.
    while (word->last != nullptr)
        remove_ialternative(word->last);
    isentence *sentence = word->parent;
    idoc *doc = doc_of_sentence(sentence);
    unlink_node(word, sentence->first, sentence->last);
    give_node(word, doc->free_word);
    return 0;
}

int remove_isentence(isentence *sentence)
{
    if (sentence == nullptr || sentence->parent == nullptr)
        return -1;
    // Same order as for words: the sentence must keep its parent until its last word has found the
    // document.
    while (sentence->last != nullptr)
        remove_iword(sentence->last);
    iparagraph *paragraph = sentence->parent;
    idoc *doc = doc_of_paragraph(paragraph);
    unlink_node(sentence, paragraph->first, paragraph->last);
    give_node(sentence, doc->free_sentence);
    return 0;
}

int remove_iparagraph(iparagraph *paragraph)
{
    if (paragraph == nullptr || paragraph->parent == nullptr)
        return -1;
    // The paragraph is emptied before it is unlinked, so that a later reuse starts with no
    // sentences.
    while (paragraph->last != nullptr)
        remove_isentence(paragraph->last);
    istandardfield *field = paragraph->parent;
    idoc *doc = field->parent;
    unlink_node(paragraph, field->first, field->last);
    give_node(paragraph, doc->free_paragraph);
    return 0;
}

int remove_istandardfield(istandardfield *field)
{
    if (field == nullptr || field->parent == nullptr)
        return -1;
    // The whole subtree is returned to the free lists from the bottom up before the field itself
    // follows.
    while (field->last != nullptr)
        remove_iparagraph(field->last);
    idoc *doc = field->parent;
    unlink_node(field, doc->first_std, doc->last_std);
    give_node(field, doc->free_std);
    return 0;
}

int remove_ibooleanfield(ibooleanfield *field)
{
    if (field == nullptr || field->parent == nullptr)
        return -1;
    // A boolean field has no children, so unlinking and parking it is all there is to do.
    idoc *doc = field->parent;
    unlink_node(field, doc->first_bool, doc->last_bool);
    give_node(field, doc->free_bool);
    return 0;
}

int remove_iinfofield(iinfofield *field)
{
    if (field == nullptr || field->parent == nullptr)
        return -1;
    idoc *doc = field->parent;
    unlink_node(field, doc->first_info, doc->last_info);
    give_node(field, doc->free_info);
    return 0;
}

// ---------------------------------------------------------------- names and texts

int set_name_istandardfield(istandardfield *field, const char *name)
{
    // Replaces the name in place, with no need for the field to be in a tree. A null name is an
    // error, while an empty one is allowed.
    return field != nullptr && name != nullptr ? fill_string(field->name, name) : -1;
}
const char *get_name_istandardfield(const istandardfield *field)
{
    // Null is returned only for a null field; a field whose name was never made gives an empty
    // string. The other text getters follow the same rule.
    return field != nullptr ? text_of(field->name) : nullptr;
}
int set_name_ibooleanfield(ibooleanfield *field, const char *name)
{
    return field != nullptr && name != nullptr ? fill_string(field->name, name) : -1;
}
const char *get_name_ibooleanfield(const ibooleanfield *field)
{
    return field != nullptr ? text_of(field->name) : nullptr;
}
int set_value_ibooleanfield(ibooleanfield *field, const char *value)
{
    return field != nullptr && value != nullptr ? fill_string(field->value, value) : -1;
}
const char *get_value_ibooleanfield(const ibooleanfield *field)
{
    return field != nullptr ? text_of(field->value) : nullptr;
}
int set_name_iinfofield(iinfofield *field, const char *name)
{
    return field != nullptr && name != nullptr ? fill_string(field->name, name) : -1;
}
const char *get_name_iinfofield(const iinfofield *field) { return field != nullptr ? text_of(field->name) : nullptr; }
int set_value_iinfofield(iinfofield *field, const char *value)
{
    return field != nullptr && value != nullptr ? fill_string(field->value, value) : -1;
}
const char *get_value_iinfofield(const iinfofield *field) { return field != nullptr ? text_of(field->value) : nullptr; }
int set_text_iword(iword *word, const char *text)
{
    return word != nullptr && text != nullptr ? fill_string(word->text, text) : -1;
}
const char *get_text_iword(const iword *word) { return word != nullptr ? text_of(word->text) : nullptr; }
int set_text_ialternative(ialternative *alternative, const char *text)
{
    return alternative != nullptr && text != nullptr ? fill_string(alternative->text, text) : -1;
}
const char *get_text_ialternative(const ialternative *alternative)
{
    return alternative != nullptr ? text_of(alternative->text) : nullptr;
}

// ---------------------------------------------------------------- walking

istandardfield *get_first_istandardfield_idoc(const idoc *doc) { return doc != nullptr ? doc->first_std : nullptr; }
// Like the other plain steps, this stays within one list and returns null at its end or for null
// input, so a loop can run until null.
istandardfield *get_next_istandardfield(const istandardfield *field)
{
    return field != nullptr ? field->next : nullptr;
}
iparagraph *get_first_iparagraph_istandardfield(const istandardfield *field)
{
    return field != nullptr ? field->first : nullptr;
}
iparagraph *get_next_iparagraph(const iparagraph *paragraph)
{
    return paragraph != nullptr ? paragraph->next : nullptr;
}
isentence *get_first_isentence_iparagraph(const iparagraph *paragraph)
{
    return paragraph != nullptr ? paragraph->first : nullptr;
}
// Stops at the end of the paragraph. get_next_in_istandardfield_isentence is the variant that goes
// on into later paragraphs.
isentence *get_next_in_iparagraph_isentence(const isentence *sentence)
{
    return sentence != nullptr ? sentence->next : nullptr;
}
iword *get_first_iword_isentence(const isentence *sentence) { return sentence != nullptr ? sentence->first : nullptr; }
iword *get_next_in_isentence_iword(const iword *word) { return word != nullptr ? word->next : nullptr; }
ialternative *get_first_ialternative_iword(const iword *word) { return word != nullptr ? word->first : nullptr; }
ialternative *get_next_ialternative(const ialternative *alternative)
{
    return alternative != nullptr ? alternative->next : nullptr;
}
ibooleanfield *get_first_ibooleanfield_idoc(const idoc *doc) { return doc != nullptr ? doc->first_bool : nullptr; }
ibooleanfield *get_next_ibooleanfield(const ibooleanfield *field) { return field != nullptr ? field->next : nullptr; }
iinfofield *get_first_iinfofield_idoc(const idoc *doc) { return doc != nullptr ? doc->first_info : nullptr; }
iinfofield *get_next_iinfofield(const iinfofield *field) { return field != nullptr ? field->next : nullptr; }

// The first sentence of this paragraph or of a later one.
static isentence *first_sentence_from(const iparagraph *paragraph)
{
    // Paragraphs without sentences are passed over, so callers don't see them as an end of the
    // field.
    for (; paragraph != nullptr; paragraph = paragraph->next)
        if (paragraph->first != nullptr)
            return paragraph->first;
    return nullptr;
}

isentence *get_first_isentence_istandardfield(const istandardfield *field)
{
    return field != nullptr ? first_sentence_from(field->first) : nullptr;
}

isentence *get_next_in_istandardfield_isentence(const isentence *sentence)
{
    if (sentence == nullptr)
        return nullptr;
    if (sentence->next != nullptr)
        return sentence->next;
    // The search starts at the following paragraph. With paragraphs holding S1, nothing and S2,
    // the step from S1 finds the second one empty and returns S2 from the third.
    return sentence->parent != nullptr ? first_sentence_from(sentence->parent->next) : nullptr;
}

// The first word of this sentence or of a later one of its field.
static iword *first_word_from(const isentence *sentence)
{
    // Sentences without words are skipped in the same way, and the step used here also crosses
    // paragraph borders.
    for (; sentence != nullptr; sentence = get_next_in_istandardfield_isentence(sentence))
        if (sentence->first != nullptr)
            return sentence->first;
    return nullptr;
}

iword *get_first_iword_istandardfield(const istandardfield *field)
{
    // Null input needs no test of its own: it gives a null sentence, and the loop in
    // first_word_from then ends at once.
    return first_word_from(get_first_isentence_istandardfield(field));
}

iword *get_next_in_istandardfield_iword(const iword *word)
{
    if (word == nullptr)
        return nullptr;
    if (word->next != nullptr)
        return word->next;
    // Only the last word of a sentence gets here. A word that was removed has no parent and ends
    // the walk.
    return word->parent != nullptr ? first_word_from(get_next_in_istandardfield_isentence(word->parent)) : nullptr;
}

// ---------------------------------------------------------------- XML form

// Appends the escaped text; false when memory ran out.
static bool add_escaped(d_string *out, const char *text) { return append_sgml_escaping(text, -1, 0, out) != 0; }

// Replaces the content of out with the XML text. The flag ok stops the conditions and loops at the
// first failed append, so after -1 out holds an incomplete text that should be thrown away.
int save_to_string_idoc(idoc *doc, d_string *out)
{
    if (doc == nullptr || out == nullptr)
        return -1;
    clear_d_string(out);
    bool ok = fast_strcat_d_string(out, "<?xml version=\"1.0\"?>\n<doc url=\"") != 0 &&
              add_escaped(out, get_buff_d_string(doc->url)) && fast_strcat_d_string(out, "\">\n") != 0;
    // An unset date gets no element at all, so reading the text back leaves the reader's date as
    // it was.
    if (ok && doc->date != IDOC_NO_DATE)
        ok = append_sprintf_d_string(out, "\t<date>%u</date>\n", doc->date) != 0;
    if (ok && doc->to_date != IDOC_NO_DATE)
        ok = append_sprintf_d_string(out, "\t<to-date>%u</to-date>\n", doc->to_date) != 0;
    for (const istandardfield *field = doc->first_std; ok && field != nullptr; field = field->next) {
        ok = fast_strcat_d_string(out, "\t<std name=\"") != 0 && add_escaped(out, text_of(field->name)) &&
             fast_strcat_d_string(out, "\">\n") != 0;
        for (const iparagraph *paragraph = field->first; ok && paragraph != nullptr; paragraph = paragraph->next) {
            ok = fast_strcat_d_string(out, "\t\t<p>\n") != 0;
            for (const isentence *sentence = paragraph->first; ok && sentence != nullptr; sentence = sentence->next) {
                ok = fast_strcat_d_string(out, "\t\t\t<s>") != 0;
                for (const iword *word = sentence->first; ok && word != nullptr; word = word->next) {
                    // The space goes before every word but the first. A word "a" with the
                    // alternative "b", then a word "c", gives <w>a</w> <a>b</a> <w>c</w>. Reading
                    // ignores these spaces because they lie outside any pending element.
                    ok = fast_strcat_d_string(out, word == sentence->first ? "<w>" : " <w>") != 0 &&
                         add_escaped(out, text_of(word->text)) && fast_strcat_d_string(out, "</w>") != 0;
                    // Alternatives are written after the end tag of their word, not inside it; the
                    // reader therefore ties each one to the last word it has added.
                    for (const ialternative *alternative = word->first; ok && alternative != nullptr;
                         alternative = alternative->next)
                        ok = fast_strcat_d_string(out, " <a>") != 0 && add_escaped(out, text_of(alternative->text)) &&
                             fast_strcat_d_string(out, "</a>") != 0;
                }
                // The inner loops can leave ok false, and testing it first keeps that failure from
                // being overwritten by a later append that works.
                ok = ok && fast_strcat_d_string(out, "</s>\n") != 0;
            }
            ok = ok && fast_strcat_d_string(out, "\t\t</p>\n") != 0;
        }
        ok = ok && fast_strcat_d_string(out, "\t</std>\n") != 0;
    }
    for (const ibooleanfield *field = doc->first_bool; ok && field != nullptr; field = field->next)
        ok = fast_strcat_d_string(out, "\t<bool name=\"") != 0 && add_escaped(out, text_of(field->name)) &&
             fast_strcat_d_string(out, "\">") != 0 && add_escaped(out, text_of(field->value)) &&
             fast_strcat_d_string(out, "</bool>\n") != 0;
    for (const iinfofield *field = doc->first_info; ok && field != nullptr; field = field->next)
        ok = fast_strcat_d_string(out, "\t<info name=\"") != 0 && add_escaped(out, text_of(field->name)) &&
             fast_strcat_d_string(out, "\">") != 0 && add_escaped(out, text_of(field->value)) &&
             fast_strcat_d_string(out, "</info>\n") != 0;
    ok = ok && fast_strcat_d_string(out, "</doc>\n") != 0;
    return ok ? 0 : -1;
}

int write_idoc(idoc *doc, FILE *file)
{
    if (doc == nullptr || file == nullptr)
        return -1;
    d_string *text = init_d_string(1024);
    if (text == nullptr)
        return -1;
    // The full text is built in memory before anything is written, so running out of memory leaves
    // the stream untouched.
    int result = save_to_string_idoc(doc, text);
    const uint64_t length = last_c_d_string(text);
    // Flushing here makes a write error that was held back by buffering show up in this result.
    // The file stays open, as it belongs to the caller.
    if (result == 0 && (fwrite(get_buff_d_string(text), 1, length, file) != length || fflush(file) != 0))
        result = -1;
    free_d_string(text);
    return result;
}

int save_idoc(idoc *doc, const char *path)
{
    if (doc == nullptr || path == nullptr)
        return -1;
    // Opening with "wb" empties an existing file at once, before the text is built, and writes the
    // newlines unchanged.
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return -1;
    int result = write_idoc(doc, file);
    // The close runs even after a failed write, and a failed close turns success into -1 because
    // data may not have reached the file.
    if (p_fclose(file) != 0)
        result = -1;
    return result;
}

// Reading. A pending element gathers its raw text until its end tag, so a text the lexer
// hands over in pieces, or an empty one, reads back whole.

static void begin_element_idoc(const char *name, d_strings *attributes, uint32_t nb_attributes, void *user)
{
    // A start tag drops whatever was being gathered. In <w>ab<x>c</x></w> the tag x resets the
    // state, so "ab" is lost and no word is added, without marking the read as failed.
    idoc *doc = static_cast<idoc *>(user);
    doc->reader_state = IDOC_READ_NONE;
    doc->pending_node = nullptr;
    clear_d_string(doc->pending);
    // Leaves the unescaped attribute value in scratch. False means either that no value was
    // obtained, which is no error, or that unescaping failed, which sets read_failed.
    auto attribute = [&](const char *at) {
        if (get_attribute_value_nxml_sax(attributes, nb_attributes, at, doc->pending) != 1)
            return false;
        if (remove_sgml_escaping(get_buff_d_string(doc->pending), doc->scratch) != nullptr)
            return true;
        doc->read_failed = 1;
        return false;
    };
    // The two helpers below only ever set read_failed. Parsing goes on after a failure, and the
    // load functions look at the flag at the end.
    auto made = [doc](const void *node) {
        if (node == nullptr)
            doc->read_failed = 1;
        return node != nullptr;
    };
    auto done = [doc](int result) {
        if (result != 0)
            doc->read_failed = 1;
    };
    // The reader keeps no stack of open elements: paragraphs, sentences, words and alternatives go
    // to the last standard field of the document.
    istandardfield *field = doc->last_std;
    if (strcmp(name, "doc") == 0) {
        if (attribute("url"))
            done(set_url_idoc(doc, get_buff_d_string(doc->scratch)));
    } else if (strcmp(name, "date") == 0) {
        doc->reader_state = IDOC_READ_DATE;
    } else if (strcmp(name, "to-date") == 0) {
        doc->reader_state = IDOC_READ_TO_DATE;
    } else if (strcmp(name, "std") == 0) {
        // The field is added with an empty name first, so an element without a name attribute
        // still gives a field and its content has a place to go.
        field = add_istandardfield_idoc(doc, "");
        if (made(field) && attribute("name"))
            done(set_name_istandardfield(field, get_buff_d_string(doc->scratch)));
    } else if (strcmp(name, "p") == 0) {
        if (field != nullptr)
            made(add_iparagraph_istandardfield(field));
    } else if (strcmp(name, "s") == 0) {
        // No open paragraph is needed, since the called function makes one when the field is still
        // empty.
        if (field != nullptr)
            made(add_isentence_istandardfield(field));
    } else if (strcmp(name, "w") == 0) {
        // The word isn't made yet; its text is complete only at the end tag. Without a standard
        // field the element is ignored.
        if (field != nullptr)
            doc->reader_state = IDOC_READ_WORD;
    } else if (strcmp(name, "a") == 0) {
        // An alternative needs a word to belong to. The whole path to the last word is tested
        // here, and end_element_idoc relies on that when it follows the same path unchecked.
        if (field != nullptr && field->last != nullptr && field->last->last != nullptr &&
            field->last->last->last != nullptr)
            doc->reader_state = IDOC_READ_ALTERNATIVE;
    } else if (strcmp(name, "bool") == 0 || strcmp(name, "info") == 0) {
        // Only "bool" and "info" reach this branch, so the first letter is enough to tell them
        // apart.
        const bool boolean = name[0] == 'b';
        void *node = boolean ? static_cast<void *>(add_ibooleanfield_idoc(doc, "", ""))
                             : static_cast<void *>(add_iinfofield_idoc(doc, "", ""));
        // Without a name attribute the node stays in its list with empty name and value, and the
        // element's text is ignored.
        if (made(node) && attribute("name")) {
            const char *text = get_buff_d_string(doc->scratch);
            done(boolean ? set_name_ibooleanfield(static_cast<ibooleanfield *>(node), text)
                         : set_name_iinfofield(static_cast<iinfofield *>(node), text));
            // The end tag carries no reference to the node, so it is remembered here with a state
            // that tells which type to cast it back to.
            doc->pending_node = node;
            doc->reader_state = boolean ? IDOC_READ_BOOLEAN_VALUE : IDOC_READ_INFO_VALUE;
        }
    }
    // The pending buffer also served for the raw attribute value. Left uncleared, <bool
    // name="x">1</bool> could read its value as "x1".
    clear_d_string(doc->pending);
}

static void text_idoc(const char *text, uint32_t length, void *user)
{
    idoc *doc = static_cast<idoc *>(user);
    // A piece that can't be stored also ends the gathering, so the end tag doesn't save a
    // shortened text as if it were whole.
    if (doc->reader_state != IDOC_READ_NONE && memcat_d_string(doc->pending, text, length) == 0) {
        doc->reader_state = IDOC_READ_NONE;
        doc->read_failed = 1;
    }
}

// The tag name isn't needed: every start tag resets the state, so a state still set here belongs
// to the element now closing.
static void end_element_idoc(const char *, void *user)
{
    idoc *doc = static_cast<idoc *>(user);
    const int32_t state = doc->reader_state;
    // Resetting before the work means that every way out of this function leaves nothing pending.
    doc->reader_state = IDOC_READ_NONE;
    if (state == IDOC_READ_NONE)
        return;
    // Unescaping waits for the whole text, so an entity delivered as "&am" and "p;" is still
    // decoded as one character.
    if (remove_sgml_escaping(get_buff_d_string(doc->pending), doc->scratch) == nullptr) {
        doc->read_failed = 1;
        return;
    }
    const char *text = get_buff_d_string(doc->scratch);
    istandardfield *field = doc->last_std;
    int result = 0;
    switch (state) {
    case IDOC_READ_DATE:
        doc->date = parse_date(text);
        break;
    case IDOC_READ_TO_DATE:
        doc->to_date = parse_date(text);
        break;
    case IDOC_READ_WORD:
        // An empty element also arrives here and adds a word with empty text, which keeps such
        // words through a save and a load.
        result = add_iword_istandardfield(field, text) != nullptr ? 0 : -1;
        break;
    case IDOC_READ_ALTERNATIVE:
        // The start tag checked this path, and nothing between the two tags removes a node.
        result = add_ialternative_iword(field->last->last->last, text) != nullptr ? 0 : -1;
        break;
    case IDOC_READ_BOOLEAN_VALUE:
        result = set_value_ibooleanfield(static_cast<ibooleanfield *>(doc->pending_node), text);
        break;
    case IDOC_READ_INFO_VALUE:
        result = set_value_iinfofield(static_cast<iinfofield *>(doc->pending_node), text);
        break;
    default:
        break;
    }
    if (result != 0)
        doc->read_failed = 1;
    doc->pending_node = nullptr;
}

static void clear_reader_idoc(void *user, void *, void *, void *, void *, void *)
{
    idoc *doc = static_cast<idoc *>(user);
    if (doc != nullptr) {
        doc->reader_state = IDOC_READ_NONE;
        doc->pending_node = nullptr;
    }
}

// The engine and listener, made once; false without memory.
static bool ready_reader_idoc(idoc *doc)
{
    // Both objects are kept in the document for later loads and released by free_idoc. If only one
    // could be made, it stays and the next call tries just the other.
    if (doc->engine == nullptr)
        doc->engine = init_nxml_engine();
    if (doc->listener == nullptr)
        doc->listener = construct_nxml_sax_listener(clear_reader_idoc, nullptr, nullptr, nullptr, begin_element_idoc,
                                                    end_element_idoc, text_idoc, nullptr);
    if (doc->engine == nullptr || doc->listener == nullptr)
        return false;
    doc->listener->user = doc;
    clear_nxml_sax_listener(doc->listener, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The callbacks never reset this flag, so it has to be cleared before each load or an old
    // failure would spoil the new result.
    doc->read_failed = 0;
    return true;
}

// Adds to what the document already holds: new fields follow the existing ones, and a date missing
// from the text keeps its present value. Call clear_idoc first to get only the loaded content.
// After -1, nodes read before the failure remain.
int load_from_string_idoc(idoc *doc, const char *text)
{
    if (doc == nullptr || text == nullptr || !ready_reader_idoc(doc))
        return -1;
    const int parsed = parse_doc_nxml_sax(text, doc->listener, doc->engine, doc);
    // Parsing may stop inside an element, so the state is reset to leave nothing pending.
    doc->reader_state = IDOC_READ_NONE;
    // Both tests are needed, since well-formed text can parse to its end although a node or string
    // could not be made on the way.
    return parsed == 1 && doc->read_failed == 0 ? 0 : -1;
}

int load_idoc(idoc *doc, const char *path)
{
    if (doc == nullptr || path == nullptr || !ready_reader_idoc(doc))
        return -1;
    // Same callbacks and same result rules as for a string; only the source of the text differs.
    const int parsed = parse_doc_from_file_nxml_sax(path, doc->listener, doc->engine, doc);
    doc->reader_state = IDOC_READ_NONE;
    return parsed == 1 && doc->read_failed == 0 ? 0 : -1;
}
