// The Korean dictionary by groups of chained dictionaries: the chained walk over a group's
// dictionaries with its noun records and compound stems, the info items, the file body and
// the memory image. The builder is in korean_mdic_build.cpp.
#include "qvmrph/mdic_o/korean_mdic.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/mdic_o/mdic_o_image_parts.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

static_assert(std::is_standard_layout_v<korean_mdic>, "the record is copied into its image byte for byte");
static_assert(offsetof(korean_mdic, head) == 0);

namespace {

const char kTruncated[] = "Truncated Korean dictionary\n";
constexpr uint32_t KEYS_SEEN_HINT = 100;
constexpr uint32_t SYLLABLE_BYTES = 3;   // one Hangul syllable in UTF-8
constexpr int32_t NUMBER_LIMIT = 1000000000;   // item numbers are clamped to ± this

// ------------------------------------------------------------------ info items

struct korean_item {
    const char *stem;
    uint32_t stem_length;
    const char *tag;
    uint32_t tag_length;
    int32_t number;
};

// Leading decimal digits (an optional sign first), clamped; a number is only ever a byte
// count, so a huge one just matches nowhere.
int32_t parse_number(const char *text, const char *end)
{
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+'))
        negative = *text++ == '-';
    int64_t value = 0;
    for (; text < end && *text >= '0' && *text <= '9'; text++)
        if (value < NUMBER_LIMIT)
            value = value * 10 + (*text - '0');
    if (value > NUMBER_LIMIT)
        value = NUMBER_LIMIT;
    return static_cast<int32_t>(negative ? -value : value);
}

// Calls use(item) for each item of line: stem '/' tag '/' number, items ',' separated; a
// further '/' makes the text before it the stem again. A number missing before ',' raises
// KOREAN_MDIC_MISSING_NUMBER and repeats the one before (0 first); a last item without a
// number is dropped. Scans the line once, copies nothing.
template <typename Use> void for_each_item(const char *line, Use &&use)
{
    int32_t previous = 0;
    const char *field = line;   // start of the field being read
    korean_item item = {line, 0, line, 0, 0};
    int part = 0;   // 0 stem, 1 tag, 2 number
    for (const char *c = line;; c++) {
        if (*c == '/') {
            if (part == 0) {
                item.stem_length = static_cast<uint32_t>(c - field);
                part = 1;
            } else if (part == 1) {
                item.tag_length = static_cast<uint32_t>(c - field);
                part = 2;
            } else {
                item.stem = field;
                item.stem_length = static_cast<uint32_t>(c - field);
                part = 1;
            }
            field = c + 1;
            if (part == 1)
                item.tag = field;
            continue;
        }
        if (*c != ',' && *c != '\0')
            continue;
        if (part == 0) {
            item.stem_length = static_cast<uint32_t>(c - field);
            item.tag = c;
            item.tag_length = 0;
        } else if (part == 1) {
            item.tag_length = static_cast<uint32_t>(c - field);
        }
        const bool has_number = part == 2 && c > field;
        if (*c == '\0' && !has_number)
            return;
        if (has_number) {
            item.number = parse_number(field, c);
        } else {
            QV_RAISE(QV_ERR_ERROR, "%s", KOREAN_MDIC_MISSING_NUMBER);
            item.number = previous;
        }
        previous = item.number;
        use(static_cast<const korean_item &>(item));
        if (*c == '\0')
            return;
        field = c + 1;
        item = {field, 0, field, 0, 0};
        part = 0;
    }
}

// A growable text: on the stack for the usual short keys and stems, the heap past that.
class scratch_text {
  public:
    scratch_text() = default;
    scratch_text(const scratch_text &) = delete;
    scratch_text &operator=(const scratch_text &) = delete;
    ~scratch_text()
    {
        if (data_ != local_)
            qv_free(data_);
    }
    void clear() { length_ = 0; }
    bool append(const char *bytes, size_t n)
    {
        if (length_ + n + 1 > capacity_) {
            const size_t capacity = 2 * (length_ + n + 1);
            auto *grown = static_cast<char *>(qv_alloc(capacity));
            if (grown == nullptr)
                return false;
            memcpy(grown, data_, length_);
            if (data_ != local_)
                qv_free(data_);
            data_ = grown;
            capacity_ = capacity;
        }
        memcpy(data_ + length_, bytes, n);
        length_ += n;
        data_[length_] = '\0';
        return true;
    }
    bool terminate() { return append("", 0); }   // a NUL after the text, which stays
    void truncate(size_t n)
    {
        length_ = n;
        data_[n] = '\0';
    }
    const char *data() const { return data_; }
    size_t size() const { return length_; }

  private:
    char local_[256];
    char *data_ = local_;
    size_t capacity_ = sizeof local_;
    size_t length_ = 0;
};

// Records key when new; 1 when it was new, 0 when seen, -1 without memory.
int record_key(hash_string *seen, const char *key, size_t length)
{
    const uint32_t before = nb_elt_hash_string(seen);
    if (add_if_absent_ws_hash_string_id(key, static_cast<uint32_t>(length), seen) == HASH_STRING_ADD_FAILED)
        return -1;
    return nb_elt_hash_string(seen) > before ? 1 : 0;
}

bool is_noun_tag(const korean_item &item)
{
    return item.tag_length == 1 && item.tag[0] == 'N';
}

// ------------------------------------------------------------------ the chained walk

// Five values: where the next dictionary starts, group position and line of the last match
// with a non-empty stem, the position to match now, the path's last noun record.
struct walk_frame {
    uint32_t match_start, stem_pos, stem_line, next_pos, chain;
    bool operator==(const walk_frame &) const = default;
};
// A noun met on a path: where its match starts, the noun before it on the path, its stem length.
struct noun_record {
    uint32_t start, link, length;
};

// A growable array of plain records through the library's allocator; false without memory.
template <typename T> class record_stack {
  public:
    record_stack() = default;
    record_stack(const record_stack &) = delete;
    record_stack &operator=(const record_stack &) = delete;
    ~record_stack() { qv_free(items_); }
    bool push(const T &value)
    {
        if (size_ == capacity_) {
            const uint32_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
            auto *grown = static_cast<T *>(qv_realloc(items_, uint64_t{capacity} * sizeof(T)));
            if (grown == nullptr)
                return false;
            items_ = grown;
            capacity_ = capacity;
        }
        items_[size_++] = value;
        return true;
    }
    T pop() { return items_[--size_]; }
    bool holds(const T &value) const
    {
        for (uint32_t i = 0; i < size_; i++)
            if (items_[i] == value)
                return true;
        return false;
    }
    const T &operator[](uint32_t i) const { return items_[i]; }
    uint32_t size() const { return size_; }
    void clear() { size_ = 0; }

  private:
    T *items_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

struct walk_state {
    d_strings *stems;
    d_strings *tags;
    uint32_t count;
    const char *word;
    uint32_t length;
    hash_string *seen;
    record_stack<walk_frame> frames;
    record_stack<noun_record> nouns;
    dl_tab *ends;
    dl_tab *infos;
    scratch_text compound;
    bool failed;   // memory ran out: the pairs so far stand
};

// The compound stem before the final match of frame f: the word's bytes from the start of the
// path's first noun up to the final match's start, or up to a last noun of one syllable left
// out when the final stem is empty. Empty when no noun remains.
bool compose_compound(walk_state &w, const walk_frame &f, uint32_t final_stem_length)
{
    w.compound.clear();
    uint32_t record = f.chain;
    uint32_t end = f.match_start;
    if (record >= w.nouns.size())
        return w.compound.terminate();
    if (final_stem_length == 0 && w.nouns[record].length == SYLLABLE_BYTES) {
        end = w.nouns[record].start;
        record = w.nouns[record].link;   // QV_NONE when it was the only noun: no compound
    }
    if (record >= w.nouns.size())
        return w.compound.terminate();
    // Links always name an earlier record, so the chain ends.
    while (w.nouns[record].link < record)
        record = w.nouns[record].link;
    const uint32_t start = w.nouns[record].start;
    if (start >= end || end > w.length)
        return w.compound.terminate();
    return w.compound.append(w.word + start, end - start);
}

// The items of line stem_line of the dictionary at the group's position stem_pos, behind
// prefix. No match of the path gave a stem when the position is still QV_NONE: nothing.
void report_line(walk_state &w, const korean_mdic *d, uint32_t g, uint32_t stem_pos, uint32_t stem_line,
                 const char *prefix)
{
    if (stem_pos >= d->group_sizes[g] || stem_line == QV_NONE)
        return;
    w.count = add_match_korean_mdic(w.stems, w.tags, w.count, stem_line, d->group_infos[g][stem_pos], w.seen, prefix);
}

void walk_group(walk_state &w, const korean_mdic *d, uint32_t g)
{
    const uint32_t size = d->group_sizes[g];
    if (size == 0)
        return;
    const uint32_t last = size - 1;
    w.nouns.clear();
    w.frames.clear();
    if (!w.frames.push({0, QV_NONE, QV_NONE, 0, QV_NONE})) {
        w.failed = true;
        return;
    }
    while (w.frames.size() != 0 && !w.failed) {
        const walk_frame f = w.frames.pop();
        const d_strings *infos = d->group_infos[g][f.next_pos];
        const uint32_t n = match_fso_mdic_o(d->group_fsos[g][f.next_pos], w.word, f.match_start, w.ends, w.infos, w.length);
        uint32_t stem_pos = f.stem_pos;
        uint32_t stem_line = f.stem_line;
        for (uint32_t k = 0; k < n && !w.failed; k++) {
            const auto end = static_cast<uint32_t>(get_at_dl_tab(w.ends, k));
            const auto line = static_cast<uint32_t>(get_at_dl_tab(w.infos, k));
            if (line >= get_nb_strings_d_strings(infos)) {
                QV_RAISE(QV_ERR_ERROR, "%s", KOREAN_MDIC_MISSING_INFO);
                continue;
            }
            for_each_item(get_at_d_strings(nullptr, infos, line), [&](const korean_item &item) {
                if (w.failed)
                    return;
                if (item.stem_length > 0) {
                    stem_pos = f.next_pos;
                    stem_line = line;
                }
                if (f.next_pos != last) {
                    uint32_t record = QV_NONE;
                    if (is_noun_tag(item) && item.stem_length > 0) {
                        record = w.nouns.size();
                        if (!w.nouns.push({f.match_start, f.chain, item.stem_length})) {
                            w.failed = true;
                            return;
                        }
                    }
                    // The next dictionary starts item.number bytes before the match's end,
                    // which must stay inside the word.
                    const int64_t start = int64_t{end} - item.number;
                    if (start < 0 || start > w.length)
                        return;
                    const walk_frame next = {static_cast<uint32_t>(start), stem_pos, stem_line, f.next_pos + 1, record};
                    if (!w.frames.holds(next) && !w.frames.push(next))
                        w.failed = true;
                    return;
                }
                if (end != w.length)
                    return;   // the chain does not reach the end of the word
                if (f.chain == QV_NONE || (f.chain == 0 && item.stem_length == 0)) {
                    report_line(w, d, g, stem_pos, stem_line, nullptr);
                    return;
                }
                if (item.stem_length == SYLLABLE_BYTES)
                    return;
                if (!compose_compound(w, f, item.stem_length)) {
                    w.failed = true;
                    return;
                }
                if (item.stem_length > SYLLABLE_BYTES && is_noun_tag(item)) {
                    report_line(w, d, g, stem_pos, stem_line, w.compound.data());
                    return;
                }
                if (w.compound.size() == 0)
                    return;
                const size_t compound_length = w.compound.size();
                if (!w.compound.append("/N", 2)) {
                    w.failed = true;
                    return;
                }
                const int fresh = record_key(w.seen, w.compound.data(), w.compound.size());
                if (fresh < 0) {
                    w.failed = true;
                    return;
                }
                if (fresh == 0)
                    return;
                w.compound.truncate(compound_length);
                if (set_at_d_strings(w.stems, w.count, w.compound.data()) == 0 ||
                    set_at_d_strings(w.tags, w.count, "N") == 0) {
                    w.failed = true;
                    return;
                }
                w.count++;
            });
        }
    }
}

// ------------------------------------------------------------------ files

template <typename T> bool grow_array(T **array, uint32_t *capacity, uint32_t needed)
{
    if (needed <= *capacity)
        return true;
    const uint32_t room = needed < 8 ? 8 : (needed > UINT32_MAX / 2 ? needed : 2 * needed);
    auto *grown = static_cast<T *>(qv_realloc(*array, uint64_t{room} * sizeof(T)));
    if (grown == nullptr)
        return false;
    memset(static_cast<void *>(grown + *capacity), 0, uint64_t{room - *capacity} * sizeof(T));
    *array = grown;
    *capacity = room;
    return true;
}

bool read_u32(FILE *file, uint32_t *value)
{
    int32_t word = 0;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return false;
    }
    *value = static_cast<uint32_t>(word);
    return true;
}

// Reads the dictionaries and groups into d; false after the error raised. Counts are not
// trusted for allocation: the arrays grow as entries are read, so a forged count ends at
// the stream's end.
bool read_body(FILE *file, korean_mdic *d)
{
    uint32_t nb_dics = 0;
    if (!read_u32(file, &nb_dics))
        return false;
    uint32_t fsos_capacity = 0, infos_capacity = 0;
    for (uint32_t i = 0; i < nb_dics; i++) {
        if (!grow_array(&d->dic_fsos, &fsos_capacity, i + 1) || !grow_array(&d->dic_infos, &infos_capacity, i + 1))
            return false;
        d->dic_fsos[i] = read_fsobject(file);
        if (d->dic_fsos[i] == nullptr)
            return false;
        d->nb_dics = i + 1;
        d->dic_infos[i] = fread_d_strings(file);
        if (d->dic_infos[i] == nullptr)
            return false;
    }
    uint32_t nb_groups = 0;
    if (!read_u32(file, &nb_groups))
        return false;
    uint32_t ids_capacity = 0, sizes_capacity = 0;
    for (uint32_t g = 0; g < nb_groups; g++) {
        if (!grow_array(&d->group_ids, &ids_capacity, g + 1) || !grow_array(&d->group_sizes, &sizes_capacity, g + 1))
            return false;
        d->nb_groups = g + 1;
        uint32_t size = 0;
        if (!read_u32(file, &size))
            return false;
        uint32_t numbers_capacity = 0;
        for (uint32_t p = 0; p < size; p++) {
            if (!grow_array(&d->group_ids[g], &numbers_capacity, p + 1))
                return false;
            if (!read_u32(file, &d->group_ids[g][p]))
                return false;
            d->group_sizes[g] = p + 1;
            if (d->group_ids[g][p] >= d->nb_dics) {
                QV_RAISE(QV_ERR_ERROR, "Corrupt Korean dictionary: dictionary number %u of %u\n", d->group_ids[g][p],
                         d->nb_dics);
                return false;
            }
        }
    }
    const int linked = link_groups_korean_mdic(d);
    if (linked < 0)
        QV_RAISE(QV_ERR_ERROR, "Corrupt Korean dictionary: a dictionary lacks a part\n");
    return linked == 1;
}

// ------------------------------------------------------------------ memory image

uint64_t sizes_bytes(const korean_mdic *d)
{
    return 4 * uint64_t{d->nb_groups};
}
uint64_t nb_groups_of(const korean_mdic *d)
{
    return d->nb_groups;
}
uint32_t group_size(const korean_mdic *d, uint64_t g)
{
    // A damaged image may store the sizes null; its groups then hold nothing.
    return d->group_sizes != nullptr ? d->group_sizes[g] : 0;
}
uint64_t group_ids_bytes(const korean_mdic *d, uint64_t g)
{
    return 4 * uint64_t{group_size(d, g)};
}
uint64_t nb_dics_of(const korean_mdic *d)
{
    return d->nb_dics;
}

// A group table ([group][position] -> one part of type N): a place per group, then per group
// a place per position followed by the image of every part it names. A dictionary used at
// several places is laid at each of them, so every place relocates on its own.
template <typename N, N ***korean_mdic::*Table, const image_nested_ops &Ops> struct group_table_part {
    // Bytes of group g's places and images; 0 when the group lays nothing (no place stored).
    static uint64_t group_bytes(const korean_mdic *d, uint64_t g)
    {
        N **places = (d->*Table)[g];
        const uint32_t size = group_size(d, g);
        if (places == nullptr || size == 0)
            return 0;
        uint64_t bytes = amem_size(8 * uint64_t{size});
        for (uint32_t p = 0; p < size; p++)
            if (places[p] != nullptr)
                bytes += amem_size(Ops.mem(places[p]));
        return bytes;
    }

    static uint64_t mem(const korean_mdic *d)
    {
        uint64_t bytes = amem_size(8 * uint64_t{d->nb_groups});
        for (uint32_t g = 0; g < d->nb_groups; g++)
            bytes += group_bytes(d, g);
        return bytes;
    }

    static void emit(image_sink &sink, const korean_mdic *d)
    {
        uint64_t group_at = sink.position() + amem_size(8 * uint64_t{d->nb_groups});
        for (uint32_t g = 0; g < d->nb_groups; g++) {
            const uint64_t bytes = group_bytes(d, g);
            const uint64_t stored = bytes != 0 ? sink.place(group_at) : 0;
            sink.put(&stored, 8);
            group_at += bytes;
        }
        sink.align();
        for (uint32_t g = 0; g < d->nb_groups; g++) {
            if (group_bytes(d, g) == 0)
                continue;
            N **places = (d->*Table)[g];
            const uint32_t size = group_size(d, g);
            uint64_t entry_at = sink.position() + amem_size(8 * uint64_t{size});
            for (uint32_t p = 0; p < size; p++) {
                const uint64_t stored = places[p] != nullptr ? sink.place(entry_at) : 0;
                sink.put(&stored, 8);
                if (places[p] != nullptr)
                    entry_at += amem_size(Ops.mem(places[p]));
            }
            sink.align();
            for (uint32_t p = 0; p < size; p++)
                if (places[p] != nullptr)
                    emit_nested_image(sink, Ops, places[p]);
        }
    }

    // New place arrays (region, else the heap), each part relocated; group_sizes is already
    // relocated. Null places stay null: the soundness check after relocation refuses them.
    static int relocate(const image_extent *extent, const korean_mdic *image, korean_mdic *copy, plmr *region)
    {
        const uint64_t *groups = nullptr;
        if (!image_place(extent, reinterpret_cast<const uint64_t *>(image->*Table), copy->nb_groups, &groups))
            return 0;
        if (groups == nullptr || copy->nb_groups == 0)
            return 1;
        auto *made = static_cast<N ***>(image_copy_alloc(region, copy->nb_groups, sizeof(N **)));
        if (made == nullptr)
            return 0;
        copy->*Table = made;
        for (uint32_t g = 0; g < copy->nb_groups; g++) {
            const uint32_t size = group_size(copy, g);
            const uint64_t *entries = nullptr;
            if (size == 0)
                continue;
            if (!image_place(extent, reinterpret_cast<const uint64_t *>(static_cast<uintptr_t>(groups[g])), size, &entries))
                return 0;
            if (entries == nullptr)
                continue;
            made[g] = static_cast<N **>(image_copy_alloc(region, size, sizeof(N *)));
            if (made[g] == nullptr)
                return 0;
            for (uint32_t p = 0; p < size; p++) {
                if (entries[p] == 0)
                    continue;
                const auto *stored = reinterpret_cast<const void *>(static_cast<uintptr_t>(entries[p]));
                made[g][p] = static_cast<N *>(relocate_nested_image(extent, image, Ops, stored, region));
                if (made[g][p] == nullptr)
                    return 0;
            }
        }
        return 1;
    }

    static constexpr image_custom_part<korean_mdic> part = {mem, emit, relocate};
};

using group_fsos_part = group_table_part<fso, &korean_mdic::group_fsos, fso_nested_image_ops>;
using group_infos_part = group_table_part<d_strings, &korean_mdic::group_infos, mdic_o_info_image_ops>;

// In image order; the copier and the relocator both walk this list.
const image_field<korean_mdic> kFields[] = {
    image_array<korean_mdic>(offsetof(korean_mdic, group_sizes), sizes_bytes),
    image_custom<korean_mdic>(offsetof(korean_mdic, group_fsos), group_fsos_part::part),
    image_custom<korean_mdic>(offsetof(korean_mdic, group_infos), group_infos_part::part),
    image_array_array<korean_mdic>(offsetof(korean_mdic, group_ids), nb_groups_of, group_ids_bytes),
    image_nested_array<korean_mdic>(offsetof(korean_mdic, dic_fsos), nb_dics_of, fso_nested_image_ops),
    image_nested_array<korean_mdic>(offsetof(korean_mdic, dic_infos), nb_dics_of, mdic_o_info_image_ops),
};

// A relocated header the look-ups may trust: every table its counts reach is there, every
// group place holds its parts and every group id names a dictionary.
bool sound_relocation(const korean_mdic *d)
{
    if (d->head.type != MDIC_O_KOREAN)
        return false;
    if (d->nb_groups != 0 &&
        (d->group_sizes == nullptr || d->group_fsos == nullptr || d->group_infos == nullptr || d->group_ids == nullptr))
        return false;
    if (d->nb_dics != 0 && (d->dic_fsos == nullptr || d->dic_infos == nullptr))
        return false;
    for (uint32_t i = 0; i < d->nb_dics; i++)
        if (d->dic_fsos[i] == nullptr || d->dic_infos[i] == nullptr)
            return false;
    for (uint32_t g = 0; g < d->nb_groups; g++) {
        const uint32_t size = d->group_sizes[g];
        if (size == 0)
            continue;
        if (d->group_fsos[g] == nullptr || d->group_infos[g] == nullptr || d->group_ids[g] == nullptr)
            return false;
        for (uint32_t p = 0; p < size; p++)
            if (d->group_ids[g][p] >= d->nb_dics || d->group_fsos[g][p] == nullptr || d->group_infos[g][p] == nullptr)
                return false;
    }
    return true;
}

void fill_record(korean_mdic *r, const korean_mdic *d)
{
    r->head.type = d->head.type;
    r->nb_groups = d->nb_groups;
    r->nb_dics = d->nb_dics;   // the use count, owner and region belong to the live record
}
const image_record_fill<korean_mdic> kFill = {fill_record};

bool imageable(const korean_mdic *d)
{
    for (uint32_t i = 0; i < d->nb_dics; i++)
        if (d->dic_fsos[i] == nullptr || d->dic_infos[i] == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Dictionary %u of the Korean dictionary lacks a part.\n", i);
            return false;
        } else if (mem_fsobject(d->dic_fsos[i]) == 0) {
            return false;   // mem_fsobject raised
        }
    return true;
}

void free_group_tables(korean_mdic *d)
{
    if (d->pool == nullptr) {
        for (uint32_t g = 0; d->group_fsos != nullptr && g < d->nb_groups; g++)
            qv_free(d->group_fsos[g]);
        for (uint32_t g = 0; d->group_infos != nullptr && g < d->nb_groups; g++)
            qv_free(d->group_infos[g]);
        qv_free(d->group_fsos);
        qv_free(d->group_infos);
    }
    d->group_fsos = nullptr;
    d->group_infos = nullptr;
}

// What a header rebuilt over an image made: the place arrays and the relocated parts (each
// group place has its own), never the image's own arrays.
void release_relocated(korean_mdic *d)
{
    plmr *pool = d->pool;
    // A place array is made only once its count has been checked against the image, so the
    // count is walked only over a made array (a damaged count may be huge).
    for (uint32_t g = 0; d->group_fsos != nullptr && g < d->nb_groups; g++)
        for (uint32_t p = 0; d->group_fsos[g] != nullptr && p < group_size(d, g); p++)
            release_relocated_fso(d->group_fsos[g][p], pool);
    for (uint32_t g = 0; d->group_infos != nullptr && pool == nullptr && g < d->nb_groups; g++)
        for (uint32_t p = 0; d->group_infos[g] != nullptr && p < group_size(d, g); p++)
            free_offset_pointers_d_strings(d->group_infos[g][p]);
    free_group_tables(d);
    for (uint32_t i = 0; d->dic_fsos != nullptr && i < d->nb_dics; i++)
        release_relocated_fso(d->dic_fsos[i], pool);
    for (uint32_t i = 0; d->dic_infos != nullptr && pool == nullptr && i < d->nb_dics; i++)
        free_offset_pointers_d_strings(d->dic_infos[i]);
    if (pool == nullptr) {
        qv_free(d->dic_fsos);
        qv_free(d->dic_infos);
        qv_free(d->group_ids);
    }
}

const mdic_o_record_image<korean_mdic, std::size(kFields)> kImage = {kFields, kFill, imageable};

uint64_t write_image_to(FILE *file, const void *d)
{
    return serialize_to_file_korean_mdic(file, static_cast<const korean_mdic *>(d));
}

}   // namespace

constinit const mdic_o_kind korean_mdic_kind =
    mdic_o_record_slots<korean_mdic, free_korean_mdic, fwrite_korean_mdic, get_roots_korean_mdic, mem_korean_mdic,
                        serialize_korean_mdic, init_mdic_korean_mdic, fread_korean_mdic,
                        offset_pointers_korean_mdic_with_plmr>::row(MDIC_O_KOREAN, "korean_mdic");

// ---------------------------------------------------------------------------------------
// Life cycle.

korean_mdic *init_korean_mdic()
{
    auto *d = static_cast<korean_mdic *>(qv_alloc0(sizeof(korean_mdic)));
    if (d != nullptr)
        d->head.type = MDIC_O_KOREAN;
    return d;
}

void free_korean_mdic(korean_mdic *d)
{
    if (d == nullptr || drop_use_mdic_o(&d->head) || free_rebuilt_header(d, release_relocated))
        return;
    free_group_tables(d);
    for (uint32_t g = 0; d->group_ids != nullptr && g < d->nb_groups; g++)
        qv_free(d->group_ids[g]);
    qv_free(d->group_ids);
    qv_free(d->group_sizes);
    for (uint32_t i = 0; i < d->nb_dics; i++) {
        if (d->dic_fsos != nullptr)
            rm_fsobject(d->dic_fsos[i]);
        if (d->dic_infos != nullptr)
            rm_d_strings(d->dic_infos[i], 0);
    }
    qv_free(d->dic_fsos);
    qv_free(d->dic_infos);
    qv_free(d);
}

int link_groups_korean_mdic(korean_mdic *d)
{
    if (QV_FAILED(d != nullptr))
        return 0;
    // Counts without their arrays come only from a damaged image, whose null places pass.
    if ((d->nb_groups != 0 && (d->group_sizes == nullptr || d->group_ids == nullptr)) ||
        (d->nb_dics != 0 && (d->dic_fsos == nullptr || d->dic_infos == nullptr)))
        return -1;
    for (uint32_t g = 0; g < d->nb_groups; g++) {
        if (d->group_sizes[g] != 0 && d->group_ids[g] == nullptr)
            return -1;
        for (uint32_t p = 0; p < d->group_sizes[g]; p++) {
            const uint32_t id = d->group_ids[g][p];
            if (id >= d->nb_dics || d->dic_fsos[id] == nullptr || d->dic_infos[id] == nullptr)
                return -1;
        }
    }
    free_group_tables(d);
    d->group_fsos = static_cast<fso ***>(image_copy_alloc(d->pool, d->nb_groups, sizeof(fso **)));
    d->group_infos = static_cast<d_strings ***>(image_copy_alloc(d->pool, d->nb_groups, sizeof(d_strings **)));
    if (d->nb_groups != 0 && (d->group_fsos == nullptr || d->group_infos == nullptr)) {
        free_group_tables(d);
        return 0;
    }
    for (uint32_t g = 0; g < d->nb_groups; g++) {
        const uint32_t size = d->group_sizes[g];
        d->group_fsos[g] = static_cast<fso **>(image_copy_alloc(d->pool, size, sizeof(fso *)));
        d->group_infos[g] = static_cast<d_strings **>(image_copy_alloc(d->pool, size, sizeof(d_strings *)));
        if (size != 0 && (d->group_fsos[g] == nullptr || d->group_infos[g] == nullptr)) {
            free_group_tables(d);
            return 0;
        }
        for (uint32_t p = 0; p < size; p++) {
            d->group_fsos[g][p] = d->dic_fsos[d->group_ids[g][p]];
            d->group_infos[g][p] = d->dic_infos[d->group_ids[g][p]];
        }
    }
    return 1;
}

mdic *init_mdic_korean_mdic(korean_mdic *d)
{
    return wrap_mdic_o(d != nullptr ? &d->head : nullptr, MDIC_O_KOREAN);
}

// ---------------------------------------------------------------------------------------
// Look-up.

uint32_t add_match_korean_mdic(d_strings *stems, d_strings *tags, uint32_t count, uint32_t line,
                               const d_strings *infos, hash_string *seen, const char *prefix)
{
    if (QV_FAILED(stems != nullptr && tags != nullptr && infos != nullptr && seen != nullptr))
        return count;
    if (line >= get_nb_strings_d_strings(infos)) {
        QV_RAISE(QV_ERR_ERROR, "%s", KOREAN_MDIC_MISSING_INFO);
        return count;
    }
    const size_t prefix_length = prefix != nullptr ? strlen(prefix) : 0;
    scratch_text key, stem, tag;
    bool failed = false;
    for_each_item(get_at_d_strings(nullptr, infos, line), [&](const korean_item &item) {
        if (failed)
            return;
        key.clear();
        if (!key.append(item.stem, item.stem_length) || !key.append("/", 1) || !key.append(item.tag, item.tag_length)) {
            failed = true;
            return;
        }
        // Keys leave the prefix out: a compound and its plain stem with one tag count once.
        const int fresh = record_key(seen, key.data(), key.size());
        if (fresh <= 0) {
            failed = fresh < 0;
            return;
        }
        stem.clear();
        tag.clear();
        if (!stem.append(prefix != nullptr ? prefix : "", prefix_length) || !stem.append(item.stem, item.stem_length) ||
            !tag.append(item.tag, item.tag_length) || set_at_d_strings(stems, count, stem.data()) == 0 ||
            set_at_d_strings(tags, count, tag.data()) == 0) {
            failed = true;
            return;
        }
        count++;
    });
    return count;
}

uint32_t get_roots_korean_mdic(d_strings *stems, d_strings *tags, const char *word, const korean_mdic *d)
{
    if (QV_FAILED(stems != nullptr && tags != nullptr && word != nullptr && d != nullptr))
        return 0;
    const size_t length = strlen(word);
    if (length >= QV_NONE)
        return 0;   // positions must stay below the sentinel
    walk_state w{.stems = stems,
                 .tags = tags,
                 .count = 0,
                 .word = word,
                 .length = static_cast<uint32_t>(length),
                 .seen = init_hash_string(KEYS_SEEN_HINT, 0),
                 .frames = {},
                 .nouns = {},
                 .ends = init_dl_tab(16),
                 .infos = init_dl_tab(16),
                 .compound = {},
                 .failed = false};
    if (w.seen != nullptr && w.ends != nullptr && w.infos != nullptr && d->group_fsos != nullptr)
        for (uint32_t g = 0; g < d->nb_groups && !w.failed; g++)
            walk_group(w, d, g);
    free_hash_string(w.seen);
    free_dl_tab(w.ends);
    free_dl_tab(w.infos);
    return w.count;
}

// ---------------------------------------------------------------------------------------
// Files.

int fwrite_korean_mdic(const korean_mdic *d, FILE *file)
{
    if (QV_FAILED(d != nullptr && file != nullptr))
        return 0;
    for (uint32_t i = 0; i < d->nb_dics; i++)
        if (d->dic_fsos[i] == nullptr || d->dic_infos[i] == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Dictionary %u of the Korean dictionary lacks a part.\n", i);
            return 0;
        }
    bool ok = qv_write_int32_t(file, static_cast<int32_t>(d->nb_dics)) != 0;
    for (uint32_t i = 0; ok && i < d->nb_dics; i++)
        ok = write_fso_stream(file, d->dic_fsos[i]) != 0 && fwrite_d_strings(d->dic_infos[i], file) != 0;
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(d->nb_groups)) != 0;
    for (uint32_t g = 0; ok && g < d->nb_groups; g++) {
        ok = qv_write_int32_t(file, static_cast<int32_t>(d->group_sizes[g])) != 0;
        for (uint32_t p = 0; ok && p < d->group_sizes[g]; p++)
            ok = qv_write_int32_t(file, static_cast<int32_t>(d->group_ids[g][p])) != 0;
    }
    return ok ? 1 : 0;
}

korean_mdic *fread_korean_mdic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    korean_mdic *d = init_korean_mdic();
    if (d == nullptr)
        return nullptr;
    if (!read_body(file, d)) {
        free_korean_mdic(d);
        return nullptr;
    }
    return d;
}

// ---------------------------------------------------------------------------------------
// Memory image.

uint64_t mem_korean_mdic(const korean_mdic *d)
{
    return kImage.mem(d);
}

uint64_t serialize_korean_mdic(void *block, const korean_mdic *d)
{
    return kImage.serialize(block, d);
}

uint64_t serialize_to_file_korean_mdic(FILE *file, const korean_mdic *d)
{
    return kImage.serialize_to_file(file, d);
}

int create_mmapfile_direct_korean_mdic(const korean_mdic *d, const char *path)
{
    return write_image_file_mdic_o(path, d, write_image_to);
}

korean_mdic *offset_pointers_korean_mdic_with_plmr(const korean_mdic *image, const image_extent *extent, plmr *pool)
{
    return kImage.relocate(image, extent, pool, sound_relocation, release_relocated);
}

korean_mdic *offset_pointers_korean_mdic(const korean_mdic *image, const image_extent *extent)
{
    return offset_pointers_korean_mdic_with_plmr(image, extent, nullptr);
}
