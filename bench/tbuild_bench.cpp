// Build time of the Thai dictionary tokenizer file over hunspell-th's whole word list
// (/usr/share/hunspell/th_TH.dic), through the UTF-8 builder with its sort and numbered lists
// in a private working directory, beside the same tokenizer made in memory from the same
// words by the test support. No Debian peer builds this format: the in-memory build is the
// other side of the ratio. The built file is then checked: loaded, it must cut a text of the
// list's words as the in-memory tokenizer does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_text.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_build.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap_convert.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvuni/u_tokenizer.h"

namespace {

const char kDic[] = "/usr/share/hunspell/th_TH.dic";

template <class F> double best_seconds(F run)
{
    double best = 1e30;
    for (int k = 0; k < 3; k++) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::u16string utf16_of(const std::string &utf8, d_ustring *scratch)
{
    if (touni_chmap(scratch, utf8.data(), utf8.size(), 85, nullptr) == 0)
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t *>(scratch->buff), scratch->length);
}

// Every word's first and last character over text.
std::vector<std::pair<int64_t, int64_t>> cut_of(u_tokenizer_o *shell, const std::u16string &text)
{
    std::vector<std::pair<int64_t, int64_t>> cut;
    utoken *token = get_token_u_tokenizer_o(shell);
    const auto *t16 = reinterpret_cast<const uint16_t *>(text.c_str());
    for (utoken *t = first_token_u_tokenizer_o(shell, token, t16); t != nullptr;
         t = next_token_u_tokenizer_o(shell, token, t16))
        cut.emplace_back(t->start, t->end);
    rm_token_u_tokenizer_o(shell, token, token->owner);
    return cut;
}

}  // namespace

int main()
{
    register_qvcjk_kinds();
    const std::vector<std::string> words = qv_bench::hunspell_words(kDic, "/ ,\r");
    if (words.empty()) {
        std::printf("tbuild_bench: %s is missing (install hunspell-th)\n", kDic);
        return 0;
    }
    d_string *dir_name = init_d_string(64);
    const char *made = dir_name != nullptr ? qv_tempdir_in(nullptr, dir_name) : nullptr;
    if (made == nullptr || made[0] == 0) {
        std::printf("tbuild_bench: no temporary directory\n");
        return 1;
    }
    const std::string dir = made;
    const std::string list = dir + "/words.txt", marks = dir + "/punc.txt", out = dir + "/thai.utkzo";
    {
        std::ofstream w(list);
        for (const std::string &word : words)
            w << word << '\n';
        std::ofstream(marks) << "\xE0\xB8\xAF\n";   // U+0E2F
    }
    d_ustring *scratch = init_d_ustring(64);
    std::vector<thai_support::entry> entries;
    for (const std::string &word : words)
        entries.push_back({utf16_of(word, scratch), ""});
    free_d_ustring(scratch);

    int built = 1;
    double file_s = 0, memory_s = 0;
    {
        qv_test::QuietProgress quiet;
        file_s = best_seconds([&] {
            built &= build_utf8_thai_utkzo(out.c_str(), list.c_str(), marks.c_str(), nullptr, dir.c_str(), nullptr);
        });
        memory_s = best_seconds([&] { rm_thai_utkzo(thai_support::make_thai_utkzo(entries, {u"\u0E2F"}), 0); });
    }
    u_tokenizer_o *loaded = built == 1 ? load_u_tokenizer_o(out.c_str()) : nullptr;
    qv_remove_tempdir(dir.c_str());
    free_d_string(dir_name);
    if (loaded == nullptr) {
        std::printf("tbuild_bench: the build failed or its file does not load\n");
        return 1;
    }
    std::printf("Thai tokenizer build (%zu hunspell-th words)\n", words.size());
    std::printf("  build_utf8_thai_utkzo (file)   %7.3f s  %9.0f words/s\n", file_s,
                static_cast<double>(words.size()) / file_s);
    std::printf("  same tokenizer in memory       %7.3f s  %9.0f words/s\n", memory_s,
                static_cast<double>(words.size()) / memory_s);
    std::printf("  ratio file / memory            %7.2f\n", file_s / memory_s);

    // Texts of every 97th word, run together, cut alike by both.
    u_tokenizer_o *support = init_u_tokenizer_o_thai(thai_support::make_thai_utkzo(entries, {u"\u0E2F"}));
    int alike = 0, texts = 0;
    for (size_t k = 0; support != nullptr && k + 12 * 97 < entries.size(); k += 12 * 97, texts++) {
        std::u16string text;
        for (size_t w = 0; w < 12; w++)
            text += entries[k + w * 97].word;
        alike += cut_of(loaded, text) == cut_of(support, text) ? 1 : 0;
    }
    std::printf("  texts cut as the in-memory tokenizer cuts them: %d of %d\n", alike, texts);
    if (support != nullptr)
        rm_u_tokenizer_o(support, 0);
    rm_u_tokenizer_o(loaded, 0);
    return alike == texts && texts > 0 ? 0 : 1;
}
