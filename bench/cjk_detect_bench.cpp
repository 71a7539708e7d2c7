// CJK encoding detection beside libuchardet (Debian libuchardet-dev) on one corpus of texts
// made with glibc iconv in seven CJK encodings from characters of each language's tables;
// prints documents per second, each detector's accuracy, their agreement and the speed ratio.
#include <iconv.h>
#include <uchardet.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "qvstd/d_ustring.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjk_detect.h"
#include "zade/japanese_encoding/tests/cjk_table_files.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"
#include "zade/static_hash_string.h"

namespace {

// Callers must look at *ok before using the result: characters_of skips a byte pair that iconv
// refuses, and state_of skips the whole document.
std::string convert(const std::string &bytes, const char *from, const char *to, bool *ok)
{
    return jp_test::iconv_convert(bytes, from, to, ok);
}

struct corpus_doc {
    std::string bytes;
    int32_t expected;   // the CJK encoding code
    // Widened once while the corpus is built, so the timed loop hands get_lang a ready string and
    // does not pay for the conversion.
    d_ustring *units;   // one unit a byte, as the detection reads a byte text
};

// The single instance is the static in state_of. Both benchmarks and print_accuracy read it, so
// speed and accuracy are measured on the same documents.
struct bench_state {
    std::string dir;
    cjk_langmap_tab *tables = nullptr;
    static_hash_string *escapes = nullptr;
    std::vector<corpus_doc> docs;
};

// UTF-8 of one BMP value.
std::string utf8_of(uint32_t u)
{
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        // The shift binds tighter than |, so this is 0xC0 | (u >> 6): U+00E9 gives C3 A9.
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        // Three bytes hold at most 16 bits, which is enough because the pools contain only 16-bit
        // values: U+4E2D gives E4 B8 AD.
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

// The Unicode values of the characters of an EUC range (first bytes lo..hi), through iconv.
std::vector<uint32_t> characters_of(const char *encoding, uint32_t lo, uint32_t hi)
{
    std::vector<uint32_t> chars;
    for (uint32_t first = lo; first <= hi; first++)
        for (uint32_t second = 0xA1; second <= 0xFE; second++) {
            bool ok = false;
            const std::string in = {static_cast<char>(first), static_cast<char>(second)};
            const std::string out = convert(in, encoding, "UCS-2LE", &ok);
            // Keeps only pairs that map to exactly one 16-bit unit. The low byte comes first, so
            // the output 2D 4E is joined to 0x4E2D.
            if (ok && out.size() == 2)
                chars.push_back(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        }
    return chars;
}

// A text of about length characters of one language: words of 1 to 4 characters drawn from
// the pools, spaces and ASCII punctuation between them.
std::string text_of(std::mt19937 &random, const std::vector<std::vector<uint32_t>> &pools,
                    const std::vector<int> &weights, size_t length)
{
    // Draws an index into pools, so weights needs one entry per pool. Weights 5, 2, 3 make about
    // half of the words hiragana, a fifth katakana and the rest kanji.
    std::discrete_distribution<int> pick_pool(weights.begin(), weights.end());
    std::string text;
    // Only drawn characters count towards length, not separators or bytes. The last word is never
    // cut, so a text may run up to 3 characters over: with length 20, n = 19 and a word of 4 it
    // ends at 23.
    for (size_t n = 0; n < length;) {
        const auto &pool = pools[pick_pool(random)];
        const size_t word = 1 + random() % 4;
        for (size_t i = 0; i < word; i++)
            text += utf8_of(pool[random() % pool.size()]);
        n += word;
        text += random() % 5 == 0 ? ", " : " ";
    }
    return text;
}

// Builds everything on the first call and returns the same object afterwards. The benchmarks call
// it ahead of their timing loops, which keeps the construction out of the measured time.
bench_state &state_of()
{
    static bench_state s;
    if (s.tables != nullptr)
        return s;
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cjk_detect_bench.XXXXXX";
    s.dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    // Both loaders below read from this directory, so the files must be written first.
    cjk_files::write_table_files(s.dir);
    s.tables = load_cjk_langmaptab(s.dir.c_str());
    hash_string *hash = load_jpencdct_tab(s.dir.c_str());
    // get_lang is given the static form; the loaded hash is only a step towards it and is freed
    // once converted.
    s.escapes = hash_string_to_static_hash_string(hash);
    free_hash_string(hash);

    // Pools: kana, JIS level-1 kanji, GB level-1 hanzi, Big5 frequent hanzi, KS X 1001 hangul.
    std::vector<uint32_t> hiragana, katakana;
    for (uint32_t u = 0x3041; u <= 0x3093; u++)
        hiragana.push_back(u);
    for (uint32_t u = 0x30A1; u <= 0x30F3; u++)
        katakana.push_back(u);
    const std::vector<uint32_t> kanji = characters_of("EUC-JP", 0xB0, 0xCF);
    const std::vector<uint32_t> hanzi = characters_of("EUC-CN", 0xB0, 0xD7);
    std::vector<uint32_t> traditional;
    for (uint32_t u : characters_of("BIG5", 0xA4, 0xC6))
        traditional.push_back(u);
    const std::vector<uint32_t> hangul = characters_of("EUC-KR", 0xB0, 0xC8);
    struct language {
        std::vector<std::vector<uint32_t>> pools;
        std::vector<int> weights;
        std::vector<std::pair<const char *, int32_t>> encodings;
    };
    // The numbers must be the codes that detect_ours and code_of_uchardet return. Both Korean
    // encodings expect 9, so telling them apart is not scored.
    const language languages[] = {
        {{hiragana, katakana, kanji}, {5, 2, 3}, {{"SHIFT_JIS", 0}, {"EUC-JP", 1}, {"ISO-2022-JP", 2}}},
        {{hanzi}, {1}, {{"EUC-CN", 5}}},
        {{traditional}, {1}, {{"BIG5", 4}}},
        {{hangul}, {1}, {{"EUC-KR", 9}, {"ISO-2022-KR", 9}}},
    };
    // The fixed seed gives the same corpus on every run with the same standard library, so results
    // can be compared between runs.
    std::mt19937 random(68);
    bool ok = false;
    for (int round = 0; round < 100; round++)
        for (const language &lang : languages)
            for (const auto &[encoding, code] : lang.encodings) {
                // Lengths run from 20 to 319 characters.
                const std::string utf8 = text_of(random, lang.pools, lang.weights, 20 + random() % 300);
                const std::string bytes = convert(utf8, "UTF-8", encoding, &ok);
                if (!ok)
                    continue;
                d_ustring *units = init_d_ustring(static_cast<uint32_t>(bytes.size() + 1));
                // The unsigned type matters: byte 0xA4 becomes unit 0x00A4, where a signed char
                // would be sign-extended.
                for (unsigned char b : bytes)
                    d_ustring_add_char(units, b);
                s.docs.push_back({bytes, code, units});
            }
    return s;
}

// uchardet's name as a CJK encoding code; 18 for anything else.
int32_t code_of_uchardet(const char *name)
{
    struct entry {
        const char *name;
        int32_t code;
    };
    // GB18030 extends GB2312, and UHC (CP949) extends EUC-KR, so the wider name counts as the same
    // answer.
    static const entry names[] = {{"SHIFT_JIS", 0}, {"EUC-JP", 1},   {"ISO-2022-JP", 2}, {"BIG5", 4},
                                  {"GB18030", 5},   {"GB2312", 5},   {"EUC-KR", 9},      {"UHC", 9},
                                  {"ISO-2022-KR", 9}, {"CP949", 9}};
    for (const entry &e : names)
        if (strcasecmp(name, e.name) == 0)
            return e.code;
    return 18;
}

int32_t detect_ours(const bench_state &s, const corpus_doc &doc)
{
    // The same number code_of_uchardet gives for a name it does not list, so two such results
    // count as agreement.
    int32_t encoding = 18;
    get_lang(&encoding, doc.units, s.tables, s.escapes, 0);
    return encoding == 11 ? 9 : encoding;   // Korean of mostly non-KS C pairs still reads as EUC-KR
}

int32_t detect_uchardet(uchardet_t detector, const corpus_doc &doc)
{
    // One detector serves the whole corpus, so the state of the previous document has to be
    // cleared first. The charset is read only after uchardet_data_end, which closes the input.
    uchardet_reset(detector);
    uchardet_handle_data(detector, doc.bytes.data(), doc.bytes.size());
    uchardet_data_end(detector);
    return code_of_uchardet(uchardet_get_charset(detector));
}

void BM_CjkDetect(benchmark::State &state)
{
    // One iteration below is a pass over the whole corpus, the unit in which main compares the two
    // detectors.
    const bench_state &s = state_of();
    int64_t docs = 0;
    for (auto _ : state)
        for (const corpus_doc &doc : s.docs) {
            benchmark::DoNotOptimize(detect_ours(s, doc));
            docs++;
        }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(docs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CjkDetect);

void BM_Uchardet(benchmark::State &state)
{
    const bench_state &s = state_of();
    // Created and deleted outside the loop, so only the per-document reset is timed.
    uchardet_t detector = uchardet_new();
    int64_t docs = 0;
    for (auto _ : state)
        for (const corpus_doc &doc : s.docs) {
            benchmark::DoNotOptimize(detect_uchardet(detector, doc));
            docs++;
        }
    uchardet_delete(detector);
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(docs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Uchardet);

// Accuracy of each detector on the corpus, per encoding and in all, and how often they agree.
void print_accuracy()
{
    const bench_state &s = state_of();
    uchardet_t detector = uchardet_new();
    struct tally {
        int docs = 0, ours = 0, peer = 0;
        std::map<int32_t, int> ours_wrong;   // our wrong answers by code
    };
    std::map<int32_t, tally> by_code;
    int agree = 0, ours_right = 0, peer_right = 0;
    for (const corpus_doc &doc : s.docs) {
        const int32_t ours = detect_ours(s, doc), peer = detect_uchardet(detector, doc);
        // Keyed by expected code, so EUC-KR and ISO-2022-KR share one line: seven encodings print
        // as six lines.
        tally &t = by_code[doc.expected];
        t.docs++;
        t.ours += ours == doc.expected;
        t.peer += peer == doc.expected;
        if (ours != doc.expected)
            t.ours_wrong[ours]++;
        ours_right += ours == doc.expected;
        peer_right += peer == doc.expected;
        // Also counts documents on which both give the same wrong answer.
        agree += ours == peer;
    }
    uchardet_delete(detector);
    const double n = static_cast<double>(s.docs.size());
    printf("\ncorpus: %zu documents in 7 CJK encodings (iconv), tables from iconv enumerations\n", s.docs.size());
    for (const auto &[code, t] : by_code) {
        printf("  encoding %2d: %4d docs, ours %5.1f%%, uchardet %5.1f%%", code, t.docs, 100.0 * t.ours / t.docs,
               100.0 * t.peer / t.docs);
        // The map is ordered and its first key gets the heading: code 5 once and 18 three times
        // print as "; ours otherwise 5 x1, 18 x3".
        for (const auto &[wrong, count] : t.ours_wrong)
            printf("%s %d x%d", wrong == t.ours_wrong.begin()->first ? "; ours otherwise" : ",", wrong, count);
        printf("\n");
    }
    printf("accuracy: ours %.1f%%, uchardet %.1f%%; same answer on %.1f%% of the documents\n", 100.0 * ours_right / n,
           100.0 * peer_right / n, 100.0 * agree / n);
}

}  // namespace

int main(int argc, char **argv)
{
    // The two names must match the registered benchmark functions.
    const int rc = qv_bench::run_with_ratios(argc, argv, "uchardet time / ours (above 1: ours is faster)",
                                             {{"CJK detection, whole corpus", "BM_CjkDetect", "BM_Uchardet"}});
    // Runs after the timings and does not affect the exit code, which comes from the benchmark run
    // alone.
    print_accuracy();
    return rc;
}
