// The matcher kinds this library reads back, added in one call that programs and test
// programs make at start-up, before any thread starts.
#pragma once

// Registers the rows and, first, those of the libraries the kinds' readers stand on
// (register_qvltk_kinds and register_qvfs_kinds). 1; a second call changes nothing and gives
// 1; 0 after a registry's error.
int register_matcher_o_kinds();
