// index_o: the index interface of the thesaurus, from words to the positions of their entries
// in its text. Its one kind is index_pf (index_pf.h). Positions are plain 32-bit numbers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

struct dl_tab;
struct index_o;

constexpr uint32_t INDEX_O_INDEX_PF = 4393425;      // kind tag of index_pf
constexpr int32_t INDEX_O_FILE_VERSION = 106;       // header of a saved index (version, type)
constexpr int32_t INDEX_O_FILE_TYPE = 234837;

// The operation slots, in order. An empty slot is null.
struct index_o_slots {
    int (*hasPosition)(index_o *index, const char *word) = nullptr;                 // 1 or 0
    uint32_t (*nbPositions)(index_o *index, const char *word) = nullptr;            // 0 when absent
    uint32_t (*positions)(index_o *index, dl_tab *out, const char *word) = nullptr; // written from index 0
    int (*writeO)(index_o *index, FILE *file) = nullptr;    // tag then body; 1, or 0 on a write error
    void *(*readO)(index_o *index, FILE *file) = nullptr;   // the body after the tag: the kind's record, or null
    void (*rmO)(index_o *index) = nullptr;                  // drops one use (see rm_index_o)
};

struct index_o {
    int32_t count;         // uses held
    uint32_t kind;         // kind tag
    void *object;          // the kind's record
    index_o_slots slots;   // filled by the kind's constructor in one assignment
};

// Life cycle.
index_o *init_index_o();                   // every field zero; null when no memory
// Drops one use through the rmO slot (the kind frees itself below 2 uses). Null passes.
void rm_index_o(index_o *index);
void free_index_o_record(index_o *index);  // the shell record alone (the kinds' rmO use it)

// Access through the slots; 0 when the slot is empty.
int has_position_index_o(index_o *index, const char *word);
uint32_t nb_positions_index_o(index_o *index, const char *word);
uint32_t positions_index_o(index_o *index, dl_tab *out, const char *word);

// Files. A reader for tags this library does not know; set before any index is read.
using index_o_read_hook = index_o *(*)(FILE *file, uint32_t tag);
extern std::atomic<index_o_read_hook> external_read_index_o;
// Reads a tag, then the index (the hook when set, else read_internal_index_o); null after
// the reader's error.
index_o *read_index_o(FILE *file);
// Tag 4393425: index_pf. Others: null after "Unknown object type: the link between
// read_fsobject andfso->read might be missing. You should probably update thefunction
// read_fsobject".
index_o *read_internal_index_o(FILE *file, uint32_t tag);
// The header 106, 234837, the tag and the body; 1, or 0 after "I can't open %s in write
// mode." or a write error.
int save_index_o(const char *path, index_o *index);

// Tools. For each non-empty line of in: its positions, each "%d ", then "\n"; or "OUT\n".
void lookup_word_index_o(FILE *out, FILE *in, index_o *index);
