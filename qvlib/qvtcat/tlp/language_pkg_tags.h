// What the builders and the readers of a package share: the one use the package takes of
// each part, and the tag numbers they look up in the tagger's tag alphabet (the same four
// tags, only under different names for the adjective).
#pragma once

struct alph_o;
struct language_pkg;

// The alphabet of the tagger's word-dictionary morphology table, or null without a tagger.
alph_o *tag_alphabet_language_pkg(const language_pkg *pkg);
// adj_tag (under the name given), noun_tag, npl_tag and pn_tag; a name the alphabet lacks
// gives LANGUAGE_PKG_NO_TAG.
void set_tag_numbers_language_pkg(language_pkg *pkg, const char *adj);

// The package's use of a shared part (null stays null); the part.
template <class T>
T *hold_language_pkg_part(T *object)
{
    if (object != nullptr)
        object->count++;
    return object;
}
