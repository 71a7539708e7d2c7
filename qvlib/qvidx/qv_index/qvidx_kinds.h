// The kinds this library adds to the shells' registries, in one call that programs, test
// programs and the engine make at start-up, before any thread starts.
#pragma once

// Registers the word table with a number offset (alphabet kind ALPH_LEGACY_INDEX) and, first,
// the kinds of the libraries below (register_qvfs_kinds). 1; a second call changes nothing
// and gives 1; 0 after a registry's error.
int register_qvidx_kinds();
