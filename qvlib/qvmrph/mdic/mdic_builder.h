// mdic_builder: the code compilers (code text file to morpho_dic) and the constructors of a
// plain dictionary over a word automaton. The per-language constructor lives with mdic_o.
#pragma once

#include <cstdint>
#include <cstdio>

struct accentuated_char;
struct at_l13;
struct fso;
struct mdic;
struct morpho_dic;

// The code text file: line 1 the number of codes C, line 2 a size hint, then C code lines.
// Texts longer than the hint grow the tables; fewer lines than C raise the warning "The
// input file has fewer lines than is specified in its header\n" (code 1) and leave the
// missing codes empty; an empty line or one ending with ',' still gives a NUL-closed code.
// A new table, or null when a header line is missing (no message) or memory ran out.
morpho_dic *compile_cod(FILE *in);
morpho_dic *compile_cod_pref_accent(FILE *in, int prefix, int accent);

// Constructors over the word automaton and an open code text file; the lower-case table
// comes from case_table when given, else the default. A new record, or null (nothing taken).
mdic *mk_mdic_from_atl13(at_l13 *a, FILE *codes, const accentuated_char *case_table);
mdic *mk_mdic_from_fso(fso *f, FILE *codes, const accentuated_char *case_table);
// The _new form compiles prefix and accent codes and sets prefix_mode and accent_mode from the
// flags; accent_table stays null until the caller installs one (load_conf_remove_accent_tab).
mdic *mk_mdic_from_fso_new(fso *f, FILE *codes, const accentuated_char *case_table, int prefix, int accent);
// A record without a lower-case table holding the per-language dictionary of path; kind from
// its type word (1 and 5 give 1, 4 gives 4, 6 gives 5, 2 and 3 give 2). Another type word
// raises "unknown type of mdic_o" and leaves kind 0 with the dictionary installed. Null after
// "%s: cannot load the per-language dictionary\n" (code 0).
mdic *build_from_mdic_o_mdic(const char *path);
