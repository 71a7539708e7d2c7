// The kinds this library adds to the shells' registries, in one call that programs, test
// programs and the engine make at start-up, before any thread starts.
#pragma once

// Registers the code_o kinds (delta, gamma, alpha0, alpha_n, hf_ascii) and, first, the kinds
// of the libraries this one stands on (register_zade_kinds). 1; a second call changes
// nothing and gives 1; 0 after a registry's error (another library took one of the tags).
int register_qvzp_kinds();
