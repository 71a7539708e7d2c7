#include "qvtcat/mcatrules/mcat_engine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(McatEngine, InputTypes)
{
  mcat_input *input = init_mcat_input();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->is_xml, 1);
  EXPECT_EQ(input->is_html, 0);
  EXPECT_TRUE(input->text.empty());
  struct {
    const char *type;
    int32_t xml, html;
  } cases[] = {{"XML", 1, 0}, {"TEXT", 0, 0}, {"pdf", 0, 0}, {"Html", 0, 1}, {"txt", 0, 0}, {"xml-1.0", 1, 0}, {"HTMLX", 0, 1}, {"texts", 0, 0}, {"xm", 0, 0}, {"", 0, 0}, {nullptr, 0, 0}};
  for (const auto &c : cases) {
    input->is_xml = input->is_html = 1;
    set_type_mcat_input(input, c.type);
    EXPECT_EQ(input->is_xml, c.xml) << (c.type ? c.type : "null");
    EXPECT_EQ(input->is_html, c.html) << (c.type ? c.type : "null");
  }
  set_string_mcat_input(input, "some text");
  EXPECT_EQ(input->text, "some text");
  EXPECT_STREQ(detect_filename_format_mcat_input("a/b.xml"), "xml");
  rm_mcat_input(input, input->owner);
}

// An input is whole or not given: a refused document refuses it, leaking nothing.
TEST(McatEngine, RefusedDocumentRefusesTheInput)
{
  qv_test::ErrorRecorder errors;
  for (uint64_t nth = 1; nth < 100; nth++) {
    SCOPED_TRACE(nth);
    mcat_input *input = nullptr;
    bool refused = false;
    {
      qv_test::FailNthAllocation failing(nth);
      input = init_mcat_input();
      refused = failing.failed();
    }
    if (!refused) {
      ASSERT_NE(input, nullptr);
      EXPECT_NE(input->xml, nullptr);
      EXPECT_NE(input->parsed, nullptr);
      rm_mcat_input(input, input->owner);
      break;
    }
    EXPECT_EQ(input, nullptr);
    if (input != nullptr)
      rm_mcat_input(input, input->owner);
  }
}

TEST(McatEngine, RaisesBeforeSetUpAndStillGivesTheEngine)
{
  qv_error_trap trap{};
  set_qv_error_trap(&trap);
  mcat_engine *early = init_mcat_engine();
  unset_qv_error_trap(&trap);
  EXPECT_EQ(trap.nb_errors, 1u);
  EXPECT_STREQ(trap.first, "Call init_mcat() before initializing engine\n");
  ASSERT_NE(early, nullptr);
  EXPECT_NE(early->result, nullptr);
  EXPECT_NE(early->store, nullptr);
  rm_mcat_engine(early, early->owner);

  ASSERT_EQ(init_mcat(), 1);
  set_qv_error_trap(&trap);
  mcat_engine *engine = init_mcat_engine();
  unset_qv_error_trap(&trap);
  EXPECT_EQ(trap.nb_errors, 0u);
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine->nodes, nullptr);
  EXPECT_NE(engine->input, nullptr);
  EXPECT_NE(engine->concept_engine, nullptr);
  EXPECT_NE(engine->concept_options, nullptr);
  EXPECT_NE(engine->concept_result, nullptr);
  rm_mcat_engine(engine, engine->owner);
  free_mcat();
}

// Memory refused for any member refuses the whole engine, with nothing left allocated (the
// leak checker of the test build sees the rest).
TEST(McatEngine, RefusedMemberRefusesTheEngine)
{
  ASSERT_EQ(init_mcat(), 1);
  qv_test::ErrorRecorder errors;
  uint64_t refusals = 0;
  for (uint64_t nth = 1; nth < 400; nth++) {
    SCOPED_TRACE(nth);
    mcat_engine *engine = nullptr;
    bool refused = false;
    {
      qv_test::FailNthAllocation failing(nth);
      engine = init_mcat_engine();
      refused = failing.failed();
    }
    if (!refused) {
      ASSERT_NE(engine, nullptr);
      rm_mcat_engine(engine, engine->owner);
      break;
    }
    refusals++;
    EXPECT_EQ(engine, nullptr);
    if (engine != nullptr)
      rm_mcat_engine(engine, engine->owner);
  }
  EXPECT_GT(refusals, 10u);
  free_mcat();
}

}  // namespace
