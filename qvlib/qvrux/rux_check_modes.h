// The index-check run modes of _rux_mox: -check, -check_sorted and -check_inclusive, run
// from the option map. -check -builder_prefix P.aux checks the auxiliary part a builder
// server keeps beside index P over P's word table (P.salph), as query servers load it.
#pragma once

struct at_val;

// 1 when the options name one of the check modes, 0 otherwise.
int is_check_mode_rux(const at_val *options);
// Runs the check mode the options name: its output and its errors through the diagnostics
// sink (standard output and error by default). The exit status: 0 when the check ran, 1 when an option is missing or the index
// does not load.
int run_check_mode_rux(const at_val *options);
