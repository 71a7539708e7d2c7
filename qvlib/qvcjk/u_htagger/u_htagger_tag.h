// Tagging with the hierarchical Unicode tagger: mode 0 converts the text to UCS-2 with the
// tagger's character map, cuts it with the segmenter, hands the words (joined by spaces,
// with a lexicon made from the segmenter's information) to the pattern tagger and maps the
// word positions back to the caller's bytes; modes 1 to 4 call the dictionary tagger on the
// text unchanged. Noun phrases come from the phrase matcher run over the words' tags, with
// titles between U+300A and U+300B (or U+201C and U+201D) added after them.
#pragma once

#include <cstdint>

struct u_htagger;
struct u_htagger_engine;
struct u_htagger_result;

// Tags the NUL-terminated text of the system's encoding number (85: UTF-8) into result; the
// number of words. An empty text gives 0 and leaves the result as it was. extra goes only to
// the Vietnamese segmenter's own tagging. 0 also for a null argument or a tagger without
// the parts its mode needs.
uint32_t tag_string_u_htagger(u_htagger_result *result, const char *text, int32_t encoding,
                              const u_htagger *tagger, u_htagger_engine *engine, void *extra);
// Tags the text and extracts its noun phrases into result; their number.
uint32_t extract_np_string_u_htagger(u_htagger_result *result, const char *text, int32_t encoding,
                                     const u_htagger *tagger, u_htagger_engine *engine, void *extra);
