// alph_o: the alphabet object, string to letter number and back, behind which every band of
// an automaton, every lexer and many linguistic components keep their letters. A shell
// record holds a kind tag, the kind's own object and one row of operation slots that the
// kind's constructor fills; callers use any kind through the functions here, and kinds build
// their shells with the helpers below. The hash-table kinds are in hash_alph.h; a library
// adds kinds by filling a slot row and registering the kind's row at start-up
// (register_alph_o_kind). No locks on a shell: one thread at a time adds letters to an
// alphabet; use counts are atomic, as engines of several threads share a model's alphabets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "qvstd/kind_registry.h"
#include "qvstd/shared_uses.h"

struct d_string;
struct image_extent;
struct plmr;
struct alph_o;

// Kind tags, stored in files after the kind header 106.
constexpr uint32_t ALPH_HASH_STRING = 8389273;          // hash_string (hash_alph.h)
constexpr uint32_t ALPH_STATIC_HASH_STRING = 2987832;   // static_hash_string (hash_alph.h)
constexpr uint32_t ALPH_HASH_ALPH = 2873843;            // hash_alph: base and extension parts (hash_alph.h)
constexpr uint32_t ALPH_CHAR = 72923;                   // byte alphabet "CHAR"
constexpr uint32_t ALPH_INT = 77927;                    // integer alphabet "INT"
constexpr uint32_t ALPH_FLOAT = 77940;                  // float alphabet "FLOAT"
constexpr uint32_t ALPH_DICTIONARY = 9977;              // dictionary alphabet
constexpr uint32_t ALPH_WORD_SEQUENCE = 11112;          // packed word-sequence alphabet
constexpr uint32_t ALPH_SET = 9988323;                  // alphabet set
constexpr uint32_t ALPH_LEGACY_INDEX = 2349837;         // the legacy index's alphabet
constexpr uint32_t ALPH_INDEX_WORDS = 1546234238;       // the index word table

// Stream framing of write_alph_o.
constexpr int32_t ALPH_O_MARKER = 8533;        // opens every alphabet record; also save_alph_o's file type
constexpr int32_t ALPH_O_VERSION = 1;
constexpr int32_t ALPH_O_KIND_HEADER = 106;    // first word of a kind's record, before its tag

// The operation slots, in slot order. Every slot takes the shell first; an empty slot is
// null, and the shell functions below say what an empty slot means.
struct alph_o_slots {
    uint32_t (*nbStrings)(alph_o *a) = nullptr;                      // letter count; QV_NONE: no letter list
    uint32_t (*inAddString)(alph_o *a, const char *text) = nullptr;  // letter, added when absent, or QV_NONE
    uint32_t (*inString)(alph_o *a, const char *text, void *engine) = nullptr;  // letter or QV_NONE; engine may be null
    int (*getString)(alph_o *a, char *buffer, uint32_t size, uint32_t letter) = nullptr;  // text, cut to size; 1
    int (*getDString)(alph_o *a, d_string *destination, uint32_t letter) = nullptr;  // text: 1, or QV_NONE for none
    alph_o *(*compress)(alph_o *a) = nullptr;                            // kind-specific compaction, or null
    int (*writeO)(alph_o *a, FILE *file) = nullptr;                  // record (106, tag, body); 1, or 0 on write error
    uint32_t (*epsilon)(alph_o *a) = nullptr;                            // letter of the empty word, or QV_NONE
    void (*setEpsilon)(alph_o *a, uint32_t letter) = nullptr;            // sets or checks the epsilon letter
    uint32_t (*concatStrLet)(alph_o *a, uint32_t first, uint32_t second) = nullptr;  // letter of first then second
    void (*unused)(alph_o *a) = nullptr;                                 // kept in the row; no kind fills it
    uint32_t (*lcpO)(alph_o *a, uint32_t first, uint32_t second) = nullptr;   // letter of the longest common prefix
    uint32_t (*invAB)(alph_o *a, uint32_t prefix, uint32_t whole) = nullptr;  // letter of whole without prefix
    alph_o *(*getStar)(alph_o *a) = nullptr;                             // alphabet of strings over this one, or null
    alph_o *(*getSubAlph)(alph_o *a) = nullptr;                          // inner alphabet of a composite kind
    int (*assertO)(alph_o *a) = nullptr;                                 // consistency check; 1
    void (*rmO)(alph_o *a, int32_t owner) = nullptr;                     // releases one reference
    int (*setO_threadid)(alph_o *a, int32_t owner) = nullptr;            // sets the owner tag; 1
    void (*freeFSO)(alph_o *a) = nullptr;                                // frees kind object and shell at once
    void (*clearO)(alph_o *a) = nullptr;                                 // empties the alphabet for reuse
    alph_o *(*createExtendableCopy)(alph_o *a) = nullptr;                // growable copy, or null
    void (*lockO)(alph_o *a) = nullptr;                                  // forbids additions
    void (*unlockO)(alph_o *a) = nullptr;                                // allows additions again
    uint64_t (*memO)(alph_o *a) = nullptr;                               // bytes of the memory image
    uint64_t (*serializeO)(alph_o *a, void *buffer) = nullptr;           // writes the image at buffer; its bytes
};

struct alph_o {
    uint32_t count;        // reference count, 0 at creation
    int32_t owner;         // owner tag, 0 at creation
    uint32_t type;         // kind tag (the ALPH_ constants), 0 in an empty shell
    void *object;          // the kind's own record
    alph_o_slots slots;    // filled by the kind's constructor in one assignment
    alph_o *source;        // the alphabet an extendable copy was made from, or null; not owned
};

// Life cycle.
alph_o *init_alph_o();                      // new empty shell (all fields 0, slots empty); null when no memory
void add_count_alph_o(alph_o *a);           // one more reference
// Releases one reference through rmO. A shell without rmO (no kind) is freed when its
// count is below 2, else its count drops when owner matches its tag.
void rm_alph_o(alph_o *a, int32_t owner);
void free_alph_o(alph_o *a);                // frees the shell record only (for kinds' rmO and freeFSO); null passes
void clear_alph_o(alph_o *a);               // clearO when filled, else nothing
int assert_struct_alph_o(alph_o *a);        // assertO when filled; 1
uint32_t get_object_type_alph_o(const alph_o *a);   // the kind tag

// Kind helpers: every kind's constructor and rmO go through these.
// A new shell of the kind over object, slots in one assignment; the shell takes a reference
// on an object whose owner tag is 0. Null when object is null (after the argument warning)
// or no memory.
template <typename Object>
alph_o *wrap_alph_o(Object *object, uint32_t type, const alph_o_slots &slots);
// A kind's rmO: at a count below 2 the kind's object goes (release_object, when given) and
// the shell with it; otherwise the count drops when owner matches the shell's tag. Kinds
// release their object as owner 0, the reference wrap_alph_o took: an object owned by
// another tag was never referenced by the shell and stays its owner's.
void release_alph_o(alph_o *a, int32_t owner, void (*release_object)(alph_o *a));

// Letters. Text results are copied into the caller's destination.
uint32_t nbStrings_alph_o(alph_o *a);       // nbStrings; QV_NONE when the kind has none
// inAddString; a kind without it (a frozen one) answers known texts through inString and
// gives QV_NONE for the others.
uint32_t inAddString_alph_o(alph_o *a, const char *text);
uint32_t inString_alph_o(alph_o *a, const char *text, void *engine);   // QV_NONE when absent
int getDString_alph_o(alph_o *a, d_string *destination, uint32_t letter);  // 1, or QV_NONE for no text
void display_let_std_alph_o(alph_o *a, uint32_t letter);   // prints the letter's text and "\n" on stdout

// Files. Layout of an alphabet record (little-endian int32):
//   8533, 1 (version), then the file cookie: 1, cookie, the kind's record (106, tag, the
//   kind's own stream) on the first write to a stream; 0, cookie on every later one.
// Writes the alphabet once per stream; 1, or 0 on a write error or for a kind without
// writeO ("Alphabet kind %u cannot be written.", nothing written).
int write_alph_o(FILE *file, alph_o *a);
// Opens path "wb", writes the file header (106, 8533) and the alphabet, closes with
// p_fclose; 1, or 0 after "I can't open %s for writing.\n" or a write error.
int save_alph_o(const char *path, alph_o *a);
// Reads an alphabet record. A reference gives the alphabet already read from this stream
// under its cookie (borrowed: its readers share it); a first occurrence builds the kind
// named by its tag through the registered reader, registers the new shell under the cookie
// and leaves the stream just past the kind's record. Null after "Unknown version.",
// "error read_alph_o :Unknwon alphabet type.", "Truncated alphabet record.", the file-cookie
// errors or the kind reader's own (code 0); the cookie then holds no alphabet.
alph_o *read_alph_o(FILE *file);
alph_o *dt_read_alph_o(FILE *file);         // the same reader
// Reads a file written by save_alph_o; null after "Unable to open %s.", "Incorrect file
// type (%u)" or read_alph_o's errors. The alphabet is the caller's (one reference to drop).
alph_o *load_alph_o(const char *path);

// Kinds. One row per kind of the shell, every library's together: a library adds its rows
// in its registration call (register_zade_kinds, zade_kinds.h), which programs make at
// start-up before any thread starts; look-ups take no lock. A reader reads the kind's own
// stream, which follows its header (106, tag), and gives a new shell holding the kind, or
// null after raising its error. A relocator gives a new shell over the kind's image, which
// must lie in the extent (records from pool when given), or null after the corruption error
// or when no memory was left.
using alph_o_reader = alph_o *(*)(FILE *file);
using alph_o_relocator = alph_o *(*)(const void *image, const image_extent *extent, plmr *pool);
using alph_o_kind = kind_row<alph_o_reader, alph_o_relocator>;
// Start-up only. 1, also for the same row again; 0 after "Alphabet kind %u is already
// registered." (another row holds the tag, and keeps it) or "Too many alphabet kinds.".
int register_alph_o_kind(const alph_o_kind &kind);
const alph_o_kind *find_alph_o_kind(uint32_t tag);   // the kind's row (borrowed, never freed), or null
std::span<const alph_o_kind> alph_o_kinds();         // every row, in order of registration
// read_alph_o's framing and cookies with the kind's reader chosen by reader_of, which gives
// the reader of a tag or null after raising its own error: the reader of files that store
// some kinds in another form.
alph_o *read_alph_o_by(FILE *file, alph_o_reader (*reader_of)(uint32_t tag));

template <typename Object>
alph_o *wrap_alph_o(Object *object, uint32_t type, const alph_o_slots &slots)
{
    if (QV_FAILED(object != nullptr))
        return nullptr;
    alph_o *a = init_alph_o();
    if (a == nullptr)
        return nullptr;   // memory error already reported
    a->type = type;
    a->object = object;
    a->slots = slots;
    if (object->owner == 0)
        take_shared_use(object->count);
    return a;
}
