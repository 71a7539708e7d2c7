// A minimal dictionary built from the large word list: the block builder against OpenFst
// determinising and minimising the acceptor of the list (one path a word from state 0).
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "openfst_peer.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"

namespace {

// Keeps the order of the file and drops empty lines; the list is empty when the file cannot be
// opened.
std::vector<std::string> huge_words()
{
    std::vector<std::string> list;
    std::ifstream in("/usr/share/dict/american-english-huge");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            list.push_back(line);
    return list;
}

const std::vector<std::string> &words()
{
    static const std::vector<std::string> list = huge_words();
    return list;
}

void BM_DicnumAut(benchmark::State &state)
{
    // The input is joined once, outside the timed loop: "an" and "at" become the six bytes
    // "an\nat\n".
    std::string text;
    for (const std::string &w : words())
        text += w + "\n";
    set_no_dicnum_trace(1);
    for (auto _ : state) {
        // Reading uses up the stream, so each pass opens a new one over the same text; opening and
        // closing it are timed too.
        FILE *in = fmemopen(text.data(), text.size(), "rb");
        at_l13 *a = dicnum_aut(in, ',', 65536, 2);
        fclose(in);
        state.counters["states"] = a != nullptr ? a->nb_states : 0;
        free_at_l13(a);
    }
}
BENCHMARK(BM_DicnumAut)->Unit(benchmark::kMillisecond);

void BM_OpenFstDeterminizeMinimize(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<qv_bench::byte_arc> arcs;
        std::vector<uint32_t> finals;
        // State 0 is the common start, so the first new state is 1. Words share no prefixes here:
        // "an" takes states 1 and 2, "at" 3 and 4, leaving states at 5 and finals {2, 4}.
        uint32_t states = 1;
        for (const std::string &w : words()) {
            uint32_t from = 0;
            // Reading bytes as unsigned keeps the labels of non-ASCII letters within 128 to 255
            // instead of negative.
            for (unsigned char c : w) {
                arcs.push_back({from, c, states});
                from = states++;
            }
            finals.push_back(from);
        }
        qv_bench::openfst_acceptor *a = qv_bench::make_openfst(states, arcs, finals);
        // Reported under the same counter name as in the other benchmark, so the two automaton
        // sizes can be compared.
        state.counters["states"] = qv_bench::determinize_minimize_openfst(a);
        qv_bench::free_openfst(a);
    }
}
BENCHMARK(BM_OpenFstDeterminizeMinimize)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "OpenFst time / ours (higher: ours faster)",
                                     {{"minimal dictionary of the huge word list", "BM_DicnumAut",
                                       "BM_OpenFstDeterminizeMinimize"}});
}
