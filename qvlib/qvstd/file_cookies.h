// File cookies: a process-wide registry of the streams being written or read and of the
// shareable objects already stored in each, so that an object with several owners is
// written once and referenced by its cookie afterwards. Calls take the registry's lock, so
// threads may read or write their own streams at once; one stream is one thread's at a time.
// Objects are registered by address only; the registry never copies, reads or frees them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/qv_defs.h"

// On-file form of a shareable object, where its owner's layout puts it (little-endian):
//   int32   first-time flag     1: the object's own record follows; 0: a reference
//   int32   cookie              the object's number within this stream, from 0
//   [the object's record, only when the flag is 1]

// Cookies padded past an entry's count by one registration, at most: a cookie read from a
// corrupt file must not turn into a huge allocation.
constexpr int32_t FILE_COOKIES_MAX_GAP = 1 << 20;  // 1,048,576

struct file_cookies {
    uint32_t nb_files;            // stream entries made
    FILE **files;                 // the stream of each entry
    uint32_t capacity;            // length of the per-entry arrays; 10 at creation
    int32_t *released;            // 1 once the entry's stream was closed
    uint32_t *nb_objects;         // cookies of each entry
    const void ***objects;        // per entry: objects indexed by cookie (slots may be null)
    uint32_t *objects_capacity;   // slots of each entry's object array; 10 at first
    uint32_t **types;             // per entry: the type code each reader registered, by cookie
};

// The registry: created on first registration, freed when no registered stream is open.
extern file_cookies *gf_cookies;

// Writing a shareable object.
// 1 with *cookie set when the object is already registered for this open stream, else 0.
int already_cooked_write_file_cookies(FILE *file, const void *object, int32_t *cookie);
// Writes int32 0 then the cookie; 1 when all 8 bytes were written, else 0.
int write_cookie_file_cookies(FILE *file, int32_t cookie);
// The object's cookie for this stream, registering it (and the stream) when new;
// -1 when memory ran out.
int32_t get_new_write_cookie_file_cookies(FILE *file, const void *object);
// Writes int32 1 then the cookie; 1 when all 8 bytes were written, else 0.
int write_cookie_first_time_file_cookies(FILE *file, int32_t cookie);

// Reading a shareable object.
// The cookie, with *first_time 1 when the flag read is not 0, else 0; -1 (and *first_time 0)
// when the stream ends inside the two words.
int32_t read_cookie(FILE *file, int32_t *first_time);
// The object registered under the cookie for this stream (borrowed); null after raising
// "Object not recovered from cookie." when there is none.
void *get_object_from_file_cookies(int32_t cookie, FILE *file);
// Registers the object under the cookie, padding with null slots up to it and replacing
// what was there; 1, or 0 for a negative cookie or one more than FILE_COOKIES_MAX_GAP past
// the entry's count (error raised) or when memory ran out.
int add_object_file_cookies(int32_t cookie, const void *object, FILE *file);
// The same with the object's type code (its file type), so that a reference read from a
// damaged stream can never hand one type's object to another type's reader.
int add_typed_object_file_cookies(int32_t cookie, const void *object, uint32_t type, FILE *file);
// The object registered under the cookie with this type code; null after raising "Object
// not recovered from cookie." when there is none or it was registered as another type.
void *get_typed_object_from_file_cookies(int32_t cookie, uint32_t type, FILE *file);

// Closing. Every stream that may have been registered is closed with p_fclose.
// Releases the stream's entry, then fclose; the result of fclose (EOF for a null stream).
int p_fclose(FILE *file);
// Marks the stream's open entry released; frees the registry when no entry is left open.
void release_file_file_cookies(FILE *file);
// Binary (untranslated) mode where the platform has text streams; nothing on POSIX.
void set_binary_mode_file_cookies(FILE *file);

// Lower-level operations on a registry.
file_cookies *init_file_cookies();                         // new and empty, or null
void rm_file_cookies(file_cookies *registry, int32_t ignored);  // frees it; never the objects
// 1 with *index set to the stream's first unreleased entry in the registry (the process's
// registry when null), else 0.
int isin_file_file_cookies(FILE *file, const file_cookies *registry, uint32_t *index);
// Appends an entry for the stream; its index, or QV_NONE when memory ran out.
uint32_t add_new_file_file_cookies(file_cookies *registry, FILE *file);
// 1 with *cookie set to the object's first cookie in the entry, else 0.
int isin_object_file_cookies(FILE *file, const file_cookies *registry, uint32_t index, const void *object,
                             int32_t *cookie);
// Appends the object to the entry; its cookie, or -1 when memory ran out.
int32_t add_new_object_file_cookies(file_cookies *registry, uint32_t index, const void *object);
