// ty_nxml_sax: event-driven XML reading. The XML lexer with a second grammar whose actions
// send events to a listener of caller functions instead of building a tree; the reader
// holds only the attributes of the tag being reported and the declaration's values.
// Texts handed to the listener are the lexer's own, valid only during the call.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct nxml_engine;
struct treg_engine;
struct ty;

using nxml_sax_clear_fn = void (*)(void *user, void *a, void *b, void *c, void *d, void *e);
struct nxml_sax_listener;
using nxml_sax_rm_fn = void (*)(nxml_sax_listener *listener, int32_t owner);
using nxml_sax_begin_doc_fn = void (*)(int standalone, int encoding, void *user, double version);
using nxml_sax_end_doc_fn = void (*)(void *user);
using nxml_sax_begin_elt_fn = void (*)(const char *name, d_strings *attributes, uint32_t nb_attributes,
                                       void *user);
using nxml_sax_end_elt_fn = void (*)(const char *name, void *user);
using nxml_sax_text_fn = void (*)(const char *text, uint32_t length, void *user);

// The caller's functions; an empty slot drops its event. Owned by the caller.
struct nxml_sax_listener {
    void *user;                          // handed to every event
    nxml_sax_clear_fn clearFunc;         // (user, the five arguments of clear_nxml_sax_listener)
    nxml_sax_rm_fn rmFunc;               // (listener, owner)
    nxml_sax_begin_doc_fn beginDocFunc;  // (standalone, encoding number, user, version)
    nxml_sax_end_doc_fn endDocFunc;      // (user)
    nxml_sax_begin_elt_fn beginEltFunc;  // (name, attribute list, number of attributes, user)
    nxml_sax_end_elt_fn endEltFunc;      // (name, user)
    nxml_sax_text_fn charDataFunc;       // (text, length, user), never for an empty text
    nxml_sax_text_fn cDataFunc;          // (text, length, user), never for an empty text
};

// The state of one event parse.
struct nxml_sax {
    double version;                 // 1.0 until the declaration gives one
    int32_t encoding;               // str_to_id_qv_encoding numbering; 85 (UTF-8) by default
    int32_t standalone;             // 1 by default
    d_strings *attributes;          // name at 2i, value at 2i+1
    uint32_t nb_attributes;
    nxml_sax_listener *listener;    // borrowed
    int begin_doc_sent;             // 1 once the begin-document event went out
};

// Listeners. init_ and construct_ give null without memory.
nxml_sax_listener *init_nxml_sax_listener();   // every slot empty
nxml_sax_listener *construct_nxml_sax_listener(nxml_sax_clear_fn clear_fn, nxml_sax_rm_fn rm_fn,
                                               nxml_sax_begin_doc_fn begin_doc, nxml_sax_end_doc_fn end_doc,
                                               nxml_sax_begin_elt_fn begin_elt, nxml_sax_end_elt_fn end_elt,
                                               nxml_sax_text_fn char_data, nxml_sax_text_fn cdata);
void set_clearFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_clear_fn f);
void set_rmFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_rm_fn f);
void set_beginDocFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_begin_doc_fn f);
void set_endDocFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_end_doc_fn f);
void set_beginEltFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_begin_elt_fn f);
void set_endEltFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_end_elt_fn f);
void set_charDataFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_text_fn f);
void set_cDataFunc_nxml_sax_listener(nxml_sax_listener *listener, nxml_sax_text_fn f);
// Calls rmFunc (listener, owner) when set, then frees the record; null passes.
void rm_nxml_sax_listener(nxml_sax_listener *listener, int32_t owner);
void clear_nxml_sax_listener(nxml_sax_listener *listener, void *a, void *b, void *c, void *d, void *e);

// Parsing. 1 when the text is an accepted document, else 0 (events sent before the failure
// stand; no end-document event then). The user data is stored into the listener first.
int parse_doc_nxml_sax(const char *text, nxml_sax_listener *listener, nxml_engine *engine, void *user);
int parse_doc_from_file_nxml_sax(const char *path, nxml_sax_listener *listener, nxml_engine *engine,
                                 void *user);   // 0 when load_text_nxml refuses the file
// The first pair named name: 1 and its value into out, else 0.
int get_attribute_value_nxml_sax(d_strings *attributes, uint32_t nb_attributes, const char *name, d_string *out);

// The event grammar: the tree grammar's text (get_tree_grammar_text_nxml) compiled over the
// repository's lexer, stored there when there is a repository, the event actions bound;
// null when it does not compile or memory ran out.
ty *build_ty_nxml_sax(treg_engine *engine);
// Binds the event actions to a grammar of that text (one read from a file has none bound);
// 1, or 0 when memory ran out (nothing bound).
int set_ty_nxml_sax_callbacks(ty *grammar);

// Parse states.
nxml_sax *init_nxml_sax();             // null without memory
void clear_nxml_sax(nxml_sax *sax);    // back to the initial values
void free_nxml_sax(nxml_sax *sax);
// Sending one event.
void nxml_sax_begin_doc(nxml_sax *sax);
void nxml_sax_end_doc(nxml_sax *sax);
void nxml_sax_begin_elt(nxml_sax *sax, const char *name);
void nxml_sax_end_elt(nxml_sax *sax, const char *name);
void nxml_sax_chardata(nxml_sax *sax, const char *text, uint32_t length);
void nxml_sax_cdata(nxml_sax *sax, const char *text, uint32_t length);
