// Term matching: one pass of a field's term matcher over one text (a field text or one unit
// of it). The text is cut once into two token strings ("/tok/tok..." framed by markers, one
// with the tokens as given and one case-folded); each member matcher runs over the string
// or the text it needs, and every hit comes back as a span of 0-based words, an inclusive
// span of text offsets and the decimal number of its action set. The token strings and
// their position tables stay in the engine for the caller to map hits afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct case_mapping;
struct d_string;
struct dl_tab;
struct mcat_concept_matcher;
struct mcat_engine;
struct mcat_matcher;
struct mcatrules_context;
struct uni_punc_mapping;

// Markers framing a token string: a cut unit, or the true ends of a field text (the field
// anchors 0xBC 0xBD and 0xBD 0xBC).
inline constexpr char MCAT_UNIT_START[] = "/!!";
inline constexpr char MCAT_UNIT_END[] = "/!!/";
inline constexpr char MCAT_FIELD_START[] = "/\xBC\xBD";
inline constexpr char MCAT_FIELD_END[] = "/\xBD\xBC/";

// Finds every occurrence of every term the matcher knows in text (full matching), or, with
// no matcher, of every concept the given concept matcher knows (concept-only matching).
// Hit k goes to pair k of words (first and last 0-based word, never above N-1; (0, 0) for a
// numeric hit) and of offsets (inclusive text offsets), and its action-set number in decimal
// plus a NUL to infos (rewritten from the start). The members run in record order (term and
// case-term classifiers, wildcard, case wildcard, "?" and case "?" phrase matchers, concept,
// numeric, literal); match_type (0 all, 1 longest) reaches only the first four, the others
// report every match. raw_text, when given, is what the literal matcher reads (the same
// offsets as text). first_unit / last_unit frame the token strings with the field anchors
// instead of "!!". skip_concepts leaves the matcher's concept member out; no_categoriser runs
// concept extraction without categoriser references. The punctuation mapping may split a
// token at a replacement beginning with ',' or an apostrophe; the case mapping, when given,
// folds the second string, else ASCII, U+00C0-U+00DF and two-byte Cyrillic capitals are
// lowered. *nb_tokens receives N, *nb_content_tokens the tokens of a type other than
// unknown, default, punctuation and newline. The number of hits. Without a tokenizer (no
// matcher and no concept matcher, or a matcher read from an old file) "NO Tokenizer found \n"
// (code 0) is raised and 0 returned with every output untouched. The matchers and mappings
// are only read; everything written belongs to the caller or to the engine.
uint32_t match_string_mcat_matcher(dl_tab *words, dl_tab *offsets, d_string *infos, uint32_t *nb_tokens,
                                   const char *text, const char *raw_text, int first_unit, int last_unit,
                                   int match_type, const mcat_matcher *matcher, mcat_engine *engine,
                                   const case_mapping *cases, int no_categoriser, const mcatrules_context *options,
                                   const uni_punc_mapping *punctuation, int32_t *nb_content_tokens,
                                   const mcat_concept_matcher *concept_matcher, int skip_concepts);

// The case folding of the folded token string without a case mapping, for one character at
// p (left bytes there, at least 1): ASCII and ISO-8859-1 capitals through the standard
// table, the two-byte capitals U+00C0-U+00DF and U+0410-U+042F (U+0430-U+044F kept). Writes as many bytes to
// folded as it takes from p, 1 or 2, and returns that number. Terms matched against the
// folded string are folded with it when their matchers are built.
int fold_char_mcat_matcher(const uint8_t *p, size_t left, char folded[2]);
// Appends text folded character by character as above.
void fold_text_mcat_matcher(std::string &out, std::string_view text);
