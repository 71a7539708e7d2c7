// The tokenizer kinds of this library (the automaton kind, and the grammar and language
// kinds beside it), added to the registry of tokenizer_o in one start-up call made before
// any thread starts.
#pragma once

// Registers this library's rows and, first, those below it (register_qvtkzo_kinds). 1; a
// second call changes nothing and gives 1; 0 after a registry's error.
int register_qvltk_kinds();
