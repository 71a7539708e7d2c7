// speller_shell: a line shell over the ts_speller interface, so that a stored speller can be
// opened and words, buffers and a change dictionary tried by hand or from a script. Nothing
// else in the system calls it; the speller_shell program runs it over its standard streams.
#pragma once

#include <cstdio>

// Reads commands from in, one a line, until it ends. Replies go to out, except the count of
// a buffer check and the change-dictionary look-ups, which go to console (the program gives
// its standard output). unused is not read. The handle it opened is freed at the end.
void shell_corvaspeller(FILE *out, FILE *in, int unused, FILE *console);
