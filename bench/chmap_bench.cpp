// Character-map conversions of cp1252, Big5, GB2312 and EUC-JP text to UTF-8 and back, next
// to glibc iconv and ICU in the same run, in MB/s of the input; and simplified-to-traditional
// conversion of Chinese text next to OpenCC. The map is built from the glibc charmaps; each
// text holds every code its charmap defines reversibly and ICU maps alike (EUC-JP: its ASCII
// and JIS X 0208 codes, what the Japanese tables hold), in a shuffled order repeated to a few
// MB. Before timing, every engine's output is checked to be the same bytes. The Chinese
// comparison is honest about what is compared: ours converts character by character (a
// dictionary made from OpenCC's answer for each single GB2312 character), OpenCC converts
// phrases; only characters both define are compared, and the disagreements counted.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <opencc/opencc.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/classifier.h"
#include "qvcl/gb2big5_tab.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/tests/charmap_texts.h"
#include "qvcl/tests/run_u_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/temp_files.h"
#include "qvuni/u_tokenizer.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace {

// The value is 3,145,728 bytes. Native texts grow by whole rounds of codes until they reach it,
// and the Chinese text stops at a third of it.
constexpr size_t kTextBytes = 3 << 20;

// One row names the same encoding for each engine: glibc goes to the charmap reader and to
// iconv_open, icu to ucnv_open, id to map_chmap_with_len. The label ends up in benchmark names and
// ratio rows.
struct encoding_case {
    const char *label;
    const char *glibc;   // charmap and iconv name
    const char *icu;
    int32_t id;
};
// The order matters: make_inputs takes cases[2] as its GB2312 decoder, so a row put in before
// gb2312 has to move that index too.
const encoding_case kCases[] = {
    {"cp1252", "CP1252", "windows-1252", 4},
    {"big5", "BIG5", "Big5", 58},
    {"gb2312", "GB2312", "GB2312", 59},
    {"euc-jp", "EUC-JP", "EUC-JP", 75},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

// ---------------------------------------------------------------- the peers

// Into buffer, grown once to four bytes per input byte and reused: the bytes written, or -1.
long iconv_into(iconv_t cd, const std::string &in, std::string &buffer)
{
    // Growth happens only when the buffer is too small, so in a timed loop the first pass
    // allocates and later ones do not. An input of 3,145,728 bytes gives 12,582,928.
    if (buffer.size() < in.size() * 4 + 16)
        buffer.resize(in.size() * 4 + 16);
    // iconv wants a non-const source pointer although it only reads the text. It advances both
    // pointers and counts down both sizes, hence the local copies.
    char *source = const_cast<char *>(in.data()), *target = buffer.data();
    size_t left = in.size(), room = buffer.size();
    // The call without buffers puts the descriptor back into its initial state, since the same one
    // serves many texts and an earlier failure may have left it midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv's normal result is a count of irreversible conversions, which may be above zero, so
    // only (size_t)-1 means failure.
    if (iconv(cd, &source, &left, &target, &room) == static_cast<size_t>(-1))
        return -1;
    // The buffer keeps its full size. Only the returned count tells how much of it is output, and
    // iconv_convert cuts there.
    return static_cast<long>(buffer.size() - room);
}

// Failure comes back as text, so it shows up as a mismatch when outputs are compared. Each
// engine's failure text is different, so two engines that both fail still compare unequal.
std::string iconv_convert(iconv_t cd, const std::string &in)
{
    std::string buffer;
    const long n = iconv_into(cd, in, buffer);
    return n < 0 ? "(iconv failed)" : buffer.substr(0, static_cast<size_t>(n));
}

// ICU through its pivot, source converter to target converter, into a reused buffer: the
// bytes written, or -1.
long icu_into(UConverter *to, UConverter *from, const std::string &in, std::string &buffer)
{
    if (buffer.size() < in.size() * 4 + 16)
        buffer.resize(in.size() * 4 + 16);
    char *target = buffer.data();
    const char *source = in.data();
    UErrorCode status = U_ZERO_ERROR;
    // Without pivot pointers ICU uses an internal pivot buffer, which requires both flags to be
    // true: the first resets the converters, the second says that the input is complete.
    ucnv_convertEx(to, from, &target, buffer.data() + buffer.size(), &source, in.data() + in.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &status);
    // U_FAILURE lets warnings pass, such as the one for output without a terminating zero. A
    // target that is too small is an error and gives -1.
    return U_FAILURE(status) ? -1 : static_cast<long>(target - buffer.data());
}

std::string icu_convert(UConverter *to, UConverter *from, const std::string &in)
{
    std::string buffer;
    const long n = icu_into(to, from, in, buffer);
    return n < 0 ? "(ICU failed)" : buffer.substr(0, static_cast<size_t>(n));
}

// The target encoding comes before the source encoding in the arguments, as in map_chmap_with_len.
// The output's length is taken from last_c_d_string, not from a terminating zero, and out is
// reused from call to call.
std::string ours_convert(d_string *out, const std::string &in, int32_t target, int32_t source, const chmap *map)
{
    if (map_chmap_with_len(out, in.data(), in.size(), target, source, map) != 1)
        return "(map failed)";
    return std::string(get_buff_d_string(out), last_c_d_string(out));
}

// ---------------------------------------------------------------- inputs

struct encoding_input {
    // The utf8 text is iconv's conversion of native, and both serve as the reference for the
    // checks and as the sources of the benchmarks.
    std::string native, utf8;
    size_t defined = 0, kept = 0;   // codes the charmap defines reversibly, codes ICU maps alike
    // Converters and descriptors carry state and are shared by the checks and all benchmarks of a
    // case, so these benchmarks must not be run on several threads at once.
    iconv_t to_utf8{}, from_utf8{};
    UConverter *icu = nullptr, *icu_utf8 = nullptr;
};

struct inputs {
    chmap *map = nullptr;
    encoding_input cases[kCaseCount];
    // Simplified to traditional.
    std::string chinese;
    // Stays null when OpenCC's configuration does not open; print_checks and bm_s2t test it before
    // they touch any of the Chinese inputs.
    gb2big5_tab *table = nullptr;
    u_tokenizer_o *tokenizer = nullptr;
    // The same value that opencc_open returns on failure, so "not opened" and "failed" look alike.
    opencc_t opencc = reinterpret_cast<opencc_t>(-1);
    // Serves twice: make_inputs derives the reverse dictionary from it, and print_checks uses it
    // to tell characters with an entry from those without.
    std::map<std::string, std::string> pairs;   // simplified character to traditional
};

// Cuts by the lead byte alone and validates nothing. The bytes E4 B8 AD form one piece of three,
// because E4 lies below F0. A character cut short at the end gives a shorter last piece, as substr
// stops at the end of the text.
std::vector<std::string> characters_of(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string opencc_convert(opencc_t od, const std::string &in)
{
    // OpenCC allocates the result, so it is copied and then released with OpenCC's own function.
    char *converted = opencc_convert_utf8(od, in.data(), in.size());
    if (converted == nullptr)
        return "(OpenCC failed)";
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
}

// rmdir removes only an empty directory, so names must list every file that was put into dir.
void remove_files(const std::string &dir, const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// Builds in order of dependence: table files, the map that names them, the encoding texts, then
// the Chinese part, which needs both the map and the GB2312 descriptor. The result lives until the
// process ends.
inputs *make_inputs()
{
    auto *in = new inputs;
    set_trace_build_classifier(0);
    // dir is a std::string with its own characters, so the d_string can be freed before the path
    // is used.
    d_string *dir_name = init_d_string(64);
    const std::string dir = qv_tempdir(dir_name);
    free_d_string(dir_name);
    std::vector<std::string> files;
    // Writes a file and also records its name for remove_files. Files made in another way have to
    // be added to the list by hand.
    auto file = [&](const std::string &name, const std::string &text) {
        qv_test::write_text_file(dir + "/" + name, text);
        files.push_back(name);
        return dir + "/" + name;
    };
    // The map: code page 1252, Big5 and GB tables, the EUC-JP tables.
    std::string config = "CP1252=" + file("cp1252.txt", qv_test::byte_map_text(qv_test::read_glibc_charmap("CP1252"))) + "\n";
    // The offset goes to code_pair_text and also selects the builder: 0 leads to build_big5_tab,
    // 0x8080 to build_gb_tab.
    for (const auto &[charmap, key, offset] : {std::tuple{"BIG5", "BIG5", 0u}, std::tuple{"GB2312", "GB", 0x8080u}}) {
        const std::string text = qv_test::code_pair_text(qv_test::read_glibc_charmap(charmap), offset);
        // The stream reads straight from the string, so text has to stay alive until fclose. Mode
        // "r" never writes through the cast pointer.
        FILE *pairs = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        cjk_code_tab *table = offset != 0 ? static_cast<cjk_code_tab *>(build_gb_tab(pairs))
                                          : static_cast<cjk_code_tab *>(build_big5_tab(pairs));
        fclose(pairs);
        // Writing an empty file first gets the path and registers the name for removal; the table
        // is then written over it.
        const std::string path = file(std::string(key) + ".tab", "");
        FILE *out = fopen(path.c_str(), "wb");
        write_big5_tab(out, static_cast<big5_tab *>(table));
        // Closing flushes the table, so it is complete on disk before build_chmap gets a
        // configuration that names it.
        fclose(out);
        rm_big5_tab(static_cast<big5_tab *>(table));
        config += std::string(key) + "=" + path + "\n";
    }
    // The Japanese map tables, generated through iconv.
    jp_test::write_jp_table_files(dir);
    // These files are not written through file(), so their names are added here; otherwise they
    // would stay behind and keep rmdir from removing the directory.
    for (const char *name : {"jpconv_jis2.tab", "jpconv_sjs.tab", "cp932.tab"})
        files.push_back(name);
    const std::string euc = dir + "/jpconv_jis2.tab";
    config += "EUC_TO_UNI=" + euc + "\nUNI_TO_EUC=" + euc + "\n";
    in->map = build_chmap(file("all.cfg", config).c_str());

    // The fixed seed makes runs repeatable with the same standard library. One generator serves
    // all cases and the Chinese text in turn, so adding or reordering cases changes the texts that
    // follow.
    std::mt19937 random(7);
    for (size_t c = 0; c < kCaseCount; c++) {
        encoding_input &e = in->cases[c];
        e.to_utf8 = iconv_open("UTF-8", kCases[c].glibc);
        e.from_utf8 = iconv_open(kCases[c].glibc, "UTF-8");
        // ICU calls do nothing when status already holds an error, so one test after the second
        // open covers both.
        UErrorCode status = U_ZERO_ERROR;
        e.icu = ucnv_open(kCases[c].icu, &status);
        e.icu_utf8 = ucnv_open("UTF-8", &status);
        if (U_FAILURE(status))
            continue;
        // Every code defined reversibly that ICU reads and writes as iconv does.
        std::vector<std::string> codes;
        for (const qv_test::charmap_entry &entry : qv_test::read_glibc_charmap(kCases[c].glibc)) {
            // The zero byte is built with a count, because the literal "\0" would convert to an
            // empty string. Irreversible entries are left out since their bytes would not come
            // back from UTF-8.
            if (entry.irreversible || entry.bytes == std::string(1, '\0'))
                continue;
            // The Japanese tables hold ASCII and JIS X 0208: EUC-JP's single shifts lie outside.
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(entry.bytes[i]); };
            // Passes one byte up to 7E, or two bytes that are both at least A1: A4 A2 stays, 8E B1
            // goes because 8E is too low. The size is tested before byte(1) is read.
            if (strcmp(kCases[c].glibc, "EUC-JP") == 0 &&
                !(entry.bytes.size() == 1 ? byte(0) <= 0x7E : entry.bytes.size() == 2 && byte(0) >= 0xA1 && byte(1) >= 0xA1))
                continue;
            // Counted after the filters above, so skipped codes do not lower the share printed as
            // kept.
            e.defined++;
            // A code stays only if ICU decodes it to iconv's UTF-8 and encodes that back to the
            // same bytes. One code that failed either way would make the whole text differ in
            // print_checks.
            const std::string utf8 = iconv_convert(e.to_utf8, entry.bytes);
            if (icu_convert(e.icu_utf8, e.icu, entry.bytes) == utf8 && icu_convert(e.icu, e.icu_utf8, utf8) == entry.bytes)
                codes.push_back(entry.bytes);
        }
        e.kept = codes.size();
        // Only whole rounds are added, so each code occurs equally often and the text overshoots
        // by less than a round. With 250 one-byte codes, 12,583 rounds give 3,145,750 bytes.
        while (e.native.size() < kTextBytes) {
            std::shuffle(codes.begin(), codes.end(), random);
            for (const std::string &code : codes)
                e.native += code;
        }
        // Since iconv makes the reference here, print_checks compares only ours and ICU in this
        // direction.
        e.utf8 = iconv_convert(e.to_utf8, e.native);
    }

    // Simplified to traditional: a dictionary of OpenCC's answer for each GB2312 character
    // that has a different, single, Big5-encodable traditional form.
    in->opencc = opencc_open("/usr/share/opencc/s2t.json");
    if (in->opencc != reinterpret_cast<opencc_t>(-1)) {
        // Takes every Big5 entry, irreversible ones included; it answers only whether a code point
        // occurs in the charmap.
        std::set<uint32_t> big5_points;
        for (const qv_test::charmap_entry &entry : qv_test::read_glibc_charmap("BIG5"))
            big5_points.insert(entry.code_point);
        std::vector<std::string> hanzi;
        iconv_t gb_to_utf8 = in->cases[2].to_utf8;
        std::string forward, backward;
        std::map<std::string, int> traditional_uses;
        for (const qv_test::charmap_entry &entry : qv_test::read_glibc_charmap("GB2312")) {
            // In this two-byte form the hanzi rows of GB2312 start at lead byte B0; the rows below
            // hold symbols, kana and other letters.
            if (entry.bytes.size() != 2 || static_cast<unsigned char>(entry.bytes[0]) < 0xB0)
                continue;
            const std::string s = iconv_convert(gb_to_utf8, entry.bytes);
            // Added before the tests below, so the text also contains characters that have no
            // dictionary entry.
            hanzi.push_back(s);
            const std::string t = opencc_convert(in->opencc, s);
            const std::vector<std::string> parts = characters_of(t);
            // Leaves out characters that OpenCC keeps as they are and answers of more than one
            // character, which a one-to-one table cannot hold.
            if (t == s || parts.size() != 1)
                continue;
            // t is a single character at this point, so the first unit of the converted string is
            // the one looked up.
            d_ustring *u = init_d_ustring(4);
            touni_chmap(u, t.data(), t.size(), QV_ENCODING_UTF8, nullptr);
            const bool encodable = big5_points.count(get_buff_d_ustring(u)[0]) != 0;
            free_d_ustring(u);
            if (!encodable)
                continue;
            in->pairs[s] = t;
            forward += s + "," + t + "\n";
            traditional_uses[t]++;
        }
        // A traditional character reached from two simplified ones has no single way back: its
        // count is 2, and neither line is written to the reverse dictionary.
        for (const auto &[s, t] : in->pairs)
            if (traditional_uses[t] == 1)
                backward += t + "," + s + "\n";
        gb2big5_tab *table = init_gb2big5_tab(GB2BIG5_TAB_SIZE);
        // direction1 maps simplified to traditional, direction0 the reverse. The ',' is the
        // separator written between the two characters of each line.
        table->direction1 = build_classifier_with_exact_strings(file("s2t.txt", forward).c_str(), '/', ',', 1);
        table->direction0 = build_classifier_with_exact_strings(file("t2s.txt", backward).c_str(), '/', ',', 1);
        inc_refcount_classifier(table->direction1);
        inc_refcount_classifier(table->direction0);
        table->map = in->map;
        // The table now points to the same map as in->map, so the map's count goes up for this
        // second holder.
        in->map->top.count++;
        in->table = table;
        in->tokenizer = qv_test::init_run_u_tokenizer();
        // Text: GB2312 characters at random, words of one to six, blanks and commas between.
        const char *separators[] = {" ", " ", " ", "\xEF\xBC\x8C", "\xE3\x80\x82", " "};
        // Stops at 1,048,576 bytes or just past it: a step adds at most six characters of three
        // bytes and a separator of three, 21 bytes in all.
        while (in->chinese.size() < kTextBytes / 3) {
            const int length = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < length; i++)
                in->chinese += hanzi[random() % hanzi.size()];
            // Four of the six entries are blanks, so about two thirds of the gaps are blanks and
            // the rest a full-width comma or full stop.
            in->chinese += separators[random() % 6];
        }
    }
    // Must stay last: the map and both classifiers are built from files in this directory.
    remove_files(dir, files);
    return in;
}

inputs &the_inputs()
{
    // The first call builds everything and later calls share it. main reaches it through
    // print_checks, so the building falls outside the timed loops.
    static inputs *in = make_inputs();
    return *in;
}

// ---------------------------------------------------------------- checks

std::string ours_s2t(const inputs &in, d_string *out, const std::string &text)
{
    if (simple_traditional_conversion_utf8_buffer(out, text.c_str(), in.map, in.tokenizer, in.table, 1, 1,
                                                  nullptr) != 1)
        return "(conversion failed)";
    return std::string(get_buff_d_string(out), last_c_d_string(out));
}

// Only reports: a difference prints DIFFER and the benchmarks still run, so the lines above the
// timings need reading before the numbers are used.
void print_checks()
{
    inputs &in = the_inputs();
    d_string *out = init_d_string(16);
    printf("Same-bytes checks (every engine's output compared before timing):\n");
    for (size_t c = 0; c < kCaseCount; c++) {
        encoding_input &e = in.cases[c];
        const int32_t id = kCases[c].id;
        const bool to_same = ours_convert(out, e.native, QV_ENCODING_UTF8, id, in.map) == e.utf8 &&
                             icu_convert(e.icu_utf8, e.icu, e.native) == e.utf8;
        const bool back_same = ours_convert(out, e.utf8, id, QV_ENCODING_UTF8, in.map) == e.native &&
                               iconv_convert(e.from_utf8, e.utf8) == e.native &&
                               icu_convert(e.icu, e.icu_utf8, e.utf8) == e.native;
        printf("  %-7s %5zu of %5zu defined codes (ICU agrees on these), %zu bytes: to UTF-8 %s, back %s\n",
               kCases[c].label, e.kept, e.defined, e.native.size(), to_same ? "same" : "DIFFER",
               back_same ? "same" : "DIFFER");
    }
    if (in.table != nullptr) {
        const std::vector<std::string> source = characters_of(in.chinese);
        const std::vector<std::string> ours = characters_of(ours_s2t(in, out, in.chinese));
        const std::vector<std::string> peer = characters_of(opencc_convert(in.opencc, in.chinese));
        // A phrase conversion may change the number of characters. From that point on, equal
        // indexes would pair unrelated characters, so nothing is compared.
        if (ours.size() != source.size() || peer.size() != source.size()) {
            printf("  s2t: lengths differ (ours %zu, OpenCC %zu, source %zu characters): not compared\n",
                   ours.size(), peer.size(), source.size());
        } else {
            size_t both = 0, agree = 0, peer_only = 0, unchanged_ok = 0;
            for (size_t i = 0; i < source.size(); i++) {
                // Agreement is counted only where our dictionary has an entry. Of 10 characters
                // with 6 entries and 5 matches the line reports 5 agree and 1 differs, and it
                // counts the other 4 separately.
                if (in.pairs.count(source[i]) != 0) {
                    both++;
                    agree += ours[i] == peer[i];
                } else {
                    unchanged_ok += ours[i] == source[i];
                    // Characters that OpenCC changes although its answer for the character alone
                    // gave no usable entry.
                    peer_only += peer[i] != source[i];
                }
            }
            printf("  s2t: %zu characters (%zu pairs from OpenCC's single-character answers); %zu have a character "
                   "entry: %zu agree with OpenCC's phrase conversion, %zu differ (its phrase choices); of the %zu "
                   "without one ours keeps %zu, OpenCC changes %zu\n",
                   source.size(), in.pairs.size(), both, agree, both - agree, source.size() - both, unchanged_ok,
                   peer_only);
        }
    }
    free_d_string(out);
}

// ---------------------------------------------------------------- benchmarks

enum engine { kOurs, kIconv, kIcu };
// Indexed by the values of engine, so both lists must keep the same order.
const char *const kEngineNames[] = {"qvcl", "iconv", "icu"};

// Direction 0 reads the native text and 1 the UTF-8 text. All engines write into storage that is
// reused between passes, so allocation weighs on none of them after the first.
void bm_convert(benchmark::State &state, size_t c, int direction, engine which)
{
    inputs &in = the_inputs();
    encoding_input &e = in.cases[c];
    const std::string &source = direction == 0 ? e.native : e.utf8;
    d_string *out = init_d_string(16);
    std::string buffer;   // the peers' output, reused as ours is
    for (auto _ : state) {
        if (which == kOurs)
            benchmark::DoNotOptimize(direction == 0 ? map_chmap_with_len(out, source.data(), source.size(),
                                                                         QV_ENCODING_UTF8, kCases[c].id, in.map)
                                                    : map_chmap_with_len(out, source.data(), source.size(),
                                                                         kCases[c].id, QV_ENCODING_UTF8, in.map));
        else if (which == kIconv)
            benchmark::DoNotOptimize(iconv_into(direction == 0 ? e.to_utf8 : e.from_utf8, source, buffer));
        else
            benchmark::DoNotOptimize(direction == 0 ? icu_into(e.icu_utf8, e.icu, source, buffer)
                                                    : icu_into(e.icu, e.icu_utf8, source, buffer));
        // Makes the compiler treat the output memory as read, so the writes of each pass are kept.
        benchmark::ClobberMemory();
    }
    // Counts input bytes, so the two directions of one case are measured against texts of
    // different length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
    free_d_string(out);
}

void bm_s2t(benchmark::State &state, bool peer)
{
    inputs &in = the_inputs();
    if (in.table == nullptr) {
        state.SkipWithError("OpenCC's s2t configuration did not open");
        return;
    }
    d_string *out = init_d_string(16);
    for (auto _ : state) {
        // Both sides end with a copy into a new std::string, so that cost is in both timings.
        const std::string result = peer ? opencc_convert(in.opencc, in.chinese) : ours_s2t(in, out, in.chinese);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.chinese.size()));
    free_d_string(out);
}

// Registration and ratio rows both take their names from here, which keeps them identical, as
// matching a row to its results needs.
std::string name_of(size_t c, int direction, int which)
{
    return std::string(direction == 0 ? "to_utf8/" : "from_utf8/") + kCases[c].label + "/" + kEngineNames[which];
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<qv_bench::ratio_row> rows;
    static std::vector<std::string> labels;
    // Rows keep c_str() pointers into these strings, and a reallocation would leave them dangling.
    // 4 cases, 2 directions and 2 peers make 16 labels, well under 64; more than 64 would need a
    // larger reserve.
    labels.reserve(64);
    for (size_t c = 0; c < kCaseCount; c++)
        for (int direction : {0, 1}) {
            for (int which : {kOurs, kIconv, kIcu})
                benchmark::RegisterBenchmark(name_of(c, direction, which).c_str(), bm_convert, c, direction,
                                             static_cast<engine>(which))
                    ->Unit(benchmark::kMillisecond);
            for (int which : {kIconv, kIcu}) {
                labels.push_back(std::string(kCases[c].label) + (direction == 0 ? " to UTF-8, " : " from UTF-8, ") +
                                 kEngineNames[which] + " / ours");
                // Our benchmark comes first and the peer second, as in every row, to fit the
                // heading "Peer time / ours".
                rows.push_back({labels.back().c_str(), name_of(c, direction, kOurs), name_of(c, direction, which)});
            }
        }
    benchmark::RegisterBenchmark("s2t/qvcl_per_character", bm_s2t, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("s2t/opencc_phrases", bm_s2t, true)->Unit(benchmark::kMillisecond);
    rows.push_back({"simplified to traditional, OpenCC / ours", "s2t/qvcl_per_character", "s2t/opencc_phrases"});
    // Runs before the benchmarks, so the inputs are built and compared before any timing starts.
    print_checks();
    return qv_bench::run_with_ratios(argc, argv, "Peer time / ours on the same input (above 1: ours is faster):",
                                     rows);
}
