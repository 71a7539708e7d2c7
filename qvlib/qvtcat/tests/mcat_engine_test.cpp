#include "qvtcat/mcatrules/mcat_engine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mcat_stores_taken.h"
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

// Makes an object under every refused allocation in turn, until one make needs no refusal:
// each refused make must give null, the whole one passes `whole`. The leak checker of the
// test build sees anything a refused make left behind. The number of refusals met.
template <typename T, typename Make, typename Whole>
uint64_t refusals_give_null(Make make, Whole whole)
{
  qv_test::ErrorRecorder errors;
  uint64_t refusals = 0;
  for (uint64_t nth = 1; nth < 1000; nth++) {
    SCOPED_TRACE(nth);
    T *made = nullptr;
    bool refused = false;
    {
      qv_test::FailNthAllocation failing(nth);
      made = make();
      refused = failing.failed();
    }
    if (!refused) {
      EXPECT_NE(made, nullptr);
      if (made != nullptr)
        whole(made);
      break;
    }
    refusals++;
    EXPECT_EQ(made, nullptr);
    if (made != nullptr)
      whole(made);
  }
  return refusals;
}

// An input is whole or not given: a refused document refuses it.
TEST(McatEngine, RefusedDocumentRefusesTheInput)
{
  const uint64_t refusals = refusals_give_null<mcat_input>(init_mcat_input, [](mcat_input *input) {
    EXPECT_NE(input->xml, nullptr);
    EXPECT_NE(input->parsed, nullptr);
    rm_mcat_input(input, input->owner);
  });
  EXPECT_GT(refusals, 1u);
}

TEST(McatEngine, RaisesBeforeSetUpAndStillGivesTheEngine)
{
  const mcat_test::StoresTaken absent;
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

// Memory refused for any member refuses the whole engine.
TEST(McatEngine, RefusedMemberRefusesTheEngine)
{
  ASSERT_EQ(init_mcat(), 1);
  const uint64_t refusals = refusals_give_null<mcat_engine>(
      init_mcat_engine, [](mcat_engine *engine) { rm_mcat_engine(engine, engine->owner); });
  EXPECT_GT(refusals, 10u);
  free_mcat();
}

}  // namespace
