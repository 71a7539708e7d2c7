// The per-call objects of encoding and language identification: the context (the caller's
// options: confidence, bilingual answers, a known encoding, admitted languages, segment
// detection), the result (up to two answers as encoding and language names, a reason code
// when nothing was identified, the best candidates and the language segments) read through
// getters by index, and the engine (per-thread ranking scratch). The model itself is shared
// and read-only; these three belong to one thread while an identification runs.
#pragma once

#include <cstdint>

struct chmap;
struct d_string;
struct dd_string;
struct df_tab;
struct dl_tab;
struct hash_long;
struct long_info_heap;

constexpr float CHLANGID_CONTEXT_CONFIDENCE = 1.0f;        // confidence of a new context
constexpr int32_t CHLANGID_CONTEXT_WINDOW_LENGTH = 15;     // bilingual window of a new context
constexpr int32_t CHLANGID_CONTEXT_BOUNDARY_WINDOW = 5;    // segment window of a new context
constexpr uint32_t CHLANGID_CONTEXT_ADMITTED_SIZE = 101;   // first size of the admitted table
constexpr uint32_t CHLANGID_RESULT_TABLE_SIZE = 10;        // first size of each result table
constexpr uint32_t CHLANGID_ENGINE_HEAP_SIZE = 100;        // first size of the ranking heap
constexpr int32_t CHLANGID_UTF8_ENCODING = 85;             // encoding id of UTF-8

// Reason codes of a result that names no answer.
constexpr int32_t CHLANGID_VALID = 0;
constexpr int32_t CHLANGID_NOTHING_RECOGNIZED = 1;
constexpr int32_t CHLANGID_TEXT_TOO_SHORT = 2;
constexpr int32_t CHLANGID_NOT_ENOUGH_RECOGNIZED = 3;
constexpr int32_t CHLANGID_MIXED_LANGUAGES = 4;

struct chlangid_context {
    int32_t count;                    // reference count, 0 at creation
    int32_t owner;                    // owner tag, 0 at creation
    float confidence;                 // scales the word identifier's thresholds; 1.0
    int32_t multilingual;             // stored only; no identification reads it
    int32_t do_bilingual;             // not 0: a second language may be reported
    int32_t window_length;            // bilingual window of the earlier identification; 15
    int32_t html_flag;                // second flag of the HTML-to-text step of the earlier identification; 1
    int32_t utf8_mode;                // 1 once a UTF-8 character map was set
    chmap *utf8_chmap;                // owned; null when none or the load failed
    int32_t encoding;                 // encoding id the caller knows the text to be in; 0 unknown
    int32_t detect_lang_boundary;     // not 0: language segments are asked for
    int32_t boundary_window_length;   // window of the segment detection; 5
    hash_long *admitted_languages;    // owned; language numbers admitted, info 1
    int32_t languages_restricted;     // 1 when admitted_languages is in force
};

struct chlangid_result {
    int32_t count;                    // reference count, 0 at creation
    int32_t owner;                    // owner tag, 0 at creation
    int32_t nb_results;               // answers: 0, 1 or 2
    int32_t why_unknown;              // reason code when nothing was identified
    dd_string *encodings;             // encoding name of answer i
    dd_string *languages;             // language name of answer i
    int32_t nb_topfreq;               // best candidates listed (only when nothing was identified)
    dd_string *topfreq_languages;     // language name of candidate i
    dd_string *topfreq_encodings;     // encoding name of candidate i
    df_tab *topfreq_scores;           // share of the examined words of candidate i, 0 to 1
    int32_t nb_segments;              // language segments
    dl_tab *segment_flags;            // entry n: answer index (0 or 1) of segment n's language
    dl_tab *segment_offsets;          // entries 2n, 2n + 1: start and end byte of segment n
};

struct chlangid_engine {
    int32_t count;                    // reference count, 0 at creation
    int32_t owner;                    // owner tag, 0 at creation
    long_info_heap *heap;             // (count, language) ranking scratch
};

// The settings of a new context, with no character map and no admitted table (every
// language admitted): what an identification given no context reads.
extern const chlangid_context CHLANGID_DEFAULT_CONTEXT;

// Context life cycle.
// A new context with the values noted above and every language admitted; null when no memory
// was had (the allocator raised).
chlangid_context *init_chlangid_context();
// Shared-object release: nothing for a foreign owner; a count above 1 is lowered; otherwise
// the character map, the admitted table and the record are freed. Null passes.
void rm_chlangid_context(chlangid_context *context, int32_t owner);

// Context settings: each stores its value in the field of that name.
void set_confidence_chlangid_context(chlangid_context *context, float confidence);
void set_multilingual_chlangid_context(chlangid_context *context, int32_t value);
void set_do_bilingual_chlangid_context(chlangid_context *context, int32_t value);
void set_window_length_chlangid_context(chlangid_context *context, int32_t value);
void set_lang_boundary_window_length_chlangid_context(chlangid_context *context, int32_t value);
void set_detect_lang_boundary_chlangid_context(chlangid_context *context, int32_t value);
// Stores and returns the encoding id of the name (0 for a name not listed, or null).
int32_t set_encoding_chlangid_context(chlangid_context *context, const char *name);
// Loads the character map at path into utf8_chmap (releasing the one held before) and sets
// utf8_mode to 1 either way. The map, borrowed from the context, or null when the load failed.
chmap *set_chmap_for_utf8_chlangid_context(chlangid_context *context, const char *path);
// Copies do_bilingual from source to destination, nothing else.
void restore_chlangid_context(chlangid_context *destination, const chlangid_context *source);
// Admits the language of the name and its UTF-8 form ("-UTF8" appended); "CHINESE" (any case)
// admits the UTF-8 simplified and traditional numbers too. The restriction is then in force.
// 1, or 0 when the name is no language or no memory was had (nothing admitted for it; the
// restriction is in force all the same, as the caller asked for one).
int add_language_chlangid_context(chlangid_context *context, const char *name);
// Empties the admitted table: every language is admitted again.
void clear_languages_chalangid_context(chlangid_context *context);
// 1 when the context admits the language number (every number while no restriction is in force).
int admits_language_chlangid_context(const chlangid_context *context, int32_t language);

// Result life cycle.
// A new empty result; null when no memory was had.
chlangid_result *init_chlangid_result();
// Shared-object release, as rm_chlangid_context.
void rm_chlangid_result(chlangid_result *result, int32_t owner);
// Empties the answers, candidates and segments and sets the reason to 0, for the next call.
void clear_chlangid_result(chlangid_result *result);

// Result access. Names are copied into the caller's strings.
int32_t nb_results_chlangid_result(const chlangid_result *result);
// 1 with answer index's names copied; 0 with both outputs untouched when index is not below
// nb_results or a copy failed.
int get_result_chlangid_result(d_string *encoding, d_string *language, int32_t index, const chlangid_result *result);
// Answer 0 takes the two names and nb_results becomes 1; why_unknown is left as it was. 1, or
// 0 when no memory was had (the result unchanged).
int set_chlangid_result(chlangid_result *result, const char *encoding, const char *language);
// Answer index (0, or 1 once answer 0 is set) takes the two names and nb_results becomes at
// least index + 1. 1, or 0 for another index or when no memory was had (the result unchanged).
int set_answer_chlangid_result(chlangid_result *result, int32_t index, const char *encoding, const char *language);
// Sets the reason code (any value; the getter maps codes outside 1 to 4 to 0).
void set_why_unknown_chlangid_result(chlangid_result *result, int32_t code);
// The reason code, its text copied into text; 0 and "valid language and character encoding"
// for 0 and any code outside 1 to 4.
int32_t get_why_unknown_chlangid_result(d_string *text, const chlangid_result *result);
// The text of a reason code, as the getter gives it.
const char *why_unknown_text_chlangid_result(int32_t code);
int32_t get_nb_topfreq_lang_chlangid_result(const chlangid_result *result);
// 1 with candidate index's names and score; 0 with the outputs untouched past nb_topfreq.
int get_topfreq_lang_chlangid_result(d_string *encoding, d_string *language, float *score, int32_t index,
                                     const chlangid_result *result);
// Appends a candidate: 1, or 0 when no memory was had (the result unchanged).
int add_topfreq_lang_chlangid_result(chlangid_result *result, const char *encoding, const char *language, float score);
int32_t get_nb_lang_boundary_chlangid_result(const chlangid_result *result);
// 1 with segment index's byte offsets and language name (from the answers when there are any,
// else from the candidates); 0 with the outputs untouched past nb_segments, or when the
// segment's language index names no entry.
int get_lang_boundary_chlangid_result(int64_t *start, int64_t *end, d_string *language, int32_t index,
                                      const chlangid_result *result);
// Appends a segment [start, end) of answer index flag: 1, or 0 when no memory was had.
int add_lang_boundary_chlangid_result(chlangid_result *result, int64_t start, int64_t end, int32_t flag);

// Engine life cycle: per-thread ranking scratch, never shared.
chlangid_engine *init_chlangid_engine();                              // null when no memory was had
void rm_chlangid_engine(chlangid_engine *engine, int32_t owner);      // as rm_chlangid_context
