// Hand-built pattern data made ready for memory images, for the image tests and fuzz targets
// (no test framework: the fuzz targets include it too).
#pragma once

#include <utility>

#include "qvtcat/tx/tx_data.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace tx_image_sample {

// The hand-built pattern alphabet is a growing name table (tagged as a dictionary), which
// has no image, where a built one is frozen: it is frozen in place, the same letters, so
// that every automaton holding it holds the frozen kind. False when it cannot be.
inline bool freeze_pattern_alphabet(tx_data *d)
{
    alph_o *a = get_pattern_alphabet_tx_data(d);
    if (a == nullptr)
        return false;
    if (a->type == ALPH_DICTIONARY)
        a->type = ALPH_HASH_STRING;
    if (a->type != ALPH_HASH_STRING)
        return a->type == ALPH_STATIC_HASH_STRING;
    static_hash_string *table = hash_string_to_static_hash_string(static_cast<hash_string *>(a->object));
    alph_o *frozen = table != nullptr ? static_hash_string_to_alph_o(table) : nullptr;
    if (frozen == nullptr) {
        free_static_hash_string(table);
        return false;
    }
    std::swap(a->type, frozen->type);
    std::swap(a->object, frozen->object);
    std::swap(a->slots, frozen->slots);
    rm_alph_o(frozen, 0);
    return true;
}

}  // namespace tx_image_sample
