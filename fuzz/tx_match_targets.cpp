// Outside text through the matching call: pattern data with one level automaton (so the
// text automaton, its word maps and the level source run) and pattern data without levels
// (the flat string and its maps), both made once; the input is matched as one text (up to
// its first NUL) and as a stream of lines. Every reported span lies inside the text.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

void check_spans(const tx_result *r, size_t length)
{
    for (uint32_t i = 0; i < get_nb_matches_tx_result(r); i++) {
        const int32_t first = get_char_start_tx_result(i, r), last = get_char_end_tx_result(i, r);
        if (first < 0 || last < first || static_cast<size_t>(last) >= length)
            __builtin_trap();   // a span lies inside the text
        if (get_word_start_tx_result(i, r) > get_word_end_tx_result(i, r) ||
            get_word_end_tx_result(i, r) >= r->nb_words)
            __builtin_trap();
    }
}

}   // namespace

QV_FUZZ_TARGET(tx_match)
{
    // Made once and kept for the process: the target only reads them.
    static tx_data *const with_levels = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        return tx_level_sample::go_data(true);
    }();
    static tx_data *const without_levels = tx_level_sample::go_data(false);
    if (with_levels == nullptr || without_levels == nullptr)
        return 0;
    const std::string text(std::string(reinterpret_cast<const char *>(data), size).c_str());
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    if (engine != nullptr && result != nullptr && context != nullptr) {
        for (const tx_data *d : {with_levels, without_levels}) {
            for (int case_insensitive : {0, 1}) {
                context->case_insensitive = case_insensitive;
                match_analyze_tx_new(result, text.c_str(), d, context, engine, nullptr);
                check_spans(result, text.size());
            }
        }
        qv_fuzz::MemFile in(data, size);
        FILE *out = fopen("/dev/null", "w");
        if (in.get() != nullptr && out != nullptr)
            match_stream_tx(out, in.get(), result, with_levels, context, engine);
        if (out != nullptr)
            fclose(out);
    }
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(tx_match)
{
    sink.add(std::string("go to new york"));
    sink.add(std::string("To New `to new a/b\r\nto\n\nnew to new"));
    sink.add(std::string("to new\0to new", 13));
    sink.add(std::string(""));
}
