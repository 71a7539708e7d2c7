// The kinds this library adds to the shells' registries, in one call that programs, test
// programs and the engine make at start-up, before any thread starts.
#pragma once

// Registers the alphabet kinds of hash_alph.h (hash_string, static_hash_string, hash_alph).
// 1; a second call changes nothing and gives 1; 0 after a registry's error (another library
// took one of the tags first).
int register_zade_kinds();
