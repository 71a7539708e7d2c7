// Shared pieces of the speller targets: the kinds a stored speller may hold, the small core
// most of their seeds are built over, and the write time stamps of the stored layouts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace qv_fuzz {

// The quiet error regime and every kind a stored speller may hold, as a program registers them.
inline void start_spellers()
{
    quiet_errors();
    register_zade_kinds();
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_zedaziz_kinds();
}

// An empty two-band main automaton and a phonetic map learned from three pairs; null (the
// parts released) when one of them could not be made.
inline speller_core *sample_speller_core()
{
    MemFile pairs(reinterpret_cast<const uint8_t *>("kat cat\ndok dok\nise ice\n"), 24);
    gene_map *learned = generalize_map_file(pairs.get(), '0');
    gene_map_fso *map = learned != nullptr ? gene_map_to_gene_map_fso(learned) : nullptr;
    rm_gene_map(learned, 0);
    fso *main_fso = tr_l143_to_fsobject(init_tr_l143(10));
    if (map == nullptr || main_fso == nullptr) {
        rm_parts_speller_core(main_fso, map, nullptr, nullptr);
        return nullptr;
    }
    addState_fsobject(main_fso);
    speller_core *core = make_speller_core(main_fso, map, nullptr, nullptr);
    if (core == nullptr)
        rm_parts_speller_core(main_fso, map, nullptr, nullptr);
    return core;
}

// A thread speller over a speller of the sample core and nothing else; null (all released)
// when a part could not be made.
inline thread_speller *sample_core_thread_speller()
{
    speller_core *core = sample_speller_core();
    speller *sp = core != nullptr ? new_speller() : nullptr;
    if (sp == nullptr) {
        rm_speller_core(core, 0);
        return nullptr;
    }
    set_core_speller(sp, core);
    thread_speller *ts = init_thread_speller(sp, nullptr);
    if (ts == nullptr)
        rm_speller(sp, 0);
    return ts;
}

// One special speller over the sample core for queries of at most three words, with the
// first-word trigger "find" and, when next_trigger, the next-word trigger "next".
inline void add_sample_special_speller(query_speller *qs, bool next_trigger)
{
    if (allocate_special_query_speller(qs, 1) == 0 || (qs->special[0] = sample_core_thread_speller()) == nullptr)
        return;
    take_shared_use(qs->special[0]->count);
    qs->nb_special = 1;
    qs->max_query_words[0] = 3;
    if ((qs->first_triggers[0] = lid_words::words_fso({"find"})) != nullptr)
        take_shared_use(qs->first_triggers[0]->count);
    if (next_trigger && (qs->next_triggers[0] = lid_words::words_fso({"next"})) != nullptr)
        take_shared_use(qs->next_triggers[0]->count);
}

// A new speller over the words (coded by the English coder, with its checking automata) and
// one correction phase of single edits; ends the process when it cannot be made, as a
// target without its sample would test nothing.
inline speller *sample_phased_speller(const char *const *words, uint32_t n)
{
    static const char kPhase[] = "1\t0\tmandatory\n1\t0\tdo_insertion\n1\t0\tdo_deletion\n"
                                 "1\t0\tdo_transposition\n1\t0\tdo_replacement\n1.5\t0\tthreshold\n";
    speller *sp = new_speller();
    speller_core *core = build_speller_core(words, n, english_phonetic_code, 1);
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0)
        std::abort();
    MemFile text(reinterpret_cast<const uint8_t *>(kPhase), sizeof kPhase - 1);
    speller_phase *phase = read_ascii_speller_phase(text.get());
    if (phase == nullptr || set_phase_speller(sp, phase, 0) != 1)
        std::abort();
    return sp;
}

// The write time stamps of the stored layouts: the newest and the two older ones (for
// add_in_layouts).
inline constexpr std::initializer_list<int32_t> kSpellerLayouts = {0, 20080427, 20030728};

}  // namespace qv_fuzz
