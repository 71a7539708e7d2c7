// k_mdic: the Korean dictionary record, its release and its four stored layouts.
#include "qvcjk/korean/k_mdic.h"

#include <cstring>

#include "qvcjk/korean/hangul.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

// Builds, stores, reloads and releases a reference-counted dictionary record: a table of automata
// indexed by label number, a pattern automaton, an optional tokenizer, two stem tables and a
// frequency table. Writing emits only the newest layout, while reading accepts the older ones and
// stops after the last section its version holds. The readers fill a zeroed record piece by piece,
// so on any failure the one release routine can free whatever has arrived. Automata are shared by
// use count: each place that keeps one adds a use, and release gives it back.
#define K_MDIC_RAISE(function, ...)                                                                                 \
    pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/korean/k_mdic", __LINE__, (function), __VA_ARGS__)

namespace {

const char kTruncated[] = "Truncated K_MDIC: the file ends inside the dictionary\n";
const char kUnknownSlot[] = "Corrupt K_MDIC: unknown slot mark (%d)\n";
// A slot count beyond this is a damaged file, not a dictionary (labels are a few hundred).
constexpr uint32_t kMaxSlots = 1u << 20;

void release_fso(fso *f)
{
    if (f != nullptr)
        rm_fsobject(f);
}

// Resets the struct after freeing, so no stale pointer or count stays behind. It also takes a
// table that was only partly read, where offsets or codes are still null.
void free_stems(k_stem_dic *s)
{
    release_fso(s->dic);
    qv_free(s->offsets);
    qv_free(s->codes);
    *s = k_stem_dic{};
}

// ---------------------------------------------------------------------------------------
// Writing.

int write_fso_slot(FILE *file, fso *f)
{
    // An empty slot still takes one word in the file, so the position of a slot keeps giving its
    // label number when the table is read back.
    if (f == nullptr)
        return qv_write_int32_t(file, K_MDIC_ABSENT);
    return qv_write_int32_t(file, K_MDIC_FSO_MARK) && write_fso_stream(file, f);
}

int write_stems(FILE *file, const k_stem_dic &s)
{
    // Without an automaton the offsets and code bytes are left out too; read_stems stops at the
    // same mark, so the two must change together.
    if (s.dic == nullptr)
        return qv_write_int32_t(file, K_MDIC_ABSENT);
    if (!qv_write_int32_t(file, K_MDIC_FSO_MARK) || !write_fso_stream(file, s.dic) ||
        !qv_write_int32_t(file, static_cast<int32_t>(s.nb_codes)))
        return 0;
    for (uint32_t i = 0; i < s.nb_codes; i++)
        if (!qv_write_int32_t(file, s.offsets[i]))
            return 0;
    // The byte count leaves out the extra zero that read_stems allocates after the codes. With no
    // bytes fwrite is skipped, since codes may then be null.
    return qv_write_int32_t(file, static_cast<int32_t>(s.nb_code_bytes)) &&
           (s.nb_code_bytes == 0 || fwrite(s.codes, 1, s.nb_code_bytes, file) == s.nb_code_bytes);
}

int write_frequencies(FILE *file, const k_mdic *d)
{
    // The count, the set and the values are stored together or not at all: if one is missing a
    // count of 0 is written, which read_frequencies takes as the end of the section.
    const bool present = d->nb_freqs > 0 && d->freq_set != nullptr && d->freqs != nullptr;
    if (!qv_write_int32_t(file, present ? static_cast<int32_t>(d->nb_freqs) : 0))
        return 0;
    if (!present)
        return 1;
    if (!write_hash_lset(file, d->freq_set))
        return 0;
    for (uint32_t i = 0; i < d->nb_freqs; i++)
        if (!qv_write_int32_t(file, get_at_dl_tab(d->freqs, i)))
            return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reading.

struct reader {
    // Borrowed: the caller that opened the stream closes it.
    FILE *file;
    // Name of the public entry point, so that errors raised deep in the helpers are reported under
    // the call the user made.
    const char *function;
};

// Raises the truncation error itself, so callers only pass the false on and need not report again.
bool read_word(const reader &r, int32_t *value)
{
    if (qv_try_read_int32_t(r.file, value))
        return true;
    K_MDIC_RAISE(r.function, kTruncated);
    return false;
}

// Keeps a failed read apart from an absent slot: absence is valid and reading goes on, failure
// ends the whole load.
enum class slot_mark { absent, present, failed };

// Versions 2 to 4 take any other mark as an absent slot; version 1 has no optional slot.
slot_mark read_slot_mark(const reader &r, int32_t present)
{
    int32_t mark = 0;
    if (!read_word(r, &mark))
        return slot_mark::failed;
    return mark == present ? slot_mark::present : slot_mark::absent;
}

// True with *place untouched means an absent slot, so the caller must have set *place to null
// beforehand. The use is added only once the automaton has been read.
bool read_fso_slot(const reader &r, fso **place)
{
    const slot_mark mark = read_slot_mark(r, K_MDIC_FSO_MARK);
    if (mark != slot_mark::present)
        return mark == slot_mark::absent;
    fso *f = read_fsobject(r.file);
    if (f == nullptr)
        return false;
    f->count++;
    *place = f;
    return true;
}

// Reads an element count and checks it against the bytes left in the file before the caller
// allocates anything. unit_bytes is the least room one element takes on disk.
bool read_count(const reader &r, uint32_t *count, uint64_t unit_bytes, const char *what)
{
    int32_t n = 0;
    if (!read_word(r, &n))
        return false;
    if (n < 0) {
        K_MDIC_RAISE(r.function, "Corrupt K_MDIC: negative count of %s (%d)\n", what, n);
        return false;
    }
    *count = static_cast<uint32_t>(n);
    // The product is taken in 64 bits: the largest count, 2147483647, at 4 bytes each gives
    // 8589934588, which would wrap in 32.
    return qv_check_remaining_bytes(r.file, unit_bytes * *count, what);
}

// Mirrors write_stems. On failure the parts already read stay in s, and rm_k_mdic frees them with
// the rest of the record.
bool read_stems(const reader &r, k_stem_dic *s)
{
    if (!read_fso_slot(r, &s->dic))
        return false;
    if (s->dic == nullptr)
        return true;
    if (!read_count(r, &s->nb_codes, 4, "K_MDIC stem code offsets"))
        return false;
    // Room for at least one offset, so an empty table still gets a real block and null can only
    // mean a failed allocation.
    s->offsets = static_cast<int32_t *>(qv_alloc0(4 * static_cast<uint64_t>(s->nb_codes > 0 ? s->nb_codes : 1)));
    if (s->offsets == nullptr)
        return false;
    for (uint32_t i = 0; i < s->nb_codes; i++)
        if (!read_word(r, &s->offsets[i]))
            return false;
    if (!read_count(r, &s->nb_code_bytes, 1, "K_MDIC stem codes"))
        return false;
    // One more byte, always 0: a damaged last code string still ends.
    s->codes = static_cast<char *>(qv_alloc0(static_cast<uint64_t>(s->nb_code_bytes) + 1));
    if (s->codes == nullptr)
        return false;
    if (s->nb_code_bytes > 0 && fread(s->codes, 1, s->nb_code_bytes, r.file) != s->nb_code_bytes) {
        K_MDIC_RAISE(r.function, kTruncated);
        return false;
    }
    // An offset equal to the byte count is accepted because it lands on the added zero: with 10
    // code bytes, offset 10 reads as an empty string and 11 is refused. The sign is tested first,
    // as the cast would turn a negative offset into a large positive one.
    for (uint32_t i = 0; i < s->nb_codes; i++)
        if (s->offsets[i] < 0 || static_cast<uint32_t>(s->offsets[i]) > s->nb_code_bytes) {
            K_MDIC_RAISE(r.function, "Corrupt K_MDIC: stem code offset %d lies outside its %u bytes\n",
                         s->offsets[i], s->nb_code_bytes);
            return false;
        }
    return true;
}

// Counterpart of write_frequencies: a count, then the set, then one value per entry. A count of 0
// has neither set nor values after it.
bool read_frequencies(const reader &r, k_mdic *d)
{
    uint32_t n = 0;
    if (!read_count(r, &n, 4, "K_MDIC frequencies"))
        return false;
    if (n == 0)
        return true;
    d->freq_set = read_hash_lset(r.file);
    if (d->freq_set == nullptr)
        return false;
    // The first check ran before the set was read; the set has used up part of those bytes, so the
    // room for the values is checked again.
    if (!qv_check_remaining_bytes(r.file, 4 * static_cast<uint64_t>(n), "K_MDIC frequencies"))
        return false;
    d->freqs = init_dl_tab(n);
    if (d->freqs == nullptr)
        return false;
    for (uint32_t i = 0; i < n; i++) {
        int32_t value = 0;
        if (!read_word(r, &value) || set_at_dl_tab(d->freqs, i, value) == nullptr)
            return false;
    }
    // Set last, so a nonzero count implies that the set and all its values are in place.
    d->nb_freqs = n;
    return true;
}

// Sections come in a fixed order, each version adding to the one before: 1 has label slots and the
// pattern, 2 adds the tokenizer, 3 the two stem tables, 4 the frequencies. The early returns
// follow that order, so a new section belongs at the end.
bool read_body(const reader &r, k_mdic *d, int32_t version)
{
    int32_t labels = 0;
    uint32_t slots = 0;
    // Each slot holds at least its 4-byte mark, hence the unit of 4 for the slot count.
    if (!read_word(r, &labels) || !read_count(r, &slots, 4, "K_MDIC label slots"))
        return false;
    if (slots > kMaxSlots) {
        K_MDIC_RAISE(r.function, "Corrupt K_MDIC: %u label slots\n", slots);
        return false;
    }
    d->nb_labels = static_cast<uint32_t>(labels);
    d->labels = static_cast<fso **>(qv_alloc0(sizeof(fso *) * (slots > 0 ? slots : 1)));
    if (d->labels == nullptr)
        return false;
    // Set before the slots are read, so that after a failure halfway rm_k_mdic walks the whole
    // array; the unread slots are null and are passed over.
    d->nb_slots = slots;
    for (uint32_t i = 0; i < slots; i++)
        if (!read_fso_slot(r, &d->labels[i]))
            return false;
    int32_t mark = 0;
    if (!read_word(r, &mark))
        return false;
    // Version 1 must have a pattern here. Later versions may lack one and still load, but
    // write_k_mdic refuses such a record.
    if (mark != K_MDIC_FSO_MARK) {
        if (version == 1) {
            K_MDIC_RAISE(r.function, "Incorrect object type (%d)\n", mark);
            return false;
        }
    } else {
        d->pattern = read_fsobject(r.file);
        if (d->pattern == nullptr)
            return false;
        d->pattern->count++;
    }
    if (version == 1)
        return true;
    const slot_mark tk = read_slot_mark(r, K_MDIC_TOKENIZER_MARK);
    if (tk == slot_mark::failed)
        return false;
    if (tk == slot_mark::present) {
        d->latin_tkzo = universal_read_tokenizer_o(r.file);
        if (d->latin_tkzo == nullptr)
            return false;
        add_count_tokenizer_o(d->latin_tkzo);
    }
    if (version == 2)
        return true;
    // The jamo tables are computed, not stored in the file, and exist only in records read from
    // version 3 on.
    if (!create_jamo_to_byte_map(&d->jamo_to_byte, &d->byte_to_jamo))
        return false;
    if (!read_stems(r, &d->adjectives) || !read_stems(r, &d->verbs))
        return false;
    return version == 3 || read_frequencies(r, d);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

k_mdic *init_k_mdic()
{
    // The use count starts at 0, so a single rm_k_mdic frees a record on which no further use was
    // counted.
    return static_cast<k_mdic *>(qv_alloc0(sizeof(k_mdic)));
}

// Places each automaton at the number its name has in the pattern's alphabet. The record adds its
// own uses, so the caller keeps those it had.
k_mdic *build_k_mdic(uint32_t n, fso *const *automata, const char *const *names, fso *pattern)
{
    if (QV_FAILED(pattern != nullptr) || QV_FAILED(n == 0 || (automata != nullptr && names != nullptr)))
        return nullptr;
    alph_o *alphabet = getAlph_fsobject(pattern, 0);
    uint32_t slots = 0;
    // All names are checked before anything is allocated, so an unknown one needs no clean-up. The
    // table reaches up to the highest number: names numbered 5 and 2 give 6 slots, four of them
    // null, while nb_labels is 2.
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t index = alphabet != nullptr && names[i] != nullptr
                                   ? inString_alph_o(alphabet, names[i], nullptr) : QV_NONE;
        if (index == QV_NONE || index >= kMaxSlots) {
            K_MDIC_RAISE("build_k_mdic", "The label dictionary label \"%s\" is not known in the pattern automaton.\n",
                         names[i] != nullptr ? names[i] : "");
            return nullptr;
        }
        if (index + 1 > slots)
            slots = index + 1;
    }
    k_mdic *d = init_k_mdic();
    if (d == nullptr)
        return nullptr;
    d->labels = static_cast<fso **>(qv_alloc0(sizeof(fso *) * (slots > 0 ? slots : 1)));
    if (d->labels == nullptr) {
        qv_free(d);
        return nullptr;
    }
    d->nb_labels = n;
    d->nb_slots = slots;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t index = inString_alph_o(alphabet, names[i], nullptr);
        fso *&place = d->labels[index];
        // A name given twice keeps its last automaton; the earlier one's use goes back.
        release_fso(place);
        place = automata[i];
        // A null automaton is allowed and leaves its slot empty.
        if (place != nullptr)
            place->count++;
    }
    d->pattern = pattern;
    pattern->count++;
    return d;
}

void rm_k_mdic(k_mdic *d)
{
    if (d == nullptr)
        return;
    // Counts 0 and 1 both mean the last user, so only from 2 up is the record kept and the count
    // lowered.
    if (d->count >= 2) {
        d->count--;
        return;
    }
    if (d->labels != nullptr)
        for (uint32_t i = 0; i < d->nb_slots; i++)
            release_fso(d->labels[i]);
    qv_free(d->labels);
    release_fso(d->pattern);
    if (d->latin_tkzo != nullptr)
        rm_tokenizer_o(d->latin_tkzo, d->latin_tkzo->owner);
    free_jamo_to_byte_map(d->jamo_to_byte, d->byte_to_jamo);
    free_stems(&d->adjectives);
    free_stems(&d->verbs);
    if (d->freq_set != nullptr)
        free_lset(d->freq_set);
    free_dl_tab(d->freqs);
    qv_free(d);
}

// Gives 1 when the pattern passes, 0 for a missing pattern, an iterator that cannot start or a
// transition that leads outside.
int assert_struct_k_mdic(k_mdic *d)
{
    if (QV_FAILED(d != nullptr) || d->pattern == nullptr)
        return 0;
    fso *f = d->pattern;
    if (f->slots.assertFSO != nullptr)
        f->slots.assertFSO(f);
    // Without this slot there is no transition to walk, so the check ends here with success.
    if (f->slots.getTransX == nullptr)
        return 1;
    fso_trans_iterator it(f);
    if (!it.ok())
        return 0;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            // An arrival number of nb_states or more is an error only when the automaton says its
            // states are numbered consecutively; otherwise large numbers are accepted.
            if (f->slots.arrStateX(f, t) >= f->nb_states && f->slots.consecutiveStates != nullptr &&
                f->slots.consecutiveStates(f)) {
                K_MDIC_RAISE("assert_struct_k_mdic", "Pattern transition of state %u leads outside the automaton\n", s);
                return 0;
            }
        }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Files.

int write_k_mdic(FILE *file, const k_mdic *d)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    // Tested before the first byte goes out, so a record without a pattern leaves the file
    // untouched. A later failure can leave a partial record behind.
    if (d->pattern == nullptr) {
        K_MDIC_RAISE("write_k_mdic", "The K_MDIC has no pattern automaton to write\n");
        return 0;
    }
    if (!qv_write_int32_t(file, K_MDIC_FILE_TYPE) || !qv_write_int32_t(file, K_MDIC_VERSION) ||
        !qv_write_int32_t(file, static_cast<int32_t>(d->nb_labels)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(d->nb_slots)))
        return 0;
    for (uint32_t i = 0; i < d->nb_slots; i++)
        if (!write_fso_slot(file, d->labels[i]))
            return 0;
    if (!write_fso_slot(file, d->pattern))
        return 0;
    // Both arms are true on failure: the absent mark could not be written, or either the tokenizer
    // mark or the tokenizer itself could not.
    if (d->latin_tkzo == nullptr ? !qv_write_int32_t(file, K_MDIC_ABSENT)
                                 : !qv_write_int32_t(file, K_MDIC_TOKENIZER_MARK) || !write_tokenizer_o(d->latin_tkzo, file))
        return 0;
    return write_stems(file, d->adjectives) && write_stems(file, d->verbs) && write_frequencies(file, d);
}

// Puts a header and the file type before the record, which begins with the type again. load_k_mdic
// takes the first pair and read_k_mdic the second type, so both copies are needed.
int save_k_mdic(FILE *file, const k_mdic *d)
{
    if (QV_FAILED(file != nullptr))
        return 0;
    return qv_write_int32_t(file, K_MDIC_DISK_HEADER) && qv_write_int32_t(file, K_MDIC_FILE_TYPE) &&
           write_k_mdic(file, d);
}

// Expects the stream at the record's own type word, past any disk header. The caller keeps the
// file open and owns the result.
k_mdic *read_k_mdic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const reader r{file, "read_k_mdic"};
    int32_t type = 0;
    int32_t version = 0;
    if (!read_word(r, &type))
        return nullptr;
    if (type != K_MDIC_FILE_TYPE) {
        K_MDIC_RAISE(r.function, "Incorrect file type (%d)\n", type);
        return nullptr;
    }
    if (!read_word(r, &version))
        return nullptr;
    if (version < 1 || version > K_MDIC_VERSION) {
        K_MDIC_RAISE(r.function, "Unknown version (%d)\n", version);
        return nullptr;
    }
    k_mdic *d = init_k_mdic();
    if (d == nullptr)
        return nullptr;
    // A record read only in part is never handed out: it is released here with everything it had
    // gathered.
    if (!read_body(r, d, version)) {
        rm_k_mdic(d);
        return nullptr;
    }
    return d;
}

k_mdic *load_k_mdic(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        K_MDIC_RAISE("load_k_mdic", "%s: cannot open file\n", path);
        return nullptr;
    }
    int32_t header = 0;
    k_mdic *d = nullptr;
    // The type is checked here so the error can name the path; read_k_mdic then checks the
    // record's own copy.
    const int32_t type = read_file_type(file, &header);
    if (type != K_MDIC_FILE_TYPE)
        K_MDIC_RAISE("load_k_mdic", "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        d = read_k_mdic(file);
    // Reached with a wrong type as well as after a failed or successful read, so the file is
    // closed in each case.
    p_fclose(file);
    return d;
}
