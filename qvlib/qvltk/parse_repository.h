// parse_repository: the process-wide store of the three languages every other lexer and
// grammar is built from: regular expressions, lexer specifications and grammar texts, each
// as a lexer and a grammar over it. A creation count keeps it alive; the count is taken under
// a lock, so threads may create and delete it around their compilations, but parsing with it
// takes no lock: a thread parses only while it, or someone for it, holds a creation. Once
// built it is read by any number of threads, each with its own engines.
#pragma once

#include <cstdint>
#include <cstdio>

struct tlex;
struct ty;
struct d_string;

// File type of a repository record and of its file header.
constexpr int32_t PARSE_REPOSITORY_TYPE = 238093;

struct parse_repository {
    uint32_t count;       // use count
    int32_t owner;
    tlex *tlex_regex;     // regular-expression lexer and grammar (counted)
    ty *ty_regex;
    tlex *tlex_tlex;      // lexer-specification lexer and grammar (counted)
    ty *ty_tlex;
    tlex *tlex_ty;        // grammar-text lexer and grammar (counted)
    ty *ty_ty;
    d_string *message;    // a message text; stops from actions are per thread in the parser
};

// The current repository. The first creation builds it (the languages bootstrap in order:
// each step parses with what the earlier ones stored); every creation adds one to the count
// and answers 1. A deletion answers 0 when the count is 0, else subtracts one and, at the
// last, releases the repository. Both take the repository's lock; a creation that builds
// holds it while the languages are built.
int create_parse_repository();
int delete_parse_repository();
parse_repository *get_parse_repository();   // null when none is current

parse_repository *init_parse_repository();  // empty, with its message text
// Releases the six objects and the message when owner matches and the use count is below
// 2; otherwise lowers the use count. Null does nothing.
void rm_parse_repository(parse_repository *repository, int32_t owner);

// File header (version 1, type 238093) and the current repository; none current raises
// "Nonexistent tlog repository\n" and answers 0 with nothing written. 1 on success. The
// caller releases the stream's file cookies (p_fclose) once it is done with the stream.
int write_rep_parse_repository(FILE *file);
// The record: 238093, 1, then each lexer and its grammar in language order. 1 or 0.
int write_parse_repository(FILE *file, parse_repository *repository);
// A new repository (not made current) with every grammar's actions bound again, or null
// after a raised error; what was read is released then.
parse_repository *read_parse_repository(FILE *file);
// Opens path, requires a file header of type 238093, reads; null after
// "%s: cannot open file\n" or "%s: incorrect file type (%u)\n".
parse_repository *load_parse_repository(const char *path);
// Drops the current repository and its count, loads the file and makes it current with a
// count of 1. Null when loading failed: then none is current and the count stays 0.
parse_repository *set_parse_repository(const char *path);
