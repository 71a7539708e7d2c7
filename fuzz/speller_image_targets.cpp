// Fuzz target of the speller's memory image: any bytes mapped from a file and rebuilt, each
// stored place checked; what rebuilds checks and corrects a few words through a caller's
// engine (a rebuilt speller has none of its own), so a part that lets a walk leave the image
// would show. Seeds: the images of small spellers with and without checking automaton.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_image.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_thread.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;

namespace {

const char *const kWords[] = {"a", "an", "and", "cat", "coal", "coat", "his", "near", "the", "then"};
const char kPhase[] = "1\t0\tmandatory\n1\t0\tdo_insertion\n1\t0\tdo_deletion\n1\t0\tdo_transposition\n"
                      "1\t0\tdo_replacement\n1.5\t0\tthreshold\n200\t0\tmaxstates\n";

// A damaged search limit is fuzzed too: no run queues more entries than its exploration holds.
void use_speller(const speller *sp)
{
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    d_string *text = init_d_string(64);
    dl_tab *offsets = init_dl_tab(8);
    df_tab *costs = init_df_tab(8);
    if (engine != nullptr && text != nullptr && offsets != nullptr && costs != nullptr)
        for (const char *w : {"cat", "Coat", "THEN", "caot", "nera", "x"}) {
            std::string word(w);
            (void)internal_is_word_correct_speller(word.data(), sp, engine->word_engine);
            (void)internal_suggest_correction_with_cost_speller(text, offsets, costs, '|', w, const_cast<speller *>(sp),
                                                                nullptr, engine->editd, engine->word_state);
        }
    free_df_tab(costs);
    free_dl_tab(offsets);
    free_d_string(text);
    rm_thread_speller_engine(engine, 0);
}

// A small speller with one phase; null when it could not be made.
speller *sample_speller(bool with_checking)
{
    speller *sp = new_speller();
    speller_core *core = build_speller_core(kWords, sizeof kWords / sizeof kWords[0], english_phonetic_code,
                                            with_checking ? 1 : 0);
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0) {
        rm_speller_core(core, 0);
        rm_speller(sp, 0);
        return nullptr;
    }
    MemFile phase(reinterpret_cast<const uint8_t *>(kPhase), sizeof kPhase - 1);
    set_phase_speller(sp, read_ascii_speller_phase(phase.get()), 0);
    return sp;
}

}  // namespace

QV_FUZZ_TARGET(speller_image)
{
    qv_fuzz::start_spellers();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        if (speller *sp = offset_pointers_speller(static_cast<const speller *>(map), extent)) {
            use_speller(sp);
            rm_speller(sp, -1);
        }
    });
}

QV_FUZZ_SEEDS(speller_image)
{
    qv_fuzz::start_spellers();
    for (bool with_checking : {false, true}) {
        speller *sp = sample_speller(with_checking);
        if (sp == nullptr)
            continue;
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_speller(f, sp) > 0; })));
        rm_speller(sp, 0);
    }
}
