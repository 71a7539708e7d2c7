// The older matching call from outside bytes. The first byte selects: outside text matched
// over pattern data around a word tagger (the second byte sets the options: tagging, all
// words, longest, non-overlapping, merging, priorities), every reported span inside the
// text; or the bytes as half-open pairs and weights through the three selections, every
// kept flag 0 or 1 and every merged pair still a pair. Seeds: a few texts and pair lists.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/dl_tab.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_old.h"
#include "qvtcat/tx/tx_result.h"
#include "tagger_samples.h"

using qv_fuzz::selected;

namespace {

// Pattern data over the sample word tagger: one level pattern over every word.
tx_data *old_data()
{
    qv_fuzz::register_tagger_kinds();
    wtagger *t = qv_fuzz::small_wtagger();
    if (t == nullptr || t->dictionary == nullptr || t->dictionary->mrph_dic == nullptr)
        return nullptr;
    tx_data *d = init_tx_data();
    if (d == nullptr)
        return nullptr;
    d->wtagger = t;
    tx_level_sample::add_one_level_pattern(d, t->dictionary->mrph_dic->alph, {"##"}, "W");
    d->has_priorities = 1;
    d->priorities = tx_level_sample::held_array<int32_t>({3});
    return d;
}

void match_text(const uint8_t *data, size_t size)
{
    static tx_data *const patterns = old_data();
    if (patterns == nullptr || size == 0)
        return;
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), strnlen(reinterpret_cast<const char *>(data + 1), size - 1));
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    if (engine != nullptr && result != nullptr && context != nullptr) {
        context->tagging = options & 1;
        context->allwords = (options >> 1) & 1;
        context->longest_match = (options >> 2) & 1;
        context->nonoverlapping = (options >> 3) & 1;
        context->match_type = (options >> 4) % 3;
        context->use_priorities = (options >> 6) & 1;
        match_analyze_tx_old(result, text.c_str(), patterns, context, engine);
        for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++) {
            const int32_t first = get_char_start_tx_result(i, result), last = get_char_end_tx_result(i, result);
            if (first < 0 || last < first || static_cast<size_t>(last) >= text.size())
                __builtin_trap();   // a span lies inside the text
            if (get_word_start_tx_result(i, result) > get_word_end_tx_result(i, result))
                __builtin_trap();
        }
    }
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
}

// Three bytes a pair: start, end, weight, over positions below 16.
void select_pairs(const uint8_t *data, size_t size)
{
    const auto n = static_cast<uint32_t>(std::min<size_t>(size / 3, 64));
    tx_engine *engine = init_tx_engine();
    tx_context *context = init_tx_context();
    dl_tab *pairs = init_dl_tab(2 * n + 2), *weights = init_dl_tab(n + 1), *keep = init_dl_tab(n + 1);
    dl_tab *ids = init_dl_tab(n + 1);
    if (engine != nullptr && context != nullptr && pairs != nullptr && weights != nullptr && keep != nullptr &&
        ids != nullptr) {
        for (uint32_t i = 0; i < n; i++) {
            set_at_dl_tab(pairs, 2 * i, data[3 * i] % 20);
            set_at_dl_tab(pairs, 2 * i + 1, data[3 * i + 1] % 20);
            set_at_dl_tab(weights, i, static_cast<int8_t>(data[3 * i + 2]));
            set_at_dl_tab(ids, i, data[3 * i + 2] % 3);
        }
        const auto flags_sound = [&] {
            for (uint32_t i = 0; i < n; i++)
                if (get_at_dl_tab(keep, i) != 0 && get_at_dl_tab(keep, i) != 1)
                    __builtin_trap();
        };
        for (const dl_tab *w : {static_cast<const dl_tab *>(nullptr), static_cast<const dl_tab *>(weights)}) {
            longest_matches_tx(keep, pairs, w, n, 15, engine->dt_engine);
            flags_sound();
            nonoverlapping_matches_tx(keep, pairs, w, n, 15, engine->dt_engine);
            flags_sound();
        }
        const uint32_t n_level = n / 2;
        prune_matches(keep, pairs, n_level, n - n_level, ids, ids, context, engine);
        flags_sound();
    }
    free_dl_tab(ids);
    free_dl_tab(keep);
    free_dl_tab(weights);
    free_dl_tab(pairs);
    rm_tx_context(context, 0);
    rm_tx_engine(engine, 0);
}

}  // namespace

QV_FUZZ_TARGET(tx_old)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0)
        match_text(s.data, s.size);
    else
        select_pairs(s.data, s.size);
    return 0;
}

QV_FUZZ_SEEDS(tx_old)
{
    for (uint8_t options : {0x00, 0x07, 0x0d, 0x13, 0x45})
        sink.add(selected(0, std::string(1, static_cast<char>(options)) + "cats runs, the cat runs 42 cats"));
    const uint8_t pairs[] = {0, 3, 1, 0, 2, 5, 1, 3, 0, 2, 4, 1, 3, 6, 9, 4, 9, 0};
    sink.add(selected(1, std::string(reinterpret_cast<const char *>(pairs), sizeof pairs)));
}
