// ty: a grammar of the toolkit, LR(1) tables (ty_lri.h) over the tokens of a lexer with one
// named action per rule, and the parser that runs it. parse_str_ty reads a text with the
// lexer, runs the tables and calls the rule's bound function at every reduction. Tables
// and lexers are shared read-only between threads; each thread parses with its own
// ty_engine. An action stops the parse in progress of its own thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvltk/ty_lri.h"

struct d_string;
struct d_strings;
struct tlex_engine;
struct tlex_token;
struct ty_stack;

constexpr int32_t TY_TYPE = 5297464;   // file type of a grammar
constexpr int32_t TY_VERSION = 1;

// Error status of an engine after a parse.
constexpr uint32_t TY_PARSE_OK = 0;
constexpr uint32_t TY_PARSE_LEXICAL = 1;
constexpr uint32_t TY_PARSE_GRAMMAR = 2;   // also a stop requested by an action

struct ty {
    uint32_t count;    // uses held
    int32_t owner;     // owner tag
    ty_lri *tables;    // one use held, or null
};

// Per-thread parse state, never shared.
struct ty_engine {
    uint32_t count;             // uses held
    int32_t owner;              // owner tag
    tlex_engine *lexer_engine;  // owned
    ty_stack *stack;            // owned
    void **values;              // the array handed to actions
    uint32_t values_room;
    void *idata;                // instance data of the grammar's start function; not freed here
    d_string *error_text;
    uint32_t status;            // TY_PARSE_
    tlex_token *token;          // the reader's cursor, reused from parse to parse
};

// Life cycle. Constructors give null without memory.
ty *init_ty();                                  // no tables
void rm_ty(ty *grammar, int32_t owner);         // owner first; at the last use the tables are released
ty_engine *init_ty_engine();
void rm_ty_engine(ty_engine *engine, int32_t owner);
// Once the values of the last parse are no longer read: the stack emptied (trim_ty_stack)
// and the reader's token and the error text back to their first size when a long text made
// them pass TY_STACK_KEEP_TEXT bytes, so a worker does not keep its longest request's room.
// 1 when anything was given back.
int trim_ty_engine(ty_engine *engine);

// Parsing. 1 when the text is accepted, 0 otherwise (also for a grammar without tables);
// the engine then holds the status and the error text.
int parse_str_ty(void *user, const char *text, ty *grammar, ty_engine *engine);
int parse_str_ty_lri(void *user, const char *text, ty_lri *tables, ty_engine *engine);
uint32_t get_parse_error_tp_ty(const ty_engine *engine);             // TY_PARSE_
const char *get_str_at_parse_error_point_ty(const ty_engine *engine);   // borrowed
// Writes "Lexer parse error.  Showing string from parse error point:\n\n%s" (status 1) or
// "Grammar parse error:\n\n%s" (status 2) with the error text; 1, or 0 for any other status
// (nothing written).
int get_parse_error_message_ty(d_string *message, const ty_engine *engine);
// Called by an action: the parse in progress on this thread stops with status 2 and the
// text as error text, once the action returns.
void set_parse_error_from_callback(const char *text);
// The engine's instance data: made by the grammar's start function on the first call,
// passed through its reset function on later ones. Null when the grammar has no start function.
void *get_idata_ty_engine(ty_engine *engine, ty_lri *tables);

// Binding. Each rule with an action name takes the function of the first equal name among
// the count names; "Unable to bind function: \"%s\"\n" for a rule whose name is not given,
// then "Could not bind function: \"%s\"\n" for each name no rule used (code 0). Nothing for
// a grammar without tables.
void bind_callbacks_ty(ty *grammar, uint32_t count, d_strings *names, ty_action *functions);
// Stores the pair at index of the two lists (the names grow; functions must have room).
void bb_loc_clbk(d_strings *names, ty_action *functions, uint32_t index, const char *name, ty_action function);
// 1, or 0 after "Unable to assign the acceptance callback to ty." (no tables, code 0).
int set_accept_callback_ty(ty *grammar, ty_action function);

// Files. A grammar: 5297464, 1, then the tables (write_ty_lri) when it has some.
int write_ty(FILE *file, const ty *grammar);   // 1, or 0 on a write error
// A new grammar, or null after "Incorrect file type\n", "Unknown version\n" or the tables'
// errors (code 0). A record without tables reads as a grammar without tables.
ty *read_ty(FILE *file);
// The file header (106, 5297464) then the record; null after "Unable to open %s.\n" or
// "Incorrect file type in %s.\n" (code 0) or the reader's errors.
ty *load_ty(const char *path);
int save_ty(const char *path, const ty *grammar);   // 1, or 0 after "Unable to open %s.\n" or a write error
