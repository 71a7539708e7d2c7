// The evaluation of a rule-based stemmer's operators: tokens, histogram, groups and counts.
#include "qvmrph/mdic/mdic_alg_eval.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_alg_stemmer.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/tsort.h"

namespace {

constexpr uint64_t SORT_CHUNK = 10000000;

// Strings freed on every path out.
struct owned_string {
    // Null when the allocation failed, so each user tests s before reading into it. Copying is
    // deleted because two holders would free the same string.
    d_string *s;
    explicit owned_string(uint64_t room) : s(init_d_string(room)) {}
    ~owned_string() { free_d_string(s); }
    owned_string(const owned_string &) = delete;
    owned_string &operator=(const owned_string &) = delete;
};

// A stdio file closed on scope exit. A failed open is raised here and leaves f null, so users only
// test f and return without raising again.
struct owned_file {
    FILE *f;
    owned_file(const std::string &path, const char *mode) : f(fopen(path.c_str(), mode))
    {
        if (f == nullptr)
            QV_RAISE(0, "%s: cannot open file\n", path.c_str());
    }
    ~owned_file()
    {
        if (f != nullptr)
            fclose(f);
    }
    // 1 when every write reached the file, which is then closed.
    int close()
    {
        // The error flag has to be read while the file is open, and the close is done whatever it
        // says, since it may itself fail on the last buffered bytes. Clearing f keeps the
        // destructor from closing twice.
        const int ok = ferror(f) == 0;
        const int closed = fclose(f) == 0;
        f = nullptr;
        return ok && closed;
    }
    owned_file(const owned_file &) = delete;
    owned_file &operator=(const owned_file &) = delete;
};

// The root of the word's first analysis, or the word itself when the dictionary does not
// know it: then only the same word shares its root.
std::string first_root(const char *word, const mdic *md, d_string *scratch)
{
    if (get_single_root_mdic(scratch, word, md) == 0)
        return word;
    // The result is a copy, so the same scratch string can serve the next word.
    return get_buff_d_string(scratch);
}

// 1 when an analysis of the list "root:tag.more,root:tag" has its tag in pos.
bool tag_in_set(const char *analyses, const hash_string *pos)
{
    for (const char *item = analyses; *item != '\0';) {
        // Bounding the item first keeps the search for ':' from reaching into the next one. In
        // "walk:N.s,walk:V" the tags tried are "N", then "V"; an item without ':' is passed over.
        const size_t item_length = strcspn(item, ",");
        const char *colon = static_cast<const char *>(memchr(item, ':', item_length));
        if (colon != nullptr) {
            const std::string tag(colon + 1, strcspn(colon + 1, ".,"));
            if (get_info_hash_string(tag.c_str(), pos) != QV_NONE)
                return true;
        }
        item += item_length;
        if (*item == ',')
            item++;
    }
    return false;
}

// Reads corpus_list as one file path per line and writes the tokens of those files one per line.
// The first file that cannot be opened ends the run with 0.
int write_tokens(const std::string &tok_path, const char *corpus_list, tokenizer_o *tk)
{
    owned_file list(corpus_list, "r");
    if (list.f == nullptr)
        return 0;
    owned_file out(tok_path, "w");
    if (out.f == nullptr)
        return 0;
    owned_string path(256), line(2000);
    // One token object serves the whole corpus. It goes back to the tokenizer on both ways out,
    // including when only a string could not be allocated.
    token *t = getToken_tokenizer_o(tk);
    if (path.s == nullptr || line.s == nullptr || t == nullptr) {
        if (t != nullptr)
            rmToken_tokenizer_o(tk, t, 0);
        return 0;
    }
    int ok = 1;
    while (ok && d_string_fgets(path.s, list.f) != 0) {
        if (last_c_d_string(path.s) == 0)
            continue;
        owned_file text(get_buff_d_string(path.s), "r");
        if (text.f == nullptr) {
            ok = 0;
            break;
        }
        while (d_string_fgets(line.s, text.f) != 0) {
            const char *l = get_buff_d_string(line.s);
            for (token *k = first_token_tokenizer_o(tk, t, l); k != nullptr; k = next_token_tokenizer_o(tk, t, l))
                fprintf(out.f, "%s\n", f_token_word(k));
        }
    }
    rmToken_tokenizer_o(tk, t, 0);
    // The file is closed here and not left to the destructor, so that a failed write is reported
    // and the sort that follows reads complete contents.
    if (!out.close()) {
        QV_RAISE(0, "%s: cannot write file\n", tok_path.c_str());
        return 0;
    }
    return ok;
}

int sort_file(const std::string &from, const std::string &to)
{
    // t_sort gives 0 on success, which is turned into the 1 used by the other steps. Sorting
    // brings equal lines together, as build_histo needs for tokens and group_stems for stems.
    if (t_sort(from.c_str(), to.c_str(), 0, 0, 0, SORT_CHUNK) == 0)
        return 1;
    QV_RAISE(0, "%s: cannot sort into %s\n", from.c_str(), to.c_str());
    return 0;
}

// Operator op's stems of every histogram word, "stem,word:count" a line.
int write_stems(const std::string &histo_path, const std::string &stems_path, const mdic_alg *alg, int32_t op)
{
    owned_file histo(histo_path, "r");
    if (histo.f == nullptr)
        return 0;
    owned_file out(stems_path, "w");
    if (out.f == nullptr)
        return 0;
    owned_string line(256), stem(100);
    if (line.s == nullptr || stem.s == nullptr)
        return 0;
    while (d_string_fgets(line.s, histo.f) != 0) {
        const char *l = get_buff_d_string(line.s);
        const char *blank = strchr(l, ' ');
        if (blank == nullptr)
            continue;
        // The histogram line "3 running" splits at its first blank into the count "3" and the word
        // "running"; with the stem "run" the line written is "run,running:3".
        const std::string count(l, static_cast<size_t>(blank - l));
        const char *word = blank + 1;
        stem_op_mdic_alg(stem.s, word, op, alg);
        fprintf(out.f, "%s,%s:%s\n", get_buff_d_string(stem.s), word, count.c_str());
    }
    if (!out.close()) {
        QV_RAISE(0, "%s: cannot write file\n", stems_path.c_str());
        return 0;
    }
    return 1;
}

int group_stems(const std::string &sorted_path, const std::string &groups_path)
{
    owned_file in(sorted_path, "r");
    if (in.f == nullptr)
        return 0;
    owned_file out(groups_path, "w");
    if (out.f == nullptr)
        return 0;
    // The input must be sorted by stem. count_groups then takes each output line as one group: the
    // stem, a ',' and the "word:count" items.
    fact_dic(out.f, in.f, 0);
    if (!out.close()) {
        QV_RAISE(0, "%s: cannot write file\n", groups_path.c_str());
        return 0;
    }
    return 1;
}

int count_groups(const std::string &groups_path, const mdic *md, mdic_alg_conflations *total)
{
    owned_file in(groups_path, "r");
    if (in.f == nullptr)
        return 0;
    owned_string line(256);
    if (line.s == nullptr)
        return 0;
    *total = {0, 0};
    // Each line is judged by itself, so words that the operator put in different groups add
    // nothing to either total, even when they share a root.
    while (d_string_fgets(line.s, in.f) != 0) {
        const mdic_alg_conflations c = count_conflations_mdic_alg(get_buff_d_string(line.s), md);
        total->correct += c.correct;
        total->incorrect += c.incorrect;
    }
    return 1;
}

// The words of the configuration's POS file, each with info 1; null (raised) when it cannot be read.
hash_string *load_pos_set(const char *path)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return nullptr;
    }
    // The info 1 has no meaning of its own: tag_in_set only asks whether the tag is present. The
    // set belongs to the caller.
    hash_string *pos = init_hash_string(MDIC_ALG_POS_BUCKETS, 1);
    owned_string line(64);
    if (pos != nullptr && line.s != nullptr)
        while (d_string_fgets(line.s, file) != 0)
            if (last_c_d_string(line.s) != 0)
                add_elt_hash_string(pos, get_buff_d_string(line.s), 1);
    fclose(file);
    return pos;
}

}  // namespace

// Judges one group by comparing dictionary roots. For "run,run:5,running:3,rune:1" with the roots
// run, run and rune, there are 3 * 2 = 6 ordered pairs, of which 2 * 1 = 2 are correct and 4
// incorrect. The counts after ':' are dropped, so frequent words weigh no more than rare ones.
mdic_alg_conflations count_conflations_mdic_alg(const char *group_line, const mdic *md)
{
    mdic_alg_conflations c{0, 0};
    const char *comma = strchr(group_line, ',');
    if (comma == nullptr)
        return c;
    owned_string scratch(100);
    if (scratch.s == nullptr)
        return c;
    // Pairs sharing a root: for k items of which r share a root, r (r - 1) ordered pairs.
    std::map<std::string, uint64_t> roots;
    uint64_t items = 0;
    for (const char *item = comma + 1; *item != '\0';) {
        const size_t length = strcspn(item, ",");
        std::string word(item, length);
        // The last ':' is the one before the count, so a word that itself contains ':' stays
        // whole.
        const size_t colon = word.rfind(':');
        if (colon != std::string::npos)
            word.resize(colon);
        roots[first_root(word.c_str(), md, scratch.s)]++;
        items++;
        item += length;
        if (*item == ',')
            item++;
    }
    for (const auto &[root, n] : roots)
        c.correct += n * (n - 1);
    // Cannot go below zero, since the roots divide the same items among them. With no item or a
    // single one, both figures are 0.
    c.incorrect = items * (items - 1) - c.correct;
    return c;
}

// Counts runs of equal lines, so sorted_path must be sorted: a word met in two separate places
// would get two histogram lines.
int build_histo(const char *histo_path, const char *sorted_path, const mdic *md, const hash_string *pos)
{
    owned_file in(sorted_path, "r");
    if (in.f == nullptr)
        return 0;
    owned_file out(histo_path, "w");
    if (out.f == nullptr)
        return 0;
    owned_string line(256), analyses(100);
    if (line.s == nullptr || analyses.s == nullptr)
        return 0;
    std::string run;
    uint64_t run_length = 0;
    // Writes the finished run only if the dictionary knows the word and one of its analyses has a
    // tag in pos. The lookup comes first because it fills the list that tag_in_set reads. A length
    // of 0 means that no run has begun.
    auto end_run = [&] {
        if (run_length != 0 && lookup_word_mdic(analyses.s, run.c_str(), md) != 0 &&
            tag_in_set(get_buff_d_string(analyses.s), pos))
            fprintf(out.f, "%llu %s\n", static_cast<unsigned long long>(run_length), run.c_str());
    };
    while (d_string_fgets(line.s, in.f) != 0) {
        if (last_c_d_string(line.s) == 0)
            continue;
        const char *l = get_buff_d_string(line.s);
        if (run_length != 0 && run == l) {
            run_length++;
            continue;
        }
        end_run();
        // The word is copied because the next read overwrites the buffer that l points into.
        run = l;
        run_length = 1;
    }
    // No different line follows the last run to end it, so it is written here; without this call
    // the last word would be lost.
    end_run();
    if (!out.close()) {
        QV_RAISE(0, "%s: cannot write file\n", histo_path);
        return 0;
    }
    return 1;
}

// Builds the histogram once, since it does not depend on the operators, then stems, sorts, groups
// and counts it for each operator. Returns 0, or -1 at the first step that fails; results already
// printed for earlier operators stand.
int compute_stats_mdic_alg(const mdic_alg *alg, const mdic *md, tokenizer_o *tk, const hash_string *pos,
                           const char *corpus_list)
{
    const char *missing = alg == nullptr ? "stemmer" : md == nullptr ? "dictionary"
                        : tk == nullptr  ? "tokenizer" : pos == nullptr ? "part-of-speech set"
                        : corpus_list == nullptr ? "corpus list" : nullptr;
    if (missing != nullptr) {
        QV_RAISE(0, "The evaluation has no %s\n", missing);
        return -1;
    }
    const std::string base = corpus_list;
    const std::string histo = base + ".histo";
    // The order is fixed, as each step reads the file the one before it wrote, and || stops at the
    // first failure. The work files are named after the corpus list and are left in place.
    if (!write_tokens(base + ".tok", corpus_list, tk) || !sort_file(base + ".tok", base + ".sorted") ||
        !build_histo(histo.c_str(), (base + ".sorted").c_str(), md, pos))
        return -1;
    for (int32_t op = 0; op < alg->n_ops; op++) {
        mdic_alg_conflations total{0, 0};
        // Each operator reuses the same temporary names, so after the loop they hold the data of
        // the last one.
        if (!write_stems(histo, base + ".tmp2", alg, op) || !sort_file(base + ".tmp2", base + ".tmp5") ||
            !group_stems(base + ".tmp5", base + ".tmp6") || !count_groups(base + ".tmp6", md, &total))
            return -1;
        qv_diag(QV_DIAG_OUTPUT, "RESULTS FOR OPERATOR %d <%s>\n", op, get_at_d_strings(nullptr, alg->op_lines, static_cast<uint32_t>(op)));
        qv_diag(QV_DIAG_OUTPUT, "%llu correct conflations\n", static_cast<unsigned long long>(total.correct));
        qv_diag(QV_DIAG_OUTPUT, "%llu incorrect conflations\n", static_cast<unsigned long long>(total.incorrect));
    }
    return 0;
}

int compute_stats_conf_mdic_alg(const char *config_path, const char *corpus_list)
{
    FILE *config = fopen(config_path, "r");
    if (config == nullptr) {
        QV_RAISE(0, "%s: cannot open configuration file\n", config_path);
        return -1;
    }
    // The position of a key here is its index in paths and given, which the loading below relies
    // on. "MDIC:" does not match a "MDIC_ALG:" line, because the ':' is compared too.
    static const char *const keys[] = {"MDIC_ALG:", "MDIC:", "TKZO:", "POS:"};
    std::vector<std::string> paths(4);
    std::vector<bool> given(4, false);
    owned_string line(256);
    if (line.s != nullptr)
        while (d_string_fgets(line.s, config) != 0)
            for (size_t k = 0; k < 4; k++)
                if (strncmp(get_buff_d_string(line.s), keys[k], strlen(keys[k])) == 0) {
                    // The value is the rest of the line as it stands, leading blanks included. If
                    // a key is repeated, the last line wins.
                    paths[k] = get_buff_d_string(line.s) + strlen(keys[k]);
                    given[k] = true;
                }
    // Closed before the tests below, so their early returns have nothing to release.
    fclose(config);
    if (line.s == nullptr)
        return -1;
    // A missing key or an unreadable file would otherwise run the evaluation on nothing.
    for (size_t k = 0; k < 4; k++)
        if (!given[k]) {
            QV_RAISE(0, "%s: no %s line\n", config_path, keys[k]);
            return -1;
        }
    mdic_alg *alg = load_config_mdic_alg(paths[0].c_str());
    if (alg == nullptr)
        QV_RAISE(0, "%s: cannot open operator file\n", paths[0].c_str());
    // Each load is tried only if the one before it succeeded, so the first failure leaves the
    // later pointers null and result at -1, and control still passes through the releases below.
    mdic *md = alg != nullptr ? load_mdic(paths[1].c_str()) : nullptr;
    tokenizer_o *tk = md != nullptr ? load_tokenizer_o(paths[2].c_str()) : nullptr;
    hash_string *pos = tk != nullptr ? load_pos_set(paths[3].c_str()) : nullptr;
    const int result = pos != nullptr ? compute_stats_mdic_alg(alg, md, tk, pos, corpus_list) : -1;
    free_hash_string(pos);
    if (tk != nullptr)
        rm_tokenizer_o(tk, 0);
    rm_mdic(md, 0);
    rm_mdic_alg(alg, 0);
    return result;
}
