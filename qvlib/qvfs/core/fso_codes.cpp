// Statistics of an automaton's fields for choosing their codes.
#include "qvfs/core/fso_codes.h"

#include <array>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/alpha_code.h"
#include "qvzp/best_code.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

// Both the one-band and the multi-band byte code report through this text, by way of
// refuse_letter. The letter fills the first placeholder and the band the second.
const char kLetterTooLarge[] =
    "The letter %u of the band %u is bigger than 255 and cannot be encoded with a HF_ASCII code";

// Calls body(s, target, letter-of-band) for every transition in order. The X cursor is
// preferred; representations that only keep the old handles are walked through those.
// false (after the error) when the fso offers neither.
template <class Body> bool for_each_trans(fso *f, Body body)
{
    const fso_slots &sl = f->slots;
    // These five slots are called without further tests below. A record that fills only some of
    // them falls through to the old handles.
    if (sl.getTransX != nullptr && sl.freeTransX != nullptr && sl.firstTransX != nullptr &&
        sl.nextTransX != nullptr && sl.arrStateX != nullptr) {
        void *t = sl.getTransX(f);
        if (t == nullptr)
            return false;
        // Without labelX the letters come through labelsX, one per band.
        std::vector<uint32_t> letters(sl.spaceDim != nullptr ? sl.spaceDim(f) + 1 : 2);
        // States are taken in numeric order with no reachability test, so the statistics also
        // cover states that no path from state 0 reaches.
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (void *c = sl.firstTransX(f, t, s); c != nullptr; c = sl.nextTransX(f, c))
                body(s, sl.arrStateX(f, c), [&](uint32_t b) {
                    // The letter is read only when body asks for it, so the offset walks never
                    // touch the labels.
                    if (sl.labelX != nullptr)
                        return sl.labelX(f, c, b);
                    sl.labelsX(f, letters.data(), c);
                    // With a spaceDim of 2 the buffer has 3 entries, so a request for band 5 gives
                    // 0 instead of reading past its end.
                    return b < letters.size() ? letters[b] : 0u;
                });
        sl.freeTransX(f, t);
        return true;
    }
    if (sl.firstTrans != nullptr && sl.nextTrans != nullptr && sl.arrState != nullptr) {
        // Old handles are integers and 0 ends a state's list, where the X cursor ends with a null
        // pointer.
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (uint32_t h = sl.firstTrans(f, s); h != 0; h = sl.nextTrans(f, h))
                body(s, sl.arrState(f, h), [&](uint32_t b) { return sl.label(f, h, b); });
        // An automaton without transitions also ends here with true; false is kept for a walk that
        // could not start.
        return true;
    }
    QV_RAISE(QV_ERR_ERROR, "The fso of type %u offers no way to walk its transitions\n", f->type);
    return false;
}

int32_t offset_of(uint32_t from, uint32_t to)
{
    // The unsigned subtraction wraps and the cast turns it into a signed distance: from 7 to 5
    // gives 4294967294, read as -2, and a loop on one state gives 0.
    return static_cast<int32_t>(to - from);
}

bool offsets_of(fso *f, std::vector<int32_t> &out)
{
    // The counter is only a size hint. push_back grows the table if the walk delivers more, and
    // callers take the length from the vector.
    out.reserve(f->nb_transitions);
    return for_each_trans(f, [&](uint32_t s, uint32_t to, auto) { out.push_back(offset_of(s, to)); });
}

// Counts a letter that must be a byte; one that is not is kept in *too_large (the first
// one) and counted nowhere: a byte code would silently stand for its low byte instead.
bool count_byte(std::array<uint32_t, 256> &counts, uint32_t letter, uint32_t *too_large)
{
    if (letter < 256) {
        counts[letter]++;
        return true;
    }
    if (*too_large == QV_NONE)
        *too_large = letter;
    return false;
}

hf_ascii *refuse_letter(uint32_t letter, uint32_t band)
{
    // Returning a null code lets callers raise the error and leave in a single statement.
    QV_RAISE(QV_ERR_ERROR, kLetterTooLarge, letter, band);
    return nullptr;
}

}  // namespace

code_o *build_best_offset_code_o_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    std::vector<int32_t> offsets;
    if (!offsets_of(f, offsets))
        return nullptr;
    // The table has one entry per transition, repeats included, so the frequency of each offset is
    // visible to the builder.
    return build_best_code_nb_code_o_level(offsets.data(), static_cast<uint32_t>(offsets.size()), 0);
}

code_o *build_best_stype_code_o_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    // The first type outside 0 to 255 settles the choice. Types 0, 3 and 255 keep the byte code;
    // one 256 or one -1 moves all states to the integer code.
    for (uint32_t s = 0; s < f->nb_states; s++) {
        // Types are read as unsigned: a negative type does not fit a byte either.
        if (static_cast<uint32_t>(f->slots.stateType(f, s)) >= 256) {
            // The scan stopped at the offending state, so every type is read again from state 0 to
            // give the builder the full table.
            std::vector<int32_t> types(f->nb_states);
            const uint32_t n = build_type_array_fso(types.data(), f);
            return build_best_code_nb_code_o_level(types.data(), n, 1);
        }
    }
    hf_ascii *code = build_hf_ascii_stype_fso(f);
    if (code == nullptr)
        return nullptr;
    code_o *wrapped = hf_ascii_to_code_o(code);
    if (wrapped == nullptr)
        free_hf_ascii(code);   // only a wrapper that was made owns the code
    return wrapped;
}

hf_ascii *build_hf_ascii_stype_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    std::array<uint32_t, 256> counts{};
    for (uint32_t s = 0; s < f->nb_states; s++) {
        const int32_t type = f->slots.stateType(f, s);
        if (static_cast<uint32_t>(type) > 255) {
            QV_RAISE(QV_ERR_ERROR,
                     "The type %d of the state %d is bigger than 255 and cannot be encoded with a HF_ASCII code",
                     type, static_cast<int>(s));
            // Skipping keeps the index inside the 256 counters. Each such state raises its own
            // error, and the remaining states are still counted.
            continue;
        }
        counts[static_cast<uint32_t>(type)]++;
    }
    return make_hf_code_hf_ascii(counts.data());
}

uint32_t build_type_array_fso(int32_t *types, fso *f)
{
    if (QV_FAILED(types != nullptr && f != nullptr))
        return 0;
    for (uint32_t s = 0; s < f->nb_states; s++)
        types[s] = f->slots.stateType(f, s);
    // 0 comes back both for an automaton without states and for a refused argument.
    return f->nb_states;
}

hf_ascii *make_hf_ascii_from_band_fso(fso *f, uint32_t band)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    std::array<uint32_t, 256> counts{};
    uint32_t too_large = QV_NONE;
    if (!for_each_trans(f, [&](uint32_t, uint32_t, auto letter) { count_byte(counts, letter(band), &too_large); }))
        return nullptr;
    // Tested after the whole walk: the counts lack the refused letters, so a code made from them
    // could not write this band.
    if (too_large != QV_NONE)
        return refuse_letter(too_large, band);
    return make_hf_code_hf_ascii(counts.data());
}

uint32_t build_label_array_fso(int32_t *labels, fso *f, uint32_t band)
{
    if (QV_FAILED(labels != nullptr && f != nullptr))
        return 0;
    // The bound is fixed before the walk. With room for 3 and 5 transitions met, the first 3
    // letters are stored and 3 is returned.
    const uint32_t room = f->nb_transitions;
    uint32_t n = 0;
    for_each_trans(f, [&](uint32_t, uint32_t, auto letter) {
        if (n < room)
            labels[n++] = static_cast<int32_t>(letter(band));
    });
    return n;
}

hf_ascii *hf_ascii_of_fso(fso *f, const uint32_t *bands)
{
    if (QV_FAILED(f != nullptr && bands != nullptr))
        return nullptr;
    // Without spaceDim the automaton counts as having one band, so only band 0 passes the test
    // below.
    const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
    std::vector<uint32_t> listed;
    // Every band is checked before any letter is counted. A band listed twice is kept twice, and
    // its letters then weigh double.
    for (const uint32_t *b = bands; *b != FSO_CODES_END_OF_BANDS; b++) {
        if (*b >= dim) {
            QV_RAISE(QV_ERR_ERROR, "The band %d is too large for the dimension : %d", static_cast<int>(*b),
                     static_cast<int>(dim));
            return nullptr;
        }
        const alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, *b) : nullptr;
        if (a == nullptr || a->type != ALPH_CHAR) {
            QV_RAISE(QV_ERR_ERROR, "The band %d is not an alphabet of type T_ALP_ASCII", static_cast<int>(*b));
            return nullptr;
        }
        listed.push_back(*b);
    }
    std::array<uint32_t, 256> counts{};
    uint32_t too_large = QV_NONE, its_band = 0;
    // An empty list skips the walk and passes on a table of zeros, even for a record that cannot
    // be walked.
    if (!listed.empty() &&
        !for_each_trans(f, [&](uint32_t, uint32_t, auto letter) {
            // All listed bands share one table: letter 97 in band 0 and letter 97 in band 1 raise
            // the same counter.
            for (uint32_t b : listed)
                if (!count_byte(counts, letter(b), &too_large))
                    its_band = b;
        }))
        return nullptr;
    if (too_large != QV_NONE)
        return refuse_letter(too_large, its_band);
    return make_hf_code_hf_ascii(counts.data());
}

alpha0 *build_code_fso_alpha0(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    std::vector<int32_t> offsets;
    if (!offsets_of(f, offsets))
        return nullptr;
    alpha0 *code = init_alpha0();
    hash_long *counts = init_hash_long(1000);
    bool whole = code != nullptr && counts != nullptr;
    uint32_t best = 0;
    // best and counts carry the training state from one offset to the next, so the order matters.
    // The first result other than 1 stops the loop.
    for (size_t i = 0; whole && i < offsets.size(); i++)
        whole = update_with_num_alpha0(code, offsets[i], &best, counts) == 1;
    // The counts serve only the training and go in both outcomes; the code survives only if every
    // offset was accepted.
    free_hash_long(counts);
    if (!whole) {
        free_alpha0(code);
        return nullptr;
    }
    return code;
}

uint64_t cost_state_offset_fso_alpha0(fso *f, const alpha0 *code)
{
    if (QV_FAILED(f != nullptr))
        return 0;
    // Set only when the code is made here, so the release at the end never touches the caller's
    // code.
    alpha0 *own = nullptr;
    if (code == nullptr) {
        own = build_code_fso_alpha0(f);
        if (own == nullptr)
            return 0;
        code = own;
    }
    // The sum is 64 bits wide because a 32-bit number of transitions at several bits each can pass
    // the 32-bit range.
    uint64_t bits = 0;
    for_each_trans(f, [&](uint32_t s, uint32_t to, auto) { bits += num_cost_alpha0(code, offset_of(s, to)); });
    free_alpha0(own);
    return bits;
}

void display_offset_fso(FILE *file, fso *f)
{
    if (QV_FAILED(file != nullptr && f != nullptr))
        return;
    // A transition from state 4 to state 1 prints -3.
    for_each_trans(f, [&](uint32_t s, uint32_t to, auto) { std::fprintf(file, "%d\n", offset_of(s, to)); });
}
