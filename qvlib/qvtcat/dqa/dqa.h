// dqa: question analysis. A fact engine recognises a user's question and names it by the
// predicate of its first fact; a table maps each predicate to a template whose "$NAME"
// places take the fact's argument texts. The analysis is a query text: every value goes in
// as a quoted query phrase, so nothing the user typed changes the template's structure.
// The object is read-only once built or read and may be shared; each thread brings its own
// dqa_engine. The builder is in dqa_builder.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dt_engine;
struct lei;
struct lei_context;
struct lei_engine;
struct lei_result;
struct static_hash_string;

constexpr int32_t DQA_TYPE = 827368;          // file type and record type code
constexpr int32_t DQA_VERSION = 1;
constexpr int32_t DQA_LEI_MARK = 39832789;    // the fact engine's own type code
constexpr int32_t DQA_PATTERNS_MARK = 2987832; // the frozen table's own type code

// Owner tag first, then the use count.
struct dqa {
    int32_t owner;
    uint32_t count;
    lei *engine;                    // one use held; or null
    static_hash_string *patterns;   // predicate name -> template text; one use held; or null
};

struct dqa_result {
    uint32_t count;      // 1 from creation
    int32_t owner;
    int32_t analysed;    // 1 when a template was filled, else 0
    d_string *analysis;  // the filled template
};

// Per-thread scratch; never shared.
struct dqa_engine {
    int32_t owner;
    uint32_t count;
    dt_engine *pools;         // scratch strings of the analysis
    lei_engine *scratch;      // the fact engine's scratch
    lei_result *facts;
    lei_context *options;     // made with 2; the whole text is one sentence
    dqa_result *result;       // what analyze_string_to_string_dqa fills
};

// ---------------------------------------------------------------- object
dqa *init_dqa();   // no engine, no table, count 0; null when memory ran out
void ref_dqa(dqa *object);   // one more use when the owner tag is 0; null passes
// Nothing unless owner matches; at a count below 2 releases the engine and the table with
// that owner and frees the record, else lowers the count. Null passes.
void rm_dqa(dqa *object, int32_t owner);

// ---------------------------------------------------------------- files
// Record layout (32-bit little-endian):
//   int32  type code 827368
//   int32  version 1
//   int32  39832789 then the fact engine (write_lei), or 100000000
//   int32  2987832 then the table (write_static_hash_string), or 100000000
int write_dqa(FILE *file, const dqa *object);   // 1, or 0 on a write error
// Count 0, each part holding one use; null after "Incorrect file type", "Unknown version",
// "Corrupt question-analysis patterns: ...", a truncated stream or a part's own error.
dqa *read_dqa(FILE *file);
// The file header (version 1, type 827368), then the record. 0 when the file cannot be
// created or a write failed (the partial file removed), else 1.
int save_dqa(const char *path, const dqa *object);
// Null without a message when the file does not open or holds another type; else read_dqa.
dqa *load_dqa(const char *path);

// ---------------------------------------------------------------- result
dqa_result *init_dqa_result();   // count 1, not analysed; null when memory ran out
void rm_dqa_result(dqa_result *result, int32_t owner);   // usual owner rule; null passes
void clear_dqa_result(dqa_result *result);                // not analysed, empty text
void ref_dqa_result(dqa_result *result);                  // one more use when the owner tag is 0
int get_predicate_type_dqa_result(const dqa_result *result);   // the analysed flag; 0 for null
// The analysis text, borrowed until the next analysis into the result; "" for null.
const char *get_analysis_dqa_result(const dqa_result *result);

// ---------------------------------------------------------------- engine
dqa_engine *init_dqa_engine();   // null when memory ran out
// Usual owner rule; the last use releases the scratch against object's fact engine (which
// may be null when none was used). Null passes.
void rm_dqa_engine(dqa_engine *engine, const dqa *object, int32_t owner);

// ---------------------------------------------------------------- analysis
// Clears result, extracts the facts of text as one sentence and fills the template of the
// first fact's predicate into the result. 1 when a template was filled; 0 without an
// engine, without a fact or without a template for its predicate. A "$NAME" whose concept
// the fact lacks stays empty after the fact engine's warning.
int analyze_string_dqa(dqa_result *result, const char *text, const dqa *object, dqa_engine *engine);
// The same into the engine's own result; when analysed, out receives the analysis, else it
// is left untouched. The outcome of the analysis.
int analyze_string_to_string_dqa(d_string *out, const char *text, const dqa *object, dqa_engine *engine);
