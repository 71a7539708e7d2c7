// The slot-table transducer: compilation into slots, the check every reader makes of the
// arrays, the file form and the memory image.
#include "qvfs/repr/tr_lt114.h"

#include <cstring>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Flattens a TR_L143 into slot arrays and moves them to and from files and memory images. The
// slots of state s start at first[s] and run up to an end slot, whose input letter is 0; a slot
// has two bytes in labels and one word in targets. The compiler builds arrays of this shape
// directly, while the file reader and the relocator accept theirs after table_fault_tr_lt114 finds
// nothing wrong. One field list drives the sizing, writing and relocation of images, and
// free_record releases a record according to where its memory came from.
constexpr char kCorrupt[] = "Corrupt TR_LT114 transducer: %s\n";

// A record with an owner other than -1 holds its arrays and frees them. With owner -1 just the
// props and the record go, or nothing at all when they lie in a region. Half-built records come
// from qv_alloc0, so their owner is 0 and they take the first branch.
void free_record(tr_lt114 *tr)
{
    if (tr->owner != -1) {
        free_props(tr->props);
        qv_free(tr->types);
        qv_free(tr->first);
        qv_free(tr->labels);
        qv_free(tr->targets);
        qv_free(tr);
        return;
    }
    if (!tr->in_region) {   // the arrays lie in a mapped image
        rm_client_shmem_props(tr->props);
        qv_free(tr);
    }
}

// Arrays for n states and total slots; false without memory (the record keeps what was made).
bool make_arrays(tr_lt114 *tr, uint32_t n, uint32_t total)
{
    // Empty arrays still get a few bytes, so a null pointer means failure alone. The products are
    // 64-bit: 2^30 states times 4 would wrap to 0 in 32 bits.
    tr->types = static_cast<int32_t *>(qv_alloc0(n != 0 ? uint64_t{n} * 4 : 4));
    tr->first = static_cast<uint32_t *>(qv_alloc0(n != 0 ? uint64_t{n} * 4 : 4));
    tr->labels = static_cast<uint8_t *>(qv_alloc0(total != 0 ? uint64_t{total} * 2 : 2));
    tr->targets = static_cast<int32_t *>(qv_alloc0(total != 0 ? uint64_t{total} * 4 : 4));
    return tr->types != nullptr && tr->first != nullptr && tr->labels != nullptr && tr->targets != nullptr;
}

}  // namespace

void rm_tr_lt114(tr_lt114 *tr, int32_t owner)
{
    if (tr == nullptr)
        return;
    // With a count of 0 or 1 the record is freed whatever owner is given; the owner matters just
    // for lowering a higher count.
    if (tr->count < 2)
        free_record(tr);
    else if (tr->owner == owner)
        tr->count--;
}

tr_lt114 *tr_l143_to_tr_lt114(tr_l143 *source)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    const uint32_t n = source->nb_states;
    // The cells are checked before anything is made: the arrays have room for exactly the
    // transition count, and a cell on letter 0 would end its state.
    uint64_t cells = 0;
    for (uint32_t s = 0; s < n; s++)
        for (const tr_l143_cell *c = first_cell_tr_l143(source, s); c != nullptr; c = c->next) {
            if (cel_g1_l143(c) == 0) {
                QV_RAISE(QV_ERR_ERROR, "A TR_LT114 cannot hold a transition on input letter 0 (state %u)\n", s);
                return nullptr;
            }
            cells++;
        }
    // The second test bounds the slot total by 2147483647, so that label_len, twice the total,
    // still fits in 32 bits. The sum is 64-bit and cannot wrap before the comparison.
    if (cells != source->nb_trans || cells + n > UINT32_MAX / 2) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect number of transitions in the input\n");
        return nullptr;
    }
    const uint32_t total = static_cast<uint32_t>(cells) + n;
    auto *tr = static_cast<tr_lt114 *>(qv_alloc0(sizeof(tr_lt114)));
    if (tr == nullptr)
        return nullptr;
    tr->props = init_props(2);
    // make_arrays cleans up nothing itself; free_record takes whatever part was made.
    if (tr->props == nullptr || !make_arrays(tr, n, total)) {
        free_record(tr);
        return nullptr;
    }
    cp_props(tr->props, source->props);
    uint32_t j = 0;
    for (uint32_t s = 0; s < n; s++) {
        tr->types[s] = static_cast<int32_t>(get_type_tr_l143(source, s));
        // j runs on across states. If state 0 has two transitions and state 1 none, first is 0, 3:
        // slots 0 and 1 are transitions, 2 and 3 are end slots, four in total. A state without
        // transitions points at its own end slot.
        tr->first[s] = j;
        for (const tr_l143_cell *c = first_cell_tr_l143(source, s); c != nullptr; c = c->next, j++) {
            tr->labels[2 * j] = static_cast<uint8_t>(cel_g1_l143(c));
            tr->labels[2 * j + 1] = static_cast<uint8_t>(c->output);
            tr->targets[j] = static_cast<int32_t>(cel_d_l143(c));
        }
        // The zeroed allocation already gave this slot its letters, so the target is the one thing
        // to write. The increment starts the next state behind it.
        tr->targets[j++] = static_cast<int32_t>(QV_NONE);   // the end slot: labels 0, 0
    }
    tr->nb_states = n;
    tr->nb_trans = static_cast<uint32_t>(cells);
    tr->label_len = 2 * total;
    tr->target_count = total;
    return tr;
}

const char *table_fault_tr_lt114(const tr_lt114 *tr, char *detail, size_t size)
{
    // Sizes are checked first because the later loops index the arrays by total. The 64-bit sum
    // keeps two large counts from wrapping to a small one.
    const uint64_t total = uint64_t{tr->nb_states} + tr->nb_trans;
    if (tr->target_count != total || tr->label_len != 2 * total) {
        snprintf(detail, size, "%u labels and %u targets for %u states and %u transitions", tr->label_len,
                 tr->target_count, tr->nb_states, tr->nb_trans);
        return detail;
    }
    // Returns before total - 1 below would wrap for an empty table.
    if (total == 0)
        return nullptr;
    // A closing end slot, together with first[s] below total, ensures that a scan from a state's
    // first slot stops inside the arrays.
    if (tr->labels[2 * (total - 1)] != 0) {
        snprintf(detail, size, "the last slot is no end slot");
        return detail;
    }
    for (uint32_t s = 0; s < tr->nb_states; s++)
        if (tr->first[s] >= total) {
            snprintf(detail, size, "first slot %u of state %u past the %u slots", tr->first[s], s,
                     static_cast<uint32_t>(total));
            return detail;
        }
    // End slots are passed over, since the compiler stores QV_NONE as their target. The unsigned
    // cast also catches negative targets: -1 becomes 4294967295, which is not below nb_states.
    for (uint64_t j = 0; j < total; j++)
        if (tr->labels[2 * j] != 0 && static_cast<uint32_t>(tr->targets[j]) >= tr->nb_states) {
            snprintf(detail, size, "target %u at slot %u", static_cast<uint32_t>(tr->targets[j]),
                     static_cast<uint32_t>(j));
            return detail;
        }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// File form (little-endian int32 unless said):
//   int32  2308039, 1            type, version
//   props                        write_props
//   int32  n, t
//   n      int32 type words
//   n      int32 first slots
//   int32  label_len, then label_len bytes
//   int32  target_count, then target_count int32 targets

int write_tr_lt114(FILE *file, const tr_lt114 *tr)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(tr != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(TR_LT114_TYPE);
    out.i32(TR_LT114_VERSION);
    if (!out.ok || write_props(file, tr->props) == 0)
        return 0;
    out.u32(tr->nb_states);
    out.u32(tr->nb_trans);
    out.words(tr->types, tr->nb_states);
    out.words(tr->first, tr->nb_states);
    out.u32(tr->label_len);
    out.bytes(tr->labels, tr->label_len);
    out.u32(tr->target_count);
    out.words(tr->targets, tr->target_count);
    return out.ok ? 1 : 0;
}

namespace {

template <typename T> T *read_words(qv_file_source &in, uint32_t count)
{
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, uint64_t{count} * 4));
    if (count != 0 && raw == nullptr)
        return nullptr;
    // At least four bytes are allocated even for a count of 0, so callers can take a null result
    // as failure without looking at the count.
    auto *values = static_cast<T *>(qv_alloc(count != 0 ? uint64_t{count} * 4 : 4));
    if (values != nullptr)
        for (uint32_t i = 0; i < count; i++)
            values[i] = static_cast<T>(qv_decode_le(raw + 4 * uint64_t{i}, 4));
    qv_free(raw);
    return values;
}

tr_lt114 *refuse_read(tr_lt114 *tr)
{
    free_record(tr);
    return nullptr;
}

}  // namespace

tr_lt114 *read_tr_lt114(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "TR_LT114 transducer";
    int32_t type = 0, version = 0;
    {
        // This source is confined to the two header words because read_props takes the FILE
        // itself; a second source is opened after the props.
        qv_file_source in(file);
        if (!in.need(8, what) || !in.i32(&type) || !in.i32(&version))
            return nullptr;
    }
    if (type != TR_LT114_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (version != TR_LT114_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    auto *tr = static_cast<tr_lt114 *>(qv_alloc0(sizeof(tr_lt114)));
    if (tr == nullptr)
        return nullptr;
    tr->props = read_props(file);
    if (tr->props == nullptr)
        return refuse_read(tr);
    qv_file_source in(file);
    // Asks ahead for both state arrays and the label_len word, before memory is taken for them: 3
    // states need 3 * 8 + 4 = 28 bytes.
    if (!in.need(8, what) || !in.u32(&tr->nb_states) || !in.u32(&tr->nb_trans) ||
        !in.need(uint64_t{tr->nb_states} * 8 + 4, what))
        return refuse_read(tr);
    tr->types = read_words<int32_t>(in, tr->nb_states);
    if (tr->types == nullptr)
        return refuse_read(tr);
    tr->first = read_words<uint32_t>(in, tr->nb_states);
    if (tr->first == nullptr || !in.u32(&tr->label_len) || !in.need(uint64_t{tr->label_len} + 4, what))
        return refuse_read(tr);
    tr->labels = static_cast<uint8_t *>(qv_read_block(in, tr->label_len));
    // Unlike read_words, the block may be null for length 0, so null is a failure just when bytes
    // were expected.
    if ((tr->labels == nullptr && tr->label_len != 0) || !in.u32(&tr->target_count) ||
        !in.need(uint64_t{tr->target_count} * 4, what))
        return refuse_read(tr);
    tr->targets = read_words<int32_t>(in, tr->target_count);
    if (tr->targets == nullptr)
        return refuse_read(tr);
    char detail[160];
    if (table_fault_tr_lt114(tr, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(tr);
    }
    return tr;
}

// ---------------------------------------------------------------------------------------
// Memory image: the record, the props image, then the arrays of the field list, each at
// the next multiple of 8.

namespace {

uint64_t state_words(const tr_lt114 *tr)
{
    return uint64_t{tr->nb_states} * 4;
}
uint64_t label_bytes(const tr_lt114 *tr)
{
    return tr->label_len;
}
uint64_t target_words(const tr_lt114 *tr)
{
    return uint64_t{tr->target_count} * 4;
}

// The order here is the order in the image. Sizing, writing and relocation share this list, so a
// new array must be added here, with a length computed from counts that fill_record stores.
const image_field<tr_lt114> kImageFields[] = {
    image_props_field<tr_lt114>(offsetof(tr_lt114, props)),
    image_array<tr_lt114>(offsetof(tr_lt114, types), state_words),
    image_array<tr_lt114>(offsetof(tr_lt114, first), state_words),
    image_array<tr_lt114>(offsetof(tr_lt114, labels), label_bytes),
    image_array<tr_lt114>(offsetof(tr_lt114, targets), target_words),
};

// owner and in_region are left out because they describe one loaded record; the relocator sets
// them itself.
void fill_record(tr_lt114 *record, const tr_lt114 *tr)
{
    record->count = tr->count;
    record->nb_states = tr->nb_states;
    record->nb_trans = tr->nb_trans;
    record->label_len = tr->label_len;
    record->target_count = tr->target_count;
}

}  // namespace

uint64_t mem_tr_lt114(const tr_lt114 *tr)
{
    return mem_image_fields(tr, kImageFields);
}

uint64_t serialize_tr_lt114(void *buffer, const tr_lt114 *tr)
{
    return serialize_image_fields(buffer, tr, kImageFields, {fill_record});
}

uint64_t serialize_to_file_tr_lt114(FILE *file, const tr_lt114 *tr)
{
    return serialize_to_file_image_fields(file, tr, kImageFields, {fill_record});
}

tr_lt114 *offset_pointers_tr_lt114_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    // Relocation works on a local copy, so the final record is allocated once the checks have
    // passed.
    tr_lt114 record;
    auto refuse = [&record, pool]() -> tr_lt114 * {
        if (pool == nullptr)
            rm_client_shmem_props(record.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const tr_lt114 *>(image), &record, pool, kImageFields))
        return refuse();
    char detail[160];
    // Null arrays are acceptable just when their count is 0. These tests must come before
    // table_fault_tr_lt114, which reads through the pointers without testing them.
    const bool arrays = record.nb_states == 0 || (record.types != nullptr && record.first != nullptr);
    const bool slots = record.target_count == 0 || (record.labels != nullptr && record.targets != nullptr);
    if (!arrays || !slots || record.props == nullptr || table_fault_tr_lt114(&record, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *tr =
        static_cast<tr_lt114 *>(pool != nullptr ? plmr_alloc(pool, sizeof(tr_lt114)) : qv_alloc(sizeof(tr_lt114)));
    if (tr == nullptr)
        return refuse();
    // The array pointers are copied as they are and still point into the image, so the image must
    // outlive the record.
    memcpy(static_cast<void *>(tr), &record, sizeof record);
    tr->count = 0;
    // Together with in_region this picks the branch of free_record: a record made without a pool
    // is freed later, one from a pool is left to it.
    tr->owner = -1;
    tr->in_region = pool != nullptr ? 1 : 0;
    return tr;
}

tr_lt114 *offset_pointers_tr_lt114(const void *image, const image_extent *extent)
{
    return offset_pointers_tr_lt114_with_plmr(image, extent, nullptr);
}
