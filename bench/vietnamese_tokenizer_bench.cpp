// Vietnamese segmentation speed: a dictionary of the hunspell-vi syllables plus two-syllable
// words made from them, over a text of those syllables with sentence stops. There is no
// Debian peer: prints MB/s of UTF-8 input and the check that the words and the dropped
// spaces rebuild the text. Exits with 1 when the text is not rebuilt.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_text.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvstd/dl_tab.h"

namespace {

std::vector<std::string> syllables()
{
    return qv_bench::hunspell_words("/usr/share/hunspell/vi_VN.dic", "/ ");
}

// Every byte other than a space lies in exactly one word, in order.
bool rebuilds(const std::string &text, const vietnamese_token_data *words)
{
    int32_t at = 0;
    for (uint32_t k = 0; k < static_cast<uint32_t>(words->nb_words); k++) {
        const int32_t f = get_at_dl_tab(words->firsts, k);
        const int32_t l = get_at_dl_tab(words->lasts, k);
        if (f < at || l < f)
            return false;
        for (; at < f; at++)
            if (text[static_cast<size_t>(at)] != ' ')
                return false;
        at = l + 1;
    }
    for (; at < static_cast<int32_t>(text.size()); at++)
        if (text[static_cast<size_t>(at)] != ' ')
            return false;
    return true;
}

}   // namespace

int main()
{
    register_qvcjk_kinds();
    const std::vector<std::string> syl = syllables();
    if (syl.size() < 100) {
        std::printf("vietnamese_tokenizer_bench: /usr/share/hunspell/vi_VN.dic is missing (install hunspell-vi)\n");
        return 0;
    }
    std::mt19937 random(42);
    std::vector<vietnamese_support::entry> entries;
    for (const std::string &s : syl)
        entries.push_back({s, "N"});
    std::vector<std::string> compounds;
    for (int k = 0; k < 20000; k++) {
        std::string w = syl[random() % syl.size()] + " " + syl[random() % syl.size()];
        compounds.push_back(w);
        entries.push_back({w, k % 4 == 0 ? "V" : "Np"});
    }
    entries.push_back({" ", "SP"});
    vietnamese_tkzo *t = vietnamese_support::tkzo_of(entries);
    if (t == nullptr) {
        std::printf("vietnamese_tokenizer_bench: the dictionary was not built\n");
        return 1;
    }
    std::string text;
    while (text.size() < 4u << 20) {
        text += random() % 3 == 0 ? compounds[random() % compounds.size()] : syl[random() % syl.size()];
        text += random() % 12 == 0 ? ". " : " ";
    }
    vietnamese_token_data *words = init_vietnamese_token_data();
    segment_vietnamese_tkzo(t, words, text.c_str(), text.size());   // warm-up
    double best = 0;
    for (int run = 0; run < 5; run++) {
        const auto start = std::chrono::steady_clock::now();
        segment_vietnamese_tkzo(t, words, text.c_str(), text.size());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(text.size()) / s / 1e6);
    }
    const bool ok = rebuilds(text, words);
    std::printf("Vietnamese segmentation (%zu syllables, %zu two-syllable words, %.1f MB text)\n", syl.size(),
                compounds.size(), static_cast<double>(text.size()) / 1e6);
    std::printf("  vietnamese_tkzo  %8.2f MB/s  %d words  text rebuilt: %s\n", best, words->nb_words,
                ok ? "yes" : "NO");
    free_vietnamese_token_data(words);
    rm_vietnamese_tkzo(t, 0);
    return ok ? 0 : 1;
}
