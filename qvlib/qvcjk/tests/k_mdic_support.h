// Small Korean dictionaries for tests and benchmarks: a k_mdic from label word lists and a
// pattern automaton given as edges over label names, optionally with stem dictionaries made
// from (form, lemma) pairs and segment frequencies. Header-only and free of GoogleTest, so
// that the benchmarks can include it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

namespace k_mdic_test {

struct label_words {
    std::string name;
    std::vector<std::u16string> words;   // distinct, non-empty
};

struct pattern_edge {
    uint32_t from;
    std::string label;
    uint32_t to;
};

struct pattern_spec {
    uint32_t nb_states;
    std::vector<uint32_t> finals;
    std::vector<pattern_edge> edges;
    std::vector<std::string> extra_names;   // names in the alphabet that no edge uses (first)
};

// The coded forms go through a tab-separated word list: a form whose code holds byte 9 (the
// leading consonant U+1108) cannot be a stem entry here.
struct stem_entry {
    std::u16string form;    // the inflected form, syllables
    std::u16string lemma;   // its lemma, syllables
};

// The pattern automaton: an AT_L44 whose band-0 alphabet holds the label names, letters in
// order of first mention (extra names first); a new fso (count 0), or null.
inline fso *pattern_automaton(const pattern_spec &spec)
{
    fso *f = at_l44_to_fsobject(init_at_l44(10));
    if (f == nullptr)
        return nullptr;
    hash_string *names = init_hash_string(64, 1);
    // Label names are read back by their index.
    alph_o *a = names != nullptr && set_id_mapping_hash_string(names) ? hash_string_to_alph_o(names) : nullptr;
    if (a == nullptr) {
        rm_fsobject(f);
        return nullptr;
    }
    a->type = ALPH_DICTIONARY;
    for (const std::string &name : spec.extra_names)
        inAddString_alph_o(a, name.c_str());
    for (const pattern_edge &e : spec.edges)
        inAddString_alph_o(a, e.label.c_str());
    f->slots.setAlph(f, 0, a);   // the automaton holds the new alphabet's only use
    for (uint32_t s = 0; s < spec.nb_states; s++)
        f->slots.addState(f);
    for (uint32_t s : spec.finals)
        f->slots.setStateType(f, s, FSO_FINAL);
    for (const pattern_edge &e : spec.edges) {
        const uint32_t L[1] = {inString_alph_o(a, e.label.c_str(), nullptr)};
        f->slots.addTrans(f, e.from, L, e.to);
    }
    return f;
}

// A word automaton over 16-bit units; every word final (type 2 onwards); a new fso, or null.
inline fso *words_automaton(const std::vector<std::u16string> &words)
{
    std::vector<j_mdic_test::entry> entries;
    entries.reserve(words.size());
    for (const std::u16string &w : words)
        entries.push_back(j_mdic_test::entry{w, u""});
    return j_mdic_test::word_automaton(entries);
}

// The one-byte jamo code of a syllable text.
inline std::string jamo_bytes(const std::u16string &text, const uint8_t *jamo_to_byte)
{
    std::u16string z = text;
    z.push_back(0);
    d_ustring *jamo = init_d_ustring(64);
    d_string *bytes = init_d_string(64);
    std::string out;
    if (jamo != nullptr && bytes != nullptr && decompose_str_korean(jamo, reinterpret_cast<const uint16_t *>(z.data())) &&
        simplify_onebyte_korean(bytes, jamo->buff, jamo_to_byte))
        out = get_buff_d_string(bytes);
    free_d_string(bytes);
    free_d_ustring(jamo);
    return out;
}

// A stem dictionary of the pairs: coded forms, code string v (from 1) "k<suffix>" for entry v.
inline bool fill_stems(k_stem_dic *stems, const std::vector<stem_entry> &entries, const uint8_t *jamo_to_byte)
{
    std::vector<std::u16string> keys;
    std::vector<uint32_t> numbers;
    std::string codes(1, '\0');   // offset 0 carries no code string
    std::vector<int32_t> offsets{0};
    for (size_t v = 0; v < entries.size(); v++) {
        const std::string form = jamo_bytes(entries[v].form, jamo_to_byte);
        const std::string lemma = jamo_bytes(entries[v].lemma, jamo_to_byte);
        size_t common = 0;
        while (common < form.size() && common < lemma.size() && form[common] == lemma[common])
            common++;
        offsets.push_back(static_cast<int32_t>(codes.size()));
        codes += std::to_string(form.size() - common) + lemma.substr(common);
        codes.push_back('\0');
        std::u16string key;
        for (char c : form)
            key.push_back(static_cast<unsigned char>(c));
        keys.push_back(key);
        numbers.push_back(static_cast<uint32_t>(v));   // type v + 2: code string v + 1
    }
    std::vector<j_mdic_test::entry> list;
    for (const std::u16string &k : keys)
        list.push_back(j_mdic_test::entry{k, u""});
    stems->dic = j_mdic_test::word_automaton(list, numbers);
    if (stems->dic == nullptr)
        return false;
    stems->nb_codes = static_cast<uint32_t>(offsets.size());
    stems->offsets = static_cast<int32_t *>(qv_alloc(4 * offsets.size()));
    stems->nb_code_bytes = static_cast<uint32_t>(codes.size());
    stems->codes = static_cast<char *>(qv_alloc(codes.size()));
    if (stems->offsets == nullptr || stems->codes == nullptr)
        return false;
    std::copy(offsets.begin(), offsets.end(), stems->offsets);
    std::copy(codes.begin(), codes.end(), stems->codes);
    return true;
}

struct spec {
    std::vector<label_words> labels;
    pattern_spec pattern;
    std::vector<stem_entry> adjectives;
    std::vector<stem_entry> verbs;
    std::vector<std::pair<std::u16string, int32_t>> frequencies;
};

// A new dictionary (count 0; release with rm_k_mdic), or null. Stems need the jamo tables,
// which the record then keeps (as a version 3 or 4 file would give them).
inline k_mdic *make_k_mdic(const spec &s)
{
    fso *pattern = pattern_automaton(s.pattern);
    if (pattern == nullptr)
        return nullptr;
    std::vector<fso *> automata;
    std::vector<const char *> names;
    for (const label_words &l : s.labels) {
        automata.push_back(words_automaton(l.words));
        names.push_back(l.name.c_str());
    }
    k_mdic *d = build_k_mdic(static_cast<uint32_t>(automata.size()), automata.data(), names.data(), pattern);
    // The record's uses are the automata's only ones: they go with it.
    if (d == nullptr) {
        for (fso *f : automata)
            rm_fsobject(f);
        rm_fsobject(pattern);
        return nullptr;
    }
    bool ok = true;
    if (!s.adjectives.empty() || !s.verbs.empty()) {
        ok = create_jamo_to_byte_map(&d->jamo_to_byte, &d->byte_to_jamo) != 0;
        ok = ok && (s.adjectives.empty() || fill_stems(&d->adjectives, s.adjectives, d->jamo_to_byte));
        ok = ok && (s.verbs.empty() || fill_stems(&d->verbs, s.verbs, d->jamo_to_byte));
    }
    if (ok && !s.frequencies.empty()) {
        d->freq_set = init_lset(static_cast<uint32_t>(2 * s.frequencies.size() + 16), 1024);
        d->freqs = init_dl_tab(static_cast<uint32_t>(s.frequencies.size()));
        ok = d->freq_set != nullptr && d->freqs != nullptr;
        for (const auto &[word, frequency] : s.frequencies) {
            if (!ok)
                break;
            std::vector<int32_t> key(word.begin(), word.end());
            key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
            const uint32_t id = in_add_lset(d->freq_set, key.data());
            ok = id != QV_NONE && set_at_dl_tab(d->freqs, id, frequency) != nullptr;
        }
        d->nb_freqs = d->freq_set != nullptr ? nb_elts_lset(d->freq_set) : 0;
    }
    if (!ok) {
        rm_k_mdic(d);
        return nullptr;
    }
    return d;
}

}  // namespace k_mdic_test
