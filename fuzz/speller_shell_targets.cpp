// Fuzz target of the speller shell: any bytes as its command lines against a small stored
// speller. Every "*load" line is pointed at that speller's file, or at a file that does not
// exist when it names "missing", so no input makes the shell open other files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvstd/binio.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_shell.h"

using qv_fuzz::MemFile;

namespace {

const char *const kWords[] = {"a", "an", "cat", "colour", "dog", "the", "the.", "then"};

// The sample speller's file, written once for the process.
const qv_fuzz::TempFile &sample_speller_file()
{
    static const std::string bytes = [] {
        qv_fuzz::start_spellers();
        speller *sp = qv_fuzz::sample_phased_speller(kWords, sizeof kWords / sizeof kWords[0]);
        const std::string written = qv_fuzz::bytes_written(
            [&](FILE *f) { return write_file_type(f, 1, SPELLER_TYPE) == 1 && write_speller(f, sp) == 1; });
        rm_speller(sp, 0);
        return written;
    }();
    static const qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), ".s");
    return file;
}

// The input with each "*load" line replaced as the header says.
std::string with_safe_loads(const std::string &input, const std::string &speller_path)
{
    std::string out;
    size_t from = 0;
    while (from < input.size()) {
        size_t to = input.find('\n', from);
        if (to == std::string::npos)
            to = input.size();
        const std::string line = input.substr(from, to - from);
        if (line.compare(0, 5, "*load") == 0)
            out += "*load " + speller_path + (line.find("missing") != std::string::npos ? ".missing" : "");
        else
            out += line;
        if (to < input.size())
            out += '\n';
        from = to + 1;
    }
    return out;
}

}  // namespace

QV_FUZZ_TARGET(speller_shell_lines)
{
    const qv_fuzz::TempFile &sample = sample_speller_file();
    if (!sample.ok())
        return 0;
    const std::string input = with_safe_loads(qv_fuzz::text_of(data, size), sample.path());
    MemFile in(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    static FILE *sink = std::fopen("/dev/null", "w");
    if (in.get() == nullptr || sink == nullptr)
        return 0;
    shell_corvaspeller(sink, in.get(), 0, sink);
    return 0;
}

QV_FUZZ_SEEDS(speller_shell_lines)
{
    sink.add("*chkword the\n*load x\n*chkword the\n*chkword teh\n*help\n");
    sink.add("*load missing\n*chkword the\n*chkbuf\nteh cat\na dgo\n*endbuf\n");
    sink.add("*load x\n*chkbuf\nteh. cat\r\na dgo the.\n*endbuf\n*chkbuf\n*endbuf\n*chkbuf\nno end");
    sink.add("*load x\n*create_change_dict\n*ts_add_word_to_change_dict colour color\n*ts_change_word colour\n"
             "*ts_add_word_to_change_dict colour\n*ts_change_word color\n*h\n");
    sink.add("ignored\n*\n*load\t \tx\n*chkword\t\n*ts_change_word\n");
}
