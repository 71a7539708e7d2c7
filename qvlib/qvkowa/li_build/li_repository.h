// li_repository: the two lexers and two LR grammars that compiling rule texts needs (the
// operator grammar whose actions build triggers, and the checker's), kept in one
// process-wide repository so they are built once, and its file. The reference is not
// guarded: install and delete it before compilation threads start and after they end;
// compilations only read it. Building and reading the objects belong to the rule grammars.
#pragma once

#include <cstdint>
#include <cstdio>

struct tlex;
struct ty;

constexpr int32_t LI_REPOSITORY_TYPE = 2394839;   // file type and object type
constexpr int32_t LI_REPOSITORY_VERSION = 1;

struct li_repository {
    uint32_t owner;      // owner tag, 0 at creation
    uint32_t count;      // use count, 0 at creation
    tlex *lexer;         // lexer of rule texts; one use held, or null
    tlex *check_lexer;   // lexer of the rule checker; one use held, or null
    ty *grammar;         // operator grammar; one use held, or null
    ty *check_grammar;   // checker grammar; one use held, or null
};

// Life cycle. init_ gives an empty record (null members), or null without memory. rm_ does
// nothing unless owner matches; below a count of 2 it releases every member present and
// the record, else lowers the count. Null passes.
li_repository *init_li_repository();
void rm_li_repository(li_repository *repository, uint32_t owner);

// The process-wide reference. install_ makes repository current and gives the previous
// one, which it does not release. delete_ releases the current one with owner 0 and
// clears the reference: 1, or 0 when there is none.
li_repository *install_li_repository(li_repository *repository);
int delete_li_repository();
li_repository *get_li_repository();              // borrowed, or null
ty *get_ty_rule_li_repository();                 // the current operator grammar, or null
ty *get_parsable_ty_rule_li_repository();        // the current checker grammar, or null

// Files. write_li_repository: the object type 2394839, version 1, then the two lexers and
// the two grammars in member order; 1, or 0 on a write error or when a member is missing
// (nothing is written then). write_rep_: the file header (version 1, type 2394839) and the
// current repository; without one "Non existant li repository" is raised and nothing is
// written. 1 or 0.
int write_li_repository(FILE *file, const li_repository *repository);
int write_rep_li_repository(FILE *file);
