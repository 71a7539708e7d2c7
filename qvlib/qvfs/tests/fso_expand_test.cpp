// Expansion of recursive automata: insertion of networks from callbacks and from files,
// weights merged along the calls, networks naming themselves refused, and names of network
// files kept below their directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_expand.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "qvstd/file_cookies.h"

namespace fs = std::filesystem;

namespace {

// One transition: source, band-0 text, band-1 weight (when the automaton has a weight band), target.
struct Arc {
    uint32_t from;
    const char *text;
    uint32_t weight;
    uint32_t to;
};

struct Net {
    uint32_t states;
    std::vector<Arc> arcs;
    std::vector<uint32_t> finals;
};

alph_o *word_alphabet(uint32_t kind, const std::vector<const char *> &texts = {})
{
    hash_string *table = init_hash_string(64, 1);
    set_id_mapping_hash_string(table);   // letters give their texts back
    alph_o *a = hash_string_to_alph_o(table);
    a->type = kind;
    for (const char *t : texts)
        inAddString_alph_o(a, t);
    add_count_alph_o(a);   // the caller's own use, given back with rm_alph_o
    return a;
}

alph_o *held(alph_o *a)
{
    add_count_alph_o(a);
    return a;
}

// A new automaton over the alphabets (shared): one band of words, or words and weights.
fso *build(const std::vector<alph_o *> &alphabets, const Net &net)
{
    fso *f = init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
    for (uint32_t s = 0; s < net.states; s++)
        f->slots.addState(f);
    for (const Arc &arc : net.arcs) {
        const uint32_t L[2] = {inAddString_alph_o(alphabets[0], arc.text), arc.weight};
        f->slots.addTrans(f, arc.from, L, arc.to);
    }
    for (uint32_t s : net.finals)
        f->slots.setStateType(f, s, FSO_FINAL);
    return f;
}

// The accepted words of an acyclic automaton: band-0 texts joined by spaces (band 0's
// epsilon letter left out), then "/" and the sum of band 1 when there is a band 1.
std::multiset<std::string> language(fso *f)
{
    std::multiset<std::string> words;
    const uint32_t d = f->slots.spaceDim(f);
    const props *p = f->slots.props(f);
    const uint32_t epsilon = p->epsilon[0];
    alph_o *a = f->slots.getAlph(f, 0);
    d_string *scratch = init_d_string(16);
    std::function<void(uint32_t, std::string, uint32_t, int)> walk = [&](uint32_t s, std::string text, uint32_t w,
                                                                          int depth) {
        ASSERT_LT(depth, 64) << "cycle or runaway expansion";
        if (f->slots.stateType(f, s) != 0)
            words.insert(d > 1 ? text + "/" + std::to_string(w) : text);
        void *t = f->slots.getTransX(f);
        std::vector<std::pair<std::vector<uint32_t>, uint32_t>> out;
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t)) {
            std::vector<uint32_t> L(d);
            f->slots.labelsX(f, L.data(), x);
            out.push_back({L, f->slots.arrStateX(f, x)});
        }
        f->slots.freeTransX(f, t);
        for (const auto &[L, to] : out) {
            std::string next = text;
            if (L[0] != epsilon) {
                getDString_alph_o(a, scratch, L[0]);
                next += (next.empty() ? "" : " ") + std::string(get_buff_d_string(scratch));
            }
            walk(to, next, w + (d > 1 ? L[1] : 0), depth + 1);
        }
    };
    walk(0, "", 0, 0);
    free_d_string(scratch);
    return words;
}

// Networks built on demand over the expanded automaton's alphabets, by reference text.
struct Library {
    std::map<std::string, Net> nets;
    int loads = 0;
};

int recognise_angle(const char *text, void *) { return text[0] == '<' ? 1 : 0; }

fso *load_from_library(fso *dst, const char *text, fso *A, void *user)
{
    auto *lib = static_cast<Library *>(user);
    lib->loads++;
    auto it = lib->nets.find(text);
    if (it == lib->nets.end())
        return nullptr;
    std::vector<alph_o *> alphabets;
    for (uint32_t b = 0; b < A->slots.spaceDim(A); b++)
        alphabets.push_back(A->slots.getAlph(A, b));
    fso *G = build(alphabets, it->second);
    if (dst == nullptr)
        return G;
    dst->slots.clear(dst);
    for (uint32_t s = 0; s < G->nb_states; s++) {
        dst->slots.addState(dst);
        dst->slots.setStateType(dst, s, G->slots.stateType(G, s));
    }
    void *t = G->slots.getTransX(G);
    std::vector<uint32_t> L(G->slots.spaceDim(G));
    for (uint32_t s = 0; s < G->nb_states; s++)
        for (void *x = G->slots.firstTransX(G, t, s); x != nullptr; x = G->slots.nextTransX(G, t)) {
            G->slots.labelsX(G, L.data(), x);
            dst->slots.addTrans(dst, s, L.data(), G->slots.arrStateX(G, x));
        }
    G->slots.freeTransX(G, t);
    rm_fsobject(G);
    return dst;
}

struct Weighted : ::testing::Test {
    alph_o *words = word_alphabet(ALPH_DICTIONARY);
    alph_o *weights = held(new_alp_int_alph_o(ALP_INT_PLAIN));
    std::vector<alph_o *> bands{words, weights};
    Library lib;
    ~Weighted() override
    {
        rm_alph_o(words, 0);
        rm_alph_o(weights, 0);
    }
    std::multiset<std::string> expand(const Net &top, int one_level = 0)
    {
        fso *A = build(bands, top);
        fso *R = rtn_weight_fso(A, recognise_angle, load_from_library, one_level, &lib);
        rm_fsobject(A);
        if (R == nullptr)
            return {"(null)"};
        std::multiset<std::string> got = language(R);
        rm_fsobject(R);
        return got;
    }
};

TEST_F(Weighted, AutomatonWithoutReferencesKeepsItsStatesAndTransitions)
{
    fso *A = build(bands, {3, {{0, "a", 1, 1}, {1, "b", 2, 2}, {0, "c", 4, 2}}, {2}});
    fso *R = rtn_weight_fso(A, recognise_angle, load_from_library, 0, &lib);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->nb_states, 3u);
    EXPECT_EQ(R->nb_transitions, 3u);
    EXPECT_EQ(language(R), language(A));
    EXPECT_EQ(lib.loads, 0);
    rm_fsobject(R);
    rm_fsobject(A);
}

struct WeightCase {
    const char *name;
    Net network;                         // named <X>
    std::multiset<std::string> words;    // of 0 -<X>/3-> 1 (final)
    uint32_t states;                     // of the result
    bool epsilon_transitions;
};

const WeightCase kWeightCases[] = {
    // The call's weight 3 and the network's first weight 2 give 5; the final state without
    // transitions is the call's target, so one new state.
    {"weights add", {3, {{0, "b", 2, 1}, {1, "c", 0, 2}}, {2}}, {"b c/5"}, 3, false},
    // A final state with transitions leads to the target through a filler transition.
    {"final with transitions", {3, {{0, "a", 1, 1}, {1, "b", 1, 2}}, {1, 2}}, {"a/4", "a b/5"}, 3, true},
    // A final start state adds no empty path.
    {"final start", {2, {{0, "a", 0, 1}}, {0, 1}}, {"a/3"}, 2, false},
};

TEST_F(Weighted, NetworkIsWiredBetweenTheCallsSourceAndTarget)
{
    for (const WeightCase &c : kWeightCases) {
        SCOPED_TRACE(c.name);
        lib.nets["<X>"] = c.network;
        fso *A = build(bands, {2, {{0, "<X>", 3, 1}}, {1}});
        fso *R = rtn_weight_fso(A, recognise_angle, load_from_library, 0, &lib);
        ASSERT_NE(R, nullptr);
        EXPECT_EQ(language(R), c.words);
        EXPECT_EQ(R->nb_states, c.states);
        EXPECT_EQ(R->slots.props(R)->epsilon_transitions == PROP_YES, c.epsilon_transitions);
        EXPECT_EQ(R->slots.props(R)->deterministic, PROP_UNKNOWN);
        rm_fsobject(R);
        rm_fsobject(A);
    }
}

TEST_F(Weighted, NestedNetworksExpandEveryLevelOrOneOnly)
{
    lib.nets["<X>"] = {3, {{0, "x", 1, 1}, {1, "<Y>", 10, 2}}, {2}};
    lib.nets["<Y>"] = {2, {{0, "y", 100, 1}}, {1}};
    const Net top{2, {{0, "<X>", 0, 1}, {0, "<Y>", 0, 1}}, {1}};
    EXPECT_EQ(expand(top), (std::multiset<std::string>{"x y/111", "y/100"}));
    EXPECT_EQ(expand(top, 1), (std::multiset<std::string>{"x <Y>/11", "y/100"}));
}

// Without the check these expansions recurse until the stack runs out.
TEST_F(Weighted, NetworkThatNamesItselfIsAnError)
{
    qv_test::ErrorRecorder errors;
    lib.nets["<X>"] = {3, {{0, "a", 0, 1}, {1, "<X>", 0, 2}}, {2}};
    EXPECT_EQ(expand({2, {{0, "<X>", 0, 1}}, {1}}), (std::multiset<std::string>{"(null)"}));
    EXPECT_NE(errors.last().find("The network <X> refers to itself (<X> -> <X>)"), std::string::npos);

    lib.nets["<X>"] = {2, {{0, "<Y>", 0, 1}}, {1}};
    lib.nets["<Y>"] = {3, {{0, "b", 0, 1}, {1, "<Z>", 0, 2}}, {2}};
    lib.nets["<Z>"] = {2, {{0, "<X>", 0, 1}}, {1}};
    EXPECT_EQ(expand({2, {{0, "<X>", 0, 1}}, {1}}), (std::multiset<std::string>{"(null)"}));
    EXPECT_NE(errors.last().find("(<X> -> <Y> -> <Z> -> <X>)"), std::string::npos);

    // One level never recurses: the same networks expand once.
    EXPECT_EQ(expand({2, {{0, "<X>", 0, 1}}, {1}}, 1), (std::multiset<std::string>{"<Y>/0"}));
    // A network used twice side by side is no cycle.
    lib.nets["<W>"] = {2, {{0, "w", 1, 1}}, {1}};
    EXPECT_EQ(expand({3, {{0, "<W>", 0, 1}, {1, "<W>", 0, 2}}, {2}}), (std::multiset<std::string>{"w w/2"}));
}

TEST_F(Weighted, LoaderFailureGivesNoResult)
{
    EXPECT_EQ(expand({2, {{0, "<missing>", 0, 1}}, {1}}), (std::multiset<std::string>{"(null)"}));
}

TEST(OneLevel, NetworkFirstTransitionsTakeTheCallsOutputs)
{
    alph_o *words = word_alphabet(ALPH_DICTIONARY);
    alph_o *outs = word_alphabet(ALPH_DICTIONARY);
    std::vector<alph_o *> bands{words, outs};
    Library lib;
    lib.nets["<X>"] = {3, {{0, "a", 0, 1}, {1, "b", 0, 2}}, {2}};
    lib.nets["<M>"] = {3, {{0, "a", 0, 1}, {0, "b", 0, 2}}, {1, 2}};
    fso *A = init_fso_from_model(2, bands.data(), 1);
    for (int s = 0; s < 2; s++)
        A->slots.addState(A);
    const uint32_t call[2] = {inAddString_alph_o(words, "<X>"), inAddString_alph_o(outs, "NP")};
    const uint32_t multi[2] = {inAddString_alph_o(words, "<M>"), inAddString_alph_o(outs, "VP")};
    A->slots.addTrans(A, 0, call, 1);
    A->slots.addTrans(A, 0, multi, 1);
    A->slots.setStateType(A, 1, FSO_FINAL);
    fso *R = init_fso_from_fso_model(A, 1);
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(rtn_onelevel_fso_buff(R, A, recognise_angle, load_from_library, nullptr, &lib), R);
    EXPECT_EQ(errors.last(), "TODO: insertion of an automatonwith multiple terminal states.");
    ASSERT_EQ(R->nb_states, 3u);   // <M> dropped, <X>'s middle state added
    std::vector<std::vector<uint32_t>> arcs;
    void *t = R->slots.getTransX(R);
    for (uint32_t s = 0; s < R->nb_states; s++)
        for (void *x = R->slots.firstTransX(R, t, s); x != nullptr; x = R->slots.nextTransX(R, t)) {
            uint32_t L[2];
            R->slots.labelsX(R, L, x);
            arcs.push_back({s, L[0], L[1], R->slots.arrStateX(R, x)});
        }
    R->slots.freeTransX(R, t);
    const uint32_t filler = inString_alph_o(outs, "<E>", nullptr);
    ASSERT_NE(filler, QV_NONE);
    const uint32_t a = inString_alph_o(words, "a", nullptr), b = inString_alph_o(words, "b", nullptr);
    EXPECT_EQ(arcs, (std::vector<std::vector<uint32_t>>{{0, a, call[1], 2}, {2, b, filler, 1}}));
    EXPECT_EQ(R->slots.props(R)->epsilon[1], filler);
    // A scratch destination is filled by the loader and kept.
    fso *S = init_fso_from_fso_model(A, 1);
    ASSERT_EQ(rtn_onelevel_fso_buff(R, A, recognise_angle, load_from_library, S, &lib), R);
    EXPECT_EQ(R->nb_states, 3u);
    rm_fsobject(S);
    rm_fsobject(R);
    rm_fsobject(A);
    rm_alph_o(words, 0);
    rm_alph_o(outs, 0);
}

struct StringIsRecCase {
    const char *text;
    char open, close;
    int is_rec;
};
const StringIsRecCase kStringIsRec[] = {
    {"<NP>", '<', '>', 1}, {"NP", '<', '>', 0},  {"<NP", '<', '>', 0}, {"<N>P", '<', '>', 1},
    {"<NP", '<', 0, 1},    {"", '<', '>', 0},    {"<", '<', 0, 1},     {">NP<", '<', '>', 0},
};

TEST(StringIsRec, ReferencesBeginWithOpenAndHoldClose)
{
    for (const StringIsRecCase &c : kStringIsRec)
        EXPECT_EQ(string_is_rec(c.text, c.open, c.close), c.is_rec) << c.text;
}

// Network files in a fresh directory. Every automaton here uses one alphabet kind that is
// stored with the file and read back with the same letter numbers (texts added in the same
// order), so that a loaded network means what the expanded automaton means.
struct Files : ::testing::Test {
    fs::path dir;
    std::vector<const char *> texts{"<X>", "a", "b", "<../X>", "</tmp/X>", "<>", "<D>", "<F>", "<Y>", "k", "v",
                                    "[X(k=v)]", "<sub/../X>", "<W>", "<Xz", "<M>", "c"};
    Files()
    {
        char pattern[] = "/tmp/qv_expand_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Files() override { fs::remove_all(dir); }
    std::vector<alph_o *> bands() { return {word_alphabet(ALPH_HASH_STRING, texts)}; }
    fso *make(const Net &net)
    {
        std::vector<alph_o *> b = bands();
        fso *f = build(b, net);
        rm_alph_o(b[0], 0);
        return f;
    }
    void save(const fs::path &path, const Net &net)
    {
        fso *f = make(net);
        ASSERT_EQ(save_fso(path.c_str(), f), 1);
        rm_fsobject(f);
    }
    // The language of A = 0 -ref-> 1 (final) expanded from the files; "(null)" on failure.
    std::multiset<std::string> expand_ref(const char *ref, bool sed = false)
    {
        fso *A = make({2, {{0, ref, 0, 1}}, {1}});
        fso *R = sed ? rtn_files_fso_sed(A, '<', '>', '[', ']', dir.c_str(), "fso")
                     : rtn_files_fso(A, '<', '>', dir.c_str(), "fso");
        rm_fsobject(A);
        if (R == nullptr)
            return {"(null)"};
        std::multiset<std::string> got = language(R);
        rm_fsobject(R);
        return got;
    }
};

TEST_F(Files, NetworkFileBelowTheDirectoryIsInserted)
{
    save(dir / "X.fso", {3, {{0, "a", 0, 1}, {1, "b", 0, 2}}, {2}});
    EXPECT_EQ(expand_ref("<X>"), (std::multiset<std::string>{"a b"}));
    // A directory given with its separator names the same file.
    fso *A = make({2, {{0, "<X>", 0, 1}}, {1}});
    fso *R = rtn_files_fso(A, '<', '>', (dir.string() + "/").c_str(), "fso");
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(language(R), (std::multiset<std::string>{"a b"}));
    rm_fsobject(R);
    rm_fsobject(A);
}

struct RefusedCase {
    const char *ref;
    std::string message;
};

TEST_F(Files, UnsafeOrMissingNetworksAreRefusedWithAnError)
{
    save(dir / "X.fso", {2, {{0, "a", 0, 1}}, {1}});
    save(dir / "Y", {2, {{0, "a", 0, 1}}, {1}});   // no fallback to the bare name
    ASSERT_TRUE(fs::create_directory(dir / "D.fso"));
    ASSERT_EQ(mkfifo((dir / "F.fso").c_str(), 0600), 0);   // opening it must not wait for a writer
    {
        FILE *wrong = fopen((dir / "W.fso").c_str(), "wb");
        write_file_type(wrong, 106, 999);
        p_fclose(wrong);
    }
    const std::string d = dir.string();
    const RefusedCase cases[] = {
        {"<../X>", "The network name \"../X\" is refused: \"..\" component"},
        {"<sub/../X>", "The network name \"sub/../X\" is refused: \"..\" component"},
        {"</tmp/X>", "The network name \"/tmp/X\" is refused: absolute name"},
        {"<>", "The network name \"\" is refused: empty name"},
        {"<D>", (d + "/D.fso is not a regular file.\n")},
        {"<F>", (d + "/F.fso is not a regular file.\n")},
        {"<Y>", ("I can't open " + d + "/Y.fso.")},
        {"<W>", ("Unknown file type in " + d + "/W.fso.")},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.ref);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(expand_ref(c.ref), (std::multiset<std::string>{"(null)"}));
        EXPECT_NE(errors.last().find(c.message), std::string::npos) << errors.last();
    }
}

TEST_F(Files, SubstitutionFormReplacesTheKeyLetter)
{
    save(dir / "X.fso", {3, {{0, "a", 0, 1}, {1, "k", 0, 2}}, {2}});
    EXPECT_EQ(expand_ref("[X(k=v)]", true), (std::multiset<std::string>{"a v"}));
    EXPECT_EQ(expand_ref("<X>", true), (std::multiset<std::string>{"a k"}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(expand_ref("[Y(k=v)]", true), (std::multiset<std::string>{"(null)"}));
    EXPECT_NE(errors.last().find("] error 0.\nI can't open " + dir.string() + "/Y.fso.\n"), std::string::npos)
        << errors.last();
}

// One level from the working directory: <X> names X.fso there, and X alone is not tried.
TEST_F(Files, OneLevelFileExpansionReadsNameDotFso)
{
    save(dir / "X.fso", {3, {{0, "a", 0, 1}, {1, "b", 0, 2}}, {2}});
    save(dir / "Y", {2, {{0, "a", 0, 1}}, {1}});
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    fso *A = make({2, {{0, "<X>", 0, 1}}, {1}});
    fso *R = de_recursivize_fso(A, '<', '>');
    fso *B = make({2, {{0, "<Y>", 0, 1}}, {1}});
    qv_test::ErrorRecorder errors;
    fso *none = de_recursivize_fso(B, '<', '>');
    const std::string message = errors.last();
    fs::current_path(before);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(language(R), (std::multiset<std::string>{"a b"}));
    EXPECT_EQ(R->nb_states, 3u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(message, "cannot open the (recursive) file Y.fso");
    rm_fsobject(R);
    rm_fsobject(A);
    rm_fsobject(B);
}

// Names close at the first close byte seen after the open one, or with close NUL at the
// text's last byte; a network of several final states is dropped; other letters copied.
TEST_F(Files, OneLevelFileExpansionNamesAndDrops)
{
    save(dir / "X.fso", {2, {{0, "a", 0, 1}}, {1}});
    save(dir / "M.fso", {3, {{0, "a", 0, 1}, {0, "b", 0, 2}}, {1, 2}});
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    fso *A = make({3, {{0, "<Xz", 0, 1}, {0, "c", 0, 2}, {1, "<M>", 0, 2}}, {1, 2}});
    fso *R = de_recursivize_fso(A, '<', 0);
    fs::current_path(before);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->nb_states, 3u);
    EXPECT_EQ(language(R), (std::multiset<std::string>{"a", "c"}));
    rm_fsobject(R);
    rm_fsobject(A);
}

}   // namespace
