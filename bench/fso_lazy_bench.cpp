// Lazy automata walked whole: every word of the lazy union of two dictionaries (Debian
// wamerican and wamerican-huge, each a tree), and every word of the lazy determinisation of
// the non-deterministic automaton that joins the two trees at their start state, and of the
// lazy intersection of the two dictionaries. Next to each, the eager form (union_fso,
// det_fsobject, inter_match_1_fso) walked the same way, and OpenFst's delayed UnionFst /
// DeterminizeFst / IntersectFst over the same acceptors (the intersection's word count
// checked against the lazy one's). Words per second; states held at the
// end of the walk (the lazy cache, the eager result, the states OpenFst's cache visited).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "at_l13_openfst.h"
#include "bench_support.h"
#include "openfst_lazy_peer.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_dyn_inter.h"
#include "qvfs/algo/fso_dyn_union.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_lazy.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"

namespace {

// Builds one word list as a tree: state 0 is the root, and each word is added from it with state
// type 5, so words with a common beginning share its states.
at_l13 *dictionary_tree(const char *name)
{
    at_l13 *a = init_at_l13(300000);
    add_state_atl13(a);
    for (const std::string &word : qv_bench::debian_words(name))
        add_path_tree_atl13(a, 0, word.c_str(), 5);
    // A state of the tree has at most one target per letter and no epsilon transition. The two
    // flags declare this by hand; nothing here computes it from the transitions.
    a->props->deterministic = PROP_YES;
    a->props->epsilon_transitions = PROP_NO;
    return a;
}

// The inputs, made once for the program; each fso keeps one use of its own so that the
// lazy objects made per run can go without freeing them.
struct inputs {
    // Members are initialised in the order they are declared, so the two trees must stay above the
    // fsos that wrap them and above joined, whose capacity is the sum of their state counts.
    at_l13 *small = dictionary_tree("american-english");
    at_l13 *huge = dictionary_tree("american-english-huge");
    fso *A = at_l13_to_fsobject(small);
    fso *B = at_l13_to_fsobject(huge);
    fso *joined = at_l13_to_fsobject(init_at_l13(small->nb_states + huge->nb_states));
    inputs()
    {
        A->count++;
        B->count++;
        // The join fills joined from A and B, so the flags below are set after it. A first letter
        // found in both lists now leads from the start state to two targets, one in each tree,
        // which is why deterministic is PROP_NO.
        join_start_fso_buff(joined, A, B);
        joined->slots.props(joined)->epsilon_transitions = PROP_NO;
        joined->slots.props(joined)->deterministic = PROP_NO;
        joined->count++;
    }
};
inputs &the_inputs()
{
    // Built on the first call and kept until the program ends. Each benchmark calls this before
    // its timed loop, so reading the lists and building the trees is never part of a measurement.
    static inputs in;
    return in;
}

// Both fields count visits made by walk, not distinct states: a state reached along two paths adds
// two.
struct walked {
    uint64_t words = 0, states = 0;
};

// Depth first over the X slots; a state's transitions are read whole before its targets.
walked walk(fso *f)
{
    walked out;
    std::vector<uint32_t> stack{0}, targets;
    // This one transition cursor serves the whole walk. Moving it to another state loses the place
    // in the current one, so targets wait on the stack until the inner loop has finished.
    void *t = f->slots.getTransX(f);
    while (!stack.empty()) {
        const uint32_t s = stack.back();
        stack.pop_back();
        out.states++;
        // A non-zero type marks the end of a word. The state's transitions are still followed,
        // because a word may be the beginning of a longer one.
        if (f->slots.stateType(f, s) != 0)
            out.words++;
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t))
            stack.push_back(f->slots.arrStateX(f, t));
    }
    f->slots.freeTransX(f, t);
    return out;
}

// Both arguments come from the last run, while the item count covers all of them: 3 iterations
// over 1,000 words make 3,000 items, which the library divides by the measured time.
void report(benchmark::State &state, uint64_t words, uint64_t held)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
    state.counters["words"] = static_cast<double>(words);
    state.counters["peak_states"] = static_cast<double>(held);
}

void BM_LazyUnionWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        // Making the lazy object, walking it and removing it all fall inside the timed loop, as
        // they do in the eager runs, so the two sides compare the whole cost of reaching every
        // word.
        fso *u = dyn_union_fso(in.A, in.B, 1);
        w = walk(u);
        // The count is read after the walk, when the cache holds what the walk asked for, and
        // before rm_fsobject gives up the object.
        held = lazy_cache_of_fso(u)->cache->nb_states;
        rm_fsobject(u);
    }
    report(state, w.words, held);
}
// The fixed iteration count becomes part of the reported name ("BM_LazyUnionWalk/iterations:3").
// Changing it means changing the names listed in main as well.
BENCHMARK(BM_LazyUnionWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EagerUnionWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        fso *u = union_fso(in.A, in.B);
        w = walk(u);
        // The eager result is a complete automaton with no cache behind it, so its own state count
        // is what it holds.
        held = u->nb_states;
        rm_fsobject(u);
    }
    report(state, w.words, held);
}
BENCHMARK(BM_EagerUnionWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenFstDelayedUnionWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    // The conversion to OpenFst's form is done before the loop and is not timed; each run starts
    // from the two finished acceptors.
    qv_bench::openfst_acceptor *a = qv_bench::openfst_of(in.small), *b = qv_bench::openfst_of(in.huge);
    qv_bench::lazy_walk w{};
    for (auto _ : state)
        w = qv_bench::walk_delayed_union_openfst(a, b);
    report(state, w.words, w.states);
    qv_bench::free_openfst(b);
    qv_bench::free_openfst(a);
}
BENCHMARK(BM_OpenFstDelayedUnionWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LazyDetWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        fso *d = dyn_det_fso(nullptr, in.joined, DDF_ACCESS_CHOOSE, nullptr);
        w = walk(d);
        held = lazy_cache_of_fso(d)->cache->nb_states;
        rm_fsobject(d);
    }
    report(state, w.words, held);
}
BENCHMARK(BM_LazyDetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// Same walk as BM_LazyDetWalk with the other access flag. It is reported by itself: main pairs it
// with no peer.
void BM_LazyDetLabelSetWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        fso *d = dyn_det_fso(nullptr, in.joined, DDF_ACCESS_LABEL_SET, nullptr);
        w = walk(d);
        held = lazy_cache_of_fso(d)->cache->nb_states;
        rm_fsobject(d);
    }
    report(state, w.words, held);
}
BENCHMARK(BM_LazyDetLabelSetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EagerDetWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        fso *d = det_fsobject(nullptr, in.joined, 1);
        w = walk(d);
        held = d->nb_states;
        rm_fsobject(d);
    }
    report(state, w.words, held);
}
BENCHMARK(BM_EagerDetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenFstDelayedDetWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    // The cast relies on joined having been made from an at_l13 in inputs. The surface is only
    // borrowed here and stays with in.joined.
    qv_bench::openfst_acceptor *j = qv_bench::openfst_of(static_cast<at_l13 *>(in.joined->surface));
    qv_bench::lazy_walk w{};
    for (auto _ : state)
        w = qv_bench::walk_delayed_determinize_openfst(j);
    report(state, w.words, w.states);
    qv_bench::free_openfst(j);
}
BENCHMARK(BM_OpenFstDelayedDetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The single pair {0, 0} as a flat list closed by an end mark, the form dyn_inter_match_1 takes;
// BM_EagerInterWalk passes the same pair as an inter_band.
constexpr uint32_t ONE_BAND[] = {0, 0, DIF_BANDS_END};
// The words of the lazy intersection, walked once for the peers' check.
uint64_t lazy_inter_words()
{
    // The lambda runs on the first call only, and later calls return the stored count. The peers
    // call this after their timed loops, so the extra walk is not measured.
    static const uint64_t words = [] {
        fso *x = dyn_inter_match_1(the_inputs().A, the_inputs().B, 1, 0, 0, ONE_BAND);
        const uint64_t found = walk(x).words;
        rm_fsobject(x);
        return found;
    }();
    return words;
}

void BM_LazyInterWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        fso *x = dyn_inter_match_1(in.A, in.B, 1, 0, 0, ONE_BAND);
        w = walk(x);
        held = lazy_cache_of_fso(x)->cache->nb_states;
        rm_fsobject(x);
    }
    report(state, w.words, held);
}
BENCHMARK(BM_LazyInterWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EagerInterWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    const inter_band map[] = {{0, 0}};
    walked w;
    uint64_t held = 0;
    for (auto _ : state) {
        // Two trees have at most one common state per shared prefix, so the state count of the
        // small tree is enough initial capacity.
        fso *x = at_l13_to_fsobject(init_at_l13(in.small->nb_states));
        inter_match_1_fso(x, in.A, in.B, 0, 0, map, nullptr);
        w = walk(x);
        held = x->nb_states;
        rm_fsobject(x);
    }
    if (w.words != lazy_inter_words())
        state.SkipWithError("the eager intersection's words are not the lazy one's");
    report(state, w.words, held);
}
BENCHMARK(BM_EagerInterWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenFstDelayedInterWalk(benchmark::State &state)
{
    inputs &in = the_inputs();
    qv_bench::openfst_acceptor *a = qv_bench::openfst_of(in.small), *b = qv_bench::openfst_of(in.huge);
    qv_bench::lazy_walk w{};
    for (auto _ : state)
        w = qv_bench::walk_delayed_intersect_openfst(a, b);
    // A mismatch marks the run as failed but does not leave the function, so the acceptors below
    // are still freed.
    if (w.words != lazy_inter_words())
        state.SkipWithError("OpenFst's intersection words are not the lazy one's");
    report(state, w.words, w.states);
    qv_bench::free_openfst(b);
    qv_bench::free_openfst(a);
}
BENCHMARK(BM_OpenFstDelayedInterWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    // Each row holds a label, the lazy benchmark and its peer. The names must equal the reported
    // ones, including the "/iterations:3" suffix. A peer at 200 ms against a lazy walk at 100 ms
    // gives 2.
    return qv_bench::run_with_ratios(argc, argv, "Time of the peer / time of the lazy walk (above 1: the lazy walk is faster):",
                                     {{"lazy union vs eager union_fso", "BM_LazyUnionWalk/iterations:3",
                                       "BM_EagerUnionWalk/iterations:3"},
                                      {"lazy union vs OpenFst delayed union", "BM_LazyUnionWalk/iterations:3",
                                       "BM_OpenFstDelayedUnionWalk/iterations:3"},
                                      {"lazy det vs eager det_fsobject", "BM_LazyDetWalk/iterations:3",
                                       "BM_EagerDetWalk/iterations:3"},
                                      {"lazy det vs OpenFst DeterminizeFst", "BM_LazyDetWalk/iterations:3",
                                       "BM_OpenFstDelayedDetWalk/iterations:3"},
                                      {"lazy inter vs eager inter_match_1_fso", "BM_LazyInterWalk/iterations:3",
                                       "BM_EagerInterWalk/iterations:3"},
                                      {"lazy inter vs OpenFst IntersectFst", "BM_LazyInterWalk/iterations:3",
                                       "BM_OpenFstDelayedInterWalk/iterations:3"}});
}
