// fso_set: a numbered list of automata of one shape kept as one combined automaton, so that
// the whole list is stored, mapped and shared as a single object. State 0 of the combined
// automaton leads, by a transition labelled with the member's number on band 0 (0 on the
// other bands), to the first state of a block holding a copy of that member. A member is
// taken out again as a separate automaton by its number. No locks: one thread edits a set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct fso;
struct image_extent;
struct plmr;

constexpr int32_t FSO_SET_TYPE = 2389343;   // the stream form's type code
constexpr int32_t FSO_SET_VERSION = 1;
constexpr uint32_t FSO_SET_BYTE_BAND_MEMBERS = 256;   // a byte band 0 numbers at most this many

// In memory and as the first 32 bytes of the memory image.
struct fso_set {
    uint32_t count;     // use count, 0 in a new set
    int32_t owner;      // owner tag; -1 for a header rebuilt over a mapped image
    uint32_t members;   // members present
    uint32_t length;    // n, the length of the member list, absent members included
    uint32_t *sizes;    // n entries: the states of each member's block, 0 for an absent member
    fso *combined;      // the combined automaton, holding one use; null without members
};
static_assert(sizeof(fso_set) == 32);
static_assert(offsetof(fso_set, members) == 8 && offsetof(fso_set, length) == 12);
static_assert(offsetof(fso_set, sizes) == 16 && offsetof(fso_set, combined) == 24);

// Life cycle.
// A new set (use count 0) of length n over automata[0 .. n-1]; null entries, and automata
// without states, are absent members. The first member present gives the shape (bands and
// alphabets); the members' letters are carried over to its alphabets. Null after "Member
// %u of an fso set has %u bands, not %u\n", "An fso set over a byte band holds at most 256
// automata (%u given)\n", "Member %u of an fso set cannot take the alphabets of the first\n"
// or when memory ran out; nothing is left behind.
fso_set *build_from_tab_fso_fso_set(uint32_t n, fso *const *automata);
// Below 2 uses: the sizes (unless they lie in an image), the combined automaton's use and
// the header go; otherwise the count drops by one when owner is the set's tag. A set
// relocated into a pool is released with its pool: nothing of it is given back alone.
void rm_fso_set(fso_set *set, int32_t owner);

// Members.
// Member i copied into dst (emptied first; it takes the combined automaton's alphabets) as
// states 0, 1, ... with their types and transitions: 1; 0 when i is absent or beyond the
// list, dst then untouched. 0 after "Corrupt fso set: %s\n" for a block whose transitions
// leave it (dst then holds what was copied before).
int cp_fso_fso_set(fso *dst, fso_set *set, uint32_t i);

// The combined automaton replaced by its compressed read-only form (MUL_HF, which keeps the
// state numbers), so that the set has a memory image; the members are read as before but
// no longer edited. 1, also when there is nothing to replace (no combined automaton, or a
// read-only one with an image already); 0 after the compressor's error, the set then unchanged.
int compress_fso_set(fso_set *set);

// Stream form (little-endian int32):
//   2389343   type code
//   1         version
//   members
//   n
//   n × sizes
//   the combined automaton as its write slot writes it (tag and body), only when members > 0
// 1, or 0 on a write error.
int write_fso_set(FILE *file, fso_set *set);
// A new set, or null after "Incorrect file type (%u)", "[fso_set.cpp,%d,read_fso_set] error
// 0.\nUnknown version.\n", the truncation error, "Corrupt fso set: %s\n" (counts or a
// combined automaton that do not agree with the sizes) or the automaton reader's error.
fso_set *read_fso_set(FILE *file);

// Memory image (only for a combined automaton with an image; compress_fso_set gives the compact one): the 32-byte header, then the sizes (n × 4, rounded up to 8) when there are
// any, then the combined automaton's image when there is one; the pointer fields hold the
// places of these parts.
uint64_t mem_fso_set(const fso_set *set);                       // bytes; 0 after the automaton's no-image error
uint64_t serialize_fso_set(void *buffer, const fso_set *set);   // buffer of mem_fso_set bytes, zero-filled; bytes used
// The image written at the stream's position (a multiple of 8), the combined automaton
// through serialize_to_file_fsobject, stored pointers as file positions; the bytes
// written, or 0 after a write error or that writer's error.
uint64_t serialize_to_file_fso_set(FILE *file, const fso_set *set);
// A new header (from pool when given, else the heap) over the image at image with owner -1:
// the sizes stay in the image, the combined automaton is rebuilt over its image. Null after
// the corruption error (parts outside the extent, counts or sizes that do not agree with
// the combined automaton) or when memory ran out.
fso_set *offset_pointers_fso_set_with_plmr(const void *image, const image_extent *extent, plmr *pool);
fso_set *offset_pointers_fso_set(const void *image, const image_extent *extent);
