// A pattern data record filled by hand: names, types and name offsets only, enough for the
// name getters and the result's name lists. The record lives on the stack of the test and
// points into vectors the fixture owns; it is never given to rm_tx_data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvtcat/tx/tx_data.h"

namespace tx_rec_test {

struct HandData {
    struct Pattern {
        std::string full_name;
        int32_t type;
    };

    // with_full_names false leaves full_name_offsets null, as a record built without them.
    HandData(const std::vector<Pattern> &patterns, bool with_full_names = true)
    {
        for (const Pattern &p : patterns) {
            const auto full = static_cast<uint32_t>(names.size());
            names.insert(names.end(), p.full_name.begin(), p.full_name.end());
            names.push_back('\0');
            const size_t slash = p.full_name.rfind('/');
            full_offsets.push_back(full);
            short_offsets.push_back(full + static_cast<uint32_t>(slash == std::string::npos ? 0 : slash + 1));
            types.push_back(p.type);
        }
        record.nb_patterns = static_cast<uint32_t>(patterns.size());
        record.pattern_types = types.data();
        record.name_offsets = short_offsets.data();
        record.full_name_offsets = with_full_names ? full_offsets.data() : nullptr;
        record.names = names.data();
        record.names_size = static_cast<uint32_t>(names.size());
    }
    HandData(const HandData &) = delete;
    HandData &operator=(const HandData &) = delete;

    std::vector<char> names;
    std::vector<uint32_t> full_offsets;
    std::vector<uint32_t> short_offsets;
    std::vector<int32_t> types;
    tx_data record{};
};

}  // namespace tx_rec_test
