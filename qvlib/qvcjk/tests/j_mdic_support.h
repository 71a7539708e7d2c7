// Small Japanese dictionaries for tests and benchmarks: a j_mdic from (surface, info string)
// pairs, entry i getting state type i + 2 (or, when asked, entries of equal info strings
// sharing one string: the k-th distinct string, in order of first use, gives type k + 2),
// optionally with a frequency classifier made from (word, number) pairs and an EUC table. Header-only and free of GoogleTest, so that the
// benchmarks can include it. Surfaces must be distinct and hold no tab.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvcjk/euc/euc.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/u_classifier.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"

namespace j_mdic_test {

struct entry {
    std::u16string surface;
    std::u16string info;   // analyses separated by ","; each may begin with a one-digit cut
};

// UTF-8 of UCS-2 text (no surrogate pairs in these fixtures).
inline std::string utf8_of(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A new d_ustring holding the text; null without memory.
inline d_ustring *ustring_of(const std::u16string &text)
{
    d_ustring *s = init_d_ustring(static_cast<uint32_t>(text.size()) + 1);
    if (s == nullptr)
        return nullptr;
    for (char16_t c : text)
        d_ustring_add_char(s, static_cast<uint16_t>(c));
    return s;
}

// The automaton of count 16-bit lines "word<TAB>n" (high byte first), line i made of word(i)
// and n = number(i): each word ends on a final state of type n + 1. block is the builder's
// block size; quiet keeps its progress traces out. A new fso (count 0), or null. Words must
// hold no tab or line end.
template <class Word, class Number>
inline fso *numbered_automaton(size_t count, Word word, Number number, uint32_t block, bool quiet)
{
    FILE *file = tmpfile();
    if (file == nullptr)
        return nullptr;
    // One write of the whole list: hundreds of thousands of words go through here.
    std::string bytes;
    auto put = [&bytes](char16_t c) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    };
    for (size_t i = 0; i < count; i++) {
        for (char16_t c : word(i))
            put(c);
        put(u'\t');
        for (char c : std::to_string(number(i)))
            put(static_cast<char16_t>(c));
        put(u'\n');
    }
    fso *f = nullptr;
    if (fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        rewind(file);
        if (quiet) {
            qv_test::QuietProgress silence;
            f = dicnum_unicode_fso(file, u'\t', block, WORDLIST_NUMBERED);
        } else {
            f = dicnum_unicode_fso(file, u'\t', block, WORDLIST_NUMBERED);
        }
    }
    p_fclose(file);
    return f;
}

// The word automaton of the surfaces (entry i ends on type numbers[i] + 2, or i + 2 without
// numbers); a new fso (count 0), or null.
inline fso *word_automaton(const std::vector<entry> &entries, const std::vector<uint32_t> &numbers = {})
{
    return numbered_automaton(
        entries.size(), [&entries](size_t i) -> const std::u16string & { return entries[i].surface; },
        [&numbers](size_t i) { return (i < numbers.size() ? numbers[i] : i) + 1; }, 1000, false);
}

// The other representations a dictionary file may hold its automaton in, each making a
// new automaton in its form from one (null on failure); walks must answer alike over each.
struct automaton_form {
    const char *name;
    fso *(*convert)(fso *);
};
inline const automaton_form automaton_forms[] = {
    {"table", [](fso *f) { return at_lt44_to_fsobject(fsobject_to_at_lt44(f)); }},
    {"direct access", [](fso *f) { return mul_dir_4_to_fsobject(fso_to_mul_dir_4(f, 0)); }},
    {"Huffman", [](fso *f) { return mul_hf_to_fsobject(fso_to_mul_hf(f)); }},
};

// A frequency classifier (word to its number as text), built through a private temporary
// directory that is removed again; a new u_classifier (count 0), or null.
inline u_classifier *frequency_classifier(const std::vector<std::pair<std::u16string, uint32_t>> &words)
{
    d_string *dir = init_d_string(100);
    d_string *path = init_d_string(100);
    u_classifier *u = nullptr;
    if (dir != nullptr && path != nullptr && *qv_tempdir_in(nullptr, dir) != 0) {
        if (FILE *file = qv_fopen_new_in(get_buff_d_string(dir), "frequencies", path)) {
            for (const auto &[word, number] : words)
                fprintf(file, "%s,%u\n", utf8_of(word).c_str(), number);
            p_fclose(file);
            classifier *cl = build_classifier_with_strings(get_buff_d_string(path), '/', ',', 0);
            if (cl != nullptr && (u = init_u_classifier()) != nullptr) {
                u->cl = cl;
                inc_refcount_classifier(cl);
            } else if (cl != nullptr) {
                rm_classifier(cl, 0);
            }
        }
        qv_remove_tempdir(get_buff_d_string(dir));
    }
    free_d_string(path);
    free_d_string(dir);
    return u;
}

enum class info_strings { per_entry, shared };

// A new dictionary of the entries. It takes over freq (when given) and holds a use of euc
// (the caller still releases its own); release it with rm_j_mdic. Null on failure, freq
// then released.
// Shared strings (one per distinct analysis text, as the dictionary builder makes them) let
// the minimiser merge the words' ends: ipadic's 326,000 surfaces have about 2,000 analysis
// texts, and one string per surface leaves it minutes of work at that size.
inline j_mdic *make_j_mdic(const std::vector<entry> &entries, u_classifier *freq = nullptr, euc_table *euc = nullptr,
                           info_strings strings = info_strings::per_entry)
{
    std::unordered_map<std::u16string, uint32_t> known;
    std::vector<uint32_t> numbers;
    std::vector<d_ustring *> infos;
    numbers.reserve(entries.size());
    bool ok = true;
    for (const entry &e : entries) {
        auto [at, fresh] = strings == info_strings::shared
                               ? known.emplace(e.info, static_cast<uint32_t>(infos.size()))
                               : std::pair{known.end(), true};
        const uint32_t number = fresh ? static_cast<uint32_t>(infos.size()) : at->second;
        if (fresh) {
            infos.push_back(ustring_of(e.info));
            ok = ok && infos.back() != nullptr;
        }
        numbers.push_back(number);
    }
    fso *f = ok ? word_automaton(entries, numbers) : nullptr;
    ok = ok && f != nullptr;
    j_mdic *d = ok ? build_j_mdic(f, infos.data(), static_cast<uint32_t>(infos.size()), euc) : nullptr;
    for (d_ustring *s : infos)
        free_d_ustring(s);
    if (d == nullptr) {
        rm_fsobject(f);
        if (freq != nullptr)
            rm_u_classifier(freq, freq->owner);
        return nullptr;
    }
    if (freq != nullptr) {
        freq->count++;
        d->freq = freq;
    }
    return d;
}

}  // namespace j_mdic_test
