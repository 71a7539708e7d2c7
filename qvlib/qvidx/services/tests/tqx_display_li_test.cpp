// Rule-language matches shown as annotated lines: a small project compiled by the rule
// compiler, matched, and its concepts written as markers among the rule set's words.
#include "qvidx/services/tqx_client/tqx_display.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li_build/li_build.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Words, numbers, the rule notation's group openers and closers, punctuation; blanks make
// no token, so the words of a line are its items.
const char kPatterns[] =
    "[A-Za-z_][A-Za-z0-9_]*,2\n"
    "[0-9]+,4\n"
    "_[A-Za-z][A-Za-z]*[{],6\n"
    "[}]_F,6\n"
    "[}][>],6\n"
    "[-{}()<>:,;=!\"'/|.@#$%&*+?^~],5\n";

const char kRules[] =
    "CLASSIFIER:CITY:new york\n"
    "CLASSIFIER:STATE:york\n"
    "CLASSIFIER:ANIMAL:cat\n"
    "CONCEPT:PET:my ANIMAL\n";

// The project is compiled once for the suite; each test matches with its own options,
// engine and result.
class TqxDisplayLi : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(create_li_repository(), 1);
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        qv_test::ScratchDir dir;
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("words.txt", kPatterns).c_str());
        ASSERT_NE(at, nullptr);
        tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
        ASSERT_NE(tk, nullptr);
        const std::string tk_path = dir.at("words.tkzo");
        const int saved = save_tokenizer_o(tk_path.c_str(), tk);
        rm_tokenizer_o(tk, 0);
        ASSERT_EQ(saved, 1);
        const std::string project = dir.write("project.rules", "tokenizer:" + tk_path + "\n\n" + kRules);
        set_ = build_from_config_li(project.c_str());
    }
    static void TearDownTestSuite()
    {
        rm_li(set_, 0);
        set_ = nullptr;
        delete_li_repository();
    }

    void SetUp() override
    {
        ASSERT_NE(set_, nullptr);
        ASSERT_NE(get_tkzo_li(set_), nullptr);
        set_input_type_li_context(options_, 1);   // plain text: no XML detection
    }
    void TearDown() override
    {
        free_d_string(out_);
        rm_li_result(result_, 0);
        rm_li_engine(engine_, set_, 0);
        rm_li_context(options_, 0);
    }

    // The annotated line of text, or "<failed>".
    std::string shown(const char *text)
    {
        clear_li_result(result_);
        EXPECT_EQ(match_li(result_, text, set_, options_, engine_), 1) << text;
        if (tqx_ds_display_li_result(out_, text, result_, set_) != 1)
            return "<failed>";
        return get_buff_d_string(out_);
    }

    static li *set_;
    li_context *options_ = init_li_context();
    li_engine *engine_ = init_li_engine();
    li_result *result_ = init_li_result();
    d_string *out_ = strdup_d_string("stale");
};

li *TqxDisplayLi::set_ = nullptr;

TEST_F(TqxDisplayLi, ConceptsOfACompiledProjectAsMarkers)
{
    struct row {
        const char *text;
        const char *line;
    };
    const row rows[] = {
        // STATE inside CITY: CITY's items are its two words and STATE's marker.
        {"new york is big", "SKIP4/CITY_/new/SKIP1/STATE_/york/is/big"},
        // A concept built on another: the outer one counts the inner marker.
        {"I fed my cat", "I/fed/SKIP4/PET_/my/SKIP1/ANIMAL_/cat"},
        // The end position is one past the last word: a last-word match stays on it.
        {"in york", "in/SKIP1/STATE_/york"},
        {"nothing to see", "nothing/to/see"},
        {"", ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(shown(r.text), r.line) << r.text;
}

TEST_F(TqxDisplayLi, AReusedOutputIsEmptiedAndMissingArgumentsFail)
{
    EXPECT_EQ(shown("york"), "SKIP1/STATE_/york");
    EXPECT_EQ(shown("big"), "big");
    EXPECT_EQ(tqx_ds_display_li_result(out_, "york", nullptr, set_), 0);
    EXPECT_EQ(tqx_ds_display_li_result(out_, "york", result_, nullptr), 0);
    EXPECT_EQ(tqx_ds_display_li_result(nullptr, "york", result_, set_), 0);
}

}  // namespace
