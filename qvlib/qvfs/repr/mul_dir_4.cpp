// The direct-access multi-band automaton: compilation by first-fit placement of the states'
// rows, the lookups, the file body and the memory image. Lookups check every cell against
// the table length, so a damaged file or image can give wrong answers but never a read
// outside the tables.
#include "qvfs/repr/mul_dir_4.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/body_io.h"
#include "qvfs/core/dir_placement.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

// Tables are written to the body and the image as raw blocks, and an image is then used in place
// through pointers of 1, 2 or 4 byte entries, with no byte swapping on the way. On a machine of
// the other byte order, every entry wider than one byte would read wrongly.
static_assert(std::endian::native == std::endian::little, "tables are kept as they are stored");

namespace {

// Relaxed order is enough because the flag guards no other data. The compiler loads it once per
// run, so a change in the middle of a compilation does not leave a progress line half written.
std::atomic<int> trace_compile{0};   // a trace switch: set by the caller, read by the compiler

const char body_name[] = "MUL_DIR_4 automaton";
constexpr uint32_t PRUNE_NUMBERS_ONLY = 2;   // a pruning mode that only numbers the useful states

// Bytes per entry for a table whose greatest value is known: 255 gives 1, 256 gives 2, 65536 gives
// 4. For the key band, the value passed must already cover the fill letter and the final marker,
// since the key table stores them too.
uint32_t width_of(uint64_t largest)
{
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : 4;
}

// Writes one entry at the width the table was allocated with. A value too large for that width is
// cut without notice, so the width has to come from the greatest value that will be stored.
void store_entry(void *table, uint32_t width, uint32_t cell, uint32_t value)
{
    switch (width) {
    case 1:
        static_cast<uint8_t *>(table)[cell] = static_cast<uint8_t>(value);
        break;
    case 2:
        static_cast<uint16_t *>(table)[cell] = static_cast<uint16_t>(value);
        break;
    default:
        static_cast<uint32_t *>(table)[cell] = value;
        break;
    }
}

// Alphabets are released as they were taken: a use only on those of owner 0.
void give_back_alphabets(mul_dir_4 *a)
{
    if (a->alph == nullptr)
        return;
    for (uint32_t b = 0; b < a->nb_bands; b++)
        if (a->alph[b] != nullptr && a->alph[b]->owner == 0)
            rm_alph_o(a->alph[b], 0);
}

// Also serves records that are only half built: init_mul_dir_4 starts from zeroed memory, so
// arrays not yet made are null. What an array points to is released before the array itself, and
// nb_bands must still be the count the arrays were sized with.
void free_owned(mul_dir_4 *a)
{
    give_back_alphabets(a);
    qv_free(a->alph);
    free_props(a->props);
    if (a->tables != nullptr)
        for (uint32_t b = 0; b < a->nb_bands; b++)
            qv_free(a->tables[b]);
    qv_free(a->tables);
    qv_free(a->widths);
    qv_free(a->largest);
    qv_free(a->targets);
    qv_free(a);
}

// A record rebuilt over an image: what relocation made, never the arrays of the image.
// From a region, the records stay with the region; the alphabet shells go in either case.
void free_relocated(mul_dir_4 *a, bool from_region)
{
    if (a->alph != nullptr)
        for (uint32_t b = 0; b < a->nb_bands; b++)
            rm_alph_o(a->alph[b], 0);
    if (from_region)
        return;
    qv_free(a->alph);
    rm_client_shmem_props(a->props);
    qv_free(a->tables);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

mul_dir_4 *init_mul_dir_4(uint32_t nb_bands)
{
    auto *a = static_cast<mul_dir_4 *>(qv_alloc0(sizeof(mul_dir_4)));
    if (a == nullptr)
        return nullptr;
    a->nb_bands = nb_bands;
    a->key_band = QV_NONE;
    a->props = init_props(nb_bands);
    // With no bands, the arrays still get one element, so a null result below can be taken as a
    // failed allocation and not as an empty request.
    const uint64_t n = nb_bands != 0 ? nb_bands : 1;
    a->alph = static_cast<alph_o **>(qv_alloc0(n * sizeof(alph_o *)));
    a->widths = static_cast<uint32_t *>(qv_alloc0(n * 4));
    a->largest = static_cast<uint32_t *>(qv_alloc0(n * 4));
    if (a->props == nullptr || a->alph == nullptr || a->widths == nullptr || a->largest == nullptr) {
        free_owned(a);
        return nullptr;
    }
    return a;
}

// Drops one use, or destroys the record when count is below 2. While it is shared, only a caller
// naming the record's own owner lowers the count; a call with another owner leaves everything as
// it was.
void rm_mul_dir_4(mul_dir_4 *a, int32_t owner)
{
    if (a == nullptr)
        return;
    if (a->count >= 2) {
        if (owner == a->owner)
            a->count--;
        return;
    }
    // Owner -1 is the mark offset_pointers_mul_dir_4_with_plmr puts on records built over an
    // image. Their tables point into that image and must not go through free_owned. The record
    // itself is freed here only if it came from the heap.
    if (a->owner == -1) {
        const bool from_region = a->in_region != 0;
        free_relocated(a, from_region);
        if (!from_region)
            qv_free(a);
        return;
    }
    free_owned(a);
}

// ---------------------------------------------------------------------------------------
// Lookups.

uint32_t target_mul_dir_4(const mul_dir_4 *a, uint32_t cell)
{
    if (a->targets == nullptr || cell >= a->len)
        return QV_NONE;
    return a->target_width == 2 ? static_cast<const uint16_t *>(a->targets)[cell]
                                : static_cast<const uint32_t *>(a->targets)[cell];
}

// Follows count letters from the state at base and gives the base reached, or QV_NONE at the first
// letter with no transition. An empty word gives base back unchanged. Whether the state reached is
// final is a separate question for state_type_mul_dir_4.
uint32_t walk_mul_dir_4(const mul_dir_4 *a, uint32_t base, const uint32_t *word, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t cell = cell_mul_dir_4(a, base, word[i]);
        if (cell == MUL_DIR_4_NO_CELL)
            return QV_NONE;
        base = target_mul_dir_4(a, cell);
        if (base == QV_NONE)
            return QV_NONE;
    }
    return base;
}

// A final state owns one more cell, at its base plus the final marker, whose key entry is the
// marker and whose target entry is the type. With base 40 and marker 3, cell 43 must hold key 3.
// If it holds another letter or the fill, the state is not final and the answer is 0.
int32_t state_type_mul_dir_4(const mul_dir_4 *a, uint32_t base)
{
    // Added in 64 bits, so that a base near the top of the 32-bit range cannot wrap round to a low
    // cell and pass the length test.
    const uint64_t cell = uint64_t{base} + a->final_mark;
    if (cell >= a->len || a->targets == nullptr)
        return 0;
    const uint32_t k = a->key_band;
    if (entry_mul_dir_4(a->tables[k], a->widths[k], static_cast<uint32_t>(cell)) != a->final_mark)
        return 0;
    return static_cast<int32_t>(target_mul_dir_4(a, static_cast<uint32_t>(cell)));
}

namespace {

// The byte walk with the key and target widths fixed: the tables read straight, one bound
// check per step.
template <typename Key, typename Target>
uint32_t walk_bytes(const mul_dir_4 *a, const unsigned char *p)
{
    const auto *key = static_cast<const Key *>(a->tables[a->key_band]);
    const auto *targets = static_cast<const Target *>(a->targets);
    const uint64_t len = a->len;
    const uint32_t fill = a->fill, mark = a->final_mark;
    // The first state compiled always sits at base 0: the search starts there while nothing is
    // taken. This walk depends on it, and a change to the placement must keep it.
    uint64_t base = 0;
    for (; *p != 0; p++) {
        const uint32_t letter = *p;
        const uint64_t cell = base + letter;
        // A cell belongs to this base only if its key equals the letter: with bases 3 and 4, cell
        // 7 holding key 4 is base 3's, so letter 3 from base 4 finds 4 and fails. The fill would
        // match an empty cell and the marker would match a final cell, whose type would then be
        // taken for a base; both are turned away as letters.
        if (cell >= len || key[cell] != letter || letter == fill || letter == mark)
            return QV_NONE;
        base = targets[cell];
    }
    return static_cast<uint32_t>(state_type_mul_dir_4(a, static_cast<uint32_t>(base)));
}

template <typename Key>
uint32_t walk_bytes_of_key(const mul_dir_4 *a, const unsigned char *p)
{
    return a->target_width == 2 ? walk_bytes<Key, uint16_t>(a, p) : walk_bytes<Key, uint32_t>(a, p);
}

}  // namespace

// Picks one of six copies of the walk, three key widths by two target widths, so that the width is
// not tested again at each letter. The bytes are compared with the letters of the key band.
uint32_t isin_bytes_mul_dir_4(const mul_dir_4 *a, const char *word)
{
    const auto *p = reinterpret_cast<const unsigned char *>(word);
    // With no cells there is no transition to follow: only the empty word reaches a state, and the
    // type found for it is 0.
    if (a->targets == nullptr || a->len == 0)
        return *p == 0 ? static_cast<uint32_t>(state_type_mul_dir_4(a, 0)) : QV_NONE;
    switch (a->widths[a->key_band]) {
    case 1:
        return walk_bytes_of_key<uint8_t>(a, p);
    case 2:
        return walk_bytes_of_key<uint16_t>(a, p);
    default:
        return walk_bytes_of_key<uint32_t>(a, p);
    }
}

// ---------------------------------------------------------------------------------------
// Compilation.

namespace {

// The source read once: per state its type and its transitions, letters of every band and
// the arrival state.
struct source_rows {
    uint32_t nb_bands = 0;
    std::vector<int32_t> types;
    std::vector<uint32_t> starts;    // nb_states + 1
    std::vector<uint32_t> letters;   // nb_bands per transition
    std::vector<uint32_t> targets;
};

// Reads the states of f that kept names (its number in the compiled automaton, QV_NONE for
// a state left out), with the transitions between kept states.
bool read_rows(fso *f, const std::vector<uint32_t> &kept, uint32_t nb_kept, source_rows *rows)
{
    const uint32_t n = rows->nb_bands;
    rows->types.assign(nb_kept, 0);
    rows->starts.assign(1, 0);
    if (nb_kept == 0)
        return true;
    fso_trans_iterator it(f);
    if (!it.ok())
        return false;
    std::vector<uint32_t> L(n);
    for (uint32_t s = 0; s < kept.size(); s++) {
        if (kept[s] == QV_NONE)
            continue;
        rows->types[kept[s]] = f->slots.stateType(f, s);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            const uint32_t target = f->slots.arrStateX(f, t);
            // A transition to a state left out is dropped, and the rows hold kept numbers only. If
            // states 0 and 2 of three are kept as 0 and 1, a transition 0 to 2 is recorded as 0 to
            // 1 and one to state 1 vanishes.
            if (target >= kept.size() || kept[target] == QV_NONE)
                continue;
            f->slots.labelsX(f, L.data(), t);
            rows->letters.insert(rows->letters.end(), L.begin(), L.end());
            rows->targets.push_back(kept[target]);
        }
        // Closes the row even when the state has no transitions, which gives two equal starts and
        // an empty range. Starts therefore ends with one element more than there are states.
        rows->starts.push_back(static_cast<uint32_t>(rows->targets.size()));
    }
    return true;
}

// The states compiled: all of them when the props vouch that the source is pruned and
// accessible, else its useful part, renumbered in order as a pruned copy would be (read
// from the source itself: no editable copy is made). nb_kept gets their number.
bool choose_states(fso *source, std::vector<uint32_t> *kept, uint32_t *nb_kept, bool *pruned)
{
    const uint32_t n = source->nb_states;
    const props *p = source->slots.props != nullptr ? source->slots.props(source) : nullptr;
    kept->resize(n);
    *pruned = !(p != nullptr && p->accessible == PROP_YES && p->pruned == PROP_YES) && n != 0;
    if (!*pruned) {
        for (uint32_t s = 0; s < n; s++)
            (*kept)[s] = s;
        *nb_kept = n;
        return true;
    }
    dl_tab *numbers = init_dl_tab(n);
    if (numbers == nullptr)
        return false;
    // A null destination with this mode fills numbers without building a pruned copy. A result of
    // 0 means nothing is useful: every state is then left out and the compiled automaton has no
    // states.
    const int useful = prune_fso_buff(nullptr, source, numbers, PRUNE_NUMBERS_ONLY);
    *nb_kept = 0;
    for (uint32_t s = 0; s < n; s++) {
        // The table holds signed numbers, so a negative entry becomes a very large unsigned one,
        // fails the test against n and turns into QV_NONE.
        const uint32_t number = useful != 0 ? static_cast<uint32_t>(get_at_dl_tab(numbers, s)) : QV_NONE;
        (*kept)[s] = number < n ? number : QV_NONE;
        if ((*kept)[s] != QV_NONE)
            (*nb_kept)++;
    }
    free_dl_tab(numbers);
    return true;
}

}  // namespace

void set_trace_fso_to_mul_dir_4(int flag)
{
    trace_compile.store(flag, std::memory_order_relaxed);
}

mul_dir_4 *fso_to_mul_dir_4(fso *source, uint32_t key_band)
{
    return fso_to_mul_dir_4_ext(source, key_band, nullptr);
}

namespace {

// Reads the source into rows, checks that the key band is deterministic, chooses the fill letter
// and the final marker, places each state at a base, then allocates and fills the tables. Each
// stage depends on the one before: the marker must be known before placement, and the greatest
// base before the tables can be sized.
mul_dir_4 *compile(fso *source, uint32_t key_band, dl_tab *state_map)
{
    const uint32_t n = source->slots.spaceDim != nullptr ? source->slots.spaceDim(source) : 0;
    if (n == 0 || key_band >= n) {
        QV_RAISE(QV_ERR_ERROR, "Key band %u of an automaton of %u bands\n", key_band, n);
        return nullptr;
    }
    props *source_props = source->slots.props != nullptr ? source->slots.props(source) : nullptr;
    // This writes to the source's own property record, not to a copy. It comes before cp_props
    // below, so the compiled automaton receives the value too.
    if (source_props != nullptr && source_props->deterministic == PROP_YES && n == 1 &&
        source_props->subsequential != nullptr)
        source_props->subsequential[0] = 1;

    std::vector<uint32_t> kept;
    uint32_t nb_kept = 0;
    bool pruned = false;
    if (!choose_states(source, &kept, &nb_kept, &pruned))
        return nullptr;
    source_rows rows;
    rows.nb_bands = n;
    if (!read_rows(source, kept, nb_kept, &rows))
        return nullptr;
    const uint32_t nb_states = static_cast<uint32_t>(rows.types.size());

    // Largest letters per band and the key letters in use; a key letter twice at one state
    // would need one cell twice.
    std::vector<uint64_t> largest(n, 0);
    std::vector<uint8_t> key_used;
    std::vector<uint32_t> keys;
    for (uint32_t s = 0; s < nb_states; s++) {
        keys.clear();
        for (uint32_t t = rows.starts[s]; t < rows.starts[s + 1]; t++) {
            const uint32_t *L = &rows.letters[uint64_t{t} * n];
            for (uint32_t b = 0; b < n; b++)
                largest[b] = std::max<uint64_t>(largest[b], L[b]);
            keys.push_back(L[key_band]);
        }
        std::sort(keys.begin(), keys.end());
        // Sorting puts equal key letters side by side. Only the key band counts: transitions
        // labelled (5,1) and (5,2) from one state are refused for key band 0, because both would
        // need the cell at base plus 5, but accepted for key band 1.
        for (size_t i = 1; i < keys.size(); i++)
            if (keys[i] == keys[i - 1]) {
                QV_RAISE(QV_ERR_ERROR, "The automaton is not deterministic on band %u (state %u, letter %u)\n",
                         key_band, s, keys[i]);
                return nullptr;
            }
    }
    // Two more numbers may be needed above the greatest letter, and both must fit in 32 bits. The
    // test also comes before key_used, which takes a byte for each number from 0 to that letter.
    if (largest[key_band] >= 0xFFFFFFFFu - 2) {
        QV_RAISE(QV_ERR_ERROR, "Key letter %u leaves no room for the fill letter and the final marker\n",
                 static_cast<uint32_t>(largest[key_band]));
        return nullptr;
    }
    key_used.assign(largest[key_band] + 1, 0);
    for (uint64_t t = 0; t < rows.targets.size(); t++)
        key_used[rows.letters[t * n + key_band]] = 1;

    // The fill letter and the final marker: the alphabet's first free numbers for a
    // dictionary, else the first unused key letters.
    alph_o *key_alphabet = source->slots.getAlph != nullptr ? source->slots.getAlph(source, key_band) : nullptr;
    // Neither number may be a key letter in use, since the fill marks empty cells and the marker
    // marks final ones. key_largest refers to largest[key_band], so raising it here also widens
    // the key table and lengthens the tables.
    uint64_t fill = 0, mark = 0;
    uint64_t &key_largest = largest[key_band];
    if (key_alphabet != nullptr && key_alphabet->type == ALPH_DICTIONARY &&
        nbStrings_alph_o(key_alphabet) < 0xFFFFFFFFu - 2) {
        const uint64_t strings = nbStrings_alph_o(key_alphabet);
        fill = strings;
        mark = strings + 1;
        // With 1000 strings and letters up to 999, the fill is 1000, the marker 1001, and the
        // greatest entry becomes 1001. If the letters in use stop at 400, it is still 1001, since
        // the marker has to fit as well.
        key_largest = std::max<uint64_t>(strings + 1, key_largest + 2);
    } else {
        // Gaps are preferred because they leave the tables no longer than the letters require. Key
        // letters 0, 1 and 3 leave only 2 free: the fill is 2, the marker 4, and key_largest rises
        // to 4. Letters 0 and 1 leave no gap, so the fill is 2 and the marker 3.
        std::vector<uint64_t> unused;
        for (uint64_t l = 0; l <= key_largest && unused.size() < 2; l++)
            if (!key_used[l])
                unused.push_back(l);
        if (unused.size() >= 2) {
            fill = unused[0];
            mark = unused[1];
        } else if (unused.size() == 1) {
            fill = unused[0];
            mark = key_largest + 1;
            key_largest = mark;
        } else {
            fill = key_largest + 1;
            mark = key_largest + 2;
            key_largest = mark;
        }
    }
    if (key_largest >= 0xFFFFFFFFu) {
        QV_RAISE(QV_ERR_ERROR, "Key letter %u leaves no room for the fill letter and the final marker\n",
                 static_cast<uint32_t>(key_largest));
        return nullptr;
    }

    // Placement, first fit from a search start that only moves forward.
    const bool trace = trace_compile.load(std::memory_order_relaxed) != 0;
    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "Compressing %d states: ", static_cast<int>(nb_states));
    std::vector<uint32_t> bases(nb_states, 0);
    bit_row taken_bases, taken_cells;
    uint64_t start = 0, counter = 0, largest_base = 0;
    uint32_t largest_type = 0;
    for (uint32_t s = 0; s < nb_states; s++) {
        if (trace && s % 1024 == 0)
            qv_diag(QV_DIAG_PROGRESS, "%d...", static_cast<int>(s));
        counter++;
        // The moves of start trade some empty cells for a shorter search, and do not affect
        // correctness, since each candidate is tested in full below. At state 1000 a start under
        // 300 jumps to 300; after 120 states in a row without progress it moves on by 100.
        if (s != 0 && s % 1000 == 0 && start < 300)
            start = 300;
        if (counter >= 120) {
            start += 100;
            counter = 0;
        }
        while (taken_bases.test(start) || taken_cells.test(start)) {
            start++;
            counter = 0;
        }
        const bool final = rows.types[s] != 0;
        keys.clear();
        for (uint32_t t = rows.starts[s]; t < rows.starts[s + 1]; t++)
            keys.push_back(rows.letters[uint64_t{t} * n + key_band]);
        // The marker is placed like any other letter, so that a final state's type has a cell of
        // its own that no transition can take.
        if (final)
            keys.push_back(static_cast<uint32_t>(mark));
        std::sort(keys.begin(), keys.end());
        uint64_t b = start;
        // Two conditions make a base fit: no other state has it, and all its key cells are free.
        // Distinct bases matter even when the cells do not clash, because the key entry identifies
        // the owner as cell minus letter. A state with neither transitions nor type only needs a
        // base of its own.
        for (;;) {
            // The first cell decides most candidates: jump to where it is free.
            if (!keys.empty())
                b = taken_cells.next_clear(b + keys[0]) - keys[0];
            if (taken_bases.test(b)) {
                b++;
                continue;
            }
            bool fits = true;
            for (size_t i = 1; i < keys.size() && fits; i++)
                fits = !taken_cells.test(b + keys[i]);
            if (fits)
                break;
            b++;
        }
        // Keeps the length, greatest base plus key_largest plus 1, within 32 bits, and thus every
        // cell number as well. Nothing but the work tables has been allocated at this point, so a
        // plain return is enough.
        if (b + key_largest >= 0xFFFFFFFFu) {
            QV_RAISE(QV_ERR_ERROR, "Key letter %u leaves no room for the fill letter and the final marker\n",
                     static_cast<uint32_t>(key_largest));
            return nullptr;
        }
        taken_bases.set(b);
        for (uint32_t key : keys)
            taken_cells.set(b + key);
        bases[s] = static_cast<uint32_t>(b);
        // Both maxima decide the target width, because the target table holds bases in transition
        // cells and types in marker cells.
        largest_base = std::max(largest_base, b);
        if (final)
            largest_type = std::max(largest_type, static_cast<uint32_t>(rows.types[s]));
    }
    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "%d.\n", static_cast<int>(nb_states));

    mul_dir_4 *a = init_mul_dir_4(n);
    if (a == nullptr)
        return nullptr;
    a->key_band = key_band;
    a->fill = static_cast<uint32_t>(fill);
    a->final_mark = static_cast<uint32_t>(mark);
    // Copied only when the band counts agree; otherwise the fresh record from init_props stays.
    // The two pruning properties are set after the copy, which would overwrite them.
    if (source_props != nullptr && source_props->dim == n)
        cp_props(a->props, source_props);
    if (pruned) {
        a->props->pruned = PROP_YES;
        a->props->accessible = PROP_YES;
    }
    for (uint32_t b = 0; b < n; b++) {
        alph_o *alphabet = source->slots.getAlph != nullptr ? source->slots.getAlph(source, b) : nullptr;
        // A use is taken on exactly the alphabets that give_back_alphabets will release, those of
        // owner 0. The two conditions must stay the same, or uses would leak or be returned twice.
        if (alphabet != nullptr && alphabet->owner == 0)
            add_count_alph_o(alphabet);
        a->alph[b] = alphabet;
        a->largest[b] = static_cast<uint32_t>(largest[b]);
        a->widths[b] = width_of(largest[b]);
    }
    // Leaves room for the greatest letter at the greatest base: with largest base 200 and
    // key_largest 99, there are 300 cells, numbered 0 to 299. The final marker of every state is
    // covered too, since key_largest is never below it.
    const uint64_t len = largest_base + key_largest + 1;
    a->len = static_cast<uint32_t>(len);
    // 16 bits are enough only if both the greatest base and the greatest type are below 65536. A
    // negative type counts as a very large unsigned value and so forces 4 bytes, which lets it
    // come back unchanged from state_type_mul_dir_4.
    a->target_width = largest_base >= 65536 || largest_type >= 65536 ? 4 : 2;
    a->tables = static_cast<void **>(qv_alloc0(uint64_t{n} * sizeof(void *)));
    a->targets = qv_alloc0(len * a->target_width);
    bool ok = a->tables != nullptr && a->targets != nullptr;
    for (uint32_t b = 0; b < n && ok; b++)
        ok = (a->tables[b] = qv_alloc0(len * a->widths[b])) != nullptr;
    if (!ok) {
        rm_mul_dir_4(a, 0);
        return nullptr;
    }
    void *key_table = a->tables[key_band];
    const uint32_t key_width = a->widths[key_band];
    // Zeroed memory would not do for the key table, because 0 may be a real letter and an empty
    // cell would then match it. The other bands stay 0 in empty cells; the key entry decides
    // whether a cell is in use.
    for (uint32_t cell = 0; cell < len; cell++)
        store_entry(key_table, key_width, cell, a->fill);
    for (uint32_t s = 0; s < nb_states; s++) {
        const uint32_t base = bases[s];
        if (rows.types[s] != 0) {
            store_entry(key_table, key_width, base + a->final_mark, a->final_mark);
            store_entry(a->targets, a->target_width, base + a->final_mark, static_cast<uint32_t>(rows.types[s]));
        }
        for (uint32_t t = rows.starts[s]; t < rows.starts[s + 1]; t++) {
            const uint32_t *L = &rows.letters[uint64_t{t} * n];
            const uint32_t cell = base + L[key_band];
            for (uint32_t b = 0; b < n; b++)
                store_entry(a->tables[b], a->widths[b], cell, L[b]);
            // Targets are stored as bases, not state numbers, so a lookup adds the next letter
            // directly without going through a table of states.
            const uint32_t target = rows.targets[t] < nb_states ? bases[rows.targets[t]] : QV_NONE;
            store_entry(a->targets, a->target_width, cell, target);
        }
    }
    a->nb_states = nb_states;
    a->nb_trans = pruned ? static_cast<uint32_t>(rows.targets.size()) : source->nb_transitions;

    // The map is indexed by the source's state numbers and gets the base of each, or -1 for a
    // state left out. Entries beyond the map's size are not written, so a short map receives only
    // the first states.
    if (state_map != nullptr)
        for (uint32_t s = 0; s < source->nb_states && s < state_map->size; s++)
            set_at_dl_tab(state_map, s, kept[s] != QV_NONE ? static_cast<int32_t>(bases[kept[s]]) : -1);
    return a;
}

}  // namespace

mul_dir_4 *fso_to_mul_dir_4_ext(fso *source, uint32_t key_band, dl_tab *state_map)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    // Letters as large as the alphabet allows make the work tables as large: refused, not fatal.
    try {
        return compile(source, key_band, state_map);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Not enough memory to compile an automaton of %u states\n", source->nb_states);
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// File body.

int write_mul_dir_4(FILE *file, mul_dir_4 *a)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    const uint32_t n = a->nb_bands;
    qv_file_sink out(file);
    out.i32(MUL_DIR_4_TYPE);
    out.i32(MUL_DIR_4_VERSION);
    out.u32(n);
    out.u32(a->key_band);
    for (uint32_t b = 0; b < n && out.ok; b++) {
        if (a->alph[b] == nullptr) {
            out.u32(QV_NONE);
            continue;
        }
        out.i32(ALPH_O_MARKER);
        if (out.ok && write_alph_o(file, a->alph[b]) == 0)
            return 0;
    }
    out.words(a->largest, n);
    if (!out.ok || write_props(file, a->props) == 0)
        return 0;
    out.u32(a->nb_states);
    out.u32(a->nb_trans);
    out.u32(a->fill);
    out.u32(a->final_mark);
    out.u32(a->len);
    out.words(a->widths, n);
    for (uint32_t b = 0; b < n && out.ok; b++)
        if (a->tables != nullptr && a->tables[b] != nullptr)
            out.bytes(a->tables[b], uint64_t{a->len} * a->widths[b]);
    const bool targets = a->targets != nullptr && (a->target_width == 2 || a->target_width == 4);
    // A width of 0 tells the reader that no target table follows.
    out.u32(targets ? a->target_width : 0);
    if (targets)
        out.bytes(a->targets, uint64_t{a->len} * a->target_width);
    return out.ok ? 1 : 0;
}

namespace {

// Frees what has been read so far and gives the null to return. The null record of the early
// checks is accepted too, since rm_mul_dir_4 returns at once on it.
mul_dir_4 *refuse(mul_dir_4 *a)
{
    rm_mul_dir_4(a, 0);
    return nullptr;
}

template <typename... Args> mul_dir_4 *refuse_corrupt(mul_dir_4 *a, const char *format, Args... args)
{
    raise_corrupt_body(body_name, format, args...);
    return refuse(a);
}

}  // namespace

namespace {

// Walkers size their tables by the states they reach, so every arrival must be a base of
// the tables: the target of each cell that holds a transition (a key letter other than the
// fill and the marker, of a base at or above 0) lies below len, and so does the state count.
bool arrivals_within(const mul_dir_4 *a)
{
    if (a->nb_states > a->len)
        return false;
    if (a->targets == nullptr)
        return true;
    const uint32_t k = a->key_band;
    for (uint32_t cell = 0; cell < a->len; cell++) {
        const uint32_t letter = entry_mul_dir_4(a->tables[k], a->widths[k], cell);
        // Letter 5 in cell 12 belongs to base 7, while letter 20 there would need a negative base,
        // so no walk reaches it and its target is not checked. Marker cells are skipped because
        // they hold a type, which may well exceed len.
        if (letter != a->fill && letter != a->final_mark && letter <= cell && target_mul_dir_4(a, cell) >= a->len)
            return false;
    }
    return true;
}

}  // namespace

mul_dir_4 *read_mul_dir_4(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    uint32_t n = 0, key_band = 0;
    {
        qv_file_source in(file);
        int32_t type = 0, version = 0;
        if (!in.need(16, body_name) || !in.i32(&type) || !in.i32(&version))
            return nullptr;
        if (version != MUL_DIR_4_VERSION) {
            QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
            return nullptr;
        }
        in.u32(&n);
        in.u32(&key_band);
        // The band count sizes everything that follows, so it is bounded before the first
        // allocation, and the key band is checked before it is used as an index.
        if (n == 0 || n > MUL_DIR_4_MAX_BANDS)
            return refuse_corrupt(nullptr, "%u bands", n);
        if (key_band >= n)
            return refuse_corrupt(nullptr, "key band %u of %u bands", key_band, n);
        // Each band still has at least 8 bytes to come: a 4-byte alphabet marker and its 4-byte
        // greatest letter.
        if (!in.need(8ULL * n, body_name))
            return nullptr;
    }
    mul_dir_4 *a = init_mul_dir_4(n);
    if (a == nullptr)
        return nullptr;
    a->key_band = key_band;
    for (uint32_t b = 0; b < n; b++) {
        qv_file_source in(file);
        int32_t marker = 0;
        if (!in.need(4, body_name) || !in.i32(&marker))
            return refuse(a);
        if (static_cast<uint32_t>(marker) == QV_NONE)
            continue;
        if (marker != ALPH_O_MARKER)
            return refuse_corrupt(a, "alphabet marker %d of band %u", marker, b);
        alph_o *alphabet = read_alph_o(file);
        if (alphabet == nullptr)
            return refuse(a);
        add_count_alph_o(alphabet);
        a->alph[b] = alphabet;
    }
    {
        qv_file_source in(file);
        if (!in.need(4ULL * n, body_name))
            return refuse(a);
        for (uint32_t b = 0; b < n; b++)
            in.u32(&a->largest[b]);
    }
    props *p = read_props(file);
    if (p == nullptr)
        return refuse(a);
    // The record from the file replaces the one made by init_mul_dir_4. It is attached before its
    // band count is checked, so that a refusal releases it with the rest.
    free_props(a->props);
    a->props = p;
    if (p->dim != n)
        return refuse_corrupt(a, "property record of %u bands in an automaton of %u", p->dim, n);

    qv_file_source in(file);
    if (!in.need(20 + 4ULL * n, body_name))
        return refuse(a);
    in.u32(&a->nb_states);
    in.u32(&a->nb_trans);
    in.u32(&a->fill);
    in.u32(&a->final_mark);
    in.u32(&a->len);
    for (uint32_t b = 0; b < n; b++) {
        in.u32(&a->widths[b]);
        // Checked while the widths are read, because they multiply len into the table sizes below
        // and choose the entry type in every lookup.
        if (a->widths[b] != 1 && a->widths[b] != 2 && a->widths[b] != 4)
            return refuse_corrupt(a, "band %u of width %u", b, a->widths[b]);
    }
    a->tables = static_cast<void **>(qv_alloc0(uint64_t{n} * sizeof(void *)));
    if (a->tables == nullptr)
        return refuse(a);
    for (uint32_t b = 0; b < n; b++) {
        const uint64_t bytes = uint64_t{a->len} * a->widths[b];
        // The 4 bytes more stand for the word that must still follow the tables, the target width.
        // The size is computed in 64 bits, since len times 4 can exceed 32.
        if (!in.need(bytes + 4, body_name))
            return refuse(a);
        a->tables[b] = qv_read_block(in, bytes);
        if (bytes != 0 && a->tables[b] == nullptr)
            return refuse(a);
    }
    uint32_t target_width = 0;
    if (!in.u32(&target_width)) {
        in.need(4, body_name);
        return refuse(a);
    }
    // Another width: no target table, and arrivals answer QV_NONE.
    if (target_width == 2 || target_width == 4) {
        const uint64_t bytes = uint64_t{a->len} * target_width;
        if (!in.need(bytes, body_name))
            return refuse(a);
        a->targets = qv_read_block(in, bytes);
        if (bytes != 0 && a->targets == nullptr)
            return refuse(a);
        a->target_width = target_width;
    }
    // Runs last because it needs the key table, its width, the two special letters and the target
    // table together.
    if (!arrivals_within(a))
        return refuse_corrupt(a, "%u states or an arrival beyond the %u cells", a->nb_states, a->len);
    return a;
}

// ---------------------------------------------------------------------------------------
// Memory image: the record, then its parts in the order of the field list, each at the next
// multiple of 8. The record is written from a zeroed copy: only the scalars are kept.

namespace {

uint64_t alph_mem(const alph_o *a)
{
    return mem_alph_o(const_cast<alph_o *>(a));
}
uint64_t alph_serialize(void *buffer, const alph_o *a)
{
    return serialize_alph_o(buffer, const_cast<alph_o *>(a));
}
uint64_t alph_serialize_to_file(FILE *file, const alph_o *a)
{
    return serialize_to_file_alph_o(file, const_cast<alph_o *>(a));
}

alph_o *alph_relocate(const alph_o *image, const image_extent *extent, plmr *region)
{
    return relocate_nested_alph_o(image, extent, region);
}

uint64_t band_count(const mul_dir_4 *a)
{
    return a->nb_bands;
}
uint64_t band_words(const mul_dir_4 *a)
{
    return uint64_t{a->nb_bands} * 4;
}
uint64_t target_bytes(const mul_dir_4 *a)
{
    return a->target_width == 2 || a->target_width == 4 ? uint64_t{a->len} * a->target_width : 0;
}

uint64_t table_bytes(const mul_dir_4 *a, uint32_t b)
{
    return a->tables[b] != nullptr ? uint64_t{a->len} * a->widths[b] : 0;
}

uint64_t tables_mem(const mul_dir_4 *a)
{
    return mem_helper_trans_lets_mul_dir_4(a);
}

// Writes an array of n 8-byte places, then the tables they point to. With two bands, 100 cells and
// widths 1 and 2, the places take 16 bytes, the first table starts at 16 and the second at 120,
// after 100 is rounded up to 104, and the part ends at 320. An empty table gets place 0 and no
// bytes.
void tables_emit(image_sink &sink, const mul_dir_4 *a)
{
    const uint64_t n = a->nb_bands;
    // The places are written before the tables exist, so their positions are worked out ahead. The
    // steps of at must match what put_aligned uses below, and also the sum in
    // mem_helper_trans_lets_mul_dir_4.
    uint64_t at = sink.position() + amem_size(8 * n);
    for (uint32_t b = 0; b < n; b++) {
        const uint64_t bytes = table_bytes(a, b);
        const uint64_t stored = bytes != 0 ? sink.place(at) : 0;
        sink.put(&stored, 8);
        at += amem_size(bytes);
    }
    sink.align();
    for (uint32_t b = 0; b < n; b++)
        if (const uint64_t bytes = table_bytes(a, b); bytes != 0)
            sink.put_aligned(a->tables[b], bytes);
}

int tables_relocate(const image_extent *extent, const mul_dir_4 *image, mul_dir_4 *copy, plmr *region)
{
    return offset_pointers_helper_trans_lets_mul_dir_4(extent, image, copy, region);
}

const image_custom_part<mul_dir_4> kTablesPart = {tables_mem, tables_emit, tables_relocate};

// The order here is the layout of the image. The tables come before the widths, which is why
// relocating the tables has to look up the widths in the image by itself.
const image_field<mul_dir_4> kImageFields[] = {
    image_nested_array<mul_dir_4>(offsetof(mul_dir_4, alph), band_count,
                                  nested_image_ops<alph_o, alph_mem, alph_serialize, alph_serialize_to_file,
                                                   alph_relocate>),
    image_props_field<mul_dir_4>(offsetof(mul_dir_4, props)),
    image_custom<mul_dir_4>(offsetof(mul_dir_4, tables), kTablesPart),
    image_array<mul_dir_4>(offsetof(mul_dir_4, widths), band_words),
    image_array<mul_dir_4>(offsetof(mul_dir_4, largest), band_words),
    image_array<mul_dir_4>(offsetof(mul_dir_4, targets), target_bytes),
};

// A scalar added to the record must be added here too, or the image will hold it as 0. The
// pointers are left to the field list, and in_region is set when the image is relocated.
void fill_record(mul_dir_4 *record, const mul_dir_4 *a)
{
    record->count = a->count;
    record->owner = a->owner;
    record->nb_bands = a->nb_bands;
    record->nb_states = a->nb_states;
    record->nb_trans = a->nb_trans;
    record->key_band = a->key_band;
    record->fill = a->fill;
    record->final_mark = a->final_mark;
    record->target_width = a->target_width;
    record->len = a->len;
}

// Alphabets without an image would leave holes the sizes do not count: refused first.
bool alphabets_have_images(const mul_dir_4 *a)
{
    if (a->alph != nullptr)
        for (uint32_t b = 0; b < a->nb_bands; b++)
            if (a->alph[b] != nullptr && mem_alph_o(a->alph[b]) == 0)
                return false;
    return true;
}

}  // namespace

// Must give exactly the bytes that tables_emit writes: the array of places, then each table, each
// rounded up separately. Rounding only the total would give a smaller number.
uint64_t mem_helper_trans_lets_mul_dir_4(const mul_dir_4 *a)
{
    uint64_t size = amem_size(8ULL * a->nb_bands);
    for (uint32_t b = 0; b < a->nb_bands; b++)
        size += amem_size(table_bytes(a, b));
    return size;
}

uint64_t serialize_helper_trans_lets_mul_dir_4(void *buffer, const mul_dir_4 *a)
{
    image_sink sink(buffer);
    tables_emit(sink, a);
    return sink.position();
}

uint64_t serialize_to_file_helper_trans_lets_mul_dir_4(FILE *file, const mul_dir_4 *a)
{
    // The sink starts at the file's current position, so the places stored are counted from there
    // on. If the position cannot be told, nothing is written and the result is 0.
    const long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    tables_emit(sink, a);
    return sink.ok() ? sink.position() : 0;
}

int offset_pointers_helper_trans_lets_mul_dir_4(const image_extent *extent, const mul_dir_4 *image, mul_dir_4 *copy,
                                                plmr *pool)
{
    // The widths say each table's bytes; the record's copy has not relocated them yet.
    const uint32_t *widths = nullptr;
    const uint64_t *places = nullptr;
    if (!image_place(extent, image->widths, copy->nb_bands, &widths) ||
        !image_place(extent, reinterpret_cast<const uint64_t *>(image->tables), copy->nb_bands, &places))
        return 0;
    if (places == nullptr || widths == nullptr)
        return image_corrupt(extent);
    auto *tables = static_cast<void **>(image_copy_alloc(pool, copy->nb_bands, sizeof(void *)));
    if (tables == nullptr)
        return 0;
    // Attached before the places are checked, so that when a later band fails, the caller's
    // cleanup finds the array through the copy.
    copy->tables = tables;
    for (uint32_t b = 0; b < copy->nb_bands; b++) {
        if (widths[b] != 1 && widths[b] != 2 && widths[b] != 4)
            return image_corrupt(extent);
        const void *at = nullptr;
        const auto *stored = reinterpret_cast<const void *>(static_cast<uintptr_t>(places[b]));
        // Makes sure the whole table, len times its width, lies in the image at a multiple of 8.
        // The table is not copied: tables[b] points into the image, which must outlive the record.
        // That is also why free_relocated releases the array of pointers but none of the tables.
        if (!image_place_bytes(extent, stored, uint64_t{copy->len} * widths[b], 8, &at))
            return 0;
        // A place of 0 is what tables_emit stores for an empty table, so it is accepted only when
        // there are no cells.
        if (at == nullptr && copy->len != 0)
            return image_corrupt(extent);
        tables[b] = const_cast<void *>(at);
    }
    return 1;
}

uint64_t mem_mul_dir_4(mul_dir_4 *a)
{
    if (QV_FAILED(a != nullptr) || !alphabets_have_images(a))
        return 0;
    return mem_image_fields(a, kImageFields);
}

uint64_t serialize_mul_dir_4(void *buffer, mul_dir_4 *a)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(buffer != nullptr) || !alphabets_have_images(a))
        return 0;
    return serialize_image_fields(buffer, a, kImageFields, {fill_record});
}

uint64_t serialize_to_file_mul_dir_4(FILE *file, mul_dir_4 *a)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(file != nullptr))
        return 0;
    return serialize_to_file_image_fields(file, a, kImageFields, {fill_record});
}

// Builds a usable record over an image, with the new parts taken from the pool, or from the heap
// when pool is null. The work is done in a local record and the final one is allocated last, so
// each refusal after relocation only has to release what relocation made.
mul_dir_4 *offset_pointers_mul_dir_4_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    mul_dir_4 record;
    record.nb_bands = 0;
    auto refuse_image = [&record, pool](bool raise, const image_extent *where) -> mul_dir_4 * {
        if (raise)
            image_corrupt(where);
        free_relocated(&record, pool != nullptr);
        return nullptr;
    };
    // The counts the field list sizes its parts by must be sound before it walks them.
    if (!image_holds(extent, image, sizeof(mul_dir_4), 8))
        return nullptr;
    const auto *stored = static_cast<const mul_dir_4 *>(image);
    if (stored->nb_bands == 0 || stored->nb_bands > MUL_DIR_4_MAX_BANDS || stored->key_band >= stored->nb_bands) {
        image_corrupt(extent);
        return nullptr;
    }
    if (!relocate_image_record(extent, stored, &record, pool, kImageFields))
        return refuse_image(false, extent);
    const uint32_t n = record.nb_bands;
    bool sound = record.props != nullptr && record.props->dim == n && record.widths != nullptr &&
                 record.largest != nullptr && record.tables != nullptr;
    for (uint32_t b = 0; b < n && sound; b++)
        sound = record.widths[b] == 1 || record.widths[b] == 2 || record.widths[b] == 4;
    // The width and the table must agree: with a width of 2 or 4 and at least one cell, a target
    // table must be there, and with another width there must be none. With no cells, either is
    // accepted.
    if (record.target_width != 2 && record.target_width != 4)
        sound = sound && record.targets == nullptr;
    else if (record.len != 0)
        sound = sound && record.targets != nullptr;
    if (!sound || !arrivals_within(&record))
        return refuse_image(true, extent);
    auto *a = static_cast<mul_dir_4 *>(pool != nullptr ? plmr_alloc(pool, sizeof(mul_dir_4))
                                                       : qv_alloc(sizeof(mul_dir_4)));
    if (a == nullptr)
        return refuse_image(false, extent);
    memcpy(static_cast<void *>(a), &record, sizeof record);
    a->count = 0;
    // Whatever count and owner the stored record had, this one starts unshared. Owner -1 and
    // in_region are what rm_mul_dir_4 reads to choose its release path, so they must be set after
    // the copy.
    a->owner = -1;
    a->in_region = pool != nullptr ? 1 : 0;
    return a;
}

mul_dir_4 *offset_pointers_mul_dir_4(const void *image, const image_extent *extent)
{
    return offset_pointers_mul_dir_4_with_plmr(image, extent, nullptr);
}
