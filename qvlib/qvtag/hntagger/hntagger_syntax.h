// hntagger_syntax: the syntax classes of the rule-based tagger, a table from a symbol to the
// list of class symbols that the pattern tagger and the text-analysis pattern matcher ask for
// each tag. The tagger itself never reads it. Kept in the tagger record (syntax_index,
// syntax_lists), read-only once set.
#pragma once

struct dl_tab;
struct hntagger;

// Reads a syntax file (per non-empty line a name, blanks, then items separated by "/") into
// the tagger, replacing the classes it had; "##", "WORD" and "CAN" and every name and item
// are added to the tag alphabet. 1, or 0 after "Unable to open %s." (code 0; the tagger is
// left with empty tables), without dictionary or when memory ran out.
int set_syntax_hntagger(hntagger *tagger, const char *path);
// Gives back the tagger's syntax tables.
void clear_syntax_hntagger(hntagger *tagger);
// Writes into list the class codes of the named symbol (an empty name is looked up as
// "inc"), ended by QV_END_OF_LIST; a symbol the alphabet does not know gets "##", "WORD",
// "CAN" when the tagger has syntax tables; otherwise the list is empty (QV_END_OF_LIST
// alone). The number of codes.
int get_pps_syntax_hntagger(dl_tab *list, const char *name, const hntagger *tagger);
