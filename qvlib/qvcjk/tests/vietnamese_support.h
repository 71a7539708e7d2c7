// Test and benchmark support of the Vietnamese segmenter: a vietnamese_tkzo from (word,
// info) pairs numbered in their order, with extra tags that only compound descriptions name,
// assembled as the builder assembles its own. Header-only and free of GoogleTest.
#pragma once

#include <string>
#include <vector>

#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/vietnamese/vietnamese_build.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvstd/d_strings.h"

namespace vietnamese_support {

using entry = chinese_utf8_support::entry;   // UTF-8 word, info string

// Null on failure; a dictionary fault is reported as prepare_vietnamese_tkzo reports it.
inline vietnamese_tkzo *tkzo_of(const std::vector<entry> &entries, const std::vector<std::string> &tags = {})
{
    d_strings *numbered = init_d_strings(16);
    if (numbered == nullptr)
        return nullptr;
    uint32_t nb = 0;
    fso *automaton = chinese_utf8_support::automaton_of(entries, numbered, &nb, true);
    std::vector<std::string> infos;
    for (uint32_t k = 0; k < nb && k < get_nb_strings_d_strings(numbered); k++)
        infos.emplace_back(get_at_d_strings(nullptr, numbered, k));
    rm_d_strings(numbered, 0);
    if (automaton == nullptr)
        return nullptr;
    infos.insert(infos.end(), tags.begin(), tags.end());
    return assemble_vietnamese_tkzo(automaton, infos);
}

// The same as a segmenter (use count 0); null on failure.
inline u_tokenizer_o *segmenter_of(const std::vector<entry> &entries, const std::vector<std::string> &tags = {})
{
    vietnamese_tkzo *t = tkzo_of(entries, tags);
    if (t == nullptr)
        return nullptr;
    u_tokenizer_o *tk = init_u_tokenizer_o_vietnamese_tkzo(t);
    if (tk == nullptr)
        rm_vietnamese_tkzo(t, 0);
    return tk;
}

}  // namespace vietnamese_support
