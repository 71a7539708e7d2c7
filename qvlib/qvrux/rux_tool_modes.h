// The run modes of _rux_mox that build or inspect the resources an index uses: wildcard
// expanders (-build_wildcard_expander, -match_wildcard_expander, -union_wildcard_expander),
// the concept-type table (-build_concept_types) and word-table listings
// (-list_words_in_alph). Each gives the exit status: 0 when its work was done, 1 after one
// "Error:  " message (a missing option, a file that cannot be read or written). Written
// files replace their target only once complete.
#pragma once

struct at_val;
struct rux_io;

// The expander of the word list -in, written to -out.
int run_build_wildcard_expander_mode_rux(const at_val *options);
// For every line of io->in, its expansions in the expander the option names, on io->out:
// "Number of expansions: n" then "i: word" lines.
int run_match_wildcard_expander_mode_rux(const at_val *options, const rux_io *io);
// The union of the two expanders of -union_wildcard_expander, written to -out.
int run_union_wildcard_expander_mode_rux(const at_val *options);
// The concept-type table of the file the option names over the word table -alph, in binary
// on io->out.
int run_build_concept_types_mode_rux(const at_val *options, const rux_io *io);
// The words of the word table -alph in id order from 0, one a line, on io->out.
int run_list_words_in_alph_mode_rux(const at_val *options, const rux_io *io);
