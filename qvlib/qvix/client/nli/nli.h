// nli: the natural-language command interface. An operator's sentence is parsed with an LR
// grammar whose actions build a command with numeric arguments; a command that comes back
// is turned into a reply sentence. One grammar is built in: a base station ("Parent")
// talking to an unmanned aircraft ("UAV 1") about three locations. An nli is read-only
// once made and shared between threads; each thread parses with its own nli_engine, whose
// pool hands out the commands a plan refers to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct d_string;
struct treg_engine;
struct ty;
struct ty_engine;

constexpr int32_t NLI_TYPE = 82655903;
constexpr int32_t NLI_VERSION = 1;
constexpr int32_t NLI_NO_COMMAND = 100000000;   // a predicate that maps to no command
constexpr int32_t NLI_NB_ARGUMENTS = 8;         // every built-in command has eight

struct nli {
    uint32_t count;   // uses held
    int32_t owner;
    ty *grammar;      // owned, or null
};

struct nli_command {
    uint32_t count;
    int32_t owner;
    int32_t code;
    std::string name;
    int32_t nb_args;
    std::vector<std::string> args;   // decimal texts
};

struct nli_engine {
    uint32_t count;
    int32_t owner;
    ty_engine *grammar_engine;          // owned
    treg_engine *regex_engine;          // owned
    std::vector<nli_command *> pool;    // owned
    std::string in_use;                 // one byte 0 or 1 per pooled command
};

struct nli_plan {
    uint32_t count;
    int32_t owner;
    std::vector<nli_command *> commands;   // the engine's
};

struct nli_user_state {
    uint32_t count;
    int32_t owner;
    int32_t conv;   // 0 idle, 1 operator called, 2 aircraft answered
};

// What the actions of one parse share.
struct nli_parsing_data {
    nli_engine *engine;
    nli_command *command;   // the parse's command, or null
    nli_user_state *state;  // may be null
    int own_engine;         // 1 when the engine was made for this data
};

// The legacy command record: code 100, everything else zero.
struct mit_command {
    int32_t code;
    int32_t nb_args;
    double args[NLI_NB_ARGUMENTS];
};

// Life cycle; constructors give null without memory, rm_ functions pass null.
nli *init_nli();
void rm_nli(nli *n, int32_t owner);
nli_command *init_nli_command();
void rm_nli_command(nli_command *c, int32_t owner);
void clear_nli_command(nli_command *c);   // code 0, no name, no arguments
nli_engine *init_nli_engine();
void rm_nli_engine(nli_engine *e, int32_t owner);
nli_plan *init_nli_plan();
void rm_nli_plan(nli_plan *p, int32_t owner);
nli_user_state *init_nli_user_state();
void rm_nli_user_state(nli_user_state *s, int32_t owner);
int32_t get_conv_on_nli_user_state(const nli_user_state *s);
void set_conv_on_nli_user_state(nli_user_state *s, int32_t conv);
// With flag 1 the data makes its own engine and takes a command from it; null without memory.
nli_parsing_data *init_nli_parsing_data(int flag);
void free_nli_parsing_data(nli_parsing_data *d, int flag);   // flag 1: gives the command back, frees the engine
mit_command *init_mit_command();
void free_mit_command(mit_command *c);

// The command pool: the first free command, emptied and marked in use (a new one when all
// are taken), or null without memory.
nli_command *get_nli_command_nli_engine(nli_engine *e);
void release_nli_command_nli_engine(nli_engine *e, const nli_command *c);
int32_t release_all_commands_nli_engine(nli_engine *e);   // the pool size

// Plans refer to the engine's commands.
void add_command_nli_plan(nli_plan *p, nli_command *c);
void clear_nli_plan(nli_plan *p);
int32_t nb_commands_nli_plan(const nli_plan *p);
// Copies out command index: 1, or 0 when there is none (outputs untouched). Any out may be null.
int get_command_nli_plan(int32_t *code, d_string *name, int32_t *nb_args, std::vector<std::string> *args,
                         int32_t index, const nli_plan *p);

// The built-in example.
struct tlex;
tlex *build_tlex_nli_sample(treg_engine *engine);   // null when it does not compile
ty *build_ty_nli_sample(treg_engine *engine);       // with the example's actions bound
void set_callbacks_ty_nli_sample(ty *grammar);
nli *create_simple_nli(nli_engine *e);

// Parsing: the plan is emptied; 1 with the parse's command added when the sentence parses
// and gives one, else 0 (a conversation sentence changes the user state and gives 0).
int generate_simple_plan_nli(nli_plan *p, const char *sentence, nli_user_state *s, nli_engine *e, const nli *n);
// No predicate maps to a command: the command is emptied and stays so. 1.
int32_t predicate_to_command_nli(const char *predicate);
int map_parse_tree_to_command_nli(nli_command *c, const void *tree);

// The reply to a command (arguments are reals, compared after truncation) into text; the
// conversation state moves for the greeting replies. A call that gives fewer arguments
// than its case reads leaves the text unchanged. 1.
int get_sentence_nli_command(d_string *text, int32_t code, int32_t nb_args, const double *args, int32_t *conv);

// Files: type, version, a grammar flag and the grammar. read_nli raises "Incorrect file
// type." and gives null for another type; another version or a bad grammar gives null.
int write_nli(FILE *file, const nli *n);   // 1, or 0 on a write error
nli *read_nli(FILE *file);
// The file header then the record; load raises "Unable to open %s." or "Incorrect file type in %s.".
nli *load_nli(const char *path);
int save_nli(const char *path, const nli *n);   // 1, or 0 after "Unable to open %s." or a write error
