// ffilter: the frequency filter. Decides whether a text holds enough listed phrases of two
// classes: a phrase matcher over a tokenizer (clmatcher) whose infos are single letters, 'X'
// and 'A' the counted classes and 'E' exception phrases; an X or A phrase that starts inside
// an exception phrase found in the same text does not count. The filter fires when the X
// phrases reach the context's X threshold or the A phrases its A threshold. A filter and a
// context are read-only while matching and may be shared; each thread brings its engine.
#pragma once

#include <cstdint>
#include <cstdio>

struct clmatcher;
struct d_string;
struct dl_tab;

constexpr int32_t FFILTER_TYPE = 233098;     // file type and record type
constexpr int32_t FFILTER_VERSION = 1;
constexpr int32_t FFILTER_X_THRESHOLD = 1;   // defaults of a new context
constexpr int32_t FFILTER_A_THRESHOLD = 3;

struct ffilter {
    int32_t count;          // use count, 0 as made
    int32_t owner;
    clmatcher *matcher;     // infos "X", "A" or "E"; one reference
};

struct ffilter_context {
    int32_t count;
    int32_t owner;
    int32_t x_threshold;    // FFILTER_X_THRESHOLD
    int32_t a_threshold;    // FFILTER_A_THRESHOLD; set_a_threshold_ffilter_context
};

// Per-thread scratch (never shared).
struct ffilter_engine {
    int32_t count;
    int32_t owner;
    dl_tab *word_bounds;    // two per match: first and last word
    dl_tab *char_bounds;    // two per match: first and last byte
    d_string *infos;        // every match's info, each ended by a byte 0
    d_string *mask;         // per word 1 when an exception phrase covers it
};

// ---------------------------------------------------------------- life cycle
// A new filter over cm (whose count grows by one); null for a null cm or without memory.
ffilter *build_ffilter(clmatcher *cm);
// Nothing unless owner matches; with a count below 2 releases what it holds with that owner
// and frees the record, else lowers the count. The same for contexts and engines.
void rm_ffilter(ffilter *filter, int32_t owner);
ffilter_context *init_ffilter_context();   // default thresholds; null without memory
void set_a_threshold_ffilter_context(ffilter_context *context, int32_t threshold);
void rm_ffilter_context(ffilter_context *context, int32_t owner);
ffilter_engine *init_ffilter_engine();     // null without memory
void rm_ffilter_engine(ffilter_engine *engine, int32_t owner);
// Process-wide: with it on, every match looked at is traced on the diagnostics sink as user
// output, "TRACE: matched \"%s\", INFO=%s\n" (its text and info). Off at start.
void set_trace_ffilter(int flag);

// ---------------------------------------------------------------- matching
// 1 when the text's X phrases (not starting inside an exception phrase) reach the X
// threshold or its A phrases the A threshold, else 0 (also for a null argument). Each
// occurrence counts; an info other than "X" or "A" counts nowhere.
int match_ffilter(const char *text, const ffilter *filter, const ffilter_context *context, ffilter_engine *engine);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   233098, version 1
//   the clmatcher record
// A file for load_ffilter starts with the header (1, 233098), written by the saving program.
int write_ffilter(FILE *file, const ffilter *filter);   // 1, or 0 on a write error
// A new filter (count 0), or null after "Incorrect file type.", "Unknown version." or the
// clmatcher's error.
ffilter *read_ffilter(FILE *file);
// Null after "Unable to open %s.", "Unknown file type in %s." or read_ffilter's errors.
ffilter *load_ffilter(const char *path);
