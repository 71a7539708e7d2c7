// Linguistic grep from several threads: one loaded data shared, with its semantic matcher;
// an engine, options and result each.
#include <gtest/gtest.h>

#include <string>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/tlgrep_test_support.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tlgrep_api/tlgrep_match.h"
#include "qvtcat/tlgrep_api/tlgrep_result.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Builds data by hand, saves it to a file and loads it back, so that the record the threads share
// is one read from disk. Each thread then searches three texts with its own working objects and
// joins counts and analyses into one string, which expect_same_answer_in_threads takes as that
// thread's answer.
TEST(TlgrepThreads, EnginesOfSeveralThreadsShareOneLoadedData)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    qv_test::ScratchDir dir;
    tlgrep_data *made = tlgrep_test::make_data({"## N dog", "## N dog ## V run", "ANIMAL"});
    ASSERT_NE(made, nullptr);
    const std::string list = dir.write("animals.txt", "dog,ANIMAL\n");
    d_string *message = init_d_string(100);
    made->semantic_matcher = build_synonym_list(list.c_str(), 1, get_tokenizer_o_wtagger(made->tagger), message);
    free_d_string(message);
    ASSERT_NE(made->semantic_matcher, nullptr);
    // Storing the pointer counts nothing, so the data's use is added by hand, as make_data does
    // for the parts it stores.
    inc_refcount_clmatcher(made->semantic_matcher);
    const std::string path = dir.at("np.tlg");
    ASSERT_EQ(save_tlgrep_data(path.c_str(), made), 1);
    // The hand-made data goes before the load, so the threads see only what the file restored.
    rm_tlgrep_data(made, 0);
    tlgrep_data *data = load_tlgrep_data(path.c_str());
    ASSERT_NE(data, nullptr);

    qv_test::expect_same_answer_in_threads([&] {
        tlgrep_engine *e = init_tlgrep_engine();
        tlgrep_context *c = init_tlgrep_context();
        tlgrep_result *r = init_tlgrep_result();
        set_longest_match_tlgrep_context(c, 0);
        std::string answer;
        d_string *s = init_d_string(16);
        // The same engine, options and result serve all three calls, with quux0, quux1 and quux2
        // as the new words.
        for (int call = 0; call < 3; call++) {
            // Each text brings a word the shared alphabet lacks.
            const std::string text = "dog run quux" + std::to_string(call) + " dog";
            const int32_t n = match_analyze_tlgrep(r, text.c_str(), data, c, e, nullptr);
            answer += std::to_string(n);
            for (uint32_t k = 0; k < static_cast<uint32_t>(n); k++) {
                get_string_fullanalysis_tlgrep_result(s, k, r);
                answer += std::string(" ") + get_buff_d_string(s);
            }
        }
        free_d_string(s);
        rm_tlgrep_result(r, 0);
        rm_tlgrep_context(c, 0);
        rm_tlgrep_engine(e, 0);
        return answer;
    });
    rm_tlgrep_data(data, 0);
}

}  // namespace
