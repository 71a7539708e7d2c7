// mul_hf files and memory images, and the one check of a loaded record: every state
// decodes inside its own bits to states of the automaton, so the slots trust what they
// read afterwards. Layouts in mul_hf.h.
#include <cinttypes>
#include <cstring>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/value_map.h"
#include "zade/alph_o.h"

namespace {

const char kCorrupt[] = "Corrupt mul_hf automaton: %s";
const char kBody[] = "mul_hf automaton";
constexpr int32_t kAlphabetFollows = 1;

// ---------------------------------------------------------------------------------------
// The check of a loaded record. The reason in detail, or null when the record is sound.

bool decodes(const code_o *code, bool is_signed)
{
    return code != nullptr && (is_signed ? code->slots.l_decode_bv != nullptr : code->slots.ul_decode_bv != nullptr);
}

// A vector's decoders read every byte its size announces: an image may store a size
// without a place for the bytes (the vector's own relocation refuses that only when bits
// are announced too).
bool holds_its_bytes(const bit_vector *bv)
{
    return bv->bytes != nullptr || bv->byte_size == 0;
}

const char *record_fault(const mul_hf *m, char *detail, size_t room)
{
    auto fault = [&](const char *format, auto... args) {
        snprintf(detail, room, format, args...);
        return detail;
    };
    if (m->dim == 0 || m->dim > MUL_HF_MAX_BANDS)
        return fault("%u bands", m->dim);
    if (m->props == nullptr || m->props->dim != m->dim)
        return fault("a property record of %u bands", m->props != nullptr ? m->props->dim : 0);
    if (m->bits == nullptr || m->positions == nullptr || !decodes(m->type_code, false) ||
        !decodes(m->offset_code, true) || m->band_codes == nullptr)
        return fault("%s", "a part is missing");
    if (!holds_its_bytes(m->bits))
        return fault("bits of %u bytes without a place for them", m->bits->byte_size);
    for (uint32_t b = 0; b < m->dim; b++)
        if (!decodes(m->band_codes[b], false))
            return fault("band %u has no letter code", b);
    const reg_mapping *map = m->positions;
    if (map->type > REG_MAPPING_LINE || map->width > REG_MAPPING_MAX_WIDTH || map->is_signed > 1 ||
        (map->nb_parameters > 0 && map->parameters == nullptr) ||
        (map->corrections != nullptr && !holds_its_bytes(map->corrections)))
        return fault("%s", "a position mapping that cannot be read");
    if (m->source_type != MUL_HF_FROM_FSO && m->source_type != MUL_HF_FROM_AT_L13)
        return fault("source type %d", m->source_type);
    if (m->source_type == MUL_HF_FROM_AT_L13 && m->dim != 1)
        return fault("an AT_L13 source of %u bands", m->dim);
    const uint64_t room_bits = uint64_t{m->bits->byte_size} * 8;
    // Every state takes at least one bit, so the count is bounded before the walk.
    if (m->nb_states > room_bits || m->positions->n != uint64_t{m->nb_states} + 1)
        return fault("%u states in %" PRIu64 " bits with %u positions", m->nb_states, room_bits, m->positions->n);
    if (m->nb_states == 0)
        return m->nb_trans == 0 ? nullptr : fault("%u transitions without states", m->nb_trans);
    uint64_t transitions = 0;
    uint64_t at = state_position_mul_hf(m, 0);
    for (uint32_t s = 0; s < m->nb_states; s++) {
        const uint64_t end = state_position_mul_hf(m, s + 1);
        if (at != state_position_mul_hf(m, s) || end < at || end > room_bits)
            return fault("state %u lies outside the bits", s);
        // One field at a time: each takes a bit at least and ends inside the state.
        auto field = [&](const code_o *code, bool is_signed, uint32_t *value) {
            uint32_t bits = 0;
            const auto p = static_cast<uint32_t>(at);
            *value = is_signed ? static_cast<uint32_t>(code->slots.l_decode_bv(code, m->bits, p, &bits))
                               : code->slots.ul_decode_bv(code, m->bits, p, &bits);
            at += bits;
            return bits != 0 && at <= end;
        };
        uint32_t value = 0;
        if (!field(m->type_code, false, &value))
            return fault("the type of state %u leaves its bits", s);
        while (at < end) {
            for (uint32_t b = 0; b < m->dim; b++)
                if (!field(m->band_codes[b], false, &value))
                    return fault("a letter of state %u leaves its bits", s);
            if (!field(m->offset_code, true, &value))
                return fault("an offset of state %u leaves its bits", s);
            if (s + value >= m->nb_states)
                return fault("transition of state %u to state %u of %u", s, s + value, m->nb_states);
            transitions++;
        }
    }
    if (transitions != m->nb_trans)
        return fault("%" PRIu64 " transitions where %u are announced", transitions, m->nb_trans);
    return nullptr;
}

mul_hf *refuse_read(mul_hf *m)
{
    free_mul_hf(m);
    return nullptr;
}

// The code read with the record's use; null after its error or when it cannot decode.
code_o *read_kept_code(FILE *file, bool is_signed)
{
    code_o *code = read_code_o(file);
    if (code == nullptr)
        return nullptr;
    if (!decodes(code, is_signed)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "a code that cannot decode its field");
        rm_code_o(code, 0);
        return nullptr;
    }
    code->count = 1;
    return code;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Files.

int write_mul_hf(FILE *file, const mul_hf *m)
{
    if (QV_FAILED(file != nullptr && m != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(MUL_HF_TYPE);
    out.i32(MUL_HF_VERSION);
    out.u32(m->dim);
    if (!out.ok || write_props(file, m->props) == 0)
        return 0;
    out.i32(m->reserved);
    out.u32(m->nb_states);
    out.u32(m->nb_trans);
    if (!out.ok || write_bit_vector(file, m->bits) == 0)
        return 0;
    std::vector<const code_o *> codes{m->type_code};
    codes.insert(codes.end(), m->band_codes, m->band_codes + m->dim);
    codes.push_back(m->offset_code);
    for (const code_o *code : codes)
        if (code->slots.write == nullptr || code->slots.write(file, code) == 0)
            return 0;
    if (write_reg_mapping(file, m->positions) == 0)
        return 0;
    out.i32(m->source_type);
    for (uint32_t b = 0; b < m->dim && out.ok; b++) {
        if (m->alph[b] == nullptr) {
            out.i32(static_cast<int32_t>(QV_NONE));
            continue;
        }
        out.i32(kAlphabetFollows);
        if (!out.ok || write_alph_o(file, m->alph[b]) == 0)
            return 0;
    }
    return out.ok ? 1 : 0;
}

mul_hf *read_mul_hf(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    uint32_t dim = 0;
    {
        qv_file_source in(file);
        if (!in.need(12, kBody) || !in.i32(&type) || !in.i32(&version) || !in.u32(&dim))
            return nullptr;   // the truncation error is raised
    }
    if (type != MUL_HF_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type.");
        return nullptr;   // what follows is not ours: reading on would interpret anything
    }
    if (version != MUL_HF_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    if (dim == 0 || dim > MUL_HF_MAX_BANDS) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt mul_hf automaton: %u bands", dim);
        return nullptr;
    }
    {
        // Each band has at least a code tag and an alphabet word.
        qv_file_source in(file);
        if (!in.need(8ULL * dim, kBody))
            return nullptr;
    }
    mul_hf *m = init_mul_hf(dim);
    if (m == nullptr)
        return nullptr;
    free_props(m->props);
    m->props = read_props(file);
    if (m->props == nullptr)
        return refuse_read(m);
    {
        qv_file_source in(file);
        if (!in.need(12, kBody) || !in.i32(&m->reserved) || !in.u32(&m->nb_states) || !in.u32(&m->nb_trans))
            return refuse_read(m);
    }
    if ((m->bits = read_bit_vector(file)) == nullptr || (m->type_code = read_kept_code(file, false)) == nullptr)
        return refuse_read(m);
    for (uint32_t b = 0; b < dim; b++)
        if ((m->band_codes[b] = read_kept_code(file, false)) == nullptr)
            return refuse_read(m);
    if ((m->offset_code = read_kept_code(file, true)) == nullptr || (m->positions = read_reg_mapping(file)) == nullptr)
        return refuse_read(m);
    qv_file_source in(file);
    if (!in.need(4, kBody) || !in.i32(&m->source_type))
        return refuse_read(m);
    for (uint32_t b = 0; b < dim; b++) {
        int32_t flag = 0;
        {
            qv_file_source word(file);   // measured again: the alphabet reader moves the stream
            if (!word.need(4, kBody) || !word.i32(&flag))
                return refuse_read(m);
        }
        if (flag == static_cast<int32_t>(QV_NONE))
            continue;
        if (flag != kAlphabetFollows) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt mul_hf automaton: alphabet word %d of band %u", flag, b);
            return refuse_read(m);
        }
        alph_o *a = read_alph_o(file);
        if (a == nullptr)
            return refuse_read(m);
        add_count_alph_o(a);   // the stream's readers share it
        m->alph[b] = a;
    }
    char detail[160];
    if (record_fault(m, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(m);
    }
    note_letter_order_mul_hf(m);
    return m;
}

// ---------------------------------------------------------------------------------------
// Memory images. A code's image is its nested image (code_o.h), which its kind's row lays
// and rebuilds.

namespace {

uint64_t serialize_to_file_unused(FILE *, const void *)
{
    return 0;   // the stream form of a whole record is made from two in-memory images
}

uint64_t mem_alphabet_image(const alph_o *a)
{
    return mem_alph_o(const_cast<alph_o *>(a));
}

uint64_t serialize_alphabet_image(void *buffer, const alph_o *a)
{
    return serialize_alph_o(buffer, const_cast<alph_o *>(a));
}

alph_o *relocate_alphabet_image(const void *image, const image_extent *extent, plmr *pool)
{
    alph_o *a = relocate_nested_alph_o(image, extent, pool);
    if (a != nullptr)
        a->count = 1;   // the record's use, whatever the image held
    return a;
}

uint64_t dim_of(const mul_hf *m)
{
    return m->dim;
}

constexpr image_nested_ops kCodeOps = nested_image_ops<code_o, mem_nested_code_o, serialize_nested_code_o,
                                                       serialize_to_file_unused, relocate_nested_code_o>;

const image_field<mul_hf> kImageFields[] = {
    image_props_field<mul_hf>(offsetof(mul_hf, props)),
    image_nested<mul_hf>(offsetof(mul_hf, bits),
                         nested_image_ops<bit_vector, mem_bit_vector, serialize_bit_vector,
                                          serialize_to_file_bit_vector, offset_pointers_bit_vector_with_plmr>),
    image_nested<mul_hf>(offsetof(mul_hf, type_code), kCodeOps),
    image_nested_array<mul_hf>(offsetof(mul_hf, band_codes), dim_of, kCodeOps),
    image_nested<mul_hf>(offsetof(mul_hf, offset_code), kCodeOps),
    image_nested<mul_hf>(offsetof(mul_hf, positions),
                         nested_image_ops<reg_mapping, mem_reg_mapping, serialize_reg_mapping,
                                          serialize_to_file_reg_mapping, offset_pointers_reg_mapping_with_plmr>),
    image_nested_array<mul_hf>(offsetof(mul_hf, alph), dim_of,
                               nested_image_ops<alph_o, mem_alphabet_image, serialize_alphabet_image,
                                                serialize_to_file_unused, relocate_alphabet_image>),
};

void fill_head(mul_hf *head, const mul_hf *m)
{
    head->count = m->count;
    head->owner = m->owner;
    head->reserved = m->reserved;
    head->nb_states = m->nb_states;
    head->nb_trans = m->nb_trans;
    head->dim = m->dim;
    head->source_type = m->source_type;
}

// Turns an image built at first into its stream form at position: the same image built at
// second tells the pointers apart (they moved by the distance between the two buffers).
bool to_stream_form(uint64_t *first, const uint64_t *second, uint64_t words, uint64_t position)
{
    const uint64_t base = reinterpret_cast<uintptr_t>(first);
    const uint64_t distance = reinterpret_cast<uintptr_t>(second) - base;
    for (uint64_t i = 0; i < words; i++) {
        if (first[i] == second[i])
            continue;
        if (second[i] - first[i] != distance || first[i] < base || first[i] - base > 8 * words)
            return false;
        first[i] = first[i] - base + position;
    }
    return true;
}

// The alphabets a record relocated into a pool makes lie in the pool: its release (the
// pool's) is the only one, so a shell's release only gives back a shared use.
void rm_pooled_alphabet(alph_o *a, int32_t owner)
{
    // The pool holds the shell: a last use frees nothing, others drop atomically beside the
    // engines of other threads.
    drop_shared_use(a->count, a->owner == owner);
}

void free_pooled_alphabet(alph_o *) {}

// A copy in pool of made, shell and kind record (object_bytes that point nowhere), made
// given back; null when made is null or no memory.
alph_o *alphabet_into_pool(alph_o *made, uint64_t object_bytes, plmr *pool)
{
    if (made == nullptr)
        return nullptr;
    auto *shell = static_cast<alph_o *>(plmr_alloc(pool, sizeof(alph_o)));
    void *object = shell != nullptr ? plmr_alloc(pool, object_bytes) : nullptr;
    if (object != nullptr) {
        memcpy(static_cast<void *>(shell), made, sizeof(alph_o));
        memcpy(object, made->object, object_bytes);
        shell->object = object;
        shell->count = 0;
        shell->slots.rmO = rm_pooled_alphabet;
        shell->slots.freeFSO = free_pooled_alphabet;
    }
    rm_alph_o(made, 0);
    return object != nullptr ? shell : nullptr;
}

// What getAlph would make on first use for the bands that kept no alphabet, made now in
// the pool (getAlph does not know the pool): one CHAR and one INT alphabet, each shared by
// its bands. False when no memory.
bool make_pooled_alphabets(mul_hf *m, plmr *pool)
{
    alph_o *bytes = nullptr;
    alph_o *integers = nullptr;
    for (uint32_t b = 0; b < m->dim; b++) {
        if (m->alph[b] != nullptr)
            continue;
        // The kind of alphabet as getAlph chooses it: CHAR for a band of a byte code.
        const code_o_kind *code_kind = find_code_o_kind(m->band_codes[b]->kind);
        const bool byte_band = code_kind != nullptr && code_kind->facts.byte_code;
        alph_o *&shared = byte_band ? bytes : integers;
        if (shared == nullptr)
            shared = byte_band ? alphabet_into_pool(get_alp_ascii_alph_o('0'), sizeof(alp_ascii), pool)
                               : alphabet_into_pool(new_alp_int_alph_o(ALP_INT_PLAIN), sizeof(alp_int), pool);
        if (shared == nullptr)
            return false;
        shared->count++;   // the band's use
        m->made_alph[b] = shared;
    }
    return true;
}

void give_back_codes(mul_hf *m)
{
    for (code_o **code : {&m->type_code, &m->offset_code})
        if (*code != nullptr)
            rm_code_o(*code, 0);
    if (m->band_codes != nullptr)
        for (uint32_t b = 0; b < m->dim; b++)
            if (m->band_codes[b] != nullptr)
                rm_code_o(m->band_codes[b], 0);
}

// Zeroed bytes from pool, else from the heap.
void *zeroed(plmr *pool, uint64_t bytes)
{
    if (pool == nullptr)
        return qv_alloc0(bytes);
    void *memory = plmr_alloc(pool, bytes);
    if (memory != nullptr)
        memset(memory, 0, bytes);
    return memory;
}

}  // namespace

uint64_t mem_mul_hf(const mul_hf *m)
{
    // A kept alphabet or a code without an image (after its error) leaves the record without one.
    for (uint32_t b = 0; b < m->dim; b++)
        if ((m->alph[b] != nullptr && mem_alph_o(m->alph[b]) == 0) ||
            (m->band_codes[b] != nullptr && mem_nested_code_o(m->band_codes[b]) == 0))
            return 0;
    if ((m->type_code != nullptr && mem_nested_code_o(m->type_code) == 0) ||
        (m->offset_code != nullptr && mem_nested_code_o(m->offset_code) == 0))
        return 0;
    return mem_image_fields(m, kImageFields);
}

uint64_t serialize_mul_hf(void *buffer, const mul_hf *m)
{
    if (mem_mul_hf(m) == 0)
        return 0;
    return serialize_image_fields(buffer, m, kImageFields, {fill_head});
}

uint64_t serialize_to_file_mul_hf(FILE *file, const mul_hf *m)
{
    if (QV_FAILED(file != nullptr && m != nullptr))
        return 0;
    const long position = ftell(file);
    if (position < 0)
        return 0;
    const uint64_t bytes = mem_mul_hf(m);
    if (bytes == 0)
        return 0;
    std::vector<uint64_t> first(bytes / 8 + 1), second(bytes / 8 + 1);
    const uint64_t used = serialize_mul_hf(first.data(), m);
    if (serialize_mul_hf(second.data(), m) != used || used > bytes ||
        !to_stream_form(first.data(), second.data(), used / 8, static_cast<uint64_t>(position)))
        return 0;
    return write_image_bytes(file, first.data(), used) != 0 ? used : 0;
}

mul_hf *offset_pointers_mul_hf_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    mul_hf head{};
    const bool placed = relocate_image_record(extent, static_cast<const mul_hf *>(image), &head, pool, kImageFields) != 0;
    // What the relocation made is released as a record over an image; the scalars copied
    // from a damaged record must not name anything.
    head.made_alph = nullptr;
    head.owner = -1;
    head.in_region = 0;
    head.spare = 0;
    auto release = [&head, pool]() -> mul_hf * {
        if (pool != nullptr) {
            // What relocation took from the pool stays there; the codes' kinds make theirs
            // on the heap whatever pool is given, so those go back.
            give_back_codes(&head);
            return nullptr;
        }
        auto *copy = static_cast<mul_hf *>(qv_alloc0(sizeof(mul_hf)));
        if (copy != nullptr) {
            memcpy(static_cast<void *>(copy), &head, sizeof head);
            free_mul_hf(copy);
        }
        return nullptr;
    };
    if (!placed)
        return release();   // the parts made so far are in head, the others null
    char detail[160];
    if (record_fault(&head, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return release();
    }
    const uint64_t band_bytes = 8 * uint64_t{head.dim};
    auto *m = static_cast<mul_hf *>(zeroed(pool, sizeof(mul_hf)));
    auto *made = static_cast<alph_o **>(zeroed(pool, band_bytes));
    // An image without kept alphabets may store no array for them: the slots read one.
    auto *kept = head.alph != nullptr ? head.alph : static_cast<alph_o **>(zeroed(pool, band_bytes));
    if (m == nullptr || made == nullptr || kept == nullptr) {
        if (pool == nullptr) {
            qv_free(m);
            qv_free(made);
            if (kept != head.alph)
                qv_free(kept);
        }
        return release();
    }
    memcpy(static_cast<void *>(m), &head, sizeof head);
    m->count = 0;
    m->made_alph = made;
    m->alph = kept;
    m->in_region = pool != nullptr ? 1 : 0;
    note_letter_order_mul_hf(m);
    if (pool != nullptr && !make_pooled_alphabets(m, pool)) {
        give_back_codes(m);
        return nullptr;
    }
    return m;
}

mul_hf *offset_pointers_mul_hf(const void *image, const image_extent *extent)
{
    return offset_pointers_mul_hf_with_plmr(image, extent, nullptr);
}
