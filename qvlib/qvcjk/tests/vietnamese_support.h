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
#include "qvstd/dl_tab.h"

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

// The words of a UTF-8 text as "text:info" (info "-" for none), each led by its
// "first-last:" byte span when spans is set.
inline std::vector<std::string> words_of(const vietnamese_tkzo *t, const std::string &text, bool spans)
{
    vietnamese_token_data *d = init_vietnamese_token_data();
    const uint32_t n = segment_vietnamese_tkzo(t, d, text.c_str(), text.size());
    std::vector<std::string> out;
    for (uint32_t k = 0; k < n; k++) {
        const int32_t f = get_at_dl_tab(d->firsts, k);
        const int32_t l = get_at_dl_tab(d->lasts, k);
        const char *info = get_info_vietnamese_tkzo(t, static_cast<uint32_t>(get_at_dl_tab(d->infos, k)));
        std::string word = spans ? std::to_string(f) + "-" + std::to_string(l) + ":" : std::string();
        out.push_back(word + text.substr(f, l - f + 1) + ":" + (info != nullptr ? info : "-"));
    }
    free_vietnamese_token_data(d);
    return out;
}

}  // namespace vietnamese_support
