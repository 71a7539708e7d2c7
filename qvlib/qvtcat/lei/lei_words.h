// lei_words: the word layer of a sentence's lattice. Each word becomes an item; its roots
// ("r_" root) and tags (":" tag) become further items over the same span, tied to the word
// by relations and reachable through a chain "#wp", word, tag that rules match. Two
// producers: morpho_lei (every analysis a morphological dictionary gives) and tagging_lei
// (one root and tag per word from a tagger). Both first give the lattice the engine's
// letters (sync_tei_lei). Everything written belongs to the scratch engine and its lattice;
// the engine is only read.
#pragma once

#include <cstdint>

struct lei;
struct lei_engine;
struct tei;

// The lattice gets the engine's letters. A plain engine alphabet: a working copy held by
// the scratch morphology engine (set_alph_tei). An engine set's alphabet set: the lattice
// gets an alphabet set of its own whose primary is the engine's and whose secondary takes
// this thread's new strings. In both cases band 1 of the lattice automaton gets an integer
// alphabet when it has none. 1; 0 when the engine has no alphabet and the lattice none, or
// after "Incorrect Mixture of alphabets" (an engine set over a lattice whose alphabet is not
// an alphabet set): the lattice alphabet is then left as it was, and callers add no words.
int sync_tei_lei(tei *lattice, const lei *engine, lei_engine *scratch);

// Tokenizes the current string with the engine's own tokenizer (member 0's for an engine
// set) and adds, for each word its own dictionary analyses as one analysis text, the root
// and tag items, their relations and the word's chain. A word without analysis keeps only
// its word item. 1; 0 with nothing added after a failed sync_tei_lei, or for an engine
// lacking its own tokenizer or dictionary (an empty word layer).
int morpho_lei(tei *lattice, const lei *engine, lei_engine *scratch);

// Tokenizes and tags the current string with the engine's tagger (member 0's for an engine
// set), else the Unicode tagger of its concept extractor, and gives each tagged word one
// root item (the tagger's root, or word text for the Unicode tagger, up to its first ":")
// and one tag item with the chain. 1; 0 with nothing added after a failed sync_tei_lei or
// for an engine without either tagger or tokenizer.
int tagging_lei(tei *lattice, const lei *engine, lei_engine *scratch);
