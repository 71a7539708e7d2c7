// Japanese conversions (Shift-JIS to UCS-2, EUC-JP to UCS-2, UCS-2 to Shift-JIS, Shift-JIS to
// EUC-JP) over a few MB of generated Japanese text, next to glibc iconv and nkf (Debian nkf,
// run as a child process over a file, so its figure includes starting it) in the same run, in
// MB/s of the input. The tables are generated through iconv; the text draws from the JIS X 0208
// characters on which ours, iconv and nkf give the same bytes every way, plus ASCII, and every
// engine's output is checked to be the same bytes before timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "zade/japanese_encoding/j_encoding.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace {

constexpr size_t kTextUnits = 1 << 20;   // about 2 MB of Shift-JIS

// The values index kEngineNames, so both must keep the same order.
enum engine { kOurs, kIconv, kNkf };
const char *const kEngineNames[] = {"ours", "iconv", "nkf"};

// One row per conversion. The label names both the benchmark and its scratch input file;
// nkf_options is cut at single spaces by run_nkf, without any quoting.
struct conversion {
    const char *label;
    const char *iconv_from, *iconv_to;
    const char *nkf_options;
};
// The row number is the c used everywhere below: it picks the case in ours and bm_convert and the
// slot in sources, expected, cd and files, so reordering rows means changing all of them. The 0 in
// -w16L0 asks nkf for no byte order mark, which would make its output differ from the expected
// bytes.
const conversion kConversions[] = {
    {"sjis_to_ucs2", "SHIFT_JIS", "UCS-2LE", "-S -w16L0"},
    {"euc_to_ucs2", "EUC-JP", "UCS-2LE", "-E -w16L0"},
    {"ucs2_to_sjis", "UCS-2LE", "SHIFT_JIS", "--ic=UTF-16LE -s"},
    {"sjis_to_euc", "SHIFT_JIS", "EUC-JP", "-S -e"},
};
constexpr size_t kConversionCount = sizeof kConversions / sizeof kConversions[0];

// ---------------------------------------------------------------- the peers

std::string read_whole(const std::string &path)
{
    // Stays empty when the file cannot be opened, so a missing output compares as different from
    // the expected text.
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, got);
    fclose(f);
    return bytes;
}

void write_whole(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// nkf with options over the input file into the output file; false when it did not run.
bool run_nkf(const char *options, const std::string &input, const std::string &output)
{
    std::vector<std::string> words = {"/usr/bin/nkf"};
    // "-S -w16L0" gives the words "-S" and "-w16L0"; the last word has no space after it and runs
    // to the end of the string.
    for (const char *at = options; *at != '\0';) {
        const char *end = strchr(at, ' ');
        words.emplace_back(at, end != nullptr ? end - at : strlen(at));
        at = end != nullptr ? end + 1 : at + strlen(at);
    }
    // The pointers are taken only once words is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling. execv needs the closing null.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    // The child leaves through _exit, not exit, so it does not flush the copy of the parent's
    // stdio buffers that fork gave it and print text twice. Status 127 makes the parent return
    // false.
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY), out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal or with a nonzero status counts as not run. Waiting here also puts
    // nkf's whole lifetime inside the measured time.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Into buffer, grown once and reused: the bytes written, or -1.
long iconv_into(iconv_t cd, const std::string &in, std::string &buffer)
{
    // Four bytes per input byte is ample: the largest growth among these conversions is one ASCII
    // byte becoming two bytes of UCS-2. The buffer never shrinks, so later calls on the same input
    // allocate nothing.
    if (buffer.size() < in.size() * 4 + 16)
        buffer.resize(in.size() * 4 + 16);
    // The descriptor is reused for every pass; a call without input puts it back in its initial
    // state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.data()), *dst = buffer.data();
    size_t left = in.size(), room = buffer.size();
    // iconv moves dst and lowers room as it writes, so the result length is the size less the room
    // left: 3 ASCII bytes to UCS-2 in a new buffer of 28 leave 22, so 6 were written.
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1))
        return -1;
    return static_cast<long>(buffer.size() - room);
}

// ---------------------------------------------------------------- the inputs

struct inputs {
    // Set as soon as the folder exists; empty means there is nothing to remove.
    std::string dir;
    jp_maptb *sjs_uni = nullptr, *euc_uni = nullptr, *uni_sjs = nullptr, *sjs_euc = nullptr;
    std::string sources[kConversionCount];   // each conversion's input
    std::string expected[kConversionCount];  // what every engine must give
    iconv_t cd[kConversionCount] = {};
    std::string files[kConversionCount];     // the inputs as nkf reads them
    std::string nkf_out;
    // True only when set-up reached its end with problem still empty; otherwise every benchmark is
    // skipped with that message.
    bool ok = false;
    std::string problem;
};

// Copies the units in the machine's byte order, which matches the UCS-2LE texts on a little-endian
// machine. The length is widened before it is doubled.
std::string units_as_bytes(const d_ustring *s)
{
    return std::string(reinterpret_cast<const char *>(s->buff), 2 * size_t{s->length});
}

// Used for checking only, since it copies the result into a string; bm_convert calls the
// converters directly to keep that copy out of the timing. Depending on c the result passes
// through bytes or units.
std::string ours(const inputs &in, size_t c, const std::string &source, d_string *bytes, d_ustring *units)
{
    switch (c) {
    case 0: jp_sjs_to_uni_with_len(units, source.data(), source.size(), in.sjs_uni); return units_as_bytes(units);
    case 1: jp_euc_to_uni_with_len(units, source.data(), source.size(), in.euc_uni); return units_as_bytes(units);
    case 2:
        jp_uni_to_sjs_with_len(bytes, reinterpret_cast<const uint16_t *>(source.data()), source.size() / 2, in.uni_sjs);
        return std::string(bytes->buff, bytes->length);
    default:
        jp_sjs_to_euc_with_len(bytes, source.data(), source.size(), in.sjs_euc);
        return std::string(bytes->buff, bytes->length);
    }
}

// The JIS X 0208 characters whose single-character texts every engine converts alike.
std::vector<uint16_t> common_characters(inputs &in)
{
    // Every character goes on a line of its own, so line i of each answer belongs to chars[i] and
    // four nkf runs are enough for the whole set.
    const auto &chars = jp_test::generated_jp_tables().jis0208;
    std::string sjis_lines, ucs_lines;
    for (const jp_test::jis_char &c : chars) {
        sjis_lines += jp_test::bytes_of_code(c.sjis) + "\n";
        // Low byte first, line end included: U+3042 becomes 42 30 0A 00. The braces make a list of
        // characters, so the zero bytes are kept.
        ucs_lines += std::string{static_cast<char>(c.unit & 0xFF), static_cast<char>(c.unit >> 8), '\n', '\0'};
    }
    // nkf's answer for all of them at once per conversion, split back at the line ends.
    auto nkf_lines = [&](const char *options, const std::string &text, size_t unit) {
        write_whole(in.dir + "/probe.in", text);
        std::vector<std::string> lines;
        // The empty list returned here fails the size test below, so no character counts as
        // common.
        if (!run_nkf(options, in.dir + "/probe.in", in.dir + "/probe.out"))
            return lines;
        const std::string out = read_whole(in.dir + "/probe.out");
        std::string line;
        // Stepping by whole units keeps a 0A byte inside a character from ending a line: U+300A is
        // stored as 0A 30, and its second byte is not zero. With unit 1 a plain test is enough, as
        // neither Shift-JIS nor EUC-JP uses 0A within a character.
        for (size_t i = 0; i + unit <= out.size(); i += unit) {
            const bool end = out[i] == '\n' && (unit == 1 || out[i + 1] == '\0');
            if (end) {
                lines.push_back(line);
                line.clear();
            } else {
                line.append(out, i, unit);
            }
        }
        return lines;
    };
    // The last argument is the unit size of nkf's output, not of its input: 2 for UCS-2, 1 for the
    // byte encodings.
    const auto to_ucs = nkf_lines("-S -w16L0", sjis_lines, 1 * 2);
    const auto from_ucs = nkf_lines("--ic=UTF-16LE -s", ucs_lines, 1);
    std::string euc_lines;
    for (const jp_test::jis_char &c : chars)
        euc_lines += jp_test::bytes_of_code(c.jis | 0x8080) + "\n";
    // EUC-JP is the JIS code with the high bit set in both bytes: 0x2422 becomes 0xA4A2.
    const auto euc_ucs = nkf_lines("-E -w16L0", euc_lines, 2);
    const auto sjis_euc = nkf_lines("-S -e", sjis_lines, 1);
    std::vector<uint16_t> common;
    // With a line too many or too few, the answers would no longer line up with chars, so nothing
    // is taken from any of them.
    if (to_ucs.size() != chars.size() || from_ucs.size() != chars.size() || euc_ucs.size() != chars.size() ||
        sjis_euc.size() != chars.size())
        return common;
    for (size_t i = 0; i < chars.size(); i++) {
        const std::string ucs{static_cast<char>(chars[i].unit & 0xFF), static_cast<char>(chars[i].unit >> 8)};
        const std::string sjis = jp_test::bytes_of_code(chars[i].sjis), euc = jp_test::bytes_of_code(chars[i].jis | 0x8080);
        // All four answers must match byte for byte. Characters that conversion tables treat
        // differently, as some do the wave dash (U+301C or U+FF5E), drop out wherever nkf
        // disagrees.
        if (to_ucs[i] == ucs && euc_ucs[i] == ucs && from_ucs[i] == sjis && sjis_euc[i] == euc)
            common.push_back(chars[i].unit);
    }
    return common;
}

// Built on the first call and shared afterwards. main calls it before the benchmarks run, so
// set-up is never timed.
inputs &the_inputs()
{
    static inputs in = [] {
        inputs made;
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/jp_conv_bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            made.problem = "no temporary folder";
            return made;
        }
        // Stored before anything can fail further on, so that remove_inputs still finds the
        // folder.
        made.dir = pattern;
        if (!jp_test::write_jp_table_files(made.dir)) {
            made.problem = "the tables could not be written";
            return made;
        }
        made.sjs_uni = load_jp_maptb(made.dir.c_str(), JP_SJS_TO_UNI);
        made.euc_uni = load_jp_maptb(made.dir.c_str(), JP_EUC_TO_UNI);
        made.uni_sjs = load_jp_maptb(made.dir.c_str(), JP_UNI_TO_SJS);
        made.sjs_euc = load_jp_maptb(made.dir.c_str(), JP_SJS_TO_EUC);
        const std::vector<uint16_t> common = common_characters(made);
        // Without nkf the list is empty and stops here, which also keeps the remainder by
        // common.size() below from dividing by zero.
        if (common.size() < 1000) {
            made.problem = "nkf and iconv agree on too few characters (is nkf installed?)";
            return made;
        }
        // Running text: mostly common characters, an ASCII word or a line end now and then.
        std::mt19937 random(20261220);
        std::vector<uint16_t> units;
        units.reserve(kTextUnits);
        // A word adds six units at once, so the text can end a little over the target: 1048575
        // units and a word make 1048581.
        while (units.size() < kTextUnits) {
            // Of 100 values, 3 give a line end, 7 a five-letter word with a space, and 90 a common
            // character. The generator's fixed seed repeats the same text as long as common is the
            // same.
            const uint32_t r = random() % 100;
            if (r < 3) {
                units.push_back('\n');
            } else if (r < 10) {
                for (int k = 0; k < 5; k++)
                    units.push_back(static_cast<uint16_t>('a' + random() % 26));
                units.push_back(' ');
            } else {
                units.push_back(common[random() % common.size()]);
            }
        }
        std::string ucs2le;
        for (uint16_t u : units)
            ucs2le += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        std::string sjis, euc;
        // These results serve as the expected bytes, so ours and nkf are both measured against
        // iconv.
        if (!jp_test::iconv_bytes("UCS-2LE", "SHIFT_JIS", ucs2le, &sjis) ||
            !jp_test::iconv_bytes("UCS-2LE", "EUC-JP", ucs2le, &euc)) {
            made.problem = "iconv refused the text";
            return made;
        }
        made.sources[0] = sjis;
        made.sources[1] = euc;
        made.sources[2] = ucs2le;
        made.sources[3] = sjis;
        made.expected[0] = ucs2le;
        made.expected[1] = ucs2le;
        made.expected[2] = sjis;
        made.expected[3] = euc;
        made.nkf_out = made.dir + "/nkf.out";
        d_string *bytes = init_d_string(16);
        d_ustring *out_units = init_d_ustring(16);
        std::string buffer;
        for (size_t c = 0; c < kConversionCount; c++) {
            const conversion &k = kConversions[c];
            // iconv_open takes the target encoding first. The descriptor stays open for the
            // benchmarks.
            made.cd[c] = iconv_open(k.iconv_to, k.iconv_from);
            made.files[c] = made.dir + "/" + k.label + ".in";
            write_whole(made.files[c], made.sources[c]);
            const long n = iconv_into(made.cd[c], made.sources[c], buffer);
            // buffer may be longer than this result, so only its first n bytes are compared.
            const bool iconv_same = n >= 0 && buffer.compare(0, static_cast<size_t>(n), made.expected[c]) == 0 &&
                                    static_cast<size_t>(n) == made.expected[c].size();
            const bool ours_same = ours(made, c, made.sources[c], bytes, out_units) == made.expected[c];
            // The output file is read only after a successful run, so what an earlier conversion
            // left there is not taken for this one's answer.
            const bool nkf_same =
                run_nkf(k.nkf_options, made.files[c], made.nkf_out) && read_whole(made.nkf_out) == made.expected[c];
            printf("%-14s %zu bytes in: ours %s, iconv %s, nkf %s\n", k.label, made.sources[c].size(),
                   ours_same ? "same" : "DIFFERS", iconv_same ? "same" : "DIFFERS", nkf_same ? "same" : "DIFFERS");
            // The loop goes on after a mismatch so that every conversion prints its line; problem
            // keeps the last one, and a single mismatch skips all benchmarks.
            if (!ours_same || !iconv_same || !nkf_same)
                made.problem = std::string(k.label) + ": the engines disagree";
        }
        printf("%zu JIS X 0208 characters common to the three engines\n", common.size());
        free_d_string(bytes);
        free_d_ustring(out_units);
        made.ok = made.problem.empty();
        return made;
    }();
    return in;
}

void bm_convert(benchmark::State &state, size_t c, engine which)
{
    inputs &in = the_inputs();
    if (!in.ok) {
        state.SkipWithError(in.problem.c_str());
        return;
    }
    const std::string &source = in.sources[c];
    d_string *bytes = init_d_string(16);
    d_ustring *units = init_d_ustring(16);
    std::string buffer;
    for (auto _ : state) {
        if (which == kOurs) {
            switch (c) {
            case 0: benchmark::DoNotOptimize(jp_sjs_to_uni_with_len(units, source.data(), source.size(), in.sjs_uni)); break;
            case 1: benchmark::DoNotOptimize(jp_euc_to_uni_with_len(units, source.data(), source.size(), in.euc_uni)); break;
            case 2:
                benchmark::DoNotOptimize(jp_uni_to_sjs_with_len(bytes, reinterpret_cast<const uint16_t *>(source.data()),
                                                                source.size() / 2, in.uni_sjs));
                break;
            default: benchmark::DoNotOptimize(jp_sjs_to_euc_with_len(bytes, source.data(), source.size(), in.sjs_euc));
            }
        } else if (which == kIconv) {
            benchmark::DoNotOptimize(iconv_into(in.cd[c], source, buffer));
        } else {
            benchmark::DoNotOptimize(run_nkf(kConversions[c].nkf_options, in.files[c], in.nkf_out));
        }
        // Makes the compiler treat the output buffers as read, so the writes to them cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Counts input bytes for every engine, so the rates of one conversion compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
    free_d_string(bytes);
    free_d_ustring(units);
}

// The scratch folder and what it holds.
void remove_inputs()
{
    inputs &in = the_inputs();
    if (in.dir.empty())
        return;
    // rmdir only removes an empty folder, so any new scratch file has to be added to this list.
    // Names that were never written are simply not found.
    for (const char *name : {"jpconv_jis2.tab", "jpconv_sjs.tab", "cp932.tab", "probe.in", "probe.out", "nkf.out"})
        remove((in.dir + "/" + name).c_str());
    for (const std::string &file : in.files)
        if (!file.empty())
            remove(file.c_str());
    rmdir(in.dir.c_str());
}

// Both the registration and the ratio rows build names here, because a row finds its benchmark by
// the exact name.
std::string name_of(size_t c, int which)
{
    return std::string(kConversions[c].label) + "/" + kEngineNames[which];
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<qv_bench::ratio_row> rows;
    // rows keeps c_str() pointers into these strings, so they must not move. The 4 conversions
    // with 2 peers each need 8 labels, within the 16 reserved; growing past that would leave the
    // earlier pointers dangling.
    static std::vector<std::string> labels;
    labels.reserve(16);
    for (size_t c = 0; c < kConversionCount; c++) {
        for (int which : {kOurs, kIconv, kNkf})
            benchmark::RegisterBenchmark(name_of(c, which).c_str(), bm_convert, c, static_cast<engine>(which))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();   // nkf works in a child: only the wall clock sees it
        for (int which : {kIconv, kNkf}) {
            labels.push_back(std::string(kConversions[c].label) + ", " + kEngineNames[which] + " / ours");
            // UseRealTime makes the library add "/real_time" to the benchmark's name, so the rows
            // need it too.
            rows.push_back({labels.back().c_str(), name_of(c, kOurs) + "/real_time", name_of(c, which) + "/real_time"});
        }
    }
    the_inputs();
    const int status = qv_bench::run_with_ratios(
        argc, argv, "Peer time / ours on the same input (above 1: ours is faster):", rows);
    // Only after the run, since nkf reads its input file again in every iteration.
    remove_inputs();
    return status;
}
