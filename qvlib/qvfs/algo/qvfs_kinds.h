// The kinds this library adds to the shells' registries (finite-state representations,
// alphabet kinds), in one call that programs, test programs and the engine make at
// start-up, before any thread starts.
#pragma once

// Registers this library's rows and, first, those of the libraries it stands on
// (register_qvzp_kinds). 1; a second call changes nothing and gives 1; 0 after a
// registry's error.
int register_qvfs_kinds();
