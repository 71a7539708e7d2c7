// ty_nxml_sax: the event reader. The XML lexer with a second compilation of the tree
// grammar's text whose actions send events to the caller's listener; nothing but the tag's
// attributes and the declaration's values is kept, and texts are handed out as the lexer's own.
#include "qvltk/ty_nxml_sax.h"

#include <cstring>
#include <iterator>
#include <strings.h>

#include "qvltk/lang_support.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"

namespace {

// Only a starting size. An attribute takes two strings, name and value, so this makes room for
// five of them.
constexpr uint32_t kAttributeRoom = 10;   // first size of the attribute list
constexpr uint32_t kFileRoom = 100;       // first capacity of a file's text
constexpr double kDefaultVersion = 1.0;
constexpr int32_t kDefaultEncoding = 85;  // UTF-8 in the encoding numbering
const char kOutOfMemory[] = "Out of memory while reading XML events.\n";

nxml_sax *sax_of(void *user) { return static_cast<nxml_sax *>(user); }
const char *text_of(void *value) { return get_token_text_nxml(value); }

uint32_t length_of(void *value)
{
    return value != nullptr ? static_cast<uint32_t>(strlen(text_of(value))) : 0;
}

// What an event action gives its rule. Not null: a rule whose value is null keeps its first
// token on the stack in its place, and the content of a wide element would keep a token
// per child until the element closes.
char g_event_sent = 0;
// The address is only ever a non-null mark that matches no token, so release_popped_ty_stack gives
// the records of all the popped symbols back for reuse.
void *event_sent() { return &g_event_sent; }

void *sax_nothing_o(void *, void **) { return event_sent(); }

void *sax_add_version_to_tree_o(void *user, void **values)
{
    // The version goes to begin-document as a number: a declared "1.1" arrives as 1.1.
    sax_of(user)->version = c_strtod(text_of(values[1]), nullptr);
    return event_sent();
}

void *sax_add_encoding_to_tree_o(void *user, void **values)
{
    sax_of(user)->encoding = str_to_id_qv_encoding(text_of(values[1]));
    return event_sent();
}

void *sax_add_standalone_to_tree_o(void *user, void **values)
{
    const char *text = text_of(values[1]);
    // Case is ignored: "YES" and "True" give 1, "no" gives 0. Without this action the 1 set by
    // clear_nxml_sax stands.
    sax_of(user)->standalone =
        strncasecmp(text, "true", 4) == 0 || strncasecmp(text, "yes", 3) == 0 || strncasecmp(text, "1", 1) == 0 ? 1 : 0;
    return event_sent();
}

// Stores one pair, the name at 2i and its value at 2i+1. The count rises only when both strings
// went in, so it never covers a name without its value. Running out of memory is handed to the
// parser as an error, since the actions themselves have no failure result.
void append_attribute(nxml_sax *sax, const char *name, const char *value)
{
    if (d_strings_add_str(sax->attributes, name) == 0 || d_strings_add_str(sax->attributes, value) == 0) {
        set_parse_error_from_callback(kOutOfMemory);
        return;
    }
    sax->nb_attributes++;
}

void *sax_create_at_name_o(void *user, void **values)
{
    // An attribute without a value still stores an empty string: leaving the slot out would shift
    // the following pairs, and names would be read as values.
    append_attribute(sax_of(user), text_of(values[0]), "");
    return event_sent();
}

void *sax_create_at_name_value_pair_o(void *user, void **values)
{
    append_attribute(sax_of(user), text_of(values[0]), text_of(values[1]));
    return event_sent();
}

void *sax_create_start_tag_o(void *user, void **values)
{
    // The attribute rules are reduced before the tag that holds them, so the list is complete
    // here. The start event also empties it for the next tag.
    nxml_sax_begin_elt(sax_of(user), text_of(values[1]));
    return event_sent();
}

void *sax_create_empty_elt_o(void *user, void **values)
{
    // The element has no content, so both events go out from this one reduction, start first. The
    // listener sees the same calls as for a start tag directly followed by its end tag.
    nxml_sax_begin_elt(sax_of(user), text_of(values[1]));
    nxml_sax_end_elt(sax_of(user), text_of(values[1]));
    return event_sent();
}

// Sends nothing: the name token itself becomes the rule's value, and the close rules below read it
// as their last symbol. As the value is one of the popped tokens, its record stays with the head
// and is not recycled before the end event has used it.
void *sax_create_end_tag_o(void *, void **values) { return values[1]; }

void *sax_close_elt_without_content_o(void *user, void **values)
{
    // The symbols are start tag and end tag, so the name comes from index 1. With content between
    // them it moves to index 2, as in the next action.
    nxml_sax_end_elt(sax_of(user), text_of(values[1]));
    return event_sent();
}

void *sax_close_elt_with_content_o(void *user, void **values)
{
    nxml_sax_end_elt(sax_of(user), text_of(values[2]));
    return event_sent();
}

void *sax_chardata_o(void *user, void **values)
{
    // Sent as soon as the piece is reduced, so one element's text may reach the listener in
    // several calls, and the listener has to join them if it needs the whole.
    nxml_sax_chardata(sax_of(user), text_of(values[0]), length_of(values[0]));
    return event_sent();
}

void *sax_make_cdata_cdata_list_o(void *user, void **values)
{
    nxml_sax_cdata(sax_of(user), text_of(values[0]), length_of(values[0]));
    return event_sent();
}

void *sax_make_one_bracket_cdata_list_o(void *user, void **)
{
    // The bracket is sent as a literal with its own length, so this rule needs no token text.
    nxml_sax_cdata(sax_of(user), "]", 1);
    return event_sent();
}

void *sax_make_one_bracket_plus_cdata_list_o(void *user, void **values)
{
    // Two events in a fixed order, the bracket and then the text. If the text is empty only the
    // bracket goes out, as nxml_sax_cdata drops a length of 0.
    nxml_sax_cdata(sax_of(user), "]", 1);
    nxml_sax_cdata(sax_of(user), text_of(values[0]), length_of(values[0]));
    return event_sent();
}

void *sax_make_two_brackets_plus_cdata_list_o(void *user, void **values)
{
    nxml_sax_cdata(sax_of(user), "]]", 2);
    nxml_sax_cdata(sax_of(user), text_of(values[0]), length_of(values[0]));
    return event_sent();
}

// The prolog needs no event of its own: both root rules do nothing.
const lang_action kSaxActions[] = {
    {"add_top_element_to_tree_o", sax_nothing_o},
    {"add_top_element_to_tree_with_prolog_o", sax_nothing_o},
    {"add_version_to_tree_o", sax_add_version_to_tree_o},
    {"add_encoding_to_tree_o", sax_add_encoding_to_tree_o},
    {"add_standalone_to_tree_o", sax_add_standalone_to_tree_o},
    {"create_at_name_o", sax_create_at_name_o},
    {"create_at_name_value_pair_o", sax_create_at_name_value_pair_o},
    {"create_start_tag_o", sax_create_start_tag_o},
    {"create_empty_elt_o", sax_create_empty_elt_o},
    {"create_end_tag_o", sax_create_end_tag_o},
    {"close_elt_without_content_o", sax_close_elt_without_content_o},
    {"close_elt_with_content_o", sax_close_elt_with_content_o},
    {"make_single_chardata_content_list_o", sax_chardata_o},
    {"prepend_chardata_to_content_list_o", sax_chardata_o},
    {"make_chardata_content_list_elt_o", sax_chardata_o},
    {"make_cdata_cdata_list_o", sax_make_cdata_cdata_list_o},
    {"make_one_bracket_cdata_list_o", sax_make_one_bracket_cdata_list_o},
    {"make_one_bracket_plus_cdata_list_o", sax_make_one_bracket_plus_cdata_list_o},
    {"make_two_brackets_plus_cdata_list_o", sax_make_two_brackets_plus_cdata_list_o},
    {"make_content_elt_into_list_o", sax_nothing_o},
    {"prepend_elt_to_content_list_o", sax_nothing_o},
    {"make_single_ref_content_list_o", sax_nothing_o},
    {"prepend_to_cdata_list_o", sax_nothing_o},
};

}   // namespace

// Listeners.

nxml_sax_listener *init_nxml_sax_listener()
{
    // Zeroed memory is what makes each slot empty, and the send functions test a slot for null
    // before they call it.
    return static_cast<nxml_sax_listener *>(qv_alloc0(sizeof(nxml_sax_listener)));
}

nxml_sax_listener *construct_nxml_sax_listener(nxml_sax_clear_fn clear_fn, nxml_sax_rm_fn rm_fn,
                                               nxml_sax_begin_doc_fn begin_doc, nxml_sax_end_doc_fn end_doc,
                                               nxml_sax_begin_elt_fn begin_elt, nxml_sax_end_elt_fn end_elt,
                                               nxml_sax_text_fn char_data, nxml_sax_text_fn cdata)
{
    nxml_sax_listener *listener = init_nxml_sax_listener();
    if (listener == nullptr)
        return nullptr;
    // The user field is not a parameter here: it stays null until parse_doc_nxml_sax stores the
    // caller's pointer.
    listener->clearFunc = clear_fn;
    listener->rmFunc = rm_fn;
    listener->beginDocFunc = begin_doc;
    listener->endDocFunc = end_doc;
    listener->beginEltFunc = begin_elt;
    listener->endEltFunc = end_elt;
    listener->charDataFunc = char_data;
    listener->cDataFunc = cdata;
    return listener;
}

// In all these setters a null function empties the slot, which turns that event off, and a null
// listener is ignored.
void set_clearFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_clear_fn f) { if (l != nullptr) l->clearFunc = f; }
void set_rmFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_rm_fn f) { if (l != nullptr) l->rmFunc = f; }
void set_beginDocFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_begin_doc_fn f) { if (l != nullptr) l->beginDocFunc = f; }
void set_endDocFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_end_doc_fn f) { if (l != nullptr) l->endDocFunc = f; }
void set_beginEltFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_begin_elt_fn f) { if (l != nullptr) l->beginEltFunc = f; }
void set_endEltFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_end_elt_fn f) { if (l != nullptr) l->endEltFunc = f; }
void set_charDataFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_text_fn f) { if (l != nullptr) l->charDataFunc = f; }
void set_cDataFunc_nxml_sax_listener(nxml_sax_listener *l, nxml_sax_text_fn f) { if (l != nullptr) l->cDataFunc = f; }

void rm_nxml_sax_listener(nxml_sax_listener *listener, int32_t owner)
{
    if (listener == nullptr)
        return;
    // rmFunc runs while the record is still whole, so it can release what user points to. It must
    // not free the listener itself, because that happens right after.
    if (listener->rmFunc != nullptr)
        listener->rmFunc(listener, owner);
    qv_free(listener);
}

void clear_nxml_sax_listener(nxml_sax_listener *listener, void *a, void *b, void *c, void *d, void *e)
{
    // Only passes the call on: the slots and user stay as they are, and without a clearFunc
    // nothing happens.
    if (listener != nullptr && listener->clearFunc != nullptr)
        listener->clearFunc(listener->user, a, b, c, d, e);
}

int get_attribute_value_nxml_sax(d_strings *attributes, uint32_t nb_attributes, const char *name, d_string *out)
{
    if (attributes == nullptr || name == nullptr || out == nullptr)
        return 0;
    const uint32_t stored = get_nb_strings_d_strings(attributes);
    // Bounded by the count and by what the list really holds. With a count of 3 and 4 stored
    // strings, i = 0 and 1 pass (1 and 3 are below 4) and i = 2 stops the loop, since 5 is not.
    for (uint32_t i = 0; i < nb_attributes && 2 * i + 1 < stored; i++) {
        const char *at_name = get_at_d_strings(nullptr, attributes, 2 * i);
        if (at_name != nullptr && strcmp(at_name, name) == 0) {
            const char *value = get_at_d_strings(nullptr, attributes, 2 * i + 1);
            // The first match ends the search, so a later duplicate is never seen. A failed copy
            // gives 0 as well, so 0 does not prove that the name is absent.
            return strcpy_d_string(out, value != nullptr ? value : "") != 0 ? 1 : 0;
        }
    }
    return 0;
}

// The grammar.

int set_ty_nxml_sax_callbacks(ty *grammar)
{
    // Actions are bound by name, so the names in the table must stay equal to those in the tree
    // grammar's text.
    return lang_bind_actions(grammar, kSaxActions, std::size(kSaxActions), nullptr);
}

ty *build_ty_nxml_sax(treg_engine *engine)
{
    // The text is shared with the tree grammar but the repository slot is separate, so the two
    // sets of actions never replace each other.
    return build_grammar_nxml(get_tree_grammar_text_nxml(), set_ty_nxml_sax_callbacks, &nxml_repository::sax_grammar,
                              engine);
}

// Parse states.

nxml_sax *init_nxml_sax()
{
    auto *sax = static_cast<nxml_sax *>(qv_alloc0(sizeof(nxml_sax)));
    if (sax == nullptr)
        return nullptr;
    sax->attributes = init_d_strings(kAttributeRoom);
    if (sax->attributes == nullptr) {
        qv_free(sax);
        return nullptr;
    }
    // Zeroed memory is not yet the initial state: version, encoding and standalone have non-zero
    // defaults.
    clear_nxml_sax(sax);
    return sax;
}

// Resets the values and the attributes but leaves the listener in place, so a cleared state still
// reports to the same caller.
void clear_nxml_sax(nxml_sax *sax)
{
    if (sax == nullptr)
        return;
    sax->version = kDefaultVersion;
    sax->encoding = kDefaultEncoding;
    sax->standalone = 1;
    clear_d_strings(sax->attributes);
    sax->nb_attributes = 0;
    sax->begin_doc_sent = 0;
}

void free_nxml_sax(nxml_sax *sax)
{
    if (sax == nullptr)
        return;
    // Only the attribute list belongs to the state. The listener is the caller's and is left
    // alone.
    rm_d_strings(sax->attributes, 0);
    qv_free(sax);
}

void nxml_sax_begin_doc(nxml_sax *sax)
{
    if (sax == nullptr)
        return;
    nxml_sax_listener *l = sax->listener;
    if (l != nullptr && l->beginDocFunc != nullptr)
        l->beginDocFunc(sax->standalone, sax->encoding, l->user, sax->version);
    // Set even when no listener or function took the event: it records that the document has
    // begun, which nxml_sax_begin_elt and the end of the parse both test.
    sax->begin_doc_sent = 1;
}

void nxml_sax_end_doc(nxml_sax *sax)
{
    if (sax != nullptr && sax->listener != nullptr && sax->listener->endDocFunc != nullptr)
        sax->listener->endDocFunc(sax->listener->user);
}

void nxml_sax_begin_elt(nxml_sax *sax, const char *name)
{
    if (sax == nullptr)
        return;
    // Begin-document waits for the first element, when the declaration has already been reduced
    // and its values can be passed along. For <a><b/></a> it goes out before a and not again
    // before b.
    if (sax->begin_doc_sent == 0)
        nxml_sax_begin_doc(sax);
    nxml_sax_listener *l = sax->listener;
    if (l != nullptr && l->beginEltFunc != nullptr)
        l->beginEltFunc(name, sax->attributes, sax->nb_attributes, l->user);
    // Emptied only after the listener has returned, and also when there is none; otherwise the
    // next tag would report these attributes too. A listener that wants to keep them must copy
    // them during its call.
    clear_d_strings(sax->attributes);
    sax->nb_attributes = 0;
}

void nxml_sax_end_elt(nxml_sax *sax, const char *name)
{
    if (sax != nullptr && sax->listener != nullptr && sax->listener->endEltFunc != nullptr)
        sax->listener->endEltFunc(name, sax->listener->user);
}

void nxml_sax_chardata(nxml_sax *sax, const char *text, uint32_t length)
{
    if (sax != nullptr && sax->listener != nullptr && sax->listener->charDataFunc != nullptr && length > 0)
        sax->listener->charDataFunc(text, length, sax->listener->user);
}

void nxml_sax_cdata(nxml_sax *sax, const char *text, uint32_t length)
{
    if (sax != nullptr && sax->listener != nullptr && sax->listener->cDataFunc != nullptr && length > 0)
        sax->listener->cDataFunc(text, length, sax->listener->user);
}

// Parsing.

int parse_doc_nxml_sax(const char *text, nxml_sax_listener *listener, nxml_engine *engine, void *user)
{
    if (text == nullptr || engine == nullptr)
        return 0;
    int owned = 0;
    // The owned flag tells whether this call has to release the grammar. Each exit after this
    // point must check it.
    ty *grammar = get_grammar_nxml_repository(&nxml_repository::sax_grammar, build_ty_nxml_sax, engine->treg, &owned);
    if (grammar == nullptr)
        return 0;
    nxml_sax *sax = init_nxml_sax();
    if (sax == nullptr) {
        if (owned != 0)
            rm_ty(grammar, 0);
        return 0;
    }
    sax->listener = listener;
    // The pointer is written into the caller's record, so two parses running at once with
    // different user data need a listener each. A null listener is allowed: the text is then only
    // checked.
    if (listener != nullptr)
        listener->user = user;
    clear_nxml_engine(engine);
    // The state is passed as the parser's user data and comes back to each action as its first
    // argument, where sax_of casts it.
    const int result = parse_str_ty(sax, text, grammar, get_ty_engine_treg_engine(engine->treg)) == 1 ? 1 : 0;
    // End-document promises an accepted text, so it is sent only on success, and only to a
    // listener whose document was begun.
    if (result == 1 && sax->begin_doc_sent != 0)
        nxml_sax_end_doc(sax);
    free_nxml_sax(sax);
    if (owned != 0)
        rm_ty(grammar, 0);
    return result;
}

int parse_doc_from_file_nxml_sax(const char *path, nxml_sax_listener *listener, nxml_engine *engine, void *user)
{
    if (path == nullptr || engine == nullptr)
        return 0;
    d_string *text = init_d_string(kFileRoom);
    if (text == nullptr)
        return 0;
    // The whole file is held in memory during the parse. The buffer is freed only afterwards,
    // because the parser reads from it directly.
    const int result =
        load_text_nxml(text, path) != 0 ? parse_doc_nxml_sax(get_buff_d_string(text), listener, engine, user) : 0;
    free_d_string(text);
    return result;
}
