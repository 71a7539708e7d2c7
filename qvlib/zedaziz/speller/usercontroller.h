// usercontroller: which user dictionary files a speller should have, each active or not,
// and which is the default. Applying a controller loads the files into the speller's user
// dictionaries; updating from one controller to another changes only what differs. Written
// to and read from a small binary stream; the dictionaries are saved back into their files.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct dp_tab;
struct speller;

constexpr int32_t USERCONTROLLER_TAG = 12;          // first word of the stream form
constexpr uint32_t USERCONTROLLER_ROOM = 20;        // first room of each table
constexpr uint32_t USERCONTROLLER_NAME_MAX = 65536; // longest file name a stream may give

struct usercontroller {
    uint32_t nb_entries;     // entries 0 .. nb_entries - 1
    dp_tab *names;           // per entry its file name: an owned, NUL-terminated copy
    d_string *active;        // per entry one byte: non-zero active
    dl_tab *dic_ids;         // per entry the speller's user dictionary loaded from the file (set when applied)
    uint32_t default_id;     // the default entry; QV_NONE when none
};

// ---------------------------------------------------------------- life cycle
usercontroller *init_usercontroller();        // empty, no default; null when no memory
void rm_usercontroller(usercontroller *uct);  // the names, the tables and the record; null passes
void clear_usercontroller(usercontroller *uct);   // names freed, no entries (the default index stays)

// ---------------------------------------------------------------- entries
// Appends a copy of name with the flag (non-zero: active); the new number of entries, the
// old one when memory ran out.
uint32_t add_udic_uct(usercontroller *uct, const char *name, int active);
uint32_t get_nb_users_uct(const usercontroller *uct);
const char *get_filename_uct(const usercontroller *uct, uint32_t i);   // borrowed; null when i is past the entries
// The first entry whose name equals name exactly; QV_NONE when none.
uint32_t get_id_from_filename_uct(const usercontroller *uct, const char *name);
int get_is_active_uct(const usercontroller *uct, uint32_t i);          // the flag; 0 past the entries
// The entry named name becomes the default: 1, or 0 (the default kept) when none has it.
int set_default_uct(usercontroller *uct, const char *name);
uint32_t get_default_id_uct(const usercontroller *uct);                // QV_NONE when none
const char *get_default_filename_uct(const usercontroller *uct);       // borrowed; null when none

// ---------------------------------------------------------------- streams
// Stream form (little-endian):
//   int32   12
//   int32   n                entries
//   n × (int32 length, length bytes)   file names, without their NUL
//   n × int8                 active flags
//   int32   default          entry index, QV_NONE for none
// Dictionary numbers are not stored: a controller read back has them all 0.
int write_uct(FILE *stream, const usercontroller *uct);   // 1, or 0 on a write error
// Null when the first word is not 12, the stream ends early, a count or a name length goes
// past what the stream holds (or past USERCONTROLLER_NAME_MAX), or memory ran out.
usercontroller *read_uct(FILE *stream);

// ---------------------------------------------------------------- the speller
// Each entry's dictionary written into its file (opened "w"; an entry whose number names no
// dictionary leaves its file as it is). 1 when every entry's file was written, else 0 (also
// for a controller without entries).
int save_uct(const usercontroller *uct, speller *sp);
// The controller applied to the speller from scratch: an update from an empty controller.
// 1, or 0 for a null argument or when memory ran out.
int start_apply_uct(speller *sp, usercontroller *uct);
// Brings the speller from what current describes to what next describes: dictionaries of
// names only current has are removed, those next turns off deactivated, new names loaded
// from their files (an empty dictionary when a file cannot be opened) and appended to
// current, those next turns on activated, and next's default made current when it moved.
// next's entries get the speller's dictionary numbers; the caller keeps next afterwards.
// 1, or 0 for a null argument.
int update_uct(usercontroller *current, usercontroller *next, speller *sp);
