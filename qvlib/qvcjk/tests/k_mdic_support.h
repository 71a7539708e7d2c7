// Small Korean dictionaries for tests and benchmarks: a k_mdic from label word lists and a
// pattern automaton given as edges over label names, optionally with stem dictionaries made
// from (form, lemma) pairs and segment frequencies. Header-only and free of GoogleTest, so
// that the benchmarks can include it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_build.h"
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

struct pattern_lists {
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
inline fso *pattern_automaton(const pattern_lists &dic_lists)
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
    for (const std::string &name : dic_lists.extra_names)
        inAddString_alph_o(a, name.c_str());
    for (const pattern_edge &e : dic_lists.edges)
        inAddString_alph_o(a, e.label.c_str());
    f->slots.setAlph(f, 0, a);   // the automaton holds the new alphabet's only use
    for (uint32_t s = 0; s < dic_lists.nb_states; s++)
        f->slots.addState(f);
    for (uint32_t s : dic_lists.finals)
        f->slots.setStateType(f, s, FSO_FINAL);
    for (const pattern_edge &e : dic_lists.edges) {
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
    d_string *code = init_d_string(64);
    for (size_t v = 0; v < entries.size(); v++) {
        const std::string form = jamo_bytes(entries[v].form, jamo_to_byte);
        const std::string lemma = jamo_bytes(entries[v].lemma, jamo_to_byte);
        // The builder's own coding, so that the stems read back as a built file's do.
        if (code == nullptr || !code_string_k_mdic(code, form.data(), form.size(), lemma.data(), lemma.size())) {
            free_d_string(code);
            return false;
        }
        offsets.push_back(static_cast<int32_t>(codes.size()));
        codes.append(get_buff_d_string(code), last_c_d_string(code));
        codes.push_back('\0');
        std::u16string key;
        for (char c : form)
            key.push_back(static_cast<unsigned char>(c));
        keys.push_back(key);
        numbers.push_back(static_cast<uint32_t>(v));   // type v + 2: code string v + 1
    }
    free_d_string(code);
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

struct dic_lists {
    std::vector<label_words> labels;
    pattern_lists pattern;
    std::vector<stem_entry> adjectives;
    std::vector<stem_entry> verbs;
    std::vector<std::pair<std::u16string, int32_t>> frequencies;
};

// A new dictionary (count 0; release with rm_k_mdic), or null. Stems need the jamo tables,
// which the record then keeps (as a version 3 or 4 file would give them).
inline k_mdic *make_k_mdic(const dic_lists &s)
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

// UTF-16 of a UTF-8 line (characters of the basic plane only; others are dropped).
inline std::u16string utf16_of(const std::string &text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > text.size())
            break;
        uint32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; k++)
            u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (u < 0x10000)
            out.push_back(static_cast<char16_t>(u));
        i += n;
    }
    return out;
}

// Labels for a benchmark dictionary, derived from a Hunspell Korean word list (ko_KR.dic:
// "word/flags" lines of conjoining jamo, no tags of its own): words ending in 다 become verb forms "VP", other
// all-Hangul words nouns "NN", and a fixed list of common particles "JK". The pattern takes
// one or more nouns then at most one particle, or one verb form. At most limit words of each
// kind; an empty dic_lists when the file cannot be read.
inline dic_lists hunspell_korean_lists(const char *path, size_t limit)
{
    dic_lists s;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return s;
    label_words nouns{"NN", {}};
    label_words verbs{"VP", {}};
    label_words particles{"JK", {u"은", u"는", u"이", u"가", u"을", u"를", u"에", u"에서", u"의", u"도", u"로",
                                 u"으로", u"와", u"과", u"만", u"까지", u"부터", u"에게", u"한테", u"보다"}};
    std::unordered_set<std::u16string> seen(particles.words.begin(), particles.words.end());
    d_ustring *composed = init_d_ustring(64);
    char line[512];
    bool first = true;
    while (fgets(line, sizeof line, file) != nullptr) {
        if (first) {   // the word count
            first = false;
            continue;
        }
        std::string text(line);
        text = text.substr(0, text.find_first_of("/\r\n"));
        // The list stores its words as conjoining jamo: they are composed to syllables.
        std::u16string word = utf16_of(text);
        word.push_back(0);
        if (composed == nullptr || !compose_str_korean(composed, reinterpret_cast<const uint16_t *>(word.data())))
            break;
        word.assign(reinterpret_cast<const char16_t *>(composed->buff), composed->length);
        if (word.empty() || !std::all_of(word.begin(), word.end(), [](char16_t c) {
                return c >= HANGUL_SYLLABLE_BASE && c <= HANGUL_SYLLABLE_LAST;
            }))
            continue;
        label_words &to = word.back() == u'다' && word.size() > 1 ? verbs : nouns;
        // A word listed again with other flags, or that is a particle, is taken once.
        if (to.words.size() < limit && seen.insert(word).second)
            to.words.push_back(word);
    }
    p_fclose(file);
    free_d_ustring(composed);
    s.labels = {nouns, particles, verbs};
    s.pattern = {4, {1, 2, 3}, {{0, "NN", 1}, {1, "NN", 1}, {1, "JK", 2}, {0, "VP", 3}}, {}};
    return s;
}

}  // namespace k_mdic_test
