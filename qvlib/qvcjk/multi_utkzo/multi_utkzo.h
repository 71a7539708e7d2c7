// multi_utkzo: one Unicode tokenizer per language or name, loaded from a small configuration
// file, with an optional character map. Callers ask for the tokenizer of a language by the
// name the configuration uses or by any name of the same language number. Korean dictionary
// tokenizers registered under a Korean name cut in fine grain. Read-only once loaded; only
// its owner thread releases it.
#pragma once

#include <cstdint>

struct chmap;
struct hash_long;
struct hash_string;
struct u_tokenizer_o;

constexpr uint32_t MULTI_UTKZO_BUCKETS = 163;   // both indexes
constexpr uint32_t MULTI_UTKZO_ROOM = 100;      // first room of the tokenizer table (it grows)
constexpr uint32_t MULTI_UTKZO_KOREAN = 18;     // the language number of "KOREAN", "ko"

struct multi_utkzo {
    int32_t count;                // use count
    int32_t owner;                // owner thread
    chmap *map;                   // the character map, or null
    uint32_t nb_tokenizers;
    hash_string *names;           // name -> slot
    hash_long *languages;         // language number -> slot
    u_tokenizer_o **tokenizers;   // slot -> tokenizer, every one held by the table
    uint32_t room;                // slots the table has room for
};

// ---------------------------------------------------------------- life cycle
multi_utkzo *init_multi_utkzo();   // an empty table; null when memory ran out
// Configuration file, one line each:
//   # ...                       a comment ('#' as the line's first character only)
//   CHMAP: path                 the character map (path as written, to the end of the line)
//   name : path[, ...]          a tokenizer file (load_u_tokenizer_o); blanks and tabs allowed
//                               around ':'; the path ends at ',', a blank, a tab or the end
// Leading blanks and tabs are skipped; a line without ':' after its name is ignored. When the
// configuration path has a directory, a plain file name is taken from that directory; other
// paths are used as written. The table (owner thread 1), or null: after "Unable to open %s.\n",
// when a character map or a tokenizer does not load (the table so far released), or for a
// file with neither a character map nor a tokenizer.
multi_utkzo *load_config_multi_utkzo(const char *path);
// Only for the owner thread: below 2 holders releases the character map, both indexes,
// every tokenizer (its release slot, with thread) and the table; else lowers the count.
void rm_multi_utkzo(multi_utkzo *table, int32_t thread);
// Sets the owner thread of every tokenizer and of the table.
void set_threadid_mutkzo(multi_utkzo *table, int32_t thread);

// ---------------------------------------------------------------- entries and look-ups
// Adds tokenizer (the table then holds it) under the next slot: by name, and by the name's
// language number when it has one; a Korean number switches a Korean dictionary tokenizer
// (kind 923874) to fine grain. A later name or number replaces the earlier in its index; the
// earlier tokenizer keeps its slot. One tokenizer added under several names is held (and
// released) once. 1, or 0 when memory ran out (the tokenizer not held).
int add_key_data_multi_cjk(multi_utkzo *table, const char *name, u_tokenizer_o *tokenizer);
// By name, else by the name's language number; borrowed, or null.
u_tokenizer_o *get_utkzo_from_name_multi_utkzo(const multi_utkzo *table, const char *name);
chmap *get_chmap_multi_utkzo(const multi_utkzo *table);   // borrowed, or null

// The cursor moved past the blanks and tabs at it.
const char *skip_spaces_mcjk(const char *cursor);
