// A hand-traced compiled dictionary of two codes for the record and image tests: its
// alphabet, its arrays, its stream bytes by version built field by field, and a field-wise
// comparison of two records; and the readings of an instantiated automaton as texts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace mrph_dic_test {

constexpr uint32_t END = MRPH_DIC_END;

// Letters of the hand dictionary's alphabet.
struct letters {
    uint32_t separator, word, can0, verb, noun;
};

// Code 0: 0 -<<word>>-> 1, 1 -V-> 2 and 1 -<<can0>>-> 2, 2 terminal; rule "2ed" written at
// word 5 (the <<can0>> label), the word at word 0. Code 1: 0 -<<word>>-> 1 and 0 -N-> 1,
// 1 terminal; no rule, the word at word 0. Weights 7 on V (word 3) and 12 on N (word 11).
struct hand_dic {
    alph_o *alph = nullptr;
    letters l{};
    std::vector<uint32_t> code_states{3, 2};
    std::vector<uint32_t> trans;
    std::vector<uint32_t> code_trans_start{0, 9};
    std::vector<uint32_t> code_state_start{0, 3};
    std::vector<uint32_t> state_values{0, 0, 5, 0, 5};
    std::vector<uint32_t> code_weight_start{0, 1};
    std::vector<uint32_t> weights{7, 12};
    std::vector<unsigned char> code_n_can{1, 0};
    std::vector<uint32_t> code_can_start{0, 1};
    std::vector<uint32_t> can_offsets{0};
    std::string can_pool{"2ed", 4};
    std::vector<uint32_t> code_can_pos_start{0, 1};
    std::vector<uint32_t> can_pos_start{0};
    std::vector<uint32_t> can_pos{5, END};
    std::vector<uint32_t> code_word_pos_start{0, 2};
    std::vector<uint32_t> word_pos{0, END, 0, END};
    uint32_t default_code = 1;
    uint32_t pn_code = 0;

    hand_dic()
    {
        alph = init_default_alph_o(16);
        add_count_alph_o(alph);   // the fixture's own use: records sharing it never free it
        l.separator = inAddString_alph_o(alph, "##");
        l.word = inAddString_alph_o(alph, "<<word>>");
        l.can0 = inAddString_alph_o(alph, "<<can0>>");
        l.verb = inAddString_alph_o(alph, "V");
        l.noun = inAddString_alph_o(alph, "N");
        trans = {l.word, 1, END, l.verb, 2, l.can0, 2, END, END, l.word, 1, l.noun, 1, END, END};
    }
    ~hand_dic() { rm_alph_o(alph, 0); }
    hand_dic(const hand_dic &) = delete;
    hand_dic &operator=(const hand_dic &) = delete;
};

template <typename T> T *copy_of(const std::vector<T> &v)
{
    auto *out = static_cast<T *>(qv_alloc(v.size() * sizeof(T)));
    std::memcpy(out, v.data(), v.size() * sizeof(T));
    return out;
}

// A new record holding copies of the hand arrays; with_alph shares the hand alphabet (its
// use count raised), with_weights adds the weight section.
inline mrph_dic *make_mrph_dic(const hand_dic &h, bool with_alph, bool with_weights)
{
    mrph_dic *md = init_mrph_dic();
    if (with_alph) {
        md->alph = h.alph;
        add_count_alph_o(h.alph);
    }
    md->default_code = h.default_code;
    md->pn_code = h.pn_code;
    md->word_separator = h.l.separator;
    md->n_codes = 2;
    md->code_states = copy_of(h.code_states);
    md->n_state_values = static_cast<uint32_t>(h.state_values.size());
    md->n_trans = static_cast<uint32_t>(h.trans.size());
    md->trans = copy_of(h.trans);
    md->code_trans_start = copy_of(h.code_trans_start);
    md->code_state_start = copy_of(h.code_state_start);
    md->state_values = copy_of(h.state_values);
    if (with_weights) {
        md->has_weights = 1;
        md->code_weight_start = copy_of(h.code_weight_start);
        md->weighted = init_bit_vector(12);
        set_bit_at_bv(md->weighted, 3, 1);
        set_bit_at_bv(md->weighted, 11, 1);
        md->n_weights = 2;
        md->weights = copy_of(h.weights);
    }
    md->code_n_can = copy_of(h.code_n_can);
    md->n_can = 1;
    md->code_can_start = copy_of(h.code_can_start);
    md->can_offsets = copy_of(h.can_offsets);
    md->can_pool = copy_of(std::vector<char>(h.can_pool.begin(), h.can_pool.end()));
    md->can_pool_len = static_cast<uint32_t>(h.can_pool.size());
    md->code_can_pos_start = copy_of(h.code_can_pos_start);
    md->can_pos_start = copy_of(h.can_pos_start);
    md->n_can_pos = static_cast<uint32_t>(h.can_pos.size());
    md->can_pos = copy_of(h.can_pos);
    md->code_word_pos_start = copy_of(h.code_word_pos_start);
    md->n_word_pos = static_cast<uint32_t>(h.word_pos.size());
    md->word_pos = copy_of(h.word_pos);
    return md;
}

inline std::string le(uint32_t v)
{
    return qv_test::le32(static_cast<int32_t>(v));
}
inline std::string words(const std::vector<uint32_t> &v)
{
    std::string out;
    for (uint32_t w : v)
        out += le(w);
    return out;
}

// The stream bytes of the hand dictionary under version, written out field by field. The
// alphabet record, when with_alph, is the alphabet's own writer's output.
inline std::string golden_bytes(const hand_dic &h, int32_t version, bool with_alph, bool with_weights)
{
    std::string b = le(static_cast<uint32_t>(version)) + le(1123);
    if (with_alph)
        b += le(8533) + qv_test::bytes_written_by([&](FILE *f) { return write_alph_o(f, h.alph) == 1; });
    else
        b += le(100000000);
    b += le(2) + le(5) + le(15) + le(h.default_code);
    if (version == 3 || version == 2)
        b += le(h.pn_code);
    b += le(h.l.separator) + words(h.code_states) + words(h.trans) + words(h.code_state_start) +
         words(h.state_values) + std::string(h.code_n_can.begin(), h.code_n_can.end()) +
         words(h.code_trans_start) + words(h.code_can_start) + le(1) + words(h.can_offsets) + le(4) + h.can_pool +
         words(h.code_can_pos_start) + words(h.can_pos_start) + le(2) + words(h.can_pos) +
         words(h.code_word_pos_start) + le(4) + words(h.word_pos);
    if (version == 103)
        return b;
    if (!with_weights)
        return b + le(0);
    std::vector<uint32_t> starts = h.code_weight_start;
    if (version != 3)
        starts.resize(15, 0);   // the older layouts store T words here
    // The bit vector: bit length 12, two bytes, bits 3 and 11 set (most significant first).
    return b + le(1) + words(starts) + le(12) + le(2) + std::string("\x10\x10", 2) + le(2) + words(h.weights);
}

template <typename T> std::vector<T> array_of(const T *a, uint64_t n)
{
    return a == nullptr ? std::vector<T>{} : std::vector<T>(a, a + n);
}

// Every count and array of got equals those of want (weights only when want has them).
inline void expect_same_arrays(const mrph_dic *want, const mrph_dic *got)
{
    ASSERT_NE(got, nullptr);
    const uint32_t c = want->n_codes;
    EXPECT_EQ(got->n_codes, c);
    EXPECT_EQ(got->default_code, want->default_code);
    EXPECT_EQ(got->pn_code, want->pn_code);
    EXPECT_EQ(got->word_separator, want->word_separator);
    EXPECT_EQ(array_of(got->code_states, c), array_of(want->code_states, c));
    EXPECT_EQ(got->n_state_values, want->n_state_values);
    EXPECT_EQ(got->n_trans, want->n_trans);
    EXPECT_EQ(array_of(got->trans, got->n_trans), array_of(want->trans, want->n_trans));
    EXPECT_EQ(array_of(got->code_trans_start, c), array_of(want->code_trans_start, c));
    EXPECT_EQ(array_of(got->code_state_start, c), array_of(want->code_state_start, c));
    EXPECT_EQ(array_of(got->state_values, got->n_state_values), array_of(want->state_values, want->n_state_values));
    EXPECT_EQ(got->has_weights != 0, want->has_weights != 0);
    if (want->has_weights != 0 && got->has_weights != 0) {
        EXPECT_EQ(array_of(got->code_weight_start, c), array_of(want->code_weight_start, c));
        ASSERT_NE(got->weighted, nullptr);
        for (uint32_t i = 0; i < want->n_trans; i++)
            EXPECT_EQ(bit_at_bv(got->weighted, i), bit_at_bv(want->weighted, i)) << i;
        EXPECT_EQ(array_of(got->weights, got->n_weights), array_of(want->weights, want->n_weights));
    }
    EXPECT_EQ(array_of(got->code_n_can, c), array_of(want->code_n_can, c));
    EXPECT_EQ(got->n_can, want->n_can);
    EXPECT_EQ(array_of(got->code_can_start, c), array_of(want->code_can_start, c));
    EXPECT_EQ(array_of(got->can_offsets, got->n_can), array_of(want->can_offsets, want->n_can));
    EXPECT_EQ(array_of(got->can_pool, got->can_pool_len), array_of(want->can_pool, want->can_pool_len));
    EXPECT_EQ(array_of(got->code_can_pos_start, c), array_of(want->code_can_pos_start, c));
    EXPECT_EQ(array_of(got->can_pos_start, got->n_can), array_of(want->can_pos_start, want->n_can));
    EXPECT_EQ(array_of(got->can_pos, got->n_can_pos), array_of(want->can_pos, want->n_can_pos));
    EXPECT_EQ(array_of(got->code_word_pos_start, c), array_of(want->code_word_pos_start, c));
    EXPECT_EQ(array_of(got->word_pos, got->n_word_pos), array_of(want->word_pos, want->n_word_pos));
}

inline std::string display_text(const mrph_dic *md, uint32_t code)
{
    return qv_test::bytes_written_by([&](FILE *f) {
        display_mrph_dic(f, md, code);
        return true;
    });
}

// The dump of the hand dictionary, traced by hand.
inline const std::string kHeaderText =
    "MRPH_DIC: \n2 codes\nsize_state: 5\nsize_transitions: 15\ndefault code : 1\nWord seperator : ##\n";
inline const std::string kCode0Text = "-------------\nCODE 0\n3 states.\nAUTOMATON:\n"
                                      "[0,0]-<<word>>->1,\n"
                                      "[1,0]-V->2,-<<can0>>->2,\n"
                                      "[2,5]\n"
                                      "CANONICAL FORMS: 1\n"
                                      "can form 0.\ncan_string : 2ed\nlist of positions : 5 \n"
                                      "WORD POSITIONS :0 \n";
inline const std::string kCode1Text = "-------------\nCODE 1\n2 states.\nAUTOMATON:\n"
                                      "[0,0]-<<word>>->1,-N->1,\n"
                                      "[1,5]\n"
                                      "CANONICAL FORMS: 0\n"
                                      "WORD POSITIONS :0 \n";

// Every path from state 0 to a final state as its labels' texts joined by spaces ("?" for a
// letter without text); paths deeper than 20 labels are cut.
inline void collect_readings(const at_lt44 *a, uint32_t s, const std::string &prefix, std::set<std::string> &out,
                             int depth)
{
    if (a->int_types[s] == FSO_FINAL)
        out.insert(prefix);
    if (depth > 20)
        return;
    for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2) {
        d_string *text = init_d_string(20);
        std::string label = getDString_alph_o(a->alph, text, a->cells[p]) == 1 ? get_buff_d_string(text) : "?";
        free_d_string(text);
        collect_readings(a, a->cells[p + 1], prefix.empty() ? label : prefix + " " + label, out, depth + 1);
    }
}

inline std::set<std::string> readings(const at_lt44 *a)
{
    std::set<std::string> out;
    if (a != nullptr && a->nb_states > 0)
        collect_readings(a, 0, "", out, 0);
    return out;
}

}  // namespace mrph_dic_test
