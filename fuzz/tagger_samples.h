// Small taggers' parts the tagger targets' seeds share: the kinds their stored records name,
// a tokenizer of letters and digits, a rule-based tagger over a dictionary text, and a word
// dictionary over a compiled code list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

struct hntagger;
struct tokenizer_o;
struct wdic;
struct wtagger;

namespace qv_fuzz {

// Every kind a tagger's record may hold: automata, tokenizers, sentence tools, classifiers,
// per-language dictionaries.
void register_tagger_kinds();

// Tokens of ASCII letters and digits.
tokenizer_o *word_tokenizer();

// A rule-based tagger whose dictionary is built from the lines given ("dog,:NN"), with a
// word tokenizer; its dictionary is null when those lines do not build.
hntagger *hntagger_over_dic(const std::string &dic_lines);

// A word dictionary: the compiled code list of codes, the words with their types, tokens of
// the characters of charset (a regset such as "[a-z]"). The words are in the list form, or
// (direct) in the direct-access form stored dictionaries hold, which has a memory image.
wdic *small_wdic(const std::string &codes, std::initializer_list<std::pair<const char *, uint32_t>> words,
                 const char *charset, bool direct = false);

// small_wdic cut by the built-in lexer with case rules instead: a tokenizer without case
// rules looks no word up, so every word of a charset dictionary reads as unknown.
wdic *small_cased_wdic(const std::string &codes, std::initializer_list<std::pair<const char *, uint32_t>> words,
                       bool direct = false);

// A word tagger over a small_cased_wdic (nouns, plurals, verbs) and a weighted tag automaton
// that favours plurals and third-person verbs; direct as for small_wdic. Null after an error.
wtagger *small_wtagger(bool direct = false);

}  // namespace qv_fuzz
