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
// comes from case when given, else the default. A new record, or null (nothing taken).
mdic *mk_mdic_from_atl13(at_l13 *a, FILE *codes, const accentuated_char *case_table);
mdic *mk_mdic_from_fso(fso *f, FILE *codes, const accentuated_char *case_table);
mdic *mk_mdic_from_fso_new(fso *f, FILE *codes, const accentuated_char *case_table, int prefix, int accent);
