// itext_o: the text-and-index interface the thesaurus holds: a word's number of positions,
// its positions, and the text at a position. Its one kind is t_i_combo (t_i_combo.h). It has
// no memory image: the image slots stay empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct itext_o;

constexpr uint32_t ITEXT_O_T_I_COMBO = 88347428;   // kind tag of t_i_combo; also its body's type

// The operation slots, in order. An empty slot is null.
struct itext_o_slots {
    int (*writeO)(itext_o *text, FILE *file) = nullptr;    // tag then body; 1, or 0 on a write error
    void *(*readO)(itext_o *text, FILE *file) = nullptr;   // the body after the tag: the kind's record, or null
    void (*rmO)(itext_o *text) = nullptr;                  // drops one use
    void (*unusedSlot)() = nullptr;                        // no kind fills it
    uint32_t (*nbPositions)(itext_o *text, const char *word) = nullptr;
    uint32_t (*positions)(itext_o *text, dl_tab *out, const char *word) = nullptr;
    uint32_t (*getDsAtPos)(itext_o *text, d_string *out, uint32_t position, uint32_t length) = nullptr;
    uint64_t (*mem)(itext_o *text) = nullptr;              // no kind has an image
    itext_o *(*offset_pointers)(itext_o *image) = nullptr;
    uint64_t (*serialize)(void *dest, itext_o *text) = nullptr;
};

struct itext_o {
    int32_t count;         // uses held
    uint32_t kind;         // kind tag
    void *object;          // the kind's record
    itext_o_slots slots;   // filled by the kind's constructor in one assignment
};

// Life cycle.
itext_o *init_itext_o();                     // every field zero; null when no memory
void rm_itext_o(itext_o *text);              // drops one use through rmO; null passes
void free_itext_o_record(itext_o *text);     // the shell record alone

// Access through the slots; 0 when the slot is empty.
uint32_t nb_positions_itext_o(itext_o *text, const char *word);
uint32_t positions_itext_o(itext_o *text, dl_tab *out, const char *word);
uint32_t get_ds_at_pos_itext_o(itext_o *text, d_string *out, uint32_t position, uint32_t length);

// Files. A reader for tags this library does not know; set before any text is read.
using itext_o_read_hook = itext_o *(*)(FILE *file, uint32_t tag);
extern std::atomic<itext_o_read_hook> external_read_itext_o;
itext_o *read_itext_o(FILE *file);   // a tag, then the hook or read_internal_itext_o; null after an error
// Tag 88347428: t_i_combo; others: null after "Unknown object type.".
itext_o *read_internal_itext_o(FILE *file, uint32_t tag);
int write_itext_o(FILE *file, itext_o *text);   // the writeO slot; 0 without one
// Raises "NOT IMPLEMENTED"; 0.
int serialize_to_file_itext_o(FILE *file, itext_o *text);
