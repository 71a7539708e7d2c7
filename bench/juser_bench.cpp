// Adding user words to a Japanese tokenizer file of mecab-ipadic's surfaces (EUC-JP
// sources, mecab-ipadic): the time the user dictionary builder takes for lists of 100, 1,000
// and 10,000 new words (the union with the whole dictionary and its compilation dominate),
// each checked to be in the written file. The dictionary is built once in memory
// (equal analyses sharing one info string, as the dictionary builder makes them), compiled
// into the direct-access form the builder writes, and saved; each list is then added to
// that file.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cjk_bench_data.h"
#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_user_dic.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvcjk/tests/euc_charmap_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The ipadic dictionary with the proper-noun info string, its automaton in direct-access form.
j_mdic *ipadic_dictionary(const std::vector<cjk_bench::ipadic_word> &words)
{
    std::vector<j_mdic_test::entry> entries;
    entries.reserve(words.size() + 1);
    for (const cjk_bench::ipadic_word &w : words)
        if (w.surface.find(u'\t') == std::u16string::npos)
            entries.push_back({w.surface, cjk_bench::ucs2_of(w.info)});
    entries.push_back({u"\u30AF\u30F4\u30A7\u30EB", u"0;NP|ROOT"});   // クヴェル, so that the string exists
    j_mdic *d = j_mdic_test::make_j_mdic(entries, nullptr, nullptr, j_mdic_test::info_strings::shared);
    if (d == nullptr)
        return nullptr;
    mul_dir_4 *compiled = fso_to_mul_dir_4(d->dic, 0);
    fso *direct = compiled != nullptr ? mul_dir_4_to_fsobject(compiled) : nullptr;
    if (direct == nullptr || !replace_automaton_j_mdic(d, direct)) {
        if (direct != nullptr)
            rm_fsobject(direct);
        else
            rm_mul_dir_4(compiled, 0);
        rm_j_mdic(d);
        return nullptr;
    }
    return d;
}

// count new words in EUC-JP (glibc's encoder: the small map encodes kana as the geta mark),
// one a line: pairs of ipadic surfaces of two to four characters; the words into listed.
std::string user_list(const std::vector<cjk_bench::ipadic_word> &words, size_t count,
                      std::vector<std::u16string> &listed)
{
    listed.clear();
    std::vector<const std::u16string *> parts;
    for (const cjk_bench::ipadic_word &w : words)
        if (w.surface.size() >= 2 && w.surface.size() <= 4 && w.surface.find_first_of(u",\t") == std::u16string::npos)
            parts.push_back(&w.surface);
    std::string list;
    for (size_t i = 0; i < count && !parts.empty(); i++) {
        const std::u16string word = *parts[(i * 7919) % parts.size()] + *parts[(i * 104729 + 13) % parts.size()];
        bool ok = false;
        const std::string bytes = jp_test::iconv_convert(cjk_bench::utf8_of(word), "UTF-8", "EUC-JP", &ok);
        if (ok && !bytes.empty()) {
            list += bytes + "\n";
            listed.push_back(word);
        }
    }
    return list;
}

bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// The words of listed that the tokenizer file output holds, and of those the ones that
// got the proper-noun analysis (the others were dictionary words already); false when
// the file does not load or a listed word is missing.
bool check_output(const std::string &output, const std::vector<std::u16string> &listed, size_t *proper)
{
    u_tokenizer_o *t = load_u_tokenizer_o(output.c_str());
    const j_mdic *d = t != nullptr ? get_j_mdic_u_tokenizer_o(t) : nullptr;
    bool ok = d != nullptr;
    *proper = 0;
    if (ok) {
        const int32_t type = static_cast<int32_t>(proper_noun_code_j_mdic(d)) + 1;
        dic_walker walk(d->dic, d->walk);
        for (const std::u16string &w : listed) {
            const int32_t found =
                walk.word_type(reinterpret_cast<const uint16_t *>(w.data()), static_cast<uint32_t>(w.size()));
            ok = ok && found > 0;
            *proper += found == type ? 1 : 0;
        }
    }
    if (t != nullptr)
        t->slots.rm(t, t->owner);
    return ok;
}

long file_size(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    return size;
}

}  // namespace

int main()
{
    if (register_qvcjk_kinds() != 1)
        return 1;
    const auto started = clock_type::now();
    const std::vector<cjk_bench::ipadic_word> words = cjk_bench::read_ipadic_words();
    if (words.empty()) {
        fprintf(stderr, "juser_bench: mecab-ipadic's sources are missing in %s\n", cjk_bench::kIpadicDir);
        return 1;
    }
    // The map's Japanese lines end in a tab.
    std::string table;
    for (const char c : euc_test::jis0208_table_text())
        table += c == '\n' ? std::string("\t\n") : std::string(1, c);
    chmap *map = chinese_tkzo_support::small_chmap(table);
    d_string *dir_name = init_d_string(256);
    const char *dir = dir_name != nullptr ? qv_tempdir_in(nullptr, dir_name) : nullptr;
    if (map == nullptr || dir == nullptr || dir[0] == 0) {
        fprintf(stderr, "juser_bench: no EUC-JP character map (glibc's charmaps) or no temporary directory\n");
        return 1;
    }
    const std::string base = dir;
    const std::string map_path = base + "/map.chm", input = base + "/in.tok", output = base + "/out.tok";
    bool ok = save_chmap(map_path.c_str(), map) == 1;
    {
        qv_test::QuietProgress quiet;
        j_mdic *d = ok ? ipadic_dictionary(words) : nullptr;
        u_tokenizer_o *shell = d != nullptr ? spjmdic_to_u_tokenizer_o(d) : nullptr;
        ok = shell != nullptr && save_u_tokenizer_o(input.c_str(), shell) == 1;
        if (shell != nullptr)
            shell->slots.rm(shell, 0);
        rm_j_mdic(d);
    }
    if (!ok) {
        fprintf(stderr, "juser_bench: the ipadic tokenizer file could not be made\n");
        qv_remove_tempdir(dir);
        return 1;
    }
    printf("tokenizer file of %zu ipadic surfaces made in %.1f s: %.1f MB\n", words.size(), seconds_since(started),
           static_cast<double>(file_size(input)) / 1e6);
    std::vector<std::u16string> listed;
    for (size_t count : {100, 1000, 10000}) {
        const std::string list = user_list(words, count, listed);
        const std::string list_path = base + "/users" + std::to_string(count) + ".txt";
        ok = write_file(list_path, list);
        const auto start = clock_type::now();
        {
            qv_test::QuietProgress quiet;
            ok = ok && build_user_dictionary_japanese_utkzo(output.c_str(), list_path.c_str(), map_path.c_str(),
                                                            input.c_str(), base.c_str()) == 1;
        }
        const double took = seconds_since(start);
        if (!ok) {
            fprintf(stderr, "juser_bench: adding %zu words failed\n", count);
            break;
        }
        size_t proper = 0;
        if (!check_output(output, listed, &proper)) {
            fprintf(stderr, "juser_bench: a listed word is missing from the tokenizer file of %zu words\n", count);
            ok = false;
            break;
        }
        printf("user dictionary: %zu words added in %.2f s (%zu of them new proper nouns), tokenizer file %.1f MB\n",
               count, took, proper, static_cast<double>(file_size(output)) / 1e6);
    }
    qv_remove_tempdir(dir);
    free_d_string(dir_name);
    rm_chmap(map, 0);
    return ok ? 0 : 1;
}
