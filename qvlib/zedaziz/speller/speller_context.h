// speller_context: the settings of a speller's runs: its phases in slot order, the state
// cap of the correctness walks, the limits applied when suggestions are formatted, and
// whether the ignore list and the user dictionaries take part in checks. speller_engine is
// the small per-speller scratch of the checks and of user-dictionary updates. Both belong
// to a speller and the context is stored with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct fso;
struct speller_phase;

constexpr int32_t SPELLER_CONTEXT_VERSION = 1;        // written; any version word reads
constexpr uint32_t SPELLER_DEFAULT_MAXSTATES = 50000;
constexpr float SPELLER_DEFAULT_GLOBAL_THRESHOLD = 1000.0f;

// In the order of its 40-byte memory image.
struct speller_context {
    uint32_t count;              // use count
    int32_t owner;               // owner thread id; -1 over a memory image
    uint32_t maxstates;          // cap of the correctness walks: they stop at maxstates - 1 pushes
    uint32_t nb_phases;          // slots 0 .. nb_phases - 1 in use, each holding a phase
    speller_phase **phases;      // owned
    uint32_t size_phases;        // capacity of phases
    uint32_t max_suggestions;    // most suggestions a run returns; QV_NONE
    float global_threshold;      // cost window of the formatting; 1000.0
    uint8_t uses_user_dic;       // 1 once a user dictionary was activated
    uint8_t uses_ignore;         // 1 once a word was put on the ignore list
};
static_assert(sizeof(speller_context) == 40, "speller_context is its 40-byte image record");

struct speller_engine {
    uint32_t count;              // use count
    int32_t owner;
    uint32_t state;              // QV_NONE when unset
    d_string *text;              // 100 bytes at first; the checks use their word engine's string instead
    fso *automaton;              // the automaton cursor walks (a reference), or null
    void *cursor;                // one transition cursor of automaton, for user-dictionary updates
    unsigned char work[16];
};

// ---------------------------------------------------------------- context
speller_context *init_speller_context();   // the defaults; null when no memory
// Stores the phase at index (growing the slots); a phase already there is not released.
// Slots skipped over hold null until filled: runs pass them by, and the stored form writes
// a default phase there. 1, or 0 when memory ran out.
int set_phase_speller_context(speller_context *context, speller_phase *phase, uint32_t index);
// The pushes a correctness walk may make: maxstates - 1, 0 when maxstates is 0; a null
// context counts as a new one.
uint32_t walk_cap_speller_context(const speller_context *context);
uint32_t maxstates_phase_speller_context(const speller_context *context);   // largest phase maxstates; 0
int write_speller_context(FILE *file, const speller_context *context);    // 1, or 0 on a write error
// Null after the error of a stored phase, or "Truncated speller context: ..." when the
// phase count announces more bytes than remain, or "Truncated speller context\n" when the
// stream ends inside the record.
speller_context *read_speller_context(FILE *file);
void rm_speller_context(speller_context *context, int32_t owner);
void free_speller_context(speller_context *context);
void display_speller_context(FILE *file, const speller_context *context);
int assert_struct_speller_context(const speller_context *context);

// ---------------------------------------------------------------- engine
speller_engine *new_speller_engine();   // null when no memory
void rm_speller_engine(speller_engine *engine, int32_t owner);
void free_speller_engine(speller_engine *engine);
int assert_struct_speller_engine(const speller_engine *engine);   // 1
uint64_t display_memory_speller_engine(FILE *file, const speller_engine *engine);
