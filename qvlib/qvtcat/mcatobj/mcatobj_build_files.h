// The side files of a categoriser build, read into the categoriser once its categories are
// known: the weights file (global bias and cut-off, then per-category bias, relevancy
// factor, cut-off and suppression), the macro file (extra macro names with the rule numbers
// they stand for) and the metadata files (a text per category for a named field). Each
// reader is given the category-name hash of the build; none of them raises an error for a
// missing file.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct hash_string;
struct mcatobj;

// Weights from the open stream into obj, whose nb_rules is set: has_weights 1, bias and
// relevancy tables with nb_rules + 10 entries (factor 1.0), cut-offs when a line gives them,
// suppression values by rule number. A category line with fewer than two numbers is warned
// about (qv_diag) and takes every default. 1, or 0 when memory ran out (obj's weights are
// left empty then).
int read_weights_mcatobj(FILE *file, mcatobj *obj, const hash_string *category_names);
// The same from path: has_weights 0 when the file does not open (1 then too).
int load_weights_mcatobj(const char *path, mcatobj *obj, const hash_string *category_names);

// Lines "name<TAB>number" of the open stream into macros (name -> number); lines without a
// tab, or with a number of 100000000 or more, are passed over. 1, or 0 when memory ran out.
int read_macro_file_mcatobj(FILE *file, hash_string *macros);

// The metadata field of obj a metadata name selects ("Description" ... "RuleStatus"); null
// for any other name.
struct static_d_strings **get_metadata_field_mcatobj(mcatobj *obj, const char *name);
// Lines "category:value" of the open stream into the field name selects, by rule number;
// the field is set only when a line names a known category (a table it held before is
// released). Names without a field are read and stored nowhere. 1, or 0 when memory ran out.
int read_metadata_mcatobj(FILE *file, const char *name, mcatobj *obj, const hash_string *category_names);
// Every entry of the parallel lists (count of them, both lists given) whose name is neither
// "Thesaurus" nor "Query" and whose file opens. 1, or 0 when memory ran out.
int load_metadata_mcatobj(mcatobj *obj, const d_strings *paths, const d_strings *names, int count,
                          const hash_string *category_names);
