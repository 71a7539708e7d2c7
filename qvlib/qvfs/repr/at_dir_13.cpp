// The direct-access automaton: first-fit packing of the transition rows, the lookups, the
// file body and the memory image. Every reader (stream and image) checks that each target
// names a base whose 256 cells lie inside the table, so lookups check nothing.
#include "qvfs/repr/at_dir_13.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/dir_placement.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

std::atomic<int> trace_compile{0};   // a trace switch: set by the caller, read by the compiler

constexpr uint32_t kRowCells = 256;          // cells a base spans
constexpr uint32_t kSearchWindow = 2000;     // first threshold of the moving lower bound
constexpr uint32_t kSearchStep = 300;        // what threshold and lower bound grow by
constexpr char kCorrupt[] = "Corrupt AT_DIR_13 automaton: %s\n";

uint32_t target_at(const at_dir_13 *a, uint32_t cell)
{
    return a->targets32 != nullptr ? a->targets32[cell] : a->targets16[cell];
}

// A transition cell holds a base whose row must fit: cells that are neither free nor a final
// mark name bases up to len - 256; and no more states than bases. Null when that holds, else
// what is wrong.
const char *table_fault(const at_dir_13 *a, char *detail, size_t size)
{
    if (a->len == 0 && a->nb_states == 0)
        return nullptr;   // an empty record, never compiled: lookups find no state
    if (a->len < kRowCells) {
        snprintf(detail, size, "%u cells, fewer than one row", a->len);
        return detail;
    }
    const uint32_t last_base = a->len - kRowCells;
    // Every state has a base of its own up to the last: walks over the state count stay bounded.
    if (a->nb_states > last_base + 1) {
        snprintf(detail, size, "%u states in %u cells", a->nb_states, a->len);
        return detail;
    }
    for (uint32_t cell = 0; cell < a->len; cell++) {
        const uint8_t label = a->check[cell];
        if (label == a->filler || label == a->final_mark)
            continue;
        if (target_at(a, cell) > last_base) {
            snprintf(detail, size, "target %u at cell %u past the %u cells", target_at(a, cell), cell, a->len);
            return detail;
        }
    }
    return nullptr;
}

at_dir_13 *new_record()
{
    auto *a = static_cast<at_dir_13 *>(qv_alloc0(sizeof(at_dir_13)));
    return a;   // null: the allocator reported it
}

void free_arrays(at_dir_13 *a)
{
    qv_free(a->check);
    qv_free(a->targets32);
    qv_free(a->targets16);
    a->check = nullptr;
    a->targets32 = nullptr;
    a->targets16 = nullptr;
}

void free_record(at_dir_13 *a)
{
    if (a->owner != -1) {
        free_props(a->props);
        free_arrays(a);
        qv_free(a);
        return;
    }
    // Owner -1: the arrays lie in a mapped image; only the relocated records are ours.
    if (!a->in_region) {
        rm_client_shmem_props(a->props);
        qv_free(a);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

at_dir_13 *init_at_dir_13()
{
    at_dir_13 *a = new_record();
    if (a == nullptr)
        return nullptr;
    a->props = init_props(1);
    if (a->props == nullptr) {
        qv_free(a);
        return nullptr;
    }
    return a;
}

void rm_at_dir_13(at_dir_13 *a, int32_t owner)
{
    if (a == nullptr)
        return;
    if (a->count < 2)
        free_record(a);
    else if (a->owner == owner)
        a->count--;
}

void set_trace_atl13_to_at_dir_13(int flag)
{
    trace_compile.store(flag, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Compilation.

at_dir_13 *pack_at_dir_13(const at_dir_13_rows *rows, const struct props *source_props, dl_tab *bases, int wide)
{
    if (QV_FAILED(rows != nullptr))
        return nullptr;
    const uint32_t n = rows->nb_states;
    const uint32_t nb_trans = n == 0 ? 0 : rows->starts[n];
    const bool trace = trace_compile.load(std::memory_order_relaxed) != 0;
    for (uint32_t t = 0; t < nb_trans; t++)
        if (rows->targets[t] >= n) {
            QV_RAISE(QV_ERR_ERROR, "Transition to state %u of an automaton of %u states\n", rows->targets[t], n);
            return nullptr;
        }

    at_dir_13 *a = init_at_dir_13();
    if (a == nullptr)
        return nullptr;
    if (source_props != nullptr)
        cp_props(a->props, source_props);

    // Two byte values no transition uses: one marks free cells, the next final states.
    bool label_used[kRowCells] = {};
    for (uint32_t t = 0; t < nb_trans; t++)
        label_used[rows->labels[t]] = true;
    int found = 0;
    for (uint32_t x = 0; x < kRowCells && found < 2; x++) {
        if (label_used[x])
            continue;
        if (found++ == 0)
            a->filler = static_cast<uint8_t>(x);
        else
            a->final_mark = static_cast<uint8_t>(x);
    }
    if (found < 2)
        QV_RAISE(QV_ERR_ERROR, "The input automaton should have at least one unused ASCII character\n");
    const uint8_t final_mark = a->final_mark;

    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "Compressing %u states: ", n);
    std::vector<uint32_t> base(n);
    bit_row occupied, used_bases;
    uint64_t lower = 0, threshold = kSearchWindow, largest = 0;
    std::vector<uint8_t> cells;   // the cells a state needs free, relative to its base
    for (uint32_t s = 0; s < n; s++) {
        if (trace && s % 65536 == 0)
            qv_diag(QV_DIAG_PROGRESS, "%u...", s);
        cells.clear();
        for (uint32_t t = rows->starts[s]; t < rows->starts[s + 1]; t++)
            cells.push_back(rows->labels[t]);
        if (rows->types[s] != 0)
            cells.push_back(final_mark);
        std::sort(cells.begin(), cells.end());
        const uint64_t j = first_fit(occupied, used_bases, lower, cells);
        base[s] = static_cast<uint32_t>(j);
        used_bases.set(j);
        occupied.set(j + final_mark);   // taken for every state, final or not
        for (uint32_t t = rows->starts[s]; t < rows->starts[s + 1]; t++)
            occupied.set(j + rows->labels[t]);
        largest = std::max(largest, j);
        if (j > threshold) {
            threshold += kSearchStep;
            lower += kSearchStep;
        }
    }
    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "%u.\n", n);

    if (largest + kRowCells > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "The automaton is too large for AT_DIR_13\n");
        rm_at_dir_13(a, 0);
        return nullptr;
    }
    a->len = static_cast<uint32_t>(largest + kRowCells);
    a->check = static_cast<uint8_t *>(qv_alloc(a->len));
    if (wide != 0 || a->len >= AT_DIR_13_WIDE_CELLS)
        a->targets32 = static_cast<uint32_t *>(qv_alloc0(uint64_t{a->len} * 4));
    else
        a->targets16 = static_cast<uint16_t *>(qv_alloc0(uint64_t{a->len} * 2));
    if (a->check == nullptr || (a->targets32 == nullptr && a->targets16 == nullptr)) {
        rm_at_dir_13(a, 0);
        return nullptr;
    }
    memset(a->check, a->filler, a->len);
    auto set_target = [a](uint32_t cell, uint32_t value) {
        if (a->targets32 != nullptr)
            a->targets32[cell] = value;
        else
            a->targets16[cell] = static_cast<uint16_t>(value);   // state types kept modulo 65536
    };
    for (uint32_t s = 0; s < n; s++) {
        const uint32_t b = base[s];
        if (rows->types[s] != 0) {
            a->check[b + final_mark] = final_mark;
            set_target(b + final_mark, static_cast<uint32_t>(rows->types[s]));
        }
        for (uint32_t t = rows->starts[s]; t < rows->starts[s + 1]; t++) {
            a->check[b + rows->labels[t]] = rows->labels[t];
            set_target(b + rows->labels[t], base[rows->targets[t]]);
        }
    }
    a->nb_states = n;
    a->nb_trans = nb_trans;
    a->built = 1;
    if (bases != nullptr)
        for (uint32_t s = 0; s < n; s++)
            if (set_at_dl_tab(bases, s, static_cast<int32_t>(base[s])) == nullptr)
                break;   // the table reported why it could not grow
    return a;
}

// The rows of an AT_L13, states kept in their order.
namespace {

struct l13_rows {
    std::vector<int32_t> types;
    std::vector<uint32_t> starts;
    std::vector<uint8_t> labels;
    std::vector<uint32_t> targets;

    at_dir_13_rows view() const
    {
        return {static_cast<uint32_t>(types.size()), types.data(), starts.data(), labels.data(), targets.data()};
    }
};

l13_rows rows_of_at_l13(const at_l13 *automaton)
{
    l13_rows rows;
    const uint32_t n = automaton->nb_states;
    rows.types.resize(n);
    rows.starts.reserve(uint64_t{n} + 1);
    rows.labels.reserve(automaton->nb_trans);
    rows.targets.reserve(automaton->nb_trans);
    for (uint32_t s = 0; s < n; s++) {
        rows.types[s] = static_cast<int32_t>(get_type_at_l13(automaton, s));
        rows.starts.push_back(static_cast<uint32_t>(rows.labels.size()));
        for (const at_l13_cell *c = first_cell_at_l13(automaton, s); c != nullptr; c = c->next) {
            rows.labels.push_back(static_cast<uint8_t>(cel_g_13(c)));
            rows.targets.push_back(cel_d_13(c));
        }
    }
    rows.starts.push_back(static_cast<uint32_t>(rows.labels.size()));
    return rows;
}

}  // namespace

at_dir_13 *at_l13_to_at_dir_13(at_l13 *automaton, dl_tab *bases, int wide)
{
    if (QV_FAILED(automaton != nullptr))
        return nullptr;
    const struct props *p = automaton->props;
    if (p != nullptr && p->pruned == PROP_YES && p->accessible == PROP_YES) {
        const l13_rows rows = rows_of_at_l13(automaton);
        const at_dir_13_rows view = rows.view();
        return pack_at_dir_13(&view, p, bases, wide);
    }
    // A pruned copy is compiled instead; it goes once its rows are taken.
    fso *whole = at_l13_to_fsobject(automaton);
    if (whole == nullptr)
        return nullptr;
    fso *pruned = prune_fso(whole, PRUNE_INTO_RESULT);
    // The wrapper's use goes back here rather than through the kind registry, which a
    // program that registered no kinds lacks: the caller's count would stay raised and its
    // automaton never be freed.
    give_back_surface_use<at_l13>(automaton);
    free_fso_record(whole);
    if (pruned == nullptr)
        return nullptr;
    const l13_rows rows = rows_of_at_l13(static_cast<const at_l13 *>(pruned->surface));
    rm_fsobject(pruned);
    props *marked = init_props(1);
    if (marked == nullptr)
        return nullptr;
    if (p != nullptr)
        cp_props(marked, p);
    marked->pruned = PROP_YES;   // what pruning vouches for; accessibility flags stay the source's
    const at_dir_13_rows view = rows.view();
    at_dir_13 *a = pack_at_dir_13(&view, marked, bases, wide);
    free_props(marked);
    return a;
}

// ---------------------------------------------------------------------------------------
// Lookups. A byte equal to filler or final_mark never follows a transition: a free cell
// holds filler and a final cell final_mark, which would otherwise match themselves.

static inline bool follow(const at_dir_13 *a, uint32_t *b, uint8_t x)
{
    if (x == a->filler || x == a->final_mark || a->check[*b + x] != x)
        return false;
    *b = target_at(a, *b + x);
    return true;
}

static inline bool is_final(const at_dir_13 *a, uint32_t b)
{
    return a->check[b + a->final_mark] == a->final_mark;
}

// The slots' access checks the state: generic callers may name any number (a count of
// states is no bound on bases), and a base past the last row has no cells.
static inline bool has_row(const at_dir_13 *a, uint32_t base)
{
    return a->len >= kRowCells && base <= a->len - kRowCells;
}

uint32_t state_type_at_dir_13(const at_dir_13 *a, uint32_t base)
{
    if (!has_row(a, base))
        return 0;
    return is_final(a, base) ? target_at(a, base + a->final_mark) : 0;
}

uint32_t transition_at_dir_13(const at_dir_13 *a, uint32_t base, uint32_t label)
{
    uint32_t b = base;
    return has_row(a, base) && label < kRowCells && follow(a, &b, static_cast<uint8_t>(label)) ? b : QV_NONE;
}

uint32_t isin_from_state_at_dir_13(const char *word, uint32_t base, const at_dir_13 *a)
{
    if (a->len == 0)
        return QV_NONE;   // an empty record has no state to start from
    uint32_t b = base;
    for (const auto *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++)
        if (!follow(a, &b, *p))
            return QV_NONE;
    return is_final(a, b) ? target_at(a, b + a->final_mark) : QV_NONE;
}

uint32_t isin_at_dir_13(const char *word, const at_dir_13 *a)
{
    return isin_from_state_at_dir_13(word, 0, a);
}

uint32_t longest_prefixe_at_dir_13(uint32_t *length, const char *word, const at_dir_13 *a)
{
    uint32_t best = QV_NONE, best_length = 0, b = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    *length = 0;
    if (a->len == 0)
        return QV_NONE;
    for (uint32_t i = 0; bytes[i] != 0; i++) {
        if (is_final(a, b)) {
            best = target_at(a, b + a->final_mark);
            best_length = i;
        }
        if (!follow(a, &b, bytes[i]))
            break;
    }
    *length = best_length;
    return best;
}

uint32_t longest_suffixe_at_dir_13(uint32_t *length, const char *word, const at_dir_13 *a)
{
    uint32_t best = QV_NONE, best_length = 0, b = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    const size_t n = strlen(word);
    *length = 0;
    if (a->len == 0)
        return QV_NONE;
    size_t followed = 0;
    for (; followed < n; followed++) {
        if (is_final(a, b)) {
            best = target_at(a, b + a->final_mark);
            best_length = static_cast<uint32_t>(followed);
        }
        if (!follow(a, &b, bytes[n - 1 - followed]))
            break;
    }
    if (followed == n && is_final(a, b)) {
        best = target_at(a, b + a->final_mark);
        best_length = static_cast<uint32_t>(n);
    }
    *length = best_length;
    return best;
}

// ---------------------------------------------------------------------------------------
// File body (little-endian):
//   int32  486949             type
//   int32  version            2; 1 for a compatibility date before 20040817
//   props                     write_props, version 2 only
//   int32  nb_states, nb_trans
//   byte   filler, final_mark
//   int32  len
//   len    check bytes
//   int32  width              1: len uint32 targets follow; 2: len uint16 targets

static int32_t write_version(int32_t date)
{
    return date != 0 && date < AT_DIR_13_VERSION_2_SINCE ? AT_DIR_13_VERSION_1 : AT_DIR_13_VERSION;
}

int write_at_dir_13(FILE *file, const at_dir_13 *a)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    const int32_t version = write_version(get_qv_write_time_stamp());
    qv_file_sink out(file);
    out.i32(AT_DIR_13_TYPE);
    out.i32(version);
    if (!out.ok)
        return 0;
    if (version == AT_DIR_13_VERSION && write_props(file, a->props) == 0)
        return 0;
    out.u32(a->nb_states);
    out.u32(a->nb_trans);
    out.u8(a->filler);
    out.u8(a->final_mark);
    out.u32(a->len);
    out.bytes(a->check, a->len);
    if (a->targets32 != nullptr) {
        out.i32(AT_DIR_13_WIDTH_32);
        out.words(a->targets32, a->len);
    } else {
        out.i32(AT_DIR_13_WIDTH_16);
        std::vector<unsigned char> chunk;
        chunk.reserve(8192);
        for (uint32_t i = 0; i < a->len && out.ok; i++) {
            chunk.push_back(static_cast<unsigned char>(a->targets16[i]));
            chunk.push_back(static_cast<unsigned char>(a->targets16[i] >> 8));
            if (chunk.size() == 8192 || i + 1 == a->len) {
                out.bytes(chunk.data(), chunk.size());
                chunk.clear();
            }
        }
    }
    return out.ok ? 1 : 0;
}

static at_dir_13 *refuse_read(at_dir_13 *a)
{
    rm_at_dir_13(a, 0);
    return nullptr;
}

at_dir_13 *read_at_dir_13(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "AT_DIR_13 automaton";
    int32_t type = 0, version = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, what) || !in.i32(&type) || !in.i32(&version))
            return nullptr;   // the truncation error is raised
    }
    if (type != AT_DIR_13_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (version != AT_DIR_13_VERSION && version != AT_DIR_13_VERSION_1) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)", static_cast<uint32_t>(version));
        return nullptr;
    }
    at_dir_13 *a = new_record();
    if (a == nullptr)
        return nullptr;
    a->props = version == AT_DIR_13_VERSION ? read_props(file) : init_props(1);
    if (a->props == nullptr)
        return refuse_read(a);   // the props reader raised its error

    qv_file_source in(file);
    uint32_t len = 0;
    if (!in.need(14, what) || !in.u32(&a->nb_states) || !in.u32(&a->nb_trans) || !in.u8(&a->filler) ||
        !in.u8(&a->final_mark) || !in.u32(&len))
        return refuse_read(a);
    if (!in.need(uint64_t{len} + 4, what))
        return refuse_read(a);
    a->check = static_cast<uint8_t *>(qv_read_block(in, len));   // null for no cells
    if (len != 0 && a->check == nullptr)
        return refuse_read(a);
    a->len = len;
    int32_t width = 0;
    if (!in.i32(&width)) {
        in.need(4, what);
        return refuse_read(a);
    }
    const uint64_t bytes = uint64_t{len} * (width == AT_DIR_13_WIDTH_32 ? 4 : 2);
    if (!in.need(bytes, what))
        return refuse_read(a);
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, bytes));
    if (len != 0 && raw == nullptr)
        return refuse_read(a);
    if (width == AT_DIR_13_WIDTH_32) {
        a->targets32 = static_cast<uint32_t *>(qv_alloc(bytes != 0 ? bytes : 4));
        if (a->targets32 != nullptr)
            for (uint32_t i = 0; i < len; i++)
                a->targets32[i] = static_cast<uint32_t>(qv_decode_le(raw + 4 * uint64_t{i}, 4));
    } else {
        a->targets16 = static_cast<uint16_t *>(qv_alloc(bytes != 0 ? bytes : 2));
        if (a->targets16 != nullptr)
            for (uint32_t i = 0; i < len; i++)
                a->targets16[i] = static_cast<uint16_t>(qv_decode_le(raw + 2 * uint64_t{i}, 2));
    }
    qv_free(raw);
    if (a->targets32 == nullptr && a->targets16 == nullptr)
        return refuse_read(a);
    char detail[160];
    if (table_fault(a, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(a);
    }
    return a;
}

at_dir_13 *load_at_dir_13(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    int32_t version = 0;
    const int32_t type = read_file_type(file, &version);
    at_dir_13 *a = nullptr;
    if (type != AT_DIR_13_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        a = read_at_dir_13(file);
    fclose(file);
    return a;
}

int save_at_dir_13(const char *path, const at_dir_13 *a)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return 0;
    }
    int ok = write_file_type(file, 106, AT_DIR_13_TYPE) != 0 && write_at_dir_13(file, a) != 0;
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

// ---------------------------------------------------------------------------------------
// Memory image: the head, the props image, then the arrays of the field list, each at the
// next multiple of 8. The head is written from a zeroed copy: only the scalars are kept.

namespace {

uint64_t check_bytes(const at_dir_13 *a)
{
    return a->len;
}
uint64_t targets32_bytes(const at_dir_13 *a)
{
    return uint64_t{a->len} * 4;
}
uint64_t targets16_bytes(const at_dir_13 *a)
{
    return uint64_t{a->len} * 2;
}

const image_field<at_dir_13> kImageFields[] = {
    image_props_field<at_dir_13>(offsetof(at_dir_13, props)),
    image_array<at_dir_13>(offsetof(at_dir_13, check), check_bytes),
    image_array<at_dir_13>(offsetof(at_dir_13, targets32), targets32_bytes),
    image_array<at_dir_13>(offsetof(at_dir_13, targets16), targets16_bytes),
};

void fill_head(at_dir_13 *head, const at_dir_13 *a)
{
    head->built = a->built;
    head->nb_states = a->nb_states;
    head->nb_trans = a->nb_trans;
    head->filler = a->filler;
    head->final_mark = a->final_mark;
    head->len = a->len;
}

}  // namespace

uint64_t mem_at_dir_13(const at_dir_13 *a)
{
    return mem_image_fields(a, kImageFields);
}

uint64_t serialize_at_dir_13(void *buffer, const at_dir_13 *a)
{
    return serialize_image_fields(buffer, a, kImageFields, {fill_head});
}

uint64_t serialize_to_file_at_dir_13(FILE *file, const at_dir_13 *a)
{
    return serialize_to_file_image_fields(file, a, kImageFields, {fill_head});
}

at_dir_13 *offset_pointers_at_dir_13_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    at_dir_13 head;
    // The props relocator reports its own refusal; a props copy made before a refusal is
    // left in head.
    auto refuse = [&head, pool]() -> at_dir_13 * {
        if (pool == nullptr)
            rm_client_shmem_props(head.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const at_dir_13 *>(image), &head, pool, kImageFields))
        return refuse();
    char detail[160];
    const bool arrays =
        head.len == 0 || (head.check != nullptr && (head.targets32 == nullptr) != (head.targets16 == nullptr));
    if (!arrays || head.props == nullptr || table_fault(&head, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *a = static_cast<at_dir_13 *>(pool != nullptr ? plmr_alloc(pool, sizeof(at_dir_13))
                                                       : qv_alloc(sizeof(at_dir_13)));
    if (a == nullptr)
        return refuse();
    memcpy(static_cast<void *>(a), &head, sizeof head);
    a->count = 0;
    a->owner = -1;
    a->in_region = pool != nullptr ? 1 : 0;
    return a;
}

at_dir_13 *offset_pointers_at_dir_13(const void *image, const image_extent *extent)
{
    return offset_pointers_at_dir_13_with_plmr(image, extent, nullptr);
}
