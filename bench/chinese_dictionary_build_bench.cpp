// Build time of the Chinese dictionary builders over jieba's whole word list (python3-jieba):
// the spcmdic tokenizer file (the intermediate dictionary of the list over a predefined one
// of every hundredth word) and the UTF-8 dictionary. No Debian peer builds these formats, so
// the figures are time and MB/s of list input alone. Each built dictionary then segments the
// Chinese fortunes (fortunes-zh) beside the dictionary the test support builds in code from
// the same words, and the share of pieces cut alike is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cjk_bench_data.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/chinese/chinese_dictionary.h"
#include "qvcjk/chinese/chinese_utf8_builder.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/tests/chinese_build_support.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvuni/u_tokenizer.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Fractional seconds from start to now on the steady clock, so a change of the system time during
// a long build cannot distort or reverse a figure.
double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The token spans of every piece, one string per piece.
std::vector<std::string> cuts_of(u_tokenizer_o *tk, const cjk_bench::text_set &texts)
{
    // Each piece becomes one string of start-end pairs, so two segmentations can be compared with
    // a plain string comparison: tokens with start 0, end 2 and start 2, end 3 give "0-2 2-3 ".
    std::vector<std::string> out;
    utoken *token = get_token_u_tokenizer_o(tk);
    for (const std::u16string &piece : texts.pieces) {
        // No length goes to the tokenizer, only this pointer; c_str() supplies the terminating
        // zero unit that marks the end of the piece.
        const auto *units = reinterpret_cast<const uint16_t *>(piece.c_str());
        std::string cut;
        for (utoken *t = first_token_u_tokenizer_o(tk, token, units); t != nullptr;
             t = next_token_u_tokenizer_o(tk, token, units))
            cut += std::to_string(t->start) + "-" + std::to_string(t->end) + " ";
        // A piece without tokens still adds an empty string, which keeps result k matched to piece
        // k.
        out.push_back(std::move(cut));
    }
    rm_token_u_tokenizer_o(tk, token, 0);
    return out;
}

// Cuts the same texts with both tokenizers and counts a piece as alike only when its whole span
// string matches, so one differing boundary makes the entire piece differ. The outcome is printed
// only and does not reach the exit status.
void print_agreement(const char *what, u_tokenizer_o *built, u_tokenizer_o *support, const cjk_bench::text_set &texts)
{
    if (built == nullptr || support == nullptr) {
        printf("%s: a dictionary is missing\n", what);
        return;
    }
    // Both timings include building the span strings, the same kind of extra work on either side
    // of the ratio.
    const auto start = clock_type::now();
    const std::vector<std::string> a = cuts_of(built, texts);
    const double took = seconds_since(start);
    const auto support_start = clock_type::now();
    const std::vector<std::string> b = cuts_of(support, texts);
    const double support_took = seconds_since(support_start);
    size_t same = 0;
    // Both vectors hold one entry per piece of the same texts, so an index valid for a is valid
    // for b.
    for (size_t k = 0; k < a.size(); k++)
        same += a[k] == b[k] ? 1 : 0;
    const double mb = static_cast<double>(texts.utf8_bytes) / 1e6;
    // The last figure is built time over support time: 0.6 s against 0.4 s prints 1.50, meaning
    // the built dictionary is slower. An empty text set prints 0% instead of dividing by zero.
    printf("%s: %zu of %zu fortunes cut alike (%.2f%%); segmenting %.2f MB in %.3f s (%.2f MB/s), the support's in "
           "%.3f s (%.2f MB/s); built/support time %.2f\n",
           what, same, a.size(), a.empty() ? 0.0 : 100.0 * static_cast<double>(same) / static_cast<double>(a.size()),
           mb, took, mb / took, support_took, mb / support_took, support_took > 0 ? took / support_took : 0.0);
}

}  // namespace

// Times each build once by hand; no registered benchmark is run. After the working directory
// exists there is no early return: failures travel in ok or as null pointers, so the cleanup at
// the end is always reached.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || register_qvcjk_kinds() != 1)
        return 1;
    const std::vector<cjk_bench::jieba_word> words = cjk_bench::read_jieba_words();
    const cjk_bench::text_set fortunes = cjk_bench::read_chinese_fortunes();
    if (words.empty() || fortunes.pieces.empty()) {
        fprintf(stderr, "chinese_dictionary_build_bench: jieba's list or the fortunes are missing (scripts/deps.sh)\n");
        return 1;
    }
    d_string *dir_name = init_d_string(256);
    const std::string dir = qv_tempdir_in(nullptr, dir_name);
    if (dir.empty())
        return 1;
    // Returns a temporary string; the c_str() taken from it in the calls below stays valid until
    // the full call expression ends.
    auto in_dir = [&dir](const char *name) { return dir + "/" + name; };
    std::string list, predefined_list;
    // The predefined list takes indexes 0, 100, 200 and so on, so 250 words would give it 3 lines,
    // each of them also in the whole list.
    for (size_t k = 0; k < words.size(); k++) {
        const std::string line = words[k].word + "," + words[k].pos + "\n";
        list += line;
        if (k % 100 == 0)
            predefined_list += line;
    }
    bool ok = chinese_build_support::write_file(in_dir("words.txt"), list) &&
              chinese_build_support::write_file(in_dir("predefined.txt"), predefined_list) &&
              chinese_build_support::save_english_tokenizer(in_dir("english.tok"));
    const double mb = static_cast<double>(list.size()) / 1e6;
    printf("jieba's list: %zu words, %.2f MB as \"word,pos\" lines\n", words.size(), mb);

    // spcmdic tokenizer file.
    chinese_dictionary *predefined =
        ok ? build_chinese_dictionary(in_dir("predefined.txt").c_str(), dir.c_str(), nullptr, nullptr) : nullptr;
    // Overwriting ok loses no earlier failure, because predefined is null whenever ok was false.
    // The dictionary is saved because the tokenizer file builder takes it by path.
    ok = predefined != nullptr && save_chinese_dictionary(in_dir("predefined.bin").c_str(), predefined) == 1;
    rm_chinese_dictionary(predefined, 0);
    // The clock starts after the predefined dictionary is built and saved, which keeps that work
    // out of the figure.
    auto start = clock_type::now();
    chinese_dictionary *whole =
        ok ? build_chinese_dictionary(in_dir("words.txt").c_str(), dir.c_str(), nullptr, nullptr) : nullptr;
    double took = seconds_since(start);
    printf("intermediate dictionary of the whole list: %s in %.3f s (%.2f MB/s of list)\n",
           whole != nullptr ? "built" : "FAILED", took, mb / took);
    // This dictionary was built for its timing alone; the next step starts again from words.txt.
    rm_chinese_dictionary(whole, 0);
    start = clock_type::now();
    // The measured time includes writing spcmdic.tok, which is loaded from disk further down.
    ok = ok && build_utkzo_chinese_dictionary(in_dir("spcmdic.tok").c_str(), in_dir("predefined.bin").c_str(),
                                              in_dir("words.txt").c_str(), dir.c_str(), in_dir("english.tok").c_str(),
                                              nullptr) == 1;
    took = seconds_since(start);
    printf("spcmdic tokenizer file: %s in %.3f s (%.2f MB/s of list)\n", ok ? "built" : "FAILED", took, mb / took);

    // UTF-8 dictionary.
    start = clock_type::now();
    // Runs whatever ok says, and its result stays in memory, so a failed spcmdic build does not
    // prevent the UTF-8 measurement.
    chinese_utf8_dictionary *utf8 = build_chinese_utf8_dictionary(
        in_dir("words.txt").c_str(), nullptr, nullptr, in_dir("english.tok").c_str(), dir.c_str(), nullptr);
    took = seconds_since(start);
    printf("UTF-8 dictionary: %s in %.3f s (%.2f MB/s of list)\n", utf8 != nullptr ? "built" : "FAILED", took,
           mb / took);

    // Segmenting beside the dictionaries of the test support.
    u_tokenizer_o *spcmdic = ok ? load_u_tokenizer_o(in_dir("spcmdic.tok").c_str()) : nullptr;
    std::vector<qv_cmdic::entry> c_entries;
    std::vector<chinese_utf8_support::entry> u_entries;
    for (const cjk_bench::jieba_word &w : words) {
        // A word without a part of speech gets "x" here, while the UTF-8 entries below and the
        // list file keep the empty value.
        c_entries.push_back({w.word, w.pos.empty() ? "x" : w.pos, 0});
        u_entries.emplace_back(w.word, w.pos);
    }
    c_mdic *support_dic = qv_cmdic::make_c_mdic(c_entries);
    if (support_dic != nullptr)   // the same English tokenizer as the built one
        add_engl_info_c_mdic(support_dic, chinese_utf8_support::english_tokenizer());
    u_tokenizer_o *support_spcmdic = support_dic != nullptr ? spcmdic_to_u_tokenizer_o(support_dic) : nullptr;
    print_agreement("spcmdic against the support's c_mdic", spcmdic, support_spcmdic, fortunes);
    // A failed build passes on as a null tokenizer, which print_agreement reports as missing.
    u_tokenizer_o *built_utf8 = utf8 != nullptr ? init_u_tokenizer_o_chinese_utf8_dictionary(utf8) : nullptr;
    u_tokenizer_o *support_utf8 = chinese_utf8_support::segmenter_of(u_entries);
    print_agreement("UTF-8 dictionary against the support's", built_utf8, support_utf8, fortunes);

    // Each tokenizer's own owner field is passed on as the release argument, since the four come
    // from different constructors. None of them may be used after this loop.
    for (u_tokenizer_o *tk : {spcmdic, support_spcmdic, built_utf8, support_utf8})
        if (tk != nullptr)
            rm_u_tokenizer_o(tk, tk->owner);
    qv_remove_tempdir(dir.c_str());
    free_d_string(dir_name);
    // Success needs the spcmdic file and the UTF-8 dictionary both built; utf8 is only compared
    // with null here, as its tokenizer is already gone.
    return ok && utf8 != nullptr ? 0 : 1;
}
