// Segmenters for the tests and fuzz targets of the records that hold one: real segmenters
// of the library's registered kinds, so that a record's file form is checked through the same kind rows a
// program loading the file would use (the registry takes one row per tag).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvuni/u_tokenizer.h"

namespace u_segmenter_test {

// The library's kinds, the segmenters among them. true when the Japanese and
// Chinese tags are served.
inline bool register_segmenter_kinds()
{
    return register_qvcjk_kinds() == 1 && find_u_segmenter_kind(U_SEGMENTER_JAPANESE) != nullptr &&
           find_u_segmenter_kind(U_SEGMENTER_CHINESE) != nullptr;
}

// The words of the holders' tests: each ideograph they use a noun of its own ("N"), CJK
// punctuation "PUC", so that a segmenter cuts them one by one.
inline std::vector<qv_cmdic::entry> holder_entries()
{
    std::vector<qv_cmdic::entry> entries;
    for (const char *word : {"\u6211", "\u8BFB", "\u4E86", "\u7EA2", "\u697C", "\u68A6", "\u4E66", "\u4ED6",
                             "\u8BF4", "\u4EEC", "\u65E5", "\u672C"})
        entries.push_back({word, "N"});
    for (const char *mark : {"\u300A", "\u300B", "\u201C", "\u201D", "\uFF0C", "\u3002"})
        entries.push_back({mark, "PUC"});
    return entries;
}

// A new segmenter of kind tag (use count 0), or null: the Chinese tag gets an spcmdic
// tokenizer over holder_entries with the ASCII gram tokenizer for Latin runs.
inline u_tokenizer_o *make_segmenter(uint32_t tag)
{
    return tag == U_SEGMENTER_CHINESE ? c_mdic_utkzo_support::spcmdic_tokenizer(true, holder_entries()) : nullptr;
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
