// Segmenters for the tests and fuzz targets of the records that hold one: the library's
// registered stand-ins, so that a record's file form is checked through the same kind rows a
// program loading the file would use (the registry takes one row per tag).
#pragma once

#include <cstdint>
#include <string>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvuni/u_tokenizer.h"

namespace u_segmenter_test {

// The library's kinds, the segmenter stand-ins among them. true when the Japanese and
// Chinese tags are served.
inline bool register_segmenter_kinds()
{
    return register_qvcjk_kinds() == 1 && find_u_segmenter_kind(U_SEGMENTER_JAPANESE) != nullptr &&
           find_u_segmenter_kind(U_SEGMENTER_CHINESE) != nullptr;
}

// A new segmenter of kind tag (use count 0), or null.
inline u_tokenizer_o *make_segmenter(uint32_t tag)
{
    return init_u_segmenter_standin(tag);
}

// The words the segmenter cuts from text, joined by spaces: a segmenter read back cuts alike.
inline std::u16string words_cut(u_tokenizer_o *segmenter, const char16_t *text)
{
    std::u16string words;
    utoken *token = segmenter->slots.getToken(segmenter);
    if (token == nullptr)
        return words;
    const auto *units = reinterpret_cast<const uint16_t *>(text);
    for (utoken *t = segmenter->slots.first_token(segmenter, token, units); t != nullptr;
         t = segmenter->slots.next_token(segmenter, t, units, 0, 0, 0)) {
        if (!words.empty())
            words += u' ';
        words.append(text + t->start, text + t->end + 1);
    }
    segmenter->slots.rmToken(segmenter, token, 0);
    return words;
}

}   // namespace u_segmenter_test
