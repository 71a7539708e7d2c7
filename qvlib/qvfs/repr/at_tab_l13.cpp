// The table automaton: conversion from AT_L13, lookups, the file body, display and the
// memory image. Every reader (stream and image) checks that each state's run of cells lies
// in the cell array and that every target names a state, so lookups check nothing.
#include "qvfs/repr/at_tab_l13.h"

#include <cstring>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Builds, stores, checks and frees a flat, read-only transition table. A table starts as a zeroed
// record and gets its arrays from a list automaton, a file body or a mapped image; the first two
// own their arrays, while the third is only a head pointing into the image. The file reader and
// the image loader both pass their result through table_fault before handing it out, and lookups
// and display index the arrays on the strength of that. The owner and in_region fields decide at
// release which memory is given back.
constexpr char kCorrupt[] = "Corrupt AT_TAB_L13 automaton: %s\n";

// A count of zero gives null without an allocation, so null means "no memory" only when n is above
// zero; callers have to test the count along with the pointer.
uint32_t *new_words(uint32_t n)
{
    return n == 0 ? nullptr : static_cast<uint32_t *>(qv_alloc0(uint64_t{n} * 4));
}

// Also used on half-built tables: new_table zeroes the record, so an array that was not reached
// yet is still null here.
void free_owned(at_tab_l13 *t)
{
    free_props(t->props);
    qv_free(t->types);
    qv_free(t->nb_out);
    qv_free(t->first_cell);
    qv_free(t->cells);
    qv_free(t);
}

void free_table(at_tab_l13 *t)
{
    // An owner of -1 is set only by the image loader. For such a head the array pointers lead into
    // the image and must not go to qv_free.
    if (t->owner != -1) {
        free_owned(t);
        return;
    }
    // Owner -1: the arrays lie in a mapped image; only the relocated heads are ours.
    if (!t->in_region) {
        rm_client_shmem_props(t->props);
        qv_free(t);
    }
}

// Null when every state's run lies in cells and every target names a state, else what is wrong.
const char *table_fault(const at_tab_l13 *t, char *detail, size_t size)
{
    // The pointers are tested before the loops below because those index the arrays straight away.
    // Null arrays are legal when the matching count is 0, which is how empty tables are stored.
    if (t->nb_states > 0 && (t->types == nullptr || t->nb_out == nullptr || t->first_cell == nullptr)) {
        snprintf(detail, size, "%u states without their tables", t->nb_states);
        return detail;
    }
    if (t->nb_cells > 0 && t->cells == nullptr) {
        snprintf(detail, size, "%u cells without their table", t->nb_cells);
        return detail;
    }
    // The sum is taken in 64 bits: a first cell of 4294967295 with 2 cells gives 4294967297 and is
    // refused, where a 32-bit sum would wrap to 1 and pass. A state without cells may have
    // first_cell equal to nb_cells. Runs are not required to be disjoint or in state order.
    for (uint32_t s = 0; s < t->nb_states; s++)
        if (uint64_t{t->first_cell[s]} + t->nb_out[s] > t->nb_cells) {
            snprintf(detail, size, "state %u has cells %u to %llu past the %u cells", s, t->first_cell[s],
                     static_cast<unsigned long long>(uint64_t{t->first_cell[s]} + t->nb_out[s]), t->nb_cells);
            return detail;
        }
    // The low 24 bits of a cell are its target, so 0x61000007 is label 0x61 ('a') leading to state
    // 7 and needs at least 8 states. With no states at all, a single cell is already a fault.
    for (uint32_t c = 0; c < t->nb_cells; c++)
        if ((t->cells[c] & 0xFFFFFFu) >= t->nb_states) {
            snprintf(detail, size, "target %u at cell %u of an automaton of %u states", t->cells[c] & 0xFFFFFFu, c,
                     t->nb_states);
            return detail;
        }
    return nullptr;
}

at_tab_l13 *new_table()
{
    return static_cast<at_tab_l13 *>(qv_alloc0(sizeof(at_tab_l13)));   // null: the allocator reported it
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle and conversion.

at_tab_l13 *at_l13_2_at_tab_l13(const at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    at_tab_l13 *t = new_table();
    if (t == nullptr)
        return nullptr;
    t->props = init_props(1);
    if (t->props == nullptr) {
        qv_free(t);
        return nullptr;
    }
    if (a->props != nullptr)
        cp_props(t->props, a->props);
    const uint32_t n = a->nb_states;
    // The cells are counted in a first pass so that one array of the exact size can be allocated.
    // The 64-bit total is compared with the 32-bit limit before the cast below, which also keeps
    // placed from wrapping in the second pass.
    uint64_t total = 0;
    for (uint32_t s = 0; s < n; s++)
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
            total++;
    if (total > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "The automaton is too large for AT_TAB_L13\n");
        free_owned(t);
        return nullptr;
    }
    t->types = new_words(n);
    t->nb_out = new_words(n);
    t->first_cell = new_words(n);
    t->cells = new_words(static_cast<uint32_t>(total));
    // An array pointer may be null without a failure when its count is 0, hence the tests on n and
    // total. With n at 0 no cells were counted either, and the empty table is valid.
    if (n > 0 && (t->types == nullptr || t->nb_out == nullptr || t->first_cell == nullptr ||
                  (total > 0 && t->cells == nullptr))) {
        free_owned(t);
        return nullptr;
    }
    // The second pass lays the runs end to end. States with 2, 0 and 3 cells get first_cell 0, 2,
    // 2 and nb_out 2, 0, 3, and placed ends at 5. Both passes must walk the same lists, since the
    // array has room only for what the first one counted.
    uint32_t placed = 0;
    for (uint32_t s = 0; s < n; s++) {
        t->types[s] = get_type_at_l13(a, s);
        t->first_cell[s] = placed;
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
            t->cells[placed++] = c->cell;
        t->nb_out[s] = placed - t->first_cell[s];
    }
    t->nb_states = n;
    t->nb_trans = 0;
    t->nb_cells = placed;
    return t;
}

// A use count of 0 or 1 both mean the last use: a fresh table has count 0 and goes on the first
// call, while one with count 2 drops to 1 and stays. A call with a foreign owner tag is ignored
// without an error.
void rm_at_tab_l13(at_tab_l13 *t, int32_t owner)
{
    if (t == nullptr)
        return;
    if (owner != t->owner && t->owner != -1)
        return;
    if (t->count > 1)
        t->count--;
    else
        free_table(t);
}

// ---------------------------------------------------------------------------------------
// Lookups.

uint32_t isin_at_tab_l13(const char *word, const at_tab_l13 *t)
{
    // State 0 is the start state, so an automaton without states has to leave before types, which
    // may be null, is read.
    if (t->nb_states == 0)
        return QV_NONE;
    uint32_t s = 0;
    // Bytes are taken as unsigned to match labels of 0 to 255; a byte such as 0xE9 read as a
    // signed char would be negative and match no cell. The walk takes the first cell with the
    // right label and never backs up, so a later cell of the same state with the same label is not
    // tried. The empty word gives the type of state 0.
    for (const auto *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++) {
        const uint32_t *c = t->cells + t->first_cell[s];
        const uint32_t *end = c + t->nb_out[s];
        const uint32_t x = *p;
        while (c != end && *c >> 24 != x)
            c++;
        if (c == end)
            return QV_NONE;
        s = *c & 0xFFFFFFu;
    }
    // Type 0 marks a state that is not terminal, and it is turned into QV_NONE so that callers
    // have one value to test for failure.
    return t->types[s] != 0 ? t->types[s] : QV_NONE;
}

// ---------------------------------------------------------------------------------------
// File body: see the header.

int write_at_tab_l13(FILE *file, const at_tab_l13 *t)
{
    // The order of the fields below is the file format and differs from the order in the record:
    // nb_out and first_cell come before types. read_at_tab_l13 has to follow the same order.
    if (QV_FAILED(file != nullptr) || QV_FAILED(t != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(AT_TAB_L13_TYPE);
    out.i32(AT_TAB_L13_VERSION);
    if (!out.ok || write_props(file, t->props) == 0)
        return 0;
    out.u32(t->nb_states);
    out.u32(t->nb_trans);
    out.words(t->nb_out, t->nb_states);
    out.words(t->first_cell, t->nb_states);
    out.words(t->types, t->nb_states);
    out.u32(t->nb_cells);
    out.words(t->cells, t->nb_cells);
    return out.ok ? 1 : 0;
}

namespace {

constexpr char kWhat[] = "AT_TAB_L13 automaton";

// n little-endian words into a new array (null for none); false after the truncation error
// or when no memory.
bool read_words(qv_file_source &in, uint32_t n, uint32_t **into)
{
    *into = nullptr;
    // The bytes are asked for before anything is allocated, so a huge count in a short file ends
    // here and not in a huge allocation.
    if (!in.need(uint64_t{n} * 4, kWhat))
        return false;
    if (n == 0)
        return true;
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, uint64_t{n} * 4));
    if (raw == nullptr)
        return false;
    *into = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * 4));
    // Decoding word by word keeps the result independent of the host's byte order: the bytes 07 00
    // 00 61 become 0x61000007. The raw block is freed whether or not the second allocation worked.
    if (*into != nullptr)
        for (uint32_t i = 0; i < n; i++)
            (*into)[i] = static_cast<uint32_t>(qv_decode_le(raw + 4 * uint64_t{i}, 4));
    qv_free(raw);
    return *into != nullptr;
}

at_tab_l13 *refuse_read(at_tab_l13 *t)
{
    free_owned(t);
    return nullptr;
}

}  // namespace

at_tab_l13 *read_at_tab_l13(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    {
        // This source lives only for the two leading words, because read_props takes the FILE
        // itself; another source is opened once the props have been read.
        qv_file_source in(file);
        if (!in.need(8, kWhat) || !in.i32(&type) || !in.i32(&version))
            return nullptr;   // the truncation error is raised
    }
    if (type != AT_TAB_L13_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (version != AT_TAB_L13_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    at_tab_l13 *t = new_table();
    if (t == nullptr)
        return nullptr;
    t->props = read_props(file);
    if (t->props == nullptr)
        return refuse_read(t);   // the props reader raised its error
    qv_file_source in(file);
    uint32_t n = 0;
    if (!in.need(8, kWhat) || !in.u32(&n) || !in.u32(&t->nb_trans))
        return refuse_read(t);
    // Three words per state and the cell count must follow before anything is allocated.
    if (!in.need(uint64_t{n} * 12 + 4, kWhat))
        return refuse_read(t);
    // Each array is stored in t as soon as it is read, so refuse_read frees those already there if
    // a later one fails. For 3 states the check above asked for 40 bytes: 36 for these arrays and
    // 4 for the cell count.
    if (!read_words(in, n, &t->nb_out) || !read_words(in, n, &t->first_cell) || !read_words(in, n, &t->types))
        return refuse_read(t);
    t->nb_states = n;
    uint32_t cells = 0;
    if (!in.u32(&cells) || !read_words(in, cells, &t->cells))
        return refuse_read(t);
    t->nb_cells = cells;
    char detail[160];
    // The check comes last because it compares the arrays with both counts, and these are set only
    // now.
    if (table_fault(t, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(t);
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// Display and checks.

void display_at_tab_l13(FILE *file, const at_tab_l13 *t)
{
    fprintf(file, "AUTOMATON OF TYPE AT_TAB_L13.\n\n");
    fprintf(file, "---PROPERTIES-----------.\n");
    display_props(file, t->props);
    fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(t->nb_states));
    fprintf(file, "---  STATES  -----------.\n");
    fprintf(file, "(%d : NOT TERMINAL; %d : TERMINAL)\n", 0, 5);
    // Each state gives one line, as in "[0,0]:-a->7,". Labels go out as raw bytes, so one that is
    // not printable reaches the file unchanged.
    for (uint32_t s = 0; s < t->nb_states; s++) {
        fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(t->types[s]));
        for (uint32_t c = t->first_cell[s]; c < t->first_cell[s] + t->nb_out[s]; c++)
            fprintf(file, "-%c->%d,", static_cast<char>(t->cells[c] >> 24), static_cast<int>(t->cells[c] & 0xFFFFFFu));
        fprintf(file, "\n");
    }
}

void display_state_at_tab_l13(FILE *, const at_tab_l13 *, uint32_t) {}

int assert_specific_at_tab_l13(const at_tab_l13 *t)
{
    assert_struct_props(t->props);
    return 1;
}

// Wraps t in a temporary fso so that the generic structure check can walk it through the slots.
// The result is 1 on every path, also when no record could be made and that check was skipped.
int assert_struct_at_tab_l13(at_tab_l13 *t)
{
    assert_specific_at_tab_l13(t);
    fso *f = at_tab_l13_to_fsobject(t);
    if (f == nullptr)
        return 1;
    assert_struct_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Memory image: the head, the props image, then the arrays of the field list, each at the
// next multiple of 8. The head is written from a zeroed copy: only the scalars are kept.

namespace {

// The array sizes come from the counts in the record, so the counts must be set before an image is
// measured or written.
uint64_t state_bytes(const at_tab_l13 *t)
{
    return uint64_t{t->nb_states} * 4;
}
uint64_t cell_bytes(const at_tab_l13 *t)
{
    return uint64_t{t->nb_cells} * 4;
}

// The order of the entries is the layout of the image. Sizing, both writers and the loader share
// this one list, which keeps them in step. With 3 states an array takes 12 bytes, and the next one
// starts 16 bytes after it did.
const image_field<at_tab_l13> kImageFields[] = {
    image_props_field<at_tab_l13>(offsetof(at_tab_l13, props)),
    image_array<at_tab_l13>(offsetof(at_tab_l13, types), state_bytes),
    image_array<at_tab_l13>(offsetof(at_tab_l13, nb_out), state_bytes),
    image_array<at_tab_l13>(offsetof(at_tab_l13, first_cell), state_bytes),
    image_array<at_tab_l13>(offsetof(at_tab_l13, cells), cell_bytes),
};

// The use count, owner and in_region are left at zero in the image, since they describe one head
// in memory and not the automaton; the loader sets its own.
void fill_head(at_tab_l13 *head, const at_tab_l13 *t)
{
    head->nb_states = t->nb_states;
    head->nb_trans = t->nb_trans;
    head->nb_cells = t->nb_cells;
}

}  // namespace

uint64_t mem_at_tab_l13(const at_tab_l13 *t)
{
    return mem_image_fields(t, kImageFields);
}

uint64_t serialize_at_tab_l13(void *buffer, const at_tab_l13 *t)
{
    return serialize_image_fields(buffer, t, kImageFields, {fill_head});
}

uint64_t serialize_to_file_at_tab_l13(FILE *file, const at_tab_l13 *t)
{
    return serialize_to_file_image_fields(file, t, kImageFields, {fill_head});
}

at_tab_l13 *offset_pointers_at_tab_l13_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    at_tab_l13 head;
    // On the heap path the relocated props head has to be released by hand; with a pool it is left
    // to the region.
    auto refuse = [&head, pool]() -> at_tab_l13 * {
        if (pool == nullptr)
            rm_client_shmem_props(head.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const at_tab_l13 *>(image), &head, pool, kImageFields))
        return refuse();
    char detail[160];
    // Missing props are refused along with bad runs and targets, because the fso slots read the
    // props of a table without testing them.
    if (head.props == nullptr || table_fault(&head, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *t = static_cast<at_tab_l13 *>(pool != nullptr ? plmr_alloc(pool, sizeof(at_tab_l13))
                                                        : qv_alloc(sizeof(at_tab_l13)));
    if (t == nullptr)
        return refuse();
    // Only the 64 bytes of the head are copied. The array pointers still lead into the image,
    // which therefore has to stay mapped as long as t is used. The three fields below are set
    // after the copy, as it would overwrite them.
    memcpy(static_cast<void *>(t), &head, sizeof head);
    t->count = 0;
    t->owner = -1;
    t->in_region = pool != nullptr ? 1 : 0;
    return t;
}

at_tab_l13 *offset_pointers_at_tab_l13(const void *image, const image_extent *extent)
{
    return offset_pointers_at_tab_l13_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// Earlier entry points.

at_tab_l13 *old_at_l13_2_at_tab_l13(const at_l13 *)
{
    return nullptr;
}
at_tab_l13 *old_read_at_tab_l13(FILE *)
{
    return nullptr;
}
// Answers 0 for every word, unlike isin_at_tab_l13, which reports a miss as QV_NONE.
uint32_t old_isin_at_tab_l13(const char *, const at_tab_l13 *)
{
    return 0;
}
at_tab_l13 *old_init_at_tab_l13()
{
    return nullptr;
}
void old_write_at_tab_l13(FILE *, const at_tab_l13 *) {}
void old_display_at_tab_l13(FILE *, const at_tab_l13 *) {}
void old_display_state_at_tab_l13(FILE *, const at_tab_l13 *, uint32_t) {}
