// pli_repository: the rule-script language as the grammar toolkit compiles it: one lexer,
// the statement grammar over it (its actions build code while parsing) and the same
// grammar with no actions, which only tells whether a text is a complete statement. The
// three live in one process-wide repository, which can be written to a file and read back
// so that start-up need not compile them. Once built the repository is read-only and
// shared by every thread; each thread parses with its own ty_engine.
#pragma once

#include <cstdint>
#include <cstdio>

struct tlex;
struct ty;
struct treg_engine;

constexpr int32_t PLI_REPOSITORY_TYPE = 92837483;   // record type and file type
constexpr int32_t PLI_REPOSITORY_VERSION = 1;

struct pli_repository {
    int32_t count;    // use count
    int32_t owner;    // owner tag
    tlex *lexer;      // one use held
    ty *statement;    // statement grammar, actions bound; one use held
    ty *parsable;     // the same grammar without actions; one use held
};

// The language's texts, for tools that show or recompile them.
const char *get_lexer_text_pli();
const char *get_grammar_text_pli();

// Compilation. The engine compiles the lexer's expressions and lends its parser.
tlex *build_tlex_pli(treg_engine *engine);
// Over the current repository's lexer (built and stored there when the repository has
// none), or over a lexer of its own without a repository; null when it does not compile.
ty *build_ty_pli_statement(treg_engine *engine);
ty *build_parsable_ty_pli_statement(treg_engine *engine);
// Binds the statement grammar's action names again (a grammar read from a file has none).
void set_ty_pli_statement_callbacks(ty *grammar);
void set_parsable_ty_pli_statement_callbacks(ty *grammar);   // binds nothing

// Life cycle.
pli_repository *init_pli_repository();                      // empty; null without memory
void rm_pli_repository(pli_repository *repository, int32_t owner);   // owner first; releases at a count below 2
// 1: builds and installs the process-wide repository unless one is installed already
// (0 only when building failed).
int create_pli_repository();
int delete_pli_repository();   // 1, or 0 when none is installed
pli_repository *get_pli_repository();
ty *get_statement_ty_pli_repository();   // borrowed; null without a repository
ty *get_parsable_ty_pli_repository();

// Files. Record: 92837483, 1, the lexer (write_tlex), the statement grammar and the
// parsable grammar (write_ty). Action bindings are not stored.
int write_pli_repository(FILE *file, const pli_repository *repository);   // 1, or 0 on a write error
// The file header (1, 92837483) and the installed repository; without one
// "Non existant pli repository" is raised and nothing is written. 1 or 0.
int write_rep_pli_repository(FILE *file);
// A new repository (not installed) with the statement actions bound, or null after
// "Incorrect file type", "Unknown version" or the toolkit readers' errors.
pli_repository *read_pli_repository(FILE *file);
// The file header then the record; null after "Unable to open %s." or
// "Incorrect file type in %s.".
pli_repository *load_pli_repository(const char *path);
// Replaces the installed repository by the file's; after a failed load none is installed.
pli_repository *set_pli_repository(const char *path);
