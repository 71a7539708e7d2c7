// Readers of the expansion of recursive automata: a network file of any content named by
// a call, expanded on every level and on one level; and the reference texts of the
// substitution form, read against a valid network file. Files lie in a fresh directory
// that is removed afterwards. Also the outside texts of the word queries: wildcard
// patterns and prefixes against a small dictionary, and 16-bit word lists.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_expand.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/hash_alph.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the scope.
struct scratch_dir {
    fs::path path;
    scratch_dir()
    {
        // mkdtemp fills in the X's in place, so the pattern must be a writable array. On failure
        // path stays empty, which the targets test before they go on.
        char pattern[] = "/tmp/qv_fuzz_expand_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~scratch_dir()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor, which would end the process.
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    bool put(const char *name, const uint8_t *data, size_t size) const
    {
        FILE *file = fopen((path / name).c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool ok = size == 0 || fwrite(data, 1, size, file) == size;
        // The file is closed even after a short write, and the close itself must succeed, since
        // buffered bytes may reach the disk only then.
        return fclose(file) == 0 && ok;
    }
};

// Words and weights: the alphabets of the automata expanded here.
struct bands {
    alph_o *words = nullptr, *weights = nullptr;
    // The added counts are this struct's own references, so removing an automaton built on the
    // alphabets leaves them alive for the next one. A bands object must therefore outlive its
    // automata, as it does in each function here.
    bands()
    {
        hash_string *table = init_hash_string(16, 1);
        set_id_mapping_hash_string(table);
        words = hash_string_to_alph_o(table);
        weights = new_alp_int_alph_o(ALP_INT_PLAIN);
        add_count_alph_o(words);
        add_count_alph_o(weights);
    }
    ~bands()
    {
        rm_alph_o(words, 0);
        rm_alph_o(weights, 0);
    }
};

// 0 -text/w-> 1 -text2/1-> 2 (final).
fso *calling(bands &b, const char *text, const char *text2)
{
    alph_o *both[2] = {b.words, b.weights};
    fso *f = init_fso_from_model(2, both, 1);
    if (f == nullptr)
        return nullptr;
    // The states take the numbers 0, 1 and 2 in the order they are added, and the transitions
    // below rely on that.
    for (int s = 0; s < 3; s++)
        f->slots.addState(f);
    // One label per band: the number of the whole text in the words alphabet, then the weight. A
    // call such as "<N>" is thus a single letter until it is expanded.
    const uint32_t first[2] = {inAddString_alph_o(b.words, text), 3};
    const uint32_t second[2] = {inAddString_alph_o(b.words, text2), 1};
    f->slots.addTrans(f, 0, first, 1);
    f->slots.addTrans(f, 1, second, 2);
    f->slots.setStateType(f, 2, FSO_FINAL);
    return f;
}

// Reads each transition's labels and target and drops them, so that a damaged result shows up
// here. Null is accepted, so callers can pass a result unchecked; f stays theirs to remove.
void walk(fso *f)
{
    if (f == nullptr)
        return;
    // An expansion can be far larger than its input, so the walk stops after 100000 transitions in
    // all, not per state.
    uint64_t steps = 0;
    std::vector<uint32_t> L(f->slots.spaceDim(f));
    if (void *t = f->slots.getTransX(f)) {
        for (uint32_t s = 0; s < f->nb_states && steps < 100000; s++)
            for (void *x = f->slots.firstTransX(f, t, s); x != nullptr && steps < 100000; x = f->slots.nextTransX(f, t)) {
                f->slots.labelsX(f, L.data(), x);
                (void)f->slots.arrStateX(f, x);
                steps++;
            }
        f->slots.freeTransX(f, t);
    }
}

// A network over the words: a, then k, and a call of N (itself, for the level walk).
std::string network_file(bool self_call)
{
    // Declared before the automaton and destroyed after it, so the alphabets are still there when
    // the file is written and f is removed.
    bands b;
    fso *f = calling(b, "a", self_call ? "<N>" : "k");
    std::string bytes = bytes_written([&](FILE *file) { return save_fso_std(file, f) == 1; });
    rm_fsobject(f);
    return bytes;
}

}   // namespace

QV_FUZZ_TARGET(fso_expand_file)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    scratch_dir dir;
    // The name follows from the call: "<N>" without its delimiters, plus the extension "fso"
    // handed to the expansion, leads to N.fso in this directory.
    if (dir.path.empty() || !dir.put("N.fso", s.data, s.size))
        return 0;
    bands b;
    // N is called twice in a row, so the same file is expanded at two places of one automaton.
    fso *A = calling(b, "<N>", "<N>");
    if (A == nullptr)
        return 0;
    if (s.which == 0) {
        fso *R = rtn_files_fso(A, '<', '>', dir.path.c_str(), "fso");
        walk(R);
        rm_fsobject(R);
    } else {
        // The two zeros stand where the substitution form has its own delimiters, '[' and ']'. The
        // context borrows the directory's string and A, so both must stay alive until the
        // expansion is done.
        rtn_files_context context{'<', '>', 0, 0, dir.path.c_str(), "fso", A};
        // R receives the result, and S is a second automaton of A's shape handed to the expansion
        // along with it.
        fso *R = init_fso_from_fso_model(A, 1);
        fso *S = init_fso_from_fso_model(A, 1);
        if (R != nullptr && S != nullptr && rtn_onelevel_fso_buff(R, A, is_rec_files, get_fso_files, S, &context))
            walk(R);
        rm_fsobject(S);
        rm_fsobject(R);
    }
    rm_fsobject(A);
    return 0;
}

QV_FUZZ_SEEDS(fso_expand_file)
{
    // Four seeds: the plain and the self-calling network, each for full and for one-level
    // expansion.
    for (bool self_call : {false, true})
        for (unsigned which : {0u, 1u})
            sink.add(selected(which, network_file(self_call)));
}

QV_FUZZ_TARGET(fso_expand_reference)
{
    const std::string text = qv_fuzz::text_of(data, size);
    scratch_dir dir;
    const std::string network = network_file(false);
    if (dir.path.empty() ||
        !dir.put("N.fso", reinterpret_cast<const uint8_t *>(network.data()), network.size()))
        return 0;
    bands b;
    fso *A = calling(b, text.c_str(), "k");
    if (A == nullptr)
        return 0;
    rtn_files_context context{'<', '>', '[', ']', dir.path.c_str(), "fso", A};
    // The reference is first loaded directly, and only if the predicate takes the text for one.
    // The full expansion below runs for every text, so those that are no reference pass through it
    // too.
    if (is_rec_files_sed(text.c_str(), &context)) {
        fso *G = get_fso_files_sed(nullptr, text.c_str(), A, &context);
        walk(G);
        rm_fsobject(G);
    }
    fso *R = rtn_files_fso_sed(A, '<', '>', '[', ']', dir.path.c_str(), "fso");
    walk(R);
    rm_fsobject(R);
    rm_fsobject(A);
    return 0;
}

QV_FUZZ_SEEDS(fso_expand_reference)
{
    // The network file reads a, then k, so k=v and a=b name letters that it really has. The last
    // two seeds leave out the '=' and the whole substitution.
    for (const char *text : {"<N>", "[N(k=v)]", "[N:k=v]", "[N(k=v)(a=b)]", "[N(k)]", "[N]"})
        sink.add(text);
}

QV_FUZZ_TARGET(word_query)
{
    const std::string text = qv_fuzz::text_of(data, size);
    at_l13 *a = init_at_l13(16);
    add_state_atl13(a);
    for (const char *word : {"ab", "abc", "b", "a*b", "??", "\xc3\xa9t\xc3\xa9"})
        add_path_tree_atl13(a, 0, word, 5);
    fso *D = at_l13_to_fsobject(a);
    d_string *out = init_d_string(16);
    dl_tab *info = init_dl_tab(4);
    if (D != nullptr && out != nullptr && info != nullptr) {
        (void)star_word_fsobject(out, text.c_str(), D);
        (void)word_prefix_fsobject(out, info, text.c_str(), D);
    }
    free_dl_tab(info);
    free_d_string(out);
    rm_fsobject(D);
    return 0;
}

QV_FUZZ_SEEDS(word_query)
{
    // "ab*" fits ab and abc; the others cover the empty text, runs of wildcards and a pattern that
    // begins with a two-byte character.
    for (const char *text : {"ab*", "*", "", "?*b", "*?*?*", "a", "\xc3\xa9*"})
        sink.add(text);
}

QV_FUZZ_TARGET(at_l44_wordlist)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    qv_fuzz::MemFile in(s.data, s.size);
    // The selector is passed on as the last argument; the seeds give plain words for 0 and
    // "word,number" lines for 1.
    fso *f = dicnum_unicode_fso(in.get(), ',', 3, s.which);
    walk(f);
    rm_fsobject(f);
    return 0;
}

QV_FUZZ_SEEDS(at_l44_wordlist)
{
    // The list's writer: 16-bit units, high byte first, one line each.
    auto list = [](std::initializer_list<const char *> lines) {
        std::string bytes;
        for (const char *line : lines)
            for (const char *c = line;; c++) {
                // The terminating NUL is written as a line feed before the loop ends, so "do"
                // becomes the six bytes 00 64 00 6f 00 0a.
                const char unit = *c != 0 ? *c : '\n';
                bytes += '\0';
                bytes += unit;
                if (*c == 0)
                    break;
            }
        return bytes;
    };
    sink.add(selected(0, list({"dog", "cat", "do", "dot", "cattle"})));
    // One line lacks the separator on purpose, so the reader meets a word without a number among
    // good ones.
    sink.add(selected(1, list({"dog,4", "cat,0", "no separator", "dot,12", "do,7"})));
    // The two leading bytes are the byte order mark of text stored high byte first.
    sink.add(selected(0, "\xfe\xff" + list({"one", "two"})));
}
