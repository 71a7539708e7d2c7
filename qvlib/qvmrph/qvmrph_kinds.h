// The per-language dictionary kinds this library adds to the registry of mdic_o, in one call
// that programs and test programs make at start-up, before any thread starts.
#pragma once

// Registers this library's rows and, first, those of the libraries it stands on
// (register_qvfs_kinds: the automata a kind carries). 1; a second call changes nothing and
// gives 1; 0 after a registry's error.
int register_qvmrph_kinds();
