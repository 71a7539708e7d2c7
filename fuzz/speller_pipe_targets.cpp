// Fuzz targets of the editor's line protocol and of the user dictionary controller's
// stream: any bytes as the lines an editor sends to a small speller (lines that would open
// a file are left out, so a run never touches the file system), any bytes as a stored
// controller, which is used and written again when it reads, and any bytes as the speller
// file a "*d" line loads, seeded by its writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "speller_samples.h"
#include "qvstd/file_cookies.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_pipe.h"
#include "zedaziz/speller/usercontroller.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

namespace {

const char *const kWords[] = {"a", "dept.", "house", "is", "the"};

// A new small speller with one correction phase; each run edits its dictionaries.
speller *fresh_speller()
{
    return qv_fuzz::sample_phased_speller(kWords, sizeof kWords / sizeof kWords[0]);
}

// Whether the protocol would open a file for the line (as it reads it: up to its first NUL).
bool names_a_file(const std::string &line)
{
    const std::string_view text(line.c_str());
    if (text.size() <= 2 || text[0] != '*')
        return false;
    if (text[1] == 'u' || text[1] == 'z' || text[1] == 'd')
        return true;
    if (text[1] != 'w' || text.size() < 3)
        return false;
    const std::string_view sub = text.substr(3);
    return sub.starts_with("load") || sub.starts_with("save") || sub.starts_with("add_words");
}

// The input's lines without those that name files, each ended by a line feed.
std::string safe_lines(const uint8_t *data, size_t size)
{
    std::string kept, line;
    const auto keep = [&] {
        std::string bare = line;
        while (!bare.empty() && bare.back() == '\r')
            bare.pop_back();
        if (!names_a_file(bare))
            kept += line + "\n";
        line.clear();
    };
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n')
            keep();
        else
            line += static_cast<char>(data[i]);
    }
    if (!line.empty())
        keep();
    return kept;
}

}  // namespace

QV_FUZZ_TARGET(emacs_spell_lines)
{
    qv_fuzz::start_spellers();
    const std::string lines = safe_lines(data, size);
    speller *sp = fresh_speller();
    MemFile in(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    FILE *out = fopen("/dev/null", "w");
    if (out == nullptr || in.get() == nullptr)
        std::abort();
    if (run_emacs_spell(out, in.get(), &sp, out) != 1 || sp == nullptr)
        std::abort();
    fclose(out);
    rm_speller(sp, sp->owner);
    return 0;
}

QV_FUZZ_SEEDS(emacs_spell_lines)
{
    const char *const transcripts[] = {
        "the hause is\n\n*l\nhte hause\n",
        "*s\n4 8 the hause is\n0 2 dpt. is\n4 12 the hause is\n4 8\n",
        "*v\nthe hause is\n*t\n\\hause the\n*r\n*c \n*h\n*q\n",
        "@hause\n!gooz\nthe hause gooz\n",
        "*w new\n*w new\n*w add 1 wurd\n*w set_current 1\n*w current\n*w activate 0\n*w deactivate 0\n"
        "*w is_active 1\n*w nb\n*w rm 0\n*w rm 0\n*w add 9\n*wx\n",
    };
    for (const char *t : transcripts)
        sink.add(t);
}

QV_FUZZ_TARGET(uct_stream)
{
    MemFile in(data, size);
    usercontroller *uct = read_uct(in.get());
    if (uct == nullptr)
        return 0;
    for (uint32_t i = 0; i < get_nb_users_uct(uct); i++)
        if (get_filename_uct(uct, i) == nullptr || get_id_from_filename_uct(uct, get_filename_uct(uct, i)) > i)
            std::abort();
    (void)get_default_filename_uct(uct);
    (void)bytes_written([&](FILE *f) { return write_uct(f, uct) == 1; });
    rm_usercontroller(uct);
    return 0;
}

QV_FUZZ_SEEDS(uct_stream)
{
    const std::vector<std::vector<const char *>> lists = {{}, {"a"}, {"first.words", "second.words", "a"}};
    for (const auto &names : lists) {
        usercontroller *uct = init_usercontroller();
        int active = 0;
        for (const char *name : names)
            add_udic_uct(uct, name, active++ % 2);
        if (!names.empty())
            set_default_uct(uct, names.back());
        sink.add(bytes_written([&](FILE *f) { return write_uct(f, uct) == 1; }));
        rm_usercontroller(uct);
    }
}

QV_FUZZ_TARGET(speller_file_load)
{
    qv_fuzz::start_spellers();
    TempFile file(data, size);
    int32_t first = 0, type = 0;
    if (speller *sp = load_speller_file(file.path(), &first, &type)) {
        if (type != SPELLER_TYPE)
            std::abort();
        rm_speller(sp, sp->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(speller_file_load)
{
    qv_fuzz::start_spellers();
    const qv_fuzz::SampleFolder folder;
    if (!folder.ok())
        return;
    const std::string path = folder.at("sample.speller");
    speller *sp = fresh_speller();
    const bool saved = save_speller_file(sp, path.c_str()) == 1;
    rm_speller(sp, sp->owner);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!saved || bytes.empty())
        return;
    sink.add(bytes);
    sink.add(bytes.substr(0, 8));   // the header alone
}
