// Title processing: keep matchers reduce a title, a remove matcher drops tokens, and a
// configuration file names them.
#include "qvidx/services/tqx_client/title_process.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A phrase matcher over the letters-and-digits tokenizer from "phrase,info" lines (count 0).
clmatcher *matcher_of(const qv_test::ScratchDir &dir, const std::string &lines)
{
    static int made = 0;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    d_string *message = init_d_string(100);
    const std::string list = dir.write("phrases" + std::to_string(made++) + ".txt", lines);
    clmatcher *cm = build_synonym_list(list.c_str(), 1, tk, message);
    EXPECT_NE(cm, nullptr) << get_buff_d_string(message);
    if (cm == nullptr)
        rm_tokenizer_o(tk, 0);
    free_d_string(message);
    return cm;
}

std::string processed(const char *title, const title_process *process)
{
    d_string *out = strdup_d_string("stale");
    EXPECT_EQ(process_titles(out, title, process), 1);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

class TitleProcess : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(register_qvtkzo_kinds() == 1 && register_qvcl_kinds() == 1); }
    qv_test::ScratchDir dir;
    qv_test::QuietProgress quiet;
};

TEST_F(TitleProcess, KeepThenRemove)
{
    title_process *process = init_title_process();
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(add_keep_title_process(process, matcher_of(dir, "storm,1\ncoast,1\n")), 1);
    // Never reached once the first keep matcher finds something.
    ASSERT_EQ(add_keep_title_process(process, matcher_of(dir, "big,1\ncat,1\n")), 1);
    clmatcher *remove = matcher_of(dir, "the,1\na,1\n");
    inc_refcount_clmatcher(remove);
    set_remove_title_process(process, remove);

    EXPECT_EQ(processed("big storm hits coast", process), "storm coast");
    EXPECT_EQ(processed("a big   day", process), "big");          // the second keep matcher
    EXPECT_EQ(processed("the   cat  sat", process), "cat");
    EXPECT_EQ(processed("The  dog   sat on a mat", process), "The dog sat on mat");   // no case semantics
    EXPECT_EQ(processed("", process), "");
    rm_title_process(process, 0);
}

TEST_F(TitleProcess, WithoutProcessOrRemoveMatcherTitlesStay)
{
    EXPECT_EQ(processed("the  cat sat", nullptr), "the  cat sat");
    title_process *process = init_title_process();
    ASSERT_EQ(add_keep_title_process(process, matcher_of(dir, "storm,1\n")), 1);
    EXPECT_EQ(processed("the  cat sat", process), "the  cat sat");
    EXPECT_EQ(processed("big storm", process), "storm");
    rm_title_process(process, 0);
}

TEST_F(TitleProcess, ConfigurationFile)
{
    clmatcher *keep = matcher_of(dir, "storm,1\n");
    clmatcher *remove = matcher_of(dir, "the,1\n");
    clmatcher *earlier = matcher_of(dir, "cat,1\n");
    ASSERT_EQ(save_clmatcher(dir.at("keep.cm").c_str(), keep), 1);
    ASSERT_EQ(save_clmatcher(dir.at("remove.cm").c_str(), remove), 1);
    ASSERT_EQ(save_clmatcher(dir.at("earlier.cm").c_str(), earlier), 1);
    rm_clmatcher(keep, 0), rm_clmatcher(remove, 0), rm_clmatcher(earlier, 0);

    // A keep file that cannot be loaded is left out; the last remove line holds.
    dir.write("titles.cfg", "# titles\r\n+:" + dir.at("missing.cm") + "\n+:" + dir.at("keep.cm") + "\r\n-:" +
                                dir.at("earlier.cm") + "\n-:" + dir.at("remove.cm") + "\nother\n");
    title_process *process = nullptr;
    {
        qv_test::ErrorRecorder errors;
        process = load_config_title_process(dir.path().c_str(), "titles.cfg");
        EXPECT_NE(errors.last().find("missing.cm"), std::string::npos) << errors.last();
    }
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->nb_keep, 1u);
    EXPECT_EQ(processed("big storm hits coast", process), "storm");
    EXPECT_EQ(processed("the cat sat", process), "cat sat");
    rm_title_process(process, 0);

    // Only a remove line: every title goes through the remove matcher. An empty directory
    // takes the file name as the path.
    const std::string only = dir.write("remove_only.cfg", "-:" + dir.at("remove.cm") + "\n");
    title_process *removing = load_config_title_process("", only.c_str());
    ASSERT_NE(removing, nullptr);
    EXPECT_EQ(removing->nb_keep, 0u);
    EXPECT_EQ(processed("the storm of the year", removing), "storm of year");
    // Another owner leaves it alone; a second use is dropped before the record goes.
    removing->count = 2;
    rm_title_process(removing, 5);
    rm_title_process(removing, 0);
    EXPECT_EQ(removing->count, 1);
    rm_title_process(removing, 0);

    EXPECT_EQ(load_config_title_process(dir.path().c_str(), "absent.cfg"), nullptr);
}

}  // namespace
