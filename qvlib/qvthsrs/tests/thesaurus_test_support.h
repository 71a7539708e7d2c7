// Small thesauri for the tests: a text-and-index kind over a plain string (positions are byte
// offsets, one per head), a case semantic with an accented-letter table, and streams over
// strings.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/case.h"

namespace thesaurus_test {

// The entries one after another; each head's position is where its entry starts.
struct plain_entries {
    std::string text;
    std::map<std::string, uint32_t> heads;
};

inline uint32_t plain_positions(itext_o *it, dl_tab *out, const char *word)
{
    const auto *entries = static_cast<const plain_entries *>(it->object);
    const auto found = entries->heads.find(word);
    if (found == entries->heads.end())
        return 0;
    set_at_dl_tab(out, 0, static_cast<int32_t>(found->second));
    return 1;
}

inline uint32_t plain_text_at(itext_o *it, d_string *out, uint32_t position, uint32_t length)
{
    const auto *entries = static_cast<const plain_entries *>(it->object);
    if (position >= entries->text.size())
        return 0;
    const std::string piece = entries->text.substr(position, length);
    memcpy_d_string(out, piece.data(), piece.size());
    return static_cast<uint32_t>(piece.size());
}

inline void plain_rm(itext_o *it)
{
    if (it->count > 1) {
        it->count--;
        return;
    }
    delete static_cast<plain_entries *>(it->object);
    qv_free(it);
}

// entries: head -> the bytes of its entry (head, markers and list as the test wants them).
inline itext_o *plain_itext(const std::map<std::string, std::string> &entries)
{
    auto *made = new plain_entries;
    for (const auto &[head, entry] : entries) {
        made->heads[head] = static_cast<uint32_t>(made->text.size());
        made->text += entry;
    }
    auto *it = static_cast<itext_o *>(qv_alloc0(sizeof(itext_o)));
    it->kind = 1;
    it->object = made;
    it->slots.rmO = plain_rm;
    it->slots.positions = plain_positions;
    it->slots.getDsAtPos = plain_text_at;
    return it;
}

// A standard case semantic whose table lower-cases A-Z and E-acute.
inline case_semantic *lowering_case_semantic()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++) {
        text += c;
        text += static_cast<char>(c + 32);
        if (c == 'E')
            text += " \xC9\xE9";
        text += '\n';
    }
    text += '\n';
    FILE *in = fmemopen(text.data(), text.size(), "r");
    case_semantic *cs = read_from_txt_file_case_semantic(in);
    fclose(in);
    return cs;
}

// The answer of a look-up as "n:list", the out string starting from "old".
inline std::string answer(const char *word, const thesaurus *th)
{
    d_string *out = strdup_d_string("old");
    const uint32_t n = lookup_word_thesaurus(out, word, th);
    std::string got = std::to_string(n) + ":" + get_buff_d_string(out);
    free_d_string(out);
    return got;
}

}  // namespace thesaurus_test
