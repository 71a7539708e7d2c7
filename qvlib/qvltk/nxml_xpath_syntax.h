// nxml_xpath_syntax: checks XPath-subset expressions without a document, for the rule-file
// compilers that name fields by paths. It reads with the XPath lexer of nxml_xpath.h and a
// grammar of the same shape whose actions check the token values, and collects readable
// messages. Unlike the evaluator, it compares first, last and position with case.
#pragma once

#include <cstdint>

struct d_string;
struct treg_engine;
struct ty;
struct ty_engine;

struct nxml_xpath_syntax {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    ty *grammar;          // a private check grammar (one use held), or null while the XPath
                          // repository's is borrowed
    ty_engine *parser;    // owned
    int32_t nb_errors;    // errors counted since the last clear
    d_string *message;    // every error appends here (capacity 100 at first)
};

// The check grammar over the XPath lexer (get_tlex_nxml_xpath), its actions bound; the
// caller holds one use. Null when it does not compile. The repository builds one for all.
ty *build_ty_nxml_xpath_syntax(treg_engine *engine);

// A checker with its parser. It borrows the XPath repository's check grammar, uncounted, at
// each check while there is a repository (so it may be made and used on any thread); it
// builds a private grammar at once without one, or at the first check past the last
// repository. Null when that grammar does not compile or memory ran out.
nxml_xpath_syntax *init_nxml_xpath_syntax();
// Owner first; below 2 uses everything is released, else the use count drops.
void rm_nxml_xpath_syntax(nxml_xpath_syntax *checker, int32_t owner);
// 1 when the expression parses and no error has been counted since the last clear; else 0.
// Messages and the count accumulate until clear_nxml_xpath_syntax.
int is_valid_nxml_xpath_expr(const char *expression, nxml_xpath_syntax *checker);
// The messages (borrowed) when the checker has counted errors; else null.
const char *get_error_message_nxml_xpath_syntax(const nxml_xpath_syntax *checker);
void clear_nxml_xpath_syntax(nxml_xpath_syntax *checker);   // no messages, count 0
