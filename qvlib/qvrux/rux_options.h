// The option map of _rux_mox: the command line, once the option checker has accepted it,
// recorded by option name. Flags hold "-", a repeated option keeps its last value.
#pragma once

struct at_val;

// Fills options from argv[1..argc-1]. 1 when the whole command line was read, 0 when an
// option lacks a value it needs (what was recorded so far stays) or memory ran out. Words
// that name no option are skipped.
int parse_rux_args(at_val *options, int argc, char **argv);
