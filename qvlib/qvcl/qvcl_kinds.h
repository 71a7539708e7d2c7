// The tokenizer kinds of this library (the phrase matcher over a tokenizer), added to the
// registry of tokenizer_o in one start-up call that programs, test programs and the engine
// make before any thread starts.
#pragma once

// Registers this library's rows and, first, those of the libraries it stands on
// (register_qvltk_kinds). 1; a second call changes nothing and gives 1; 0 after a
// registry's error.
int register_qvcl_kinds();
