// chlangid_identify: the encoding and language of a document with an identification model,
// a context and a result: a declared charset is believed, UTF-8 text is named by its scripts,
// the word-list identifier decides among languages, and byte statistics, the CJK detection,
// the Thai test and a reading as UTF-16 decide the encoding of other bytes. Also the quoted
// charset shortcut, the ranking of candidate languages, and the steps that the two-string
// identification (chlangid_two_string.h) shares. Nothing here raises; the model and the
// context are only read, so concurrent calls with their own results are safe.
#pragma once

#include <cstdint>

#include "qvltk/language_id/language_id_identify.h"

struct chlangid;
struct chlangid_context;
struct chlangid_engine;
struct chlangid_result;
struct d_string;
struct d_ustring;
struct df_tab;
struct dl_tab;

constexpr uint64_t CHLANGID_TO_NUL = 100000000;        // a length meaning "up to the NUL"
constexpr uint32_t CHLANGID_NAME_BYTES = 100;          // first capacity of a name string
constexpr uint32_t CHLANGID_PLAIN_BYTES = 10000;       // first capacity of the plain text
constexpr uint32_t CHLANGID_MAX_LANGUAGES = 5;         // languages per word asked of the identifier
constexpr uint32_t CHLANGID_MAX_WORDS = 1000;          // words the identifier examines
constexpr uint32_t CHLANGID_WINDOW_LENGTH = 15;        // bilingual window handed to the identifier

// Identification. Every call starts by emptying the result's answers, reason code, candidates
// and segments, so a reused result describes the last call only. The number of answers (0, 1
// or 2); 0 also for a null result, text or model, or a model without its identifier. A null
// context acts as a new one.
// On 0 the result holds the identifier's reason code and its best candidates.
int langid_chlangid(chlangid_result *result, const char *text, const chlangid_context *context,
                    const chlangid *model);
// The same over length bytes (CHLANGID_TO_NUL: up to the NUL); zero bytes inside count as
// spaces everywhere.
int langid_chlangid_with_len(chlangid_result *result, const char *text, uint64_t length,
                             const chlangid_context *context, const chlangid *model);
// A quoted CHARSET=, charset= or encoding= value that names a known encoding gives one answer
// (that value upper-cased, blanks dropped; language "UNKNOWN") and one candidate of score 1;
// any other text is identified by langid_chlangid. The number of answers.
int detect_encoding_chlangid(chlangid_result *result, const char *text, const chlangid_context *context,
                             const chlangid *model);

// Candidate languages in place of a decision. Text of few non-letters is ranked by the
// word-list identifier (none without it or the model's tokenizer); other text by the CJK
// detection, one candidate whose confidence grows with the non-letters per letter, held to 1
// (1 with no letter). Entries from index 0 of the three tables (each may be null); the number
// listed, 0 when none or on bad arguments.
uint32_t rank_language_chlangid(df_tab *confidences, dl_tab *languages, dl_tab *charsets, const char *text,
                                const chlangid *model, chlangid_engine *engine);

// ---------------------------------------------------------------- steps shared with the two-string identification

// The text a call works on. With a length, a copy whose zero bytes are spaces, followed by
// four zero bytes; otherwise the caller's NUL-terminated bytes.
struct chlangid_text {
    const char *bytes;        // the text: the copy, or the caller's bytes
    const char *given;        // the caller's bytes
    uint64_t length;          // the given length, or CHLANGID_TO_NUL
    d_string *copy;           // owned; null without a length
};
// 1, or 0 when the copy could not be had (the allocator raised, or no length leaves room for
// the four bytes; nothing to close).
int open_text_chlangid(chlangid_text *text, const char *bytes, uint64_t length);
void close_text_chlangid(chlangid_text *text);
// Bytes of text->bytes a pair walk may read: the copy with its four zero bytes, or up to and
// including the NUL. (Pair walks never read past the NUL: a text that needs its zero bytes
// read, UTF-16, must come with its length.)
uint64_t readable_bytes_chlangid(const chlangid_text *text);

// How far a pair walk over a text with a length goes.
enum chlangid_pair_walk {
    CHLANGID_PAIRS_INTO_PADDING,   // through the pair at the first even offset at or past the length
    CHLANGID_PAIRS_WITHIN_LENGTH,  // only pairs that lie wholly inside the length
};
// Reads the text's byte pairs at offsets 0, 2, ... as UTF-16 units in one byte order into
// units (emptied first), ended by a 0 unit. The walk stops after a pair of two zero bytes, at
// a pair cut by the end of the readable bytes, or as walk says for a text with a length.
// 1, or 0 when no memory was had.
int read_utf16_chlangid(d_ustring *units, const chlangid_text *text, int little_endian, chlangid_pair_walk walk);

// A CJK answer: the language set code (7 none) and the CJK encoding code (18 undetermined).
struct chlangid_cjk_answer {
    int32_t set_code;
    int32_t encoding_code;
    int little_endian;        // 1 when the second, little-endian UTF-16 reading gave the language
};
// The CJK detection of the plain text's bytes, and for the codes 13, 17 and 18 the UTF-16
// readings of the text (little-endian alone after an FF FE mark, else big- then
// little-endian). (7, 18) when no memory was had.
chlangid_cjk_answer detect_cjk_chlangid(const d_string *plain, const chlangid_text *text, const chlangid *model,
                                        chlangid_pair_walk walk);

// 1 for the single-byte forms of Russian, Ukrainian, Greek and Hebrew (15, 21, 22, 131, 132,
// 141, 142, 147), whose bytes are never CJK.
int is_script_form_chlangid(int32_t lang);
// The model's letter table; all zero for a model that has none (borrowed, never null).
const unsigned char *letter_table_chlangid(const chlangid *model);

// The identifier's request with the model's tokenizers and lower-case table, 5 languages per
// word, 1000 words, window 15 and the confidence; nothing bilingual, no segments, no tables.
lid_fast_request fast_request_chlangid(const chlangid *model, float confidence);
