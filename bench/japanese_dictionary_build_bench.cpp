// The Japanese dictionary builder over the whole of mecab-ipadic: its EUC-JP sources turned
// into a word list and a forms file (test support), then the whole build timed once, next to
// MeCab's own dictionary compiler (mecab-dict-index, when mecab-utils is installed) on the
// same sources. The built tokenizer then cuts the Japanese manual pages: tokens per second,
// and how many of MeCab's word boundaries (mecab-ipadic-utf8) it shares.
#include <benchmark/benchmark.h>
#include <mecab.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cjk_bench_data.h"
#include "qvcjk/japanese/j_conjugate.h"
#include "qvcjk/japanese/j_dic_build.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/euc_charmap_support.h"
#include "qvcjk/tests/j_ipadic_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/gb2big5_tab.h"
#include "qvcl/tests/charmap_texts.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace {

using clock_type = std::chrono::steady_clock;
// The dictionary compiler is optional: main checks for this path and skips the comparison when it
// is absent. The next constant is a separate, already compiled dictionary, used only for the word
// boundaries.
const char kMecabDictIndex[] = "/usr/lib/mecab/mecab-dict-index";
const char kMecabDictionary[] = "/var/lib/mecab/dic/ipadic-utf8";
constexpr int kRounds = 3;

// Returns true only if every byte was accepted and the close succeeded, since buffered bytes may
// fail to reach the disk until fclose flushes them. An empty string makes an empty file and counts
// as success.
bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands on the left of the && so that it runs even after a short write; the other way
    // round, the stream would stay open.
    return fclose(f) == 0 && ok;
}

// Counts newline bytes, so a last line without one is not counted. A file that cannot be opened
// gives 0, which the summary in main then prints as a plain zero.
size_t count_lines(const std::string &path)
{
    size_t n = 0;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        for (int c; (c = getc(f)) != EOF;)
            n += c == '\n';
        fclose(f);
    }
    return n;
}

double seconds_since(clock_type::time_point started)
{
    return std::chrono::duration<double>(clock_type::now() - started).count();
}

// Word ends (exclusive, in characters without spaces) of our tokens over one line.
size_t ours_ends(u_tokenizer_o *tokenizer, utoken *token, const std::u16string &line, std::set<size_t> *ends)
{
    const auto *units = reinterpret_cast<const uint16_t *>(line.c_str());
    // A prefix sum with one slot more than the line has units, so that the slot after the last
    // unit can be read. For "ab c" it becomes 0, 0, 0, 1, 1.
    std::vector<size_t> skipped(line.size() + 1, 0);   // spaces before each position
    for (size_t i = 0; i < line.size(); i++)
        skipped[i + 1] = skipped[i] + cjk_bench::is_space_unit(line[i]);
    // Counts the tokens of the line and, if a set is given, records where they end. The timed
    // rounds pass null and want only the count; the comparison with MeCab passes a set.
    size_t n = 0;
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, units)) {
        n++;
        // t->end is the index of the token's last unit, so 1 is added to make it exclusive and the
        // spaces up to there are taken off. In "ab c" a token ending at index 3 gives 3 + 1 - 1 =
        // 3. The range test keeps skipped[end + 1] inside the vector; a token outside it is still
        // counted in n.
        if (ends != nullptr && t->end >= 0 && static_cast<size_t>(t->end) < line.size())
            ends->insert(static_cast<size_t>(t->end) + 1 - skipped[t->end + 1]);
    }
    return n;
}

// Adds MeCab's word ends for one line, in the same measure as ours_ends: 16-bit units with spaces
// left out. Words of two units and one unit give 2 and 3, whether or not a space stands between
// them, so the two sets can be compared directly.
void mecab_ends(mecab_t *tagger, const std::string &utf8, std::set<size_t> *ends)
{
    size_t at = 0;
    for (const mecab_node_t *node = mecab_sparse_tonode2(tagger, utf8.data(), utf8.size()); node != nullptr;
         node = node->next) {
        // MeCab's list also holds nodes for the beginning and end of the sentence. Only known and
        // unknown words have text to count, so the others are passed over.
        if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE)
            continue;
        // The surface points into the input line and is not terminated, so it is cut by its
        // length. It is converted from UTF-8 first, because ours_ends counts 16-bit units and not
        // bytes.
        for (char16_t c : cjk_bench::ucs2_of(std::string(node->surface, node->length)))
            at += !cjk_bench::is_space_unit(c);
        ends->insert(at);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // The benchmark library only handles the command line here. The measurements below are taken
    // by hand, because the build is timed as one single run and not repeated.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || register_qvcjk_kinds() != 1)
        return 1;
    const j_ipadic::ipadic_lists lists = j_ipadic::read_ipadic_lists();
    if (lists.words.empty()) {
        fprintf(stderr, "japanese_dictionary_build_bench: no mecab-ipadic sources in %s\n", j_ipadic::kIpadicDir);
        return 1;
    }
    d_string *dir_name = init_d_string(100);
    const std::string dir = qv_tempdir_in(nullptr, dir_name);
    // The build is handed this directory for its intermediate files. They are kept after it
    // returns, since the line counts and the step by step pass below read them again.
    const std::string work = dir + "/work";
    if (dir.empty() || mkdir(work.c_str(), 0700) != 0) {
        fprintf(stderr, "japanese_dictionary_build_bench: no temporary directory\n");
        return 1;
    }
    // The character map of the EUC-JP text (a stored map holds the Chinese and Korean code
    // tables too), the EUC table and the Latin tokenizer.
    bool ok = jp_test::write_jp_table_files(dir);
    std::string tables;
    // A non-zero offset also selects the builder: GB2312 goes through build_gb_tab, the other two
    // through build_big5_tab. All three are then written and released as big5_tab. Each adds a
    // line to the map's configuration, such as BIG5= followed by the path of BIG5.tab.
    for (const auto &[charmap, key, offset] : {std::tuple{"BIG5", "BIG5", 0u}, std::tuple{"GB2312", "GB", 0x8080u},
                                               std::tuple{"EUC-KR", "KSC", 0u}}) {
        const std::string text = qv_test::code_pair_text(qv_test::read_glibc_charmap(charmap), offset);
        // The stream reads straight from text's buffer, so text must outlive it. Opening it with
        // "r" is what makes the const_cast harmless, as nothing is written through the pointer.
        FILE *pairs = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        cjk_code_tab *table = pairs == nullptr ? nullptr
                              : offset != 0    ? static_cast<cjk_code_tab *>(build_gb_tab(pairs))
                                               : static_cast<cjk_code_tab *>(build_big5_tab(pairs));
        if (pairs != nullptr)
            fclose(pairs);
        const std::string path = dir + "/" + key + ".tab";
        FILE *out = table != nullptr ? fopen(path.c_str(), "wb") : nullptr;
        // Once ok is false no further table is written, but the loop goes on, so that the streams
        // and tables of the later rounds are still closed and released.
        ok = ok && out != nullptr && write_big5_tab(out, static_cast<big5_tab *>(table)) != 0;
        if (out != nullptr)
            fclose(out);
        rm_big5_tab(static_cast<big5_tab *>(table));
        tables += std::string(key) + "=" + path + "\n";
    }
    const std::string jis2 = dir + "/jpconv_jis2.tab";
    const std::string sjs = dir + "/jpconv_sjs.tab";
    // Configuration for build_chmap, which is given only this file's path, so the tables it names
    // have to be on disk first. The conversions between Shift-JIS and Unicode use tables of their
    // own; the other Japanese directions all name the same jis2 file.
    ok = ok && write_file(dir + "/map.cfg", tables + "EUC_TO_UNI=" + jis2 + "\nUNI_TO_EUC=" + jis2 + ",ignored\n" +
                                                "JIS_TO_UNI=" + jis2 + "\nUNI_TO_JIS=" + jis2 + "\n" +
                                                "SJS_TO_UNI=" + sjs + "," + dir + "/cp932.tab\nUNI_TO_SJS=" + sjs +
                                                "\nEUC_TO_SJS=" + jis2 + "\nEUC_TO_JIS=" + jis2 + "\nJIS_TO_EUC=" +
                                                jis2 + "\nJIS_TO_SJS=" + jis2 + "\nSJS_TO_EUC=" + jis2 +
                                                "\nSJS_TO_JIS=" + jis2 + "\n");
    // The map is built from the text configuration and saved as map.chm, the form the dictionary
    // builder is given. The object in memory is needed only for the save.
    chmap *map = ok ? build_chmap((dir + "/map.cfg").c_str()) : nullptr;
    ok = map != nullptr && save_chmap((dir + "/map.chm").c_str(), map) == 1;
    rm_chmap(map, 0);
    ok = ok && write_file(dir + "/euc.txt", euc_test::jis0208_table_text());
    // The builder takes the Latin tokenizer as a file too, so this one is saved to latin.tok and
    // released at once.
    tokenizer_o *latin = chinese_utf8_support::english_tokenizer();
    ok = ok && latin != nullptr && save_tokenizer_o((dir + "/latin.tok").c_str(), latin) == 1;
    if (latin != nullptr)
        rm_tokenizer_o(latin, latin->owner);
    // ipadic's costs as the frequency list; one line in each of the other lists.
    std::string freq;
    // Each line is a surface, a comma and a score, so a surface that itself holds a comma would
    // break the fields. Surfaces with a slash, which separates the parts in the compound list, or
    // a tab are left out as well.
    for (const cjk_bench::ipadic_word &w : cjk_bench::read_ipadic_words())
        if (w.surface.find_first_of(u",/\t") == std::u16string::npos)
            freq += cjk_bench::utf8_of(w.surface) + "," + std::to_string(cjk_bench::ipadic_frequency_score(w.cost)) + "\n";
    ok = ok && write_file(dir + "/words.txt", lists.words) && write_file(dir + "/forms.txt", lists.forms) &&
         write_file(dir + "/freq.txt", freq) &&
         write_file(dir + "/compound.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E,"      // 日本語
                                           "\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E\n") &&  // 日本/語
         write_file(dir + "/filter.txt", "\xE3\x81\xAE,000002\n") &&
         write_file(dir + "/normalization.txt", "\xE3\x81\x93\xE3\x81\xA8,\xE4\xBA\x8B\n");
    // Failures of all the preparation steps meet here through ok, so the timed build starts only
    // when every input has been written.
    if (!ok) {
        fprintf(stderr, "japanese_dictionary_build_bench: the builder's inputs could not be written\n");
        return 1;
    }

    const std::string output = dir + "/japanese.tok";
    const auto started = clock_type::now();
    int built = 0;
    {
        // The inner scope ends the object's life as soon as the build returns, before the results
        // are printed; built is declared outside because it is tested afterwards.
        qv_test::QuietProgress quiet;
        built = build_japanese_utkzo(output.c_str(), (dir + "/words.txt").c_str(), (dir + "/forms.txt").c_str(),
                                     (dir + "/map.chm").c_str(), (dir + "/euc.txt").c_str(),
                                     (dir + "/freq.txt").c_str(), (dir + "/compound.txt").c_str(),
                                     (dir + "/filter.txt").c_str(), (dir + "/normalization.txt").c_str(),
                                     (dir + "/latin.tok").c_str(), work.c_str(), 1);
    }
    const double build_seconds = seconds_since(started);
    if (built != 1) {
        fprintf(stderr, "japanese_dictionary_build_bench: the build failed\n");
        return 1;
    }
    // Zeroed first, so that the size prints as 0.0 MB if stat fails.
    struct stat st {};
    stat(output.c_str(), &st);
    // Apart from the entry and class counts, which come from the source lists, these figures are
    // line counts of the intermediate files the build left in work.
    printf("mecab-ipadic: %zu CSV entries, %zu word lines, %zu classes; %zu surface forms, %zu dictionary entries, "
           "%zu info strings\n",
           lists.entries, count_lines(work + J_DIC_ADDVERB), lists.classes, count_lines(work + J_DIC_MKCONJNV),
           count_lines(work + J_DIC_INF_NUM), count_lines(work + J_DIC_INFOTYPE));
    printf("build_japanese_utkzo   %8.2f s   tokenizer file %.1f MB\n", build_seconds,
           static_cast<double>(st.st_size) / 1e6);

    // The same steps one by one over the same work directory: where the time goes.
    {
        qv_test::QuietProgress quiet;
        // Returns a temporary string. The c_str() pointers taken from it below stay valid until
        // the end of the full expression, which covers the call they are passed to.
        const auto at = [&work](const char *name) { return work + name; };
        const std::string words = dir + "/words.txt", forms = dir + "/forms.txt", map_file = dir + "/map.chm";
        // The order matters: each step reads what earlier ones wrote, for example the filter's
        // output feeds the forms, and those feed the dictionary lines. The lambdas capture by
        // reference, so the paths they use must live as long as this array. A non-zero result
        // means success.
        const std::pair<const char *, std::function<int()>> steps[] = {
            {"filter", [&] { return addverb_japanese_utkzo(at(J_DIC_ADDVERB).c_str(), words.c_str()); }},
            {"forms", [&] { return mkconjnv_japanese_utkzo(at(J_DIC_MKCONJNV).c_str(), at(J_DIC_ADDVERB).c_str(),
                                                           forms.c_str(), work.c_str(), 1); }},
            {"dictionary lines", [&] { return jpdic_japanese_utkzo(at(J_DIC_JPDIC).c_str(), at(J_DIC_MKCONJNV).c_str(), 1); }},
            {"uniq, cluster, entries, infos", [&] {
                 // Seven passes timed as one step, each taking the file before it as its second
                 // argument. The && chain stops at the first that returns 0, and the whole step is
                 // then reported as failed.
                 return uniq_jpdic_japanese_utkzo(at(J_DIC_UNIQ_JPDIC).c_str(), at(J_DIC_JPDIC).c_str()) &&
                        cluster_jpdic_japanese_utkzo(at(J_DIC_CLUSTER_JPDIC).c_str(), at(J_DIC_UNIQ_JPDIC).c_str()) &&
                        uniq_entry_jpdic_japanese_utkzo(at(J_DIC_UNIQ_ENTRY).c_str(), at(J_DIC_CLUSTER_JPDIC).c_str()) &&
                        awk_japanese_utkzo(at(J_DIC_AWK).c_str(), at(J_DIC_UNIQ_ENTRY).c_str()) &&
                        uniq_infotype_japanese_utkzo(at(J_DIC_INFOTYPE).c_str(), at(J_DIC_AWK).c_str()) &&
                        line_num_japanese_utkzo(at(J_DIC_LINE_NUM).c_str(), at(J_DIC_INFOTYPE).c_str()) &&
                        inf_num_japanese_utkzo(at(J_DIC_INF_NUM).c_str(), at(J_DIC_LINE_NUM).c_str(), work.c_str());
             }},
            {"automaton", [&] { return make_base_fso_japanese_utkzo(work.c_str(), map_file.c_str()); }},
            {"j_mdic", [&] { return build_jmd_japanese_utkzo(work.c_str(), map_file.c_str(), (dir + "/euc.txt").c_str()); }},
            {"normalization groups", [&] {
                 return sort_mkconjnv_japanese_utkzo(work.c_str()) && makenormalization_japanese_utkzo(work.c_str());
             }},
            {"classifiers, tokenizer file", [&] {
                 // This step is given the same output path as the full build, so the tokenizer
                 // loaded further down is read from the file as this pass leaves it.
                 return make_comp_fil_nor_japanese_utkzo(output.c_str(), (dir + "/freq.txt").c_str(),
                                                         (dir + "/compound.txt").c_str(), (dir + "/filter.txt").c_str(),
                                                         (dir + "/normalization.txt").c_str(),
                                                         (dir + "/latin.tok").c_str(), work.c_str());
             }},
        };
        // A failed step is only marked in the printout and the next one still runs, on whatever
        // files are then in work, including those of the full build.
        for (const auto &[name, run] : steps) {
            const auto step_started = clock_type::now();
            const int done = run();
            printf("  %-30s %6.2f s%s\n", name, seconds_since(step_started), done ? "" : "  (failed)");
        }
    }

    struct stat tool {};
    if (stat(kMecabDictIndex, &tool) == 0) {
        const std::string peer = dir + "/mecab";
        mkdir(peer.c_str(), 0700);
        // Compiles the same EUC-JP sources to a UTF-8 dictionary, with the tool's messages
        // discarded so they do not mix with the figures. The time includes starting the shell.
        const std::string command = std::string(kMecabDictIndex) + " -d " + j_ipadic::kIpadicDir + " -o " + peer +
                                    " -f EUC-JP -t UTF-8 > /dev/null 2>&1";
        const auto peer_started = clock_type::now();
        const int status = system(command.c_str());
        const double peer_seconds = seconds_since(peer_started);
        // This is the raw status from system(), not the exit code: a tool that exits with 1 shows
        // as 256.
        printf("mecab-dict-index       %8.2f s   (status %d)\n", peer_seconds, status);
        // Our time over MeCab's, so above 1 means ours is slower: 30 s against 10 s prints 3.00.
        // It is left out if the tool failed, as its time would then mean nothing.
        if (status == 0 && peer_seconds > 0)
            printf("ratio build_japanese_utkzo / mecab-dict-index: %.2f\n", build_seconds / peer_seconds);
    } else {
        printf("mecab-dict-index       not installed (mecab-utils)\n");
    }

    // The built tokenizer over the manual pages.
    const cjk_bench::text_set pages = cjk_bench::read_japanese_man_pages();
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    // One token object is reused for every line below. It stays null when the tokenizer did not
    // load, so the single test that follows covers both failures.
    utoken *token = tokenizer != nullptr ? get_token_u_tokenizer_o(tokenizer) : nullptr;
    if (token == nullptr || pages.pieces.empty()) {
        fprintf(stderr, "japanese_dictionary_build_bench: the tokenizer did not load or manpages-ja is missing\n");
        return 1;
    }
    size_t tokens = 0;
    // Starts above any real time, so the first round always replaces it. The fastest round is
    // kept, being the one least disturbed by other work: 2.1, 1.9 and 2.0 s give 1.9.
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        const auto at = clock_type::now();
        size_t n = 0;
        for (const std::u16string &line : pages.pieces)
            n += ours_ends(tokenizer, token, line, nullptr);
        best = std::min(best, seconds_since(at));
        tokens = n;
    }
    // The tokenizer reads 16-bit units, but the rate is given in UTF-8 bytes, with 1 MB as
    // 1,000,000 bytes.
    printf("built spjmdic tokenizer  %zu lines, %.2f MB UTF-8: %.0f tokens/s, %.2f MB/s\n", pages.pieces.size(),
           static_cast<double>(pages.utf8_bytes) / 1e6, static_cast<double>(tokens) / best,
           static_cast<double>(pages.utf8_bytes) / 1e6 / best);
    // Without the compiled dictionary no tagger is created, and only this comparison is skipped.
    if (mecab_t *tagger = mecab_new2((std::string("-d ") + kMecabDictionary).c_str())) {
        size_t shared = 0, theirs = 0, ours = 0;
        for (size_t i = 0; i < pages.pieces.size(); i++) {
            // Fresh sets for each line, because the positions start again from 0. pieces[i] and
            // utf8[i] must be the same line in its two encodings.
            std::set<size_t> a, b;
            ours_ends(tokenizer, token, pages.pieces[i], &a);
            mecab_ends(tagger, pages.utf8[i], &b);
            // Ends found by both. With ours at 2, 3 and 5 and MeCab's at 2 and 5, shared grows by
            // 2: all of MeCab's boundaries but only 66.7% of ours. The end of a line counts as a
            // boundary too.
            for (size_t e : b)
                shared += a.count(e);
            theirs += b.size();
            ours += a.size();
        }
        printf("boundaries: MeCab %zu, ours %zu, shared %zu (%.1f%% of MeCab's, %.1f%% of ours)\n", theirs, ours,
               shared, 100.0 * static_cast<double>(shared) / static_cast<double>(theirs),
               100.0 * static_cast<double>(shared) / static_cast<double>(ours));
        mecab_destroy(tagger);
    }
    // The token was obtained from the tokenizer and is given back through it, so it has to go
    // first.
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    rm_u_tokenizer_o(tokenizer, 0);
    // Our directory, its work directory and MeCab's output.
    qv_remove_tempdir(work.c_str());
    // The inner directories are removed before the one that holds them. This one exists only if
    // the MeCab compiler was found, but the call is made either way.
    qv_remove_tempdir((dir + "/mecab").c_str());
    qv_remove_tempdir(dir.c_str());
    free_d_string(dir_name);
    return 0;
}
