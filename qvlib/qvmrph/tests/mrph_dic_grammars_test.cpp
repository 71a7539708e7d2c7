// The tag-set grammars: every set's table as (specification, path) rows, the weighted and
// syntax-file forms, and short specifications refused without reading past their end.
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mrph_dic/mrph_dic_build_fmd01_v1.h"
#include "qvmrph/mrph_dic/mrph_dic_build_with_syntax_file.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// One alphabet and one path serve every grammar call of a test. No helper clears the path between
// calls, so a row passes only if the grammar itself drops the labels left by the previous one.
class MrphDicGrammars : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        alph_ = init_default_alph_o(100);
        ASSERT_NE(alph_, nullptr);
        can_ = inAddString_alph_o(alph_, "<<can0>>");
        word_ = inAddString_alph_o(alph_, "<<word>>");
        ASSERT_EQ(init_mrph_dic_path(&path_), 1);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so these calls can
        // receive members that still hold their initial values.
        free_mrph_dic_path(&path_);
        rm_alph_o(alph_, 0);
    }

    // The path as its label texts joined by spaces ("" for no label), checking the end mark.
    std::string text_of_path()
    {
        std::string text;
        d_string *label = init_d_string(16);
        for (uint32_t i = 0; i < path_.size; i++) {
            EXPECT_EQ(getDString_alph_o(alph_, label, path_.labels[i]), 1);
            // The label buffer is overwritten on each turn, so its text is copied into a
            // std::string before the next label is fetched.
            text += (i == 0 ? "" : " ") + std::string(get_buff_d_string(label));
        }
        free_d_string(label);
        // The end mark sits one slot past the last label and is not counted in size, so an empty
        // path still has it at labels[0].
        EXPECT_EQ(path_.labels[path_.size], MRPH_DIC_PATH_END);
        return text;
    }

    // The grammar's path for spec, after checking its result.
    std::string run(mrph_dic_grammar gram, const std::string &spec, int expected_result = 1)
    {
        // A copy of exactly the specification's bytes, so reading past the NUL is caught by ASan.
        std::unique_ptr<char[]> exact(new char[spec.size() + 1]);
        // For an empty specification this is a one-byte block holding only the NUL, so a grammar
        // that looks at a second character before testing the first is caught.
        memcpy(exact.get(), spec.c_str(), spec.size() + 1);
        // The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
        // value. The path is returned after a refusal too, which lets callers check what the
        // grammar left behind.
        EXPECT_EQ(gram(&path_, exact.get(), can_, word_, alph_), expected_result) << spec;
        return text_of_path();
    }

    alph_o *alph_ = nullptr;
    uint32_t can_ = QV_NONE;
    uint32_t word_ = QV_NONE;
    mrph_dic_path path_{};
};

// The set name serves only the failure message. The path is compared as text, since label numbers
// depend on the order in which strings entered the alphabet.
struct GrammarCase {
    const char *set;
    mrph_dic_grammar gram;
    const char *spec;
    const char *path;
};

TEST_F(MrphDicGrammars, EveryTableGivesItsPaths)
{
    // The fallbacks differ by set: an unknown tag gives the bare word in brown, an empty path with
    // result 1 in edlaf, and an x label in emd06. The weighted emd06 form keeps the suffix, so
    // V3sg_7 stays whole and Zzz_3 becomes x_3, while the plain form treats V3sg_7 as unknown. In
    // fmd01 the number letter enters the person label: VP1p gives 4, VP3s gives 3. Some tags match
    // by their beginning (VBxyz reads as VB), others only whole (vbzz is not vbz).
    const GrammarCase cases[] = {
        {"brown", gram_brown_v1, "vbz", "vbz <<can0>> <<word>>"},
        {"brown", gram_brown_v1, "vbg", "vbg <<can0>> <<word>>"},
        {"brown", gram_brown_v1, "nns", "nns <<can0>>"},
        {"brown", gram_brown_v1, "pp$", "pp$ <<word>>"},
        {"brown", gram_brown_v1, "*", "* <<word>>"},
        {"brown", gram_brown_v1, "cc", "cc <<word>>"},
        {"brown", gram_brown_v1, "vbzz", "<<word>>"},
        {"brown", gram_brown_v1, "", "<<word>>"},
        {"edlaf", gram_edlaf_v1, "Axx", "adj <<word>>"},
        {"edlaf", gram_edlaf_v1, "CN", "conj <<word>>"},
        {"edlaf", gram_edlaf_v1, "CSR", "cr <<word>>"},
        {"edlaf", gram_edlaf_v1, "C", ""},
        {"edlaf", gram_edlaf_v1, "DE", "det <<word>>"},
        {"edlaf", gram_edlaf_v1, "D", "adv <<word>>"},
        {"edlaf", gram_edlaf_v1, "INTx", "int <<word>>"},
        {"edlaf", gram_edlaf_v1, "PRO", "pro <<word>>"},
        {"edlaf", gram_edlaf_v1, "PREP", "pre <<word>>"},
        {"edlaf", gram_edlaf_v1, "PR", ""},
        {"edlaf", gram_edlaf_v1, "Vx", "v <<can0>> <<word>>"},
        {"edlaf", gram_edlaf_v1, "X", "xin <<word>>"},
        {"edlaf", gram_edlaf_v1, "Nms:xf", "n inc Nms <<can0>> f <<word>>"},
        {"edlaf", gram_edlaf_v1, "Q", ""},
        {"emd01", gram_emd01_v1, "Vpt2s", "vbt <<can0>> <<word>>"},
        {"emd01", gram_emd01_v1, "Npl", "pn <<can0>> <<word>>"},
        {"emd01", gram_emd01_v1, "V3sg", "v3sg <<can0>> <<word>>"},
        {"emd01", gram_emd01_v1, "Vpr2s", "vb <<word>>"},
        {"emd01", gram_emd01_v1, "PN", "np <<can0>>"},
        {"emd01", gram_emd01_v1, "Propl", "prop <<word>>"},
        {"emd01", gram_emd01_v1, "ProRefl", "proref <<word>>"},
        {"emd01", gram_emd01_v1, "Vpt2", "<<word>>"},
        {"emd06", gram_emd06_v1, "Vpr2n't", "Vpr2n't <<can0>> <<word>>"},
        {"emd06", gram_emd06_v1, "Vpt", "Vpt <<can0>> <<word>>"},
        {"emd06", gram_emd06_v1, "ProRefl", "Pro <<word>>"},
        {"emd06", gram_emd06_v1, "Nfpl", "Npl <<can0>> <<word>>"},
        {"emd06", gram_emd06_v1, "Asup", "Asup <<can0>> <<word>>"},
        {"emd06", gram_emd06_v1, "C", "Conj <<word>>"},
        {"emd06", gram_emd06_v1, "V3sg_7", "x <<word>>"},
        {"emd06", gram_emd06_v1, "Zzz", "x <<word>>"},
        {"emd06w", gram_emd06_weight_v1, "V3sg_7", "V3sg_7 <<can0>> <<word>>"},
        {"emd06w", gram_emd06_weight_v1, "V3sg", "V3sg <<can0>> <<word>>"},
        {"emd06w", gram_emd06_weight_v1, "Ns_2", "Ns_2 <<word>>"},
        {"emd06w", gram_emd06_weight_v1, "Vpt2s_4", "Vpt2s_4 <<can0>> <<word>>"},
        {"emd06w", gram_emd06_weight_v1, "Zzz_3", "x_3 <<word>>"},
        {"emd06w", gram_emd06_weight_v1, "V3sgx_3", "x_3 <<word>>"},
        {"fmd01", gram_fmd01_v1, "VB", "V B <<word>>"},
        {"fmd01", gram_fmd01_v1, "VBxyz", "V B <<word>>"},
        {"fmd01", gram_fmd01_v1, "VE", "V E <<can0>> <<word>>"},
        {"fmd01", gram_fmd01_v1, "VHmp", "V H m p <<can0>> <<word>>"},
        {"fmd01", gram_fmd01_v1, "VP1p", "V P 4 <<can0>> <<word>>"},
        {"fmd01", gram_fmd01_v1, "VP3s", "V P 3 <<can0>> <<word>>"},
        {"fmd01", gram_fmd01_v1, "Nms", "N m s <<can0>> <<word>>"},
        {"fmd01", gram_fmd01_v1, "Afs", "Adj f s <<can0>> <<word>>"},
        {"fmd01", gram_fmd01_v1, "Adv", "Adv <<word>>"},
        {"fmd01", gram_fmd01_v1, "Conj", "Conj <<word>>"},
        {"fmd01", gram_fmd01_v1, "Z", "Z <<word>>"},
    };
    for (const GrammarCase &c : cases)
        EXPECT_EQ(run(c.gram, c.spec), c.path) << c.set << " " << c.spec;
}

TEST_F(MrphDicGrammars, DefaultGrammarsWriteIncAndTheWord)
{
    // These take neither a specification nor the rule label. The syntax-file default belongs here
    // as well: it must succeed although this test names no syntax file.
    const mrph_dic_default_grammar defaults[] = {gram_default_brown_v1, gram_default_edlaf_v1,
                                                 gram_default_emd01_v1, gram_default_emd06_v1,
                                                 gram_default_emd06_weight_v1, gram_default_fmd01_v1,
                                                 gram_default_with_syntax_file};
    // If a grammar appended instead of starting over, the first result would read "<<can0>> inc
    // <<word>>".
    for (mrph_dic_default_grammar gram : defaults) {
        push_mrph_dic_path(&path_, can_);   // a default grammar starts from an empty path
        EXPECT_EQ(gram(&path_, word_, alph_), 1);
        EXPECT_EQ(text_of_path(), "inc <<word>>");
    }
}

TEST_F(MrphDicGrammars, ShortOrUnknownSpecificationsRaiseAndStayInside)
{
    // Result 0 goes with an empty path. Result 1 marks an unknown code that still raises an error
    // but falls back to the bare word.
    struct Refused {
        mrph_dic_grammar gram;
        const char *spec;
        int result;
        const char *path;    // what is left after the error
        const char *error;   // part of the raised text
    };
    // The fmd01 rows stop at successive characters: V has no tense letter, VP and VP1 lack the
    // person or number, and VPxs is long enough but has no digit in third place. Abv shares its
    // first letter with Adv and Afs but matches neither form. The edlaf rows end before the colon,
    // at it, and one character after it.
    const Refused cases[] = {
        {gram_fmd01_v1, "VP", 0, "", "too short"},
        {gram_fmd01_v1, "VP1", 0, "", "too short"},
        {gram_fmd01_v1, "VH", 0, "", "too short"},
        {gram_fmd01_v1, "VHm", 0, "", "too short"},
        {gram_fmd01_v1, "V", 0, "", "Unknown tense."},
        {gram_fmd01_v1, "VQ1s", 0, "", "Unknown tense."},
        {gram_fmd01_v1, "VPxs", 0, "", "no person digit"},
        {gram_fmd01_v1, "N", 0, "", "too short"},
        {gram_fmd01_v1, "Nm", 0, "", "too short"},
        {gram_fmd01_v1, "A", 0, "", "too short"},
        {gram_fmd01_v1, "Af", 0, "", "too short"},
        {gram_fmd01_v1, "Q", 1, "<<word>>", "Unknown code in line: Q."},
        {gram_fmd01_v1, "Abv", 1, "<<word>>", "Unknown code in line: Abv."},
        {gram_edlaf_v1, "N", 0, "", "needs a ':' followed by two characters"},
        {gram_edlaf_v1, "Nms", 0, "", "needs a ':' followed by two characters"},
        {gram_edlaf_v1, "Nms:", 0, "", "needs a ':' followed by two characters"},
        {gram_edlaf_v1, "Nms:x", 0, "", "needs a ':' followed by two characters"},
    };
    for (const Refused &c : cases) {
        // A new recorder for each row keeps an earlier row's message from satisfying this row's
        // check.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(run(c.gram, c.spec, c.result), c.path) << c.spec;
        EXPECT_TRUE(errors.any_contains(c.error)) << c.spec << ": " << errors.last();
    }
}

TEST_F(MrphDicGrammars, PathsGrowPastAThousandLabels)
{
    clear_mrph_dic_path(&path_);
    // The labels are plain counters, not strings of the alphabet, so this test reads the array
    // directly and never calls text_of_path.
    for (uint32_t i = 0; i < 2500; i++)
        ASSERT_EQ(push_mrph_dic_path(&path_, i), 1);
    ASSERT_EQ(path_.size, 2500U);
    // 2500 labels and the end mark need 2501 slots. The value check at index 1999 shows that
    // growing the array kept the labels already written.
    EXPECT_GE(path_.capacity, 2501U);
    EXPECT_EQ(path_.labels[1999], 1999U);
    EXPECT_EQ(path_.labels[2500], MRPH_DIC_PATH_END);
}

class MrphDicSyntaxFile : public MrphDicGrammars {
  protected:
    void TearDown() override
    {
        // The chosen syntax file is shared state outside the fixture, so it is dropped here to
        // keep it from reaching the next test. The base TearDown must be called by name, because
        // this override replaces it and the path and alphabet would otherwise leak.
        end_wdic_compile();
        MrphDicGrammars::TearDown();
    }
    qv_test::ScratchDir dir_;
};

TEST_F(MrphDicSyntaxFile, TagsWeightsAndPlaceholders)
{
    // The x before the first slash is ignored, the blank line is skipped silently, and "broken"
    // has no slash. The last line ends in a carriage return, which must be removed or its final
    // label would not be recognised as the WORD placeholder.
    const std::string file =
        dir_.write("syntax.txt", "Vpt x/V/Past/CAN/WORD\nAdj /A/WORD\n\nbroken\nAdj /Adj/Pos/WORD\r\n");
    ASSERT_EQ(set_build_mrph_dic_syntax_file(file.c_str()), 1);
    // The file is read at the first grammar call, not when its name is set, so the recorder has to
    // exist before that call to see the complaint about the broken line.
    qv_test::ErrorRecorder errors;
    // The tag is looked up without its suffix and the weight is joined to the first label only:
    // Vpt_3 finds Vpt and turns V into V_3. An underscore with no digits counts as weight 0.
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt_3"), "V_3 Past <<can0>> <<word>>");
    EXPECT_TRUE(errors.any_contains("The line broken has an incorrect syntax."));
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt"), "V Past <<can0>> <<word>>");
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt_"), "V_0 Past <<can0>> <<word>>");
    EXPECT_EQ(run(gram_with_syntax_file, "Adj"), "Adj Pos <<word>>");   // the later line wins
    // A suffix that is not a number is not split off, so the error names Vpt_x whole, whereas Nn_2
    // is reported as Nn.
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt_x", 0), "");
    EXPECT_TRUE(errors.any_contains("The tag Vpt_x has no specification in the syntax file"));
    EXPECT_EQ(run(gram_with_syntax_file, "Nn_2", 0), "");
    EXPECT_TRUE(errors.any_contains("The tag Nn has no specification"));
    // 99999999999 does not fit in 32 bits (the largest value is 4294967295) and must be refused,
    // not wrapped to some other weight.
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt_99999999999", 0), "");
}

TEST_F(MrphDicSyntaxFile, AMissingFileIsAnErrorAtTheFirstCall)
{
    // Naming an absent file succeeds, because nothing is opened until a grammar or
    // update_wdic_compiler needs the table.
    ASSERT_EQ(set_build_mrph_dic_syntax_file(dir_.at("absent.txt").c_str()), 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt", 0), "");
    EXPECT_TRUE(errors.any_starts_with("I cannot open "));
    EXPECT_EQ(update_wdic_compiler(alph_), 0);
    end_wdic_compile();
    // With the compile ended no file is named at all, and the grammar must still answer 0 with an
    // empty path.
    EXPECT_EQ(run(gram_with_syntax_file, "Vpt", 0), "");
}

TEST_F(MrphDicSyntaxFile, ALongLabelListGivesALongPath)
{
    std::string line = "Long ";
    // Each turn adds three characters, so the line is over 3600 characters long. Only seven
    // distinct labels occur, and repeats must be kept.
    for (int i = 0; i < 1200; i++)
        line += "/L" + std::to_string(i % 7);
    const std::string file = dir_.write("long.txt", line + "/WORD\n");
    ASSERT_EQ(set_build_mrph_dic_syntax_file(file.c_str()), 1);
    // A second run that appended to the first would give 2402 labels and a different text.
    EXPECT_EQ(run(gram_with_syntax_file, "Long"), run(gram_with_syntax_file, "Long"));
    // 1200 listed labels and the word make 1201, which puts the word at index 1200.
    EXPECT_EQ(path_.size, 1201U);
    EXPECT_EQ(path_.labels[1200], word_);
}

}   // namespace
