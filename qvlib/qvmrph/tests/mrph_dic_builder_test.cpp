// The code-list builder: a hand-traced two-line list word for word, the default code alone,
// rules shared within a line and placeholders across lines, weights split off labels, the
// refused inputs, and tables that grow past the old fixed sizes.
#include "qvmrph/mrph_dic/mrph_dic_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_build_fmd01_v1.h"
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t END = MRPH_DIC_END;

// A test grammar: one label per character of the specification, '+' standing for the rule
// placeholder and '=' for the word's. It makes paths of any length and prefixes of one another.
int gram_letters(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    for (const char *p = spec; *p != '\0'; p++) {
        const char letter[2] = {*p, '\0'};
        int ok = *p == '+'   ? push_mrph_dic_path(path, can)
                 : *p == '=' ? push_mrph_dic_path(path, word)
                             : push_string_mrph_dic_path(path, alph, letter);
        if (ok == 0)
            return 0;
    }
    return 1;
}

std::string label_text(alph_o *alph, uint32_t label)
{
    d_string *text = init_d_string(16);
    std::string result = getDString_alph_o(alph, text, label) == 1 ? get_buff_d_string(text) : "?";
    free_d_string(text);
    return result;
}

template <typename T>
std::vector<T> array_of(const T *data, size_t size)
{
    return data == nullptr ? std::vector<T>() : std::vector<T>(data, data + size);
}

class MrphDicBuilder : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvcl_kinds(), 1); }
    void TearDown() override { rm_mrph_dic(md_, 0); }

    mrph_dic *build(const std::string &text, mrph_dic_grammar gram = gram_emd01_v1, bool weights = false,
                    mrph_dic_default_grammar gram_default = gram_default_emd01_v1)
    {
        rm_mrph_dic(md_, 0);
        FILE *in = qv_test::stream_of(text);
        md_ = weights ? build_mrph_dic_with_weights(in, ',', 0, nullptr, gram, gram_default)
                      : build_mrph_dic(in, ',', 0, nullptr, gram, gram_default);
        fclose(in);
        return md_;
    }
    uint32_t letter(const char *text) { return inString_alph_o(md_->alph, text, nullptr); }

    mrph_dic *md_ = nullptr;
};

TEST_F(MrphDicBuilder, TwoLineListGivesTheHandTracedTables)
{
    ASSERT_NE(build("2\nignored\n0:V,s:V3sg,ed:Vpt\n:PN\n"), nullptr);
    const uint32_t W = letter("<<word>>"), c0 = letter("<<can0>>"), c1 = letter("<<can1>>"),
                   c2 = letter("<<can2>>"), vb = letter("vb"), v3sg = letter("v3sg"), vbt = letter("vbt"),
                   np = letter("np"), inc = letter("inc");
    for (uint32_t l : {W, c0, c1, c2, vb, v3sg, vbt, np, inc})
        ASSERT_NE(l, QV_NONE);
    // The letters in the order the builder adds them.
    ASSERT_LT(W, c0);
    ASSERT_LT(c0, vb);
    ASSERT_LT(vb, c1);
    ASSERT_LT(c1, v3sg);
    ASSERT_LT(v3sg, c2);
    ASSERT_LT(c2, vbt);
    EXPECT_EQ(md_->n_codes, 3U);
    EXPECT_EQ(md_->default_code, 2U);
    EXPECT_EQ(md_->pn_code, 1U);
    EXPECT_EQ(md_->word_separator, letter("##"));
    EXPECT_EQ(md_->has_weights, 0U);
    EXPECT_EQ(md_->int_alph, nullptr);
    EXPECT_EQ(md_->count, 0U);
    // Code 0: "vb W", "v3sg can1 W", "vbt can2 W" share their last two states. The minimiser
    // keeps, of each merged class, the state made last (after "vbt can2" and "vbt can2 W"),
    // so in state order: the start, after v3sg, after vbt, before the word, the terminal.
    // Each state's transitions by label.
    const std::vector<uint32_t> trans = {
        vb, 3, v3sg, 1, vbt, 2, END,   // 0: start
        c1, 3, END,                    // 1: after v3sg (indexes 7-9)
        c2, 3, END,                    // 2: after vbt (10-12)
        W, 4, END,                     // 3: before the word (13-15)
        END,                           // 4: terminal (16)
        np, 1, END, c0, 2, END, END,   // code 1 from word 17: "np can0"
        inc, 1, END, W, 2, END, END,   // code 2 from word 24: the default "inc W"
    };
    EXPECT_EQ(array_of(md_->trans, md_->n_trans), trans);
    EXPECT_EQ(array_of(md_->code_states, 3), (std::vector<uint32_t>{5, 3, 3}));
    EXPECT_EQ(array_of(md_->code_trans_start, 3), (std::vector<uint32_t>{0, 17, 24}));
    EXPECT_EQ(array_of(md_->code_state_start, 3), (std::vector<uint32_t>{0, 5, 8}));
    EXPECT_EQ(array_of(md_->state_values, md_->n_state_values),
              (std::vector<uint32_t>{0, 0, 0, 0, 5, 0, 0, 5, 0, 0, 5}));
    EXPECT_EQ(array_of(md_->code_n_can, 3), (std::vector<unsigned char>{3, 1, 0}));
    EXPECT_EQ(md_->n_can, 4U);
    EXPECT_EQ(array_of(md_->code_can_start, 3), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(array_of(md_->can_offsets, md_->n_can), (std::vector<uint32_t>{0, 2, 4, 7}));
    EXPECT_EQ(std::string(md_->can_pool, md_->can_pool_len), std::string("0\0s\0ed\0\0", 8));
    EXPECT_EQ(array_of(md_->code_can_pos_start, 3), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(array_of(md_->can_pos_start, md_->n_can), (std::vector<uint32_t>{0, 1, 3, 5}));
    // Rule "0" has no placeholder in the template; ":PN" has the empty rule at word 3 of code 1.
    EXPECT_EQ(array_of(md_->can_pos, md_->n_can_pos), (std::vector<uint32_t>{END, 7, END, 10, END, 3, END}));
    EXPECT_EQ(array_of(md_->code_word_pos_start, 3), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(array_of(md_->word_pos, md_->n_word_pos), (std::vector<uint32_t>{13, END, END, 3, END}));
}

TEST_F(MrphDicBuilder, AZeroCountGivesTheDefaultCodeAlone)
{
    for (const char *text : {"0\n", "0", " 0 \nignored\n0:V\n"}) {
        ASSERT_NE(build(text), nullptr) << text;
        const uint32_t W = letter("<<word>>"), inc = letter("inc");
        EXPECT_EQ(md_->n_codes, 1U);
        EXPECT_EQ(md_->default_code, 0U);
        EXPECT_EQ(md_->pn_code, MRPH_DIC_NONE);
        EXPECT_EQ(array_of(md_->trans, md_->n_trans), (std::vector<uint32_t>{inc, 1, END, W, 2, END, END}));
        EXPECT_EQ(array_of(md_->code_states, 1), std::vector<uint32_t>{3});
        EXPECT_EQ(md_->code_n_can[0], 0U);
        EXPECT_EQ(md_->n_can, 0U);
        EXPECT_EQ(array_of(md_->word_pos, md_->n_word_pos), (std::vector<uint32_t>{3, END}));
    }
}

TEST_F(MrphDicBuilder, RulesAreSharedWithinALineAndPlaceholdersAcrossLines)
{
    // Line 0: rule "s" twice, on two states that do not merge, and rule "" once; line 1:
    // rule "ed" takes index 0 again.
    ASSERT_NE(build("2\n\ns:a+=,:x=,s:ab+=\ned:c+=\n", gram_letters), nullptr);
    const uint32_t c0 = letter("<<can0>>");
    EXPECT_EQ(md_->code_n_can[0], 2U);
    EXPECT_EQ(md_->code_n_can[1], 1U);
    EXPECT_EQ(std::string(md_->can_pool, md_->can_pool_len), std::string("s\0\0ed\0", 6));
    EXPECT_EQ(letter("<<can2>>"), QV_NONE);
    // Rule "s" of code 0 is at both of its labels; rule "ed" of code 1 uses the same letter.
    std::vector<uint32_t> s_positions;
    for (uint32_t i = md_->can_pos_start[0]; md_->can_pos[i] != END; i++) {
        s_positions.push_back(md_->can_pos[i]);
        EXPECT_EQ(md_->trans[md_->code_trans_start[0] + md_->can_pos[i]], c0);
    }
    EXPECT_EQ(s_positions.size(), 2U);
    const uint32_t ed = md_->can_pos_start[md_->code_can_pos_start[1]];
    ASSERT_NE(md_->can_pos[ed], END);
    EXPECT_EQ(md_->trans[md_->code_trans_start[1] + md_->can_pos[ed]], c0);
    EXPECT_EQ(md_->can_pos[ed + 1], END);
}

TEST_F(MrphDicBuilder, WeightsAreSplitOffDigitLabels)
{
    ASSERT_NE(build("1\n\na:V3sg_12,b:V3sg_,c:V3sg_x\n", gram_emd06_weight_v1, true,
                    gram_default_emd06_weight_v1),
              nullptr);
    EXPECT_EQ(md_->has_weights, 1U);
    const uint32_t v3sg = letter("V3sg"), v3sg_x = letter("V3sg_x");
    ASSERT_NE(v3sg, QV_NONE);
    ASSERT_NE(v3sg_x, QV_NONE);
    // The start state's labels by their letters before the split: V3sg_12, V3sg_, V3sg_x.
    std::vector<uint32_t> labels, weights;
    std::vector<int> bits;
    for (uint32_t i = 0; md_->trans[i] != END; i += 2) {
        labels.push_back(md_->trans[i]);
        bits.push_back(bit_at_bv(md_->weighted, i));
    }
    EXPECT_EQ(labels, (std::vector<uint32_t>{v3sg, v3sg, v3sg_x}));
    EXPECT_EQ(bits, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(array_of(md_->weights, md_->n_weights), (std::vector<uint32_t>{12, 0}));
    EXPECT_EQ(array_of(md_->code_weight_start, 2), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(md_->weighted->bit_length, md_->n_trans);
    for (uint32_t i = md_->code_trans_start[1]; i < md_->n_trans; i++)
        EXPECT_EQ(bit_at_bv(md_->weighted, i), 0) << i;   // "inc" and the word carry none
}

TEST_F(MrphDicBuilder, PnLineDependsOnTheBuilder)
{
    ASSERT_NE(build("2\n\n:PN,s:V\ns:V\n"), nullptr);
    EXPECT_EQ(md_->pn_code, 0U);   // the plain builder: a line beginning with ":PN"
    ASSERT_NE(build("2\n\n:PN,s:V\ns:V\n", gram_emd06_weight_v1, true, gram_default_emd06_weight_v1), nullptr);
    EXPECT_EQ(md_->pn_code, MRPH_DIC_NONE);
    ASSERT_NE(build("2\n\n:PN,s:V\n:PN\n", gram_emd06_weight_v1, true, gram_default_emd06_weight_v1), nullptr);
    EXPECT_EQ(md_->pn_code, 1U);   // the weighted builder: a line that is exactly ":PN"
}

TEST_F(MrphDicBuilder, BadListsRaiseAndGiveNull)
{
    struct Refused {
        const char *text;
        const char *error;
    };
    const Refused cases[] = {
        {"", "The code list is empty."},
        {"two\n\n0:V\n", "must be its number of codes"},
        {"-1\n", "must be its number of codes"},
        {"99999999999\n", "must be its number of codes"},
        {"3\n\n0:V\n0:N\n", "announces 3 codes but has only 2 code lines"},
        {"1\n", "announces 1 codes but has no code line"},
        {"1\n\n\n", "has no field that gives a path"},
        {"1\n\nnocolon\n", "has no field that gives a path"},
        // A path that is a proper prefix of another of its line.
        {"1\n\n0:ab,0:abc\n", "The last state should have no output transiton.\n"},
        {"1\n\n0:a+=,0:a+=b\n", "The last state should have no output transiton.\n"},
        {"1\n\n0:abc,1:ab\n", "The last state should have no output transiton.\n"},
    };
    for (const Refused &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build(c.text, gram_letters), nullptr) << c.text;
        EXPECT_TRUE(errors.any_contains(c.error)) << c.text << ": " << errors.last();
    }
}

TEST_F(MrphDicBuilder, AFieldWithoutAColonIsSkipped)
{
    qv_test::ErrorRecorder errors;
    ASSERT_NE(build("1\n\nbroken,s:V3sg,,\n"), nullptr);
    EXPECT_TRUE(errors.any_contains("The line \nbroken,s:V3sg,,\n has an incorrect syntax."));
    EXPECT_EQ(errors.count(), 1U);   // empty fields are no error
    EXPECT_EQ(md_->code_n_can[0], 1U);
    EXPECT_EQ(md_->code_states[0], 4U);
}

TEST_F(MrphDicBuilder, TablesGrowPastTheirOldSizes)
{
    // 150 distinct rules on one line (100 was the old table), each rule 150 bytes long: a
    // line of 23,000 bytes (9999 was the old line buffer).
    std::string line;
    for (int i = 0; i < 150; i++)
        line += (i == 0 ? "" : ",") + std::string(150, 'r') + std::to_string(i) + ":x+=";
    ASSERT_NE(build("1\n\n" + line + "\n", gram_letters), nullptr);
    EXPECT_EQ(md_->code_n_can[0], 150U);
    EXPECT_EQ(md_->n_can, 150U);
    EXPECT_NE(letter("<<can149>>"), QV_NONE);
    EXPECT_EQ(md_->code_states[0], 4U);   // start, after x, 150 placeholders into one state, end
    EXPECT_STREQ(md_->can_pool + md_->can_offsets[149], (std::string(150, 'r') + "149").c_str());
    // One path of 1501 labels (999 was the old path buffer).
    ASSERT_NE(build("1\n\n0:" + std::string(1500, 'a') + "=\n", gram_letters), nullptr);
    EXPECT_EQ(md_->code_states[0], 1502U);
    EXPECT_EQ(md_->n_trans, 1501U * 3 + 1 + 7);
    EXPECT_EQ(md_->word_pos[0], 1500U * 3);
    // Past what one byte of code_n_can counts, the line is refused.
    line.clear();
    for (int i = 0; i < 256; i++)
        line += (i == 0 ? "" : ",") + std::to_string(i) + ":x+=";
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build("1\n\n" + line + "\n", gram_letters), nullptr);
    EXPECT_TRUE(errors.any_contains("more than 255 distinct rules"));
}

TEST_F(MrphDicBuilder, EveryTagSetEntryPointBuilds)
{
    using entry = mrph_dic *(*)(FILE *, char, int, alph_o *);
    struct Set {
        entry build_set;
        const char *spec;
        uint32_t states;   // one more than the labels of the specification's path
    };
    const Set sets[] = {
        {build_mrph_dic_brown_v1, "vbz", 4},  {build_mrph_dic_edlaf_v1, "Vx", 4},
        {build_mrph_dic_emd01_v1, "V3sg", 4}, {build_mrph_dic_emd06_v1, "V3sg", 4},
        {build_mrph_dic_emd06_weight_v1, "V3sg_2", 4}, {build_mrph_dic_fmd01_v1, "VE", 5},
    };
    for (const auto &[build_set, spec, states] : sets) {
        FILE *in = qv_test::stream_of("1\n\ns:" + std::string(spec) + "\n");
        rm_mrph_dic(md_, 0);
        md_ = build_set(in, ',', 0, nullptr);
        fclose(in);
        ASSERT_NE(md_, nullptr) << spec;
        EXPECT_EQ(md_->n_codes, 2U);
        EXPECT_EQ(md_->code_states[0], states) << spec;
    }
    EXPECT_EQ(build_md_alphabet(), 0);
}

TEST_F(MrphDicBuilder, BuiltDictionariesReadBackAlike)
{
    const struct {
        const char *text;
        bool weights;
    } lists[] = {
        {"2\nignored\n0:V,s:V3sg,ed:Vpt\n:PN\n", false},
        {"2\n\na:V3sg_12,b:Vpt_,c:V3sg_x\n:PN\n", true},
        {"0\n", false},   // no rule at all
    };
    for (const auto &list : lists) {
        ASSERT_NE(build(list.text, list.weights ? gram_emd06_weight_v1 : gram_emd01_v1, list.weights,
                        gram_default_emd06_v1),
                  nullptr);
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(write_mrph_dic(file, md_), 1);
        rewind(file);
        mrph_dic *back = read_mrph_dic(file);
        p_fclose(file);   // the stream held cookies: its entry goes with it
        ASSERT_NE(back, nullptr) << list.text;
        EXPECT_EQ(back->pn_code, md_->pn_code);
        EXPECT_EQ(back->default_code, md_->default_code);
        EXPECT_EQ(array_of(back->trans, back->n_trans), array_of(md_->trans, md_->n_trans));
        EXPECT_EQ(array_of(back->can_pos, back->n_can_pos), array_of(md_->can_pos, md_->n_can_pos));
        EXPECT_EQ(array_of(back->word_pos, back->n_word_pos), array_of(md_->word_pos, md_->n_word_pos));
        EXPECT_EQ(std::string(back->can_pool, back->can_pool_len), std::string(md_->can_pool, md_->can_pool_len));
        EXPECT_EQ(back->has_weights, md_->has_weights);
        EXPECT_EQ(array_of(back->weights, back->n_weights), array_of(md_->weights, md_->n_weights));
        for (uint32_t i = 0; i < md_->n_trans; i++) {
            if (md_->trans[i] != END) {
                EXPECT_EQ(label_text(back->alph, back->trans[i]), label_text(md_->alph, md_->trans[i])) << i;
            }
        }
        rm_mrph_dic(back, 0);
    }
}

// Every refused allocation gives null or a whole dictionary, never a crash or a leak. The
// minimiser reports no refusal of its own, so a run refused inside it may still build.
TEST_F(MrphDicBuilder, RefusedMemoryNeverBreaksTheBuild)
{
    for (bool weights : {false, true}) {
        const auto make = [weights] {
            qv_test::ErrorRecorder errors;   // a refused letter is also reported as an error
            FILE *in = qv_test::stream_of(std::string("2\n\n0:V3sg_2,s:V3sg,ed:Vpt_\n:PN\n"));
            mrph_dic *md = weights ? build_mrph_dic_with_weights(in, ',', 0, nullptr, gram_emd06_weight_v1,
                                                                 gram_default_emd06_weight_v1)
                                   : build_mrph_dic_emd06_v1(in, ',', 0, nullptr);
            fclose(in);
            return md;
        };
        uint64_t total = 0;
        {
            qv_test::FailNthAllocation counting(0);
            mrph_dic *md = make();
            total = qv_test::alloc_calls();
            ASSERT_NE(md, nullptr);
            rm_mrph_dic(md, 0);
        }
        uint64_t refused_runs = 0;
        for (uint64_t nth = 1; nth <= total; nth++) {
            SCOPED_TRACE(nth);
            mrph_dic *md = nullptr;
            {
                qv_test::FailNthAllocation failing(nth);
                md = make();
                refused_runs += failing.failed() ? 1 : 0;
            }
            if (md == nullptr)
                continue;
            EXPECT_EQ(md->n_codes, 3U);
            EXPECT_EQ(md->state_values[md->n_state_values - 1], MRPH_DIC_TERMINAL_VALUE);
            EXPECT_EQ(md->trans[md->n_trans - 1], END);
            rm_mrph_dic(md, 0);
        }
        EXPECT_EQ(refused_runs, total);
    }
}

TEST_F(MrphDicBuilder, AGivenAlphabetIsUsedAndKept)
{
    alph_o *alph = init_default_alph_o(10);
    ASSERT_NE(alph, nullptr);
    add_count_alph_o(alph);   // the test's own use
    const uint32_t first = inAddString_alph_o(alph, "first");
    FILE *in = qv_test::stream_of("1\n\ns:V3sg\n");
    md_ = build_mrph_dic_emd06_v1(in, ',', 0, alph);
    fclose(in);
    ASSERT_NE(md_, nullptr);
    EXPECT_EQ(md_->alph, alph);
    EXPECT_EQ(inString_alph_o(alph, "V3sg", nullptr), md_->trans[0]);
    EXPECT_EQ(inString_alph_o(alph, "first", nullptr), first);
    rm_mrph_dic(md_, 0);
    md_ = nullptr;
    EXPECT_EQ(inString_alph_o(alph, "first", nullptr), first);   // still alive
    rm_alph_o(alph, 0);
}

}   // namespace
