// English words stemmed per second by the five-step suffix stripper, beside the classic
// algorithm of Snowball's libstemmer ("porter", Debian libstemmer-dev) on the same wamerican
// words (letters only, lower-cased, without repeats). Before the timings: the words where
// the two stems differ, their number, the first 20, and each difference put in the class of
// the departure from the published rules that explains it.
#include <libstemmer.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvmrph/porter_stemmer.h"

namespace {

std::vector<std::string> letter_words()
{
    std::vector<std::string> words;
    for (std::string w : qv_bench::debian_words("american-english")) {
        if (!std::all_of(w.begin(), w.end(), [](unsigned char c) { return c < 128 && isalpha(c) != 0; }))
            continue;
        for (char &c : w)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

const std::vector<std::string> &shared_words()
{
    static const std::vector<std::string> words = letter_words();
    return words;
}

std::string our_stem(const std::string &word, porter_trace *trace)
{
    std::string buffer = word;
    stem_trace_porter(buffer.data(), trace);
    return buffer.c_str();
}

std::string snowball_stem(sb_stemmer *stemmer, const std::string &word)
{
    const sb_symbol *out = sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol *>(word.data()),
                                           static_cast<int>(word.size()));
    return std::string(reinterpret_cast<const char *>(out), static_cast<size_t>(sb_stemmer_length(stemmer)));
}

bool ends_with(const std::string &s, const char *suffix)
{
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool is_step_4_ion(int32_t rule)
{
    return rule == 423 || rule == 424;   // sion -> s, tion -> t
}

// The departure that explains one difference, tried in this order.
const char *departure_of(const std::string &word, const std::string &ours, const std::string &theirs,
                         const porter_trace &t)
{
    if (is_step_4_ion(t.applied[PORTER_STEP_4]) || is_step_4_ion(t.passed[PORTER_STEP_4]))
        return "sion -> s, tion -> t (step 4 measures the stem without the s or t)";
    if (ends_with(word, "fulness") || ends_with(word, "fulnesses"))
        return "fulnes (step 2 leaves fulness to step 3's ness)";
    for (int32_t step = 0; step < PORTER_STEPS; step++)
        if (t.passed[step] != 0 && t.applied[step] != 0)
            return "fall-through (a failed rule passes on to the next one of its step)";
    if (ends_with(ours, "ll") && ours.substr(0, ours.size() - 1) == theirs)
        return "step 5b (ll measured on the stem without ll)";
    if (ours + "e" == theirs || theirs + "e" == ours)
        return "step 5a and its *o, shared with step 1b1 (a y before the vowel is a consonant)";
    return "other";
}

// The differences of the whole list, printed; false when libstemmer has no "porter".
bool print_differences()
{
    sb_stemmer *stemmer = sb_stemmer_new("porter", nullptr);
    if (stemmer == nullptr)
        return false;
    const std::vector<std::string> &words = shared_words();
    std::vector<std::string> differing;
    std::map<std::string, std::vector<std::string>> classes;
    for (const std::string &w : words) {
        porter_trace trace{};
        const std::string ours = our_stem(w, &trace);
        const std::string theirs = snowball_stem(stemmer, w);
        if (ours == theirs)
            continue;
        const std::string line = w + " -> " + ours + " / " + theirs;
        differing.push_back(line);
        classes[departure_of(w, ours, theirs, trace)].push_back(line);
    }
    sb_stemmer_delete(stemmer);
    printf("words %zu (letters only, lower-cased): stems differ on %zu (ours / libstemmer porter)\n", words.size(),
           differing.size());
    for (size_t i = 0; i < differing.size() && i < 20; i++)
        printf("  %s\n", differing[i].c_str());
    printf("by departure:\n");
    for (const auto &[name, lines] : classes) {
        printf("  %6zu  %s; e.g.", lines.size(), name.c_str());
        for (size_t i = 0; i < lines.size() && i < 3; i++)
            printf("%s %s", i == 0 ? "" : ",", lines[i].c_str());
        printf("\n");
    }
    return true;
}

// Each iteration stems one word, the copy into a work buffer included on both sides.
void BM_FiveStepStem(benchmark::State &state)
{
    const std::vector<std::string> &words = shared_words();
    // Room for the longest word and its NUL, so no copy is cut and Stem stays in the buffer.
    size_t longest = 0;
    for (const std::string &w : words)
        longest = std::max(longest, w.size());
    std::vector<char> buffer(longest + 1);
    qv_bench::run_lookups(state, words, [&](const std::string &w) {
        memcpy(buffer.data(), w.c_str(), w.size() + 1);
        return Stem(buffer.data()) + buffer[0];
    });
}
BENCHMARK(BM_FiveStepStem);

void BM_SnowballPorter(benchmark::State &state)
{
    const std::vector<std::string> &words = shared_words();
    sb_stemmer *stemmer = sb_stemmer_new("porter", nullptr);
    if (stemmer == nullptr) {
        state.SkipWithError("libstemmer has no porter algorithm");
        return;
    }
    qv_bench::run_lookups(state, words, [&](const std::string &w) {
        return sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol *>(w.data()), static_cast<int>(w.size()));
    });
    sb_stemmer_delete(stemmer);
}
BENCHMARK(BM_SnowballPorter);

}  // namespace

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "C");
    if (!print_differences()) {
        fprintf(stderr, "libstemmer has no porter algorithm\n");
        return 1;
    }
    return qv_bench::run_with_ratios(argc, argv,
                                     "Time of libstemmer / time of the five-step stemmer (above 1: ours is faster):",
                                     {{"words stemmed (libstemmer porter)", "BM_FiveStepStem", "BM_SnowballPorter"}});
}
