// The kinds this library adds to the shells' registries, in one call that programs, test
// programs and the engine make at start-up, before any thread starts.
#pragma once

// Registers the alphabet kind of the index word table (rux_alph.h) and the index source
// kinds (rux_source.h). 1; a second call changes nothing and gives 1; 0 after a registry's
// error (another library took the tag first).
int register_qvix_kinds();
// Registers every index source kind alone, the mapped file set's and the live builder's.
// 1, also when they are there; 0 after the registry's error.
int register_qvix_source_kinds();
