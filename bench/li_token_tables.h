// The tables a lattice gives the classifier's extraction, for a text of tokens separated by
// single spaces: the "/"-joined token string with its byte-to-token map, each byte's token,
// the tokens' first and last bytes, and their fields (none).
#pragma once

#include <cstdint>
#include <string>
#include <algorithm>
#include <vector>

#include "qvkowa/li_classifier/li_classifier_results.h"

struct li_token_tables {
    std::string token_string;
    std::vector<int32_t> token_map{0}, char_to_token, starts, ends, fields;
    uint32_t nb_tokens = 0;
    explicit li_token_tables(const std::string &text) : char_to_token(text.size() + 1, 0)
    {
        for (size_t at = 0; at < text.size();) {
            const size_t space = std::min(text.find(' ', at), text.size());
            const auto k = static_cast<int32_t>(starts.size());
            if (k != 0) {
                token_string += '/';
                token_map.push_back(k);
            }
            starts.push_back(static_cast<int32_t>(at));
            ends.push_back(static_cast<int32_t>(space - 1));
            fields.push_back(static_cast<int32_t>(LI_CLASSIFIER_NO_FIELD));
            for (size_t p = at; p < space; p++) {
                token_string += text[p];
                token_map.push_back(k);
                char_to_token[p] = k;
            }
            if (space < text.size())
                char_to_token[space] = k;
            at = space + 1;
        }
        nb_tokens = static_cast<uint32_t>(starts.size());
        token_map.push_back(static_cast<int32_t>(nb_tokens));
    }
};
