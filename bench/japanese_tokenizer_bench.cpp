// The chunked Japanese dictionary tokenizer (spjmdic) over a j_mdic of mecab-ipadic's
// surfaces and their analyses next to MeCab with the same IPA dictionary
// (mecab-ipadic-utf8), on the same lines of the Japanese manual pages. Prints MB/s of UTF-8
// input for both and the ratio, after checking that each one's tokens rebuild every line
// (MeCab leaves out the spaces, so its check compares the lines without them).
#include <benchmark/benchmark.h>
#include <mecab.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cjk_bench_data.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvuni/u_tokenizer.h"

namespace {

using clock_type = std::chrono::steady_clock;
const char kMecabDictionary[] = "/var/lib/mecab/dic/ipadic-utf8";
// seconds_of keeps the fastest of this many passes.
constexpr int kRounds = 5;

// Applied to both sides of the MeCab check in main, so a difference in spacing alone never marks a
// line as wrong.
std::u16string without_spaces(const std::u16string &s)
{
    std::u16string out;
    for (char16_t c : s)
        if (!cjk_bench::is_space_unit(c))
            out += c;
    return out;
}

// The tokens of one line through token; the rebuilt text into *rebuilt when asked.
size_t run_ours(u_tokenizer_o *tokenizer, utoken *token, const std::u16string &line, std::u16string *rebuilt)
{
    // No length goes to the tokenizer, only this pointer, so the terminating zero that c_str()
    // guarantees has to mark the end of the line.
    const auto *units = reinterpret_cast<const uint16_t *>(line.c_str());
    size_t n = 0;
    // The caller's one token is handed to every call, so its text is copied out before the next
    // call.
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, units)) {
        n++;
        if (rebuilt != nullptr)
            rebuilt->append(reinterpret_cast<const char16_t *>(get_string_buff_utoken(t)),
                            last_c_d_ustring(t->text));
    }
    return n;
}

// Counts the nodes that carry text and, when rebuilt is given, joins their surfaces. The nodes
// belong to the tagger and last only until its next parse, so the walk ends before another line is
// parsed.
size_t run_mecab(mecab_t *tagger, const std::string &utf8, std::string *rebuilt)
{
    size_t n = 0;
    for (const mecab_node_t *node = mecab_sparse_tonode2(tagger, utf8.data(), utf8.size()); node != nullptr;
         node = node->next) {
        // MeCab's list also holds begin and end of sentence nodes; counting them would add two
        // tokens to every line.
        if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE)
            continue;
        n++;
        // surface points into the input and is not zero-terminated, so length is needed. It leaves
        // out white space before the token.
        if (rebuilt != nullptr)
            rebuilt->append(node->surface, node->length);
    }
    return n;
}

// Takes the minimum because interruptions only ever add time: passes of 0.52, 0.48 and 0.50 s give
// 0.48. The huge start value is replaced by the first pass.
template <typename Run> double seconds_of(Run run)
{
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        const auto started = clock_type::now();
        run();
        const double s = std::chrono::duration<double>(clock_type::now() - started).count();
        best = s < best ? s : best;
    }
    return best;
}

}  // namespace

// Returns 0 only when both tokenizers rebuilt every line. Wrong lines do not stop the timing, but
// they do make the exit status 1.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || register_qvcjk_kinds() != 1)
        return 1;
    const cjk_bench::text_set pages = cjk_bench::read_japanese_man_pages();
    // mecab_new2 takes its options as one command-line string and returns null on failure.
    mecab_t *tagger = mecab_new2((std::string("-d ") + kMecabDictionary).c_str());
    if (pages.pieces.empty() || tagger == nullptr) {
        fprintf(stderr, "japanese_tokenizer_bench: manpages-ja or MeCab with %s is missing\n", kMecabDictionary);
        return 1;
    }
    const std::vector<cjk_bench::ipadic_word> ipadic = cjk_bench::read_ipadic_words();
    if (ipadic.empty()) {
        fprintf(stderr, "japanese_tokenizer_bench: mecab-ipadic's sources in %s are missing\n", cjk_bench::kIpadicDir);
        mecab_destroy(tagger);
        return 1;
    }
    std::vector<j_mdic_test::entry> entries;
    std::vector<std::pair<std::u16string, uint32_t>> scores;
    for (const cjk_bench::ipadic_word &w : ipadic) {
        if (w.surface.find(u'\t') != std::u16string::npos)
            continue;
        entries.push_back({w.surface, cjk_bench::ucs2_of(w.info)});
        // A surface with a comma or slash still becomes an entry above, but gets no score.
        if (w.surface.find_first_of(u",/") == std::u16string::npos)
            scores.emplace_back(w.surface, cjk_bench::ipadic_frequency_score(w.cost));
    }
    j_mdic *d = nullptr;
    {
        // The inner block limits this object to the dictionary build.
        qv_test::QuietProgress quiet;
        d = j_mdic_test::make_j_mdic(entries, j_mdic_test::frequency_classifier(scores), nullptr,
                                     j_mdic_test::info_strings::shared);
    }
    // Each step passes a null on to the next, so the single test of token below covers the
    // dictionary and both tokenizers.
    u_tokenizer_o *tokenizer = d != nullptr ? jmdic_to_u_tokenizer_o(d) : nullptr;
    u_tokenizer_o *sp = tokenizer != nullptr ? spjmdic_to_u_tokenizer_o(d) : nullptr;
    utoken *token = sp != nullptr ? get_token_u_tokenizer_o(sp) : nullptr;
    if (token == nullptr) {
        fprintf(stderr, "japanese_tokenizer_bench: the Japanese dictionary could not be built\n");
        return 1;
    }

    size_t ours_bad = 0;
    size_t mecab_bad = 0;
    size_t ours_tokens = 0;
    size_t mecab_tokens = 0;
    // An untimed pass that checks the text and counts the tokens once, so the printed counts are
    // not multiplied by kRounds. pieces[i] and utf8[i] are the same line in two encodings.
    for (size_t i = 0; i < pages.pieces.size(); i++) {
        std::u16string rebuilt;
        ours_tokens += run_ours(sp, token, pages.pieces[i], &rebuilt);
        ours_bad += rebuilt != pages.pieces[i];
        std::string surfaces;
        mecab_tokens += run_mecab(tagger, pages.utf8[i], &surfaces);
        mecab_bad += without_spaces(cjk_bench::ucs2_of(surfaces)) != without_spaces(pages.pieces[i]);
    }
    printf("%zu manual-page lines, %.2f MB UTF-8; rebuilt: spjmdic %zu lines wrong, MeCab %zu lines wrong\n",
           pages.pieces.size(), static_cast<double>(pages.utf8_bytes) / 1e6, ours_bad, mecab_bad);

    // Each engine reads lines already in its own encoding and gets nullptr for rebuilt, so neither
    // conversion nor copying is timed.
    const double ours = seconds_of([&] {
        for (const std::u16string &line : pages.pieces)
            benchmark::DoNotOptimize(run_ours(sp, token, line, nullptr));
    });
    const double peer = seconds_of([&] {
        for (const std::string &line : pages.utf8)
            benchmark::DoNotOptimize(run_mecab(tagger, line, nullptr));
    });
    // Both rates divide the UTF-8 size, although ours reads 16-bit units, which keeps them
    // comparable.
    const double mb = static_cast<double>(pages.utf8_bytes) / 1e6;
    printf("spjmdic tokenizer  %8.2f MB/s  %zu tokens\n", mb / ours, ours_tokens);
    printf("MeCab (ipadic)     %8.2f MB/s  %zu tokens\n", mb / peer, mecab_tokens);
    // Times are divided the other way round from speeds: 0.6 s for MeCab and 0.2 s for ours print
    // 3.00, so above 1 ours is faster.
    printf("ratio spjmdic / MeCab %.2f\n", peer / ours);

    // Released in the reverse order of their making, the token before the tokenizer it came from.
    rm_token_u_tokenizer_o(sp, token, 0);
    rm_u_tokenizer_o(sp, 0);
    rm_u_tokenizer_o(tokenizer, 0);
    mecab_destroy(tagger);
    return ours_bad == 0 && mecab_bad == 0 ? 0 : 1;
}
