// speller_phase: one pass of the suggestion search: the costs and switches of the edit
// operations, the case-hypothesis weights, the pruning limits, and two optional hooks
// (phonetic rescoring and the filter of suggestions holding a blank). Read from a small
// hand-written text file, stored field by field in an 84-byte record. A phase belongs to
// the context that holds it and has no use count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct editd_float_engine;
struct speller_phase;

constexpr int32_t SPELLER_PHASE_VERSION = 1;          // the stored record's first word
constexpr uint32_t SPELLER_PHASE_RECORD_BYTES = 84;   // stored record
constexpr uint32_t SPELLER_PHASE_IMAGE_MARKER = 0xFFFFFFFFu;   // a phase rebuilt from an image

// Phonetic rescoring: the new cost of a collected suggestion.
using speller_rescore_hook = float (*)(const speller_phase *phase, const char *word, const char *suggestion,
                                       const char *word_code, const char *suggestion_code,
                                       editd_float_engine *engine, float cost);
// Filter of candidate texts: 1 keep, 0 reject.
using speller_filter_hook = int (*)(const speller_phase *phase, const char *word, const char *suggestion);

// In the order of its 112-byte memory image.
struct speller_phase {
    uint32_t image_marker;               // 0 built in memory; all ones rebuilt from an image
    int32_t mandatory;                   // runs even after earlier phases found suggestions; 1
    float insert_cost;
    float delete_cost;
    float identity_cost;
    float identity_spell_cost;           // identity cost of one case of the search
    float identity_phon_cost;
    float whitespace_cost;
    float transpose_cost;
    float replace_cost;
    float first_letter_to_upper_weight;  // case hypotheses
    float upper_to_lower_cost;
    float accent_variant_cost;           // 0.03, fixed: no key, not stored
    int32_t do_insertion;
    int32_t do_deletion;
    int32_t do_identity;
    int32_t do_whitespaceinsertion;      // not 0 also installs filter_hook
    int32_t do_transposition;
    int32_t do_replacement;
    int32_t do_phonetics;                // the input also gets phonetic labels
    float threshold;                     // a candidate lives while cost - best < threshold
    int32_t maxstates;                   // search states of the phase; stops at maxstates - 1
    int32_t phase_scale;                 // 1 when phonetic rescoring is on
    speller_rescore_hook rescore_hook;   // phonetic_scale when on, else null
    speller_filter_hook filter_hook;     // filter_whitespace when on, else null
};
static_assert(sizeof(speller_phase) == 112, "speller_phase is its 112-byte image record");
static_assert(offsetof(speller_phase, do_insertion) == 52 && offsetof(speller_phase, rescore_hook) == 96);

// ---------------------------------------------------------------- life cycle
speller_phase *init_speller_phase();          // the defaults above; null when no memory
void rm_speller_phase(speller_phase *phase);  // frees it; null passes
void free_speller_phase(speller_phase *phase);
int assert_struct_speller_phase(const speller_phase *phase);   // 1

// ---------------------------------------------------------------- files
// A phase from its text form (lines "value<blank>integer<blank>key", '#' comments). A bad
// line raises and is skipped; the phase read so far comes back at the end of the file.
speller_phase *read_ascii_speller_phase(FILE *file);
int write_speller_phase(FILE *file, const speller_phase *phase);   // 1, or 0 on a write error
speller_phase *read_speller_phase(FILE *file);   // null after "Unknown version (%u)\n"
void display_speller_phase(FILE *file, const speller_phase *phase);

// ---------------------------------------------------------------- hooks
// The hooks a phase's switches call for: the blank filter with do_whitespaceinsertion, the
// phonetic rescoring with do_phonetics or phase_scale 1 (phase_scale then 1). Read phases
// and phases rebuilt from an image get them this way.
void restore_hooks_speller_phase(speller_phase *phase);
float phonetic_scale(const speller_phase *phase, const char *word, const char *suggestion, const char *word_code,
                     const char *suggestion_code, editd_float_engine *engine, float cost);
int filter_whitespace(const speller_phase *phase, const char *word, const char *suggestion);
