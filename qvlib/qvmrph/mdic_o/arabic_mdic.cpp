// The Arabic root dictionary by levels: building from path tables, the prefix + stem +
// suffix look-up with its vowel-mark second try, the file body and the memory image.
#include "qvmrph/mdic_o/arabic_mdic.h"

#include <cstddef>
#include <iterator>
#include <cstring>
#include <type_traits>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/mdic_o/mdic_o_image_parts.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

static_assert(std::is_standard_layout_v<arabic_mdic>, "the record is copied into its image byte for byte");
// With head at offset 0, the address of the head and that of the record are the same.
static_assert(offsetof(arabic_mdic, head) == 0);

namespace {

constexpr int32_t PART_ABSENT = 0;    // presence flag of an optional automaton
constexpr int32_t PART_PRESENT = 1;
constexpr unsigned char VOWEL_LEAD = 0xD9;    // U+064B..U+0652 are 0xD9 0x8B..0x92 in UTF-8
constexpr unsigned char VOWEL_FIRST = 0x8B;
constexpr unsigned char VOWEL_LAST = 0x92;

const char kTruncated[] = "Truncated Arabic dictionary\n";

// A level's part; null past the table or for a missing table (a rebuilt header may lack one).
template <typename T> T *level_part(const dp_tab *table, uint32_t level)
{
    return table != nullptr ? static_cast<T *>(get_at_dp_tab(table, level)) : nullptr;
}

// The walk's tables for one call: a prefix walk, the stem walks from each prefix end and the
// suffix walks from each stem end run nested, so each has its own pair.
struct lookup_scratch {
    // Each table is made by its initialiser and may be null, so ok() has to be asked before the
    // first use. The destructor runs on each way out, including after a partly failed
    // construction.
    dl_tab *prefix_ends = init_dl_tab(16);
    dl_tab *prefix_infos = init_dl_tab(16);
    dl_tab *stem_ends = init_dl_tab(16);
    dl_tab *stem_infos = init_dl_tab(16);
    dl_tab *suffix_ends = init_dl_tab(16);
    dl_tab *suffix_infos = init_dl_tab(16);
    d_string *items = init_d_string(256);   // the info line cut in place

    bool ok() const
    {
        return prefix_ends != nullptr && prefix_infos != nullptr && stem_ends != nullptr && stem_infos != nullptr &&
               suffix_ends != nullptr && suffix_infos != nullptr && items != nullptr;
    }
    ~lookup_scratch()
    {
        for (dl_tab *t : {prefix_ends, prefix_infos, stem_ends, stem_infos, suffix_ends, suffix_infos})
            free_dl_tab(t);
        free_d_string(items);
    }
};

// Writes every item of line (root ':' tag, items ',' separated; a last empty item does not
// count) at indexes count onwards; the new count.
uint32_t append_items(d_strings *roots, d_strings *tags, uint32_t count, const char *line, d_string *scratch)
{
    const size_t length = strlen(line);
    // The length + 1 copies the terminator too. The cutting below writes zeros into this copy, so
    // the dictionary's own line stays unchanged for later look-ups.
    if (length == 0 || memcpy_d_string(scratch, line, length + 1) == 0)
        return count;   // no item, or the memory error raised
    char *text = get_buff_d_string(scratch);
    char *item = text;
    char *const end = text + length;
    // For "ktb:V,drs:N," this writes (ktb, V) and (drs, N); then item equals end with no comma
    // left, and the loop stops with two more pairs. An empty item in the middle, as in "a:X,,b:Y",
    // does count and gives a pair of empty strings.
    while (item <= end) {
        char *comma = static_cast<char *>(memchr(item, ',', static_cast<size_t>(end - item)));
        char *item_end = comma != nullptr ? comma : end;
        if (comma == nullptr && item == end)
            break;   // the empty item after a last ','
        *item_end = '\0';
        // Only the first ':' splits, so "a:b:c" gives root "a" and tag "b:c". An item without a
        // colon has an empty root and is all tag.
        char *colon = static_cast<char *>(memchr(item, ':', static_cast<size_t>(item_end - item)));
        const char *root = "";
        const char *tag = item;
        if (colon != nullptr) {
            *colon = '\0';
            root = item;
            tag = colon + 1;
        }
        // The count moves only after both texts are stored. If the tag fails after its root went
        // in, that root lies past the returned count and is not part of the result.
        if (set_at_d_strings(roots, count, root) == 0 || set_at_d_strings(tags, count, tag) == 0)
            return count;   // memory error raised
        count++;
        if (comma == nullptr)
            break;
        item = comma + 1;
    }
    return count;
}

// The pairs of stem match (end, info) of a level: when the stem ends the word, its items;
// otherwise its items once per suffix match that ends the word.
uint32_t pairs_of_stem(d_strings *roots, d_strings *tags, uint32_t count, const char *word, uint32_t length,
                       uint32_t end, uint32_t info, fso *suffixes, const d_strings *infos, lookup_scratch &s)
{
    // The number comes from the stem automaton and indexes this level's info strings. The two are
    // built from separate files, so it is checked before use; a bad number raises the error and
    // skips this match only.
    if (info >= get_nb_strings_d_strings(infos)) {
        QV_RAISE(QV_ERR_ERROR, "%s", ARABIC_MDIC_MISSING_INFO);
        return count;
    }
    const char *line = get_at_d_strings(nullptr, infos, info);
    // A stem that reaches the word's end needs no suffix, and the suffix automaton is not asked.
    if (end == length)
        return append_items(roots, tags, count, line, s.items);
    if (suffixes == nullptr)
        return count;
    const uint32_t n = match_fso_mdic_o(suffixes, word, end, s.suffix_ends, s.suffix_infos, length);
    // With length 6, a stem ending at 4 and suffix matches ending at 5, 6 and 6, the items are
    // appended twice. The match ending at 5 leaves a byte uncovered and is passed over.
    for (uint32_t k = 0; k < n; k++)
        if (static_cast<uint32_t>(get_at_dl_tab(s.suffix_ends, k)) == length)
            count = append_items(roots, tags, count, line, s.items);
    return count;
}

uint32_t lookup_levels(d_strings *roots, d_strings *tags, const char *word, uint32_t length, const arabic_mdic *d,
                       lookup_scratch &s)
{
    // One count runs through the levels, so each appends behind the earlier ones. Equal pairs from
    // different levels or different cuts are not merged.
    uint32_t count = 0;
    for (uint32_t level = 0; level < d->nb_levels; level++) {
        fso *stems = level_part<fso>(d->level_stems, level);
        const d_strings *infos = level_part<d_strings>(d->level_infos, level);
        // Stems and infos are required in each level, prefixes and suffixes are not. An incomplete
        // level raises its error and the look-up goes on with the next.
        if (stems == nullptr || infos == nullptr) {
            QV_RAISE(QV_ERR_ERROR, ARABIC_MDIC_INCOMPLETE_LEVEL, level);
            continue;
        }
        fso *prefixes = level_part<fso>(d->level_prefixes, level);
        fso *suffixes = level_part<fso>(d->level_suffixes, level);
        uint32_t nb_prefixes = prefixes != nullptr ? match_fso_mdic_o(prefixes, word, 0, s.prefix_ends, s.prefix_infos, length) : 0;
        // No prefix comes last: the word's own start.
        if (set_at_dl_tab(s.prefix_ends, nb_prefixes, 0) == nullptr)
            return count;
        nb_prefixes++;
        for (uint32_t p = 0; p < nb_prefixes; p++) {
            const auto start = static_cast<uint32_t>(get_at_dl_tab(s.prefix_ends, p));
            // The stem tables are refilled for each start. pairs_of_stem may run further matches
            // while they are being read because it writes only to the suffix tables.
            const uint32_t n = match_fso_mdic_o(stems, word, start, s.stem_ends, s.stem_infos, length);
            for (uint32_t k = 0; k < n; k++)
                count = pairs_of_stem(roots, tags, count, word, length, static_cast<uint32_t>(get_at_dl_tab(s.stem_ends, k)),
                                      static_cast<uint32_t>(get_at_dl_tab(s.stem_infos, k)), suffixes, infos, s);
        }
    }
    return count;
}

// ------------------------------------------------------------------ building

fso *directly_indexed(fso *f)
{
    if (f == nullptr)
        return nullptr;
    // Ownership of f passes in and the returned automaton takes its place. The original is
    // released only once the converted one exists, so the caller holds one automaton either way.
    fso *compiled = at_l13_fso_to_at_dir_13_fso(f);
    if (compiled == nullptr)
        return f;   // not a list automaton, or no memory: the walkable original stays
    rm_fsobject(f);
    return compiled;
}

// A missing table, a table shorter than the level number and an empty string all mean that the
// level has no such part. Callers therefore test a single null.
const char *path_at(const d_strings *paths, uint32_t i)
{
    if (paths == nullptr || i >= get_nb_strings_d_strings(paths))
        return nullptr;
    const char *path = get_at_d_strings(nullptr, paths, i);
    return path != nullptr && *path != '\0' ? path : nullptr;
}

// An absent part counts as stored and leaves the table untouched; level_part later reads that slot
// as null.
bool store_part(dp_tab *table, uint32_t level, void *part)
{
    return part == nullptr || call_set_at_dp_tab(table, level, part) != nullptr;
}

// Stores the level's parts; a part its table refuses (no memory) is freed here, the stored
// ones go with the record. False after such a refusal.
bool store_level(arabic_mdic *d, uint32_t level, fso *stem, fso *prefix, fso *suffix, d_strings *info)
{
    bool ok = true;
    // The flag is sticky: after one refusal the remaining parts are not offered to their tables.
    // If the prefix is refused, the stem stays with the record, while prefix, suffix and info are
    // freed below. Callers must not free any of the four afterwards, whatever the result.
    auto keep = [&](dp_tab *table, void *part) {
        ok = ok && store_part(table, level, part);
        return ok;
    };
    if (!keep(d->level_stems, stem))
        rm_fsobject(stem);
    if (!keep(d->level_prefixes, prefix))
        rm_fsobject(prefix);
    if (!keep(d->level_suffixes, suffix))
        rm_fsobject(suffix);
    if (!keep(d->level_infos, info))
        rm_d_strings(info, 0);
    d->nb_levels = level + 1;
    return ok;
}

// ------------------------------------------------------------------ files

bool read_optional_fso(FILE *file, fso **out)
{
    // A true result with *out untouched means an absent part, so the caller has to set *out to
    // null beforehand. False means that the flag or the automaton could not be read, or that the
    // flag is neither 0 nor 1.
    int32_t flag = 0;
    if (qv_try_read_int32_t(file, &flag) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return false;
    }
    if (flag == PART_ABSENT)
        return true;
    if (flag != PART_PRESENT) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt Arabic dictionary: presence flag %d\n", flag);
        return false;
    }
    *out = read_fsobject(file);
    return *out != nullptr;
}

bool write_optional_fso(FILE *file, fso *f)
{
    // An absent automaton is its flag alone, with no body; read_optional_fso expects exactly this
    // layout.
    if (f == nullptr)
        return qv_write_int32_t(file, PART_ABSENT) != 0;
    return qv_write_int32_t(file, PART_PRESENT) != 0 && write_fso_stream(file, f) != 0;
}

// ------------------------------------------------------------------ memory image

// A table of the record as its image lays it: the dp_tab header (its items at the place
// behind it), a place per level, then each non-null element's image.
template <size_t At, const image_nested_ops &Ops> struct level_table_image {
    // The table is known only by its byte offset At, which lets one template serve the four tables
    // of the record. The pointer is copied out with memcpy instead of being read through a cast.
    static const dp_tab *table(const arabic_mdic *d)
    {
        const dp_tab *t = nullptr;
        memcpy(&t, reinterpret_cast<const char *>(d) + At, sizeof t);
        return t;
    }
    static uint64_t mem(const arabic_mdic *d)
    {
        // The sum must follow emit piece by piece: header, one 8-byte place per level, then the
        // parts. With three levels the places take amem_size(24), even where some of them are
        // null.
        uint64_t size = amem_size(sizeof(dp_tab)) + amem_size(8 * uint64_t{d->nb_levels});
        for (uint32_t i = 0; i < d->nb_levels; i++)
            if (const void *part = get_at_dp_tab(table(d), i); part != nullptr)
                size += amem_size(Ops.mem(part));
        return size;
    }
    static void emit(image_sink &sink, const arabic_mdic *d)
    {
        const uint32_t n = d->nb_levels;
        dp_tab header;
        // The zero fill covers padding and the fields not set below, so no indeterminate bytes
        // reach the image.
        memset(static_cast<void *>(&header), 0, sizeof header);
        // The items pointer is computed before the header is written: it names the place right
        // behind the header, where the entries start.
        header.items = reinterpret_cast<void **>(static_cast<uintptr_t>(sink.place(sink.position() + amem_size(sizeof header))));
        header.size = n;
        sink.put_aligned(&header, sizeof header);
        // The entries are written before the parts they point to, so the parts' places are
        // predicted from their sizes. With parts of padded sizes 64 and 32 at levels 0 and 2 and
        // none at level 1, the entries are base, 0 and base + 64.
        uint64_t entry_at = sink.position() + amem_size(8 * uint64_t{n});
        for (uint32_t i = 0; i < n; i++) {
            const void *part = get_at_dp_tab(table(d), i);
            const uint64_t stored = part != nullptr ? sink.place(entry_at) : 0;
            sink.put(&stored, 8);
            if (part != nullptr)
                entry_at += amem_size(Ops.mem(part));
        }
        sink.align();
        // The parts must follow in the same order as the entries, each taking the size that
        // Ops.mem gave, or the places already written would miss them.
        for (uint32_t i = 0; i < n; i++)
            if (const void *part = get_at_dp_tab(table(d), i); part != nullptr)
                emit_nested_image(sink, Ops, part);
    }
    static int relocate(const image_extent *extent, const arabic_mdic *image, arabic_mdic *copy, plmr *pool)
    {
        const dp_tab *header = nullptr;
        if (!image_place(extent, table(image), 1, &header))
            return 0;
        // A table that is null in the image stays null in the rebuilt record. This is why
        // level_part and the release loops accept a missing table.
        if (header == nullptr)
            return 1;
        const uint32_t n = copy->nb_levels;
        // The level count is stored twice, in the record and in the table header, and the two must
        // agree. The copy must therefore have its nb_levels filled before this part runs.
        if (header->size != n)
            return image_corrupt(extent);
        const uint64_t *entries = nullptr;
        if (!image_place(extent, reinterpret_cast<const uint64_t *>(header->items), n, &entries))
            return 0;
        // A null entry array is accepted only for a dictionary of zero levels.
        if (n != 0 && entries == nullptr)
            return image_corrupt(extent);
        dp_tab *made = pool != nullptr ? init_dp_tab_with_plmr(n, pool) : init_dp_tab(n);
        if (made == nullptr)
            return 0;
        // The table is hung into the copy before its parts are rebuilt. If a later part fails,
        // release_relocated can still reach the ones already made through the record.
        memcpy(reinterpret_cast<char *>(copy) + At, &made, sizeof made);
        void **slots = get_pointer_dp_tab(made);
        for (uint32_t i = 0; i < n; i++) {
            // Zero is the mark emit leaves for a level without this part, not a place to follow.
            if (entries[i] == 0)
                continue;
            const auto *stored = reinterpret_cast<const void *>(static_cast<uintptr_t>(entries[i]));
            slots[i] = relocate_nested_image(extent, image, Ops, stored, pool);
            if (slots[i] == nullptr)
                return 0;
        }
        return 1;
    }
    static constexpr image_custom_part<arabic_mdic> part = {mem, emit, relocate};
};

using stems_image = level_table_image<offsetof(arabic_mdic, level_stems), fso_nested_image_ops>;
using prefixes_image = level_table_image<offsetof(arabic_mdic, level_prefixes), fso_nested_image_ops>;
using suffixes_image = level_table_image<offsetof(arabic_mdic, level_suffixes), fso_nested_image_ops>;
using infos_image = level_table_image<offsetof(arabic_mdic, level_infos), mdic_o_info_image_ops>;

// In field order; the copier and the relocator both walk this list.
const image_field<arabic_mdic> kFields[] = {
    image_custom<arabic_mdic>(offsetof(arabic_mdic, level_stems), stems_image::part),
    image_custom<arabic_mdic>(offsetof(arabic_mdic, level_prefixes), prefixes_image::part),
    image_custom<arabic_mdic>(offsetof(arabic_mdic, level_suffixes), suffixes_image::part),
    image_custom<arabic_mdic>(offsetof(arabic_mdic, level_infos), infos_image::part),
};

void fill_record(arabic_mdic *r, const arabic_mdic *d)
{
    r->head.type = d->head.type;
    r->nb_levels = d->nb_levels;   // the use count, owner and region belong to the live record
}
const image_record_fill<arabic_mdic> kFill = {fill_record};

// Every automaton must have an image; asked before a byte is laid, so a stream stays as it was.
bool imageable(const arabic_mdic *d)
{
    // The info tables are not asked here; the question concerns automata, whose representation may
    // have no image. mem_fsobject answers that with 0.
    for (const dp_tab *table : {d->level_stems, d->level_prefixes, d->level_suffixes})
        for (uint32_t i = 0; i < d->nb_levels; i++)
            if (fso *f = level_part<fso>(table, i); f != nullptr && mem_fsobject(f) == 0)
                return false;   // mem_fsobject raised
    return true;
}

// What a header rebuilt over an image made: its tables and relocated parts, never the image.
void release_relocated(arabic_mdic *d)
{
    plmr *pool = d->pool;
    for (dp_tab *table : {d->level_stems, d->level_prefixes, d->level_suffixes}) {
        // The bound is the table's own size, not nb_levels, so this also works on a record whose
        // rebuilding stopped half way.
        for (uint32_t i = 0; table != nullptr && i < get_size_buff_dp_tab(table); i++)
            release_relocated_fso(level_part<fso>(table, i), pool);
    }
    // Info headers are released one by one only when they came from the heap. With a region they
    // lie inside it and are left to its owner, as are the tables below. The automata above are
    // visited in both cases, because their alphabet shells live on the heap even then.
    for (uint32_t i = 0; pool == nullptr && d->level_infos != nullptr && i < get_size_buff_dp_tab(d->level_infos); i++)
        free_offset_pointers_d_strings(level_part<d_strings>(d->level_infos, i));
    if (pool == nullptr) {
        for (dp_tab *table : {d->level_stems, d->level_prefixes, d->level_suffixes, d->level_infos})
            free_dp_tab(table);
    }
}

// Joins the field list, the record filler and the check made before writing; the image functions
// at the end of the file all go through it.
const mdic_o_record_image<arabic_mdic, std::size(kFields)> kImage = {kFields, kFill, imageable};

// Turns down a rebuilt record whose type word belongs to another dictionary kind.
bool sound_relocation(const arabic_mdic *d)
{
    return d->head.type == MDIC_O_ARABIC;
}

// Gives the typed writer the untyped signature that write_image_file_mdic_o is handed.
uint64_t write_image_to(FILE *file, const void *d)
{
    return serialize_to_file_arabic_mdic(file, static_cast<const arabic_mdic *>(d));
}

}   // namespace

// constinit forces the row to be set at compile time, so code that runs during start-up cannot
// meet it half initialised.
constinit const mdic_o_kind arabic_mdic_kind =
    mdic_o_record_slots<arabic_mdic, free_arabic_mdic, fwrite_arabic_mdic, get_roots_arabic_mdic, mem_arabic_mdic,
                        serialize_arabic_mdic, init_mdic_arabic_mdic, fread_arabic_mdic,
                        offset_pointers_arabic_mdic_with_plmr>::row(MDIC_O_ARABIC, "arabic_mdic");

// ---------------------------------------------------------------------------------------
// Life cycle.

arabic_mdic *init_arabic_mdic()
{
    // The record starts zeroed, so when one of the tables below cannot be made, free_arabic_mdic
    // finds null in its place and skips it.
    auto *d = static_cast<arabic_mdic *>(qv_alloc0(sizeof(arabic_mdic)));
    if (d == nullptr)
        return nullptr;
    d->head.type = MDIC_O_ARABIC;
    // The tables start with size 0 and grow as store_level sets each level.
    d->level_stems = init_dp_tab(0);
    d->level_prefixes = init_dp_tab(0);
    d->level_suffixes = init_dp_tab(0);
    d->level_infos = init_dp_tab(0);
    if (d->level_stems == nullptr || d->level_prefixes == nullptr || d->level_suffixes == nullptr ||
        d->level_infos == nullptr) {
        free_arabic_mdic(d);
        return nullptr;
    }
    return d;
}

void free_arabic_mdic(arabic_mdic *d)
{
    // The order matters. A null record ends the call first, then one that still has users, then a
    // header rebuilt over an image, whose parts go through release_relocated. Only a record that
    // owns its parts outright reaches the loops below.
    if (d == nullptr || drop_use_mdic_o(&d->head) || free_rebuilt_header(d, release_relocated))
        return;
    for (dp_tab *table : {d->level_stems, d->level_prefixes, d->level_suffixes}) {
        for (uint32_t i = 0; table != nullptr && i < get_size_buff_dp_tab(table); i++)
            rm_fsobject(level_part<fso>(table, i));
        free_dp_tab(table);
    }
    for (uint32_t i = 0; d->level_infos != nullptr && i < get_size_buff_dp_tab(d->level_infos); i++)
        rm_d_strings(level_part<d_strings>(d->level_infos, i), 0);
    free_dp_tab(d->level_infos);
    qv_free(d);
}

arabic_mdic *build_arabic_mdic(const d_strings *stems, const d_strings *prefixes, const d_strings *suffixes,
                               const d_strings *infos, uint32_t nb_levels)
{
    arabic_mdic *d = init_arabic_mdic();
    if (d == nullptr)
        return nullptr;
    for (uint32_t level = 0; level < nb_levels; level++) {
        // A level without a stem or info path is still stored and makes no error here. The error
        // comes when the dictionary is looked up or written to a file.
        const char *stem_path = path_at(stems, level);
        const char *prefix_path = path_at(prefixes, level);
        const char *suffix_path = path_at(suffixes, level);
        const char *info_path = path_at(infos, level);
        // Stems are built with a different second argument from the affixes. The look-up reads
        // info numbers from stem matches only; for prefixes and suffixes it uses just the ends.
        fso *stem = stem_path != nullptr ? directly_indexed(build_fso_mdic_o(stem_path, 1)) : nullptr;
        fso *prefix = prefix_path != nullptr ? directly_indexed(build_fso_mdic_o(prefix_path, 0)) : nullptr;
        fso *suffix = suffix_path != nullptr ? directly_indexed(build_fso_mdic_o(suffix_path, 0)) : nullptr;
        d_strings *info = info_path != nullptr ? build_info_mdic_o(info_path) : nullptr;
        // store_level runs before the info test, so by then each part is either in the record or
        // freed. Releasing the record is then enough for both kinds of failure.
        if (!store_level(d, level, stem, prefix, suffix, info) || (info_path != nullptr && info == nullptr)) {
            free_arabic_mdic(d);
            return nullptr;
        }
    }
    return d;
}

mdic *init_mdic_arabic_mdic(arabic_mdic *d)
{
    // The null test keeps the head's address from being formed from a null record.
    return wrap_mdic_o(d != nullptr ? &d->head : nullptr, MDIC_O_ARABIC);
}

// ---------------------------------------------------------------------------------------
// Look-up.

uint32_t get_roots_arabic_mdic(d_strings *roots, d_strings *tags, const char *word, const arabic_mdic *d)
{
    if (QV_FAILED(roots != nullptr && tags != nullptr && word != nullptr && d != nullptr))
        return 0;
    lookup_scratch scratch;
    if (!scratch.ok())
        return 0;   // memory error raised
    const size_t length = strlen(word);
    // Positions in the walk are 32-bit, so a word whose length does not fit is answered with 0
    // instead of being cut short.
    if (length >= UINT32_MAX)
        return 0;
    const uint32_t found = lookup_levels(roots, tags, word, static_cast<uint32_t>(length), d, scratch);
    // Marks in the word are respected as long as they lead to a result; the stripped form is tried
    // only after the full form finds nothing.
    if (found != 0)
        return found;
    // Dropping marks can only shorten the text, so the word's own length bounds what is written.
    d_string *bare = init_d_string(length);
    if (bare == nullptr)
        return 0;
    char *out = get_buff_d_string(bare);
    size_t n = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(word);
    for (size_t i = 0; i < length; i++) {
        // Both bytes must match, because 0xD9 also leads ordinary letters. The bytes D9 83 D9 8E
        // D8 A8 become D9 83 D8 A8: 0x83 lies below the range and is kept, while D9 8E is dropped.
        // In UTF-8 a continuation byte is never 0xD9, so the scan cannot mistake the middle of a
        // character for a mark.
        if (in[i] == VOWEL_LEAD && i + 1 < length && in[i + 1] >= VOWEL_FIRST && in[i + 1] <= VOWEL_LAST) {
            i++;
            continue;
        }
        out[n++] = static_cast<char>(in[i]);
    }
    out[n] = '\0';
    // Without a mark dropped the second look-up would only repeat the first.
    const uint32_t again = n == length ? 0 : lookup_levels(roots, tags, out, static_cast<uint32_t>(n), d, scratch);
    // The buffer is freed only now because out points into it during the second look-up.
    free_d_string(bare);
    return again;
}

// ---------------------------------------------------------------------------------------
// Files.

int fwrite_arabic_mdic(const arabic_mdic *d, FILE *file)
{
    if (QV_FAILED(d != nullptr && file != nullptr))
        return 0;
    // The levels are checked before the first byte goes out, so an incomplete dictionary leaves
    // the stream as it was.
    for (uint32_t level = 0; level < d->nb_levels; level++)
        if (level_part<fso>(d->level_stems, level) == nullptr || level_part<d_strings>(d->level_infos, level) == nullptr) {
            QV_RAISE(QV_ERR_ERROR, ARABIC_MDIC_INCOMPLETE_LEVEL, level);
            return 0;
        }
    bool ok = qv_write_int32_t(file, static_cast<int32_t>(d->nb_levels)) != 0;
    // Each level is stem, flagged prefix, flagged suffix, infos. fread_arabic_mdic reads in this
    // same order, so the two must change together. The first failed write ends the loop, and what
    // was already written stays in the stream.
    for (uint32_t level = 0; ok && level < d->nb_levels; level++)
        ok = write_fso_stream(file, level_part<fso>(d->level_stems, level)) != 0 &&
             write_optional_fso(file, level_part<fso>(d->level_prefixes, level)) &&
             write_optional_fso(file, level_part<fso>(d->level_suffixes, level)) &&
             fwrite_d_strings(level_part<d_strings>(d->level_infos, level), file) != 0;
    return ok ? 1 : 0;
}

arabic_mdic *fread_arabic_mdic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t stored_levels = 0;
    if (qv_try_read_int32_t(file, &stored_levels) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    arabic_mdic *d = init_arabic_mdic();
    if (d == nullptr)
        return nullptr;
    // The count is not trusted for allocation: each level read takes bytes of the stream, so
    // a forged count ends at the stream's end.
    const auto nb_levels = static_cast<uint32_t>(stored_levels);
    for (uint32_t level = 0; level < nb_levels; level++) {
        // The stem has no presence flag, since fwrite_arabic_mdic refuses a level without one.
        fso *stem = read_fsobject(file);
        fso *prefix = nullptr, *suffix = nullptr;
        d_strings *info = nullptr;
        // The infos are read last, so a false result means that info is null and only the three
        // automata may need freeing.
        const bool read = stem != nullptr && read_optional_fso(file, &prefix) && read_optional_fso(file, &suffix) &&
                          (info = fread_d_strings(file)) != nullptr;
        if (!read) {
            // These parts are not yet in the record, so free_arabic_mdic would not reach them; it
            // releases the levels read earlier.
            rm_fsobject(stem);
            rm_fsobject(prefix);
            rm_fsobject(suffix);
            free_arabic_mdic(d);
            return nullptr;
        }
        // On failure store_level has already freed the parts it could not place. Freeing them here
        // again would release them twice.
        if (!store_level(d, level, stem, prefix, suffix, info)) {
            free_arabic_mdic(d);
            return nullptr;
        }
    }
    return d;
}

// ---------------------------------------------------------------------------------------
// Memory image.

uint64_t mem_arabic_mdic(const arabic_mdic *d)
{
    return kImage.mem(d);
}

uint64_t serialize_arabic_mdic(void *block, const arabic_mdic *d)
{
    return kImage.serialize(block, d);
}

uint64_t serialize_to_file_arabic_mdic(FILE *file, const arabic_mdic *d)
{
    return kImage.serialize_to_file(file, d);
}

int create_mmapfile_direct_arabic_mdic(const arabic_mdic *d, const char *path)
{
    return write_image_file_mdic_o(path, d, write_image_to);
}

arabic_mdic *offset_pointers_arabic_mdic_with_plmr(const arabic_mdic *image, const image_extent *extent, plmr *pool)
{
    // The image is only read: the result is a separate header whose tables come from pool, or from
    // the heap when pool is null. The two callbacks supply the type check and the release of what
    // this kind of record rebuilds.
    return kImage.relocate(image, extent, pool, sound_relocation, release_relocated);
}

arabic_mdic *offset_pointers_arabic_mdic(const arabic_mdic *image, const image_extent *extent)
{
    return offset_pointers_arabic_mdic_with_plmr(image, extent, nullptr);
}
