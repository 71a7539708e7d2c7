// chlangid_earlier: the three earlier generations of encoding and language identification,
// kept in the library's interface for the callers that still name them (nothing in the
// system calls them). Each believes a declared CJK charset, counts bytes with only byte 32 as
// a space, and names single-byte answers from its own fixed encoding table; none reads a
// text with a length, ranks candidates or reads UTF-16.
#pragma once

#include <cstdint>

struct chlangid;
struct chlangid_context;
struct chlangid_result;
struct d_string;

// The identification of the context's options: without utf8_mode a declared CJK charset, then
// the word-list identifier, the byte counts and the CJK detection; with utf8_mode the scripts
// of the UTF-8 text, then the identifier, always reported as "UTF-8". Empties the result
// (answers, reason, candidates, segments), then writes its answers (count 0 with the identifier's reason as why_unknown when nothing was identified)
// and returns their number: 0, 1 or 2 (a second language when the context asks for bilingual
// answers). 0 for a null argument or when no memory was had (the allocator raised).
int langid_chlangid_20020108(chlangid_result *result, const char *text, const chlangid_context *context,
                             const chlangid *model);

// A declared CJK charset, else the identifier at the given confidence (no bilingual answers)
// and the byte counts. 1 with both names written; 0 when nothing was identified (language
// "Unknown"), for a null argument or when no memory was had.
int find_char_and_lang_chlangid_20020102(d_string *encoding, d_string *language, const char *text,
                                         const chlangid *model, float confidence);

// The oldest: a declared CJK charset, else text that looks like a single-byte European one is
// "LINGP_UNKNOWN_LANGUAGE" in "ASCII" and any other text goes to the CJK detection (language
// "Unknown" when that finds nothing). 1, or 0 only for a null argument or when no memory was had.
int find_char_and_lang_chlangid_old(d_string *encoding, d_string *language, const char *text, const chlangid *model);
