// Build time of the Vietnamese tokenizer builder over the hunspell-vi syllables (tag N) plus
// two-syllable words made from them (some with two tags), a template list and a few regular
// expressions. There is no Debian peer: prints seconds and lines/s of list input, and the
// share of texts that the built tokenizer cuts as the test support's tokenizer of the same
// words does. Exits with 1 when the build fails or a text is cut otherwise.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_text.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/vietnamese/vietnamese_build.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"

namespace {

std::vector<std::string> syllables()
{
    return qv_bench::hunspell_words("/usr/share/hunspell/vi_VN.dic", "/ ,\\");
}

// The word spans of a text, as one string.
std::string cut_of(const vietnamese_tkzo *t, vietnamese_token_data *words, const std::string &text)
{
    const uint32_t n = segment_vietnamese_tkzo(t, words, text.c_str(), text.size());
    std::string out;
    for (uint32_t k = 0; k < n; k++)
        out += std::to_string(get_at_dl_tab(words->firsts, k)) + "-" + std::to_string(get_at_dl_tab(words->lasts, k)) +
               " ";
    return out;
}

}   // namespace

int main()
{
    register_qvcjk_kinds();
    const std::vector<std::string> syl = syllables();
    if (syl.size() < 100) {
        std::printf("vbuild_bench: /usr/share/hunspell/vi_VN.dic is missing (install hunspell-vi)\n");
        return 0;
    }
    std::mt19937 random(42);
    std::vector<vietnamese_support::entry> entries;
    std::string list;
    for (const std::string &s : syl) {
        entries.push_back({s, "N"});
        list += s + ",N\n";
    }
    std::vector<std::string> compounds;
    for (int k = 0; k < 200000; k++) {
        std::string w = syl[random() % syl.size()] + " " + syl[random() % syl.size()];
        compounds.push_back(w);
        list += w + (k % 4 == 0 ? ",V\n" : ",Np\n");
        if (k % 10 == 0)
            list += w + ",A\n";
    }
    d_string *dir_name = init_d_string(64);
    const char *made = dir_name != nullptr ? qv_tempdir_in(nullptr, dir_name) : nullptr;
    if (made == nullptr || made[0] == 0) {
        std::printf("vbuild_bench: no temporary directory\n");
        return 1;
    }
    const std::string dir = get_buff_d_string(dir_name);
    const std::string words_path = dir + "/words.txt", templates_path = dir + "/templates.txt",
                      regex_path = dir + "/regex.txt";
    std::ofstream(words_path) << list;
    std::ofstream(templates_path) << "thành phố Hồ Chí Minh,Np\nHà Nội,Np\n";
    std::ofstream(regex_path) << "[0-9]+,M\n[0-9]+[.][0-9]+,M\n";
    const size_t lines = syl.size() + compounds.size() + compounds.size() / 10 + 4;

    vietnamese_tkzo *built = nullptr;
    double seconds = 0;
    {
        qv_test::QuietProgress quiet;
        const auto start = std::chrono::steady_clock::now();
        built = build_vietnamese_tkzo(words_path.c_str(), templates_path.c_str(), regex_path.c_str(), dir.c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    qv_remove_tempdir(get_buff_d_string(dir_name));
    free_d_string(dir_name);
    if (built == nullptr) {
        std::printf("vbuild_bench: the build failed\n");
        return 1;
    }
    std::printf("Vietnamese tokenizer build (%zu list lines, %d info strings)\n", lines, built->nb_infos);
    std::printf("  build_vietnamese_tkzo  %7.2f s  %9.0f lines/s\n", seconds, static_cast<double>(lines) / seconds);

    // The support tokenizer of the same words, one tag each, cuts alike where the words agree.
    for (size_t k = 0; k < compounds.size(); k++)
        entries.push_back({compounds[k], k % 4 == 0 ? "V" : "Np"});
    vietnamese_tkzo *support = vietnamese_support::tkzo_of(entries);
    vietnamese_token_data *words = init_vietnamese_token_data();
    int alike = 0;
    const int texts = 2000;
    for (int k = 0; k < texts && support != nullptr; k++) {
        std::string text;
        for (int w = 0; w < 12; w++)
            text += (random() % 3 == 0 ? compounds[random() % compounds.size()] : syl[random() % syl.size()]) + " ";
        alike += cut_of(built, words, text) == cut_of(support, words, text) ? 1 : 0;
    }
    std::printf("  texts cut as the support tokenizer cuts them: %d of %d\n", alike, texts);
    free_vietnamese_token_data(words);
    rm_vietnamese_tkzo(support, 0);
    rm_vietnamese_tkzo(built, 0);
    if (alike != texts) {
        std::printf("vbuild_bench: the built tokenizer cuts %d texts otherwise\n", texts - alike);
        return 1;
    }
    return 0;
}
