// Match selection in several threads over one match options record and one pattern data
// record: each thread prunes and reports with its own engine, table and result; the shared
// records (priority table, pattern filter, per-pattern arrays) are only read.
#include "qvtcat/tx/tx_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/dt_engine.h"

namespace {

// Six overlapping matches over a seven-word text go through pruning and then into a result, and
// the surviving word spans are joined into a string that must come out the same in each thread.
// The context and pattern data are filled before the threads start and released or left to go out
// of scope after them. Inside the lambda everything that is written to is created, used and freed
// by the thread itself.
TEST(TxSelectThreads, EnginesOfSeveralThreadsShareOptionsAndData)
{
    constexpr uint32_t nb_patterns = 3;
    const int32_t priorities[nb_patterns] = {1, 5, 2};
    tx_context *context = get_from_data_tx_context(1, priorities, nb_patterns);
    ASSERT_NE(context, nullptr);
    // Zeroed memory matters here: entries 0 and 1 are set below, while pattern 2 and the extra
    // last entry stay 0.
    context->pattern_filter = static_cast<int32_t *>(qv_alloc0((nb_patterns + 1) * sizeof(int32_t)));
    ASSERT_NE(context->pattern_filter, nullptr);
    context->has_pattern_filter = 1;
    context->pattern_filter[0] = context->pattern_filter[1] = 1;
    int32_t types[nb_patterns] = {TX_PATTERN_CLASSIFIER, TX_PATTERN_GRAMMAR, TX_PATTERN_CLASSIFIER};
    uint8_t has_rtn[nb_patterns] = {0, 1, 0};
    // The record borrows arrays on this stack frame, so it must not go to rm_tx_data.
    tx_data data{};
    data.nb_patterns = nb_patterns;
    data.pattern_types = types;
    data.has_rtn = has_rtn;

    qv_test::expect_same_answer_in_threads([&] {
        tx_engine engine{};
        engine.dt_engine = init_dt_engine();
        tx_result *result = init_tx_result();
        tx_match_table table{};
        table.records = init_dl_tab(64);
        table.infos = strdup_d_string("i");
        table.info_offsets = init_dl_tab(16);
        dl_tab *word_offsets = init_dl_tab(40);
        dl_tab *backquotes = init_dl_tab(2);
        std::string answer;
        if (engine.dt_engine != nullptr && result != nullptr && table.records != nullptr && table.infos != nullptr &&
            table.info_offsets != nullptr && word_offsets != nullptr && backquotes != nullptr) {
            strcpy_d_string(result->text, "aaaa bbbb cccc dddd eeee ffff gggg");
            for (uint32_t w = 0; w < 7; w++) {
                // Both offsets are inclusive byte positions: word 2, "cccc", gets 10 and 13.
                set_at_dl_tab(word_offsets, 2 * w, static_cast<int32_t>(5 * w));
                set_at_dl_tab(word_offsets, 2 * w + 1, static_cast<int32_t>(5 * w + 3));
            }
            set_at_dl_tab(backquotes, 0, 6);
            set_at_dl_tab(backquotes, 1, static_cast<int32_t>(TX_LIST_END));
            tx_report_maps maps{word_offsets, nullptr, 0, 0, 0};
            // Reusing the same engine, table and result would expose state left over from an
            // earlier call.
            for (int call = 0; call < 3; call++) {
                // Start word, end word and pattern. The rows cover a span inside a longer one (0-1
                // in 0-2), one span claimed by patterns 0 and 1 (3-3), and a partial overlap at
                // word 5.
                const uint32_t records[][3] = {{0, 1, 0}, {0, 2, 1}, {3, 3, 0}, {3, 3, 1}, {4, 5, 2}, {5, 6, 0}};
                for (uint32_t i = 0; i < 6; i++) {
                    const int32_t values[TX_MATCH_FIELDS] = {static_cast<int32_t>(records[i][0]),
                                                             static_cast<int32_t>(records[i][1]),
                                                             static_cast<int32_t>(records[i][2]), 1,
                                                             static_cast<int32_t>(i)};
                    // Records lie end to end, so record i starts at i * TX_MATCH_FIELDS; all six
                    // are rewritten before each pruning.
                    lcpy_from_to_dl_tab(table.records, i * TX_MATCH_FIELDS, TX_MATCH_FIELDS, values);
                }
                table.count = 6;
                clear_tx_result(result);
                prune_matches_new(table.records, 6, nb_patterns, backquotes, 1, context, &engine);
                add_valid_matches_to_result(result, &table, 6, 6, &maps, context, &engine, &data);
            }
            // Read after the loop, so only the third call's matches count. A match on words 4 to 5
            // adds "4-5 "; its pattern is not compared.
            for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++)
                answer += std::to_string(get_word_start_tx_result(i, result)) + "-" +
                          std::to_string(get_word_end_tx_result(i, result)) + " ";
        }
        rm_tx_result(result, 0);
        free_dl_tab(backquotes);
        free_dl_tab(word_offsets);
        free_dl_tab(table.info_offsets);
        free_d_string(table.infos);
        free_dl_tab(table.records);
        // The engine itself is on the stack, so only its inner engine is released.
        rm_dt_engine(engine.dt_engine, 0);
        return answer;
    });
    rm_tx_context(context, 0);
}

}  // namespace
