// The match result as text, one line per match. Written to the caller's stream only: the
// library never prints to standard output itself.
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_result.h"

void display_tx_result(FILE *out, const tx_result *result, const tx_context *context, const tx_data *data)
{
    d_string *scratch = init_d_string(100);
    if (scratch == nullptr)
        return;
    fprintf(out, "%s\n", result->text->buff);
    if (context->show_count != 0)
        fprintf(out, "RESULT: %d matches.\n", static_cast<int>(result->nb_matches));
    for (uint32_t i = 0; i < result->nb_matches; i++) {
        if (context->show_pattern_names != 0) {
            get_pattern_names_tx_result(scratch, i, result, data);
            fprintf(out, "<%s>", scratch->buff);   // the first name of the run
        }
        if (context->show_positions != 0)
            fprintf(out, "[%d(%d)-%d(%d)] ", get_word_start_tx_result(i, result), get_char_start_tx_result(i, result),
                    get_word_end_tx_result(i, result), get_char_end_tx_result(i, result));
        if (context->show_string != 0) {
            get_match_string_tx_result(scratch, i, result);
            fprintf(out, "/%s/ ", scratch->buff);
        }
        if (context->showanalysis != 0) {
            get_string_analysis_tx_result(scratch, i, result);
            fprintf(out, "ANALYSIS={%s}", scratch->buff);
        }
        get_string_info_tx_result(scratch, i, result);
        fprintf(out, " INFO={%s}\n", scratch->buff);
    }
    free_d_string(scratch);
}
