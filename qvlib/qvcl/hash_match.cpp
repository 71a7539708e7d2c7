// hash_match: the pattern dictionary of the classifiers and its matcher.
#include "qvcl/hash_match.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvcl/huf_hash_string.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

// Each filter has its own pair of multipliers, one for each bit a word sets. The builder, the
// single tests and the running folds of the matcher must use the same pair. Stored filters hold
// bits made with these values, so a changed value makes entered words miss.
constexpr uint32_t kPrefix1 = 2345631, kPrefix2 = 23563;
constexpr uint32_t kFactor1 = 38771, kFactor2 = 461173;
constexpr uint32_t kCross1 = 1023, kCross2 = 1048575;
// A nonzero write stamp below this selects version 1, the layout without the longest field.
constexpr int32_t kOldLayoutBefore = 20021023;

// Polynomial hash modulo 2^32, fed byte by byte so that a running value can be extended: "ab"
// under 1023 gives 97 * 1023 + 98 = 99329.
inline uint32_t fold(uint32_t h, uint32_t m, unsigned char byte)
{
    return h * m + byte;
}

// An empty text folds to 0. The matcher's running folds also start from 0, so both agree on empty
// words.
uint32_t fold_text(const char *s, size_t n, uint32_t m)
{
    uint32_t h = 0;
    for (size_t i = 0; i < n; i++)
        h = fold(h, m, static_cast<unsigned char>(s[i]));
    return h;
}

// 26 gives 28 and 28 stays 28. Above 0xFFFFFFFC the sum wraps to 0, so the reader bounds a count
// from a file before rounding it.
inline uint32_t round4(uint32_t n)
{
    return (n + 3) & ~3u;
}

// Bits sit only in the two low bytes of each 4-byte group. For k = 29 the group is 1 and the bit
// 13, so bit 5 of byte 5 is read. f.bits divides here and must not be 0.
inline bool bit_set(const hash_match_filter &f, uint32_t h)
{
    const uint32_t k = h % f.bits;
    const uint32_t at = 4 * (k / 16), bit = k % 16;
    return (f.bytes[at + bit / 8] >> (bit % 8)) & 1;
}

// The placement must stay the same as in bit_set, or entered words would no longer be found.
inline void set_bit(hash_match_filter &f, uint32_t h)
{
    const uint32_t k = h % f.bits;
    const uint32_t at = 4 * (k / 16), bit = k % 16;
    f.bytes[at + bit / 8] = static_cast<unsigned char>(f.bytes[at + bit / 8] | (1u << (bit % 8)));
}

// False proves that the word was never entered; true may be chance, since other words can have set
// both bits. A pass therefore only permits a dictionary lookup. The tests for bits and bytes come
// first because bit_set would divide by zero or read through null.
inline bool passes(const hash_match_filter &f, uint32_t h1, uint32_t h2)
{
    return f.bits != 0 && f.bytes != nullptr && bit_set(f, h1) && bit_set(f, h2);
}

// For 104 bits, 104 / 4 = 26 rounds to 28, so byte_count is 29 and 32 zeroed bytes are allocated.
bool init_filter(hash_match_filter &f, uint32_t bits)
{
    f.bits = bits;
    f.byte_count = round4(bits / 4) + 1;
    f.bytes = static_cast<unsigned char *>(qv_alloc0(round4(f.byte_count)));
    return f.bytes != nullptr;
}

void enter(hash_match_filter &f, const char *s, size_t n, uint32_t m1, uint32_t m2)
{
    set_bit(f, fold_text(s, n, m1));
    set_bit(f, fold_text(s, n, m2));
}

bool filter_has(const hash_match_filter &f, const char *s, uint32_t m1, uint32_t m2)
{
    const size_t n = strlen(s);
    return passes(f, fold_text(s, n, m1), fold_text(s, n, m2));
}

// Ignores count and owner. The builder and the reader also call it on half-made records, whose
// unset pointers are still null from the zeroed allocation.
void free_matcher(hash_match *m)
{
    rm_huf_hash_string(m->dict, 0);
    qv_free(m->prefix.bytes);
    qv_free(m->factor.bytes);
    qv_free(m->cross.bytes);
    qv_free(m);
}

// The buffer is reused by each call of next, so a line lasts only until the following one. The
// destructor frees the buffer but leaves the file open, which lets the builder rewind it and read
// again.
struct Lines {
    FILE *file;
    char *line = nullptr;
    size_t room = 0;
    explicit Lines(FILE *f) : file(f) {}
    ~Lines() { free(line); }
    // The next line without its trailing CR and LF; its length in *n.
    bool next(size_t *n)
    {
        if (getline(&line, &room, file) < 0)
            return false;
        *n = strlen(line);
        // Takes off a whole run of CR and LF: "ab\r\n" ends with length 2. A blank line still
        // returns true, with length 0, and the callers skip it.
        while (*n > 0 && (line[*n - 1] == '\n' || line[*n - 1] == '\r'))
            line[--*n] = 0;
        return true;
    }
};

// Scratch of one match call: small texts stay on the stack, longer ones in the room a caller
// lends, else on the heap.
template <typename T, size_t N>
struct Scratch {
    // Neither this array nor lent room is cleared, only heap room is, so each element must be
    // written before it is read.
    T local[N];
    T *heap = nullptr;
    T *data = local;
    bool reserve(size_t n, T *lent = nullptr)
    {
        if (n <= N)
            return true;
        // The lender vouches for room for n elements. heap stays null on this path, so the
        // destructor does not free what was lent.
        if (lent != nullptr) {
            data = lent;
            return true;
        }
        heap = static_cast<T *>(qv_alloc0(n * sizeof(T)));
        data = heap;
        return heap != nullptr;
    }
    ~Scratch() { qv_free(heap); }
    T &operator[](size_t i) { return data[i]; }
};

// Filter results are worked out once per word, so that trying many spans over the same words needs
// no new hashing.
struct Flags {
    unsigned char prefix, factor, cross;   // cross: of the pair (word - 1, word)
};

}  // namespace

hash_match *init_hash_match()
{
    auto *m = static_cast<hash_match *>(qv_alloc0(sizeof(hash_match)));
    // A record read from a version 1 file keeps this value, because that layout stores no longest
    // pattern.
    if (m != nullptr)
        m->longest = QV_NONE;
    return m;
}

hash_match *build_from_file_hash_match(const char *path, char info_separator, char component_separator,
                                       uint32_t id_mode, uint32_t numbers, uint32_t thinning,
                                       huf_info_coder *coder)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    hash_match *m = init_hash_match();
    if (m == nullptr) {
        fclose(file);
        return nullptr;
    }
    m->count = 1;
    // The dictionary builder is given the path, not the open stream, so the stream still stands at
    // its start for the first pass.
    m->dict = build_from_file_huf_hash_string(path, info_separator, id_mode, numbers, thinning, coder);
    if (m->dict == nullptr) {
        fclose(file);
        free_matcher(m);
        return nullptr;
    }
    // First pass: lines and separators give the filter size and the longest pattern.
    uint64_t patterns = 0, separators = 0;
    uint32_t most = 0;
    size_t n = 0;
    {
        Lines lines(file);
        while (lines.next(&n)) {
            if (n == 0)
                continue;
            patterns++;
            uint32_t here = 0;
            // Counts only up to the info separator: "a/b/c,x/y" with '/' and ',' adds 2, which
            // makes longest at least 3.
            for (const char *p = lines.line; *p != 0 && *p != info_separator; p++)
                here += *p == component_separator;
            separators += here;
            most = here > most ? here : most;
        }
    }
    m->longest = most + 1;
    // The larger of four bits per pattern and one per separator, plus 100: 10 patterns with 30
    // separators give 140 bits, with 50 separators 150.
    const uint64_t bits = 4 * patterns >= separators ? 4 * patterns + 100 : separators + 100;
    // The size is held in 64 bits so that the limit is tested before narrowing. When a later
    // filter cannot be allocated, free_matcher also frees the earlier ones.
    if (bits > 0xFFFFFFF0u || !init_filter(m->prefix, static_cast<uint32_t>(bits)) ||
        !init_filter(m->factor, static_cast<uint32_t>(bits)) || !init_filter(m->cross, static_cast<uint32_t>(bits))) {
        fclose(file);
        free_matcher(m);
        return nullptr;
    }
    // Second pass: the components of every pattern into the filters.
    const bool trace = get_trace_build_classifier() != 0;
    // The first pass left the stream at its end.
    rewind(file);
    uint32_t k = 0;
    {
        Lines lines(file);
        std::string pattern;
        for (; lines.next(&n); k++) {
            if (n == 0)
                continue;
            if (trace && k % 65536 == 0)
                qv_diag(QV_DIAG_PROGRESS, "%u...", k);
            pattern.clear();
            for (const char *p = lines.line; *p != 0 && *p != info_separator; p++) {
                // "\c" stands for a comma inside a pattern, so "a\cb" is entered as "a,b". A
                // backslash ending the line is kept; p[1] is then the terminating 0.
                if (p[0] == '\\' && p[1] == 'c') {
                    pattern.push_back(',');
                    p++;
                } else {
                    pattern.push_back(*p);
                }
            }
            size_t start = 0, previous = 0;
            bool first = true;
            // i runs one past the last byte so that the last component is closed too. "a/b/c"
            // enters "a" as prefix, "b" and "c" as factors, and "a/b" and "b/c" as cross pairs;
            // previous holds the start of the component before.
            for (size_t i = 0; i <= pattern.size(); i++) {
                if (i < pattern.size() && pattern[i] != component_separator)
                    continue;
                const char *word = pattern.data() + start;
                if (first) {
                    enter(m->prefix, word, i - start, kPrefix1, kPrefix2);
                } else {
                    enter(m->factor, word, i - start, kFactor1, kFactor2);
                    enter(m->cross, pattern.data() + previous, i - previous, kCross1, kCross2);
                }
                first = false;
                previous = start;
                start = i + 1;
            }
        }
    }
    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "%u.\n", k);
    fclose(file);
    return m;
}

int is_pref_hash_match(const char *word, const hash_match *m)
{
    return filter_has(m->prefix, word, kPrefix1, kPrefix2) ? 1 : 0;
}
int is_factor_hash_match(const char *word, const hash_match *m)
{
    return filter_has(m->factor, word, kFactor1, kFactor2) ? 1 : 0;
}
int is_cross_hash_match(const char *pair, const hash_match *m)
{
    return filter_has(m->cross, pair, kCross1, kCross2) ? 1 : 0;
}

// With no scratch string, a text of more than 100 words takes heap room on every call.
uint32_t match_pattern_hash_match(dl_tab *word_bounds, dl_tab *char_bounds, dl_tab *entries, char *text,
                                  char separator, const hash_match *m, int mode, int single_word)
{
    return match_pattern_hash_match_buff(word_bounds, char_bounds, entries, text, separator, m, mode, single_word,
                                         nullptr);
}

// Tries each word as a start and extends it word by word; the filters discard most work and the
// dictionary decides. The separator must be the one the patterns were built with, since it is
// hashed into the pairs. The result counts the valid records; the tables are not cleared, so older
// values may lie beyond it. 0 also covers a bad mode or lack of memory.
uint32_t match_pattern_hash_match_buff(dl_tab *word_bounds, dl_tab *char_bounds, dl_tab *entries, char *text,
                                       char separator, const hash_match *m, int mode, int single_word,
                                       d_string *scratch)
{
    if (m == nullptr) {
        pup_failed(0, "hash_match != NULL", __FILE__, __LINE__, __func__);
        return 0;
    }
    // A missing cross filter is let through: its flags are then false, so only single words can
    // match.
    if (m->prefix.bits == 0 || m->factor.bits == 0 || m->prefix.bytes == nullptr || m->factor.bytes == nullptr)
        return 0;
    const size_t length = strlen(text);
    size_t separators = 0;
    for (size_t i = 0; i < length; i++)
        separators += text[i] == separator;
    // "a/b/c" has 2 separators and 3 words; an empty text counts as one empty word.
    const size_t words = separators + 1;
    // Word w spans [start(w), stop(w)): start 0 or one past separator w - 1, stop at separator w.
    Scratch<size_t, 199> seps;
    Scratch<Flags, 100> flags;
    size_t *lent_seps = nullptr;
    Flags *lent_flags = nullptr;
    const size_t seps_bytes = separators * sizeof(size_t);
    // Both arrays share the lent room, the offsets first because they need the stricter alignment.
    // With 8-byte offsets, 250 words take 249 * 8 = 1992 bytes and then 750 for the flags. If the
    // string cannot grow, the pointers stay null and reserve turns to the heap.
    if (scratch != nullptr && (separators > 199 || words > 100) &&
        d_string_adapt_size(scratch, seps_bytes + words * sizeof(Flags))) {
        char *room = get_buff_d_string(scratch);   // from the allocator: aligned for size_t
        lent_seps = reinterpret_cast<size_t *>(room);
        lent_flags = reinterpret_cast<Flags *>(room + seps_bytes);
    }
    if (!seps.reserve(separators, lent_seps) || !flags.reserve(words, lent_flags))
        return 0;
    for (size_t i = 0, s = 0; i < length; i++)
        if (text[i] == separator)
            seps[s++] = i;
    auto start = [&](size_t w) { return w == 0 ? size_t{0} : seps[w - 1] + 1; };
    auto stop = [&](size_t w) { return w == separators ? length : seps[w]; };

    // One pass: six folds per word; the pair folds run on from the word before and its separator.
    {
        // p, f and w cover the current word under the prefix, factor and cross multipliers. At the
        // end of "b" in "a/b", pair1 and pair2 equal fold_text of "a/b", just as the builder
        // entered it.
        uint32_t p1 = 0, p2 = 0, f1 = 0, f2 = 0, w1 = 0, w2 = 0, pair1 = 0, pair2 = 0;
        size_t w = 0;
        for (size_t i = 0; i <= length; i++) {
            if (i < length && text[i] != separator) {
                const auto b = static_cast<unsigned char>(text[i]);
                p1 = fold(p1, kPrefix1, b), p2 = fold(p2, kPrefix2, b);
                f1 = fold(f1, kFactor1, b), f2 = fold(f2, kFactor2, b);
                w1 = fold(w1, kCross1, b), w2 = fold(w2, kCross2, b);
                pair1 = fold(pair1, kCross1, b), pair2 = fold(pair2, kCross2, b);
                continue;
            }
            flags[w].prefix = passes(m->prefix, p1, p2);
            flags[w].factor = passes(m->factor, f1, f2);
            flags[w].cross = w > 0 && passes(m->cross, pair1, pair2);
            const auto sep = static_cast<unsigned char>(separator);
            // The next pair starts with the word just ended and its separator. This has to come
            // before w1 and w2 are reset.
            pair1 = fold(w1, kCross1, sep), pair2 = fold(w2, kCross2, sep);
            p1 = p2 = f1 = f2 = w1 = w2 = 0;
            w++;
        }
    }

    uint32_t recorded = 0;
    bool have_previous = false;
    size_t previous_first = 0, previous_last = 0;
    // Character bounds are inclusive except at the last word, where the upper one is the text
    // length: in "ab/cd" the words give 0-1 and 3-5. Readers of the bounds must allow for this.
    auto record = [&](size_t first, size_t last, uint32_t entry) {
        const size_t low = start(first), high = last == separators ? length : stop(last) - 1;
        set_at_dl_tab(word_bounds, 2 * recorded, static_cast<int32_t>(first));
        set_at_dl_tab(word_bounds, 2 * recorded + 1, static_cast<int32_t>(last));
        set_at_dl_tab(char_bounds, 2 * recorded, static_cast<int32_t>(low));
        set_at_dl_tab(char_bounds, 2 * recorded + 1, static_cast<int32_t>(high));
        set_at_dl_tab(entries, recorded, static_cast<int32_t>(entry));
        recorded++;
        have_previous = true;
        previous_first = first;
        previous_last = last;
    };
    // The span is ended by a 0 written into the caller's text for the lookup and then undone. The
    // text must therefore be writable and not be in use elsewhere during the call.
    auto lookup = [&](size_t first, size_t last) {
        const size_t end = stop(last);
        const char saved = text[end];
        text[end] = 0;
        const uint32_t entry = get_bv_pos(nullptr, text + start(first), m->dict);
        text[end] = saved;
        return entry;
    };
    // Without this test, handle would treat an unknown mode as mode 1.
    if (mode < 0 || mode > 3)
        return 0;

    // The sum is made in 64 bits so that a very large longest does not wrap. The bound is loose:
    // longest 3 gives reach 5, so spans of up to 5 words are tried.
    const uint64_t reach = static_cast<uint64_t>(m->longest) + 2;
    for (size_t i = 0; i < words; i++) {
        // No pattern begins with this word, so even the single-word lookup is skipped.
        if (!flags[i].prefix)
            continue;
        bool candidate = false, recorded_here = false;
        size_t cand_last = 0;
        uint32_t cand_entry = 0;
        auto handle = [&](size_t k, uint32_t entry) {
            switch (mode) {
            case 0:
                record(i, k, entry);
                break;
            case 2:
                // Mode 2 keeps the shortest matches. Starts only rise, so an earlier record ending
                // at or after k contains this span: 1-2 removes 0-3, while 1-4 leaves it. The ends
                // left behind rise too, so looking at the latest record is enough.
                while (recorded > 0 && static_cast<size_t>(get_at_dl_tab(word_bounds, 2 * recorded - 1)) >= k)
                    recorded--;
                record(i, k, entry);
                recorded_here = true;
                break;
            default: {
                bool accept = !have_previous || i <= previous_first;
                // After a match over words 0-2, mode 3 needs a start past 2, so its matches never
                // overlap. Mode 1 refuses 1-2 but accepts 1-3, because that reaches further. A
                // single word must start past the last match in both modes.
                if (!accept)
                    accept = mode == 3 || k == i ? i > previous_last : k > previous_last;
                if (accept) {
                    candidate = true;
                    cand_last = k;
                    cand_entry = entry;
                }
            }
            }
        };
        if (single_word) {
            const uint32_t entry = lookup(i, i);
            if (entry != QV_NONE)
                handle(i, entry);
        }
        // In mode 2 a longer span from i would contain the single word already recorded.
        if (!(mode == 2 && recorded_here)) {
            for (size_t k = i + 1; k < words && k - i < reach; k++) {
                if (!flags[k].factor)
                    continue;
                // Every neighbouring pair of a pattern was entered, so a miss here rules out all
                // longer spans from i as well. A factor miss above only rules out ending at k.
                if (!flags[k].cross)
                    break;
                // All filters can pass by chance; only this lookup confirms the pattern.
                const uint32_t entry = lookup(i, k);
                if (entry == QV_NONE)
                    continue;
                handle(k, entry);
                if (mode == 2)
                    break;
            }
        }
        // Later ends overwrite earlier ones, so modes 1 and 3 record the longest accepted span of
        // each start, once all ends have been tried.
        if (candidate)
            record(i, cand_last, cand_entry);
    }
    return recorded;
}

// Words are split at '/' whatever separator the patterns were built with. Blank lines give no
// output.
void match_file_hash_match(FILE *output, FILE *input, const hash_match *m, int mode, int single_word)
{
    dl_tab *wb = init_dl_tab(16), *cb = init_dl_tab(16), *en = init_dl_tab(8);
    if (wb != nullptr && cb != nullptr && en != nullptr) {
        Lines lines(input);
        size_t n = 0;
        while (lines.next(&n)) {
            if (n == 0)
                continue;
            const uint32_t found = match_pattern_hash_match(wb, cb, en, lines.line, '/', m, mode, single_word);
            if (found == 0) {
                fputs("No match\n", output);
                continue;
            }
            fprintf(output, "%d matches:\n", found);
            for (uint32_t j = 0; j < found; j++) {
                const size_t low = static_cast<size_t>(get_at_dl_tab(cb, 2 * j));
                size_t high = static_cast<size_t>(get_at_dl_tab(cb, 2 * j + 1));
                // Brings the upper bound of a last word back onto its last byte: for "ab/cd", 3-5
                // becomes 3-4 and two bytes are printed.
                high = high >= n ? n - 1 : high;
                // An empty word ends before it starts: nothing to print for it.
                const int shown = high + 1 > low ? static_cast<int>(high + 1 - low) : 0;
                fprintf(output, "[%d-%d](%d): %.*s.\n", get_at_dl_tab(wb, 2 * j), get_at_dl_tab(wb, 2 * j + 1),
                        get_at_dl_tab(en, j), shown, lines.line + (low < n ? low : n));
            }
            fputs("\n", output);
        }
    }
    free_dl_tab(wb);
    free_dl_tab(cb);
    free_dl_tab(en);
}

void test_shell_hash_match(FILE *output, FILE *input, const hash_match *m)
{
    // The chosen test holds for all following lines until another command changes it.
    enum { kMember, kPref, kFactor, kCross } test = kMember;
    Lines lines(input);
    size_t n = 0;
    while (lines.next(&n)) {
        const char *line = lines.line;
        if (n == 0)
            continue;
        // A line starting with '*' is always taken as a command, so such a word cannot be tested
        // here.
        if (line[0] == '*') {
            if (strcmp(line, "*quit") == 0)
                break;
            if (strcmp(line, "*h") == 0)
                fputs("*h: list of commands\n*pref : test whether a word is a prefix\n"
                      "*factor : test whether a word is a factor which is not a prefix\n"
                      "*cross : test whether a sequence of two words is a factor\n"
                      "*member : test whether a sequence of words is a member and returns\nthe value\n"
                      "*q : quit\n",
                      output);
            else if (strcmp(line, "*pref") == 0)
                test = kPref;
            else if (strcmp(line, "*factor") == 0)
                test = kFactor;
            else if (strcmp(line, "*cross") == 0)
                test = kCross;
            else if (strcmp(line, "*member") == 0)
                test = kMember;
            else
                qv_diag(QV_DIAG_ERROR, "%s: Unknown command.\n", line);
            continue;
        }
        switch (test) {
        case kMember: {
            // The whole line is one key, separators included, and no filter is consulted, so this
            // shows what the dictionary itself holds.
            const uint32_t value = in_huf_hash_string(line, nullptr, m->dict);
            if (value != QV_NONE)
                fprintf(output, "%s: %d.\n", line, static_cast<int>(value));
            else
                fprintf(output, "OUT: %s\n", line);
            break;
        }
        case kPref:
            fprintf(output, is_pref_hash_match(line, m) ? "PREF: %s.\n" : "OUT PREF: %s.\n", line);
            break;
        case kFactor:
            fprintf(output, is_factor_hash_match(line, m) ? "FACTOR: %s.\n" : "OUT FACTOR: %s.\n", line);
            break;
        case kCross:
            fprintf(output, is_cross_hash_match(line, m) ? "CROSS: %s.\n" : "OUT CROSS: %s.\n", line);
            break;
        }
    }
    fflush(output);
}

// ---------------------------------------------------------------- files

int write_hash_match(FILE *file, const hash_match *m)
{
    const int32_t date = get_qv_write_time_stamp();
    const uint32_t version = date != 0 && date < kOldLayoutBefore ? 1 : 2;
    qv_file_sink head(file);
    head.u32(HASH_MATCH_TYPE);
    head.u32(version);
    // The dictionary writes to the stream itself, between the header and the filters. The header's
    // state is checked first and a new sink takes over afterwards.
    if (!head.ok || !write_huf_hash_string(file, m->dict))
        return 0;
    qv_file_sink sink(file);
    // The reader takes the filters in this same order, and nothing in the file names them.
    for (const hash_match_filter *f : {&m->prefix, &m->factor, &m->cross}) {
        sink.u32(f->bits);
        sink.u32(f->byte_count);
        if (f->byte_count > 0)
            sink.bytes(f->bytes, f->byte_count);
    }
    if (version == 2)
        sink.u32(m->longest);
    return sink.ok ? 1 : 0;
}

hash_match *read_hash_match(FILE *file)
{
    qv_file_source head(file);
    uint32_t type = 0, version = 0;
    if (!head.u32(&type) || type != HASH_MATCH_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", type);
        return nullptr;
    }
    if (!head.u32(&version) || (version != 1 && version != 2)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", version);
        return nullptr;
    }
    // Supplies the longest value that a version 1 file lacks, and null pointers for free_matcher
    // if a later part fails.
    hash_match *m = init_hash_match();
    if (m == nullptr)
        return nullptr;
    m->count = 1;
    m->dict = read_huf_hash_string(file);
    if (m->dict == nullptr) {
        free_matcher(m);
        return nullptr;
    }
    qv_file_source source(file);
    for (hash_match_filter *f : {&m->prefix, &m->factor, &m->cross}) {
        if (!source.u32(&f->bits) || !source.u32(&f->byte_count)) {
            qv_check_remaining_count(0, 8, "pattern dictionary");   // the reads say nothing of a cut
            free_matcher(m);
            return nullptr;
        }
        // The count comes from the file, so the source is asked for that many bytes before memory
        // is allocated for them.
        if (!source.need(f->byte_count, "pattern filter")) {
            free_matcher(m);
            return nullptr;
        }
        // Every bit the count names must lie inside the bytes.
        if (f->byte_count > 0xFFFFFFF0u || (f->bits != 0 && 4ull * ((f->bits - 1) / 16) + 2 > round4(f->byte_count))) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt pattern dictionary: filter of %u bits in %u bytes\n", f->bits,
                     f->byte_count);
            free_matcher(m);
            return nullptr;
        }
        // The check above admits bits in the bytes added by rounding. They are not read from the
        // file, but the allocation zeroes them, so they count as unset.
        f->bytes = static_cast<unsigned char *>(qv_alloc0(round4(f->byte_count) + 4));
        if (f->bytes == nullptr || !source.bytes(f->bytes, f->byte_count)) {
            free_matcher(m);
            return nullptr;
        }
    }
    if (version == 2 && !source.u32(&m->longest)) {
        qv_check_remaining_count(0, 4, "pattern dictionary");
        free_matcher(m);
        return nullptr;
    }
    return m;
}

// ---------------------------------------------------------------- memory images

namespace {

template <hash_match_filter hash_match::*Filter>
uint64_t image_filter_bytes(const hash_match *m)
{
    // Drops the bytes past the last whole group of four: 29 gives 28. The check after relocation
    // uses the same figure.
    const uint32_t count = (m->*Filter).byte_count;
    return count - count % 4;
}

constexpr image_nested_ops kDictOps =
    nested_image_ops<huf_hash_string, mem_huf_hash_string, serialize_huf_hash_string,
                     serialize_to_file_huf_hash_string, offset_pointers_huf_hash_string_with_plmr>;

// Measuring, writing and relocating an image all work from this table, so a new pointer member
// needs an entry here and a new plain member a line in fill_record.
const image_field<hash_match> kImageFields[] = {
    image_nested<hash_match>(offsetof(hash_match, dict), kDictOps),
    image_array<hash_match>(offsetof(hash_match, prefix.bytes), image_filter_bytes<&hash_match::prefix>),
    image_array<hash_match>(offsetof(hash_match, factor.bytes), image_filter_bytes<&hash_match::factor>),
    image_array<hash_match>(offsetof(hash_match, cross.bytes), image_filter_bytes<&hash_match::cross>),
};

// Sets the plain members only; the pointers are described by kImageFields. The owner copied here
// is replaced by -1 when the image is relocated.
void fill_record(hash_match *r, const hash_match *m)
{
    r->count = m->count;
    r->owner = m->owner;
    r->longest = m->longest;
    for (auto f : {&hash_match::prefix, &hash_match::factor, &hash_match::cross}) {
        (r->*f).bits = (m->*f).bits;
        (r->*f).byte_count = (m->*f).byte_count;
    }
}

const image_record_fill<hash_match> kRecordFill = {fill_record};

// A record placed in a region is left to that region. Otherwise the dictionary and the record are
// released, but not the filter bytes, unlike in free_matcher.
void free_relocated(hash_match *m)
{
    if (m->in_region)
        return;
    rm_huf_hash_string(m->dict, 0);
    qv_free(m);
}

}  // namespace

uint64_t mem_hash_match(const hash_match *matcher)
{
    return mem_image_fields(matcher, kImageFields);
}

uint64_t serialize_hash_match(void *dest, const hash_match *matcher)
{
    return serialize_image_fields(dest, matcher, kImageFields, kRecordFill);
}

uint64_t serialize_to_file_hash_match(FILE *file, const hash_match *matcher)
{
    return serialize_to_file_image_fields(file, matcher, kImageFields, kRecordFill);
}

hash_match *offset_pointers_hash_match_with_plmr(const hash_match *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(hash_match), 8))
        return nullptr;
    auto *m = static_cast<hash_match *>(image_copy_alloc(region, 1, sizeof(hash_match)));
    if (m == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(m), image, sizeof(hash_match));
    // -1 marks a relocated record and sends rm_hash_match to free_relocated. in_region must also
    // be set before the first failure below, because free_relocated reads it.
    m->owner = -1;
    m->in_region = region != nullptr;
    bool ok = relocate_image_fields(extent, image, m, region, kImageFields) != 0;
    // Matching reads every filter bit its count names, inside the bytes the image holds.
    for (auto f : {&hash_match::prefix, &hash_match::factor, &hash_match::cross}) {
        const hash_match_filter &filter = m->*f;
        // For 104 bits the last bit, 103, lies in the group at byte 24, so 4 * 6 + 2 = 26 bytes
        // are needed; a count of 29 holds 28 and passes.
        const uint64_t held = filter.byte_count - filter.byte_count % 4;
        if (ok && filter.bits != 0 && (filter.bytes == nullptr || 4ull * ((filter.bits - 1) / 16) + 2 > held))
            ok = image_corrupt(extent) != 0;
    }
    // The matcher hands dict straight to the lookup, so an image without one is refused here.
    if (ok && m->dict == nullptr)
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        free_relocated(m);
        return nullptr;
    }
    return m;
}

// With no region the record is allocated on its own, and the caller releases it through
// rm_hash_match.
hash_match *offset_pointers_hash_match(const hash_match *image, const image_extent *extent)
{
    return offset_pointers_hash_match_with_plmr(image, extent, nullptr);
}

void rm_hash_match(hash_match *m, int32_t owner)
{
    if (m == nullptr)
        return;
    // Tested before the count, so a relocated record is released at the first call, whatever count
    // the image carried.
    if (m->owner == -1) {
        free_relocated(m);
        return;
    }
    // While several uses remain, only a call with the record's own owner gives one up; other
    // owners change nothing. At count 1 the owner is no longer compared and the record is freed.
    if (m->count > 1) {
        if (owner == m->owner)
            m->count--;
        return;
    }
    free_matcher(m);
}
