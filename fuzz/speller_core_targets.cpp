// Fuzz targets of the speller core's readers: its stored form (seeded by its writer, with
// and without the checking automata) and its initialisation file, whose lines name the
// objects of a small core kept in a private folder of the process. Whatever a reader accepts
// is checked, reported on and written again, so a half-built core or table would show.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

const char *const kWords[] = {"a", "an", "ant", "bat", "cat", "city", "phone"};

void start()
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
}

speller_core *sample_core(bool with_checking)
{
    return build_speller_core(kWords, sizeof kWords / sizeof kWords[0], english_phonetic_code, with_checking ? 1 : 0);
}

void use_core(speller_core *core)
{
    (void)assert_struct_speller_core(core);
    (void)bytes_written([&](FILE *f) { return write_speller_core(f, core) == 1; });
    (void)bytes_written([&](FILE *f) { return display_memory_speller_core(f, core) > 0; });
}

// The folder of the sample core's files z (main automaton), m (map), c (checking) and f
// (fcheck), made once per process and removed at its end.
struct CoreFolder : qv_fuzz::SampleFolder {
    CoreFolder()
    {
        if (!ok())
            return;
        speller_core *core = sample_core(true);
        if (core == nullptr)
            return;
        (void)save_fso(at("z").c_str(), core->main_fso);
        if (FILE *file = fopen(at("m").c_str(), "wb")) {
            (void)write_file_type(file, 106, 34949);
            (void)write_gene_map_fso(file, core->gene_map);
            p_fclose(file);
        }
        (void)save_fso(at("c").c_str(), core->checking_fso);
        (void)save_at_dir_13(at("f").c_str(), core->fcheck);
        rm_speller_core(core, 0);
    }
};

const CoreFolder &core_folder()
{
    static const CoreFolder folder;
    return folder;
}

}  // namespace

QV_FUZZ_TARGET(speller_core)
{
    start();
    MemFile in(data, size);
    if (speller_core *core = read_speller_core(in.get())) {
        use_core(core);
        rm_speller_core(core, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_core)
{
    start();
    for (bool with_checking : {false, true}) {
        speller_core *core = sample_core(with_checking);
        if (core == nullptr)
            continue;
        core->checking_complete = with_checking ? 1 : 0;
        sink.add(bytes_written([&](FILE *f) { return write_speller_core(f, core) == 1; }));
        rm_speller_core(core, 0);
    }
}

QV_FUZZ_TARGET(speller_core_init_file)
{
    start();
    // Paths stay inside the sample folder: a name with a slash could reach any file of the
    // machine (a device that never ends among them).
    const std::string text = qv_fuzz::text_of(data, size);
    if (text.find('/') != std::string::npos || core_folder().dir().empty())
        return 0;
    MemFile in(data, size);
    if (speller_core *core = read_with_init_file_in_speller_core(in.get(), "fuzz", core_folder().dir().c_str())) {
        use_core(core);
        rm_speller_core(core, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_core_init_file)
{
    sink.add("zip z\nmap m\nchecking c\nfcheck f\nchecking_complete 1\n");
    sink.add("zip z\nmap\tm\n\n other line\nchecking_complete 1 \n");
    sink.add("zip z\nzip z\nmap m\nmap m\nfcheck f\n");
    sink.add("zip m\nmap z\nchecking f\nfcheck c\n");
    sink.add("zip z\n");
    sink.add("zip\n");
}
