// Fuzz targets of the thread speller's and the multi-language speller's memory images, mapped
// from a file by their loaders (stored places are file offsets, or addresses counted from the
// image's own one). What is mapped corrects a few words and looks spellers up, so a place
// that lets a walk leave the mapping would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_multi_image.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"

using qv_fuzz::bytes_written;
using qv_fuzz::TempFile;
using qv_fuzz::TextFile;

namespace {

void use_thread_speller(thread_speller *ts)
{
    // One engine and one set of result buffers serve the six words in turn, so what a word leaves
    // behind in them is present when the next is corrected.
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    d_string *text = init_d_string(100);
    dl_tab *offsets = init_dl_tab(10);
    df_tab *costs = init_df_tab(10);
    if (engine != nullptr && text != nullptr && offsets != nullptr && costs != nullptr)
        for (const char *word : {"kat", "Dok", "ISE", "x", "house", "darkhorse"}) {
            // The check takes modifiable text, so it gets a copy. The correction below is given
            // the original word, which a change to the copy cannot reach.
            std::string copy = word;
            (void)is_word_correct_thread_speller(copy.data(), ts, engine);
            (void)suggest_correction_with_cost_thread_speller(text, offsets, costs, '|', word, ts, engine);
        }
    // The cleanup also runs when the test above skipped the loop, so these calls can be handed
    // null for a part that could not be made.
    free_df_tab(costs);
    free_dl_tab(offsets);
    free_d_string(text);
    rm_thread_speller_engine(engine, 0);
}

// A thread speller over the sample core with a phase, a white-space speller and accepted words.
thread_speller *sample_thread_speller()
{
    speller *sp = new_speller();
    speller_core *core = qv_fuzz::sample_speller_core();
    if (sp != nullptr && core != nullptr && set_core_speller(sp, core) != 0) {
        speller_phase *phase = init_speller_phase();
        if (phase != nullptr) {
            // Four operations are switched on and three of them cost 1.0. Two such edits add up to
            // the threshold of 2.0, and a third would bring the sum to 3.0, past it.
            phase->do_identity = phase->do_insertion = phase->do_deletion = phase->do_replacement = 1;
            phase->insert_cost = phase->delete_cost = phase->replace_cost = 1.0f;
            phase->threshold = 2.0f;
            phase->maxstates = 200;
            set_phase_speller(sp, phase, 0);
        }
    }
    // Two rules for the same character, so an apostrophe has more than one entry. The count passed
    // to the builder below must stay equal to the number of rows.
    static const cspeller_insertion_rule rules[] = {{'\'', "t#"}, {'\'', "#"}};
    // The builder takes a path and not text, so the words go through a file object, which has to
    // stay in scope until the builder returns.
    TextFile list("house\ndark\nhorse\ncat\n");
    thread_speller *ts = init_thread_speller(sp, build_cspeller_from_word_list(list.path(), rules, 2, 1));
    // The thread speller is tested first, as the assignment inside the condition writes to its
    // field; the word is added when the table was made.
    if (ts != nullptr && (ts->accepted = init_hash_string(4, 0)) != nullptr)
        add_elt_hash_string(ts->accepted, "zorkish", 0);
    return ts;
}

multi_speller *sample_multi_speller()
{
    thread_speller *en = sample_thread_speller();
    static const cspeller_insertion_rule rules[] = {{'\'', "#"}};
    TextFile list("chat\nle\nnoir\n");
    // This one has a white-space speller but no finite-state speller, so the image also covers a
    // thread speller with that part missing.
    thread_speller *fr = init_thread_speller(nullptr, build_cspeller_from_word_list(list.path(), rules, 1, 0));
    language_id *lid = nullptr;   // none: the other parts are what the image holds here
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    thread_speller *primary[] = {en, fr};
    // Runs parallel to the array above: 2 goes with en and 3 with fr. The target looks up the same
    // numbers, so change them together.
    const uint32_t ids[] = {2, 3};
    multi_speller *ms = build_multi_speller(2, lid, primary, nullptr, ids, tk);
    // The key leads to the same object as number 3, so the image holds one thread speller that is
    // reached in two ways.
    if (ms != nullptr)
        add_key_speller_multi_speller(ms, "de", fr);
    return ms;
}

}  // namespace

QV_FUZZ_TARGET(thread_speller_image)
{
    qv_fuzz::start_spellers();
    TempFile file(data, size);
    if (thread_speller *ts = get_mmap_thread_speller(file.path())) {
        use_thread_speller(ts);
        // A mapped speller goes back through the call that matches its loader, after the last use;
        // rm_thread_speller is for the seed built in memory.
        free_mmap_thread_speller(ts);
    }
    return 0;
}

QV_FUZZ_SEEDS(thread_speller_image)
{
    qv_fuzz::start_spellers();
    thread_speller *ts = sample_thread_speller();
    if (ts == nullptr)
        return;
    // The two writers give two image forms of the same speller and report success differently:
    // this one returns a positive number, the next one 1.
    sink.add(bytes_written([&](FILE *f) { return serialize_to_file_thread_speller(f, ts) > 0; }));
    sink.add(bytes_written([&](FILE *f) { return write_mmapfile_thread_speller(ts, f, nullptr) == 1; }));
    rm_thread_speller(ts, ts->owner);
}

QV_FUZZ_TARGET(multi_speller_image)
{
    qv_fuzz::start_spellers();
    TempFile file(data, size);
    if (multi_speller *ms = get_mmap_multi_speller(file.path())) {
        // The sample holds 2 and 3, while 0 and 5 are numbers it was not given, so lookups that
        // find no language of their own are tried too.
        for (uint32_t lang : {0u, 2u, 3u, 5u})
            for (int primary_only : {0, 1})
                if (thread_speller *ts = get_speller_multi_speller(ms, lang, primary_only))
                    use_thread_speller(ts);
        // The spellers found above are borrowed from the image, so they are not released one by
        // one and must not be used after this.
        free_mmap_multi_speller(ms);
    }
    return 0;
}

QV_FUZZ_SEEDS(multi_speller_image)
{
    qv_fuzz::start_spellers();
    multi_speller *ms = sample_multi_speller();
    if (ms == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return serialize_to_file_multi_speller(f, ms) > 0; }));
    sink.add(bytes_written([&](FILE *f) { return write_mmapfile_multi_speller(ms, f, nullptr) == 1; }));
    rm_multi_speller(ms, ms->owner);
}
