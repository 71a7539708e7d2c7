// Hand-built pattern data made ready for memory images, for the image tests and fuzz targets
// (no test framework: the fuzz targets include it too).
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvtcat/tx/tx_data_image.h"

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

// The image of d built in one block and copied to another, where it is relocated: the
// record over the copy (owner -1), or null when d has no image or relocation refused it.
struct moved_data {
    std::vector<uint64_t> block;
    tx_data *data = nullptr;
    explicit moved_data(const tx_data *d)
    {
        const uint64_t bytes = mem_tx_data(d);
        if (bytes == 0)
            return;
        std::vector<uint64_t> built(bytes / 8);
        if (serialize_tx_data(built.data(), d) != bytes)
            return;
        block = built;
        const image_extent extent = image_extent_of(block.data(), bytes, reinterpret_cast<uintptr_t>(built.data()), nullptr);
        data = offset_pointers_tx_data(reinterpret_cast<const tx_data *>(block.data()), &extent);
    }
    ~moved_data() { rm_offset_tx_data(data, nullptr); }
    moved_data(const moved_data &) = delete;
    moved_data &operator=(const moved_data &) = delete;
};

}  // namespace tx_image_sample
