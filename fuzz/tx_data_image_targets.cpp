// The pattern data's and the match options' memory images: any bytes mapped read-only and
// relocated; what relocates matches a text (pattern data) or answers its priorities
// (options), all within the mapping. Seeds are the writer's images of pattern data with a
// level and with a grammar, and of options with a priority table.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/mem_image.h"
#include "qvtcat/tests/tx_image_sample.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_image.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/qvtkzo_kinds.h"

using qv_fuzz::bytes_written;

namespace {

// The target runs once per input, but the initializer of a static local runs only on the first
// call, so the kinds are registered once per process.
void register_kinds()
{
    static const bool done = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        return true;
    }();
    (void)done;
}

// Both passes share one engine, result and context, so the second match starts from whatever state
// the first one left in them.
void use(const tx_data *d)
{
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    if (engine != nullptr && result != nullptr && context != nullptr)
        for (int case_insensitive : {0, 1}) {
            context->case_insensitive = case_insensitive;
            match_analyze_tx_new(result, "we go to new york, to new jersey", d, context, engine, nullptr);
        }
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
}

}  // namespace

QV_FUZZ_TARGET(tx_data_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    return qv_fuzz::read_mapped_image(data, size, 2, [](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            // A null return means the image was refused, and there is then nothing to use or
            // release.
            tx_data *d = offset_pointers_tx_data(static_cast<const tx_data *>(map), extent);
            if (d == nullptr)
                return;
            use(d);
            // Relocated data is released with rm_offset_tx_data, whereas the sample data built for
            // the seeds goes through rm_tx_data. Keep each call with its own kind of object.
            rm_offset_tx_data(d, nullptr);
            return;
        }
        tx_context *context = offset_pointers_tx_context(static_cast<const tx_context *>(map), extent);
        if (context == nullptr)
            return;
        // The pairs asked for are 0 with 0 for one pattern and 0 with 2 for three, so both ids
        // stay below n. The count of three agrees with the three priorities in the seed, and the
        // answers are ignored because only the reads matter.
        for (uint32_t n : {1u, 3u})
            get_priority_relation_tx_context(context, n, 0, n - 1);
        rm_offset_tx_context(context, nullptr);
    });
}

QV_FUZZ_SEEDS(tx_data_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    alph_o *alph = nullptr;
    tx_data *level = tx_level_sample::open_go_data(true, &alph);
    tx_data *grammar = tx_level_sample::go_grammar_data();
    for (tx_data *d : {level, grammar}) {
        // The null test must come first, and the alphabet must be frozen before the data is
        // serialized. Skipped data is still released, as the removal stands after the loop.
        if (d == nullptr || !tx_image_sample::freeze_pattern_alphabet(d))
            continue;
        // Selector 0 leads the target to the pattern data branch. The serializer reports success
        // by a positive value, not by exactly 1.
        sink.add(qv_fuzz::selected(0, bytes_written([d](FILE *f) { return serialize_to_file_tx_data(f, d) > 0; })));
    }
    rm_tx_data(level, 0);
    rm_tx_data(grammar, 0);
    const int32_t priorities[] = {2, 1, 3};
    tx_context *context = get_from_data_tx_context(1, priorities, 3);
    // Selector 1 leads to the options branch, so this image must not be stored under 0.
    if (context != nullptr)
        sink.add(qv_fuzz::selected(
            1, bytes_written([context](FILE *f) { return serialize_to_file_tx_context(f, context) > 0; })));
    rm_tx_context(context, 0);
}
