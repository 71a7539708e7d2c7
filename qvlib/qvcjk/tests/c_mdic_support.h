// Test support: a c_mdic made from (word, info string) pairs given in UTF-8, the word's
// value being its info's index + 2 (one info string per distinct annotation, numbered in
// order of first use), with optional frequencies as a frequency list (u_classifier) and/or
// a frequency automaton (value = frequency + 1). Header-only and free of GoogleTest: the
// benchmark builds a dictionary of tens of thousands of words with it. The kinds must be
// registered first (register_qvcjk_kinds).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvuni/utf_convert.h"

namespace qv_cmdic {

struct entry {
    std::string word;    // UTF-8
    std::string info;    // UTF-8, not empty
    uint32_t freq = 0;   // used when the options ask for frequencies
};

struct options {
    bool freq_list = false;       // attach a frequency u_classifier ("word,freq" entries)
    bool freq_automaton = false;  // attach a frequency automaton
};

// The UCS-2 units of a UTF-8 text, without the terminating 0.
inline std::u16string ucs2_of(const std::string &utf8)
{
    std::u16string out;
    d_ustring *s = init_d_ustring(static_cast<uint32_t>(utf8.size()) + 1);
    if (s == nullptr)
        return out;
    if (utf8_to_ucs2_d_ustring(s, utf8.c_str()) != nullptr)
        out.assign(reinterpret_cast<const char16_t *>(s->buff), s->length);
    free_d_ustring(s);
    return out;
}

// A NUL-terminated copy for the look-ups.
inline std::vector<uint16_t> units_of(const std::string &utf8)
{
    const std::u16string u = ucs2_of(utf8);
    std::vector<uint16_t> v(u.begin(), u.end());
    v.push_back(0);
    return v;
}

// The dictionary automaton of (word, n) lines: each word ends in a final state of type
// n + 1. Null when it could not be built. Words must not hold a tab or a line end.
inline fso *numbered_word_fso(const std::vector<std::pair<std::u16string, uint32_t>> &lines)
{
    return j_mdic_test::numbered_automaton(
        lines.size(), [&lines](size_t i) -> const std::u16string & { return lines[i].first; },
        [&lines](size_t i) { return lines[i].second; }, 65536, true);
}

// A frequency list over "word,freq" lines (words in UTF-8), built as the Japanese
// dictionary's tests build theirs, without the builder's progress; null when it could not be
// built.
inline u_classifier *freq_u_classifier(const std::vector<std::pair<std::string, uint32_t>> &freqs)
{
    std::vector<std::pair<std::u16string, uint32_t>> words;
    for (const auto &[word, freq] : freqs)
        words.emplace_back(ucs2_of(word), freq);
    qv_test::QuietProgress quiet;
    return j_mdic_test::frequency_classifier(words);
}

// The dictionary of the entries (a word listed twice keeps its first entry); null when a
// part could not be built.
inline c_mdic *make_c_mdic(const std::vector<entry> &entries, const options &with = {})
{
    std::unordered_map<std::string, uint32_t> info_index;
    std::unordered_map<std::u16string, bool> seen;
    std::vector<std::string> infos;
    std::vector<std::pair<std::u16string, uint32_t>> words;
    std::vector<std::pair<std::u16string, uint32_t>> freq_words;
    std::vector<std::pair<std::string, uint32_t>> freqs;
    for (const entry &e : entries) {
        std::u16string word = ucs2_of(e.word);
        if (word.empty() || !seen.emplace(word, true).second)
            continue;
        auto [it, added] = info_index.emplace(e.info, static_cast<uint32_t>(infos.size()));
        if (added)
            infos.push_back(e.info);
        words.emplace_back(word, it->second + 1);   // type index + 2
        freq_words.emplace_back(word, e.freq);      // type freq + 1
        freqs.emplace_back(e.word, e.freq);
    }
    fso *automaton = numbered_word_fso(words);
    if (automaton == nullptr)
        return nullptr;
    std::vector<d_ustring *> strings;
    bool ok = true;
    for (const std::string &info : infos) {
        d_ustring *s = init_d_ustring(C_MDIC_INFO_ROOM);
        ok = ok && s != nullptr && utf8_to_ucs2_d_ustring(s, info.c_str()) != nullptr;
        if (s != nullptr)
            strings.push_back(s);
    }
    c_mdic *dic = ok ? build_c_mdic(automaton, strings.data(), static_cast<uint32_t>(strings.size())) : nullptr;
    for (d_ustring *s : strings)
        free_d_ustring(s);
    if (dic == nullptr) {
        rm_fsobject(automaton);
        return nullptr;
    }
    if (with.freq_list) {
        u_classifier *u = freq_u_classifier(freqs);
        if (u == nullptr) {
            rm_c_mdic(dic, dic->owner);
            return nullptr;
        }
        add_freq_info_c_mdic(dic, u);
    }
    if (with.freq_automaton) {
        fso *f = numbered_word_fso(freq_words);
        if (f == nullptr) {
            rm_c_mdic(dic, dic->owner);
            return nullptr;
        }
        add_freq_fso_c_mdic(dic, f);
    }
    return dic;
}

}  // namespace qv_cmdic
