// The compiled transducers on the large American word list: lookups per second of each
// form next to absl::flat_hash_map<std::string, uint32_t> and OpenFst's ConstFst holding
// the same words, measured in the same run; the ratios are printed at the end.
//   TR_D143   a word's number (the word-numbering transducer of the minimal dictionary)
//   TR_LT113  a word's output through a byte transducer of the same graph (letters upper-cased)
//   TR_LT114  the same, walking the slots of each state
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "openfst_transducer_peer.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_lt113.h"
#include "qvfs/repr/tr_lt114.h"
#include "qvstd/qv_defs.h"

namespace {

// The words in byte order (a word's number is its rank), and as many probes of each kind,
// shuffled so that lookups do not follow the sorted order.
struct Dictionary {
    std::vector<std::string> words;
    std::vector<std::string> hits;
    std::vector<std::string> misses;
    fso *minimal = nullptr;            // the minimal AT_L13
    tr_l143 *numbering = nullptr;      // its word-numbering transducer
    tr_l143 *upper = nullptr;          // the same graph, each letter written upper-cased
    tr_d143 *direct = nullptr;
    tr_lt113 *bytes = nullptr;
    tr_lt114 *slots = nullptr;

    // When the word list is missing the constructor returns early, leaving the lists empty and
    // every pointer null.
    Dictionary()
    {
        std::ifstream in("/usr/share/dict/american-english-huge");
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                words.push_back(line);
        if (words.empty())
            return;
        // unique drops only neighbouring duplicates, so the sort must come first. Both are needed
        // for a word's index here to equal its number in the transducer, the number the hash map
        // stores too.
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        std::mt19937 random(1);
        hits = words;
        std::shuffle(hits.begin(), hits.end(), random);
        // A non-word is a word with a random letter and a "q" added, such as "cat" turned into
        // "catkq". The transducers must follow the whole word before they can fail, so a miss is
        // not a cheap exit at the first letter.
        for (const std::string &w : hits)
            misses.push_back(w + static_cast<char>('a' + random() % 26) + "q");

        at_l13 *tree = init_at_l13(1000000);
        // The root has to exist as state 0 before any path is added from it.
        add_state_atl13(tree);
        for (const std::string &w : words)
            add_path_tree_atl13(tree, 0, w.c_str(), 5);
        fso *f = at_l13_to_fsobject(tree);
        gmnm_fso(f, 0, nullptr, nullptr, nullptr);
        // The pruned automaton is a separate result, so the one it came from can be released. The
        // pointer a below looks into minimal, which is therefore kept.
        minimal = prune_fso(f, PRUNE_INTO_RESULT);
        rm_fsobject(f);
        at_l13 *a = static_cast<at_l13 *>(minimal->surface);
        // A finite list of words gives an automaton without cycles, so the property is simply
        // stated, before the numbering is built from it.
        a->props->acyclic = PROP_YES;
        numbering = init_tr_l143(a->nb_states + 1);
        order_atl13_trl143(numbering, a);
        direct = tr_l143_to_tr_d143(numbering, nullptr, 0);

        upper = init_tr_l143(a->nb_states + 1);
        // All states are added before any transition, since a transition may lead to a state with
        // a higher number. The numbers stay those of the automaton, so types and targets carry
        // over unchanged.
        for (uint32_t s = 0; s < a->nb_states; s++)
            add_state_tr_l143(upper);
        for (uint32_t s = 0; s < a->nb_states; s++) {
            set_type_tr_l143(upper, s, get_type_at_l13(a, s));
            // The cells are visited in the automaton's own order, which the ordered adder relies
            // on. An 'a' is read as 97 and written as 65; a character with no upper case, such as
            // an apostrophe, is written as itself.
            for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
                add_tr_trl143_ordered(upper, s, cel_g_13(c), static_cast<uint32_t>(toupper(static_cast<int>(cel_g_13(c)))),
                                      cel_d_13(c));
        }
        // Only outputs were added to a graph that was already pruned, so both properties still
        // hold and are stated before the two conversions.
        upper->props->pruned = PROP_YES;
        upper->props->accessible = PROP_YES;
        bytes = tr_l143_2_tr_lt113(upper);
        slots = tr_l143_to_tr_lt114(upper);
    }
};

const Dictionary &dictionary()
{
    static const Dictionary d;
    return d;
}

const std::vector<std::string> &probes(const benchmark::State &state)
{
    return state.range(0) != 0 ? dictionary().hits : dictionary().misses;
}

template <typename Lookup> void run_lookups(benchmark::State &state, Lookup lookup)
{
    // The qualified name picks the shared version, which this one calls with the probes chosen by
    // the benchmark's argument.
    qv_bench::run_lookups(state, probes(state), lookup);
}

// Argument of the lookups: 1 for words, 0 for non-words.
void BM_TrD143Number(benchmark::State &state)
{
    const tr_d143 *d = dictionary().direct;
    run_lookups(state, [d](const std::string &w) { return app_trans_tr_d143(nullptr, w.c_str(), d); });
    if (d != nullptr)
        state.counters["slots"] = d->len;
}
BENCHMARK(BM_TrD143Number)->Arg(1)->Arg(0);

void BM_TrLt113Output(benchmark::State &state)
{
    const tr_lt113 *t = dictionary().bytes;
    // The applier is allocated once and reused by every lookup, so its allocation is not part of
    // the measured time.
    apply_tr_lt113 *applier = alloc_apply_tr_lt113(4, TR_LT113_MAX_WIDTH);
    run_lookups(state, [t, applier](const std::string &w) {
        char **outputs = nullptr;
        return apply_tr_lt113_buff(&outputs, w.c_str(), t, applier, 1, 0);
    });
    free_apply_tr_lt113(&applier);
}
BENCHMARK(BM_TrLt113Output)->Arg(1)->Arg(0);

// The output of a word through the slots (deterministic on input letters), or none.
uint32_t slot_walk(const tr_lt114 *t, const std::string &w, char *out)
{
    // Walking starts in state 0. The slots of a state begin at first[s], and each holds its input
    // letter at 2j and its output at 2j + 1.
    uint32_t s = 0;
    size_t n = 0;
    for (unsigned char x : w) {
        uint32_t j = t->first[s];
        // An input of 0 marks the end of a state's slots. If they start at 10 with 'a', 'c' and 0,
        // reading 'c' stops at slot 11, writes its output and moves to targets[11], while reading
        // 'd' stops at 12 and gives none.
        while (t->labels[2 * j] != 0 && t->labels[2 * j] != x)
            j++;
        if (t->labels[2 * j] == 0)
            return QV_NONE;
        out[n++] = static_cast<char>(t->labels[2 * j + 1]);
        s = static_cast<uint32_t>(t->targets[j]);
    }
    out[n] = 0;
    // Running out of letters is not enough: the state reached must have a non-zero type, or the
    // word is only the beginning of others. The length is returned, and out is filled and ended
    // even when the answer is none.
    return t->types[s] != 0 ? static_cast<uint32_t>(n) : QV_NONE;
}

void BM_TrLt114Output(benchmark::State &state)
{
    const tr_lt114 *t = dictionary().slots;
    // slot_walk does not check the room it writes to, so this buffer must hold the longest probe
    // and its final zero. It is shared by all lookups.
    std::string out(1024, '\0');
    run_lookups(state, [t, &out](const std::string &w) { return slot_walk(t, w, out.data()); });
}
BENCHMARK(BM_TrLt114Output)->Arg(1)->Arg(0);

void BM_FlatHashMapNumber(benchmark::State &state)
{
    const std::vector<std::string> &words = dictionary().words;
    // The map is filled before the timed lookups and gives QV_NONE for a missing word, the value
    // slot_walk gives too.
    absl::flat_hash_map<std::string, uint32_t> map;
    for (size_t i = 0; i < words.size(); i++)
        map.emplace(words[i], static_cast<uint32_t>(i));
    run_lookups(state, [&map](const std::string &w) {
        auto found = map.find(w);
        return found != map.end() ? found->second : QV_NONE;
    });
}
BENCHMARK(BM_FlatHashMapNumber)->Arg(1)->Arg(0);

void BM_OpenFstNumber(benchmark::State &state)
{
    const tr_l143 *t = dictionary().numbering;
    // The null test is needed here because the states are read below, before run_lookups is
    // reached.
    if (t == nullptr) {
        state.SkipWithError("the large American word list (package wamerican-huge) is missing");
        return;
    }
    std::vector<qv_bench::numbering_arc> arcs;
    std::vector<uint32_t> finals;
    // The peer gets the numbering transducer's own graph, with the same states, letters, outputs
    // and targets, so the comparison is between two storage forms and not two automata.
    for (uint32_t s = 0; s < t->nb_states; s++) {
        if (get_type_tr_l143(t, s) != 0)
            finals.push_back(s);
        for (const tr_l143_cell *c = first_cell_tr_l143(t, s); c != nullptr; c = c->next)
            arcs.push_back({s, cel_g1_l143(c), c->output, cel_d_l143(c)});
    }
    qv_bench::openfst_numbering *peer = qv_bench::make_openfst_numbering(t->nb_states, arcs, finals);
    run_lookups(state, [peer](const std::string &w) { return qv_bench::lookup_openfst_numbering(peer, w.c_str()); });
    qv_bench::free_openfst_numbering(peer);
}
BENCHMARK(BM_OpenFstNumber)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char **argv)
{
    // Each row gives a title, the benchmark of the compiled form and that of the other structure.
    // The names must match the registered function and its argument after the slash. With 100 ns
    // for ours and 250 ns for the other, the ratio is 2.5.
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other structure / time of the compiled transducer (above 1: ours is faster):",
        {{"TR_D143 numbers of words, absl::flat_hash_map", "BM_TrD143Number/1", "BM_FlatHashMapNumber/1"},
         {"TR_D143 numbers of words, OpenFst ConstFst", "BM_TrD143Number/1", "BM_OpenFstNumber/1"},
         {"TR_D143 non-words, absl::flat_hash_map", "BM_TrD143Number/0", "BM_FlatHashMapNumber/0"},
         {"TR_D143 non-words, OpenFst ConstFst", "BM_TrD143Number/0", "BM_OpenFstNumber/0"},
         {"TR_LT113 outputs of words, absl::flat_hash_map", "BM_TrLt113Output/1", "BM_FlatHashMapNumber/1"},
         {"TR_LT113 outputs of words, OpenFst ConstFst", "BM_TrLt113Output/1", "BM_OpenFstNumber/1"},
         {"TR_LT114 outputs of words, absl::flat_hash_map", "BM_TrLt114Output/1", "BM_FlatHashMapNumber/1"},
         {"TR_LT114 outputs of words, OpenFst ConstFst", "BM_TrLt114Output/1", "BM_OpenFstNumber/1"}});
}
