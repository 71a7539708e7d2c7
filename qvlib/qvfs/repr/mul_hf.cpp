// mul_hf: the record, the two builders, the state decoder, the unpacking back to AT_L13
// and the display. Files and images are in mul_hf_io.cpp, the fso slots in mul_hf_fso.cpp.
#include "qvfs/repr/mul_hf.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_codes.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_codes.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvzp/best_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/value_map.h"
#include "zade/alph_o.h"

namespace {

// Process-wide, unlocked, as every trace switch of the library.
int trace_build = 0;

// Positions are 32-bit: the whole automaton must stay below this many bits, with room for
// one more field read past the last state.
constexpr uint64_t kMaxBits = 0xFFFFFF00u;

template <typename T> T **new_array(uint32_t n)
{
    // An n of 0 still asks for one entry, so a null result means a lack of memory. The entries
    // start null, which lets free_mul_hf run over an array that is only partly filled.
    return static_cast<T **>(qv_alloc0(uint64_t{n == 0 ? 1 : n} * sizeof(T *)));
}

// The decoding form of code, with one use held by the record. A code made for the record
// alone (owned) is handed over; a caller's code stays the caller's too: a count of 0 or 1
// means one holder, so a second holder makes it at least 2.
code_o *keep_code(code_o *code, bool owned)
{
    // The slot is optional. When present it may answer a new code, the same code or null, and the
    // lines below treat each case.
    code_o *kept = code->slots.shrinkForDecode != nullptr ? code->slots.shrinkForDecode(code) : code;
    // The full code is dropped once it is not the one kept, also when shrinking failed. A caller's
    // code is left alone, since the caller still holds it.
    if (kept != code && owned)
        rm_code_o(code, 0);
    if (kept == nullptr)
        return nullptr;
    // The same object now has two holders. A count of 0 or 1 becomes 2, and a count of 3 becomes
    // 4.
    if (kept == code && !owned)
        kept->count = kept->count == 0 ? 2 : kept->count + 1;
    else if (kept->count == 0)
        kept->count = 1;
    return kept;
}

// Appends the fields of the states in order. Source gives nb_states, type(s) and
// each_trans(s, body(letters, target)) (false after its error).
class state_encoder {
public:
    // There is one position more than there are states: the last is the end of the bits, so that
    // state s runs from position s to position s + 1 without a special case for the last state.
    explicit state_encoder(mul_hf *m, uint32_t nb_states) : m_(m), positions_(uint64_t{nb_states} + 1) {}

    bool start_state(uint32_t s, int32_t type)
    {
        // The position is noted before the type is written, so a state's bits begin with its type.
        // The cast loses nothing, because put stops the build once at_ passes kMaxBits.
        positions_[s] = static_cast<uint32_t>(at_);
        return put(m_->type_code->slots.ul_encode_bv(m_->type_code, m_->bits, static_cast<uint32_t>(at_),
                                                     static_cast<uint32_t>(type)));
    }
    bool transition(uint32_t s, const uint32_t *letters, uint32_t target)
    {
        // The letters go out in band order and the offset last. decode_trans_mul_hf and
        // isin_word_mul_hf read the fields in this same order, and nothing in the bits separates
        // them, so a change here must be made there too.
        for (uint32_t b = 0; b < m_->dim; b++) {
            const code_o *code = m_->band_codes[b];
            if (!put(code->slots.ul_encode_bv(code, m_->bits, static_cast<uint32_t>(at_), letters[b])))
                return false;
        }
        // The target is stored as a signed distance from s. From state 7 to state 4 the unsigned
        // difference wraps and the cast makes it -3; the decoder adds it to 7 with the same
        // wrapping and gets 4.
        const code_o *offsets = m_->offset_code;
        return put(offsets->slots.l_encode_bv(offsets, m_->bits, static_cast<uint32_t>(at_),
                                               static_cast<int32_t>(target - s)));
    }
    // Records the end, trims the vector and builds the mapping.
    bool finish(uint32_t nb_states)
    {
        positions_[nb_states] = static_cast<uint32_t>(at_);
        // The count is in groups of 8 bits, rounded so as to cover the last bit: 17 bits keep 3
        // groups, and 16 bits also keep 3.
        if (!cut_size_bv(m_->bits, static_cast<uint32_t>(at_ / 8 + 1)))
            return false;
        m_->positions = build_from_utab_reg_mapping(positions_.data(), nb_states + 1);
        return m_->positions != nullptr;
    }
    uint32_t at() const { return static_cast<uint32_t>(at_); }

private:
    // Takes the number of bits an encoder has just written and moves the end forward. Since 0
    // stands for failure, every field has to take at least one bit.
    bool put(uint32_t bits)
    {
        if (bits == 0)
            return false;   // the code raised its error, or the vector could not grow
        // The sum is made in 64 bits, so that it passes the limit and is seen to do so, where a
        // 32-bit sum could wrap back to a small position.
        at_ += bits;
        if (at_ > kMaxBits) {
            QV_RAISE(QV_ERR_ERROR, "The automaton needs more than %" PRIu64 " bits: too large for a mul_hf\n",
                     kMaxBits);
            return false;
        }
        return true;
    }

    mul_hf *m_;
    std::vector<uint32_t> positions_;
    uint64_t at_ = 0;
};

mul_hf *refuse_build(mul_hf *m)
{
    // The builders come here at whatever point they fail. Fields not yet filled are still null
    // from the zeroed allocation, and the null returned lets a caller leave in one statement.
    free_mul_hf(m);
    return nullptr;
}

void trace_positions(const std::vector<uint32_t> &positions, const mul_hf *m)
{
    // The positions go to standard error with the rest of the trace, never to a file of
    // a fixed name in the working directory.
    qv_diag(QV_DIAG_PROGRESS, "Writes the state positions in the bit vector\n");
    // positions needs an entry for each state of m, so the trace switch must hold the same value
    // from the start of a build to its end.
    for (uint32_t s = 0; s < m->nb_states; s++)
        qv_diag(QV_DIAG_PROGRESS, "%u %u\n", s, positions[s]);
}

void trace_bits(const mul_hf *m, uint32_t from, uint32_t to)
{
    // The bit at to is not shown: a field runs from its start up to the start of the next one.
    for (uint32_t i = from; i < to; i++)
        qv_diag_char(QV_DIAG_PROGRESS, bit_at_bv(m->bits, i) ? '1' : '0');
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

mul_hf *init_mul_hf(uint32_t dim)
{
    // With 0 bands refused, band_codes[0] and letters[0] exist in every record made here.
    if (dim == 0 || dim > MUL_HF_MAX_BANDS) {
        QV_RAISE(QV_ERR_ERROR, "A mul_hf cannot have %u bands\n", dim);
        return nullptr;
    }
    // The zeroed memory matters: free_mul_hf tells the parts that were built from those that were
    // not by their null pointers.
    auto *m = static_cast<mul_hf *>(qv_alloc0(sizeof(mul_hf)));
    if (m == nullptr)
        return nullptr;
    m->dim = dim;
    m->source_type = MUL_HF_FROM_FSO;
    m->props = init_props(dim);
    m->band_codes = new_array<code_o>(dim);
    m->alph = new_array<alph_o>(dim);
    m->made_alph = new_array<alph_o>(dim);
    if (m->props == nullptr || m->band_codes == nullptr || m->alph == nullptr || m->made_alph == nullptr)
        return refuse_build(m);
    return m;
}

// Three kinds of record end here. One relocated into a region is left alone, one relocated outside
// a region gives up its own parts but not the arrays lying in the image, and a built one gives up
// everything.
void free_mul_hf(mul_hf *m)
{
    if (m == nullptr)
        return;
    if (m->owner == -1 && m->in_region)
        return;   // the region's, with every part and alphabet relocation made
    const bool over_image = m->owner == -1;
    // The tag -1 marks the record as relocated and is not used to release its parts; they are
    // released under owner 0.
    const int32_t owner = over_image ? 0 : m->owner;
    if (m->band_codes != nullptr)
        for (uint32_t b = 0; b < m->dim; b++)
            if (m->band_codes[b] != nullptr)
                rm_code_o(m->band_codes[b], owner);
    if (over_image) {
        // The props contents and the bit array lie in the image, so just the structures around
        // them are freed.
        rm_client_shmem_props(m->props);
        if (m->bits != nullptr)
            free_without_array_bit_vector(m->bits);
    } else {
        if (m->props != nullptr)
            free_props(m->props);
        free_bit_vector(m->bits);
    }
    if (m->type_code != nullptr)
        rm_code_o(m->type_code, owner);
    if (m->offset_code != nullptr)
        rm_code_o(m->offset_code, owner);
    free_reg_mapping(m->positions);
    // Both lists may hold null for a band. Entries of alph are released under the record's owner,
    // those of made_alph under 0.
    for (alph_o **list : {m->alph, m->made_alph})
        if (list != nullptr)
            for (uint32_t b = 0; b < m->dim; b++)
                if (list[b] != nullptr)
                    rm_alph_o(list[b], list == m->alph ? owner : 0);
    qv_free(m->band_codes);
    qv_free(m->alph);
    qv_free(m->made_alph);
    qv_free(m);
}

void rm_mul_hf(mul_hf *m, int32_t owner)
{
    if (m == nullptr)
        return;
    // Counts 0 and 1 both mean a last holder, and then the record goes whatever owner is passed.
    // From 2 upward a matching owner takes one use off, and another owner changes nothing.
    if (m->count < 2) {
        free_mul_hf(m);
        return;
    }
    if (m->owner == owner)
        m->count--;
}

int *set_trace_at_l13_to_mul_hf_buff(int flag)
{
    trace_build = flag;
    // The address of the switch itself is returned, so a caller can go on changing it without
    // another call.
    return &trace_build;
}

// ---------------------------------------------------------------------------------------
// Building from any fso.

mul_hf *fso_to_mul_hf(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    if (trace_build)
        qv_diag(QV_DIAG_PROGRESS, "fso_to_mul_hf_buff(FSO)\n");
    const fso_slots &sl = f->slots;
    // These slots are all called further down without another test. spaceDim, getAlph and props
    // are optional and are tested where they are used.
    if (sl.getTransX == nullptr || sl.firstTransX == nullptr || sl.nextTransX == nullptr ||
        sl.labelsX == nullptr || sl.arrStateX == nullptr || sl.freeTransX == nullptr || sl.stateType == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The fso of type %u offers no transition cursor to compress\n", f->type);
        return nullptr;
    }
    // A source that does not tell its dimension is taken as having one band.
    const uint32_t dim = sl.spaceDim != nullptr ? sl.spaceDim(f) : 1;
    mul_hf *m = init_mul_hf(dim);
    if (m == nullptr)
        return nullptr;
    m->nb_states = f->nb_states;
    m->nb_trans = f->nb_transitions;

    // Letter codes: byte Huffman for CHAR bands, the best integer code for the others.
    std::vector<int32_t> labels;
    for (uint32_t b = 0; b < dim; b++) {
        alph_o *a = sl.getAlph != nullptr ? sl.getAlph(f, b) : nullptr;
        code_o *code = nullptr;
        if (a != nullptr && a->type == ALPH_CHAR) {
            hf_ascii *hf = make_hf_ascii_from_band_fso(f, b);
            if (hf == nullptr)
                return refuse_build(m);
            // On success the code takes over the Huffman object. On failure it is still held here
            // and has to be freed.
            code = hf_ascii_to_code_o(hf);
            if (code == nullptr)
                free_hf_ascii(hf);
        } else {
            labels.resize(f->nb_transitions);
            const uint32_t n = build_label_array_fso(labels.data(), f, b);
            code = build_best_code_nb_code_o_level(labels.data(), n, 1);
        }
        // keep_code stores its result in the record at once, so that refuse_build releases this
        // code and those of the earlier bands if a later step fails.
        if (code == nullptr || (m->band_codes[b] = keep_code(code, true)) == nullptr)
            return refuse_build(m);
        // Alphabets of type CHAR and INT are not recorded, and their band keeps a null entry.
        // Another alphabet is shared with the source, and gains a use when its owner is 0.
        if (a != nullptr && a->type != ALPH_CHAR && a->type != ALPH_INT) {
            if (a->owner == 0)
                add_count_alph_o(a);
            m->alph[b] = a;
        }
    }
    code_o *offsets = build_best_offset_code_o_fso(f);
    if (offsets == nullptr || (m->offset_code = keep_code(offsets, true)) == nullptr)
        return refuse_build(m);
    code_o *types = build_best_stype_code_o_fso(f);
    if (types == nullptr || (m->type_code = keep_code(types, true)) == nullptr)
        return refuse_build(m);

    // This is a first size and not a bound: the encoders can grow the vector as they append, and
    // finish trims it.
    m->bits = init_bit_vector(f->nb_states + 8);
    if (m->bits == nullptr)
        return refuse_build(m);
    state_encoder out(m, f->nb_states);
    fso_trans_iterator cursor(f);
    if (!cursor.ok())
        return refuse_build(m);
    std::vector<uint32_t> letters(dim);
    uint32_t walked = 0;
    // States are taken to be numbered from 0 to nb_states - 1. The walk asks for these numbers one
    // by one, and their order becomes the order of the positions.
    for (uint32_t s = 0; s < f->nb_states; s++) {
        if (!out.start_state(s, sl.stateType(f, s)))
            return refuse_build(m);
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
            sl.labelsX(f, letters.data(), t);
            const uint32_t target = sl.arrStateX(f, t);
            // Tested before anything of the transition is written: a target outside the range
            // would have no position for a reader to go to.
            if (target >= f->nb_states) {
                QV_RAISE(QV_ERR_ERROR, "Transition of state %u to state %u of %u: cannot compress it\n", s, target,
                         f->nb_states);
                return refuse_build(m);
            }
            if (!out.transition(s, letters.data(), target))
                return refuse_build(m);
            walked++;
        }
    }
    m->nb_trans = walked;   // what the cursor gave, whatever the record's count said
    // The end position and the mapping must exist before note_letter_order_mul_hf, which finds
    // each state through them.
    if (!out.finish(f->nb_states))
        return refuse_build(m);
    m->source_type = MUL_HF_FROM_FSO;
    note_letter_order_mul_hf(m);
    // Props for another number of bands are not copied; the record then keeps the fresh ones from
    // init_mul_hf.
    if (sl.props != nullptr && sl.props(f) != nullptr && sl.props(f)->dim == dim)
        cp_props(m->props, sl.props(f));
    return m;
}

// ---------------------------------------------------------------------------------------
// Building from an AT_L13.

mul_hf *at_l13_to_mul_hf(at_l13 *a)
{
    // Three null codes ask for each of them to be built from a.
    return at_l13_to_mul_hf_buff(a, nullptr, nullptr, nullptr);
}

mul_hf *at_l13_to_mul_hf_buff(at_l13 *a, code_o *letter_code, code_o *offset_code, code_o *type_code)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    mul_hf *m = init_mul_hf(1);
    if (m == nullptr)
        return nullptr;
    m->nb_states = a->nb_states;
    m->nb_trans = a->nb_trans;
    struct wanted {
        code_o *given;
        code_o **place;
        code_o *(*make)(at_l13 *);
    };
    // Each row pairs a code the caller may give with its place in the record and the function that
    // builds it from the automaton when none is given.
    const wanted codes[] = {
        {letter_code, &m->band_codes[0],
         [](at_l13 *aut) -> code_o * {
             hf_ascii *hf = make_hf_ascii_from_at_l13(aut);
             code_o *c = hf != nullptr ? hf_ascii_to_code_o(hf) : nullptr;
             if (c == nullptr)
                 free_hf_ascii(hf);
             return c;
         }},
        {offset_code, &m->offset_code, build_best_offset_code_o_at_l13},
        {type_code, &m->type_code, build_best_stype_code_o_at_l13},
    };
    for (const wanted &w : codes) {
        code_o *code = w.given != nullptr ? w.given : w.make(a);
        // Only a code made here is handed over to the record. A given one gains a holder, or has a
        // shrunk copy made from it, and remains the caller's to release.
        if (code == nullptr || (*w.place = keep_code(code, w.given == nullptr)) == nullptr)
            return refuse_build(m);
    }
    m->bits = init_bit_vector(a->nb_states + 8);
    if (m->bits == nullptr)
        return refuse_build(m);
    state_encoder out(m, a->nb_states);
    std::vector<uint32_t> positions;
    uint32_t walked = 0;
    for (uint32_t s = 0; s < a->nb_states; s++) {
        // The start is read before the type is written, since start_state moves the end forward.
        const uint32_t start = out.at();
        const int32_t type = static_cast<int32_t>(get_type_at_l13(a, s));
        if (!out.start_state(s, type))
            return refuse_build(m);
        if (trace_build) {
            positions.push_back(start);
            qv_diag(QV_DIAG_PROGRESS, "[%u,%d]:<type=", s, type);
            trace_bits(m, start, out.at());
            qv_diag_char(QV_DIAG_PROGRESS, '>');
        }
        // The cells are encoded in list order without sorting, which is what lets unzip_mul_hf
        // give the same order back.
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
            const uint32_t letter = cel_g_13(c), target = cel_d_13(c), before = out.at();
            if (target >= a->nb_states) {
                QV_RAISE(QV_ERR_ERROR, "Transition of state %u to state %u of %u: cannot compress it\n", s, target,
                         a->nb_states);
                return refuse_build(m);
            }
            // With a single band, the address of the one letter serves as the array of letters.
            if (!out.transition(s, &letter, target))
                return refuse_build(m);
            walked++;
            if (trace_build) {
                qv_diag(QV_DIAG_PROGRESS, "- %c -> %u,<- ", static_cast<int>(letter), target);
                trace_bits(m, before, out.at());
                qv_diag(QV_DIAG_PROGRESS, ">,");
            }
        }
        if (trace_build)
            qv_diag_char(QV_DIAG_PROGRESS, '\n');
    }
    // The count becomes the number of cells really encoded, whatever a->nb_trans said.
    m->nb_trans = walked;
    if (!out.finish(a->nb_states))
        return refuse_build(m);
    if (trace_build)
        trace_positions(positions, m);
    m->source_type = MUL_HF_FROM_AT_L13;
    note_letter_order_mul_hf(m);
    if (a->props != nullptr && a->props->dim == 1)
        cp_props(m->props, a->props);
    return m;
}

// ---------------------------------------------------------------------------------------
// Reading states.

uint32_t state_position_mul_hf(const mul_hf *m, uint32_t s)
{
    // s may equal nb_states, which gives the end of the last state. The loops below rely on it
    // when they ask for position s + 1.
    return maps_reg_mapping(s, m->positions);
}

int32_t state_type_mul_hf(const mul_hf *m, uint32_t s)
{
    uint32_t bits = 0;
    // The type is the first field at a state's position, so it can be read without touching the
    // transitions. Its length is not needed here.
    return static_cast<int32_t>(
        m->type_code->slots.ul_decode_bv(m->type_code, m->bits, state_position_mul_hf(m, s), &bits));
}

// Reads one transition and returns the position of the next. It does not know where the state
// ends: the caller must check that position is below the start of state s + 1, and letters needs
// room for dim values.
uint32_t decode_trans_mul_hf(const mul_hf *m, uint32_t s, uint32_t position, uint32_t *letters, uint32_t *target)
{
    uint32_t bits = 0;
    for (uint32_t b = 0; b < m->dim; b++) {
        const code_o *code = m->band_codes[b];
        letters[b] = code->slots.ul_decode_bv(code, m->bits, position, &bits);
        // The fields vary in length, so each one has to be decoded to learn where the next begins.
        position += bits;
    }
    const int32_t offset = m->offset_code->slots.l_decode_bv(m->offset_code, m->bits, position, &bits);
    *target = s + static_cast<uint32_t>(offset);
    return position + bits;
}

void note_letter_order_mul_hf(mul_hf *m)
{
    std::vector<uint32_t> letters(m->dim);
    // The flag holds until a counterexample turns up, so an automaton without transitions counts
    // as sorted.
    m->band0_sorted = 1;
    for (uint32_t s = 0; s < m->nb_states; s++) {
        uint32_t bits = 0, at = state_position_mul_hf(m, s), target = 0;
        const uint32_t end = state_position_mul_hf(m, s + 1);
        // Decoded for its length alone, to step over the type to the first transition.
        m->type_code->slots.ul_decode_bv(m->type_code, m->bits, at, &bits);
        uint32_t previous = 0;
        for (at += bits; at < end;) {
            at = decode_trans_mul_hf(m, s, at, letters.data(), &target);
            // Equal letters in a row are allowed. A state with 97, 97, 99 keeps the flag, while 99
            // followed by 97 clears it for the whole automaton. The comparison starts afresh at
            // each state.
            if (letters[0] < previous) {
                m->band0_sorted = 0;
                return;
            }
            previous = letters[0];
        }
    }
}

// Follows the word from state 0, taking the first transition that carries each byte, without
// coming back to try a later one. QV_NONE covers both a word that leaves the automaton and one
// that stops in a state of type 0.
uint32_t isin_word_mul_hf(const mul_hf *m, const char *word)
{
    if (QV_FAILED(m != nullptr && word != nullptr) || m->dim != 1 || m->nb_states == 0)
        return QV_NONE;
    const code_o *letters = m->band_codes[0], *offsets = m->offset_code, *types = m->type_code;
    const bit_vector *bv = m->bits;
    uint32_t s = 0, bits = 0;
    // Bytes are read as unsigned, so one of 128 or more is compared as 128 to 255 and not as a
    // negative value turned into a huge letter.
    for (const auto *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++) {
        uint32_t at = state_position_mul_hf(m, s);
        const uint32_t end = state_position_mul_hf(m, s + 1);
        types->slots.ul_decode_bv(types, bv, at, &bits);
        at += bits;
        bool moved = false;
        while (at < end) {
            const uint32_t letter = letters->slots.ul_decode_bv(letters, bv, at, &bits);
            at += bits;
            // The offset is decoded even when the letter does not match, because its length is
            // needed to reach the next transition.
            const int32_t offset = offsets->slots.l_decode_bv(offsets, bv, at, &bits);
            at += bits;
            if (letter == *p) {
                s += static_cast<uint32_t>(offset);
                moved = true;
                break;
            }
            // In a sorted state with letters 97, 99 and 120, a search for 98 stops at 99. Without
            // the flag the scan has to run to the end of the state.
            if (letter > *p && m->band0_sorted)
                break;   // the letters that follow are larger still
        }
        if (!moved)
            return QV_NONE;
    }
    // An empty word comes straight here and is answered by the type of state 0.
    const int32_t type = state_type_mul_hf(m, s);
    return type != 0 ? static_cast<uint32_t>(type) : QV_NONE;
}

const reg_mapping *get_state_pos_mapping_mul_hf(const mul_hf *m)
{
    return m != nullptr ? m->positions : nullptr;
}

// ---------------------------------------------------------------------------------------
// Unpacking, display, check.

at_l13 *unzip_mul_hf(mul_hf *m, int32_t *type)
{
    if (QV_FAILED(m != nullptr))
        return nullptr;
    if (trace_build)
        qv_diag(QV_DIAG_PROGRESS, "unzip(mulh,ptypefile)\n");
    // Only a record built from an AT_L13 is unpacked; one built from an fso is refused even with a
    // single band.
    if (m->source_type != MUL_HF_FROM_AT_L13 || m->dim != 1) {
        QV_RAISE(QV_ERR_ERROR, "Unable to unzip the object");
        return nullptr;
    }
    at_l13 *a = init_at_l13(m->nb_states + 1);
    if (a == nullptr)
        return nullptr;
    // All the states are made before any is filled, so that a->state[s] exists for each s of the
    // second loop.
    for (uint32_t s = 0; s < m->nb_states; s++)
        if (add_state_atl13(a) == 0) {
            free_at_l13(a);
            return nullptr;
        }
    for (uint32_t s = 0; s < m->nb_states; s++) {
        set_type_at_l13(a, s, static_cast<uint32_t>(state_type_mul_hf(m, s)));
        uint32_t bits = 0;
        uint32_t at = state_position_mul_hf(m, s);
        const uint32_t end = state_position_mul_hf(m, s + 1);
        m->type_code->slots.ul_decode_bv(m->type_code, m->bits, at, &bits);
        // Cells are appended, not inserted by label: the order of the source comes back.
        at_l13_cell **tail = &a->state[s]->trans;
        // The bound is tested before each decoding, so a state without transitions gives an empty
        // list.
        for (at += bits; at < end;) {
            uint32_t letter = 0, target = 0;
            at = decode_trans_mul_hf(m, s, at, &letter, &target);
            // The nodes come from the pool of the automaton being built, so on failure they are
            // not freed one by one.
            auto *node = static_cast<at_l13_cell *>(plmr_alloc(a->cell_pool, sizeof(at_l13_cell)));
            if (node == nullptr) {
                free_at_l13(a);
                return nullptr;
            }
            node->cell = make_cell_13(letter, target);
            node->next = nullptr;
            *tail = node;
            // tail points at the link to be written next: first the state's own list head, then
            // the next field of the last node. This appends in constant time and needs no case for
            // the first cell.
            tail = &node->next;
            a->nb_trans++;
        }
    }
    if (m->props != nullptr && m->props->dim == 1)
        cp_props(a->props, m->props);
    if (type != nullptr)
        *type = MUL_HF_FROM_AT_L13;
    return a;
}

void display_mul_hf(FILE *file, const mul_hf *m, int level)
{
    if (QV_FAILED(file != nullptr && m != nullptr))
        return;
    fprintf(file, m->dim == 1 ? "AUTOMATON OF TYPE MUL_LH.\n\n" : "TRANSDUCER OF TYPE MUL_LH.\n\n");
    // The level cuts the output short: 3 or more stops after the title, 2 stops after the counts,
    // and below 2 the states are listed as well.
    if (level >= 3)
        return;
    fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(m->nb_states));
    fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(m->nb_trans));
    if (level >= 2)
        return;
    fprintf(file, "---  STATES  -----------.\n");
    fprintf(file, "(%d : NOT TERMINAL; %d : TERMINAL)\n", 0, 5);
    std::vector<uint32_t> letters(m->dim);
    for (uint32_t s = 0; s < m->nb_states; s++) {
        fprintf(file, "[%d,%d]:", static_cast<int>(s), state_type_mul_hf(m, s));
        uint32_t bits = 0;
        uint32_t at = state_position_mul_hf(m, s);
        const uint32_t end = state_position_mul_hf(m, s + 1);
        m->type_code->slots.ul_decode_bv(m->type_code, m->bits, at, &bits);
        for (at += bits; at < end;) {
            uint32_t target = 0;
            at = decode_trans_mul_hf(m, s, at, letters.data(), &target);
            fprintf(file, "- ");
            // The separator tells the last band from the others: with two bands, letters a and b
            // print as "a,b ->", and with one band a prints as "a ->".
            for (uint32_t b = 0; b < m->dim; b++)
                fprintf(file, b + 1 < m->dim ? "%c," : "%c ->", static_cast<int>(letters[b]));
            fprintf(file, "%d,", static_cast<int>(target));
        }
        fprintf(file, "\n");
    }
}

int assert_struct_mul_hf(mul_hf *m)
{
    if (m == nullptr)
        return 1;
    m->count += 2;   // the wrapper's release never frees the record
    fso *f = mul_hf_to_fsobject(m);
    if (f != nullptr) {
        assert_struct_fsobject(f);
        rm_fsobject(f);
    }
    // The two extra uses are taken back whether or not a wrapper could be made.
    m->count -= 2;
    return 1;
}
