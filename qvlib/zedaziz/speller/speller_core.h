// speller_core: the dictionary side of a speller: the main automaton the suggestion search
// walks (two bands: letter, phonetic letter), the phonetic map that gives a word its code,
// and up to two automata that only decide whether a word is correct, with first-letter
// tables built when the core is made. Complete once made or read; shared by spellers and
// threads through its use count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_dir_13;
struct fso;
struct gene_map_fso;

constexpr int32_t SPELLER_CORE_TYPE = 24343;      // stored form's type word
constexpr int32_t SPELLER_CORE_VERSION = 3;       // written; 2 reads too (no checking_complete)
constexpr int32_t SPELLER_CHECKING_TAG = 543;     // a stored automaton follows
constexpr int32_t SPELLER_FCHECK_TAG = 486949;    // a stored at_dir_13 follows

// In the order of its 72-byte memory image.
struct speller_core {
    uint32_t count;                      // use count; 0 after creation
    int32_t owner;                       // owner thread id; -1 over a memory image
    fso *main_fso;                       // always present; state 0's transitions grouped by letter
    int32_t *first_trans_undet;          // 256 entries, only without checking_fso: list start, 0 for none
    int32_t *first_trans_undet_states;   // the target lists, each ended by QV_NONE; [0] unused
    gene_map_fso *gene_map;              // phonetic map; always present
    fso *checking_fso;                   // deterministic correctness automaton, or null
    int32_t *first_trans;                // 256 entries, only with checking_fso: target of state 0, or QV_NONE
    at_dir_13 *fcheck;                   // words accepted outright, or null
    int32_t checking_complete;           // 1: fcheck's answer is final
};
static_assert(sizeof(speller_core) == 72, "speller_core is its 72-byte image record");
static_assert(offsetof(speller_core, fcheck) == 56 && offsetof(speller_core, checking_complete) == 64);

// ---------------------------------------------------------------- life cycle
speller_core *init_speller_core();   // every field null or 0
// A core over the objects, taking a use of each (of map, checking and fcheck only when
// their owner is 0), with its first-letter tables built. Null when memory ran out or after
// "The automaton of type %u cannot be walked for its first letters\n"; the caller then
// still holds the objects, no use taken.
speller_core *make_speller_core(fso *main_fso, gene_map_fso *map, fso *checking, at_dir_13 *fcheck);
// Releases the objects of a core that was not made (their only uses); each may be null.
void rm_parts_speller_core(fso *main_fso, gene_map_fso *map, fso *checking, at_dir_13 *fcheck);
// The objects a core is being made of, each null until made; the destructor releases those
// not handed to a core.
struct speller_core_parts {
    fso *main_fso = nullptr;
    gene_map_fso *map = nullptr;
    fso *checking = nullptr;
    at_dir_13 *fcheck = nullptr;

    // make_speller_core over the parts, with that checking_complete; the parts are then the
    // core's (nothing is left to give back). Null when it could not be made, the parts still here.
    speller_core *make_core(int32_t checking_complete = 0);
    ~speller_core_parts() { rm_parts_speller_core(main_fso, map, checking, fcheck); }
};
void rm_speller_core(speller_core *core, int32_t owner);
void free_speller_core(speller_core *core);
int assert_struct_speller_core(const speller_core *core);
int build_first_trans_speller_core(speller_core *core);         // 1, or 0 when memory ran out
int build_first_trans_undet_speller_core(speller_core *core);

// ---------------------------------------------------------------- files
// From the text initialisation file (zip, map, checking, fcheck, checking_complete lines);
// null after the error that names what is missing or unreadable ("init_file: incorrect
// syntax.", "No zip dictionary specified.", the open and type messages with the path, and
// "<file>: no map dictionary specified." for a file with zip but no map line, the file
// named "the core initialisation file" when no path is known). Paths are opened as given.
speller_core *read_with_init_file_speller_core(FILE *file);
// The same with name (null: unknown) shown in the messages and relative paths of the lines
// taken from the folder dir (null or "": as given).
speller_core *read_with_init_file_in_speller_core(FILE *file, const char *name, const char *dir);
// Opens path ("cannot open the core initialisation file %s." when it cannot be) and reads
// it, relative paths of its lines taken from its folder, so a data folder can move.
speller_core *load_with_init_file_speller_core(const char *path);
int write_speller_core(FILE *file, const speller_core *core);   // 1, or 0 on a write error
speller_core *read_speller_core(FILE *file);                     // null after the error
uint64_t display_memory_speller_core(FILE *file, const speller_core *core);
