// mdic_lookup: the read-only questions a morphological dictionary answers: is a word known,
// its analyses ("root:tags" joined by ','), its distinct roots or tags, generation of a form
// from a root and a tag, single roots. A lookup never changes the dictionary, so one
// dictionary serves any number of threads that each pass their own strings. Compound
// analysis and root expansion live elsewhere.
#pragma once

#include <cstdint>

struct d_string;
struct mdic;
struct mrph_engine;

// Words in the UTF-8 path longer than this (bytes, terminator excluded) are unknown.
constexpr uint64_t MDIC_UTF8_WORD_LIMIT = 99;

// 1 when the word is in the word automaton as it stands (no conversion, no '!' branch), else 0.
int isin_mdic(const char *word, const mdic *md);

// Analyses of word written into out (replacing its text); their number, 0 when the word is
// unknown (out left as it was) or after the cut error "The word \"%s\" is shorter than the
// number of letters to remove (%d)\n" (code 0). A per-language record gives its kind's roots
// and tags as "root:tag" pairs (out emptied first).
uint32_t lookup_word_mdic(d_string *out, const char *word, const mdic *md);
// The same for a plain dictionary; bang non-zero starts from the '!' branch when there is one.
uint32_t lookup_word_nogermanic_mdic(d_string *out, const char *word, const mdic *md, int bang);
// On the plain path only the root of the first analysis, and 1 (0 when the code has no
// part); on the prefix/accent path as lookup_word_nogermanic_mdic.
uint32_t lookup_word_nogermanic_mdic_words_only(d_string *out, const char *word, const mdic *md, int bang);
// The plain path into buffer (capacity bytes, 0 counting as 1); 0 when the analyses do not
// fit in capacity - 1 bytes (buffer then holds what fitted, NUL-terminated).
uint32_t lookup_word_str_mdic(char *buffer, uint32_t capacity, const char *word, const mdic *md);
// lookup_word_mdic, and when it finds nothing and the dictionary has a normaliser, the
// lookup of the transduced word; scratch strings come from the caller's engine.
uint32_t lookup_normalizer_word_mdic(d_string *out, const char *word, const mdic *md, mrph_engine *engine);

// Distinct roots of word, each followed by separator, appended in analysis order to out
// (emptied first when the word is known); their number. scratch receives the analyses. An
// analysis without ':' is its own root.
uint32_t get_can_mdic(d_string *out, const char *word, const mdic *md, char separator, d_string *scratch);
// The same with the tag texts (an analysis without ':' has an empty one); the number of
// analyses, not of distinct tags.
uint32_t get_pps_mdic(d_string *out, const char *word, const mdic *md, char separator, d_string *scratch);
// The number of analyses; when non-zero out holds the first one's root.
uint32_t get_single_root_mdic(d_string *out, const char *word, const mdic *md);

// Forms of the request "root:tags": every analysis of root whose tag text equals tags gives
// its root, appended to out with ',' between forms; their number (0 without ':', out then
// untouched). The request is never changed; the scratch string comes from the engine.
uint32_t generate_with_pps_mdic(d_string *out, const char *request, const mdic *md, mrph_engine *engine);
// The same, the forms then held as consecutive NUL-terminated strings.
uint32_t morpho_generate_mdic(d_string *out, const char *request, const mdic *md, mrph_engine *engine);

int analyze_sentence_mdic();   // 0; kept for callers that still ask
