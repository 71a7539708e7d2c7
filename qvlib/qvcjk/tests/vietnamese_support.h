// Test and benchmark support of the Vietnamese segmenter: a vietnamese_tkzo from (word,
// info) pairs, with extra tags that only compound descriptions name. Header-only and free of
// GoogleTest.
#pragma once

#include <string>
#include <vector>

#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvstd/d_strings.h"

namespace vietnamese_support {

using entry = chinese_utf8_support::entry;   // UTF-8 word, info string

// Null on failure; a dictionary fault is reported as prepare_vietnamese_tkzo reports it.
inline vietnamese_tkzo *tkzo_of(const std::vector<entry> &entries, const std::vector<std::string> &tags = {})
{
    vietnamese_tkzo *t = init_vietnamese_tkzo();
    if (t == nullptr)
        return nullptr;
    uint32_t nb = 0;
    t->automaton = chinese_utf8_support::automaton_of(entries, t->infos, &nb, true);
    for (const std::string &tag : tags)
        if (d_strings_add_str(t->infos, tag.c_str()) != 0)
            nb++;
    t->nb_infos = static_cast<int32_t>(nb);
    if (t->automaton == nullptr || prepare_vietnamese_tkzo(t) == 0) {
        rm_vietnamese_tkzo(t, 0);
        return nullptr;
    }
    return t;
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
