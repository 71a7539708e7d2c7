// Fuzz targets of the dictionary speller: its file body (seeded by the writer in each layout,
// with and without lists and blacklist) and its configuration line. The lines are read in a
// private folder holding a small speller, a dictionary speller file and lists, so that the
// names they give resolve there; lines naming other folders are passed over. What a reader
// accepts is written again and its tokenizer asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvcl/classifier.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_thread.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void use_rspeller(const rspeller *rs)
{
    (void)bytes_written([&](FILE *f) { return write_rspeller(f, rs) == 1; });
    (void)get_tkzo_rspeller(rs);
}

// A speller over the sample core.
speller *sample_speller()
{
    speller_core *core = qv_fuzz::sample_speller_core();
    if (core == nullptr)
        return nullptr;
    speller *sp = new_speller();
    if (sp != nullptr && core != nullptr)
        set_core_speller(sp, core);
    return sp;
}

classifier *sample_list(const char *text)
{
    qv_fuzz::TempFile source(reinterpret_cast<const uint8_t *>(text), strlen(text));
    set_trace_build_classifier(0);
    return build_classifier_with_strings(source.path(), '/', ',', 1);
}

// A record over the sample speller, with the stored lists and a blacklist when asked.
rspeller *sample_rspeller(bool lists)
{
    rspeller *rs = init_rspeller();
    speller *sp = sample_speller();
    if (rs == nullptr || sp == nullptr) {
        rm_speller(sp, 0);
        rm_rspeller(rs, 0);
        return nullptr;
    }
    rs->ts = init_thread_speller(sp, nullptr);
    if (rs->ts == nullptr) {
        rm_speller(sp, 0);
        rm_rspeller(rs, 0);
        return nullptr;
    }
    rs->ts->count++;
    if (lists) {
        classifier *rspeller::*slots[] = {&rspeller::variations, &rspeller::simple_freq, &rspeller::compound_freq,
                                          &rspeller::blacklist};
        const char *texts[] = {"kat,cat:cats\n", "cat,12\n", "kat,_x/dok;40\nkat dok,kat/dok;3\n", "dok,1\n"};
        for (int i = 0; i < 4; i++)
            if ((rs->*slots[i] = sample_list(texts[i])) != nullptr)
                inc_refcount_classifier(rs->*slots[i]);
        rs->has_blacklist = rs->blacklist != nullptr ? 1 : 0;
        rs->restrict_whitespace = 1;
    }
    return rs;
}

// The private folder the lines are read in: "d.s" a stored speller, "d.rs" a dictionary
// speller file, "l.cl" a list, "w.txt" a word list. Made once, removed at exit.
struct LineFolder : qv_fuzz::SampleFolder {
    LineFolder()
    {
        if (!ok())
            return;
        rspeller *rs = sample_rspeller(true);
        if (rs == nullptr)
            return;
        if (FILE *out = fopen(at("d.s").c_str(), "wb")) {
            write_file_type(out, 1, SPELLER_TYPE);
            write_speller(out, rs->ts->sp);
            p_fclose(out);
        }
        save_rspeller(at("d.rs").c_str(), rs);
        save_classifier(at("l.cl").c_str(), rs->compound_freq);
        write_text("w.txt", "kat,dok\ncat\n");
        rm_rspeller(rs, 0);
    }
};

const std::string &line_folder()
{
    static const LineFolder folder;
    return folder.dir();
}

}   // namespace

QV_FUZZ_TARGET(rspeller)
{
    qv_fuzz::start_spellers();
    MemFile in(data, size);
    if (rspeller *rs = read_rspeller(in.get())) {
        use_rspeller(rs);
        rm_rspeller(rs, rs->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(rspeller)
{
    qv_fuzz::start_spellers();
    for (bool lists : {false, true}) {
        rspeller *rs = sample_rspeller(lists);
        qv_fuzz::add_in_layouts(sink, {0, 20030728}, [&](FILE *f) { return write_rspeller(f, rs) == 1; });
        rm_rspeller(rs, 0);
    }
}

QV_FUZZ_TARGET(rspeller_line)
{
    qv_fuzz::start_spellers();
    const std::string line = qv_fuzz::text_of(data, size);
    // Names with a folder would leave the private folder: devices and pipes could block.
    if (line.find_first_of("/\\") != std::string::npos)
        return 0;
    const std::string &folder = line_folder();
    if (folder.empty())
        return 0;
    if (rspeller *rs = load_from_line_rspeller(line.c_str(), folder.c_str())) {
        use_rspeller(rs);
        rm_rspeller(rs, rs->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(rspeller_line)
{
    qv_fuzz::start_spellers();
    sink.add("en : d.s");
    sink.add("  en\t: d.rs, VARIATIONS=l.cl, SIMPLE_FREQ=l.cl,, RESTRICT_WHITESPACE_TO_COMPOUND=1");
    sink.add("en : d.s, EXCLUDED_WORDS=w.txt, USER_DIC=w.txt, BLACKLISTED_SUGG=l.cl, COMPOUND_FREQ=l.cl, "
             "USER_SIMPLE_FREQ=w.txt, USER_COMPOUND_FREQ=l.cl, PREDEFINED=w.txt, COMP_PREDEFINED=w.txt, "
             "USER_VARIATIONS=x, USER_PHRASES=y");
    sink.add("en d.s");
    sink.add("en : VARIATIONS=missing.cl");
    sink.add("en : d.s, VARIATIONS=missing.cl\n");
}
