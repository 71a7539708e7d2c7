// Fuzz targets of the finite-state speller's readers: its stored form (seeded by its writer
// in each layout the write time stamp gives) and its initialisation file. Whatever a reader
// accepts is written out again and displayed, so a half-built speller would show.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_user_dics.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// The escapes are single Latin-1 bytes (capital and small a grave, then e acute), not UTF-8. A hex
// escape takes in the hex digits that follow it, so a letter such as "E" placed straight after one
// would be swallowed; here a backslash ends each.
const char kAlphabet[] = "Aa \xC0\xE0\nEe \xC9\xE9\n\n";

void use_speller(const speller *sp)
{
    (void)bytes_written([&](FILE *f) { return write_speller(f, sp) == 1; });
    (void)bytes_written([&](FILE *f) {
        display_speller(f, sp);
        return true;
    });
    (void)assert_struct_speller(sp);
}

speller *sample_speller()
{
    speller *sp = new_speller();
    speller_core *core = qv_fuzz::sample_speller_core();
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0)
        return sp;
    set_phase_speller(sp, init_speller_phase(), 0);
    MemFile alphabet(reinterpret_cast<const uint8_t *>(kAlphabet), sizeof kAlphabet - 1);
    sp->accents = read_from_alphabet_file(alphabet.get());
    // The pointer is stored straight into the field, so the use that the speller now holds is
    // counted by hand.
    if (sp->accents != nullptr)
        sp->accents->count++;
    // The function is given a local array because a string literal could not be passed as
    // modifiable text.
    char word[] = "kat";
    // The number returned here names the dictionary in the next two calls, so it has to be created
    // before the word is added and the dictionary activated.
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
    qv_fuzz::start_spellers();
    MemFile in(data, size);
    if (speller *sp = read_speller(in.get())) {
        use_speller(sp);
        // The owner value is read from the speller itself before the call; the hand-built seed
        // below is released with 0 instead.
        rm_speller(sp, sp->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller)
{
    qv_fuzz::start_spellers();
    speller *sp = sample_speller();
    // One speller in memory is the source for the seeds of the listed layouts, so it is released
    // after this call and not between layouts.
    qv_fuzz::add_in_layouts(sink, qv_fuzz::kSpellerLayouts, [&](FILE *f) { return write_speller(f, sp) == 1; });
    rm_speller(sp, 0);
}

QV_FUZZ_TARGET(speller_init_file)
{
    qv_fuzz::start_spellers();
    MemFile in(data, size);
    if (speller *sp = read_speller_with_init_file(in.get())) {
        use_speller(sp);
        rm_speller(sp, sp->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_init_file)
{
    qv_fuzz::start_spellers();
    sink.add("max_suggestions 5\nglobal_threshold 2.5\n\n other line\n");
    // Phase 1 is listed before phase 0, so the numbers do not come in rising order, and the last
    // line is a lone word with no value.
    sink.add("passe 1\t/nonexistent/second\npasse 0\t/nonexistent/first\nlonely\n");
    // The paths point into a directory that is not meant to exist, so the seed brings in these
    // keys without depending on real files.
    sink.add("core /nonexistent/core\ncore_init /nonexistent/init\nuser /nonexistent/u\nbin_user /nonexistent/b\n"
             "alphabet /nonexistent/a\n");
}
