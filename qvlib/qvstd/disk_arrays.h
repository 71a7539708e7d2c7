// Disk-backed arrays of 32-bit integers ("long"), floats and strings that may not fit in
// memory, for the co-occurrence model builders and the word clustering. Editors read and
// write an array file through a few cached windows of 8,192 bytes; viewers read one, also
// embedded at some offset of a larger file. Elements are 4 bytes, little-endian; a string
// array is an index of n + 1 offsets and the data bytes. One thread per editor or viewer,
// and never two editors on one file.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dp_tab;

constexpr uint32_t DISK_ARRAY_WINDOW_BYTES = 8192;
constexpr uint64_t DISK_ARRAY_NO_OFFSET = 100000000;   // a window that holds nothing

struct disk_array_window {
    unsigned char *buffer;   // DISK_ARRAY_WINDOW_BYTES bytes
    uint64_t file_offset;    // byte position of buffer[0], DISK_ARRAY_NO_OFFSET while empty
    int32_t dirty;           // 1 when the buffer holds bytes the file has not (editors only)
};

// An editor of a long or float array file.
struct disk_array_editor {
    FILE *stream;
    uint32_t count;          // elements
    uint32_t window_count;
    dp_tab *windows;         // disk_array_window pointers
    uint32_t replacement;    // the window a miss reuses
    uint32_t hits;
    uint32_t misses;
    int32_t failed;          // 1 once a write was refused; close then reports failure
};

// A viewer of a long or float array, alone in its file or embedded at base.
struct disk_array_viewer {
    FILE *stream;
    uint64_t base;           // byte position of element 0
    uint32_t count;
    int32_t borrowed;        // 1 when the stream is the caller's and stays open
    uint32_t window_count;
    dp_tab *windows;
    uint32_t replacement;
    uint32_t hits;
    uint32_t misses;
};

using long_array_editor = disk_array_editor;
using float_array_editor = disk_array_editor;
using long_array_viewer = disk_array_viewer;
using float_array_viewer = disk_array_viewer;

struct string_array_editor {
    long_array_editor *index;   // count + 1 offsets into the data
    FILE *data;
    uint32_t count;             // strings
    uint64_t data_length;       // bytes of data
    int32_t failed;             // 1 once a data write was refused
};

struct string_array_viewer {
    long_array_viewer *index;
    FILE *data;
    uint64_t data_base;         // byte position of the data in its stream
    uint32_t count;
    int32_t borrowed;           // 1 when the stream is the caller's and stays open
    uint64_t data_limit;        // data bytes the stream holds from data_base
};

// Opening. create != 0 makes the file empty ("w+b"), else it opens "r+b" with size / 4
// elements. New editors and viewers have no windows. Null after "%s: cannot open file\n"
// (code 0), or when memory ran out.
long_array_editor *open_long_array_editor(const char *path, int create);
float_array_editor *open_float_array_editor(const char *path, int create);
long_array_viewer *open_long_array_viewer(const char *path);       // "rb", base 0
float_array_viewer *open_float_array_viewer(const char *path);
// count elements at byte base of the caller's open stream, which stays open.
long_array_viewer *open_existing_long_array_viewer(FILE *stream, uint64_t base, uint32_t count);
float_array_viewer *open_existing_float_array_viewer(FILE *stream, uint64_t base, uint32_t count);

// Closing. The editor's dirty windows are written back (last window first) and the stream
// closed; 1, or 0 after "Disk array: ..." (code 0) when any write of the editor's life was
// refused. Null passes (1).
int close_long_array_editor(long_array_editor *editor);
int close_float_array_editor(float_array_editor *editor);
void close_long_array_viewer(long_array_viewer *viewer);    // the stream unless borrowed; null passes
void close_float_array_viewer(float_array_viewer *viewer);

// Windows. add_ gives the new window's index (QV_NONE when memory ran out); use_ sets the
// window that misses reuse (an index past the windows is ignored).
uint32_t add_cache_long_array_editor(long_array_editor *editor);
uint32_t add_cache_float_array_editor(float_array_editor *editor);
void use_cache_long_array_editor(long_array_editor *editor, uint32_t window);
void use_cache_float_array_editor(float_array_editor *editor, uint32_t window);
uint32_t add_cache_long_array_viewer(long_array_viewer *viewer);
uint32_t add_cache_float_array_viewer(float_array_viewer *viewer);
void use_cache_long_array_viewer(long_array_viewer *viewer, uint32_t window);
void use_cache_float_array_viewer(float_array_viewer *viewer, uint32_t window);

// Elements. An index at or past the count reads 0 without touching the file; a write there
// raises the count to index + 1. Writes give 1, or 0 after "Disk array: ..." (code 0) when
// the file refused bytes (a window's write-back, or the element itself without windows).
int set_at_long_array_editor(long_array_editor *editor, uint32_t index, int32_t value);
int set_at_float_array_editor(float_array_editor *editor, uint32_t index, float value);
int32_t get_at_long_array_editor(long_array_editor *editor, uint32_t index);
float get_at_float_array_editor(float_array_editor *editor, uint32_t index);
int32_t get_at_long_array_viewer(long_array_viewer *viewer, uint32_t index);
float get_at_float_array_viewer(float_array_viewer *viewer, uint32_t index);
uint32_t get_number_of_elements_long_array_editor(const long_array_editor *editor);
uint32_t get_number_of_elements_float_array_editor(const float_array_editor *editor);
uint32_t get_number_of_elements_long_array_viewer(const long_array_viewer *viewer);
uint32_t get_number_of_elements_float_array_viewer(const float_array_viewer *viewer);
uint64_t get_size_long_array_editor(const long_array_editor *editor);    // 4 × the count
uint64_t get_size_float_array_editor(const float_array_editor *editor);
uint64_t get_size_long_array_viewer(const long_array_viewer *viewer);
uint64_t get_size_float_array_viewer(const float_array_viewer *viewer);

// String arrays. The editor opens the index editor (create as given) with offset 0 = 0, and
// the data "w+b" (create) or "r+b" (index count - 1 strings, the file's size as data length).
// Null after "%s: cannot open file\n".
string_array_editor *open_string_array_editor(const char *index_path, const char *data_path, int create);
// Appends the text's bytes to the data and its end offset to the index. 1, or 0 after
// "Disk array: ..." when a write was refused.
int append_string_array_editor(string_array_editor *editor, const char *text);
// Empties out, then copies string index into it; its text (borrowed), or null past the count
// or after "Disk array: ..." for offsets that leave the data or a refused read.
char *get_at_string_array_editor(string_array_editor *editor, uint32_t index, d_string *out);
uint64_t get_size_string_array_editor(const string_array_editor *editor);   // index bytes + data length
uint32_t get_number_of_elements_string_array_editor(const string_array_editor *editor);
uint32_t add_cache_string_array_editor(string_array_editor *editor);         // on the index editor
void use_cache_string_array_editor(string_array_editor *editor, uint32_t window);
int close_string_array_editor(string_array_editor *editor);                  // 1, or 0 as the long editor's close

string_array_viewer *open_string_array_viewer(const char *index_path, const char *data_path);
// An embedded array of count strings at byte base of the caller's stream: count + 1 offsets,
// then the data (from base + 4 × (count + 1)).
string_array_viewer *open_existing_string_array_viewer(FILE *stream, uint64_t base, uint32_t count);
char *get_at_string_array_viewer(string_array_viewer *viewer, uint32_t index, d_string *out);
uint64_t get_size_string_array_viewer(const string_array_viewer *viewer);   // index bytes + the data's
uint32_t get_number_of_elements_string_array_viewer(const string_array_viewer *viewer);
uint32_t add_cache_string_array_viewer(string_array_viewer *viewer);
void use_cache_string_array_viewer(string_array_viewer *viewer, uint32_t window);
void close_string_array_viewer(string_array_viewer *viewer);
