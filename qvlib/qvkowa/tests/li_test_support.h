// Small rule sets made by hand for the rule-set and match-option tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvkowa/li/li.h"
#include "qvmemd/mem.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/static_hash_long.h"

namespace li_test {

// A set whose alphabet holds the names, in order (ids from the alphabet).
inline li *set_with_names(const std::vector<std::string> &names)
{
    li *set = init_li();
    hash_string *table = init_hash_string(16, 0);
    set_id_mapping_hash_string(table);   // names by id
    set->alphabet = hash_string_to_alph_o(table);
    for (const std::string &name : names)
        inAddString_alph_o(set->alphabet, name.c_str());
    return set;
}

inline uint32_t id_of(const li *set, const char *name) { return inString_alph_o(set->alphabet, name, nullptr); }

// A NUL-separated name table as the set keeps it: buffer, offsets and length.
inline void fill_names(const std::vector<std::string> &names, char **bytes, uint32_t **offsets, uint32_t *length)
{
    std::string all;
    *offsets = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (names.size() + 1)));
    for (size_t i = 0; i < names.size(); i++) {
        (*offsets)[i] = static_cast<uint32_t>(all.size());
        all += names[i];
        all.push_back('\0');
    }
    *length = static_cast<uint32_t>(all.size());
    *bytes = static_cast<char *>(qv_alloc0(all.size() + 1));
    all.copy(*bytes, all.size());
}

inline void set_field_names(li *set, const std::vector<std::string> &names, uint32_t default_index,
                            uint32_t ignore_index)
{
    fill_names(names, &set->field_names, &set->field_name_offsets, &set->field_names_length);
    set->nb_field_names = static_cast<uint32_t>(names.size());
    set->default_fields_index = default_index;
    set->ignore_fields_index = ignore_index;
}

struct set_holder {
    li *set;
    explicit set_holder(li *made) : set(made) {}
    ~set_holder() { rm_li(set, 0); }
    set_holder(const set_holder &) = delete;
    set_holder &operator=(const set_holder &) = delete;
};

// A frozen table of the given (key, info) pairs, as stored rule sets hold them.
inline static_hash_long *frozen_pairs(const std::vector<std::pair<int32_t, uint32_t>> &pairs)
{
    hash_long *h = init_hash_long(7);
    for (const auto &[key, info] : pairs)
        add_elt_hash_long(h, key, info);
    static_hash_long *s = hash_long_to_static_hash_long(h);
    rm_hash_long(h, 0);
    return s;
}

}  // namespace li_test
