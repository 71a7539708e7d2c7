// Fuzz targets of the finite-state speller's readers: its stored form (seeded by its writer
// in each layout the write time stamp gives) and its initialisation file. Whatever a reader
// accepts is written out again and displayed, so a half-built speller would show.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/speller/speller_user_dics.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

const char kAlphabet[] = "Aa \xC0\xE0\nEe \xC9\xE9\n\n";

void start()
{
    qv_fuzz::quiet_errors();
    register_zade_kinds();
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_zedaziz_kinds();
}

void use_speller(const speller *sp)
{
    (void)bytes_written([&](FILE *f) { return write_speller(f, sp) == 1; });
    (void)bytes_written([&](FILE *f) {
        display_speller(f, sp);
        return true;
    });
    (void)assert_struct_speller(sp);
}

// An empty two-band main automaton and a phonetic map learned from three pairs.
speller_core *sample_core()
{
    MemFile pairs(reinterpret_cast<const uint8_t *>("kat cat\ndok dok\nise ice\n"), 24);
    gene_map *learned = generalize_map_file(pairs.get(), '0');
    gene_map_fso *map = learned != nullptr ? gene_map_to_gene_map_fso(learned) : nullptr;
    rm_gene_map(learned, 0);
    fso *main_fso = tr_l143_to_fsobject(init_tr_l143(10));
    if (map == nullptr || main_fso == nullptr)
        return nullptr;
    addState_fsobject(main_fso);
    return make_speller_core(main_fso, map, nullptr, nullptr);
}

speller *sample_speller()
{
    speller *sp = new_speller();
    speller_core *core = sample_core();
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0)
        return sp;
    set_phase_speller(sp, init_speller_phase(), 0);
    MemFile alphabet(reinterpret_cast<const uint8_t *>(kAlphabet), sizeof kAlphabet - 1);
    sp->accents = read_from_alphabet_file(alphabet.get());
    if (sp->accents != nullptr)
        sp->accents->count++;
    char word[] = "kat";
    const uint32_t dic = new_user_dic_speller(sp);
    add_word_user_dic_speller(dic, sp, word);
    hardwire_activate_user_dic_speller(sp, dic);
    sp->germanic = 1;
    sp->encoding = 85;
    return sp;
}

}  // namespace

QV_FUZZ_TARGET(speller)
{
    start();
    MemFile in(data, size);
    if (speller *sp = read_speller(in.get())) {
        use_speller(sp);
        rm_speller(sp, sp->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller)
{
    start();
    speller *sp = sample_speller();
    const int32_t previous = get_qv_write_time_stamp();
    for (int32_t stamp : {0, 20080427, 20030728}) {
        set_qv_write_time_stamp(stamp);
        sink.add(bytes_written([&](FILE *f) { return write_speller(f, sp) == 1; }));
    }
    set_qv_write_time_stamp(previous);
    rm_speller(sp, 0);
}

QV_FUZZ_TARGET(speller_init_file)
{
    start();
    MemFile in(data, size);
    if (speller *sp = read_speller_with_init_file(in.get())) {
        use_speller(sp);
        rm_speller(sp, sp->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_init_file)
{
    start();
    sink.add("max_suggestions 5\nglobal_threshold 2.5\n\n other line\n");
    sink.add("passe 1\t/nonexistent/second\npasse 0\t/nonexistent/first\nlonely\n");
    sink.add("core /nonexistent/core\ncore_init /nonexistent/init\nuser /nonexistent/u\nbin_user /nonexistent/b\n"
             "alphabet /nonexistent/a\n");
}
