// d_string: the growable byte string of the whole system. A NUL-terminated buffer with a
// length and a capacity, optionally living in a pooled memory region (plmr.h), whose
// buffers are then never freed one by one. Reading and writing strings from files and
// images lives in d_string_io.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct plmr;

struct d_string {
    uint32_t count;     // reference count, 1 at creation; 0 refuses set_at_d_string
    char *buff;         // the bytes; text operations keep a NUL at length
    uint64_t length;    // bytes in use
    uint64_t capacity;  // bytes allocated; at least length + 1
    plmr *pool;         // owning region, or null for a heap string
};

// Life cycle. Constructors give a new string, or null only when a memory handler returned.
d_string *init_d_string(uint64_t size);                    // capacity size + 1, zero-filled
d_string *strdup_d_string(const char *text);               // capacity strlen + 1
// init_d_string(100) holding the formatted text (never cut); null when it could not grow.
d_string *init_sprintf_d_string(const char *format, ...) __attribute__((format(printf, 1, 2)));
d_string *init_vsprintf_d_string(const char *format, va_list args);
void free_d_string(d_string *s);                           // buffer and record; no-op for null or inside a region
int renew_d_string(d_string *s, uint64_t size);            // clear, then adjust; 1 or 0
// Record and buffer from the region, capacity exactly size (callers give at least 1);
// without a region, init_d_string. Growth then takes buffers from the region too.
d_string *init_d_string_with_plmr(uint64_t size, plmr *region);
d_string *plmr_init_d_string(uint64_t size, plmr *region); // the same

// Access. The buffer is borrowed and moves at every growth: never keep it across a call
// that may grow the string.
char *get_buff_d_string(const d_string *s);
uint64_t last_c_d_string(const d_string *s);               // the length
uint64_t get_last_char_pos_d_string(const d_string *s);    // the length
void set_last_char_pos_d_string(d_string *s, uint64_t n);  // writes nothing into the buffer
unsigned get_at_d_string(const d_string *s, uint64_t position);  // 0 at or past the capacity
// Grows to max(2 × capacity, position + 1) when needed; the length becomes
// max(length, position). The byte's address, or null for count 0 or failed growth.
char *set_at_d_string(d_string *s, uint64_t position, int byte);
void clear_d_string(d_string *s);      // a heap string of length >= 1,000,000 drops its buffer
void clean_d_string(d_string *s);      // zero-fills the capacity
void release_buff_d_string(d_string *s);
// Gives back the room a large text made a scratch string take: a heap string whose capacity
// is above most is emptied and gets the buffer init_d_string(size) would give (it keeps the
// old one, emptied, when none can be had). 1 when a buffer was given back.
int shrink_d_string(d_string *s, uint64_t most, uint64_t size);
int assert_struct_d_string(const d_string *s);             // 1; checks the region of a pooled string

// Growth: 1 on success, 0 when no new buffer could be had (the string is then unchanged).
int d_string_adjust_size(d_string *s, uint64_t size);      // capacity exactly size when above it
int d_string_adapt_size(d_string *s, uint64_t size);       // size + 1000 when above the capacity
int d_string_inc_size(d_string *s, uint64_t k);            // capacity + k
int d_string_additional_space(d_string *s, uint64_t k);    // adapt to length + k
int d_string_double_size_buff(d_string *s);                // 2 × capacity
int exp_adjust_size_d_string(d_string *s, uint64_t size, float factor);  // max(size, capacity × factor)

// Copying and appending: 1 on success, 0 when growth failed (nothing is written then).
// The source may lie inside the string's own buffer.
int strcpy_d_string(d_string *s, const char *text);
int strncpy_d_string(d_string *s, const char *text, uint64_t n);
int ncpy_d_string(d_string *s, const char *text, uint64_t n);
int memcpy_d_string(d_string *s, const void *bytes, uint64_t n);
int memcat_d_string(d_string *s, const void *bytes, uint64_t n);
int memcpy_pos_d_string(d_string *s, uint64_t position, const void *bytes, uint64_t n);
int strcat_d_string(d_string *s, const char *text);           // at the first NUL
int strncat_d_string(d_string *s, const char *text, uint64_t n);
int fast_strcat_d_string(d_string *s, const char *text);      // at the length field
int fast_strncat_d_string(d_string *s, const char *text, uint64_t n);
int strcat_sep_d_string(d_string *s, const char *text);       // keeps the old NUL as a separator
int d_string_add_char(d_string *s, int byte);
int d_string_add_char_pos(d_string *s, int byte, uint64_t position);  // growth failure raises code 2
int reverse_strcpy_d_string(d_string *s, const char *text);
int reverse_strncpy_d_string(d_string *s, const char *text, uint64_t n);
int append_int_d_string(d_string *s, int32_t value);
int fast_append_int_d_string(d_string *s, int32_t value);
int append_long_d_string(d_string *s, int64_t value);         // the full 64-bit value
int fast_append_long_d_string(d_string *s, int64_t value);
int append_ulong_d_string(d_string *s, uint32_t value);
int fast_append_ulong_d_string(d_string *s, uint32_t value);

// Editing in place.
uint64_t sedchar_d_string(d_string *s, int from, int to);     // bytes replaced, up to the first NUL
// Non-overlapping, left to right, never rescanning a replacement. The count; 0 (string
// unchanged) for an empty pattern or failed growth.
int replace_d_string(d_string *s, const char *pattern, const char *replacement);
// text[from..to] inclusive (empty when from > to); 1, or 0 (unchanged) out of range or on failed growth.
int get_substring_d_string(d_string *s, const char *text, uint64_t from, uint64_t to);
// The text up to its first LF, CRs left out. Bytes consumed, LF included; 0 when growth failed.
uint64_t d_string_get_line(d_string *s, const char *text);
void trim_d_string(d_string *s);
void to_lower_case_d_string(d_string *s);
void to_upper_case_d_string(d_string *s);

// Formatting at the length field: the text always fits. Each gives the bytes appended,
// 0 when growth failed (nothing appended then). The sprintf forms clear first.
uint64_t append_vsprintf_d_string(d_string *s, const char *format, va_list args);
uint64_t append_sprintf_d_string(d_string *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
uint64_t vsprintf_d_string(d_string *s, const char *format, va_list args);
uint64_t sprintf_d_string(d_string *s, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A report written once for two destinations: a stream, or appended to a d_string.
struct text_sink {
    FILE *file = nullptr;
    d_string *ds = nullptr;
    void operator()(const char *format, ...) __attribute__((format(printf, 2, 3)));
};
