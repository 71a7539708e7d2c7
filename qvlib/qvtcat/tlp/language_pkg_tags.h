// Tag numbers of a package with a tagger: the builders and the readers look the same four
// tags up in the tagger's tag alphabet, only under different names for the adjective.
#pragma once

struct alph_o;
struct language_pkg;

// The alphabet of the tagger's word-dictionary morphology table, or null without a tagger.
alph_o *tag_alphabet_language_pkg(const language_pkg *pkg);
// adj_tag, noun_tag, npl_tag and pn_tag from the names given (npl may be null: npl_tag then
// stays 0); a name the alphabet lacks gives LANGUAGE_PKG_NO_TAG.
void set_tag_numbers_language_pkg(language_pkg *pkg, const char *adj, const char *npl);
