// The tokenizer kinds of this library (the automaton, grammar and language kinds) and its
// automaton kind (the pushdown transducer), added to the registries of tokenizer_o and fso
// in one start-up call that programs, test programs and the engine make before any thread
// starts.
#pragma once

// Registers this library's rows and, first, those of the libraries it stands on
// (register_qvtkzo_kinds). 1; a second call changes nothing and gives 1; 0 after a
// registry's error.
int register_qvltk_kinds();
