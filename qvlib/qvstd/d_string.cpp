// d_string: construction, growth, copying, editing and formatting of the growable
// string. Heap strings take every buffer from the allocator; strings inside a region
// take them from plmr_alloc and abandon old buffers there. Growth failure (only under a
// memory handler that returns) leaves the string as it was and the operation gives 0.
#include "qvstd/d_string.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <type_traits>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

// A cleared heap string at least this long gives its buffer back.
constexpr uint64_t D_STRING_CLEAR_RELEASE = 1000000;
// Slack added by the doubling growth rules.
constexpr uint64_t D_STRING_SLACK = 1000;

// A %lc argument arrives as wint_t after the default promotions: int where wint_t is
// narrower (16 bits on Windows).
using promoted_wint = std::conditional_t<(sizeof(wint_t) < sizeof(int)), int, wint_t>;

static const char kNoMoreMemory[] = "I can't allocate more memory.";

// Size arithmetic saturates: an impossible size then fails in the allocator instead of
// wrapping round to a small buffer that the copy would overrun.
static uint64_t add_size(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

static uint64_t twice_size(uint64_t a)
{
    return add_size(a, a);
}

// The first NUL of the buffer, never looking past the capacity.
static uint64_t first_nul_d_string(const d_string *s)
{
    if (s->buff == nullptr || s->capacity == 0)
        return 0;
    const void *nul = memchr(s->buff, 0, s->capacity);
    return nul != nullptr ? static_cast<uint64_t>(static_cast<const char *>(nul) - s->buff) : s->capacity;
}

static bool points_into_d_string(const d_string *s, const void *p)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(s->buff);
    return s->buff != nullptr && at >= start && at < start + s->capacity;
}

// Growth that keeps a source pointer valid when it points into the string's own buffer
// (appending a string to itself, taking a substring of itself): the old bytes sit at the
// same offsets in the new buffer.
static int adjust_keeping_source(d_string *s, uint64_t size, const void **source)
{
    if (size <= s->capacity)
        return 1;
    bool inside = source != nullptr && points_into_d_string(s, *source);
    uint64_t offset = inside ? static_cast<const char *>(*source) - s->buff : 0;
    if (d_string_adjust_size(s, size) == 0)
        return 0;
    if (inside)
        *source = s->buff + offset;
    return 1;
}

// The doubling rule shared by the copy and append forms: when need exceeds the capacity,
// grow to 2 × (base + n) + 4 + 1000.
static int adapt_for_append(d_string *s, uint64_t base, uint64_t n, const void **source)
{
    uint64_t need = add_size(add_size(base, n), 2);
    if (need <= s->capacity)
        return 1;
    return adjust_keeping_source(s, add_size(twice_size(add_size(base, n)), 4 + D_STRING_SLACK), source);
}

// Copies at most n bytes of text, stops at its NUL and NUL-fills the rest up to n.
static void copy_padded(char *destination, const char *text, uint64_t n)
{
    uint64_t m = strnlen(text, n);
    memmove(destination, text, m);
    memset(destination + m, 0, n - m);
}

static bool append_format_d_string(d_string *s, const char *format, va_list args, uint64_t *appended);

// ---------------------------------------------------------------------------------------
// Life cycle.

d_string *init_d_string(uint64_t size)
{
    auto *s = static_cast<d_string *>(qv_alloc0(sizeof(d_string)));
    if (s == nullptr)
        return nullptr;
    uint64_t capacity = add_size(size, 1);
    s->buff = static_cast<char *>(qv_alloc0(capacity));
    if (s->buff == nullptr) {
        qv_free(s);
        return nullptr;
    }
    s->count = 1;
    s->capacity = capacity;
    return s;
}

d_string *strdup_d_string(const char *text)
{
    d_string *s = init_d_string(strlen(text));
    if (s == nullptr)
        return nullptr;
    strcpy_d_string(s, text);
    return s;
}

d_string *init_vsprintf_d_string(const char *format, va_list args)
{
    d_string *s = init_d_string(100);
    if (s == nullptr)
        return nullptr;
    uint64_t appended = 0;
    if (!append_format_d_string(s, format, args, &appended)) {
        free_d_string(s);
        return nullptr;
    }
    return s;
}

d_string *init_sprintf_d_string(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    d_string *s = init_vsprintf_d_string(format, args);
    va_end(args);
    return s;
}

void free_d_string(d_string *s)
{
    if (s == nullptr || s->pool != nullptr)
        return;   // a region releases its strings all at once
    qv_free(s->buff);
    qv_free(s);
}

int renew_d_string(d_string *s, uint64_t size)
{
    clear_d_string(s);
    return d_string_adjust_size(s, size);
}

d_string *init_d_string_with_plmr(uint64_t size, plmr *region)
{
    if (region == nullptr)
        return init_d_string(size);
    auto *s = static_cast<d_string *>(plmr_alloc(region, sizeof(d_string)));
    if (s == nullptr)
        return nullptr;
    // A zero size still gets one byte, so that the NUL of clear_d_string has a home.
    uint64_t bytes = std::max<uint64_t>(size, 1);
    s->buff = static_cast<char *>(plmr_alloc(region, bytes));
    if (s->buff == nullptr)
        return nullptr;   // the record stays in the region
    memset(s->buff, 0, bytes);
    s->count = 1;
    s->length = 0;
    s->capacity = size;
    s->pool = region;
    return s;
}

d_string *plmr_init_d_string(uint64_t size, plmr *region)
{
    return init_d_string_with_plmr(size, region);
}

// ---------------------------------------------------------------------------------------
// Access.

char *get_buff_d_string(const d_string *s)
{
    return s->buff;
}

uint64_t last_c_d_string(const d_string *s)
{
    return s->length;
}

uint64_t get_last_char_pos_d_string(const d_string *s)
{
    return s->length;
}

void set_last_char_pos_d_string(d_string *s, uint64_t n)
{
    s->length = n;
}

unsigned get_at_d_string(const d_string *s, uint64_t position)
{
    if (position >= s->capacity)
        return 0;
    return static_cast<unsigned char>(s->buff[position]);
}

char *set_at_d_string(d_string *s, uint64_t position, int byte)
{
    if (s->count == 0)
        return nullptr;
    if (position >= s->capacity &&
        d_string_adjust_size(s, std::max(twice_size(s->capacity), add_size(position, 1))) == 0)
        return nullptr;
    s->buff[position] = static_cast<char>(byte);
    // Not position + 1: callers write a text's bytes and then its NUL at the length.
    s->length = std::max(s->length, position);
    return s->buff + position;
}

void clear_d_string(d_string *s)
{
    if (s->pool == nullptr && s->length >= D_STRING_CLEAR_RELEASE) {
        // Take the small buffer first: if it cannot be had, the old one is kept.
        auto *small = static_cast<char *>(qv_alloc0(1));
        if (small != nullptr) {
            qv_free(s->buff);
            s->buff = small;
            s->capacity = 1;
        }
    }
    s->length = 0;
    s->buff[0] = '\0';
}

void clean_d_string(d_string *s)
{
    memset(s->buff, 0, s->capacity);
    s->length = 0;
}

void release_buff_d_string(d_string *)
{
}

int shrink_d_string(d_string *s, uint64_t most, uint64_t size)
{
    if (s == nullptr || s->pool != nullptr || s->capacity <= most)
        return 0;
    const uint64_t capacity = add_size(size, 1);
    auto *small = static_cast<char *>(qv_alloc0(capacity));
    s->length = 0;
    if (small == nullptr) {
        s->buff[0] = '\0';
        return 0;
    }
    qv_free(s->buff);
    s->buff = small;
    s->capacity = capacity;
    return 1;
}

int assert_struct_d_string(const d_string *s)
{
    if (s->pool != nullptr)
        assert_struct_plmr(s->pool);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Growth.

int d_string_adjust_size(d_string *s, uint64_t size)
{
    if (size <= s->capacity)
        return 1;
    char *grown = s->pool != nullptr ? static_cast<char *>(plmr_alloc(s->pool, size))
                                     : static_cast<char *>(qv_alloc(size));
    if (grown == nullptr)
        return 0;   // already reported by the allocator or the region
    if (s->capacity > 0)
        memcpy(grown, s->buff, s->capacity);
    memset(grown + s->capacity, 0, size - s->capacity);
    if (s->pool == nullptr)
        qv_free(s->buff);   // inside a region the old buffer is simply abandoned
    s->buff = grown;
    s->capacity = size;
    return 1;
}

int d_string_adapt_size(d_string *s, uint64_t size)
{
    if (size <= s->capacity)
        return 1;
    return d_string_adjust_size(s, add_size(size, D_STRING_SLACK));
}

int d_string_inc_size(d_string *s, uint64_t k)
{
    return d_string_adjust_size(s, add_size(s->capacity, k));
}

int d_string_additional_space(d_string *s, uint64_t k)
{
    return d_string_adapt_size(s, add_size(s->length, k));
}

int d_string_double_size_buff(d_string *s)
{
    return d_string_adjust_size(s, twice_size(s->capacity));
}

int exp_adjust_size_d_string(d_string *s, uint64_t size, float factor)
{
    if (size <= s->capacity)
        return 1;
    float scaled = static_cast<float>(s->capacity) * factor;
    // Out of range or NaN products fall back on the size asked for.
    uint64_t grown = scaled > 0.0f && scaled < 1.8e19f ? static_cast<uint64_t>(scaled) : 0;
    return d_string_adjust_size(s, std::max(size, grown));
}

// ---------------------------------------------------------------------------------------
// Copying and appending.

int strcpy_d_string(d_string *s, const char *text)
{
    uint64_t n = strlen(text);
    const void *source = text;
    if (n >= s->capacity && adjust_keeping_source(s, add_size(n, 1), &source) == 0)
        return 0;
    memmove(s->buff, source, n + 1);
    s->length = n;
    return 1;
}

int strncpy_d_string(d_string *s, const char *text, uint64_t n)
{
    const void *source = text;
    if (adjust_keeping_source(s, add_size(n, 1), &source) == 0)
        return 0;
    copy_padded(s->buff, static_cast<const char *>(source), n);
    s->buff[n] = '\0';
    s->length = n;
    return 1;
}

int ncpy_d_string(d_string *s, const char *text, uint64_t n)
{
    const void *source = text;
    // Clearing first matters only when it gives a huge buffer back; otherwise grow
    // first, so that a failed growth leaves the string as it was. A source inside the
    // buffer keeps the buffer, since clearing would cut or drop the bytes to copy.
    if (s->pool == nullptr && s->length >= D_STRING_CLEAR_RELEASE && !points_into_d_string(s, text))
        clear_d_string(s);
    if (add_size(n, 2) > s->capacity &&
        adjust_keeping_source(s, add_size(n, 2 + D_STRING_SLACK), &source) == 0)
        return 0;
    copy_padded(s->buff, static_cast<const char *>(source), n);
    s->buff[n] = '\0';
    s->length = n;
    return 1;
}

int memcpy_d_string(d_string *s, const void *bytes, uint64_t n)
{
    if (adapt_for_append(s, s->length, n, &bytes) == 0)
        return 0;
    if (n != 0)   // a caller may pass no bytes at all (null, 0)
        memmove(s->buff, bytes, n);
    s->buff[n] = '\0';
    s->length = n;
    return 1;
}

int memcat_d_string(d_string *s, const void *bytes, uint64_t n)
{
    if (adapt_for_append(s, s->length, n, &bytes) == 0)
        return 0;
    if (n != 0)
        memmove(s->buff + s->length, bytes, n);
    s->length += n;
    s->buff[s->length] = '\0';
    return 1;
}

int memcpy_pos_d_string(d_string *s, uint64_t position, const void *bytes, uint64_t n)
{
    if (adjust_keeping_source(s, add_size(add_size(position, n), 1), &bytes) == 0)
        return 0;
    if (n != 0)
        memmove(s->buff + position, bytes, n);
    return 1;
}

// Appends n bytes at the first NUL. The need is measured from the length field, or from
// the first NUL when that lies further on, so a stale length never lets the copy run
// past the buffer.
static int append_at_first_nul(d_string *s, const char *text, uint64_t n)
{
    uint64_t position = first_nul_d_string(s);
    const void *source = text;
    if (adapt_for_append(s, std::max(s->length, position), n, &source) == 0)
        return 0;
    copy_padded(s->buff + position, static_cast<const char *>(source), n);
    s->length = position + n;
    s->buff[s->length] = '\0';
    return 1;
}

int strcat_d_string(d_string *s, const char *text)
{
    return append_at_first_nul(s, text, strlen(text));
}

int strncat_d_string(d_string *s, const char *text, uint64_t n)
{
    return append_at_first_nul(s, text, n);
}

int fast_strcat_d_string(d_string *s, const char *text)
{
    return fast_strncat_d_string(s, text, strlen(text));
}

int fast_strncat_d_string(d_string *s, const char *text, uint64_t n)
{
    uint64_t need = add_size(add_size(s->length, n), 1);
    const void *source = text;
    if (need > s->capacity) {
        uint64_t grown = need > UINT64_MAX / 4 ? UINT64_MAX : need * 4 / 3;
        if (adjust_keeping_source(s, add_size(grown, D_STRING_SLACK), &source) == 0)
            return 0;
    }
    copy_padded(s->buff + s->length, static_cast<const char *>(source), n);
    s->length += n;
    s->buff[s->length] = '\0';
    return 1;
}

int strcat_sep_d_string(d_string *s, const char *text)
{
    uint64_t n = strlen(text);
    const void *source = text;
    uint64_t need = add_size(add_size(s->length, n), 2);
    if (need > s->capacity && adjust_keeping_source(s, add_size(need, D_STRING_SLACK), &source) == 0)
        return 0;
    uint64_t position = s->length == 0 ? 0 : s->length + 1;
    if (position > 0)
        s->buff[s->length] = '\0';   // the separator
    memmove(s->buff + position, source, n);
    s->buff[position + n] = '\0';
    s->length = position + n;
    return 1;
}

int d_string_add_char(d_string *s, int byte)
{
    if (add_size(s->length, 1) >= s->capacity &&
        d_string_adjust_size(s, std::max(twice_size(s->capacity), add_size(s->length, 2))) == 0)
        return 0;
    s->buff[s->length] = static_cast<char>(byte);
    s->length++;
    s->buff[s->length] = '\0';
    return 1;
}

int d_string_add_char_pos(d_string *s, int byte, uint64_t position)
{
    uint64_t next = add_size(position, 1);
    if (next >= s->capacity) {
        uint64_t doubled = twice_size(s->capacity);
        uint64_t size = doubled > next ? doubled : add_size(position, 10);
        if (d_string_adjust_size(s, size) == 0) {
            QV_RAISE(QV_ERR_MEMORY, "%s", kNoMoreMemory);
            return 0;
        }
    }
    s->buff[position] = static_cast<char>(byte);
    s->length = std::max(s->length, position);
    return 1;
}

int reverse_strcpy_d_string(d_string *s, const char *text)
{
    return reverse_strncpy_d_string(s, text, strlen(text));
}

int reverse_strncpy_d_string(d_string *s, const char *text, uint64_t n)
{
    if (s->count == 0)
        return 0;   // as set_at_d_string: a record with count 0 takes no writes
    // The capacity that byte-by-byte set_at_d_string would reach, in one step.
    uint64_t capacity = s->capacity;
    while (n >= capacity) {
        uint64_t grown = std::max(twice_size(capacity), add_size(capacity, 1));
        if (grown == capacity)
            break;
        capacity = grown;
    }
    const void *source = text;
    if (adjust_keeping_source(s, capacity, &source) == 0)
        return 0;
    const char *from = static_cast<const char *>(source);
    if (from == s->buff) {
        std::reverse(s->buff, s->buff + n);
    } else {
        for (uint64_t i = 0; i < n; i++)
            s->buff[i] = from[n - 1 - i];
    }
    s->buff[n] = '\0';
    s->length = n;
    return 1;
}

int append_int_d_string(d_string *s, int32_t value)
{
    char digits[16];
    snprintf(digits, sizeof digits, "%d", value);
    return strcat_d_string(s, digits);
}

int fast_append_int_d_string(d_string *s, int32_t value)
{
    char digits[16];
    snprintf(digits, sizeof digits, "%d", value);
    return fast_strcat_d_string(s, digits);
}

int append_long_d_string(d_string *s, int64_t value)
{
    char digits[24];
    snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    return strcat_d_string(s, digits);
}

int fast_append_long_d_string(d_string *s, int64_t value)
{
    char digits[24];
    snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    return fast_strcat_d_string(s, digits);
}

int append_ulong_d_string(d_string *s, uint32_t value)
{
    char digits[16];
    snprintf(digits, sizeof digits, "%u", value);
    return strcat_d_string(s, digits);
}

int fast_append_ulong_d_string(d_string *s, uint32_t value)
{
    char digits[16];
    snprintf(digits, sizeof digits, "%u", value);
    return fast_strcat_d_string(s, digits);
}

// ---------------------------------------------------------------------------------------
// Editing in place.

uint64_t sedchar_d_string(d_string *s, int from, int to)
{
    uint64_t end = first_nul_d_string(s);
    char wanted = static_cast<char>(from);
    uint64_t replaced = 0;
    for (uint64_t i = 0; i < end; i++) {
        if (s->buff[i] == wanted) {
            s->buff[i] = static_cast<char>(to);
            replaced++;
        }
    }
    return replaced;
}

int replace_d_string(d_string *s, const char *pattern, const char *replacement)
{
    uint64_t pattern_length = strlen(pattern);
    if (pattern_length == 0)
        return 0;
    uint64_t replacement_length = strlen(replacement);
    std::string_view text(s->buff, first_nul_d_string(s));
    std::string_view wanted(pattern, pattern_length);

    d_string *scratch = init_d_string(add_size(s->length, 2));
    if (scratch == nullptr)
        return 0;
    if (replacement_length > pattern_length && d_string_double_size_buff(scratch) == 0) {
        free_d_string(scratch);
        return 0;
    }
    int count = 0;
    uint64_t end = 0;   // running end of the scratch text
    size_t from = 0;
    bool grown = true;
    for (size_t at = text.find(wanted); at != std::string_view::npos; at = text.find(wanted, from)) {
        grown = memcpy_pos_d_string(scratch, end, text.data() + from, at - from) != 0;
        end += at - from;
        grown = grown && memcpy_pos_d_string(scratch, end, replacement, replacement_length) != 0;
        end += replacement_length;
        from = at + pattern_length;
        count++;
        if (!grown)
            break;
    }
    grown = grown && memcpy_pos_d_string(scratch, end, text.data() + from, text.size() - from) != 0;
    end += text.size() - from;
    if (grown) {
        scratch->buff[end] = '\0';
        scratch->length = end;
        grown = strcpy_d_string(s, scratch->buff) != 0;
    }
    free_d_string(scratch);
    return grown ? count : 0;
}

int get_substring_d_string(d_string *s, const char *text, uint64_t from, uint64_t to)
{
    uint64_t length = strlen(text);
    if (from >= length || to >= length)
        return 0;
    if (from > to)
        return memcpy_d_string(s, text, 0);
    return memcpy_d_string(s, text + from, to - from + 1);
}

uint64_t d_string_get_line(d_string *s, const char *text)
{
    clear_d_string(s);
    uint64_t line = strcspn(text, "\n");
    uint64_t kept = 0;
    for (uint64_t i = 0; i < line; i++)
        kept += text[i] != '\r';
    if (add_size(kept, 1) > s->capacity && d_string_adapt_size(s, add_size(kept, 1)) == 0)
        return 0;
    uint64_t out = 0;
    for (uint64_t i = 0; i < line; i++) {
        if (text[i] != '\r')
            s->buff[out++] = text[i];
    }
    s->buff[out] = '\0';
    s->length = out;
    return text[line] == '\n' ? line + 1 : line;
}

void trim_d_string(d_string *s)
{
    uint64_t end = first_nul_d_string(s);
    uint64_t start = 0;
    while (start < end && isspace(static_cast<unsigned char>(s->buff[start])))
        start++;
    while (end > start && isspace(static_cast<unsigned char>(s->buff[end - 1])))
        end--;
    memmove(s->buff, s->buff + start, end - start);
    s->length = end - start;
    if (s->length < s->capacity)
        s->buff[s->length] = '\0';
}

void to_lower_case_d_string(d_string *s)
{
    uint64_t end = first_nul_d_string(s);
    for (uint64_t i = 0; i < end; i++) {
        auto c = static_cast<unsigned char>(s->buff[i]);
        if (isalpha(c))
            s->buff[i] = static_cast<char>(tolower(c));
    }
}

void to_upper_case_d_string(d_string *s)
{
    uint64_t end = first_nul_d_string(s);
    for (uint64_t i = 0; i < end; i++) {
        auto c = static_cast<unsigned char>(s->buff[i]);
        if (isalpha(c))
            s->buff[i] = static_cast<char>(toupper(c));
    }
}

// ---------------------------------------------------------------------------------------
// Formatting.

// An upper estimate of the formatted length, read from the format and a copy of the
// arguments so that the text can be written in one pass. The estimate may fall short
// (long floating-point values, conversions it does not know); the caller then grows and
// formats again. Positional arguments ("%1$s") cannot be walked in order, and reading an
// argument with the wrong type is undefined: such formats are estimated by their length.
static bool has_positional_arguments(const char *format)
{
    for (const char *p = strchr(format, '%'); p != nullptr; p = strchr(p, '%')) {
        p++;
        if (*p == '%') {
            p++;
            continue;
        }
        while (*p != '\0' && strchr("0123456789*.$'#+- hlLqjzt", *p) != nullptr) {
            if (*p == '$')
                return true;
            p++;
        }
    }
    return false;
}

static uint64_t format_bound(const char *format, va_list args)
{
    if (has_positional_arguments(format))
        return add_size(strlen(format), 1);
    uint64_t bound = 1;
    const char *p = format;
    while (*p != '\0') {
        if (*p != '%') {
            bound++;
            p++;
            continue;
        }
        p++;
        // Flags.
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
            p++;
        // Width.
        if (*p == '*') {
            int width = va_arg(args, int);
            bound = add_size(bound, width < 0 ? -static_cast<int64_t>(width) : width);
            p++;
        } else {
            uint64_t width = 0;
            while (*p >= '0' && *p <= '9')
                width = std::min<uint64_t>(width * 10 + (*p++ - '0'), UINT32_MAX);
            bound = add_size(bound, width);
        }
        // Precision.
        bool has_precision = false;
        uint64_t precision = 0;
        if (*p == '.') {
            p++;
            has_precision = true;
            if (*p == '*') {
                int given = va_arg(args, int);
                has_precision = given >= 0;
                precision = given >= 0 ? given : 0;
                p++;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = std::min<uint64_t>(precision * 10 + (*p++ - '0'), UINT32_MAX);
            }
            bound = add_size(bound, precision);
        }
        // Length modifiers.
        enum { plain, hh, h, l, ll, j, z, t, big_l } size = plain;
        for (bool more = true; more;) {
            switch (*p) {
            case 'h': size = size == h ? hh : h; p++; break;
            case 'l': size = size == l ? ll : l; p++; break;
            case 'q': size = ll; p++; break;
            case 'L': size = big_l; p++; break;
            case 'j': size = j; p++; break;
            case 'z': size = z; p++; break;
            case 't': size = t; p++; break;
            default: more = false; break;
            }
        }
        bool wide = size == ll || size == big_l;
        char conversion = *p;
        if (conversion == '\0')
            break;
        p++;
        switch (conversion) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'D': case 'O': case 'U':
            if (size == ll || size == big_l)
                (void)va_arg(args, long long);
            else if (size == l || conversion == 'D' || conversion == 'O' || conversion == 'U')
                (void)va_arg(args, long);
            else if (size == j)
                (void)va_arg(args, intmax_t);
            else if (size == z)
                (void)va_arg(args, size_t);
            else if (size == t)
                (void)va_arg(args, ptrdiff_t);
            else
                (void)va_arg(args, int);
            bound = add_size(bound, wide ? 64 : 32);
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            if (size == big_l)
                (void)va_arg(args, long double);
            else
                (void)va_arg(args, double);
            bound = add_size(bound, wide ? 64 : 32);
            break;
        case 'p': case 'n':
            (void)va_arg(args, void *);
            bound = add_size(bound, wide ? 64 : 32);
            break;
        case 's':
            if (size == l) {
                const wchar_t *text = va_arg(args, const wchar_t *);
                bound = add_size(bound, text == nullptr ? 16 : wcslen(text) * MB_LEN_MAX);
            } else {
                const char *text = va_arg(args, const char *);
                // With a precision the argument need not be NUL-terminated.
                uint64_t length = text == nullptr ? 16
                                  : has_precision ? strnlen(text, precision)
                                                  : strlen(text);
                bound = add_size(bound, length);
            }
            break;
        case 'c':
            if (size == l)
                (void)va_arg(args, promoted_wint);
            else
                (void)va_arg(args, int);
            bound = add_size(bound, size == l ? MB_LEN_MAX : 1);
            break;
        case '%':
            bound++;
            break;
        default:
            break;   // unknown to the estimate; the second pass makes it fit
        }
    }
    return bound;
}

// Formats at the length field. appended receives the bytes added; false when the
// string could not grow (nothing appended then) or the format could not be produced.
static bool append_format_d_string(d_string *s, const char *format, va_list args, uint64_t *appended)
{
    *appended = 0;
    va_list walk;
    va_copy(walk, args);
    uint64_t bound = format_bound(format, walk);
    va_end(walk);

    if (s->length > 0) {
        if (adapt_for_append(s, s->length, bound, nullptr) == 0)
            return false;
    } else if (add_size(bound, 2) > s->capacity &&
               d_string_adjust_size(s, add_size(bound, 2 + D_STRING_SLACK)) == 0) {
        return false;
    }

    va_list first;
    va_copy(first, args);
    uint64_t room = s->capacity - s->length;
    int produced = vsnprintf(s->buff + s->length, room, format, first);
    va_end(first);
    if (produced < 0) {
        s->buff[s->length] = '\0';
        return false;
    }
    auto n = static_cast<uint64_t>(produced);
    if (n >= room) {
        // The estimate fell short: make room for the real length and format again.
        if (d_string_adjust_size(s, add_size(add_size(s->length, n), 1 + D_STRING_SLACK)) == 0) {
            s->buff[s->length] = '\0';
            return false;
        }
        va_list second;
        va_copy(second, args);
        vsnprintf(s->buff + s->length, s->capacity - s->length, format, second);
        va_end(second);
    }
    s->length += n;
    *appended = n;
    return true;
}

uint64_t append_vsprintf_d_string(d_string *s, const char *format, va_list args)
{
    uint64_t appended = 0;
    append_format_d_string(s, format, args, &appended);
    return appended;
}

uint64_t append_sprintf_d_string(d_string *s, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    uint64_t appended = append_vsprintf_d_string(s, format, args);
    va_end(args);
    return appended;
}

uint64_t vsprintf_d_string(d_string *s, const char *format, va_list args)
{
    clear_d_string(s);
    return append_vsprintf_d_string(s, format, args);
}

uint64_t sprintf_d_string(d_string *s, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    uint64_t appended = vsprintf_d_string(s, format, args);
    va_end(args);
    return appended;
}

void text_sink::operator()(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (file != nullptr)
        vfprintf(file, format, args);
    else
        append_vsprintf_d_string(ds, format, args);
    va_end(args);
}
