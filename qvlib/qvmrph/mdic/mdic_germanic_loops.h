// mdic_germanic_loops: loop automata of a German compound dictionary. Entries mark their
// factor boundaries with two letters: "#" after a factor that another may follow (haus#)
// and "!" before a factor that may follow another (!tür, !tür# in the middle); words that
// stand alone carry neither. The loop target is the state the initial state reaches by
// "!"; a loop automaton sends the end of a left factor back there, so one walk reads a
// whole compound.
//
// Every operation reads the source only (one of its transition iterators, given back),
// finds "#" and "!" through the alphabet of band 0 and returns a new editable automaton of
// the source's kind and alphabets (init_fso_from_fso_model, alphabets shared) that the
// caller owns, or null when memory ran out or the source offers no iterator. A source
// whose alphabet has no "#" (or no "!") simply has no such transitions. When the initial
// state has no "!" transition there is no loop target: the "#" transitions that would
// lead there are dropped, never pointed at a state that does not exist.
#pragma once

struct fso;

// Same states (numbers and types) and transitions, band 0 labels only; "#" leads to the
// loop target, "!" transitions stay (factors written with "!" remain readable from the
// start). A source without "#" comes back as a copy. Props: tree and acyclicity unknown,
// determinism and band 0's subsequentiality the source's determinism.
fso *make_simplified_german_loops_fso(fso *source);

// The same for a multi-band source (a transducer): the labels of every band are copied,
// "#" (on band 0) leads to the loop target and "!" transitions are left out. Props:
// determinism, tree and acyclicity unknown.
fso *make_simplified_german_loops_fso_trans(fso *source);

// A loop automaton that reads compounds without boundary letters: "#" and "!" transitions
// are left out, and every transition into a state that had a "#" is doubled by one to the
// loop target, right after it. All bands copied. Props: determinism, tree, acyclicity and
// band 0's subsequentiality unknown.
fso *make_full_german_loops_fso(fso *source);

// Band 0 labels, states renumbered, "#" loops, and "@" elision paths for a consonant that
// ends the left factor and starts the right one written once before a vowel (schiff@ahrt
// reads schiffahrt). Props: determinism, tree and acyclicity unknown.
fso *make_german_loops_fso(fso *source);
