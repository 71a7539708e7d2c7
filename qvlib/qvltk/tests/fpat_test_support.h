// Small phrase matchers made by hand for the tests of the matcher's files, tables and
// images: real automata (direct-access forms, as builds leave them), a failure table, an
// information table and each optional part.
// Matchers for the matching tests, made here from a list of entries so that matching is
// tested apart from the builders: a trie of the entries with its Aho-Corasick failure
// table, and a trie of the entries read backwards, in the editable form or compacted into
// the direct-access forms the stored matchers use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/alph_kinds.h"
#include "qvfs/at_dir_13.h"
#include "qvfs/at_dir_13_fso.h"
#include "qvfs/at_l13.h"
#include "qvfs/at_l13_dict.h"
#include "qvfs/at_l13_fso.h"
#include "qvfs/fso.h"
#include "qvfs/tr_d143.h"
#include "qvfs/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace fpat_test {

// The dictionary of the words as an AT_L13 (the stack's, kept with one more use).
inline at_l13 *dictionary(const std::vector<std::string> &words)
{
    at_l13_stack *stack = init_at_l13_stack();
    for (const std::string &w : words)
        add_word_at_l13_stack(stack, w.c_str(), 1, 0);
    at_l13 *a = at_l13_stack_to_at_l13(stack);
    a->count++;
    rm_at_l13_stack(stack, 0);
    a->count--;
    return a;
}

// The direct-access automaton of the words, one use held by the caller.
inline fso *direct_automaton(const std::vector<std::string> &words)
{
    at_l13 *a = dictionary(words);
    at_dir_13 *d = at_l13_to_at_dir_13(a, nullptr, 0);
    free_at_l13(a);
    fso *f = at_dir_13_to_fsobject(d);
    f->count = 1;
    return f;
}

// The word-number transducer of the words, one use held by the caller.
inline fso *number_transducer(const std::vector<std::string> &words)
{
    at_l13 *a = dictionary(words);
    fso *wrapped = at_l13_to_fsobject(a);
    tr_d143 *tr = order_fso_tr_d143(wrapped, nullptr, 0);
    free_fso_surface(&wrapped);
    free_at_l13(a);
    fso *f = tr_d143_to_fsobject(tr);
    f->count = 1;
    return f;
}

inline std::vector<std::string> reversed_words(std::vector<std::string> words)
{
    for (std::string &w : words)
        std::reverse(w.begin(), w.end());
    return words;
}

// An information table by hand: numbers and plain or Huffman-coded strings.
inline fpat_info *info_table(const std::vector<int32_t> &numbers, const std::vector<std::string> &strings)
{
    fpat_info *t = init_fpat_info();
    t->num_count = static_cast<uint32_t>(numbers.size());
    if (!numbers.empty()) {
        t->num_infos = static_cast<int32_t *>(qv_alloc(4 * numbers.size()));
        memcpy(t->num_infos, numbers.data(), 4 * numbers.size());
    }
    t->compressed = 0;
    if (strings.empty())
        return t;
    t->string_count = static_cast<uint32_t>(strings.size());
    t->string_offsets = static_cast<int32_t *>(qv_alloc(4 * strings.size()));
    std::string text;
    for (size_t i = 0; i < strings.size(); i++) {
        t->string_offsets[i] = static_cast<int32_t>(text.size());
        text += strings[i];
        text.push_back('\0');
    }
    t->strings = static_cast<char *>(qv_alloc(text.size()));
    memcpy(t->strings, text.data(), text.size());
    t->strings_len = static_cast<uint32_t>(text.size());
    return t;
}

struct parts {
    bool case_table = false;
    bool tokenizer = false;
    bool info = false;
    bool grammar = false;
    bool char_words = false;
    bool extra = false;
    uint8_t separator = 0;
    int32_t case_insensitive = 0;
};

inline const std::vector<std::string> &sample_words()
{
    static const std::vector<std::string> words = {"he", "she", "his", "hers"};
    return words;
}

// An ordinary matcher over the sample words with the parts asked for.
inline fpat *matcher(const parts &p = {})
{
    fpat *m = init_fpat();
    m->forward = direct_automaton(sample_words());
    m->reversed = number_transducer(reversed_words(sample_words()));
    m->fail_count = 12;
    m->fail = init_dl_tab(m->fail_count);
    for (uint32_t i = 0; i < m->fail_count; i++)
        set_at_dl_tab(m->fail, i, static_cast<int32_t>(i % 4));
    if (p.case_table) {
        m->case_semantic = init_case_semantic();
        m->case_semantic->count = 1;
    }
    if (p.tokenizer) {
        m->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
        m->tokenizer->count = 1;
    }
    if (p.info) {
        m->info = info_table({7, -3, 0, 12}, {"pronoun", "", "possessive", "x"});
        m->info->count = 1;
    }
    if (p.grammar) {
        m->gram_machine = direct_automaton({"ab", "b"});
        m->gram_symbols = get_alp_ascii_alph_o('0');
        m->gram_symbols->count = 1;
        m->gram_none = 5;
        m->sym_count = 3;
        m->sym_closes = static_cast<uint8_t *>(qv_alloc0(3));
        m->sym_opens = static_cast<uint8_t *>(qv_alloc0(3));
        m->sym_nonterminal = static_cast<int32_t *>(qv_alloc0(12));
        m->sym_closes[1] = 1;
        m->sym_opens[2] = 1;
        m->sym_nonterminal[1] = 2;
        m->out_first_count = 2;
        m->out_first = static_cast<int32_t *>(qv_alloc0(8));
        m->out_first[1] = 2;
        m->out_lists_count = 4;
        m->out_lists = static_cast<int32_t *>(qv_alloc0(16));
        m->out_lists[0] = 1;
        m->out_lists[1] = FPAT_LIST_END;
        m->out_lists[2] = 2;
        m->out_lists[3] = FPAT_LIST_END;
        m->gram_state_count = 2;
        m->gram_tab_a = static_cast<int32_t *>(qv_alloc0(8));
        m->gram_tab_b = static_cast<int32_t *>(qv_alloc0(8));
        m->gram_tab_c = static_cast<int32_t *>(qv_alloc0(8));
        m->gram_tab_b[1] = 9;
        m->gram_text_len = 3;
        m->gram_text = static_cast<uint8_t *>(qv_alloc0(13));
        memcpy(m->gram_text, "g\0t", 3);
    }
    if (p.char_words) {
        m->char_words_used = 1;
        m->char_words = static_cast<uint8_t *>(qv_alloc0(256));
        m->char_words['/'] = 1;
        m->char_words['\t'] = 1;
    }
    if (p.extra) {
        static_dl2_tab *t = init_semi_static_dl2_tab(2);
        const int32_t row0[] = {1, 2, 3};
        const int32_t row1[] = {-4};
        add_row_static_dl2_tab(t, row0, 3);
        add_row_static_dl2_tab(t, row1, 1);
        freeze_static_dl2_tab(t);
        t->count = 1;
        m->extra = t;
        m->extra_rows = 2;
    }
    m->separator = p.separator;
    m->case_insensitive = p.case_insensitive;
    return m;
}

// A union of the given members, each holding one use.
inline fpat *union_of(std::vector<fpat *> members)
{
    fpat *u = init_fpat();
    u->member_count = static_cast<uint32_t>(members.size());
    u->members = static_cast<fpat **>(qv_alloc0(sizeof(fpat *) * members.size()));
    for (size_t i = 0; i < members.size(); i++) {
        u->members[i] = members[i];
        if (members[i] != nullptr)
            members[i]->top.count = 1;
    }
    return u;
}

// The bytes write_fpat gives for the matcher. Alphabets are numbered per stream by the
// file cookies; an entry some other test left for a reused stream address is dropped first,
// so the numbering starts afresh.
inline std::string record_bytes(fpat *m)
{
    return qv_test::bytes_written_by([m](FILE *f) {
        release_file_file_cookies(f);
        EXPECT_EQ(write_fpat(f, m), 1);
    });
}

}  // namespace fpat_test

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/at_dir_13.h"
#include "qvfs/at_dir_13_fso.h"
#include "qvfs/at_l13.h"
#include "qvfs/at_l13_fso.h"
#include "qvfs/fso.h"
#include "qvfs/tr_d143.h"
#include "qvfs/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvstd/dl_tab.h"

namespace fpat_test {

enum class form {
    editable,   // AT_L13 both ways; information = the entry's reversed state type
    direct,     // direct-access automata both ways; the same information
    numbered,   // direct-access forward, reversed as a word-numbering transducer
};

inline const char *form_name(form f)
{
    return f == form::editable ? "editable" : f == form::direct ? "direct" : "numbered";
}

// The target of s on label in a, or -1.
inline int64_t trie_target(const at_l13 *a, uint32_t s, uint32_t label)
{
    for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
        if (cel_g_13(c) == label)
            return cel_d_13(c);
    return -1;
}

// The failure table of a trie, breadth first; a state whose failure chain reaches a final
// state becomes final with its type, as matchers expect.
inline std::vector<int32_t> trie_failures(at_l13 *a)
{
    std::vector<int32_t> fail(a->nb_states, 0);
    std::deque<uint32_t> queue{0};
    while (!queue.empty()) {
        const uint32_t s = queue.front();
        queue.pop_front();
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
            const uint32_t label = cel_g_13(c), t = cel_d_13(c);
            int64_t f = -1;
            if (s != 0) {
                uint32_t back = static_cast<uint32_t>(fail[s]);
                while ((f = trie_target(a, back, label)) < 0 && back != 0)
                    back = static_cast<uint32_t>(fail[back]);
            }
            fail[t] = f < 0 ? 0 : static_cast<int32_t>(f);
            if (get_type_at_l13(a, t) == 0)
                set_type_at_l13(a, t, get_type_at_l13(a, static_cast<uint32_t>(fail[t])));
            queue.push_back(t);
        }
    }
    return fail;
}

inline at_l13 *trie(const std::vector<std::string> &entries, bool backwards)
{
    at_l13 *a = init_at_l13(64);
    add_state_atl13(a);
    for (size_t k = 0; k < entries.size(); k++) {
        std::string e = entries[k];
        if (backwards)
            std::reverse(e.begin(), e.end());
        add_path_tree_atl13(a, 0, e.c_str(), backwards ? static_cast<uint32_t>(k + 1) : 5);
    }
    return a;
}

inline dl_tab *table_of(const std::vector<int32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    for (size_t k = 0; k < values.size(); k++)
        set_at_dl_tab(t, static_cast<uint32_t>(k), values[k]);
    return t;
}

// A matcher of the entries; entry k has information k + 1, except in the numbered form,
// where it is the rank of the entry read backwards (numbered_info).
inline fpat *matcher(const std::vector<std::string> &entries, form f)
{
    fpat *m = init_fpat();
    at_l13 *fwd = trie(entries, false);
    const std::vector<int32_t> fail = trie_failures(fwd);
    at_l13 *rev = trie(entries, true);
    if (f == form::editable) {
        m->forward = at_l13_to_fsobject(fwd);
        m->reversed = at_l13_to_fsobject(rev);
        m->fail = table_of(fail);
        m->fail_count = static_cast<uint32_t>(fail.size());
        return m;
    }
    dl_tab *bases = init_dl_tab(fwd->nb_states);
    m->forward = at_dir_13_to_fsobject(at_l13_to_at_dir_13(fwd, bases, 1));
    std::vector<int32_t> moved;
    for (size_t s = 0; s < fail.size(); s++) {
        const uint32_t at = static_cast<uint32_t>(get_at_dl_tab(bases, static_cast<uint32_t>(s)));
        if (moved.size() <= at)
            moved.resize(at + 1, 0);
        moved[at] = get_at_dl_tab(bases, static_cast<uint32_t>(fail[s]));
    }
    free_dl_tab(bases);
    m->fail = table_of(moved);
    m->fail_count = static_cast<uint32_t>(moved.size());
    if (f == form::direct) {
        m->reversed = at_dir_13_to_fsobject(at_l13_to_at_dir_13(rev, nullptr, 1));
    } else {
        fso *r = at_l13_to_fsobject(rev);
        m->reversed = tr_d143_to_fsobject(order_fso_tr_d143(r, nullptr, 1));
        rm_fsobject(r);
        rev = nullptr;
    }
    free_at_l13(fwd);
    free_at_l13(rev);
    return m;
}

// The information a matcher of the form gives entry k of entries.
inline int32_t info_of(const std::vector<std::string> &entries, size_t k, form f)
{
    if (f != form::numbered)
        return static_cast<int32_t>(k + 1);
    std::vector<std::string> backwards;
    for (const std::string &e : entries)
        backwards.emplace_back(e.rbegin(), e.rend());
    std::vector<std::string> sorted = backwards;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), backwards[k]) - sorted.begin());
}

struct occurrence {
    int32_t start, end, info;
    bool operator==(const occurrence &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const occurrence &o)
{
    return os << "(" << o.start << "," << o.end << ":" << o.info << ")";
}

// The first n occurrences of the tables.
inline std::vector<occurrence> occurrences(const dl_tab *occ, const dl_tab *infos, uint32_t n)
{
    std::vector<occurrence> out;
    for (uint32_t k = 0; k < n; k++)
        out.push_back({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1), get_at_dl_tab(infos, k)});
    return out;
}

}  // namespace fpat_test
