// np_expressions: noun phrases found by regular expressions over the tags of a tagged text,
// the second half of the phrase extraction of the ar, fa, kr and thai dictionary taggers.
// The results are written as one tag string (a blank before each token, "/" between the
// morphemes of one token, a blank at the end); each longest match of the expressions from
// blank to blank that does not overlap the phrase accepted before it becomes a phrase.
#pragma once

#include <cstdint>
#include <string>

struct dtagger_result;
struct fso;

// Adds the phrases that np_grammar (the union of the expressions, or null for none) finds
// over the results of result, and gives the result's number of phrases. A phrase's text is
// the tagged text from the first byte of its first result through the last byte of its last,
// its roots are its results' roots joined by "#". Results that share exactly one of start
// and end with the token before them stop the extraction after the warning "mismatch start
// end position"; a match that covers no result is skipped after the warning "np match postion
// mismatch"; matches that begin or end inside a tag are skipped.
uint32_t extract_np_expressions(dtagger_result *result, fso *np_grammar);

// The noun-phrase grammar of an expressions file: one regular expression per non-empty line,
// united, minimised and pruned after every hundred-and-first expression, in the direct-access
// form. Parentheses group without capturing, so " N( V)? " matches " N " and " N V ".
// A file without expressions gives an automaton that matches nothing. Null after "Unable to
// open the noun-phrase expressions %s" or "regex error: %s" (code 0; nothing kept), or when
// any allocation of the build was refused. The caller releases it with rm_fsobject.
fso *build_np_grammar(const char *path);

// The expression with every plain "(" made non-capturing ("(?:"); escaped bytes and bracket
// classes are kept as they are.
void noncapturing_groups_np(std::string &out, const char *expression);
