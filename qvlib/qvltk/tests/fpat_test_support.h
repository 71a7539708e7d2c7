// Small phrase matchers made by hand for the tests of the matcher's files, tables and
// images: real automata (direct-access forms, as builds leave them), a failure table, an
// information table and each optional part.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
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

// Owns a built matcher (null when the build failed) and releases it with its owner's flag.
struct matcher_guard {
    fpat *m;
    explicit matcher_guard(fpat *m_) : m(m_) {}
    ~matcher_guard() { rm_fpat(m, m == nullptr ? 0 : m->top.owner); }
};

struct d_string_guard {
    d_string *s = init_d_string(64);
    ~d_string_guard() { free_d_string(s); }
    std::string text() const { return std::string(get_buff_d_string(s), last_c_d_string(s)); }
};

// The names in a directory, so a test sees the files a build left behind.
inline std::vector<std::string> files_in(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

}  // namespace fpat_test
