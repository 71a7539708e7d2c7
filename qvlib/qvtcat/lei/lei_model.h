// lei_model: fact rules made on the fly from automaton models. A model has two bands: band 0
// the labels a lattice transition must carry, or placeholders that a substitution list
// replaces by words; band 1 output labels, of which name "-" digits marks an argument of the
// fact. Expansion turns a model into the four-band form of finite-state fact rules.
//
// Substitution list: entries separated by "|", each a label, "=" and a value of words
// separated by "/" (an empty value drops the transition). A backslash takes the next byte
// as it is, so that values from a user's question cannot add entries or words: write
// entries with append_subst_entry_lei. Lists without backslashes read as they always did.
#pragma once

#include <cstdint>

struct d_string;
struct fso;
struct lei;

constexpr uint32_t LEI_MODEL_MAX_BANDS = 10;   // apply_subst_fso refuses sources of this many bands
constexpr uint32_t LEI_MODEL_ARG_WEIGHT = 100;   // weight of argument labels, with operator ADD_FACTI

// A new four-band automaton (use count 0) over the two-band model: band 0 its band-0 alphabet
// (predicate_name added to it), band 1 a new dictionary alphabet with each name "-" digits
// label rewritten to name "|" digits "|" predicate_name (operator 7, weight 100) and every
// other label as it is (0, 0), bands 2 and 3 new integer alphabets. Null for a model that has
// not two bands, or when memory ran out.
fso *expand_fso_lei_build(fso *model, const char *predicate_name);

// Loads the model at input_path, expands it and saves the result at output_path (fso file,
// header 106, 543). 1, or 0 with nothing written when the model does not load, does not
// expand or the output cannot be written (the loaders' and writers' errors are raised).
int expand_fso_to_lei_fso(const char *output_path, const char *input_path, const char *predicate_name);

// Copies source into the empty target (same number of bands) with band-0 labels found in
// substitutions replaced: the first entry whose label is the whole band-0 label text gives
// the words of a chain of transitions through new states, each carrying the source's other
// labels; an empty value drops the transition. With case_variants, a word beginning with a
// lowercase ASCII letter also gets, on its chain step, its capitalised and its upper-case
// form. Labels are carried over by their text. 1; 0 without copying for a source of
// LEI_MODEL_MAX_BANDS bands or more, a target that has states or another number of bands.
int apply_subst_fso(fso *target, fso *source, const char *substitutions, int case_variants);

// Appends one entry to a substitution list: "|" when the list is not empty, the label, "="
// and the nb_words words (NUL-ended, laid end to end) joined by "/", with "|", "=", "/" and
// backslash escaped in the label and in every word. 1, or 0 when memory ran out.
int append_subst_entry_lei(d_string *list, const char *label, const char *words, uint32_t nb_words);

// The target's rules from the model filled with the substitutions (case variants on) over a
// two-band automaton whose bands share one new dictionary alphabet: build_from_fso_model_lei.
// 1, or 0 with the target unchanged when the model has not two bands or the rules cannot be
// built.
int build_from_model_lei(lei *target, fso *model, const char *substitutions, const char *predicate_description,
                         lei *base);

// The target takes the base engine's concept extractor, a semantic database made from the
// predicate description "name(concept,...)" and finite-state rules compiled from the
// expanded automaton (which the rules hold); the target's old ones are released. 1, or 0 with
// the target unchanged when the base has no concept extractor, the description has no "(",
// or the rules cannot be compiled.
int build_from_fso_model_lei(lei *target, const char *predicate_description, fso *automaton, lei *base);
