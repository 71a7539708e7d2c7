// li_repository_load: filling the grammar repository (li_repository), either by building
// its four objects from their texts (the operator lexer and grammar of li_parse_rule, the
// checker's of li_rule_check) or by reading a repository file, whose grammars then have
// their named actions bound again. Like the repository reference itself, none of this is
// guarded: call it before compilation threads start and after they end.
#pragma once

#include <cstdio>

struct li_repository;

// 1 when a current repository exists already (nothing is built) or when the four objects
// were built into a new one, which is current from the start; 0, with no current repository
// and a raised error, when a text does not build.
int create_li_repository();

// Files. load_: opens path, checks the file header, reads; null after "Unable to open %s."
// or "Incorrect file type in %s." or the reader's errors. read_: the object type and
// version ("Incorrect file type", "Unknown version"), the two lexers and two grammars (one
// use each), each grammar over the lexer stored with it, actions bound; a new repository
// (owner and count 0) not made current, or null with everything read released.
li_repository *load_li_repository(const char *path);
li_repository *read_li_repository(FILE *file);

// Loads path and, on success, makes it the current repository and releases the previous
// one. When loading fails the previous repository stays current. The loaded repository, or
// null.
li_repository *set_li_repository(const char *path);
