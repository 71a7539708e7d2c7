// tlog_repository: the logic language as the grammar toolkit compiles it: its lexer, the
// program grammar (built and stored, never used to parse) and the statement grammar with
// its actions bound. One process-wide repository, created or loaded before threads parse
// with it; read-only afterwards.
#pragma once

#include <cstdint>
#include <cstdio>

struct tlex;
struct ty;
struct treg_engine;

constexpr int32_t TLOG_REPOSITORY_TYPE = 998238;   // record type and file type
constexpr int32_t TLOG_REPOSITORY_VERSION = 1;

struct tlog_repository {
    int32_t count;    // use count
    int32_t owner;    // owner tag
    tlex *lexer;      // one use held
    ty *program;      // program grammar; one use held, or null when it does not compile
    ty *statement;    // statement grammar, actions bound; one use held
};

// The language's texts.
const char *get_lexer_text_tlog();
const char *get_program_grammar_text_tlog();
const char *get_statement_grammar_text_tlog();

// Builders: new objects, null when they do not compile. The grammars are built over the
// current repository's lexer when there is one, else over a lexer of their own.
tlex *build_tlex_tlog(treg_engine *engine);
ty *build_ty_tlog(treg_engine *engine);
ty *build_ty_tlog_statement(treg_engine *engine);   // actions bound
void set_ty_tlog_statement_callbacks(ty *grammar);  // binds the seven action names

// Life cycle.
tlog_repository *init_tlog_repository();   // empty; null without memory
void rm_tlog_repository(tlog_repository *repository, int32_t owner);
// 1: builds the process-wide repository unless there is one (0 only when building failed).
int create_tlog_repository();
int delete_tlog_repository();              // 1, or 0 when there is none
tlog_repository *get_tlog_repository();    // borrowed, or null
ty *get_statement_ty_tlog_repository();    // borrowed, or null without a repository

// Files. Record: 998238, 1, the lexer (write_tlex), the program grammar and the statement
// grammar (write_ty).
int write_tlog_repository(FILE *file, const tlog_repository *repository);   // 1, or 0
// The file header (1, 998238) and the process-wide repository; without one "Non existant
// tlog repository" is raised and nothing is written. 1 or 0.
int write_rep_tlog_repository(FILE *file);
// A new repository (not made current), statement actions bound; null after "Incorrect file
// type", "Unknown version" or the toolkit readers' errors.
tlog_repository *read_tlog_repository(FILE *file);
// The file header then the record; null when the file does not open or names another type.
tlog_repository *load_tlog_repository(const char *path);
// Replaces the process-wide repository by the file's; after a failed load there is none.
tlog_repository *set_tlog_repository(const char *path);
