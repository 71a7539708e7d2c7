// Build time of the Thai dictionary tokenizer file over hunspell-th's whole word list
// (/usr/share/hunspell/th_TH.dic, flags cut), through the UTF-8 builder with its sort and
// numbered lists in a private working directory. No Debian peer builds this format, so the
// figures are time and words per second alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/thai/thai_build.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"

namespace {

const char kDic[] = "/usr/share/hunspell/th_TH.dic";

// The words of the dictionary (the count line and "/flags" cut) into path; the count.
size_t write_words(const std::string &path)
{
    FILE *in = fopen(kDic, "rb");
    FILE *out = fopen(path.c_str(), "wb");
    size_t words = 0;
    if (in != nullptr && out != nullptr) {
        char line[4096];
        bool first = true;
        while (fgets(line, sizeof line, in) != nullptr) {
            std::string word(line);
            const size_t cut = word.find_first_of("/\r\n");
            if (cut != std::string::npos)
                word.resize(cut);
            if (first || word.empty()) {
                first = false;
                continue;
            }
            fprintf(out, "%s\n", word.c_str());
            words++;
        }
    }
    if (in != nullptr)
        p_fclose(in);
    if (out != nullptr)
        p_fclose(out);
    return words;
}

void BM_BuildThaiTokenizerFile(benchmark::State &state)
{
    register_qvcjk_kinds();
    d_string *name = init_d_string(64);
    const char *made = name != nullptr ? qv_tempdir_in(nullptr, name) : nullptr;
    const std::string dir = made != nullptr ? made : "";
    free_d_string(name);
    if (dir.empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string words = dir + "/words.txt";
    const std::string marks = dir + "/punc.txt";
    const std::string out = dir + "/thai.utkzo";
    const size_t count = write_words(words);
    if (FILE *p = fopen(marks.c_str(), "wb")) {
        fputs("\xE0\xB8\xAF\n", p);   // U+0E2F
        p_fclose(p);
    }
    if (count == 0) {
        qv_remove_tempdir(dir.c_str());
        state.SkipWithError("hunspell-th word list missing");
        return;
    }
    for (auto _ : state) {
        if (build_utf8_thai_utkzo(out.c_str(), words.c_str(), marks.c_str(), nullptr, nullptr, nullptr) != 1) {
            state.SkipWithError("build failed");
            break;
        }
    }
    state.counters["words"] = static_cast<double>(count);
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    qv_remove_tempdir(dir.c_str());
}
BENCHMARK(BM_BuildThaiTokenizerFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
