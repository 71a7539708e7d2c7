// d_string: the growable byte string of the whole system. A NUL-terminated buffer with a
// length and a capacity, optionally living in a pooled memory region (plmr.h), whose
// buffers are then never freed one by one. Reading and writing strings from files and
// images lives in d_string_io.h.
#pragma once

#include <cstdarg>
#include <cstdint>

struct plmr;

struct d_string {
    uint32_t count;     // reference count, 1 at creation; 0 refuses set_at_d_string
    char *buff;         // the bytes; text operations keep a NUL at length
    uint64_t length;    // bytes in use
    uint64_t capacity;  // bytes allocated; at least length + 1
    plmr *pool;         // owning region, or null for a heap string
};

// Life cycle. Constructors give null only when a memory handler returned.
d_string *init_d_string(uint64_t size);                    // capacity size + 1, zero-filled
d_string *strdup_d_string(const char *text);
d_string *init_sprintf_d_string(const char *format, ...) __attribute__((format(printf, 1, 2)));
d_string *init_vsprintf_d_string(const char *format, va_list args);
void free_d_string(d_string *s);                           // heap strings only; no-op inside a region
int renew_d_string(d_string *s, uint64_t size);            // clear, then adjust; 1 or 0
d_string *init_d_string_with_plmr(uint64_t size, plmr *region);  // capacity exactly size
d_string *plmr_init_d_string(uint64_t size, plmr *region);

// Access.
char *get_buff_d_string(const d_string *s);
uint64_t last_c_d_string(const d_string *s);               // the length
uint64_t get_last_char_pos_d_string(const d_string *s);    // the length
void set_last_char_pos_d_string(d_string *s, uint64_t n);  // writes nothing into the buffer
unsigned get_at_d_string(const d_string *s, uint64_t position);  // 0 at or past the capacity
char *set_at_d_string(d_string *s, uint64_t position, int byte); // the byte's address, or null
void clear_d_string(d_string *s);      // a heap string of length >= 1,000,000 drops its buffer
void clean_d_string(d_string *s);      // zero-fills the capacity
void release_buff_d_string(d_string *s);
int assert_struct_d_string(const d_string *s);

// Growth: 1 on success, 0 when no new buffer could be had (the string is then unchanged).
int d_string_adjust_size(d_string *s, uint64_t size);
int d_string_adapt_size(d_string *s, uint64_t size);
int d_string_inc_size(d_string *s, uint64_t k);
int d_string_additional_space(d_string *s, uint64_t k);
int d_string_double_size_buff(d_string *s);
int exp_adjust_size_d_string(d_string *s, uint64_t size, float factor);

// Copying and appending: 1 on success, 0 when growth failed (nothing is written then).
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
int d_string_add_char_pos(d_string *s, int byte, uint64_t position);
int reverse_strcpy_d_string(d_string *s, const char *text);
int reverse_strncpy_d_string(d_string *s, const char *text, uint64_t n);
int append_int_d_string(d_string *s, int32_t value);
int fast_append_int_d_string(d_string *s, int32_t value);
int append_long_d_string(d_string *s, int64_t value);         // the full 64-bit value
int fast_append_long_d_string(d_string *s, int64_t value);
int append_ulong_d_string(d_string *s, uint32_t value);
int fast_append_ulong_d_string(d_string *s, uint32_t value);

// Editing in place.
uint64_t sedchar_d_string(d_string *s, int from, int to);     // bytes replaced
int replace_d_string(d_string *s, const char *pattern, const char *replacement);  // count
int get_substring_d_string(d_string *s, const char *text, uint64_t from, uint64_t to);  // 1, or 0 out of range
uint64_t d_string_get_line(d_string *s, const char *text);   // bytes consumed, LF included
void trim_d_string(d_string *s);
void to_lower_case_d_string(d_string *s);
void to_upper_case_d_string(d_string *s);

// Formatting: the text always fits. Appending forms give the bytes appended.
uint64_t append_vsprintf_d_string(d_string *s, const char *format, va_list args);
uint64_t append_sprintf_d_string(d_string *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
uint64_t vsprintf_d_string(d_string *s, const char *format, va_list args);
uint64_t sprintf_d_string(d_string *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
