// Phrases of a short text through a language package: the noun phrases and proper names its
// grammars recognise, and fixed tag patterns (adjective-noun pairs, noun compounds, name runs,
// noun groups) the caller chooses. Each writes its phrases one after the other, each ended by
// NUL, never past the capacity it is given.
#pragma once

#include <cstdint>

struct language_pkg;
struct language_pkg_mem_engine;

// Kinds of phrase_extract.
constexpr int32_t PHRASE_ADJ_NOUN = 1;
constexpr int32_t PHRASE_NOUN_NOUN = 2;
constexpr int32_t PHRASE_PROPER_NAME = 3;
constexpr int32_t PHRASE_NOUN_GROUP = 4;
constexpr int32_t PHRASE_ADJ_PLURAL = 5;
constexpr int32_t PHRASE_NOUN_PLURAL = 6;
constexpr int32_t PHRASE_WHOLE_TEXT = 7;
constexpr int32_t PHRASE_ADJ_ADJ_NOUN = 8;
constexpr int32_t PHRASE_ADJ_ADJ_PLURAL = 9;

// The longest matches of the noun-phrase (proper-name) grammar, in text order, into out (at
// most capacity bytes, NUL included); their number. Without a tagger, 0.
uint32_t np_extract_language_pkg(char *out, uint32_t capacity, const char *text, const language_pkg *pkg,
                                 language_pkg_mem_engine *engine);
uint32_t pn_extract_language_pkg(char *out, uint32_t capacity, const char *text, const language_pkg *pkg,
                                 language_pkg_mem_engine *engine);
// The phrases of the requested kinds into out (at most capacity bytes), the kind of each into
// kinds (at most kinds_capacity entries); their number.
uint32_t phrase_extract(char *out, uint32_t capacity, int32_t *kinds, uint32_t kinds_capacity, const char *text,
                        const int32_t *requested, uint32_t nb_requested, const language_pkg *pkg,
                        language_pkg_mem_engine *engine);
