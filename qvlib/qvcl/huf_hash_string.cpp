// huf_hash_string: the read-only dictionary of Huffman-coded keys; building, lookup, files.
#include "qvcl/huf_hash_string.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvzp/bit_vector.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvcl/text_lines.h"

namespace {

using qvcl_detail::bits_for;

// Starts at 1, so builds report progress until set_trace_build_classifier(0) is called.
std::atomic<int> trace_build{1};
// A borrowed pointer to the dictionary of the latest build, holding no reference. Reading a file
// or relocating an image leaves it alone.
std::atomic<huf_hash_string *> current_dictionary{nullptr};

// Written in a dictionary file just before the exception automaton; QV_NONE stands in its place
// when no automaton follows.
constexpr uint32_t kExceptionTag = 24;
static const char kIncorrectType[] = "Incorrect file type.";

// Each 32-bit word carries 16 filter bits in its low half. Bit 37, for example, is bit 5 of word
// 2. The file format relies on this, as it stores one 16-bit value per word.
inline int filter_bit(const uint32_t *filter, uint32_t bit)
{
    return (filter[bit >> 4] >> (bit & 15)) & 1;
}
inline void set_filter_bit(uint32_t *filter, uint32_t bit)
{
    filter[bit >> 4] |= 1u << (bit & 15);
}
// Rounds up, in 64 bits so that adding 15 cannot wrap: 0 bits need 0 words, 16 need 1 and 17 need
// 2.
inline uint32_t filter_words(uint32_t bits)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(bits) + 15) / 16);
}

// The characters of a string that a key keeps: all of them, or with thinning positions 0-5
// then every third one, stopping early when a skipped character is the end.
struct KeyWalk {
    const unsigned char *s;
    bool thinning;
    uint32_t p = 0;
    bool done = false;

    int next()
    {
        if (done || s[p] == 0) {
            done = true;
            return -1;
        }
        const int c = s[p];
        // With thinning, "abcdefghijk" yields a to f, then i, and ends. Before jumping three
        // places both skipped characters are tested, the second one just when the first is not the
        // end, so the walk cannot step over the terminator. The current character is still
        // returned when done is set here.
        if (thinning && p >= 5) {
            if (s[p + 1] == 0 || s[p + 2] == 0)
                done = true;
            p += 3;
        } else {
            p++;
        }
        return c;
    }
};

// The three hashes over the characters a key keeps, so that strings equal to the table are
// equal to its hashes too.
struct KeyHashes {
    uint32_t slot, filter2, filter3;
};
// Without thinning the results equal hd_huf1, hd_huf2 and hd_huf3. Slots and filter_bits are used
// as moduli and must not be 0: find_key tests both, and the builder hashes just when there are
// entries.
KeyHashes hash_key(const huf_hash_string *d, const char *key)
{
    uint32_t h1 = 5, h2 = 27, h3 = 53;
    KeyWalk walk{reinterpret_cast<const unsigned char *>(key), d->thinning != 0};
    for (int c = walk.next(); c >= 0; c = walk.next()) {
        h1 = h1 * 62342347u + static_cast<uint32_t>(c);
        h2 = h2 * 3u + static_cast<uint32_t>(c);
        h3 = h3 * 5u + static_cast<uint32_t>(c);
    }
    // Without this last multiplication, keys differing by one in their last kept character would
    // tend to fall into neighbouring slots and lengthen the linear probes.
    h1 *= 62342347u;
    return {h1 % d->slots, h2 % d->filter_bits, h3 % d->filter_bits};
}

// Compares the key stored at position with s along the walk; the position after the stored
// key (and checksum) when they are the same key, else QV_NONE. Bounded by s: every step
// either consumes a character of s or ends.
uint32_t match_stored_key(const huf_hash_string *d, uint32_t position, const char *s)
{
    KeyWalk walk{reinterpret_cast<const unsigned char *>(s), d->thinning != 0};
    for (;;) {
        const int c = walk.next();
        uint32_t bits = 0;
        const unsigned char stored = decode_bv_hf_ascii(d->key_code, d->data, position, &bits);
        if (bits == 0)
            return QV_NONE;
        position += bits;
        // The walk has ended, so the stored key must end here as well. Without this test a key
        // that is a mere prefix of a stored one would match it.
        if (c < 0) {
            if (stored != 0)
                return QV_NONE;
            break;
        }
        if (stored != c)
            return QV_NONE;
    }
    // The builder below leaves this width at 0, so a checksum can come just from a file or an
    // image. It covers the whole string, including characters thinning skips: "ab" sums to 97 + 98
    // = 195, which gives 3 modulo 8.
    if (d->checksum_width != 0) {
        uint32_t sum = 0;
        for (const char *p = s; *p != 0; p++)
            sum += static_cast<unsigned char>(*p);
        if (decode_ulong_binary_bv(d->data, position, d->checksum_width) != (sum & 7))
            return QV_NONE;
        position += d->checksum_width;
    }
    return position;
}

// A slot holds the bit position in data where its key's codes start, or 0 when empty. The builder
// starts storing at position 1 to keep 0 free for this.
inline uint32_t slot_field(const huf_hash_string *d, uint32_t slot)
{
    return decode_ulong_binary_bv(d->slot_table, slot * d->slot_width, d->slot_width);
}

// The position after the key's stored form, or QV_NONE. The probe stops after every slot
// was seen, so a full table from a damaged file cannot loop.
uint32_t find_key(const huf_hash_string *d, const char *key)
{
    // A dictionary whose source could not be opened has none of these parts and answers "absent"
    // here. The tests for zero also protect the divisions in hash_key.
    if (d->entries == 0 || d->slots == 0 || d->filter_bits == 0 || d->filter == nullptr || d->slot_table == nullptr ||
        d->data == nullptr || d->key_code == nullptr)
        return QV_NONE;
    const KeyHashes h = hash_key(d, key);
    // Storing a key sets both of its bits, so one clear bit proves absence without touching the
    // slots. Two set bits may come from other keys and prove nothing, hence the probe that
    // follows.
    if (!filter_bit(d->filter, h.filter2) || !filter_bit(d->filter, h.filter3))
        return QV_NONE;
    uint32_t slot = h.slot;
    for (uint32_t probes = 0; probes < d->slots; probes++) {
        const uint32_t position = slot_field(d, slot);
        // Building puts a key in the first free slot from its hash onwards and no slot is ever
        // emptied again, so an empty slot means the key is not further along.
        if (position == 0)
            return QV_NONE;
        const uint32_t after = match_stored_key(d, position, key);
        if (after != QV_NONE)
            return after;
        slot = slot + 1 == d->slots ? 0 : slot + 1;
    }
    return QV_NONE;
}

// The result is the value put in by verify_thinned: a number plus one, or with a coder a bit
// position in data. Built and file-read dictionaries search the automaton; relocated ones have
// their automaton pointer cleared and use the table.
uint32_t find_exception(const huf_hash_string *d, const char *key)
{
    if (d->exceptions == 0)
        return QV_NONE;
    if (d->exception != nullptr)
        return isin_at_l13(key, d->exception);
    if (d->exception_table != nullptr)
        return isin_at_tab_l13(key, d->exception_table);
    return QV_NONE;
}

// One source line split into key ("\c" made a comma) and info; false for an empty line.
struct Entry {
    std::string key;
    // Points into the line buffer, so it is valid until the next line is read, whereas key is a
    // copy of its own.
    const char *info = nullptr;   // null when the line has no separator
};

// Cuts the line ending in place, then splits at the first separator; later separators stay in the
// info. With ';' the line "a\cb;7" gives key "a,b" and info "7". A line that begins with the
// separator counts as an entry with an empty key.
bool split_line(char *line, char separator, Entry *entry)
{
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
    if (n == 0)
        return false;
    char *cut = strchr(line, separator);
    entry->info = cut == nullptr ? nullptr : cut + 1;
    const size_t key_length = cut == nullptr ? n : static_cast<size_t>(cut - line);
    entry->key.clear();
    for (size_t i = 0; i < key_length; i++) {
        if (line[i] == '\\' && i + 1 < key_length && line[i + 1] == 'c') {
            entry->key.push_back(',');
            i++;
        } else {
            entry->key.push_back(line[i]);
        }
    }
    return true;
}

// Line-by-line reader over a stdio stream; lines of any length.
struct Lines {
    // The stream stays the caller's; the destructor frees just the buffer. Each next() reuses that
    // buffer, so pointers into the previous line end there.
    FILE *file;
    char *line = nullptr;
    size_t room = 0;
    explicit Lines(FILE *f) : file(f) {}
    ~Lines() { free(line); }
    bool next() { return getline(&line, &room, file) >= 0; }
};

// Text that does not start with a number gives 0, and anything after the digits is ignored:
// "12abc" gives 12.
uint32_t leading_number(const char *text)
{
    return static_cast<uint32_t>(strtol(text, nullptr, 10));
}

// Also called for half-built and half-read dictionaries, so parts may still be null. The coder is
// not released, because it belongs to the caller who passed it to the builder.
void free_parts(huf_hash_string *d)
{
    huf_hash_string *expected = d;   // never hand out a freed dictionary as the current one
    // The exchange succeeds just when the shared pointer still names this dictionary, so freeing
    // an older one leaves a newer build's pointer in place.
    current_dictionary.compare_exchange_strong(expected, nullptr);
    qv_free(d->filter);
    free_bit_vector(d->slot_table);
    free_hf_ascii(d->key_code);
    free_bit_vector(d->data);
    if (d->exception != nullptr)
        free_at_l13(d->exception);
    if (d->exception_table != nullptr)
        rm_at_tab_l13(d->exception_table, d->exception_table->owner);
    qv_free(d);
}

// Writes the stored form of a key and its info at *end; false when memory ran out.
bool store_entry(huf_hash_string *d, uint32_t *end, const Entry &e, uint32_t number)
{
    // An entry is laid out as the codes of the kept characters, the code of the terminating 0,
    // then the info: the coder's form, a number of fixed width, or nothing when neither is in use.
    // match_stored_key returns the position where the info starts. After a failure *end may have
    // moved part way, and the caller drops the whole build.
    KeyWalk walk{reinterpret_cast<const unsigned char *>(e.key.c_str()), d->thinning != 0};
    for (int c = walk.next(); c >= 0; c = walk.next()) {
        const uint32_t bits = encode_bv_hf_ascii(d->data, *end, static_cast<unsigned char>(c), d->key_code);
        if (bits == 0)
            return false;
        *end += bits;
    }
    const uint32_t bits = encode_bv_hf_ascii(d->data, *end, 0, d->key_code);
    if (bits == 0)
        return false;
    *end += bits;
    if (d->coder != nullptr) {
        *end += d->coder->encode(d->coder->self, d->data, *end, e.info == nullptr ? "" : e.info);
    } else if (d->numbers != 0) {
        if (encode_ulong_binary_bv(d->data, *end, d->number_width, number) == 0)
            return false;
        *end += d->number_width;
    }
    return true;
}

// Moves keys whose thinned form answers another line's info into the exception automaton.
bool verify_thinned(huf_hash_string *d, FILE *file, char separator, uint32_t *end)
{
    if (trace_build.load())
        qv_diag_text(QV_DIAG_PROGRESS, "pe: ");
    // Take "abcdefg" with info 3 and "abcdefh" with info 8. Both thin to "abcdef", so the second
    // pass kept the first and dropped the other as a duplicate. Here looking up "abcdefh" answers
    // 3 instead of 8, and the whole key goes into the automaton with the value 9.
    rewind(file);
    Lines lines(file);
    Entry e;
    while (lines.next()) {
        if (!split_line(lines.line, separator, &e))
            continue;
        if (e.info == nullptr) {
            QV_RAISE(QV_ERR_WARNING, "Line has missing info field\n==> %s\n", lines.line);
            continue;
        }
        uint32_t value;
        if (d->coder != nullptr) {
            uint32_t at = 0;
            if (get_bv_pos(&at, e.key.c_str(), d) == QV_NONE)
                continue;
            if (d->coder->is_equal(d->coder->self, d->data, at, e.info))
                continue;
            // The info itself is appended at this very position further down, so nothing may be
            // written to data in between.
            value = *end;
        } else {
            const uint32_t number = leading_number(e.info);
            if (in_huf_hash_string(e.key.c_str(), nullptr, d) == number)
                continue;
            // in_huf_hash_string takes the one off again.
            value = number + 1;
        }
        if (d->exception == nullptr) {
            // Made on the first exception, so most of the set-up is skipped when thinning causes
            // no clash. The state added here is state 0, from which the paths below start, and the
            // count of 1 is this dictionary's own reference.
            d->exception = init_at_l13(1000);
            if (d->exception == nullptr || add_state_atl13(d->exception) == 0)
                return false;
            d->exception->count = 1;
        }
        // A key listed again with yet another info keeps its first exception.
        if (isin_at_l13(e.key.c_str(), d->exception) != QV_NONE)
            continue;
        add_path_tree_atl13(d->exception, 0, e.key.c_str(), value);
        if (isin_at_l13(e.key.c_str(), d->exception) != value)
            return false;   // the automaton could not grow
        // From the first exception on, find_exception searches the automaton, so the look-ups for
        // the remaining lines already take it into account.
        d->exceptions++;
        if (d->coder != nullptr)
            *end += d->coder->encode(d->coder->self, d->data, *end, e.info);
    }
    return true;
}

}  // namespace

// The slot hash over all characters, with arithmetic modulo 2^32. It agrees with the slot of a
// dictionary just when that one is not thinned. The modulus must not be 0.
uint32_t hd_huf1(const char *key, uint32_t modulus)
{
    uint32_t h = 5;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; p++)
        h = h * 62342347u + *p;
    h *= 62342347u;
    return h % modulus;
}

// For "a" and modulus 100: 27 × 3 + 97 = 178, so 78.
uint32_t hd_huf2(const char *key, uint32_t modulus)
{
    uint32_t h = 27;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; p++)
        h = h * 3u + *p;
    return h % modulus;
}

// For "a" and modulus 100: 53 × 5 + 97 = 362, so 62.
uint32_t hd_huf3(const char *key, uint32_t modulus)
{
    uint32_t h = 53;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; p++)
        h = h * 5u + *p;
    return h % modulus;
}

void set_trace_build_classifier(int flag)
{
    trace_build.store(flag);
}
int get_trace_build_classifier()
{
    return trace_build.load();
}
// Accepts the setting and does nothing with it.
void set_log_huf_hash(int) {}
// Null before the first build and once that dictionary has been freed. No reference is taken for
// the caller.
huf_hash_string *get_static_huf_hash()
{
    return current_dictionary.load();
}

// The zeroes carry meaning: owner 0 is not the -1 of a relocated header, and thinning, checksum
// and exceptions are off. The count is 0 too, so whoever creates a dictionary sets it to 1.
huf_hash_string *init_huf_hash_string()
{
    return static_cast<huf_hash_string *>(qv_alloc0(sizeof(huf_hash_string)));
}

// The first pass sizes the tables and the key code, the second stores the entries, and with
// thinning a third finds the clashes. Of several lines with the same key the first wins. The
// dictionary keeps the coder pointer without owning it, so the coder must outlive it.
huf_hash_string *build_from_file_huf_hash_string(const char *path, char separator, uint32_t id_mode,
                                                 uint32_t numbers, uint32_t thinning, huf_info_coder *coder)
{
    if (id_mode != 0) {
        QV_RAISE(QV_ERR_ERROR, "Id mode is not supported.\n");
        return nullptr;
    }
    huf_hash_string *d = init_huf_hash_string();
    if (d == nullptr)
        return nullptr;
    d->count = 1;
    d->numbers = numbers;
    d->thinning = thinning;
    d->coder = coder;
    current_dictionary.store(d);
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        // Returns an empty dictionary rather than null: look-ups find nothing in it, it can be
        // written to a file, and the caller still has to release it.
        return d;
    }
    const bool trace = trace_build.load() != 0;

    // First pass: byte counts of the keys, the lines, the largest number.
    uint32_t counts[256] = {};
    uint32_t largest = 0, line_number = 0;
    Entry e;
    {
        Lines lines(file);
        for (; lines.next(); line_number++) {
            if (trace && line_number % 65536 == 0)
                qv_diag(QV_DIAG_PROGRESS, "%u...", line_number);
            if (!split_line(lines.line, separator, &e))
                continue;
            for (unsigned char c : e.key)
                counts[c]++;
            // One terminator per line, so that the 0 ending each stored key gets a code as well.
            counts[0]++;
            // Counts lines, duplicates included, so it is an upper bound on the keys stored.
            d->entries++;
            if (numbers != 0 && coder == nullptr && e.info != nullptr) {
                const uint32_t n = leading_number(e.info);
                largest = n > largest ? n : largest;
            }
        }
        if (trace)
            qv_diag(QV_DIAG_PROGRESS, "%u.\n", line_number);
    }
    if (numbers != 0)
        d->number_width = bits_for(largest);
    d->key_code = make_hf_code_hf_ascii(counts);
    // 1000 lines give 1515 slots and 4000 filter bits in 250 words. There are always more slots
    // than entries, so the unbounded probe loop of the second pass is sure to meet an empty slot.
    d->slots = static_cast<uint32_t>((static_cast<double>(d->entries) + 10) * 1.5);
    d->filter_bits = 4 * d->entries;
    // The extra 4 bytes keep the request above zero when the source has no entries.
    d->filter = static_cast<uint32_t *>(qv_alloc0(4 * static_cast<uint64_t>(filter_words(d->filter_bits)) + 4));
    auto *work = static_cast<uint32_t *>(qv_alloc0(4 * static_cast<uint64_t>(d->slots)));
    d->data = init_bit_vector(100 * d->entries + 8);
    bool ok = d->key_code != nullptr && d->filter != nullptr && work != nullptr && d->data != nullptr;

    // Second pass: one entry per new key.
    uint32_t end = 1;
    if (ok && d->entries > 0) {
        rewind(file);
        Lines lines(file);
        // The table form of the key test during the build reads the working slots.
        while (ok && lines.next()) {
            if (!split_line(lines.line, separator, &e))
                continue;
            uint32_t number = 0;
            if (e.info == nullptr) {
                if (trace)
                    qv_diag(QV_DIAG_PROGRESS, "entry with no information: %s.\n", lines.line);
            } else {
                number = leading_number(e.info);
            }
            const char *key = e.key.c_str();
            const KeyHashes h = hash_key(d, key);
            const uint32_t b2 = h.filter2, b3 = h.filter3;
            // Must be read before this key's own bits are set, or it would be true for each key.
            // When it is false the key is new, and the probe passes occupied slots without
            // decoding them.
            const bool maybe_present = filter_bit(d->filter, b2) && filter_bit(d->filter, b3);
            set_filter_bit(d->filter, b2);
            set_filter_bit(d->filter, b3);
            uint32_t slot = h.slot;
            bool duplicate = false;
            while (work[slot] != 0) {
                // The comparison covers kept characters, so under thinning different keys can
                // count as duplicates here; verify_thinned deals with those whose info differs.
                if (maybe_present && match_stored_key(d, work[slot], key) != QV_NONE) {
                    duplicate = true;
                    break;
                }
                slot = slot + 1 == d->slots ? 0 : slot + 1;
            }
            if (duplicate)
                continue;
            // Has to come before store_entry, which moves end past the entry.
            work[slot] = end;
            ok = store_entry(d, &end, e, number);
        }
    }

    // Pack the working table at the width the last position needs.
    if (ok) {
        // Each stored position is below end, so this width fits them all. Infos appended later for
        // exceptions are reached through the automaton and do not affect it.
        d->slot_width = bits_for(static_cast<uint64_t>(end) + 10);
        d->slot_table = init_bit_vector(d->slots * d->slot_width + 8);
        ok = d->slot_table != nullptr;
        for (uint32_t i = 0; ok && i < d->slots; i++)
            ok = encode_ulong_binary_bv(d->slot_table, i * d->slot_width, d->slot_width, work[i]) != 0;
    }
    qv_free(work);
    // Runs after the packing because its look-ups read slot_table, and before fclose because it
    // reads the source once more.
    if (ok && thinning != 0 && d->entries > 0)
        ok = verify_thinned(d, file, separator, &end);
    fclose(file);
    if (!ok) {
        free_parts(d);
        return nullptr;
    }
    // Trimming waits until here because verify_thinned may have appended infos and moved end.
    if (!cut_size_bv(d->data, end / 8 + 10)) {
        free_parts(d);
        return nullptr;
    }
    // Both forms are kept: the automaton is what goes into a dictionary file, the table is what
    // goes into a memory image.
    if (d->exception != nullptr && (d->exception_table = at_l13_2_at_tab_l13(d->exception)) == nullptr) {
        free_parts(d);
        return nullptr;
    }
    if (trace)
        qv_diag_text(QV_DIAG_PROGRESS, "Done.\n");
    return d;
}

// Returns the key's number, 0 for a key present in a dictionary without numbers, or QV_NONE when
// absent. The id is set to 0 for a key found among the exceptions and otherwise stays QV_NONE.
uint32_t in_huf_hash_string(const char *key, uint32_t *id, const huf_hash_string *dict)
{
    if (id != nullptr)
        *id = QV_NONE;
    // Exceptions come first, since the table would answer for such a key with the info of another
    // key that thins to the same characters.
    const uint32_t exception = find_exception(dict, key);
    if (exception != QV_NONE) {
        if (id != nullptr)
            *id = 0;
        return exception - 1;
    }
    const uint32_t after = find_key(dict, key);
    if (after == QV_NONE)
        return QV_NONE;
    return dict->numbers != 0 ? decode_ulong_binary_bv(dict->data, after, dict->number_width) : 0;
}

uint32_t get_bv_pos(uint32_t *data, const char *key, const huf_hash_string *dict)
{
    uint32_t result = QV_NONE;
    const uint32_t exception = find_exception(dict, key);
    // With a coder the automaton holds the position of the info in data as it is, so nothing is
    // subtracted.
    if (exception != QV_NONE)
        result = dict->coder != nullptr ? exception : exception - 1;
    else if (dict->entries != 0 && dict->id_mode == 0)
        result = find_key(dict, key);
    if (data != nullptr)
        *data = result;
    return result;
}

// ---------------------------------------------------------------- files

int write_huf_hash_string(FILE *file, const huf_hash_string *d)
{
    qv_file_sink sink(file);
    sink.u32(HUF_HASH_STRING_TYPE);
    sink.u32(HUF_HASH_STRING_VERSION);
    sink.u32(d->entries);
    sink.u32(d->slots);
    sink.u32(d->filter_bits);
    const uint32_t words = filter_words(d->filter_bits);
    // The high half of a filter word is unused, so writing 16 bits loses nothing.
    for (uint32_t i = 0; i < words; i++)
        sink.u16(static_cast<uint16_t>(d->filter == nullptr ? 0 : d->filter[i]));
    if (!sink.ok)
        return 0;
    // An empty dictionary (unreadable source) still writes readable parts.
    bit_vector empty{0, nullptr, 0};
    if (!write_bit_vector(file, d->slot_table != nullptr ? d->slot_table : &empty))
        return 0;
    sink.u32(d->slot_width);
    sink.u32(d->id_mode);
    sink.u32(d->numbers);
    if (!sink.ok)
        return 0;
    if (d->key_code != nullptr) {
        if (!write_hf_ascii(file, d->key_code))
            return 0;
    } else {
        // The record has a key code in any case, so one made from all-zero counts is written for a
        // dictionary that has none.
        uint32_t counts[256] = {};
        hf_ascii *code = make_hf_code_hf_ascii(counts);
        const int written = code != nullptr && write_hf_ascii(file, code);
        free_hf_ascii(code);
        if (!written)
            return 0;
    }
    if (!write_bit_vector(file, d->data != nullptr ? d->data : &empty))
        return 0;
    sink.u32(d->number_width);
    sink.u32(d->checksum_width);
    sink.u32(d->thinning);
    sink.u32(d->exceptions);
    if (d->exception != nullptr && d->exceptions != 0) {
        sink.u32(kExceptionTag);
        if (!sink.ok || !write_at_l13(file, d->exception))
            return 0;
    } else {
        sink.u32(QV_NONE);
    }
    return sink.ok ? 1 : 0;
}

namespace {

// Returns null so that the reader can report, free and leave in a single return statement.
huf_hash_string *corrupt(huf_hash_string *d, const char *what)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt Huffman-hashed dictionary: %s\n", what);
    free_parts(d);
    return nullptr;
}

}  // namespace

huf_hash_string *read_huf_hash_string(FILE *file)
{
    qv_file_source head(file);
    uint32_t type = 0, version = 0;
    if (!head.u32(&type) || !head.u32(&version) || type != HUF_HASH_STRING_TYPE ||
        (version != 1 && version != 2 && version != 100)) {
        QV_RAISE(QV_ERR_ERROR, kIncorrectType);
        return nullptr;
    }
    huf_hash_string *d = init_huf_hash_string();
    if (d == nullptr)
        return nullptr;
    d->count = 1;
    if (!head.u32(&d->entries) || !head.u32(&d->slots) || !head.u32(&d->filter_bits))
        return corrupt(d, "truncated header");
    // Both values serve as moduli in hash_key.
    if (d->entries != 0 && (d->slots == 0 || d->filter_bits == 0))
        return corrupt(d, "no slots or filter for its entries");
    const uint32_t words = filter_words(d->filter_bits);
    // For 4000 filter bits, version 2 holds 250 values of 2 bytes, 500 in all; the other versions
    // hold 1000 bytes, 4 per word. The second form never exceeds 4 bytes per word, so the byte
    // loop below stays inside the array.
    const uint64_t stored = version == 2 ? 2ull * words : d->filter_bits / 4;
    if (!head.need(stored, "filter"))
        return corrupt(d, "truncated filter");
    d->filter = static_cast<uint32_t *>(qv_alloc0(4ull * words + 4));
    if (d->filter == nullptr) {
        free_parts(d);
        return nullptr;
    }
    if (version == 2) {
        for (uint32_t i = 0; i < words; i++) {
            uint16_t low = 0;
            if (!head.u16(&low))
                return corrupt(d, "truncated filter");
            d->filter[i] = low;
        }
    } else {
        // The word array as it lay in memory: little-endian words, high halves unused.
        for (uint64_t i = 0; i < stored; i++) {
            uint8_t byte = 0;
            if (!head.u8(&byte))
                return corrupt(d, "truncated filter");
            d->filter[i / 4] |= static_cast<uint32_t>(byte) << (8 * (i % 4));
        }
        for (uint32_t i = 0; i < words; i++)
            d->filter[i] &= 0xFFFFu;
    }
    d->slot_table = read_bit_vector(file);
    if (d->slot_table == nullptr) {
        free_parts(d);
        return nullptr;
    }
    qv_file_source mid(file);
    if (!mid.u32(&d->slot_width) || !mid.u32(&d->id_mode) || !mid.u32(&d->numbers))
        return corrupt(d, "truncated slot fields");
    // Fields are decoded into 32-bit values, so 32 is the widest. A width of 0 is accepted just
    // for an empty dictionary.
    if (d->slot_width > 32 || (d->slot_width == 0 && d->entries != 0))
        return corrupt(d, "slot width");
    if (d->id_mode != 0)
        return corrupt(d, "id mode has no stored tables");
    d->key_code = read_hf_ascii(file);
    if (d->key_code == nullptr) {
        free_parts(d);
        return nullptr;
    }
    d->data = read_bit_vector(file);
    if (d->data == nullptr) {
        free_parts(d);
        return nullptr;
    }
    qv_file_source tail(file);
    uint32_t marker = 0;
    if (!tail.u32(&d->number_width) || !tail.u32(&d->checksum_width) || !tail.u32(&d->thinning) ||
        !tail.u32(&d->exceptions) || !tail.u32(&marker))
        return corrupt(d, "truncated tail");
    if (d->number_width > 32 || d->checksum_width > 32)
        return corrupt(d, "number or checksum width");
    if (marker == kExceptionTag) {
        d->exception = read_at_l13(file);
        if (d->exception == nullptr) {
            free_parts(d);
            return nullptr;
        }
        d->exception->count = 1;
        // The table form is not part of the file; it is derived again here so that a dictionary
        // read from a file can be put into an image.
        d->exception_table = at_l13_2_at_tab_l13(d->exception);
        if (d->exception_table == nullptr) {
            free_parts(d);
            return nullptr;
        }
    } else if (marker != QV_NONE) {
        return corrupt(d, "exception marker");
    } else {
        // No automaton follows, so a stored count is dropped. A relocated image with a count but
        // no table would be refused.
        d->exceptions = 0;
    }
    return d;
}

// ---------------------------------------------------------------- memory images

namespace {

// Leaves out the 4 spare bytes of the allocation: 4000 filter bits take 1000 bytes in the image.
uint64_t filter_bytes(const huf_hash_string *d)
{
    return 4ull * filter_words(d->filter_bits);
}

constexpr image_nested_ops kBitVectorOps =
    nested_image_ops<bit_vector, mem_bit_vector, serialize_bit_vector, serialize_to_file_bit_vector,
                     offset_pointers_bit_vector_with_plmr>;
constexpr image_nested_ops kCodeOps = nested_image_ops<hf_ascii, mem_hf_ascii, serialize_hf_ascii,
                                                       serialize_to_file_hf_ascii, offset_pointers_hf_ascii_with_plmr>;
// Exceptions travel in this form alone; the automaton has no entry among the image fields.
constexpr image_nested_ops kTableOps =
    nested_image_ops<at_tab_l13, mem_at_tab_l13, serialize_at_tab_l13, serialize_to_file_at_tab_l13,
                     offset_pointers_at_tab_l13_with_plmr>;

// Every pointer the image holds, in image order; the copier and the relocator both walk it.
const image_field<huf_hash_string> kImageFields[] = {
    image_array<huf_hash_string>(offsetof(huf_hash_string, filter), filter_bytes),
    image_nested<huf_hash_string>(offsetof(huf_hash_string, slot_table), kBitVectorOps),
    image_nested<huf_hash_string>(offsetof(huf_hash_string, key_code), kCodeOps),
    image_nested<huf_hash_string>(offsetof(huf_hash_string, data), kBitVectorOps),
    image_nested<huf_hash_string>(offsetof(huf_hash_string, exception_table), kTableOps),
};

// Copies the plain values; the pointers are left to the walk over kImageFields. The exception
// count goes to 0 when there is no table, because relocation rejects a count without one.
void fill_record(huf_hash_string *r, const huf_hash_string *d)
{
    r->count = d->count;
    r->owner = d->owner;
    r->entries = d->entries;
    r->slots = d->slots;
    r->filter_bits = d->filter_bits;
    r->slot_width = d->slot_width;
    r->numbers = d->numbers;
    r->number_width = d->number_width;
    r->checksum_width = d->checksum_width;
    r->thinning = d->thinning;
    r->exceptions = d->exception_table != nullptr ? d->exceptions : 0;
    r->coder = d->coder;
}

const image_record_fill<huf_hash_string> kRecordFill = {fill_record};

// A header taken from a region is left to that region. Otherwise just the headers are freed, since
// the filter and the other arrays lie inside the image.
void free_relocated(huf_hash_string *d)
{
    if (d->in_region)
        return;
    free_without_array_bit_vector(d->slot_table);
    free_relocated_hf_ascii(d->key_code);
    free_without_array_bit_vector(d->data);
    if (d->exception_table != nullptr)
        rm_at_tab_l13(d->exception_table, -1);
    qv_free(d);
}

}  // namespace

uint64_t mem_huf_hash_string(const huf_hash_string *dict)
{
    return mem_image_fields(dict, kImageFields);
}

uint64_t serialize_huf_hash_string(void *dest, const huf_hash_string *dict)
{
    return serialize_image_fields(dest, dict, kImageFields, kRecordFill);
}

uint64_t serialize_to_file_huf_hash_string(FILE *file, const huf_hash_string *dict)
{
    return serialize_to_file_image_fields(file, dict, kImageFields, kRecordFill);
}

huf_hash_string *offset_pointers_huf_hash_string_with_plmr(const huf_hash_string *image, const image_extent *extent,
                                                           plmr *region)
{
    // Checked before the copy below, which would otherwise read past the end of an image that is
    // too short.
    if (!image_holds(extent, image, sizeof(huf_hash_string), 8))
        return nullptr;
    auto *d = static_cast<huf_hash_string *>(image_copy_alloc(region, 1, sizeof(huf_hash_string)));
    if (d == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(d), image, sizeof(huf_hash_string));
    // This value makes rm_huf_hash_string take the free_relocated path.
    d->owner = -1;
    // With the automaton pointer null, find_exception turns to the relocated table.
    d->exception = nullptr;
    d->in_region = region != nullptr;
    bool ok = relocate_image_fields(extent, image, d, region, kImageFields) != 0;
    // Look-ups trust the widths and find every part they read.
    if (ok && (d->slot_width > 32 || d->number_width > 32 || d->checksum_width > 32 || d->id_mode != 0 ||
               (d->entries != 0 && (d->filter == nullptr || d->slot_table == nullptr || d->key_code == nullptr ||
                                    d->data == nullptr)) ||
               (d->exceptions != 0 && d->exception_table == nullptr)))
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        free_relocated(d);
        return nullptr;
    }
    return d;
}

huf_hash_string *offset_pointers_huf_hash_string(const huf_hash_string *image, const image_extent *extent)
{
    return offset_pointers_huf_hash_string_with_plmr(image, extent, nullptr);
}

// Above one reference, a call with a different owner changes nothing. At one or none the
// dictionary is freed whatever owner is passed. Dictionaries built or read here have owner 0. The
// count is a plain integer, so callers must not release the same dictionary from several threads
// at once.
void rm_huf_hash_string(huf_hash_string *dict, int32_t owner)
{
    if (dict == nullptr)
        return;
    if (dict->owner == -1) {
        free_relocated(dict);
        return;
    }
    if (dict->count > 1) {
        if (owner == dict->owner)
            dict->count--;
        return;
    }
    free_parts(dict);
}
