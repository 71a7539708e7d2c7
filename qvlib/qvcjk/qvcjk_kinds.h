// The kinds this library adds to the registries of other shells (the tokenizer kind over a
// dictionary tagger, the segmenters its files name), in one call that programs and test
// programs make at start-up, before any thread starts.
#pragma once

// Registers this library's rows and, first, those of the libraries it stands on
// (register_qvmrph_kinds, register_qvltk_kinds, register_qvcl_kinds). 1; a second call
// changes nothing and gives 1; 0 after a registry's error.
int register_qvcjk_kinds();
