// Label conversion of byte automata: every band-0 byte becomes the chain of bytes of its
// alternatives in another encoding (or those a dictionary gives), and the result is
// determinised, minimised and pruned. The input automaton is not changed.
#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/qv_defs.h"
#include "qvuni/utf_convert.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

// The byte strings a letter stands for.
using alternatives_of = std::vector<std::string> (*)(uint32_t letter, const hash_string *dict, int32_t source,
                                                    int32_t target, const chmap *map, d_string *value,
                                                    d_ustring *units, d_string *bytes);

// The found flag separates a missing key from a key whose stored string is empty: both return an
// empty string, but only a missing key makes the callers fall back to the letter itself. The bytes
// are copied out of value, so the same buffer can serve the next lookup.
std::string dictionary_value(uint32_t letter, const hash_string *dict, d_string *value, bool *found)
{
    *found = false;
    if (dict == nullptr)
        return std::string();
    // The key is a NUL-terminated one-byte string (letter 0x41 looks up "A"), so letter 0 would be
    // the empty key and is never looked up.
    const char key[2] = {static_cast<char>(letter), 0};
    if (letter == 0 || get_string_hash_string(value, key, dict) == QV_NONE)
        return std::string();
    *found = true;
    return std::string(get_buff_d_string(value), last_c_d_string(value));
}

// Converts each byte of the text by itself, so a dictionary string "ab" gives two alternatives,
// not one sequence of two letters. An empty dictionary string gives no alternative at all, and the
// transition then has no counterpart in the result.
std::vector<std::string> encoding_alternatives(uint32_t letter, const hash_string *dict, int32_t source,
                                               int32_t target, const chmap *map, d_string *value, d_ustring *units,
                                               d_string *bytes)
{
    bool found = false;
    std::string text = dictionary_value(letter, dict, value, &found);
    if (!found)
        text = std::string(1, static_cast<char>(letter));
    std::vector<std::string> alternatives;
    for (char c : text) {
        std::string converted;
        // The length 1 is passed because c has no NUL after it; length 0 would mean reading up to
        // one.
        if (map != nullptr && touni_chmap(units, &c, 1, source, map) && fromuni_chmap(bytes, get_buff_d_ustring(units), target, map))
            converted.assign(get_buff_d_string(bytes), last_c_d_string(bytes));
        // An empty result counts as no result, so no alternative is empty. convert_labels depends
        // on this: an empty string would add no transition.
        alternatives.push_back(converted.empty() ? std::string(1, c) : converted);
    }
    return alternatives;
}

// Splits the dictionary string into whole characters, where encoding_alternatives splits it into
// bytes. A letter without an entry stays a raw byte: 0xE9 remains the single byte E9 and is not
// encoded as UTF-8. The unnamed parameters are there only to fit alternatives_of.
std::vector<std::string> utf8_alternatives(uint32_t letter, const hash_string *dict, int32_t, int32_t, const chmap *,
                                           d_string *value, d_ustring *, d_string *)
{
    bool found = false;
    const std::string text = dictionary_value(letter, dict, value, &found);
    if (!found)
        return {std::string(1, static_cast<char>(letter))};
    std::vector<std::string> alternatives;
    for (size_t i = 0; i < text.size();) {
        int width = 1;
        const uint16_t unit = utf8_uni_with_len(&width, text.data() + i, text.size() - i);
        // A 16-bit unit takes at most three bytes in UTF-8, so four are enough.
        char buffer[4];
        alternatives.emplace_back(buffer, uni2utf8(buffer, unit));
        // The step is at least one byte, so the loop ends even if no width is reported.
        i += width > 0 ? static_cast<size_t>(width) : 1;
    }
    return alternatives;
}

// Copies the automaton state by state into a new one, replacing each transition by one chain per
// alternative. For example, a transition from s to t whose alternative is C3 A9 becomes s -C3-> n
// -A9-> t, with n a fresh state.
fso *convert_labels(fso *in, const hash_string *dict, int32_t source, int32_t target, const chmap *map,
                    alternatives_of alternatives)
{
    if (in == nullptr)
        return nullptr;
    const uint32_t dim = in->slots.spaceDim(in);
    std::vector<alph_o *> alphabets(dim);
    for (uint32_t b = 0; b < dim; b++)
        alphabets[b] = in->slots.getAlph(in, b);
    fso *out = init_fso_from_model(dim, alphabets.data(), 1);
    if (out == nullptr)
        return nullptr;
    d_string *value = init_d_string(16), *bytes = init_d_string(16);
    d_ustring *units = init_d_ustring(4);
    fso_trans_iterator transitions(in);
    // One check covers both strings, the unit buffer and the iterator, so the release calls below
    // may be handed null pointers.
    if (value == nullptr || bytes == nullptr || units == nullptr || !transitions.ok()) {
        free_d_string(value);
        free_d_string(bytes);
        free_d_ustring(units);
        rm_fsobject(out);
        return nullptr;
    }
    std::vector<uint32_t> made(in->nb_states, QV_NONE);
    // The new state of an input state, made (with its final type) when first needed.
    auto state_of = [&](uint32_t s) {
        if (made[s] == QV_NONE) {
            made[s] = out->slots.addState(out);
            out->slots.setStateType(out, made[s], in->slots.stateType(in, s));
        }
        return made[s];
    };
    std::vector<uint32_t> labels(dim, 0), read(dim, 0);
    // State 0 is made ahead of any arrival state and so comes first in the output. The others are
    // numbered as they are reached, so input and output numbers differ and must go through made.
    if (in->nb_states > 0)
        state_of(0);
    for (uint32_t s = 0; s < in->nb_states; s++) {
        const uint32_t from = state_of(s);
        for (void *t = transitions.first(s); t != nullptr; t = transitions.next()) {
            in->slots.labelsX(in, read.data(), t);
            const uint32_t arrival = in->slots.arrStateX(in, t);
            for (const std::string &alternative : alternatives(read[0] & 0xFF, dict, source, target, map, value,
                                                               units, bytes)) {
                uint32_t at = from;
                for (size_t i = 0; i < alternative.size(); i++) {
                    labels[0] = static_cast<unsigned char>(alternative[i]);
                    const bool last = i + 1 == alternative.size();
                    // Only the last byte leads to the shared arrival state. Inner states are new
                    // for each alternative, even when two begin with the same byte;
                    // determinisation merges such prefixes afterwards.
                    const uint32_t next = last ? state_of(arrival) : out->slots.addState(out);
                    out->slots.addTrans(out, at, labels.data(), next);
                    at = next;
                }
            }
        }
    }
    free_d_string(value);
    free_d_string(bytes);
    free_d_ustring(units);
    // An input without states gives an empty automaton, returned before the later passes.
    if (out->nb_states == 0)
        return out;
    // Determinising builds a separate automaton, so the raw one can go at once, before the result
    // is checked.
    fso *det = det_fsobject(nullptr, out, 1);
    rm_fsobject(out);
    if (det == nullptr)
        return nullptr;
    gmnm_fso(det, 1, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(det, PRUNE_INTO_RESULT);
    rm_fsobject(det);
    return pruned;
}

}  // namespace

// Here the source encoding comes before the target, the reverse of the two-encoding conversions in
// the header.
fso *fso_chmap(fso *automaton, const hash_string *dict, int32_t source_encoding, int32_t target_encoding,
               const chmap *map)
{
    return convert_labels(automaton, dict, source_encoding, target_encoding, map, encoding_alternatives);
}

fso *utf8_fso_chmap(fso *automaton, const hash_string *dict)
{
    // The zeros and the null map are fillers: utf8_alternatives ignores them.
    return convert_labels(automaton, dict, 0, 0, nullptr, utf8_alternatives);
}
