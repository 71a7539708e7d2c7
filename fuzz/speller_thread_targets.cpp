// Fuzz targets of the thread speller's readers: its stored form (a stored speller inside,
// seeded by the writer over a speller in each layout) and the stored speller read as a
// main-process one. What a reader accepts is written again and corrects a few words through
// an engine, so a half-built speller would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_user_dics.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void use_thread_speller(thread_speller *ts)
{
    (void)bytes_written([&](FILE *f) { return write_thread_speller(f, ts) == 1; });
    (void)assert_struct_thread_speller(ts);
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    d_string *text = init_d_string(100);
    dl_tab *offsets = init_dl_tab(10);
    df_tab *costs = init_df_tab(10);
    if (engine != nullptr && text != nullptr && offsets != nullptr && costs != nullptr)
        for (const char *word : {"kat", "Dok", "ISE", "x"})
            (void)suggest_correction_with_cost_thread_speller(text, offsets, costs, '|', word, ts, engine);
    free_df_tab(costs);
    free_dl_tab(offsets);
    free_d_string(text);
    rm_thread_speller_engine(engine, 0);
}

// The sample core, one phase of every operation and a user dictionary.
speller *sample_speller()
{
    speller_core *core = qv_fuzz::sample_speller_core();
    speller *sp = new_speller();
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0)
        return sp;
    speller_phase *phase = init_speller_phase();
    if (phase != nullptr) {
        phase->do_identity = phase->do_insertion = phase->do_deletion = phase->do_replacement = 1;
        phase->insert_cost = phase->delete_cost = phase->replace_cost = 1.0f;
        phase->threshold = 2.0f;
        phase->maxstates = 200;
        set_phase_speller(sp, phase, 0);
    }
    char word[] = "kat";
    const uint32_t dic = new_user_dic_speller(sp);
    add_word_user_dic_speller(dic, sp, word);
    hardwire_activate_user_dic_speller(sp, dic);
    return sp;
}

}  // namespace

QV_FUZZ_TARGET(thread_speller)
{
    qv_fuzz::start_spellers();
    MemFile in(data, size);
    if (thread_speller *ts = read_thread_speller(in.get())) {
        use_thread_speller(ts);
        rm_thread_speller(ts, ts->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(thread_speller)
{
    qv_fuzz::start_spellers();
    thread_speller *empty = init_thread_speller(nullptr, nullptr);
    sink.add(bytes_written([&](FILE *f) { return write_thread_speller(f, empty) == 1; }));
    rm_thread_speller(empty, 0);
    thread_speller *ts = init_thread_speller(sample_speller(), nullptr);
    qv_fuzz::add_in_layouts(sink, qv_fuzz::kSpellerLayouts,
                            [&](FILE *f) { return write_thread_speller(f, ts) == 1; });
    rm_thread_speller(ts, 0);
}

QV_FUZZ_TARGET(main_process_speller)
{
    qv_fuzz::start_spellers();
    MemFile in(data, size);
    if (speller *sp = read_main_process_speller(in.get())) {
        thread_speller *ts = init_thread_speller(sp, nullptr);
        if (ts != nullptr) {
            use_thread_speller(ts);
            rm_thread_speller(ts, 0);
        } else {
            rm_speller(sp, sp->owner);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(main_process_speller)
{
    qv_fuzz::start_spellers();
    speller *sp = sample_speller();
    qv_fuzz::add_in_layouts(sink, qv_fuzz::kSpellerLayouts, [&](FILE *f) { return write_speller(f, sp) == 1; });
    rm_speller(sp, 0);
}
