// A dictionary that lower-cases through case semantics: the pipeline's lower forms come from
// it; the table's record goes with the dictionary's from version 3 on.
#include <gtest/gtest.h>

#include <string>

#include "qvcl/case_semantic_ext.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtkzo/case.h"

using namespace hntagger_test;

namespace {

// Latin-1 letters with their lower forms, "É" among them.
case_semantic_ext *latin_case_semantics()
{
    FILE *alphabet = qv_test::stream_of(std::string("CASE_STANDARD\nAa\nDd\nEe \xC9\xE9\nGg\nOo\nTt\n\n"));
    case_semantic *cs = read_from_txt_file_case_semantic(alphabet);
    fclose(alphabet);
    if (cs == nullptr)
        return nullptr;
    case_semantic_ext *ext = build_case_semantic_ext(cs, nullptr, QV_ENCODING_ISO8859_1, QV_ENCODING_ISO8859_1);
    return ext;
}

}   // namespace

TEST_F(HntaggerTest, CaseSemanticsLowerCaseTheWords)
{
    DiagRecorder diag;
    qv_test::ErrorRecorder errors;
    hntagger_dic *dic = build_dic(dir_, "\xE9t\xE9,:NN\ndog,:NN\n", false);
    ASSERT_NE(dic, nullptr);
    dic->case_semantics = latin_case_semantics();
    ASSERT_NE(dic->case_semantics, nullptr);
    dic->has_case_semantics = 1;
    hntagger *tagger = make_tagger(dic);
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(tagger);
    tag_string_hntagger(result, "\xC9T\xC9 dog", tagger, engine, nullptr, nullptr);
    EXPECT_EQ(tagged(result), "\xC9T\xC9/NN/\xC9T\xC9 dog/NN/dog");

    // The table's record needs its character map: without one the writer refuses the whole
    // record; the layouts before case semantics leave the table out.
    qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger_dic(f, dic), 0); });
    EXPECT_EQ(errors.last(), "Case folding without its character map: not written");
    set_qv_write_time_stamp(20030611);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger_dic(f, dic), 1); });
    hntagger_dic *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_hntagger_dic(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->has_case_semantics, 0);
    EXPECT_EQ(back->case_semantics, nullptr);
    rm_hntagger_dic(back, 0);
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
    rm_hntagger(tagger, 0);
}
