// pcre_matcher: compiling, matching, collecting, substituting and saving regular
// expressions through PCRE's 8-bit interface. Errors stay in the matcher's error string;
// nothing here raises except the allocator on exhaustion.
#include "qvstd/pcre_matcher.h"

#include <pcre.h>

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/qv_defs.h"

static_assert(PCRE_MATCHER_CASELESS == PCRE_CASELESS);

namespace {

const char kNoPatternToSave[] = "You can only save a matcher which has a pattern.";
const char kCannotOpen[] = "Cannot open file \"%s\".";
const char kCannotWriteFile[] = "Cannot write file \"%s\".";
const char kCannotWrite[] = "Cannot write matcher.";
const char kTruncated[] = "Truncated matcher file.";
const char kCorrupt[] = "Corrupt matcher file.";
const char kMatchLimit[] = "Match limit exceeded in pattern \"%s\".";
const char kRecursionLimit[] = "Recursion limit exceeded in pattern \"%s\".";

constexpr uint64_t kWorkAreaRoom = 128;
constexpr uint32_t kLongestText = 0x7FFFFFFF;   // pcre_exec takes the length as an int

void clear_match(pcre_matcher *m)
{
    m->subject = nullptr;
    m->subject_length = 0;
    m->group_count = 0;
}

void drop_code(pcre_matcher *m)
{
    if (m->code != nullptr)
        pcre_free(m->code);
    m->code = nullptr;
    m->ovecsize = 0;
    clear_d_string(m->pattern);
    m->options = 0;
    m->pattern_known = 0;
}

int compile(pcre_matcher *m, const char *pattern, int32_t options)
{
    drop_code(m);
    clear_d_string(m->error);
    clear_match(m);
    m->limit_hit = 0;
    if (pattern == nullptr)
        return 0;
    const char *message = nullptr;
    int offset = 0;
    pcre *code = pcre_compile(pattern, options, &message, &offset, nullptr);
    if (code == nullptr) {
        sprintf_d_string(m->error, "Error \"%s\" at offset %d in pattern \"%s\".",
                         message != nullptr ? message : "unknown", offset, pattern);
        return 0;
    }
    int groups = 0;
    pcre_fullinfo(code, nullptr, PCRE_INFO_CAPTURECOUNT, &groups);
    const int32_t needed = 3 * groups + 3;
    if (needed > m->max_ovecsize || m->ovector == nullptr) {
        auto *ovector = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * static_cast<uint64_t>(needed)));
        if (ovector == nullptr) {
            pcre_free(code);
            return 0;
        }
        qv_free(m->ovector);
        m->ovector = ovector;
        m->max_ovecsize = needed;
    }
    if (strcpy_d_string(m->pattern, pattern) == 0) {
        pcre_free(code);
        return 0;
    }
    m->code = code;
    m->ovecsize = needed;
    m->options = options;
    m->pattern_known = 1;
    return 1;
}

// Binds the text as the subject of the walk; false when it is too long for PCRE.
bool begin_subject(pcre_matcher *m, const char *text, uint32_t length)
{
    if (m->limit_hit != 0) {
        m->limit_hit = 0;
        clear_d_string(m->error);
    }
    if (text == nullptr)
        text = "";
    uint64_t n = length != 0 ? length : strlen(text);
    if (n > kLongestText)
        return false;
    m->subject = text;
    m->subject_length = static_cast<uint32_t>(n);
    return true;
}

uint32_t exec_at(pcre_matcher *m, uint32_t offset, int flags)
{
    m->group_count = 0;
    if (m->code == nullptr || m->subject == nullptr || offset > m->subject_length || m->ovector == nullptr)
        return 0;
    // Never let PCRE write past the array, whatever the raw setters were given.
    const int size = std::max(0, std::min(m->ovecsize, m->max_ovecsize));
    pcre_extra limits{};
    if (m->match_limit != 0) {
        limits.flags |= PCRE_EXTRA_MATCH_LIMIT;
        limits.match_limit = m->match_limit;
    }
    if (m->recursion_limit != 0) {
        limits.flags |= PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        limits.match_limit_recursion = m->recursion_limit;
    }
    const int rc = pcre_exec(m->code, limits.flags != 0 ? &limits : nullptr, m->subject,
                             static_cast<int>(m->subject_length), static_cast<int>(offset), flags, m->ovector, size);
    if (rc == PCRE_ERROR_MATCHLIMIT || rc == PCRE_ERROR_RECURSIONLIMIT) {
        m->limit_hit = 1;
        sprintf_d_string(m->error, rc == PCRE_ERROR_MATCHLIMIT ? kMatchLimit : kRecursionLimit,
                         get_pattern_pcre_matcher(m));
        return 0;
    }
    if (rc > 0)
        m->group_count = static_cast<uint32_t>(rc);
    else if (rc == 0)
        m->group_count = static_cast<uint32_t>(size / 3);   // every pair the array could hold was set
    return m->group_count;
}

// One character on from offset: a whole UTF-8 sequence when the pattern works in UTF-8, so
// the next search does not start inside a character.
uint32_t next_char(const pcre_matcher *m, uint32_t offset)
{
    unsigned long options = 0;
    pcre_fullinfo(m->code, nullptr, PCRE_INFO_OPTIONS, &options);
    offset++;
    if ((options & PCRE_UTF8) != 0)
        while (offset < m->subject_length && (static_cast<unsigned char>(m->subject[offset]) & 0xC0) == 0x80)
            offset++;
    return offset;
}

// The match after the current one. An empty match is not found again at the same place:
// first a non-empty match anchored there, else the search goes on one character later.
uint32_t advance(pcre_matcher *m)
{
    if (m->group_count == 0)
        return 0;
    const int32_t start = m->ovector[0];
    const int32_t end = m->ovector[1];
    if (end > start)
        return exec_at(m, static_cast<uint32_t>(end), 0);
    const auto at = static_cast<uint32_t>(end);
    if (at >= m->subject_length) {
        m->group_count = 0;
        return 0;
    }
    if (exec_at(m, at, PCRE_NOTEMPTY_ATSTART | PCRE_ANCHORED) > 0)
        return m->group_count;
    return exec_at(m, next_char(m, at), 0);
}

// Group n of the current match as offsets; false when it is out of range or did not take part.
bool group_span(const pcre_matcher *m, uint32_t n, uint32_t *start, uint32_t *end)
{
    if (n >= m->group_count || m->ovector[2 * n] < 0)
        return false;
    *start = static_cast<uint32_t>(m->ovector[2 * n]);
    *end = static_cast<uint32_t>(m->ovector[2 * n + 1]);
    return true;
}

bool inside(const char *text, const char *buffer, uint64_t capacity)
{
    return buffer != nullptr && text >= buffer && text < buffer + capacity;
}

// A text that lies in the buffer an operation is about to empty is copied first; the copy
// lives as long as this guard, and the match state is forgotten with it.
class detached_subject {
  public:
    detached_subject(pcre_matcher *m, const char **text, uint32_t length, const char *buffer, uint64_t capacity)
        : m_(m)
    {
        if (*text == nullptr || !inside(*text, buffer, capacity))
            return;
        const uint64_t n = length != 0 ? length : strlen(*text);
        copy_ = init_d_string(n);
        if (copy_ == nullptr) {
            failed_ = true;
            return;
        }
        memcpy_d_string(copy_, *text, n);
        *text = get_buff_d_string(copy_);
    }
    ~detached_subject()
    {
        if (copy_ != nullptr) {
            clear_match(m_);
            free_d_string(copy_);
        }
    }
    detached_subject(const detached_subject &) = delete;
    detached_subject &operator=(const detached_subject &) = delete;
    bool failed() const { return failed_; }

  private:
    pcre_matcher *m_;
    d_string *copy_ = nullptr;
    bool failed_ = false;
};

// The start shared by the collections and substitutions: false when there is nothing to walk.
bool start_walk(pcre_matcher *m, const char *pattern, const char *text, uint32_t length)
{
    clear_match(m);
    if (pattern != nullptr)
        compile(m, pattern, 0);
    return m->code != nullptr && begin_subject(m, text, length);
}

bool add_span(d_strings *dest, const char *subject, uint32_t start, uint32_t end)
{
    return d_strings_add_str_with_length(dest, subject + start, end - start) != 0;
}

bool add_groups(pcre_matcher *m, d_strings *dest, uint32_t first, uint32_t *added)
{
    for (uint32_t g = first; g < m->group_count; g++) {
        uint32_t start = 0;
        uint32_t end = 0;
        if (!group_span(m, g, &start, &end))
            start = end = 0;
        if (!add_span(dest, m->subject, start, end))
            return false;
        (*added)++;
    }
    return true;
}

void expand_template(pcre_matcher *m, const char *template_text, d_string *dest)
{
    const char *p = template_text;
    while (*p != '\0') {
        const char *run = p;
        while (*p != '\0' && *p != '\\')
            p++;
        if (p > run)
            memcat_d_string(dest, run, static_cast<uint64_t>(p - run));
        if (*p == '\0')
            break;
        const char c = p[1];
        if (c == '\0') {               // a backslash that ends the template stays
            d_string_add_char(dest, '\\');
            break;
        }
        if (c >= '0' && c <= '9') {
            uint64_t number = 0;
            p++;
            while (*p >= '0' && *p <= '9') {
                number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(*p - '0'), UINT32_MAX);
                p++;
            }
            uint32_t start = 0;
            uint32_t end = 0;
            if (number < m->group_count && group_span(m, static_cast<uint32_t>(number), &start, &end))
                memcat_d_string(dest, m->subject + start, end - start);
            continue;
        }
        int byte = -1;
        switch (c) {
        case 'a': byte = 7; break;
        case 'b': byte = 8; break;
        case 'f': byte = 12; break;
        case 'n': byte = 10; break;
        case 'r': byte = 13; break;
        case 't': byte = 9; break;
        case 'v': byte = 11; break;
        case '\\': byte = '\\'; break;
        default: break;
        }
        if (byte >= 0) {
            d_string_add_char(dest, byte);
        } else {
            d_string_add_char(dest, '\\');
            d_string_add_char(dest, c);
        }
        p += 2;
    }
}

// The substitution loop; replace appends one match's replacement to dest.
template <class Replace>
uint32_t substitute(pcre_matcher *m, const char *pattern, const char *text, uint32_t length, uint32_t max,
                    d_string *out, Replace replace)
{
    d_string *dest = out != nullptr ? out : m->replaced;
    detached_subject detached(m, &text, length, get_buff_d_string(dest), dest->capacity);
    clear_d_string(dest);
    if (detached.failed() || !start_walk(m, pattern, text, length))
        return 0;
    uint32_t previous = 0;
    uint32_t count = 0;
    for (uint32_t g = exec_at(m, 0, 0); g > 0; g = advance(m)) {
        const auto start = static_cast<uint32_t>(m->ovector[0]);
        const auto end = static_cast<uint32_t>(m->ovector[1]);
        memcat_d_string(dest, m->subject + previous, start - previous);
        replace(dest);
        previous = end;
        count++;
        if (max != 0 && count >= max)
            break;
    }
    memcat_d_string(dest, m->subject + previous, m->subject_length - previous);
    return count;
}

void *make_pool_matcher()
{
    return init_pcre_matcher(nullptr);
}

void free_pool_matcher(void *m)
{
    free_pcre_matcher(static_cast<pcre_matcher *>(m));
}

}   // namespace

pcre_matcher *init_pcre_matcher(const char *pattern)
{
    auto *m = static_cast<pcre_matcher *>(qv_alloc0(sizeof(pcre_matcher)));
    if (m == nullptr)
        return nullptr;
    m->error = init_d_string(kWorkAreaRoom);
    m->group_text = init_d_string(kWorkAreaRoom);
    m->split_piece = init_d_string(kWorkAreaRoom);
    m->replaced = init_d_string(kWorkAreaRoom);
    m->scratch = init_d_string(kWorkAreaRoom);
    m->pattern = init_d_string(kWorkAreaRoom);
    m->output = init_d_strings(16);
    if (m->error == nullptr || m->group_text == nullptr || m->split_piece == nullptr || m->replaced == nullptr ||
        m->scratch == nullptr || m->pattern == nullptr || m->output == nullptr) {
        free_pcre_matcher(m);
        return nullptr;
    }
    // A pattern that fails without a message failed for memory: no half-made matcher then.
    if (pattern != nullptr && compile(m, pattern, 0) == 0 && m->error->length == 0) {
        free_pcre_matcher(m);
        return nullptr;
    }
    return m;
}

void free_pcre_matcher(pcre_matcher *m)
{
    if (m == nullptr)
        return;
    if (m->code != nullptr)
        pcre_free(m->code);
    qv_free(m->ovector);
    free_d_string(m->error);
    free_d_string(m->group_text);
    free_d_string(m->split_piece);
    free_d_string(m->replaced);
    free_d_string(m->scratch);
    free_d_string(m->pattern);
    if (m->output != nullptr)
        rm_d_strings(m->output, m->output->owner);
    qv_free(m);
}

int set_pattern_pcre_matcher(pcre_matcher *m, const char *pattern)
{
    return compile(m, pattern, 0);
}

int set_pattern_ignore_case_pcre_matcher(pcre_matcher *m, const char *pattern)
{
    return compile(m, pattern, PCRE_CASELESS);
}

int set_glob_pattern_pcre_matcher(pcre_matcher *m, const char *glob, int ignore_case)
{
    static const char special[] = ".^$+?{}\\[]|()";
    clear_d_string(m->scratch);
    if (glob == nullptr)
        return compile(m, nullptr, 0);
    if (ignore_case != 0)
        strcat_d_string(m->scratch, "(?i)");
    for (const char *p = glob; *p != '\0'; p++) {
        if (*p == '*') {
            fast_strcat_d_string(m->scratch, ".*");
            continue;
        }
        if (strchr(special, *p) != nullptr)
            d_string_add_char(m->scratch, '\\');
        d_string_add_char(m->scratch, *p);
    }
    const int compiled = compile(m, get_buff_d_string(m->scratch), 0);
    clear_d_string(m->scratch);
    return compiled;
}

void set_limits_pcre_matcher(pcre_matcher *m, uint32_t match_limit, uint32_t recursion_limit)
{
    m->match_limit = match_limit;
    m->recursion_limit = recursion_limit;
}

void set_request_limits_pcre_matcher(pcre_matcher *m)
{
    set_limits_pcre_matcher(m, PCRE_MATCHER_REQUEST_MATCH_LIMIT, PCRE_MATCHER_REQUEST_RECURSION_LIMIT);
}

int limit_hit_pcre_matcher(const pcre_matcher *m)
{
    return m->limit_hit != 0 ? 1 : 0;
}

int has_error_pcre_matcher(const pcre_matcher *m)
{
    return m->error->length != 0 ? 1 : 0;
}

const char *get_error_pcre_matcher(const pcre_matcher *m)
{
    return get_buff_d_string(m->error);
}

const char *get_pattern_pcre_matcher(const pcre_matcher *m)
{
    return m->pattern_known != 0 ? get_buff_d_string(m->pattern) : "";
}

int32_t get_options_pcre_matcher(const pcre_matcher *m)
{
    return m->options;
}

uint32_t match_pcre_matcher(pcre_matcher *m, const char *pattern, const char *text, uint32_t length)
{
    clear_match(m);
    if (pattern != nullptr)
        compile(m, pattern, 0);
    if (m->code == nullptr || !begin_subject(m, text, length))
        return 0;
    return exec_at(m, 0, 0);
}

uint32_t next_match_pcre_matcher(pcre_matcher *m)
{
    return advance(m);
}

uint32_t next_nearest_match_pcre_matcher(pcre_matcher *m)
{
    if (m->group_count == 0)
        return 0;
    return exec_at(m, static_cast<uint32_t>(m->ovector[0]) + 1, 0);
}

uint32_t get_number_of_groups_pcre_matcher(const pcre_matcher *m)
{
    return m->group_count;
}

int32_t get_group_start_pcre_matcher(const pcre_matcher *m, uint32_t n)
{
    return n < m->group_count ? m->ovector[2 * n] : static_cast<int32_t>(QV_NONE);
}

int32_t get_group_end_pcre_matcher(const pcre_matcher *m, uint32_t n)
{
    return n < m->group_count ? m->ovector[2 * n + 1] : static_cast<int32_t>(QV_NONE);
}

const char *get_group_pcre_matcher(pcre_matcher *m, uint32_t n, d_string *out)
{
    d_string *dest = out != nullptr ? out : m->group_text;
    clear_d_string(dest);
    if (n >= m->group_count)
        return nullptr;
    uint32_t start = 0;
    uint32_t end = 0;
    if (group_span(m, n, &start, &end))
        memcpy_d_string(dest, m->subject + start, end - start);
    return get_buff_d_string(dest);
}

uint32_t get_group_number_by_name_pcre_matcher(const pcre_matcher *m, const char *name)
{
    if (m->code == nullptr || name == nullptr)
        return QV_NONE;
    const int number = pcre_get_stringnumber(m->code, name);
    return number >= 0 ? static_cast<uint32_t>(number) : QV_NONE;
}

void clear_pcre_matcher(pcre_matcher *m)
{
    clear_match(m);
    clear_d_string(m->group_text);
    clear_d_strings(m->output);
    clear_d_string(m->split_piece);
    clear_d_string(m->replaced);
    clear_d_string(m->scratch);
}

uint32_t find_all_pcre_matcher(pcre_matcher *m, const char *pattern, const char *text, uint32_t length,
                               d_strings *out)
{
    d_strings *dest = out != nullptr ? out : m->output;
    detached_subject detached(m, &text, length, get_buff_d_string(dest->chars), dest->chars->capacity);
    clear_d_strings(dest);
    if (detached.failed() || !start_walk(m, pattern, text, length))
        return 0;
    uint32_t added = 0;
    for (uint32_t g = exec_at(m, 0, 0); g > 0; g = advance(m))
        if (!add_groups(m, dest, g == 1 ? 0 : 1, &added))
            break;
    return added;
}

uint32_t split_pcre_matcher(pcre_matcher *m, const char *pattern, const char *text, uint32_t length, uint32_t max,
                            d_strings *out)
{
    d_strings *dest = out != nullptr ? out : m->output;
    detached_subject detached(m, &text, length, get_buff_d_string(dest->chars), dest->chars->capacity);
    clear_d_strings(dest);
    if (detached.failed() || !start_walk(m, pattern, text, length))
        return 0;
    uint32_t added = 0;
    uint32_t previous = 0;
    uint32_t matches = 0;
    for (uint32_t g = exec_at(m, 0, 0); g > 0; g = advance(m)) {
        const auto start = static_cast<uint32_t>(m->ovector[0]);
        if (!add_span(dest, m->subject, previous, start))
            return added;
        added++;
        if (!add_groups(m, dest, 1, &added))
            return added;
        previous = static_cast<uint32_t>(m->ovector[1]);
        matches++;
        if (max != 0 && matches >= max)
            break;
    }
    if (add_span(dest, m->subject, previous, m->subject_length))
        added++;
    return added;
}

uint32_t get_number_of_output_strings_pcre_matcher(const pcre_matcher *m)
{
    return get_nb_strings_d_strings(m->output);
}

const char *get_output_string_pcre_matcher(const pcre_matcher *m, uint32_t i, d_string *out)
{
    return get_at_d_strings(out, m->output, i);
}

uint32_t subn_pcre_matcher(pcre_matcher *m, const char *pattern, const char *template_text, const char *text,
                           uint32_t length, uint32_t max, d_string *out)
{
    if (template_text == nullptr)
        template_text = "";
    return substitute(m, pattern, text, length, max, out,
                      [&](d_string *dest) { expand_template(m, template_text, dest); });
}

const char *sub_pcre_matcher(pcre_matcher *m, const char *pattern, const char *template_text, const char *text,
                             uint32_t length, uint32_t max, d_string *out)
{
    subn_pcre_matcher(m, pattern, template_text, text, length, max, out);
    return get_buff_d_string(out != nullptr ? out : m->replaced);
}

uint32_t subn_with_callback_pcre_matcher(pcre_matcher *m, const char *pattern, pcre_matcher_callback callback,
                                         void *user_data, const char *text, uint32_t length, uint32_t max,
                                         d_string *out)
{
    return substitute(m, pattern, text, length, max, out, [&](d_string *dest) {
        clear_d_string(m->scratch);
        if (callback != nullptr)
            callback(m, m->scratch, user_data);
        memcat_d_string(dest, get_buff_d_string(m->scratch), m->scratch->length);
        clear_d_string(m->scratch);
    });
}

const char *sub_with_callback_pcre_matcher(pcre_matcher *m, const char *pattern, pcre_matcher_callback callback,
                                           void *user_data, const char *text, uint32_t length, uint32_t max,
                                           d_string *out)
{
    subn_with_callback_pcre_matcher(m, pattern, callback, user_data, text, length, max, out);
    return get_buff_d_string(out != nullptr ? out : m->replaced);
}

// Saved matcher (little-endian, see the header):
//   int32 version 1 | int32 options | int32 n | n bytes pattern | int32 ovecsize
int write_pcre_matcher(pcre_matcher *m, FILE *stream)
{
    if (m->code == nullptr || m->pattern_known == 0) {
        strcpy_d_string(m->error, kNoPatternToSave);
        return 0;
    }
    clear_d_string(m->error);
    const uint64_t n = m->pattern->length;
    const bool written = n <= static_cast<uint64_t>(PCRE_MATCHER_MAX_PATTERN) &&
                         qv_write_int32_t(stream, PCRE_MATCHER_FILE_VERSION) != 0 &&
                         qv_write_int32_t(stream, m->options) != 0 &&
                         qv_write_int32_t(stream, static_cast<int32_t>(n)) != 0 &&
                         (n == 0 || fwrite(get_buff_d_string(m->pattern), 1, n, stream) == n) &&
                         qv_write_int32_t(stream, m->ovecsize) != 0;
    if (!written) {
        strcpy_d_string(m->error, kCannotWrite);
        return 0;
    }
    return 1;
}

pcre_matcher *read_pcre_matcher(FILE *stream)
{
    pcre_matcher *m = init_pcre_matcher(nullptr);
    if (m == nullptr)
        return nullptr;
    int32_t version = 0;
    int32_t options = 0;
    int32_t n = 0;
    if (!qv_try_read_int32_t(stream, &version)) {
        strcpy_d_string(m->error, kTruncated);
        return m;
    }
    if (version != PCRE_MATCHER_FILE_VERSION) {
        sprintf_d_string(m->error, "Version %d file is not supported.", version);
        return m;
    }
    if (!qv_try_read_int32_t(stream, &options) || !qv_try_read_int32_t(stream, &n)) {
        strcpy_d_string(m->error, kTruncated);
        return m;
    }
    if ((options & ~PCRE_MATCHER_CASELESS) != 0 || n < 0 || n > PCRE_MATCHER_MAX_PATTERN) {
        strcpy_d_string(m->error, kCorrupt);
        return m;
    }
    // The length comes from the file: check it against what is left before allocating.
    const int64_t remaining = qv_remaining_bytes(stream);
    if (remaining >= 0 && remaining < static_cast<int64_t>(n) + 4) {
        strcpy_d_string(m->error, kTruncated);
        return m;
    }
    d_string *source = m->scratch;
    clear_d_string(source);
    if (d_string_adapt_size(source, static_cast<uint64_t>(n) + 1) == 0)
        return m;   // the allocator has reported it
    const auto bytes = static_cast<uint64_t>(n);
    if (fread(get_buff_d_string(source), 1, bytes, stream) != bytes) {
        clear_d_string(source);
        strcpy_d_string(m->error, kTruncated);
        return m;
    }
    source->buff[bytes] = '\0';
    set_last_char_pos_d_string(source, bytes);
    int32_t ovecsize = 0;
    if (memchr(get_buff_d_string(source), '\0', bytes) != nullptr) {
        strcpy_d_string(m->error, kCorrupt);
    } else if (!qv_try_read_int32_t(stream, &ovecsize)) {
        strcpy_d_string(m->error, kTruncated);
    } else if (compile(m, get_buff_d_string(source), options) && ovecsize != m->ovecsize) {
        drop_code(m);
        strcpy_d_string(m->error, kCorrupt);
    }
    clear_d_string(source);
    return m;
}

int save_pcre_matcher(pcre_matcher *m, const char *path)
{
    // Checked before opening, so that a matcher without pattern leaves an old file intact.
    if (m->code == nullptr || m->pattern_known == 0) {
        strcpy_d_string(m->error, kNoPatternToSave);
        return 0;
    }
    FILE *stream = fopen(path, "wb");
    if (stream == nullptr) {
        sprintf_d_string(m->error, kCannotOpen, path);
        return 0;
    }
    const int written = write_pcre_matcher(m, stream);
    if (fclose(stream) != 0 || written == 0) {
        sprintf_d_string(m->error, kCannotWriteFile, path);
        return 0;
    }
    return 1;
}

pcre_matcher *load_pcre_matcher(const char *path)
{
    FILE *stream = fopen(path, "rb");
    if (stream == nullptr) {
        pcre_matcher *m = init_pcre_matcher(nullptr);
        if (m != nullptr)
            sprintf_d_string(m->error, kCannotOpen, path);
        return m;
    }
    pcre_matcher *m = read_pcre_matcher(stream);
    fclose(stream);
    return m;
}

real_pcre *get_code_pcre_matcher(const pcre_matcher *m)
{
    return m->code;
}

int32_t get_ovecsize_pcre_matcher(const pcre_matcher *m)
{
    return m->ovecsize;
}

int32_t *get_ovector_pcre_matcher(const pcre_matcher *m)
{
    return m->ovector;
}

uint64_t get_code_size_pcre_matcher(const real_pcre *code)
{
    if (code == nullptr)
        return 0;
    size_t size = 0;
    pcre_fullinfo(code, nullptr, PCRE_INFO_SIZE, &size);
    return size;
}

void set_code_pcre_matcher(pcre_matcher *m, real_pcre *code)
{
    if (m->code != nullptr && m->code != code)
        pcre_free(m->code);
    m->code = code;
    clear_d_string(m->pattern);
    m->options = 0;
    m->pattern_known = 0;
    clear_match(m);
}

void set_ovecsize_pcre_matcher(pcre_matcher *m, int32_t ovecsize)
{
    m->ovecsize = ovecsize;
}

void set_ovector_pcre_matcher(pcre_matcher *m, int32_t *ovector)
{
    if (m->ovector != ovector)
        qv_free(m->ovector);
    m->ovector = ovector;
    clear_match(m);
}

void set_max_ovecsize_pcre_matcher(pcre_matcher *m, int32_t max_ovecsize)
{
    m->max_ovecsize = max_ovecsize;
}

pcre_matcher_engine *init_pcre_matcher_engine()
{
    return init_object_engine();
}

pcre_matcher *get_matcher_pcre_matcher_engine(pcre_matcher_engine *pool)
{
    return static_cast<pcre_matcher *>(get_object_object_engine(pool, make_pool_matcher, free_pool_matcher));
}

void release_matcher_pcre_matcher_engine(pcre_matcher_engine *pool, pcre_matcher *m)
{
    release_object_object_engine(pool, m);
}

void free_pcre_matcher_engine(pcre_matcher_engine *pool)
{
    if (pool != nullptr)
        rm_object_engine(pool, pool->owner, free_pool_matcher);
}
