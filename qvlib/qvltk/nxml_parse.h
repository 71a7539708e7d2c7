// nxml_parse: the XML reader's lexer and tree grammar, compiled from their texts, the
// actions that build an nxml_doc, and the process-wide repository that keeps the lexer,
// the tree grammar and the event grammar (ty_nxml_sax.h) so they are built once.
// The repository takes no lock: create it before worker threads parse, delete it after.
#pragma once

#include <cstdint>

struct d_string;
struct nxml_doc;
struct nxml_engine;
struct tlex;
struct treg_engine;
struct ty;

// Process-wide store of the compiled reader.
struct nxml_repository {
    uint32_t count;       // use count
    int32_t owner;
    tlex *lexer;          // one use held each, or null until built
    ty *tree_grammar;
    ty *sax_grammar;
};

// The text the tree grammar and the event grammar (ty_nxml_sax.h) are both compiled from;
// each binds its own functions to the action names.
const char *get_tree_grammar_text_nxml();

// Parsing. 1 when the text (NUL-terminated) is an accepted document, else 0; the document
// holds what was built, the engine the error (get_parse_error_message_nxml).
int parse_doc_nxml(nxml_doc *doc, const char *text, nxml_engine *engine);
// The file's whole text parsed; 0 when load_text_nxml refuses it.
int parse_doc_from_file_nxml(nxml_doc *doc, const char *path, nxml_engine *engine);
// A file's whole text for either reader: 1 and the text in out, or 0 when the file does
// not open, is empty, or holds a NUL byte (the text would end there, the rest unread).
int load_text_nxml(d_string *out, const char *path);

// Repository. create_ builds it on the first call and counts every call (1); delete_ gives
// 0 when the count is 0, else lowers it and at 0 releases the repository (1).
int create_nxml_repository();
int delete_nxml_repository();
nxml_repository *get_nxml_repository();   // or null
nxml_repository *init_nxml_repository();  // empty record, or null without memory
void rm_nxml_repository(nxml_repository *repository, int32_t owner);

// Builders. build_tlex_nxml compiles the lexer text; build_ty_nxml the tree grammar over
// the repository's lexer (stored there when missing, a private one without repository),
// stores it in the repository when there is one and binds the 23 actions. Null on failure.
tlex *build_tlex_nxml(treg_engine *engine);
ty *build_ty_nxml(treg_engine *engine);
// The repository's lexer with one use taken for the caller (built and stored there when
// missing), or a private one when there is no repository; null when it does not compile.
tlex *get_lexer_nxml_repository(treg_engine *engine);
// A grammar text compiled over that lexer with the caller's use and its actions bound by
// bind, then kept in the repository's member (when there is a repository) in place of the
// one there. Null on failure (the reason stays in the engine's parser); a grammar whose
// actions could not be bound is released.
ty *build_grammar_nxml(const char *text, int (*bind)(ty *), ty *nxml_repository::*member, treg_engine *engine);
// The grammar a parse runs: the repository's, borrowed (*owned 0), or, when it is missing,
// a new one from the builder with the caller's use (*owned 1: release it after the parse).
ty *get_grammar_nxml_repository(ty *nxml_repository::*member, ty *(*build)(treg_engine *), treg_engine *engine,
                                int *owned);
// Binds the tree grammar's action names (a grammar read from a file has none bound); 1, or
// 0 when memory ran out (nothing bound).
int set_ty_nxml_callbacks(ty *grammar);
