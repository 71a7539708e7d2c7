// One pattern data record read by several threads, each filling and reading its own result
// and normalizing with its own scratch: names and the dictionary are only read.
#include "qvtcat/tx/tx_result.h"

#include <gtest/gtest.h>

#include <string>

#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_thread_test_support.h"
#include "tx_rec_test_support.h"

namespace tx_result_thread_test {

// The record, its dictionary and the context are made once, before the threads start, and removed
// only after they have finished.
TEST(TxResultThreads, ResultsOfSeveralThreadsOverOneRecord)
{
    mdic_test::mdic_holder dic(mdic_test::make_mdic({{"Cats", 1}}, mdic_test::code_file({"1:N"})));
    ASSERT_NE(dic.md, nullptr);
    tx_rec_test::HandData data{{{"pets/cat", TX_PATTERN_CLASSIFIER}, {"word", TX_PATTERN_REGEX}}};
    // The record only borrows the dictionary. The holder is declared before the record, so it is
    // destroyed after it.
    data.record.mdic = dic.md;
    tx_context *context = init_tx_context();
    set_stemming_tx_context(context);

    // The lambda makes its own result and output string on each run and returns one string, so the
    // threads' answers can be compared as a whole.
    qv_test::expect_same_answer_in_threads([&] {
        tx_result *result = init_tx_result();
        d_string *out = init_d_string(16);
        std::string answer;
        // Three calls reuse one result. The answer is emptied each time, so the string returned is
        // that of the last call, made on a result already filled and cleared twice.
        for (int call = 0; call < 3; call++) {
            clear_tx_result(result);
            answer.clear();
            add_match_tx_result(result, 0, 0, 0, 3, 0, "Cats", nullptr, "a\\cb", &data.record);
            add_match_tx_result(result, 1, 2, 5, 9, 1, "big Cats", "NP", "", &data.record);
            for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++) {
                get_full_pattern_names_tx_result(out, i, result, &data.record);
                // The output is read as a C string, which takes the first name in the list; here
                // each match has just one.
                answer += std::string(out->buff) + "|";
                get_normalized_string_tx_result(out, i, result, context, &data.record);
                answer += std::string(out->buff) + "|";
                get_string_info_tx_result(out, i, result);
                answer += std::string(out->buff) + ";";
            }
        }
        free_d_string(out);
        rm_tx_result(result, 0);
        return answer;
    });
    rm_tx_context(context, 0);
}

}  // namespace tx_result_thread_test
